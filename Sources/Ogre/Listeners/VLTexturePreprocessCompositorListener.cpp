/*
 * Sends the colour and image to the colouring material, and the mask to the unpremultiplying one.
 * Other materials are left unchanged.
 */
#include "Ogre/Listeners/VLTexturePreprocessCompositorListener.h"

#include "Ogre/Listeners/VLCompositorListenerSupport.h"

using VLCompositorListenerSupport::nameContains;

VLTexturePreprocessCompositorListener* VLTexturePreprocessCompositorListener::sharedTexturePreprocessCompositorListener() {
  static auto* shared = new VLTexturePreprocessCompositorListener;
  return shared;
}

void VLTexturePreprocessCompositorListener::notifyMaterialRender(Ogre::uint32, Ogre::MaterialPtr& material) {
  VLCompositorListenerSupport::notifyWithParameters(material, true, [&](Ogre::GpuProgramParameters& params) {
    const std::string& name = material->getName();
    // The first matching row only.
    if (nameContains(name, {"Colorize"})) {
      params.setNamedConstant("offsetColor", offsetColor_);
      VLCompositorListenerSupport::setTextureFile(material, "diffuse", textureFileName_);
    } else if (nameContains(name, {"Unpremultiply"})) {
      const bool masked = applyMask(material);
      // The flag follows what applyMask really did, so it is 1 only when a mask sits in the unit.
      // Sending 0 explicitly clears a 1 left from an earlier render.
      params.setNamedConstant("useMask", masked ? 1.0f : 0.0f);
    }
  });
}
