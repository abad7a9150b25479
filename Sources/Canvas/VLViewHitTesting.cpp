/*
 * Answers pointer questions from the document model: which layer a page point hits, which handle a
 * local point hits, and which cursor belongs to each part of the canvas. A Selection gathers the
 * layers, bounds, mode and scale, and is handed to pickDot or cursorRects; both take their handles
 * from candidateDots, so picking and cursors share one source. pickLayer and pickLayerBounds need
 * only the document and walk its layers from the top down. Nothing is stored between calls.
 */
#include "Canvas/VLViewHitTesting.h"

#include <cmath>

#include "Core3/VL3DataProvider2D.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Core3/VL3TransformUnit2D.h"
#include "Geometry/VLToolBox.h"
#include "Geometry/VLTransformType.h"
#include "Platform/Graphics/BezierPath.h"
#include "VLDot.h"
#include "VLEnvironment.h"

namespace {

using DotPtr = VLViewHitTesting::DotPtr;
using DotList = VLViewHitTesting::DotList;

bool isSplineLayer(const VL3Layer& layer) {
  const std::shared_ptr<VL3TransformUnit2D> unit = layer.transformUnit();
  return unit && unit->isSplineTransform();
}

// A point mirrored inside a box of the size on each flipped axis.
vl::Point mirrored(vl::Point p, vl::Size size, bool flipX, bool flipY) {
  // With flipX and a width of 100, x 30 becomes 70, and a second pass gives 30 again, so the same
  // call converts in both directions.
  return {flipX ? size.width - p.x : p.x, flipY ? size.height - p.y : p.y};
}

vl::Rect squareAbout(vl::Point c, double side) { return {c.x - side / 2, c.y - side / 2, side, side}; }

// The layer's handles split into its box handles and its envelope points.
DotList layerDots(VL3Layer& layer, bool envelopePoints) {
  DotList out;
  const std::vector<DotList> groups = layer.transformDotList();
  if (groups.empty()) return out;
  for (const DotPtr& dot : groups.front())
    if (dot && dot->isSplineDot() == envelopePoints) out.push_back(dot);
  return out;
}

}  // namespace

// --- selection ---------------------------------------------------------------------------

vl::Rect VLViewHitTesting::selectedLayersBounds(const LayerList& layers) {
  if (layers.empty()) return {};
  if (layers.size() == 1) return layers.front()->bounds();
  vl::Rect total;
  bool first = true;
  for (const auto& layer : layers) {
    if (!layer) continue;
    const auto path = layer->bezierPathInDocCoordinats();
    if (!path) continue;
    const vl::Rect r = path->bounds();
    // The first outline replaces the total instead of joining it, which keeps the initial zero
    // rectangle at the origin out of the result. Outlines spanning x 10 to 20 and 30 to 50 give 10
    // to 50.
    total = first ? r : total.unionWith(r);
    first = false;
  }
  return total;
}

double VLViewHitTesting::selectedLayersAngle(const LayerList& layers) {
  return layers.size() == 1 && layers.front() ? layers.front()->angle() : 0;
}

VLViewHitTesting::Selection VLViewHitTesting::Selection::of(VL3Document* document, LayerList layers, int mode,
                                                            double scale, const vl::Rect& visibleRect) {
  Selection s;
  s.document = document;
  // Bounds and angle must be read before layers is moved from below. panHandMode and alignRect
  // keep their defaults for the caller to set.
  s.bounds = selectedLayersBounds(layers);
  s.angle = selectedLayersAngle(layers);
  s.layers = std::move(layers);
  s.mode = mode;
  s.scale = scale;
  s.visibleRect = visibleRect;
  return s;
}

bool VLViewHitTesting::Selection::hasSplineCurrentLayer() const {
  const std::shared_ptr<VL3Layer> layer = currentLayer();
  return layer && isSplineLayer(*layer);
}

bool VLViewHitTesting::Selection::hasAny3D() const {
  for (const auto& layer : layers)
    if (layer && layer->is3D()) return true;
  return false;
}

// --- layers ------------------------------------------------------------------------------

std::shared_ptr<vl::BezierPath> VLViewHitTesting::outlineOfLayer(const VL3Layer& layer) {
  // Never returns null, since the box stands in for a missing provider or path; pickLayer
  // dereferences the result without a test.
  const std::shared_ptr<VL3DataProvider2D> provider = layer.dataProvider();
  std::shared_ptr<vl::BezierPath> outline = provider ? provider->bezierPathForSize(layer.size()) : nullptr;
  if (!outline)
    outline = std::make_shared<vl::BezierPath>(vl::BezierPath::withRect({0, 0, layer.size().width, layer.size().height}));
  return outline;
}

bool VLViewHitTesting::isPickPointInLayer(const VL3Layer& layer, vl::Point point, double scale) {
  const vl::Point o = layer.originPoint();
  if (const std::shared_ptr<vl::BezierPath> area = layer.pickedArea())
    return area->containsPoint({point.x - o.x, point.y - o.y});
  // The growth is converted to document units: at a scale of 2 the box gains 3 * 2 = 6 on each
  // side, through a negative inset.
  const double g = kPickGrowth * scale;
  return layer.bounds().insetBy(-g, -g).containsPoint(point);
}

int64_t VLViewHitTesting::pickLayer(const VL3Document& document, vl::Point point, double scale,
                                    const vl::Rect& visibleRect) {
  const LayerList& layers = document.layers();
  for (int64_t i = static_cast<int64_t>(layers.size()) - 1; i >= 0; --i) {
    const std::shared_ptr<VL3Layer>& layer = layers[static_cast<size_t>(i)];
    if (!layer || !layer->isVisible() || layer->isLocked()) continue;
    const vl::Rect box = layer->bounds();
    if (layer->is3D()) {
      // m-photos: the exact pick on the rendered object.
      const bool rendered = layer->styleUnit3D() && layer->styleUnit3D()->sceneManager();
      if (rendered && visibleRect.width() > 0 && visibleRect.height() > 0) {
        // The exact pick is final: after a miss the search goes on to the layer below and does not
        // try the turned box.
        if (layer->pickLayer(point, visibleRect)) return i;
        continue;
      }
      // end m-photos
      if (VLToolBox::isIntersectRect({point, {1, 1}}, box, layer->angle())) return i;
      continue;
    }
    // A layer without area holds nothing and hides nothing below it.
    if (!(box.width() > 0) || !(box.height() > 0)) continue;
    // The point is turned back about the box's centre instead of turning the outline, so every
    // test below runs in the layer's unturned space.
    const vl::Point turned = VLToolBox::rotatePoint(point, -layer->angle(), {box.midX(), box.midY()});
    const vl::Point local{turned.x - box.minX(), turned.y - box.minY()};
    const std::shared_ptr<vl::BezierPath> outline = outlineOfLayer(*layer);
    if (outline->isEmpty()) {
      // Takes the turned page point, not local, because the callee subtracts the origin itself.
      if (isPickPointInLayer(*layer, turned, scale)) return i;
      continue;
    }
    // The path is copied because mirroring changes it in place and the outline is shared.
    vl::BezierPath shape = *outline;
    const vl::Rect extent = outline->bounds();
    if (layer->isFlipX() || layer->isFlipY()) {
      vl::AffineTransform mirror;
      // Mirrored inside its own bounds on each flipped axis.
      mirror.translate(layer->isFlipX() ? extent.width() : 0, layer->isFlipY() ? extent.height() : 0);
      // Shift and negative scale together give width - x: with flipX and a width of 100, x 30
      // lands on 70. An unflipped axis gets shift 0 and scale 1.
      mirror.scale(layer->isFlipX() ? -1 : 1, layer->isFlipY() ? -1 : 1);
      shape.transform(mirror);
    }
    if (extent.containsPoint(local) && shape.containsPoint(local)) return i;
  }
  return -1;
}

int64_t VLViewHitTesting::pickLayerBounds(const VL3Document& document, vl::Point point) {
  const LayerList& layers = document.layers();
  for (int64_t i = static_cast<int64_t>(layers.size()) - 1; i >= 0; --i) {
    const std::shared_ptr<VL3Layer>& layer = layers[static_cast<size_t>(i)];
    if (!layer || !layer->isVisible() || layer->isLocked()) continue;
    // Only the turned box counts, so the empty corner beside an ellipse is a hit too, unlike in
    // pickLayer.
    if (VLToolBox::isIntersectRect({point, {1, 1}}, layer->bounds(), layer->angle())) return i;
  }
  return -1;
}

// --- handles -----------------------------------------------------------------------------

DotList VLViewHitTesting::candidateDots(const Selection& selection, bool forCursors) {
  if (selection.layers.empty()) return {};
  if (selection.layers.size() == 1) {
    VL3Layer& layer = *selection.layers.front();
    if (!isSplineLayer(layer)) return layerDots(layer, false);
    // The two uses differ in mode 1, where picking offers envelope points and cursors would get
    // box handles. Mode 4 means envelope points for both, modes 2 and 3 box handles.
    const bool envelope = forCursors ? selection.mode == 4 : !(selection.mode == 2 || selection.mode == 3);
    return layerDots(layer, envelope);
  }
  const vl::Rect& b = selection.bounds;
  // cursorRects uses the dots of several layers as page positions, while pickDot compares them
  // with a point local to the selection.
  const vl::Rect rect = forCursors ? b : vl::Rect(0, 0, b.width(), b.height());
  return VL3Layer::dotsForRect(rect, selection.hasAny3D());
}

DotPtr VLViewHitTesting::pickDot(const Selection& selection, vl::Point p, double s, bool rotateDot) {
  const std::shared_ptr<VL3Layer> current = selection.currentLayer();
  if (!current) return nullptr;
  // Envelope points are stored unflipped.
  if (selection.mode == 4) p = mirrored(p, current->size(), current->isFlipX(), current->isFlipY());

  const DotList candidates = candidateDots(selection, false);
  const vl::Rect hitBox = squareAbout(p, rotateDot ? 4 * s : 2 * s);
  DotList hits;
  for (const DotPtr& dot : candidates)
    if (dot->locatedInsideRect(hitBox)) hits.push_back(dot);
  if (hits.empty()) return nullptr;
  if (rotateDot || hits.size() == 1) return hits.front();

  const vl::Size box = selection.bounds.size;
  const vl::Size own = current->size();
  // On a small box several handles are within reach, so the side where the point lies decides; a
  // point on the edge counts as outside. With a box 4 high, s 5 and the point at y 4.5 between the
  // left and right edges, a handle marked only DT_BOTTOM is passed over and one marked DT_TOP is
  // returned.
  for (const DotPtr& dot : hits) {
    if (!squareAbout(dot->point(), 2 * s).containsPoint(p)) continue;
    const int64_t o = dot->orientation();
    if (dot->isSplineDot()) return dot;
    if (p.y <= 0 && (o & DT_BOTTOM)) return dot;
    if (p.y >= box.height && (o & DT_TOP)) return dot;
    if (p.x <= 0 && (o & DT_LEFT)) return dot;
    if (p.x >= box.width && (o & DT_RIGHT)) return dot;
    if (p.x > 0 && p.x < own.width && p.y > 0 && p.y < own.height) return dot;
  }
  return hits.back();
}

// --- cursors -----------------------------------------------------------------------------

int64_t VLViewHitTesting::CursorRects::cursorAt(vl::Point point) const {
  for (const CursorRect& region : regions)
    if (region.rect.containsPoint(point)) return region.cursor;
  return hasBackground ? background : kArrowCursor;
}

VLViewHitTesting::CursorRects VLViewHitTesting::cursorRects(const Selection& selection) {
  CursorRects out;
  if (selection.panHandMode) {
    out.hasBackground = true;
    out.background = kOpenHandCursor;
    return out;
  }
  if (selection.mode == 1) return out;
  out.hasBackground = true;
  out.background = kArrowCursor;
  if (selection.layers.empty()) return out;

  const bool single = selection.layers.size() == 1;
  if (!single)
    for (const auto& layer : selection.layers) {
      const std::shared_ptr<VL3TransformUnit2D> unit = layer ? layer->transformUnit() : nullptr;
      if (unit && unit->transformType() == static_cast<int32_t>(VLTransformAlongLine)) return out;
    }

  const double a = kCursorUnit * selection.scale;
  const std::shared_ptr<VL3Layer> current = selection.currentLayer();
  const vl::Point centre{selection.bounds.midX(), selection.bounds.midY()};
  const bool spline = selection.hasSplineCurrentLayer();
  const auto place = [&](vl::Point p) {
    // Dots of several layers are already in page units. A single layer's dots are local: they are
    // mirrored if it is a spline layer, shifted by the origin, then turned about the box's centre.
    if (!single) return p;
    if (spline) p = mirrored(p, current->size(), current->isFlipX(), current->isFlipY());
    const vl::Point o = current->originPoint();
    return VLToolBox::rotatePoint({p.x + o.x, p.y + o.y}, current->angle(), centre);
  };
  const auto aligned = [&](const vl::Rect& r) { return selection.alignRect ? selection.alignRect(r) : r; };
  const auto add = [&](const vl::Rect& r, int64_t cursor, const DotPtr& dot) {
    if (r.width() > 0 && r.height() > 0 && r.intersects(selection.visibleRect)) out.regions.push_back({r, cursor, dot});
  };

  for (const DotPtr& dot : candidateDots(selection, true)) {
    const int64_t resizeType = single ? VLEnvironment::cursorTypeForDot(*dot, *current, 0)
                                      : VLEnvironment::cursorTypeForDotAtCenter(dot->orientation(), {0, 0}, 0);
    const vl::Rect square = aligned(squareAbout(place(dot->point()), 1.8 * a));
    // Added before the rotate zone, because cursorAt returns the first region that holds the
    // point.
    add(square, resizeType, dot);

    if (!(selection.mode == 2 || selection.mode == 3) || !dot->isAllowedRotateDot()) continue;
    vl::Point p = dot->point();
    // A corner's zone is pushed outward by a on both axes, before place turns it: in case 10 with
    // a 5, (100, 0) becomes (105, -5). Other orientations keep the zone centred on the handle.
    switch (current->orientationToCenterForPoint(p)) {
      case 5: p = {p.x - a, p.y + a}; break;
      case 6: p = {p.x + a, p.y + a}; break;
      case 9: p = {p.x - a, p.y - a}; break;
      case 10: p = {p.x + a, p.y - a}; break;
      default: break;
    }
    const vl::Rect zone = aligned(squareAbout(place(p), 2.8 * a));
    const int64_t rotateType = single ? VLEnvironment::cursorTypeForDot(*dot, *current, 1)
                                      : VLEnvironment::cursorTypeForDotAtCenter(dot->orientation(), {0, 0}, 1);
    // The zone in four parts about a corner of its overlap with the square.
    const double cx = square.minX() < zone.minX() ? std::min(square.maxX(), zone.maxX())
                                                  : std::max(square.minX(), zone.minX());
    // Traced for that corner, unturned at the page origin: the square spans x 95.5 to 104.5 and y
    // -4.5 to 4.5, the zone x 98 to 112 and y -12 to 2. The cut falls at (104.5, -4.5), so one
    // part lies wholly under the square and the other three lie outside it.
    const double cy = square.minY() < zone.minY() ? std::min(square.maxY(), zone.maxY())
                                                  : std::max(square.minY(), zone.minY());
    add({zone.minX(), zone.minY(), cx - zone.minX(), cy - zone.minY()}, rotateType, dot);
    add({cx, zone.minY(), zone.maxX() - cx, cy - zone.minY()}, rotateType, dot);
    add({zone.minX(), cy, cx - zone.minX(), zone.maxY() - cy}, rotateType, dot);
    add({cx, cy, zone.maxX() - cx, zone.maxY() - cy}, rotateType, dot);
  }
  return out;
}
