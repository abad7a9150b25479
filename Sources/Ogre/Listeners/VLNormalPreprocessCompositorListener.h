#pragma once
// Steers the "NormalPreprocess" compositor of the material's normal map:
// creation from a height image, its blur and its rotation.
#include <OGRE/OgreCompositorInstance.h>

#include <string>

class VLNormalPreprocessCompositorListener : public Ogre::CompositorInstance::Listener {
 public:
  static constexpr const char* compositorName = "NormalPreprocess";
  static VLNormalPreprocessCompositorListener* sharedNormalPreprocessCompositorListener();

  void notifyMaterialRender(Ogre::uint32 passId, Ogre::MaterialPtr& material) override;

  void setBlurEffectWidth(float w) { blurEffectWidth_ = w; }
  float getBlurEffectWidth() const { return blurEffectWidth_; }
  void setRotateAngle(float a) { rotateAngle_ = a; }
  float getRotateAngle() const { return rotateAngle_; }
  // UTF-8 file name of the normal (or height) image; `createFromHeight`
  // makes the compositor derive normals from the image's brightness.
  void setNormalFileName(const std::string& name, bool createFromHeight) {
    normalFileName_ = name;
    createFromHeight_ = createFromHeight;
  }
  const std::string& getNormalFileName() const { return normalFileName_; }
  bool isCreateFromHeight() const { return createFromHeight_; }

 private:
  bool createFromHeight_ = false;
  float blurEffectWidth_ = 0;
  float rotateAngle_ = 0;
  std::string normalFileName_;
};
