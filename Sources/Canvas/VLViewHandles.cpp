/*
 * Turns mouse movement on a selection handle into new bounds, flips and angles for the selected
 * layers. VLViewPress::take records the start state, and resizeStep and rotateStep work from it,
 * so rounding doesn't build up between steps. A resize first finds the box of the whole selection
 * in resizedBox, then places each layer by its fractions of that box or, when it is turned,
 * through refitTurnedLayer. endResize and endRotate hand the press values to the document's undo.
 */
#include "Canvas/VLViewHandles.h"

#include <algorithm>
#include <cmath>

#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3TransformUnit2D.h"
#include "Geometry/VLSplines.h"
#include "Geometry/VLToolBox.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UndoManager.h"
#include "VLDot.h"

namespace {

constexpr double kDegrees = 180.0 / 3.14159265358979323846;
constexpr double kMinimumSide = 0.2;

bool isSplineLayer(const VL3Layer& layer) {
  const std::shared_ptr<VL3TransformUnit2D> unit = layer.transformUnit();
  return unit && unit->isSplineTransform();
}

VL3Document::TargetList targetsOf(const std::vector<const VLViewPress::Layer*>& layers) {
  VL3Document::TargetList targets;
  for (const auto* l : layers) targets.push_back(l->layer);
  return targets;
}

// Gives the layer the envelope and registers the one it had.
void restoreEnvelope(VL3Document* document, const std::weak_ptr<VL3Layer>& weak,
                     const std::shared_ptr<VLSplines>& splines) {
  // The undo entry holds the layer weakly; once the layer is gone, the step does nothing.
  const std::shared_ptr<VL3Layer> layer = weak.lock();
  const std::shared_ptr<VL3TransformUnit2D> unit = layer ? layer->transformUnit() : nullptr;
  if (!unit) return;
  // Copied before setSplines replaces it, so that the step registered here can swap the envelope
  // back. Null stands for a layer that had no envelope.
  std::shared_ptr<VLSplines> current = unit->hasSplines() ? unit->splines()->copy() : nullptr;
  document->undoManager().registerUndo(document,
                                       [document, weak, current] { restoreEnvelope(document, weak, current); });
  unit->setSplines(splines ? splines->copy() : nullptr);
}

}  // namespace

// --- press ---------------------------------------------------------------------------------

VLViewPress VLViewPress::take(const VLViewHitTesting::Selection& selection, vl::Point pV) {
  VLViewPress press;
  press.selection = selection;
  press.pV = pV;
  const vl::Rect& B = selection.bounds;
  press.C = {B.midX(), B.midY()};
  // toLocal reads both the selection and C, so they have to be set before this.
  press.pL = press.toLocal(pV);
  bool first = true;
  for (const auto& layer : selection.layers) {
    if (!layer) continue;
    const vl::Rect r = layer->boundsInDocCoordinats();
    // The first outline replaces the default rect instead of being joined with it.
    press.U = first ? r : press.U.unionWith(r);
    first = false;
    Layer l;
    l.layer = layer;
    l.bounds = layer->bounds();
    l.angle = layer->angle();
    // Fractions need a selection with area; without one the rect stays at its default.
    l.related = B.width() > 0 && B.height() > 0 ? layer->relatedBoundsInRect(B) : vl::Rect();
    l.flipX = layer->isFlipX();
    l.flipY = layer->isFlipY();
    // A copy, because the gesture changes the layer's own envelope while undo needs the one from
    // the press.
    if (isSplineLayer(*layer)) l.splines = layer->transformUnit()->splines()->copy();
    press.layers.push_back(std::move(l));
  }
  return press;
}

vl::Point VLViewPress::toLocal(vl::Point m) const {
  // With no turn and bounds starting at (10, 20), the document point (15, 50) becomes (5, 30).
  const vl::Point turned = VLToolBox::rotatePoint(m, -a0(), C);
  return {turned.x - B().minX(), turned.y - B().minY()};
}

// The pointers refer into this press's layers, so they hold only while the press lives and its
// list is unchanged.
std::vector<const VLViewPress::Layer*> VLViewPress::unlocked() const {
  std::vector<const Layer*> out;
  for (const Layer& l : layers)
    if (!l.layer->isLocked()) out.push_back(&l);
  return out;
}

bool VLViewHandles::snapEdge(const std::vector<double>& sources, const std::vector<double>& targets, double tolerance,
                             double* correction, double* target) {
  bool occur = false;
  double position = 0, delta = 0;
  *target = VLToolBox::snapOccur(&occur, &position, &delta, tolerance, 0, &sources, &targets);
  // The correction is left alone without a snap, so callers start it at 0; target is written
  // either way.
  if (occur) *correction = delta;
  return occur;
}

std::string VLViewHandles::actionName(const char* key) { return vl::Bundle::mainBundle().localizedString(key, "?"); }

double VLViewHandles::normalizedAngle(double angle) {
  if (!std::isfinite(angle)) return angle;
  // fmod keeps the sign, so -90 stays -90 here and becomes 270 below.
  angle = std::fmod(angle, 360.0);
  if (angle < 0) angle += 360;
  // A tiny negative angle can round to exactly 360 when 360 is added; this brings it to 0.
  if (angle >= 360) angle -= 360;
  return angle;
}

// --- resize --------------------------------------------------------------------------------

VLViewHandles::Resize VLViewHandles::beginResize(const VLViewPress& press, const std::shared_ptr<VLDot>& dot,
                                                 const VL3Document& document) {
  Resize r;
  r.startDot = dot;
  // endResize compares these flips with the final ones to decide whether flips need undo.
  if (const std::shared_ptr<VL3Layer> current = press.current()) {
    r.isFlipX = current->isFlipX();
    r.isFlipY = current->isFlipY();
  }
  r.targetsX = document.snapArrayTargetXForLayers(press.selection.layers);
  r.targetsY = document.snapArrayTargetYForLayers(press.selection.layers);
  return r;
}

// Works in a fixed order: handle crossing, edge movement, proportion, turn, snapping, minimum
// side. The first three happen in the selection's unturned frame; the turn step then moves a
// single turned layer's box to its place on the page.
vl::Rect VLViewHandles::resizedBox(const VLViewPress& press, const Resize& resize, vl::Point m,
                                   const VLViewModifiers& modifiers, bool snapping, vl::Size page, VLViewGuides& guides,
                                   int64_t* orientationOut, bool* mirroredX, bool* mirroredY) {
  const vl::Rect& B = press.B();
  double X = B.minX(), Y = B.minY(), W = B.width(), H = B.height();
  const vl::Point l = press.toLocal(m);
  double dX = l.x - press.pL.x, dY = l.y - press.pL.y;
  int64_t h = resize.startDot ? resize.startDot->orientation() : 0;
  bool crossedX = false, crossedY = false;

  // Past the opposite edge the box restarts from that edge with zero width and the mirrored
  // handle. With bounds 0 to 100, the right handle pressed at 100 and dragged to -20 gives dX =
  // -120 + 100 = -20, so the box runs from -20 to 0.
  if (((h & DT_LEFT) && l.x > B.width()) || ((h & DT_RIGHT) && l.x < 0)) {
    h = VLDot(h, {}).dotXConvertOrientation();
    dX += l.x < 0 ? B.width() : -B.width();
    W = 0;
    X = l.x < 0 ? B.minX() : B.maxX();
    crossedX = true;
  }
  if (((h & DT_BOTTOM) && l.y > B.height()) || ((h & DT_TOP) && l.y < 0)) {
    h = VLDot(h, {}).dotYConvertOrientation();
    dY += l.y < 0 ? B.height() : -B.height();
    H = 0;
    Y = l.y < 0 ? B.minY() : B.maxY();
    crossedY = true;
  }

  // The left and bottom handles move the origin and shorten the side by the same amount, which
  // keeps the opposite edge in place. DT_BOTTOM is the edge at minY.
  if (h & DT_LEFT) {
    X += dX;
    W -= dX;
  } else if (h & DT_RIGHT) {
    W += dX;
  }
  if (h & DT_BOTTOM) {
    Y += dY;
    H -= dY;
  } else if (h & DT_TOP) {
    H += dY;
  }

  const bool corner = VLDot(h, {}).isCornerDot();
  // A corner takes the smaller of the two scales: a 100 by 50 box pulled to 150 by 60 gives 1.2
  // and so 120 by 60. Command frees the proportion, and empty bounds are left out because they
  // would divide by zero.
  if (corner && !modifiers.command && B.width() > 0 && B.height() > 0) {
    const double s = std::min(W / B.width(), H / B.height());
    W = s * B.width();
    H = s * B.height();
    // The fixed edge: the far one while the first layer keeps its press flip.
    if (h & DT_LEFT) X = (crossedX ? B.minX() : B.maxX()) - W;
    if (h & DT_BOTTOM) Y = (crossedY ? B.minY() : B.maxY()) - H;
  }

  // A layer turns about its own centre, so the new centre is turned about the old one to keep the
  // opposite edge still on the page. At 180 degrees, bounds 0 to 100 widened to 120 have their
  // centre at 60, which turns about 50 to 40; the box becomes -20 to 100.
  if (press.layers.size() == 1 && press.a0() != 0) {
    const vl::Point c = VLToolBox::rotatePoint({X + W / 2, Y + H / 2}, press.a0(), press.C);
    X = c.x - W / 2;
    Y = c.y - H / 2;
  }

  guides.clear();
  if (snapping && !modifiers.command) {
    const double tolerance = kSnapTolerance * press.sc();
    // Snaps the moved edge of one axis (edge bits low and high); on a corner
    // the other axis follows to keep the proportion k.
    const auto snapAxis = [&](double& pos, double& len, double& otherPos, double& otherLen, int64_t low, int64_t high,
                              int64_t otherLow, const std::vector<double>& targets, double k, double* target) {
      // A side handle doesn't move the other axis, so nothing is snapped there.
      if (!(h & (low | high))) return false;
      double d = 0;
      if (!snapEdge({(h & low) ? pos : pos + len}, targets, tolerance, &d, target)) return false;
      // The high edge changes only the length; the low edge moves the position and takes the same
      // amount off the length.
      if (h & high) {
        len += d;
      } else {
        pos += d;
        len -= d;
      }
      if (corner) {
        // For a box twice as wide as high, k is 2, so moving the right edge by 4 adds 2 to the
        // height. The low edge has the opposite sign because a positive d shortens the side there.
        const double follow = (h & high) ? d / k : -d / k;
        otherLen += follow;
        if (h & otherLow) otherPos -= follow;
      }
      return true;
    };
    const double k = B.height() > 0 ? B.width() / B.height() : 1;
    const double k2 = B.width() > 0 ? B.height() / B.width() : 1;
    double t = 0;
    if (snapAxis(X, W, Y, H, DT_LEFT, DT_RIGHT, DT_BOTTOM, resize.targetsX, k, &t)) guides.x = {{t, 0}, {t, page.height}};
    if (snapAxis(Y, H, X, W, DT_BOTTOM, DT_TOP, DT_LEFT, resize.targetsY, k2, &t)) guides.y = {{0, t}, {page.width, t}};
  }

  // Applied last, so that neither the proportion nor a snap can bring a side below the limit.
  W = std::max(W, kMinimumSide);
  H = std::max(H, kMinimumSide);
  if (orientationOut) *orientationOut = h;
  if (mirroredX) *mirroredX = crossedX;
  if (mirroredY) *mirroredY = crossedY;
  return {X, Y, W, H};
}

void VLViewHandles::resizeStep(const VLViewPress& press, const Resize& resize, vl::Point m,
                               const VLViewModifiers& modifiers, bool snapping, vl::Size page, VLViewGuides& guides) {
  const std::vector<const VLViewPress::Layer*> layers = press.unlocked();
  if (layers.empty()) return;
  int64_t h = 0;
  bool mirroredX = false, mirroredY = false;
  const vl::Rect box = resizedBox(press, resize, m, modifiers, snapping, page, guides, &h, &mirroredX, &mirroredY);
  for (const auto* l : layers) {
    // Set from the press flip rather than toggled, so repeated steps beyond the edge don't flip
    // back and forth, and returning across it restores the flip.
    l->layer->setFlipX(mirroredX ? !l->flipX : l->flipX);
    l->layer->setFlipY(mirroredY ? !l->flipY : l->flipY);
  }

  // The box already includes the layer's turn, so it serves directly as its new bounds.
  if (press.layers.size() == 1) {
    VL3Layer& layer = *layers.front()->layer;
    if (isSplineLayer(layer))
      layer.setBoundsWithRecalculateDots(box);
    else
      layer.setBounds(box);
    return;
  }

  const vl::Rect& B = press.B();
  // Has to follow the same condition as the proportional scaling in resizedBox, since
  // refitTurnedLayer skips its correction on the strength of it.
  const bool proportional = VLDot(h, {}).isCornerDot() && !modifiers.command;
  for (const auto* l : layers) {
    if (normalizedAngle(l->angle) != 0) {
      refitTurnedLayer(*l, box, B, proportional);
      continue;
    }
    const vl::Rect& r = l->related;
    // A layer with fractions 0 and 0.5 in a box at 100 with width 300 gets x = 100 and width 150.
    vl::Rect placed{box.minX() + r.minX() * box.width(), box.minY() + r.minY() * box.height(), r.width() * box.width(),
                    r.height() * box.height()};
    // Reflects the layer within the box: 100 to 250 in a box from 100 to 400 becomes 2 * 100 + 300
    // - 250 = 250, so it runs from 250 to 400.
    if (mirroredX) placed.origin.x = 2 * box.minX() + box.width() - (placed.minX() + placed.width());
    if (mirroredY) placed.origin.y = 2 * box.minY() + box.height() - (placed.minY() + placed.height());
    if (isSplineLayer(*l->layer))
      l->layer->setBoundsWithRecalculateDots(placed);
    else
      l->layer->setBoundsWithoutBinding(placed);
  }
}

// Scales the layer's four turned corners with the selection box, restores right angles where
// uneven scaling has sheared them, and reads the new size, centre and angle back from the corners.
void VLViewHandles::refitTurnedLayer(const VLViewPress::Layer& pressed, const vl::Rect& box, const vl::Rect& B,
                                     bool proportional) {
  const double alpha = normalizedAngle(pressed.angle);
  const vl::Rect& b = pressed.bounds;
  const vl::Point centre{b.midX(), b.midY()};
  // The index order matters below: 0 and 3 are opposite corners, as are 1 and 2; 0 to 2 spans the
  // width and 0 to 1 the height.
  vl::Point P[4] = {{b.minX(), b.minY()}, {b.minX(), b.maxY()}, {b.maxX(), b.minY()}, {b.maxX(), b.maxY()}};
  for (vl::Point& p : P) p = VLToolBox::rotatePoint(p, alpha, centre);
  const vl::Rect R = VLToolBox::boundsFor4Points(P);
  // Without area the divisions below have no meaning, so the layer keeps its bounds and angle.
  if (!(R.width() > 0) || !(R.height() > 0) || !(B.width() > 0) || !(B.height() > 0)) return;

  const double ox = box.minX() + (R.minX() - B.minX()) * box.width() / B.width();
  const double oy = box.minY() + (R.minY() - B.minY()) * box.height() / B.height();
  const double Wp = R.width() * box.width() / B.width();
  const double Hp = R.height() * box.height() / B.height();
  vl::Point Q[4];
  for (int i = 0; i < 4; ++i)
    Q[i] = {ox + (P[i].x - R.minX()) / R.width() * Wp, oy + (P[i].y - R.minY()) / R.height() * Hp};

  // The quadrant tells which corner is lowest; exact multiples of 90 belong to the lower quadrant,
  // so 90 counts as 1.
  const int q = alpha <= 90 ? 1 : alpha <= 180 ? 2 : alpha <= 270 ? 3 : 4;
  const bool odd = q == 1 || q == 3;
  // Equal scales on both axes leave the corners a rectangle; unequal ones shear it, and only then
  // are corners moved.
  if (!proportional) {
    // Bottom and top corners per quadrant; the other two lie on the sides.
    int bottom, top, sideA, sideB;
    switch (q) {
      case 1: bottom = 2, top = 1, sideA = 0, sideB = 3; break;
      case 2: bottom = 3, top = 0, sideA = 2, sideB = 1; break;
      case 3: bottom = 1, top = 2, sideA = 3, sideB = 0; break;
      default: bottom = 0, top = 3, sideA = 1, sideB = 2; break;
    }
    Q[bottom].y = oy;
    Q[top].y = oy + Hp;
    // Keeps the heights of the side corners and slides the bottom and top ones until the angles
    // are right, which requires x * (Wp - x) = b1 * b2. With Wp = 10, b1 = 2 and b2 = 8, D is 25 -
    // 16 = 9, giving x = 2 and x = 8.
    const double b1 = Q[sideA].y - oy, b2 = Q[sideB].y - oy;
    const double D = (Wp / 2) * (Wp / 2) - b1 * b2;
    const int decider = odd ? 1 : 0, other = odd ? 2 : 3;
    // Of the two solutions, the one that keeps the corner on its press side of the middle is used,
    // so the layer doesn't tip over.
    const bool deciderLeft = P[decider].x < R.midX();
    if (D >= 0) {
      const double lo = ox + Wp / 2 - std::sqrt(D), hi = ox + Wp / 2 + std::sqrt(D);
      Q[decider].x = deciderLeft ? lo : hi;
      Q[other].x = deciderLeft ? hi : lo;
    } else {
      // The box is too narrow for these side heights, so the bottom and top corners go almost to
      // the middle, with a sliver between them to keep their left and right order.
      const double lo = ox + Wp / 2 - 1e-4 * Wp, hi = ox + Wp / 2 + 1e-4 * Wp;
      const bool left = P[0].x < R.midX();
      Q[decider].x = left ? lo : hi;
      Q[other].x = left ? hi : lo;
      // sideA is the left side corner, sideB the right one.
      Q[sideA].x = ox;
      Q[sideB].x = ox + Wp;
      // Now the side heights are solved instead: with Wp = 6 and Hp = 10, r is sqrt(25 - 9) = 4,
      // so they lie at 1 and 9, and 1 * 9 equals 3 squared.
      const double r = std::sqrt(std::max(0.0, (Hp / 2) * (Hp / 2) - (Wp / 2) * (Wp / 2)));
      const int heightDecider = odd ? 0 : 1, heightOther = odd ? 3 : 2;
      const bool above = P[heightDecider].y > R.midY();
      Q[heightDecider].y = above ? oy + Hp / 2 + r : oy + Hp / 2 - r;
      Q[heightOther].y = above ? oy + Hp / 2 - r : oy + Hp / 2 + r;
    }
  }

  const double width = VLToolBox::distance(Q[2], Q[0]);
  const double height = VLToolBox::distance(Q[1], Q[0]);
  const vl::Point mid{(Q[0].x + Q[3].x) / 2, (Q[0].y + Q[3].y) / 2};
  double angle;
  // asin of the width edge's rise over its length gives 0 to 90 degrees, and the quadrant supplies
  // the rest. A rise of 5 on a width of 10 is 30 degrees, which gives 30, 150, 210 or 330.
  switch (q) {
    case 1: angle = std::asin((Q[0].y - oy) / width) * kDegrees; break;
    case 2: angle = 180 - std::asin((Q[1].y - oy) / width) * kDegrees; break;
    case 3: angle = 180 + std::asin((Q[3].y - oy) / width) * kDegrees; break;
    default: angle = 360 - std::asin((Q[2].y - oy) / width) * kDegrees; break;
  }
  angle = normalizedAngle(angle);
  VL3Layer& layer = *pressed.layer;
  // resizeStep sets the flips before calling here, so a difference means this gesture has mirrored
  // the layer. Each mirrored axis reverses the turn, 30 to 330, and two cancel out.
  if (layer.isFlipY() != pressed.flipY) angle = normalizedAngle(360 - angle);
  if (layer.isFlipX() != pressed.flipX) angle = normalizedAngle(360 - angle);
  layer.setOriginPoint({mid.x - width / 2, mid.y - height / 2});
  layer.setSize({width, height});
  // A zero width makes the division above NaN; the layer then keeps its angle.
  if (!std::isnan(angle)) layer.setAngle(angle);
}

void VLViewHandles::registerUndoOfEnvelopes(const VLViewPress& press, VL3Document& document) {
  for (const auto* l : press.unlocked()) {
    // Layers without an envelope at the press get no entry.
    if (!l->splines) continue;
    const std::weak_ptr<VL3Layer> weak = l->layer;
    const std::shared_ptr<VLSplines> splines = l->splines;
    VL3Document* doc = &document;
    document.undoManager().registerUndo(doc, [doc, weak, splines] { restoreEnvelope(doc, weak, splines); });
  }
}

void VLViewHandles::endResize(const VLViewPress& press, const Resize& resize, VL3Document& document) {
  const std::vector<const VLViewPress::Layer*> layers = press.unlocked();
  if (layers.empty()) return;
  // A resized background layer becomes an ordinary layer.
  for (const auto* l : layers)
    if (l->layer->tag() == VL3LayerTagBackground) l->layer->setTag(VL3LayerTagOrdinary);
  // The arrays run parallel to the targets, so all are built from the same list in the same order.
  vl::Array origins, sizes, angles, flipsX, flipsY;
  for (const auto* l : layers) {
    origins.push_back(vl::Value(l->bounds.origin));
    sizes.push_back(vl::Value(l->bounds.size));
    angles.push_back(vl::Value(l->angle));
    flipsX.push_back(vl::Value(l->flipX));
    flipsY.push_back(vl::Value(l->flipY));
  }
  const VL3Document::TargetList targets = targetsOf(layers);
  registerUndoOfEnvelopes(press, document);
  document.setUndoForValues(origins, VL3Layer::Keys::originPoint, targets);
  document.setUndoForValues(sizes, VL3Layer::Keys::size, targets);
  document.setUndoForValues(angles, VL3Layer::Keys::angle, targets);
  // A crossing flips every unlocked layer alike, so the current layer stands for all of them.
  // Without a net change no flip is registered.
  const std::shared_ptr<VL3Layer> current = press.current();
  if (current && current->isFlipX() != resize.isFlipX)
    document.setUndoForValues(flipsX, VL3Layer::Keys::flipX, targets);
  if (current && current->isFlipY() != resize.isFlipY)
    document.setUndoForValues(flipsY, VL3Layer::Keys::flipY, targets);
  document.undoManager().setActionName(actionName("CHANGE_SIZE"));
}

// --- rotate --------------------------------------------------------------------------------

double VLViewHandles::mouseAngle(vl::Point m, vl::Point c) {
  const vl::Point v{m.x - c.x, m.y - c.y};
  const double length = std::hypot(v.x, v.y);
  // At the centre there is no direction; NaN tells rotateStep to leave everything as it is.
  if (!(length > 0)) return std::nan("");
  // The cap keeps rounding from pushing the ratio beyond the range of asin.
  const double theta = std::asin(std::min(1.0, std::abs(v.y) / length)) * kDegrees;
  // theta covers one quadrant, and the signs of v extend it to a counterclockwise angle with y
  // upward. For v = (-3, -3), theta is 45 and phi goes from 135 to 225, so the clockwise result is
  // 135.
  double phi = v.x < 0 ? 180 - theta : theta;
  if (v.y < 0) phi = 360 - phi;
  return normalizedAngle(360 - phi);
}

double VLViewHandles::rotateStep(const VLViewPress& press, Rotate& rotate, vl::Point m,
                                 const VLViewModifiers& modifiers, VLViewGuides& guides, double* cursorAngle) {
  const std::vector<const VLViewPress::Layer*> layers = press.unlocked();
  const double mu = mouseAngle(m, press.C);
  if (layers.empty() || std::isnan(mu)) return std::nan("");
  // The first step sets the reference angle, so the selection doesn't jump to the mouse. From a0 =
  // 10 and a reference of 350, a mouse angle of 20 gives -320, which is 40.
  if (!rotate.started) {
    rotate.started = true;
    rotate.shiftedAngle = mu;
  }
  double nu = normalizedAngle(press.a0() + mu - rotate.shiftedAngle);
  // Read before setAngle, so a single layer reports the angle it had before this step; several
  // layers report nu before it is rounded.
  if (cursorAngle) *cursorAngle = press.layers.size() == 1 ? press.layers.front().layer->angle() : nu;

  guides.clear();
  if (modifiers.shift) {
    // Steps of 45 degrees: 67 goes to 45 and 68 to 90, while 340 rounds to 360 and so becomes 0.
    nu = normalizedAngle(45 * std::round(nu / 45));
  } else if (!modifiers.command && std::fmod(std::round(nu), 90.0) == 0) {
    // Within about half a degree of a quarter turn the angle locks on, 89.6 to 90, and a cross
    // through the centre shows it. Command turns this off.
    nu = normalizedAngle(std::round(nu));
    const double arm = 22 * press.sc();
    const vl::Point& C = press.C;
    guides.x = {{C.x - arm, C.y}, {C.x + arm, C.y}};
    guides.y = {{C.x, C.y - arm}, {C.x, C.y + arm}};
  }

  if (press.layers.size() == 1) {
    layers.front()->layer->setAngle(nu);
    return nu;
  }
  for (const auto* l : layers) {
    // Each layer's press centre circles the selection centre while the layer turns by the same
    // angle, so the group moves as one piece.
    const vl::Point centre = VLToolBox::rotatePoint({l->bounds.midX(), l->bounds.midY()}, nu, press.C);
    l->layer->setOriginPoint({centre.x - l->bounds.width() / 2, centre.y - l->bounds.height() / 2});
    l->layer->setAngle(normalizedAngle(l->angle + nu));
  }
  return nu;
}

void VLViewHandles::endRotate(const VLViewPress& press, VL3Document& document) {
  const std::vector<const VLViewPress::Layer*> layers = press.unlocked();
  if (layers.empty()) return;
  // The registrations below stand between this call and validateViewAndControlsWithUndo; keep new
  // ones inside the pair.
  document.prepareValidateViewAndControlsWithUndo();
  if (press.layers.size() == 1) {
    // A single layer turns in place, so its angle is enough; several layers have also moved and
    // need their origins.
    document.setUndoOneValue(vl::Value(press.a0()), VL3Layer::Keys::angle, layers.front()->layer);
  } else {
    vl::Array origins, angles;
    for (const auto* l : layers) {
      origins.push_back(vl::Value(l->bounds.origin));
      angles.push_back(vl::Value(l->angle));
    }
    const VL3Document::TargetList targets = targetsOf(layers);
    document.setUndoForValues(origins, VL3Layer::Keys::originPoint, targets);
    document.setUndoForValues(angles, VL3Layer::Keys::angle, targets);
  }
  document.validateViewAndControlsWithUndo();
  document.undoManager().setActionName(actionName("CHANGE_ANGLE"));
}
