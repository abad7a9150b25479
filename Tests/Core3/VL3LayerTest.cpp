/*
 * Exercises a layer from its bare defaults up to a layer wired to a data source, a 2D provider, a
 * warp unit and a style. Tests drive it through setters, keys and key paths, or by switching
 * between 2D and 3D, then read the effect both on the layer and on the objects attached to it. A
 * change in the source travels to the provider, then the layer, then the style, and several tests
 * watch that path through the "cacheValid" key. Storage tests send the layer through its
 * dictionary and compare the result with the original. The default text font file is static state,
 * so tests that depend on exact glyphs or font names run on a fixture that sets it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ArchiveKeys.h"
#include "Core3/VL3DataProvider2D.h"
#include "Core3/VL3ImageDataSource.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VL3TransformUnit2D.h"
#include "VLDot.h"
#include "Platform/Foundation/PropertyList.h"
#include "VelloraColorAdditions.h"
#include "Platform/Text/TextLayout.h"
#include "Support/TestEnvironment.h"

namespace {

// Pins the default text font to a known file for the tests that lay text out.
class PinnedFont : public ::testing::Test {
 protected:
  // The setting is static and would outlast the test, so it has to be undone in TearDown.
  // Otherwise DefaultFontFallsBackToAnInstalledFont, which runs without this fixture, would depend
  // on which tests ran before it.
  void SetUp() override { VL3Layer::setDefaultTextFontFile(vltest::dejaVuSansPath()); }
  void TearDown() override { VL3Layer::setDefaultTextFontFile(""); }
};

// The size is set last on purpose: heightMeter is taken from the first size given while a source
// is present, and a layer sized without a source keeps -1. The 2D provider and the eight handles
// come from init2D.
std::shared_ptr<VL3Layer> shapeLayer(vl::Size size) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41)));
  layer->setSize(size);
  return layer;
}

TEST(VL3LayerTest, NewLayerDefaults) {
  VL3Layer layer;
  // The defaults are read twice, here by key and below by getter, so a key bound to the wrong
  // field shows up even when the getter is right.
  const struct {
    const char* key;
    vl::Value expected;
  } cases[] = {
      {"visible", vl::Value(true)},        {"locked", vl::Value(false)},     {"opacity", vl::Value(1.0)},
      {"flipX", vl::Value(false)},         {"flipY", vl::Value(false)},      {"originPoint", vl::Value(vl::Point{0, 0})},
      {"size", vl::Value(vl::Size{0, 0})}, {"colorSaturation", vl::Value(1.0)}, {"hueAngle", vl::Value(0.0)},
      {"colorBrightness", vl::Value(0.0)}, {"colorize", vl::Value(false)},   {"size3DScale", vl::Value(1.0)},
      {"tag", vl::Value(0)},               {"title", vl::Value("")},         {"angle", vl::Value(0.0)},
      {"compositeOperation", vl::Value(0)}, {"drawingMode", vl::Value(0)},   {"is3D", vl::Value(false)},
      {"isColorized", vl::Value(false)},   {"effectsScaleFactor", vl::Value(1.0)},
  };
  for (const auto& c : cases) EXPECT_EQ(layer.valueForKey(c.key), c.expected) << c.key;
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
  EXPECT_EQ(layer.dataSource(), nullptr);
  EXPECT_EQ(layer.dataProvider2D(), nullptr);
  EXPECT_TRUE(layer.rectTransformDots().empty());
}

// Width and height are judged separately. Setting 100000 x 50 over 200 x 100 gives 200 x 50: the
// width is ignored and the height taken. The limit itself, 99999, is ignored too, while 99998.5 is
// still accepted.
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
    // An expected width of 200 or height of 100 means that component was refused, so the origin
    // must keep its 5 or 6. This works as long as no row sets 200 or 100 itself.
    const vl::Point expectedOrigin{t.expected.width == 200 ? 5 : t.set.width, t.expected.height == 100 ? 6 : t.set.height};
    EXPECT_EQ(layer.originPoint(), expectedOrigin);
  }
}

TEST(VL3LayerTest, BoundsWithoutBindingRaiseTinySizes) {
  VL3Layer layer;
  // Zero and negative sizes both end at 0.1, so neither dimension can be used as a zero divisor
  // later. The origin is taken unchanged.
  layer.setBoundsWithoutBinding(vl::Rect(3, 4, 0, -5));
  EXPECT_EQ(layer.originPoint(), (vl::Point{3, 4}));
  EXPECT_EQ(layer.size(), (vl::Size{0.1, 0.1}));
}

TEST(VL3LayerTest, AngleKeepsItsSign) {
  // Whole turns are dropped as a remainder that keeps the sign: -370 becomes -10, not 350, and 720
  // becomes 0. Angles are in degrees.
  const std::pair<double, double> cases[] = {{370, 10}, {-30, -30}, {-370, -10}, {720, 0}};
  for (auto [set, expected] : cases) {
    VL3Layer layer;
    layer.setAngle(set);
    EXPECT_EQ(layer.angle(), expected) << set;
  }
  VL3Layer layer;
  layer.setSize({200, 100});
  layer.setAngle(90);
  // A quarter turn swaps the sides of 200 x 100. The tolerance is needed because the cosine of 90
  // degrees does not come out as exactly zero in floating point.
  EXPECT_NEAR(layer.rotatedSize().width, 100, 1e-9);
  EXPECT_NEAR(layer.rotatedSize().height, 200, 1e-9);
}

TEST(VL3LayerTest, LockedLayerIgnoresKeyPathsButNotSetLocked) {
  auto layer = std::make_shared<VL3Layer>();
  layer->setLocked(true);
  // While the layer is locked these two writes are dropped silently; the values below are still
  // the defaults.
  layer->setValueForKeyPath(vl::Value(vl::Point{4, 5}), "originPoint");
  layer->setValueForKeyPath(0.5, "opacity");
  EXPECT_EQ(layer->originPoint(), (vl::Point{0, 0}));
  EXPECT_EQ(layer->opacity(), 1.0);
  // The direct setter has to work on a locked layer, since a key path could not unlock it.
  layer->setLocked(false);
  layer->setValueForKeyPath(0.5, "opacity");
  EXPECT_EQ(layer->opacity(), 0.5);
}

TEST(VL3LayerTest, PropertiesAreObservable) {
  auto layer = std::make_shared<VL3Layer>();
  std::vector<std::string> heard;
  std::vector<vl::Observation> keep;
  for (const char* key : {"hueAngle", "colorSaturation", "colorBrightness", "title", "tag", "originPoint", "size",
                          "visible", "locked", "flipX", "compositeOperation"})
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
  // Direct mutators have to notify as well, so the flip goes through the toggle and not through a
  // key.
  layer->toggleFlipX();
  // The layer has been locked since two steps earlier, yet this write still arrives: the lock
  // stops setValueForKeyPath, not setValueForKey.
  layer->setValueForKey(2, "compositeOperation");
  // Comparing the whole list checks three things at once: each change is heard, it is heard
  // exactly once, and setting one property does not announce another.
  EXPECT_EQ(heard, (std::vector<std::string>{"hueAngle", "colorSaturation", "colorBrightness", "title", "tag",
                                             "originPoint", "size", "visible", "locked", "flipX",
                                             "compositeOperation"}));
  // The identifier answers with the title set above.
  EXPECT_EQ(layer->identifier(), "T");
  EXPECT_TRUE(layer->isColorized());
  EXPECT_TRUE(layer->isFlipX());
}

// The neutral values are hue 0, saturation 1 and brightness 0. Each later row moves one of them,
// so a check that joined the three conditions with "and" would fail.
TEST(VL3LayerTest, ColorizedAsSoonAsOneValueDiffers) {
  const struct {
    double hue, saturation, brightness;
    bool colorized;
  } cases[] = {{0, 1, 0, false}, {0.1, 1, 0, true}, {0, 0.5, 0, true}, {0, 1, -0.2, true}};
  for (const auto& c : cases) {
    VL3Layer layer;
    layer.setHueAngle(c.hue);
    layer.setColorSaturation(c.saturation);
    layer.setColorBrightness(c.brightness);
    EXPECT_EQ(layer.isColorized(), c.colorized) << c.hue << " " << c.saturation << " " << c.brightness;
  }
}

TEST_F(PinnedFont, DefaultTextLayerCoversAQuarterOfThePageInTheTextsProportions) {
  const vl::Size page{540, 300};
  for (bool is3D : {false, true}) {
    // The same expectations hold in both modes except for the font size, which is 30 in 3D and 22
    // in 2D.
    auto layer = VL3Layer::defaultLayer3D(is3D, page);
    EXPECT_EQ(layer->is3D(), is3D);
    EXPECT_EQ(layer->tag(), 103);
    auto source = std::dynamic_pointer_cast<VL3TextDataSource>(layer->dataSource());
    ASSERT_TRUE(source);
    EXPECT_EQ(source->string(), "Text");
    ASSERT_EQ(source->text().runs().size(), 1u);
    const vl::TextAttributes& attributes = source->text().runs().front().attributes;
    ASSERT_TRUE(attributes.font);
    EXPECT_EQ(attributes.font->size, is3D ? 30 : 22);
    EXPECT_EQ(attributes.font->file, vltest::dejaVuSansPath());
    EXPECT_EQ(attributes.font->postScriptName, "DejaVuSans");
    // Font names are stored in a dictionary keyed by an index written as a string, so the first
    // font is found under "0".
    EXPECT_EQ(source->serialize()[key_customFontNames]["0"].stringValue(), "DejaVuSans");
    ASSERT_TRUE(attributes.paragraphStyle);
    EXPECT_EQ(attributes.paragraphStyle->alignment, vl::TextAlignment::Left);
    ASSERT_TRUE(attributes.color);
    EXPECT_NEAR(attributes.color->red, 0.79, 1e-9);
    // The layer's proportions come from the measured outline of the text. The two asserts stop the
    // test here if no glyphs could be measured, because the height is used as a divisor below.
    const vl::Size bounds = source->outlineBoundsSize();
    ASSERT_GT(bounds.width, 0) << "fonts are available under the offscreen platform";
    ASSERT_GT(bounds.height, 0);
    const vl::Size s = layer->size();
    // For a 540 x 300 page the area is 270 * 150 = 40500. Area and aspect ratio together fix the
    // size: the width is the square root of 40500 times the ratio, and the layer is then centred
    // on the page.
    EXPECT_NEAR(s.width * s.height, page.width / 2 * page.height / 2, 1e-6);
    EXPECT_NEAR(s.width / s.height, bounds.width / bounds.height, 1e-9);
    EXPECT_NEAR(layer->originPoint().x, (page.width - s.width) / 2, 1e-9);
    EXPECT_NEAR(layer->originPoint().y, (page.height - s.height) / 2, 1e-9);
    // A shape layer uses its diagonal here instead, as EffectsScaleFactorFollowsTheFirstSize
    // shows.
    EXPECT_EQ(layer->heightMeter(), s.height) << "a text layer measures its effects by its height";
  }
}

// Runs without the pinned font file, so it can check only properties that hold for whichever font
// the machine offers, not a particular name.
TEST(VL3LayerTest, DefaultFontFallsBackToAnInstalledFont) {
  const vl::TextAttributes attributes = VL3Layer::defaultStringAttributesWithFontSize(17);
  ASSERT_TRUE(attributes.font);
  EXPECT_EQ(attributes.font->size, 17);
  EXPECT_FALSE(attributes.font->family.empty() && attributes.font->postScriptName.empty());
  // The chosen font is one the system has: it resolves to the PostScript name it carries.
  EXPECT_FALSE(attributes.font->postScriptName.empty());
  // Looking the font up again must lead back to the same PostScript name. A name that only
  // resolved to a substitute would differ here.
  EXPECT_EQ(VL3TextDataSource::installedPostScriptName(*attributes.font), attributes.font->postScriptName);
  VL3TextDataSource source(vl::AttributedString("Text", attributes));
  EXPECT_GT(source.outlineBoundsSize().width, 0) << attributes.font->family;
  EXPECT_EQ(VL3Layer::defaultAttributedString().runs().front().attributes.font->size, 30);
}

TEST(VL3LayerTest, EffectsScaleFactorFollowsTheFirstSize) {
  auto layer = shapeLayer({30, 40});
  // The diagonal of 30 x 40 is 50, and it becomes the fixed reference for effects.
  EXPECT_EQ(layer->heightMeter(), 50);
  layer->setSize({60, 80});
  EXPECT_EQ(layer->heightMeter(), 50) << "set once";
  // The new diagonal of 60 x 80 is 100, and 100 / 50 = 2. Had the reference moved with the size,
  // the factor would have stayed at 1.
  EXPECT_DOUBLE_EQ(layer->effectsScaleFactor(), 2);
  VL3Layer noSource;
  noSource.setSize({10, 10});
  // Without a source no reference is taken: -1 marks it as unset, and the scale factor falls back
  // to 1 instead of dividing by it.
  EXPECT_EQ(noSource.heightMeter(), -1);
  EXPECT_EQ(noSource.effectsScaleFactor(), 1);
}

TEST(VL3LayerTest, ModesRebuildTheirHandles) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  ASSERT_TRUE(layer->dataProvider2D());
  // Reads the handles afresh on each call, because switching the mode replaces the list.
  auto orientations = [&] {
    std::vector<int64_t> o;
    for (const auto& d : layer->rectTransformDots()) o.push_back(d->orientation());
    return o;
  };
  // The order is part of the contract: four corners first, then the four edge middles. 3D keeps
  // just the first four.
  EXPECT_EQ(orientations(), (std::vector<int64_t>{5, 9, 6, 10, 20, 24, 33, 34}));
  layer->set3D(true);
  EXPECT_TRUE(layer->is3D());
  EXPECT_EQ(orientations(), (std::vector<int64_t>{5, 9, 6, 10}));
  // dataProvider answers for the active mode, so it is null in 3D even though the 2D provider is
  // still held and is returned again after the switch back.
  EXPECT_EQ(layer->dataProvider(), nullptr);
  ASSERT_TRUE(layer->dataProvider2D()) << "members of the mode left remain";
  layer->set3D(false);
  EXPECT_EQ(orientations(), (std::vector<int64_t>{5, 9, 6, 10, 20, 24, 33, 34}));
  EXPECT_EQ(layer->dataProvider(), layer->dataProvider2D());
}

TEST(VL3LayerTest, HandlesArePlacedOnTheLayerRectangle) {
  auto layer = shapeLayer({200, 100});
  // In this table the orientations add up from a horizontal and a vertical part. 1, 2 and 16 go
  // with x at 0, at the full width and in the middle; 8, 4 and 32 do the same for y. So 20 = 16 +
  // 4 lies at {100, 100}.
  const struct {
    int64_t orientation;
    vl::Point point;
  } cases[] = {{5, {0, 100}},  {9, {0, 0}},    {6, {200, 100}}, {10, {200, 0}},
               {20, {100, 100}}, {24, {100, 0}}, {33, {0, 50}},   {34, {200, 50}}};
  // The layer itself holds the enumeration cursor, so a walk has to be bracketed by begin and end,
  // and two walks over one layer cannot be nested.
  layer->beginTransformDotEnum();
  size_t index = 0;
  while (auto dot = layer->nextTransformDotEnum()) {
    // Stops the test before an extra handle would index past the table.
    ASSERT_LT(index, std::size(cases));
    EXPECT_EQ(dot->orientation(), cases[index].orientation);
    EXPECT_EQ(dot->point(), cases[index].point) << dot->orientation();
    EXPECT_EQ(dot->tag(), 0);
    ++index;
  }
  layer->endTransformDotEnum();
  EXPECT_EQ(index, 8u);
  // After end, next starts over at the first handle. The loop above relies on the null that next
  // returns once the handles run out.
  EXPECT_EQ(layer->nextTransformDotEnum()->orientation(), 5) << "end resets the cursors";
  for (const auto& c : cases) {
    auto dot = layer->dotWithOrientation(c.orientation);
    ASSERT_TRUE(dot);
    EXPECT_EQ(dot->point(), c.point);
    EXPECT_EQ(layer->rectTransformDotWithOrientation(c.orientation), dot);
  }
  // An orientation without a handle gives null. So does a known orientation with tag 1, because
  // the rectangle's own handles carry tag 0.
  EXPECT_EQ(layer->dotWithOrientation(0x44), nullptr);
  EXPECT_EQ(layer->dotWithOrientation(5, 1), nullptr);

  // A 3D layer places only its corners.
  layer->set3D(true);
  layer->setSize({40, 30});
  // Recomputes the handle positions for the new size before they are read; corner 6 then sits at
  // the full width and height.
  layer->updateRectTransformDots();
  EXPECT_EQ(layer->rectTransformDotWithOrientation(6)->point(), (vl::Point{40, 30}));
  EXPECT_EQ(layer->dotWithOrientation(20), nullptr);

  // The static variant needs no layer. It returns the same handles in the same order, shifted by
  // the rectangle's origin: handle 20 moves from {100, 100} to {110, 120}.
  const auto forRect = VL3Layer::dotsForRect(vl::Rect(10, 20, 200, 100), false);
  ASSERT_EQ(forRect.size(), 8u);
  for (size_t i = 0; i < forRect.size(); ++i) {
    EXPECT_EQ(forRect[i]->orientation(), cases[i].orientation);
    EXPECT_EQ(forRect[i]->point(), (vl::Point{cases[i].point.x + 10, cases[i].point.y + 20}));
  }
  EXPECT_EQ(VL3Layer::dotsForRect(vl::Rect(0, 0, 1, 1), true).size(), 4u);
}

TEST(VL3LayerTest, SplineWarpHandlesFollowTheRectangleHandles) {
  auto layer = shapeLayer({200, 100});
  auto unit = layer->transformUnit2D();
  ASSERT_TRUE(unit);
  // 301 is the type a fresh unit reports, and the type the layer must return to at the end of this
  // test.
  EXPECT_EQ(unit->transformType(), 301) << "no warp";
  unit->setTransformType(19);  // Spline-Curve
  unit->splines();
  const auto splineDots = unit->transformDots();
  ASSERT_FALSE(splineDots.empty());
  // The walk must deliver the eight rectangle handles first and then the warp's handles in the
  // unit's own order, which is why index 8 + i is compared with spline handle i.
  std::vector<std::shared_ptr<VLDot>> all;
  layer->beginTransformDotEnum();
  while (auto dot = layer->nextTransformDotEnum()) all.push_back(dot);
  layer->endTransformDotEnum();
  ASSERT_EQ(all.size(), 8 + splineDots.size());
  for (size_t i = 0; i < 8; ++i) EXPECT_FALSE(all[i]->isSplineDot());
  for (size_t i = 0; i < splineDots.size(); ++i) {
    EXPECT_EQ(all[8 + i]->orientation(), splineDots[i]->orientation());
    EXPECT_EQ(all[8 + i]->point(), splineDots[i]->point());
    EXPECT_EQ(all[8 + i]->tag(), splineDots[i]->tag());
  }
  const auto& last = splineDots.back();
  // The orientation alone does not identify a spline handle; the tag is matched too, so the same
  // orientation with tag 999 finds nothing.
  auto found = layer->dotWithOrientation(last->orientation(), last->tag());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->point(), last->point());
  EXPECT_EQ(layer->dotWithOrientation(last->orientation(), 999), nullptr);

  // Moving a spline handle goes to the warp and changes the outline.
  auto before = *layer->dataProvider2D()->bezierPathForSize({200, 100});
  // The first outline was copied by value, so it still holds the old curve when the provider is
  // asked again after the move.
  ASSERT_TRUE(layer->placeDot(*last, {last->point().x + 30, last->point().y + 40}));
  auto after = layer->dataProvider2D()->bezierPathForSize({200, 100});
  ASSERT_TRUE(after);
  EXPECT_FALSE(before == *after);
  EXPECT_TRUE(layer->additionalSplineLines());

  // Entering 2D again resets the warp.
  layer->set3D(true);
  layer->set3D(false);
  EXPECT_EQ(layer->transformUnit2D()->transformType(), 301);
  // The old unit is still held by this test, so a new one cannot reuse its address and the
  // comparison really shows a replacement.
  EXPECT_NE(layer->transformUnit2D(), unit);
}

TEST(VL3LayerTest, SourceChangesInvalidateProviderAndLayer) {
  auto layer = shapeLayer({100, 50});
  auto source = std::dynamic_pointer_cast<VL3ShapeDataSource>(layer->dataSource());
  auto provider = layer->dataProvider2D();
  // The provider hands out a plain pointer to the source;
  // AProviderOutlivingItsLayerForgetsTheSource covers what happens to it when the layer goes.
  EXPECT_EQ(provider->dataSource(), source.get());
  std::vector<std::string> order;
  vl::Observation p = provider->observe("cacheValid", [&](const vl::Value& v) {
    // Only changes to false are recorded, so marking the cache valid again does not disturb the
    // order being checked.
    if (!v.boolValue()) order.push_back("provider");
  });
  vl::Observation l = layer->observe("cacheValid", [&](const vl::Value& v) {
    if (!v.boolValue()) order.push_back("layer");
  });
  // Asking for an outline makes the provider's cache valid, which gives the shape change below
  // something to invalidate.
  auto before = provider->bezierPathForSize({100, 50});
  ASSERT_TRUE(provider->isCacheValid());
  source->setShape(VLShape::shapeWithName("5-Point Star"));
  EXPECT_EQ(order, (std::vector<std::string>{"provider", "layer"}));
  auto after = provider->bezierPathForSize({100, 50});
  ASSERT_TRUE(after);
  // The old path is still held and must keep its element count, so the provider has to build a new
  // path and not edit the one it handed out.
  EXPECT_NE(after->elementCount(), before->elementCount()) << "the provider rebuilt from the new shape";

  // A replaced source no longer reaches the layer.
  layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41)));
  EXPECT_NE(provider->dataSource(), source.get());
  // Replacing the source may have been recorded as well, so the list is emptied before the old
  // source is changed.
  order.clear();
  source->setParam1(2);
  EXPECT_TRUE(order.empty());
  // Removing the source has to clear the provider's pointer too, or it would go on pointing at the
  // removed object.
  layer->setDataSource(nullptr);
  EXPECT_EQ(provider->dataSource(), nullptr);
}

TEST(VL3LayerTest, ConvertingAShapeLayerTo3DKeepsItsWarpedOutline) {
  auto layer = shapeLayer({120, 60});
  // Copied by value before the conversion, so the comparison below does not depend on what the
  // provider does with its path.
  const vl::BezierPath outline = *layer->dataProvider2D()->bezierPathForSize({120, 60});
  layer->convert2D3D();
  EXPECT_TRUE(layer->is3D());
  EXPECT_EQ(layer->size(), (vl::Size{120, 60}));
  auto plain = layer->dataSource();
  ASSERT_TRUE(plain);
  // The shape source is replaced by one holding a single finished path equal to the old 2D
  // outline, so the shape's parameters are no longer part of the layer.
  EXPECT_EQ(plain->sourceType(), 3);
  EXPECT_TRUE(plain->isPlaceholderForBezierPath());
  ASSERT_EQ(plain->bezierPathArray()->count(), 1u);
  EXPECT_EQ(*plain->bezierPathArray()->objectAtIndex(0), outline);

  // Converting back is not an undo: the layer returns to 2D with eight handles but goes on using
  // the path source, and the original shape source does not come back.
  layer->convert2D3D();
  EXPECT_FALSE(layer->is3D());
  EXPECT_EQ(layer->dataSource(), plain) << "back in 2D the outline source stays";
  EXPECT_EQ(layer->dataProvider2D()->dataSource(), plain.get());
  EXPECT_EQ(layer->size(), (vl::Size{120, 60}));
  EXPECT_EQ(layer->rectTransformDots().size(), 8u);
}

TEST_F(PinnedFont, ConvertingATextLayerKeepsItsText) {
  auto layer = VL3Layer::defaultLayer3D(false, {400, 300});
  auto text = std::dynamic_pointer_cast<VL3TextDataSource>(layer->dataSource());
  const vl::Size size = layer->size();
  layer->convert2D3D();
  auto converted = std::dynamic_pointer_cast<VL3TextDataSource>(layer->dataSource());
  ASSERT_TRUE(converted);
  // A text layer gets a new source of the same kind with equal text, so it stays editable instead
  // of becoming a plain path. The old source is still held here, so differing pointers mean two
  // objects.
  EXPECT_NE(converted, text);
  EXPECT_EQ(converted->text(), text->text());
  EXPECT_EQ(layer->size(), size);
}

TEST(VL3LayerTest, ImageLayerWithoutImageCannotConvert) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  auto source = VL3ImageDataSource::initWithSourceImagePath("vellora-missing-picture");
  layer->setDataSource(source);
  layer->setSize({10, 20});
  // The conversion needs an outline. Without one it must leave the mode, the source and the size
  // as they were, with nothing half converted.
  layer->convert2D3D();
  EXPECT_FALSE(layer->is3D()) << "no outline to convert";
  EXPECT_EQ(layer->dataSource(), source);
  EXPECT_EQ(layer->size(), (vl::Size{10, 20}));
}

TEST(VL3LayerTest, CopyAndStoredDictionary) {
  auto layer = shapeLayer({120, 60});
  layer->setOriginPoint({7, 8});
  layer->setTitle("Badge");
  layer->setTag(103);
  layer->setAngle(-30);
  layer->setFlipY(true);
  layer->setOpacity(0.25);
  layer->setCompositeOperation(3);
  layer->setHueAngle(0.1);
  layer->setColorSaturation(0.5);
  layer->setColorize(true);
  layer->transformUnit2D()->setTransformType(4);
  layer->transformUnit2D()->setFactor1(0.25);
  const vl::Value stored = layer->serialize();
  EXPECT_EQ(stored[key_layerVersion].doubleValue(), 691);
  EXPECT_EQ(stored[key_layerOrigin].stringValue(), "{7, 8}");
  EXPECT_EQ(stored[key_layerSize].stringValue(), "{120, 60}");
  // The setter received the double 0.1, but the dictionary holds the nearest float, about
  // 0.100000001. Comparing with 0.1 itself would fail.
  EXPECT_EQ(stored[key_styleHueAngle].doubleValue(), static_cast<double>(0.1f)) << "single precision";
  EXPECT_EQ(stored[key_dataSource][key_sourceType].integerValue(), 1);
  EXPECT_TRUE(stored.contains(key_dataProvider2D));

  auto copy = layer->copy();
  ASSERT_TRUE(copy);
  // Equal dictionaries together with different source, provider and unit objects make this a deep
  // copy.
  EXPECT_EQ(copy->serialize(), stored);
  EXPECT_NE(copy->dataSource(), layer->dataSource());
  EXPECT_NE(copy->dataProvider2D(), layer->dataProvider2D());
  // The copied provider must point at the copy's source. Pointing at the original's would tie the
  // copy to changes in the other layer.
  EXPECT_EQ(copy->dataProvider2D()->dataSource(), copy->dataSource().get());
  EXPECT_EQ(copy->title(), "Badge");
  // The copy carries the single precision value as well, so a hue does not survive copying bit for
  // bit.
  EXPECT_EQ(copy->hueAngle(), static_cast<double>(0.1f));
  // The reference diagonal is set up in the copy too, about 134.16 for 120 x 60.
  EXPECT_EQ(copy->heightMeter(), std::hypot(120, 60));
  EXPECT_EQ(copy->transformUnit2D()->transformType(), 4);
  EXPECT_NE(copy->transformUnit2D(), layer->transformUnit2D());

  // Only the active mode's members are written.
  layer->set3D(true);
  EXPECT_FALSE(layer->serialize().contains(key_dataProvider2D));
  EXPECT_TRUE(layer->serialize()[key_is3D].boolValue());
}

TEST(VL3LayerTest, ReadingKeepsDefaultsForMissingKeys) {
  const struct {
    const char* name;
    vl::Dictionary dictionary;
    bool accepted, is3D, visible;
    int64_t tag;
  } cases[] = {
      {"empty", {}, true, false, true, 0},
      {"3D", {{key_is3D, vl::Value(true)}, {key_layerTag, vl::Value(104)}}, true, true, true, 104},
      {"hidden", {{key_layerVisible, vl::Value(false)}}, true, false, false, 0},
      // The older reader: no presence checks, so a missing "layer visible" hides it.
      {"older format", {{key_layerVersion, vl::Value(162.0)}, {key_layerTag, vl::Value(5)}}, true, false, false, 5},
  };
  for (const auto& c : cases) {
    auto layer = std::make_shared<VL3Layer>();
    // A tag of 9 is set first to show that reading does not merge with the old state: an accepted
    // dictionary without a tag gives 0, not 9.
    layer->setTag(9);
    // The version passed in is 691 for all rows. The older reader is chosen by the version inside
    // the dictionary, 162 in the last row.
    EXPECT_EQ(layer->deserialize(vl::Value(c.dictionary), 691), c.accepted) << c.name;
    EXPECT_EQ(layer->is3D(), c.is3D) << c.name;
    EXPECT_EQ(layer->isVisible(), c.visible) << c.name;
    EXPECT_EQ(layer->tag(), c.accepted ? c.tag : 9) << c.name;
  }
}

TEST(VL3LayerTest, LayerFromData) {
  // Bytes that are not a property list still give a usable, empty layer instead of null, so
  // callers have to look at the source to notice the failure.
  auto broken = VL3Layer::initWithData(vl::Data{'n', 'o', 't', ' ', 'a', ' ', 'p', 'l', 'i', 's', 't'});
  ASSERT_TRUE(broken);
  EXPECT_EQ(broken->dataSource(), nullptr);

  auto layer = shapeLayer({50, 40});
  layer->setTitle("From the pasteboard");
  auto data = vl::PropertyList::write(layer->serialize(), vl::PropertyList::Format::Binary);
  ASSERT_TRUE(data);
  auto read = VL3Layer::initWithData(*data);
  EXPECT_EQ(read->title(), "From the pasteboard");
  EXPECT_EQ(read->size(), (vl::Size{50, 40}));
  auto source = std::dynamic_pointer_cast<VL3ShapeDataSource>(read->dataSource());
  ASSERT_TRUE(source);
  EXPECT_EQ(source->shape()->type(), 41);
  // Comparing the full dictionaries also covers the members not checked one by one above.
  EXPECT_EQ(read->serialize(), layer->serialize());
}

TEST_F(PinnedFont, TextEditsByKeyPathReachTheOutline) {
  auto layer = VL3Layer::defaultLayer3D(false, {400, 300});
  auto provider = layer->dataProvider2D();
  const size_t before = provider->instantBezierPathArrayForSize(layer->size())->count();
  // The array holds one path per letter here: four for "Text", and six after the change to
  // "Longer".
  ASSERT_EQ(before, 4u);
  layer->setLocked(true);
  // The lock also covers key paths that lead through the layer into its source. The write goes to
  // "text" with a plain string and is read back through "string".
  layer->setValueForKeyPath(vl::Value("Longer"), "dataSource.text");
  EXPECT_EQ(layer->valueForKeyPath("dataSource.string").stringValue(), "Text");
  layer->setLocked(false);
  layer->setValueForKeyPath(vl::Value("Longer"), "dataSource.text");
  EXPECT_EQ(layer->valueForKeyPath("dataSource.string").stringValue(), "Longer");
  EXPECT_FALSE(layer->isCacheValid());
  EXPECT_EQ(provider->instantBezierPathArrayForSize(layer->size())->count(), 6u);
}

TEST(VL3LayerTest, AProviderOutlivingItsLayerForgetsTheSource) {
  std::shared_ptr<VL3DataProvider2D> provider;
  std::weak_ptr<VL3DataSource> source;
  int heard = 0;
  vl::Observation o;
  {
    // The inner block ends the layer's life while the provider is kept outside it. The source is
    // held weakly, so the test does not prolong it.
    auto layer = shapeLayer({10, 10});
    provider = layer->dataProvider2D();
    source = layer->dataSource();
    o = provider->observe("cacheValid", [&](const vl::Value&) { ++heard; });
  }
  EXPECT_TRUE(source.expired()) << "the layer owned its source";
  EXPECT_EQ(provider->dataSource(), nullptr);
  // Without a source there is no outline, and the provider answers null instead of reaching for
  // the destroyed source.
  EXPECT_EQ(provider->bezierPathForSize({10, 10}), nullptr);
  // Detaching must be silent: observers hear nothing while the layer is being destroyed.
  EXPECT_EQ(heard, 0);
}

TEST(VL3LayerTest, TheStyleFollowsTheActiveMode) {
  auto layer = shapeLayer({100, 50});
  auto style = layer->styleUnit2D();
  ASSERT_TRUE(style);
  // The style keeps a pointer back to its layer and shares the layer's 2D provider. Both links are
  // needed for the invalidation followed below.
  EXPECT_EQ(style->layer(), layer.get());
  EXPECT_EQ(style->dataProvider(), layer->dataProvider2D());
  EXPECT_EQ(layer->styleUnit(), style);
  // Key paths reach the style's units through the layer.
  EXPECT_FALSE(layer->valueForKeyPath("styleUnit2D.gradientUnit").isNull());

  // A source change reaches the style through the provider and the layer.
  int styleInvalidations = 0;
  vl::Observation o = style->observe("cacheValid", [&](const vl::Value& v) { styleInvalidations += !v.boolValue(); });
  // Sets the flag on the style alone; the layer then reports valid because it has no separate
  // answer of its own.
  style->setCacheValid(true);
  EXPECT_TRUE(layer->isCacheValid()) << "the layer answers its style's flag";
  layer->dataSource()->setParam1(3);
  // At least one, not exactly one: the change may reach the style by more than one step, and the
  // number of notifications is not promised.
  EXPECT_GE(styleInvalidations, 1);
  EXPECT_FALSE(layer->isCacheValid());

  layer->set3D(true);
  EXPECT_EQ(layer->styleUnit(), nullptr);
  EXPECT_EQ(layer->styleUnit2D(), style) << "kept for a return to 2D";
  // Storage follows the active mode: in 3D the style stays in memory but is left out of the
  // dictionary, so saving then would lose it.
  EXPECT_FALSE(layer->serialize().contains(key_styleUnit));
  layer->set3D(false);
  EXPECT_EQ(layer->styleUnit2D(), style);
  EXPECT_TRUE(layer->serialize()[key_styleUnit].isDictionary());

  layer.reset();
  EXPECT_EQ(style->layer(), nullptr) << "a layer going away detaches its style";
}

TEST(VL3LayerTest, BackgroundKeepsItsColorizeValuesInTheStylesSolidColour) {
  auto layer = shapeLayer({100, 50});
  // Set before the solid colour is switched on, so this 0.3 lands in the layer's own field. The
  // checks further down rely on it staying there.
  layer->setColorBrightness(0.3);
  layer->setTag(VL3LayerTagBackground);
  EXPECT_EQ(layer->colorBrightness(), 0.3) << "without a solid colourise colour the field answers";
  auto style = layer->styleUnit2D();
  style->setColorizeWithSolidColor(true);
  style->setColorizeColor(vl::Color::rgb(0.2, 0.4, 0.6));
  int heard = 0;
  vl::Observation o = layer->observe("colorBrightness", [&](const vl::Value&) { ++heard; });
  layer->setColorBrightness(0);
  // A layer brightness of 0 corresponds to 0.5 in the colour, and a layer saturation of 1 also to
  // 0.5. The neutral layer values therefore sit in the middle of the colour's range; the hue is
  // passed through unscaled.
  EXPECT_NEAR(VelloraColorAdditions::brightness(style->colorizeColor()), 0.5, 1e-6);
  EXPECT_NEAR(layer->colorBrightness(), 0, 1e-6);
  // Observers of the layer's key are told once, even though the value is now kept in the style's
  // colour.
  EXPECT_EQ(heard, 1);
  layer->setColorSaturation(1);
  EXPECT_NEAR(VelloraColorAdditions::saturation(style->colorizeColor()), 0.5, 1e-6);
  EXPECT_NEAR(layer->colorSaturation(), 1, 1e-6);
  layer->setHueAngle(0.25);
  EXPECT_NEAR(layer->hueAngle(), VelloraColorAdditions::hue(style->colorizeColor()), 1e-6);
  EXPECT_NEAR(layer->hueAngle(), 0.25, 1e-3);
  // The fields keep their own values and are what isColorized and the dictionary read.
  EXPECT_TRUE(layer->isColorized());
  // Still the 0.3 from the start, in single precision, although the getter now answers 0. The hue
  // is stored as 0 for the same reason: 0.25 went to the colour.
  EXPECT_EQ(layer->serialize()[key_styleColorBrightness].doubleValue(), static_cast<double>(0.3f));
  EXPECT_EQ(layer->serialize()[key_styleHueAngle].doubleValue(), 0);

  layer->setTag(0);
  // Dropping the background tag makes the getter read the field again, so the value from before
  // the detour returns.
  EXPECT_EQ(layer->colorBrightness(), 0.3);
}

}  // namespace
