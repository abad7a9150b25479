#pragma once
// A 3D text of the unit-test scene drawn with a material unit: the unit's
// begin step on the render texture's viewport, one frame, its end step.
#include <OGRE/OgreTexture.h>

#include <QImage>
#include <string>

#include "Core3/VL3MaterialUnit3D.h"
#include "Ogre/Units/SceneUnitsSupport.h"

namespace vltest {

class MaterialScene {
 public:
  explicit MaterialScene(const std::string& text = "Vella", int size = 256);
  ~MaterialScene();
  MaterialScene(const MaterialScene&) = delete;
  MaterialScene& operator=(const MaterialScene&) = delete;

  // The begin steps of the scene's units and of the material on the viewport.
  void begin();
  void end();
  // begin, one frame, end; the frame read back.
  QImage render();
  // begin and one frame, so the compositors' targets still hold their images.
  void renderFrame();
  // A render target of a compositor on the viewport, read back.
  QImage targetImage(const char* compositor, const char* texture) const;
  Ogre::Viewport* viewport() const { return viewport_; }
  // The engine log written since the scene was made.
  std::string newLogLines() const;

  UnitScene scene;
  VL3MaterialUnit3D material;

 private:
  int size_;
  size_t logStart_;
  Ogre::TexturePtr texture_;
  Ogre::RenderTexture* target_ = nullptr;
  Ogre::Viewport* viewport_ = nullptr;
};

// Two spots in front and a weak directional light from above.
vl::Value frontLights();
// The material of a bundled preset (category/file), with the scene's lights.
void loadPreset(MaterialScene& s, const std::string& templatePath);

}  // namespace vltest
