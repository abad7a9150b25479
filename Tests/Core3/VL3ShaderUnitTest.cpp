#include <gtest/gtest.h>

#include <filesystem>

#include "Core3/VL3MaskUnit.h"
#include "Core3/VL3ShaderUnit.h"
#include "Platform/Foundation/PropertyList.h"
#include "VLPreferencesController.h"
#include "VLWorkspace.h"

namespace {

using vl::Value;

TEST(VL3ShaderUnitTest, StoresPresetCategoryTitleAndValues) {
  VL3ShaderUnit unit;
  const Value bare = unit.serialize();
  EXPECT_EQ(bare.dictionaryValue().size(), 2u);  // only "unit name" and "effect scale factor"
  EXPECT_EQ(bare["unit name"], Value("shaderUnit"));

  unit.setPathToShaderFile(VLWorkspace::contentPath() + "/Shaders/Metal/Steel.xml");
  unit.setRotate(400);
  unit.setAngleHue(0.5);
  unit.setRadiusHFFM(6);
  unit.setShaderShape(2);
  const Value d = unit.serialize();
  EXPECT_EQ(d["shader category"], Value("Shaders/Metal"));
  EXPECT_EQ(d["shader title"], Value("Steel.xml"));
  EXPECT_EQ(d["shader rotate"].doubleValue(), 40);
  EXPECT_EQ(d["shader shape"].intValue(), 2);
  VL3ShaderUnit back;
  ASSERT_TRUE(back.deserialize(d, 691));
  EXPECT_EQ(back.pathToShaderFile(), std::optional<std::string>("Shaders/Metal/Steel.xml"));
  EXPECT_EQ(back.rotate(), 40);
  EXPECT_DOUBLE_EQ(back.angleHue(), 0.5);
  EXPECT_EQ(back.radiusHFFM(), 6);
  EXPECT_EQ(back.shaderShape(), 2);
}

TEST(VL3ShaderUnitTest, RotationKeepsItsSignModulo360) {
  const struct {
    double in, out;
  } cases[] = {{400, 40}, {-30, -30}, {-725, -5}, {360, 0}};
  VL3ShaderUnit unit;
  for (const auto& c : cases) {
    unit.setRotate(c.in);
    EXPECT_DOUBLE_EQ(unit.rotate(), c.out) << c.in;
  }
}

TEST(VL3ShaderUnitTest, ReadsOldProfilesTurnsAndPresetPaths) {
  const struct {
    int stored;
    double build;
    int shape;
  } shapes[] = {{4, 500, 2}, {0, 500, 1}, {3, 500, 0}, {0, 691, 0}, {1, 691, 1}};
  for (const auto& c : shapes) {
    VL3ShaderUnit unit;
    unit.deserialize(Value(vl::Dictionary{{"shader shape", Value(c.stored)}}), c.build);
    EXPECT_EQ(unit.shaderShape(), c.shape) << c.stored << " @" << c.build;
  }
  VL3ShaderUnit turns;
  turns.deserialize(Value(vl::Dictionary{{"shader rotate", Value(0.25)}}), 500);
  EXPECT_DOUBLE_EQ(turns.rotate(), 90);

  VL3ShaderUnit custom;
  custom.deserialize(Value(vl::Dictionary{{"shader category", Value("Custom")}, {"shader title", Value("Gold")}}), 691);
  ASSERT_TRUE(custom.pathToShaderFile());
  EXPECT_EQ(std::filesystem::path(*custom.pathToShaderFile()),
            std::filesystem::path(VLPreferencesController::folderCustomShaders()) / "Gold.xml");
  VL3ShaderUnit bundle;
  bundle.deserialize(
      Value(vl::Dictionary{{"shader category", Value("Content/Shaders/Metal")}, {"shader title", Value("Steel.xml")}}),
      691);
  EXPECT_EQ(bundle.pathToShaderFile(), std::optional<std::string>("Shaders/Metal/Steel.xml"));
}

TEST(VL3ShaderUnitTest, PresetCarriedByVeryOldDocumentsBecomesAUserPreset) {
  vl::Dictionary preset{{"version", Value(3)}, {"title", Value("Copper")}};
  vl::Dictionary d{{"shader category", Value("Shaders/Metal")},
                   {"shader title", Value("Copper.xml")},
                   {"shader file", Value(preset)}};
  VL3ShaderUnit unit;
  ASSERT_TRUE(unit.deserialize(Value(d), 500));
  const std::string written =
      (std::filesystem::path(VLPreferencesController::folderCustomShaders()) / "Copper.xml").string();
  ASSERT_TRUE(std::filesystem::exists(written));
  EXPECT_EQ(vl::PropertyList::readFile(written), Value(preset));
  ASSERT_TRUE(unit.pathToShaderFile());
  EXPECT_EQ((std::filesystem::path(VLWorkspace::getSandboxDataPath()) / *unit.pathToShaderFile()).lexically_normal(),
            std::filesystem::path(written).lexically_normal());
}

TEST(VL3ShaderUnitTest, MaskAssignmentAndClipRect) {
  VL3ShaderUnit unit;
  auto mask = std::make_shared<VL3MaskUnit>();
  unit.setCacheValid(true);
  unit.assignMaskUnit(mask);
  EXPECT_EQ(unit.maskUnit(), mask);
  EXPECT_FALSE(unit.isCacheValid());
  EXPECT_FALSE(unit.clipRectUsed(vl::Rect(0, 0, 10, 10)));  // nothing left out by a draw
}

}  // namespace
