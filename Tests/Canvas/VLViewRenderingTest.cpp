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

// Moving one layer re-renders only around its old and new place.
TEST(VLViewRenderingTest, MovingALayerRedrawsOnlyTheDamage) {
  VLPreferencesController::setBackground("WhiteColor");
  vltest::CanvasFixture f({2000, 1500}, QSize(800, 600));
  std::vector<std::shared_ptr<VL3Layer>> layers;
  for (int i = 0; i < 20; ++i)
    layers.push_back(f.addShape({60.0 + 90 * (i % 8), 60.0 + 120 * (i / 8), 70, 50},
                                vl::Color::rgb(0.1 + 0.04 * i, 0.3, 0.8 - 0.03 * i, 1), 41, vltest::allEffects));
  f.view->drawingLayersCheck();
  f.show();
  f.scroll->horizontalScrollBar()->setValue(0);
  f.scroll->verticalScrollBar()->setValue(f.scroll->verticalScrollBar()->maximum());
  f.picture();
  const vl::Rect visible = f.view->visibleRect();
  ASSERT_TRUE(visible.intersects(layers[3]->bounds()));
  const QImage before = f.picture();
  const vl::CompositorRenderStatistics settled = f.view->renderNow();
  EXPECT_TRUE(settled.damage.empty());

  layers[3]->setOriginPoint({layers[3]->originPoint().x + 7, layers[3]->originPoint().y + 4});
  QApplication::processEvents();
  const vl::CompositorRenderStatistics& moved = f.view->lastRenderStatistics();
  EXPECT_FALSE(moved.fullRedraw);
  ASSERT_FALSE(moved.damage.empty());
  const double all = visible.width() * visible.height();
  EXPECT_LT(double(moved.pixelsDrawn), all / 10);
  // The damage holds the old and the new box of the layer.
  auto covered = [&](vl::Point p) {
    const vl::Rect shown = f.view->scrollLayer()->bounds();
    const int x = int((p.x - shown.minX())), y = int((p.y - shown.minY()));
    for (const auto& d : moved.damage)
      if (x >= d.x && x < d.x + d.width && y >= d.y && y < d.y + d.height) return true;
    return false;
  };
  const vl::Rect now = layers[3]->bounds();
  EXPECT_TRUE(covered({now.minX() - 6, now.minY() - 3}));
  EXPECT_TRUE(covered({now.maxX() - 1, now.maxY() - 1}));
  const QImage after = f.picture();
  EXPECT_NE(pixelAt(*f.view, before, {now.maxX() - 2, now.maxY() - 2}),
            pixelAt(*f.view, after, {now.maxX() - 2, now.maxY() - 2}));
  // Far from the move nothing changed.
  EXPECT_EQ(pixelAt(*f.view, before, layers[12]->bounds().origin), pixelAt(*f.view, after, layers[12]->bounds().origin));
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
  QApplication::processEvents();
  QTest::qWait(60);
  image = f.picture();
  EXPECT_LT(qRed(pixelAt(*f.view, image, inside)), 60);
  EXPECT_GT(qBlue(pixelAt(*f.view, image, inside)), 200);
  f.document->undoManager().undo();
  QTest::qWait(60);
  image = f.picture();
  EXPECT_GT(qRed(pixelAt(*f.view, image, inside)), 200);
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
