/*
 * Exercises the layer model directly, and renders small trees where a rule shows in pixels. Layers
 * are changed through typed setters, keys and key paths, then read back through getters,
 * observers, captured log lines or the rendered image. Rendering ties the parts together: it runs
 * the delegate's pending layout and drawing, and picks up filter inputs once their transaction has
 * committed. The last test shares one layer between two threads, so it relies on transactions for
 * consistency and on joining the worker before the final check.
 */
#include "Platform/Compositor/CompositorLayer.h"

#include <gtest/gtest.h>

#include <thread>

#include "Platform/Compositor/CompositorRenderer.h"
#include "Platform/Compositor/CompositorTransaction.h"
#include "Platform/Compositor/CompositorTestSupport.h"
#include "Platform/Foundation/Log.h"

using namespace vl;
using cmptest::pixel;
using cmptest::RGBA;
using cmptest::solid;

TEST(CompositorLayerTest, PropertiesAreKeyValueCodedAndObservable) {
  auto l = CompositorLayer::layer();
  std::vector<Value> seen;
  Observation o = l->observe("position", [&](const Value& v) { seen.push_back(v); });
  l->setPosition({3, 4});
  l->setPosition({3, 4});  // unchanged: no notification
  l->setValueForKey(Value(Point{5, 6}), "position");
  // An assert, because seen[1] is read next. The two entries are {3, 4} from the setter and {5, 6}
  // from the keyed write, so both routes notify.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].pointValue(), (Point{5, 6}));

  l->setValueForKey(Value(2.5), "zPosition");
  l->setValueForKey(Value(true), "hidden");
  l->setValueForKey(Value(0.25), "shadowOpacity");
  l->setValueForKey(Value(Size{1, -2}), "shadowOffset");
  l->setValueForKey(Value(std::make_shared<ColorObject>(Color::rgb(1, 0.5, 0, 1))), "shadowColor");
  // A plain string is accepted for this key and reads back as a filter object registered under
  // that name.
  l->setValueForKey(Value("CIScreenBlendMode"), "compositingFilter");
  EXPECT_EQ(l->zPosition(), 2.5);
  EXPECT_TRUE(l->isHidden());
  EXPECT_EQ(l->valueForKey("shadowOpacity").doubleValue(), 0.25);
  EXPECT_EQ(l->shadowOffset(), (Size{1, -2}));
  EXPECT_EQ(l->shadowColor(), (RGBAColor{1, 0.5, 0, 1}));
  ASSERT_TRUE(l->compositingFilter());
  EXPECT_EQ(l->compositingFilter()->registeredName(), "CIScreenBlendMode");
  EXPECT_TRUE(l->valueForKey("noSuchKey").isNull());

  FilterPtr f = Filter::withName("CIColorInvert");
  f->setName("invert");
  l->setValueForKey(Value(Array{Value(f)}), "filters");
  ASSERT_EQ(l->valueForKey("filters").arrayValue().size(), 1u);
  EXPECT_TRUE(l->filterNamed("invert"));
  EXPECT_NE(l->filterNamed("invert"), f);  // a copy
}

TEST(CompositorLayerTest, FrameFollowsBoundsPositionAnchorAndTransform) {
  auto l = CompositorLayer::layer();
  l->setFrame(Rect(10, 20, 40, 30));
  // Position is origin plus anchor times size: 10 + 0.5 * 40 = 30 and 20 + 0.5 * 30 = 35.
  EXPECT_EQ(l->position(), (Point{30, 35}));  // the default anchor is the centre
  EXPECT_EQ(l->bounds(), Rect(0, 0, 40, 30));
  EXPECT_EQ(l->frame(), Rect(10, 20, 40, 30));
  // Changing the anchor leaves the position at (30, 35), so the frame moves instead and now starts
  // there.
  l->setAnchorPoint({0, 0});
  EXPECT_EQ(l->frame(), Rect(30, 35, 40, 30));
  l->setTransform(AffineTransform::rotationByDegrees(90));
  // A quarter turn sends (x, y) to (-y, x), so the 40 x 30 box spans x -30 to 0 and y 0 to 40
  // about (30, 35). The tolerance absorbs rounding in the rotation.
  Rect f = l->frame();
  EXPECT_NEAR(f.origin.x, 0, 1e-9);
  EXPECT_NEAR(f.origin.y, 35, 1e-9);
  EXPECT_NEAR(f.size.width, 30, 1e-9);
  EXPECT_NEAR(f.size.height, 40, 1e-9);
}

TEST(CompositorLayerTest, SublayerTreeKeepsOneSuperlayerAndDrawsInZOrder) {
  auto a = CompositorLayer::layer(), b = CompositorLayer::layer();
  auto c1 = CompositorLayer::layer(), c2 = CompositorLayer::layer(), c3 = CompositorLayer::layer();
  a->addSublayer(c1);
  a->addSublayer(c2);
  a->insertSublayer(c3, 0);
  EXPECT_EQ(a->sublayers(), (std::vector<CompositorLayerPtr>{c3, c1, c2}));
  c3->setZPosition(1);
  // c3 comes first in the sublayer list but draws last because of its z of 1; c1 and c2 tie at 0
  // and keep their list order.
  EXPECT_EQ(a->sublayersInDrawingOrder(), (std::vector<CompositorLayerPtr>{c1, c2, c3}));

  b->addSublayer(c1);  // moves it
  EXPECT_EQ(c1->superlayer(), b);
  EXPECT_EQ(a->sublayers(), (std::vector<CompositorLayerPtr>{c3, c2}));
  c2->removeFromSuperlayer();
  EXPECT_FALSE(c2->superlayer());
  EXPECT_EQ(a->sublayers(), (std::vector<CompositorLayerPtr>{c3}));

  // Capture starts here so that the count covers just the three refused calls, one line each,
  // which must also leave the tree as it was.
  LogCapture log;
  c3->addSublayer(a);  // would make a cycle
  a->addSublayer(a);
  c3->setMask(c3);
  EXPECT_EQ(log.lines().size(), 3u);
  EXPECT_EQ(a->superlayer(), nullptr);
  EXPECT_TRUE(c3->sublayers().empty());
  EXPECT_FALSE(c3->mask());
}

TEST(CompositorLayerTest, BadValuesAreRefusedWithALogLine) {
  auto l = solid(0, 0, 10, 10, {1, 0, 0, 1});
  const uint8_t px[4] = {255, 0, 0, 255};
  // Valid contents go in first, so the null call below is seen to clear them.
  l->setContentsPixels(px, 1, 1, 4);
  ASSERT_TRUE(l->contents());
  LogCapture log;
  l->setContentsPixels(nullptr, 4, 4, 16);
  EXPECT_FALSE(l->contents());
  // Two RGBA pixels need 8 bytes a row, but the stride given is 4.
  l->setContentsPixels(px, 2, 1, 4);  // rows too short
  l->setContentsScale(0);
  l->setContentsScale(std::nan(""));
  EXPECT_EQ(l->contentsScale(), 1);
  // Null pixels, short rows, zero scale and NaN scale make four lines. The count is taken before
  // the opacity calls, which clamp to 0..1 instead of refusing.
  EXPECT_EQ(log.lines().size(), 4u);
  l->setOpacity(3);
  EXPECT_EQ(l->opacity(), 1);
  l->setOpacity(-1);
  EXPECT_EQ(l->opacity(), 0);
  // A huge layer that needs pixels of its own is not drawn, and says so; a
  // huge plain colour needs none and is drawn.
  auto root = solid(0, 0, 10, 10, {0, 0, 0, 0});
  auto big = solid(0, 0, 1e6, 1e6, {0, 0, 1, 1});
  big->setShadowOpacity(1);
  root->addSublayer(big);
  // Drops the four earlier lines so that the search below sees what the render logged.
  log.clear();
  CompositorImage img = CompositorRenderer::renderLayerTree(root);
  EXPECT_EQ(pixel(img, 5, 5), (RGBA{0, 0, 0, 0}));
  EXPECT_TRUE(log.contains("not drawn"));
  big->setShadowOpacity(0);
  img = CompositorRenderer::renderLayerTree(root);
  EXPECT_EQ(pixel(img, 5, 5), (RGBA{0, 0, 255, 255}));
}

TEST(CompositorLayerTest, BoundsChangesAskForDisplayAndLayout) {
  struct Delegate : CompositorLayerDelegate {
    int layouts = 0, draws = 0;
    void layoutSublayersOfLayer(CompositorLayer&) override { ++layouts; }
    void drawLayer(CompositorLayer&, GraphicsContext& ctx) override {
      ++draws;
      ctx.setFillColor({1, 0, 0, 1});
      ctx.fillRect(Rect(0, 0, 100, 100));
    }
  };
  auto d = std::make_shared<Delegate>();
  auto root = solid(0, 0, 30, 30, {0, 0, 0, 0});
  auto l = solid(0, 0, 10, 10, {0, 0, 0, 0});
  l->setDelegate(d);
  l->setNeedsDisplayOnBoundsChange(true);
  root->addSublayer(l);
  CompositorRenderer r(root);
  r.render();
  EXPECT_EQ(d->draws, 0);  // nothing asked for display yet
  // A baseline, since the first render may already have run layout.
  const int layouts = d->layouts;
  l->setBounds(Rect(0, 0, 20, 20));
  EXPECT_TRUE(l->needsDisplay());
  EXPECT_TRUE(l->needsLayout());
  r.render();
  EXPECT_EQ(d->draws, 1);
  EXPECT_EQ(d->layouts, layouts + 1);
  // (19, 19) lies outside the old 10 x 10 bounds, so red here shows the drawing was remade at the
  // new size.
  EXPECT_EQ(pixel(r.image(), 19, 19), (RGBA{255, 0, 0, 255}));
  l->setBounds(Rect(5, 5, 20, 20));  // same size: no new drawing
  EXPECT_FALSE(l->needsDisplay());
}

// A background thread changes a filter input inside its own transaction
// while the main thread keeps rendering.
TEST(CompositorLayerTest, BackgroundTransactionsCommitWhileRendering) {
  auto root = solid(0, 0, 64, 64, {0, 0, 0, 0});
  auto l = solid(16, 16, 32, 32, {1, 1, 1, 1});
  FilterPtr f = Filter::withName("CIColorMatrix");
  ASSERT_TRUE(f);
  // The key paths below find the filter by this name. It is set before setFilters because the
  // layer keeps its own copy.
  f->setName("matrix");
  l->setFilters({f});
  root->addSublayer(l);
  CompositorRenderer r(root);
  r.render();
  EXPECT_EQ(pixel(r.image(), 30, 30), (RGBA{255, 255, 255, 255}));

  std::thread worker([&] {
    for (int i = 0; i <= 20; ++i) {
      // Each pass commits when the scope closes, publishing both inputs at once. Depth is 1 here
      // while the main thread reads 0, so nesting is counted per thread.
      CompositorTransaction::Scope scope;
      EXPECT_EQ(CompositorTransaction::depth(), 1);
      EXPECT_TRUE(CompositorTransaction::disableActions());
      // Red is scaled by i / 20: the first commit takes it to 0 and the last restores it to 1.
      l->setValueForKeyPath(Value(FilterVector::make({i / 20.0, 0, 0, 0})), "filters.matrix.inputRVector");
      l->setValueForKeyPath(Value(FilterVector::make({0, 0, 0, 0})), "filters.matrix.inputGVector");
    }
  });
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(CompositorTransaction::depth(), 0);
    r.render();
    // Both inputs of one transaction arrive together: green is gone whenever red was changed.
    RGBA p = pixel(r.image(), 30, 30);
    // Full red occurs both before the first commit, with green present, and after the last, with
    // green gone, so it tells nothing about green and is skipped.
    if (p[0] != 255) {
      EXPECT_EQ(p[1], 0);
    }
  }
  // Joining first guarantees that the i = 20 commit is in the final render: red back at full,
  // green zero, blue untouched.
  worker.join();
  r.render();
  EXPECT_EQ(pixel(r.image(), 30, 30), (RGBA{255, 0, 255, 255}));
  // The picture built up over many partial redraws must equal one rendered from scratch.
  EXPECT_EQ(r.image().pixels, CompositorRenderer::renderLayerTree(root).pixels);
}
