/*
 * Reads SVG data once into a document, renders that into a cached bitmap and then draws the bitmap
 * or, on request, the vectors. A new picture passes through read, which settles the size, the
 * cache scale and the cache in that order and answers null at the first failure. A process-wide
 * list under a mutex holds pictures read ahead: prepare and forgetPrepared count their uses, and
 * imageRepWithData looks there before reading. Copies own their document, so recolouring one
 * leaves the others alone.
 */
#include "Geometry/SVG/VLSVGImageRep.h"

#include <QImage>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>

#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/GraphicsContext.h"

void VLSVGImageRep::registerClass() {
  vl::ImageRep::registerImageRepClass({kClassName, {"svg"}, &VLSVGImageRep::canInitWithData, [](const vl::Data& d) {
                                         std::vector<std::shared_ptr<vl::ImageRep>> reps;
                                         if (auto r = imageRepWithData(d)) reps.push_back(std::move(r));
                                         return reps;
                                       }});
}

bool VLSVGImageRep::canInitWithData(const vl::Data& data) {
  // Markup begins with a tag (after a byte order mark and white space); a
  // bitmap whose bytes hold the letters "svg" by chance is none.
  size_t start = data.size() >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF ? 3 : 0;
  while (start < data.size() && std::isspace(data[start])) ++start;
  if (start >= data.size() || data[start] != '<') return false;
  const size_t n = std::min<size_t>(data.size(), 1024);
  std::string head(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
  std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
  return head.find("svg") != std::string::npos;
}

bool VLSVGImageRep::canInitWithPasteboard(const std::vector<std::string>& types,
                                          const std::vector<std::string>& fileNames) {
  for (const std::string& type : types) {
    if (type == kSVGDataPasteboardType) return true;
    if (type == "NSFilenamesPboardType" || type == "text/uri-list") {
      for (const std::string& name : fileNames) {
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos && name.substr(dot + 1) == "svg") return true;
      }
      return false;
    }
  }
  return false;
}

namespace {

struct Prepared {
  vl::Data data;
  std::shared_ptr<VLSVGImageRep> rep;  // null: refused
  // Calls of prepare not yet matched by forgetPrepared.
  int uses = 0;
};

std::mutex& preparedMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<Prepared>& preparedPictures() {
  static std::vector<Prepared> pictures;
  return pictures;
}

// The caller must hold preparedMutex as long as it uses the iterator, which another thread's
// push_back or erase would invalidate.
std::vector<Prepared>::iterator findPrepared(const vl::Data& data) {
  std::vector<Prepared>& pictures = preparedPictures();
  return std::find_if(pictures.begin(), pictures.end(), [&](const Prepared& p) { return p.data == data; });
}

}  // namespace

void VLSVGImageRep::prepare(const vl::Data& data) {
  {
    std::lock_guard<std::mutex> lock(preparedMutex());
    if (auto found = findPrepared(data); found != preparedPictures().end()) {
      ++found->uses;
      return;
    }
  }
  // Read outside the lock, so that a slow picture does not hold up other threads.
  std::shared_ptr<VLSVGImageRep> rep = canInitWithData(data) ? read(data) : nullptr;
  std::lock_guard<std::mutex> lock(preparedMutex());
  // Searched again because another thread may have added the same bytes meanwhile; its entry then
  // stays and the picture read here is dropped.
  if (auto found = findPrepared(data); found != preparedPictures().end())
    ++found->uses;
  else
    preparedPictures().push_back({data, std::move(rep), 1});
}

void VLSVGImageRep::forgetPrepared(const vl::Data& data) {
  std::lock_guard<std::mutex> lock(preparedMutex());
  auto found = findPrepared(data);
  // After two prepare calls the first forget leaves uses at 1 and the second removes the entry;
  // bytes never prepared are ignored.
  if (found != preparedPictures().end() && --found->uses <= 0) preparedPictures().erase(found);
}

size_t VLSVGImageRep::preparedCount() {
  std::lock_guard<std::mutex> lock(preparedMutex());
  return preparedPictures().size();
}

std::shared_ptr<VLSVGImageRep> VLSVGImageRep::imageRepWithData(const vl::Data& data) {
  {
    std::lock_guard<std::mutex> lock(preparedMutex());
    if (auto found = findPrepared(data); found != preparedPictures().end())
      return found->rep ? std::static_pointer_cast<VLSVGImageRep>(found->rep->copy()) : nullptr;
  }
  return read(data);
}

std::shared_ptr<VLSVGImageRep> VLSVGImageRep::read(const vl::Data& data) {
  std::shared_ptr<KZSVGDocument> doc = KZSVGDocument::documentWithSVGData(data);
  if (!doc) return nullptr;
  std::shared_ptr<VLSVGImageRep> rep(new VLSVGImageRep());
  rep->svgDoc_ = std::move(doc);
  vl::Size size = rep->svgDoc_->size();
  // A document without a positive size takes that of its shapes. The range test that follows is
  // written with negations so that NaN, which fails every ordered comparison, is refused too.
  if (size.width <= 0 || size.height <= 0) size = rep->svgDoc_->bounds().size;
  // Checked before any conversion to whole pixels.
  if (!(size.width > 0) || !(size.height > 0) || !(size.width <= kMaxPointSide) || !(size.height <= kMaxPointSide)) {
    VLLog("SVG: the picture's size of %g x %g points is out of range (at most %g a side)", size.width, size.height,
          kMaxPointSide);
    return nullptr;
  }
  // renderCache reads both the scale and the size, so they must be set before it runs.
  rep->cacheScale_ = cacheScaleFor(*rep->svgDoc_, size);
  if (!(rep->cacheScale_ > 0)) return nullptr;
  rep->setSize(size);
  rep->setPixels(static_cast<int>(size.width), static_cast<int>(size.height));
  rep->setAlpha(true);
  rep->renderCache();
  if (!rep->cachedRep_) return nullptr;
  return rep;
}

std::shared_ptr<vl::ImageRep> VLSVGImageRep::copy() const {
  // The copy constructor shares document and bitmap. The document is then cloned because
  // setKeyColor changes it; the bitmap can stay shared because renderCache replaces it instead of
  // drawing into it.
  std::shared_ptr<VLSVGImageRep> rep(new VLSVGImageRep(*this));
  rep->svgDoc_ = svgDoc_->clone();
  return rep;
}

namespace {

// The cache's pixel size at the scale (the size is range-checked).
void cachePixels(vl::Size size, double scale, int* w, int* h) {
  *w = std::max(1, static_cast<int>(std::ceil(size.width * scale)));
  *h = std::max(1, static_cast<int>(std::ceil(size.height * scale)));
}

}  // namespace

double VLSVGImageRep::cacheScaleFor(const KZSVGDocument& document, vl::Size size) {
  double scale = kCacheScale;
  const double area = size.width * size.height;
  // For 4096 x 4096 points, scale 2 would need 67 million pixels; the root of 4194304 / 16777216
  // gives 0.5, hence 2048 x 2048.
  if (area * scale * scale > kMaxCachePixels) scale = std::sqrt(kMaxCachePixels / area);
  // And no side beyond what a bitmap may have.
  scale = std::min(scale, 32767 / std::max(size.width, size.height));
  int w = 0, h = 0;
  cachePixels(size, scale, &w, &h);
  KZSVGDocument::DrawingCost cost = document.drawingCost(scale, w, h);
  // Outline length is taken to grow with the scale, so 8e6 pixels halve it. An infinite length is
  // left out, as it would make the scale 0, and is refused by the next test.
  if (cost.outlinePixels > kMaxCacheOutlinePixels && std::isfinite(cost.outlinePixels)) {
    scale *= kMaxCacheOutlinePixels / cost.outlinePixels;
    cachePixels(size, scale, &w, &h);
    cost = document.drawingCost(scale, w, h);
  }
  // The 1% margin keeps a scale just fitted to the limit from failing by rounding. The negated
  // tests also refuse NaN.
  if (!(cost.outlinePixels <= kMaxCacheOutlinePixels * 1.01) || !(cost.pairsPerCell <= kMaxCachePairs)) {
    VLLog("SVG: the drawing is too complex to render (%.3g pixels of outline at %.3g pixels per point, at most %.3g; "
          "%.3g crossing candidates, at most %.3g)",
          cost.outlinePixels, scale, kMaxCacheOutlinePixels, cost.pairsPerCell, kMaxCachePairs);
    return 0;
  }
  return scale;
}

void VLSVGImageRep::renderCache() {
  // Dropped first, so that an early return leaves no cache, which read takes as a refusal.
  cachedRep_.reset();
  const vl::Size s = size();
  if (!(cacheScale_ > 0)) return;
  int w = 0, h = 0;
  cachePixels(s, cacheScale_, &w, &h);
  std::unique_ptr<vl::GraphicsContext> context = vl::GraphicsContext::bitmap(w, h, cacheScale_);
  if (!context) {
    VLLog("SVG: no cache for an image of %g x %g points", s.width, s.height);
    return;
  }
  drawVectorInRect(context->cairo(), vl::Rect(0, 0, s.width, s.height));
  cachedRep_ = vl::BitmapImageRep::fromQImage(context->image());
  if (cachedRep_) cachedRep_->setSize(s);
}

bool VLSVGImageRep::drawVectorInRect(cairo_t* cr, const vl::Rect& rect) const {
  const vl::Rect r = svgDoc_->viewBox().size.width > 0 && svgDoc_->viewBox().size.height > 0 ? svgDoc_->viewBox()
                                                                                                : svgDoc_->bounds();
  if (!cr || r.size.width <= 0 || r.size.height <= 0 || rect.isEmpty()) return false;
  cairo_save(cr);
  cairo_translate(cr, rect.origin.x, rect.origin.y);
  // The axes scale independently, so proportions may change: a 100 x 50 view box in a 200 x 200
  // rectangle is scaled by 2 across and 4 down.
  cairo_scale(cr, rect.size.width / r.size.width, rect.size.height / r.size.height);
  svgDoc_->drawInContext(cr);
  cairo_restore(cr);
  return true;
}

bool VLSVGImageRep::drawInRect(cairo_t* cr, const vl::Rect& rect, cairo_operator_t op, double fraction) const {
  if (!useVectorDrawing_) return cachedRep_ && cachedRep_->drawInRect(cr, rect, op, fraction);
  cairo_save(cr);
  // Drawn into a group first, so that the operator and the fraction act once on the finished
  // picture; applied shape by shape, overlapping shapes would show through one another.
  cairo_push_group(cr);
  const bool drawn = drawVectorInRect(cr, rect);
  cairo_pop_group_to_source(cr);
  cairo_set_operator(cr, op);
  cairo_paint_with_alpha(cr, std::clamp(fraction, 0.0, 1.0));
  cairo_restore(cr);
  return drawn;
}

void VLSVGImageRep::setKeyColor(std::optional<vl::Color> color) {
  svgDoc_->setTheNewKeyColor(std::move(color));
  // The bitmap still holds the old colours and is drawn afresh at the scale chosen on reading.
  renderCache();
}

vl::Data VLSVGImageRep::pdfData() const {
  const vl::Rect bounds = svgDoc_->bounds();
  // Rounded up to whole points, 10.2 x 20.7 becoming 11 x 21; the drawing is stretched to that
  // page.
  const vl::Rect media(0, 0, std::ceil(bounds.size.width), std::ceil(bounds.size.height));
  if (media.isEmpty()) return {};
  std::unique_ptr<vl::GraphicsContext> pdf = vl::GraphicsContext::pdfData(media);
  if (!pdf) return {};
  drawVectorInRect(pdf->cairo(), media);
  pdf->finish();
  return pdf->data();
}
