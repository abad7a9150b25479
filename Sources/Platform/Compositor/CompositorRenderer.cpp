#include "Platform/Compositor/CompositorRenderer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "Platform/Compositor/CompositorTransaction.h"
#include "Platform/Foundation/Log.h"
#include "Platform/ImageFilter/BackgroundKeepingComposite.h"
#include "Platform/ImageFilter/ImageOperators.h"
#include "Platform/ImageFilter/ThreadPool.h"

// Vectors of eight floats pass between this file's inline functions only.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vl {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr int kMaxDepth = 256;
// Largest raster a single layer may make (pixels).
constexpr int64_t kMaxRasterPixels = int64_t(1) << 26;
// Compositing less work than this (pixels of layers on whole pixels) stays
// on the calling thread: handing so little to the pool costs more than it
// saves when the workers are busy.
constexpr int64_t kInlineCompositePixels = int64_t(1) << 19;
// A pixel of a turned, scaled or blended layer costs this many of one on
// whole pixels (a bilinear sample and its edge test, or a blend).
constexpr int64_t kResampledPixelCost = 8;

// Source over for n pixels: d = p * op + d * (1 - alpha of p * op).
VL_PIXEL_LOOPS void overRow(const float* __restrict p, float* __restrict d, int64_t n, float op) {
  int64_t i = 0;
  for (; i + 2 <= n; i += 2, p += 8, d += 8) {
    const detail::F8 s = detail::load8(p) * op;
    const detail::F8 k = 1.0f - __builtin_shuffle(s, detail::I8{3, 3, 3, 3, 7, 7, 7, 7});
    detail::store8(d, s + detail::load8(d) * k);
  }
  if (i < n) {
    const detail::F4 s = detail::load4(p) * op;
    const detail::F4 k = 1.0f - __builtin_shuffle(s, detail::I4{3, 3, 3, 3});
    detail::store4(d, s + detail::load4(d) * k);
  }
}

// n floats from 0 to 1 as bytes, rounded to the nearest of 256 levels.
VL_PIXEL_LOOPS void storeBytes(const float* __restrict s, uint8_t* __restrict d, int64_t n) {
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    detail::F8 v = detail::load8(s + i);
    v = v > 0.0f ? v : 0.0f;
    v = v < 1.0f ? v : 1.0f;
    const detail::U8x8 b = detail::lowBytes(__builtin_convertvector(v * 255.0f + 0.5f, detail::I8));
    __builtin_memcpy(d + i, &b, sizeof b);
  }
  for (; i < n; ++i) d[i] = uint8_t(std::clamp(s[i], 0.0f, 1.0f) * 255.0f + 0.5f);
}

// The work of compositing the entries into the boxes, in pixels of layers
// on whole pixels.
template <class Entries>
int64_t compositeCost(const Entries& entries, const std::vector<PixelRect>& boxes) {
  int64_t n = 0;
  for (const auto& box : boxes)
    for (const auto& e : entries)
      n += e.reach.intersection(box).area() * (e.integer && !e.blend ? 1 : kResampledPixelCost);
  return n;
}

uint64_t mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h * 0xff51afd7ed558ccdULL;
}

uint64_t bitsOf(double d) {
  uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

AffineTransform toSuperlayer(const CompositorLayer::State& s) {
  Point a{s.bounds.origin.x + s.anchorPoint.x * s.bounds.size.width,
          s.bounds.origin.y + s.anchorPoint.y * s.bounds.size.height};
  AffineTransform m = AffineTransform::translation(-a.x, -a.y);
  m.append(s.transform);
  m.append(AffineTransform::translation(s.position.x, s.position.y));
  return m;
}

PixelRect boxOf(const AffineTransform& t, const PixelRect& r) {
  if (r.isEmpty()) return {};
  const double x0 = double(r.x), y0 = double(r.y), x1 = double(r.maxX()), y1 = double(r.maxY());
  Point c[4] = {t.transformPoint({x0, y0}), t.transformPoint({x1, y0}), t.transformPoint({x0, y1}),
                t.transformPoint({x1, y1})};
  double a = c[0].x, b = c[0].x, e = c[0].y, f = c[0].y;
  for (const Point& p : c) a = std::min(a, p.x), b = std::max(b, p.x), e = std::min(e, p.y), f = std::max(f, p.y);
  // Snap values that are integral up to rounding noise, so exact placements stay exact.
  auto snap = [](double v) { return std::fabs(v - std::round(v)) < 1e-7 ? std::round(v) : v; };
  return PixelRect::covering(Rect(snap(a), snap(e), snap(b) - snap(a), snap(f) - snap(e)));
}

// Fractions of a pixel are folded into rasters in steps of this many per pixel.
constexpr double kPhaseSteps = 256;

// Whether t only moves (no turn, scale or flip), up to rounding noise.
bool pureTranslation(const AffineTransform& t) {
  return std::fabs(t.m11 - 1) < 1e-9 && std::fabs(t.m22 - 1) < 1e-9 && std::fabs(t.m12) < 1e-9 &&
         std::fabs(t.m21) < 1e-9;
}

// The pixels moved right and up by fx and fy (each in [0, 1)) as a bilinear
// resample would put them, one column and row larger where moved.
PixelBuffer shiftedBy(const PixelBuffer& in, float fx, float fy) {
  const PixelRect s = in.rect();
  PixelBuffer out(PixelRect{s.x, s.y, s.width + (fx > 0), s.height + (fy > 0)}, PixelBuffer::kUninitialized);
  const int64_t n = out.rect().width * 4;
  std::vector<float> below(static_cast<size_t>(n), 0.0f), here(static_cast<size_t>(n));
  for (int64_t y = out.rect().y; y < out.rect().maxY(); ++y) {
    if (y < s.maxY()) {
      const float* r = in.row(y);
      for (int64_t i = 0; i < n; ++i) {
        const float a = i < s.width * 4 ? r[i] : 0.0f, b = i >= 4 ? r[i - 4] : 0.0f;
        here[size_t(i)] = a * (1 - fx) + b * fx;
      }
    } else {
      std::fill(here.begin(), here.end(), 0.0f);
    }
    float* o = out.row(y);
    for (int64_t i = 0; i < n; ++i) o[i] = here[size_t(i)] * (1 - fy) + below[size_t(i)] * fy;
    below.swap(here);
  }
  return out;
}

int64_t bytesOf(const PixelBuffer& b) { return b.rect().area() * int64_t(4 * sizeof(float)); }

bool integerTranslation(const AffineTransform& t, int64_t& dx, int64_t& dy) {
  if (t.m11 != 1 || t.m22 != 1 || t.m12 != 0 || t.m21 != 0) return false;
  double rx = std::round(t.tX), ry = std::round(t.tY);
  if (std::fabs(t.tX - rx) > 1e-7 || std::fabs(t.tY - ry) > 1e-7) return false;
  dx = int64_t(rx), dy = int64_t(ry);
  return true;
}

// Contents of w x h pixels stretched over bounds of bpx pixels: whether the
// stretch is a move by whole pixels up to rounding noise (bounds in points
// times the render scale meet whole pixels only approximately). If so, bpx
// is snapped to those whole pixels and the move is answered in dx, dy.
bool contentsOnWholePixels(Rect& bpx, double w, double h, int64_t& dx, int64_t& dy) {
  // Far below what an 8-bit pixel shows, across the whole extent.
  constexpr double kNoise = 1e-6;
  const double x = std::round(bpx.origin.x), y = std::round(bpx.origin.y);
  if (std::fabs(bpx.size.width - w) > kNoise || std::fabs(bpx.size.height - h) > kNoise ||
      std::fabs(bpx.origin.x - x) > kNoise || std::fabs(bpx.origin.y - y) > kNoise)
    return false;
  bpx = Rect(x, y, w, h);
  dx = int64_t(x), dy = int64_t(y);
  return true;
}

// px -> local, then m, then local -> px.
AffineTransform inPixels(const AffineTransform& m, double s) {
  AffineTransform t = AffineTransform::scaling(1 / s, 1 / s);
  t.append(m);
  t.append(AffineTransform::scaling(s, s));
  return t;
}

FilterImagePtr colorRect(const RGBAColor& c, const Rect& r) {
  return FilterImage::imageWithColor(c.red, c.green, c.blue, c.alpha)->imageByCroppingToRect(r);
}

// p minus o, as up to four rectangles appended to out.
void subtract(const PixelRect& p, const PixelRect& o, std::vector<PixelRect>& out) {
  const PixelRect i = p.intersection(o);
  if (i.isEmpty()) {
    out.push_back(p);
    return;
  }
  const PixelRect pieces[4] = {{p.x, p.y, p.width, i.y - p.y},
                               {p.x, i.maxY(), p.width, p.maxY() - i.maxY()},
                               {p.x, i.y, i.x - p.x, i.height},
                               {i.maxX(), i.y, p.maxX() - i.maxX(), i.height}};
  for (const auto& r : pieces)
    if (!r.isEmpty()) out.push_back(r);
}

// The same area as a list of rectangles that do not overlap.
std::vector<PixelRect> disjointRects(const std::vector<PixelRect>& rects) {
  std::vector<PixelRect> out;
  for (const auto& r : rects) {
    std::vector<PixelRect> pieces{r}, next;
    for (const auto& o : out) {
      next.clear();
      for (const auto& p : pieces) subtract(p, o, next);
      pieces.swap(next);
      if (pieces.empty()) break;
    }
    out.insert(out.end(), pieces.begin(), pieces.end());
  }
  return out;
}

// Side of the cells in which a mask's coverage is recorded.
constexpr int64_t kCoverCell = 32;

// Where the mask has any alpha, as rectangles of whole cells, each cell row's
// adjacent cells joined.
std::vector<PixelRect> coverageOf(const PixelBuffer& mask) {
  std::vector<PixelRect> out;
  const PixelRect m = mask.rect();
  for (int64_t y = m.y; y < m.maxY(); y += kCoverCell) {
    const int64_t h = std::min(kCoverCell, m.maxY() - y);
    PixelRect run;
    for (int64_t x = m.x; x < m.maxX(); x += kCoverCell) {
      const int64_t w = std::min(kCoverCell, m.maxX() - x);
      bool any = false;
      for (int64_t yy = y; yy < y + h && !any; ++yy) {
        const float* p = mask.row(yy) + (x - m.x) * 4 + 3;
        for (int64_t i = 0; i < w; ++i)
          if (p[i * 4] > 0) {
            any = true;
            break;
          }
      }
      if (any) {
        run = run.isEmpty() ? PixelRect{x, y, w, h} : run.unionWith({x, y, w, h});
      } else if (!run.isEmpty()) {
        out.push_back(run);
        run = {};
      }
    }
    if (!run.isEmpty()) out.push_back(run);
  }
  return out;
}

// The operator a compositing filter applies pixel by pixel to its two
// inputs, or null when its output is anything else.
std::shared_ptr<const RowCompositeOperator> rowCompositeOf(const FilterPtr& blend) {
  FilterPtr f = copyFilter(blend);
  if (!f) return nullptr;
  const Rect unit(0, 0, 1, 1);
  FilterImagePtr top = FilterImage::imageWithColor(0, 0, 0, 0)->imageByCroppingToRect(unit);
  FilterImagePtr back = FilterImage::imageWithColor(0, 0, 0, 0)->imageByCroppingToRect(unit);
  f->setInputImage(top);
  f->setInput("inputBackgroundImage", Value(back));
  FilterImagePtr out = f->outputImage();
  if (!out || out->inputs().size() != 2 || out->inputs()[0] != top || out->inputs()[1] != back) return nullptr;
  return std::dynamic_pointer_cast<const RowCompositeOperator>(out->imageOperator());
}

FilterImagePtr over(const FilterImagePtr& top, const FilterImagePtr& bottom) {
  if (!top) return bottom;
  if (!bottom) return top;
  return top->imageByCompositingOverImage(bottom);
}

}  // namespace

// A layer of the committed tree, as the renderer saw it.
struct CompositorRenderer::Node {
  uint64_t id = 0;
  CompositorLayer::State st;
  AffineTransform toParent;
  std::vector<Node> children;  // drawing order
  std::unique_ptr<Node> mask;
  bool group = false;  // sublayers drawn into this layer's raster
  uint64_t signature = 0;
};

// A layer's pixels in its own coordinates times the render scale.
struct CompositorRenderer::Raster {
  uint64_t key = 0;
  FilterImagePtr image;
  PixelRect rect;
  bool rendered = false;
  PixelBuffer pixels;
  // A layer that is one colour over whole pixels needs no pixels.
  bool solid = false;
  Pixel color;
  // The pixels moved by a fraction of a pixel (phaseX, phaseY), for a layer
  // placed by a pure translation between whole pixels.
  PixelBuffer shifted;
  double phaseX = 0, phaseY = 0;
  // When a render last put the raster down (for releasing the oldest first).
  uint64_t lastUsed = 0;
  int64_t bytes() const { return bytesOf(pixels) + bytesOf(shifted); }
  bool staleFor(const Entry& e) const;
  // Layers with background filters: the bounds, the mask's pixels and
  // where the backdrop is replaced (the bounds, or where the mask has alpha).
  PixelRect boundsPx;
  bool hasMask = false;
  PixelBuffer mask;
  std::vector<PixelRect> cover;
};

// One raster put down at one place of the image.
struct CompositorRenderer::Entry {
  uint64_t id = 0;
  std::shared_ptr<Raster> raster;
  AffineTransform toTarget;  // raster pixels -> output pixels
  AffineTransform fromTarget;
  bool integer = false;
  int64_t dx = 0, dy = 0;
  double opacity = 1;
  FilterPtr blend;
  std::shared_ptr<const RowCompositeOperator> rowBlend;  // blend, when it works pixel by pixel
  PixelRect reach;
  uint64_t path = 0;
  const Node* node = nullptr;  // valid while the render that collected the entry runs
  // Put down from the raster's shifted pixels, moved by this fraction of a pixel.
  bool shifted = false;
  double phaseX = 0, phaseY = 0;
  // Background filters: what they make of the backdrop, in output pixels.
  std::vector<FilterPtr> backgroundFilters;
  PixelRect area;                // the box of cover
  std::vector<PixelRect> cover;  // where the backdrop is replaced, in output pixels
  std::shared_ptr<PixelBuffer> filtered;
};

namespace {

void buildNode(CompositorLayer& layer, const CompositorLayer::State* parent, CompositorRenderer::Node& n,
               int depth) {
  n.id = layer.layerID();
  n.st = layer.committedState();
  n.toParent = toSuperlayer(n.st);
  if (parent && parent->geometryFlipped) {
    const Rect& b = parent->bounds;
    n.toParent.append(AffineTransform{1, 0, 0, -1, 0, b.minY() + b.maxY()});
  }
  uint64_t sig = mix(mix(mix(n.id, n.st.contentVersion), n.st.placementVersion), n.st.stackVersion);
  if (depth >= kMaxDepth) {
    logMessage("CompositorRenderer: layers nested deeper than %d are not drawn", kMaxDepth);
  } else {
    for (const auto& sub : n.st.sublayers) {
      if (!sub) continue;
      CompositorRenderer::Node c;
      buildNode(*sub, &n.st, c, depth + 1);
      if (c.st.hidden || !(c.st.opacity > 0)) continue;
      n.children.push_back(std::move(c));
    }
    std::stable_sort(n.children.begin(), n.children.end(),
                     [](const auto& a, const auto& b) { return a.st.zPosition < b.st.zPosition; });
    for (const auto& c : n.children) sig = mix(sig, c.signature);
    if (n.st.mask && n.st.mask.get() != &layer) {
      n.mask = std::make_unique<CompositorRenderer::Node>();
      buildNode(*n.st.mask, &n.st, *n.mask, depth + 1);
      sig = mix(sig, n.mask->signature ^ 0x6d61736bULL);
    }
  }
  n.st.sublayers.clear();
  const auto& s = n.st;
  n.group = !n.children.empty() && (!s.filters.empty() || s.shadowOpacity > 0 || n.mask || s.opacity < 1 ||
                                    s.compositingFilter || s.masksToBounds);
  n.signature = sig;
}

}  // namespace

FilterImagePtr CompositorImage::filterImage() const {
  if (isEmpty()) return FilterImage::emptyImage();
  return FilterImage::imageWithBitmap(pixels.data(), width, height, size_t(width) * 4);
}

CompositorRenderer::CompositorRenderer(CompositorLayerPtr root, double scale) : root_(std::move(root)) {
  setScale(scale);
  context_ = std::make_unique<FilterContext>(FilterContextOptions{0, int64_t(4096) * 4096, 0});
  blendContext_ = std::make_unique<FilterContext>(FilterContextOptions{1, int64_t(4096) * 4096, 0});
}

CompositorRenderer::~CompositorRenderer() = default;

void CompositorRenderer::setRootLayer(CompositorLayerPtr root) {
  root_ = std::move(root);
  rasters_.clear();
  records_.clear();
  fullRedraw_ = true;
}

void CompositorRenderer::setScale(double scale) {
  if (!(scale > 0) || !std::isfinite(scale)) {
    logMessage("CompositorRenderer: scale %g ignored", scale);
    return;
  }
  if (scale == scale_) return;
  scale_ = scale;
  rasters_.clear();
  fullRedraw_ = true;
}

void CompositorRenderer::setTileSize(int pixels) {
  tile_ = std::max(16, pixels);
  fullRedraw_ = true;
}

void CompositorRenderer::displayLayers() {
  std::vector<CompositorLayerPtr> pending;
  std::vector<CompositorLayerPtr> stack{root_};
  while (!stack.empty()) {
    CompositorLayerPtr l = stack.back();
    stack.pop_back();
    if (l->needsDisplay()) pending.push_back(l);
    for (auto& s : l->sublayers()) stack.push_back(s);
    if (auto m = l->mask()) stack.push_back(m);
  }
  for (auto& l : pending) l->displayIfNeeded();
}

bool CompositorRenderer::displayPending() const {
  std::vector<CompositorLayerPtr> stack{root_};
  while (!stack.empty()) {
    CompositorLayerPtr l = stack.back();
    stack.pop_back();
    if (l->needsDisplay()) return true;
    for (auto& s : l->sublayers()) stack.push_back(s);
    if (auto m = l->mask()) stack.push_back(m);
  }
  return false;
}

// The part of the bounds in raster pixels (bpx) the contents placed by t
// can reach: where they are not transparent black, grown by the reach of a
// bilinear sample. Only where nothing that follows turns transparent
// pixels into others: no filters, and a blend that keeps the backdrop where
// the layer is clear (the raster's rect is all it composites).
Rect CompositorRenderer::coveredPart(const Node& node, const AffineTransform& t, const Rect& bpx) {
  const auto& st = node.st;
  if (!st.contentsCoverage || !st.filters.empty()) return bpx;
  if (st.compositingFilter && !dynamic_cast<const BackgroundKeepingComposite*>(rowBlendOf(st.compositingFilter).get()))
    return bpx;
  const Rect& c = *st.contentsCoverage;
  if (c.isEmpty()) return Rect();
  // t only scales and moves.
  const Point a = t.transformPoint({c.minX() - 2, c.minY() - 2}), b = t.transformPoint({c.maxX() + 2, c.maxY() + 2});
  const Rect reach(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
  const Rect part = bpx.intersection(reach);
  return part.isEmpty() ? Rect() : part;
}

std::shared_ptr<const RowCompositeOperator> CompositorRenderer::rowBlendOf(const FilterPtr& blend) {
  // Asking a filter for its operator builds a graph: once per filter.
  auto& known = rowBlends_[blend.get()];
  if (known.first != blend) known = {blend, rowCompositeOf(blend)};
  return known.second;
}

// The layer's look as an image of the filter engine, in raster pixels.
FilterImagePtr CompositorRenderer::layerImage(const Node& node) {
  const auto& st = node.st;
  const double s = scale_;
  const Rect bpx(st.bounds.origin.x * s, st.bounds.origin.y * s, st.bounds.size.width * s,
                 st.bounds.size.height * s);
  FilterImagePtr img;
  if (st.backgroundColor.alpha > 0 && !bpx.isEmpty()) img = colorRect(st.backgroundColor, bpx);
  if (st.contents && !bpx.isEmpty()) {
    const Rect ext = st.contents->extent();
    if (!ext.isEmpty() && !isInfiniteRect(ext)) {
      Rect onto = bpx;
      int64_t dx, dy;
      FilterImagePtr c;
      // Contents to raster pixels: a move by whole pixels where they have
      // the bounds' pixel size, else a stretch.
      AffineTransform t;
      if (ext.origin.x == std::round(ext.origin.x) && ext.origin.y == std::round(ext.origin.y) &&
          contentsOnWholePixels(onto, ext.size.width, ext.size.height, dx, dy)) {
        t = AffineTransform::translation(double(dx) - ext.origin.x, double(dy) - ext.origin.y);
        c = t.isIdentity() ? st.contents : st.contents->imageByApplyingTransform(t);
      } else {
        t = AffineTransform::translation(-ext.origin.x, -ext.origin.y);
        t.append(AffineTransform::scaling(bpx.size.width / ext.size.width, bpx.size.height / ext.size.height));
        t.append(AffineTransform::translation(bpx.origin.x, bpx.origin.y));
        // Stretched contents read their edge pixels beyond the edge, so that
        // the bounds are covered right up to their sides.
        if (integerTranslation(t, dx, dy)) {
          c = t.isIdentity() ? st.contents : st.contents->imageByApplyingTransform(t);
        } else {
          c = st.contents->imageByClampingToExtent()->imageByApplyingTransform(t);
          ++stats_.contentsResampled;
        }
      }
      img = over(c->imageByCroppingToRect(coveredPart(node, t, onto)), img);
    }
  }
  auto flatten = [&](const std::vector<Entry>& entries, const PixelRect* clip) -> FilterImagePtr {
    PixelRect region;
    for (const auto& e : entries) region = region.unionWith(e.reach);
    if (clip) region = region.intersection(*clip);
    if (region.isEmpty() || region.area() > kMaxRasterPixels) return nullptr;
    for (const auto& e : entries)
      if (!e.reach.intersection(region).isEmpty()) entryPixels(e);
    auto buffer = std::make_shared<PixelBuffer>(region);
    compositeRegion(entries, *buffer, {region}, nullptr);
    return FilterImage::imageWithPixelBuffer(std::move(*buffer));
  };
  const PixelRect boundsPx = PixelRect::covering(bpx);
  if (node.group) {
    std::vector<Entry> entries;
    for (const auto& c : node.children) collectEntries(c, inPixels(c.toParent, s), 0, entries);
    img = over(flatten(entries, st.masksToBounds ? &boundsPx : nullptr), img);
  }
  if (st.borderWidth > 0 && st.borderColor.alpha > 0 && !bpx.isEmpty()) {
    const double w = std::min(st.borderWidth * s, std::min(bpx.size.width, bpx.size.height) / 2);
    const Rect bands[4] = {Rect(bpx.minX(), bpx.minY(), bpx.width(), w),
                           Rect(bpx.minX(), bpx.maxY() - w, bpx.width(), w),
                           Rect(bpx.minX(), bpx.minY() + w, w, bpx.height() - 2 * w),
                           Rect(bpx.maxX() - w, bpx.minY() + w, w, bpx.height() - 2 * w)};
    for (const Rect& r : bands)
      if (!r.isEmpty()) img = over(colorRect(st.borderColor, r), img);
  }
  if (img && st.masksToBounds) img = img->imageByCroppingToRect(bpx);
  if (img && node.mask) {
    std::vector<Entry> entries;
    collectEntries(*node.mask, inPixels(node.mask->toParent, s), 0, entries);
    FilterImagePtr m = flatten(entries, nullptr);
    FilterPtr in = Filter::withName("CISourceInCompositing");
    if (in) {
      in->setInputImage(img);
      in->setInput("inputBackgroundImage", Value(m ? m : FilterImage::emptyImage()));
      img = in->outputImage();
    }
  }
  if (!img) return nullptr;
  for (const auto& f : st.filters) {
    FilterPtr copy = copyFilter(f);
    if (!copy) continue;
    copy->setInputImage(img);
    FilterImagePtr out = copy->outputImage();
    if (out)
      img = out;
    else
      logMessage("CompositorRenderer: filter \"%s\" gave no image and is skipped", copy->name().c_str());
  }
  if (st.shadowOpacity > 0 && st.shadowColor.alpha > 0) {
    const float k = float(st.shadowOpacity * st.shadowColor.alpha);
    const Pixel sc{float(std::clamp(st.shadowColor.red, 0.0, 1.0)) * k,
                   float(std::clamp(st.shadowColor.green, 0.0, 1.0)) * k,
                   float(std::clamp(st.shadowColor.blue, 0.0, 1.0)) * k, k};
    Rect ext = img->extent();
    if (isInfiniteRect(ext)) ext = bpx;
    // The shadow before its offset depends only on contents, bounds, scale
    // and the shadow's colour and radius for a layer drawn from its contents
    // alone: a layer whose shadow only moves (the second such raster in a
    // row) keeps the blurred picture and moves that.
    const bool plain = st.contents && !node.group && !node.mask && st.filters.empty() &&
                       !(st.backgroundColor.alpha > 0) && !(st.borderWidth > 0);
    ShadowKey key{node.id, st.contents, st.bounds, s, sc.r, sc.g, sc.b, sc.a, st.shadowRadius, st.masksToBounds};
    FilterImagePtr sh;
    if (plain && shadow_.key == key && shadow_.blurred) {
      sh = shadow_.blurred;
    } else {
      sh = FilterImage::imageWithColorKernel(
          [sc](const Pixel* in, Point) {
            const float a = in[0].a;
            return Pixel{sc.r * a, sc.g * a, sc.b * a, sc.a * a};
          },
          {img}, ext);
      if (st.shadowRadius > 0) {
        if (FilterPtr blur = Filter::withName("CIGaussianBlur")) {
          blur->setInputImage(sh);
          blur->setInput("inputRadius", Value(st.shadowRadius * s / 2));
          if (auto out = blur->outputImage()) sh = out;
        }
      }
      if (!plain) {
        if (shadow_.key.node == node.id) shadow_ = {};
      } else if (shadow_.key == key) {
        const Rect reach = sh->extent();
        if (!reach.isEmpty() && !isInfiniteRect(reach) && PixelRect::covering(reach).area() <= kMaxRasterPixels) {
          shadow_.blurred = FilterImage::imageWithPixelBuffer(context_->renderToBuffer(sh, PixelRect::covering(reach)));
          sh = shadow_.blurred;
        }
      } else {
        shadow_ = {key, nullptr};
      }
    }
    if (st.shadowOffset.width != 0 || st.shadowOffset.height != 0)
      sh = sh->imageByApplyingTransform(
          AffineTransform::translation(st.shadowOffset.width * s, st.shadowOffset.height * s));
    img = over(img, sh);
  }
  return img;
}

std::shared_ptr<CompositorRenderer::Raster> CompositorRenderer::rasterFor(const Node& node) {
  uint64_t key = mix(mix(node.st.contentVersion, bitsOf(scale_)), node.mask ? node.mask->signature : 1);
  if (node.group)
    for (const auto& c : node.children) key = mix(key, c.signature);
  auto& slot = rasters_[node.id];
  if (slot && slot->key == key) return slot;
  auto r = std::make_shared<Raster>();
  r->key = key;
  const auto& st = node.st;
  const Rect bpx(st.bounds.origin.x * scale_, st.bounds.origin.y * scale_, st.bounds.size.width * scale_,
                 st.bounds.size.height * scale_);
  if (!st.contents && !node.group && !node.mask && st.filters.empty() && !(st.shadowOpacity > 0) &&
      !(st.borderWidth > 0) && st.backgroundColor.alpha > 0 && !bpx.isEmpty() &&
      PixelRect::covering(bpx).rect() == bpx) {
    const auto& c = st.backgroundColor;
    const float a = float(std::clamp(c.alpha, 0.0, 1.0));
    r->solid = true;
    r->color = {float(std::clamp(c.red, 0.0, 1.0)) * a, float(std::clamp(c.green, 0.0, 1.0)) * a,
                float(std::clamp(c.blue, 0.0, 1.0)) * a, a};
    r->rect = PixelRect::covering(bpx);
  } else {
    r->image = layerImage(node);
  }
  if (r->image) {
    Rect ext = r->image->extent();
    if (isInfiniteRect(ext)) {
      const auto& b = node.st.bounds;
      ext = intersectExtents(ext, Rect(b.origin.x * scale_, b.origin.y * scale_, b.size.width * scale_,
                                       b.size.height * scale_));
    }
    r->rect = ext.isEmpty() ? PixelRect{} : PixelRect::covering(ext);
    if (r->rect.area() > kMaxRasterPixels) {
      logMessage("CompositorRenderer: layer %llu would need %lld pixels and is not drawn",
                 static_cast<unsigned long long>(node.id), static_cast<long long>(r->rect.area()));
      r->rect = {};
    }
  }
  if (r->rect.isEmpty()) r->image.reset(), r->solid = false;
  if (!node.st.backgroundFilters.empty()) {
    const auto& b = node.st.bounds;
    r->boundsPx = PixelRect::covering(
        Rect(b.origin.x * scale_, b.origin.y * scale_, b.size.width * scale_, b.size.height * scale_));
    if (node.mask) {
      std::vector<Entry> entries;
      collectEntries(*node.mask, inPixels(node.mask->toParent, scale_), 0, entries);
      PixelRect region;
      for (const auto& e : entries) region = region.unionWith(e.reach);
      region = region.intersection(r->boundsPx);
      r->hasMask = true;
      if (!region.isEmpty()) {
        for (const auto& e : entries) entryPixels(e);
        r->mask = PixelBuffer(region);
        compositeRegion(entries, r->mask, {region}, nullptr);
        r->cover = coverageOf(r->mask);
      }
    } else {
      r->cover.assign(1, r->boundsPx);
    }
  }
  slot = r;
  return r;
}

void CompositorRenderer::renderRaster(Raster& raster) const {
  if (raster.rendered) return;
  if (raster.image && !raster.rect.isEmpty() && !raster.solid)
    raster.pixels = context_->renderToBuffer(raster.image, raster.rect);
  raster.rendered = true;
  raster.image.reset();  // the pixels are all that is needed from now on
}

const PixelBuffer* CompositorRenderer::rasterPixels(Raster& raster) {
  if (!raster.rendered) {
    renderRaster(raster);
    ++stats_.rastersRendered;
  }
  return &raster.pixels;
}

void CompositorRenderer::shiftRaster(Raster& raster, double fx, double fy) const {
  if (!raster.shifted.isEmpty() && raster.phaseX == fx && raster.phaseY == fy) return;
  raster.shifted = raster.pixels.isEmpty() ? PixelBuffer() : shiftedBy(raster.pixels, float(fx), float(fy));
  raster.phaseX = fx, raster.phaseY = fy;
  // One copy of the pixels is kept; another fraction makes the raster again.
  raster.pixels = PixelBuffer();
}

// Whether the raster was made for another fraction of a pixel than the entry's.
bool CompositorRenderer::Raster::staleFor(const Entry& e) const {
  return rendered && !solid && pixels.isEmpty() && !shifted.isEmpty() &&
         (!e.shifted || phaseX != e.phaseX || phaseY != e.phaseY);
}

const PixelBuffer& CompositorRenderer::entryPixels(const Entry& e) {
  Raster& raster = *e.raster;
  // A raster released to stay within the memory limit, or made for another
  // fraction of a pixel, is made again.
  if (raster.staleFor(e)) raster.shifted = PixelBuffer(), raster.rendered = false;
  if (!raster.rendered && !raster.image && !raster.solid && e.node) raster.image = layerImage(*e.node);
  rasterPixels(raster);
  if (!e.shifted) return raster.pixels;
  shiftRaster(raster, e.phaseX, e.phaseY);
  return raster.shifted;
}

int64_t CompositorRenderer::rasterBytes() const {
  int64_t n = 0;
  for (const auto& [id, r] : rasters_) n += r->bytes();
  return n;
}

// Gives back the pixels of the rasters used longest ago, other than keep,
// until `room` more bytes fit within the limit.
void CompositorRenderer::releaseRasters(int64_t room, const std::vector<Raster*>& keep) {
  int64_t held = rasterBytes();
  if (held + room <= rasterLimit_) return;
  std::vector<Raster*> old;
  for (const auto& [id, r] : rasters_)
    if (r->rendered && r->bytes() > 0 && !r->hasMask && !std::binary_search(keep.begin(), keep.end(), r.get()))
      old.push_back(r.get());
  std::sort(old.begin(), old.end(), [](const Raster* a, const Raster* b) { return a->lastUsed < b->lastUsed; });
  for (Raster* r : old) {
    if (held + room <= rasterLimit_) break;
    held -= r->bytes();
    r->pixels = PixelBuffer();
    r->shifted = PixelBuffer();
    r->image.reset();
    r->rendered = false;
    ++stats_.rastersReleased;
  }
}

void CompositorRenderer::collectEntries(const Node& node, const AffineTransform& toTarget, uint64_t path,
                                        std::vector<Entry>& out) {
  path = mix(mix(path, node.st.placementVersion), node.st.stackVersion);
  auto raster = rasterFor(node);
  // A mask with no alpha anywhere leaves the backdrop as it is.
  const bool backdrop = !node.st.backgroundFilters.empty() && !raster->cover.empty();
  if (!raster->rect.isEmpty() || backdrop) {
    Entry e;
    e.id = node.id;
    e.raster = raster;
    e.node = &node;
    e.toTarget = toTarget;
    e.integer = integerTranslation(toTarget, e.dx, e.dy);
    AffineTransform placed = toTarget;
    if (!e.integer && !backdrop && !raster->solid && pureTranslation(toTarget)) {
      // Between whole pixels: put down the raster moved by the fraction.
      const double ix = std::floor(toTarget.tX), iy = std::floor(toTarget.tY);
      double fx = std::round((toTarget.tX - ix) * kPhaseSteps) / kPhaseSteps;
      double fy = std::round((toTarget.tY - iy) * kPhaseSteps) / kPhaseSteps;
      e.dx = int64_t(ix) + (fx >= 1), e.dy = int64_t(iy) + (fy >= 1);
      fx = fx >= 1 ? 0 : fx, fy = fy >= 1 ? 0 : fy;
      e.integer = true;
      e.shifted = fx > 0 || fy > 0;
      e.phaseX = fx, e.phaseY = fy;
      placed = AffineTransform::translation(double(e.dx), double(e.dy));
    }
    if (auto inv = placed.inverted()) {
      e.fromTarget = *inv;
      e.opacity = node.st.opacity;
      e.blend = node.st.compositingFilter;
      if (e.blend) e.rowBlend = rowBlendOf(e.blend);
      const PixelRect& rr = raster->rect;
      e.reach = boxOf(placed, e.shifted ? PixelRect{rr.x, rr.y, rr.width + (e.phaseX > 0), rr.height + (e.phaseY > 0)}
                                        : rr);
      if (backdrop) {
        e.backgroundFilters = node.st.backgroundFilters;
        for (const auto& c : raster->cover) {
          e.cover.push_back(boxOf(toTarget, c));
          e.area = e.area.unionWith(e.cover.back());
        }
        e.reach = e.reach.unionWith(e.area);
      }
      e.path = path;
      out.push_back(std::move(e));
    }
  }
  if (node.group) return;
  for (const auto& c : node.children) {
    AffineTransform t = inPixels(c.toParent, scale_);
    t.append(toTarget);
    collectEntries(c, t, path, out);
  }
}

void CompositorRenderer::compositeEntry(const Entry& e, PixelBuffer& tile, const PixelRect& r) const {
  if (e.filtered) compositeBackdrop(e, tile, r);
  if (e.raster->rect.isEmpty()) return;
  const PixelBuffer& src = e.shifted ? e.raster->shifted : e.raster->pixels;
  const bool solid = e.raster->solid;
  const Pixel color = e.raster->color;
  const PixelRect& sr = solid ? e.raster->rect : src.rect();
  const float op = float(e.opacity);
  // Transformed rasters are drawn like a textured quad: clamped bilinear
  // samples inside the raster's outline, with 2 x 2 samples of the outline
  // at the pixel for smooth edges.
  const double lox = double(sr.x), hix = double(sr.maxX()), loy = double(sr.y), hiy = double(sr.maxY());
  auto inside = [&](Point q) { return q.x >= lox && q.x < hix && q.y >= loy && q.y < hiy; };
  // How far the outline samples of a pixel lie from its centre in the raster,
  // with room for rounding: a centre this far inside has all four inside.
  const AffineTransform& T = e.fromTarget;
  const double mx = 0.25 * (std::fabs(T.m11) + std::fabs(T.m21)) + 1e-9;
  const double my = 0.25 * (std::fabs(T.m12) + std::fabs(T.m22)) + 1e-9;
  auto fetch = [&](int64_t x, int64_t y) -> Pixel {
    Pixel p;
    if (e.integer) {
      p = solid ? (sr.contains(PixelRect{x - e.dx, y - e.dy, 1, 1}) ? color : Pixel{}) : src.pixel(x - e.dx, y - e.dy);
    } else {
      const double cx = double(x) + 0.5, cy = double(y) + 0.5;
      Point q = T.transformPoint({cx, cy});
      int in = 4;
      if (!(q.x - mx >= lox && q.x + mx < hix && q.y - my >= loy && q.y + my < hiy)) {
        in = 0;
        for (double oy : {-0.25, 0.25})
          for (double ox : {-0.25, 0.25}) in += inside(T.transformPoint({cx + ox, cy + oy}));
      }
      if (in == 0) return {};
      q.x = std::clamp(q.x, lox + 0.5, hix - 0.5);
      q.y = std::clamp(q.y, loy + 0.5, hiy - 0.5);
      p = solid ? color : src.sample(q.x, q.y);
      if (in < 4) {
        const float k = float(in) / 4;
        p = {p.r * k, p.g * k, p.b * k, p.a * k};
      }
    }
    if (op < 1) p = {p.r * op, p.g * op, p.b * op, p.a * op};
    return p;
  };
  if (!e.blend && e.integer) {
    // The common case: the raster lands on whole pixels.
    const PixelRect s = PixelRect{r.x - e.dx, r.y - e.dy, r.width, r.height}.intersection(sr);
    if (solid) {
      const Pixel p{color.r * op, color.g * op, color.b * op, color.a * op};
      const float k = 1 - p.a;
      for (int64_t sy = s.y; sy < s.maxY(); ++sy) {
        float* d = tile.row(sy + e.dy) + (s.x + e.dx - tile.rect().x) * 4;
        for (int64_t i = 0; i < s.width; ++i, d += 4)
          d[0] = p.r + d[0] * k, d[1] = p.g + d[1] * k, d[2] = p.b + d[2] * k, d[3] = p.a + d[3] * k;
      }
      return;
    }
    for (int64_t sy = s.y; sy < s.maxY(); ++sy)
      overRow(src.row(sy) + (s.x - sr.x) * 4, tile.row(sy + e.dy) + (s.x + e.dx - tile.rect().x) * 4, s.width, op);
    return;
  }
  if (!e.blend) {
    for (int64_t y = r.y; y < r.maxY(); ++y) {
      float* d = tile.row(y) + (r.x - tile.rect().x) * 4;
      for (int64_t x = r.x; x < r.maxX(); ++x, d += 4) {
        const Pixel s = fetch(x, y);
        if (s.a <= 0 && s.r <= 0 && s.g <= 0 && s.b <= 0) continue;
        const float k = 1 - s.a;
        d[0] = s.r + d[0] * k, d[1] = s.g + d[1] * k, d[2] = s.b + d[2] * k, d[3] = s.a + d[3] * k;
      }
    }
    return;
  }
  if (e.rowBlend) {
    // The raster's row, transparent where it has no pixels, blended into the tile's.
    std::vector<float> top(size_t(r.width) * 4);
    for (int64_t y = r.y; y < r.maxY(); ++y) {
      if (e.integer && !solid) {
        std::fill(top.begin(), top.end(), 0.0f);
        const int64_t sy = y - e.dy, x0 = std::max(r.x, sr.x + e.dx), x1 = std::min(r.maxX(), sr.maxX() + e.dx);
        if (sy >= sr.y && sy < sr.maxY() && x0 < x1) {
          const float* s = src.row(sy) + (x0 - e.dx - sr.x) * 4;
          float* t = top.data() + (x0 - r.x) * 4;
          const int64_t n = (x1 - x0) * 4;
          if (op < 1)
            for (int64_t i = 0; i < n; ++i) t[i] = s[i] * op;
          else
            std::copy(s, s + n, t);
        }
      } else {
        float* t = top.data();
        for (int64_t x = r.x; x < r.maxX(); ++x, t += 4) detail::storePixel(t, fetch(x, y));
      }
      float* d = tile.row(y) + (r.x - tile.rect().x) * 4;
      e.rowBlend->compositeRow(top.data(), d, d, r.width);
    }
    return;
  }
  PixelBuffer top(r), back(r);
  for (int64_t y = r.y; y < r.maxY(); ++y)
    for (int64_t x = r.x; x < r.maxX(); ++x) top.setPixel(x, y, fetch(x, y));
  back.copyFrom(tile);
  FilterPtr f = copyFilter(e.blend);
  FilterImagePtr out;
  if (f) {
    f->setInputImage(FilterImage::imageWithPixelBuffer(std::move(top)));
    f->setInput("inputBackgroundImage", Value(FilterImage::imageWithPixelBuffer(std::move(back))));
    out = f->outputImage();
  }
  if (!out) return;
  PixelBuffer result = blendContext_->renderToBuffer(out, r);
  tile.copyFrom(result);
}

// Replaces the backdrop inside the layer's bounds (and mask) by its filtered copy.
void CompositorRenderer::compositeBackdrop(const Entry& e, PixelBuffer& tile, const PixelRect& r) const {
  const PixelRect a = r.intersection(e.area).intersection(e.filtered->rect());
  const Raster& ras = *e.raster;
  const PixelRect& b = ras.boundsPx;
  for (int64_t y = a.y; y < a.maxY(); ++y) {
    float* d = tile.row(y) + (a.x - tile.rect().x) * 4;
    for (int64_t x = a.x; x < a.maxX(); ++x, d += 4) {
      int64_t lx, ly;
      if (e.integer) {
        lx = x - e.dx, ly = y - e.dy;
      } else {
        Point q = e.fromTarget.transformPoint({double(x) + 0.5, double(y) + 0.5});
        lx = int64_t(std::floor(q.x)), ly = int64_t(std::floor(q.y));
      }
      if (lx < b.x || ly < b.y || lx >= b.maxX() || ly >= b.maxY()) continue;
      const float m = ras.hasMask ? ras.mask.pixel(lx, ly).a : 1.0f;
      if (m <= 0) continue;
      const Pixel f = e.filtered->pixel(x, y);
      d[0] = f.r * m + d[0] * (1 - m), d[1] = f.g * m + d[1] * (1 - m);
      d[2] = f.b * m + d[2] * (1 - m), d[3] = f.a * m + d[3] * (1 - m);
    }
  }
}

PixelRect CompositorRenderer::backdropReach(const Entry& e, const PixelRect& r) const {
  FilterImagePtr img = FilterImage::imageWithColor(0, 0, 0, 1)->imageByCroppingToRect(r.rect());
  for (const auto& f : e.backgroundFilters) {
    FilterPtr copy = copyFilter(f);
    if (!copy) continue;
    copy->setInputImage(img);
    if (auto out = copy->outputImage()) img = out;
  }
  Rect ext = img->extent();
  if (isInfiniteRect(ext)) return r.unionWith(e.area);
  return r.unionWith(PixelRect::covering(ext));
}

void CompositorRenderer::prepareBackdrops(std::vector<Entry>& entries, std::vector<PixelRect>& damage,
                                          const PixelRect& all) {
  std::vector<size_t> glass;
  for (size_t i = 0; i < entries.size(); ++i)
    if (!entries[i].backgroundFilters.empty()) glass.push_back(i);
  if (glass.empty() || damage.empty()) return;
  // A change beneath a filtered backdrop changes the filtered pixels around it.
  std::vector<PixelRect> grown = damage;
  for (size_t k : glass)
    for (const auto& d : damage) {
      const PixelRect g = backdropReach(entries[k], d).intersection(all);
      for (const auto& c : entries[k].cover)
        if (PixelRect overlap = g.intersection(c); !overlap.isEmpty()) grown.push_back(overlap);
    }
  damage = disjointRects(grown);
  for (size_t k : glass) {
    Entry& e = entries[k];
    PixelRect need;
    for (const auto& d : damage)
      for (const auto& c : e.cover) need = need.unionWith(d.intersection(c));
    if (need.isEmpty()) continue;
    const PixelRect region = backdropReach(e, need);
    if (region.area() > kMaxRasterPixels) {
      logMessage("CompositorRenderer: a filtered backdrop of %lld pixels is not drawn",
                 static_cast<long long>(region.area()));
      continue;
    }
    // Only the layers beneath that reach the region, not every layer of the tree.
    std::vector<Entry> below;
    for (size_t i = 0; i < k; ++i)
      if (!entries[i].reach.intersection(region).isEmpty()) {
        entryPixels(entries[i]);
        below.push_back(entries[i]);
      }
    PixelBuffer back(region);
    compositeRegion(below, back, {region}, nullptr);
    FilterImagePtr img = FilterImage::imageWithPixelBuffer(std::move(back));
    for (const auto& f : e.backgroundFilters) {
      FilterPtr copy = copyFilter(f);
      if (!copy) continue;
      copy->setInputImage(img);
      if (auto out = copy->outputImage()) img = out;
    }
    e.filtered = std::make_shared<PixelBuffer>(context_->renderToBuffer(img, need));
  }
}

void CompositorRenderer::compositeRegion(const std::vector<Entry>& entries, PixelBuffer& out,
                                         const std::vector<PixelRect>& damage, CompositorRenderStatistics* stats) {
  const PixelRect area = out.rect();
  if (area.isEmpty()) return;
  const int64_t t = tile_;
  const int64_t tx0 = (area.x - (area.x % t + t) % t), ty0 = (area.y - (area.y % t + t) % t);
  const int64_t cols = (area.maxX() - tx0 + t - 1) / t, rows = (area.maxY() - ty0 + t - 1) / t;
  // The work of each tile: the box of the damage inside it.
  std::vector<PixelRect> work;
  for (int64_t j = 0; j < rows; ++j) {
    for (int64_t i = 0; i < cols; ++i) {
      PixelRect cell = PixelRect{tx0 + i * t, ty0 + j * t, t, t}.intersection(area);
      PixelRect box;
      for (const auto& d : damage) box = box.unionWith(cell.intersection(d));
      if (!box.isEmpty()) work.push_back(box);
    }
  }
  std::atomic<int64_t> composited{0}, pixels{0};
  ThreadPool::shared().parallelFor(
      work.size(),
      [&](size_t k) {
        const PixelRect& box = work[k];
        PixelBuffer tile(box);
        int64_t n = 0;
        for (const auto& e : entries) {
          PixelRect r = e.reach.intersection(box);
          if (r.isEmpty()) continue;
          compositeEntry(e, tile, r);
          ++n;
        }
        out.copyFrom(tile);
        composited += n;
        pixels += box.area();
      },
      compositeCost(entries, work) < kInlineCompositePixels ? 1 : threads_);
  if (stats) {
    stats->tilesDrawn += int64_t(work.size());
    stats->layersComposited += composited.load();
    stats->pixelsDrawn += pixels.load();
  }
}

// Composites the entries into the boxes of work in floats, tile by tile,
// then stores 8-bit rows, top row first.
void CompositorRenderer::compositeWork(const std::vector<Entry>& live, const std::vector<PixelRect>& work, int h) {
  const int w = image_.width;
  std::atomic<int64_t> composited{0}, pixels{0}, resampled{0};
  ThreadPool::shared().parallelFor(
      work.size(),
      [&](size_t k) {
        const PixelRect& box = work[k];
        PixelBuffer tile(box);
        int64_t n = 0, m = 0;
        for (const auto& e : live) {
          PixelRect r = e.reach.intersection(box);
          if (r.isEmpty()) continue;
          compositeEntry(e, tile, r);
          ++n;
          m += !e.integer;
        }
        for (int64_t y = box.y; y < box.maxY(); ++y) {
          const float* s = tile.row(y);
          uint8_t* d = image_.pixels.data() + (size_t(h - 1 - y) * size_t(w) + size_t(box.x)) * 4;
          storeBytes(s, d, box.width * 4);
        }
        composited += n;
        resampled += m;
        pixels += box.area();
      },
      compositeCost(live, work) < kInlineCompositePixels ? 1 : threads_);
  stats_.layersComposited += composited.load();
  stats_.layersResampled += resampled.load();
  stats_.pixelsDrawn += pixels.load();
}

bool CompositorRenderer::render(CompositorRenderStatistics* statistics) {
  // What the drawing below marks for display is drawn by the next render.
  CompositorTransaction::QuietDisplayRequests quiet;
  stats_ = {};
  if (!root_) {
    if (statistics) *statistics = stats_;
    return false;
  }
  root_->layoutIfNeeded();
  displayLayers();
  // A layer that takes another layer's new contents may have been asked
  // before that layer was drawn: give it a second chance.
  if (displayPending()) displayLayers();

  Node root;
  {
    Lock g(compositorLock());
    buildNode(*root_, nullptr, root, 0);
  }
  const Rect rb = root.st.bounds;
  const int w = int(std::max(0.0, std::ceil(rb.size.width * scale_ - 1e-9)));
  const int h = int(std::max(0.0, std::ceil(rb.size.height * scale_ - 1e-9)));
  if (int64_t(w) * h > kMaxRasterPixels) {
    logMessage("CompositorRenderer: an image of %d x %d pixels is too large", w, h);
    if (statistics) *statistics = stats_;
    return false;
  }
  if (w != image_.width || h != image_.height) {
    image_.width = w, image_.height = h;
    image_.pixels.assign(size_t(w) * size_t(h) * 4, 0);
    fullRedraw_ = true;
  }

  std::vector<Entry> entries;
  if (!root.st.hidden && root.st.opacity > 0)
    collectEntries(root, AffineTransform::translation(-rb.origin.x * scale_, -rb.origin.y * scale_), 0, entries);

  // Damage: every layer whose placement or raster changed, at both places.
  std::vector<PixelRect> damage;
  std::unordered_map<uint64_t, Record> records;
  for (const auto& e : entries) {
    Record rec{e.reach, e.toTarget, e.raster->key, mix(e.path, bitsOf(e.opacity))};
    auto old = records_.find(e.id);
    if (old == records_.end()) {
      damage.push_back(rec.reach);
    } else {
      if (!(old->second == rec)) {
        damage.push_back(old->second.reach);
        damage.push_back(rec.reach);
      }
      records_.erase(old);
    }
    records[e.id] = rec;
  }
  for (const auto& [id, rec] : records_) damage.push_back(rec.reach);
  records_ = std::move(records);

  const PixelRect all{0, 0, w, h};
  if (fullRedraw_) {
    damage.assign(1, all);
    stats_.fullRedraw = true;
  }
  std::vector<PixelRect> clipped;
  for (auto& d : damage) {
    PixelRect c = d.intersection(all);
    if (!c.isEmpty()) clipped.push_back(c);
  }
  clipped = disjointRects(clipped);
  prepareBackdrops(entries, clipped, all);
  stats_.damage = clipped;

  if (!clipped.empty()) {
    const int64_t t = tile_;
    std::vector<PixelRect> work;
    int64_t tiles = 0;
    std::vector<size_t> rowStarts;  // where each row of tiles starts in work
    for (int64_t y = 0; y < h; y += t) {
      rowStarts.push_back(work.size());
      for (int64_t x = 0; x < w; x += t) {
        PixelRect cell = PixelRect{x, y, t, t}.intersection(all);
        bool any = false;
        for (const auto& d : clipped) {
          PixelRect overlap = cell.intersection(d);
          if (overlap.isEmpty()) continue;
          work.push_back(overlap);
          any = true;
        }
        tiles += any;
      }
    }
    rowStarts.push_back(work.size());
    // What the rasters the damage needs will hold; within the limit all
    // tiles go at once, else a row of tiles at a time.
    int64_t need = rasterBytes();
    for (const auto& e : entries) {
      if (e.raster->rendered && (!e.shifted || !e.raster->shifted.isEmpty())) continue;
      for (const auto& d : clipped)
        if (!e.reach.intersection(d).isEmpty()) {
          need += e.raster->rect.area() * int64_t(4 * sizeof(float)) * (e.shifted ? 2 : 1);
          break;
        }
    }
    std::vector<std::pair<size_t, size_t>> bands;
    if (need <= rasterLimit_) {
      bands.emplace_back(0, work.size());
    } else {
      for (size_t i = 0; i + 1 < rowStarts.size(); ++i)
        if (rowStarts[i] < rowStarts[i + 1]) bands.emplace_back(rowStarts[i], rowStarts[i + 1]);
    }
    for (size_t bi = 0; bi < bands.size(); ++bi) {
      const auto [from, to] = bands[bi];
      const std::vector<PixelRect> band(work.begin() + std::ptrdiff_t(from), work.begin() + std::ptrdiff_t(to));
      PixelRect box;
      for (const auto& b : band) box = box.unionWith(b);
      // The entries this band draws, with their rasters made (side by side).
      std::vector<Entry> live;
      std::vector<Raster*> used, needed;
      int64_t room = 0;
      for (const auto& e : entries) {
        if (e.reach.intersection(box).isEmpty()) continue;
        if (e.raster->staleFor(e)) e.raster->shifted = PixelBuffer(), e.raster->rendered = false;
        bool hit = false;
        for (const auto& b : band)
          if (!e.reach.intersection(b).isEmpty()) {
            hit = true;
            break;
          }
        if (!hit) continue;
        used.push_back(e.raster.get());
        if (!e.raster->rendered) {
          needed.push_back(e.raster.get());
          room += e.raster->rect.area() * int64_t(4 * sizeof(float)) * (e.shifted ? 2 : 1);
        }
      }
      std::sort(used.begin(), used.end());
      used.erase(std::unique(used.begin(), used.end()), used.end());
      std::sort(needed.begin(), needed.end());
      needed.erase(std::unique(needed.begin(), needed.end()), needed.end());
      if (bands.size() > 1 && to - from > 1) {
        int64_t held = room;
        for (const Raster* r : used) held += r->bytes();
        if (held > rasterLimit_) {
          // A row of tiles that needs more than the limit goes a tile at a time.
          std::vector<std::pair<size_t, size_t>> tiles;
          for (size_t k = from; k < to; ++k) tiles.emplace_back(k, k + 1);
          bands.erase(bands.begin() + std::ptrdiff_t(bi));
          bands.insert(bands.begin() + std::ptrdiff_t(bi), tiles.begin(), tiles.end());
          --bi;
          continue;
        }
      }
      releaseRasters(room, used);
      // Rasters released earlier are made again from their layers.
      for (const auto& e : entries)
        if (!e.raster->rendered && !e.raster->image && !e.raster->solid && e.node &&
            std::binary_search(needed.begin(), needed.end(), e.raster.get()))
          e.raster->image = layerImage(*e.node);
      ThreadPool::shared().parallelFor(
          needed.size(), [&](size_t i) { renderRaster(*needed[i]); }, threads_);
      stats_.rastersRendered += int64_t(needed.size());
      // Layers between whole pixels: their rasters moved by the fraction.
      std::vector<std::pair<Raster*, const Entry*>> shifts;
      for (const auto& e : entries)
        if (e.shifted && e.raster->rendered && std::binary_search(used.begin(), used.end(), e.raster.get()) &&
            (e.raster->shifted.isEmpty() || e.raster->phaseX != e.phaseX || e.raster->phaseY != e.phaseY))
          shifts.emplace_back(e.raster.get(), &e);
      std::sort(shifts.begin(), shifts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      shifts.erase(std::unique(shifts.begin(), shifts.end(),
                               [](const auto& a, const auto& b) { return a.first == b.first; }),
                   shifts.end());
      ThreadPool::shared().parallelFor(
          shifts.size(),
          [&](size_t i) { shiftRaster(*shifts[i].first, shifts[i].second->phaseX, shifts[i].second->phaseY); },
          threads_);
      stats_.peakRasterBytes = std::max(stats_.peakRasterBytes, rasterBytes());
      peakRasterBytes_ = std::max(peakRasterBytes_, stats_.peakRasterBytes);
      ++useStamp_;
      for (Raster* r : used) r->lastUsed = useStamp_;
      for (const auto& e : entries)
        if (e.raster->rendered && std::binary_search(used.begin(), used.end(), e.raster.get())) live.push_back(e);
      compositeWork(live, band, h);
    }
    stats_.tilesDrawn = tiles;
  }
  // Rasters kept within the limit; what they gave back goes back to the system.
  releaseRasters(0, {});
  if (stats_.rastersReleased > 0) PixelBuffer::trimPool();

  // Forget rasters of layers that are gone.
  std::unordered_set<uint64_t> used;
  std::vector<const Node*> stack{&root};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    used.insert(n->id);
    for (const auto& c : n->children) stack.push_back(&c);
    if (n->mask) stack.push_back(n->mask.get());
  }
  for (auto it = rasters_.begin(); it != rasters_.end();) it = used.count(it->first) ? std::next(it) : rasters_.erase(it);
  if (shadow_.key.node && !used.count(shadow_.key.node)) shadow_ = {};
  if (rowBlends_.size() > 2 * entries.size() + 16) {
    std::unordered_set<const Filter*> blends;
    for (const auto& e : entries) blends.insert(e.blend.get());
    for (auto it = rowBlends_.begin(); it != rowBlends_.end();)
      it = blends.count(it->first) ? std::next(it) : rowBlends_.erase(it);
  }

  fullRedraw_ = false;
  if (statistics) *statistics = stats_;
  return true;
}

CompositorImage CompositorRenderer::renderLayerTree(const CompositorLayerPtr& root, double scale) {
  CompositorRenderer r(root, scale);
  if (!r.render()) return {};
  return r.image();
}

}  // namespace vl
