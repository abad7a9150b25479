#include "Platform/Compositor/CompositorRenderer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Compositor/CompositorTransaction.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/BezierPath.h"
#include "Platform/ImageFilter/FilterContext.h"
#include "Platform/Compositor/CompositorTestSupport.h"

using namespace vl;
using cmptest::pixel;
using cmptest::RGBA;
using cmptest::solid;

namespace {

const RGBAColor kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1}, kWhite{1, 1, 1, 1};

CompositorLayerPtr page(double w, double h) {
  auto root = CompositorLayer::layer();
  root->setBounds(Rect(0, 0, w, h));
  root->setAnchorPoint({0, 0});
  return root;
}

// A 300 x 200 glass above everything that blurs and dims what lies beneath,
// through a mask that is opaque everywhere but over a "page" in the middle
// (100, 50, 100, 100), or clear everywhere when not drawn.
CompositorLayerPtr dimmingGlass(double radius, bool maskDrawn) {
  auto glass = solid(0, 0, 300, 200, {0, 0, 0, 0});
  glass->setZPosition(100);
  FilterPtr blur = Filter::withName("CIGaussianBlur");
  blur->setInput("inputRadius", Value(radius));
  FilterPtr white = Filter::withName("CIWhitePointAdjust");
  white->setInput("inputColor", Value(FilterColor::make(0.5, 0.5, 0.5, 0.5)));
  glass->setBackgroundFilters({blur, white});
  auto mask = solid(0, 0, 300, 200, {0, 0, 0, 0});
  if (maskDrawn)
    mask->setDrawCallback([](GraphicsContext& ctx) {
      ctx.setFillColor({1, 1, 1, 1});
      ctx.fillRect(Rect(0, 0, 300, 200));
      ctx.clearRect(Rect(100, 50, 100, 100));
    });
  glass->setMask(mask);
  return glass;
}

}  // namespace

// Two overlapping layers; the pixel where they overlap is computed by hand.
TEST(CompositorRendererTest, StackingAndBlendingGiveHandComputedPixels) {
  struct Case {
    const char* what;
    RGBAColor bottom, top;
    double bottomZ, topZ;  // "top" is added second
    double topOpacity;
    const char* blend;
    RGBA expected;
  } cases[] = {
      {"later sublayer above at equal z", kRed, kBlue, 0, 0, 1, "", {0, 0, 255, 255}},
      {"lower z below whatever the order", kRed, kBlue, 2, 1, 1, "", {255, 0, 0, 255}},
      {"translucent colour over opaque", kRed, {0, 0, 1, 0.5}, 0, 0, 1, "", {128, 0, 128, 255}},
      {"layer opacity", kRed, kBlue, 0, 0, 0.25, "", {191, 0, 64, 255}},
      {"multiply blend", {1, 1, 0, 1}, {0, 1, 1, 1}, 0, 0, 1, "CIMultiplyBlendMode", {0, 255, 0, 255}},
      {"screen blend", kRed, kGreen, 0, 0, 1, "CIScreenBlendMode", {255, 255, 0, 255}},
      {"unknown blend name is source over", kRed, kGreen, 0, 0, 1, "Default", {0, 255, 0, 255}},
      {"translucent over nothing", {0, 0, 0, 0}, {0, 1, 0, 0.5}, 0, 0, 1, "", {0, 128, 0, 128}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto root = page(40, 30);
    auto a = solid(0, 0, 20, 20, c.bottom);
    auto b = solid(10, 5, 20, 20, c.top);
    a->setZPosition(c.bottomZ);
    b->setZPosition(c.topZ);
    b->setOpacity(c.topOpacity);
    b->setCompositingFilterName(c.blend);
    root->addSublayer(a);
    root->addSublayer(b);
    CompositorImage img = CompositorRenderer::renderLayerTree(root);
    ASSERT_EQ(img.width, 40);
    ASSERT_EQ(img.height, 30);
    EXPECT_EQ(pixel(img, 15, 10), c.expected);
    // Outside the overlap each layer shows alone, and outside both nothing.
    EXPECT_EQ(pixel(img, 35, 28), (RGBA{0, 0, 0, 0}));
  }
}

// Every compositing filter, put down by the renderer, gives the pixel the
// filter itself makes of the same two colours: where the layer's drawing
// lies over a backdrop, over nothing, and where the layer is transparent,
// for a layer on whole pixels (with and without opacity) and a rotated one.
TEST(CompositorRendererTest, CompositingFiltersMatchTheFilterPixelForPixel) {
  const std::vector<std::string> names = Filter::filterNamesInCategory(FilterCategory::kCompositeOperation);
  ASSERT_GE(names.size(), 20u);
  const RGBAColor back{0.2, 0.6, 1, 1};
  // Exact in 8 bits, so the layer's drawn raster holds these values.
  const RGBAColor front{1, 0.4, 0, 1};
  auto expected = [&](const std::string& name, const RGBAColor& top, double topAlpha, const RGBAColor& under) {
    FilterPtr f = Filter::withName(name);
    const Rect unit(0, 0, 1, 1);
    f->setInputImage(FilterImage::imageWithColor(top.red, top.green, top.blue, topAlpha)->imageByCroppingToRect(unit));
    f->setInput("inputBackgroundImage",
                Value(FilterImage::imageWithColor(under.red, under.green, under.blue, under.alpha)
                          ->imageByCroppingToRect(unit)));
    FilterContext context(FilterContextOptions{1, int64_t(4096) * 4096, 0});
    const std::vector<uint8_t> px = context.createRGBA8(f->outputImage(), unit);
    return RGBA{px[0], px[1], px[2], px[3]};
  };
  struct Placement {
    const char* what;
    double opacity;
    double degrees;
  } placements[] = {{"whole pixels", 1, 0}, {"whole pixels at opacity 0.5", 0.5, 0}, {"turned", 1, 90}};
  for (const auto& name : names) {
    for (const auto& pl : placements) {
      SCOPED_TRACE(name + ", " + pl.what);
      auto root = page(80, 40);
      // The backdrop: x 0 to 35 and 45 to 80, nothing between.
      root->addSublayer(solid(0, 0, 35, 40, back));
      root->addSublayer(solid(45, 0, 35, 40, back));
      // 30 x 20 about (40, 20); its left half drawn, its right half transparent.
      auto top = CompositorLayer::layer();
      top->setBounds(Rect(0, 0, 30, 20));
      top->setPosition({40, 20});
      top->setTransform(AffineTransform::rotationByDegrees(pl.degrees));
      top->setOpacity(pl.opacity);
      top->setDrawCallback([front](GraphicsContext& ctx) {
        ctx.setFillColor(front);
        ctx.fillRect(Rect(0, 0, 15, 20));
      });
      top->setCompositingFilterName(name);
      root->addSublayer(top);
      CompositorRenderer r(root);
      r.render();
      const RGBAColor none{0, 0, 0, 0};
      const RGBA drawnOverBackdrop = expected(name, front, pl.opacity, back);
      const RGBA drawnOverNothing = expected(name, front, pl.opacity, none);
      const RGBA clearOverBackdrop = expected(name, none, 0, back);
      const RGBA clearOverNothing = expected(name, none, 0, none);
      if (pl.degrees == 0) {
        // Drawn at x 25 to 40, y 10 to 30; transparent at x 40 to 55.
        EXPECT_EQ(pixel(r.image(), 30, 20), drawnOverBackdrop);
        EXPECT_EQ(pixel(r.image(), 37, 12), drawnOverNothing);
        EXPECT_EQ(pixel(r.image(), 50, 27), clearOverBackdrop);
        EXPECT_EQ(pixel(r.image(), 42, 15), clearOverNothing);
      } else {
        // A quarter turn about (40, 20): drawn at x 30 to 50, y 5 to 20; transparent above.
        EXPECT_EQ(pixel(r.image(), 32, 12), drawnOverBackdrop);
        EXPECT_EQ(pixel(r.image(), 47, 8), drawnOverBackdrop);
        EXPECT_EQ(pixel(r.image(), 40, 12), drawnOverNothing);
        EXPECT_EQ(pixel(r.image(), 32, 28), clearOverBackdrop);
        EXPECT_EQ(pixel(r.image(), 40, 28), clearOverNothing);
      }
      // A move redraws the damage to what a fresh render gives.
      top->setPosition({43, 22});
      r.render();
      EXPECT_EQ(r.image().pixels, CompositorRenderer::renderLayerTree(root).pixels);
    }
  }
}

TEST(CompositorRendererTest, HiddenLayersAndTheirSublayersAreNotDrawn) {
  auto root = page(30, 30);
  auto parent = solid(0, 0, 20, 20, kRed);
  auto child = solid(5, 5, 5, 5, kBlue);
  parent->addSublayer(child);
  root->addSublayer(parent);
  CompositorRenderer r(root);
  ASSERT_TRUE(r.render());
  EXPECT_EQ(pixel(r.image(), 7, 7), (RGBA{0, 0, 255, 255}));

  child->setHidden(true);
  r.render();
  EXPECT_EQ(pixel(r.image(), 7, 7), (RGBA{255, 0, 0, 255}));

  child->setHidden(false);
  parent->setHidden(true);
  r.render();
  EXPECT_EQ(pixel(r.image(), 7, 7), (RGBA{0, 0, 0, 0}));
  EXPECT_EQ(pixel(r.image(), 2, 2), (RGBA{0, 0, 0, 0}));
  EXPECT_EQ(r.image().pixels, CompositorRenderer::renderLayerTree(root).pixels);
}

TEST(CompositorRendererTest, ShadowFollowsOffsetAndRadius) {
  // A white square (20 x 20 at 40, 40) with a black shadow moved by (10, -10).
  auto make = [](double radius) {
    auto root = page(100, 100);
    auto l = solid(40, 40, 20, 20, kWhite);
    l->setShadowColor(RGBAColor{0, 0, 0, 1});
    l->setShadowOpacity(1);
    l->setShadowOffset({10, -10});
    l->setShadowRadius(radius);
    root->addSublayer(l);
    return CompositorRenderer::renderLayerTree(root);
  };
  CompositorImage sharp = make(0);
  EXPECT_EQ(pixel(sharp, 65, 35), (RGBA{0, 0, 0, 255}));      // shadow only
  EXPECT_EQ(pixel(sharp, 45, 45), (RGBA{255, 255, 255, 255}));  // layer above its shadow
  EXPECT_EQ(pixel(sharp, 70, 35), (RGBA{0, 0, 0, 0}));         // just past the shadow's right edge
  EXPECT_EQ(pixel(sharp, 45, 29), (RGBA{0, 0, 0, 0}));         // just below it

  // Radius 4: a Gaussian of standard deviation 2 across the shadow's edges.
  CompositorImage soft = make(4);
  auto coverage = [](double d) { return 0.5 * std::erfc(d / (2.0 * std::sqrt(2.0))); };  // d outside the edge
  // Pixel (70, 40): centre 0.5 outside the right edge, far inside vertically.
  EXPECT_NEAR(pixel(soft, 70, 40)[3], 255 * coverage(0.5), 8);
  EXPECT_NEAR(pixel(soft, 67, 40)[3], 255 * coverage(-2.5), 8);
  EXPECT_EQ(pixel(soft, 78, 40)[3], 0);  // beyond the blur's reach
  EXPECT_GT(pixel(soft, 75, 40)[3], 0);
  EXPECT_EQ(pixel(soft, 45, 45), (RGBA{255, 255, 255, 255}));
}

TEST(CompositorRendererTest, FilterInputsSetByKeyPathChangeTheOutput) {
  auto root = page(60, 20);
  auto l = solid(20, 0, 20, 20, kRed);
  FilterPtr blur = Filter::withName("CIGaussianBlur");
  ASSERT_TRUE(blur);
  blur->setName("blur");
  blur->setInput("inputRadius", Value(0.0));
  l->setFilters({blur});
  // The layer keeps a copy: changing the original does nothing.
  blur->setInput("inputRadius", Value(8.0));
  root->addSublayer(l);

  CompositorRenderer r(root);
  r.render();
  EXPECT_EQ(pixel(r.image(), 19, 10), (RGBA{0, 0, 0, 0}));
  EXPECT_EQ(pixel(r.image(), 20, 10), (RGBA{255, 0, 0, 255}));

  l->setValueForKeyPath(Value(2.0), "filters.blur.inputRadius");
  EXPECT_DOUBLE_EQ(l->valueForKeyPath("filters.blur.inputRadius").doubleValue(), 2.0);
  CompositorRenderStatistics stats;
  r.render(&stats);
  EXPECT_GT(pixel(r.image(), 19, 10)[3], 40);
  EXPECT_LT(pixel(r.image(), 20, 10)[3], 230);
  EXPECT_GT(stats.rastersRendered, 0);
  EXPECT_EQ(r.image().pixels, CompositorRenderer::renderLayerTree(root).pixels);

  LogCapture log;
  EXPECT_FALSE(l->setFilterInput("nothing", "inputRadius", Value(1.0)));
  l->setValueForKeyPath(Value(1.0), "filters.blur");
  EXPECT_EQ(log.lines().size(), 2u);
  EXPECT_TRUE(l->valueForKeyPath("filters.nothing.inputRadius").isNull());
}

TEST(CompositorRendererTest, TransactionsCommitTheirChangesTogether) {
  auto root = page(50, 50);
  auto l = solid(0, 0, 10, 10, kRed);
  root->addSublayer(l);
  CompositorRenderer r(root);
  r.render();
  const auto before = r.image().pixels;
  int commits = 0;
  uint64_t token = CompositorTransaction::addCommitObserver([&] { ++commits; });

  int completions = 0;
  CompositorTransaction::begin();
  CompositorTransaction::setDisableActions(true);
  EXPECT_TRUE(CompositorTransaction::disableActions());
  l->setPosition({30, 30});
  CompositorTransaction::begin();
  CompositorTransaction::setCompletionBlock([&] { completions += commits; });
  l->setBackgroundColor(kBlue);
  CompositorTransaction::commit();  // inner: nothing is committed yet
  EXPECT_EQ(completions, 0);
  EXPECT_EQ(l->position(), (Point{30, 30}));  // the model value reads back at once
  CompositorRenderStatistics stats;
  r.render(&stats);
  EXPECT_EQ(stats.pixelsDrawn, 0);
  EXPECT_EQ(r.image().pixels, before);
  EXPECT_EQ(commits, 0);
  CompositorTransaction::commit();
  EXPECT_EQ(commits, 1);
  EXPECT_EQ(completions, 1);  // ran once, after the outermost commit
  EXPECT_EQ(CompositorTransaction::depth(), 0);

  r.render(&stats);
  EXPECT_EQ(pixel(r.image(), 5, 5), (RGBA{0, 0, 0, 0}));
  EXPECT_EQ(pixel(r.image(), 35, 35), (RGBA{0, 0, 255, 255}));

  // Outside a transaction each change commits by itself.
  l->setOpacity(0.5);
  EXPECT_EQ(commits, 2);
  CompositorTransaction::removeCommitObserver(token);

  LogCapture log;
  CompositorTransaction::commit();
  EXPECT_TRUE(log.contains("commit without begin"));
}

TEST(CompositorRendererTest, DamageOnlyRedrawMatchesFullRedrawWithFewerPixels) {
  auto root = page(200, 150);
  root->setBackgroundColor(kWhite);
  std::vector<CompositorLayerPtr> layers;
  for (int i = 0; i < 6; ++i) {
    auto l = solid(10 + i * 28, 20 + (i % 3) * 30, 40, 35, RGBAColor{0.2 * i, 0.5, 1 - 0.15 * i, 0.8});
    layers.push_back(l);
    root->addSublayer(l);
  }
  layers[1]->setShadowOpacity(0.7);
  layers[1]->setShadowRadius(6);
  FilterPtr blur = Filter::withName("CIGaussianBlur");
  blur->setName("blur");
  blur->setInput("inputRadius", Value(3.0));
  layers[2]->setFilters({blur});
  layers[3]->setCompositingFilterName("CIMultiplyBlendMode");
  layers[4]->setTransform(AffineTransform::rotationByDegrees(30));
  layers[5]->setOpacity(0.6);

  CompositorRenderer r(root);
  CompositorRenderStatistics stats;
  r.render(&stats);
  EXPECT_TRUE(stats.fullRedraw);
  EXPECT_EQ(stats.pixelsDrawn, 200 * 150);

  r.render(&stats);
  EXPECT_EQ(stats.pixelsDrawn, 0);  // nothing changed

  struct Move {
    size_t layer;
    Point to;
  } moves[] = {{0, {15, 23}}, {1, {60, 90}}, {2, {100, 10}}, {3, {5, 100}}, {4, {120, 60}}, {5, {150, 100}}};
  for (const auto& m : moves) {
    SCOPED_TRACE(m.layer);
    const Rect oldFrame = layers[m.layer]->frame();
    layers[m.layer]->setPosition(m.to);
    r.render(&stats);
    EXPECT_FALSE(stats.fullRedraw);
    EXPECT_GT(stats.pixelsDrawn, 0);
    EXPECT_LT(stats.pixelsDrawn, 200 * 150 / 3);
    // At least the old and the new frame are redrawn.
    const Rect newFrame = layers[m.layer]->frame();
    const double frames = oldFrame.size.width * oldFrame.size.height + newFrame.size.width * newFrame.size.height -
                          oldFrame.intersection(newFrame).size.width * oldFrame.intersection(newFrame).size.height;
    EXPECT_GE(double(stats.pixelsDrawn), frames);
    EXPECT_EQ(stats.rastersRendered, 0);  // a move reuses the layer's raster
    EXPECT_EQ(r.image().pixels, CompositorRenderer::renderLayerTree(root).pixels);
  }

  // A plain layer moved by a few pixels redraws exactly its old and new frame.
  const Rect f0 = layers[0]->frame();
  layers[0]->setPosition({f0.origin.x + 7, f0.origin.y + 3});
  r.render(&stats);
  const int64_t unionArea = 2 * 40 * 35 - 33 * 32;
  EXPECT_EQ(stats.pixelsDrawn, unionArea);
  EXPECT_EQ(r.image().pixels, CompositorRenderer::renderLayerTree(root).pixels);

  // Restacking, removing and changing a filter input: still equal to a full render.
  layers[2]->setZPosition(10);
  r.render(&stats);
  EXPECT_EQ(r.image().pixels, CompositorRenderer::renderLayerTree(root).pixels);
  layers[3]->removeFromSuperlayer();
  r.render(&stats);
  EXPECT_LT(stats.pixelsDrawn, 200 * 150 / 3);
  EXPECT_EQ(r.image().pixels, CompositorRenderer::renderLayerTree(root).pixels);
  layers[2]->setValueForKeyPath(Value(6.0), "filters.blur.inputRadius");
  r.render(&stats);
  EXPECT_EQ(stats.rastersRendered, 1);
  EXPECT_EQ(r.image().pixels, CompositorRenderer::renderLayerTree(root).pixels);
}

// Where a point of a nested layer lands in the root, and where the renderer puts it.
TEST(CompositorRendererTest, NestedTransformsAndAnchorPointsPlaceLayers) {
  struct Case {
    const char* what;
    Point parentPosition, parentAnchor;
    AffineTransform parentTransform;
    Point childPosition, childAnchor;
    Rect childBounds;
    AffineTransform childTransform;
    Point local, expected;
  } cases[] = {
      {"plain offsets", {10, 20}, {0, 0}, {}, {5, 5}, {0, 0}, Rect(0, 0, 10, 10), {}, {1, 1}, {16, 26}},
      {"centre anchor", {50, 50}, {0.5, 0.5}, {}, {20, 20}, {0.5, 0.5}, Rect(0, 0, 10, 10), {}, {0, 0}, {45, 45}},
      {"bounds origin shifts the content", {0, 0}, {0, 0}, {}, {10, 10}, {0, 0}, Rect(5, 5, 10, 10), {}, {5, 5},
       {10, 10}},
      {"quarter turn about the anchor", {0, 0}, {0, 0}, {}, {30, 30}, {0.5, 0.5}, Rect(0, 0, 20, 10),
       AffineTransform::rotationByDegrees(90), {20, 5}, {30, 40}},
      {"scaled parent", {10, 10}, {0, 0}, AffineTransform::scaling(2, 2), {5, 0}, {0, 0}, Rect(0, 0, 4, 4), {},
       {1, 1}, {22, 12}},
      {"turned parent, moved child", {40, 40}, {0, 0}, AffineTransform::rotationByDegrees(180), {10, 0}, {0, 0},
       Rect(0, 0, 4, 4), {}, {1, 1}, {29, 39}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto root = page(100, 100);
    auto parent = CompositorLayer::layer();
    parent->setBounds(Rect(0, 0, 40, 40));
    parent->setAnchorPoint(c.parentAnchor);
    parent->setPosition(c.parentPosition);
    parent->setTransform(c.parentTransform);
    auto child = CompositorLayer::layer();
    child->setBounds(c.childBounds);
    child->setAnchorPoint(c.childAnchor);
    child->setPosition(c.childPosition);
    child->setTransform(c.childTransform);
    child->setBackgroundColor(kBlue);
    parent->addSublayer(child);
    root->addSublayer(parent);
    Point p = child->convertPointToLayer(c.local, root.get());
    EXPECT_NEAR(p.x, c.expected.x, 1e-9);
    EXPECT_NEAR(p.y, c.expected.y, 1e-9);
    Point back = root->convertPointToLayer(p, child.get());
    EXPECT_NEAR(back.x, c.local.x, 1e-9);
    EXPECT_NEAR(back.y, c.local.y, 1e-9);
    // The rendered layer covers exactly its frame in the root.
    Rect box = child->convertRectToLayer(child->bounds(), root.get());
    CompositorImage img = CompositorRenderer::renderLayerTree(root);
    EXPECT_EQ(pixel(img, int(box.minX() + 0.5), int(box.minY() + 0.5)), (RGBA{0, 0, 255, 255}));
    EXPECT_EQ(pixel(img, int(box.maxX() - 0.5), int(box.maxY() - 0.5)), (RGBA{0, 0, 255, 255}));
    EXPECT_EQ(pixel(img, int(box.maxX() + 0.5), int(box.minY() + 0.5)), (RGBA{0, 0, 0, 0}));
    EXPECT_EQ(pixel(img, int(box.minX() - 0.5), int(box.maxY() - 0.5)), (RGBA{0, 0, 0, 0}));
  }
}

TEST(CompositorRendererTest, FlippedGeometryMeasuresSublayersFromTheTop) {
  auto root = page(40, 40);
  auto flipped = solid(0, 0, 40, 40, {0, 0, 0, 0});
  flipped->setGeometryFlipped(true);
  auto child = solid(0, 0, 10, 5, kRed);  // at the top-left corner of its flipped superlayer
  flipped->addSublayer(child);
  root->addSublayer(flipped);
  CompositorImage img = CompositorRenderer::renderLayerTree(root);
  EXPECT_EQ(pixel(img, 2, 38), (RGBA{255, 0, 0, 255}));
  EXPECT_EQ(pixel(img, 2, 33), (RGBA{0, 0, 0, 0}));
  EXPECT_EQ(pixel(img, 2, 2), (RGBA{0, 0, 0, 0}));
  EXPECT_EQ(child->frame(), Rect(0, 0, 10, 5));
}

TEST(CompositorRendererTest, DrawCallbacksMakeContentsAtTheContentsScale) {
  auto root = page(20, 20);
  auto l = solid(0, 0, 20, 20, {0, 0, 0, 0});
  l->setContentsScale(2);
  int draws = 0;
  l->setDrawCallback([&](GraphicsContext& ctx) {
    ++draws;
    ctx.setFillColor({0, 1, 0, 1});
    ctx.fillRect(Rect(0, 0, 10, 10));  // the lower-left quarter of the layer
  });
  root->addSublayer(l);
  EXPECT_TRUE(l->needsDisplay());
  CompositorRenderer r(root, 2);
  r.render();
  EXPECT_EQ(draws, 1);
  EXPECT_FALSE(l->needsDisplay());
  ASSERT_EQ(r.width(), 40);
  EXPECT_EQ(pixel(r.image(), 0, 0), (RGBA{0, 255, 0, 255}));
  EXPECT_EQ(pixel(r.image(), 19, 19), (RGBA{0, 255, 0, 255}));
  EXPECT_EQ(pixel(r.image(), 20, 19), (RGBA{0, 0, 0, 0}));
  EXPECT_EQ(pixel(r.image(), 19, 20), (RGBA{0, 0, 0, 0}));
  ASSERT_TRUE(l->contents());
  EXPECT_EQ(l->contents()->extent(), Rect(0, 0, 40, 40));

  r.render();
  EXPECT_EQ(draws, 1);  // drawn again only when asked
  l->setNeedsDisplay();
  CompositorRenderStatistics stats;
  r.render(&stats);
  EXPECT_EQ(draws, 2);
  EXPECT_EQ(stats.pixelsDrawn, 40 * 40);
}

// Contents of exactly as many pixels as the bounds cover at the render scale
// (up to the rounding of bounds in units times the scale) are put down pixel
// for pixel, not resampled; contents of another size are stretched.
TEST(CompositorRendererTest, ContentsOfTheBoundsPixelSizeAreCopiedNotResampled) {
  struct Case {
    double scale;
    int width, height;  // contents pixels; the bounds are these over the scale
    int drawnWidth, drawnHeight;
    int64_t resampled;
  };
  // 29 / 1.1 * 1.1 and 23 / 1.3 * 1.3 miss 29 and 23 by a rounding step.
  const Case cases[] = {{1.1, 29, 41, 29, 41, 0},
                        {1.3, 23, 27, 23, 27, 0},
                        {0.7, 12, 24, 12, 24, 0},
                        {2, 30, 20, 30, 20, 0},
                        {1.1, 29, 41, 15, 21, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", " << c.drawnWidth << " x " << c.drawnHeight
                                    << " pixels on " << c.width << " x " << c.height);
    auto root = page(60, 60);
    auto l = solid(0, 0, c.width / c.scale, c.height / c.scale, {0, 0, 0, 0});
    // A checkerboard of single pixels: any resampling blurs it.
    std::vector<uint8_t> px(size_t(c.drawnWidth) * size_t(c.drawnHeight) * 4, 0);
    for (int y = 0; y < c.drawnHeight; ++y)
      for (int x = 0; x < c.drawnWidth; ++x)
        if ((x + y) % 2 == 0) std::fill_n(px.begin() + (ptrdiff_t(y) * c.drawnWidth + x) * 4, 4, uint8_t(255));
    l->setContentsPixels(px.data(), c.drawnWidth, c.drawnHeight, size_t(c.drawnWidth) * 4);
    root->addSublayer(l);
    CompositorRenderer r(root, c.scale);
    CompositorRenderStatistics stats;
    r.render(&stats);
    EXPECT_EQ(stats.contentsResampled, c.resampled);
    if (c.resampled) continue;
    // The contents' top row is the image's row height - 1 (y up).
    for (const auto& [x, y] : {std::pair{0, 0}, {1, 0}, {c.width - 1, c.height - 1}, {c.width - 2, c.height - 1}}) {
      const int alpha = (x + y) % 2 == 0 ? 255 : 0;
      EXPECT_EQ(pixel(r.image(), x, c.height - 1 - y), (RGBA{alpha, alpha, alpha, alpha})) << x << ", " << y;
    }
    EXPECT_EQ(pixel(r.image(), c.width, c.height - 1)[3], 0);
  }
}

TEST(CompositorRendererTest, DelegateDisplaysAndSiblingsShareContents) {
  struct Delegate : CompositorLayerDelegate {
    bool displayLayer(CompositorLayer& layer) override {
      const uint8_t px[4] = {0, 0, 255, 255};
      layer.setContentsPixels(px, 1, 1, 4);
      return true;
    }
  };
  auto d = std::make_shared<Delegate>();
  auto root = page(30, 10);
  auto a = solid(0, 0, 10, 10, {0, 0, 0, 0});
  a->setDelegate(d);
  a->setNeedsDisplay();
  auto b = solid(20, 0, 10, 10, {0, 0, 0, 0});
  root->addSublayer(a);
  root->addSublayer(b);
  CompositorRenderer r(root);
  r.render();
  EXPECT_EQ(pixel(r.image(), 5, 5), (RGBA{0, 0, 255, 255}));  // one pixel stretched over the bounds
  b->setContents(a->contents());
  r.render();
  EXPECT_EQ(pixel(r.image(), 25, 5), (RGBA{0, 0, 255, 255}));
  EXPECT_EQ(a->delegate(), d);

  // A sibling that copies the contents of a layer drawn in the same render,
  // asking again while they are missing, shows them after one render.
  struct Follower : CompositorLayerDelegate {
    CompositorLayerPtr source;
    int calls = 0;
    bool displayLayer(CompositorLayer& layer) override {
      ++calls;
      if (!source->contents())
        layer.setNeedsDisplay();
      else
        layer.setContents(source->contents());
      return true;
    }
  };
  auto root2 = page(30, 10);
  auto follower = solid(20, 0, 10, 10, {0, 0, 0, 0});
  auto source = solid(0, 0, 10, 10, {0, 0, 0, 0});
  auto f = std::make_shared<Follower>();
  f->source = source;
  follower->setDelegate(f);
  follower->setNeedsDisplay();
  source->setDelegate(d);
  source->setNeedsDisplay();
  root2->addSublayer(source);
  root2->addSublayer(follower);
  CompositorImage img = CompositorRenderer::renderLayerTree(root2);
  EXPECT_EQ(pixel(img, 25, 5), (RGBA{0, 0, 255, 255}));
  EXPECT_FALSE(follower->needsDisplay());
  EXPECT_EQ(f->calls, 2);  // asked first, before the source had contents
}

TEST(CompositorRendererTest, MasksAndBoundsClipTheLayer) {
  auto root = page(40, 40);
  auto clip = solid(0, 0, 20, 20, {0, 0, 0, 0});
  clip->setMasksToBounds(true);
  clip->addSublayer(solid(10, 10, 20, 20, kRed));
  root->addSublayer(clip);
  auto masked = solid(20, 20, 20, 20, kBlue);
  auto mask = solid(0, 0, 10, 20, {0, 0, 0, 0.5});  // the left half at half strength
  masked->setMask(mask);
  root->addSublayer(masked);
  CompositorRenderer r(root);
  r.render();
  EXPECT_EQ(pixel(r.image(), 15, 15), (RGBA{255, 0, 0, 255}));
  EXPECT_EQ(pixel(r.image(), 22, 15), (RGBA{0, 0, 0, 0}));  // cut off by the bounds
  EXPECT_EQ(pixel(r.image(), 25, 25), (RGBA{0, 0, 128, 128}));
  EXPECT_EQ(pixel(r.image(), 35, 25), (RGBA{0, 0, 0, 0}));
  mask->setBackgroundColor(kWhite);
  r.render();
  EXPECT_EQ(pixel(r.image(), 25, 25), (RGBA{0, 0, 255, 255}));
}

TEST(CompositorRendererTest, BackgroundFiltersChangeWhatLiesBeneath) {
  auto make = [](const char* filter, bool masked) {
    auto root = page(60, 20);
    root->addSublayer(solid(0, 0, 30, 20, kRed));
    root->addSublayer(solid(30, 0, 30, 20, kBlue));
    auto glass = solid(10, 0, 40, 20, {0, 0, 0, 0});
    FilterPtr f = Filter::withName(filter);
    f->setName("f");
    if (std::string(filter) == "CIGaussianBlur") f->setInput("inputRadius", Value(3.0));
    glass->setBackgroundFilters({f});
    if (masked) glass->setMask(solid(0, 0, 10, 20, kWhite));  // the glass's left quarter
    root->addSublayer(glass);
    return std::make_pair(root, glass);
  };
  {
    auto [root, glass] = make("CIColorInvert", false);
    CompositorImage img = CompositorRenderer::renderLayerTree(root);
    EXPECT_EQ(pixel(img, 5, 10), (RGBA{255, 0, 0, 255}));     // outside the glass
    EXPECT_EQ(pixel(img, 15, 10), (RGBA{0, 255, 255, 255}));   // red inverted
    EXPECT_EQ(pixel(img, 45, 10), (RGBA{255, 255, 0, 255}));   // blue inverted
    EXPECT_EQ(pixel(img, 55, 10), (RGBA{0, 0, 255, 255}));
    EXPECT_EQ(glass->backgroundFilters().size(), 1u);
  }
  {
    auto [root, glass] = make("CIColorInvert", true);
    CompositorImage img = CompositorRenderer::renderLayerTree(root);
    EXPECT_EQ(pixel(img, 15, 10), (RGBA{0, 255, 255, 255}));  // inside the mask
    EXPECT_EQ(pixel(img, 25, 10), (RGBA{255, 0, 0, 255}));    // glass, but outside its mask
  }
  {
    auto [root, glass] = make("CIGaussianBlur", false);
    CompositorRenderer r(root);
    r.render();
    RGBA edge = pixel(r.image(), 30, 10);
    EXPECT_GT(edge[0], 40);
    EXPECT_GT(edge[2], 100);
    EXPECT_EQ(pixel(r.image(), 15, 10), (RGBA{255, 0, 0, 255}));  // far from the edge
    // The blur reads past the glass's sides: x = 10 mixes nothing new, it is all red there.
    EXPECT_EQ(pixel(r.image(), 10, 10), (RGBA{255, 0, 0, 255}));
    glass->setValueForKeyPath(Value(0.0), "backgroundFilters.f.inputRadius");
    EXPECT_DOUBLE_EQ(glass->valueForKeyPath("backgroundFilters.f.inputRadius").doubleValue(), 0.0);
    r.render();
    EXPECT_EQ(pixel(r.image(), 30, 10), (RGBA{0, 0, 255, 255}));
  }
}

TEST(CompositorRendererTest, MovesBeneathAFilteredBackdropRedrawOnlyAroundThem) {
  // The engine's large-radius blur keeps running sums along whole rows, so a
  // pixel far from a change can differ from a fresh render by one level; the
  // small-radius blur is exact.
  struct Case {
    double radius;
    int tolerance;
  } cases[] = {{2.0, 0}, {5.0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radius);
    auto root = page(300, 200);
    root->setBackgroundColor(kWhite);
    auto mover = solid(20, 20, 30, 30, kRed);
    root->addSublayer(mover);
    root->addSublayer(solid(200, 120, 40, 40, kGreen));
    root->addSublayer(dimmingGlass(c.radius, true));

    CompositorRenderer r(root);
    CompositorRenderStatistics stats;
    r.render(&stats);
    EXPECT_EQ(pixel(r.image(), 150, 100), (RGBA{255, 255, 255, 255}));  // the page shows through unfiltered
    EXPECT_TRUE(cmptest::near(pixel(r.image(), 280, 20), RGBA{128, 128, 128, 255}, 1));  // dimmed around it
    for (Point to : {Point{60, 30}, Point{120, 80}, Point{250, 10}}) {
      mover->setPosition(to);
      r.render(&stats);
      EXPECT_GT(stats.pixelsDrawn, 2 * 30 * 30);
      EXPECT_LT(stats.pixelsDrawn, 300 * 200 / 4);
      const auto full = CompositorRenderer::renderLayerTree(root).pixels;
      ASSERT_EQ(full.size(), r.image().pixels.size());
      int worst = 0;
      for (size_t i = 0; i < full.size(); ++i) worst = std::max(worst, std::abs(int(full[i]) - int(r.image().pixels[i])));
      EXPECT_LE(worst, c.tolerance);
    }
  }
}

// A filtered backdrop changes nothing where its mask is clear, so a move
// under the clear part redraws only the old and the new frame, and a move
// under the rest redraws what the filter's reach touches; every redraw
// equals a fresh render.
TEST(CompositorRendererTest, BackdropsAreFilteredOnlyWhereTheirMaskHasAlpha) {
  struct Case {
    const char* what;
    bool maskDrawn;   // false: the mask is clear everywhere
    Point from, to;   // the mover's places
    bool onlyFrames;  // the damage is the two frames alone
  } cases[] = {
      {"under the mask's hole", true, {140, 75}, {143, 77}, true},
      {"under the dimmed part", true, {20, 20}, {23, 22}, false},
      {"under a mask that is clear everywhere", false, {20, 20}, {23, 22}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto root = page(300, 200);
    root->setBackgroundColor(kWhite);
    auto mover = solid(c.from.x, c.from.y, 30, 30, kRed);
    root->addSublayer(mover);
    root->addSublayer(dimmingGlass(2.0, c.maskDrawn));

    CompositorRenderer r(root);
    CompositorRenderStatistics stats;
    r.render(&stats);
    const RGBA shown = c.maskDrawn && !c.onlyFrames ? RGBA{128, 0, 0, 255} : RGBA{255, 0, 0, 255};
    EXPECT_TRUE(cmptest::near(pixel(r.image(), int(c.from.x) + 15, int(c.from.y) + 15), shown, 1));
    mover->setPosition(c.to);
    r.render(&stats);
    const int64_t frames = 2 * 30 * 30 - (30 - int64_t(c.to.x - c.from.x)) * (30 - int64_t(c.to.y - c.from.y));
    if (c.onlyFrames)
      EXPECT_EQ(stats.pixelsDrawn, frames);
    else
      EXPECT_GT(stats.pixelsDrawn, frames);
    EXPECT_EQ(r.image().pixels, CompositorRenderer::renderLayerTree(root).pixels);
  }
}

namespace {

TEST(CompositorRendererTest, MarkingALayerForDisplayIsReportedOnceAndNotFromARender) {
  auto root = page(50, 50);
  auto l = solid(0, 0, 10, 10, kRed);
  root->addSublayer(l);
  CompositorRenderer r(root);
  r.render();
  int requests = 0;
  const uint64_t token = CompositorTransaction::addDisplayObserver([&] { ++requests; });
  l->setNeedsDisplay();
  l->setNeedsDisplay();  // still waiting: nothing new to report
  EXPECT_EQ(requests, 1);
  r.render();
  EXPECT_FALSE(l->needsDisplay());
  l->setNeedsDisplay();
  EXPECT_EQ(requests, 2);
  // A layer whose drawing marks another is drawn by the next render, unreported.
  auto other = solid(20, 20, 10, 10, kBlue);
  root->addSublayer(other);
  r.render();
  l->setDrawCallback([&](GraphicsContext&) { other->setNeedsDisplay(); });
  l->setNeedsDisplay();
  const int beforeRender = requests;
  r.render();
  EXPECT_EQ(requests, beforeRender);
  CompositorTransaction::removeDisplayObserver(token);
  r.render();
  l->setNeedsDisplay();
  EXPECT_EQ(requests, beforeRender);
}

}  // namespace

namespace {

// A w x h layer at (x, y) whose contents are one colour, drawn by its callback.
CompositorLayerPtr drawn(double x, double y, double w, double h, RGBAColor color) {
  auto l = solid(x, y, w, h, {0, 0, 0, 0});
  l->setDrawCallback([w, h, color](GraphicsContext& ctx) {
    ctx.setFillColor(color);
    ctx.fillRect(Rect(0, 0, w, h));
  });
  return l;
}

}  // namespace

// A layer moved between whole pixels is put down from its raster moved by the
// fraction: its edges cover their pixels by the area the layer covers, and a
// move reuses the layer's raster.
TEST(CompositorRendererTest, LayersBetweenWholePixelsCoverTheirEdgePixelsByArea) {
  auto root = page(60, 60);
  auto l = drawn(20.25, 30.5, 10, 10, kRed);
  root->addSublayer(l);
  CompositorRenderer r(root);
  CompositorRenderStatistics stats;
  r.render(&stats);
  EXPECT_EQ(stats.layersResampled, 0);
  struct Case {
    int x, y, alpha;
  };
  // Columns 20 and 30 are covered by 3/4 and 1/4, rows 30 and 40 by 1/2.
  const Case cases[] = {{20, 35, 191}, {25, 35, 255}, {30, 35, 64}, {19, 35, 0}, {31, 35, 0},
                        {25, 30, 128}, {25, 40, 128}, {20, 30, 96}, {30, 40, 32}};
  auto check = [&](int shift) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "pixel " << c.x + shift << ", " << c.y);
      const RGBA p = pixel(r.image(), c.x + shift, c.y);
      EXPECT_NEAR(p[3], c.alpha, 1);
      EXPECT_NEAR(p[0], c.alpha, 1);
    }
  };
  check(0);

  // A move by whole pixels keeps the raster; one by a new fraction makes it
  // again (one copy of its pixels is kept).
  l->setPosition({22.25, 30.5});
  r.render(&stats);
  EXPECT_EQ(stats.rastersRendered, 0);
  check(2);
  l->setPosition({22.5, 30.5});
  r.render(&stats);
  EXPECT_EQ(stats.rastersRendered, 1);
  EXPECT_NEAR(pixel(r.image(), 22, 35)[3], 128, 1);
  EXPECT_NEAR(pixel(r.image(), 32, 35)[3], 128, 1);
  EXPECT_EQ(r.image().pixels, CompositorRenderer::renderLayerTree(root).pixels);

  // Back on whole pixels: a copy again.
  l->setPosition({22, 30});
  r.render(&stats);
  EXPECT_EQ(r.image().pixels, CompositorRenderer::renderLayerTree(root).pixels);
  EXPECT_EQ(pixel(r.image(), 22, 35)[3], 255);
  EXPECT_EQ(pixel(r.image(), 21, 35)[3], 0);
  // A turned layer is still resampled.
  l->setTransform(AffineTransform::rotationByDegrees(10));
  r.render(&stats);
  EXPECT_GT(stats.layersResampled, 0);
}

// A thousand layers under a memory limit a third of what their rasters need:
// the rasters held never exceed it, and every render gives the picture of a
// renderer without a limit, also after an edit and a move.
TEST(CompositorRendererTest, RastersStayWithinTheMemoryLimitAndDrawTheSame) {
  auto root = page(420, 270);
  root->setBackgroundColor(kWhite);
  std::vector<CompositorLayerPtr> layers;
  for (int i = 0; i < 1000; ++i) {
    auto l = drawn(10.0 * (i % 40), 10.0 * (i / 40), 20, 20,
                   RGBAColor{(i % 7) / 6.0, (i % 5) / 4.0, (i % 3) / 2.0, 0.5 + (i % 2) * 0.5});
    layers.push_back(l);
    root->addSublayer(l);
  }
  const int64_t all = 1000 * 20 * 20 * 16;
  CompositorRenderer limited(root), free(root);
  limited.setRasterMemoryLimit(all / 3);
  limited.setTileSize(32);
  free.setRasterMemoryLimit(2 * all);
  auto renderBoth = [&](const char* what) {
    SCOPED_TRACE(what);
    CompositorRenderStatistics stats;
    EXPECT_TRUE(limited.render(&stats));
    EXPECT_TRUE(free.render());
    EXPECT_LE(stats.peakRasterBytes, all / 3);
    EXPECT_LE(limited.rasterBytes(), all / 3);
    EXPECT_TRUE(limited.image().pixels == free.image().pixels);
    return stats;
  };
  const CompositorRenderStatistics first = renderBoth("the first draw");
  EXPECT_GT(first.rastersReleased, 0);
  EXPECT_GT(first.peakRasterBytes, all / 6);
  EXPECT_GT(free.rasterBytes(), all / 2);

  layers[500]->setNeedsDisplay();
  renderBoth("a layer drawn anew");
  layers[20]->setPosition({300, 200});
  renderBoth("a layer moved");
  layers[999]->setOpacity(0.3);
  renderBoth("a layer faded");
  limited.setNeedsFullRedraw();
  free.setNeedsFullRedraw();
  renderBoth("a full redraw");
}

// Contents given as pixels are composited only where they are not clear
// (stretched or not, whatever the blend that keeps the backdrop there), and
// look the same as the same pixels given as an image.
TEST(CompositorRendererTest, ClearPartsOfContentsPixelsAreNotComposited) {
  // Top row first: a clear W x H picture with one block, the pixel right of
  // it colour at alpha 0 (which screen adds).
  auto picture = [](int w, int h, int bx, int by, int bw, int bh) {
    std::vector<uint8_t> px(size_t(w) * h * 4, 0);
    for (int y = by; y < by + bh; ++y)
      for (int x = bx; x < bx + bw; ++x) {
        uint8_t* p = &px[(size_t(y) * w + x) * 4];
        p[0] = 200, p[1] = uint8_t(40 + x % 50), p[2] = 10, p[3] = 220;
      }
    px[(size_t(by) * w + bx + bw) * 4 + 1] = 90;
    return px;
  };
  struct Case {
    const char* what;
    int w, h;           // the contents' pixel size, stretched over 200 x 120
    const char* blend;  // the layer's compositing filter ("" none)
    bool filtered;      // a filter on the layer
    bool onlyBlocks;    // a change redraws about the blocks alone
  } cases[] = {
      {"the layer's size", 200, 120, "", false, true},
      {"stretched twice", 100, 60, "", false, true},
      {"stretched by a few pixels", 193, 114, "", false, true},
      {"shrunk to half", 400, 240, "", false, true},
      {"screen blend", 100, 60, "CIScreenBlendMode", false, true},
      {"a blend that clears the backdrop", 100, 60, "CISourceInCompositing", false, false},
      {"a filter", 100, 60, "", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto build = [&](CompositorLayerPtr& layer) {
      auto root = page(200, 120);
      root->addSublayer(solid(0, 0, 200, 120, RGBAColor{0.3, 0.5, 0.7, 0.9}));
      layer = CompositorLayer::layer();
      layer->setAnchorPoint({0, 0});
      layer->setBounds(Rect(0, 0, 200, 120));
      if (*c.blend) layer->setCompositingFilterName(c.blend);
      if (c.filtered) {
        FilterPtr white = Filter::withName("CIWhitePointAdjust");
        white->setInput("inputColor", Value(FilterColor::make(0.8, 0.9, 1, 1)));
        layer->setFilters({white});
      }
      root->addSublayer(layer);
      return root;
    };
    CompositorLayerPtr live, reference;
    auto root = build(live);
    auto referenceRoot = build(reference);
    // Blocks at the corner (touching two edges), then in the middle.
    const int bw = c.w / 5, bh = c.h / 6;
    const std::vector<uint8_t> first = picture(c.w, c.h, 0, 0, bw, bh);
    const std::vector<uint8_t> second = picture(c.w, c.h, c.w / 2, c.h / 2, bw, bh);
    CompositorRenderer r(root);
    CompositorRenderStatistics stats;
    live->setContentsPixels(first.data(), c.w, c.h, size_t(c.w) * 4);
    r.render(&stats);
    live->setContentsPixels(second.data(), c.w, c.h, size_t(c.w) * 4);
    r.render(&stats);
    reference->setContents(FilterImage::imageWithBitmap(second.data(), c.w, c.h, size_t(c.w) * 4,
                                                        BitmapFormat::RGBA8Premultiplied));
    EXPECT_EQ(r.image().pixels, CompositorRenderer::renderLayerTree(referenceRoot).pixels);
    // Each block covers a thirtieth of the layer.
    if (c.onlyBlocks)
      EXPECT_LT(stats.pixelsDrawn, 200 * 120 / 8);
    else
      EXPECT_EQ(stats.pixelsDrawn, 200 * 120);
  }
}

TEST(CompositorRendererTest, ContentsPixelsNoteTheBoxOfTheirNonZeroBytes) {
  struct Case {
    const char* what;
    std::vector<std::array<int, 3>> set;  // x, y from the top, byte index in the pixel
    Rect box;                             // y up, in a 6 x 4 image
  } cases[] = {
      {"all clear", {}, Rect()},
      {"one alpha byte", {{2, 1, 3}}, Rect(2, 2, 1, 1)},
      {"colour at alpha 0", {{0, 3, 0}}, Rect(0, 0, 1, 1)},
      {"two corners", {{0, 0, 3}, {5, 3, 2}}, Rect(0, 0, 6, 4)},
      {"a row apart", {{4, 0, 1}, {1, 2, 3}}, Rect(1, 1, 4, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Rows of 7 pixels, of which the last lies outside the picture.
    std::vector<uint8_t> px(7 * 4 * 4, 0);
    for (const auto& [x, y, byte] : c.set) px[size_t(y) * 28 + size_t(x) * 4 + size_t(byte)] = 1;
    px[6 * 4 + 3] = 255;  // beyond the width: not counted
    EXPECT_EQ(CompositorLayer::nonZeroBox(px.data(), 6, 4, 28), c.box);
    auto layer = CompositorLayer::layer();
    EXPECT_FALSE(layer->contentsCoverage());
    layer->setContentsPixels(px.data(), 6, 4, 28);
    ASSERT_TRUE(layer->contentsCoverage());
    EXPECT_EQ(*layer->contentsCoverage(), c.box);
    layer->setContents(FilterImage::imageWithColor(1, 0, 0, 1));
    EXPECT_FALSE(layer->contentsCoverage());
  }
}

namespace {

// The most any channel of two images of one size differs by (256 for images of other sizes).
int largestDifference(const CompositorImage& a, const CompositorImage& b) {
  if (a.width != b.width || a.height != b.height) return 256;
  int worst = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) worst = std::max(worst, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
  return worst;
}

// A layer drawing a disc of the colour into its bounds, with a soft shadow.
CompositorLayerPtr castingShadow(double w, double h, RGBAColor color) {
  auto l = solid(30, 40, w, h, {0, 0, 0, 0});
  l->setDrawCallback([w, h, color](GraphicsContext& ctx) {
    ctx.setFillColor(color);
    ctx.fill(BezierPath::withOvalInRect(Rect(2, 2, w - 4, h - 4)));
  });
  l->setShadowColor(RGBAColor{0, 0, 0.5, 1});
  l->setShadowOpacity(0.8);
  l->setShadowRadius(6);
  return l;
}

}  // namespace

// A shadow moved again and again is put down from the blur it had: every
// picture equals a fresh render of the same tree, also after whatever casts
// or colours the shadow changes once the shadow was moved.
TEST(CompositorRendererTest, AMovedShadowKeepsItsBlurOnlyWhileWhatCastsItStays) {
  struct Case {
    const char* what;
    std::function<void(CompositorLayer&)> edit;
  };
  const Case cases[] = {
      {"only moved", [](CompositorLayer&) {}},
      {"contents redrawn",
       [](CompositorLayer& l) {
         l.setDrawCallback([](GraphicsContext& ctx) {
           ctx.setFillColor(kGreen);
           ctx.fillRect(Rect(10, 4, 12, 30));
         });
         l.setNeedsDisplay();
       }},
      {"contents set", [](CompositorLayer& l) {
         const std::vector<uint8_t> px(40 * 40 * 4, 255);
         l.setContentsPixels(px.data(), 40, 40, 40 * 4);
       }},
      {"radius", [](CompositorLayer& l) { l.setShadowRadius(2); }},
      {"colour", [](CompositorLayer& l) { l.setShadowColor(RGBAColor{0.9, 0.1, 0, 1}); }},
      {"opacity", [](CompositorLayer& l) { l.setShadowOpacity(0.3); }},
      {"bounds", [](CompositorLayer& l) { l.setBounds(Rect(0, 0, 30, 50)); }},
      {"scale", [](CompositorLayer&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto root = page(140, 140);
    auto l = castingShadow(40, 40, kRed);
    root->addSublayer(l);
    CompositorRenderer r(root);
    for (const Size offset : {Size{3, -2}, Size{5, -4}, Size{7.5, -6.25}}) {
      l->setShadowOffset(offset);
      ASSERT_TRUE(r.render());
      EXPECT_LE(largestDifference(r.image(), CompositorRenderer::renderLayerTree(root)), 1);
    }
    c.edit(*l);
    if (std::string(c.what) == "scale") r.setScale(2);
    ASSERT_TRUE(r.render());
    EXPECT_LE(largestDifference(r.image(), CompositorRenderer::renderLayerTree(root, r.scale())), 1);
    // Moved once more after the change.
    l->setShadowOffset({-4, 3});
    ASSERT_TRUE(r.render());
    EXPECT_LE(largestDifference(r.image(), CompositorRenderer::renderLayerTree(root, r.scale())), 1);
  }
}
