#include <gtest/gtest.h>

#include <cmath>

#include "Core3/VL3MaskUnit.h"
#include "Platform/ImageFilter/Filter.h"

namespace {

using vl::Value;

TEST(VL3MaskUnitTest, NewUnitStoresItsDefaultsAndReadsThemBack) {
  VL3MaskUnit unit;
  const Value d = unit.serialize();
  EXPECT_EQ(d["unit name"], Value("maskUnit"));
  EXPECT_EQ(d["effect scale factor"], Value(1.0));
  EXPECT_EQ(d["mask data ref"], Value("Masks/Mask14.jpg"));
  EXPECT_EQ(d["mask scale"].doubleValue(), 0.5);
  EXPECT_EQ(d["mask contrast"].doubleValue(), 1);
  EXPECT_EQ(d["mask brightness"].doubleValue(), 0);
  EXPECT_EQ(d["mask angle"].doubleValue(), 0);
  EXPECT_EQ(d["mask offset"], Value("{0, 0}"));
  EXPECT_EQ(d["isMask"], Value(false));
  EXPECT_EQ(d["mask is inverse"], Value(false));

  VL3MaskUnit edited;
  edited.setIsMask(true);
  edited.setIsInverse(true);
  edited.setContrast(2);
  edited.setBrightness(-0.25);
  edited.setTextureAngle(30);
  edited.setPhase({0.5, -1});
  VL3MaskUnit back;
  ASSERT_TRUE(back.deserialize(edited.serialize(), 691));
  EXPECT_EQ(back.serialize(), edited.serialize());
  EXPECT_FALSE(back.deserialize(Value(), 691));
}

TEST(VL3MaskUnitTest, NewReferenceResetsTilingButKeepsAngleAndSwitch) {
  VL3MaskUnit unit;
  unit.setIsMask(true);
  unit.setTextureAngle(40);
  unit.setIsInverse(true);
  unit.setTextureScale(2);
  unit.setPhase({1, 1});
  unit.setBrightness(0.5);
  unit.setContrast(3);
  unit.setDataRef("Masks/Mask14.jpg");  // the same reference: nothing
  EXPECT_TRUE(unit.isInverse());
  unit.setDataRef("Masks/Mask2.jpg");
  EXPECT_FALSE(unit.isInverse());
  EXPECT_EQ(unit.textureScale(), 0.5);
  EXPECT_EQ(unit.phase(), (vl::Point{0, 0}));
  EXPECT_EQ(unit.brightness(), 0);
  EXPECT_EQ(unit.contrast(), 1);
  EXPECT_EQ(unit.textureAngle(), 40);
  EXPECT_TRUE(unit.isMask());
}

TEST(VL3MaskUnitTest, ScaleFactorIsFoldedFromBuild690AndCalibratedBefore) {
  VL3MaskUnit unit;
  unit.setScaleFactor(2);
  unit.setTextureScale(0.5);
  EXPECT_EQ(unit.storedTextureScale(), 0.25);
  EXPECT_EQ(unit.textureScale(), 0.5);

  Value d = VL3MaskUnit().serialize();
  d.mutableDictionary()["mask scale"] = 0.5;
  d.mutableDictionary()["effect scale factor"] = 3.0;
  VL3MaskUnit current;
  current.deserialize(d, 691);
  EXPECT_DOUBLE_EQ(current.textureScale(), 1.5);
  EXPECT_EQ(current.scaleFactor(), 1);
  EXPECT_FALSE(current.scaleFactorNeedsSetup());
  VL3MaskUnit old;
  old.deserialize(d, 600);
  EXPECT_TRUE(old.scaleFactorNeedsSetup());
  EXPECT_DOUBLE_EQ(old.storedTextureScale(), 0.5);

  // Missing numbers read as 0 and a missing reference as none.
  VL3MaskUnit sparse;
  sparse.deserialize(Value(vl::Dictionary{{"unit name", Value("maskUnit")}}), 691);
  EXPECT_EQ(sparse.dataRef(), "");
  EXPECT_EQ(sparse.contrast(), 0);
  EXPECT_EQ(sparse.textureScale(), 0);
}

TEST(VL3MaskUnitTest, FilterIsOneBlendWithMaskNamedAfterTheUnit) {
  VL3MaskUnit unit;
  auto filter = unit.filter();
  ASSERT_TRUE(filter);
  EXPECT_EQ(filter->name(), "maskUnit");
  EXPECT_EQ(unit.filter(), filter);
}

}  // namespace
