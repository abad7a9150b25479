#include <gtest/gtest.h>

#include <cmath>

#include "Core3/VL3Layer.h"
#include "Core3/VL3TextDataSource.h"

namespace {

TEST(VL3LayerTest, NewLayerDefaults) {
  VL3Layer layer;
  EXPECT_TRUE(layer.isVisible());
  EXPECT_FALSE(layer.isLocked());
  EXPECT_EQ(layer.opacity(), 1.0);
  EXPECT_EQ(layer.originPoint(), (vl::Point{0, 0}));
  EXPECT_EQ(layer.size(), (vl::Size{0, 0}));
  EXPECT_EQ(layer.colorSaturation(), 1);
  EXPECT_EQ(layer.hueAngle(), 0);
  EXPECT_EQ(layer.colorBrightness(), 0);
  EXPECT_EQ(layer.tag(), 0);
  EXPECT_EQ(layer.title(), "");
  EXPECT_FALSE(layer.isColorized());
}

TEST(VL3LayerTest, PlacementKeepsDimensionsOf99999AndAbove) {
  const struct {
    vl::Size set;
    vl::Size expected;
  } cases[] = {
      {{100000, 50}, {200, 50}},
      {{99999, 99999}, {200, 100}},
      {{99998.5, 7}, {99998.5, 7}},
      {{30, 40}, {30, 40}},
  };
  for (const auto& t : cases) {
    VL3Layer layer;
    layer.setSize({200, 100});
    layer.setSize(t.set);
    EXPECT_EQ(layer.size(), t.expected) << t.set.width << " x " << t.set.height;
    layer.setOriginPoint({5, 6});
    layer.setOriginPoint({t.set.width, t.set.height});
    const vl::Point expectedOrigin{t.expected.width == 200 ? 5 : t.set.width, t.expected.height == 100 ? 6 : t.set.height};
    EXPECT_EQ(layer.originPoint(), expectedOrigin);
  }
}

TEST(VL3LayerTest, AngleKeepsItsSign) {
  const std::pair<double, double> cases[] = {{370, 10}, {-30, -30}, {-370, -10}, {720, 0}};
  for (auto [set, expected] : cases) {
    VL3Layer layer;
    layer.setAngle(set);
    EXPECT_EQ(layer.angle(), expected) << set;
  }
}

TEST(VL3LayerTest, LockedLayerIgnoresKeyPathsButNotSetLocked) {
  auto layer = std::make_shared<VL3Layer>();
  layer->setLocked(true);
  layer->setValueForKeyPath(vl::Value(vl::Point{4, 5}), "originPoint");
  layer->setValueForKeyPath(0.5, "opacity");
  EXPECT_EQ(layer->originPoint(), (vl::Point{0, 0}));
  EXPECT_EQ(layer->opacity(), 1.0);
  layer->setLocked(false);
  layer->setValueForKeyPath(0.5, "opacity");
  EXPECT_EQ(layer->opacity(), 0.5);
}

TEST(VL3LayerTest, PropertiesAreObservable) {
  auto layer = std::make_shared<VL3Layer>();
  std::vector<std::string> heard;
  std::vector<vl::Observation> keep;
  for (const char* key : {"hueAngle", "colorSaturation", "colorBrightness", "title", "tag", "originPoint", "size",
                          "visible", "locked"})
    keep.push_back(layer->observe(key, [&heard, key](const vl::Value&) { heard.push_back(key); }));
  layer->setValueForKey(1.0, "hueAngle");
  layer->setValueForKey(2.0, "colorSaturation");
  layer->setValueForKey(3.0, "colorBrightness");
  layer->setValueForKey("T", "title");
  layer->setValueForKey(104, "tag");
  layer->setValueForKey(vl::Value(vl::Point{1, 2}), "originPoint");
  layer->setValueForKey(vl::Value(vl::Size{3, 4}), "size");
  layer->setValueForKey(false, "visible");
  layer->setValueForKey(true, "locked");
  EXPECT_EQ(heard, (std::vector<std::string>{"hueAngle", "colorSaturation", "colorBrightness", "title", "tag",
                                             "originPoint", "size", "visible", "locked"}));
  EXPECT_EQ(layer->identifier(), "T");
  EXPECT_TRUE(layer->isColorized());
}

TEST(VL3LayerTest, DefaultTextLayerCoversAQuarterOfThePageInTheTextsProportions) {
  const vl::Size page{540, 300};
  for (bool is3D : {false, true}) {
    auto layer = VL3Layer::defaultLayer3D(is3D, page);
    EXPECT_EQ(layer->is3D(), is3D);
    EXPECT_EQ(layer->tag(), 103);
    auto source = std::dynamic_pointer_cast<VL3TextDataSource>(layer->dataSource());
    ASSERT_TRUE(source);
    EXPECT_EQ(source->text(), "Text");
    EXPECT_EQ(source->fontSize(), is3D ? 30 : 22);
    const vl::Size bounds = source->outlineBoundsSize();
    ASSERT_GT(bounds.width, 0) << "fonts are available under the offscreen platform";
    ASSERT_GT(bounds.height, 0);
    const vl::Size s = layer->size();
    EXPECT_NEAR(s.width * s.height, page.width / 2 * page.height / 2, 1e-6);
    EXPECT_NEAR(s.width / s.height, bounds.width / bounds.height, 1e-9);
    EXPECT_NEAR(layer->originPoint().x, (page.width - s.width) / 2, 1e-9);
    EXPECT_NEAR(layer->originPoint().y, (page.height - s.height) / 2, 1e-9);
  }
}

}  // namespace
