// A drag of layers from one canvas onto another, each in its own window:
// an Option-drag on the source starts the drag, whose data is delivered to
// the target's drop handlers (the offscreen platform runs no drag loop).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>

#include "Canvas/CanvasFixture.h"
#include "Canvas/VLViewPasteboard.h"
#include "Platform/Foundation/UndoManager.h"

namespace {

using vltest::CanvasFixture;

QPoint pixelOf(VLView& view, vl::Point p) { return view.convertPointToView(p).toPoint(); }

// An Option-drag on the canvas from the document point; answers the point
// the pressed pixel stands for.
vl::Point optionDrag(VLView& view, vl::Point at, QPoint by) {
  const QPoint pressPixel = pixelOf(view, at);
  QTest::mousePress(&view, Qt::LeftButton, Qt::AltModifier, pressPixel);
  QTest::mouseMove(&view, pressPixel + by);
  QTest::mouseRelease(&view, Qt::LeftButton, Qt::AltModifier, pressPixel + by);
  return view.convertPointFromView(QPointF(pressPixel));
}

struct DeliveredDrag {
  QSize pixmapSize;
  QPoint hotSpot;
  Qt::DropAction action = Qt::IgnoreAction;
  int runs = 0;
};

// Delivers every drag the canvas starts to the target's handlers at a pixel.
struct DragDelivery {
  DragDelivery(VLView& target, QPoint at) {
    VLViewPasteboard::setDragRunner([this, &target, at](QDrag& drag) {
      ++seen.runs;
      seen.pixmapSize = drag.pixmap().size();
      seen.hotSpot = drag.hotSpot();
      const QMimeData* data = drag.mimeData();
      QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&target, &enter);
      if (!enter.isAccepted()) return Qt::IgnoreAction;
      QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&target, &move);
      QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&target, &drop);
      seen.action = drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
      return seen.action;
    });
  }
  ~DragDelivery() { VLViewPasteboard::setDragRunner({}); }
  DeliveredDrag seen;
};

TEST(VLViewCanvasDragTest, OptionDragCarriesTheSelectionToTheDropPointOfAnotherCanvasInOneUndoStep) {
  CanvasFixture source({400, 300}, QSize(500, 400));
  CanvasFixture target({600, 500}, QSize(700, 600));
  auto a = source.addShape({100, 100, 80, 40}, vl::Color::rgb(1, 0, 0, 1));
  auto b = source.addShape({220, 120, 40, 40}, vl::Color::rgb(0, 0, 1, 1));
  source.addShape({10, 10, 20, 20}, vl::Color::rgb(0, 1, 0, 1));
  target.addShape({0, 0, 30, 30}, vl::Color::rgb(0, 0, 0, 1))->setTitle("L0");
  source.show();
  target.show();
  ASSERT_NE(source.scroll->window(), target.scroll->window());
  source.view->setSelectedLayerIndexes({0, 1});

  const QPoint dropPixel = pixelOf(*target.view, {300, 250});
  const vl::Point dropPoint = target.view->convertPointFromView(QPointF(dropPixel));
  DragDelivery delivery(*target.view, dropPixel);
  const vl::Point pressPoint = optionDrag(*source.view, {120, 110}, QPoint(15, 5));

  ASSERT_EQ(delivery.seen.runs, 1);
  EXPECT_EQ(delivery.seen.action, Qt::CopyAction);
  // The picture covers the two layers at the source's zoom; the pointer
  // holds it where it was pressed.
  const double zoom = 1 / source.view->currentScale();
  EXPECT_NEAR(delivery.seen.pixmapSize.width(), 160 * zoom, 1);
  EXPECT_NEAR(delivery.seen.pixmapSize.height(), 60 * zoom, 1);
  EXPECT_NEAR(delivery.seen.hotSpot.x(), (pressPoint.x - 100) * zoom, 1);
  EXPECT_NEAR(delivery.seen.hotSpot.y(), (160 - pressPoint.y) * zoom, 1);

  // The source is as it was: nothing moved, nothing to undo.
  EXPECT_EQ(source.document->layers().size(), 3u);
  EXPECT_EQ(a->originPoint(), (vl::Point{100, 100}));
  EXPECT_EQ(b->originPoint(), (vl::Point{220, 120}));
  EXPECT_EQ(source.view->selectedLayerIndexes(), (VLIndexSet{0, 1}));
  EXPECT_FALSE(source.document->undoManager().canUndo());

  // The layers arrive with the pressed point under the drop point.
  const auto& layers = target.document->layers();
  ASSERT_EQ(layers.size(), 3u);
  const vl::Point offset{pressPoint.x - 100, pressPoint.y - 100};
  EXPECT_NEAR(layers[1]->originPoint().x, dropPoint.x - offset.x, 1e-9);
  EXPECT_NEAR(layers[1]->originPoint().y, dropPoint.y - offset.y, 1e-9);
  EXPECT_NEAR(layers[2]->originPoint().x, dropPoint.x - offset.x + 120, 1e-9);
  EXPECT_NEAR(layers[2]->originPoint().y, dropPoint.y - offset.y + 20, 1e-9);
  EXPECT_EQ(layers[1]->size(), a->size());
  EXPECT_EQ(layers[2]->size(), b->size());
  EXPECT_EQ(layers[1]->title(), "L0 copy");
  EXPECT_EQ(layers[2]->title(), "L1");
  EXPECT_EQ(target.view->selectedLayerIndexes(), (VLIndexSet{1, 2}));

  vl::UndoManager& undo = target.document->undoManager();
  undo.undo();
  EXPECT_EQ(target.document->layers().size(), 1u);
  EXPECT_FALSE(undo.canUndo());
}

// An Option press beside the layers drags the selection too, from that point.
TEST(VLViewCanvasDragTest, OptionPressOnEmptyCanvasDragsTheSelection) {
  CanvasFixture source({400, 300}, QSize(500, 400));
  CanvasFixture target({600, 500}, QSize(700, 600));
  source.addShape({100, 100, 80, 40}, vl::Color::rgb(1, 0, 0, 1));
  source.show();
  target.show();
  source.view->setSelectedLayerIndexes({0});
  const QPoint dropPixel = pixelOf(*target.view, {300, 250});
  const vl::Point dropPoint = target.view->convertPointFromView(QPointF(dropPixel));
  DragDelivery delivery(*target.view, dropPixel);
  const vl::Point pressPoint = optionDrag(*source.view, {250, 200}, QPoint(10, 10));
  ASSERT_EQ(delivery.seen.runs, 1);
  EXPECT_EQ(source.view->selectedLayerIndexes(), (VLIndexSet{0}));
  ASSERT_EQ(target.document->layers().size(), 1u);
  EXPECT_NEAR(target.document->layers()[0]->originPoint().x, dropPoint.x - (pressPoint.x - 100), 1e-9);
  EXPECT_NEAR(target.document->layers()[0]->originPoint().y, dropPoint.y - (pressPoint.y - 100), 1e-9);
}

// Without Option the same gesture moves the layers and starts no drag.
TEST(VLViewCanvasDragTest, PlainDragMovesInsteadOfDraggingOut) {
  CanvasFixture source({400, 300}, QSize(500, 400));
  CanvasFixture target({600, 500}, QSize(700, 600));
  auto a = source.addShape({100, 100, 80, 40}, vl::Color::rgb(1, 0, 0, 1));
  source.show();
  source.view->setSelectedLayerIndexes({0});
  DragDelivery delivery(*target.view, QPoint(10, 10));
  const QPoint pressPixel = pixelOf(*source.view, {120, 110});
  QTest::mousePress(source.view, Qt::LeftButton, {}, pressPixel);
  QTest::mouseMove(source.view, pressPixel + QPoint(15, 5));
  QTest::mouseRelease(source.view, Qt::LeftButton, {}, pressPixel + QPoint(15, 5));
  EXPECT_EQ(delivery.seen.runs, 0);
  EXPECT_NE(a->originPoint(), (vl::Point{100, 100}));
  EXPECT_TRUE(target.document->layers().empty());
}

}  // namespace
