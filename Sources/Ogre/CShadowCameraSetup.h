#pragma once
// Places the camera from which a light renders its shadow texture. For the
// directional light an orthographic camera is fitted around the part of the
// wall ("WallEntity") that the main camera sees; spotlights and point lights
// look from the light towards the scene.
#include <OGRE/OgrePrerequisites.h>
#include <OGRE/OgreSharedPtr.h>
#include <OGRE/OgreShadowCameraSetupFocused.h>

class CShadowCameraSetup : public Ogre::FocusedShadowCameraSetup {
 public:
  void getShadowCamera(const Ogre::SceneManager* sm, const Ogre::Camera* cam, const Ogre::Viewport* vp,
                       const Ogre::Light* light, Ogre::Camera* texCam, size_t iteration) const override;
  ~CShadowCameraSetup() override = default;

  // The orientation looking along z (the camera's -z axis points along -z
  // as the engine's cameras look down their negative z): up is world Y, or
  // world Z when z is parallel to Y.
  static Ogre::Quaternion orientationAlong(const Ogre::Vector3& z);
};
