// The maths of the 3D camera gestures, and the orbit and dolly on the model
// without the engine (the engine-side picture and pick are in canvas3d_tests).
#include <gtest/gtest.h>

#include <cmath>

#include "Canvas/VLView3DGestures.h"
#include "Canvas/VLViewHandles.h"
#include "Canvas/VLViewHitTesting.h"
#include "Core3/VL3CameraUnit3D.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Core3/VLShape.h"
#include "Platform/Foundation/UndoManager.h"

namespace {

namespace G = VLView3DGestures;

// Absolute and applied to each component; the vectors compared are single-precision floats with
// lengths up to about 60.
constexpr float kTolerance = 1e-3f;

// The camera position after the drag steps, from (0, 0, 50) looking at the
// origin, each step turning from the orientation the previous one left.
struct Camera {
  Ogre::Vector3 position{0, 0, 50};
  Ogre::Quaternion orientation = Ogre::Quaternion::IDENTITY;
  // The order matters: the turn is taken from the present orientation, the moved position is then
  // limited, and the orientation is rebuilt from the limited position. Taking the orientation from
  // the turn itself would leave the camera looking past the origin whenever the limit had changed
  // the position.
  void drag(double dx, double dy, bool shift = false, double angle = 0, bool flipX = false, bool flipY = false) {
    const Ogre::Quaternion q = G::orbitRotation(orientation, dx, dy, shift, angle, flipX, flipY);
    position = G::limitElevation(q * position);
    orientation = G::lookAtOrigin(position);
  }
  // Signed angle in degrees between the position and the horizontal xz plane: (0, 0, 50) gives 0,
  // (0, 50, 0) gives 90, and a camera below the plane gives a negative value.
  double elevation() const {
    return std::atan2(position.y, std::sqrt(position.x * position.x + position.z * position.z)) * 180 / M_PI;
  }
};

void expectNear(const Ogre::Vector3& a, const Ogre::Vector3& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, kTolerance) << what;
  EXPECT_NEAR(a.y, b.y, kTolerance) << what;
  EXPECT_NEAR(a.z, b.z, kTolerance) << what;
}

// A turn is the drag in points divided by 100, in radians. From (0, 0, 50), 100 points right give
// (-50 sin 1, 0, 50 cos 1), about (-42.07, 0, 27.02). One radian is about 57.3 degrees, which is
// under the elevation limit, so the vertical cases are not cut short by it.
TEST(VLView3DGesturesTest, DragStepsOrbitTheCameraAboutTheOrigin) {
  const float s1 = 50 * std::sin(1.f), c1 = 50 * std::cos(1.f);
  struct Case {
    const char* what;
    std::vector<std::array<double, 2>> steps;
    bool shift;
    double angle;
    bool flipX, flipY;
    Ogre::Vector3 expected;
  } cases[] = {
      {"100 points right: one radian about the vertical axis", {{100, 0}}, false, 0, false, false, {-s1, 0, c1}},
      {"the same in four steps", {{25, 0}, {25, 0}, {25, 0}, {25, 0}}, false, 0, false, false, {-s1, 0, c1}},
      {"flipped horizontally: the other way", {{100, 0}}, false, 0, true, false, {s1, 0, c1}},
      {"100 points up: one radian downwards", {{0, -100}}, false, 0, false, false, {0, -s1, c1}},
      {"flipped vertically: upwards", {{0, -100}}, false, 0, false, true, {0, s1, c1}},
      {"a layer turned 90 degrees: a drag right is a pitch", {{100, 0}}, false, 90, false, false, {0, -s1, c1}},
      {"Shift keeps the larger component", {{100, 30}}, true, 0, false, false, {-s1, 0, c1}},
      {"Shift on a tie keeps the horizontal one", {{100, -100}}, true, 0, false, false, {-s1, 0, c1}},
      {"no movement, no turn", {{0, 0}}, false, 0, false, false, {0, 0, 50}},
  };
  for (const Case& c : cases) {
    // A new camera for each case, since the steps within a case build on each other.
    Camera camera;
    for (const auto& step : c.steps) camera.drag(step[0], step[1], c.shift, c.angle, c.flipX, c.flipY);
    expectNear(camera.position, c.expected, c.what);
    // Both the turn and the elevation limit have to keep the radius, otherwise an orbit would also
    // zoom.
    EXPECT_NEAR(camera.position.length(), 50, kTolerance) << c.what << ": the distance is kept";
    // Still looking at the origin.
    expectNear(camera.orientation * Ogre::Vector3::NEGATIVE_UNIT_Z, -camera.position.normalisedCopy(), c.what);
  }
}

TEST(VLView3DGesturesTest, TheCameraNeverRisesAboveTheElevationLimit) {
  // At the limit the height is twice the horizontal distance from the vertical axis.
  const double limit = std::atan(2.0) * 180 / M_PI;  // about 63.4 degrees
  // In radians these drags ask for 3, -3, 1.5 and -1 in total. The first three go beyond the limit
  // of about 1.107 and must stop at it; the last ends at about 57.3 degrees and only has to stay
  // below.
  for (double dy : {300.0, -300.0, 150.0, -100.0}) {
    Camera camera;
    // Ten small steps let the limit act after each one, and the later steps keep pushing against
    // it once it is reached.
    for (int i = 0; i < 10; ++i) camera.drag(0, dy / 10);
    EXPECT_LE(std::fabs(camera.elevation()), limit + 1e-3) << dy;
    EXPECT_NEAR(camera.position.length(), 50, kTolerance) << dy;
    if (std::fabs(dy) >= 150) {
      EXPECT_NEAR(std::fabs(camera.elevation()), limit, 1e-2) << dy << " reaches the limit";
    }
  }
  // Straight above the origin: brought down towards the viewer.
  expectNear(G::limitElevation({0, 50, 0}), {0, float(50 / std::sqrt(1.25)), float(25 / std::sqrt(1.25))}, "above");
  // The height 10 over a horizontal distance of 30 is an elevation of about 18.4 degrees.
  expectNear(G::limitElevation({30, 10, 0}), {30, 10, 0}, "below the limit: unchanged");
}

// One notch is a fixed 5 units along the view direction, whatever the distance: 50 becomes 45
// after one notch, and 60 after two the other way. Ten notches would cover all 50 units, so that
// step is refused as a whole, not shortened; 9.9 notches cover 49.5 and leave 0.5.
TEST(VLView3DGesturesTest, TheWheelMovesTheCameraAlongItsViewAndNeverReachesTheObject) {
  const Ogre::Quaternion id = Ogre::Quaternion::IDENTITY;
  struct Case {
    const char* what;
    Ogre::Vector3 position;
    Ogre::Quaternion orientation;
    double notches;
    // Empty when the step has to be refused.
    std::optional<Ogre::Vector3> expected;
  } cases[] = {
      {"one notch towards the object", {0, 0, 50}, id, 1, Ogre::Vector3(0, 0, 45)},
      {"two notches away", {0, 0, 50}, id, -2, Ogre::Vector3(0, 0, 60)},
      {"a step as long as the distance is skipped", {0, 0, 50}, id, 10, std::nullopt},
      {"a longer one too", {0, 0, 50}, id, 12, std::nullopt},
      {"just short of it", {0, 0, 50}, id, 9.9, Ogre::Vector3(0, 0, 0.5f)},
      {"along a turned view", {-50, 0, 0}, G::lookAtOrigin({-50, 0, 0}), 2, Ogre::Vector3(-40, 0, 0)},
  };
  for (const Case& c : cases) {
    const std::optional<Ogre::Vector3> moved = G::dollyPosition(c.position, c.orientation, c.notches);
    // Has to stop the test on a mismatch, because the next line dereferences the expected value
    // whenever there is a moved one.
    ASSERT_EQ(moved.has_value(), c.expected.has_value()) << c.what;
    if (moved) expectNear(*moved, *c.expected, c.what);
  }
}

TEST(VLView3DGesturesTest, AnOrbitStartsWithin27ScreenPointsOfTheIcon) {
  struct Case {
    vl::Point local;
    double width, scale;
    bool near;
  } cases[] = {
      {{100, 0}, 200, 1, true},     {{100, -26.9}, 200, 1, true}, {{100, -27}, 200, 1, false},
      {{127, 0}, 200, 1, false},    {{119, 19}, 200, 1, true},    {{100, -50}, 200, 2, true},
      {{100, -54.1}, 200, 2, false}, {{0, 0}, 200, 1, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(G::isNearRotationIcon(c.local, c.width, c.scale), c.near)
        << c.local.x << "," << c.local.y << " width " << c.width << " @" << c.scale;
}

TEST(VLView3DGesturesTest, TheRotationIconSitsOnTheLowerEdgeOnScreenInAGapOfTheOutline) {
  struct Case {
    const char* what;
    vl::Size box;
    bool flipY;
    double edge;
  } cases[] = {
      {"unflipped: the bottom edge", {200, 80}, false, 0},
      {"flipped vertically: the edge at the layer's height", {200, 80}, true, 80},
  };
  for (const Case& c : cases) {
    // The icon keeps its size on screen, so at half zoom its side in document units is doubled.
    const double side = G::kIconSide * 2;  // at zoom one half
    const G::RotationIcon icon = G::rotationIcon({c.box.width / 2, c.edge}, side, false, c.flipY);
    const vl::Rect disc = icon.disc.bounds();
    EXPECT_NEAR(disc.midX(), c.box.width / 2, 1e-6) << c.what;
    EXPECT_NEAR(disc.midY(), c.edge, 1e-6) << c.what;
    EXPECT_NEAR(disc.width(), side, 1e-6) << c.what;
    // A union equal to the disc means that the arrow adds nothing outside it. The control point
    // bounds enclose the whole curve, which makes this the stricter check.
    EXPECT_EQ(disc.unionWith(icon.arrow.controlPointBounds()), disc) << c.what << ": the arrow inside the disc";
    EXPECT_EQ(disc.unionWith(icon.head.controlPointBounds()), disc) << c.what;
    const vl::BezierPath outline = G::boxWithGap(c.box, c.box.width / 2, side, c.flipY);
    // The gap lies within one edge, so cutting it out must not shrink the bounds of the box.
    EXPECT_EQ(outline.bounds(), vl::Rect({0, 0}, c.box)) << c.what;
    // The outline is open: it starts and ends at the two sides of the gap.
    ASSERT_GE(outline.elementCount(), 2u);
    // The path begins on the right of the gap and runs round the box to its left. For a width of
    // 200 that is from 100 + side / 2 to 100 - side / 2, on the same edge as the icon.
    EXPECT_EQ(outline.elements().front().endPoint(), vl::Point(c.box.width / 2 + side / 2, c.edge)) << c.what;
    EXPECT_EQ(outline.elements().back().endPoint(), vl::Point(c.box.width / 2 - side / 2, c.edge)) << c.what;
  }
  // Mirrored horizontally, the arrow turns the other way.
  const G::RotationIcon plain = G::rotationIcon({0, 0}, 20, false, false);
  // Both icons are centred on x = 0, so mirroring shows up as a change of sign in the middle of
  // the head.
  const G::RotationIcon mirrored = G::rotationIcon({0, 0}, 20, true, false);
  EXPECT_NEAR(plain.head.controlPointBounds().midX(), -mirrored.head.controlPointBounds().midX(), 1e-9);
}

// Builds the layer flat and switches it to 3D last, once it has its data source and frame.
std::shared_ptr<VL3Layer> boxLayer(vl::Rect frame, bool is3D) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41)));
  layer->setOriginPoint(frame.origin);
  layer->setSize(frame.size);
  if (is3D) layer->set3D(true);
  return layer;
}

// The point is the same for every selection, so differences between the orbits begun from these
// presses come from the layers alone.
VLViewPress pressOn(VL3Document& document, const VL3Document::LayerList& layers) {
  return VLViewPress::take(VLViewHitTesting::Selection::of(&document, layers, 2, 1, {0, 0, 600, 400}), {100, 100});
}

// Without the engine the projected bounds are not finite: the origins stay.
TEST(VLView3DGesturesTest, AnOrbitTurnsTheLayersUpToTheFirst2DOneAndIsOneUndoStep) {
  VL3Document document;
  document.setSize({600, 400});
  auto first = boxLayer({50, 50, 100, 80}, true);
  auto flat = boxLayer({200, 50, 100, 80}, false);
  auto last = boxLayer({350, 50, 100, 80}, true);
  for (const auto& layer : {first, flat, last}) document.addLayer(layer);
  // The camera lookup below dereferences these styles without a check.
  ASSERT_TRUE(first->styleUnit3D() && last->styleUnit3D());
  vl::UndoManager& undo = document.undoManager();
  // Clears what the setup may have registered, so the count of one further down belongs to the
  // orbit alone.
  undo.removeAllActions();
  // Looks the camera up anew on each call, so the checks after undo and redo read the one the
  // layer holds at that moment.
  auto camera = [](const std::shared_ptr<VL3Layer>& l) { return l->styleUnit3D()->cameraUnit(); };
  const Ogre::Vector3 start = camera(first)->position();
  // The expected position after the orbit is worked out for a camera that starts on the positive z
  // axis.
  ASSERT_TRUE(start.x == 0 && start.y == 0 && start.z > 0) << "a new camera looks down the z axis";
  const Ogre::Quaternion startOrientation = camera(first)->orientation();

  const VLViewPress press = pressOn(document, {first, flat, last});
  G::Orbit orbit = G::Orbit::begin(press);
  ASSERT_FALSE(orbit.isEmpty());
  // The four steps and the end of the orbit share one group, so a single undo takes the whole drag
  // back.
  undo.beginUndoGrouping();
  // Four steps of 25 points add up to 100, one radian, as in the pure maths above.
  for (int i = 0; i < 4; ++i) orbit.step(25, 0, false);
  orbit.end(document);
  undo.endUndoGrouping();
  EXPECT_TRUE(orbit.hasMoved());
  // The starting distance is read from the camera, so the test does not depend on its default.
  const float r = start.length();
  expectNear(camera(first)->position(), {-r * std::sin(1.f), 0, r * std::cos(1.f)}, "the first layer orbits");
  expectNear(camera(last)->position(), start, "the layer after the 2D one does not");
  EXPECT_EQ(first->originPoint(), vl::Point(50, 50));
  EXPECT_EQ(undo.undoCount(), 1u);
  EXPECT_EQ(undo.undoActionName(), VLViewHandles::actionName("Rotate"));

  // Kept before the undo, as the position that redo has to bring back.
  const Ogre::Vector3 turned = camera(first)->position();
  undo.undo();
  expectNear(camera(first)->position(), start, "undo");
  EXPECT_TRUE(camera(first)->orientation().equals(startOrientation, Ogre::Radian(1e-4f)));
  undo.redo();
  expectNear(camera(first)->position(), turned, "redo");

  // A locked layer is passed over; a press on a 2D current layer orbits nothing.
  first->setLocked(true);
  EXPECT_TRUE(G::Orbit::begin(pressOn(document, {first})).isEmpty());
  // The flat layer comes first and ends the walk at once, so the 3D layer behind it is not
  // reached.
  EXPECT_TRUE(G::Orbit::begin(pressOn(document, {flat, last})).isEmpty());
}

// At 5 units a notch the camera goes from 20 to 15 and then to 5. The next notch would cover the
// remaining 5 exactly, so it is refused and the position stays.
TEST(VLView3DGesturesTest, WheelStepsMoveTheCameraWithoutUndoAndSkipTheStepThatWouldReachTheObject) {
  VL3Document document;
  document.setSize({600, 400});
  auto layer = boxLayer({50, 50, 100, 80}, true);
  document.addLayer(layer);
  vl::UndoManager& undo = document.undoManager();
  undo.removeAllActions();
  auto camera = layer->styleUnit3D()->cameraUnit();
  camera->setPosition({0, 0, 20});

  EXPECT_TRUE(G::dolly(document, layer, 1));
  // Each wheel step stands for an event of its own, so its undo group is closed before the next
  // step.
  undo.endEventGroup();
  expectNear(camera->position(), {0, 0, 15}, "one notch");
  EXPECT_TRUE(G::dolly(document, layer, 2));
  undo.endEventGroup();
  expectNear(camera->position(), {0, 0, 5}, "two more");
  EXPECT_FALSE(G::dolly(document, layer, 1)) << "would reach the object";
  undo.endEventGroup();
  expectNear(camera->position(), {0, 0, 5}, "skipped");
  EXPECT_EQ(undo.undoCount(), 0u) << "the dolly registers no undo";
  EXPECT_FALSE(G::dolly(document, boxLayer({0, 0, 10, 10}, false), 1)) << "a 2D layer has no camera";
}

// Headless the 3D style has no scene and the layer is not drawn in 3D: the
// canvas falls back to its turned box, so it can still be selected.
TEST(VLView3DGesturesTest, WithoutTheEngineA3DLayerIsHitInItsTurnedBox) {
  // The box spans x 100 to 300 and y 100 to 140 around its centre (200, 120). Turned by 90 degrees
  // it spans x 180 to 220 and y 20 to 220. The first two points lie only in the turned box and
  // must hit; the last two lie only in the unturned one and must miss.
  VL3Document document;
  document.setSize({600, 400});
  auto layer = boxLayer({100, 100, 200, 40}, true);
  layer->setAngle(90);
  document.addLayer(layer);
  // With a scene the pick could take another path, and the fallback would go untested.
  ASSERT_FALSE(layer->styleUnit3D()->sceneManager());
  const vl::Rect visible{0, 0, 600, 400};
  struct Case {
    vl::Point point;
    // The index of the layer in the document, or -1 for none.
    int64_t hit;
  } cases[] = {{{200, 190}, 0}, {{200, 30}, 0}, {{120, 110}, -1}, {{290, 130}, -1}};
  for (const Case& c : cases) {
    // The pick with a visible rectangle and the one without must agree, as all four points are
    // inside that rectangle.
    EXPECT_EQ(VLViewHitTesting::pickLayer(document, c.point, 1, visible), c.hit) << c.point.x << "," << c.point.y;
    EXPECT_EQ(VLViewHitTesting::pickLayer(document, c.point, 1), c.hit) << c.point.x << "," << c.point.y;
  }
}

}  // namespace
