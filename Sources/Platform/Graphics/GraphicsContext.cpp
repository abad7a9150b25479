/*
 * Wraps a cairo surface and its context so that callers draw in points, whether into pixels or
 * document pages. The factories check the size, create the surface and install a base matrix that
 * maps user space to the device. Fill and stroke colours and the global alpha are kept here rather
 * than in cairo and are combined into a source at each drawing call, so saving and restoring must
 * move these stacks in step with cairo's. A document goes through its pages with beginPage and is
 * complete after finish, while a bitmap can be drawn on and read at any time.
 */
#include "Platform/Graphics/GraphicsContext.h"

#include <cairo-pdf.h>
#include <cairo-ps.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Foundation/Log.h"

namespace vl {

namespace {

// At this limit a row of four-byte pixels is 131068 bytes, so the int products of width and 4
// cannot overflow.
constexpr int kMaxPixelSide = 32767;

cairo_line_cap_t toCairo(LineCapStyle c) {
  switch (c) {
    case LineCapStyle::Round: return CAIRO_LINE_CAP_ROUND;
    case LineCapStyle::Square: return CAIRO_LINE_CAP_SQUARE;
    default: return CAIRO_LINE_CAP_BUTT;
  }
}

cairo_line_join_t toCairo(LineJoinStyle j) {
  switch (j) {
    case LineJoinStyle::Round: return CAIRO_LINE_JOIN_ROUND;
    case LineJoinStyle::Bevel: return CAIRO_LINE_JOIN_BEVEL;
    default: return CAIRO_LINE_JOIN_MITER;
  }
}

cairo_matrix_t toCairo(const AffineTransform& t) {
  cairo_matrix_t m;
  // The order is xx, yx, xy, yy, x0, y0; currentTransform reads the fields back in the same order.
  cairo_matrix_init(&m, t.m11, t.m12, t.m21, t.m22, t.tX, t.tY);
  return m;
}

// Adding 127 rounds to the nearest value: 200 at alpha 128 is 25727 / 255 = 100. Alpha 255 leaves
// the colour unchanged and alpha 0 gives 0.
uint8_t premultiply(uint8_t c, uint8_t a) { return static_cast<uint8_t>((c * a + 127) / 255); }

}  // namespace

GraphicsContext::~GraphicsContext() {
  if (cr_) cairo_destroy(cr_);
  if (surface_) {
    // Finishing makes cairo write what is still outstanding. For a memory document that goes
    // through writeToData into data_, which still exists while the destructor body runs.
    if (kind_ != Kind::Bitmap && !finished_) cairo_surface_finish(surface_);
    cairo_surface_destroy(surface_);
  }
}

std::unique_ptr<GraphicsContext> GraphicsContext::bitmap(int pixelWidth, int pixelHeight, double scale, bool flipped) {
  // The form !(scale > 0) also rejects NaN, which scale <= 0 would let through.
  if (pixelWidth <= 0 || pixelHeight <= 0 || pixelWidth > kMaxPixelSide || pixelHeight > kMaxPixelSide ||
      !(scale > 0) || !std::isfinite(scale)) {
    VLLog("GraphicsContext: cannot make a %d x %d bitmap at scale %g", pixelWidth, pixelHeight, scale);
    return nullptr;
  }
  std::unique_ptr<GraphicsContext> ctx(new GraphicsContext());
  ctx->kind_ = Kind::Bitmap;
  ctx->surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight);
  // Cairo reports a failure through an error surface instead of null, so the status has to be
  // asked. On the early return the destructor releases that surface.
  if (cairo_surface_status(ctx->surface_) != CAIRO_STATUS_SUCCESS) {
    VLLog("GraphicsContext: bitmap surface failed: %s", cairo_status_to_string(cairo_surface_status(ctx->surface_)));
    return nullptr;
  }
  ctx->cr_ = cairo_create(ctx->surface_);
  ctx->pixelWidth_ = pixelWidth;
  ctx->pixelHeight_ = pixelHeight;
  ctx->scale_ = scale;
  ctx->flipped_ = flipped;
  // The box is in points: 200 pixels at scale 2 are 100 points.
  ctx->box_ = Rect(0, 0, pixelWidth / scale, pixelHeight / scale);
  // Must come after the fields above, because it reads the scale, the flip and the pixel height
  // and sets the matrix on cr_.
  ctx->setBaseMatrix();
  return ctx;
}

// The closure is the context's data_ member. Its address stays valid because the context lives on
// the heap and can't be copied.
cairo_status_t GraphicsContext::writeToData(void* closure, const unsigned char* bytes, unsigned int length) {
  auto* data = static_cast<Data*>(closure);
  data->insert(data->end(), bytes, bytes + length);
  return CAIRO_STATUS_SUCCESS;
}

std::unique_ptr<GraphicsContext> GraphicsContext::document(Kind kind, const std::string& path, const Rect& box,
                                                           bool eps) {
  const Rect b = box.standardized();
  if (!(b.width() > 0) || !(b.height() > 0) || !std::isfinite(b.width()) || !std::isfinite(b.height())) {
    VLLog("GraphicsContext: empty page rectangle %s", stringFromRect(box).c_str());
    return nullptr;
  }
  std::unique_ptr<GraphicsContext> ctx(new GraphicsContext());
  ctx->kind_ = kind;
  ctx->box_ = b;
  // An empty path selects the memory document, which is why the two file factories reject an empty
  // name before calling this.
  const bool toMemory = path.empty();
  if (kind == Kind::PDF) {
    ctx->surface_ = toMemory ? cairo_pdf_surface_create_for_stream(&writeToData, &ctx->data_, b.width(), b.height())
                             : cairo_pdf_surface_create(path.c_str(), b.width(), b.height());
  } else {
    ctx->surface_ = toMemory ? cairo_ps_surface_create_for_stream(&writeToData, &ctx->data_, b.width(), b.height())
                             : cairo_ps_surface_create(path.c_str(), b.width(), b.height());
    // Has to be set before anything is drawn on the page.
    if (cairo_surface_status(ctx->surface_) == CAIRO_STATUS_SUCCESS) cairo_ps_surface_set_eps(ctx->surface_, eps);
  }
  if (cairo_surface_status(ctx->surface_) != CAIRO_STATUS_SUCCESS) {
    VLLog("GraphicsContext: cannot make a document at \"%s\": %s", path.c_str(),
          cairo_status_to_string(cairo_surface_status(ctx->surface_)));
    return nullptr;
  }
  ctx->cr_ = cairo_create(ctx->surface_);
  ctx->setBaseMatrix();
  return ctx;
}

std::unique_ptr<GraphicsContext> GraphicsContext::pdfFile(const std::string& path, const Rect& mediaBox) {
  if (path.empty()) {
    VLLog("GraphicsContext: no file name for the PDF document");
    return nullptr;
  }
  return document(Kind::PDF, path, mediaBox, false);
}

std::unique_ptr<GraphicsContext> GraphicsContext::pdfData(const Rect& mediaBox) {
  return document(Kind::PDF, std::string(), mediaBox, false);
}

std::unique_ptr<GraphicsContext> GraphicsContext::postScriptFile(const std::string& path, const Rect& box, bool eps) {
  if (path.empty()) {
    VLLog("GraphicsContext: no file name for the PostScript document");
    return nullptr;
  }
  return document(eps ? Kind::EPS : Kind::PostScript, path, box, eps);
}

std::unique_ptr<GraphicsContext> GraphicsContext::postScriptData(const Rect& box, bool eps) {
  return document(eps ? Kind::EPS : Kind::PostScript, std::string(), box, eps);
}

// Replaces the whole matrix, so earlier concat calls are dropped. In an unflipped bitmap 100
// pixels high at scale 2, user y 0 maps to pixel row 100 and y 50 to row 0. For a page box from
// (10, 20) to (210, 120), the point (10, 120) maps to the device origin. currentTransform builds
// the same matrices and must be changed together with this.
void GraphicsContext::setBaseMatrix() {
  cairo_matrix_t m;
  if (kind_ == Kind::Bitmap) {
    if (flipped_)
      cairo_matrix_init(&m, scale_, 0, 0, scale_, 0, 0);
    else
      cairo_matrix_init(&m, scale_, 0, 0, -scale_, 0, pixelHeight_);
  } else {
    // Page (0, 0, w, h) in device space shows box_ of user space, y up.
    cairo_matrix_init(&m, 1, 0, 0, -1, -box_.minX(), box_.maxY());
  }
  cairo_set_matrix(cr_, &m);
}

// A cairo error sticks to the context, so once this is false it stays false.
bool GraphicsContext::isValid() const { return cr_ && cairo_status(cr_) == CAIRO_STATUS_SUCCESS; }

void GraphicsContext::beginPage(const Rect& mediaBox) {
  if (kind_ == Kind::Bitmap || finished_) return;
  const Rect b = mediaBox.standardized();
  // Checked before the current page is emitted, so a refused rectangle leaves that page open for
  // more drawing.
  if (!(b.width() > 0) || !(b.height() > 0)) {
    VLLog("GraphicsContext: empty page rectangle %s", stringFromRect(mediaBox).c_str());
    return;
  }
  // The old page goes out first, since the new size is meant for the page that follows. The matrix
  // comes last because it depends on the new box_.
  cairo_show_page(cr_);
  box_ = b;
  if (kind_ == Kind::PDF)
    cairo_pdf_surface_set_size(surface_, b.width(), b.height());
  else
    cairo_ps_surface_set_size(surface_, b.width(), b.height());
  setBaseMatrix();
}

void GraphicsContext::finish() {
  if (finished_) return;
  cairo_surface_flush(surface_);
  if (kind_ != Kind::Bitmap) {
    // Emits the page still open; beginPage only emitted those before it.
    cairo_show_page(cr_);
    cairo_surface_finish(surface_);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS)
      VLLog("GraphicsContext: document not completed: %s", cairo_status_to_string(cairo_surface_status(surface_)));
  }
  // Bitmaps are never marked finished, so for them this is just a flush and drawing can go on.
  finished_ = kind_ != Kind::Bitmap;
}

void GraphicsContext::saveGraphicsState() {
  cairo_save(cr_);
  alphaStack_.push_back(alphaStack_.back());
  // Each save pushes two colours, fill then stroke, and restoreGraphicsState must pop them in the
  // opposite order.
  colorStack_.push_back(fill_);
  colorStack_.push_back(stroke_);
}

void GraphicsContext::restoreGraphicsState() {
  // The bottom alpha entry belongs to no save and is never popped, which keeps alphaStack_.back()
  // valid. Stopping here also avoids an unmatched cairo_restore, which would put the context into
  // a lasting error.
  if (alphaStack_.size() <= 1) {
    VLLog("GraphicsContext: restore without a matching save");
    return;
  }
  cairo_restore(cr_);
  alphaStack_.pop_back();
  stroke_ = colorStack_.back();
  colorStack_.pop_back();
  fill_ = colorStack_.back();
  colorStack_.pop_back();
}

void GraphicsContext::concat(const AffineTransform& t) {
  // A matrix without an inverse would put cairo into a lasting error state, so it is dropped and
  // the current transform stays.
  if (!t.inverted()) {
    VLLog("GraphicsContext: ignoring a singular transform");
    return;
  }
  const cairo_matrix_t m = toCairo(t);
  cairo_transform(cr_, &m);
}

AffineTransform GraphicsContext::currentTransform() const {
  cairo_matrix_t cur;
  cairo_get_matrix(cr_, &cur);
  // base^-1 after cur
  cairo_matrix_t base;
  if (kind_ == Kind::Bitmap) {
    if (flipped_)
      cairo_matrix_init(&base, scale_, 0, 0, scale_, 0, 0);
    else
      cairo_matrix_init(&base, scale_, 0, 0, -scale_, 0, pixelHeight_);
  } else {
    cairo_matrix_init(&base, 1, 0, 0, -1, -box_.minX(), box_.maxY());
  }
  cairo_matrix_invert(&base);
  cairo_matrix_t r;
  // Cairo applies the first operand first: user space to device by cur, then device back to points
  // by the inverted base. A fresh context thus answers the identity, and after a concat of a
  // translation by (10, 5) exactly that translation.
  cairo_matrix_multiply(&r, &cur, &base);
  return {r.xx, r.yx, r.xy, r.yy, r.x0, r.y0};
}

// Sets the level of the current save instead of multiplying it: 0.5 followed by 0.8 is 0.8. NaN
// and infinities count as 1.
void GraphicsContext::setAlpha(double a) { alphaStack_.back() = std::clamp(std::isfinite(a) ? a : 1.0, 0.0, 1.0); }
double GraphicsContext::alpha() const { return alphaStack_.back(); }

void GraphicsContext::setCompositingOperator(cairo_operator_t op) { cairo_set_operator(cr_, op); }

void GraphicsContext::setShouldAntialias(bool on) {
  cairo_set_antialias(cr_, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

// The alpha is applied at drawing time, so a setAlpha after setFillColor still counts. A colour
// alpha of 0.5 under a global 0.5 is drawn at 0.25.
void GraphicsContext::setSource(const RGBAColor& c) {
  cairo_set_source_rgba(cr_, c.red, c.green, c.blue, c.alpha * alphaStack_.back());
}

void setCairoPath(cairo_t* cr, const BezierPath& path) {
  // Starts afresh, or segments left in the context would join the new path.
  cairo_new_path(cr);
  for (const BezierPath::Element& e : path.elements()) {
    switch (e.type) {
      case PathElement::MoveTo: cairo_move_to(cr, e.points[0].x, e.points[0].y); break;
      case PathElement::LineTo: cairo_line_to(cr, e.points[0].x, e.points[0].y); break;
      case PathElement::CurveTo:
        cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x,
                       e.points[2].y);
        break;
      case PathElement::ClosePath: cairo_close_path(cr); break;
    }
  }
  // The rule governs cairo_clip as well as cairo_fill, so clip follows the path's winding too.
  cairo_set_fill_rule(cr, path.windingRule() == WindingRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                                     : CAIRO_FILL_RULE_WINDING);
  // A flatness of 0 is raised to 0.01, as curves would be split ever finer with a smaller
  // tolerance.
  cairo_set_tolerance(cr, std::max(path.flatness(), 0.01));
}

void setCairoStrokeStyle(cairo_t* cr, const StrokeStyle& style) {
  cairo_set_line_width(cr, style.lineWidth);
  cairo_set_line_cap(cr, toCairo(style.lineCap));
  cairo_set_line_join(cr, toCairo(style.lineJoin));
  cairo_set_miter_limit(cr, style.miterLimit);
  bool dashOk = !style.dashPattern.empty();
  // One negative or non-finite entry discards the whole pattern: {4, -1} draws a solid line. The
  // dash is then reset explicitly, or the one from an earlier stroke would remain.
  for (double d : style.dashPattern) dashOk = dashOk && d >= 0 && std::isfinite(d);
  if (dashOk)
    cairo_set_dash(cr, style.dashPattern.data(), static_cast<int>(style.dashPattern.size()), style.dashPhase);
  else
    cairo_set_dash(cr, nullptr, 0, 0);
}

void GraphicsContext::applyPath(const BezierPath& path) { setCairoPath(cr_, path); }

void GraphicsContext::fill(const BezierPath& path) {
  if (finished_ || path.isEmpty()) return;
  applyPath(path);
  setSource(fill_);
  cairo_fill(cr_);
}

void GraphicsContext::stroke(const BezierPath& path) { stroke(path, path.strokeStyle()); }

void GraphicsContext::stroke(const BezierPath& path, const StrokeStyle& style) {
  if (finished_ || path.isEmpty()) return;
  applyPath(path);
  setCairoStrokeStyle(cr_, style);
  setSource(stroke_);
  cairo_stroke(cr_);
}

// Unlike fill, an empty path isn't skipped: it leaves an empty clip, and nothing shows until an
// enclosing state is restored.
void GraphicsContext::clip(const BezierPath& path) {
  if (finished_) return;
  applyPath(path);
  cairo_clip(cr_);
}

void GraphicsContext::fillRect(const Rect& r) { fill(BezierPath::withRect(r)); }

void GraphicsContext::clearRect(const Rect& r) {
  if (finished_) return;
  // Keeps the clear operator from reaching later drawing. The current clip still limits what is
  // cleared.
  cairo_save(cr_);
  cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
  applyPath(BezierPath::withRect(r));
  cairo_fill(cr_);
  cairo_restore(cr_);
}

void GraphicsContext::drawImage(const uint8_t* pixels, int width, int height, int bytesPerRow, PixelFormat format,
                                const Rect& dest, double opacity, bool smooth) {
  if (finished_ || !pixels || width <= 0 || height <= 0 || dest.isEmpty()) return;
  // A shorter row would make the loops below read past its end. Longer rows are fine, since each
  // one is located by bytesPerRow.
  if (width > kMaxPixelSide || height > kMaxPixelSide || bytesPerRow < width * 4) {
    VLLog("GraphicsContext: refusing an image buffer of %d x %d with %d bytes per row", width, height, bytesPerRow);
    return;
  }
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(img);
    return;
  }
  // Direct access to the pixels must be framed by this flush and by cairo_surface_mark_dirty after
  // writing, so that cairo doesn't work with stale contents.
  cairo_surface_flush(img);
  uint8_t* out = cairo_image_surface_get_data(img);
  const int outStride = cairo_image_surface_get_stride(img);
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = pixels + static_cast<size_t>(y) * bytesPerRow;
    auto* dst = reinterpret_cast<uint32_t*>(out + static_cast<size_t>(y) * outStride);
    if (format == PixelFormat::ARGB32Premultiplied) {
      // The layout already matches cairo's; only the strides may differ, hence the copy row by
      // row.
      std::memcpy(dst, src, static_cast<size_t>(width) * 4);
      continue;
    }
    for (int x = 0; x < width; ++x) {
      uint8_t r = src[4 * x], g = src[4 * x + 1], b = src[4 * x + 2], a = src[4 * x + 3];
      if (format == PixelFormat::RGBA8888) {
        r = premultiply(r, a);
        g = premultiply(g, a);
        b = premultiply(b, a);
      }
      dst[x] = (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
    }
  }
  cairo_surface_mark_dirty(img);
  cairo_save(cr_);
  // Map the image's pixel grid onto dest, top row at the top.
  cairo_translate(cr_, dest.minX(), flipped_ ? dest.minY() : dest.maxY());
  // Without a flip the negative y scale offsets the upward axis. A 10 x 20 image drawn into 100 x
  // 100 at the origin starts at y = 100 with scale (10, -5), so row 0 is at the top and the last
  // row ends at y = 0.
  cairo_scale(cr_, dest.width() / width, (flipped_ ? 1.0 : -1.0) * dest.height() / height);
  cairo_set_source_surface(cr_, img, 0, 0);
  // The filter belongs to the source pattern, so it can only be set once the image is the source.
  cairo_pattern_set_filter(cairo_get_source(cr_), smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
  cairo_rectangle(cr_, 0, 0, width, height);
  // Paint covers the whole clip, so it is narrowed to the image's bounds first.
  cairo_clip(cr_);
  cairo_paint_with_alpha(cr_, std::clamp(opacity, 0.0, 1.0) * alphaStack_.back());
  cairo_restore(cr_);
  cairo_surface_destroy(img);
}

const uint8_t* GraphicsContext::pixelData() {
  if (kind_ != Kind::Bitmap) return nullptr;
  // Drawing still pending must reach memory before the pixels are read. The pointer belongs to the
  // surface and is not to be freed by the caller.
  cairo_surface_flush(surface_);
  return cairo_image_surface_get_data(surface_);
}

int GraphicsContext::bytesPerRow() const {
  return kind_ == Kind::Bitmap ? cairo_image_surface_get_stride(surface_) : 0;
}

std::vector<uint8_t> GraphicsContext::copyPixels(PixelFormat format) {
  std::vector<uint8_t> out;
  const uint8_t* data = pixelData();
  if (!data) return out;
  const int stride = bytesPerRow();
  // The cast comes first so that the product is computed in size_t; the largest bitmap needs about
  // 4.3 billion bytes, more than an int holds.
  out.resize(static_cast<size_t>(pixelWidth_) * pixelHeight_ * 4);
  for (int y = 0; y < pixelHeight_; ++y) {
    const auto* src = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    uint8_t* dst = out.data() + static_cast<size_t>(y) * pixelWidth_ * 4;
    for (int x = 0; x < pixelWidth_; ++x) {
      const uint32_t p = src[x];
      uint8_t a = p >> 24, r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
      if (format == PixelFormat::ARGB32Premultiplied) {
        std::memcpy(dst + 4 * x, &p, 4);
        continue;
      }
      // Alpha 0 would divide by zero and holds no colour to recover; 255 needs no change.
      // Otherwise 100 at alpha 128 becomes 25564 / 128 = 199, so a straight 200 can come back one
      // lower after premultiplying.
      if (format == PixelFormat::RGBA8888 && a != 0 && a != 255) {
        r = static_cast<uint8_t>(std::min(255, (r * 255 + a / 2) / a));
        g = static_cast<uint8_t>(std::min(255, (g * 255 + a / 2) / a));
        b = static_cast<uint8_t>(std::min(255, (b * 255 + a / 2) / a));
      }
      dst[4 * x] = r;
      dst[4 * x + 1] = g;
      dst[4 * x + 2] = b;
      dst[4 * x + 3] = a;
    }
  }
  return out;
}

QImage GraphicsContext::image() {
  const uint8_t* data = pixelData();
  if (!data) return QImage();
  // The QImage built on the buffer only refers to it. The copy gives it pixels of its own, so it
  // outlives the context and isn't altered by later drawing.
  return QImage(data, pixelWidth_, pixelHeight_, bytesPerRow(), QImage::Format_ARGB32_Premultiplied).copy();
}

}  // namespace vl
