#pragma once
// VL3CameraUnit3D: the camera of a layer's 3D style. Placement and lens are
// kept as plain values and copied into the engine camera (on a scene node of
// the style's scene) at every begin phase; the moves the canvas uses (yaw,
// pitch, relative moves) work on the values alone. Parallel projection shows
// a window of height distance x field of view. Stored with the style.
#include <OGRE/OgreMatrix4.h>
#include <OGRE/OgreQuaternion.h>
#include <OGRE/OgreRay.h>
#include <OGRE/OgreVector.h>

#include <numbers>
#include <string>
#include <utility>

#include "ArchiveKeys.h"
#include "Core3/Protocols.h"
#include "Core3/VL3CachedObject.h"

namespace Ogre {
class Camera;
class SceneNode;
}  // namespace Ogre

class VL3CameraUnit3D : public VL3CachedObject, public ISerializable, public VL3DDependent {
  VL_OBJECT(VL3CameraUnit3D, VL3CachedObject)

 public:
  struct Keys : VL3CachedObject::Keys {
    VL_KEYS(position, orientation, nearClipDistance, farClipDistance, aspectRatio, focalLength, parallelProjection)
    VL_STORED_KEYS(FOVy, key_cameraFOVy)
  };

  VL3CameraUnit3D() = default;
  ~VL3CameraUnit3D() override = default;

  std::string name() const { return "cameraUnit3D"; }

  // The engine camera's position once it exists, otherwise the stored one.
  Ogre::Vector3 position() const;
  void setPosition(const Ogre::Vector3& p);
  const Ogre::Quaternion& orientation() const { return orientation_; }
  void setOrientation(const Ogre::Quaternion& q);
  // The orientation applied to (0, 0, -1).
  Ogre::Vector3 direction() const { return orientation_ * Ogre::Vector3::NEGATIVE_UNIT_Z; }
  // Turns the engine camera (when it exists) to look at the point and keeps
  // its orientation; invalidates.
  void setLookAt(const Ogre::Vector3& point);

  float FOVy() const { return FOVy_; }
  void setFOVy(float radians);
  double nearClipDistance() const { return nearClipDistance_; }
  void setNearClipDistance(double d);
  double farClipDistance() const { return farClipDistance_; }
  void setFarClipDistance(double d);
  double focalLength() const { return focalLength_; }
  void setFocalLength(double f);
  // Stored only (saved with the camera); renders, measurements and picks
  // never change it, they show their own view through showViewAspectRatio.
  double aspectRatio() const { return aspectRatio_; }
  void setAspectRatio(double r);
  // The engine camera's aspect for one render, measurement or pick, until
  // the next begin phase copies the stored one back; the stored aspect is
  // left as it is. Nothing without an engine camera or for a ratio that is
  // not positive.
  void showViewAspectRatio(double r);
  bool yawFixed() const { return yawFixed_; }
  const Ogre::Vector3& fixedYawAxis() const { return fixedYawAxis_; }
  void setFixedYaw(bool fixed, const Ogre::Vector3& axis);
  bool parallelProjection() const { return parallelProjection_; }
  // Stores the flag; with an engine camera switches its projection (the
  // parallel window of parallelWindow) and invalidates.
  void setParallelProjection(bool parallel);

  // The engine camera while its scene exists; null otherwise.
  Ogre::Camera* camera() const;

  // Camera moves on the stored values.
  void rotate(const Ogre::Quaternion& q);
  void yaw(const Ogre::Radian& angle);
  void pitch(const Ogre::Radian& angle);
  void moveRelative(const Ogre::Vector3& v);
  // yaw, pitch, then a move in camera (relative) or world coordinates.
  void translate(const Ogre::Vector3& t, const Ogre::Radian& yawAngle, const Ogre::Radian& pitchAngle, bool relative);

  // Width and height of the orthographic window for a camera at the
  // distance from the origin: h = distance x field of view, w = h x aspect.
  static std::pair<float, float> parallelWindow(float distance, float fov, double aspect);

  // The ray through the viewport point (fractions) of the camera's view with
  // the extra projection transform applied first; without an engine camera
  // the ray from the origin along +z (logged). The caller holds the engine lock.
  Ogre::Ray pickRay(const Ogre::Matrix4& projectionTransform, double x, double y) const;
  // The engine camera's projection and projection x view; zero without it.
  Ogre::Matrix4 projectionMatrix() const;
  Ogre::Matrix4 viewProjectionMatrix() const;

  // VL3DDependent: the begin phase makes or refreshes the engine camera.
  void beginUpdateViewport(Ogre::Viewport* viewport, Ogre::SceneManager* scene) override;
  void updateViewport(Ogre::Viewport*, Ogre::SceneManager*) override {}
  void endUpdateViewport(Ogre::Viewport*, Ogre::SceneManager*) override {}

  vl::Value serialize() const override;
  bool deserialize(const vl::Value& dictionary, double buildVersion) override;

 private:
  void updateCamera(Ogre::SceneManager* scene);
  void destroyCamera();

  Ogre::Vector3 position_{0, 0, 50};
  Ogre::Quaternion orientation_ = Ogre::Quaternion::IDENTITY;
  float FOVy_ = static_cast<float>(std::numbers::pi / 4);
  double nearClipDistance_ = static_cast<double>(0.1f);
  double farClipDistance_ = 10000;
  double aspectRatio_ = 1.037;
  double focalLength_ = 1.0;
  bool yawFixed_ = true;
  Ogre::Vector3 fixedYawAxis_ = Ogre::Vector3::UNIT_Y;
  bool parallelProjection_ = false;
  Ogre::Camera* camera_ = nullptr;
  Ogre::SceneNode* cameraNode_ = nullptr;
  Ogre::SceneManager* scene_ = nullptr;
  std::string sceneName_;
};
