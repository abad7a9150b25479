// The value logic of the gradient editor, the dial and the stereo slider.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "Controls/VLCircularSliderCell.h"
#include "Controls/VLGradientControlCell.h"
#include "Controls/VLStereoSliderCell.h"
#include "VelloraGradientAdditions.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Builds a ramp of greys whose colour follows the index, not the location: five stops get 0, 0.25,
// 0.5, 0.75 and 1, wherever they sit. Even indices are colour stops and odd ones the midpoints
// between them, so callers pass an odd number of locations. The max keeps a single stop from
// dividing by zero.
vl::Gradient gradientAt(const std::vector<double>& locations) {
  std::vector<vl::Gradient::Stop> stops;
  for (size_t i = 0; i < locations.size(); ++i) {
    const double v = static_cast<double>(i) / static_cast<double>(std::max<size_t>(1, locations.size() - 1));
    stops.push_back({vl::Color::rgb(v, v, v), locations[i]});
  }
  return vl::Gradient(std::move(stops));
}

std::vector<double> locations(const vl::Gradient& g) {
  std::vector<double> out;
  for (const auto& s : g.stops()) out.push_back(s.location);
  return out;
}

// A failed ASSERT here returns from this helper only, not from the test that called it. The length
// check has to come first because the loop indexes both vectors by the length of the first.
void expectLocations(const vl::Gradient& g, const std::vector<double>& expected, const std::string& what) {
  const auto got = locations(g);
  ASSERT_EQ(got.size(), expected.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-9) << what << " stop " << i;
}

// Each midpoint lies between its colour stops and the stop count is odd.
void expectWellFormed(const vl::Gradient& g, const std::string& what) {
  const auto l = locations(g);
  // With n colour stops there are n - 1 midpoints, 2n - 1 in all, which is odd.
  ASSERT_EQ(l.size() % 2, 1u) << what;
  // Equal neighbours pass on purpose: a stop added at the clamped end gives {0, 0.5, 1, 1, 1}.
  for (size_t i = 1; i < l.size(); ++i) EXPECT_LE(l[i - 1], l[i]) << what << " order at " << i;
  for (double v : l) {
    EXPECT_GE(v, 0) << what;
    EXPECT_LE(v, 1) << what;
  }
}

}  // namespace

// The expected numbers fix the gaps a drag must keep. An inner colour stop stays 0.02 from the
// colour stops beside it, while an end stop or a midpoint stays 0.01 away. Midpoints next to a
// moved colour stop are put halfway again: dragging 0.5 to 0.99 stops at 0.98, and its midpoints
// land at (0 + 0.98) / 2 = 0.49 and (0.98 + 1) / 2 = 0.99. Dragging a midpoint moves nothing else.
TEST(VLGradientControlCell, DragsMoveStopsAndTheirMidpointsWithinTheirNeighbours) {
  struct Case {
    const char* what;
    std::vector<double> stops;
    double press;
    double to;
    std::vector<double> expected;
  };
  const std::vector<Case> cases = {
      {"inner stop clamped below the next colour stop", {0, 0.25, 0.5, 0.75, 1}, 0.5, 0.99, {0, 0.49, 0.98, 0.99, 1}},
      {"inner stop to 0.9", {0, 0.25, 0.5, 0.75, 1}, 0.5, 0.9, {0, 0.45, 0.9, 0.95, 1}},
      {"inner stop clamped above the previous colour stop", {0, 0.25, 0.5, 0.75, 1}, 0.5, 0.0, {0, 0.01, 0.02, 0.51, 1}},
      {"first stop below the bar stops at 0", {0.2, 0.4, 0.6}, 0.2, -3, {0, 0.3, 0.6}},
      {"first stop above the next colour stop", {0, 0.25, 0.5, 0.75, 1}, 0.0, 0.8, {0.49, 0.495, 0.5, 0.75, 1}},
      {"last stop of three", {0, 0.5, 1}, 1.0, 0.4, {0, 0.2, 0.4}},
      {"last stop clamped above the previous colour stop", {0, 0.5, 1}, 1.0, 0.0, {0, 0.005, 0.01}},
      {"midpoint between its colour stops", {0, 0.5, 1}, 0.5, 0.8, {0, 0.8, 1}},
      {"midpoint clamped below the upper colour stop", {0, 0.5, 1}, 0.5, 1.0, {0, 0.99, 1}},
  };
  for (const Case& c : cases) {
    VLGradientControlCell cell;
    cell.setGradient(gradientAt(c.stops));
    // The press sits exactly on a stop, so it has to pick one; without a picked stop the drag
    // below would move nothing and the remaining checks would say little.
    ASSERT_TRUE(cell.startTracking(c.press)) << c.what;
    EXPECT_TRUE(cell.continueTracking(c.to)) << c.what;
    EXPECT_TRUE(cell.wasMouseDragged()) << c.what;
    expectLocations(cell.gradient(), c.expected, c.what);
  }
}

// A press picks a stop only within 0.1 of it, and colour stops and midpoints count alike. The
// result is an index into the full list, or -1 when none is near enough.
TEST(VLGradientControlCell, PressesPickTheNearestStopWithinATenth) {
  VLGradientControlCell cell;
  cell.setGradient(gradientAt({0, 0.25, 0.5, 0.75, 1}));
  struct Case {
    double t;
    int32_t index;
  };
  // 0.2 is 0.05 from the stop at 0.25, so index 1 is picked. 0.125 is 0.125 away from both 0 and
  // 0.25, beyond the limit, so the answer is -1.
  for (const Case c : std::vector<Case>{{0.02, 0}, {0.2, 1}, {0.125, -1}, {0.49, 2}, {0.74, 3}, {0.96, 4}}) {
    EXPECT_EQ(cell.nearestStopIndexForPos(c.t), c.index) << c.t;
  }
  cell.setGradient(gradientAt({0, 0.1, 0.2}));
  EXPECT_EQ(cell.nearestStopIndexForPos(0.05), 0) << "equal distances: the lower index";
  cell.setGradient(gradientAt({0, 0.5, 1}));
  EXPECT_EQ(cell.nearestStopIndexForPos(0.3), -1);
  EXPECT_FALSE(cell.startTracking(0.3));
  EXPECT_EQ(cell.activeIndex(), -1);
  EXPECT_FALSE(cell.continueTracking(0.4)) << "no stop picked, nothing moves";
  expectLocations(cell.gradient(), {0, 0.5, 1}, "untouched");
  // The active index is set before the gradient, since the point is that replacing the gradient
  // drops an index that may no longer fit the new list.
  cell.setActiveIndex(2);
  cell.setGradient(gradientAt({0, 0.5, 1}));
  EXPECT_EQ(cell.activeIndex(), -1) << "setting a value clears the active stop";
}

// Adding puts in two stops, so the count stays odd. The old midpoint of the interval is kept on
// its side and a new one is made on the other: 0.25 in {0, 0.5, 1} keeps 0.5 above it and gains (0
// + 0.25) / 2 = 0.125 below. Exactly on the old midpoint, both sides get a fresh one. Outside the
// end stops, the new stop becomes the end, with a midpoint halfway to the former end. The new
// colour stop becomes the active one.
TEST(VLGradientControlCell, AddingPutsAColourStopAndAMidpointInOrder) {
  struct Case {
    const char* what;
    std::vector<double> stops;
    double x;
    std::vector<double> expected;
    int32_t active;
  };
  const std::vector<Case> cases = {
      {"lower half of the interval", {0, 0.5, 1}, 0.25, {0, 0.125, 0.25, 0.5, 1}, 2},
      {"upper half of the interval", {0, 0.5, 1}, 0.75, {0, 0.5, 0.75, 0.875, 1}, 2},
      {"exactly on the midpoint", {0, 0.5, 1}, 0.5, {0, 0.25, 0.5, 0.75, 1}, 2},
      {"upper interval of five stops", {0, 0.25, 0.5, 0.75, 1}, 0.6, {0, 0.25, 0.5, 0.55, 0.6, 0.75, 1}, 4},
      {"below the first colour stop", {0.2, 0.5, 0.8}, 0.1, {0.1, 0.15, 0.2, 0.5, 0.8}, 0},
      {"above the last colour stop", {0.2, 0.5, 0.8}, 0.9, {0.2, 0.5, 0.8, 0.85, 0.9}, 4},
      {"outside 0..1 is clamped", {0, 0.5, 1}, 7, {0, 0.5, 1, 1, 1}, 4},
  };
  for (const Case& c : cases) {
    VLGradientControlCell cell;
    cell.setGradient(gradientAt(c.stops));
    // A separate copy is needed, because the call below changes the cell's gradient and the
    // colours are compared with those from before.
    const vl::Gradient before = cell.gradient();
    cell.addColorWithLocation(c.x);
    expectLocations(cell.gradient(), c.expected, c.what);
    expectWellFormed(cell.gradient(), c.what);
    EXPECT_EQ(cell.activeIndex(), c.active) << c.what;
    // The new stops take the colours the gradient had at their places.
    for (const auto& s : cell.gradient().stops()) {
      const vl::Color was = before.interpolatedColorAtLocation(s.location);
      // Comparing red is enough: the ramp from gradientAt is grey, so its three components are
      // equal.
      EXPECT_NEAR(s.color.red(), was.red(), 1e-6) << c.what << " at " << s.location;
    }
  }
  VLGradientControlCell cell;
  // With nothing active, add works from the first colour stop: halfway from 0 to 1 is 0.5, exactly
  // on the midpoint, so new midpoints appear at 0.25 and 0.75.
  cell.setActiveIndex(-1);
  cell.add();
  expectLocations(cell.gradient(), {0, 0.25, 0.5, 0.75, 1}, "add with no active stop: halfway to the next colour stop");
  // Index 4 is the last stop and has no next one, so the interval before it, 0.5 to 1, is halved
  // instead. The new colour stop at 0.75 takes index 4, with midpoints at 0.625 and 0.875.
  cell.setActiveIndex(4);
  cell.add();
  expectLocations(cell.gradient(), {0, 0.25, 0.5, 0.625, 0.75, 0.875, 1}, "add from the last stop");
  EXPECT_EQ(cell.activeIndex(), 4);
}

TEST(VLGradientControlCell, RemoveSwapAndColourChanges) {
  VLGradientControlCell cell;
  cell.setGradient(gradientAt({0, 0.2, 0.4, 0.7, 1}));
  // Refused are the two end colour stops (0 and 4), the midpoints (1 and 3) and no selection at
  // all (-1). That leaves index 2 as the one removable stop of five.
  for (int32_t index : {0, 1, 3, 4, -1}) {
    cell.setActiveIndex(index);
    EXPECT_FALSE(cell.remove()) << index;
    EXPECT_EQ(cell.count(), 5) << index;
  }
  // Removing the colour stop at 0.4 also takes its midpoints at 0.2 and 0.7. One new midpoint is
  // set halfway between the remaining neighbours, (0 + 1) / 2 = 0.5, and the selection is cleared
  // because its stop is gone.
  cell.setActiveIndex(2);
  ASSERT_TRUE(cell.remove());
  expectLocations(cell.gradient(), {0, 0.5, 1}, "inner colour stop removed, a midpoint halfway");
  EXPECT_EQ(cell.activeIndex(), -1);

  const vl::Gradient bgw({vl::Gradient::Stop{vl::Color::white(0), 0}, vl::Gradient::Stop{vl::Color::white(0.5), 0.5},
                          vl::Gradient::Stop{vl::Color::white(1), 1}});
  cell.setGradient(bgw);
  cell.swap();
  ASSERT_EQ(cell.count(), 3);
  EXPECT_EQ(cell.gradient().stops()[0].color.whiteComponent(), 1);
  EXPECT_EQ(cell.gradient().stops()[1].color.whiteComponent(), 0.5);
  EXPECT_EQ(cell.gradient().stops()[2].color.whiteComponent(), 0);
  expectLocations(cell.gradient(), {0, 0.5, 1}, "swapped");

  // A colour stop's new colour recolours both midpoints from their new neighbours.
  cell.setGradient(gradientAt({0, 0.25, 0.5, 0.75, 1}));
  // The active index decides what changeColor does: on an odd index it returns false, on an even
  // one it stores the colour and works out the midpoints on both sides. The ends stay black and
  // white here, which gives the halfway values checked below.
  cell.setActiveIndex(1);
  EXPECT_FALSE(cell.changeColor(vl::Color::rgb(1, 0, 0))) << "a midpoint takes no colour";
  cell.setActiveIndex(2);
  ASSERT_TRUE(cell.changeColor(vl::Color::rgb(1, 0, 0)));
  const auto& s = cell.gradient().stops();
  EXPECT_DOUBLE_EQ(s[2].color.red(), 1);
  EXPECT_DOUBLE_EQ(s[2].color.green(), 0);
  EXPECT_NEAR(s[1].color.red(), 0.5, 1e-9) << "halfway from black to red";
  EXPECT_NEAR(s[1].color.green(), 0, 1e-9);
  EXPECT_NEAR(s[3].color.red(), 1, 1e-9) << "halfway from red to white";
  EXPECT_NEAR(s[3].color.green(), 0.5, 1e-9);
  expectLocations(cell.gradient(), {0, 0.25, 0.5, 0.75, 1}, "recoloured in place");
}

TEST(GradientControlAdditions, IndexAtLocationStopsAtTheFirstStopBeyond) {
  const vl::Gradient g = gradientAt({0, 0.25, 0.5, 0.5, 1});
  // Two stops share 0.5, at indices 2 and 3, and the lower index is returned. The lookup wants a
  // stop at the location itself, so 0.3, which lies between two stops, gives -1.
  EXPECT_EQ(GradientControlAdditions::indexAtLocation(g, 0.5), 2);
  EXPECT_EQ(GradientControlAdditions::indexAtLocation(g, 0.3), -1);
  EXPECT_EQ(GradientControlAdditions::indexAtLocation(g, 1), 4);
  const vl::Gradient removed = GradientControlAdditions::gradientWithRemoveIndex(g, 0);
  EXPECT_EQ(removed, g) << "the first colour stop is not removed";
}

// Angles run from 0 at the origin side, and each orientation step turns that origin a quarter
// clockwise: 0 is up, 1 right, 2 down, 3 left. Counterclockwise mirrors the angle, so a direction
// to the right reads 2 pi - pi / 2 = 3 pi / 2. The centre has no direction and counts as straight
// up, which under orientation 1 is also 3 pi / 2. Snapping goes down to a multiple of 45 degrees,
// not to the nearest: 44 degrees gives 0, and slightly less than a full turn gives 315.
TEST(VLCircularSliderCell, DirectionsGiveAnglesByOrientationAndSense) {
  struct Case {
    int32_t orientation;
    bool clockwise;
    double x, y;
    bool snap;
    double angle;
  };
  const double deg = kPi / 180;
  const std::vector<Case> cases = {
      {0, true, 0, 1, false, 0},
      {0, true, 1, 0, false, kPi / 2},
      {0, true, 0, -1, false, kPi},
      {0, true, -1, 0, false, 3 * kPi / 2},
      {0, false, 1, 0, false, 3 * kPi / 2},
      {0, false, -1, 0, false, kPi / 2},
      {1, true, 1, 0, false, 0},
      {2, true, 0, -1, false, 0},
      {3, true, 0, 1, false, kPi / 2},
      {0, true, std::sin(44 * deg), std::cos(44 * deg), true, 0},
      {0, true, std::sin(46 * deg), std::cos(46 * deg), true, kPi / 4},
      {0, true, std::sin(-0.01), std::cos(-0.01), true, 7 * kPi / 4},
      {0, true, 0, 0, false, 0},
      {1, true, 0, 0, false, 3 * kPi / 2},
  };
  for (const Case& c : cases) {
    VLCircularSliderCell cell;
    // Orientation and sense are set first, since setOffset uses them to turn the direction into an
    // angle.
    cell.setOriginOrientation(c.orientation);
    cell.setClockwise(c.clockwise);
    cell.setOffset(c.x, c.y, c.snap);
    EXPECT_NEAR(cell.angle(), c.angle, 1e-6) << c.orientation << " " << c.clockwise << " (" << c.x << ", " << c.y << ")";
    EXPECT_FALSE(std::isnan(cell.angle()));
  }
}

TEST(VLCircularSliderCell, AnglesWrapAndTheKnobFollows) {
  VLCircularSliderCell cell;
  // For a diameter of 100 the ball radius is 100 / 12, about 8.33. The knob's path has radius (50
  // - 16.67) * 0.8, about 26.67, which keeps the ball inside the dial.
  cell.layoutForDiameter(100);
  EXPECT_DOUBLE_EQ(cell.ballRadius(), 100.0 / 12);
  EXPECT_DOUBLE_EQ(cell.maxRadius(), (50 - 200.0 / 12) * 0.8);
  cell.setAngle(kPi / 2);
  EXPECT_NEAR(cell.offset().x, (50 - 200.0 / 12) * 0.8, 1e-9);
  EXPECT_NEAR(cell.offset().y, 0, 1e-9);
  // setAngle stores a value from 0 up to but not including 2 pi, and takes numbers that are not
  // finite as 0. For example 5 pi loses two full turns and becomes pi.
  for (const auto& [in, out] : std::vector<std::pair<double, double>>{
           {-kPi / 2, 3 * kPi / 2}, {5 * kPi, kPi}, {2 * kPi, 0}, {NAN, 0}, {INFINITY, 0}}) {
    cell.setAngle(in);
    EXPECT_NEAR(cell.angle(), out, 1e-9) << in;
  }
  // validateAngle corrects its argument in place and returns whether it had to. Its range includes
  // 2 pi, unlike the stored angle, which turns 2 pi into 0.
  double a = 2 * kPi;
  EXPECT_FALSE(VLCircularSliderCell::validateAngle(a)) << "2 pi itself stays";
  a = -0.1;
  EXPECT_TRUE(VLCircularSliderCell::validateAngle(a));
  EXPECT_NEAR(a, 2 * kPi - 0.1, 1e-12);
}

TEST(VLStereoSliderCell, OffsetsInPolarForm) {
  VLStereoSliderCell cell;
  EXPECT_TRUE(cell.setOffset(3, 4));
  EXPECT_DOUBLE_EQ(cell.radius(), 5);
  EXPECT_NEAR(cell.angle(), 0.6435, 1e-4);
  EXPECT_NEAR(cell.offset().x, 3, 1e-12);
  EXPECT_NEAR(cell.offset().y, 4, 1e-12);
  EXPECT_FALSE(cell.setOffset(3, 4)) << "the same value again changes nothing";
  cell.setOffset(0, -1);
  EXPECT_NEAR(cell.angle(), kPi, 1e-12);
  cell.setOffset(-1, 0);
  EXPECT_NEAR(cell.angle(), 3 * kPi / 2, 1e-12);
  cell.setOffset(0, 0);
  EXPECT_EQ(cell.angle(), 0);
  EXPECT_EQ(cell.radius(), 0);
  cell.setOffset(NAN, 1);
  EXPECT_EQ(cell.radius(), 0) << "not a number reads as the centre";
  cell.setMaxRadius(-4);
  EXPECT_EQ(cell.maxRadius(), 100) << "a negative largest offset is refused";
}

TEST(VLStereoSliderCell, TrackingByModifierAndCentreSnap) {
  using C = VLStereoSliderCell::Constraint;
  const double deg = kPi / 180;
  struct Case {
    const char* what;
    C constraint;
    bool press;
    double dx, dy;
    double angle, radius;
  };
  // Pad half width 25 points, largest offset 100: k = 4.
  const std::vector<Case> cases = {
      {"plain drag", C::None, false, 3, 4, std::atan2(3, 4), 20},
      {"plain move near the centre snaps", C::None, false, 1, 0.5, 0, 0},
      {"plain press near the centre does not snap", C::None, true, 1, 0, kPi / 2, 4},
      {"shift snaps to 45 degrees", C::SnapDirection, false, 10 * std::sin(50 * deg), 10 * std::cos(50 * deg), kPi / 4, 40},
      {"shift near the centre: radius 0", C::SnapDirection, true, 1, 0, kPi / 2, 0},
      {"angle only", C::AngleOnly, false, -5, 0, 3 * kPi / 2, 10},
      {"radius only", C::RadiusOnly, false, 0, -5, kPi / 3, 20},
      {"radius only near the centre while moving", C::RadiusOnly, false, 1, 0, kPi / 3, 0},
  };
  for (const Case& c : cases) {
    VLStereoSliderCell cell;
    // The starting value differs from the result of a full update in the rows that hold one part,
    // so a kept angle of pi / 3 or a kept radius of 10 shows.
    cell.setAngleAndRadius(kPi / 3, 10);
    // The radius is the pointer distance times 4: (3, 4) is 5 points out and gives 20. A move
    // ending near the centre snaps to 0, while a plain press there keeps its small radius, 1 * 4 =
    // 4. With the direction snapped, even a press near the centre gives 0.
    cell.track({c.dx, c.dy}, 25, c.constraint, c.press);
    EXPECT_NEAR(cell.angle(), c.angle, 1e-9) << c.what;
    EXPECT_NEAR(cell.radius(), c.radius, 1e-9) << c.what;
  }
}

// The value and the drawn ball are separate: setOffset stores the full offset and ballOffset
// limits only what is drawn. Here 20 is the drawn distance for the largest offset of 100, and 24
// by 24 are the half sides of the square pad.
TEST(VLStereoSliderCell, TheDrawnBallStaysOnThePad) {
  VLStereoSliderCell cell;
  cell.setStyle(VLStereoSliderCell::kSquare);
  cell.setOffset(300, 300);  // far beyond the corner
  vl::Point b = cell.ballOffset(20, 24, 24);
  EXPECT_NEAR(b.x, 24, 1e-9);
  EXPECT_NEAR(b.y, 24, 1e-9);
  // Both parts shrink by one factor so the direction is kept: (300, 100) scales to (60, 20), and
  // 24 / 60 = 0.4 brings that to (24, 8). Clamping each part by itself would give (24, 20).
  cell.setOffset(300, 100);
  b = cell.ballOffset(20, 24, 24);
  EXPECT_NEAR(b.x, 24, 1e-9);
  EXPECT_NEAR(b.y, 8, 1e-9);
  EXPECT_NEAR(cell.radius(), std::hypot(300, 100), 1e-9) << "the value keeps growing";
  cell.setOffset(50, 0);
  b = cell.ballOffset(20, 24, 24);
  EXPECT_NEAR(b.x, 10, 1e-9) << "inside the pad: scaled";
  cell.setStyle(VLStereoSliderCell::kRound);
  cell.setOffset(0, -500);
  b = cell.ballOffset(20, 24, 24);
  EXPECT_NEAR(b.y, -20, 1e-9) << "a round pad caps the drawn radius";
}
