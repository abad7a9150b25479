// The lighting unit's light dictionary: defaults, the placement of spots,
// colours and the two stored forms.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Core3/VL3LightingUnit3D.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "VelloraColorAdditions.h"

namespace {

// Compares each axis separately, so a failure names the case and shows which coordinate is off.
void expectNear(const Ogre::Vector3& got, const Ogre::Vector3& want, float tolerance, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, tolerance) << what;
  EXPECT_NEAR(got.y, want.y, tolerance) << what;
  EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// Builds any nested dictionary, not just a single spot; the tests below also use it for whole
// stored forms.
vl::Value spot(std::initializer_list<std::pair<const std::string, vl::Value>> entries) {
  return vl::Value(vl::Dictionary(entries));
}

vl::Value colour(double r, double g, double b, double a = 1) {
  return VelloraColorAdditions::archiveValueWithColor(vl::Color::rgb(r, g, b, a));
}

// A failed write gives a null value instead of reading an empty optional, so the caller's
// comparison fails cleanly.
vl::Value throughPropertyList(const vl::Value& v, vl::PropertyList::Format format) {
  const std::optional<vl::Data> data = vl::PropertyList::write(v, format);
  return data ? vl::PropertyList::read(*data) : vl::Value();
}

}  // namespace

TEST(VL3LightingUnit3DTest, DefaultsAndTheDefaultLightDictionary) {
  VL3LightingUnit3D unit;
  EXPECT_EQ(unit.name(), "lightingUnit");
  EXPECT_EQ(unit.brightness(), 1.0f);
  EXPECT_EQ(unit.nodeAngle(), 0.f);
  EXPECT_EQ(unit.ambientLight(), vl::Color::rgb(1, 1, 1, 1));
  const vl::Value& d = unit.lightDictionary();
  // The defaults contain four spots in the angle form, all switched off, and no directional light.
  // Having no X entry matters, because the position is then worked out from the angle.
  EXPECT_FALSE(d.contains("DirectionalLight"));
  const vl::Value& spots = d["Spotlights"];
  ASSERT_EQ(spots.count(), 4u);
  const std::pair<const char*, double> angles[] = {{"Spot1", -1.09}, {"Spot2", 2.12}, {"Spot3", 1.12}, {"Spot4", -2.0}};
  for (const auto& [name, angle] : angles) {
    const vl::Value& s = spots[name];
    EXPECT_FALSE(s["state"].boolValue()) << name;
    EXPECT_NEAR(s["angle"].doubleValue(), angle, 1e-6) << name;
    EXPECT_FALSE(s.contains("X")) << name;
    EXPECT_EQ(VelloraColorAdditions::colorWithArchive(s["DiffuseColor"]), vl::Color::rgb(1, 1, 1, 1)) << name;
    EXPECT_EQ(VelloraColorAdditions::colorWithArchive(s["SpecularColor"]), vl::Color::rgb(1, 1, 1, 1)) << name;
  }
}

TEST(VL3LightingUnit3DTest, SpotPlacement) {
  const float R = 7.f;
  const float half = static_cast<float>(std::numbers::pi / 2);
  struct Case {
    const char* what;
    vl::Value spot;
    size_t n;
    float nodeAngle;
    Ogre::Vector3 want;
  };
  // An angle a gives x = R sin a, y = R height and z = -R cos a, with the node angle added to a.
  // Without an angle, spot n stands at n quarter turns, so n = 2 gives {0, 0, R}. The X, Y, Z form
  // is scaled by R without normalising and then turned about the y axis. The two forms turn in
  // opposite directions: a quarter turn takes both z = 1 and angle 0, which starts at z = -R, to x
  // = R. X, Y and Z must all be present, or the angle is used.
  const Case cases[] = {
      {"viewer side", spot({{"X", vl::Value(0)}, {"Y", vl::Value(0)}, {"Z", vl::Value(1)}}), 0, 0, {0, 0, R}},
      {"turned a quarter", spot({{"X", vl::Value(0)}, {"Y", vl::Value(0)}, {"Z", vl::Value(1)}}), 0, half, {R, 0, 0}},
      {"not normalised", spot({{"X", vl::Value(1)}, {"Y", vl::Value(1)}, {"Z", vl::Value(0)}}), 0, 0, {R, R, 0}},
      {"angle 0 stands behind", spot({{"angle", vl::Value(0)}}), 3, 0, {0, 0, -R}},
      {"angle with height", spot({{"angle", vl::Value(half)}, {"height", vl::Value(0.5)}}), 0, 0, {R, 0.5f * R, 0}},
      {"angle turned", spot({{"angle", vl::Value(0)}}), 0, half, {R, 0, 0}},
      {"no angle: its place", spot({{"state", vl::Value(true)}}), 1, 0, {R, 0, 0}},
      {"no angle: third place", spot({}), 2, 0, {0, 0, R}},
      {"X and Y only use the angle", spot({{"X", vl::Value(1)}, {"Y", vl::Value(1)}, {"angle", vl::Value(0)}}), 0, 0, {0, 0, -R}},
  };
  for (const Case& c : cases) expectNear(VL3LightingUnit3D::spotPosition(c.spot, c.n, R, c.nodeAngle), c.want, 1e-4f, c.what);
  // No object: every light stands at the centre.
  expectNear(VL3LightingUnit3D::spotPosition(spot({{"angle", vl::Value(1)}}), 0, 0, 0), {0, 0, 0}, 0, "R = 0");
}

TEST(VL3LightingUnit3DTest, LightDistanceIsOnePointSevenFiveBoxes) {
  // A default box is null and has no extent, so the distance is 0 and the lights end up at the
  // centre.
  EXPECT_EQ(VL3LightingUnit3D::lightDistance(Ogre::AxisAlignedBox()), 0.f);
  const Ogre::AxisAlignedBox box(Ogre::Vector3(-2, -1, -0.5f), Ogre::Vector3(2, 1, 0.5f));
  // The box measures 4 x 2 x 1, so its diagonal is the root of 21, about 4.58, and the distance is
  // about 8.02.
  EXPECT_NEAR(VL3LightingUnit3D::lightDistance(box), 1.75f * std::sqrt(16.f + 4.f + 1.f), 1e-5);
  EXPECT_EQ(VL3LightingUnit3D::kSpotOuterAngle, 120.f);
}

TEST(VL3LightingUnit3DTest, ColoursTakeTheBrightnessOnEveryChannel) {
  // The grey has full alpha, and at brightness 1 nothing is scaled, so the fallback colour appears
  // as it is.
  const Ogre::ColourValue grey = VL3LightingUnit3D::spotColour(spot({}), 1.f);
  EXPECT_EQ(grey, Ogre::ColourValue(0.5f, 0.5f, 0.5f, 1.f)) << "a missing colour is grey";
  // Brightness 0.5 halves (1, 0.5, 0.25, 1) to (0.5, 0.25, 0.125, 0.5). Alpha is scaled like the
  // other channels, so code using this colour must not expect it to stay at 1.
  const Ogre::ColourValue half = VL3LightingUnit3D::spotColour(spot({{"DiffuseColor", colour(1, 0.5, 0.25)}}), 0.5f);
  EXPECT_FLOAT_EQ(half.r, 0.5f);
  EXPECT_FLOAT_EQ(half.g, 0.25f);
  EXPECT_FLOAT_EQ(half.b, 0.125f);
  EXPECT_FLOAT_EQ(half.a, 0.5f) << "alpha included";
}

TEST(VL3LightingUnit3DTest, ReadingConvertsAnglesAndKeepsTheDirectionalLight) {
  // The four spots each take a different path through the conversion: angle alone, a height that
  // is too large, a light on the far side, and a position that is already there.
  const vl::Value stored = spot({
      {"Spotlights",
       spot({{"Spot1", spot({{"angle", vl::Value(0)}, {"state", vl::Value(true)}, {"Shadow", vl::Value(true)}})},
             {"Spot2", spot({{"angle", vl::Value(0.3)}, {"height", vl::Value(1.2)}})},
             {"Spot3", spot({{"angle", vl::Value(2.5)}, {"height", vl::Value(0.4)}, {"name", vl::Value("Back")}})},
             // Moved with the locator after it had an angle: the position it shows wins.
             {"Spot4", spot({{"angle", vl::Value(1.0)}, {"X", vl::Value(0.25)}, {"Y", vl::Value(0.5)},
                             {"Z", vl::Value(-0.5)}, {"OppositeSide", vl::Value(true)}})}})},
      {"DirectionalLight", spot({{"state", vl::Value(true)}, {"height", vl::Value(0.7)}, {"DiffuseColor", colour(1, 0, 0)}})},
  });
  const vl::Value d = VL3LightingUnit3D::lightDictionaryFromStored(stored);
  const vl::Value& spots = d["Spotlights"];
  const vl::Value& s1 = spots["Spot1"];
  // Angle and height must be gone after the conversion; X, Y and Z replace them.
  EXPECT_FALSE(s1.contains("angle"));
  EXPECT_FALSE(s1.contains("height"));
  EXPECT_EQ(s1["X"].doubleValue(), 0.0);
  // X is the sine of the negated angle, and signed zero survives it. An ordinary comparison with 0
  // cannot tell the two zeros apart, hence the separate check.
  EXPECT_TRUE(std::signbit(s1["X"].doubleValue())) << "sin(-0) is -0";
  EXPECT_EQ(s1["Z"].doubleValue(), 1.0);
  EXPECT_FALSE(s1["OppositeSide"].boolValue());
  // Entries that have nothing to do with the position, such as "Shadow" here and "name" in the
  // third spot, are carried over.
  EXPECT_TRUE(s1["Shadow"].boolValue());
  // Stored at angle 0 the light stood behind; converted it stands in front.
  expectNear(VL3LightingUnit3D::spotPosition(s1, 0, 2, 0), {0, 0, 2}, 1e-6f, "converted spot");

  const vl::Value& s2 = spots["Spot2"];
  // sin(-0.3) is about -0.2955. Together with a height of 1.2 this lies outside the unit circle,
  // so the height is dropped and Y becomes 0.
  EXPECT_NEAR(s2["X"].doubleValue(), -0.2955, 1e-4);
  EXPECT_EQ(s2["Y"].doubleValue(), 0.0) << "(X, height) longer than 1: no height";
  const vl::Value& s3 = spots["Spot3"];
  // Here X is about -0.60, and with a height of 0.4 the length is about 0.72. That is within 1, so
  // the height is kept as Y.
  EXPECT_NEAR(s3["Y"].doubleValue(), 0.4, 1e-12);
  EXPECT_TRUE(s3["OppositeSide"].boolValue()) << "cos 2.5 < 0";
  EXPECT_EQ(s3["name"].stringValue(), "Back");
  const vl::Value& s4 = spots["Spot4"];
  EXPECT_EQ(s4["X"].doubleValue(), 0.25);
  EXPECT_EQ(s4["Z"].doubleValue(), -0.5);
  EXPECT_TRUE(s4["OppositeSide"].boolValue());
  EXPECT_FALSE(s4.contains("angle"));

  ASSERT_TRUE(d["DirectionalLight"].isDictionary());
  // The directional light passes through as stored: its height stays a height, unlike that of a
  // spot.
  EXPECT_EQ(d["DirectionalLight"]["height"].doubleValue(), 0.7);
  EXPECT_EQ(VelloraColorAdditions::colorWithArchive(d["DirectionalLight"]["DiffuseColor"]), vl::Color::rgb(1, 0, 0));
}

TEST(VL3LightingUnit3DTest, BothStoredFormsRoundTrip) {
  for (const auto format : {vl::PropertyList::Format::XML, vl::PropertyList::Format::Binary}) {
    // The angle form (as the defaults and older files have it) reads as the X, Y, Z form.
    VL3LightingUnit3D unit;
    unit.setBrightness(0.75f);
    unit.setAmbientLight(vl::Color::rgb(0.2, 0.3, 0.4));
    const vl::Value angleForm = throughPropertyList(unit.serialize(), format);
    // Writing keeps the angle form; the conversion happens on reading. Saving a unit that still
    // has its defaults therefore does not change the form.
    EXPECT_TRUE(angleForm["LightDictionary"]["Spotlights"]["Spot2"].contains("angle"));
    VL3LightingUnit3D read;
    ASSERT_TRUE(read.deserialize(angleForm, 691));
    EXPECT_EQ(read.brightness(), 0.75f);
    EXPECT_EQ(read.ambientLight(), vl::Color::rgb(0.2, 0.3, 0.4));
    for (const char* name : {"Spot1", "Spot2", "Spot3", "Spot4"}) {
      const vl::Value& before = unit.lightDictionary()["Spotlights"][name];
      const vl::Value& after = read.lightDictionary()["Spotlights"][name];
      EXPECT_FALSE(after.contains("angle")) << name;
      // The converted spot mirrors the old one through the viewer's plane.
      const Ogre::Vector3 p0 = VL3LightingUnit3D::spotPosition(before, 0, 1, 0);
      const Ogre::Vector3 p1 = VL3LightingUnit3D::spotPosition(after, 0, 1, 0);
      // For Spot2, with angle 2.12, x goes from about 0.853 to -0.853 and z from about 0.522 to
      // -0.522. Index 0 can be passed for all four names, because it matters only when a spot has
      // neither a position nor an angle.
      expectNear(p1, {-p0.x, p0.y, -p0.z}, 1e-6f, name);
    }
    // The X, Y, Z form with a directional light comes back exactly.
    vl::Value withLight = read.lightDictionary();
    // The dictionary is copied, extended and set again as a whole, so the unit's setter sees the
    // change and can pass it on.
    vl::Dictionary d = withLight.dictionaryValue();
    d["DirectionalLight"] = spot({{"state", vl::Value(true)}, {"height", vl::Value(0.25)},
                                  {"DiffuseColor", colour(0, 1, 0)}, {"SpecularColor", colour(0, 0, 1)}});
    read.setLightDictionary(vl::Value(d));
    const vl::Value xyzForm = throughPropertyList(read.serialize(), format);
    VL3LightingUnit3D again;
    ASSERT_TRUE(again.deserialize(xyzForm, 691));
    // Equality without a tolerance also shows that the X, Y, Z form is not converted a second
    // time; that would mirror the lights back.
    EXPECT_EQ(again.lightDictionary(), read.lightDictionary());
    EXPECT_EQ(throughPropertyList(again.serialize(), format), xyzForm);
  }
}

TEST(VL3LightingUnit3DTest, SettersInvalidateAndBadValuesAreRefused) {
  vl::LogCapture log;
  VL3LightingUnit3D unit;
  int told = 0;
  vl::Observation o = unit.observe(VL3LightingUnit3D::Keys::cacheValid, [&](const vl::Value&) { ++told; });
  // A copy by value, so it still holds the old content if a setter below changes the unit.
  const vl::Value before = unit.lightDictionary();
  unit.setLightDictionary(before);
  // A value that is not a dictionary is refused and the previous dictionary stays. NaN as a
  // brightness is treated the same way below.
  unit.setLightDictionary(vl::Value(42));
  EXPECT_EQ(unit.lightDictionary(), before);
  unit.setBrightness(std::nanf(""));
  EXPECT_EQ(unit.brightness(), 1.f);
  unit.setNodeAngle(0.5f);
  // Four setter calls, four notifications: setting an equal dictionary and the two refused values
  // also tell the observers, so a notification does not prove that something changed.
  EXPECT_EQ(told, 4);
  EXPECT_FALSE(log.lines().empty());
  auto copy = unit.copy();
  // The node angle and the lights both travel with a copy.
  EXPECT_EQ(copy->nodeAngle(), 0.5f);
  EXPECT_EQ(copy->lightDictionary(), unit.lightDictionary());
  // A stored spot that is not a dictionary is dropped, the others stay.
  const vl::Value stored = spot({{"LightDictionary",
                                  spot({{"Spotlights", spot({{"Spot1", vl::Value(3)}, {"Spot2", spot({{"angle", vl::Value(1)}})}})}})}});
  // Reading succeeds although Spot1 is a number: just that entry is dropped, which leaves one
  // spot. The default spots are not filled in for the missing names.
  ASSERT_TRUE(unit.deserialize(stored, 691));
  EXPECT_EQ(unit.lightDictionary()["Spotlights"].count(), 1u);
  EXPECT_EQ(unit.brightness(), 1.f) << "a missing brightness stays";
}
