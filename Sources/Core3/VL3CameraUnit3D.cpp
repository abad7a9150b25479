/*
 * Keeps the settings of a camera and mirrors them to an Ogre camera on a scene node of its own.
 * Setters store a value and usually invalidate the cache; beginUpdateViewport then creates the
 * engine camera if needed and copies the stored settings to it. Position, look-at, projection type
 * and the shown aspect also reach an existing camera at once. The scene manager can disappear
 * independently, so the engine pointers count only while camera() is not null.
 */
#include "Core3/VL3CameraUnit3D.h"

#include <OGRE/OgreCamera.h>
#include <OGRE/OgreException.h>
#include <OGRE/OgreSceneManager.h>
#include <OGRE/OgreSceneNode.h>

#include <cmath>

#include "ArchiveKeys.h"
#include "Core3/VL3StoredNumbers3D.h"
#include "Ogre/Core/QJOgreLock.h"
#include "Ogre/Core/VL3CoreUtils.h"
#include "Ogre/VL3Renderer3D.h"
#include "Ogre/VL3SceneManagerLookup.h"
#include "Platform/Foundation/Log.h"

VL_DEFINE_OBJECT(VL3CameraUnit3D, VL3CachedObject)

using VL3StoredNumbers3D::single;

// Position and orientation pass through number arrays. A value that does not convert is dropped
// before the setter, so it neither changes the camera nor invalidates the cache.
void VL3CameraUnit3D::registerProperties(vl::ClassInfo& info) {
  info.add(
      Keys::position, [](const vl::Object& o) { return VL3StoredNumbers3D::array(static_cast<const VL3CameraUnit3D&>(o).position()); },
      [](vl::Object& o, const vl::Value& v) {
        if (auto p = VL3StoredNumbers3D::vector3(v)) static_cast<VL3CameraUnit3D&>(o).setPosition(*p);
      });
  info.add(
      Keys::orientation,
      [](const vl::Object& o) { return VL3StoredNumbers3D::array(static_cast<const VL3CameraUnit3D&>(o).orientation()); },
      [](vl::Object& o, const vl::Value& v) {
        if (auto q = VL3StoredNumbers3D::quaternion(v)) static_cast<VL3CameraUnit3D&>(o).setOrientation(*q);
      });
  info.property(Keys::FOVy, &VL3CameraUnit3D::FOVy, &VL3CameraUnit3D::setFOVy);
  info.property(Keys::nearClipDistance, &VL3CameraUnit3D::nearClipDistance, &VL3CameraUnit3D::setNearClipDistance);
  info.property(Keys::farClipDistance, &VL3CameraUnit3D::farClipDistance, &VL3CameraUnit3D::setFarClipDistance);
  info.property(Keys::aspectRatio, &VL3CameraUnit3D::aspectRatio, &VL3CameraUnit3D::setAspectRatio);
  info.property(Keys::focalLength, &VL3CameraUnit3D::focalLength, &VL3CameraUnit3D::setFocalLength);
  info.property(Keys::parallelProjection, &VL3CameraUnit3D::parallelProjection, &VL3CameraUnit3D::setParallelProjection);
}

namespace {

// Positive finite lens values only; anything else keeps the current one.
double lensValue(double v, double current, const char* what) {
  if (std::isfinite(v) && v > 0) return v;
  VLLog("VL3CameraUnit3D: %s %g is not a positive number, kept %g", what, v, current);
  return current;
}

}  // namespace

// The stored pointer is given out only while its scene manager is alive, so callers must test the
// result each time and not rely on camera_ alone.
Ogre::Camera* VL3CameraUnit3D::camera() const {
  return camera_ && VL3SceneManagerIsAlive(scene_, sceneName_) ? camera_ : nullptr;
}

Ogre::Vector3 VL3CameraUnit3D::position() const { return camera() ? cameraNode_->getPosition() : position_; }

// A refused position still invalidates the cache, as refused values do in the other invalidating
// setters.
void VL3CameraUnit3D::setPosition(const Ogre::Vector3& p) {
  if (p.isNaN()) {
    VLLog("VL3CameraUnit3D: a camera position that is not a number is ignored");
  } else {
    position_ = p;
    // position() reads the engine camera once it exists: it follows at once.
    if (camera()) {
      QJOgreLocker lock;
      cameraNode_->setPosition(position_);
    }
  }
  setCacheInvalidate();
}

// Only the stored value changes here; the node of an existing camera gets it at the next
// updateCamera.
void VL3CameraUnit3D::setOrientation(const Ogre::Quaternion& q) {
  if (q.isNaN() || q.Norm() == 0) {
    VLLog("VL3CameraUnit3D: a camera orientation that is not a rotation is ignored");
  } else {
    orientation_ = q;
  }
  setCacheInvalidate();
}

// The node works out the rotation, so this needs a living camera. The result is read back into
// orientation_, because the next update would otherwise overwrite it with the old one.
void VL3CameraUnit3D::setLookAt(const Ogre::Vector3& point) {
  if (camera()) {
    QJOgreLocker lock;
    // Looks from the position set last, which the engine camera may not have yet.
    cameraNode_->setPosition(position_);
    cameraNode_->lookAt(point, Ogre::Node::TS_WORLD);
    orientation_ = cameraNode_->getOrientation();
  }
  setCacheInvalidate();
}

void VL3CameraUnit3D::setFOVy(float radians) {
  FOVy_ = static_cast<float>(lensValue(radians, FOVy_, key_cameraFOVy));
  setCacheInvalidate();
}

void VL3CameraUnit3D::setNearClipDistance(double d) {
  nearClipDistance_ = lensValue(d, nearClipDistance_, key_cameraNearClipDistance);
  setCacheInvalidate();
}

void VL3CameraUnit3D::setFarClipDistance(double d) {
  farClipDistance_ = lensValue(d, farClipDistance_, key_cameraFarClipDistance);
  setCacheInvalidate();
}

void VL3CameraUnit3D::setFocalLength(double f) {
  focalLength_ = lensValue(f, focalLength_, "focal length");
  setCacheInvalidate();
}

// Unlike the other lens setters, this leaves the cache flag alone; the next update applies the
// stored ratio.
void VL3CameraUnit3D::setAspectRatio(double r) { aspectRatio_ = lensValue(r, aspectRatio_, key_cameraAspectRatio); }

// Changes the engine camera only. aspectRatio_ keeps its value, and the next updateCamera puts
// that back.
void VL3CameraUnit3D::showViewAspectRatio(double r) {
  if (!camera() || !std::isfinite(r) || r <= 0) return;
  QJOgreLocker lock;
  // A parallel window keeps its height: its width follows the aspect.
  camera_->setAspectRatio(static_cast<Ogre::Real>(r));
}

// The flag is taken over even when the axis is refused.
void VL3CameraUnit3D::setFixedYaw(bool fixed, const Ogre::Vector3& axis) {
  yawFixed_ = fixed;
  if (axis.isNaN() || axis.isZeroLength())
    VLLog("VL3CameraUnit3D: a fixed yaw axis of no direction is ignored");
  else
    fixedYawAxis_ = axis;
  setCacheInvalidate();
}

// The height is the distance times the angle in radians, close to the exact 2 * distance * tan(fov
// / 2) for small angles. Distance 10, angle 0.5 and aspect 2 give a height of 5 and a width of 10.
std::pair<float, float> VL3CameraUnit3D::parallelWindow(float distance, float fov, double aspect) {
  const float h = distance * fov;
  return {single(h * aspect), h};
}

// Without a camera only the flag is stored, and updateCamera applies it once it has created one.
void VL3CameraUnit3D::setParallelProjection(bool parallel) {
  parallelProjection_ = parallel;
  if (!camera()) return;
  {
    QJOgreLocker lock;
    if (parallel) {
      // The distance is measured from the origin, so the camera's distance from there sets how
      // much a parallel view shows.
      const auto [w, h] = parallelWindow(position().length(), FOVy_, aspectRatio_);
      camera_->setProjectionType(Ogre::PT_ORTHOGRAPHIC);
      camera_->setOrthoWindow(w, h);
    } else {
      camera_->setProjectionType(Ogre::PT_PERSPECTIVE);
      camera_->setFOVy(Ogre::Radian(FOVy_));
    }
  }
  setCacheInvalidate();
}

// Multiplying from the left turns about axes of the parent space, which is why yaw and pitch first
// convert the camera's own axes with orientation_. Normalising keeps the factor from scaling the
// stored rotation.
void VL3CameraUnit3D::rotate(const Ogre::Quaternion& q) {
  Ogre::Quaternion n = q;
  n.normalise();
  setOrientation(n * orientation_);
}

void VL3CameraUnit3D::yaw(const Ogre::Radian& angle) {
  const Ogre::Vector3 axis = yawFixed_ ? fixedYawAxis_ : orientation_ * Ogre::Vector3::UNIT_Y;
  rotate(Ogre::Quaternion(angle, axis.normalisedCopy()));
}

void VL3CameraUnit3D::pitch(const Ogre::Radian& angle) {
  rotate(Ogre::Quaternion(angle, orientation_ * Ogre::Vector3::UNIT_X));
}

// Starts from the stored position and takes v in the camera's axes: (0, 0, -1) moves one unit
// forward, as Ogre cameras look along negative Z.
void VL3CameraUnit3D::moveRelative(const Ogre::Vector3& v) { setPosition(position_ + orientation_ * v); }

// The turns come first, so a relative move follows the new direction. From the identity, a yaw of
// 90 degrees about Y makes the relative move (0, 0, -1) go along negative X. The pitch likewise
// uses the sideways axis left by the yaw.
void VL3CameraUnit3D::translate(const Ogre::Vector3& t, const Ogre::Radian& yawAngle, const Ogre::Radian& pitchAngle,
                                bool relative) {
  yaw(yawAngle);
  pitch(pitchAngle);
  if (relative)
    moveRelative(t);
  else
    setPosition(position_ + t);
}

// x and y are viewport fractions from 0 to 1, with the origin at the top left. Without a camera
// the answer is a fixed ray from the origin along positive Z.
Ogre::Ray VL3CameraUnit3D::pickRay(const Ogre::Matrix4& projectionTransform, double x, double y) const {
  if (!camera()) {
    VLLog("Camera is not created");
    return Ogre::Ray(Ogre::Vector3::ZERO, Ogre::Vector3::UNIT_Z);
  }
  QJOgreLocker lock;
  if (scene_) scene_->setShadowUseInfiniteFarPlane(false);
  // Switched off first so that the next line reads the camera's own projection and not a custom
  // one.
  camera_->setCustomProjectionMatrix(false);
  const Ogre::Matrix4 projection = camera_->getProjectionMatrix();
  camera_->setCustomProjectionMatrix(true, projectionTransform * projection);
  const Ogre::Ray ray = camera_->getCameraToViewportRay(single(x), single(y));
  // The transform serves this ray only; left in place, it would also affect rendering.
  camera_->setCustomProjectionMatrix(false, Ogre::Matrix4::IDENTITY);
  return ray;
}

Ogre::Matrix4 VL3CameraUnit3D::projectionMatrix() const {
  if (!camera()) return Ogre::Matrix4::ZERO;
  QJOgreLocker lock;
  return camera_->getProjectionMatrix();
}

// The view matrix stands on the right because it acts on a point first. A zero matrix means there
// is no camera.
Ogre::Matrix4 VL3CameraUnit3D::viewProjectionMatrix() const {
  if (!camera()) return Ogre::Matrix4::ZERO;
  QJOgreLocker lock;
  return camera_->getProjectionMatrix() * camera_->getViewMatrix();
}

// A scene manager that is gone took its camera and node with it, so the pointers are only cleared.
// Each pointer is tested by itself because creation may have failed between the two.
void VL3CameraUnit3D::destroyCamera() {
  if (VL3SceneManagerIsAlive(scene_, sceneName_)) {
    if (cameraNode_) scene_->destroySceneNode(cameraNode_);
    if (camera_) scene_->destroyCamera(camera_);
  }
  camera_ = nullptr;
  cameraNode_ = nullptr;
  scene_ = nullptr;
  sceneName_.clear();
}

void VL3CameraUnit3D::beginUpdateViewport(Ogre::Viewport*, Ogre::SceneManager* scene) {
  QJOgreLocker lock;
  // Covers a change of scene as well as a scene manager that has died. A null scene also drops the
  // camera, and the update ends there.
  if (camera_ && (scene_ != scene || !camera())) destroyCamera();
  if (!scene) return;
  // An engine error leaves no camera (the style then renders nothing).
  try {
    updateCamera(scene);
  } catch (const Ogre::Exception&) {
    destroyCamera();
    return;
  }
  // Comes after updateCamera because creating a camera there calls setParallelProjection, which
  // invalidates the cache again.
  markCacheValid();
}

// Called with the engine lock held; on creation setParallelProjection takes it once more, so the
// lock must allow nesting on one thread.
void VL3CameraUnit3D::updateCamera(Ogre::SceneManager* scene) {
  const bool created = !camera_;
  if (created) {
    // Ogre refuses a second camera or node of the same name in a scene manager, so each name gets
    // a unique ending.
    const std::string id = VL3CoreUtils::stringWithUUID();
    scene_ = scene;
    sceneName_ = scene->getName();
    camera_ = scene->createCamera("Camera_" + id);
    cameraNode_ = scene->getRootSceneNode()->createChildSceneNode("CameraNode_" + id);
    cameraNode_->attachObject(camera_);
    camera_->setPolygonMode(Ogre::PM_SOLID);
    // Otherwise the viewport would replace the ratio set from aspectRatio_.
    camera_->setAutoAspectRatio(false);
  }
  camera_->setPolygonMode(VL3Renderer3D::isWireframeMode() ? Ogre::PM_WIREFRAME : Ogre::PM_SOLID);
  cameraNode_->setPosition(position_);
  cameraNode_->setOrientation(orientation_);
  if (!parallelProjection_) camera_->setFOVy(Ogre::Radian(FOVy_));
  camera_->setAspectRatio(static_cast<Ogre::Real>(aspectRatio_));
  camera_->setNearClipDistance(static_cast<Ogre::Real>(nearClipDistance_));
  camera_->setFarClipDistance(static_cast<Ogre::Real>(farClipDistance_));
  camera_->setFocalLength(static_cast<Ogre::Real>(focalLength_));
  cameraNode_->setFixedYawAxis(yawFixed_, fixedYawAxis_);
  // Brings the node's derived transform up to date now instead of at the next rendered frame.
  cameraNode_->_update(true, false);
  // Must follow the node's position, from which the parallel window is computed. Later updates
  // skip it because setParallelProjection changes an existing camera directly.
  if (created) setParallelProjection(parallelProjection_);
}

// Lens distances and the aspect are reduced to single precision; the position is the node's while
// the camera lives.
vl::Value VL3CameraUnit3D::serialize() const {
  vl::Dictionary d;
  d[key_cameraNearClipDistance] = vl::Value(single(nearClipDistance_));
  d[key_cameraFarClipDistance] = vl::Value(single(farClipDistance_));
  d[key_cameraAspectRatio] = vl::Value(single(aspectRatio_));
  d[key_cameraYawFixed] = vl::Value(yawFixed_);
  d[key_cameraFixedYawAxis] = VL3StoredNumbers3D::array(fixedYawAxis_);
  d[key_cameraFOVy] = vl::Value(FOVy_);
  d[key_cameraPosition] = VL3StoredNumbers3D::array(position());
  d[key_cameraOrientation] = VL3StoredNumbers3D::array(orientation_);
  d[key_cameraParallelProjection] = vl::Value(parallelProjection_);
  return vl::Value(std::move(d));
}

// Missing or unreadable lens values and positions keep the current setting, while a missing
// orientation becomes the identity. The setters notify as they go, so observers can be told before
// all keys are read.
bool VL3CameraUnit3D::deserialize(const vl::Value& d, double) {
  if (!d.isDictionary()) {
    VLLog("VL3CameraUnit3D: stored camera is not a dictionary, ignored");
    return false;
  }
  using VL3StoredNumbers3D::finiteSingle;
  if (d.contains(key_cameraNearClipDistance))
    if (auto v = finiteSingle(d[key_cameraNearClipDistance])) setNearClipDistance(*v);
  if (d.contains(key_cameraFarClipDistance))
    if (auto v = finiteSingle(d[key_cameraFarClipDistance])) setFarClipDistance(*v);
  if (d.contains(key_cameraAspectRatio))
    if (auto v = finiteSingle(d[key_cameraAspectRatio])) setAspectRatio(*v);
  if (d.contains(key_cameraFOVy))
    if (auto v = finiteSingle(d[key_cameraFOVy])) setFOVy(*v);
  const std::optional<Ogre::Vector3> axis = VL3StoredNumbers3D::vector3(d[key_cameraFixedYawAxis]);
  setFixedYaw(d[key_cameraYawFixed].boolValue(), axis ? *axis : fixedYawAxis_);
  if (auto p = VL3StoredNumbers3D::vector3(d[key_cameraPosition])) setPosition(*p);
  const std::optional<Ogre::Quaternion> q = VL3StoredNumbers3D::quaternion(d[key_cameraOrientation]);
  setOrientation(q ? *q : Ogre::Quaternion::IDENTITY);
  // Read after the angle, aspect and position, since an existing camera computes its parallel
  // window from them here.
  if (d.contains(key_cameraParallelProjection)) setParallelProjection(d[key_cameraParallelProjection].boolValue());
  setCacheInvalidate();
  return true;
}
