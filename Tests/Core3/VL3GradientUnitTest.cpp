/*
 * Checks the 2D gradient unit from its stored dictionary to the pixels it paints. Setters or
 * deserialize fix the type, stops, angle and offset, with older dictionary forms converted on
 * reading according to the build number or the keys present. The drawing calls then paint from
 * that state into a small canvas, confined to a rectangle, an outline or an image's opaque area.
 * Expected greys are worked out at pixel centres, which is why 0.5 is added to coordinates. Each
 * test builds its own units, but the current-context stack is shared, so a push there needs its
 * pop.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>

#include "Core3/UnitPixelProbe.h"
#include "Core3/VL3GradientUnit.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/BezierPath.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/Image.h"
#include "Support/TestEnvironment.h"
#include "VelloraGradientAdditions.h"
#include "VelloraGraphicsContextAdditions.h"

namespace {

using unittest::Canvas;
using unittest::RGBA;
using vl::Color;
using vl::Gradient;
using vl::Value;

// With these two stops the grey at position p along the ramp is 255 * p, so the drawing tests can
// turn a distance straight into an expected value.
Gradient blackToWhite() {
  return Gradient(std::vector<Gradient::Stop>{{Color::rgb(0, 0, 0, 1), 0}, {Color::rgb(1, 1, 1, 1), 1}});
}

// Reading red alone is enough because the ramps it is used on have equal red, green and blue.
int grey(Canvas& c, int x, int y) { return c.at(x, y)[0]; }

TEST(VL3GradientUnitTest, NewUnitHasTheDocumentedDefaultsAndDictionary) {
  VL3GradientUnit unit;
  EXPECT_EQ(unit.type(), 0);
  EXPECT_FALSE(unit.isGradient());
  EXPECT_EQ(unit.color(), Color::rgb(0.5, 0, 1, 1));
  EXPECT_EQ(unit.compositeMode(), 5);
  Value d = unit.serialize();
  EXPECT_EQ(d["gradient type"], Value(0));
  EXPECT_EQ(d["gradient angle"], Value(-90.0));
  EXPECT_EQ(d["gradient offset"], Value("{0, 0}"));
  // The composite mode has a default of 5 but is not written under this name.
  EXPECT_FALSE(d.contains("compositeMode"));
  // The stops are stored as archived data, so they are decoded here before they can be compared.
  // The result is optional and is checked before use.
  auto g = Gradient::gradientWithArchivedData(d["gradient control"].dataValue());
  ASSERT_TRUE(g.has_value());
  ASSERT_EQ(g->numberOfColorStops(), 3u);
  const double locations[] = {0, 0.5, 1}, greys[] = {0, 0.5, 1};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(g->stops()[i].location, locations[i]);
    EXPECT_DOUBLE_EQ(g->stops()[i].color.red(), greys[i]);
  }
  EXPECT_EQ(VL3Unit2D::unarchivedStoredColor(d["fill color"]), unit.color());
}

TEST(VL3GradientUnitTest, IsGradientSwitchesBetweenLinearAndPlain) {
  VL3GradientUnit unit;
  unit.setType(VL3GradientUnit::kOval);
  EXPECT_TRUE(unit.isGradient());
  // Switching on does not keep the kind that was set: the oval type becomes linear although it
  // already counted as a gradient.
  unit.setIsGradient(true);
  EXPECT_EQ(unit.type(), VL3GradientUnit::kLinear);
  unit.setIsGradient(false);
  EXPECT_EQ(unit.type(), VL3GradientUnit::kPlainColor);
  // A number without a known kind is accepted as it stands and still counts as a gradient.
  unit.setType(42);
  EXPECT_TRUE(unit.isGradient());
}

TEST(VL3GradientUnitTest, OldBuildsMirrorTheLinearAndRadialTypes) {
  const struct {
    int stored;
    double build;
    int expected;
  } cases[] = {{1, 500, 9}, {2, 500, 7}, {3, 500, 3}, {0, 500, 0}, {1, 527, 1}, {2, 691, 2}};
  for (const auto& c : cases) {
    VL3GradientUnit unit;
    ASSERT_TRUE(unit.deserialize(vl::dict({{"gradient type", c.stored}}), c.build));
    EXPECT_EQ(unit.type(), c.expected) << c.stored << " at " << c.build;
  }
}

TEST(VL3GradientUnitTest, MissingKeysKeepDefaultsAndAMissingControlGivesTheDefaultGradient) {
  VL3GradientUnit unit;
  // Values other than the defaults are set first, so that a property left alone can be told from
  // one that is reset.
  unit.setColor(Color::rgb(0, 1, 0, 1));
  unit.setOffset({5, 5});
  unit.setGradient(blackToWhite());
  ASSERT_TRUE(unit.deserialize(vl::dict({{"unit name", "gradientUnit"}}), 691));
  EXPECT_EQ(unit.color(), Color::rgb(0, 1, 0, 1));
  EXPECT_EQ(unit.offset(), (vl::Point{5, 5}));
  // The angle is not kept like the colour and the offset: a new unit has -90, and a missing key
  // reads as 0.
  EXPECT_EQ(unit.angle(), 0);
  EXPECT_EQ(unit.gradient(), VelloraGradientAdditions::defaultGradient());
  EXPECT_FALSE(unit.deserialize(Value(), 691));
}

TEST(VL3GradientUnitTest, UnreadableGradientControlGivesTheDefaultGradientWithALogLine) {
  // Three ways to be unreadable: bytes that are no archive, a string where data belongs, and a
  // proper archive that holds a colour instead of a gradient.
  for (const Value& bad : {Value(vl::Data{1, 2, 3}), Value("gradient"),
                           Value(VL3Unit2D::archivedStoredColor(Color::rgb(1, 0, 0, 1)))}) {
    SCOPED_TRACE(bad.description());
    VL3GradientUnit unit;
    // A two-stop gradient differs from the three-stop default, so the fallback shows.
    unit.setGradient(blackToWhite());
    // The capture has to exist before deserialize runs, or the log line would be missed.
    vl::LogCapture log;
    ASSERT_TRUE(unit.deserialize(vl::dict({{"gradient control", bad}, {"gradient type", 1}}), 691));
    EXPECT_EQ(unit.gradient(), VelloraGradientAdditions::defaultGradient());
    // A bad control does not stop the reading: the call succeeds and the type is still taken over.
    EXPECT_EQ(unit.type(), 1);
    EXPECT_FALSE(log.lines().empty());
  }
}

TEST(VL3GradientUnitTest, GradientPassesThroughKeyValueCodingBoxed) {
  VL3GradientUnit unit;
  unit.setValueForKey(Value(std::make_shared<vl::GradientObject>(blackToWhite())), "gradient");
  EXPECT_EQ(unit.gradient(), blackToWhite());
  // Key-value coding carries the gradient inside a GradientObject, so the result is unwrapped and
  // checked for null before use.
  auto box = unit.valueForKey("gradient").objectAs<vl::GradientObject>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->gradient(), blackToWhite());
  unit.setValueForKey(Value(3), "gradient");  // not a gradient: ignored
  EXPECT_EQ(unit.gradient(), blackToWhite());
}

TEST(VL3GradientUnitTest, OldTwoColourFormBecomesAMirroredThreeStopGradient) {
  const Value red = VL3Unit2D::archivedStoredColor(Color::rgb(1, 0, 0, 1));
  const Value blue = VL3Unit2D::archivedStoredColor(Color::rgb(0, 0, 1, 1));
  const struct {
    double midpoint;
    // The values fit 0.5 - midpoint, held between 0.01 and 0.99: 0.25 gives 0.25, 0.6 gives -0.1
    // and is raised to 0.01, and -0.6 gives 1.1 and is lowered to 0.99. The limits keep the middle
    // stop off the end stops.
    double middle;  // location of the middle stop before mirroring
  } cases[] = {{0, 0.5}, {0.6, 0.01}, {-0.6, 0.99}, {0.25, 0.25}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.midpoint);
    VL3GradientUnit unit;
    ASSERT_TRUE(unit.deserialize(vl::dict({{"gradient color 1", red},
                                           {"gradient color 2", blue},
                                           {"gradient midpoint", c.midpoint},
                                           {"gradient angle", 30.0}}),
                                 691));
    // The stored 30 comes back a quarter turn larger, 30 + 90, in step with the reversed stops.
    EXPECT_EQ(unit.angle(), 120);
    const auto& stops = unit.gradient().stops();
    ASSERT_EQ(stops.size(), 3u);
    // Mirrored: blue first at 0, red last at 1, the middle stop at 1 - x.
    EXPECT_EQ(stops[0].color.blue(), 1);
    EXPECT_EQ(stops[0].location, 0);
    EXPECT_NEAR(stops[1].location, 1 - c.middle, 1e-12);
    // No middle colour is stored in this form, so the middle stop is an equal mix of the two ends.
    EXPECT_NEAR(stops[1].color.red(), 0.5, 1e-12);
    EXPECT_NEAR(stops[1].color.blue(), 0.5, 1e-12);
    EXPECT_EQ(stops[2].color.red(), 1);
    EXPECT_EQ(stops[2].location, 1);
  }
}

TEST(VL3GradientUnitTest, OldThreeColourFormAddsStopsHalfwayToTheEnds) {
  VL3GradientUnit unit;
  ASSERT_TRUE(unit.deserialize(
      vl::dict({{"gradient color 1", VL3Unit2D::archivedStoredColor(Color::rgb(0, 0, 0, 1))},
                {"gradient color 2", VL3Unit2D::archivedStoredColor(Color::rgb(1, 1, 1, 1))},
                {"gradient color 12", VL3Unit2D::archivedStoredColor(Color::rgb(1, 0, 0, 1))},
                {"gradient is color 12", true},
                {"gradient midpoint", 0.1}}),
      691));
  // x = 0.4: stops 0, 0.2, 0.4, 0.7, 1 before mirroring.
  const auto& stops = unit.gradient().stops();
  ASSERT_EQ(stops.size(), 5u);
  // Each is 1 minus a location above, in reverse order: 1 - 0.7 = 0.3, 1 - 0.4 = 0.6, 1 - 0.2 =
  // 0.8.
  const double locations[] = {0, 0.3, 0.6, 0.8, 1};
  // The second colour, white, comes first after mirroring. The added stops are equal mixes of
  // their neighbours: white and red give (255, 128, 128), red and black give (128, 0, 0).
  const RGBA colours[] = {{255, 255, 255, 255}, {255, 128, 128, 255}, {255, 0, 0, 255}, {128, 0, 0, 255},
                          {0, 0, 0, 255}};
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(stops[i].location, locations[i], 1e-12);
    const Color& c = stops[i].color;
    // Half intensity is 127.5 in eight bits, which may round either way; the tolerance of 1 below
    // allows for that.
    RGBA got{int(std::lround(c.red() * 255)), int(std::lround(c.green() * 255)), int(std::lround(c.blue() * 255)),
             int(std::lround(c.alpha() * 255))};
    EXPECT_TRUE(unittest::near(got, colours[i], 1));
  }
}

// --- drawing ---

TEST(VL3GradientUnitTest, PlainColourFillsOnlyTheRectangle) {
  Canvas canvas(10, 10);
  VL3GradientUnit unit;
  unit.setColor(Color::rgb(1, 0, 0, 1));
  unit.drawGradientWithRect(*canvas.context, vl::Rect(2, 3, 5, 4));
  // The rectangle covers columns 2 to 6 and rows 3 to 6, so these two probes are its opposite
  // corners and the three below lie one pixel outside.
  EXPECT_EQ(canvas.at(2, 3), (RGBA{255, 0, 0, 255}));
  EXPECT_EQ(canvas.at(6, 6), (RGBA{255, 0, 0, 255}));
  EXPECT_EQ(canvas.alphaAt(1, 3), 0);
  EXPECT_EQ(canvas.alphaAt(7, 3), 0);
  EXPECT_EQ(canvas.alphaAt(2, 7), 0);
}

TEST(VL3GradientUnitTest, LinearRampsFollowTheNegatedAngle) {
  // Pixel (x, y) of a 100 x 100 ramp: grey = 255 x position along the ramp.
  const struct {
    int type;
    double angle;
    int x, y;
    double expected;
  } cases[] = {
      {1, -90, 50, 0, 0.5 / 100},    // default: black at the bottom
      {1, -90, 50, 99, 99.5 / 100},  // white at the top
      {1, -90, 10, 24, 24.5 / 100},
      {1, 0, 0, 50, 0.5 / 100},  // angle 0: left to right
      {1, 0, 74, 50, 74.5 / 100},
      {1, 90, 50, 0, 99.5 / 100},  // turned the other way: black at the top
      {9, -90, 50, 0, 99.5 / 100},  // inverse linear: white at the bottom
      {9, -90, 50, 74, 25.5 / 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " angle " << c.angle << " at " << c.x << "," << c.y);
    Canvas canvas(100, 100);
    VL3GradientUnit unit;
    unit.setType(c.type);
    unit.setAngle(c.angle);
    unit.setGradient(blackToWhite());
    unit.drawGradientWithRect(*canvas.context, vl::Rect(0, 0, 100, 100));
    // Neighbouring pixels along the ramp differ by 255 / 100 = 2.55, so a tolerance of 1.5 still
    // catches a ramp shifted by one pixel.
    EXPECT_NEAR(grey(canvas, c.x, c.y), 255 * c.expected, 1.5);
    EXPECT_EQ(canvas.alphaAt(c.x, c.y), 255);
  }
}

TEST(VL3GradientUnitTest, InverseKindsDrawTheMirroredStops) {
  // The stops are lopsided in place, colour and alpha, so a mirroring that missed one of these
  // would change the picture. Mirrored, they are half-transparent blue at 0, green at 0.7 and red
  // at 1.
  const Gradient uneven(std::vector<Gradient::Stop>{
      {Color::rgb(1, 0, 0, 1), 0}, {Color::rgb(0, 1, 0, 1), 0.3}, {Color::rgb(0, 0, 1, 0.5), 1}});
  const struct {
    int inverse, plain;
  } pairs[] = {{9, 1}, {7, 2}, {8, 3}};
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.inverse);
    Canvas a(40, 30), b(40, 30);
    VL3GradientUnit inverse, plain;
    inverse.setType(p.inverse);
    inverse.setGradient(uneven);
    inverse.setAngle(-30);
    // With a slanted angle and an offset, an inverse kind that turned the geometry instead of the
    // stops would no longer match.
    inverse.setOffset({20, -10});
    plain.setType(p.plain);
    plain.setGradient(VelloraGradientAdditions::inverseGradient(uneven));
    plain.setAngle(-30);
    plain.setOffset({20, -10});
    inverse.drawGradientWithRect(*a.context, vl::Rect(0, 0, 40, 30));
    plain.drawGradientWithRect(*b.context, vl::Rect(0, 0, 40, 30));
    EXPECT_EQ(a.context->copyPixels(vl::PixelFormat::RGBA8888), b.context->copyPixels(vl::PixelFormat::RGBA8888));
    // Two blank canvases would also be equal, so this makes sure that something was painted.
    EXPECT_GT(a.alphaAt(20, 15), 0);
  }
}

TEST(VL3GradientUnitTest, RadialGradientIsCentredByTheOffsetInPercentOfTheHalfSize) {
  Canvas canvas(100, 100);
  VL3GradientUnit unit;
  unit.setType(VL3GradientUnit::kRadial);
  unit.setGradient(blackToWhite());
  unit.setOffset({50, 0});  // centre at x = 50 + 0.5 x 50
  unit.drawGradientWithRect(*canvas.context, vl::Rect(0, 0, 100, 100));
  // Radius: from (75, 50) to the far corners, hypot(75, 50).
  const double radius = std::hypot(75.0, 50.0);
  const struct {
    int x, y;
  } probes[] = {{75, 50}, {45, 50}, {75, 10}, {5, 95}};
  for (const auto& p : probes) {
    // For the probe (45, 50) the distance is hypot(-29.5, 0.5), about 29.5, and the radius about
    // 90.1, so the grey is near 83.
    const double d = std::hypot(p.x + 0.5 - 75, p.y + 0.5 - 50);
    EXPECT_NEAR(grey(canvas, p.x, p.y), 255 * d / radius, 1.5) << p.x << "," << p.y;
  }
}

TEST(VL3GradientUnitTest, OvalGradientIsStretchedToTheRectangle) {
  Canvas canvas(200, 100);
  VL3GradientUnit unit;
  unit.setType(VL3GradientUnit::kOval);
  unit.setGradient(blackToWhite());
  unit.drawGradientWithRect(*canvas.context, vl::Rect(0, 0, 200, 100));
  // The circle of the 200-point square, radius hypot(100, 100), squeezed
  // to half its height: rings twice as wide as high.
  const double radius = std::hypot(100.0, 100.0);
  for (int d : {10, 30, 60, 90}) {
    SCOPED_TRACE(d);
    // The step upward is halved because the rings are half as high as wide. Pixel centres make the
    // two slightly unequal: for d = 60 across lies at 60.5, up at 30.5 * 2 = 61, about one grey
    // level apart.
    const int across = grey(canvas, 100 + d, 50), up = grey(canvas, 100, 50 + d / 2);
    EXPECT_NEAR(across, 255 * (d + 0.5) / radius, 1.5);
    EXPECT_NEAR(across, up, 2);
  }
  // The corner lies almost at the full radius and must still be painted, so the oval leaves no
  // bare corners.
  EXPECT_EQ(canvas.alphaAt(0, 0), 255);
}

TEST(VL3GradientUnitTest, UnknownTypesDrawNothing) {
  Canvas canvas(10, 10);
  VL3GradientUnit unit;
  unit.setType(5);
  unit.drawGradientWithRect(*canvas.context, vl::Rect(0, 0, 10, 10));
  // A type that is not handled does not fall back to the plain colour; the canvas stays
  // transparent.
  EXPECT_EQ(canvas.alphaAt(5, 5), 0);
}

TEST(VL3GradientUnitTest, TheCurrentContextIsUsedWhenNoneIsGiven) {
  Canvas canvas(10, 10);
  VL3GradientUnit unit;
  unit.setColor(Color::rgb(0, 0, 1, 1));
  unit.drawGradientWithRect(vl::Rect(0, 0, 10, 10));  // no current context: nothing, no crash
  VelloraGraphicsContextAdditions::pushCurrentContext(canvas.context.get());
  unit.drawGradientWithRect(vl::Rect(0, 0, 5, 10));
  // The stack was given a raw pointer, so the pop has to come before the canvas goes out of scope.
  VelloraGraphicsContextAdditions::popCurrentContext();
  EXPECT_EQ(canvas.at(2, 2), (RGBA{0, 0, 255, 255}));
  // This pixel lies inside the first call's rectangle but outside the second's, so it also shows
  // that the call without a context left nothing behind.
  EXPECT_EQ(canvas.alphaAt(7, 2), 0);
}

TEST(VL3GradientUnitTest, OutlineClipsThePaintAndAnEmptyPathPaintsTheRectangle) {
  VL3GradientUnit unit;
  unit.setColor(Color::rgb(0, 1, 0, 1));
  const vl::Rect r(4, 2, 10, 10);
  {
    Canvas canvas(20, 20);
    // The outline is in the rectangle's own coordinates.
    unit.drawOutline(*canvas.context, vl::BezierPath::withRect(vl::Rect(0, 0, 3, 5)), r);
    // Moved to the rectangle's corner (4, 2), the 3 x 5 outline covers columns 4 to 6 and rows 2
    // to 6. Pixel (1, 1) would be painted if the outline were taken in canvas coordinates.
    EXPECT_EQ(canvas.at(4, 2), (RGBA{0, 255, 0, 255}));
    EXPECT_EQ(canvas.at(6, 6), (RGBA{0, 255, 0, 255}));
    EXPECT_EQ(canvas.alphaAt(7, 2), 0);
    EXPECT_EQ(canvas.alphaAt(4, 7), 0);
    EXPECT_EQ(canvas.alphaAt(1, 1), 0);
    // The state is restored: later drawing is not clipped.
    canvas.context->setFillColor({1, 0, 0, 1});
    // This square lies outside both the outline and the rectangle, so a clip left in place would
    // swallow it.
    canvas.context->fillRect(vl::Rect(15, 15, 2, 2));
    canvas.refresh();
    EXPECT_EQ(canvas.at(15, 15), (RGBA{255, 0, 0, 255}));
  }
  {
    Canvas canvas(20, 20);
    unit.drawOutline(*canvas.context, vl::BezierPath(), r);
    // Without an outline the paint reaches the rectangle's last pixel, column 4 + 10 - 1 = 13 and
    // row 2 + 10 - 1 = 11.
    EXPECT_EQ(canvas.at(13, 11), (RGBA{0, 255, 0, 255}));
    EXPECT_EQ(canvas.alphaAt(14, 11), 0);
  }
}

TEST(VL3GradientUnitTest, ImageShapeKeepsPaintOnlyWhereTheGrownImageIsOpaque) {
  // A 10 x 10 image whose left half is opaque.
  QImage picture(10, 10, QImage::Format_ARGB32);
  // A new QImage has undefined pixels, so the half that is not set below must be cleared
  // explicitly.
  picture.fill(Qt::transparent);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 5; ++x) picture.setPixelColor(x, y, QColor(0, 0, 0, 255));
  auto image = vl::Image::imageWithRepresentation(vl::BitmapImageRep::fromQImage(picture));
  ASSERT_NE(image, nullptr);

  Canvas canvas(30, 30);
  canvas.context->setFillColor({1, 0, 0, 1});
  canvas.context->fillRect(vl::Rect(0, 0, 30, 30));  // what was there before
  VL3GradientUnit unit;
  unit.setColor(Color::rgb(0, 0, 1, 1));
  // Rectangle (10, 10, 6, 6) grown by the gap (2, 2): the image covers (8, 8, 10, 10).
  unit.drawImageShape(*canvas.context, *image, {2, 2}, vl::Rect(10, 10, 6, 6), 1);
  // The image starts at column 8 and its opaque half is 5 wide, so columns 8 to 12 keep their
  // content and columns 13 to 17 are cut.
  EXPECT_EQ(canvas.at(9, 9), (RGBA{0, 0, 255, 255}));   // painted, image opaque
  EXPECT_EQ(canvas.at(12, 16), (RGBA{0, 0, 255, 255}));
  // The red from before is gone here too: the cut applies to whatever lies under the image, not
  // just to the new paint.
  EXPECT_EQ(canvas.alphaAt(14, 12), 0);                   // image transparent: cut away
  EXPECT_EQ(canvas.alphaAt(16, 16), 0);
  // At scale 1 the margin is one pixel, so paint starts at 9 while the image starts at 8. The red
  // survives there because the image is opaque at that pixel.
  EXPECT_EQ(canvas.at(8, 8), (RGBA{255, 0, 0, 255}));   // 1/scale margin left unpainted, image opaque
  EXPECT_EQ(canvas.at(5, 5), (RGBA{255, 0, 0, 255}));   // outside the image: untouched
  EXPECT_EQ(canvas.at(25, 25), (RGBA{255, 0, 0, 255}));
}

}  // namespace
