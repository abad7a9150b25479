// The mesh deformations of the 3D warps, on small hand-made buffers (engine
// maths only, no engine root).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Ogre/Transformers/VL3CylinderTransformer.h"
#include "Ogre/Transformers/VL3RotationTransformer.h"
#include "Ogre/Transformers/VL3ShiftTransformer.h"

using Procedural::TriangleBuffer;

namespace {

TriangleBuffer bufferOf(std::initializer_list<Ogre::Vector3> points, const Ogre::Vector3& normal = Ogre::Vector3::UNIT_Z) {
  TriangleBuffer b;
  for (const Ogre::Vector3& p : points) b.position(p).normal(normal).textureCoord(0.25f, 0.75f);
  for (int i = 0; i + 2 < static_cast<int>(points.size()); i += 3) b.triangle(i, i + 1, i + 2);
  return b;
}

void expectNear(const Ogre::Vector3& got, const Ogre::Vector3& want, float tolerance, const char* what) {
  EXPECT_NEAR(got.x, want.x, tolerance) << what;
  EXPECT_NEAR(got.y, want.y, tolerance) << what;
  EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

}  // namespace

struct ShearCase {
  double angle, distance;
  float z;
  Ogre::Vector3 moved;  // the shift of a vertex at depth z (depths run from -1 to 1)
};

TEST(VL3ShiftTransformerTest, MovesByRelativeDepth) {
  const ShearCase cases[] = {
      {0, 10, 1.f, {10, 0, 0}},
      {0, 10, -1.f, {0, 0, 0}},
      {0, 10, 0.f, {5, 0, 0}},
      {std::numbers::pi / 2, 4, 1.f, {0, 4, 0}},
      {std::numbers::pi, 6, 0.5f, {-4.5f, 0, 0}},
  };
  for (const ShearCase& c : cases) {
    TriangleBuffer b = bufferOf({{1, 2, -1}, {3, 4, 1}, {5, 6, c.z}});
    const Ogre::Vector3 before = b.getVertices()[2].mPosition;
    VL3ShiftTransformer(c.angle, c.distance).transform(b);
    expectNear(b.getVertices()[2].mPosition - before, c.moved, 1e-5f, "shifted vertex");
    expectNear(b.getVertices()[0].mPosition, {1, 2, -1}, 0, "the back stays");
    EXPECT_EQ(b.getVertices()[2].mNormal, Ogre::Vector3::UNIT_Z) << "normals stay";
  }
}

TEST(VL3ShiftTransformerTest, FlatAndEmptyBuffersStay) {
  TriangleBuffer flat = bufferOf({{0, 0, 2}, {1, 0, 2}, {0, 1, 2}});
  VL3ShiftTransformer(0.3, 10).transform(flat);
  expectNear(flat.getVertices()[1].mPosition, {1, 0, 2}, 0, "one depth: nothing moves");
  TriangleBuffer empty;
  VL3ShiftTransformer(0.3, 10).transform(empty);
  VL3CylinderTransformer(Ogre::Vector3::UNIT_Y, {0, 0, 3}).transform(empty);
  VL3RotationTransformer(Ogre::Quaternion(Ogre::Degree(90), Ogre::Vector3::UNIT_Y)).transform(empty);
  EXPECT_TRUE(empty.getVertices().empty());
  EXPECT_TRUE(empty.getIndices().empty());
}

// A flat strip along x from -L to L, centred at the origin, bent about the
// vertical axis: each vertex lands on the circle of radius R at arc length x.
TEST(VL3CylinderTransformerTest, FlatStripLandsOnTheCircleAtItsArcLength) {
  const float L = 6.f;
  for (const float R : {3.f, 10.f, -3.f}) {
    TriangleBuffer b = bufferOf({{-L, -1, 0}, {L, -1, 0}, {0, 1, 0}, {2.5f, 0.5f, 0}, {-4, 0, 0}, {1, -0.5f, 0}});
    VL3CylinderTransformer(Ogre::Vector3::UNIT_Y, {0, 0, R}).transform(b);
    const float r = std::fabs(R);
    const float sign = R > 0 ? 1.f : -1.f;
    const float xs[] = {-L, L, 0, 2.5f, -4, 1};
    const float ys[] = {-1, -1, 1, 0.5f, 0, -0.5f};
    for (size_t i = 0; i < 6; ++i) {
      const float x = xs[i];
      const Ogre::Vector3 want(r * std::sin(x / r), ys[i], sign * r * (1 - std::cos(x / r)));
      expectNear(b.getVertices()[i].mPosition, want, 1e-4f, "bent position");
      // Distance from the bend line is the radius; along the axis nothing moves.
      const Ogre::Vector3 p = b.getVertices()[i].mPosition;
      EXPECT_NEAR(std::hypot(p.x, p.z - sign * r), r, 1e-4f);
      EXPECT_FLOAT_EQ(p.y, ys[i]);
    }
    // The front normal turns with the surface: towards the line's side it faces.
    const Ogre::Vector3 n = b.getVertices()[1].mNormal;
    expectNear(n, Ogre::Vector3(-sign * std::sin(L / r), 0, std::cos(L / r)), 1e-4f, "turned normal");
    EXPECT_NEAR(n.length(), 1.f, 1e-5f);
  }
}

TEST(VL3CylinderTransformerTest, BendsAboutTheHorizontalAxisAndIgnoresTheAxialOffsetPart) {
  TriangleBuffer b = bufferOf({{0, -3, 0}, {0, 3, 0}, {1, 0, 0}});
  // The part of the offset along the axis does not count.
  VL3CylinderTransformer(Ogre::Vector3::UNIT_X, {7, 0, 4}).transform(b);
  const float R = 4.f;
  expectNear(b.getVertices()[0].mPosition, {0, R * std::sin(-3 / R), R * (1 - std::cos(3 / R))}, 1e-4f, "lower end");
  expectNear(b.getVertices()[1].mPosition, {0, R * std::sin(3 / R), R * (1 - std::cos(3 / R))}, 1e-4f, "upper end");
  EXPECT_FLOAT_EQ(b.getVertices()[2].mPosition.x, 1.f);
  // Zero radius: nothing changes.
  TriangleBuffer same = bufferOf({{0, -3, 0}, {0, 3, 0}, {1, 0, 0}});
  VL3CylinderTransformer(Ogre::Vector3::UNIT_X, {5, 0, 0}).transform(same);
  expectNear(same.getVertices()[0].mPosition, {0, -3, 0}, 0, "no radius");
}

TEST(VL3RotationTransformerTest, QuarterTurnAboutTheBottomCentre) {
  // A box from (2, 1, -1) to (4, 5, 1): pivot (3, 1, 0).
  TriangleBuffer b = bufferOf({{2, 1, -1}, {4, 5, 1}, {4, 1, 0}}, Ogre::Vector3::UNIT_Z);
  b.getVertices()[0].mNormal = Ogre::Vector3(0, 0, 2);  // not unit: comes out normalised
  VL3RotationTransformer(Ogre::Quaternion(Ogre::Degree(90), Ogre::Vector3::UNIT_Y)).transform(b);
  // About +y a quarter turn carries +x to -z and +z to +x.
  expectNear(b.getVertices()[0].mPosition, {2, 1, 1}, 1e-5f, "corner");
  expectNear(b.getVertices()[1].mPosition, {4, 5, -1}, 1e-5f, "opposite corner");
  expectNear(b.getVertices()[2].mPosition, {3, 1, -1}, 1e-5f, "right edge");
  expectNear(b.getVertices()[0].mNormal, {1, 0, 0}, 1e-5f, "normal turned and normalised");
  float lowest = 1e9f;
  for (const auto& v : b.getVertices()) lowest = std::min(lowest, v.mPosition.y);
  EXPECT_FLOAT_EQ(lowest, 1.f) << "the lowest y stays";
  EXPECT_EQ(b.getVertices()[0].mUV, Ogre::Vector2(0.25f, 0.75f)) << "texture coordinates stay";
  EXPECT_EQ(b.getIndices(), (std::vector<int>{0, 1, 2}));
}
