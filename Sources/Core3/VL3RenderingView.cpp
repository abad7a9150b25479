/*
 * Draws a document page into a vector or bitmap context along one of two roads: all layers
 * composited into one page image, or each layer drawn in turn over a filled background. The PDF,
 * EPS and bitmap entry points make a context, map it to the view's bounds and end in
 * drawIntoContext, which picks the road. Layers that draw themselves find their target through the
 * current-context stack, so the context is pushed before them and popped after. Frame, bounds,
 * scale and target format are read while drawing and must be set first.
 */
#include "Core3/VL3RenderingView.h"

#include <cairo-pdf.h>
#include <pwd.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "Core3/VL3DataProvider2D.h"
#include "Core3/VL3GlowUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3MaskUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/ImageFilter/FilterContext.h"
#include "VLPreferencesController.h"
#include "VelloraGraphicsContextAdditions.h"

namespace {

constexpr int64_t kLightEffectsLayerTag = 101;

bool hasGradientFill(const VL3Layer& layer) {
  return !layer.is3D() && layer.styleUnit2D() && layer.styleUnit2D()->fillType() == VL3FillTypeGradient;
}

// Whether the layer's look can only be had by compositing the whole page.
bool needsPageComposition(const VL3Layer& layer, bool printing) {
  if (layer.compositeOperation() > 0) return true;
  if (layer.tag() == kLightEffectsLayerTag) return true;
  // Opacity, glow mode and mask are looked at for 2D layers only; a 3D layer at opacity 0.5 does
  // not force composition here.
  if (!layer.is3D()) {
    if (layer.opacity() < 1) return true;
    if (const auto& style = layer.styleUnit2D()) {
      if (style->glowUnit() && style->glowUnit()->compositeOperationIndex() > 0) return true;
      if (style->maskUnit() && style->maskUnit()->isMask()) return true;
    }
  }
  // While printing, one gradient layer turns the whole page into a bitmap. For an EPS target
  // drawIntoContext turns only that layer into one.
  if (printing && hasGradientFill(layer)) return true;
  if (layer.is3D() && layer.isGlowAvailable()) return true;
  if (auto provider = layer.dataProvider(); provider && provider->isImageProvider()) return true;
  return false;
}

std::string applicationName() {
  const vl::Value name = vl::Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleName");
  return name.isString() ? name.stringValue() : std::string();
}

// The full name of the logged-in user: the first field of the account's
// comment, "" when there is none.
std::string userFullName() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* result = nullptr;
  // getpwuid_r returns 0 with a null result when the user has no entry, so both are tested. The
  // entry's strings lie in buffer, hence the copy into a std::string before returning.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || !result || !result->pw_gecos)
    return {};
  std::string gecos = result->pw_gecos;
  // "Full Name,Room 4" is cut to "Full Name".
  if (const size_t comma = gecos.find(','); comma != std::string::npos) gecos.resize(comma);
  return gecos;
}

// The EPS writer bounds the document by its ink; the box is the page's
// rectangle instead, so that an empty margin stays part of the picture.
void setEPSBoundingBox(vl::Data& eps, const vl::Rect& box) {
  std::string text(eps.begin(), eps.end());
  char line[160];
  bool changed = false;
  for (const char* key : {"%%BoundingBox:", "%%HiResBoundingBox:", "%%PageBoundingBox:"}) {
    const bool hiRes = std::string(key) == "%%HiResBoundingBox:";
    // The high-resolution box keeps fractions, up to the six significant digits of %g; the others
    // are rounded outwards to whole units so that nothing is cut off. A box from (0.5, 0) to
    // (100.2, 50) gives "0.5 0 100.2 50" here and "0 0 101 50" for the integer keys.
    if (hiRes)
      std::snprintf(line, sizeof line, "%s %g %g %g %g", key, box.minX(), box.minY(), box.maxX(), box.maxY());
    else
      std::snprintf(line, sizeof line, "%s %d %d %d %d", key, int(std::floor(box.minX())), int(std::floor(box.minY())),
                    int(std::ceil(box.maxX())), int(std::ceil(box.maxY())));
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
      // Only a key at the start of a line is a document comment; the same text elsewhere is left
      // alone. After a replacement the key still stands at this position, so the search goes on
      // from at + 1 and does not find it again.
      if (at != 0 && text[at - 1] != '\n') continue;
      const size_t end = text.find('\n', at);
      if (end == std::string::npos) break;
      text.replace(at, end - at, line);
      changed = true;
    }
  }
  if (changed) eps.assign(text.begin(), text.end());
}

}  // namespace

VL3RenderingView::VL3RenderingView(std::shared_ptr<VL3Document> document) : doc_(std::move(document)) {
  const vl::Size size = doc_ ? doc_->size() : vl::Size{};
  frame_ = {{0, 0}, size};
  bounds_ = frame_;
}

// The limit here is 1, while needsPageComposition reacts above 0: a layer with operation 1 has the
// page composited but is not reported here.
bool VL3RenderingView::isNeedComposeLayers(const VL3Document::LayerList& layers) {
  for (const auto& layer : layers)
    if (layer && layer->compositeOperation() > 1) return true;
  return false;
}

bool VL3RenderingView::canDrawLayersSeparately() const {
  if (!doc_) return true;
  // No target format means printing, so a view used for an export must have its format set before
  // this is asked.
  const bool printing = !targetExportFormat_.has_value();
  for (const auto& layer : doc_->layers())
    if (layer && needsPageComposition(*layer, printing)) return false;
  return true;
}

void VL3RenderingView::drawFilterImage(vl::GraphicsContext& context, const vl::FilterImagePtr& image,
                                       const vl::Rect& clip) {
  if (!image) return;
  // Clipping comes before rendering, so pixels are made only for the part that will be drawn.
  const vl::Rect area = image->extent().intersection(clip).integral();
  if (area.isEmpty()) return;
  const int width = static_cast<int>(area.size.width);
  const int height = static_cast<int>(area.size.height);
  const std::vector<uint8_t> pixels = vl::FilterContext::shared().createRGBA8(image, area);
  // drawImage is told that rows are width * 4 bytes apart; a shorter buffer would be read past its
  // end, so such an image is dropped.
  if (pixels.size() < size_t(width) * size_t(height) * 4) {
    VLLog("VL3RenderingView: an image of %d x %d pixels could not be rendered", width, height);
    return;
  }
  context.saveGraphicsState();
  context.setCompositingOperator(CAIRO_OPERATOR_OVER);
  context.drawImage(pixels.data(), width, height, width * 4, vl::PixelFormat::RGBA8888Premultiplied, area, 1.0);
  context.restoreGraphicsState();
}

// The dirty rectangle is ignored: the whole page is drawn each time.
void VL3RenderingView::drawRect(const vl::Rect& dirtyRect) {
  (void)dirtyRect;
  vl::GraphicsContext* context = VelloraGraphicsContextAdditions::currentContext();
  if (!context) {
    VLLog("VL3RenderingView: drawing without a current graphics context");
    return;
  }
  drawIntoContext(*context);
}

void VL3RenderingView::drawIntoContext(vl::GraphicsContext& context) {
  if (!doc_) return;
  const vl::Size size = doc_->size();
  // Rounded to whole units, as the page may become a bitmap: 595.3 x 841.9 points at scale 2 give
  // 1191 x 1684.
  const vl::Rect pageRect{0, 0, std::round(size.width * dScale_), std::round(size.height * dScale_)};

  const bool opaque = !VLPreferencesController::exportTransparentBackground();
  if (!canDrawLayersSeparately()) {
    // Composed over the same background as the layer-by-layer road, also
    // when the document has no export type to pick its background by.
    vl::FilterImagePtr page = vl::FilterImage::imageWithColor(0, 0, 0, 0);
    if (opaque) {
      const vl::Color c = VLPreferencesController::backgroundColor();
      page = vl::FilterImage::imageWithColor(c.red(), c.green(), c.blue(), c.alpha());
    }
    page = page->imageByCroppingToRect(pageRect);
    // Each layer gets the page composed so far and returns the new one, so list order is stacking
    // order. A layer that returns no image leaves the page as it was.
    for (const auto& layer : doc_->layers())
      if (layer)
        if (vl::FilterImagePtr composed = layer->exportImageWithRect(pageRect, dScale_, page)) page = std::move(composed);
    drawFilterImage(context, page, pageRect);
    return;
  }

  if (opaque) {
    const vl::Color color = VLPreferencesController::backgroundColor();
    context.saveGraphicsState();
    context.setFillColor({color.red(), color.green(), color.blue(), color.alpha()});
    context.fillRect(pageRect);
    context.restoreGraphicsState();
  }

  // Printed gradients have already taken the composited road above, so for gradients this matters
  // only with an EPS target; in a PDF they draw themselves unless the layer is colorized.
  const bool gradientsAsBitmaps = !targetExportFormat_ || *targetExportFormat_ == "EPS";
  const VL3Document::LayerList layers = doc_->layers();
  VelloraGraphicsContextAdditions::pushCurrentContext(&context);
  for (const auto& layer : layers) {
    if (!layer) continue;
    context.saveGraphicsState();
    const bool composite = (gradientsAsBitmaps && hasGradientFill(*layer)) || (!layer->is3D() && layer->isColorized());
    if (composite) {
      // The layer is rendered over transparency, so its bitmap does not hide the background and
      // the layers already drawn.
      const vl::FilterImagePtr transparent =
          vl::FilterImage::imageWithColor(0, 0, 0, 0)->imageByCroppingToRect(pageRect);
      // Only the layer's own area becomes a bitmap, so that a format
      // without transparency keeps the other layers as vectors.
      const vl::Rect extent = VL3Document::extentBoundsForLayers({layer});
      // One unit of margin on each side keeps soft edges: an extent from 10 to 30 at scale 2
      // covers 20 to 60 and becomes 19 to 61. A layer with an empty extent gets the whole page.
      vl::Rect area{extent.origin.x * dScale_ - 1, extent.origin.y * dScale_ - 1, extent.size.width * dScale_ + 2,
                    extent.size.height * dScale_ + 2};
      area = extent.isEmpty() ? pageRect : area.integral().intersection(pageRect);
      drawFilterImage(context, layer->exportImageWithRect(pageRect, dScale_, transparent), area);
    } else {
      // Without a background image the layer draws into the pushed context, and the returned image
      // is not needed.
      layer->exportImageWithRect(pageRect, dScale_, nullptr);
    }
    context.restoreGraphicsState();
  }
  VelloraGraphicsContextAdditions::popCurrentContext();
}

std::optional<vl::Data> VL3RenderingView::documentData(bool pdf, const vl::Rect& rect) {
  // The bounds' size is a divisor below, so empty bounds must be turned away here.
  if (rect.isEmpty() || bounds_.isEmpty() || frame_.isEmpty()) {
    VLLog("VL3RenderingView: nothing to draw into an empty %s page", pdf ? "PDF" : "EPS");
    return std::nullopt;
  }
  std::unique_ptr<vl::GraphicsContext> context =
      pdf ? vl::GraphicsContext::pdfData(rect) : vl::GraphicsContext::postScriptData(rect, true);
  if (!context || !context->isValid()) {
    VLLog("VL3RenderingView: the %s context could not be made", pdf ? "PDF" : "EPS");
    return std::nullopt;
  }
  if (pdf) {
    // Metadata has to be set before the context is finished, as cairo accepts no changes to a
    // finished surface.
    cairo_surface_t* surface = cairo_get_target(context->cairo());
    if (const std::string creator = applicationName(); !creator.empty())
      cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, creator.c_str());
    if (const std::string author = userFullName(); !author.empty())
      cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_AUTHOR, author.c_str());
  }
  // Frame units to bounds units.
  vl::AffineTransform toBounds = vl::AffineTransform::translation(frame_.origin.x, frame_.origin.y);
  // With a frame of 600 x 800 and bounds of 1200 x 1600, both at the origin, the factor is 0.5 and
  // a point drawn at (1200, 1600) lands at (600, 800).
  toBounds.scale(frame_.size.width / bounds_.size.width, frame_.size.height / bounds_.size.height);
  toBounds.translate(-bounds_.origin.x, -bounds_.origin.y);
  context->saveGraphicsState();
  context->concat(toBounds);
  VelloraGraphicsContextAdditions::pushCurrentContext(context.get());
  drawIntoContext(*context);
  VelloraGraphicsContextAdditions::popCurrentContext();
  context->restoreGraphicsState();
  // The document is complete only once the context is finished, so validity and data are checked
  // after this.
  context->finish();
  if (!context->isValid() || context->data().empty()) {
    VLLog("VL3RenderingView: the %s document could not be written", pdf ? "PDF" : "EPS");
    return std::nullopt;
  }
  vl::Data data = context->data();
  if (!pdf) setEPSBoundingBox(data, rect);
  return data;
}

std::optional<vl::Data> VL3RenderingView::dataWithPDFInsideRect(const vl::Rect& rect) {
  return documentData(true, rect);
}

std::optional<vl::Data> VL3RenderingView::dataWithEPSInsideRect(const vl::Rect& rect) {
  return documentData(false, rect);
}

std::unique_ptr<vl::GraphicsContext> VL3RenderingView::bitmapContextOfBounds() {
  const double w = std::round(bounds_.size.width), h = std::round(bounds_.size.height);
  // Written as a negated condition so that a NaN size is refused too. The limit is 536870912
  // pixels: 23170 x 23170 passes, 23171 x 23171 does not.
  if (!(w >= 1 && h >= 1 && w * h <= 512.0 * 1024 * 1024)) {
    VLLog("VL3RenderingView: no bitmap of %g x %g pixels", w, h);
    return nullptr;
  }
  std::unique_ptr<vl::GraphicsContext> context = vl::GraphicsContext::bitmap(int(w), int(h), 1.0);
  if (!context) return nullptr;
  context->saveGraphicsState();
  // Moves the bounds' origin to pixel (0, 0).
  context->concat(vl::AffineTransform::translation(-bounds_.origin.x, -bounds_.origin.y));
  drawIntoContext(*context);
  context->restoreGraphicsState();
  context->finish();
  return context;
}
