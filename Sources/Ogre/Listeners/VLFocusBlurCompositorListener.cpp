/*
 * Hands the stored blur size and focus depth to the material being rendered. The name of the
 * material, not the pass id, decides which constants it gets.
 */
#include "Ogre/Listeners/VLFocusBlurCompositorListener.h"

#include "Ogre/Listeners/VLCompositorListenerSupport.h"

using VLCompositorListenerSupport::nameContains;

VLFocusBlurCompositorListener* VLFocusBlurCompositorListener::sharedFocusBlurCompositorListener() {
  static auto* shared = new VLFocusBlurCompositorListener;
  return shared;
}

void VLFocusBlurCompositorListener::notifyMaterialRender(Ogre::uint32, Ogre::MaterialPtr& material) {
  VLCompositorListenerSupport::notifyWithParameters(material, true, [&](Ogre::GpuProgramParameters& params) {
    const std::string& name = material->getName();
    if (nameContains(name, {"FocusBlur"})) {
      // The scale multiplies the width, so width 4 at scale 0.5 sends 2. The Gaussian materials
      // get the same product.
      params.setNamedConstant("blurSize", blurEffectWidth_ * blurScale_);
      params.setNamedConstant("focusDepth", currentDepth_);
    }
    if (nameContains(name, {"Gaussian"})) params.setNamedConstant("blurSize", blurEffectWidth_ * blurScale_);
  });
}
