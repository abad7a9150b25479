// The camera unit's values and moves without an engine camera, its parallel
// window and its stored dictionary.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Core3/VL3CameraUnit3D.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"

namespace {

// Compares component by component, so a failure names the axis that is off. A tolerance of 0
// accepts only an equal value, though -0 still matches 0.
void expectNear(const Ogre::Vector3& got, const Ogre::Vector3& want, float tolerance, const char* what) {
  EXPECT_NEAR(got.x, want.x, tolerance) << what;
  EXPECT_NEAR(got.y, want.y, tolerance) << what;
  EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

}  // namespace

TEST(VL3CameraUnit3DTest, NewUnitLooksDownMinusZFromFifty) {
  VL3CameraUnit3D unit;
  EXPECT_EQ(unit.position(), Ogre::Vector3(0, 0, 50));
  EXPECT_EQ(unit.orientation(), Ogre::Quaternion::IDENTITY);
  expectNear(unit.direction(), {0, 0, -1}, 0, "direction");
  EXPECT_FLOAT_EQ(unit.FOVy(), static_cast<float>(std::numbers::pi / 4));
  // The literal is the float 0.1 widened to double, so the distance has passed through single
  // precision. Comparing with a plain double 0.1 would fail.
  EXPECT_EQ(unit.nearClipDistance(), 0.10000000149011612);
  EXPECT_EQ(unit.farClipDistance(), 10000);
  EXPECT_EQ(unit.aspectRatio(), 1.037);
  EXPECT_EQ(unit.focalLength(), 1.0);
  EXPECT_TRUE(unit.yawFixed());
  EXPECT_EQ(unit.fixedYawAxis(), Ogre::Vector3::UNIT_Y);
  EXPECT_FALSE(unit.parallelProjection());
  EXPECT_EQ(unit.camera(), nullptr);
  // The unit has no projection of its own to answer before an engine camera exists, so callers get
  // the zero matrix rather than identity.
  EXPECT_EQ(unit.projectionMatrix(), Ogre::Matrix4::ZERO);
}

TEST(VL3CameraUnit3DTest, ParallelWindowAtTheDefaultDistance) {
  struct Case {
    float distance, fov;
    double aspect;
    float width, height;
  };
  const Case cases[] = {
      {50, static_cast<float>(std::numbers::pi / 4), 1.037, 40.7229f, 39.2699f},
      {10, 1.f, 2.0, 20.f, 10.f},
      {25, 0.5f, 1.0, 12.5f, 12.5f},
  };
  for (const Case& c : cases) {
    // The height is the distance times the field of view in radians, not a tangent: 50 * pi/4 =
    // 39.2699, where 2 * 50 * tan(pi/8) would give 41.42. The width is that height times the
    // aspect ratio, 39.2699 * 1.037 = 40.7229.
    const auto [w, h] = VL3CameraUnit3D::parallelWindow(c.distance, c.fov, c.aspect);
    EXPECT_NEAR(w, c.width, 1e-4) << c.distance;
    EXPECT_NEAR(h, c.height, 1e-4) << c.distance;
  }
  // Before the engine camera exists the flag is only stored.
  VL3CameraUnit3D unit;
  unit.setParallelProjection(true);
  EXPECT_TRUE(unit.parallelProjection());
  EXPECT_EQ(unit.camera(), nullptr);
}

TEST(VL3CameraUnit3DTest, YawAboutTheFixedAxisOrTheTiltedUp) {
  const Ogre::Radian quarter(static_cast<float>(std::numbers::pi / 2));
  const Ogre::Radian tilt(static_cast<float>(std::numbers::pi / 4));
  // Fixed: after a pitch, a quarter yaw still turns about world y, so the
  // view direction stays at the same height.
  VL3CameraUnit3D fixed;
  // Pitching 45 degrees up turns the view from (0, 0, -1) to (0, 0.707, -0.707). The quarter yaw
  // about world y then carries the -z part over to -x and leaves y at 0.707.
  fixed.pitch(tilt);
  const float heightBefore = fixed.direction().y;
  fixed.yaw(quarter);
  EXPECT_NEAR(fixed.direction().y, heightBefore, 1e-5);
  expectNear(fixed.direction(), {-std::sqrt(0.5f), std::sqrt(0.5f), 0}, 1e-5f, "fixed yaw");
  // Free: about the camera's own (tilted) up axis; the direction keeps its
  // angle to that axis and the camera's up does not move.
  VL3CameraUnit3D free;
  // A new unit has its yaw fixed, so this has to be switched off before the yaw; otherwise the
  // turn would go about world y as in the first half.
  free.setFixedYaw(false, Ogre::Vector3::UNIT_Y);
  free.pitch(tilt);
  const Ogre::Vector3 up = free.orientation() * Ogre::Vector3::UNIT_Y;
  free.yaw(quarter);
  expectNear(free.orientation() * Ogre::Vector3::UNIT_Y, up, 1e-5f, "own up stays");
  // The view is at right angles to the camera's own up, so a quarter turn about that axis swings
  // it fully to the camera's left. The pitch was about x and left that side vector at (-1, 0, 0).
  expectNear(free.direction(), {-1, 0, 0}, 1e-5f, "free yaw");
}

TEST(VL3CameraUnit3DTest, TranslateMovesInWorldOrCameraCoordinates) {
  const Ogre::Radian quarter(static_cast<float>(std::numbers::pi / 2));
  VL3CameraUnit3D world;
  // With the last argument false the offset is added as it stands, and the quarter turn passed
  // along does not bend it: z goes from 50 to 53.
  world.translate({1, 2, 3}, quarter, Ogre::Radian(0), false);
  expectNear(world.position(), {1, 2, 53}, 1e-5f, "world move");
  VL3CameraUnit3D relative;
  relative.translate({0, 0, -10}, quarter, Ogre::Radian(0), true);
  // Turned a quarter left, the camera's forward is world -x.
  expectNear(relative.position(), {-10, 0, 50}, 1e-4f, "relative move");
  int told = 0;
  // The observer is added after the first translate, so the count covers just the two calls that
  // follow. One report from moveRelative and none from setAspectRatio make 1.
  vl::Observation o = relative.observe(VL3CameraUnit3D::Keys::cacheValid, [&](const vl::Value&) { ++told; });
  relative.moveRelative({1, 0, 0});
  relative.setAspectRatio(2);
  EXPECT_EQ(told, 1) << "the aspect ratio does not invalidate";
}

TEST(VL3CameraUnit3DTest, PickRayWithoutACameraIsTheFallback) {
  // The capture has to exist before pickRay runs, or the message checked at the end would not be
  // caught.
  vl::LogCapture log;
  VL3CameraUnit3D unit;
  const Ogre::Ray ray = unit.pickRay(Ogre::Matrix4::IDENTITY, 0.5, 0.5);
  EXPECT_EQ(ray.getOrigin(), Ogre::Vector3::ZERO);
  // The fallback ignores the unit's pose: it starts at the origin and points along +z, while the
  // unit itself sits at z = 50 and looks along -z.
  EXPECT_EQ(ray.getDirection(), Ogre::Vector3::UNIT_Z);
  EXPECT_TRUE(log.contains("Camera is not created"));
}

TEST(VL3CameraUnit3DTest, StoredDictionaryRoundTrips) {
  VL3CameraUnit3D unit;
  // The values set here differ from a new unit's, so a reader that skipped one of them would be
  // caught. The yaw comes before the fixed axis is changed, so it turns about the default y axis.
  unit.setPosition({1.5f, -2, 30});
  unit.yaw(Ogre::Radian(0.3f));
  unit.setFOVy(0.6f);
  unit.setFixedYaw(true, {0, 0, 1});
  unit.setParallelProjection(true);
  const vl::Value stored = unit.serialize();
  for (const char* key : {"NearClipDistance", "FarClipDistance", "AspectRatio", "YawFixed", "FixedYawAxis", "FOVy",
                          "Position", "Orientation", "ParallelProjection"})
    EXPECT_TRUE(stored.contains(key)) << key;
  // Together with the nine keys checked above, this count also rules out any extra key. A newly
  // stored value needs both the list and the number changed.
  EXPECT_EQ(stored.count(), 9u) << "the focal length is not stored";
  EXPECT_EQ(stored["Orientation"].count(), 4u);
  // Widening a float to double is exact, so the stored number can be compared without a tolerance.
  EXPECT_EQ(stored["Orientation"].at(0).doubleValue(), static_cast<double>(unit.orientation().w)) << "w first";

  // Both formats have to bring back equal values, so the text form must write enough digits to
  // restore each number exactly.
  for (const auto format : {vl::PropertyList::Format::XML, vl::PropertyList::Format::Binary}) {
    const vl::Value reread = vl::PropertyList::read(*vl::PropertyList::write(stored, format));
    VL3CameraUnit3D read;
    ASSERT_TRUE(read.deserialize(reread, 691));
    EXPECT_EQ(read.position(), unit.position());
    EXPECT_EQ(read.orientation(), unit.orientation());
    EXPECT_EQ(read.FOVy(), 0.6f);
    EXPECT_EQ(read.fixedYawAxis(), Ogre::Vector3(0, 0, 1));
    EXPECT_TRUE(read.parallelProjection());
    // Storing the read unit again also covers the values not compared one by one, such as the clip
    // distances and the aspect ratio.
    EXPECT_EQ(read.serialize(), stored);
  }
}

TEST(VL3CameraUnit3DTest, MissingAndBrokenStoredValues) {
  vl::LogCapture log;
  VL3CameraUnit3D unit;
  // Turned away from identity first, so the check below shows that a missing orientation resets
  // the unit instead of leaving it alone.
  unit.yaw(Ogre::Radian(1));
  // Each entry is broken in its own way: too few numbers, not a number, text in place of a vector,
  // and a negative distance. None of them makes the whole read fail.
  const vl::Dictionary d{{"Position", vl::Value(vl::Array{vl::Value(1), vl::Value(2)})},
                         {"FOVy", vl::Value(std::nan(""))},
                         {"FixedYawAxis", vl::Value("up")},
                         {"NearClipDistance", vl::Value(-3)}};
  ASSERT_TRUE(unit.deserialize(vl::Value(d), 691));
  EXPECT_FALSE(unit.yawFixed()) << "a missing \"YawFixed\" reads as off";
  EXPECT_EQ(unit.orientation(), Ogre::Quaternion::IDENTITY) << "a missing \"Orientation\" reads as identity";
  EXPECT_EQ(unit.position(), Ogre::Vector3(0, 0, 50)) << "two numbers are no position";
  EXPECT_FLOAT_EQ(unit.FOVy(), static_cast<float>(std::numbers::pi / 4));
  EXPECT_EQ(unit.fixedYawAxis(), Ogre::Vector3::UNIT_Y);
  EXPECT_EQ(unit.nearClipDistance(), 0.10000000149011612);
  EXPECT_FALSE(log.lines().empty());
  // Just a value that is no dictionary at all is refused with false.
  EXPECT_FALSE(unit.deserialize(vl::Value(3), 691));
}
