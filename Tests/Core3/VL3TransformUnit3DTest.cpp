// The 3D warp unit: defaults, factors, the subdivision table, mesh warps and
// the stored dictionary.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Core3/VL3TransformUnit3D.h"
#include "Ogre/Procedural/TriangleBuffer.h"
#include "Ogre/Transformers/VL3Transformer.h"
#include "Platform/Foundation/Log.h"

using Procedural::TriangleBuffer;

namespace {

// A flat, centred grid of points in the plane z = 0 (plus a back row at z = -1).
TriangleBuffer slab(float width, float height) {
  TriangleBuffer b;
  for (int i = 0; i <= 8; ++i)
    for (int j = 0; j <= 2; ++j)
      for (float z : {0.f, -1.f}) b.position(-width / 2 + width * i / 8.f, -height / 2 + height * j / 2.f, z).normal(Ogre::Vector3::UNIT_Z);
  return b;
}

}  // namespace

TEST(VL3TransformUnit3DTest, NewUnitHasNoWarp) {
  VL3TransformUnit3D unit;
  EXPECT_EQ(unit.transformType(), 301);
  EXPECT_EQ(unit.factor1(), 0);
  EXPECT_EQ(unit.factor2(), 0);
  EXPECT_FALSE(unit.isSplineTransform());
  EXPECT_FALSE(unit.isCacheValid());
  EXPECT_EQ(unit.name(), "transformUnit3D");
  TriangleBuffer b = slab(4, 2);
  const auto before = b.getVertices()[3].mPosition;
  unit.transformTriangleBuffer(b);
  EXPECT_EQ(b.getVertices()[3].mPosition, before);
}

TEST(VL3TransformUnit3DTest, EverySetterTellsTheObserversEvenForTheSameValue) {
  VL3TransformUnit3D unit;
  int told = 0;
  vl::Observation o = unit.observe(VL3TransformUnit3D::Keys::cacheValid, [&](const vl::Value& v) {
    EXPECT_FALSE(v.boolValue());
    ++told;
  });
  unit.setTransformType(100);
  unit.setTransformType(100);
  unit.setFactor1(0.5);
  unit.setFactor2(0);
  EXPECT_EQ(told, 4);
  vl::LogCapture log;
  unit.setFactor1(std::nan(""));
  EXPECT_EQ(unit.factor1(), 0.5) << "a factor that is not a number keeps the old one";
  EXPECT_EQ(told, 5);
  EXPECT_FALSE(log.lines().empty());
  // Key-value coding reaches the same setters.
  unit.setValueForKey(vl::Value(0.25), VL3TransformUnit3D::Keys::factor2);
  EXPECT_EQ(unit.factor2(), 0.25);
  EXPECT_EQ(told, 6);
}

TEST(VL3TransformUnit3DTest, CylinderRadiusFollowsTheFactorTable) {
  struct Case {
    double f, lengthFactor;  // radius = size / pi x lengthFactor
  };
  const Case cases[] = {{1, 1}, {0.2, 5}, {0.1, 15}, {0.5, 3.5}, {-1, -1}, {-0.2, -5}, {-0.1, -15}, {0.0001, 24.99}};
  for (const Case& c : cases)
    EXPECT_NEAR(VL3TransformUnit3D::cylinderRadius(c.f, 10), 10 / std::numbers::pi * c.lengthFactor, 1e-9) << c.f;
  EXPECT_EQ(VL3TransformUnit3D::cylinderRadius(0, 10), 0);
  // Continuous where the second formula takes over.
  EXPECT_NEAR(VL3TransformUnit3D::cylinderRadius(0.2, 10), VL3TransformUnit3D::cylinderRadius(0.19999999, 10), 1e-4);
}

TEST(VL3TransformUnit3DTest, CylinderWrapsAFactorOneMeshHalfWayRound) {
  VL3TransformUnit3D unit;
  unit.setTransformType(100);
  unit.setFactor1(1);
  const float width = 2 * static_cast<float>(std::numbers::pi);  // radius = width / pi = 2
  TriangleBuffer b = slab(width, 2);
  unit.transformTriangleBuffer(b);
  // Radius 2 about the line at z = 1.5 (the box centre is at z -0.5): the
  // front ends, 1.5 from the line, turn a quarter (arc pi over radius 2).
  const Ogre::Vector3 left = b.getVertices().front().mPosition;
  EXPECT_NEAR(left.x, -1.5, 1e-4);
  EXPECT_NEAR(left.z, 1.5, 1e-4);
  const Ogre::Vector3 right = b.getVertices()[b.getVertices().size() - 6].mPosition;
  EXPECT_NEAR(right.x, 1.5, 1e-4);
  EXPECT_NEAR(right.z, 1.5, 1e-4);
  // Horizontal bend: the size is the height; factor -1 bends about the line
  // at z = -2.5, towards -z.
  unit.setTransformType(101);
  unit.setFactor1(-1);
  TriangleBuffer h = slab(1, width);
  unit.transformTriangleBuffer(h);
  EXPECT_NEAR(h.getVertices().front().mPosition.y, -2.5, 1e-4);
  EXPECT_NEAR(h.getVertices().front().mPosition.z, -2.5, 1e-4);
  // Factor 0 turns the bend off.
  unit.setFactor1(0);
  TriangleBuffer off = slab(1, width);
  unit.transformTriangleBuffer(off);
  EXPECT_EQ(off.getVertices().front().mPosition, slab(1, width).getVertices().front().mPosition);
}

TEST(VL3TransformUnit3DTest, ShearAndLetterTurns) {
  EXPECT_EQ(VL3TransformUnit3D::shearDistance(-1), 0);
  EXPECT_EQ(VL3TransformUnit3D::shearDistance(1), 10);
  EXPECT_EQ(VL3TransformUnit3D::shearDistance(0), 5);
  VL3TransformUnit3D unit;
  unit.setTransformType(103);
  unit.setFactor1(0.5);  // a quarter turn: up
  unit.setFactor2(1);    // 10 units
  TriangleBuffer b = slab(2, 2);
  unit.transformTriangleBuffer(b);
  // Vertex 0 is at the front (z 0), vertex 1 behind it (z -1).
  EXPECT_NEAR(b.getVertices()[0].mPosition.y, -1 + 10, 1e-4);
  EXPECT_NEAR(b.getVertices()[0].mPosition.x, -1, 1e-4);
  EXPECT_NEAR(b.getVertices()[1].mPosition.y, -1, 1e-6);
  // Letters: factor 1 is a half turn about the vertical line through the bottom centre.
  unit.setTransformType(102);
  unit.setFactor1(1);
  TriangleBuffer l = slab(2, 2);
  unit.transformTriangleBuffer(l);
  // Pivot (0, -1, -0.5): (-1, -1, 0) goes to (1, -1, -1).
  EXPECT_NEAR(l.getVertices()[0].mPosition.x, 1, 1e-5);
  EXPECT_NEAR(l.getVertices()[0].mPosition.y, -1, 1e-6);
  EXPECT_NEAR(l.getVertices()[0].mPosition.z, -1, 1e-5);
}

TEST(VL3TransformUnit3DTest, MustDividePathTable) {
  struct Case {
    int32_t type;
    double f1, f2;
    bool divide;
  };
  const Case cases[] = {
      {0, 0.9, 0.9, false}, {1, 1, 0, false},   {2, 1, 0, false},     {8, 1, 1, false},      {13, 1, 1, false},
      {25, 1, 1, false},    {300, 1, 1, false}, {301, 1, 1, false},   {3, 0, 0, true},       {3, -0.96, 0, false},
      {4, -0.95, 0, true},  {5, 0.05, 0, true}, {17, 0.04, 0, false}, {17, -0.05, 0, true},  {12, -0.049, 0, false},
      {16, 0.5, 0, true},   {16, 0.5, -0.96, false}, {16, 0.01, 0, false}, {14, 0, 0, true}, {15, 0, 0, true},
      {18, 0, 0, true},     {24, 0, 0, true},   {100, 0, 0, true},    {103, 0, 0, true},     {-7, 0, 0, true},
  };
  VL3TransformUnit3D unit;
  for (const Case& c : cases) {
    unit.setTransformType(c.type);
    unit.setFactor1(c.f1);
    unit.setFactor2(c.f2);
    EXPECT_EQ(unit.mustDividePath(), c.divide) << "type " << c.type << " factors " << c.f1 << ", " << c.f2;
  }
}

TEST(VL3TransformUnit3DTest, StoredDictionaryRoundTripsInSinglePrecision) {
  VL3TransformUnit3D unit;
  unit.setTransformType(103);
  unit.setFactor1(0.1);
  unit.setFactor2(-0.3);
  const vl::Value stored = unit.serialize();
  EXPECT_EQ(stored["TransformType"].integerValue(), 103);
  EXPECT_EQ(stored["TransformType"].type(), vl::Value::Type::Integer);
  EXPECT_EQ(stored["factor1"].doubleValue(), 0.10000000149011612);
  EXPECT_EQ(stored.count(), 3u);

  VL3TransformUnit3D read;
  EXPECT_TRUE(read.deserialize(stored, 640));
  EXPECT_EQ(read.transformType(), 103);
  EXPECT_EQ(read.factor1(), 0.10000000149011612);
  EXPECT_EQ(read.factor2(), static_cast<double>(-0.3f));
  EXPECT_EQ(read.serialize(), stored);

  // Before build 640 the shear type meant no warp.
  VL3TransformUnit3D old;
  EXPECT_TRUE(old.deserialize(stored, 639));
  EXPECT_EQ(old.transformType(), 301);
  EXPECT_EQ(old.factor1(), 0.10000000149011612);
  // Other types are read as they are at any build.
  vl::Dictionary cylinder{{"TransformType", vl::Value(100)}};
  EXPECT_TRUE(old.deserialize(vl::Value(cylinder), 500));
  EXPECT_EQ(old.transformType(), 100);
  EXPECT_EQ(old.factor1(), 0.10000000149011612) << "a missing factor keeps the current one";
}

TEST(VL3TransformUnit3DTest, HostileStoredValuesAreRefusedOrBounded) {
  vl::LogCapture log;
  VL3TransformUnit3D unit;
  EXPECT_FALSE(unit.deserialize(vl::Value("not a dictionary"), 691));
  vl::Dictionary d{{"TransformType", vl::Value(1e12)}, {"factor1", vl::Value(1e300)}, {"factor2", vl::Value("x")}};
  EXPECT_TRUE(unit.deserialize(vl::Value(d), 691));
  EXPECT_EQ(unit.transformType(), 301);
  EXPECT_TRUE(std::isfinite(unit.factor1()));
  EXPECT_LE(std::fabs(unit.factor1()), 100);
  EXPECT_EQ(unit.factor2(), 0);
  EXPECT_FALSE(log.lines().empty());
}
