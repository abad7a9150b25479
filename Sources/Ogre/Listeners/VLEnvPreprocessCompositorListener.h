#pragma once
// Steers the "EnvironmentPreprocess" compositor of the material's
// environment map: its blur and its colouring.
#include <OGRE/OgreCompositorInstance.h>
#include <OGRE/OgreVector.h>

#include <string>

class VLEnvPreprocessCompositorListener : public Ogre::CompositorInstance::Listener {
 public:
  static constexpr const char* compositorName = "EnvironmentPreprocess";
  static VLEnvPreprocessCompositorListener* sharedEnvPreprocessCompositorListener();

  void notifyMaterialRender(Ogre::uint32 passId, Ogre::MaterialPtr& material) override;

  void setBlurEffectWidth(float w) { blurEffectWidth_ = w; }
  float getBlurEffectWidth() const { return blurEffectWidth_; }
  void setOffsetColor(const Ogre::Vector4& c) { offsetColor_ = c; }
  const Ogre::Vector4& getOffsetColor() const { return offsetColor_; }
  // UTF-8 file name of the environment image.
  void setTextureFileName(const std::string& name) { textureFileName_ = name; }
  const std::string& getTextureFileName() const { return textureFileName_; }

 private:
  float blurEffectWidth_ = 0;
  Ogre::Vector4 offsetColor_{0, 0, 0, 0};
  std::string textureFileName_;
};
