/*
 * Checks how gradients are reversed, faded, restored from stored data, edited stop by stop and
 * painted as an oval. The edits return new gradients, so the tests compare the result with a
 * source that must stay as it was. Most checks look at stop locations and colours directly, while
 * the oval test paints into a bitmap context and reads grey levels from its pixels.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "Platform/Graphics/GraphicsContext.h"
#include "VelloraGradientAdditions.h"

namespace {

using vl::Color;
using vl::Gradient;
namespace G = VelloraGradientAdditions;
namespace GC = GradientControlAdditions;
using Space = Color::Space;

const Color kRed = Color::rgb(1, 0, 0, 1);
const Color kGreen = Color::rgb(0, 1, 0, 1);
// A half grey in a different colour space from the other two stops and from the gradient itself,
// which lets the tests tell whose space a result has taken on.
const Color kBlue = Color::white(0.5, 1, Space::CalibratedWhite);

Gradient threeStops() { return Gradient({{kRed, 0}, {kGreen, 0.3}, {kBlue, 1}}, Space::DeviceRGB); }

// The location at which a gradient holds the colour (stops are unique here).
double locationOf(const Gradient& g, const Color& c) {
  // The first match wins, so a colour used by two stops would hide the second one. The -1 below
  // lies outside the 0 to 1 range and cannot pass for a location.
  for (const auto& s : g.stops())
    if (s.color == c) return s.location;
  return -1;
}

TEST(VelloraGradientAdditionsTest, InverseAndOpacityVariants) {
  Gradient inverse = G::inverseGradient(threeStops());
  ASSERT_EQ(inverse.numberOfColorStops(), 3u);
  EXPECT_DOUBLE_EQ(locationOf(inverse, kRed), 1.0);
  // Reversing replaces each location by one minus itself, so 0.3 becomes 0.7.
  EXPECT_DOUBLE_EQ(locationOf(inverse, kGreen), 0.7);
  EXPECT_DOUBLE_EQ(locationOf(inverse, kBlue), 0.0);
  EXPECT_EQ(inverse.colorSpace(), Space::CalibratedWhite);  // the last colour's

  Gradient faded = G::gradientWithOpacity(threeStops(), 0.5);
  ASSERT_EQ(faded.numberOfColorStops(), 3u);
  const double locations[] = {0, 0.3, 1};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(faded.stops()[i].location, locations[i]);
    EXPECT_DOUBLE_EQ(faded.stops()[i].color.alpha(), 0.5);
    // Fading replaces the alpha but must not convert the colour, so each stop stays in the space
    // it came in.
    EXPECT_EQ(faded.stops()[i].color.space(), threeStops().stops()[i].color.space());
    EXPECT_DOUBLE_EQ(faded.stops()[i].color.red(), threeStops().stops()[i].color.red());
  }
  EXPECT_EQ(faded.colorSpace(), Space::CalibratedWhite);
}

TEST(VelloraGradientAdditionsTest, StoredFormAndDefault) {
  const Gradient& d = G::defaultGradient();
  EXPECT_EQ(&d, &G::defaultGradient());  // made once
  ASSERT_EQ(d.numberOfColorStops(), 3u);
  const double greys[] = {0, 0.5, 1};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(d.stops()[i].location, greys[i]);
    EXPECT_EQ(d.stops()[i].color, Color::white(greys[i], 1, Space::DeviceWhite));
  }

  struct Case {
    const char* what;
    vl::Value stored;
    Gradient expected;
  };
  const Case cases[] = {
      {"nothing stored", vl::Value(), d},
      {"not data", vl::Value("gradient"), d},
      {"garbage", vl::Value(vl::Data{0, 1, 2, 3}), d},
      {"an archived gradient", vl::Value(threeStops().archivedData()), threeStops()},
  };
  // Whatever cannot be decoded as a gradient, be it a missing value, a string or stray bytes,
  // falls back to the default instead of failing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(G::gradientWithArchivedData(c.stored), c.expected);
  }
}

TEST(VelloraGradientAdditionsTest, EditorStopEdits) {
  const Gradient g({{Color::rgb(0, 0, 0, 1), 0}, {Color::rgb(1, 1, 1, 0), 1}});
  // The new stop takes the colour the gradient already has there. A quarter of the way from opaque
  // black to clear white, red is 0.25 and alpha is 1 - 0.25 = 0.75.
  Gradient added = GC::gradientWithAddLocation(g, 0.25);
  ASSERT_EQ(added.numberOfColorStops(), 3u);
  EXPECT_EQ(g.numberOfColorStops(), 2u);  // the receiver is unchanged
  EXPECT_DOUBLE_EQ(added.stops()[1].location, 0.25);
  EXPECT_DOUBLE_EQ(added.stops()[1].color.red(), 0.25);
  EXPECT_DOUBLE_EQ(added.stops()[1].color.alpha(), 0.75);
  // the look is the same as before
  for (double at : {0.1, 0.25, 0.6})
    EXPECT_NEAR(added.interpolatedColorAtLocation(at).green(), g.interpolatedColorAtLocation(at).green(), 1e-12);

  // the middle stop of an old two-colour gradient moved to its midpoint
  Gradient moved = GC::gradientWithMoveIndex(added, 1, 0.5);
  EXPECT_DOUBLE_EQ(moved.stops()[1].location, 0.5);
  EXPECT_EQ(moved.stops()[1].color, added.stops()[1].color);
  EXPECT_DOUBLE_EQ(added.stops()[1].location, 0.25);
  // moved past a neighbour, the stops stay in location order
  Gradient past = GC::gradientWithMoveIndex(added, 0, 0.9);
  // Stop 0 went past the one at 0.25, so the order is now 0.25, 0.9, 1 and the moved stop has
  // index 1. An index held across a move may therefore point at another stop.
  EXPECT_DOUBLE_EQ(past.stops()[1].location, 0.9);
  EXPECT_EQ(past.stops()[1].color, added.stops()[0].color);
  // Index 7 is beyond the three stops, and the gradient comes back unchanged.
  EXPECT_EQ(GC::gradientWithMoveIndex(added, 7, 0.5), added);
}

TEST(VelloraGradientAdditionsTest, OvalDrawingHasEllipticalRings) {
  const Gradient g(std::vector<Color>{Color::rgb(0, 0, 0, 1), Color::rgb(1, 1, 1, 1)});
  auto ctx = vl::GraphicsContext::bitmap(200, 100);
  ASSERT_TRUE(ctx);
  G::drawOvalInRect(g, ctx->cairo(), vl::Rect(0, 0, 200, 100), {0, 0});
  QImage img = ctx->image();
  EXPECT_LT(qRed(img.pixel(100, 50)), 8);
  // the same fraction of the way out along either axis gives the same grey
  const int alongX = qRed(img.pixel(100 + 60, 50));
  const int alongY = qRed(img.pixel(100, 50 - 30));
  // Both samples lie 0.6 of the way out, 60 of 100 across and 30 of 50 up. Without this lower
  // bound, two black pixels would pass the comparison that follows.
  EXPECT_GT(alongX, 60);
  EXPECT_NEAR(alongX, alongY, 4);
  // the whole rectangle is painted, out to its corners
  EXPECT_GT(qRed(img.pixel(1, 1)), 240);
  EXPECT_EQ(qAlpha(img.pixel(199, 99)), 255);
  // an empty rectangle draws nothing
  auto blank = vl::GraphicsContext::bitmap(10, 10);
  G::drawOvalInRect(g, blank->cairo(), vl::Rect(0, 0, 0, 10), {0, 0});
  EXPECT_EQ(qAlpha(blank->image().pixel(5, 5)), 0);
}

}  // namespace
