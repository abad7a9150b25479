/*
 * Copies the stored blur width, colour and image name into whichever material the compositor is
 * about to render, chosen by parts of the material's name.
 */
#include "Ogre/Listeners/VLEnvPreprocessCompositorListener.h"

#include "Ogre/Listeners/VLCompositorListenerSupport.h"

using VLCompositorListenerSupport::nameContains;

// Created on first use and never deleted, so the pointer stays valid until the process ends.
VLEnvPreprocessCompositorListener* VLEnvPreprocessCompositorListener::sharedEnvPreprocessCompositorListener() {
  static auto* shared = new VLEnvPreprocessCompositorListener;
  return shared;
}

void VLEnvPreprocessCompositorListener::notifyMaterialRender(Ogre::uint32, Ogre::MaterialPtr& material) {
  VLCompositorListenerSupport::notifyWithParameters(material, true, [&](Ogre::GpuProgramParameters& params) {
    const std::string& name = material->getName();
    if (nameContains(name, {"BoxBlurH", "BoxBlurV"})) params.setNamedConstant("blurSize", blurEffectWidth_);
    if (nameContains(name, {"Colorize"})) {
      // If this constant is missing, the exception also skips the texture step.
      params.setNamedConstant("offsetColor", offsetColor_);
      VLCompositorListenerSupport::setTextureFile(material, "diffuse", textureFileName_);
    }
  });
}
