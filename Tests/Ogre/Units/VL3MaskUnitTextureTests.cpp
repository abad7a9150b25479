// The 3D mask texture: the mask bitmap uploaded to the engine, re-uploaded
// only after a change, one texture per unit, and handed to the compositor
// listener of the render's composition.
#include <OGRE/OgreCamera.h>
#include <OGRE/OgreCompositorManager.h>
#include <OGRE/OgreHardwarePixelBuffer.h>
#include <OGRE/OgreRenderTexture.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreSceneManager.h>
#include <OGRE/OgreTextureManager.h>
#include <OGRE/OgreViewport.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Core3/VL3MaskUnit.h"
#include "Ogre/Core/QJOgreLock.h"
#include "Ogre/Core/VL3CoreUtils.h"
#include "Ogre/Listeners/VLBlurCompositorListener.h"
#include "Ogre/Listeners/VLTexturePreprocessCompositorListener.h"
#include "Ogre/VL3Renderer3D.h"

namespace {

std::vector<uint8_t> texturePixels(const Ogre::TexturePtr& texture) {
  QJOgreLocker lock;
  std::vector<uint8_t> pixels(size_t(texture->getWidth()) * texture->getHeight() * 4);
  Ogre::PixelBox box(texture->getWidth(), texture->getHeight(), 1, Ogre::PF_BYTE_RGBA, pixels.data());
  texture->getBuffer()->blitToMemory(box);
  return pixels;
}

bool sameAsBitmap(const std::vector<uint8_t>& pixels, const vl::BitmapImageRep& bitmap) {
  return pixels.size() == bitmap.byteCount() && std::memcmp(pixels.data(), bitmap.bitmapData(), pixels.size()) == 0;
}

// A viewport of its own, with the "ShadowBlur" composition added (off).
struct MaskViewport {
  Ogre::SceneManager* scene = nullptr;
  Ogre::TexturePtr texture;
  Ogre::Viewport* viewport = nullptr;

  MaskViewport() {
    VL3Renderer3D::sharedRenderer3D();
    QJOgreLocker lock;
    const std::string id = VL3CoreUtils::stringWithUUID();
    scene = Ogre::Root::getSingleton().createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME,
                                                          "MaskScene_" + id);
    Ogre::Camera* camera = scene->createCamera("MaskCamera");
    texture = Ogre::TextureManager::getSingleton().createManual(
        "MaskTarget_" + id, Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D, 64, 64, 0, Ogre::PF_BYTE_RGBA, Ogre::TU_RENDERTARGET);
    viewport = texture->getBuffer()->getRenderTarget()->addViewport(camera);
    Ogre::CompositorManager::getSingleton().addCompositor(viewport, VLBlurCompositorListener::compositorName);
  }
  ~MaskViewport() {
    QJOgreLocker lock;
    Ogre::CompositorManager::getSingleton().removeCompositorChain(viewport);
    texture->getBuffer()->getRenderTarget()->removeAllViewports();
    Ogre::TextureManager::getSingleton().remove(texture);
    texture.reset();
    Ogre::Root::getSingleton().destroySceneManager(scene);
  }
  void setShadowBlur(bool on) {
    QJOgreLocker lock;
    Ogre::CompositorManager::getSingleton().setCompositorEnabled(viewport, VLBlurCompositorListener::compositorName,
                                                                 on);
  }
};

TEST(VL3MaskUnitTexture, UploadsTheMaskBitmapAndAgainOnlyAfterAChange) {
  VL3Renderer3D::sharedRenderer3D();
  VL3MaskUnit unit;
  unit.setDataRef("Masks/Mask03.jpg");
  const Ogre::TexturePtr texture = unit.ogreTexture();
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->getWidth(), 1024u);
  EXPECT_EQ(texture->getHeight(), 1024u);
  EXPECT_EQ(texture->getNumMipmaps(), 0u);
  EXPECT_EQ(texture->getName().rfind(VL3MaskUnit::kTextureName, 0), 0u);
  const std::vector<uint8_t> plain = texturePixels(texture);
  ASSERT_TRUE(sameAsBitmap(plain, *unit.textureBitmap()));
  // The mask picture is in it: not one flat colour.
  EXPECT_NE(std::memcmp(plain.data(), plain.data() + plain.size() / 2 + 4 * 37, 4 * 64), 0);
  EXPECT_EQ(unit.textureUploads(), 1);

  EXPECT_EQ(unit.ogreTexture(), texture);
  EXPECT_EQ(unit.textureUploads(), 1);

  unit.setIsInverse(true);
  EXPECT_EQ(unit.ogreTexture(), texture);
  EXPECT_EQ(unit.textureUploads(), 2);
  const std::vector<uint8_t> inverse = texturePixels(texture);
  EXPECT_TRUE(sameAsBitmap(inverse, *unit.textureBitmap()));
  // Inverted: a dark pixel of the mask is light now.
  for (size_t i : {size_t(0), plain.size() / 2, plain.size() - 4}) EXPECT_NEAR(int(inverse[i]), 255 - plain[i], 2) << i;
}

TEST(VL3MaskUnitTexture, EachUnitHasItsOwnTextureReleasedWithIt) {
  VL3Renderer3D::sharedRenderer3D();
  std::string firstName;
  {
    VL3MaskUnit a, b;
    a.setDataRef("Masks/Mask01.jpg");
    b.setDataRef("Masks/Mask02.jpg");
    const Ogre::TexturePtr ta = a.ogreTexture(), tb = b.ogreTexture();
    ASSERT_TRUE(ta && tb);
    EXPECT_NE(ta->getName(), tb->getName());
    EXPECT_TRUE(sameAsBitmap(texturePixels(ta), *a.textureBitmap()));
    EXPECT_TRUE(sameAsBitmap(texturePixels(tb), *b.textureBitmap()));
    firstName = ta->getName();
  }
  QJOgreLocker lock;
  EXPECT_FALSE(Ogre::TextureManager::getSingleton().resourceExists(firstName, Ogre::RGN_DEFAULT));
}

TEST(VL3MaskUnitTexture, HandsTheMaskToTheListenerOfTheComposition) {
  MaskViewport target;
  auto* blur = VLBlurCompositorListener::sharedBlurCompositorListener();
  auto* preprocess = VLTexturePreprocessCompositorListener::sharedTexturePreprocessCompositorListener();
  VL3MaskUnit unit;
  unit.setDataRef("Masks/Mask05.jpg");
  unit.setTextureScale(0.75);
  unit.setPhase({12, -4});
  unit.setTextureAngle(90);
  const Ogre::TexturePtr stale = unit.ogreTexture();

  const struct {
    bool mask, shadowBlur, toBlur, toPreprocess;
  } cases[] = {
      {true, true, true, false}, {true, false, false, true}, {false, true, false, false}, {false, false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mask ? "mask" : "no mask") + (c.shadowBlur ? ", shadow blur" : ""));
    // Both hold something before: what the unit does not hand over is cleared.
    blur->setMask(stale);
    preprocess->setMask(stale);
    unit.setIsMask(c.mask);
    target.setShadowBlur(c.shadowBlur);
    unit.beginUpdateViewport(target.viewport, target.scene);
    EXPECT_EQ(bool(blur->getMask()), c.toBlur);
    EXPECT_EQ(bool(preprocess->getMask()), c.toPreprocess);
    VLCompositorMask* receiver = c.toBlur ? static_cast<VLCompositorMask*>(blur) : preprocess;
    if (c.toBlur || c.toPreprocess) {
      EXPECT_EQ(receiver->getMask(), unit.ogreTexture());
      // The stored values: no effect scale factor; degrees / 180 x 3.14.
      EXPECT_FLOAT_EQ(receiver->maskScale(), float(unit.storedTextureScale()));
      EXPECT_FLOAT_EQ(receiver->maskPan().x, 12.f);
      EXPECT_FLOAT_EQ(receiver->maskPan().y, -4.f);
      EXPECT_FLOAT_EQ(receiver->maskAngle(), 1.57f);
    }
  }
  blur->setMask(Ogre::TexturePtr());
  preprocess->setMask(Ogre::TexturePtr());
}

}  // namespace
