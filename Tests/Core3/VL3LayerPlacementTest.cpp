/*
 * Checks where a layer lies on the page and how that changes when it is resized, fitted into a
 * rectangle, or carried along with a page of a new size. Layers are built from plain rectangles,
 * so expected positions can be worked out by hand. A point starts in layer coordinates, is
 * mirrored and turned about the layer's centre, and then lands on the page. Tests with an envelope
 * therefore compare the outline as it lies on the page as well as the layer's rectangle, because
 * the two can drift apart.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "Core3/VL3DataProvider2D.h"
#include "Core3/VL3DataSource.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShaderUnit.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StrokeUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TransformUnit2D.h"
#include "Geometry/VLBezierPathArray.h"

namespace {

// Tight enough to show a wrong formula, yet it leaves room for rounding in the sines and cosines
// of turned layers.
constexpr double kTol = 1e-9;

// A macro reports a failure at the line of the calling test, which a function would not. The value
// is copied once so that its expression runs a single time, and the do-while makes the whole a
// single statement.
#define EXPECT_POINT_NEAR(actual, ex, ey, tol)  \
  do {                                          \
    const vl::Point p_ = (actual);              \
    EXPECT_NEAR(p_.x, (ex), (tol)) << "x";      \
    EXPECT_NEAR(p_.y, (ey), (tol)) << "y";      \
  } while (0)

#define EXPECT_RECT_NEAR(actual, ex, ey, ew, eh, tol) \
  do {                                                \
    const vl::Rect r_ = (actual);                     \
    EXPECT_NEAR(r_.origin.x, (ex), (tol)) << "x";     \
    EXPECT_NEAR(r_.origin.y, (ey), (tol)) << "y";     \
    EXPECT_NEAR(r_.size.width, (ew), (tol)) << "w";   \
    EXPECT_NEAR(r_.size.height, (eh), (tol)) << "h";  \
  } while (0)

// A 2D layer whose content is a plain outline of the given rectangles.
std::shared_ptr<VL3Layer> outlineLayer(const vl::Rect& bounds, const std::vector<vl::Rect>& parts = {{0, 0, 128, 128}}) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  auto array = std::make_shared<VLBezierPathArray>();
  // A part's size does not fix its size on the page: the outline is stretched to the layer's
  // bounds, so the default 128 square fills a 100 x 50 layer completely.
  for (const vl::Rect& r : parts) array->addObject(vl::BezierPath::withRect(r));
  layer->setDataSource(VL3DataSource::initWithBezierPathArray(array));
  layer->setBoundsWithoutBinding(bounds);
  return layer;
}

std::shared_ptr<VL3Layer> placedLayer(const vl::Rect& bounds, double angle, bool flipX, bool flipY) {
  auto layer = outlineLayer(bounds);
  // Angle and mirroring are set after the bounds, which keep describing the unturned rectangle;
  // the tests rely on its centre as the fixed point of both.
  layer->setAngle(angle);
  layer->setFlipX(flipX);
  layer->setFlipY(flipY);
  return layer;
}

// The provider's outline for the layer's size, as it lies on the page.
vl::Rect outlineOnPage(VL3Layer& layer) {
  // The provider answers in layer coordinates, with the envelope already applied; the layer's
  // transform then adds mirroring, turn and origin. The layer must have an outline, since the path
  // is used directly.
  auto path = layer.dataProvider()->bezierPathForSize(layer.size());
  return path->transformed(layer.layerAffineTransform()).bounds();
}

vl::Value pageChange(vl::Size from, vl::Size to, double scale) {
  vl::Dictionary d;
  // Sizes travel as text and the scale as a number. The scale is passed separately and need not
  // match the ratio of the two sizes, which lets a test tell which of them a layer follows.
  d["oldDocSize"] = vl::Value(vl::stringFromSize(from));
  d["newDocSize"] = vl::Value(vl::stringFromSize(to));
  d["scale"] = vl::Value(scale);
  return vl::Value(d);
}

TEST(VL3LayerPlacementTest, AnglesReducedToTenthsAndMirrored) {
  const struct {
    // The normalized angle is brought into 0 to 360 and then cut, not rounded, to tenths: -0.05
    // becomes 359.95 and then 359.9. The mirrored angle keeps its full precision, so 45.67 gives
    // 360 - 45.67 = 314.33, while 0 and 720 give 0 and not 360.
    double angle;
    double normalized;
    double flipped;
  } cases[] = {
      {-0.05, 359.9, 0.05},  {720, 0, 0},        {0, 0, 0},        {45.67, 45.6, 314.33},
      {-90, 270, 90},        {359.99, 359.9, 0.01}, {30, 30, 330}, {-30, 330, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.angle);
    VL3Layer layer;
    layer.setAngle(c.angle);
    EXPECT_NEAR(layer.normalizeAngle(), c.normalized, 1e-9);
    EXPECT_NEAR(layer.angleFlippedX(), c.flipped, 1e-9);
    EXPECT_NEAR(layer.angleFlippedY(), c.flipped, 1e-9);
  }
}

// Layer (10, 20), 100 x 50; a layer point and where it lies on the page.
TEST(VL3LayerPlacementTest, LayerTransformAndPointConversionTable) {
  // The sine and cosine of 45 degrees. With the centre at (60, 45), a quarter turn takes an offset
  // (dx, dy) to (dy, -dx), so the corner (0, 0) with offset (-50, -25) lands at (60 - 25, 45 + 50)
  // = (35, 95). Mirroring comes before the turn: with flipY the same corner has offset (-50, 25)
  // and lands at (85, 95).
  const double s = std::sqrt(0.5);
  const struct {
    double angle;
    bool flipX, flipY;
    vl::Point layerPoint;
    vl::Point page;
  } cases[] = {
      {0, false, false, {0, 0}, {10, 20}},
      {0, false, false, {100, 50}, {110, 70}},
      {90, false, false, {0, 0}, {35, 95}},
      {90, false, false, {100, 50}, {85, -5}},
      {0, true, false, {0, 0}, {110, 20}},
      {0, true, false, {25, 10}, {85, 30}},
      {0, false, true, {25, 10}, {35, 60}},
      {90, false, true, {0, 0}, {85, 95}},
      {180, true, true, {30, 10}, {40, 30}},
      {45, false, false, {100, 25}, {60 + 50 * s, 45 - 50 * s}},
      {-90, true, false, {0, 0}, {85, 95}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "angle " << c.angle << " flips " << c.flipX << c.flipY << " point "
                                    << c.layerPoint.x << "," << c.layerPoint.y);
    auto layer = placedLayer({10, 20, 100, 50}, c.angle, c.flipX, c.flipY);
    EXPECT_POINT_NEAR(layer->layerAffineTransform().transformPoint(c.layerPoint), c.page.x, c.page.y, kTol);
    // The same row is read backwards, so the conversion from the page must be the exact inverse of
    // the transform, with turn and mirroring undone in reverse order.
    EXPECT_POINT_NEAR(layer->convertFromDocPoint(c.page), c.layerPoint.x, c.layerPoint.y, 1e-9);
  }
}

TEST(VL3LayerPlacementTest, ConversionWithoutFlipsAndOfTheCentre) {
  // The centre stays the centre for any angle and mirroring.
  for (double angle : {0.0, 33.3, 90.0, 200.0, -75.0})
    for (int flips = 0; flips < 4; ++flips) {
      // The two low bits of the counter pick the mirroring, which gives all four combinations. The
      // rectangle's centre is (20, 85) on the page and (60, 15) in the layer.
      auto layer = placedLayer({-40, 70, 120, 30}, angle, flips & 1, flips & 2);
      EXPECT_POINT_NEAR(layer->convertFromDocPoint({20, 85}), 60, 15, 1e-9);
    }
  // Mirrored at 90 degrees: the page point (35, 95) is the unmirrored
  // corner (100, 0) before the mirroring is undone.
  auto layer = placedLayer({10, 20, 100, 50}, 90, true, false);
  // The offset of (35, 95) from the centre is (-25, 50). Turned back it is (-50, -25), the layer
  // corner (0, 0); undoing the horizontal mirroring as well moves it to (100, 0).
  EXPECT_POINT_NEAR(layer->convertWithoutFlipsFromDocPoint({35, 95}), 0, 0, 1e-9);
  EXPECT_POINT_NEAR(layer->convertFromDocPoint({35, 95}), 100, 0, 1e-9);
}

TEST(VL3LayerPlacementTest, BoundsOnThePageAndSnapEdgesTable) {
  const double d = 75 * std::sqrt(0.5);  // half the box of 100 x 50 at 45 degrees
  const double c30 = std::cos(M_PI / 6);
  // The box around a turned rectangle is w * cos + h * sin wide and w * sin + h * cos high. At 30
  // degrees the sine is 0.5, so the constants 25 and 50 are 50 * 0.5 and 100 * 0.5, and the box
  // measures about 111.6 x 93.3.
  const double w30 = 25 + 100 * c30, h30 = 50 + 50 * c30;
  const struct {
    double angle;
    vl::Rect page;
  } cases[] = {
      {0, {10, 20, 100, 50}},
      {90, {35, -5, 50, 100}},
      {180, {10, 20, 100, 50}},
      {45, {60 - d, 45 - d, 2 * d, 2 * d}},
      {-30, {60 - w30 / 2, 45 - h30 / 2, w30, h30}},
      {270, {35, -5, 50, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.angle);
    // A rectangle is symmetric about its centre, so mirroring must not change its box or its snap
    // edges.
    for (bool flip : {false, true}) {
      auto layer = placedLayer({10, 20, 100, 50}, c.angle, flip, false);
      EXPECT_RECT_NEAR(layer->boundsInDocCoordinats(), c.page.minX(), c.page.minY(), c.page.width(), c.page.height(),
                       1e-9);
      const auto x = layer->snapArrayX(), y = layer->snapArrayY();
      ASSERT_EQ(x.size(), 2u);
      ASSERT_EQ(y.size(), 2u);
      EXPECT_NEAR(x[0], c.page.minX(), 1e-9);
      EXPECT_NEAR(x[1], c.page.maxX(), 1e-9);
      EXPECT_NEAR(y[0], c.page.minY(), 1e-9);
      EXPECT_NEAR(y[1], c.page.maxY(), 1e-9);
      // Both entries hold the same centre, 10 + 100 / 2 = 60 across and 20 + 50 / 2 = 45 up. The
      // list has two entries like the edge lists, and a turn does not move the centre.
      EXPECT_EQ(layer->snapArrayCentersX(), (std::vector<double>{60, 60}));
      EXPECT_EQ(layer->snapArrayCentersY(), (std::vector<double>{45, 45}));
    }
  }
}

TEST(VL3LayerPlacementTest, OutlinesOnThePage) {
  // Two squares side by side filling a 100 x 50 layer, turned by 90 degrees.
  auto layer = outlineLayer({10, 20, 100, 50}, {{0, 0, 50, 50}, {50, 0, 50, 50}});
  layer->setAngle(90);
  auto array = layer->bezierPathArrayInDocCoordinats();
  ASSERT_TRUE(array);
  ASSERT_EQ(array->count(), 2u);
  // The left square (layer x 0..50) goes to the top on a clockwise turn.
  EXPECT_RECT_NEAR(array->objectAtIndex(0)->bounds(), 35, 45, 50, 50, 1e-9);
  EXPECT_RECT_NEAR(array->objectAtIndex(1)->bounds(), 35, -5, 50, 50, 1e-9);
  // The joined outline must be stored with the array and turned along with the parts. It covers
  // both squares: heights -5 to 45 and 45 to 95 give one box 100 high.
  ASSERT_TRUE(array->hasStoredBoundPath());
  EXPECT_RECT_NEAR(array->boundPath()->bounds(), 35, -5, 50, 100, 1e-9);
  EXPECT_RECT_NEAR(layer->bezierPathInDocCoordinats()->bounds(), 35, -5, 50, 100, 1e-9);

  auto layer3D = std::make_shared<VL3Layer>();
  layer3D->init3D();
  EXPECT_EQ(layer3D->bezierPathArrayInDocCoordinats(), nullptr);
}

TEST(VL3LayerPlacementTest, SmallValueOperations) {
  VL3Layer layer;
  layer.setBounds({10, 20, 100, 50});
  // Position and size are expressed as fractions of the given rectangle: (10 - 0) / 200 = 0.05 and
  // 20 / 100 = 0.2 for the origin, 100 / 200 and 50 / 100 for the size.
  EXPECT_EQ(layer.relatedBoundsInRect({0, 0, 200, 100}), vl::Rect(0.05, 0.2, 0.5, 0.5));
  // A negative height is used as it stands and not normalized first, so 50 / -25 gives a height of
  // -2.
  EXPECT_EQ(layer.relatedBoundsInRect({-10, 20, 40, -25}), vl::Rect(0.5, 0, 2.5, -2));
  EXPECT_EQ(layer.relatedBoundsInRect({5, 5, 0, 100}), vl::Rect()) << "empty rectangle";
  // The flag picks the coordinate that is reflected at the given point. Across x = 100 the right
  // edge 110 becomes the left edge 90; in the next case the top edge 70 goes across y = 100 to
  // 130.
  EXPECT_EQ(layer.boundsReflectedXAxis(true, {100, 0}), vl::Rect(90, 20, 100, 50));
  EXPECT_EQ(layer.boundsReflectedXAxis(false, {0, 100}), vl::Rect(10, 130, 100, 50));
  EXPECT_EQ(layer.originWithAddPoint({5, -5}), (vl::Point{15, 15}));
  // The second argument selects per coordinate: 0 keeps the layer's own value, while 1 or 2 takes
  // the new one. For sizes, -1 also keeps the old value.
  EXPECT_EQ(layer.originWithPosition({7, 8}, {1, 0}), (vl::Point{7, 20}));
  EXPECT_EQ(layer.originWithPosition({7, 8}, {0, 2}), (vl::Point{10, 8}));
  EXPECT_EQ(layer.sizeWithValue({7, 8}, {-1, 1}), (vl::Size{100, 8}));
  EXPECT_EQ(layer.orientationToCenterForPoint({1, 2}), 0);
  // 99999 leaves that coordinate of the size alone.
  layer.setBounds({1, 2, 99999, 30});
  EXPECT_EQ(layer.bounds(), vl::Rect(1, 2, 100, 30));
}

TEST(VL3LayerPlacementTest, HitArea) {
  auto layer3D = std::make_shared<VL3Layer>();
  layer3D->init3D();
  EXPECT_EQ(layer3D->pickedArea(), nullptr);

  auto plain = outlineLayer({10, 20, 100, 50});
  EXPECT_EQ(plain->pickedArea(), nullptr) << "no warp, no envelope";

  // A frame envelope: its quadrilateral, relative to the origin.
  auto framed = outlineLayer({10, 20, 100, 50});
  framed->transformUnit2D()->setTransformType(VLTransformFrame);
  auto frameArea = framed->pickedArea();
  ASSERT_TRUE(frameArea);
  // The area starts at (0, 0) although the layer stands at (10, 20), so a page point must have the
  // origin taken off before it is tested against it.
  EXPECT_RECT_NEAR(frameArea->bounds(), 0, 0, 100, 50, 1e-9);

  // Along a line: a band over the three glyph boxes plus the boxes.
  auto along = outlineLayer({0, 0, 300, 60}, {{0, 0, 20, 40}, {40, 0, 20, 40}, {80, 0, 20, 40}});
  along->transformUnit2D()->setTransformType(VLTransformAlongLine);
  auto glyphs = along->dataProvider()->instantBezierPathArrayForSize(along->size());
  ASSERT_TRUE(glyphs);
  ASSERT_EQ(glyphs->count(), 3u);
  auto area = along->pickedArea();
  ASSERT_TRUE(area);
  // The band overlaps the glyph boxes. Under the even-odd rule, places covered twice would count
  // as outside and leave holes over the glyphs.
  EXPECT_EQ(area->windingRule(), vl::WindingRule::NonZero);
  EXPECT_EQ(area->subpathStarts().size(), 4u) << "band and three boxes";
  for (const auto& glyph : glyphs->array()) {
    const vl::Rect b = glyph->bounds();
    EXPECT_TRUE(area->containsPoint({b.midX(), b.midY()}));
  }
  // Between the first two boxes, low down: inside the band.
  const vl::Rect b0 = glyphs->objectAtIndex(0)->bounds(), b1 = glyphs->objectAtIndex(1)->bounds();
  // The point between the boxes lies surely in the band only if there is a real gap and both boxes
  // stand at the same height, so the check is passed over for other layouts.
  if (b1.minX() > b0.maxX() + 1 && std::abs(b0.minY() - b1.minY()) < 1e-6) {
    EXPECT_TRUE(area->containsPoint({(b0.maxX() + b1.minX()) / 2, b0.minY() + 1}));
  }
  EXPECT_FALSE(area->containsPoint({glyphs->bounds().maxX() + 50, glyphs->bounds().maxY() + 50}));
}

TEST(VL3LayerPlacementTest, NormalizeBoundsKeepsTheOutlineOnThePage) {
  const struct {
    double angle;
    bool flipX, flipY;
  } cases[] = {{0, false, false}, {30, false, false}, {30, true, false}, {120, false, true}, {200, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.angle << " " << c.flipX << c.flipY);
    auto layer = placedLayer({10, 20, 100, 50}, c.angle, c.flipX, c.flipY);
    auto unit = layer->transformUnit2D();
    unit->setTransformType(VLTransformFrame);
    // The frame (0, 0)-(100, 50) scaled by 1.5 and moved by (15, -7): the
    // outline now spans (15, -7)-(165, 68) in layer coordinates.
    vl::AffineTransform move = vl::AffineTransform::translation(15, -7);
    // The scale acts before the translation set up above: the corner (100, 50) becomes (150, 75)
    // and then (165, 68). In the other order the frame would start at (22.5, -10.5).
    move.scale(1.5);
    unit->transormAllDots(move);
    EXPECT_RECT_NEAR(layer->dataProvider()->bezierPathForSize(layer->size())->bounds(), 15, -7, 150, 75, 1e-9);
    const vl::Rect before = outlineOnPage(*layer);

    // The rectangle is expected to take over the outline's extent while the picture stays put.
    // Unturned, the origin becomes (10 + 15, 20 - 7) = (25, 13). With a turn that sum is not
    // enough, because the larger size also moves the centre the layer turns about; the turned and
    // mirrored cases cover this.
    layer->normalizeBounds();
    EXPECT_NEAR(layer->size().width, 150, 1e-9);
    EXPECT_NEAR(layer->size().height, 75, 1e-9);
    EXPECT_RECT_NEAR(layer->dataProvider()->bezierPathForSize(layer->size())->bounds(), 0, 0, 150, 75, 1e-9);
    EXPECT_RECT_NEAR(outlineOnPage(*layer), before.minX(), before.minY(), before.width(), before.height(), 1e-6);
  }
  // Without a spline warp nothing changes.
  auto plain = placedLayer({10, 20, 100, 50}, 30, false, false);
  plain->normalizeBounds();
  EXPECT_EQ(plain->bounds(), vl::Rect(10, 20, 100, 50));
}

TEST(VL3LayerPlacementTest, FitIntoRectangleTable) {
  const vl::Rect target(0, 0, 120, 60);
  const struct {
    const char* name;
    // Tells the fit how far the drawn layer reaches, in layer coordinates. With a margin of 5 the
    // layer must be 10 smaller than the 120 x 60 target and start at (5, 5). With a tenth on each
    // side, 1.2 * 100 = 120 gives a width of 100 and an origin of 10.
    std::function<vl::Rect(const VL3Layer&)> extent;
    vl::Rect expected;
    double tol;
  } cases[] = {
      {"extent is the rectangle", [](const VL3Layer& l) { return vl::Rect({0, 0}, l.size()); }, target, 1e-9},
      {"fixed margin of 5",
       [](const VL3Layer& l) { return vl::Rect(-5, -5, l.size().width + 10, l.size().height + 10); },
       {5, 5, 110, 50},
       1e-9},
      {"margin of a tenth of the size",
       [](const VL3Layer& l) {
         const vl::Size s = l.size();
         return vl::Rect(-0.1 * s.width, -0.1 * s.height, 1.2 * s.width, 1.2 * s.height);
       },
       {10, 5, 100, 50},
       0.05},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto layer = outlineLayer({300, 200, 40, 90});
    // The lambda holds the layer by reference and reads its size when called, so the extent
    // follows the size as the fit changes it. The start of 40 x 90 has other proportions than the
    // target, so the axes need different factors.
    EXPECT_TRUE(layer->fitMeToRect(target, 0.01, [&] { return c.extent(*layer); }));
    EXPECT_RECT_NEAR(layer->bounds(), c.expected.minX(), c.expected.minY(), c.expected.width(), c.expected.height(),
                     c.tol);
  }
  // The layer's own extent: a plain outline fills its rectangle.
  auto layer = outlineLayer({300, 200, 40, 90});
  EXPECT_TRUE(layer->fitMeToRect({-10, 4, 80, 30}, 0.5));
  EXPECT_EQ(layer->bounds(), vl::Rect(-10, 4, 80, 30));
}

TEST(VL3LayerPlacementTest, FitWithASplineWarpScalesTheEnvelope) {
  // A shape and a plain outline under a frame envelope.
  for (bool shape : {true, false}) {
    SCOPED_TRACE(shape ? "shape" : "plain outline");
    auto layer = outlineLayer({0, 0, 100, 50});
    if (shape) layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41)));
    layer->transformUnit2D()->setTransformType(VLTransformFrame);
    // The handles are requested while the layer still measures 100 x 50, so the fit has to carry
    // them from that size to 300 x 150.
    layer->transformUnit2D()->splines();
    EXPECT_TRUE(layer->fitMeToRect({40, 30, 300, 150}, 0.1));
    EXPECT_NEAR(layer->size().width, 300, 0.5);
    EXPECT_NEAR(layer->size().height, 150, 0.5);
    // The size alone would also be right if only the rectangle had grown, so the outline is
    // measured on the page to show that the envelope followed.
    EXPECT_RECT_NEAR(outlineOnPage(*layer), 40, 30, 300, 150, 0.5);
  }
}

TEST(VL3LayerPlacementTest, SetBoundsCarriesTheFrameHandles) {
  auto layer = outlineLayer({0, 0, 100, 50});
  layer->transformUnit2D()->setTransformType(VLTransformFrame);
  layer->transformUnit2D()->splines();
  // The factors differ, 400 / 100 = 4 across and 25 / 50 = 0.5 up, so handles scaled by one common
  // factor would miss the expected outline.
  layer->setBoundsWithRecalculateDots({5, 6, 400, 25});
  EXPECT_EQ(layer->bounds(), vl::Rect(5, 6, 400, 25));
  EXPECT_RECT_NEAR(layer->dataProvider()->bezierPathForSize(layer->size())->bounds(), 0, 0, 400, 25, 1e-9);
}

TEST(VL3LayerPlacementTest, SetBoundsAlongALineFitsACopy) {
  auto layer = outlineLayer({0, 0, 300, 60}, {{0, 0, 20, 40}, {40, 0, 20, 40}, {80, 0, 20, 40}});
  auto unit = layer->transformUnit2D();
  unit->setTransformType(VLTransformAlongLine);
  unit->splines();
  layer->styleUnit2D()->setFillType(VL3FillTypeShading);
  layer->styleUnit2D()->setIsShadow(true);
  // Along a line the outline need not fill the layer's rectangle, so the target is derived from
  // the measured outline. Doubling both of its sides asks for the same factor on both axes.
  const vl::Size outline = layer->dataProvider()->bezierPathForSize(layer->size())->bounds().size;
  ASSERT_GT(outline.width, 0);
  const vl::Rect target(50, 60, 2 * outline.width, 2 * outline.height);

  // Shading and shadow were switched on beforehand so that the checks at the end can tell whether
  // fitting the copy changed the style of the layer itself.
  layer->setBoundsWithRecalculateDots(target);
  EXPECT_NEAR(layer->size().width, target.width(), 0.5);
  EXPECT_NEAR(layer->size().height, target.height(), 0.5);
  EXPECT_RECT_NEAR(outlineOnPage(*layer), target.minX(), target.minY(), target.width(), target.height(), 1);
  // Only the copy lost its effects.
  EXPECT_EQ(layer->styleUnit2D()->fillType(), VL3FillTypeShading);
  EXPECT_TRUE(layer->styleUnit2D()->isShadow());
}

TEST(VL3LayerPlacementTest, PageRescaleTable) {
  // Ordinary layers scale their offset from the page centre: (400, 200) lies 100 right of (300,
  // 200), doubled that is 200 right of (600, 400), and a 200 x 100 layer centred at (800, 400)
  // starts at (700, 350). Tags 100 and 104 follow the page per axis instead: with 900 / 600 = 1.5
  // and 1000 / 400 = 2.5, (60, 40, 300, 200) becomes (90, 100, 450, 500), whatever the scale says.
  const struct {
    const char* name;
    int64_t tag;
    bool is3D;
    vl::Rect start;
    vl::Size from, to;
    double scale;
    vl::Rect expected;
  } cases[] = {
      {"ordinary layer keeps its offset from the centre", 0, false, {350, 175, 100, 50}, {600, 400}, {1200, 800}, 2,
       {700, 350, 200, 100}},
      {"3D layer likewise", 0, true, {350, 175, 100, 50}, {600, 400}, {1200, 800}, 2, {700, 350, 200, 100}},
      {"smaller page", 103, false, {100, 100, 200, 100}, {600, 400}, {300, 300}, 0.5, {50, 100, 100, 50}},
      {"background stretched with the page", 100, false, {0, 0, 600, 400}, {600, 400}, {1200, 800}, 2,
       {0, 0, 1200, 800}},
      {"background stretched per axis", 100, false, {60, 40, 300, 200}, {600, 400}, {900, 1000}, 1.5,
       {90, 100, 450, 500}},
      {"placeholder stretched per axis", 104, false, {60, 40, 300, 200}, {600, 400}, {900, 1000}, 1.5,
       {90, 100, 450, 500}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto layer = outlineLayer(c.start);
    if (c.is3D) layer->set3D(true);
    layer->setTag(c.tag);
    layer->allParametresScaleWithInfo(pageChange(c.from, c.to, c.scale));
    EXPECT_RECT_NEAR(layer->bounds(), c.expected.minX(), c.expected.minY(), c.expected.width(), c.expected.height(),
                     1e-9);
  }
}

TEST(VL3LayerPlacementTest, PageRescaleOfASplineWarpAndUnusableInformation) {
  // Frame envelope of a 100 x 50 layer centred at (400, 200) on 600 x 400.
  auto layer = outlineLayer({350, 175, 100, 50});
  layer->transformUnit2D()->setTransformType(VLTransformFrame);
  layer->transformUnit2D()->splines();
  layer->allParametresScaleWithInfo(pageChange({600, 400}, {1200, 800}, 2));
  EXPECT_RECT_NEAR(layer->bounds(), 700, 350, 200, 100, 1e-9);
  // The rectangle and the envelope inside it must both double; if one were left out, the outline
  // would no longer coincide with the bounds.
  EXPECT_RECT_NEAR(outlineOnPage(*layer), 700, 350, 200, 100, 1e-9);

  // Covers absent information, missing sizes, an old width of 0 that would be divided by, and a
  // scale of 0 or not a number. In these cases the layer must stay as it is and not be changed in
  // part.
  const vl::Value broken[] = {
      vl::Value(),
      vl::Value(vl::Dictionary{{"scale", vl::Value(2.0)}}),
      pageChange({0, 400}, {1200, 800}, 2),
      pageChange({600, 400}, {1200, 800}, 0),
      pageChange({600, 400}, {1200, 800}, std::nan("")),
  };
  for (const auto& info : broken) {
    auto kept = outlineLayer({10, 20, 30, 40});
    // This tag selects stretching per axis, the path that works with the ratio of new to old page
    // size.
    kept->setTag(100);
    kept->allParametresScaleWithInfo(info);
    EXPECT_EQ(kept->bounds(), vl::Rect(10, 20, 30, 40)) << info.description();
    // The plain move does not scale, yet an unusable scale stops it too; with these sizes it would
    // otherwise shift the layer by (300, 200).
    kept->moveAfterChangeDocSizeWithInfo(info);
    EXPECT_EQ(kept->bounds(), vl::Rect(10, 20, 30, 40)) << info.description();
  }
}

TEST(VL3LayerPlacementTest, PageRescaleOfStyleLengths) {
  const struct {
    int64_t tag;
    int32_t fillType;
    double radius;         // shading radius after the rescale (4 before)
    double strokeFactor;  // stroke unit's factor after the rescale (1 before)
  } cases[] = {
      {0, VL3FillTypeShading, 8, 2},  // the factor follows the doubled size
      {0, VL3FillTypeColor, 4, 2},
      {100, VL3FillTypeShading, 8, 1},  // a stretched background keeps its stroke
      {104, VL3FillTypeColor, 4, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "tag " << c.tag << " fill " << c.fillType);
    auto layer = outlineLayer({0, 0, 600, 400});
    layer->setTag(c.tag);
    auto style = layer->styleUnit2D();
    ASSERT_TRUE(style);
    style->setFillType(c.fillType);
    // The expected results assume a radius of 4 and a factor of 1 to start with, so the test stops
    // here if the defaults differ. A radius is expected to grow only when shading is the fill in
    // use.
    ASSERT_EQ(style->shaderUnit()->radiusHFFM(), 4);
    ASSERT_NEAR(style->strokeUnit()->scaleFactor(), 1, 1e-12);
    layer->allParametresScaleWithInfo(pageChange({600, 400}, {1200, 800}, 2));
    // The layer fills the page, so scaling about the centre and stretching per axis end in the
    // same rectangle, and only the style lengths tell the two apart.
    EXPECT_EQ(layer->bounds(), vl::Rect(0, 0, 1200, 800));
    // The style was fetched before the rescale, so the new values must appear in that same object
    // and not in a replacement.
    EXPECT_NEAR(style->shaderUnit()->radiusHFFM(), c.radius, 1e-12);
    EXPECT_NEAR(style->strokeUnit()->scaleFactor(), c.strokeFactor, 1e-12);
  }
}

TEST(VL3LayerPlacementTest, MoveAfterPageSizeChangeKeepsTheOffsetFromTheCentre) {
  auto layer = outlineLayer({10, 20, 100, 50});
  // The layer shifts by half the change of the page, (800 - 600) / 2 = 100 and (300 - 400) / 2 =
  // -50, which takes (10, 20) to (110, -30). The scale of 3 is given to show that it leaves the
  // size alone.
  layer->moveAfterChangeDocSizeWithInfo(pageChange({600, 400}, {800, 300}, 3));
  EXPECT_EQ(layer->bounds(), vl::Rect(110, -30, 100, 50));
}

}  // namespace
