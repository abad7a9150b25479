#pragma once
// Steers the "TexturePreprocess" compositor of the material's texture: its
// colouring, and the unpremultiplying with the 2D mask.
#include <OGRE/OgreCompositorInstance.h>
#include <OGRE/OgreVector.h>

#include <string>

#include "Ogre/Listeners/VLCompositorMask.h"

class VLTexturePreprocessCompositorListener : public Ogre::CompositorInstance::Listener, public VLCompositorMask {
 public:
  static constexpr const char* compositorName = "TexturePreprocess";
  static VLTexturePreprocessCompositorListener* sharedTexturePreprocessCompositorListener();

  void notifyMaterialRender(Ogre::uint32 passId, Ogre::MaterialPtr& material) override;

  void setOffsetColor(const Ogre::Vector4& c) { offsetColor_ = c; }
  const Ogre::Vector4& getOffsetColor() const { return offsetColor_; }
  // UTF-8 file name of the texture image.
  void setTextureFileName(const std::string& name) { textureFileName_ = name; }
  const std::string& getTextureFileName() const { return textureFileName_; }
  void setExportMode(float m) { exportMode_ = m; }
  float getExportMode() const { return exportMode_; }
  void setBlurScale(float s) { blurScale_ = s; }
  float getBlurScale() const { return blurScale_; }

 private:
  Ogre::Vector4 offsetColor_{0, 0, 0, 0};
  std::string textureFileName_;
  float exportMode_ = 0;
  float blurScale_ = 1.0f;
};
