// The 3D style's model side, without the engine: its dictionary with and
// without the optional units, the template permissions in and out of the
// authoring mode, the camera placed from the layer size, the exchange of its
// units and the layer's "styleUnit3D".
#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <string>
#include <vector>

#include "ArchiveKeys.h"
#include "Core3/VL3CameraUnit3D.h"
#include "Core3/VL3DataProvider3D.h"
#include "Core3/VL3FocusUnit3D.h"
#include "Core3/VL3GlowUnit3D.h"
#include "Core3/VL3GradientUnit3D.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3MaskUnit.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Core3/VL3ShadowUnit3D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Core3/VL3TextDataSource.h"
#include "Platform/Foundation/UserDefaults.h"
#include "VLEnvironment.h"

namespace {

using K = VL3StyleUnit3D::Keys;

// The authoring mode for one scope.
struct AuthoringMode {
  // The setting goes into the shared standard defaults, so it acts on the whole process until this
  // object ends.
  explicit AuthoringMode(bool on) { vl::UserDefaults::standardUserDefaults().setBool(on, "VLKovashEdition"); }
  // The key is removed, not set back to an earlier value. Two of these must therefore not overlap:
  // the end of the inner one would also clear what the outer one had set.
  ~AuthoringMode() { vl::UserDefaults::standardUserDefaults().removeObjectForKey("VLKovashEdition"); }
};

// Counts the notices of "cacheValid" with NO.
struct InvalidationCounter {
  // The callback holds this object's address, so a counter must stay where it was built and must
  // not be copied. Build it after any setup whose notices should not count.
  explicit InvalidationCounter(VL3StyleUnit3D& style)
      : observation(style.observe(K::cacheValid, [this](const vl::Value& v) {
          if (!v.boolValue()) ++count;
        })) {}
  // Declared before the observation, so it is zero before a notice can arrive and is destroyed
  // after the observation has ended.
  int count = 0;
  vl::Observation observation;
};

// The keys come in the dictionary's own order; the caller sorts them before comparing.
std::vector<std::string> keysOf(const vl::Value& d) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : d.dictionaryValue()) keys.push_back(key);
  return keys;
}

}  // namespace

TEST(VL3StyleUnit3DTest, DictionaryWritesTheOptionalUnitsOnlyWhenOnAndReadsBackEqual) {
  // With the authoring mode on, the dictionary would gain the permissions entry, which none of the
  // key lists below contains.
  AuthoringMode off(false);
  struct Case {
    const char* name;
    std::function<void(VL3StyleUnit3D&)> setUp;
    std::vector<std::string> keys;  // sorted
    // The flags wanted from the style that is read back. The mask's flag cannot follow from the
    // presence of its entry: key_maskUnit is written in all five cases, but the flag is wanted
    // only in "everything".
    bool glow, shadow, focus, mask;
  };
  const std::vector<Case> cases = {
      {"defaults", [](VL3StyleUnit3D&) {}, {key_cameraUnit3D, key_gradientUnit3D, key_materialUnit3D, key_maskUnit},
       false, false, false, false},
      {"glow", [](VL3StyleUnit3D& s) { s.glowUnit()->setShowGlowEffect(true); s.glowUnit()->setGlowEffectWidth(0.8f); },
       {key_cameraUnit3D, key_glowUnit3D, key_gradientUnit3D, key_materialUnit3D, key_maskUnit}, true, false, false,
       false},
      {"shadow", [](VL3StyleUnit3D& s) { s.shadowUnit()->setShowShadow(true); s.shadowUnit()->setBlur(7); },
       {key_cameraUnit3D, key_gradientUnit3D, key_materialUnit3D, key_maskUnit, key_shadowUnit3D}, false, true, false,
       false},
      {"focus", [](VL3StyleUnit3D& s) { s.focusUnit()->setFocusBlurEffect(true); },
       {key_cameraUnit3D, key_focusUnit3D, key_gradientUnit3D, key_materialUnit3D, key_maskUnit}, false, false, true,
       false},
      {"everything",
       [](VL3StyleUnit3D& s) {
         s.glowUnit()->setShowGlowEffect(true);
         s.shadowUnit()->setShowShadow(true);
         s.focusUnit()->setFocusBlurEffect(true);
         s.gradientUnit3D()->setShowGradient(true);
         s.maskUnit()->setIsMask(true);
         s.cameraUnit()->setPosition({3, 4, 120});
         s.materialUnit()->setDiffuseColor(vl::Color::rgb(0.9, 0.1, 0.2, 1));
       },
       {key_cameraUnit3D, key_focusUnit3D, key_glowUnit3D, key_gradientUnit3D, key_materialUnit3D, key_maskUnit,
        key_shadowUnit3D},
       true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VL3StyleUnit3D style;
    c.setUp(style);
    const vl::Value d = style.serialize();
    // Both lists are sorted here, so the comparison depends neither on the order of writing nor on
    // how the key constants happen to sort.
    std::vector<std::string> want = c.keys;
    std::sort(want.begin(), want.end());
    std::vector<std::string> got = keysOf(d);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);

    // The first reading turns the default spots' angles into positions
    // (the lights' stored form); from then on the dictionary stays equal.
    const std::shared_ptr<VL3StyleUnit3D> read = VL3StyleUnit3D::initWithDictionary(d);
    ASSERT_TRUE(read);
    const vl::Value stored = read->serialize();
    EXPECT_EQ(stored[key_cameraUnit3D], d[key_cameraUnit3D]);
    // The second reading starts from a dictionary already in the stored form, so equality here
    // shows that further rounds of reading and writing change nothing.
    const std::shared_ptr<VL3StyleUnit3D> again = VL3StyleUnit3D::initWithDictionary(stored);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->serialize(), stored);
    // The material entry is skipped because the first reading may rewrite its lights. The other
    // units must come through that first reading unchanged.
    for (const std::string& key : c.keys)
      if (key != key_materialUnit3D) {
        EXPECT_EQ(stored[key], d[key]) << key;
      }
    EXPECT_EQ(read->isGlowAvailable(), c.glow);
    EXPECT_EQ(read->isShadowAvailable(), c.shadow);
    EXPECT_EQ(read->isFocusBlurAvailable(), c.focus);
    EXPECT_EQ(read->isMaskAvailable(), c.mask);
    // One of the three effects is enough: the "shadow" case gives false || true || false, so YES.
    // The mask takes no part in the expected value.
    EXPECT_EQ(read->isOverlayEffect(), c.glow || c.shadow || c.focus);
  }
}

TEST(VL3StyleUnit3DTest, MissingGlowKeepsTheGlowAndMissingFocusStillResetsItsFlag) {
  VL3StyleUnit3D style;
  style.glowUnit()->setShowGlowEffect(true);
  style.focusUnit()->setFocusBlurEffect(true);
  // A copy of the entries, from which two units are taken out to imitate a dictionary written
  // while they were off.
  vl::Dictionary d = style.serialize().dictionaryValue();
  d.erase(key_glowUnit3D);
  d.erase(key_focusUnit3D);
  VL3StyleUnit3D target;
  // Switched on in the target itself. The dictionary has no glow entry, so a YES after reading can
  // only be the value the target had before.
  target.glowUnit()->setShowGlowEffect(true);
  ASSERT_TRUE(target.deserialize(vl::Value(d), VLEnvironment::buildVersion()));
  EXPECT_TRUE(target.isGlow()) << "a missing glow entry leaves the glow unit alone";
  EXPECT_FALSE(target.isGlowAvailable()) << "and its availability as it was";
  EXPECT_FALSE(target.isFocusBlurAvailable());
  // Not a dictionary: refused, nothing changed.
  EXPECT_FALSE(target.deserialize(vl::Value("camera"), VLEnvironment::buildVersion()));
  // The factory answers a value of the wrong kind with a null pointer, not with a style of default
  // units.
  EXPECT_FALSE(VL3StyleUnit3D::initWithDictionary(vl::Value(3)));
  EXPECT_TRUE(target.isGlow());
}

TEST(VL3StyleUnit3DTest, PermissionsAreStoredOnlyInTheAuthoringMode) {
  const char* permits[] = {K::settingsPermitGeometryDepth, K::settingsPermitGeometryThickness,
                           K::settingsPermitGeometryChamfer, K::settingsPermitTexture,
                           K::settingsPermitMask,           K::settingsPermitBumpMap,
                           K::settingsPermitLights};
  VL3StyleUnit3D style;
  for (const char* key : permits) EXPECT_TRUE(style.valueForKey(key).boolValue()) << key << " starts YES";
  // Two flags go to NO while five stay YES. With this mixed pattern, a reading that merely left
  // the defaults in place would not pass the comparison further down.
  style.setValueForKey(vl::Value(false), K::settingsPermitTexture);
  style.setValueForKey(vl::Value(false), K::settingsPermitLights);
  {
    // Kept in a block of its own: this object's end removes the defaults key, which must happen
    // before the authoring mode is switched on below.
    AuthoringMode off(false);
    EXPECT_FALSE(style.serialize().contains(VL3StyleUnit3D::kSettingsPermit));
    // Read without the entry: the flags stay as they are.
    VL3StyleUnit3D target;
    // The opposite of the source for two flags: the source has mask YES and texture NO, the target
    // mask NO and texture YES. If either flag were carried over by the reading, one of the two
    // checks would fail.
    target.setSettingsPermitMask(false);
    target.deserialize(style.serialize(), VLEnvironment::buildVersion());
    EXPECT_FALSE(target.settingsPermitMask());
    EXPECT_TRUE(target.settingsPermitTexture());
  }
  AuthoringMode on(true);
  const vl::Value d = style.serialize();
  const vl::Value& permit = d[VL3StyleUnit3D::kSettingsPermit];
  ASSERT_TRUE(permit.isDictionary());
  EXPECT_EQ(permit.dictionaryValue().size(), 7u);
  for (const char* key : permits) {
    // Turned into std::string because comparing two const char* would compare addresses, not
    // texts.
    const bool want = std::string(key) != K::settingsPermitTexture && std::string(key) != K::settingsPermitLights;
    EXPECT_EQ(permit[key], vl::Value(want)) << key;
  }
  VL3StyleUnit3D read;
  read.deserialize(d, VLEnvironment::buildVersion());
  for (const char* key : permits) EXPECT_EQ(read.valueForKey(key), style.valueForKey(key)) << key;
  // A stored permission dictionary missing a flag reads it as NO.
  vl::Dictionary partial = d.dictionaryValue();
  vl::Dictionary flags = permit.dictionaryValue();
  // The source has this flag at YES and a new style starts with YES, so the NO expected below can
  // come only from the missing entry. This differs from a missing permission dictionary, which
  // leaves the flags alone.
  flags.erase(K::settingsPermitBumpMap);
  partial[VL3StyleUnit3D::kSettingsPermit] = vl::Value(flags);
  VL3StyleUnit3D fromPartial;
  fromPartial.deserialize(vl::Value(partial), VLEnvironment::buildVersion());
  EXPECT_FALSE(fromPartial.settingsPermitBumpMap());
  EXPECT_TRUE(fromPartial.settingsPermitGeometryDepth());
}

TEST(VL3StyleUnit3DTest, CameraIsPlacedFromTheLayerSize) {
  struct Case {
    vl::Size size;
    float z;
  };
  // The distance is half the longer side, but at least 30. 80 x 300 gives 300 / 2 = 150; 20 x 10
  // would give 10 and is raised to 30; 60 x 60 lies exactly on the limit.
  const Case cases[] = {{{100, 50}, 50}, {{20, 10}, 30}, {{60, 60}, 30}, {{80, 300}, 150}, {{1000, 10}, 500}};
  for (const Case& c : cases) {
    auto layer = std::make_shared<VL3Layer>();
    layer->setSize(c.size);
    VL3StyleUnit3D style;
    // A position away from the centre line, to show that assigning the layer replaces x and y as
    // well as z.
    style.cameraUnit()->setPosition({5, 6, 7});
    // The layer already has its size at this point, as the camera's distance is taken from it
    // during the assignment.
    style.assignLayer(layer);
    EXPECT_EQ(style.cameraUnit()->position(), Ogre::Vector3(0, 0, c.z)) << c.size.width << " x " << c.size.height;
    EXPECT_EQ(style.layer(), layer);
  }
}

TEST(VL3StyleUnit3DTest, UnitExchangesInvalidateOnlyForANewUnit) {
  VL3StyleUnit3D style;
  InvalidationCounter counter(style);
  style.setFocusUnit(style.focusUnit());
  style.setMaskUnit(style.maskUnit());
  style.setGradientUnit3D(style.gradientUnit3D());
  EXPECT_EQ(counter.count, 0) << "the same unit again changes nothing";
  // The material differs from the three units above: setting the one already in use still sends at
  // least one notice.
  style.setMaterialUnit(style.materialUnit());
  EXPECT_GE(counter.count, 1) << "the same material again invalidates";

  const int before = counter.count;
  auto focus = std::make_shared<VL3FocusUnit3D>();
  style.setFocusUnit(focus);
  EXPECT_EQ(style.focusUnit(), focus);
  EXPECT_GT(counter.count, before);
  // The new unit is followed, the old one not.
  const int afterExchange = counter.count;
  // Changed through the test's own pointer, not through the style, so the count rises only if the
  // style observes the unit it was given.
  focus->setFocusBlurEffect(true);
  EXPECT_GT(counter.count, afterExchange);
  // Null is refused.
  style.setMaskUnit(nullptr);
  EXPECT_TRUE(style.maskUnit());

  // Units copied for another style are independent equals.
  const auto copies = style.copyEssentialUnits();
  // The order is part of the contract, as callers pick the units by index: material, focus,
  // gradient, mask. Camera, glow and shadow are not among them.
  ASSERT_EQ(copies.size(), 4u);
  auto material = std::dynamic_pointer_cast<VL3MaterialUnit3D>(copies[0]);
  auto focusCopy = std::dynamic_pointer_cast<VL3FocusUnit3D>(copies[1]);
  // A unit of another type at one of these places makes its cast null and stops the test before
  // the pointers are used.
  ASSERT_TRUE(material && focusCopy && std::dynamic_pointer_cast<VL3GradientUnit3D>(copies[2]) &&
              std::dynamic_pointer_cast<VL3MaskUnit>(copies[3]));
  EXPECT_NE(material, style.materialUnit());
  EXPECT_EQ(material->displayName(), style.materialUnit()->displayName());
  EXPECT_EQ(material->diffuseColor(), style.materialUnit()->diffuseColor());
  // The blur was switched on in the exchanged unit above, so the copy must have been taken from
  // the current unit with its present value.
  EXPECT_TRUE(focusCopy->focusBlurEffect());
}

TEST(VL3StyleUnit3DTest, UnitChangesReachTheStyleAndDepthReachesTheShadow) {
  VL3StyleUnit3D style;
  auto provider = std::make_shared<VL3DataProvider3D>();
  style.assignDataProvider(provider);
  InvalidationCounter counter(style);
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"material", [&] { style.materialUnit()->setDiffuseColor(vl::Color::rgb(1, 0, 0, 1)); }},
      {"shadow", [&] { style.shadowUnit()->setShowShadow(true); }},
      {"camera", [&] { style.cameraUnit()->setPosition({0, 0, 90}); }},
      {"focus", [&] { style.focusUnit()->setFocusBlurEffect(true); }},
      {"gradient", [&] { style.gradientUnit3D()->setShowGradient(true); }},
      {"mask", [&] { style.maskUnit()->setIsMask(true); }},
  };
  for (const Case& c : cases) {
    // Taken anew for each case, so notices from an earlier change cannot make a later one pass.
    const int before = counter.count;
    c.change();
    EXPECT_GT(counter.count, before) << c.name;
  }
  // The changes above may have left the shadow's cache invalid. Set to valid first, it can become
  // invalid only through the new depth.
  style.shadowUnit()->setCacheValid(true);
  provider->setDepth(12);
  EXPECT_FALSE(style.shadowUnit()->isCacheValid()) << "a new depth invalidates the shadow";
}

TEST(VL3StyleUnit3DTest, TheLayerHoldsAndStoresItsStyle) {
  AuthoringMode off(false);
  auto layer = std::make_shared<VL3Layer>();
  EXPECT_TRUE(layer->valueForKey(VL3Layer::Keys::styleUnit3D).isNull()) << "a 2D layer has no 3D style yet";
  // From here on the layer has a 3D style; before this call the same key gives null.
  layer->init3D();
  layer->setDataSource(VL3TextDataSource::initWithText(VL3Layer::defaultAttributedString("Vella", 30)));
  layer->setSize({200, 80});
  const std::shared_ptr<VL3StyleUnit3D> style = layer->styleUnit3D();
  ASSERT_TRUE(style);
  EXPECT_EQ(layer->valueForKey(VL3Layer::Keys::styleUnit3D).objectAs<VL3StyleUnit3D>(), style);
  EXPECT_EQ(style->layer(), layer);
  style->glowUnit()->setShowGlowEffect(true);
  EXPECT_TRUE(layer->isGlowAvailable());
  // The path runs from the layer through its style to the glow unit, so the value must arrive in
  // the very unit the test holds.
  layer->setValueForKeyPath(vl::Value(0.9), "styleUnit3D.glowUnit.glowEffectWidth");
  EXPECT_FLOAT_EQ(style->glowUnit()->glowEffectWidth(), 0.9f);

  const vl::Value first = layer->serialize();
  ASSERT_TRUE(first.contains(key_styleUnit3D));
  EXPECT_EQ(first[key_styleUnit3D], style->serialize());
  EXPECT_FALSE(first.contains(key_styleUnit)) << "a 3D layer stores only its 3D style";
  // Stored once (the lights take their stored form), then equal on every reading.
  const std::shared_ptr<VL3Layer> copy = layer->copy();
  ASSERT_TRUE(copy && copy->styleUnit3D());
  EXPECT_NE(copy->styleUnit3D(), style);
  // The copied style must point to the copied layer; a pointer left on the original would tie the
  // two layers together.
  EXPECT_EQ(copy->styleUnit3D()->layer(), copy);
  EXPECT_TRUE(copy->styleUnit3D()->isGlow());
  // The copy's dictionary is the reference, not "first", because the lights may have changed their
  // form during the first copying.
  const vl::Value d = copy->serialize();
  const std::shared_ptr<VL3Layer> again = copy->copy();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->serialize(), d);
}

TEST(VL3StyleUnit3DTest, LiveTextureGrowsToHoldTheViewportAndSmallChangesKeepIt) {
  struct Size {
    int currentWidth, currentHeight, width, height, textureWidth, textureHeight;
  };
  // Each side is rounded up to a multiple of 256, never falls below the current side and ends at
  // the limit. For 2600 x 1300 that is 11 x 256 = 2816 and 6 x 256 = 1536. With 3840 x 1280 in
  // use, 4500 x 1000 gives 4096 by the limit and keeps 1280.
  const Size sizes[] = {
      {0, 0, 500, 400, 512, 512},        // first render
      {512, 512, 500, 400, 512, 512},    // fits
      {512, 512, 300, 100, 512, 512},    // smaller: kept
      {512, 512, 600, 300, 768, 512},    // wider only
      {1024, 512, 1000, 700, 1024, 768}, // higher only
      {512, 512, 2600, 1300, 2816, 1536}, // larger than any screen of the design's time
      {0, 0, 5000, 3000, 4096, 2048},     // never past 4096 x 2048
      {4096, 2048, 6000, 2500, 4096, 2048},
      {3840, 1280, 4500, 1000, 4096, 1280},
  };
  for (const Size& s : sizes)
    EXPECT_EQ(VL3StyleUnit3D::liveTextureSize(s.currentWidth, s.currentHeight, s.width, s.height),
              std::make_pair(s.textureWidth, s.textureHeight))
        << s.width << " x " << s.height << " in " << s.currentWidth << " x " << s.currentHeight;
  struct Viewport {
    int width, height, wantedWidth, wantedHeight;
    bool kept;
  };
  // A viewport is kept while neither side differs by more than 30 pixels. 530 x 370 is off by
  // exactly 30 on both sides and stays; 369 or 531 is off by 31 and does not.
  const Viewport viewports[] = {{500, 400, 500, 400, true},  {500, 400, 480, 400, true},
                                {500, 400, 530, 370, true},  {500, 400, 460, 400, false},
                                {500, 400, 500, 369, false}, {500, 400, 531, 400, false}};
  for (const Viewport& v : viewports)
    EXPECT_EQ(VL3StyleUnit3D::keepsViewport(v.width, v.height, v.wantedWidth, v.wantedHeight), v.kept)
        << v.wantedWidth << " x " << v.wantedHeight;
}

TEST(VL3StyleUnit3DTest, OffCentreProjectionMapsThePictureOntoTheTarget) {
  // (x, y, w, h) of the page in pixels; a point X of the page maps to
  // 2 (X - x) / w - 1 after the layer transform's division by 384 x aspect.
  struct Case {
    double x, y, w, h;
  };
  // The second case starts left of nothing at zero: its x of 120 maps to -1, 520 to 0 and 920 to
  // 1. The third has an aspect other than 4:3, so a fixed ratio would show.
  const Case cases[] = {{0, 0, 400, 300}, {120, -40, 800, 600}, {10, 20, 1024, 700}};
  for (const Case& c : cases) {
    const Ogre::Matrix4 m = VL3StyleUnit3D::offCentreProjection(c.x, c.y, c.w, c.h);
    const double aspect = c.w / c.h;
    // Two opposite corners and the centre settle scale and offset on both axes.
    for (const auto& [px, py, cx, cy] : {std::tuple{c.x, c.y, -1.0, -1.0}, std::tuple{c.x + c.w, c.y + c.h, 1.0, 1.0},
                                         std::tuple{c.x + c.w / 2, c.y + c.h / 2, 0.0, 0.0}}) {
      const Ogre::Vector4 normalised(float(px / (384 * aspect)), float(py / 384), 0, 1);
      const Ogre::Vector4 clip = m * normalised;
      EXPECT_NEAR(clip.x, cx, 1e-4) << c.x << "," << c.y;
      EXPECT_NEAR(clip.y, cy, 1e-4) << c.x << "," << c.y;
    }
  }
}
