#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>

#include "Controls/ControlTestSupport.h"
#include "Controls/QEFBorderlessWindow.h"
#include "Platform/Foundation/NotificationCenter.h"

namespace {

using vltest::waitFor;

// A drag event at a global position, as the window system delivers it.
void sendMouse(QWidget* w, QEvent::Type type, QPoint global, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  const QPointF local = w->mapFromGlobal(QPointF(global));
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, local, local, QPointF(global), button, buttons, modifiers);
  QApplication::sendEvent(w, &event);
}

void drag(QWidget* w, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  sendMouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, modifiers);
  sendMouse(w, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton, modifiers);
  sendMouse(w, QEvent::MouseMove, to, Qt::LeftButton, modifiers);
  sendMouse(w, QEvent::MouseButtonRelease, to, Qt::NoButton, modifiers);
}

}  // namespace

TEST(QEFBorderlessWindow, DockingSnapsEdgesWithinElevenTruncatedPoints) {
  const QRectF screen(0, 0, 1000, 800);
  struct Case {
    QRectF frame;
    QRectF expected;
    bool docked;
  };
  const Case cases[] = {
      {{11.9, 300, 200, 100}, {0, 300, 200, 100}, true},      // 11.9 truncates to 11
      {{12, 300, 200, 100}, {12, 300, 200, 100}, false},      // 12 is too far
      {{-11, 300, 200, 100}, {0, 300, 200, 100}, true},       // past the edge too
      {{400, 695, 200, 100}, {400, 700, 200, 100}, true},     // bottom edges
      {{795, 300, 200, 100}, {800, 300, 200, 100}, true},     // right edges
      {{400, 11.5, 200, 100}, {400, 0.5, 200, 100}, true},    // top: the truncated difference moves it
      {{5, 300, 990, 100}, {10, 300, 990, 100}, true},        // nearly screen-wide: right wins over left
      {{400, 5, 200, 790}, {400, 0, 200, 790}, true},         // nearly screen-tall: top wins over bottom
      {{0, 0, 200, 100}, {0, 0, 200, 100}, false},            // already there: nothing moved
      {{400, 300, 200, 100}, {400, 300, 200, 100}, false},
  };
  for (const Case& c : cases) {
    QRectF frame = c.frame;
    EXPECT_EQ(QEFBorderlessWindow::dockWindowFrame(frame, screen), c.docked) << c.frame.x() << "," << c.frame.y();
    EXPECT_EQ(frame, c.expected) << c.frame.x() << "," << c.frame.y();
  }
}

TEST(QEFBorderlessWindow, DraggedFrameKeepsBelowTheMenuBarAndAboveTheBottom) {
  const QRectF whole(0, 0, 1000, 800);
  const QRectF available(0, 30, 1000, 740);  // a top bar of 30, a bottom panel of 30
  const QRectF start(300, 300, 200, 100);
  struct Case {
    QPointF delta;
    bool primary, shift;
    QPointF expected;
  };
  const Case cases[] = {
      {{10, 10}, true, false, {310, 310}},
      {{0, -400}, true, false, {300, 30}},    // limited to the available top of the primary screen
      {{0, -400}, false, true, {300, -100}},  // a second screen does not limit the top
      {{0, -400}, true, true, {300, 30}},     // Shift: no snapping, but still below the bar
      {{0, 600}, true, true, {300, 760}},     // 10 points stay above the available bottom
      {{-295, 0}, true, false, {0, 300}},     // snaps to the left edge
      {{-295, 0}, true, true, {5, 300}},      // Shift: moves freely
      {{0, 360}, true, false, {300, 670}},    // bottom edge snaps to the available bottom
  };
  for (const Case& c : cases) {
    const QRectF frame = QEFBorderlessWindow::draggedFrame(start, c.delta, available, whole, c.primary, c.shift);
    EXPECT_EQ(frame.topLeft(), c.expected) << c.delta.x() << "," << c.delta.y();
    EXPECT_EQ(frame.size(), start.size());
  }
}

TEST(QEFBorderlessWindow, DraggingTheBackgroundMovesTheWindowAndPostsMoves) {
  QEFBorderlessWindow window;
  window.setGeometry(200, 200, 160, 120);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_TRUE(window.hasMouseTracking());

  std::vector<std::string> posted;
  auto& center = vl::NotificationCenter::defaultCenter();
  auto will = center.addObserver(NSWindowWillMoveNotification, &window, [&](const vl::Notification& n) {
    posted.push_back(n.name);
  });
  auto did = center.addObserver(NSWindowDidMoveNotification, &window, [&](const vl::Notification& n) {
    posted.push_back(n.name + "@" + std::to_string(window.pos().x()));
  });

  const QPoint start = window.mapToGlobal(QPoint(80, 60));
  drag(&window, start, start + QPoint(40, 30));
  EXPECT_EQ(window.pos(), QPoint(240, 230));
  ASSERT_EQ(posted.size(), 4u);
  EXPECT_EQ(posted[0], NSWindowWillMoveNotification);
  EXPECT_EQ(posted[3], std::string(NSWindowDidMoveNotification) + "@240");
  EXPECT_FALSE(window.inLeftMouseEvent());

  // Ctrl-drag goes to the content; so does any drag while not moveable.
  drag(&window, window.mapToGlobal(QPoint(80, 60)), window.mapToGlobal(QPoint(150, 110)), Qt::ControlModifier);
  EXPECT_EQ(window.pos(), QPoint(240, 230));
  window.setMoveable(false);
  drag(&window, window.mapToGlobal(QPoint(80, 60)), window.mapToGlobal(QPoint(150, 110)));
  EXPECT_EQ(window.pos(), QPoint(240, 230));
  window.setMoveable(true);

  // Dragged close to the screen's left edge it docks there.
  const QRect screen = window.screen()->availableGeometry();
  const QPoint from = window.mapToGlobal(QPoint(10, 10));
  drag(&window, from, from - QPoint(window.pos().x() - screen.left() - 7, 0));
  EXPECT_EQ(window.pos().x(), screen.left());
  // With Shift it stays where it was dropped.
  drag(&window, window.mapToGlobal(QPoint(10, 10)), window.mapToGlobal(QPoint(17, 10)), Qt::ShiftModifier);
  EXPECT_EQ(window.pos().x(), screen.left() + 7);
}

TEST(QEFBorderlessWindow, CloseAsksTheDelegateThenTheWindow) {
  struct Refusing : QEFBorderlessWindow {
    std::optional<bool> answer;
    std::optional<bool> windowShouldClose() override { return answer; }
  };
  Refusing window;
  window.resize(100, 80);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  int asked = 0;
  window.setDelegateShouldClose([&](QEFBorderlessWindow* w) {
    EXPECT_EQ(w, &window);
    ++asked;
    return false;
  });
  window.answer = true;  // the delegate comes first
  window.activateWindow();
  QTest::keySequence(&window, QKeySequence::Close);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(window.isVisible());

  window.setDelegateShouldClose(nullptr);
  window.answer = false;
  window.performClose();
  EXPECT_TRUE(window.isVisible());
  window.answer = std::nullopt;  // nobody answers: it closes
  window.performClose();
  EXPECT_FALSE(window.isVisible());
}

TEST(QEFBorderlessWindow, APopUpFadesOutWhenAnotherWindowBecomesActive) {
  QWidget other;
  other.resize(100, 100);
  other.show();
  QEFBorderlessWindow popUp;
  popUp.setClosesWhenInactive(true);
  popUp.resize(120, 90);
  popUp.show();
  popUp.activateWindow();
  ASSERT_TRUE(waitFor([&] { return popUp.isActiveWindow(); }));
  EXPECT_FALSE(popUp.isFadingOut());

  other.activateWindow();  // a click outside the pop-up
  ASSERT_TRUE(waitFor([&] { return popUp.isFadingOut() || !popUp.isVisible(); }));
  ASSERT_TRUE(waitFor([&] { return !popUp.isVisible(); }));
  EXPECT_DOUBLE_EQ(popUp.windowOpacity(), 1.0);  // ready to show again
  popUp.show();
  EXPECT_TRUE(popUp.isVisible());
}

TEST(QEFBorderlessWindow, PopUpFramesBesideTheAnchorFlipWhenThereIsNoRoom) {
  const QRect available(0, 0, 1000, 800);
  struct Case {
    QRect anchor;
    Qt::Edge preferred;
    QRect expected;
    Qt::Edge side;
  } cases[] = {
      {{100, 300, 40, 20}, Qt::RightEdge, {140, 260, 200, 100}, Qt::RightEdge},  // centred on the anchor
      {{900, 300, 40, 20}, Qt::RightEdge, {700, 260, 200, 100}, Qt::LeftEdge},   // no room on the right
      {{100, 10, 40, 20}, Qt::RightEdge, {140, 0, 200, 100}, Qt::RightEdge},     // kept inside at the top
      {{400, 750, 40, 20}, Qt::BottomEdge, {320, 650, 200, 100}, Qt::TopEdge},   // no room below
      {{400, 100, 40, 20}, Qt::BottomEdge, {320, 120, 200, 100}, Qt::BottomEdge},
  };
  for (const Case& c : cases) {
    Qt::Edge side{};
    EXPECT_EQ(QEFBorderlessWindow::popUpFrame({200, 100}, c.anchor, available, c.preferred, &side), c.expected)
        << c.anchor.x() << "," << c.anchor.y();
    EXPECT_EQ(side, c.side) << c.anchor.x() << "," << c.anchor.y();
  }
}

TEST(QEFBorderlessWindow, ShownBesideAWellItPointsAtItAndClosesOnAClickOutside) {
  QWidget inspector;
  inspector.setGeometry(100, 100, 300, 200);
  inspector.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&inspector));
  QEFBorderlessWindow popUp;
  popUp.setClosesWhenInactive(true);
  popUp.resize(180, 120);
  const QRect well(inspector.mapToGlobal(QPoint(20, 40)), QSize(40, 20));
  popUp.showRelativeToRect(well);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&popUp));
  ASSERT_TRUE(popUp.arrowEdge().has_value());
  EXPECT_EQ(*popUp.arrowEdge(), Qt::LeftEdge);
  EXPECT_EQ(popUp.geometry().left(), well.right() + 1);
  EXPECT_EQ(popUp.mapToGlobal(popUp.arrowTip().toPoint()).y(), well.center().y());
  EXPECT_EQ(popUp.contentsMargins().left(), QEFBorderlessWindow::kArrowDepth);
  // The bubble and its arrow are drawn; the corner beside the arrow stays clear.
  const QImage drawn = popUp.grab().toImage();
  EXPECT_EQ(qAlpha(drawn.pixel(int(popUp.arrowTip().x()) + 2, int(popUp.arrowTip().y()))), 255);
  EXPECT_EQ(qAlpha(drawn.pixel(1, 1)), 0);

  ASSERT_TRUE(waitFor([&] { return popUp.isActiveWindow(); }));
  inspector.activateWindow();  // the click outside
  ASSERT_TRUE(waitFor([&] { return !popUp.isVisible(); }));
}
