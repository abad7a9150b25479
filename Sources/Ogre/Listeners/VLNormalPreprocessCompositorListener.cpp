/*
 * Feeds the stored blur width, rotation and source image to the material being rendered. The name
 * tests are independent, so a material that matches several gets the values of each.
 */
#include "Ogre/Listeners/VLNormalPreprocessCompositorListener.h"

#include "Ogre/Listeners/VLCompositorListenerSupport.h"

using VLCompositorListenerSupport::nameContains;

VLNormalPreprocessCompositorListener* VLNormalPreprocessCompositorListener::sharedNormalPreprocessCompositorListener() {
  static auto* shared = new VLNormalPreprocessCompositorListener;
  return shared;
}

void VLNormalPreprocessCompositorListener::notifyMaterialRender(Ogre::uint32, Ogre::MaterialPtr& material) {
  VLCompositorListenerSupport::notifyWithParameters(material, true, [&](Ogre::GpuProgramParameters& params) {
    const std::string& name = material->getName();
    if (nameContains(name, {"BoxBlurH", "BoxBlurV"})) params.setNamedConstant("blurSize", blurEffectWidth_);
    // Both kinds of material need the flag, sent as a float, but only the second also takes the
    // image. The texts must match the material names exactly as spelled here.
    if (nameContains(name, {"Convert2Normals", "GrayBrigthness"}))
      params.setNamedConstant("bCreate", createFromHeight_ ? 1.0f : 0.0f);
    if (nameContains(name, {"GrayBrigthness"}))
      VLCompositorListenerSupport::setTextureFile(material, "scene", normalFileName_);
    if (nameContains(name, {"RotateNormals"})) params.setNamedConstant("rotateAngle", rotateAngle_);
  });
}
