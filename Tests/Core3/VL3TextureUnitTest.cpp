#include <gtest/gtest.h>

#include "Core3/VL3TextureUnit.h"
#include "VelloraColorAdditions.h"

namespace {

using vl::Value;

TEST(VL3TextureUnitTest, StoredFormRoundTrips) {
  VL3TextureUnit unit;
  Value d = unit.serialize();
  EXPECT_EQ(d["unit name"], Value("textureUnit"));
  EXPECT_FALSE(d.contains("texture dataRef"));  // no reference: neither it nor the key colour
  EXPECT_FALSE(d.contains("texture key color"));
  EXPECT_EQ(d["texture type"].intValue(), 4);
  EXPECT_EQ(d["texture scale"].doubleValue(), 1.0);
  EXPECT_EQ(d["texture phase"], Value("{0, 0}"));
  EXPECT_EQ(d["texture apply effect"], Value(true));

  unit.setDataRef(std::string("/home/someone/Pictures/wood.jpg"));
  unit.setKeyColor(vl::Color::rgb(0.5, 0.25, 0, 1));
  unit.setType(VL3TextureUnit::kStretch);
  unit.setTextureAngle(30);
  unit.setPhase({0.25, 0.75});
  unit.setApplyPostEffect(false);
  unit.setPostEffectPath(Value(vl::Data{1, 2, 3}));
  d = unit.serialize();
  EXPECT_EQ(d["texture dataRef"], Value("wood.jpg"));  // only the file name of an absolute path
  EXPECT_EQ(d["composition in effect"], Value(vl::Data{1, 2, 3}));
  VL3TextureUnit back;
  ASSERT_TRUE(back.deserialize(d, 691));
  EXPECT_EQ(back.dataRef(), std::optional<std::string>("wood.jpg"));
  EXPECT_EQ(back.keyColor(), vl::Color::rgb(0.5, 0.25, 0, 1));
  EXPECT_EQ(back.type(), VL3TextureUnit::kStretch);
  EXPECT_EQ(back.textureAngle(), 30);
  EXPECT_EQ(back.phase(), (vl::Point{0.25, 0.75}));
  EXPECT_FALSE(back.applyPostEffect());
  EXPECT_EQ(back.serialize(), d);
}

TEST(VL3TextureUnitTest, ReadingAppliesTheOldFileRules) {
  const struct {
    int storedType;
    double build;
    std::optional<double> storedScale;
    double factor;
    int type;
    double scale;
    bool needsSetup;
  } cases[] = {
      {2, 691, 0.8, 1, 1, 0.8, false},    // 2 places like fit
      {0, 691, 0.8, 1, 1, 0.8, false},
      {5, 691, 0.8, 1, 5, 0.8, false},    // kept; places like stretch
      {1, 690, 0.8, 1, 1, 0.5, false},    // fit up to 690: 0.5
      {4, 691, 0.8, 2, 4, 1.6, false},    // the factor folded into the tile scale
      {4, 650, 0.8, 2, 4, 0.8, true},     // calibrated at the first draw
      {4, 691, std::nullopt, 1, 4, 0.5, false},
  };
  for (const auto& c : cases) {
    vl::Dictionary d{{"unit name", Value("textureUnit")}, {"texture type", Value(c.storedType)},
                     {"effect scale factor", Value(c.factor)}};
    if (c.storedScale) d["texture scale"] = *c.storedScale;
    VL3TextureUnit unit;
    ASSERT_TRUE(unit.deserialize(Value(d), c.build));
    const std::string label = std::to_string(c.storedType) + " @" + std::to_string(c.build);
    EXPECT_EQ(unit.type(), c.type) << label;
    EXPECT_DOUBLE_EQ(unit.textureScale(), c.scale) << label;
    EXPECT_EQ(unit.scaleFactorNeedsSetup(), c.needsSetup) << label;
    EXPECT_EQ(unit.scaleFactor(), c.needsSetup ? c.factor : 1.0) << label;
  }
  // Before build 602 absolute references keep only their file name.
  VL3TextureUnit old;
  old.deserialize(Value(vl::Dictionary{{"texture dataRef", Value("/Library/Textures/stone.png")}}), 600);
  EXPECT_EQ(old.dataRef(), std::optional<std::string>("stone.png"));
  VL3TextureUnit current;
  current.deserialize(Value(vl::Dictionary{{"texture dataRef", Value("/Library/Textures/stone.png")}}), 691);
  EXPECT_EQ(current.dataRef(), std::optional<std::string>("/Library/Textures/stone.png"));
}

TEST(VL3TextureUnitTest, NewReferenceDropsTheKeyColour) {
  VL3TextureUnit unit;
  unit.setDataRef(std::string("NoSuchTexture.png"));
  unit.setKeyColor(vl::Color::rgb(1, 0, 0, 1));
  EXPECT_TRUE(unit.hasOwnKeyColor());
  unit.setDataRef(std::string("NoSuchTexture.png"));
  EXPECT_TRUE(unit.hasOwnKeyColor());
  unit.setDataRef(std::string("Other.png"));
  EXPECT_FALSE(unit.hasOwnKeyColor());
  EXPECT_EQ(unit.keyColor(), std::nullopt);  // no texture to take the dominant colour from
}

}  // namespace
