/*
 * Checks how a layer becomes pixels or vectors, by reading the results back and comparing them
 * with values worked out by hand. Small helpers build a coloured or text layer and a page, and the
 * layer is then exported down one of two roads. Given a compose image, the export answers a new
 * filter image; given null, it draws into the current graphics context and answers null. The
 * second road therefore needs a context pushed before the call and popped after it, with style and
 * drawing mode set earlier still. Further tests cover extents, cached previews, the shared render
 * lock and the compositor layer's actions.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "Core3/UnitDrawingSupport.h"
#include "Core3/VL3DataProvider2D.h"
#include "Core3/VL3DataSource.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3GlowUnit.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3InnerShadowUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShadowUnit.h"
#include "Core3/VL3StrokeUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VL3TextureUnit.h"
#include "Core3/VL3ShaderUnit.h"
#include "Geometry/VLBezierPathArray.h"
#include "Ogre/Core/QJLock.h"
#include "Platform/Compositor/CompositorLayer.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/Graphics/Image.h"
#include "Platform/ImageFilter/FilterContext.h"
#include "Platform/Text/TextLayout.h"
#include "Support/TestEnvironment.h"
#include "Support/TestText.h"
#include "VLWorkspace.h"
#include "VelloraGraphicsContextAdditions.h"

namespace {

namespace fs = std::filesystem;
using vl::Color;

// A 2D layer filled with one colour: a plain outline of the rectangle parts
// (in the 128-point reference square), placed at the bounds.
std::shared_ptr<VL3Layer> colourLayer(const vl::Rect& bounds, const Color& colour,
                                      const std::vector<vl::Rect>& parts = {{0, 0, 128, 128}}) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  auto array = std::make_shared<VLBezierPathArray>();
  // Parts are given in reference units and stretched with the outline to the layer. In a 40-point
  // layer, a part 32 units high becomes 32 / 128 x 40 = 10 points.
  for (const vl::Rect& r : parts) array->addObject(vl::BezierPath::withRect(r));
  layer->setDataSource(VL3DataSource::initWithBezierPathArray(array));
  layer->setBoundsWithoutBinding(bounds);
  unittest::fillWithColour(*layer->styleUnit2D(), colour);
  return layer;
}

// Real glyph outlines give curved, antialiased edges, which the rectangles of colourLayer lack.
// The blue fill keeps red low, so ink shows up in the red channel of a white page.
std::shared_ptr<VL3Layer> textLayer(const vl::Rect& bounds) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3TextDataSource::initWithText(vltest::dejaVuText("Abc", 40)));
  layer->setBoundsWithoutBinding(bounds);
  unittest::fillWithColour(*layer->styleUnit2D(), Color::rgb(0, 0, 1, 1));
  return layer;
}

// The constant colour is cropped so that the image ends at the page's edges. Passing an alpha of 0
// gives a clear page, on which the layer's own coverage can be read.
vl::FilterImagePtr page(double w, double h, double r, double g, double b, double a = 1) {
  return vl::FilterImage::imageWithColor(r, g, b, a)->imageByCroppingToRect(vl::Rect(0, 0, w, h));
}

// Components are plain ints, so that they can hold the -1 of a failed read and be subtracted
// without wrapping.
struct RGBA {
  int r, g, b, a;
};

// The pixel of the image whose lower-left corner is at (x, y) of working space.
RGBA pixelAt(const vl::FilterImagePtr& image, double x, double y) {
  std::vector<uint8_t> p = vl::FilterContext::shared().createRGBA8(image, vl::Rect(x, y, 1, 1));
  // A render that gives too few bytes answers -1, which no byte can hold, and nothing is read past
  // the end of the buffer.
  if (p.size() < 4) return {-1, -1, -1, -1};
  return {p[0], p[1], p[2], p[3]};
}

// The argument is evaluated once, so an export passed in directly does not run four times. The
// local is named c_ because callers pass expressions using their own loop variable c, which a
// local of that name would hide. The do-while form makes the macro a single statement, and
// failures are reported at the caller's line.
#define EXPECT_RGBA_NEAR(actual, er, eg, eb, ea, tol) \
  do {                                                \
    const RGBA c_ = (actual);                         \
    EXPECT_NEAR(c_.r, (er), (tol)) << "red";          \
    EXPECT_NEAR(c_.g, (eg), (tol)) << "green";        \
    EXPECT_NEAR(c_.b, (eb), (tol)) << "blue";         \
    EXPECT_NEAR(c_.a, (ea), (tol)) << "alpha";        \
  } while (0)

// Finds a filter's position by name, so the tests do not depend on the order of the list. An
// unknown name gives -1, which the caller has to rule out before using it as an operation.
long long compositingIndex(const std::string& name) {
  const vl::Array& table = VLWorkspace::compositingFilters();
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i].stringValue() == name) return static_cast<long long>(i);
  return -1;
}

// The glow is yellow and the content it surrounds in these tests is mostly blue. Blue in a pixel
// then speaks for content, and red with green for glow.
void setGlow(VL3Layer& layer) {
  VL3GlowUnit& glow = *layer.styleUnit2D()->glowUnit();
  layer.styleUnit2D()->setIsGlow(true);
  glow.setColor(Color::rgb(1, 1, 0, 1));
  glow.setIsTint(false);
  glow.setWidth(6);
  glow.setBlur(4);
}

// --- export compositing -------------------------------------------------------------

TEST(VL3LayerExportTest, InvisibleLayerAnswersNullAndDrawsNothing) {
  auto layer = colourLayer({10, 10, 40, 40}, Color::rgb(1, 0, 0, 1));
  layer->setVisible(false);
  const vl::FilterImagePtr B = page(100, 100, 1, 1, 1);
  // An invisible layer answers null and not the compose image, so a caller stacking layers must
  // keep its own page when this happens.
  EXPECT_EQ(layer->exportImageWithRect({0, 0, 100, 100}, 1, B), nullptr);
  EXPECT_RGBA_NEAR(pixelAt(B, 30, 30), 255, 255, 255, 255, 0);

  auto context = vl::GraphicsContext::bitmap(100, 100);
  ASSERT_TRUE(context);
  // With no compose image, the drawing goes to the current context. The push and pop must frame
  // the export, and the pixels are read only afterwards.
  VelloraGraphicsContextAdditions::pushCurrentContext(context.get());
  EXPECT_EQ(layer->exportImageWithRect({0, 0, 100, 100}, 1, nullptr), nullptr);
  VelloraGraphicsContextAdditions::popCurrentContext();
  const std::vector<uint8_t> pixels = context->copyPixels(vl::PixelFormat::RGBA8888Premultiplied);
  // The bitmap starts out clear, so a single byte other than zero would mean that something was
  // drawn.
  EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint8_t v) { return v == 0; }));

  // Visible again, the same calls draw.
  layer->setVisible(true);
  const vl::FilterImagePtr out = layer->exportImageWithRect({0, 0, 100, 100}, 1, B);
  ASSERT_TRUE(out);
  EXPECT_RGBA_NEAR(pixelAt(out, 30, 30), 255, 0, 0, 255, 1);
}

TEST(VL3LayerExportTest, OpacityAndBlendModesOverTheComposeImage) {
  const long long multiply = compositingIndex("CIMultiplyBlendMode");
  // Rules out a failed lookup (-1) and also the 0 used by the cases without a chosen mode. With
  // either one, the multiply cases would test something else.
  ASSERT_GT(multiply, 1);
  // The expected values follow from the blend formulas, times 255. Half-opaque black over white
  // leaves 0.5, or 128; screen gives 1 - 0.5 x 0.5 = 0.75, or 191; multiply gives 0.5 x 0.5 =
  // 0.25, or 64. Tag 101 switches the default from source-over to screen, but a chosen mode wins
  // over it. An index past the list falls back to source-over.
  const struct {
    const char* what;
    Color colour;
    double opacity;
    int64_t tag;
    long long operation;
    double background;
    int expected;  // every colour component
  } cases[] = {
      {"opaque grey", Color::rgb(0.5, 0.5, 0.5, 1), 1, 0, 0, 1, 128},
      {"black at half opacity over white", Color::rgb(0, 0, 0, 1), 0.5, 0, 0, 1, 128},
      {"light effects screen-blended", Color::rgb(0.5, 0.5, 0.5, 1), 1, 101, 0, 0.5, 191},
      {"ordinary layer source-over", Color::rgb(0.5, 0.5, 0.5, 1), 1, 0, 0, 0.5, 128},
      {"light effects with a chosen mode", Color::rgb(0.5, 0.5, 0.5, 1), 1, 101, multiply, 0.5, 64},
      {"chosen mode", Color::rgb(0.5, 0.5, 0.5, 1), 1, 0, multiply, 0.5, 64},
      {"index past the list", Color::rgb(0.5, 0.5, 0.5, 1), 1, 0, 9999, 0.5, 128},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto layer = colourLayer({20, 20, 40, 40}, c.colour);
    layer->setOpacity(c.opacity);
    layer->setTag(c.tag);
    layer->setCompositeOperation(c.operation);
    const vl::FilterImagePtr out =
        layer->exportImageWithRect({0, 0, 100, 100}, 1, page(100, 100, c.background, c.background, c.background));
    ASSERT_TRUE(out);
    EXPECT_RGBA_NEAR(pixelAt(out, 40, 40), c.expected, c.expected, c.expected, 255, 2);
    // The point (5, 5) lies outside the layer, which covers 20 to 60, so the page must come
    // through there unchanged, with no tolerance. Rounding turns 0.5 x 255 = 127.5 into 128.
    const int bg = static_cast<int>(std::lround(c.background * 255));
    EXPECT_RGBA_NEAR(pixelAt(out, 5, 5), bg, bg, bg, 255, 0);
  }
}

TEST(VL3LayerExportTest, PlacedByOriginAndScale) {
  // The layer covers x 30 to 70 and y 45 to 55, with its centre at (50, 50). Turned by 90 degrees,
  // it covers x 45 to 55 and y 30 to 70. The point (65, 50) is therefore filled in the first case
  // and empty in the second.
  const struct {
    const char* what;
    double angle;
    vl::Point filled, empty;  // page points of a 40 x 10 layer at (30, 45)
  } cases[] = {
      {"upright", 0, {65, 50}, {50, 40}},
      {"turned about its centre", 90, {50, 65}, {65, 50}},
  };
  for (const auto& c : cases)
    for (const double s : {1.0, 2.5}) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(s);
      auto layer = colourLayer({30, 45, 40, 10}, Color::rgb(0, 1, 0, 1));
      layer->setAngle(c.angle);
      // The rectangle and the page are in pixels, while the layer stays in points. At a scale of
      // 2.5 the page is 250 pixels wide, and the point (65, 50) is read at (162.5, 125).
      const vl::FilterImagePtr out =
          layer->exportImageWithRect({0, 0, 100 * s, 100 * s}, s, page(100 * s, 100 * s, 0, 0, 0));
      ASSERT_TRUE(out);
      EXPECT_RGBA_NEAR(pixelAt(out, c.filled.x * s, c.filled.y * s), 0, 255, 0, 255, 1);
      EXPECT_RGBA_NEAR(pixelAt(out, c.empty.x * s, c.empty.y * s), 0, 0, 0, 255, 0);
    }
}

// A layer of a fractional size is composited at that size, not at the whole
// points its sampled image is sized by; the direct drawing agrees.
TEST(VL3LayerExportTest, FractionalSizeIsKeptByTheSampledDrawing) {
  // A large scale makes the fraction visible. Rounded up to 11 by 7 points, the layer would reach
  // 130 and 100 pixels, and the two outer points read below would be blue instead of white.
  const double s = 10;
  auto layer = colourLayer({2, 3, 10.2, 6.3}, Color::rgb(0, 0, 1, 1));
  const vl::FilterImagePtr out = layer->exportImageWithRect({0, 0, 200, 120}, s, page(200, 120, 1, 1, 1));
  ASSERT_TRUE(out);
  // Right edge at 122 pixels, top edge at 93.
  EXPECT_RGBA_NEAR(pixelAt(out, 120.5, 60), 0, 0, 255, 255, 1);
  EXPECT_RGBA_NEAR(pixelAt(out, 123.5, 60), 255, 255, 255, 255, 1);
  EXPECT_RGBA_NEAR(pixelAt(out, 60, 91.5), 0, 0, 255, 255, 1);
  EXPECT_RGBA_NEAR(pixelAt(out, 60, 94.5), 255, 255, 255, 255, 1);

  auto context = vl::GraphicsContext::bitmap(200, 120);
  ASSERT_TRUE(context);
  VelloraGraphicsContextAdditions::pushCurrentContext(context.get());
  layer->exportImageWithRect({0, 0, 200, 120}, s, nullptr);
  VelloraGraphicsContextAdditions::popCurrentContext();
  // The copy is indexed as rows of 200 pixels with four bytes each, so adding 3 reaches a pixel's
  // alpha. Column 120 ends before the edge at 122, and column 123 starts after it.
  const std::vector<uint8_t> pixels = context->copyPixels(vl::PixelFormat::RGBA8888Premultiplied);
  // Rows from the top: row 60 is y = 59.5 of the y-up page.
  EXPECT_EQ(pixels[(60 * 200 + 120) * 4 + 3], 255);
  EXPECT_EQ(pixels[(60 * 200 + 123) * 4 + 3], 0);
}

// A layer whose outline is an L: the long bar along the bottom, a short
// stem on the left, so that turns and mirrors are told apart.
TEST(VL3LayerExportTest, TurnsAndMirrorsAboutTheLayerCentre) {
  // In the 40-point layer, the bar is 10 points high and the stem 10 wide, so the stem covers x 30
  // to 40 up to y 70. Mirroring in x moves (33, 65) to (67, 65). A clockwise turn lays the stem
  // along the top edge, where (67, 65) is its far end.
  const std::vector<vl::Rect> parts = {{0, 0, 128, 32}, {0, 32, 32, 96}};
  const struct {
    const char* what;
    double angle;
    bool flipX, flipY;
    vl::Point filled, empty;  // page points of a 40 x 40 layer at (30, 30)
  } cases[] = {
      {"upright: stem at the top left", 0, false, false, {33, 65}, {65, 65}},
      {"mirrored in x: stem at the top right", 0, true, false, {67, 65}, {35, 65}},
      {"mirrored in y: stem at the bottom left", 0, false, true, {33, 35}, {65, 35}},
      {"turned clockwise: stem at the top right", 90, false, false, {67, 65}, {65, 35}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto layer = colourLayer({30, 30, 40, 40}, Color::rgb(1, 0, 0, 1), parts);
    layer->setAngle(c.angle);
    layer->setFlipX(c.flipX);
    layer->setFlipY(c.flipY);
    const vl::FilterImagePtr out = layer->exportImageWithRect({0, 0, 100, 100}, 1, page(100, 100, 0, 0, 0));
    ASSERT_TRUE(out);
    EXPECT_RGBA_NEAR(pixelAt(out, c.filled.x, c.filled.y), 255, 0, 0, 255, 1);
    EXPECT_RGBA_NEAR(pixelAt(out, c.empty.x, c.empty.y), 0, 0, 0, 255, 0);
  }
}

TEST(VL3LayerExportTest, GlowPassesByDrawingMode) {
  // The page is opaque black, so light found outside the outline can only come from the glow. The
  // compose image is shared by the exports, since each answers a new image.
  const vl::FilterImagePtr B = page(120, 120, 0, 0, 0);
  // A point inside the glow but outside the outline, and one inside the outline.
  const vl::Point halo{38, 60}, inside{60, 60};

  auto plain = colourLayer({40, 40, 40, 40}, Color::rgb(0, 0, 1, 1));
  // Mode 4 asks for the glow alone. A layer without glow has nothing to give in that pass, and it
  // answers null instead of the unchanged page.
  plain->setDrawingMode(4);
  EXPECT_EQ(plain->exportImageWithRect({0, 0, 120, 120}, 1, B), nullptr);

  auto layer = colourLayer({40, 40, 40, 40}, Color::rgb(0, 0, 1, 1));
  setGlow(*layer);
  // A single layer goes through the modes, so the results differ by the drawing mode and nothing
  // else.
  std::map<int, vl::FilterImagePtr> out;
  for (int mode : {0, 3, 4, 7}) {
    layer->setDrawingMode(mode);
    out[mode] = layer->exportImageWithRect({0, 0, 120, 120}, 1, B);
  }
  // Mode 7 gives null even though this layer has a glow, unlike mode 4 above, where null came from
  // the glow being off.
  EXPECT_EQ(out[7], nullptr);
  ASSERT_TRUE(out[0] && out[3] && out[4]);
  // Mode 3: the content without glow.
  EXPECT_RGBA_NEAR(pixelAt(out[3], inside.x, inside.y), 0, 0, 255, 255, 1);
  EXPECT_RGBA_NEAR(pixelAt(out[3], halo.x, halo.y), 0, 0, 0, 255, 0);
  // Mode 4: the glow alone, no blue content.
  const RGBA glowOnly = pixelAt(out[4], halo.x, halo.y);
  // The halo point is 2 points outside the left edge at x = 40, well within the glow. The
  // threshold asks only for clearly visible light, not for an exact strength.
  EXPECT_GT(glowOnly.r + glowOnly.g, 40);
  EXPECT_EQ(glowOnly.b, 0);
  EXPECT_LT(pixelAt(out[4], inside.x, inside.y).b, 10);
  // Mode 0: the glow under the content.
  const RGBA whole = pixelAt(out[0], halo.x, halo.y);
  // Outside the outline, the full drawing must carry the same light as the glow pass alone.
  // Otherwise a page built from separate passes would look different from one drawn at once.
  EXPECT_NEAR(whole.r, glowOnly.r, 1);
  EXPECT_NEAR(whole.g, glowOnly.g, 1);
  EXPECT_RGBA_NEAR(pixelAt(out[0], inside.x, inside.y), 0, 0, 255, 255, 1);
}

TEST(VL3LayerExportTest, ThreeDimensionalLayerLeavesTheComposeImage) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init3D();
  layer->setBoundsWithoutBinding({10, 10, 50, 30});
  const vl::FilterImagePtr B = page(100, 100, 1, 1, 1);
  // The very same image comes back, compared by pointer. A stack of layers can thus run through a
  // 3D layer without losing the page, whereas an invisible layer answers null.
  EXPECT_EQ(layer->exportImageWithRect({0, 0, 100, 100}, 1, B), B);
  EXPECT_EQ(layer->exportImageWithRect({0, 0, 100, 100}, 1, nullptr), nullptr);
  EXPECT_EQ(layer->sampleImageWithScale(1), nullptr);
  // The extent for fitting is placed on the page at (10, 10), while extentBound below measures
  // from the layer's own corner at (0, 0).
  EXPECT_EQ(layer->extentBoundForFittingToDoc(), vl::Rect(10, 10, 50, 30));
  // With shadowing, a 3D layer's extent shrinks to its centre.
  const vl::Rect shadowed = layer->extentBound(nullptr, true, 0);
  EXPECT_EQ(shadowed.size, vl::Size(0, 0));
  // Half of 50 by 30 is (25, 15), the centre in the layer's own coordinates, with the page origin
  // left out.
  EXPECT_EQ(shadowed.origin, vl::Point(25, 15));
  EXPECT_EQ(layer->extentBound(nullptr, false, 0), vl::Rect(0, 0, 50, 30));
}

// Renders a layer drawn (no compose image) into a transparent bitmap of the page.
vl::FilterImagePtr drawnIntoBitmap(VL3Layer& layer, int w, int h, double s) {
  auto context = vl::GraphicsContext::bitmap(w, h, 1.0);
  EXPECT_TRUE(context);
  // Fatal assertions work only in functions that return void, so the failed expectation is
  // followed by an explicit return before the context is used.
  if (!context) return nullptr;
  VelloraGraphicsContextAdditions::pushCurrentContext(context.get());
  // Null is the normal answer here, since the result lies in the bitmap and not in the return
  // value.
  EXPECT_EQ(layer.exportImageWithRect({0, 0, double(w), double(h)}, s, nullptr), nullptr);
  VelloraGraphicsContextAdditions::popCurrentContext();
  return vl::FilterImage::imageWithQImage(context->image());
}

TEST(VL3LayerExportTest, DropShadowFallsByAzimuthInBothRoads) {
  auto layer = colourLayer({40, 40, 20, 20}, Color::rgb(1, 0, 0, 1));
  VL3StyleUnit2D& style = *layer->styleUnit2D();
  style.setIsShadow(true);
  VL3ShadowUnit& shadow = *style.shadowUnit();
  shadow.setColor(Color::rgb(0, 0, 0, 1));
  shadow.setBlur(0);
  shadow.setOffset(10);
  shadow.setAzimuth(0.25);  // to the right
  // The positions read below count on the full 10 points, so the test stops if the unit has not
  // kept the offset as it was set.
  ASSERT_DOUBLE_EQ(shadow.offset(), 10);
  // The layer covers 40 to 60 both ways, and its shadow 50 to 70 across. At x = 50 the two overlap
  // and the layer must win; at x = 65 there is shadow alone. The points to the left and above must
  // stay page.
  const vl::FilterImagePtr composited = layer->exportImageWithRect({0, 0, 100, 100}, 1, page(100, 100, 1, 1, 1));
  ASSERT_TRUE(composited);
  EXPECT_RGBA_NEAR(pixelAt(composited, 50, 50), 255, 0, 0, 255, 1);  // the layer over its shadow
  EXPECT_RGBA_NEAR(pixelAt(composited, 65, 50), 0, 0, 0, 255, 2);    // the shadow to the right
  EXPECT_RGBA_NEAR(pixelAt(composited, 35, 50), 255, 255, 255, 255, 0);
  EXPECT_RGBA_NEAR(pixelAt(composited, 50, 65), 255, 255, 255, 255, 0);

  // Drawn: the shadow picture and the layer's own drawing land at the same places.
  const vl::FilterImagePtr drawn = drawnIntoBitmap(*layer, 100, 100, 1);
  ASSERT_TRUE(drawn);
  EXPECT_RGBA_NEAR(pixelAt(drawn, 50, 50), 255, 0, 0, 255, 1);
  EXPECT_RGBA_NEAR(pixelAt(drawn, 65, 50), 0, 0, 0, 255, 2);
  // The drawing has no page beneath it, so places that were white in the composited image are
  // fully transparent here.
  EXPECT_RGBA_NEAR(pixelAt(drawn, 35, 50), 0, 0, 0, 0, 0);
  EXPECT_RGBA_NEAR(pixelAt(drawn, 50, 65), 0, 0, 0, 0, 0);
}

TEST(VL3LayerExportTest, InnerShadowFallsOnTheSameSideInBothRoads) {
  // A square inside the layer rectangle, (35, 35) to (65, 65) on the page;
  // two dots in the corners keep the outline's bounds at the reference square.
  auto layer = colourLayer({30, 30, 40, 40}, Color::rgb(1, 1, 1, 1), {{0, 0, 1, 1}, {127, 127, 1, 1}, {16, 16, 96, 96}});
  VL3StyleUnit2D& style = *layer->styleUnit2D();
  // The square's edges are at 30 + 16 / 128 x 40 = 35 and at 65. The top and bottom points lie 3
  // points inside them, within reach of an offset of 8, while the centre is 15 points from either
  // edge.
  const vl::Point top{50, 62}, bottom{50, 38}, centre{50, 50};
  // First shows that the top point is plain white without the effect, so a dark value later can
  // only come from the inner shadow.
  const vl::FilterImagePtr plain = layer->exportImageWithRect({0, 0, 100, 100}, 1, page(100, 100, 0, 0, 0, 0));
  ASSERT_TRUE(plain);
  EXPECT_RGBA_NEAR(pixelAt(plain, top.x, top.y), 255, 255, 255, 255, 0);

  style.setIsInnerShadow(true);
  VL3InnerShadowUnit& inner = *style.innerShadowUnit();
  inner.setColor(Color::rgb(0, 0, 0, 1));
  inner.setWidth(100);
  inner.setBlur(0);
  inner.setOffset(8);
  inner.setAzimuth(0);  // a vertical offset: the shadowed edge is the top or the bottom one
  const vl::FilterImagePtr composited = layer->exportImageWithRect({0, 0, 100, 100}, 1, page(100, 100, 0, 0, 0, 0));
  const vl::FilterImagePtr drawn = drawnIntoBitmap(*layer, 100, 100, 1);
  ASSERT_TRUE(composited && drawn);
  const int cTop = pixelAt(composited, top.x, top.y).r, cBottom = pixelAt(composited, bottom.x, bottom.y).r;
  const int dTop = pixelAt(drawn, top.x, top.y).r, dBottom = pixelAt(drawn, bottom.x, bottom.y).r;
  // The test does not fix which edge is shadowed, only that exactly one is. The next two checks
  // hold the drawn road to the same choice as the composited one.
  EXPECT_NE(cTop < 128, cBottom < 128) << cTop << " " << cBottom;  // one edge shadowed
  EXPECT_EQ(cTop < 128, dTop < 128) << cTop << " " << dTop;
  EXPECT_EQ(cBottom < 128, dBottom < 128) << cBottom << " " << dBottom;
  EXPECT_RGBA_NEAR(pixelAt(composited, centre.x, centre.y), 255, 255, 255, 255, 1);
  EXPECT_RGBA_NEAR(pixelAt(drawn, centre.x, centre.y), 255, 255, 255, 255, 1);
}

TEST(VL3LayerExportTest, ColouriseChangesTheExportedColour) {
  auto layer = colourLayer({20, 20, 40, 40}, Color::rgb(1, 0, 0, 1));
  const vl::FilterImagePtr B = page(100, 100, 1, 1, 1);
  EXPECT_FALSE(layer->isColorized());
  EXPECT_RGBA_NEAR(pixelAt(layer->exportImageWithRect({0, 0, 100, 100}, 1, B), 40, 40), 255, 0, 0, 255, 1);
  // Brightness alone is enough to make the layer count as colourised. The result must be dark but
  // still opaque, since colourising changes colour and not coverage.
  layer->setColorBrightness(-1);  // all the way dark
  ASSERT_TRUE(layer->isColorized());
  const RGBA dark = pixelAt(layer->exportImageWithRect({0, 0, 100, 100}, 1, B), 40, 40);
  EXPECT_LT(dark.r, 60);
  EXPECT_EQ(dark.a, 255);
}

TEST(VL3LayerExportTest, TotalBoundsOfLayersReachTheirStrokeAndShadow) {
  auto layer = colourLayer({10, 20, 100, 50}, Color::rgb(1, 0, 0, 1));
  EXPECT_EQ(VL3Document::totalBoundsForLayers({layer}, 0), vl::Rect(10, 20, 100, 50));
  layer->styleUnit2D()->strokeUnit()->setStrokeList(
      {vl::Value(VL3StrokeUnit::strokeWithColor(Color::rgb(0, 0, 0, 1), 4))});
  layer->styleUnit2D()->strokeUnit()->setIsStroke(true);
  // The stroke is centred on the outline, so half of its 4 points falls outside. The origin moves
  // by 2 to (8, 18), and each dimension grows by 4 to 104 and 54.
  EXPECT_EQ(VL3Document::totalBoundsForLayers({layer}, 0), vl::Rect(8, 18, 104, 54));
}

// --- the sampled drawing -------------------------------------------------------------

TEST(VL3LayerExportTest, LazySampledDrawingMatchesTheEagerImage) {
  auto layer = textLayer({8, 10, 120, 50});
  VL3StyleUnit2D& style = *layer->styleUnit2D();
  style.strokeUnit()->setStrokeList({vl::Value(VL3StrokeUnit::strokeWithColor(Color::rgb(1, 0, 0, 1), 4))});
  style.strokeUnit()->setIsStroke(true);
  // Scales at which the sample lands on whole pixels of the page.
  for (const double s : {1.0, 1.5, 2.5}) {
    SCOPED_TRACE(s);
    const std::shared_ptr<vl::Image> eager = layer->sampleImageWithScale(s);
    ASSERT_TRUE(eager);
    auto rep = std::dynamic_pointer_cast<vl::BitmapImageRep>(eager->representations().at(0));
    ASSERT_TRUE(rep);
    // The drawing bounds are in the layer's own coordinates. The eager image must be exactly this
    // size times the scale, and the layer's origin is added only to find the sample on the page.
    const vl::Rect D = style.drawingBounds(vl::Rect(0, 0, 120, 50), 23);
    EXPECT_NEAR(eager->size().width, D.width() * s, 1e-9);
    EXPECT_NEAR(eager->size().height, D.height() * s, 1e-9);
    const int w = rep->pixelsWide(), h = rep->pixelsHigh();
    const vl::FilterImagePtr eagerImage =
        vl::FilterImage::imageWithBitmap(rep->bitmapData(), w, h, rep->bytesPerRow());
    // Composited over a clear page, the export holds the lazy drawing moved by (origin + D) x s.
    const vl::FilterImagePtr out = layer->exportImageWithRect({0, 0, 300, 200}, s, page(300 * s, 200 * s, 0, 0, 0, 0));
    ASSERT_TRUE(out);
    const vl::Point at{(8 + D.minX()) * s, (10 + D.minY()) * s};
    // The comparison holds only if the sample starts on a whole pixel. A fractional start would
    // resample the lazy drawing and blur its edges beyond the allowed difference of one level.
    ASSERT_NEAR(at.x, std::round(at.x), 1e-9);
    ASSERT_NEAR(at.y, std::round(at.y), 1e-9);
    // Rendered in small tiles, so that the drawing is asked for region by region.
    vl::FilterContext tiled({.threadCount = 2, .maxTilePixels = 32 * 32, .cacheBytes = 0});
    // Both images go through the same context, so the way they are rendered adds no difference of
    // its own.
    const std::vector<uint8_t> expected = tiled.createRGBA8(eagerImage, vl::Rect(0, 0, w, h));
    const std::vector<uint8_t> actual = tiled.createRGBA8(out, vl::Rect(at.x, at.y, w, h));
    ASSERT_EQ(expected.size(), actual.size());
    int worst = 0;
    size_t inked = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
      worst = std::max(worst, std::abs(int(expected[i]) - int(actual[i])));
      // Every fourth byte is an alpha value. Counting the covered pixels guards against a match
      // between two blank images.
      inked += (i % 4 == 3 && expected[i] > 0) ? 1 : 0;
    }
    EXPECT_LE(worst, 1);
    EXPECT_GT(inked, static_cast<size_t>(w * h / 20));
  }
}

// Each region of the lazy drawing is drawn with that region as the units'
// clip: drawn in small tiles, every look gives the pixels it gives in one.
TEST(VL3LayerExportTest, ALookDrawnRegionByRegionMatchesItDrawnWhole) {
  // Each entry changes only the style of a fresh text layer. An entry that names no tolerance gets
  // 1, and the one with glow and blurred shadow allows 3.
  const struct {
    const char* look;
    std::function<void(VL3StyleUnit2D&)> set;
    // The blurs' tiles meet within a few levels.
    int tolerance = 1;
  } looks[] = {
      {"shading",
       [](VL3StyleUnit2D& style) {
         style.setFillType(VL3FillTypeShading);
         style.shaderUnit()->setPathToShaderFile(VLWorkspace::contentPath() + "/Shaders/Metal/Gold.xml");
       }},
      {"tiled texture",
       [](VL3StyleUnit2D& style) {
         style.setFillType(VL3FillTypeTexture);
         style.textureUnit()->setDataRef(VLWorkspace::contentPath() + "/Textures/Wood/wood_oak.jpg");
         style.textureUnit()->setType(VL3TextureUnit::kTile);
         style.textureUnit()->setTextureScale(0.2);
         style.textureUnit()->setTextureAngle(20);
       }},
      {"stroke, glow and drop shadow",
       [](VL3StyleUnit2D& style) {
         style.strokeUnit()->setStrokeList({vl::Value(VL3StrokeUnit::strokeWithColor(Color::rgb(1, 0, 0, 1), 4))});
         style.strokeUnit()->setIsStroke(true);
         style.setIsGlow(true);
         style.glowUnit()->setWidth(5);
         style.glowUnit()->setBlur(3);
         style.setIsShadow(true);
         style.shadowUnit()->setOffset(6);
         style.shadowUnit()->setBlur(4);
       },
       3},
      {"inner shadow",
       [](VL3StyleUnit2D& style) {
         style.setIsInnerShadow(true);
         style.innerShadowUnit()->setBlur(3);
       }},
  };
  // The largest page is 350 by 200 pixels, so the first context can take it in one tile, while the
  // second needs dozens of tiles of at most 1024 pixels. With no cache, neither keeps results from
  // an earlier render.
  vl::FilterContext whole({.threadCount = 1, .maxTilePixels = 4096 * 4096, .cacheBytes = 0});
  vl::FilterContext tiled({.threadCount = 2, .maxTilePixels = 32 * 32, .cacheBytes = 0});
  for (const auto& look : looks) {
    SCOPED_TRACE(look.look);
    // A new layer for each look keeps the settings of one entry from leaking into the next.
    auto layer = textLayer({8, 10, 120, 50});
    look.set(*layer->styleUnit2D());
    for (const double s : {1.0, 2.5}) {
      SCOPED_TRACE(s);
      const vl::FilterImagePtr out = layer->exportImageWithRect({0, 0, 140, 80}, s, page(140 * s, 80 * s, 1, 1, 1));
      ASSERT_TRUE(out);
      const vl::Rect area(0, 0, 140 * s, 80 * s);
      const std::vector<uint8_t> expected = whole.createRGBA8(out, area);
      const std::vector<uint8_t> actual = tiled.createRGBA8(out, area);
      ASSERT_EQ(expected.size(), actual.size());
      ASSERT_FALSE(expected.empty());
      int worst = 0;
      size_t coloured = 0;
      for (size_t i = 0; i < expected.size(); ++i) {
        worst = std::max(worst, std::abs(int(expected[i]) - int(actual[i])));
        // Counts pixels whose red has dropped below 200 on the white page. At a scale of 1 there
        // are 140 x 80 = 11200 pixels, so more than 560 of them must be coloured.
        coloured += (i % 4 == 0 && expected[i] < 200) ? 1 : 0;
      }
      EXPECT_LE(worst, look.tolerance);
      EXPECT_GT(coloured, expected.size() / 4 / 20) << "the look left the page blank";
    }
  }
}

// Exporting only describes the drawing; pixels are made when a region is rendered. This is what
// keeps high resolutions affordable, and the statistics below measure it.
TEST(VL3LayerExportTest, LargeScaleDrawsOnlyTheRegionAsked) {
  // At 4800 dpi a 100 x 50 layer samples to about 6670 x 3335 pixels.
  auto layer = colourLayer({0, 0, 100, 50}, Color::rgb(0, 1, 0, 1));
  const double s = 4800.0 / 72.0;
  const vl::FilterImagePtr B = page(100 * s, 50 * s, 1, 1, 1);
  const vl::FilterImagePtr out = layer->exportImageWithRect({0, 0, 100 * s, 50 * s}, s, B);
  ASSERT_TRUE(out);
  vl::RenderStatistics statistics;
  const vl::PixelRect region{3000, 1500, 64, 64};
  vl::PixelBuffer pixels = vl::FilterContext::shared().renderToBuffer(out, region, &statistics);
  ASSERT_EQ(pixels.rect(), region);
  // The buffer is addressed in page pixels and not from its own corner, so (3010, 1510) is 10
  // pixels into the region each way.
  const vl::Pixel p = pixels.pixel(3010, 1510);
  EXPECT_NEAR(p.r, 0, 1e-3);
  EXPECT_NEAR(p.g, 1, 1e-3);
  EXPECT_NEAR(p.a, 1, 1e-3);
  // No node made more than a few times the region: the whole sample never exists.
  EXPECT_LT(statistics.pixelsEvaluated, 64 * 64 * 16);
}

// Callers must be ready for null both when the layer has no size and when the scale is 0. The last
// check shows that an ordinary size and scale do give an image.
TEST(VL3LayerExportTest, SampledImageOfAnEmptyDrawingIsNull) {
  auto layer = colourLayer({0, 0, 0, 0}, Color::rgb(0, 1, 0, 1));
  layer->setSize({0, 0});
  EXPECT_EQ(layer->sampleImageWithScale(1), nullptr);
  auto sized = colourLayer({0, 0, 10, 10}, Color::rgb(0, 1, 0, 1));
  EXPECT_EQ(sized->sampleImageWithScale(0), nullptr);
  EXPECT_TRUE(sized->sampleImageWithScale(1));
}

// --- drawing into a context -------------------------------------------------------------

// The page objects of a PDF, uncompressed by qpdf.
std::string qdf(const vl::Data& pdf, const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / "vl3layerexport";
  fs::create_directories(dir);
  const fs::path in = dir / (name + ".pdf"), out = dir / (name + "-qdf.pdf");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // qpdf opens the file.
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(pdf.data()), static_cast<long>(pdf.size()));
  // The QDF form writes the content streams uncompressed, and disabling object streams keeps the
  // dictionaries as plain text. Drawing operators and object types can then be found by a simple
  // text search.
  const int status = vltest::runCommand("qpdf --qdf --object-streams=disable '" + in.string() + "' '" + out.string() + "'");
  EXPECT_TRUE(status == 0 || status == 3) << status;  // 3: warnings
  // If qpdf wrote no file, reading gives an empty string. A search for something that must be
  // absent would pass on that, so a caller should first check that the text is not empty.
  std::ifstream file(out, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

vl::Data drawIntoPDF(VL3Layer& layer) {
  auto context = vl::GraphicsContext::pdfData(vl::Rect(0, 0, 200, 100));
  EXPECT_TRUE(context);
  // An empty result after the failed expectation keeps a missing context from being used.
  if (!context) return {};
  VelloraGraphicsContextAdditions::pushCurrentContext(context.get());
  EXPECT_EQ(layer.exportImageWithRect({0, 0, 200, 100}, 1, nullptr), nullptr);
  VelloraGraphicsContextAdditions::popCurrentContext();
  // The document has to be finished before its data is taken, since a PDF's cross-reference table
  // and trailer come at the end.
  context->finish();
  return context->data();
}

TEST(VL3LayerExportTest, DrawingIntoAPDFKeepsVectors) {
  auto layer = textLayer({20, 20, 150, 50});
  const std::string plain = qdf(drawIntoPDF(*layer), "plain");
  ASSERT_FALSE(plain.empty());
  // With no image object in the file, the text cannot have been turned into a picture. The
  // operators searched for next show how it was drawn instead.
  EXPECT_EQ(plain.find("/Subtype /Image"), std::string::npos);
  EXPECT_NE(plain.find(" c "), std::string::npos);  // curves of the glyph outlines
  EXPECT_NE(plain.find(" W n"), std::string::npos);  // clipped to them
  EXPECT_NE(plain.find(" f\n"), std::string::npos);  // and filled

  // A drop shadow is a picture of its own; the outline stays a vector.
  layer->styleUnit2D()->setIsShadow(true);
  // The second file has its own name, so it does not overwrite the plain one. An image and curves
  // must now appear side by side, which shows that the shadow did not turn the text into pixels.
  const std::string shadowed = qdf(drawIntoPDF(*layer), "shadowed");
  EXPECT_NE(shadowed.find("/Subtype /Image"), std::string::npos);
  EXPECT_NE(shadowed.find(" c "), std::string::npos);
}

// Drawing (no compose image, as PDF and EPS pages do) gives each pass what
// compositing gives it: mode 3 without the glow, mode 4 the glow alone.
TEST(VL3LayerExportTest, DrawnGlowPassesFollowTheDrawingMode) {
  const vl::Point halo{38, 60}, inside{60, 60};
  auto layer = colourLayer({40, 40, 40, 40}, Color::rgb(0, 0, 1, 1));
  setGlow(*layer);
  std::map<int, vl::FilterImagePtr> drawn;
  for (int mode : {0, 3, 4}) {
    layer->setDrawingMode(mode);
    // Each mode gets a fresh bitmap. In a shared one, the glow of an earlier pass would still be
    // there when the next is read.
    auto context = vl::GraphicsContext::bitmap(120, 120, 1.0);
    ASSERT_TRUE(context);
    VelloraGraphicsContextAdditions::pushCurrentContext(context.get());
    EXPECT_EQ(layer->exportImageWithRect({0, 0, 120, 120}, 1, nullptr), nullptr);
    VelloraGraphicsContextAdditions::popCurrentContext();
    drawn[mode] = vl::FilterImage::imageWithQImage(context->image());
    ASSERT_TRUE(drawn[mode]);
  }
  // The halo around the outline: glow in modes 0 and 4 only.
  EXPECT_GT(pixelAt(drawn[0], halo.x, halo.y).a, 40);
  EXPECT_GT(pixelAt(drawn[4], halo.x, halo.y).a, 40);
  // The bitmap starts clear, so an alpha of exactly 0 proves that the pass without glow left this
  // place untouched.
  EXPECT_EQ(pixelAt(drawn[3], halo.x, halo.y).a, 0);
  // The content: blue in modes 0 and 3, absent in mode 4.
  EXPECT_RGBA_NEAR(pixelAt(drawn[3], inside.x, inside.y), 0, 0, 255, 255, 1);
  EXPECT_RGBA_NEAR(pixelAt(drawn[0], inside.x, inside.y), 0, 0, 255, 255, 1);
  EXPECT_LT(pixelAt(drawn[4], inside.x, inside.y).b, 10);
}

TEST(VL3LayerExportTest, DrawingIntoABitmapMatchesCompositing) {
  auto layer = colourLayer({10, 20, 30, 20}, Color::rgb(1, 0, 0, 1));
  layer->setAngle(30);
  // At a scale of 2, the 30 by 20 layer becomes 60 by 40 pixels around (50, 60). Turned by 30
  // degrees it reaches about 46 pixels sideways and 32 up and down, and so stays inside the page.
  const double s = 2;
  auto context = vl::GraphicsContext::bitmap(120, 120, 1.0);
  ASSERT_TRUE(context);
  VelloraGraphicsContextAdditions::pushCurrentContext(context.get());
  EXPECT_EQ(layer->exportImageWithRect({0, 0, 120, 120}, s, nullptr), nullptr);
  VelloraGraphicsContextAdditions::popCurrentContext();
  const vl::FilterImagePtr drawn = vl::FilterImage::imageWithQImage(context->image());
  const vl::FilterImagePtr composited = layer->exportImageWithRect({0, 0, 120, 120}, s, page(120, 120, 0, 0, 0, 0));
  ASSERT_TRUE(drawn && composited);
  const std::vector<uint8_t> a = vl::FilterContext::shared().createRGBA8(drawn, vl::Rect(0, 0, 120, 120));
  const std::vector<uint8_t> b = vl::FilterContext::shared().createRGBA8(composited, vl::Rect(0, 0, 120, 120));
  ASSERT_EQ(a.size(), b.size());
  size_t different = 0, inked = 0;
  // Only alpha is compared, starting at byte 3 and stepping by 4. The limit of 40 levels passes
  // over small antialiasing differences and counts the pixels where the two roads clearly
  // disagree.
  for (size_t i = 3; i < a.size(); i += 4) {
    different += std::abs(int(a[i]) - int(b[i])) > 40 ? 1 : 0;
    inked += a[i] > 128 ? 1 : 0;
  }
  EXPECT_GT(inked, 1500u);    // about 60 x 40 pixels
  EXPECT_LT(different, 150u);  // edge pixels resampled by the turn
}

// --- render lock -------------------------------------------------------------------------

TEST(VL3LayerExportTest, RenderLockSerialisesExportsAndIsRecursive) {
  // Every call must answer the same object, since separate locks would not hold exports back from
  // each other.
  QJLock& lock = VL3Layer::renderLock();
  EXPECT_EQ(&lock, &VL3Layer::renderLock());
  EXPECT_EQ(lock.name(), "renderLock");
  auto layer = colourLayer({0, 0, 20, 20}, Color::rgb(1, 0, 0, 1));
  const vl::FilterImagePtr B = page(50, 50, 1, 1, 1);

  // Held by this thread: an export on the same thread still runs.
  lock.lock();
  EXPECT_TRUE(layer->exportImageWithRect({0, 0, 50, 50}, 1, B));
  // Another thread's export waits until the lock is given back.
  auto other = std::async(std::launch::async, [&] { return layer->exportImageWithRect({0, 0, 50, 50}, 1, B); });
  // This is an expectation and not an assertion, so that the unlock below is reached even on
  // failure. Returning here with the lock held would hang the test: the future of std::async waits
  // for its thread when destroyed, and that thread waits for the lock.
  EXPECT_EQ(other.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  lock.unlock();
  ASSERT_EQ(other.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_TRUE(other.get());
  // The lock is recursive, so each nested lock needs its own unlock. A depth of 0 shows that the
  // exports gave back what they took.
  EXPECT_EQ(lock.depth(), 0);
}

// --- extents -----------------------------------------------------------------------------

TEST(VL3LayerExportTest, ExtentsGrowByStrokeShadowAndGlow) {
  auto layer = textLayer({0, 0, 150, 50});
  VL3StyleUnit2D& style = *layer->styleUnit2D();
  // Without effects, the extent is the bounds of the glyph outlines and not the 150 by 50 layer
  // rectangle. The later steps are measured from this value.
  const vl::Rect outline = layer->dataProvider()->bezierPathForSize({150, 50})->bounds();
  ASSERT_FALSE(outline.isEmpty());
  EXPECT_EQ(layer->extentBound(), outline);

  style.strokeUnit()->setStrokeList({vl::Value(VL3StrokeUnit::strokeWithColor(Color::rgb(1, 0, 0, 1), 4))});
  style.strokeUnit()->setIsStroke(true);
  ASSERT_DOUBLE_EQ(style.strokeUnit()->fullWidth(), 4);
  // Half of the 4-point stroke falls outside the outline, so each side moves out by 2.
  const vl::Rect stroked = outline.insetBy(-2, -2);
  EXPECT_EQ(layer->extentBound(), stroked);
  EXPECT_EQ(layer->extentBoundForFittingToDoc(), stroked);
  EXPECT_EQ(layer->identExtentBoundWithShadowing(true), stroked);

  // Shadow: every side grows by blur + offset; fitting covers the shadow and its mirror image.
  style.setIsShadow(true);
  VL3ShadowUnit& shadow = *style.shadowUnit();
  shadow.setBlur(3);
  shadow.setOffset(5);
  shadow.setAzimuth(0.25);  // to the right
  // Here 3 + 5 = 8 points are added on each side, although the shadow falls only to the right.
  // This extent does not depend on the azimuth.
  const double grow = shadow.blur() + shadow.offset();
  EXPECT_EQ(layer->extentBound(), stroked.insetBy(-grow, -grow));
  // Passing false leaves the shadow out and gives the stroked outline again, even while the shadow
  // is on.
  EXPECT_EQ(layer->extentBound(layer->dataProvider().get(), false, 0), stroked);
  const vl::Rect fit = layer->extentBoundForFittingToDoc();
  // The shadow reaches 5 + 3 = 8 points to the right, and its mirror image the same distance to
  // the left.
  EXPECT_NEAR(fit.minX(), stroked.minX() - shadow.offset() - shadow.blur(), 1e-9);
  EXPECT_NEAR(fit.maxX(), stroked.maxX() + shadow.offset() + shadow.blur(), 1e-9);
  // The mirror image grows the shadowed union once more.
  EXPECT_NEAR(fit.minY(), stroked.minY() - 2 * shadow.blur(), 1e-9);
  // The offset has no vertical part, so only blur counts here: 3 points for the shadow and 3 more
  // for the mirror image, 6 on each side.
  EXPECT_NEAR(fit.maxY(), stroked.maxY() + 2 * shadow.blur(), 1e-9);

  // Glow with the shadow off: united with the glow's own extent.
  style.setIsShadow(false);
  setGlow(*layer);
  // The glow's extent is taken around the stroked outline and not the bare one, so the stroke has
  // to be counted first.
  EXPECT_EQ(layer->extentBound(), stroked.unionWith(style.glowUnit()->extentBound(stroked)));
  EXPECT_GT(layer->extentBound().width(), stroked.width());
  EXPECT_EQ(layer->extentBoundForFittingToDoc(), layer->extentBound());
}

TEST(VL3LayerExportTest, ExtentForResizingTheDocumentIsOnThePage) {
  // A plain outline is stretched to the layer: 80 x 40 at (5, 6).
  auto layer = colourLayer({5, 6, 80, 40}, Color::rgb(1, 0, 0, 1), {{0, 0, 64, 128}});
  // This extent is measured from the layer's own corner, and the next one is placed on the page.
  // The difference is the origin (5, 6).
  EXPECT_EQ(layer->extentBound(), vl::Rect(0, 0, 80, 40));
  EXPECT_EQ(layer->extentBoundForResizingDoc(), vl::Rect(5, 6, 80, 40));
  // Turned by 90 degrees about its centre (45, 26).
  layer->setAngle(90);
  // The quarter turn swaps the half sizes 40 and 20 about the centre: x runs from 45 - 20 to 45 +
  // 20, and y from 26 - 40 to 26 + 40.
  vl::Rect r = layer->extentBoundForResizingDoc();
  EXPECT_NEAR(r.minX(), 25, 1e-6);
  EXPECT_NEAR(r.maxX(), 65, 1e-6);
  EXPECT_NEAR(r.minY(), -14, 1e-6);
  EXPECT_NEAR(r.maxY(), 66, 1e-6);
  // A shadow to the right without blur reaches 10 points further right only.
  layer->styleUnit2D()->setIsShadow(true);
  VL3ShadowUnit& shadow = *layer->styleUnit2D()->shadowUnit();
  shadow.setBlur(0);
  shadow.setOffset(10);
  shadow.setAzimuth(0.25);
  r = layer->extentBoundForResizingDoc();
  EXPECT_NEAR(r.minX(), 25, 1e-6);
  // Only the right side moves, to 75, although the layer is turned by 90 degrees. The shadow's
  // direction belongs to the page and does not turn with the layer.
  EXPECT_NEAR(r.maxX(), 65 + shadow.offset(), 1e-6);
  EXPECT_NEAR(r.minY(), -14, 1e-6);
  EXPECT_NEAR(r.maxY(), 66, 1e-6);
  // A 3D layer: its turned rectangle alone.
  auto threeD = std::make_shared<VL3Layer>();
  threeD->init3D();
  threeD->setBoundsWithoutBinding({5, 6, 80, 40});
  EXPECT_EQ(threeD->extentBoundForResizingDoc(), vl::Rect(5, 6, 80, 40));
}

// --- previews ----------------------------------------------------------------------------

TEST(VL3LayerExportTest, PreviewFitsTheOutlineIntoTwoHundredBySixtyFour) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3TextDataSource::initWithText(vltest::dejaVuText("Wide text", 40)));
  layer->setBoundsWithoutBinding({0, 0, 500, 100});
  const std::shared_ptr<VLBezierPathArray> outlines = layer->dataSource()->bezierPathArray();
  ASSERT_TRUE(outlines);
  const vl::Size E = outlines->bounds().size;
  // The checks below assume that the width sets the scale, so the test stops if the font's metrics
  // give a narrower outline.
  ASSERT_GT(E.width / E.height, 200.0 / 64);  // wider than the preview: fitted by width

  const std::shared_ptr<vl::Image> preview = layer->previewImage();
  ASSERT_TRUE(preview);
  // Each dimension is capped on its own, so the image may have other proportions than the outline.
  // An outline smaller than the cap is not enlarged.
  EXPECT_EQ(preview->size(), vl::Size(std::min(E.width, 200.0), std::min(E.height, 64.0)));
  auto rep = std::dynamic_pointer_cast<vl::BitmapImageRep>(preview->representations().at(0));
  ASSERT_TRUE(rep);
  // The ink spans the full width and the fitted height, centred vertically.
  int top = rep->pixelsHigh(), bottom = -1, left = rep->pixelsWide(), right = -1;
  for (int y = 0; y < rep->pixelsHigh(); ++y)
    for (int x = 0; x < rep->pixelsWide(); ++x) {
      uint8_t p[4];
      rep->getPixel(x, y, p);
      // Faint antialiased pixels are skipped, so that they do not widen the measured ink.
      if (p[3] < 128) continue;
      top = std::min(top, y), bottom = std::max(bottom, y);
      left = std::min(left, x), right = std::max(right, x);
    }
  // For an outline of 400 by 80, the factor would be 0.5 and the ink 40 high, which leaves 12
  // clear rows above and below in an image 64 high.
  const double k = 200 / E.width, inkHeight = E.height * k;
  EXPECT_LE(left, 1);
  EXPECT_GE(right, rep->pixelsWide() - 2);
  EXPECT_NEAR(bottom - top + 1, inkHeight, 2);
  // Both rows are inclusive, hence the added 1: ink in rows 12 to 51 has its centre at 32, half of
  // 64.
  EXPECT_NEAR((top + bottom + 1) / 2.0, rep->pixelsHigh() / 2.0, 1.5);

  // Cached until the source changes.
  EXPECT_EQ(layer->previewImage(), preview);
  layer->dataSource()->setCacheInvalidate();
  // Invalidating the source is enough to make the next call build a new image. The layer's own
  // invalidation, tried next, must do the same with an unchanged source.
  EXPECT_NE(layer->previewImage(), preview);
  const std::shared_ptr<vl::Image> again = layer->previewImage();
  layer->invalidatePreviewImage();
  EXPECT_NE(layer->previewImage(), again);
}

TEST(VL3LayerExportTest, PreviewOfARectangleOutlineIsScaledByPointFour) {
  // An outline 500 x 100: scaled by 0.4 into 200 x 64, centred vertically (rows 12 to 52).
  auto layer = colourLayer({0, 0, 500, 100}, Color::rgb(1, 0, 0, 1));
  // Replaces the square reference outline. The preview is sized by the source's outline, so the
  // layer's bounds of 500 by 100 would not be enough.
  auto array = std::make_shared<VLBezierPathArray>();
  array->addObject(vl::BezierPath::withRect({0, 0, 500, 100}));
  layer->setDataSource(VL3DataSource::initWithBezierPathArray(array));
  const vl::Size E = layer->dataSource()->bezierPathArray()->bounds().size;
  const std::shared_ptr<vl::Image> preview = layer->previewImage();
  ASSERT_TRUE(preview);
  auto rep = std::dynamic_pointer_cast<vl::BitmapImageRep>(preview->representations().at(0));
  ASSERT_TRUE(rep);
  EXPECT_EQ(rep->pixelsWide(), static_cast<int>(std::ceil(std::min(E.width, 200.0))));
  // The smaller ratio wins: 200 / 500 = 0.4 against 64 / 100 = 0.64, so the whole outline fits.
  const double k = std::min(std::min(E.width, 200.0) / E.width, std::min(E.height, 64.0) / E.height);
  if (E == vl::Size(500, 100)) {
    EXPECT_EQ(preview->size(), vl::Size(200, 64));
    EXPECT_DOUBLE_EQ(k, 0.4);
  }
  const int h = rep->pixelsHigh();
  // With a factor of 0.4, the ink is 40 rows high and the margin (64 - 40) / 2 = 12. The rows read
  // are 10 above the ink, 32 in its middle and 53 below it, each far enough from the edge to avoid
  // antialiasing.
  const double ink = E.height * k, margin = (h - ink) / 2;
  uint8_t p[4];
  rep->getPixel(100, static_cast<int>(margin) - 2, p);  // rows from the top
  EXPECT_EQ(p[3], 0);
  rep->getPixel(100, h / 2, p);
  EXPECT_EQ(p[3], 255);
  rep->getPixel(100, static_cast<int>(std::ceil(margin + ink)) + 1, p);
  EXPECT_EQ(p[3], 0);
}

TEST(VL3LayerExportTest, TouchBarImageSizes) {
  // The expected sizes stay within 112 by 42. A wide layer gets the full width with less height, a
  // tall one the full height with less width, and the small square is enlarged to 42 both ways.
  const struct {
    vl::Size layer, expected;
  } cases[] = {
      {{300, 30}, {112, 22}},
      {{50, 100}, {27, 42}},
      {{100, 30}, {112, 42}},
      {{10, 10}, {42, 42}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(vl::stringFromSize(c.layer));
    auto layer = colourLayer({0, 0, c.layer.width, c.layer.height}, Color::rgb(1, 0, 0, 1));
    EXPECT_EQ(layer->touchBarImageSize(), c.expected);
  }
  // A height of 0 would make a width-to-height ratio infinite, so the size is only required to be
  // finite.
  auto flat = colourLayer({0, 0, 100, 0}, Color::rgb(1, 0, 0, 1));
  flat->setSize({100, 0});
  const vl::Size flatSize = flat->touchBarImageSize();
  EXPECT_TRUE(std::isfinite(flatSize.width) && std::isfinite(flatSize.height));
}

TEST(VL3LayerExportTest, TouchBarPreviewLeavesTheLayerAsItWas) {
  auto layer = colourLayer({40, 30, 300, 30}, Color::rgb(1, 0, 0, 1));
  layer->setAngle(20);
  setGlow(*layer);
  layer->styleUnit2D()->setIsShadow(true);
  // Asking for the preview does not make one. It is null until createTouchBarPreviewImage has run.
  EXPECT_EQ(layer->touchBarPreviewImage(), nullptr);

  std::vector<std::string> changes;
  // The preview shows the layer upright while its angle is 20. The observer would record a change
  // of angle announced during the drawing, even one that was put back afterwards.
  vl::Observation angle = layer->observe("angle", [&](const vl::Value&) { changes.push_back("angle"); });
  const std::shared_ptr<vl::Image> image = layer->createTouchBarPreviewImage();
  ASSERT_TRUE(image);
  EXPECT_TRUE(changes.empty());
  EXPECT_DOUBLE_EQ(layer->angle(), 20);
  EXPECT_TRUE(layer->styleUnit2D()->isGlow());
  EXPECT_TRUE(layer->styleUnit2D()->isShadow());
  EXPECT_EQ(image->size(), layer->touchBarImageSize());
  // The created image is kept, and the plain getter now hands out the same one.
  EXPECT_EQ(layer->touchBarPreviewImage(), image);

  auto rep = std::dynamic_pointer_cast<vl::BitmapImageRep>(image->representations().at(0));
  ASSERT_TRUE(rep);
  uint8_t p[4];
  rep->getPixel(2, 2, p);  // the black margin
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[3], 255);
  // The middle of the 112 by 22 image. Red must be strong and green low, since the yellow glow
  // would add green.
  rep->getPixel(56, 11, p);  // the layer, upright and without glow
  EXPECT_GT(p[0], 240);
  EXPECT_LT(p[1], 10);
  rep->getPixel(56, 3, p);  // above the content: no glow there
  EXPECT_LT(p[1], 10);
  EXPECT_LT(p[0], 10);

  // An invalidated style drops the preview.
  layer->styleUnit2D()->setCacheInvalidate();
  // Null here means that a dropped preview is not rebuilt on request, unlike previewImage, which
  // draws a new one.
  EXPECT_EQ(layer->touchBarPreviewImage(), nullptr);
}

// --- drawing layer -------------------------------------------------------------------------

TEST(VL3LayerExportTest, DrawingLayerDoesNotAnimateItsKeys) {
  auto layer = colourLayer({10, 10, 40, 40}, Color::rgb(1, 0, 0, 1));
  auto parent = vl::CompositorLayer::layer();
  // The parent gets a real frame and stays alive through the shared pointer, while the layer is
  // given only a plain pointer to it.
  parent->setFrame({0, 0, 200, 200});
  const std::shared_ptr<vl::CompositorLayer> made = layer->makeCALayer({0, 0, 1, 1}, parent.get(), 3);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->superlayer(), parent);
  const vl::Dictionary actions = made->actions();
  for (const char* key : {"position", "bounds", "actions", "onOrderIn", "contents", "transform", "filters", "hidden",
                          "opacity", "hueAngle", "colorSaturation", "colorBrightness"}) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(actions.contains(key));
    // As in Core Animation, a null entry turns off the implicit animation for its key, while a
    // missing entry would leave the default running. The key's presence is therefore asserted
    // first.
    EXPECT_TRUE(actions.at(key).isNull());
  }
}

}  // namespace
