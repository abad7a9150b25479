/*
 * Checks the x and y positions a document offers for snapping, and the bounding rectangles it
 * computes for groups of layers, against values worked out by hand. Snap values come from the page
 * and from visible layers outside the moving set, so those tests first fill a document with
 * layers. The bounds tests mostly pass layer lists straight to static functions. Results are
 * compared within 1e-9 where a helper is used, and the snap helper also ignores order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Core3/VL3DataSource.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Geometry/VLBezierPathArray.h"

namespace {

using Values = std::vector<double>;

Values sorted(Values v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Same values in any order, each within 1e-9.
void expectValues(const Values& actual, const Values& expected) {
  const Values a = sorted(actual), e = sorted(expected);
  // The size check returns before the loop could index e past its end. It leaves only this helper;
  // the calling test carries on.
  ASSERT_EQ(a.size(), e.size()) << testing::PrintToString(a);
  for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], e[i], 1e-9) << i;
}

void expectRect(const vl::Rect& r, const vl::Rect& e) {
  EXPECT_NEAR(r.minX(), e.minX(), 1e-9);
  EXPECT_NEAR(r.minY(), e.minY(), 1e-9);
  EXPECT_NEAR(r.width(), e.width(), 1e-9);
  EXPECT_NEAR(r.height(), e.height(), 1e-9);
}

// A 2D layer whose plain outline fills its rectangle.
std::shared_ptr<VL3Layer> layerAt(const vl::Rect& bounds, double angle = 0, bool visible = true) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  auto array = std::make_shared<VLBezierPathArray>();
  // The path starts at the origin and carries only the size; the place on the page comes from
  // setBoundsWithoutBinding.
  array->addObject(vl::BezierPath::withRect({{0, 0}, bounds.size}));
  layer->setDataSource(VL3DataSource::initWithBezierPathArray(array));
  layer->setBoundsWithoutBinding(bounds);
  layer->setAngle(angle);
  layer->setVisible(visible);
  return layer;
}

std::shared_ptr<VL3Layer> layer3DAt(const vl::Rect& bounds, double angle = 0) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init3D();
  layer->setBoundsWithoutBinding(bounds);
  layer->setAngle(angle);
  return layer;
}

TEST(VL3DocumentSnappingTest, PageAloneGivesItsEdgesAndCentres) {
  VL3Document document;
  document.setSize({540, 300}, 3);
  EXPECT_EQ(document.snapArrayX(), (Values{0, 540}));
  EXPECT_EQ(document.snapArrayY(), (Values{0, 300}));
  // The plain centre list holds the page's centre twice, 540 / 2 = 270 and 270 again, while the
  // target form below gives it once.
  EXPECT_EQ(document.snapArrayCentersX(), (Values{270, 270}));
  EXPECT_EQ(document.snapArrayCentersY(), (Values{150, 150}));
  expectValues(document.snapArrayTargetXForLayers({}), Values{0, 540});
  expectValues(document.snapArrayTargetYForLayers({}), Values{0, 300});
  EXPECT_EQ(document.snapArrayCentersTargetXForLayers({}), (Values{270}));
  EXPECT_EQ(document.snapArrayCentersTargetYForLayers({}), (Values{150}));
}

TEST(VL3DocumentSnappingTest, OtherVisibleLayersAddTheirEdgesOnce) {
  VL3Document document;
  document.setSize({540, 300}, 3);
  auto still = layerAt({10, 20, 100, 50});
  auto turned = layerAt({200, 100, 100, 50}, 90);  // box (225, 75)-(275, 175), centre (250, 125)
  auto hidden = layerAt({400, 10, 20, 20}, 0, false);
  auto moving = layerAt({300, 30, 40, 40});
  auto touching = layerAt({440, 250, 100, 50});  // right edge on the page's, top edge on the page's
  for (const auto& l : {still, turned, hidden, moving, touching}) document.addLayer(l);

  const VL3Document::LayerList movingLayers{moving};
  // 540 is both the page's right edge and that of touching (440 + 100), yet appears once. 400 and
  // 420 are missing because hidden is invisible, 300 and 340 because moving is in the list passed
  // in.
  expectValues(document.snapArrayTargetXForLayers(movingLayers), Values{0, 10, 110, 225, 275, 440, 540});
  expectValues(document.snapArrayTargetYForLayers(movingLayers), Values{0, 20, 70, 75, 175, 250, 300});
  expectValues(document.snapArrayCentersTargetXForLayers(movingLayers), Values{60, 250, 270, 490});
  expectValues(document.snapArrayCentersTargetYForLayers(movingLayers), Values{45, 125, 150, 275});

  // Not moving any more: its edges and centre join.
  expectValues(document.snapArrayTargetXForLayers({}), Values{0, 10, 110, 225, 275, 300, 340, 440, 540});
  expectValues(document.snapArrayCentersTargetYForLayers({}), Values{45, 50, 125, 150, 275});
}

// Membership goes by pointer: twin is a copy of layer and still does not stand in for it.
TEST(VL3DocumentSnappingTest, SnapTargetLayerIsByIdentity) {
  auto layer = layerAt({10, 20, 100, 50});
  auto twin = layer->copy();
  ASSERT_TRUE(twin);
  EXPECT_TRUE(VL3Document::isSnapTargetLayer(layer.get(), {twin, layer}));
  EXPECT_FALSE(VL3Document::isSnapTargetLayer(layer.get(), {twin}));
  EXPECT_FALSE(VL3Document::isSnapTargetLayer(layer.get(), {}));
}

TEST(VL3DocumentSnappingTest, ExtentBoundsTurnEachLayerAboutItsCentre) {
  // 2D drawing bounds: the rectangle grown by 5 on every side.
  const auto grownBy5 = [](const VL3Layer&, const vl::Rect& r) { return r.insetBy(-5, -5); };
  // A turn by 90 swaps width and height about the centre: {10, 20, 100, 50} has its centre at (60,
  // 45), so it then spans x 35 to 85 and y -5 to 95, which is {35, -5, 50, 100}. The callback's
  // growth shows in the 2D cases only and is applied before the turn.
  const struct {
    const char* name;
    std::vector<std::shared_ptr<VL3Layer>> layers;
    vl::Rect expected;
  } cases[] = {
      {"none", {}, {0, 0, 0, 0}},
      {"3D layer turned by 90", {layer3DAt({10, 20, 100, 50}, 90)}, {35, -5, 50, 100}},
      {"3D layer turned by 180", {layer3DAt({10, 20, 100, 50}, 180)}, {10, 20, 100, 50}},
      // (5, 15)-(115, 75) turned by 90 about (60, 45).
      {"2D layer turned by 90", {layerAt({10, 20, 100, 50}, 90)}, {30, -10, 60, 110}},
      {"union", {layerAt({10, 20, 100, 50}, 90), layer3DAt({200, 0, 40, 30})}, {30, -10, 210, 110}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectRect(VL3Document::extentBoundsForLayers(c.layers, grownBy5), c.expected);
  }
  // The layers' own 2D styles: without effects a 2D layer reaches its
  // rectangle, turned.
  expectRect(VL3Document::extentBoundsForLayers({layerAt({10, 20, 100, 50}, 90), layer3DAt({200, 0, 40, 30})}),
             {35, -5, 205, 100});
}

// The gap is added on each side after the union. The two visible layers span x 35 to 250 and y -5
// to 95; a gap of 10 gives {25, -15, 235, 120} and -5 shrinks the union to {40, 0, 205, 90}. With
// nothing visible the gap grows a zero rectangle at the origin.
TEST(VL3DocumentSnappingTest, TotalBoundsOfVisibleLayersWithGap) {
  const struct {
    const char* name;
    std::vector<std::shared_ptr<VL3Layer>> layers;
    double gap;
    vl::Rect expected;
  } cases[] = {
      {"no layer", {}, 10, {-10, -10, 20, 20}},
      {"only hidden layers", {layerAt({50, 50, 10, 10}, 0, false)}, 10, {-10, -10, 20, 20}},
      {"one turned layer", {layerAt({10, 20, 100, 50}, 90)}, 0, {35, -5, 50, 100}},
      {"two layers and a hidden one",
       {layerAt({10, 20, 100, 50}, 90), layerAt({200, 0, 50, 50}), layerAt({-500, -500, 10, 10}, 0, false)},
       10,
       {25, -15, 235, 120}},
      {"negative gap", {layerAt({10, 20, 100, 50}, 90), layerAt({200, 0, 50, 50})}, -5, {40, 0, 205, 90}},
      {"3D layer", {layer3DAt({10, 20, 100, 50}, 90)}, 1, {34, -6, 52, 102}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectRect(VL3Document::totalBoundsForLayers(c.layers, c.gap), c.expected);
  }

  // The document's own method has to agree with the static function, also for a document without
  // layers.
  VL3Document document;
  EXPECT_EQ(document.totalLayersBoundsWithGap(10), vl::Rect(-10, -10, 20, 20));
  document.addLayer(layerAt({10, 20, 100, 50}, 90));
  document.addLayer(layerAt({200, 0, 50, 50}));
  EXPECT_EQ(document.totalLayersBoundsWithGap(10), vl::Rect(25, -15, 235, 120));
}

}  // namespace
