/*
 * Sets blur, shadow, mask and attenuation constants on materials as they are rendered, picking
 * them by material name from the settings of one shared listener.
 */
#include "Ogre/Listeners/VLBlurCompositorListener.h"

#include "Ogre/Listeners/VLCompositorListenerSupport.h"

using VLCompositorListenerSupport::nameContains;

VLBlurCompositorListener* VLBlurCompositorListener::sharedBlurCompositorListener() {
  static auto* shared = new VLBlurCompositorListener;
  return shared;
}

void VLBlurCompositorListener::notifyMaterialRender(Ogre::uint32, Ogre::MaterialPtr& material) {
  VLCompositorListenerSupport::notifyWithParameters(material, true, [&](Ogre::GpuProgramParameters& params) {
    const std::string& name = material->getName();
    // Independent tests; a later one overrides the same constant.
    if (nameContains(name, {"ExpandBoxBlurH", "ExpandBoxBlurV", "BoxBlurVariableH", "BoxBlurVariableV", "Motion"}))
      params.setNamedConstant("blurSize", blurEffectWidth_);
    // "ExpandBoxBlurH" contains "BoxBlurH", so it passes both tests and keeps the scaled value:
    // width 3 and scale 2 set 3 first, then 6.
    if (nameContains(name, {"BoxBlurH", "BoxBlurV"})) params.setNamedConstant("blurSize", blurEffectWidth_ * blurScale_);
    if (nameContains(name, {"Mixup"})) {
      params.setNamedConstant("shadowColor", shadowColor_);
      // The mask is applied first, because its result tells the shader whether to use one.
      const bool masked = applyMask(material);
      params.setNamedConstant("useMask", masked ? 1.0f : 0.0f);
    }
    if (nameContains(name, {"SomeFilter"})) {
      params.setNamedConstant("attenuation", attenuation_);
      params.setNamedConstant("blurSize", blurEffectWidth_);
    }
  });
}
