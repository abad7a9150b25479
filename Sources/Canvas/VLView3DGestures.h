#pragma once
// VLView3DGestures: the camera gestures of 3D layers on the canvas. A drag
// that starts near the 3D rotation icon (the middle of the selection's lower
// edge) orbits the camera of every selected 3D layer about the object's
// origin, at a constant distance and below an elevation limit, always looking
// at the origin; the wheel with Option (Alt) held moves the current layer's
// camera towards or away from the object without ever reaching it. Both keep
// the projected object where it was on the page by refitting the layer's
// origin.
//
// The orbit changes the layers live at every step and registers the press
// values at the release, so a drag is one undo step named "Rotate"; every
// wheel step is an undo step of its own.
#include <OGRE/OgreQuaternion.h>
#include <OGRE/OgreVector.h>

#include <memory>
#include <optional>
#include <vector>

#include "Platform/Compositor/InteractiveGesture.h"
#include "Platform/Foundation/Geometry.h"
#include "Platform/Graphics/BezierPath.h"

class VL3Document;
class VL3Layer;
struct VLViewPress;

namespace VLView3DGestures {

// Screen points of drag per radian of orbit.
inline constexpr double kPointsPerRadian = 100;
// Camera travel per wheel step (one notch).
inline constexpr double kDollyPerStep = 5;
// A press closer than this (screen points) to the icon starts an orbit.
inline constexpr double kIconHotSpot = 27;
// Horizontal distance never below this share of the height over the plane:
// the camera rises no higher than atan 2 (about 63.4 degrees).
inline constexpr double kElevationRatio = 0.5;

// The turn for one drag step of (dx, dy) screen points (y down), made in
// the layer's unrotated frame: pitch about the camera's x axis, yaw about its
// y axis, each reversed on a flipped axis; with Shift only the larger
// component counts (the horizontal one on a tie).
Ogre::Quaternion orbitRotation(const Ogre::Quaternion& orientation, double dx, double dy, bool shift,
                               double layerAngleDegrees, bool flipX, bool flipY);
// The position brought back under the elevation limit, its distance kept.
Ogre::Vector3 limitElevation(const Ogre::Vector3& position);
// The orientation of a camera at the position looking at the origin.
Ogre::Quaternion lookAtOrigin(const Ogre::Vector3& position);
// The camera position after a wheel step of deltaY notches (positive:
// towards the object); none when the step would reach or pass the origin.
std::optional<Ogre::Vector3> dollyPosition(const Ogre::Vector3& position, const Ogre::Quaternion& orientation,
                                           double deltaY);
// Whether the press point (the selection's local space) lies near the icon
// at the middle of the lower edge of a selection of that width.
bool isNearRotationIcon(vl::Point local, double width, double scale);

// The rotation icon the canvas draws at the middle of a 3D selection's
// lower edge: a disc with a turning arrow, of this side in screen points.
inline constexpr double kIconSide = 22;
struct RotationIcon {
  vl::BezierPath disc;
  vl::BezierPath arrow;  // stroked
  vl::BezierPath head;   // filled
};
// The icon centred on the point with the side in document units, mirrored
// on the flipped axes so that it shows upright in a flipped layer's space.
RotationIcon rotationIcon(vl::Point centre, double side, bool flipX, bool flipY);
// The outline of the box (its own space) with a gap of that width in its
// lower edge (y = 0, or the top edge y = height for a vertically flipped
// layer, which is the lower edge on screen), centred on x.
vl::BezierPath boxWithGap(vl::Size box, double centreX, double gap, bool gapAtTop);

// One orbit gesture over the selected 3D layers (in selection order, up to
// the first 2D layer; locked layers are passed over). It is an interactive
// gesture while it lives: the layers render their gesture frames.
class Orbit {
 public:
  static Orbit begin(const VLViewPress& press);
  bool isEmpty() const { return layers_.empty(); }
  // One step: the mouse travelled (dx, dy) screen points (y down) since the last.
  void step(double dx, double dy, bool shift);
  bool hasMoved() const { return moved_; }
  // Registers the press values (camera position, orientation, layer origin)
  // as one undo step named "Rotate"; nothing when no step moved the camera.
  void end(VL3Document& document) const;

 private:
  struct Layer {
    std::shared_ptr<VL3Layer> layer;
    Ogre::Vector3 position;
    Ogre::Quaternion orientation;
    vl::Point origin;
  };
  std::vector<Layer> layers_;
  bool moved_ = false;
  vl::InteractiveGesture gesture_;
};

// A wheel step of deltaY notches on the layer's camera, the origin refitted
// so the object stays in place; no undo. False when the layer is not 3D or
// the step was skipped.
bool dolly(VL3Document& document, const std::shared_ptr<VL3Layer>& layer, double deltaY);

}  // namespace VLView3DGestures
