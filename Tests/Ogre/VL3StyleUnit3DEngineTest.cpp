// The 3D style with the engine: its private scene, the projected bounds of
// the object and the camera distance, the pick through the layer's
// placement, and a 3D text layer that renders the same after its document
// is saved and reopened.
#include <gtest/gtest.h>

#include <OGRE/OgreRoot.h>
#include <OGRE/OgreSceneManager.h>

#include "Core3/VL3CameraUnit3D.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3GlowUnit3D.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShadowUnit3D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Core3/VL3TextDataSource.h"
#include "Ogre/Core/QJOgreLock.h"
#include "Ogre/VL3Renderer3D.h"
#include "Platform/Foundation/PropertyList.h"
#include "Support/Test3DLook.h"
#include "Support/TestText.h"

namespace {

std::shared_ptr<VL3Layer> textLayer3D(vl::Rect bounds) {
  VL3Renderer3D::sharedRenderer3D();
  auto layer = std::make_shared<VL3Layer>();
  layer->init3D();
  layer->setDataSource(VL3TextDataSource::initWithText(vltest::dejaVuText("Vella", 40)));
  layer->setBounds(bounds);
  vltest::warmLitLook(*layer->styleUnit3D());
  return layer;
}

VLLayerPixels renderPage(VL3Layer& layer, int width, int height) {
  VLLayerPixels pixels;
  layer.styleUnit3D()->renderToTextureInRect(vl::Rect(0, 0, width, height), 1, nullptr, nullptr, &pixels);
  return pixels;
}

// Opaque pixels (alpha above 16) inside the rectangle of a width x height
// picture (page coordinates, y up).
int opaqueIn(const VLLayerPixels& p, const vl::Rect& r) {
  int n = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const double px = x + 0.5, py = p.height - y - 0.5;
      if (px < r.minX() || px > r.maxX() || py < r.minY() || py > r.maxY()) continue;
      if (p.rgba[(size_t(y) * size_t(p.width) + size_t(x)) * 4 + 3] > 16) ++n;
    }
  return n;
}

}  // namespace

TEST(VL3StyleUnit3DEngineTest, PrivateSceneAndTheObjectPlacedInItsLayer) {
  auto layer = textLayer3D({60, 40, 200, 80});
  VL3StyleUnit3D& style = *layer->styleUnit3D();
  ASSERT_TRUE(style.sceneManager());
  EXPECT_EQ(style.sceneManager()->getName().rfind(VL3StyleUnit3D::kScenePrefix, 0), 0u);
  EXPECT_EQ(style.sceneManager()->getTypeName(), VL3StyleUnit3D::kSceneManagerType);
  EXPECT_TRUE(style.pickHelper());
  auto other = textLayer3D({0, 0, 10, 10});
  EXPECT_NE(other->styleUnit3D()->sceneManager()->getName(), style.sceneManager()->getName());

  const VLLayerPixels pixels = renderPage(*layer, 400, 300);
  ASSERT_FALSE(pixels.isEmpty());
  EXPECT_EQ(style.renderCount(), 1);
  const int inside = opaqueIn(pixels, layer->bounds());
  EXPECT_GT(inside, 2000) << "the text covers its layer";
  EXPECT_EQ(opaqueIn(pixels, {0, 0, 400, 300}), inside) << "and nothing outside it";
  // Its projected bounds fill the layer's width or height.
  const Ogre::AxisAlignedBox bounds = layer->center3DBounds();
  ASSERT_TRUE(bounds.isFinite());
  const Ogre::Vector3 size = bounds.getSize();
  EXPECT_TRUE(std::abs(size.x - 200) < 0.5 || std::abs(size.y - 80) < 0.5) << size.x << " x " << size.y;
  EXPECT_LE(size.x, 200.5);
  EXPECT_LE(size.y, 80.5);

  // The pick hits the middle stroke of the "l" and misses the empty corner.
  const vl::Rect visible(0, 0, 400, 300);
  int hits = 0;
  for (double x = 60; x < 260; x += 4)
    if (layer->pickLayer({x, 80}, visible)) ++hits;
  EXPECT_GT(hits, 5) << "across the text's middle";
  EXPECT_FALSE(layer->pickLayer({62, 118}, visible));
  EXPECT_FALSE(layer->pickLayer({350, 250}, visible));
  auto flat = std::make_shared<VL3Layer>();
  flat->init2D();
  EXPECT_FALSE(flat->pickLayer({1, 1}, visible)) << "a 2D layer is never picked in 3D";
}

TEST(VL3StyleUnit3DEngineTest, CameraDistanceAndTheObjectBehindTheCamera) {
  auto layer = textLayer3D({0, 0, 200, 80});
  VL3StyleUnit3D& style = *layer->styleUnit3D();
  renderPage(*layer, 300, 200);
  style.setCameraDistance(2);
  EXPECT_FALSE(style.cameraUnit()->parallelProjection());
  EXPECT_NEAR(style.cameraDistance(), 2, 1e-3);
  const Ogre::Vector3 placed = style.cameraUnit()->position();
  style.setCameraDistance(10.5f);
  EXPECT_TRUE(style.cameraUnit()->parallelProjection());
  EXPECT_EQ(style.cameraUnit()->position(), placed) << "parallel projection leaves the camera where it is";
  EXPECT_FLOAT_EQ(style.cameraDistance(), 11);
  style.setCameraDistance(3);
  EXPECT_FALSE(style.cameraUnit()->parallelProjection());
  EXPECT_NEAR(style.cameraDistance(), 3, 1e-3);

  EXPECT_TRUE(style.objectBounds2D().isFinite());
  // Turned away from the object: nothing projects.
  style.cameraUnit()->setOrientation(Ogre::Quaternion(Ogre::Degree(180), Ogre::Vector3::UNIT_Y));
  EXPECT_TRUE(style.objectBounds2D().isNull());
}

TEST(VL3StyleUnit3DEngineTest, SavedAndReopenedLayerHasAnEqualDictionaryAndPicture) {
  VL3Document document;
  auto layer = textLayer3D({50, 60, 220, 90});
  layer->styleUnit3D()->shadowUnit()->setShowShadow(true);
  layer->styleUnit3D()->glowUnit()->setShowGlowEffect(true);
  layer->setAngle(12);
  document.addLayer(layer);
  const VLLayerPixels before = renderPage(*layer, 320, 240);
  ASSERT_FALSE(before.isEmpty());
  const std::optional<vl::Data> data = document.documentData();
  ASSERT_TRUE(data);

  VL3Document reopened;
  ASSERT_TRUE(reopened.loadDocumentData(vl::PropertyList::read(*data)));
  ASSERT_EQ(reopened.layers().size(), 1u);
  const std::shared_ptr<VL3Layer>& read = reopened.layers().front();
  ASSERT_TRUE(read->is3D() && read->styleUnit3D());
  EXPECT_EQ(read->serialize(), layer->serialize());
  EXPECT_TRUE(read->styleUnit3D()->isShadow());
  EXPECT_TRUE(read->styleUnit3D()->isGlowAvailable());
  const VLLayerPixels after = renderPage(*read, 320, 240);
  ASSERT_EQ(after.rgba.size(), before.rgba.size());
  size_t differing = 0;
  for (size_t i = 0; i < before.rgba.size(); ++i)
    if (std::abs(int(before.rgba[i]) - int(after.rgba[i])) > 2) ++differing;
  EXPECT_LE(differing, before.rgba.size() / 1000) << "the reopened layer renders the same picture";
  EXPECT_EQ(vl::PropertyList::read(*reopened.documentData()), vl::PropertyList::read(*data));
}
