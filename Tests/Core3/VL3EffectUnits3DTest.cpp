// The 3D shadow, glow and focus units without an engine: the shadow's light
// and catcher placement, their parameters, invalidation and stored forms.
#include <gtest/gtest.h>

#include <cmath>

#include "ArchiveKeys.h"
#include "Core3/VL3FocusUnit3D.h"
#include "Core3/VL3GlowUnit3D.h"
#include "Core3/VL3ShadowUnit3D.h"
#include "Platform/Foundation/PropertyList.h"
#include "VelloraColorAdditions.h"

namespace {

void expectVector(const Ogre::Vector3& got, const Ogre::Vector3& want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-4) << what;
  EXPECT_NEAR(got.y, want.y, 1e-4) << what;
  EXPECT_NEAR(got.z, want.z, 1e-4) << what;
}

// Counts the notices of "cacheValid" that say invalid.
struct InvalidationCounter {
  // The callback captures this, so a counter must stay where it was built and not be copied. count
  // is declared before observation and is therefore set to 0 before the observing starts.
  explicit InvalidationCounter(vl::Object& o)
      : observation(o.observe(VL3CachedObject::Keys::cacheValid, [this](const vl::Value& v) {
          // Counts notices, not changes from valid to invalid: a unit that is already invalid and
          // says so again adds one more.
          if (!v.boolValue()) ++count;
        })) {}
  int count = 0;
  vl::Observation observation;
};

// A stored value through the binary property-list writer and reader, as a document keeps it.
vl::Value throughPropertyList(const vl::Value& v) {
  const std::optional<vl::Data> data = vl::PropertyList::write(v, vl::PropertyList::Format::Binary);
  return data ? vl::PropertyList::read(*data) : vl::Value();
}

}  // namespace

TEST(VL3ShadowUnit3DTest, PlacesTheLightAndTheCatcherOnTheWallOrTheFloor) {
  // Expected placement for one light and object size. The light stands 100 units out, along z for
  // the wall and along y for the floor, and its direction is its negated position. On the floor
  // the light's y is negated and becomes z: (20, -40) gives (20, 100, 40).
  struct Case {
    const char* what;
    int type;
    vl::Point light;
    Ogre::Vector3 size;
    Ogre::Vector3 lightPosition, lightDirection, wallPosition, wallScale;
    bool floor;
  };
  // For the wall the catcher moves against the light by a factor of half the depth / 100: light
  // (11, 55) and depth 20 give 0.1, so (-1.1, -5.5, -10). Its scale is twice the width and twice
  // the height, each plus twice the shift: 2 * 100 + 2 * 1.1 = 202.2 and 2 * 50 + 2 * 5.5 = 111.
  // The third number equals the object's height.
  const Case cases[] = {
      {"wall, light straight behind", 0, {0, 0}, {100, 50, 20}, {0, 0, 100}, {0, 0, -100}, {0, 0, -10}, {200, 100, 50},
       false},
      {"floor", 1, {20, -40}, {100, 50, 20}, {20, 100, 40}, {-20, -100, -40}, {-5, -25, -10}, {210, 90, 50}, true},
      {"wall, default light", 0, {11, 55}, {100, 50, 20}, {11, 55, 100}, {-11, -55, -100}, {-1.1f, -5.5f, -10},
       {202.2f, 111, 50}, false},
      {"any other type is the wall", 7, {-30, 10}, {40, 10, 8}, {-30, 10, 100}, {30, -10, -100}, {1.2f, -0.4f, -4},
       {82.4f, 20.8f, 10}, false},
      {"floor, light behind the object", 1, {-10, 30}, {60, 20, 10}, {-10, 100, -30}, {10, -100, 30}, {1, -10, 3},
       {122, 36, 20}, true},
  };
  // For the floor the factor is half the height / 100, 0.25 for a height of 50, which moves the
  // catcher to (-5, -25, -10). Its scale is 2 * 100 + 2 * 5 = 210 in x; in y it is depth plus
  // height plus twice the z shift, 20 + 50 + 2 * 10 = 90.
  for (const Case& c : cases) {
    const VL3ShadowUnit3D::Placement p = VL3ShadowUnit3D::placement(c.type, c.light, c.size);
    expectVector(p.lightPosition, c.lightPosition, std::string(c.what) + ": light position");
    expectVector(p.lightDirection, c.lightDirection, std::string(c.what) + ": light direction");
    expectVector(p.wallPosition, c.wallPosition, std::string(c.what) + ": catcher position");
    expectVector(p.wallScale, c.wallScale, std::string(c.what) + ": catcher scale");
    EXPECT_EQ(p.turnedToFloor, c.floor) << c.what;
  }
}

TEST(VL3ShadowUnit3DTest, DefaultsSettersAndStoredForm) {
  VL3ShadowUnit3D unit;
  EXPECT_EQ(unit.name(), "shadowUnit");
  EXPECT_FALSE(unit.showShadow());
  EXPECT_EQ(unit.color(), vl::Color::rgb(0, 0, 0, 0.6));
  EXPECT_FLOAT_EQ(unit.blur(), 9.6f);
  EXPECT_FLOAT_EQ(unit.attenuation(), 3.f);
  EXPECT_EQ(unit.lightPosition(), vl::Point(11, 55));
  EXPECT_EQ(unit.type(), 0);
  EXPECT_FALSE(unit.isCacheValid());
  EXPECT_TRUE(unit.serialize().isNull()) << "off: nothing stored";

  // Every parameter invalidates, the plain inspector values do not.
  InvalidationCounter told(unit);
  // Besides counting as a change, this is needed for the stored form below: a unit that is off
  // serializes to null.
  unit.setValueForKey(vl::Value(true), VL3ShadowUnit3D::Keys::showShadow);
  unit.setValueForKey(vl::Value(4.5), VL3ShadowUnit3D::Keys::blur);
  unit.setValueForKey(vl::Value(2.0), VL3ShadowUnit3D::Keys::attenuation);
  unit.setValueForKey(vl::Value(vl::Point(-20, 35)), VL3ShadowUnit3D::Keys::lightPosition);
  unit.setValueForKey(vl::Value(1), VL3ShadowUnit3D::Keys::type);
  unit.setColor(vl::Color::rgb(0.2, 0.1, 0.5, 0.8));
  // Five keys and the colour make six notices, although nothing here had set the cache valid in
  // between.
  EXPECT_EQ(told.count, 6);
  unit.setShading(true);
  unit.setAngle(0.5f);
  unit.setOffset(3);
  EXPECT_EQ(told.count, 6);
  // A value that is not a number keeps the one before (logged).
  unit.setBlur(std::nanf(""));
  EXPECT_FLOAT_EQ(unit.blur(), 4.5f);

  const vl::Value stored = throughPropertyList(unit.serialize());
  ASSERT_TRUE(stored.isDictionary());
  EXPECT_FALSE(stored.contains("unit name"));
  EXPECT_TRUE(stored[key_shadow3DShow].boolValue());
  EXPECT_DOUBLE_EQ(stored[key_shadow3DBlur].doubleValue(), 4.5);
  EXPECT_DOUBLE_EQ(stored[key_shadow3DAttenuation].doubleValue(), 2.0);
  // The light position is stored as text, so a document holds "{-20, 35}" and the reader has to
  // parse it.
  EXPECT_EQ(stored[key_shadow3DPosition].stringValue(), "{-20, 35}");
  EXPECT_EQ(stored[key_shadow3DType].integerValue(), 1);
  EXPECT_EQ(VelloraColorAdditions::colorWithArchive(stored[key_shadow3DColor]), vl::Color::rgb(0.2, 0.1, 0.5, 0.8));
  EXPECT_FALSE(stored.contains("shading") || stored.contains("angle") || stored.contains("offset"));

  VL3ShadowUnit3D read;
  InvalidationCounter readTold(read);
  ASSERT_TRUE(read.deserialize(stored, 527));
  EXPECT_GE(readTold.count, 1);
  EXPECT_FALSE(read.isCacheValid());
  EXPECT_TRUE(read.showShadow());
  EXPECT_EQ(read.color(), unit.color());
  EXPECT_FLOAT_EQ(read.blur(), 4.5f);
  EXPECT_FLOAT_EQ(read.attenuation(), 2.f);
  EXPECT_EQ(read.lightPosition(), vl::Point(-20, 35));
  EXPECT_EQ(read.type(), 1);
  // Both sides have passed through the property list, so like is compared with like: reading and
  // storing again must give the same form.
  EXPECT_EQ(throughPropertyList(read.serialize()), stored);

  // A dictionary with one key changes that value only.
  VL3ShadowUnit3D partial;
  ASSERT_TRUE(partial.deserialize(vl::Value(vl::Dictionary{{key_shadow3DPosition, vl::Value("{3, -4}")}}), 527));
  EXPECT_EQ(partial.lightPosition(), vl::Point(3, -4));
  EXPECT_FALSE(partial.showShadow());
  EXPECT_FLOAT_EQ(partial.blur(), 9.6f);
  EXPECT_EQ(partial.color(), vl::Color::rgb(0, 0, 0, 0.6));
}

TEST(VL3GlowUnit3DTest, ClampsInvalidatesOnlyWhenSwitchedOnAndStoresWhileOn) {
  VL3GlowUnit3D unit;
  EXPECT_EQ(unit.name(), "glowUnit");
  EXPECT_FALSE(unit.showGlowEffect());
  EXPECT_FLOAT_EQ(unit.glowEffectWidth(), 0.37f);
  EXPECT_FLOAT_EQ(unit.glowEffectBrightness(), 0.2f);
  EXPECT_FLOAT_EQ(unit.glowEffectOpacity(), 0.6f);
  EXPECT_TRUE(unit.serialize().isNull());
  // Both points lie on 1 + 20 * width: 1 + 20 * 0.37 = 8.4, and a width of 0 gives 1.
  EXPECT_NEAR(VL3GlowUnit3D::listenerWidth(0.37f), 8.4f, 1e-5);
  EXPECT_FLOAT_EQ(VL3GlowUnit3D::listenerWidth(0), 1.f);

  struct Clamp {
    const char* key;
    double set, stored;
  };
  // Each key gets its out-of-range value first and a value inside 0 to 1 last. The order matters:
  // the unit is left with 0.25 and 0.75, which the stored form below is checked against.
  const Clamp clamps[] = {
      {VL3GlowUnit3D::Keys::glowEffectWidth, 1.5, 1},
      {VL3GlowUnit3D::Keys::glowEffectWidth, 0.25, 0.25},
      {VL3GlowUnit3D::Keys::glowEffectBrightness, -0.2, 0},
      {VL3GlowUnit3D::Keys::glowEffectBrightness, 0.75, 0.75},
  };
  for (const Clamp& c : clamps) {
    unit.setValueForKey(vl::Value(c.set), c.key);
    EXPECT_NEAR(unit.valueForKey(c.key).doubleValue(), c.stored, 1e-6) << c.key << " " << c.set;
  }

  InvalidationCounter told(unit);
  unit.setShowGlowEffect(true);
  EXPECT_EQ(told.count, 1) << "switching on invalidates";
  unit.setShowGlowEffect(true);
  EXPECT_EQ(told.count, 1) << "unchanged: nothing";
  unit.setGlowEffectOpacity(0.4f);
  EXPECT_EQ(told.count, 1) << "the opacity only stores";
  unit.setShowGlowEffect(false);
  EXPECT_EQ(told.count, 1) << "switching off does not invalidate";
  unit.setShowGlowEffect(true);

  const vl::Value stored = throughPropertyList(unit.serialize());
  ASSERT_TRUE(stored.isDictionary());
  EXPECT_FALSE(stored.contains("unit name"));
  EXPECT_TRUE(stored[key_glow3DShow].boolValue());
  EXPECT_NEAR(stored[key_glow3DWidth].doubleValue(), 0.25, 1e-6);
  EXPECT_NEAR(stored[key_glow3DBrightness].doubleValue(), 0.75, 1e-6);
  EXPECT_NEAR(stored[key_glow3DOpacity].doubleValue(), 0.4, 1e-6);
  VL3GlowUnit3D read;
  ASSERT_TRUE(read.deserialize(stored, 527));
  EXPECT_EQ(throughPropertyList(read.serialize()), stored);
  EXPECT_FALSE(read.isCacheValid());

  // "ShowGlowEffect" NO: nothing else is read, even when present.
  VL3GlowUnit3D off;
  // Starts switched on with a valid cache, so that both the switch to off and an unwanted
  // invalidation would show. setCacheValid comes second because switching on invalidates.
  off.setShowGlowEffect(true);
  off.setCacheValid(true);
  ASSERT_TRUE(off.deserialize(vl::Value(vl::Dictionary{{key_glow3DShow, vl::Value(false)},
                                                       {key_glow3DWidth, vl::Value(0.9)},
                                                       {key_glow3DOpacity, vl::Value(0.1)}}),
                              527));
  EXPECT_FALSE(off.showGlowEffect());
  EXPECT_FLOAT_EQ(off.glowEffectWidth(), 0.37f);
  EXPECT_FLOAT_EQ(off.glowEffectOpacity(), 0.6f);
  EXPECT_TRUE(off.isCacheValid()) << "read off: no invalidation";
  // Stored numbers out of range are clamped like set ones.
  VL3GlowUnit3D hostile;
  ASSERT_TRUE(hostile.deserialize(vl::Value(vl::Dictionary{{key_glow3DShow, vl::Value(true)},
                                                           {key_glow3DWidth, vl::Value(40.0)},
                                                           {key_glow3DBrightness, vl::Value(-3.0)}}),
                                  527));
  EXPECT_FLOAT_EQ(hostile.glowEffectWidth(), 1.f);
  EXPECT_FLOAT_EQ(hostile.glowEffectBrightness(), 0.f);
}

TEST(VL3GlowUnit3DTest, GlowLayerSitsHalfAboveAndShowsOnlyItsPixels) {
  auto unit = std::make_shared<VL3GlowUnit3D>();
  auto parent = vl::CompositorLayer::layer();
  // Set before makeGlowLayer, which gives the new layer its parent's scale.
  parent->setContentsScale(2);
  std::shared_ptr<VLOpenGLLayer> layer = unit->makeGlowLayer({10, 20, 300, 200}, parent.get(), 3);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->superlayer(), parent);
  // Half a step above the 3 passed in, so the glow lies over a sibling at 3 and under one at 4.
  EXPECT_DOUBLE_EQ(layer->zPosition(), 3.5);
  EXPECT_TRUE(layer->isHidden()) << "the glow is off";
  EXPECT_FLOAT_EQ(static_cast<float>(layer->opacity()), 0.6f);
  EXPECT_EQ(layer->frame(), vl::Rect(10, 20, 300, 200));
  EXPECT_DOUBLE_EQ(layer->contentsScale(), 2);
  ASSERT_NE(layer->compositingFilter(), nullptr);
  EXPECT_EQ(layer->compositingFilter()->registeredName(), "CIScreenBlendMode");

  // Without pixels (or with the glow off) the layer is told an empty texture.
  unit->setShowGlowEffect(true);
  // Texture and contents are checked after display(), so each change of the unit is followed by
  // that call. Here the glow is on but has no pixels yet, and no texture results.
  layer->display();
  EXPECT_FALSE(layer->hasTexture());
  VLLayerPixels glow;
  // rgba holds four bytes per pixel, so 2 x 1 pixels take 8 entries; width and height have to
  // agree with it.
  glow.width = 2;
  glow.height = 1;
  glow.rgba = {255, 255, 255, 255, 0, 0, 0, 0};
  unit->setRenderPixels(glow);
  layer->display();
  EXPECT_TRUE(layer->hasTexture());
  EXPECT_NE(layer->contents(), nullptr);
  // Switching off is enough to drop the texture at the next display(), although the pixels set
  // above are not taken away.
  unit->setShowGlowEffect(false);
  layer->display();
  EXPECT_FALSE(layer->hasTexture());
  EXPECT_EQ(layer->contents(), nullptr);
}

TEST(VL3FocusUnit3DTest, StoresWhileOnAndReadsEachKeyPresent) {
  VL3FocusUnit3D unit;
  EXPECT_EQ(unit.name(), "focusUnit");
  EXPECT_FALSE(unit.focusBlurEffect());
  EXPECT_FLOAT_EQ(unit.blurEffectWidth(), 5.f);
  EXPECT_FLOAT_EQ(unit.focusDepth(), 0.5f);
  EXPECT_TRUE(unit.serialize().isNull());

  InvalidationCounter told(unit);
  unit.setValueForKey(vl::Value(true), VL3FocusUnit3D::Keys::focusBlurEffect);
  unit.setValueForKey(vl::Value(7.5), VL3FocusUnit3D::Keys::blurEffectWidth);
  unit.setValueForKey(vl::Value(0.25), VL3FocusUnit3D::Keys::focusDepth);
  EXPECT_EQ(told.count, 3);
  const vl::Value stored = throughPropertyList(unit.serialize());
  ASSERT_TRUE(stored.isDictionary());
  EXPECT_FALSE(stored.contains("unit name"));
  EXPECT_TRUE(stored[key_focus3DBlurEffect].boolValue());
  EXPECT_DOUBLE_EQ(stored[key_focus3DBlurEffectWidth].doubleValue(), 7.5);
  EXPECT_DOUBLE_EQ(stored[key_focus3DDepth].doubleValue(), 0.25);

  struct Case {
    const char* what;
    vl::Value dictionary;
    bool on;
    float width, depth;
  };
  // The first case reads the form stored above, so the table has to follow serialize(). The second
  // shows that a depth is read although nothing switches the effect on: it becomes 0.8 while the
  // effect stays off.
  const Case cases[] = {
      {"the whole form", stored, true, 7.5f, 0.25f},
      {"only the depth", vl::Value(vl::Dictionary{{key_focus3DDepth, vl::Value(0.8)}}), false, 5.f, 0.8f},
      {"no entry at all", vl::Value(), false, 5.f, 0.5f},
  };
  for (const Case& c : cases) {
    VL3FocusUnit3D read;
    // Marking the unit valid first makes the last check prove that deserialize() itself
    // invalidates, even when it is given a null value.
    read.setCacheValid(true);
    EXPECT_TRUE(read.deserialize(c.dictionary, 527)) << c.what;
    EXPECT_EQ(read.focusBlurEffect(), c.on) << c.what;
    EXPECT_FLOAT_EQ(read.blurEffectWidth(), c.width) << c.what;
    EXPECT_FLOAT_EQ(read.focusDepth(), c.depth) << c.what;
    EXPECT_FALSE(read.isCacheValid()) << c.what << ": always invalidated";
  }
}
