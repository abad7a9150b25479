/*
 * Computes where a drag puts the selected layers and which layers a rubber band takes. For a move,
 * begin collects the snap targets once, offset turns each pointer position into a snapped
 * distance, apply places the layers and end registers their former origins for undo. Each step
 * starts from the positions stored in the press, so rounding and snapping never build up. The
 * rubber-band functions keep no state and work from their arguments alone.
 */
#include "Canvas/VLViewTrackingSteps.h"

#include <algorithm>
#include <cmath>

#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Geometry/VLToolBox.h"
#include "Geometry/VelloraAdditional.h"

VLViewMove VLViewMove::begin(const VLViewPress& press, const VL3Document& document) {
  VLViewMove move;
  const VL3Document::LayerList& layers = press.selection.layers;
  move.edgesX = document.snapArrayTargetXForLayers(layers);
  move.edgesY = document.snapArrayTargetYForLayers(layers);
  move.centresX = document.snapArrayCentersTargetXForLayers(layers);
  move.centresY = document.snapArrayCentersTargetYForLayers(layers);
  return move;
}

vl::Point VLViewMove::offset(const VLViewPress& press, vl::Point m, const VLViewModifiers& modifiers, bool snapping,
                             vl::Size page, VLViewGuides& guides) const {
  vl::Point d{m.x - press.pV.x, m.y - press.pV.y};
  guides.clear();
  const std::shared_ptr<VL3Layer> current = press.current();
  // Holding Command suspends snapping. The guides were cleared just above, so lines from the step
  // before disappear as well.
  if (!snapping || modifiers.command || !current) return d;

  const vl::Rect& B = press.B();
  const vl::Rect M{B.minX() + d.x, B.minY() + d.y, B.width(), B.height()};
  const double a = VLViewHandles::normalizedAngle(std::round(current->angle()));
  const size_t n = press.layers.size();
  std::vector<double> xs, ys;
  // A single layer at an oblique angle has no upright edges to align, so xs and ys stay empty and
  // only its centre snaps. The angle is rounded first, so 89.7 counts as 90.
  if (n > 1 || std::fmod(a, 90.0) == 0) {
    vl::Rect box = M;
    // A quarter turn swaps width and height around the centre: a 100 by 40 box centred at (50, 20)
    // becomes x 30 to 70 and y -30 to 70.
    if (n == 1 && (a == 90 || a == 270))
      box = {M.midX() - M.height() / 2, M.midY() - M.width() / 2, M.height(), M.width()};
    xs = {box.minX(), box.maxX()};
    ys = {box.minY(), box.maxY()};
  }
  const std::vector<double> cx{M.midX()}, cy{M.midY()};
  const double tolerance = VLViewHandles::kSnapTolerance * press.sc();
  // The guides span the page and the moved layers.
  const vl::Rect R0 = n >= 2 ? B : press.U;
  const vl::Rect R{R0.minX() + d.x, R0.minY() + d.y, R0.width(), R0.height()};

  double correction = 0, t = 0;
  // Edges win over centres, since the centre is tried only when no edge snaps. The two axes are
  // decided separately, so one can snap while the other follows the pointer.
  if (VLViewHandles::snapEdge(xs, edgesX, tolerance, &correction, &t) || VLViewHandles::snapEdge(cx, centresX, tolerance, &correction, &t)) {
    d.x += correction;
    // On a page 600 high, with the moved layers spanning y 650 to 700, the line runs from 0 to
    // 700.
    guides.x = {{t, std::min(0.0, R.minY())}, {t, std::max(page.height, R.maxY())}};
  }
  correction = 0;
  if (VLViewHandles::snapEdge(ys, edgesY, tolerance, &correction, &t) || VLViewHandles::snapEdge(cy, centresY, tolerance, &correction, &t)) {
    d.y += correction;
    guides.y = {{std::min(0.0, R.minX()), t}, {std::max(page.width, R.maxX()), t}};
  }
  return d;
}

// The offset is the total since the press, so repeating a call with the same value changes
// nothing. Locked layers stay where they are.
void VLViewMove::apply(const VLViewPress& press, vl::Point offset) {
  for (const auto* l : press.unlocked())
    l->layer->setOriginPoint({l->bounds.minX() + offset.x, l->bounds.minY() + offset.y});
}

void VLViewMove::end(const VLViewPress& press, VL3Document& document) {
  const std::vector<const VLViewPress::Layer*> layers = press.unlocked();
  if (layers.empty()) return;
  vl::Array origins;
  VL3Document::TargetList targets;
  for (const auto* l : layers) {
    // These are the origins from the press, not the present ones, and they must stay in the same
    // order as targets.
    origins.push_back(vl::Value(l->bounds.origin));
    targets.push_back(l->layer);
  }
  document.undoValidateView();
  document.setUndoForValues(origins, VL3Layer::Keys::originPoint, targets);
}

// The corners may come in any order, and a flat drag still gets some area: (50, 80) to (20, 80)
// gives x 20, y 80, width 30, height 0.1.
vl::Rect VLViewRubberBand::band(vl::Point a, vl::Point b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(std::abs(a.x - b.x), 0.1), std::max(std::abs(a.y - b.y), 0.1)};
}

VLIndexSet VLViewRubberBand::layersInBand(const VL3Document& document, const vl::Rect& band, int64_t boxHit) {
  VLIndexSet taken;
  const VL3Document::LayerList& layers = document.layers();
  for (size_t i = 0; i < layers.size(); ++i) {
    const std::shared_ptr<VL3Layer>& layer = layers[i];
    if (!layer || layer->isLocked() || !layer->isVisible() || layer->tag() == VL3LayerTagBackground) continue;
    bool hit;
    // A band that starts inside a layer's box meets that box at once, so this layer is taken only
    // when the band meets its outline. The outline is relative to the layer's origin, so the band
    // is shifted to match.
    if (static_cast<int64_t>(i) == boxHit) {
      const vl::Point o = layer->originPoint();
      const vl::Rect local{band.minX() - o.x, band.minY() - o.y, band.width(), band.height()};
      hit = VelloraAdditional::intersectsRect(*VLViewHitTesting::outlineOfLayer(*layer), local);
    } else {
      hit = VLToolBox::isIntersectRect(band, layer->bounds(), layer->angle());
    }
    if (hit) taken.insert(i);
  }
  // A group comes whole.
  VLIndexSet grouped = taken;
  // Members go into a copy, so the set being walked does not change. Locked or hidden members and
  // identifiers no longer in the document are passed over.
  for (size_t i : taken) {
    const std::optional<VL3Document::GroupSelection> group = document.groupSelectionForLayer(*layers[i]);
    if (!group) continue;
    for (const std::string& identifier : *group) {
      const int64_t index = document.indexOfLayerWithIdentifier(identifier);
      if (index < 0) continue;
      const std::shared_ptr<VL3Layer>& member = layers[static_cast<size_t>(index)];
      if (member && !member->isLocked() && member->isVisible()) grouped.insert(static_cast<size_t>(index));
    }
  }
  return grouped;
}
