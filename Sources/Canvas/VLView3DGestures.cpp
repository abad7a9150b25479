/*
 * Turns pointer movement into camera orbits and dollies for 3D layers, and builds the paths of the
 * rotation icon and the gapped selection box. An orbit runs begin, step, end: begin records each
 * camera and layer origin, step writes new values straight into the layers, and end hands the
 * recorded ones to the document's undo. Cameras circle the coordinate origin and are re-aimed at
 * it after every orbit step. Orbit and dolly both read the layer's centres before touching the
 * camera, then use them to reset its origin point.
 */
#include "Canvas/VLView3DGestures.h"

#include <algorithm>
#include <cmath>

#include "Canvas/VLViewHandles.h"
#include "Core3/VL3CameraUnit3D.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3StoredNumbers3D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Platform/Foundation/ObjectKeys.h"
#include "Platform/Foundation/UndoManager.h"

namespace VLView3DGestures {

namespace {

// Built on the first call, so it does not depend on the Keys strings of other sources being
// initialised earlier. Orbit's writes and its undo share it and so address the same value.
const std::string& positionKeyPath() {
  static const std::string path =
      vl::keyPath(VL3Layer::Keys::styleUnit3D, VL3StyleUnit3D::Keys::cameraUnit, VL3CameraUnit3D::Keys::position);
  return path;
}

const std::string& orientationKeyPath() {
  static const std::string path =
      vl::keyPath(VL3Layer::Keys::styleUnit3D, VL3StyleUnit3D::Keys::cameraUnit, VL3CameraUnit3D::Keys::orientation);
  return path;
}

// Null for a 2D layer or one without a 3D style, so callers need just one test.
std::shared_ptr<VL3CameraUnit3D> cameraOf(const VL3Layer& layer) {
  if (!layer.is3D() || !layer.styleUnit3D()) return nullptr;
  return layer.styleUnit3D()->cameraUnit();
}

}  // namespace

// The result is a turn to apply to the camera's position, not a new orientation. Its axes are the
// camera's own, so a drag follows the screen whatever the camera's direction.
Ogre::Quaternion orbitRotation(const Ogre::Quaternion& orientation, double dx, double dy, bool shift,
                               double layerAngleDegrees, bool flipX, bool flipY) {
  // Shift keeps the larger component; on a tie the horizontal one wins.
  if (shift) {
    if (std::fabs(dx) >= std::fabs(dy))
      dy = 0;
    else
      dx = 0;
  }
  // Undoes the layer's own turn, so the drag is measured along the layer's axes. On a layer at 90
  // degrees a drag of (10, 0) becomes (0, -10) and pitches instead of yawing.
  const Ogre::Quaternion unturn(Ogre::Radian(static_cast<float>(-layerAngleDegrees * M_PI / 180)),
                                Ogre::Vector3::UNIT_Z);
  const Ogre::Vector3 v = unturn * Ogre::Vector3(static_cast<float>(dx), static_cast<float>(dy), 0);
  const float pitch = static_cast<float>(v.y / kPointsPerRadian) * (flipY ? 1.f : -1.f);
  const float yaw = static_cast<float>(v.x / kPointsPerRadian) * (flipX ? 1.f : -1.f);
  Ogre::Quaternion q = Ogre::Quaternion(Ogre::Radian(pitch), orientation.xAxis()) *
                       Ogre::Quaternion(Ogre::Radian(yaw), orientation.yAxis());
  q.normalise();
  return q;
}

// Keeps the camera off the poles without changing its distance r: the height becomes r / root and
// the horizontal part ratio * r / root, whose squares add up to r squared.
Ogre::Vector3 limitElevation(const Ogre::Vector3& p) {
  const float r = p.length();
  const float horizontal = std::sqrt(p.x * p.x + p.z * p.z);
  // The negated test also returns a zero vector unchanged, since 0 < 0 is false.
  if (!(horizontal < kElevationRatio * std::fabs(p.y))) return p;
  const float root = std::sqrt(1.f + static_cast<float>(kElevationRatio * kElevationRatio));
  const float y = std::copysign(r / root, p.y);
  const float length = static_cast<float>(kElevationRatio) * r / root;
  // Straight above or below the origin the camera comes down towards the viewer.
  const Ogre::Vector3 direction = horizontal > 0 ? Ogre::Vector3(p.x / horizontal, 0, p.z / horizontal)
                                                 : Ogre::Vector3::UNIT_Z;
  return {direction.x * length, y, direction.z * length};
}

// The z axis points from the origin to the camera, because a camera looks along its negative z.
// For (0, 0, 5) the result is the identity, as it is for a zero position.
Ogre::Quaternion lookAtOrigin(const Ogre::Vector3& p) {
  Ogre::Vector3 z = Ogre::Vector3::UNIT_Z;
  if (p.length() > 0) z = p.normalisedCopy();
  Ogre::Vector3 up = Ogre::Vector3::UNIT_Y;
  // Straight above or below, Y is parallel to z and the cross product vanishes, leaving no x axis
  // to normalise; Z stands in as up.
  if (up.crossProduct(z).isZeroLength()) up = Ogre::Vector3::UNIT_Z;
  const Ogre::Vector3 x = up.crossProduct(z).normalisedCopy();
  const Ogre::Vector3 y = z.crossProduct(x).normalisedCopy();
  Ogre::Quaternion q(x, y, z);
  q.normalise();
  return q;
}

std::optional<Ogre::Vector3> dollyPosition(const Ogre::Vector3& position, const Ogre::Quaternion& orientation,
                                           double deltaY) {
  const float d = static_cast<float>(deltaY * kDollyPerStep);
  // A step must stay shorter than the distance to the origin: from 10, a step of 4 leads to 6 when
  // the camera faces the origin, and a step of 10 is refused. Backward steps have a negative d and
  // pass.
  if (!(position.length() > d)) return std::nullopt;
  return position + orientation * Ogre::Vector3(0, 0, -d);
}

// Measures from the middle of the edge at y = 0; the radius grows with scale.
bool isNearRotationIcon(vl::Point local, double width, double scale) {
  const double dx = local.x - width / 2;
  const double dy = local.y;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy)) < static_cast<float>(kIconHotSpot * scale);
}

// --- icon ----------------------------------------------------------------------------------

RotationIcon rotationIcon(vl::Point c, double side, bool flipX, bool flipY) {
  RotationIcon icon;
  const double r = side / 2;
  icon.disc.appendOvalInRect({c.x - r, c.y - r, side, side});
  // Built upright (y up) about the origin, then mirrored and placed.
  const double sx = flipX ? -1 : 1, sy = flipY ? -1 : 1;
  // Mirrors about the centre c, so a single flip also reverses the arrow's sense of rotation.
  auto place = [&](double x, double y) { return vl::Point{c.x + sx * x, c.y + sy * y}; };
  const double arc = 0.55 * r;
  constexpr double kFrom = 60, kTo = 330;  // degrees, counter-clockwise
  constexpr int kSteps = 18;
  // 18 steps over 270 degrees give 19 points, 15 degrees apart.
  for (int i = 0; i <= kSteps; ++i) {
    const double a = (kFrom + (kTo - kFrom) * i / kSteps) * M_PI / 180;
    const vl::Point p = place(arc * std::cos(a), arc * std::sin(a));
    if (i == 0)
      icon.arrow.moveTo(p);
    else
      icon.arrow.lineTo(p);
  }
  // The head at the arc's end, pointing along it (counter-clockwise).
  const double end = kTo * M_PI / 180;
  const double ex = arc * std::cos(end), ey = arc * std::sin(end);
  const double tx = -std::sin(end), ty = std::cos(end);  // tangent
  const double nx = std::cos(end), ny = std::sin(end);   // outward
  const double len = 0.38 * r, wide = 0.26 * r;
  icon.head.moveTo(place(ex + tx * len, ey + ty * len));
  icon.head.lineTo(place(ex + nx * wide, ey + ny * wide));
  icon.head.lineTo(place(ex - nx * wide, ey - ny * wide));
  icon.head.closePath();
  return icon;
}

// The path is left open, running from the gap's right end round the box to its left end. A box 100
// wide with a gap of 20 centred at 50 starts at x = 60 and stops at x = 40; a gap wider than the
// box is clamped to its corners.
vl::BezierPath boxWithGap(vl::Size box, double centreX, double gap, bool gapAtTop) {
  vl::BezierPath path;
  const double left = std::max(0.0, centreX - gap / 2), right = std::min(box.width, centreX + gap / 2);
  const double edge = gapAtTop ? box.height : 0, other = gapAtTop ? 0 : box.height;
  path.moveTo({right, edge});
  path.lineTo({box.width, edge});
  path.lineTo({box.width, other});
  path.lineTo({0, other});
  path.lineTo({0, edge});
  path.lineTo({left, edge});
  return path;
}

// --- orbit ---------------------------------------------------------------------------------

Orbit Orbit::begin(const VLViewPress& press) {
  Orbit orbit;
  for (const VLViewPress::Layer& entry : press.layers) {
    // The first 2D layer ends the collection, even if 3D layers follow; locked layers are merely
    // skipped.
    if (!entry.layer || !entry.layer->is3D()) break;
    if (entry.layer->isLocked()) continue;
    const std::shared_ptr<VL3CameraUnit3D> camera = cameraOf(*entry.layer);
    if (!camera) continue;
    orbit.layers_.push_back({entry.layer, camera->position(), camera->orientation(), entry.layer->originPoint()});
  }
  return orbit;
}

// dx and dy are the movement since the previous step, because each call starts from the camera's
// present position.
void Orbit::step(double dx, double dy, bool shift) {
  if (dx == 0 && dy == 0) return;
  for (const Layer& entry : layers_) {
    VL3Layer& layer = *entry.layer;
    const std::shared_ptr<VL3CameraUnit3D> camera = cameraOf(layer);
    if (!camera) continue;
    const Ogre::Quaternion q =
        orbitRotation(camera->orientation(), dx, dy, shift, layer.angle(), layer.isFlipX(), layer.isFlipY());
    // The turn moves just the position; orientation is rebuilt from it below, so no roll
    // accumulates over a long drag.
    const Ogre::Vector3 position = limitElevation(q * camera->position());
    const Ogre::Vector3 c3 = layer.center3D();
    const Ogre::Vector3 c2 = layer.center2D();
    layer.setValueForKeyPath(VL3StoredNumbers3D::array(position), positionKeyPath());
    layer.setValueForKeyPath(VL3StoredNumbers3D::array(lookAtOrigin(position)), orientationKeyPath());
    layer.setOriginPoint(layer.originKeepingPlace(c3, c2));
    moved_ = true;
  }
}

// Entry i of each array belongs to target i. The values are those from before the drag, so undo
// returns to its start however many steps ran; without a step nothing is registered.
void Orbit::end(VL3Document& document) const {
  if (!moved_ || layers_.empty()) return;
  vl::Array positions, orientations, origins;
  VL3Document::TargetList targets;
  for (const Layer& entry : layers_) {
    positions.push_back(VL3StoredNumbers3D::array(entry.position));
    orientations.push_back(VL3StoredNumbers3D::array(entry.orientation));
    origins.push_back(vl::Value(entry.origin));
    targets.push_back(entry.layer);
  }
  document.undoValidateView();
  document.setUndoForValues(positions, positionKeyPath(), targets);
  document.setUndoForValues(orientations, orientationKeyPath(), targets);
  document.setUndoForValues(origins, VL3Layer::Keys::originPoint, targets);
  document.undoManager().setActionName(VLViewHandles::actionName("Rotate"));
}

// --- dolly ---------------------------------------------------------------------------------

bool dolly(VL3Document& document, const std::shared_ptr<VL3Layer>& layer, double deltaY) {
  if (!layer || layer->isLocked()) return false;
  const std::shared_ptr<VL3CameraUnit3D> camera = cameraOf(*layer);
  if (!camera) return false;
  const std::optional<Ogre::Vector3> position = dollyPosition(camera->position(), camera->orientation(), deltaY);
  if (!position) return false;
  // Both centres must be read before setPosition, while they still describe the old view.
  const Ogre::Vector3 c3 = layer->center3D();
  const Ogre::Vector3 c2 = layer->center2D();
  // The dolly is a view of the object, not an edit: nothing goes on the undo stack.
  camera->setPosition(*position);
  layer->setOriginPoint(layer->originKeepingPlace(c3, c2));
  document.validateView();
  return true;
}

}  // namespace VLView3DGestures
