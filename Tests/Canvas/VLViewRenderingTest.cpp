#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

#include "Canvas/CanvasFixture.h"
#include "Platform/Foundation/UndoManager.h"
#include "VLPreferencesController.h"

namespace {

QRgb pixelAt(const VLView& view, const QImage& image, vl::Point p) {
  return image.pixel(view.convertPointToView(p).toPoint());
}

// Moving one layer re-renders only around its old and new place, at any
// zoom and device-pixel ratio.
TEST(VLViewRenderingTest, MovingALayerRedrawsOnlyTheDamage) {
  VLPreferencesController::setBackground("WhiteColor");
  struct Case {
    double zoom, pixelRatio;
  } cases[] = {{1, 1}, {2, 1}, {0.5, 1}, {1, 2}, {2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " ratio " << c.pixelRatio);
    vltest::CanvasFixture f({2000, 1500}, QSize(800, 600));
    std::vector<std::shared_ptr<VL3Layer>> layers;
    for (int i = 0; i < 20; ++i)
      layers.push_back(f.addShape({60.0 + 90 * (i % 8), 60.0 + 120 * (i / 8), 70, 50},
                                  vl::Color::rgb(0.1 + 0.04 * i, 0.3, 0.8 - 0.03 * i, 1), 41, vltest::allEffects));
    f.view->drawingLayersCheck();
    f.show();
    f.view->setCurrentScale(c.zoom);
    f.view->setDevicePixelScaleOverride(c.pixelRatio);
    f.scroll->horizontalScrollBar()->setValue(0);
    f.scroll->verticalScrollBar()->setValue(f.scroll->verticalScrollBar()->maximum());
    f.picture();
    const vl::Rect visible = f.view->visibleRect();
    // The moved layer and a distant one lie in the visible part at every zoom.
    const auto& mover = layers[0];
    const auto& distant = layers[2];
    ASSERT_TRUE(visible.insetBy(20, 20).intersection(mover->bounds().insetBy(-10, -10)) == mover->bounds().insetBy(-10, -10));
    ASSERT_TRUE(visible.intersects(distant->bounds()));
    const QImage before = f.picture();
    const vl::CompositorRenderStatistics settled = f.view->renderNow();
    EXPECT_TRUE(settled.damage.empty());
    // Nothing is left waiting, so the idle canvas does not render again.
    EXPECT_FALSE(f.view->hasPendingDisplay());

    mover->setOriginPoint({mover->originPoint().x + 7, mover->originPoint().y + 4});
    QApplication::processEvents();
    const vl::CompositorRenderStatistics& moved = f.view->lastRenderStatistics();
    EXPECT_FALSE(moved.fullRedraw);
    ASSERT_FALSE(moved.damage.empty());
    const double scale = c.zoom * c.pixelRatio;
    const double all = visible.width() * visible.height() * scale * scale;
    EXPECT_LT(double(moved.pixelsDrawn), all / 8);
    // The damage (image pixels, y up) holds the old and the new box of the layer.
    auto covered = [&](vl::Point p) {
      const vl::Rect shown = f.view->scrollLayer()->bounds();
      const int x = int((p.x - shown.minX()) * scale), y = int((p.y - shown.minY()) * scale);
      for (const auto& d : moved.damage)
        if (x >= d.x && x < d.x + d.width && y >= d.y && y < d.y + d.height) return true;
      return false;
    };
    const vl::Rect now = mover->bounds();
    EXPECT_TRUE(covered({now.minX() - 6, now.minY() - 3}));
    EXPECT_TRUE(covered({now.maxX() - 1, now.maxY() - 1}));
    // The repainted widget region is the damage in widget points.
    const QRect repainted = f.view->lastDamageRegion().boundingRect();
    EXPECT_TRUE(repainted.contains(f.view->convertPointToView({now.maxX() - 1, now.maxY() - 1}).toPoint()));
    EXPECT_LT(double(repainted.width()) * repainted.height(), visible.width() * visible.height() * c.zoom * c.zoom / 4);
    const QImage after = f.picture();
    EXPECT_NE(pixelAt(*f.view, before, {now.maxX() - 2, now.maxY() - 2}),
              pixelAt(*f.view, after, {now.maxX() - 2, now.maxY() - 2}));
    // Far from the move nothing changed.
    EXPECT_EQ(pixelAt(*f.view, before, distant->bounds().origin), pixelAt(*f.view, after, distant->bounds().origin));
  }
}

// A value set through the selection controller reaches the screen, and undo
// brings the old picture back.
TEST(VLViewRenderingTest, SelectionEditsReachTheScreenAndUndoRestoresThem) {
  VLPreferencesController::setBackground("WhiteColor");
  vltest::CanvasFixture f({400, 300}, QSize(520, 380));
  auto layer = f.addShape({100, 100, 120, 80}, vl::Color::rgb(0.9, 0.1, 0.1, 1));
  f.view->drawingLayersCheck();
  f.show();
  f.view->setSelectedLayerIndexes({0});
  const vl::Point inside{160, 140};
  QImage image = f.picture();
  EXPECT_GT(qRed(pixelAt(*f.view, image, inside)), 200);
  f.controller.setValueForKeyPath(vl::ValueConvert<vl::Color>::to(vl::Color::rgb(0.1, 0.2, 0.9, 1)),
                                  "selection.styleUnit2D.gradientUnit.color");
  // The canvas redraws on its next frame.
  const auto redInside = [&] { return qRed(pixelAt(*f.view, f.picture(), inside)); };
  ASSERT_TRUE(QTest::qWaitFor([&] { return redInside() < 60; }, 3000)) << "red " << redInside();
  EXPECT_GT(qBlue(pixelAt(*f.view, f.picture(), inside)), 200);
  f.document->undoManager().undo();
  EXPECT_TRUE(QTest::qWaitFor([&] { return redInside() > 200; }, 3000)) << "red " << redInside();
}

// Scrolling and zooming keep the page where the geometry says it is.
TEST(VLViewRenderingTest, PageFollowsScrollingAndZoom) {
  VLPreferencesController::setBackground("WhiteColor");
  vltest::CanvasFixture f({1200, 900}, QSize(500, 400));
  f.addShape({300, 300, 200, 150}, vl::Color::rgb(0.1, 0.6, 0.2, 1));
  f.view->drawingLayersCheck();
  f.show();
  for (double zoom : {1.0, 0.5, 2.0}) {
    SCOPED_TRACE(zoom);
    f.view->setCurrentScale(zoom);
    f.scroll->horizontalScrollBar()->setValue(f.scroll->horizontalScrollBar()->maximum() / 3);
    f.scroll->verticalScrollBar()->setValue(f.scroll->verticalScrollBar()->maximum() / 2);
    const QImage image = f.picture();
    const vl::Rect visible = f.view->visibleRect().insetBy(5, 5);
    const vl::Rect green(300, 300, 200, 150);
    int probed = 0;
    for (double x = visible.minX(); x < visible.maxX(); x += 37)
      for (double y = visible.minY(); y < visible.maxY(); y += 29) {
        const vl::Point p{x, y};
        const bool inPage = vl::Rect(2, 2, 1196, 896).containsPoint(p);
        if (!inPage) continue;
        ++probed;
        const QRgb shown = pixelAt(*f.view, image, p);
        const double px = 2 * f.view->currentScale();  // two screen pixels of rounding
        if (green.insetBy(px, px).containsPoint(p)) {
          EXPECT_GT(qGreen(shown), 120) << x << " " << y;
          EXPECT_LT(qRed(shown), 60) << x << " " << y;
        } else if (!green.insetBy(-px, -px).containsPoint(p)) {
          EXPECT_EQ(shown, qRgb(255, 255, 255)) << x << " " << y;
        }
      }
    EXPECT_GT(probed, 20);
  }
}

}  // namespace

namespace {

// A page of a thousand rectangles with a glow, overlapping in rows.
void thousandLayers(vltest::CanvasFixture& f) {
  for (int i = 0; i < 1000; ++i)
    f.addShape({8.0 + 14 * (i % 40), 8.0 + 15 * (i / 40), 24, 18},
               vl::Color::rgb(0.1 + 0.0008 * i, 0.2 + 0.02 * (i % 30), 0.9 - 0.0007 * i, 1), 41,
               [](VL3StyleUnit2D& style) {
                 style.glowUnit()->setIsGlow(true);
                 style.glowUnit()->setWidth(3);
               });
  f.view->drawingLayersCheck();
  f.show();
}

}  // namespace

// Under a raster memory limit of half what a thousand layers' rasters need
// (with the canvas's own page, glass and overlay), the canvas holds no more
// than the limit and shows what a canvas without a limit shows, also after
// an edit of one layer.
TEST(VLViewRenderingTest, AThousandLayersStayUnderTheRasterLimitAndDrawTheSame) {
  VLPreferencesController::setBackground("WhiteColor");
  vltest::CanvasFixture limited({600, 400}, QSize(900, 600)), free({600, 400}, QSize(900, 600));
  free.view->setRasterMemoryLimit(int64_t(4) << 30);
  thousandLayers(free);
  free.picture();
  const int64_t all = free.view->renderer().rasterBytes();
  const int64_t limit = all / 2;
  limited.view->setRasterMemoryLimit(limit);
  thousandLayers(limited);
  auto compare = [&](const char* what) {
    SCOPED_TRACE(what);
    const QImage a = limited.picture(), b = free.picture();
    EXPECT_LE(limited.view->renderer().rasterBytes(), limit);
    EXPECT_LE(limited.view->renderer().peakRasterBytes(), limit);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_TRUE(a == b);
  };
  compare("the first draw");
  EXPECT_GT(limited.view->renderer().peakRasterBytes(), limit / 2);
  for (auto* f : {&limited, &free}) {
    const auto& layer = f->document->layers()[500];
    layer->setOriginPoint({layer->originPoint().x + 30, layer->originPoint().y + 20});
    layer->styleUnit2D()->gradientUnit()->setColor(vl::Color::rgb(1, 0.5, 0, 1));
  }
  compare("one layer moved and recoloured");
}
