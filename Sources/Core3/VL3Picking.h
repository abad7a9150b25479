#pragma once
// The pick of a 3D layer's scene: whether the point (viewport fractions)
// seen through the camera with the extra projection transform lies on the
// layer's extruded object. A scene without the object (no mesh) is never hit,
// nor is any other entity in front of or behind it.
#include <OGRE/OgreMatrix4.h>

class CPickHelper;
class VL3CameraUnit3D;
class VL3ObjectUnit3D;

namespace VL3Picking {

// Picks no farther than this from the camera.
inline constexpr float kPickDistance = 1000.f;

// Takes the engine lock. False without a helper, an object or a camera.
bool pickPoint(CPickHelper* helper, const VL3ObjectUnit3D* objectUnit, const VL3CameraUnit3D* cameraUnit, double x,
               double y, const Ogre::Matrix4& transform);

}  // namespace VL3Picking
