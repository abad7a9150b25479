#include <gtest/gtest.h>

#include <QTest>
#include <string>
#include <vector>

#include "Canvas/CanvasFixture.h"

namespace {

// Records what the canvas hands to its mouse handler.
class RecordingHandler : public VLViewMouseHandler {
 public:
  struct Call {
    std::string kind;
    vl::Point point;
    Qt::KeyboardModifiers modifiers;
    QEvent::Type type;
  };
  void mouseDown(QMouseEvent& e, vl::Point p) override { calls.push_back({"down", p, e.modifiers(), e.type()}); }
  void mouseDragged(QMouseEvent& e, vl::Point p) override { calls.push_back({"dragged", p, e.modifiers(), e.type()}); }
  void mouseUp(QMouseEvent& e, vl::Point p) override { calls.push_back({"up", p, e.modifiers(), e.type()}); }
  void mouseMoved(QMouseEvent& e, vl::Point p) override { calls.push_back({"moved", p, e.modifiers(), e.type()}); }
  QCursor cursorAt(vl::Point p) const override {
    return QCursor(p.x < 100 ? Qt::SizeFDiagCursor : Qt::CrossCursor);
  }
  std::vector<Call> calls;
};

void moveTo(QWidget* widget, QPoint at, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QMouseEvent move(QEvent::MouseMove, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::NoButton, buttons, modifiers);
  QApplication::sendEvent(widget, &move);
}

TEST(VLViewMouseHandlerTest, GestureReachesTheHandlerInDocumentPoints) {
  vltest::CanvasFixture f({400, 300}, QSize(520, 380));
  f.show();
  auto owned = std::make_unique<RecordingHandler>();
  RecordingHandler* handler = owned.get();
  f.view->setMouseHandler(std::move(owned));
  EXPECT_EQ(handler->view(), f.view);
  const QPoint a = f.view->convertPointToView({50, 60}).toPoint();
  const QPoint b = f.view->convertPointToView({150, 20}).toPoint();
  QTest::mousePress(f.view, Qt::LeftButton, Qt::NoModifier, a);
  QTest::mouseMove(f.view, b);
  // A modifier change during the gesture re-applies it at the same point.
  QTest::keyPress(f.view, Qt::Key_Shift, Qt::ShiftModifier);
  // Other keys wait: no nudge while the button is down.
  f.view->setSelectedLayerIndexes({});
  QTest::keyClick(f.view, Qt::Key_Left);
  QTest::mouseRelease(f.view, Qt::LeftButton, Qt::ShiftModifier, b);
  // Down, drags (the test driver may add moves of its own), up.
  ASSERT_GE(handler->calls.size(), 4u);
  EXPECT_EQ(handler->calls.front().kind, "down");
  EXPECT_NEAR(handler->calls.front().point.x, 50, 1);
  EXPECT_NEAR(handler->calls.front().point.y, 60, 1);
  EXPECT_EQ(handler->calls.back().kind, "up");
  EXPECT_NEAR(handler->calls.back().point.x, 150, 1);
  EXPECT_NEAR(handler->calls.back().point.y, 20, 1);
  bool dragged = false, shifted = false;
  for (size_t i = 1; i + 1 < handler->calls.size(); ++i) {
    const auto& call = handler->calls[i];
    EXPECT_EQ(call.kind, "dragged");
    EXPECT_NEAR(call.point.x, 150, 1);
    EXPECT_NEAR(call.point.y, 20, 1);
    dragged |= call.modifiers == Qt::NoModifier;
    shifted |= call.modifiers == Qt::ShiftModifier;
  }
  EXPECT_TRUE(dragged);
  EXPECT_TRUE(shifted);
  EXPECT_FALSE(f.document->undoManager().canUndo());

  // Hover: mouseMoved and the handler's cursor.
  moveTo(f.view, f.view->convertPointToView({40, 40}).toPoint(), Qt::NoButton);
  EXPECT_EQ(handler->calls.back().kind, "moved");
  EXPECT_EQ(f.view->cursor().shape(), Qt::SizeFDiagCursor);
  moveTo(f.view, f.view->convertPointToView({300, 40}).toPoint(), Qt::NoButton);
  EXPECT_EQ(f.view->cursor().shape(), Qt::CrossCursor);
  // In mode 1 and in pan mode the canvas chooses the cursor itself.
  f.view->setMode(VLView::ModeNoHandles);
  EXPECT_EQ(f.view->cursor().shape(), Qt::ArrowCursor);
  f.view->setMode(VLView::ModeAutomatic);
  EXPECT_EQ(f.view->cursor().shape(), Qt::CrossCursor);
  f.view->setPanHandMode(true);
  EXPECT_EQ(f.view->cursor().shape(), Qt::OpenHandCursor);
  // A press in pan mode pans and does not reach the handler.
  const size_t before = handler->calls.size();
  QTest::mousePress(f.view, Qt::LeftButton, Qt::NoModifier, a);
  QTest::mouseRelease(f.view, Qt::LeftButton, Qt::NoModifier, a);
  EXPECT_EQ(handler->calls.size(), before);
  f.view->setPanHandMode(false);

  // A double click arrives as a press of that type.
  QTest::mouseDClick(f.view, Qt::LeftButton, Qt::NoModifier, a);
  bool sawDoubleClick = false;
  for (const auto& call : handler->calls)
    sawDoubleClick |= call.kind == "down" && call.type == QEvent::MouseButtonDblClick;
  EXPECT_TRUE(sawDoubleClick);
}

}  // namespace
