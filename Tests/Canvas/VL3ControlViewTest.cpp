// The 3D control view hands mouse, wheel and key events to its delegate and
// drops them without one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <string>
#include <vector>

#include "Canvas/VL3ControlView.h"

namespace {

// Keeps one string per event, made of the handler's name and one value from the event, so a single
// vector comparison checks order, number and payload together.
struct Recorder : VL3ControlViewDelegate {
  std::vector<std::string> seen;
  // The sender of the latest event; each handler overwrites it.
  VL3ControlView* from = nullptr;
  void controlViewMouseDown(VL3ControlView* v, QMouseEvent* e) override {
    from = v;
    seen.push_back("mouseDown " + std::to_string(e->position().toPoint().x()));
  }
  void controlViewScrollWheel(VL3ControlView* v, QWheelEvent* e) override {
    from = v;
    seen.push_back("scrollWheel " + std::to_string(e->angleDelta().y()));
  }
  void controlViewKeyDown(VL3ControlView* v, QKeyEvent* e) override {
    from = v;
    seen.push_back("keyDown " + e->text().toStdString());
  }
  void controlViewKeyUp(VL3ControlView* v, QKeyEvent* e) override {
    from = v;
    seen.push_back("keyUp " + e->text().toStdString());
  }
};

void wheel(QWidget& w, int dy) {
  // The pixel delta stays null and dy goes into the angle delta, the value the recorder reads
  // back.
  QWheelEvent event(QPointF(5, 5), w.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, dy), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&w, &event);
}

void sendAll(VL3ControlView& view) {
  QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(7, 3));
  // The recorder has no entry for a release: five events go out here and four strings come back.
  QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(7, 3));
  wheel(view, 120);
  QTest::keyPress(&view, Qt::Key_A, Qt::NoModifier);
  QTest::keyRelease(&view, Qt::Key_A, Qt::NoModifier);
}

}  // namespace

TEST(VL3ControlViewTest, ForwardsEventsToItsDelegateAndDropsThemWithout) {
  VL3ControlView view;
  view.resize(40, 30);
  // A widget has keyboard focus only in the active window, so the view is shown and activated
  // before the click whose focus is checked below.
  view.show();
  view.activateWindow();
  QApplication::setActiveWindow(&view);
  EXPECT_TRUE(view.acceptsFirstResponder());
  EXPECT_EQ(view.focusPolicy(), Qt::StrongFocus);
  EXPECT_FALSE(view.accessibleName().isEmpty());
  sendAll(view);  // no delegate: nothing to reach, nothing breaks

  Recorder recorder;
  view.setDelegate(&recorder);
  EXPECT_EQ(view.delegate(), &recorder);
  sendAll(view);
  const std::vector<std::string> want{"mouseDown 7", "scrollWheel 120", "keyDown a", "keyUp a"};
  EXPECT_EQ(recorder.seen, want);
  EXPECT_EQ(recorder.from, &view);
  EXPECT_TRUE(view.hasFocus()) << "a click gives it the keyboard";

  // The recorder outlives this call, so an unchanged count of four shows that clearing the
  // delegate stops the forwarding.
  view.setDelegate(nullptr);
  sendAll(view);
  EXPECT_EQ(recorder.seen.size(), want.size());
}
