/*
 * Exercises a 2D style, an object that owns gradient, texture, shader, stroke, shadow, glow and
 * mask units, from its stored dictionary through to drawn pixels. The storage tests feed
 * dictionaries with chosen build numbers and read the units back. The notification tests count
 * "cacheValid" changes, so their expected totals accumulate and depend on the order of the calls
 * before them. The drawing tests share a fixture with a counting mask, and the last test compares
 * a rendered text layer with a stored image. Fill types also appear as bare numbers: 0 colour, 1
 * texture, 2 shading, 3 gradient.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>

#include "ArchiveKeys.h"
#include "Core3/UnitDrawingSupport.h"
#include "Core3/UnitPixelProbe.h"
#include "Core3/VL3DataProvider2D.h"
#include "Core3/VL3DataSource.h"
#include "Core3/VL3GlowUnit.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3InnerShadowUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3MaskUnit.h"
#include "Core3/VL3ShaderUnit.h"
#include "Core3/VL3ShadowUnit.h"
#include "Core3/VL3StrokeUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VL3TextureUnit.h"
#include "Geometry/VLBezierPathArray.h"
#include "Platform/Text/TextLayout.h"
#include "Support/GoldenImage.h"
#include "Support/TestEnvironment.h"
#include "Support/TestText.h"
#include "VelloraColorAdditions.h"
#include "VelloraGraphicsContextAdditions.h"

namespace {

using unittest::Canvas;
using unittest::RGBA;
using vl::Color;
using vl::Value;

using unittest::CurrentContext;
using unittest::SquareProvider;

// Counts the notifications of an object's key with the value NO.
struct InvalidationCounter {
  // The lambda captures this, so a counter must stay where it was built; a copy would leave the
  // callback adding to the first object. YES values add 0, so revalidating a cache does not
  // disturb a count.
  InvalidationCounter(vl::Object& o, const std::string& key)
      : observation(o.observe(key, [this](const Value& v) { count += v.boolValue() ? 0 : 1; })) {}
  // Declared before the observation so that it is initialised before the callback can run, and
  // outlives the observation on destruction.
  int count = 0;
  vl::Observation observation;
};

// Builds one entry of a stroke list; callers wrap the dictionary in a Value because the list holds
// values.
vl::Dictionary strokeOfWidth(double width, Color color = Color::rgb(0, 0, 1, 1)) {
  return VL3StrokeUnit::strokeWithColor(color, width);
}

// --- storage ------------------------------------------------------------------

TEST(VL3StyleUnit2DTest, EditedStyleRoundTripsThroughItsDictionary) {
  // Each unit gets some setting that differs from its neighbours (9, 4, 15, 20, 45), so a value
  // that ends up in the wrong unit shows. Fill is not set here although it is expected on after
  // reading: a newly built style starts filled.
  VL3StyleUnit2D style;
  style.setFillType(VL3FillTypeGradient);
  style.setIsShadow(true);
  style.setColorizeWithSolidColor(true);
  style.setColorizeColor(Color::rgb(0.2, 0.4, 0.6, 1));
  style.gradientUnit()->setType(VL3GradientUnit::kLinear);
  style.gradientUnit()->setAngle(30);
  style.strokeUnit()->setIsStroke(true);
  style.strokeUnit()->setStrokeList({Value(strokeOfWidth(2)), Value(strokeOfWidth(3, Color::rgb(1, 0, 0, 1)))});
  style.glowUnit()->setIsGlow(true);
  style.glowUnit()->setBlur(9);
  style.innerShadowUnit()->setIsInnerShadow(true);
  style.shadowUnit()->setBlur(4);
  style.maskUnit()->setIsMask(true);
  style.maskUnit()->setTextureAngle(15);
  style.maskUnit()->setPhase({0.25, 0.5});
  style.textureUnit()->setType(VL3TextureUnit::kStretch);
  style.textureUnit()->setTextureAngle(20);
  style.shaderUnit()->setPathToShaderFile("Shaders/Metal/Steel.xml");
  style.shaderUnit()->setRotate(45);

  const Value stored = style.serialize();
  auto back = VL3StyleUnit2D::initWithDictionary(stored);
  // Stops the test here on a null result, since the lines below dereference it.
  ASSERT_TRUE(back);
  // Comparing whole dictionaries catches values changed by reading, but a setting left out of both
  // writes would still compare equal. The getters below cover that case for the settings they
  // name.
  EXPECT_EQ(back->serialize(), stored);
  EXPECT_EQ(back->fillType(), VL3FillTypeGradient);
  EXPECT_TRUE(back->isFill());
  EXPECT_TRUE(back->isShadow());
  EXPECT_TRUE(back->isGlow());
  EXPECT_TRUE(back->isInnerShadow());
  EXPECT_TRUE(back->colorizeWithSolidColor());
  EXPECT_EQ(back->colorizeColor(), Color::rgb(0.2, 0.4, 0.6, 1));
  EXPECT_EQ(back->gradientUnit()->angle(), 30);
  // The full width is the sum over the stroke list: 2 + 3 = 5.
  EXPECT_DOUBLE_EQ(back->strokeUnit()->fullWidth(), 5);
  EXPECT_DOUBLE_EQ(back->glowUnit()->blur(), 9);
  EXPECT_EQ(back->maskUnit()->phase(), (vl::Point{0.25, 0.5}));
  EXPECT_EQ(back->textureUnit()->type(), VL3TextureUnit::kStretch);
  EXPECT_EQ(back->shaderUnit()->pathToShaderFile(), std::optional<std::string>("Shaders/Metal/Steel.xml"));
  EXPECT_EQ(back->shaderUnit()->rotate(), 45);
  // Every switch that was on when read is latched as available.
  EXPECT_TRUE(back->isShadowAvailable());
  EXPECT_TRUE(back->isMaskAvailable());

  // The keys of the stored form.
  for (const char* key : {"fill", "filling type", "shadow is shadow", "mask unit", "gradient unit", "texture unit",
                          "shader unit", "stroke unit", "shadow unit", "inner shadow unit", "glow unit",
                          "fill with solid color", "colorize color"})
    EXPECT_TRUE(stored.contains(key)) << key;
  EXPECT_FALSE(stored.contains("settingsPermit"));  // authoring mode only
  EXPECT_EQ(stored["mask unit"]["unit name"], Value("maskUnit"));
  // The title is the last component of the shader path: "Shaders/Metal/Steel.xml" gives
  // "Steel.xml".
  EXPECT_EQ(stored["shader unit"]["shader title"], Value("Steel.xml"));
}

TEST(VL3StyleUnit2DTest, ReadingAnythingButADictionaryFails) {
  EXPECT_EQ(VL3StyleUnit2D::initWithDictionary(Value()), nullptr);
  EXPECT_EQ(VL3StyleUnit2D::initWithDictionary(Value("style")), nullptr);
  // A dictionary with none of the keys gives the defaults of a stored style.
  auto empty = VL3StyleUnit2D::initWithDictionary(Value(vl::Dictionary{}));
  ASSERT_TRUE(empty);
  // Differs from a newly built style, which is filled: in a stored style an absent "fill" key
  // means off.
  EXPECT_FALSE(empty->isFill());
  EXPECT_EQ(empty->fillType(), 0);
  EXPECT_EQ(empty->colorizeColor(), Color::rgb(0, 0, 1, 1, Color::Space::SRGB));
}

TEST(VL3StyleUnit2DTest, FlatShadowTypeSelectsDropShadowOrGlow) {
  // Stored with the glow off, so wherever a case expects the glow on, the flat "shadow type" must
  // have switched it.
  const Value glowDictionary = VL3GlowUnit().serialize();  // glow off
  const struct {
    std::optional<int> shadowType;
    bool shadowIsShadow;
    bool withGlowUnit;
    bool shadowOn, glowOn;
  } cases[] = {
      {1, true, true, false, true},     {0, true, true, true, false},   {2, true, true, false, false},
      {1, false, true, false, false},   {std::nullopt, true, true, true, false},
      {1, true, false, false, false},  // without a glow unit the glow keeps its switch
  };
  // The flat type is a choice between effects: 0 keeps the drop shadow, 1 moves the switch to the
  // glow, 2 turns both off. It acts on a style whose "shadow is shadow" is true; with false, type
  // 1 leaves both off. With no type stored, the shadow switch stands as read.
  for (const auto& c : cases) {
    vl::Dictionary d;
    // The key is left out altogether when the case has no type, which is different from storing 0.
    // The label shows such a case as -1.
    if (c.shadowType) d["shadow type"] = *c.shadowType;
    d["shadow is shadow"] = c.shadowIsShadow;
    if (c.withGlowUnit) d["glow unit"] = glowDictionary;
    VL3StyleUnit2D style;
    ASSERT_TRUE(style.deserialize(Value(d), 500));
    const std::string label = std::to_string(c.shadowType.value_or(-1)) + "/" + std::to_string(c.shadowIsShadow);
    EXPECT_EQ(style.isShadow(), c.shadowOn) << label;
    EXPECT_EQ(style.isGlow(), c.glowOn) << label;
    EXPECT_EQ(style.isShadowAvailable(), c.shadowOn) << label;
    EXPECT_FALSE(style.isGlowAvailable()) << label;  // the glow switch before the glow was read
  }
}

// Before units had entries of their own, their settings lay directly in the style's dictionary.
// With no unit entries present, a read as build 400 must pass each flat value to the unit that now
// holds it.
TEST(VL3StyleUnit2DTest, FlatTextureShadowAndFillColourKeysReachTheirUnits) {
  vl::Dictionary d;
  d["fill"] = true;
  d["filling type"] = 1;
  d["fill color"] = VelloraColorAdditions::archiveValueWithColor(Color::rgb(1, 0.5, 0, 1));
  // The leading "@TEXTURES@" marker is removed on reading, leaving the bare file name as the
  // reference.
  d["texture dataRef"] = "@TEXTURES@NoSuchTexture.jpg";
  d["texture type"] = 3;
  d["texture scale"] = 0.8;
  d["texture angle"] = 30.0;
  d["texture phase"] = "{0.1, 0.2}";
  d["shadow color"] = VelloraColorAdditions::archiveValueWithColor(Color::rgb(0, 0, 0, 0.5));
  d["shadow blur"] = 6.0;
  d["shadow distance"] = 4.0;
  d["shadow angle"] = 0.25;
  VL3StyleUnit2D style;
  ASSERT_TRUE(style.deserialize(Value(d), 400));
  EXPECT_TRUE(style.isFill());
  EXPECT_EQ(style.fillType(), VL3FillTypeTexture);
  // The plain fill colour is held by the gradient unit, which also serves fill type 0.
  EXPECT_EQ(style.gradientUnit()->color(), Color::rgb(1, 0.5, 0, 1));
  const VL3TextureUnit& texture = *style.textureUnit();
  EXPECT_EQ(texture.dataRef(), std::optional<std::string>("NoSuchTexture.jpg"));
  EXPECT_EQ(texture.type(), VL3TextureUnit::kStretch);
  EXPECT_DOUBLE_EQ(texture.textureScale(), 0.8);
  EXPECT_DOUBLE_EQ(texture.textureAngle(), 30);
  EXPECT_EQ(texture.phase(), (vl::Point{0.1, 0.2}));
  const VL3ShadowUnit& shadow = *style.shadowUnit();
  EXPECT_DOUBLE_EQ(shadow.blur(), 6);
  // Two names differ between the forms: the flat "shadow distance" becomes the offset and "shadow
  // angle" becomes the azimuth.
  EXPECT_DOUBLE_EQ(shadow.offset(), 4);
  EXPECT_DOUBLE_EQ(shadow.azimuth(), 0.25);
  EXPECT_DOUBLE_EQ(shadow.color().alpha(), 0.5);

  // With its own entry the texture unit reads that, not the flat keys; the
  // prefixed flat reference still names the texture.
  d["texture unit"] = VL3TextureUnit().serialize();
  VL3StyleUnit2D current;
  current.deserialize(Value(d), 691);
  EXPECT_EQ(current.textureUnit()->dataRef(), std::optional<std::string>("NoSuchTexture.jpg"));
  // The flat keys still say type 3 and scale 0.8, so tiling at 1.0 shows that the unit's own entry
  // won for these two.
  EXPECT_EQ(current.textureUnit()->type(), VL3TextureUnit::kTile);
  EXPECT_DOUBLE_EQ(current.textureUnit()->textureScale(), 1.0);
}

TEST(VL3StyleUnit2DTest, UnitsReadTheirEntriesWithTheStylesBuildVersion) {
  // A glow and a mask stored by the current build, read as old and as
  // current files: the style hands its build version to every unit.
  VL3GlowUnit glow;
  glow.setIsGlow(true);
  glow.setBlur(6);
  glow.setWidth(20);
  Value glowStored = glow.serialize();
  VL3MaskUnit mask;
  mask.setTextureScale(0.5);
  Value maskStored = mask.serialize();
  // Added by hand to the stored mask so that the read has a factor to deal with. From build 690 on
  // it is multiplied into the texture scale, 0.5 x 3 = 1.5, and the unit's own factor goes back to
  // 1. For the older builds tried here the unit is flagged for a later setup instead.
  maskStored.mutableDictionary()["effect scale factor"] = 3.0;
  vl::Dictionary d;
  d["glow unit"] = glowStored;
  d["mask unit"] = maskStored;

  for (double build : {500.0, 600.0, 691.0}) {
    VL3StyleUnit2D style;
    style.deserialize(Value(d), build);
    // A glow unit read on its own with the same build gives the expected result, so this test need
    // not repeat the conversion rules.
    VL3GlowUnit direct;
    direct.deserialize(glowStored, build);
    EXPECT_EQ(style.glowUnit()->serialize(), direct.serialize()) << build;
    if (build >= 690) {
      EXPECT_DOUBLE_EQ(style.maskUnit()->textureScale(), 1.5);
      EXPECT_EQ(style.maskUnit()->scaleFactor(), 1.0);
      EXPECT_FALSE(style.maskUnit()->scaleFactorNeedsSetup());
    } else {
      EXPECT_TRUE(style.maskUnit()->scaleFactorNeedsSetup()) << build;
    }
  }
  // Guards the comparison in the loop: if both builds read the glow alike, a style that passed on
  // a wrong build number would go unnoticed.
  VL3GlowUnit old, current;
  old.deserialize(glowStored, 600);
  current.deserialize(glowStored, 691);
  EXPECT_NE(old.serialize(), current.serialize());  // the old glow model was converted
}

TEST(VL3StyleUnit2DTest, SecondFormatStylesConvertOldGradients) {
  // The two-colour gradient of the second document format.
  vl::Dictionary gradient;
  gradient["unit name"] = "gradientUnit";
  gradient["gradient type"] = 1;
  gradient["gradient color 1"] = VelloraColorAdditions::archiveValueWithColor(Color::rgb(1, 0, 0, 1));
  gradient["gradient color 2"] = VelloraColorAdditions::archiveValueWithColor(Color::rgb(0, 0, 1, 1));
  vl::Dictionary d;
  d["fill"] = true;
  d["filling type"] = 3;
  d["gradient unit"] = Value(gradient);
  // Confirms that the two colour keys are enough to mark the dictionary as old; otherwise the
  // conversion checked below would not be what is tested.
  ASSERT_TRUE(VL3GradientUnit::_isOldVersion(Value(gradient)));
  VL3StyleUnit2D style;
  EXPECT_TRUE(style.loadDataVersion2(Value(d)));
  // Read as build 162: the old linear kind becomes the mirrored one and the
  // old colours run the other way.
  EXPECT_EQ(style.gradientUnit()->type(), VL3GradientUnit::kInverseLinear);
  const vl::Gradient& g = style.gradientUnit()->gradient();
  ASSERT_GE(g.stops().size(), 2u);
  const Color first = g.stops().front().color, last = g.stops().back().color;
  // The stored order is red then blue, and the converted gradient runs blue to red. Alpha is set
  // to 0 on both sides, which leaves it out of the comparison.
  EXPECT_EQ((RGBA{int(first.component(0)), int(first.component(1)), int(first.component(2)), 0}), (RGBA{0, 0, 1, 0}));
  EXPECT_EQ((RGBA{int(last.component(0)), int(last.component(1)), int(last.component(2)), 0}), (RGBA{1, 0, 0, 0}));
  // The same dictionary read as build 691 keeps the linear kind, so the build number decides on
  // the conversion, not the old keys alone.
  VL3StyleUnit2D current;
  current.deserialize(Value(d), 691);
  EXPECT_EQ(current.gradientUnit()->type(), VL3GradientUnit::kLinear);
}

// Types 0 and 3 share the gradient unit, as a plain colour is stored there too. A type with no
// unit, such as 7, must give a null value rather than fall back to some other unit.
TEST(VL3StyleUnit2DTest, SampleEffectIsTheUnitOfTheCurrentFill) {
  const struct {
    int32_t fillType;
    const char* unitName;
  } cases[] = {{0, "gradientUnit"}, {3, "gradientUnit"}, {1, "textureUnit"}, {2, "shaderUnit"}, {7, nullptr}};
  for (const auto& c : cases) {
    VL3StyleUnit2D style;
    style.setFillType(c.fillType);
    const Value sample = style.sampleEffectDictionary();
    if (c.unitName)
      EXPECT_EQ(sample["unit name"], Value(c.unitName)) << c.fillType;
    else
      EXPECT_TRUE(sample.isNull()) << c.fillType;
  }
}

TEST(VL3StyleUnit2DTest, EssentialUnitsAreIndependentCopiesWithoutTheStroke) {
  VL3StyleUnit2D style;
  style.gradientUnit()->setAngle(12);
  const auto copies = style.copyEssentialUnits();
  std::vector<std::string> names;
  for (const auto& unit : copies) names.push_back(unit->name());
  // The order is part of the contract: the cast below takes the gradient from index 0.
  EXPECT_EQ(names, (std::vector<std::string>{"gradientUnit", "textureUnit", "shaderUnit", "shadowUnit",
                                             "innerShadowUnit", "glowUnit", "maskUnit"}));
  auto gradient = std::dynamic_pointer_cast<VL3GradientUnit>(copies[0]);
  ASSERT_TRUE(gradient);
  // A different address with the same angle proves a copy of the state, not a second reference to
  // the style's own unit.
  EXPECT_NE(gradient.get(), style.gradientUnit().get());
  EXPECT_EQ(gradient->angle(), 12);
}

// --- switches and key paths --------------------------------------------------

TEST(VL3StyleUnit2DTest, FillTypeRulesAndDerivedFlags) {
  VL3Layer imageLayer;
  imageLayer.setTag(VL3LayerTagImage);
  VL3StyleUnit2D style;
  style.assignLayer(&imageLayer);
  style.setFillType(3);
  EXPECT_EQ(style.fillType(), 0);  // an image layer is only texture-filled
  style.setFillType(1);
  EXPECT_EQ(style.fillType(), 1);
  // Detached before the checks below, which need types 2 and 3; with the image layer still
  // attached they would be refused.
  style.assignLayer(nullptr);

  std::vector<bool> textureFill;
  auto watch = style.observe("textureFill", [&](const Value& v) { textureFill.push_back(v.boolValue()); });
  InvalidationCounter invalidations(style, "cacheValid");
  style.setFillType(1);  // unchanged: nothing
  EXPECT_EQ(invalidations.count, 0);
  EXPECT_TRUE(textureFill.empty());
  // Leaving the texture fill sends a single NO. Going back to it sends NO and then YES, so an
  // observer must be ready for a NO that changes nothing. The invalidation count still rises by
  // one per change of type.
  style.setFillType(2);
  EXPECT_EQ(textureFill, (std::vector<bool>{false}));
  style.setFillType(1);
  EXPECT_EQ(textureFill, (std::vector<bool>{false, false, true}));  // cleared, then set
  EXPECT_EQ(invalidations.count, 2);

  // Type 3 sets none of these flags: a gradient does not count as a colour fill, so code that
  // tests the flags must handle it separately.
  const struct {
    int32_t type;
    bool color, texture, shading;
  } flags[] = {{0, true, false, false}, {1, false, true, false}, {2, false, false, true}, {3, false, false, false}};
  for (const auto& f : flags) {
    style.setFillType(f.type);
    EXPECT_EQ(style.isColorFill(), f.color) << f.type;
    EXPECT_EQ(style.isTextureFill(), f.texture) << f.type;
    EXPECT_EQ(style.isGlowFill(), f.shading) << f.type;
  }
}

TEST(VL3StyleUnit2DTest, ShadowSwitchAndStateAndKeyPaths) {
  VL3StyleUnit2D style;
  // Watches the shadow unit, not the style: turning the shadow on in the style invalidates that
  // unit's cache.
  InvalidationCounter shadowUnit(*style.shadowUnit(), "cacheValid");
  EXPECT_EQ(style.shadowState(), 2);
  style.setIsGlow(true);
  EXPECT_EQ(style.shadowState(), 1);
  style.setIsShadow(true);
  style.setIsShadow(true);  // no change: no second invalidation
  EXPECT_EQ(shadowUnit.count, 1);
  // The shadow takes precedence: the glow is still on from above, yet the state goes from 1 to 0.
  // State 2 means that neither is on.
  EXPECT_EQ(style.shadowState(), 0);
  EXPECT_EQ(style.stateShadow(), 0);

  style.setValueForKeyPath(Value(42.0), "gradientUnit.angle");
  EXPECT_EQ(style.gradientUnit()->angle(), 42);
  EXPECT_EQ(style.valueForKeyPath("gradientUnit.angle"), Value(42.0));
  EXPECT_EQ(style.valueForKeyPath("glowUnit.isGlow"), Value(true));
  // Setting a unit by key stores the given object itself, and a null value leaves the current unit
  // in place, so the style keeps a texture unit to work with.
  auto replacement = std::make_shared<VL3TextureUnit>();
  style.setValueForKey(Value(replacement), "textureUnit");
  EXPECT_EQ(style.textureUnit(), replacement);
  style.setValueForKey(Value(), "textureUnit");  // none is refused
  EXPECT_EQ(style.textureUnit(), replacement);
}

// --- invalidation --------------------------------------------------------------

TEST(VL3StyleUnit2DTest, ObservedUnitsAndProviderInvalidateTheStyle) {
  SquareProvider p;
  VL3StyleUnit2D style;
  style.assignDataProvider(p.provider);
  // The provider is handed to the gradient and glow units but not to the shadow or the mask.
  EXPECT_EQ(style.gradientUnit()->dataProvider(), p.provider);
  EXPECT_EQ(style.glowUnit()->dataProvider(), p.provider);
  EXPECT_EQ(style.shadowUnit()->dataProvider(), nullptr);
  EXPECT_EQ(style.maskUnit()->dataProvider(), nullptr);
  InvalidationCounter invalidations(style, "cacheValid");
  style.assignDataProvider(p.provider);  // the same provider: nothing
  EXPECT_EQ(invalidations.count, 0);

  // One change in each of the five observed units, each of which must reach the style once: 5 in
  // all.
  style.gradientUnit()->setAngle(10);
  style.strokeUnit()->setIsStroke(true);
  style.maskUnit()->setIsMask(true);
  style.textureUnit()->setType(1);
  style.shaderUnit()->setRotate(10);
  EXPECT_EQ(invalidations.count, 5);
  style.shadowUnit()->setBlur(3);  // not observed by the style
  style.glowUnit()->setColor(Color::rgb(1, 1, 0, 1));
  style.innerShadowUnit()->setColor(Color::rgb(1, 1, 0, 1));
  style.gradientUnit()->setCacheValid(true);  // YES is ignored
  EXPECT_EQ(invalidations.count, 5);

  // Which units a provider or mask invalidation clears silently.
  auto validateAll = [&] {
    // Marks the caches valid first; otherwise a later "not valid" could be left over from an
    // earlier step and prove nothing.
    for (VL3Unit2D* unit : std::initializer_list<VL3Unit2D*>{style.gradientUnit().get(), style.textureUnit().get(),
                                                             style.shaderUnit().get(), style.strokeUnit().get()})
      unit->setCacheValid(true);
  };
  validateAll();
  p.provider->setCacheInvalidate();
  // Goes up by one although the style also clears four units it observes. If those clearings were
  // heard as well, a single provider change would count several times.
  EXPECT_EQ(invalidations.count, 6);
  EXPECT_FALSE(style.gradientUnit()->isCacheValid());
  EXPECT_FALSE(style.textureUnit()->isCacheValid());
  EXPECT_FALSE(style.shaderUnit()->isCacheValid());
  EXPECT_FALSE(style.strokeUnit()->isCacheValid());
  validateAll();
  style.maskUnit()->setCacheInvalidate();
  EXPECT_EQ(invalidations.count, 7);
  EXPECT_FALSE(style.gradientUnit()->isCacheValid());
  EXPECT_FALSE(style.textureUnit()->isCacheValid());
  EXPECT_FALSE(style.shaderUnit()->isCacheValid());
  EXPECT_TRUE(style.strokeUnit()->isCacheValid());  // the mask does not touch the strokes

  // A replaced unit is no longer heard; its successor is.
  auto old = style.gradientUnit();
  auto fresh = std::make_shared<VL3GradientUnit>();
  // The replacement itself invalidates once, giving 8. The local reference keeps the old unit
  // alive, so its later change really is sent and the unchanged count shows that the style stopped
  // listening.
  style.setGradientUnit(fresh);
  EXPECT_EQ(invalidations.count, 8);
  EXPECT_EQ(fresh->dataProvider(), p.provider);
  old->setAngle(1);
  EXPECT_EQ(invalidations.count, 8);
  fresh->setAngle(1);
  EXPECT_EQ(invalidations.count, 9);
  // A new mask unit also becomes the shading unit's mask.
  auto mask = std::make_shared<VL3MaskUnit>();
  // The shading unit applies the mask itself when it draws, so it must hold the same object as the
  // style. Replacing one without the other would leave shading fills with an outdated mask.
  style.setMaskUnit(mask);
  EXPECT_EQ(style.shaderUnit()->maskUnit(), mask);
}

TEST(VL3StyleUnit2DTest, LayerResizeSetsTheEffectScaleFactorOfTheSizedUnits) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3DataSource::initWithBezierPathArray(
      VLBezierPathArray::bezierPathArrayWithPath(vl::BezierPath::withRect(vl::Rect(0, 0, 3, 4)))));
  layer->setSize({30, 40});
  layer->setHeightMeter(40, 30);  // reference diagonal 50
  VL3StyleUnit2D style;
  style.assignLayer(layer.get());
  InvalidationCounter shadow(*style.shadowUnit(), "cacheValid");
  layer->setSize({60, 80});
  // The factor is the ratio of the diagonals: a 60 by 80 layer has 100, against the reference of
  // 50, which gives 2.
  ASSERT_DOUBLE_EQ(layer->effectsScaleFactor(), 2);
  for (VL3Unit2D* unit : std::initializer_list<VL3Unit2D*>{
           style.strokeUnit().get(), style.textureUnit().get(), style.shadowUnit().get(),
           style.innerShadowUnit().get(), style.glowUnit().get(), style.maskUnit().get()})
    EXPECT_DOUBLE_EQ(unit->scaleFactor(), 2) << unit->name();
  // The gradient and shader units are not sized in points here and keep the factor 1.
  EXPECT_EQ(style.gradientUnit()->scaleFactor(), 1);
  EXPECT_EQ(style.shaderUnit()->scaleFactor(), 1);
  EXPECT_GE(shadow.count, 1);  // the shadow re-applies itself
  style.assignLayer(nullptr);
  // Back at the reference size the layer's own factor would be 1 again, so a glow still at 2 shows
  // that detaching ended the updates.
  layer->setSize({30, 40});
  EXPECT_DOUBLE_EQ(style.glowUnit()->scaleFactor(), 2);  // no longer following

  // A style that outlives its shared layer no longer answers it.
  layer->setTag(VL3LayerTagImage);
  style.assignLayer(layer.get());
  EXPECT_EQ(style.layer(), layer.get());
  // Drops the test's reference while the style is still attached. The null answer below shows that
  // the style does not keep its layer alive.
  layer.reset();
  EXPECT_EQ(style.layer(), nullptr);
  style.setFillType(VL3FillTypeGradient);  // no image layer any more to refuse it
  EXPECT_EQ(style.fillType(), VL3FillTypeGradient);
}

// --- drawing bounds ----------------------------------------------------------

TEST(VL3StyleUnit2DTest, DrawingBoundsGrowByStrokeShadowGlowAndInnerShadow) {
  // The flag bits used below are 1 for strokes, 2 for the drop shadow and 8 for the inner shadow.
  const vl::Rect r(10, 10, 100, 50);
  VL3StyleUnit2D style;
  EXPECT_EQ(style.drawingBounds(r), r);
  style.strokeUnit()->setStrokeList({Value(strokeOfWidth(1.2)), Value(strokeOfWidth(2))});
  EXPECT_EQ(style.drawingBounds(r), r);  // strokes off
  style.strokeUnit()->setIsStroke(true);
  // 3.2 rounded up to 4, half of it on every side.
  EXPECT_EQ(style.drawingBounds(r), vl::Rect(8, 8, 104, 54));

  // The drop shadow grows the stroked rectangle by 2 x blur + offset.
  style.shadowUnit()->setBlur(5);
  style.shadowUnit()->setOffset(3);
  EXPECT_EQ(style.drawingBounds(r, 1 | 2), vl::Rect(8, 8, 104, 54));  // shadow off
  style.setIsShadow(true);
  // The margin is 2 x 5 + 3 = 13. Applied to the stroked rectangle it gives 8 - 13 = -5 and 104 +
  // 26 = 130; with flag 2 alone it starts from the plain rectangle, so 10 - 13 = -3 and 100 + 26 =
  // 126.
  EXPECT_EQ(style.drawingBounds(r, 1 | 2), vl::Rect(-5, -5, 130, 80));
  EXPECT_EQ(style.drawingBounds(r, 2), vl::Rect(-3, -3, 126, 76));
  EXPECT_EQ(style.drawingBounds(r), vl::Rect(8, 8, 104, 54));  // default flags leave the shadow out

  // Glow and inner shadow reach around the plain rectangle.
  style.glowUnit()->setBlur(20);
  style.glowUnit()->setWidth(30);
  style.glowUnit()->setIsGlow(true);
  const vl::Rect glowExtent = style.glowUnit()->extentBound(r);
  // Makes sure that the plain and the stroked rectangle give different glow extents; if they were
  // equal, the next check could not tell which one was used.
  ASSERT_NE(glowExtent, style.glowUnit()->extentBound(vl::Rect(8, 8, 104, 54)));
  // The effect extents are joined to the stroked bounds by union, not added to them as the shadow
  // margin is.
  EXPECT_EQ(style.drawingBounds(r), vl::Rect(8, 8, 104, 54).unionWith(glowExtent));
  style.innerShadowUnit()->setBlur(30);
  style.innerShadowUnit()->setOffset(40);
  style.innerShadowUnit()->setIsInnerShadow(true);
  const vl::Rect innerExtent = style.innerShadowUnit()->extentBound(r);
  EXPECT_EQ(style.drawingBounds(r, 1 | 8), vl::Rect(8, 8, 104, 54).unionWith(innerExtent));
  EXPECT_EQ(style.drawingBounds(r, 8), r.unionWith(innerExtent));
}

// --- drawing -----------------------------------------------------------------

// A mask whose image covers the left half of the target (opaque) and leaves
// the right half transparent; counts the requests.
class HalfMask : public VL3MaskUnit {
 public:
  vl::FilterImagePtr maskImageForRect(const vl::Rect& rect, float scale) override {
    ++requests;
    lastRect = rect;
    lastScale = scale;
    vl::FilterImagePtr white = vl::FilterImage::imageWithColor(1, 1, 1, 1);
    vl::FilterImagePtr clear = vl::FilterImage::imageWithColor(0, 0, 0, 0);
    // The image is measured in pixels: a rectangle 60 points wide at scale 2 gives an image of
    // 120, opaque over its first 60.
    const double w = rect.width() * scale, h = rect.height() * scale;
    vl::FilterImagePtr left = white->imageByCroppingToRect(vl::Rect(0, 0, w / 2, h));
    return left->imageByCompositingOverImage(clear->imageByCroppingToRect(vl::Rect(0, 0, w, h)));
  }
  int requests = 0;
  vl::Rect lastRect;
  float lastScale = 0;
};

struct DrawingFixture {
  // The members declared below, the mask among them, are already constructed when this body runs.
  // The mask goes in through the style's setter so that the shading unit receives it too.
  DrawingFixture() {
    style.assignDataProvider(p.provider);
    style.gradientUnit()->setColor(Color::rgb(1, 0, 0, 1));
    style.strokeUnit()->setStrokeList({Value(strokeOfWidth(4, Color::rgb(0, 0, 1, 1)))});
    style.strokeUnit()->setIsStroke(true);
    style.setMaskUnit(mask);
    mask->setIsMask(true);
  }
  // Draws at one pixel per point: the square (10, 10, 40, 40) in a 60 x 60 target.
  void draw(float scale = 1) {
    canvas.refresh();
    // Style drawing takes no context argument and paints into the current one, so the canvas must
    // be current for the whole call.
    CurrentContext current(canvas.context.get());
    style.draw(rect, scale, rect);
  }
  SquareProvider p;
  VL3StyleUnit2D style;
  std::shared_ptr<HalfMask> mask = std::make_shared<HalfMask>();
  Canvas canvas{60, 60};
  const vl::Rect rect{10, 10, 40, 40};
};

TEST(VL3StyleUnit2DTest, StrokesThenFillThenMask) {
  DrawingFixture f;
  // The stroke of width 4 is centred on the left edge at x = 10 and covers 8 to 12. Pixel 9
  // therefore shows stroke alone, while pixel 11 lies under the fill, which would be blue if the
  // strokes came last.
  f.draw();
  // Fill inside on the masked-in left half, cut away on the right half.
  EXPECT_EQ(f.canvas.at(15, 30), (RGBA{255, 0, 0, 255}));
  EXPECT_EQ(f.canvas.alphaAt(45, 30), 0);
  // The outer half of the stroke shows on the left, the fill covers its inner half.
  EXPECT_EQ(f.canvas.at(9, 30), (RGBA{0, 0, 255, 255}));
  EXPECT_EQ(f.canvas.at(11, 30), (RGBA{255, 0, 0, 255}));
  EXPECT_EQ(f.mask->requests, 1);
  // The request has the origin of the drawn square but the size of the 60 by 60 target, not that
  // of the square.
  EXPECT_EQ(f.mask->lastRect, vl::Rect(10, 10, 60, 60));  // the whole target
}

TEST(VL3StyleUnit2DTest, StrokesAreDrawnAtScaleOneAndFillOffSkipsFillAndMask) {
  DrawingFixture f;
  f.style.setIsFill(false);
  // The canvas keeps its size, so the scale reaches the style alone. Strokes that followed it
  // would leave the edges at 10 and 50, where they are expected here.
  f.draw(2);
  EXPECT_EQ(f.canvas.at(9, 30), (RGBA{0, 0, 255, 255}));    // the stroke on the outline at scale 1
  EXPECT_EQ(f.canvas.at(50, 30), (RGBA{0, 0, 255, 255}));
  EXPECT_EQ(f.canvas.alphaAt(30, 30), 0);                   // no fill
  EXPECT_EQ(f.mask->requests, 0);
}

TEST(VL3StyleUnit2DTest, ShadingFillDoesNotApplyTheMaskAgain) {
  DrawingFixture f;
  // Both paths lead to the same counting mask, because setting the style's mask also sets the
  // shading unit's. Two requests for this draw would mean that the mask was applied twice.
  f.style.setFillType(VL3FillTypeShading);
  f.draw();
  EXPECT_EQ(f.mask->requests, 1);  // the shading unit's own, and no second one by the style
  f.style.setFillType(VL3FillTypeGradient);
  f.draw(2);
  // The count runs on from the first draw: one from shading plus one from the gradient fill, where
  // the style applies the mask.
  EXPECT_EQ(f.mask->requests, 2);
  EXPECT_EQ(f.mask->lastScale, 2);
}

TEST(VL3StyleUnit2DTest, SolidColorizePaintsOnlyTheFillAndRestoresTheGradient) {
  DrawingFixture f;
  f.style.gradientUnit()->setType(VL3GradientUnit::kLinear);
  f.style.setColorizeWithSolidColor(true);
  f.style.setColorizeColor(Color::rgb(0, 1, 0, 1));
  // Created after the settings above so that it counts just what the draw itself causes.
  InvalidationCounter invalidations(f.style, "cacheValid");
  f.draw();
  EXPECT_EQ(f.canvas.at(15, 30), (RGBA{0, 255, 0, 255}));
  EXPECT_EQ(f.canvas.at(45, 30), (RGBA{0, 255, 0, 255}));  // no mask
  EXPECT_EQ(f.canvas.alphaAt(9, 30), 0);                    // no strokes
  EXPECT_EQ(f.mask->requests, 0);
  // The fill is painted through a temporary change of the gradient unit, so kind and colour must
  // both be back afterwards. Those changes must also be silent: a notification from inside drawing
  // would make an observer draw again without end.
  EXPECT_EQ(f.style.gradientUnit()->type(), VL3GradientUnit::kLinear);
  EXPECT_EQ(f.style.gradientUnit()->color(), Color::rgb(1, 0, 0, 1));
  EXPECT_EQ(invalidations.count, 0);  // drawing does not ask for another drawing
}

// --- rendering a text layer --------------------------------------------------

// "Vella" in DejaVu Sans: a diagonal gradient fill over three strokes
// (solid, long dash, dots), on white.
QImage renderTextLayer() {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3TextDataSource::initWithText(vltest::dejaVuText("Vella", 72)));
  layer->setOriginPoint({20, 20});
  layer->setSize({220, 70});
  VL3StyleUnit2D style;
  style.assignLayer(layer.get());
  style.assignDataProvider(layer->dataProvider2D());
  style.setFillType(VL3FillTypeGradient);
  VL3GradientUnit& fill = *style.gradientUnit();
  fill.setType(VL3GradientUnit::kLinear);
  fill.setAngle(-60);
  fill.setGradient(vl::Gradient(std::vector<vl::Gradient::Stop>{{Color::rgb(1, 0.85, 0.2, 1), 0},
                                                                {Color::rgb(0.9, 0.25, 0.1, 1), 0.5},
                                                                {Color::rgb(0.45, 0.05, 0.35, 1), 1}}));
  VL3StrokeUnit& strokes = *style.strokeUnit();
  strokes.setStrokeList({Value(strokeOfWidth(3, Color::rgb(0.1, 0.1, 0.35, 1))),
                         Value(strokeOfWidth(5, Color::rgb(0.95, 0.95, 0.6, 1))),
                         Value(strokeOfWidth(4, Color::rgb(0.1, 0.45, 0.5, 1)))});
  // The second argument is the position in the stroke list, so the list has to be set first. Entry
  // 0 keeps its solid style.
  strokes.setStrokeStyle(VL3StrokeUnit::kLongDash, 1);
  strokes.setStrokeStyle(VL3StrokeUnit::kDots, 2);
  strokes.setIsStroke(true);

  const vl::Rect rect(layer->originPoint(), layer->size());
  const vl::Rect bounds = style.drawingBounds(rect);
  // The strokes add up to 3 + 5 + 4 = 12, half of it outside the outline. The bounds then run from
  // 14 to 246 across and 14 to 96 down, which fits the 260 by 110 bitmap without clipping. This
  // check has to be a non-fatal one, as ASSERT macros cannot be used in a function that returns a
  // value.
  EXPECT_EQ(bounds, rect.insetBy(-6, -6));  // 12 points of strokes
  auto context = vl::GraphicsContext::bitmap(260, 110);
  context->setFillColor({1, 1, 1, 1});
  context->fillRect(vl::Rect(0, 0, 260, 110));
  {
    // The inner scope ends the use of the context before its image is read.
    CurrentContext current(context.get());
    style.draw(rect, 1, vl::Rect(0, 0, 260, 110));
  }
  return context->image().convertToFormat(QImage::Format_ARGB32);
}

TEST(VL3StyleUnit2DTest, TextLayerWithGradientAndThreeStrokesMatchesTheReference) {
  const QImage image = renderTextLayer();
  const vltest::GoldenComparison c =
      vltest::compareWithGolden(image, "style/gradient-text-three-strokes.png", "VELLORA_WRITE_STYLE_GOLDEN");
  // Without a loaded reference the numbers below mean nothing, so the test ends here.
  ASSERT_TRUE(c.loaded) << "missing reference image";
  // An empty rendering compared with an equally empty reference would satisfy the limits below;
  // this lower bound rules that out.
  EXPECT_GT(c.inked, 2000);  // the text is there
  // The small limits accept an image that is not bit for bit equal to the reference, and both must
  // hold.
  EXPECT_LE(c.worst, 8);
  EXPECT_LE(c.differing, 30);
}

}  // namespace
