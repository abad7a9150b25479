// The size of a 3D layer with the engine: the projected object's bounds
// times the layer's 3D scale, so a resize keeps the object's proportions and
// the picture fills the layer; a stored rectangle is fitted with the object
// centred; the camera distance and a new content keep the size on the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Core3/VL3DataProvider3D.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Core3/VL3TextDataSource.h"
#include "Ogre/VL3Renderer3D.h"
#include "Platform/Foundation/Geometry.h"
#include "Support/Test3DLook.h"
#include "Support/TestText.h"

namespace {

std::shared_ptr<VL3Layer> textLayer3D(const std::string& text, vl::Rect bounds) {
  VL3Renderer3D::sharedRenderer3D();
  auto layer = std::make_shared<VL3Layer>();
  layer->init3D();
  layer->setDataSource(VL3TextDataSource::initWithText(vltest::dejaVuText(text, 40)));
  layer->setBounds(bounds);
  vltest::warmLitLook(*layer->styleUnit3D());
  return layer;
}

// The box of the opaque pixels (alpha above 16) of a live render of the
// page, in page coordinates (y up); empty when nothing is drawn.
vl::Rect inkBox(VL3Layer& layer, int width, int height) {
  VLLayerPixels p;
  layer.styleUnit3D()->renderToTextureInRect(vl::Rect(0, 0, width, height), 1, nullptr, nullptr, &p);
  int minX = p.width, minY = p.height, maxX = -1, maxY = -1;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (p.rgba[(size_t(y) * size_t(p.width) + size_t(x)) * 4 + 3] > 16) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
  if (maxX < 0) return {};
  return {double(minX), double(p.height - 1 - maxY), double(maxX - minX + 1), double(maxY - minY + 1)};
}

void expectTight(const vl::Rect& ink, const vl::Rect& box, const char* what) {
  SCOPED_TRACE(what);
  ASSERT_FALSE(ink.isEmpty()) << "nothing drawn";
  EXPECT_NEAR(ink.minX(), box.minX(), 2.5) << vl::stringFromRect(ink) << " in " << vl::stringFromRect(box);
  EXPECT_NEAR(ink.maxX(), box.maxX(), 2.5) << vl::stringFromRect(ink) << " in " << vl::stringFromRect(box);
  EXPECT_NEAR(ink.minY(), box.minY(), 2.5) << vl::stringFromRect(ink) << " in " << vl::stringFromRect(box);
  EXPECT_NEAR(ink.maxY(), box.maxY(), 2.5) << vl::stringFromRect(ink) << " in " << vl::stringFromRect(box);
}

vl::Size projected(VL3Layer& layer) {
  const Ogre::Vector3 b = layer.styleUnit3D()->objectBounds2D().getSize();
  return {b.x, b.y};
}

}  // namespace

TEST(VL3LayerSize3DEngineTest, TheSizeIsTheProjectedObjectTimesItsScaleAndAnUnevenResizeLeavesNoMargins) {
  auto layer = textLayer3D("Vella", {60, 40, 200, 80});
  ASSERT_TRUE(layer->styleUnit3D()->sceneManager()) << "the engine runs";
  // A layer new to 3D fits its object into the rectangle it was given, centred.
  const vl::Rect fitted = layer->bounds();
  EXPECT_TRUE(std::abs(fitted.width() - 200) < 0.01 || std::abs(fitted.height() - 80) < 0.01)
      << vl::stringFromRect(fitted);
  EXPECT_LE(fitted.width(), 200.01);
  EXPECT_LE(fitted.height(), 80.01);
  EXPECT_NEAR(fitted.midX(), 160, 0.01);
  EXPECT_NEAR(fitted.midY(), 80, 0.01);
  const vl::Size object = projected(*layer);
  EXPECT_NEAR(fitted.width(), object.width * layer->size3DScale(), 1e-3);
  EXPECT_NEAR(fitted.height(), object.height * layer->size3DScale(), 1e-3);
  expectTight(inkBox(*layer, 600, 300), fitted, "fitted");

  // An uneven resize: the object keeps its proportions, its diagonal follows.
  layer->setSize({400, 50});
  const vl::Size s = layer->size();
  EXPECT_NEAR(s.width / s.height, object.width / object.height, 1e-3);
  EXPECT_NEAR(std::hypot(s.width, s.height), std::hypot(400, 50), 1e-3);
  EXPECT_NEAR(layer->size3DScale(), std::hypot(400, 50) / std::hypot(object.width, object.height), 1e-6);
  EXPECT_EQ(layer->valueForKey(VL3Layer::Keys::size).sizeValue(), s);
  expectTight(inkBox(*layer, 600, 300), layer->bounds(), "resized");
  // 99999 leaves a dimension alone: the other one alone sets the diagonal.
  layer->setSize({99999, s.height});
  EXPECT_NEAR(layer->size().width, s.width, 1e-6);
}

TEST(VL3LayerSize3DEngineTest, AStoredRectangleIsFittedWithTheObjectCentredAndASavedLayerReadsTheSame) {
  auto made = textLayer3D("Vella", {0, 0, 100, 40});
  vl::Value stored = made->serialize();
  // As layers of earlier builds were stored: a rectangle and the scale 1.
  vl::Dictionary& entries = stored.mutableDictionary();
  entries[key_layerOrigin] = vl::Value(std::string("{10, 20}"));
  entries[key_layerSize] = vl::Value(std::string("{300, 60}"));
  entries[key_size3DScale] = vl::Value(1.0);
  auto read = std::make_shared<VL3Layer>();
  ASSERT_TRUE(read->deserialize(stored));
  vltest::warmLitLook(*read->styleUnit3D());
  const vl::Rect b = read->bounds();
  EXPECT_NEAR(b.midX(), 160, 0.01);
  EXPECT_NEAR(b.midY(), 50, 0.01);
  EXPECT_TRUE(std::abs(b.width() - 300) < 0.01 || std::abs(b.height() - 60) < 0.01) << vl::stringFromRect(b);
  const vl::Size object = projected(*read);
  EXPECT_NEAR(b.width() / b.height(), object.width / object.height, 1e-3) << "no empty margins";
  expectTight(inkBox(*read, 400, 200), b, "read");

  auto again = std::make_shared<VL3Layer>();
  ASSERT_TRUE(again->deserialize(read->serialize()));
  const vl::Rect c = again->bounds();
  EXPECT_NEAR(c.minX(), b.minX(), 1e-3);
  EXPECT_NEAR(c.minY(), b.minY(), 1e-3);
  EXPECT_NEAR(c.width(), b.width(), 1e-3);
  EXPECT_NEAR(c.height(), b.height(), 1e-3);
  EXPECT_NEAR(again->size3DScale(), read->size3DScale(), 1e-5);
}

TEST(VL3LayerSize3DEngineTest, CameraDistanceAndANewContentKeepTheSizeOnThePage) {
  auto layer = textLayer3D("Vella", {60, 40, 200, 80});
  const vl::Size before = layer->size();
  layer->setValueForKey(vl::Value(1.5), VL3Layer::Keys::cameraDistance);
  EXPECT_NEAR(layer->valueForKey(VL3Layer::Keys::cameraDistance).doubleValue(), 1.5, 1e-3);
  const vl::Size closer = layer->size();
  EXPECT_NEAR(std::hypot(closer.width, closer.height), std::hypot(before.width, before.height), 0.01)
      << "the projected object keeps its size through the scale";
  layer->setValueForKey(vl::Value(0.1), VL3Layer::Keys::cameraDistance);
  EXPECT_NEAR(layer->valueForKey(VL3Layer::Keys::cameraDistance).doubleValue(), 0.5, 1e-3) << "at least 0.5";

  // A longer text: the outline's scale takes up the new width.
  const double scale = layer->dataProvider3D()->sourceScale();
  const vl::Size kept = layer->size();
  layer->setDataSource(VL3TextDataSource::initWithText(vltest::dejaVuText("Vella Vella", 40)));
  EXPECT_LT(layer->dataProvider3D()->sourceScale(), 0.7 * scale);
  const vl::Size now = layer->size();
  EXPECT_NEAR(std::hypot(now.width, now.height), std::hypot(kept.width, kept.height), 0.01);
  EXPECT_GT(now.width / now.height, 1.5 * kept.width / kept.height) << "the new text's proportions";
}
