// Snap targets for moving layers and the areas that sets of layers cover.
// None of these change the document.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "Core3/VL3DataProvider2D.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3StyleUnit2D.h"

namespace {

using LayerList = VL3Document::LayerList;

// Each value once; NaN never joins a list of snap positions.
std::vector<double> distinctValues(std::vector<double> values) {
  // NaN has to go before sorting, because it compares false with everything and breaks the
  // ordering that std::sort requires.
  std::erase_if(values, [](double v) { return std::isnan(v); });
  std::sort(values.begin(), values.end());
  // std::unique drops only neighbouring equals, hence the sort first: {100, 0, 100} becomes {0,
  // 100}. The comparison is exact, so positions that differ by a rounding error both stay.
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

// Shared by the four target methods below, which differ only in the page values and the layer
// method they pass in. Page values are always included, even when no layer qualifies.
template <typename PageValues, typename LayerValues>
std::vector<double> snapTargets(const LayerList& stack, const LayerList& moving, PageValues page, LayerValues ofLayer) {
  std::vector<double> values = page();
  for (const auto& layer : stack) {
    // Moving layers are left out, otherwise a layer would snap to its own current position. Hidden
    // layers offer no targets either.
    if (!layer || !layer->isVisible() || VL3Document::isSnapTargetLayer(layer.get(), moving)) continue;
    const std::vector<double> own = ofLayer(*layer);
    values.insert(values.end(), own.begin(), own.end());
  }
  return distinctValues(std::move(values));
}

}  // namespace

std::vector<double> VL3Document::snapArrayX() const { return {0, size_.width}; }
std::vector<double> VL3Document::snapArrayY() const { return {0, size_.height}; }
// The centre is given twice, so the list has two entries like the edge lists above. In the target
// lists distinctValues merges them: a width of 800 gives {400, 400} here and a single 400 there.
std::vector<double> VL3Document::snapArrayCentersX() const { return {size_.width / 2, size_.width / 2}; }
std::vector<double> VL3Document::snapArrayCentersY() const { return {size_.height / 2, size_.height / 2}; }

// True when the layer is one of snapLayers, compared by address. snapTargets passes the moving
// layers and skips each layer for which this holds.
bool VL3Document::isSnapTargetLayer(const VL3Layer* layer, const LayerList& snapLayers) {
  return std::any_of(snapLayers.begin(), snapLayers.end(), [layer](const auto& l) { return l.get() == layer; });
}

std::vector<double> VL3Document::snapArrayTargetXForLayers(const LayerList& movingLayers) const {
  return snapTargets(
      layers_, movingLayers, [this] { return snapArrayX(); }, [](const VL3Layer& l) { return l.snapArrayX(); });
}

std::vector<double> VL3Document::snapArrayTargetYForLayers(const LayerList& movingLayers) const {
  return snapTargets(
      layers_, movingLayers, [this] { return snapArrayY(); }, [](const VL3Layer& l) { return l.snapArrayY(); });
}

std::vector<double> VL3Document::snapArrayCentersTargetXForLayers(const LayerList& movingLayers) const {
  return snapTargets(
      layers_, movingLayers, [this] { return snapArrayCentersX(); },
      [](const VL3Layer& l) { return l.snapArrayCentersX(); });
}

std::vector<double> VL3Document::snapArrayCentersTargetYForLayers(const LayerList& movingLayers) const {
  return snapTargets(
      layers_, movingLayers, [this] { return snapArrayCentersY(); },
      [](const VL3Layer& l) { return l.snapArrayCentersY(); });
}

vl::Rect VL3Document::extentBoundsForLayers(const LayerList& layers) {
  // Stroke, shadow, glow and gap; a layer without a 2D style reaches nowhere.
  return extentBoundsForLayers(layers, [](const VL3Layer& layer, const vl::Rect& r) {
    const std::shared_ptr<VL3StyleUnit2D> style = layer.styleUnit2D();
    return style ? style->drawingBounds(r, VL3StyleUnit2D::kBoundsStroke | VL3StyleUnit2D::kBoundsShadow |
                                               VL3StyleUnit2D::kBoundsGlow | VL3StyleUnit2D::kBoundsGap)
                 : vl::Rect();
  });
}

vl::Rect VL3Document::extentBoundsForLayers(const LayerList& layers, const DrawingBoundsFunction& drawingBounds2D) {
  vl::Rect total;
  for (const auto& layer : layers) {
    if (!layer) continue;
    const vl::Rect own = layer->bounds();
    // A 3D layer counts with its own bounds and the callback is not asked. A 2D layer without a
    // callback counts as an empty rectangle.
    const vl::Rect r = layer->is3D() ? own : (drawingBounds2D ? drawingBounds2D(*layer, own) : vl::Rect());
    // The effects are added first and the enlarged rectangle is then turned about its centre. The
    // absolute values below make the direction of rotation irrelevant. A 100 by 50 rectangle at 90
    // degrees gives t = 270 degrees, so tw is 50 and th is 100, around the same midpoint.
    const double t = (360.0 - layer->angle()) * std::numbers::pi / 180.0;
    const double w = r.size.width, h = r.size.height;
    const double tw = std::abs(w * std::cos(t)) + std::abs(h * std::sin(t));
    const double th = std::abs(w * std::sin(t)) + std::abs(h * std::cos(t));
    total = total.unionWith(vl::Rect(r.midX() - tw / 2, r.midY() - th / 2, tw, th));
  }
  return total;
}

// Covers the visible layers and widens the result by gap on every side. Extents from 0 to 100 with
// a gap of 10 start at -10 and are 120 wide.
vl::Rect VL3Document::totalBoundsForLayers(const LayerList& layers, double gap) {
  // Starting from infinities lets the first visible layer set all four limits, so the origin isn't
  // drawn in when the layers lie away from it.
  double minX = std::numeric_limits<double>::infinity(), minY = minX;
  double maxX = -std::numeric_limits<double>::infinity(), maxY = maxX;
  bool any = false;
  for (const auto& layer : layers) {
    if (!layer || !layer->isVisible()) continue;
    const vl::Rect e = layer->extentBoundForResizingDoc();
    minX = std::min(minX, e.minX());
    minY = std::min(minY, e.minY());
    maxX = std::max(maxX, e.maxX());
    maxY = std::max(maxY, e.maxY());
    any = true;
  }
  // With no visible layer the limits are still infinite and would give an unusable rectangle.
  // Zeroing them leaves only the gap around the origin: a gap of 10 gives -10, -10, 20, 20.
  if (!any) minX = minY = maxX = maxY = 0;
  return vl::Rect(minX - gap, minY - gap, maxX - minX + 2 * gap, maxY - minY + 2 * gap);
}
