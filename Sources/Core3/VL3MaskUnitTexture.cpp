// The 3D side of the mask unit: its engine texture and the hand-over to the
// compositor listeners of a 3D render.
#include <OGRE/OgreCompositorChain.h>
#include <OGRE/OgreCompositorInstance.h>
#include <OGRE/OgreCompositorManager.h>
#include <OGRE/OgreHardwarePixelBuffer.h>
#include <OGRE/OgreTextureManager.h>
#include <OGRE/OgreViewport.h>

#include "Core3/VL3MaskUnit.h"
#include "Ogre/Core/QJOgreLock.h"
#include "Ogre/Core/VL3CoreUtils.h"
#include "Ogre/Listeners/VLBlurCompositorListener.h"
#include "Ogre/Listeners/VLTexturePreprocessCompositorListener.h"
#include "Platform/Foundation/Log.h"

VL3MaskUnit::~VL3MaskUnit() {
  if (!ogreTexture_) return;
  QJOgreLocker lock;
  if (Ogre::TextureManager* textures = Ogre::TextureManager::getSingletonPtr()) textures->remove(ogreTexture_);
  ogreTexture_.reset();
}

Ogre::TexturePtr VL3MaskUnit::ogreTexture() {
  Ogre::TextureManager* textures = Ogre::TextureManager::getSingletonPtr();
  if (!textures) return ogreTexture_;
  const std::shared_ptr<vl::BitmapImageRep> bitmap = textureBitmap();
  if (ogreTexture_ && uploadedGeneration_ == bitmapGeneration_) return ogreTexture_;
  QJOgreLocker lock;
  try {
    if (!ogreTexture_)
      ogreTexture_ = textures->createManual(std::string(kTextureName) + "_" + VL3CoreUtils::stringWithUUID(),
                                            Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D, kTextureSize, kTextureSize, 1, 0,
                                            Ogre::PF_BYTE_RGBA, Ogre::TU_DEFAULT, nullptr, false, 0, "");
    const Ogre::PixelBox box(kTextureSize, kTextureSize, 1, Ogre::PF_BYTE_RGBA, bitmap->bitmapData());
    ogreTexture_->getBuffer()->blitFromMemory(box);
    uploadedGeneration_ = bitmapGeneration_;
    ++textureUploads_;
  } catch (const Ogre::Exception& e) {
    QJLogOgreException(e);
  }
  return ogreTexture_;
}

void VL3MaskUnit::beginUpdateViewport(Ogre::Viewport* viewport, Ogre::SceneManager*) {
  QJOgreLocker lock;
  auto* blur = VLBlurCompositorListener::sharedBlurCompositorListener();
  auto* preprocess = VLTexturePreprocessCompositorListener::sharedTexturePreprocessCompositorListener();
  const Ogre::TexturePtr none;
  if (!isMask_) {
    blur->setMask(none);
    preprocess->setMask(none);
    return;
  }
  bool shadowBlur = false;
  Ogre::CompositorManager& compositors = Ogre::CompositorManager::getSingleton();
  if (viewport && compositors.hasCompositorChain(viewport))
    if (Ogre::CompositorChain* chain = compositors.getCompositorChain(viewport))
      if (Ogre::CompositorInstance* instance = chain->getCompositor(VLBlurCompositorListener::compositorName))
        shadowBlur = instance->getEnabled();
  VLCompositorMask* receiver = shadowBlur ? static_cast<VLCompositorMask*>(blur) : preprocess;
  (shadowBlur ? static_cast<VLCompositorMask*>(preprocess) : blur)->setMask(none);
  receiver->setMask(ogreTexture());
  receiver->setMaskScale(static_cast<float>(textureScale_));
  receiver->setMaskPan(Ogre::Vector2(static_cast<float>(phase_.x), static_cast<float>(phase_.y)));
  receiver->setMaskAngle(static_cast<float>(textureAngle_ / 180 * 3.14));
}
