/*
 * Hands the stored glow settings to the shader as named constants, chosen by the name of the
 * material being rendered. One shared listener holds the settings, so a change applies from the
 * next notification on.
 */
#include "Ogre/Listeners/GlowCompositorListener.h"

#include "Ogre/Listeners/VLCompositorListenerSupport.h"

using VLCompositorListenerSupport::nameContains;

GlowCompositorListener* GlowCompositorListener::sharedGlowCompositorListener() {
  static auto* shared = new GlowCompositorListener;
  return shared;
}

void GlowCompositorListener::notifyMaterialRender(Ogre::uint32, Ogre::MaterialPtr& material) {
  VLCompositorListenerSupport::notifyWithParameters(material, false, [&](Ogre::GpuProgramParameters& params) {
    const std::string& name = material->getName();
    // The first matching row only.
    if (nameContains(name, {"GlowCompositorMat/MaskFrag"})) {
      params.setNamedConstant("brightness", 1.0f - glowEffectBrightness_);
    } else if (nameContains(name, {"GlowCompositorMat/GlowEfectX", "GlowCompositorMat/GlowEfectY"})) {
      params.setNamedConstant("glowRadius", glowEffectWidth_);
    } else if (nameContains(name, {"BoxBlurH", "BoxBlurV"})) {
      // blurScale_ starts at 0, so the blur size is 0 until a scale is set.
      params.setNamedConstant("blurSize", glowEffectWidth_ * blurScale_);
    } else if (nameContains(name, {"GlowCompositorMat/Glow"})) {
      // "GlowCompositorMat/Glow" also begins both GlowEfect names, so this test has to come after
      // theirs. A width of 14 gives a blur size of 0.5.
      params.setNamedConstant("blurSize", static_cast<float>((static_cast<double>(glowEffectWidth_) - 4.0) / 20.0));
      params.setNamedConstant("glowBrightness", glowEffectBrightness_);
    }
  });
}
