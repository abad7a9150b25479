#include <gtest/gtest.h>

#include <QScrollBar>
#include <QStyle>
#include <cmath>

#include "Canvas/CanvasFixture.h"
#include "Platform/Compositor/CompositorLayer.h"

namespace {

int scrollerExtent(const QScrollArea& area) {
  return area.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &area);
}

struct LayoutCase {
  const char* name;
  vl::Size page;
  double zoom;
  bool fitsX, fitsY;
};

// The canvas's frame, bounds and scrollers for a 600 x 400 scroll view.
TEST(VLViewGeometryTest, ZoomLaysOutFrameBoundsAndScrollers) {
  const LayoutCase cases[] = {
      {"page smaller than the view", {300, 200}, 1.0, true, true},
      {"page larger than the view", {1000, 800}, 1.0, false, false},
      {"wide page at zoom 1.5", {500, 200}, 1.5, false, true},
      {"tall page at zoom 0.5", {400, 1400}, 0.5, true, false},
      {"odd page at zoom 0.7", {333, 222}, 0.7, true, true},
      {"small page zoomed in", {300, 200}, 4.0, false, false},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    vltest::CanvasFixture f(c.page, QSize(600, 400));
    f.view->setCurrentScale(c.zoom);
    const double z = c.zoom, m = 20 / z;
    const int bar = scrollerExtent(*f.scroll);
    EXPECT_EQ(f.scroll->horizontalScrollBarPolicy(), c.fitsX ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(f.scroll->verticalScrollBarPolicy(), c.fitsY ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    const vl::Rect b = f.view->bounds();
    EXPECT_DOUBLE_EQ(f.view->currentScale(), 1 / z);
    EXPECT_DOUBLE_EQ(f.view->marginSize(), m);
    // Bounds corners are on whole device pixels.
    const double pixels = z * f.view->devicePixelScale();
    EXPECT_NEAR(b.minX() * pixels, std::round(b.minX() * pixels), 1e-6);
    EXPECT_NEAR(b.minY() * pixels, std::round(b.minY() * pixels), 1e-6);
    if (c.fitsX) {
      const double viewW = 600 - (c.fitsY ? 0 : bar);
      EXPECT_EQ(f.view->width(), int(viewW));
      EXPECT_DOUBLE_EQ(b.width(), viewW / z);
      // Centred: equal room left and right, within the rounding of the origin (under a unit each side).
      EXPECT_NEAR(-b.minX(), b.maxX() - c.page.width, 2.0);
      EXPECT_GE(-b.minX(), m - 1);
    } else {
      EXPECT_EQ(f.view->width(), int(std::ceil((c.page.width + 2 * m) * z - 1e-6)));
      EXPECT_DOUBLE_EQ(b.width(), c.page.width + 2 * m);
      // The margin, moved out to the device pixel below it.
      EXPECT_LE(b.minX(), -m + 1e-9);
      EXPECT_GT(b.minX(), -m - 1 / pixels);
    }
    if (c.fitsY) {
      const double viewH = 400 - (c.fitsX ? 0 : bar);
      EXPECT_EQ(f.view->height(), int(viewH));
      EXPECT_DOUBLE_EQ(b.height(), viewH / z);
      EXPECT_NEAR(-b.minY(), b.maxY() - c.page.height, 2.0);
    } else {
      EXPECT_EQ(f.view->height(), int(std::ceil((c.page.height + 2 * m) * z - 1e-6)));
      // The margin, moved out to the device pixel below it.
      EXPECT_LE(b.minY(), -m + 1e-9);
      EXPECT_GT(b.minY(), -m - 1 / pixels);
    }
  }
}

TEST(VLViewGeometryTest, RefusesZoomsThatAreNotPositive) {
  vltest::CanvasFixture f({300, 200}, QSize(600, 400));
  f.view->setCurrentScale(2);
  for (double bad : {0.0, -1.0, std::nan(""), double(INFINITY)}) {
    f.view->setCurrentScale(bad);
    EXPECT_DOUBLE_EQ(f.view->zoom(), 2);
  }
}

// Widget points (y down) and document points (y up) map onto each other.
TEST(VLViewGeometryTest, ConvertsBetweenWidgetAndDocument) {
  for (double z : {0.5, 1.0, 2.0, 3.0}) {
    SCOPED_TRACE(z);
    vltest::CanvasFixture f({800, 600}, QSize(500, 300));
    f.view->setCurrentScale(z);
    const vl::Rect b = f.view->bounds();
    const vl::Point topLeft = f.view->convertPointFromView(QPointF(0, 0));
    EXPECT_DOUBLE_EQ(topLeft.x, b.minX());
    EXPECT_DOUBLE_EQ(topLeft.y, b.maxY());
    // The page's lower-left corner sits 20 screen points from the canvas's left and bottom.
    const QPointF corner = f.view->convertPointToView({0, 0});
    EXPECT_NEAR(corner.x(), -b.minX() * z, 1e-9);
    EXPECT_NEAR(f.view->height() - corner.y(), -b.minY() * z, z + 1e-9);
    // One screen point down is currentScale() document units down.
    const vl::Point p = f.view->convertPointFromView(QPointF(100, 100));
    const vl::Point below = f.view->convertPointFromView(QPointF(100, 101));
    EXPECT_NEAR(p.y - below.y, f.view->currentScale(), 1e-12);
    const vl::Rect r(10, 20, 30, 40);
    const QRectF shown = f.view->convertRectToView(r);
    EXPECT_NEAR(shown.width(), 30 * z, 1e-9);
    EXPECT_NEAR(shown.height(), 40 * z, 1e-9);
    const vl::Rect back = f.view->convertRectFromView(shown);
    EXPECT_NEAR(back.minX(), 10, 1e-9);
    EXPECT_NEAR(back.minY(), 20, 1e-9);
    EXPECT_NEAR(back.width(), 30, 1e-9);
    EXPECT_NEAR(back.height(), 40, 1e-9);
  }
}

TEST(VLViewGeometryTest, VisibleRectAndViewingCenterFollowTheScrollers) {
  vltest::CanvasFixture f({2000, 1500}, QSize(600, 400));
  f.show();
  f.view->setCurrentScale(1);
  const QSize viewport = f.scroll->viewport()->size();
  vl::Rect visible = f.view->visibleRect();
  EXPECT_NEAR(visible.width(), viewport.width(), 1e-9);
  EXPECT_NEAR(visible.height(), viewport.height(), 1e-9);
  // At the top-left of the canvas the visible area starts at the bounds' left and top.
  f.scroll->horizontalScrollBar()->setValue(0);
  f.scroll->verticalScrollBar()->setValue(0);
  visible = f.view->visibleRect();
  EXPECT_NEAR(visible.minX(), f.view->bounds().minX(), 1e-9);
  EXPECT_NEAR(visible.maxY(), f.view->bounds().maxY(), 1e-9);
  f.scroll->horizontalScrollBar()->setValue(300);
  f.scroll->verticalScrollBar()->setValue(200);
  visible = f.view->visibleRect();
  EXPECT_NEAR(visible.minX(), f.view->bounds().minX() + 300, 1e-9);
  EXPECT_NEAR(visible.maxY(), f.view->bounds().maxY() - 200, 1e-9);
  const vl::Point center = f.view->viewingCenter();
  EXPECT_NEAR(center.x, visible.midX(), 1e-9);
  EXPECT_NEAR(center.y, visible.midY(), 1e-9);
}

// The canvas follows its scroll view when the window is resized.
TEST(VLViewGeometryTest, ResizingTheScrollViewLaysTheCanvasOutAgain) {
  vltest::CanvasFixture f({300, 200}, QSize(600, 400));
  f.show();
  f.view->setCurrentScale(1.5);
  EXPECT_EQ(f.view->size(), QSize(600, 400));
  f.scroll->resize(800, 500);
  EXPECT_EQ(f.view->size(), QSize(800, 500));
  EXPECT_DOUBLE_EQ(f.view->zoom(), 1.5);
  EXPECT_DOUBLE_EQ(f.view->bounds().width(), 800 / 1.5);
  // Smaller than page and margins: the scrollers come on.
  f.scroll->resize(300, 200);
  EXPECT_EQ(f.scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(f.view->width(), int(std::ceil((300 + 2 * 20 / 1.5) * 1.5 - 1e-6)));
  // The service layers cover the new visible part.
  EXPECT_EQ(f.view->glassLayer()->bounds(), f.view->visibleRect());
}

TEST(VLViewGeometryTest, ZoomValueRangeAndSteps) {
  vltest::CanvasFixture f({5000, 3000}, QSize(600, 400));
  f.view->setCurrentScale(1);
  for (double refused : {8.0, 0.05, 0.0, -2.0}) {
    f.view->zoomToValue(refused);
    EXPECT_DOUBLE_EQ(f.view->zoom(), 1) << refused;
  }
  f.view->zoomToValue(7.5);
  EXPECT_DOUBLE_EQ(f.view->zoom(), 7.5);
  f.view->zoomToValue(0.1);
  EXPECT_DOUBLE_EQ(f.view->zoom(), 0.1);
  // Zoom in stops when the page would pass 20000 screen points.
  f.view->setCurrentScale(3.2);
  f.view->zoomIn();
  EXPECT_DOUBLE_EQ(f.view->zoom(), 4);
  f.view->setCurrentScale(3.3);
  f.view->zoomIn();
  EXPECT_DOUBLE_EQ(f.view->zoom(), 3.3);
  // Zoom out stops when it would fall under 32 screen points.
  f.view->setCurrentScale(0.008);
  f.view->zoomOut();
  EXPECT_DOUBLE_EQ(f.view->zoom(), 0.008 * 0.8);
  f.view->zoomOut();
  EXPECT_DOUBLE_EQ(f.view->zoom(), 0.008 * 0.8);
}

TEST(VLViewGeometryTest, ZoomKeepsTheVisibleCentreAndFitShowsThePage) {
  vltest::CanvasFixture f({2000, 1500}, QSize(600, 400));
  f.show();
  f.view->setCurrentScale(1);
  f.scroll->horizontalScrollBar()->setValue(500);
  f.scroll->verticalScrollBar()->setValue(300);
  const vl::Point before = f.view->viewingCenter();
  f.view->zoomIn();
  EXPECT_DOUBLE_EQ(f.view->zoom(), 1.25);
  const vl::Point after = f.view->viewingCenter();
  EXPECT_NEAR(after.x, before.x, 1);
  EXPECT_NEAR(after.y, before.y, 1);
  f.view->zoomToFit();
  const int bar = scrollerExtent(*f.scroll);
  const double expected = std::min((600.0 - bar) / 2200, (400.0 - bar) / 1650);
  EXPECT_DOUBLE_EQ(f.view->zoom(), expected);
  // The whole page is visible and centred.
  const vl::Rect visible = f.view->visibleRect();
  EXPECT_LE(visible.minX(), 0);
  EXPECT_LE(visible.minY(), 0);
  EXPECT_GE(visible.maxX(), 2000);
  EXPECT_GE(visible.maxY(), 1500);
  f.view->actualSize();
  EXPECT_DOUBLE_EQ(f.view->zoom(), 1);
}

}  // namespace
