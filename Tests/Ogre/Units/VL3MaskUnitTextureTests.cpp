// The 3D mask texture: the mask bitmap uploaded to the engine, re-uploaded
// only after a change, one texture per unit, handed to the compositor
// listener of the render's composition and laid on the page by the layer.
#include <OGRE/OgreCamera.h>
#include <OGRE/OgreCompositorManager.h>
#include <OGRE/OgreHardwarePixelBuffer.h>
#include <OGRE/OgreRenderTexture.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreSceneManager.h>
#include <OGRE/OgreTextureManager.h>
#include <OGRE/OgreViewport.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "Core3/VL3Layer.h"
#include "Core3/VL3MaskUnit.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Ogre/Core/QJOgreLock.h"
#include "Ogre/Core/VL3CoreUtils.h"
#include "Ogre/Listeners/VLBlurCompositorListener.h"
#include "Ogre/Listeners/VLTexturePreprocessCompositorListener.h"
#include "Ogre/VL3Renderer3D.h"

namespace {

// Reads the texture back into a tightly packed RGBA buffer, 4 bytes a pixel with no row padding.
// The PixelBox only wraps the vector's memory, so the blit writes straight into the result, and
// the vector has to be at full size before that. It takes the engine lock itself.
std::vector<uint8_t> texturePixels(const Ogre::TexturePtr& texture) {
  QJOgreLocker lock;
  std::vector<uint8_t> pixels(size_t(texture->getWidth()) * texture->getHeight() * 4);
  Ogre::PixelBox box(texture->getWidth(), texture->getHeight(), 1, Ogre::PF_BYTE_RGBA, pixels.data());
  texture->getBuffer()->blitToMemory(box);
  return pixels;
}

// An exact match with no tolerance. The sizes are compared first, so memcmp never runs past the
// shorter buffer.
bool sameAsBitmap(const std::vector<uint8_t>& pixels, const vl::BitmapImageRep& bitmap) {
  return pixels.size() == bitmap.byteCount() && std::memcmp(pixels.data(), bitmap.bitmapData(), pixels.size()) == 0;
}

// A viewport of its own, with the "ShadowBlur" composition added (off).
struct MaskViewport {
  // A raw pointer: the scene belongs to the Ogre root and is destroyed explicitly in the
  // destructor.
  Ogre::SceneManager* scene = nullptr;
  Ogre::TexturePtr texture;
  Ogre::Viewport* viewport = nullptr;

  MaskViewport() {
    // The result is dropped: the call is made for its effect, before the Ogre singletons below are
    // used.
    VL3Renderer3D::sharedRenderer3D();
    QJOgreLocker lock;
    // Ogre refuses a second scene manager or texture under a name in use, so both names carry a
    // fresh id. The camera can keep a fixed name because it only has to be unique within its own
    // scene.
    const std::string id = VL3CoreUtils::stringWithUUID();
    scene = Ogre::Root::getSingleton().createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME,
                                                          "MaskScene_" + id);
    Ogre::Camera* camera = scene->createCamera("MaskCamera");
    // TU_RENDERTARGET is what lets the buffer hand out a render target for the viewport below.
    texture = Ogre::TextureManager::getSingleton().createManual(
        "MaskTarget_" + id, Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D, 64, 64, 0, Ogre::PF_BYTE_RGBA, Ogre::TU_RENDERTARGET);
    viewport = texture->getBuffer()->getRenderTarget()->addViewport(camera);
    Ogre::CompositorManager::getSingleton().addCompositor(viewport, VLBlurCompositorListener::compositorName);
  }
  // Takes things down against their dependencies: the compositor chain refers to the viewport, and
  // the viewport to a camera owned by the scene, so the scene goes last.
  ~MaskViewport() {
    QJOgreLocker lock;
    Ogre::CompositorManager::getSingleton().removeCompositorChain(viewport);
    texture->getBuffer()->getRenderTarget()->removeAllViewports();
    Ogre::TextureManager::getSingleton().remove(texture);
    // The manager has given up its reference, but this member still holds one. Members are
    // destroyed only after the body ends and the lock is released, so it is let go here, under the
    // lock.
    texture.reset();
    Ogre::Root::getSingleton().destroySceneManager(scene);
  }
  // applyPass is given the viewport but no flag for the blur, so this switch is how a test case
  // chooses the receiving listener.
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
  // Ogre counts the levels besides the full-size image, so 0 means there is just the one.
  EXPECT_EQ(texture->getNumMipmaps(), 0u);
  EXPECT_EQ(texture->getName().rfind(VL3MaskUnit::kTextureName, 0), 0u);
  // Kept as a copy for the comparison after the inversion, which overwrites the same texture.
  const std::vector<uint8_t> plain = texturePixels(texture);
  ASSERT_TRUE(sameAsBitmap(plain, *unit.textureBitmap()));
  // The mask picture is in it: not one flat colour.
  EXPECT_NE(std::memcmp(plain.data(), plain.data() + plain.size() / 2 + 4 * 37, 4 * 64), 0);
  EXPECT_EQ(unit.textureUploads(), 1);

  // Nothing has changed since the first call, so the same texture comes back and the upload count
  // stays at 1.
  EXPECT_EQ(unit.ogreTexture(), texture);
  EXPECT_EQ(unit.textureUploads(), 1);

  // The change leads to an upload at the next ogreTexture call, into the existing texture: the
  // pointer stays equal while the count goes to 2.
  unit.setIsInverse(true);
  EXPECT_EQ(unit.ogreTexture(), texture);
  EXPECT_EQ(unit.textureUploads(), 2);
  // The three offsets sampled below are multiples of 4, so each one is the red byte of a pixel. A
  // red of 40 has to come back as 213 to 217.
  const std::vector<uint8_t> inverse = texturePixels(texture);
  EXPECT_TRUE(sameAsBitmap(inverse, *unit.textureBitmap()));
  // Inverted: a dark pixel of the mask is light now.
  for (size_t i : {size_t(0), plain.size() / 2, plain.size() - 4}) EXPECT_NEAR(int(inverse[i]), 255 - plain[i], 2) << i;
}

TEST(VL3MaskUnitTexture, EachUnitHasItsOwnTextureReleasedWithIt) {
  VL3Renderer3D::sharedRenderer3D();
  // Declared outside the block because the name is all that is left to ask the manager with once
  // the units are gone.
  std::string firstName;
  {
    VL3MaskUnit a, b;
    a.setDataRef("Masks/Mask01.jpg");
    b.setDataRef("Masks/Mask02.jpg");
    // These pointers die with the block too, but the manager holds a reference of its own, so the
    // lookup at the end fails only if the texture was really removed from it.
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

  // With the mask on, the shadow blur decides the receiver: the blur listener if it is enabled,
  // otherwise the preprocess listener. With the mask off, neither gets it.
  const struct {
    bool mask, shadowBlur, toBlur, toPreprocess;
  } cases[] = {
      {true, true, true, false}, {true, false, false, true}, {false, true, false, false}, {false, false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mask ? "mask" : "no mask") + (c.shadowBlur ? ", shadow blur" : ""));
    // Both hold something before: what the unit does not hand over is cleared.
    blur->setMask(stale);
    preprocess->setMask(stale);
    // Set before maskPass is called, so that the pass is built from this case's setting.
    unit.setIsMask(c.mask);
    target.setShadowBlur(c.shadowBlur);
    VLEffectPass pass = unit.maskPass();
    // No layer takes part in this test, so the layer's origin and size are added to the pass by
    // hand.
    pass.inputs.push_back({VLEffectKeys::kOrigin, vl::Point{30, 20}});
    pass.inputs.push_back({VLEffectKeys::kSize, vl::Size{100, 60}});
    unit.applyPass(&pass, target.viewport);
    EXPECT_EQ(bool(blur->getMask()), c.toBlur);
    EXPECT_EQ(bool(preprocess->getMask()), c.toPreprocess);
    // The cast gives both branches a common type, as the two listener pointers do not convert to
    // each other. When neither should receive the mask, the value is not used.
    VLCompositorMask* receiver = c.toBlur ? static_cast<VLCompositorMask*>(blur) : preprocess;
    if (c.toBlur || c.toPreprocess) {
      EXPECT_EQ(receiver->getMask(), unit.ogreTexture());
      ASSERT_GT(unit.pictureSize().width, 0) << "the picture's size is known once painted";
      // The expected matrix comes from the same function on the same pass, so this checks the
      // handing over; the next test checks the placement itself against the 2D tiling.
      const std::optional<Ogre::Matrix4> placement = VL3MaskUnit::pagePlacement(pass, unit.pictureSize());
      ASSERT_TRUE(placement);
      EXPECT_EQ(receiver->maskPlacement(), *placement);
    }
    // Without a pass neither keeps one.
    unit.applyPass(nullptr, target.viewport);
    EXPECT_FALSE(blur->getMask());
    EXPECT_FALSE(preprocess->getMask());
  }
  // The listeners are shared and outlive this test, so no mask may stay behind in them.
  blur->setMask(Ogre::TexturePtr());
  preprocess->setMask(Ogre::TexturePtr());
}

// The mask's page placement of a 3D layer's chain lies on the layer as the
// 2D mask lies on its drawing rectangle, and follows the layer when it moves,
// turns or is mirrored: a point of the layer keeps its place in the mask.
TEST(VL3MaskUnitTexture, TheMaskLiesOnTheLayerAndFollowsItsPlacement) {
  VL3Renderer3D::sharedRenderer3D();
  // Not square, so that mixing up width and height would show in the results.
  const vl::Size picture{64, 48};
  // Builds a fresh layer with the same settings on every call, so a case's edit is the only
  // difference from the base layer.
  auto make = [] {
    auto layer = std::make_shared<VL3Layer>();
    layer->init3D();
    layer->setOriginPoint({30, 20});
    layer->setSize({100, 60});
    VL3MaskUnit& mask = *layer->styleUnit3D()->maskUnit();
    mask.setTextureScale(0.75);
    mask.setPhase({6, -4});
    mask.setTextureAngle(30);
    mask.setIsMask(true);
    return layer;
  };
  // Uses EXPECT because ASSERT returns without a value, which a lambda with a result does not
  // allow. A missing placement is reported and becomes the zero matrix.
  auto placement = [&](const VL3Layer& layer) {
    // The pass pointer is looked up in this chain, so the chain is kept as a local until the
    // placement is computed.
    const VLEffectChain chain = layer.styleUnit3D()->effectChainForLayer(&layer);
    const VLEffectPass* pass = chain.pass(VLEffectPassKind::Mask);
    EXPECT_TRUE(pass && pass->on && pass->inContent);
    std::optional<Ogre::Matrix4> m = pass ? VL3MaskUnit::pagePlacement(*pass, picture) : std::nullopt;
    EXPECT_TRUE(m);
    return m.value_or(Ogre::Matrix4::ZERO);
  };
  // Takes the point in the plane z = 0. Ogre multiplies a Vector3 as a position, so the matrix's
  // translation counts.
  const auto at = [](const Ogre::Matrix4& m, vl::Point p) {
    const Ogre::Vector3 v = m * Ogre::Vector3(float(p.x), float(p.y), 0);
    return vl::Point{v.x, v.y};
  };
  const std::shared_ptr<VL3Layer> base = make();
  const Ogre::Matrix4 before = placement(*base);
  const vl::Rect r = base->bounds();
  const vl::Point c{r.midX(), r.midY()};

  // A pixel of the picture (y up) tiled as in 2D falls on its texture coordinates.
  VL3MaskUnit& unit = *base->styleUnit3D()->maskUnit();
  // Tiling leads from picture pixels to the page and the placement from the page to texture
  // coordinates, so one after the other must give the pixel's share of the picture. Pixel (10, 40)
  // of 64 x 48 gives u = 0.156 and v = 1 - 40 / 48 = 0.167; v is flipped because it runs
  // downwards.
  const vl::AffineTransform tile =
      VL3MaskUnit::tiling(unit.textureScale(), unit.phase(), unit.textureAngle(), r.origin, c, 1);
  for (const vl::Point q : {vl::Point{0, 0}, vl::Point{10, 40}, vl::Point{63, 5}}) {
    const vl::Point uv = at(before, tile.transformPoint(q));
    EXPECT_NEAR(uv.x, q.x / picture.width, 1e-4);
    EXPECT_NEAR(uv.y, 1 - q.y / picture.height, 1e-4);
  }

  // The same 35 degrees as in the "turned" case, in radians; the two have to change together.
  const double a = 35 * M_PI / 180;
  const struct {
    const char* what;
    // A std::function because some of the lambdas capture the centre or the angle, which a plain
    // function pointer cannot hold.
    std::function<void(VL3Layer&)> edit;
    // Where a point of the layer lies after the edit.
    std::function<vl::Point(vl::Point)> moved;
  } cases[] = {
      {"moved", [](VL3Layer& l) { l.setOriginPoint({50, -10}); }, [](vl::Point p) { return vl::Point{p.x + 20, p.y - 30}; }},
      {"turned", [](VL3Layer& l) { l.setAngle(35); },
       [&](vl::Point p) {
         // The render turns the object clockwise by the angle.
         const double dx = p.x - c.x, dy = p.y - c.y;
         // With y up, a point 10 to the right of the centre lands 8.19 to the right and 5.74 below
         // it.
         return vl::Point{c.x + std::cos(a) * dx + std::sin(a) * dy, c.y - std::sin(a) * dx + std::cos(a) * dy};
       }},
      {"mirrored", [](VL3Layer& l) { l.setFlipX(true); }, [&](vl::Point p) { return vl::Point{2 * c.x - p.x, p.y}; }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const std::shared_ptr<VL3Layer> layer = make();
    k.edit(*layer);
    const Ogre::Matrix4 after = placement(*layer);
    for (const vl::Point p : {vl::Point{40, 30}, vl::Point{120, 70}, vl::Point{75, 44}}) {
      // The edited layer is sampled where the point has gone, the base layer where it was; equal
      // coordinates mean the mask went along. With c.x = 80, mirroring takes x = 40 to 120.
      const vl::Point was = at(before, p), is = at(after, k.moved(p));
      EXPECT_NEAR(is.x, was.x, 1e-4) << p.x << ", " << p.y;
      EXPECT_NEAR(is.y, was.y, 1e-4) << p.x << ", " << p.y;
    }
  }
}

}  // namespace
