/*
 * Checks the hand-drawn window frame: its head buttons, the panel and window that carry them, and
 * the frame view that handles hit testing and painting. Pure geometry and picture choice are
 * tested as plain function calls. The rest is tested on real widgets by sending synthetic mouse
 * and key events and reading back geometry, visibility and pictures. The panel, window and buttons
 * share state such as hover, resizability and the document's edited state, so the order of steps
 * inside a test matters: many expected rectangles start from where the previous gesture left the
 * widget.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "Controls/VLBackgroundView.h"
#include "Controls/VLSharpHeadButton.h"
#include "Controls/VLSharpPanel.h"
#include "Controls/VLSharpView.h"
#include "Controls/VLSharpWindow.h"
#include "Controls/VLSkin.h"
#include "Core3/VL3Document.h"

namespace {

// Delivers one mouse event synchronously, so its effects can be checked as soon as this returns.
// The global position comes from where the widget is at the time of the call. A move reports
// NoButton as the causing button, as Qt does for real moves, while `buttons` still holds what is
// pressed down.
void sendMouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
  const QPointF global = w->mapToGlobal(QPointF(local));
  QMouseEvent e(type, QPointF(local), QPointF(local), global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// Press at `from` in `w`, move by `by` (global), release.
void drag(QWidget* w, QPoint from, QPoint by) {
  // The global start is fixed before the press, because the widget may travel with its window
  // during the gesture. Each later step maps the global point back through the widget's current
  // position. If a window has already followed by (15,10), a drag by (30,20) from local (100,10)
  // arrives as local (115,20), not (130,30).
  const QPoint global = w->mapToGlobal(from);
  sendMouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
  sendMouse(w, QEvent::MouseMove, w->mapFromGlobal(global + by / 2), Qt::LeftButton);
  sendMouse(w, QEvent::MouseMove, w->mapFromGlobal(global + by), Qt::LeftButton);
  sendMouse(w, QEvent::MouseButtonRelease, w->mapFromGlobal(global + by), Qt::NoButton);
}

}  // namespace

TEST(VLSharpHeadButtonCell, PictureFollowsEnabledPressedAndMouseOverInThatOrder) {
  using L = VLSharpHeadButtonCell::Look;
  // Disabled beats pressed, and pressed beats mouse-over: type 1 with pressed and over both set
  // still gives the inactive picture when it is disabled. Types 2 and 3 borrow the inactive
  // picture of type 1. Types 4 and 5 keep their ordinary picture when disabled.
  struct Case {
    int type;
    bool enabled, pressed, over;
    const char* image;
  } cases[] = {{1, true, false, false, "hbClose_Active"},    {1, true, false, true, "hbClose_MOver"},
               {1, true, true, true, "hbClose_Pressed"},     {1, false, true, true, "hbClose_Inactive"},
               {2, false, false, false, "hbClose_Inactive"}, {3, false, false, false, "hbClose_Inactive"},
               {3, true, false, true, "hbResize_MOver"},     {4, false, false, false, "hmbClose_Active"},
               {5, true, true, false, "fullscreen-pressed"}, {5, false, false, false, "fullscreen-normal"}};
  for (const Case& c : cases) {
    VLSharpHeadButtonCell cell;
    cell.setButtonType(c.type);
    cell.setMOver(c.over);
    EXPECT_EQ(cell.currentStateImage(c.enabled, c.pressed), VLSkin::image(c.image)) << c.image;
  }
  // A type outside the known ones gives a null image and an empty name, so callers get nothing to
  // draw instead of a wrong button.
  VLSharpHeadButtonCell unknown;
  unknown.setButtonType(9);
  EXPECT_TRUE(unknown.currentStateImage(true, false).isNull());
  EXPECT_EQ(VLSharpHeadButtonCell::imageName(0, L::Normal), QString());
  EXPECT_EQ(VLSharpHeadButtonCell::buttonSize(), QSizeF(14, 14));
  EXPECT_EQ(VLSharpHeadButtonCell::smallButtonSize(), QSizeF(12, 12));
  EXPECT_EQ(VLSharpHeadButtonCell::largeButtonSize(), QSizeF(16, 16));
}

TEST(VLSharpChrome, PositionsOfButtonsAndTheDockedView) {
  EXPECT_EQ(VLSharpWindow::headButtonCenterByIndex(2), QPointF(55, 12));
  EXPECT_EQ(VLSharpPanel::headButtonCenterByIndex(1), QPointF(31, 10));
  // The full-screen button is placed from the right edge, 500 - 29 = 471, unlike the indexed
  // buttons, which count from the left.
  EXPECT_EQ(VLSharpWindow::fullScreenButtonCenterWithContentRect(QRectF(0, 0, 500, 300)), QPointF(471, 11));
  // The docked view sits against the right edge with one point left free: 500 - 120 - 1 = 379. It
  // keeps its own size and starts at the top of the content.
  EXPECT_EQ(VLSharpWindow::tabbedViewFrame({120, 30}, QRectF(0, 0, 500, 300)), QRectF(379, 0, 120, 30));
  std::unique_ptr<VLSharpHeadButton> button(VLSharpHeadButton::withCentralPoint({15, 12}));
  // A central point becomes a top left corner by subtracting half the size: (15 - 7, 12 - 7) = (8,
  // 5) for the 14-point button, and 10 - 6 = 4 for the small one.
  EXPECT_EQ(button->geometry(), QRect(8, 5, 14, 14));
  std::unique_ptr<VLSharpHeadButton> small(VLSharpHeadButton::smallButtonWithCentralPoint({10, 10}));
  EXPECT_EQ(small->geometry(), QRect(4, 4, 12, 12));
}

TEST(VLSharpView, ResizeKeepsTheTopEdgeAndThePositiveBounds) {
  const QRect start(100, 100, 300, 200);
  // The size is start plus delta, then clamped on each axis by those bounds that are above zero.
  // In the second case 300 - 250 = 50 is raised to 100 and 200 - 180 = 20 is raised to 80. The
  // last case shows that the function itself sets no floor: 300 - 400 stays at -100.
  struct Case {
    QPoint delta;
    QSize min, max;
    QRect expected;
  } cases[] = {
      {{20, 30}, {0, 0}, {0, 0}, {100, 100, 320, 230}},            // zero bounds impose nothing
      {{-250, -180}, {100, 80}, {0, 0}, {100, 100, 100, 80}},      // below the minimum: top edge stays
      {{400, 300}, {0, 0}, {500, 400}, {100, 100, 500, 400}},      // above the maximum: top edge stays
      {{-400, -300}, {-5, -5}, {-1, -1}, {100, 100, -100, -100}},  // negative bounds impose nothing either
  };
  for (const Case& c : cases)
    EXPECT_EQ(VLSharpView::resizedFrame(start, c.delta, c.min, c.max), c.expected) << c.delta.x();
}

TEST(VLSharpPanel, TopStripMovesCornerResizesCloseButtonAndEscapeHide) {
  VLSharpPanel panel;
  panel.setGeometry(200, 200, 240, 160);
  auto* content = new QWidget;
  auto* field = new QPushButton("Inside", content);
  field->setGeometry(0, 0, 240, 60);  // covers the top strip
  panel.setContentView(content);
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  // setContentView moves the content's children into the frame view, so the button is now a direct
  // child of it. The close button shares that parent, which is why the frame must deal with
  // presses that land on ordinary controls.
  ASSERT_EQ(field->parentWidget(), panel.lightContentView());
  EXPECT_EQ(panel.headCloseButton()->parentWidget(), panel.lightContentView());

  // A press on the button inside the top strip drags the panel.
  int clicks = 0;
  QObject::connect(field, &QPushButton::clicked, [&] { ++clicks; });
  // The panel takes over a press in the strip even though a child lies under it. The button
  // therefore must not report a click on release, and the strip-drag flag must be down again
  // afterwards.
  drag(field, {100, 10}, {30, 20});
  EXPECT_EQ(panel.pos(), QPoint(230, 220));
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(panel.isFrameDragFromTopStrip());
  // Below the strip the button gets the click.
  QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, {100, 40});
  EXPECT_EQ(clicks, 1);

  // The lower right corner resizes, keeping the top edge.
  drag(panel.lightContentView(), {235, 155}, {20, 30});
  EXPECT_EQ(panel.geometry(), QRect(230, 220, 260, 190));
  // Not resizable: the corner neither resizes nor moves.
  panel.lightContentView()->setResizeble(false);
  // The same spot relative to the corner, 5 points in from the new 260 x 190 size. A locked corner
  // must swallow the drag and not fall back to moving the panel.
  drag(panel.lightContentView(), {255, 185}, {20, 30});
  EXPECT_EQ(panel.geometry(), QRect(230, 220, 260, 190));
  // Elsewhere on the uncovered frame it moves.
  drag(panel.lightContentView(), {120, 120}, {-10, -5});
  EXPECT_EQ(panel.geometry(), QRect(220, 215, 260, 190));

  // The mouse over the close button lights it; a click on it closes.
  VLSharpHeadButton* close = panel.headCloseButton();
  // A move with no button down is plain hovering. The panel keeps the tracking state and the
  // button reads it when it picks its picture, so both are checked.
  sendMouse(close, QEvent::MouseMove, {6, 6}, Qt::NoButton);
  EXPECT_TRUE(panel.mouseInTrackingRect());
  EXPECT_EQ(close->currentImage(), VLSkin::image("hmbClose_MOver"));
  QTest::mouseClick(close, Qt::LeftButton, Qt::NoModifier, {6, 6});
  EXPECT_FALSE(panel.isVisible());

  // Closing only hid the panel, which lives on the stack, so the same object can be shown again
  // for the Escape case.
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  panel.activateWindow();
  QApplication::setActiveWindow(&panel);
  QTest::keyClick(&panel, Qt::Key_Escape);
  EXPECT_FALSE(panel.isVisible());
}

TEST(VLSharpWindow, FrameStaysBelowTheTopAndZoomToggles) {
  VLSharpWindow window;
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  // A frame above the usable screen area is pushed down until its top meets the area's top. One
  // that starts 30 points below that edge is taken unchanged.
  window.setFrame(QRect(50, available.top() - 40, 300, 200));
  EXPECT_EQ(window.geometry().top(), available.top());
  window.setFrame(QRect(50, available.top() + 30, 300, 200));
  EXPECT_EQ(window.geometry(), QRect(50, available.top() + 30, 300, 200));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  // Read after the window is exposed, because the window system may adjust a frame when showing
  // it. This is the geometry that unzooming has to restore.
  const QRect before = window.geometry();
  window.zoom();
  EXPECT_TRUE(window.isZoomed());
  // With its decoration the zoomed window fills the area.
  EXPECT_EQ(window.frameGeometry(), window.screen()->availableGeometry());
  // performZoom undoes the earlier zoom(), so the two share one zoomed state and one remembered
  // frame.
  window.performZoom();
  EXPECT_FALSE(window.isZoomed());
  EXPECT_EQ(window.geometry(), before);
}

TEST(VLSharpWindow, ChromeButtonsFollowTheMaskAndActivation) {
  // The mask leaves out minimizing and resizing. This drives both the capability answers and the
  // enabled state of the matching head buttons, while the full-screen button stays enabled
  // regardless.
  VLSharpWindow window(VLSharpWindow::StyleMask(VLSharpWindow::Titled | VLSharpWindow::Closable));
  EXPECT_FALSE(window.canMiniaturize());
  EXPECT_FALSE(window.canZoom());
  window.resize(400, 260);
  window.installChrome();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.activateWindow();
  QApplication::setActiveWindow(&window);
  // The button states below are those of an active window, so the test stops here if the platform
  // did not grant activation.
  ASSERT_TRUE(window.isActiveWindow());
  EXPECT_TRUE(window.headCloseButton()->isEnabled());
  EXPECT_FALSE(window.headMinimizeButton()->isEnabled());
  EXPECT_FALSE(window.headResizeButton()->isEnabled());
  EXPECT_TRUE(window.headFullScreenButton()->isEnabled());
  EXPECT_EQ(window.headMinimizeButton()->currentImage(), VLSkin::image("hbClose_Inactive"));

  // The mouse over the three buttons lights all of them, not the full-screen one.
  sendMouse(window.lightContentView(), QEvent::MouseMove, {35, 12}, Qt::NoButton);
  EXPECT_TRUE(window.headCloseButton()->cell().isMOver());
  EXPECT_TRUE(window.headResizeButton()->cell().isMOver());
  EXPECT_FALSE(window.headFullScreenButton()->cell().isMOver());
  sendMouse(window.lightContentView(), QEvent::MouseMove, {200, 150}, Qt::NoButton);
  EXPECT_FALSE(window.headCloseButton()->cell().isMOver());

  // Full-screen mode takes away the head buttons and corner resizing together. Leaving it brings
  // the buttons back.
  window.setFullScreenMode(true);
  EXPECT_TRUE(window.headCloseButton()->isHidden());
  EXPECT_FALSE(window.lightContentView()->isResizeble());
  window.setFullScreenMode(false);
  EXPECT_FALSE(window.headCloseButton()->isHidden());

  // Docked view: shown and answered only while contained.
  auto* docked = new QWidget;
  docked->resize(120, 30);
  // Handing over the view does not dock it yet: the getter answers null until containment is
  // switched on. The view is then placed at 400 - 120 - 1 = 279.
  window.setStyleToTransformTabbedView(docked);
  EXPECT_EQ(window.styleToTransformTabbedView(), nullptr);
  window.setContainTabbedView(true);
  EXPECT_EQ(window.styleToTransformTabbedView(), docked);
  EXPECT_EQ(docked->geometry(), QRect(279, 0, 120, 30));
  window.setContainTabbedView(false);
  EXPECT_EQ(window.styleToTransformTabbedView(), nullptr);
  EXPECT_EQ(docked->parentWidget(), nullptr);
  // Ending containment detached the view from its parent, so no Qt parent will delete it and the
  // test has to.
  delete docked;
}

TEST(VLSharpWindow, EditedStateAccessory) {
  VLSharpWindow window;
  window.resize(500, 300);
  window.setWindowTitle("Untitled");
  window.installChrome();
  EXPECT_EQ(window.autosaveViewPreferredSize(), QSizeF(0, 0));
  auto* accessory = new QPushButton;
  window.setAutosaveView(accessory);
  // The first flag says whether the document has a file location and the second whether it is
  // locked. Without a location the accessory is hidden and asks for no width, whatever the text.
  // When locked, the lock wording replaces the text passed in.
  window.documentChanged({false, false, "Edited"});
  EXPECT_TRUE(accessory->isHidden());  // no file location
  EXPECT_EQ(window.autosaveViewPreferredSize(), QSizeF(0, 0));
  window.documentChanged({true, true, "Edited"});
  EXPECT_FALSE(accessory->isHidden());
  EXPECT_EQ(accessory->text(), QString::fromUtf8(" \u2014 Locked"));
  window.documentChanged({true, false, "Edited"});
  EXPECT_EQ(accessory->text(), QString::fromUtf8(" \u2014 Edited"));
  const QFontMetricsF fm(VLSkin::font(13));
  const QString title = accessory->text();
  // The button's text already contains a dash, and the width of one more dash plus 12 points is
  // added as room around it.
  EXPECT_DOUBLE_EQ(window.autosaveViewPreferredSize().width(),
                   fm.horizontalAdvance(title) + fm.horizontalAdvance(QString::fromUtf8(" \u2014 ")) + 12);
  // The accessory follows the title, which moves left by half its width.
  EXPECT_NEAR(accessory->x(), window.titleRect().right(), 1);
  EXPECT_LT(window.titleRect().center().x(), 250);
}

TEST(VLSharpWindow, AccessoryFollowsTheDocumentsEditedState) {
  VLSharpWindow window;
  window.resize(500, 300);
  window.installChrome();
  auto* accessory = new QPushButton;
  window.setAutosaveView(accessory);
  auto document = std::make_shared<VL3Document>();
  // The window follows the document through a raw pointer while the test keeps ownership. From
  // here changes to the path and the change count reach the accessory without a call to
  // documentChanged.
  window.observeDocument(document.get());
  EXPECT_TRUE(accessory->isHidden());  // never saved
  document->setFilePath("/tmp/Poster.vel3");
  document->updateChangeCount(vl::Document::ChangeDone);
  EXPECT_FALSE(accessory->isHidden());
  EXPECT_EQ(accessory->text(), QString::fromUtf8(" \u2014 Edited"));
  document->updateChangeCount(vl::Document::ChangeCleared);
  EXPECT_EQ(accessory->text(), QString());
  // Passing null ends the observation. Clearing the path would hide the accessory if the document
  // were still followed, so its staying visible proves the link is cut.
  window.observeDocument(nullptr);
  document->setFilePath("");
  document->updateChangeCount(vl::Document::ChangeDone);
  EXPECT_FALSE(accessory->isHidden());  // no longer followed
}

TEST(VLSharpView, TaggedSubviewStopsTheFrameAndKeepsTheCorner) {
  VLSharpPanel panel;
  panel.resize(200, 120);
  // Paints the frame view alone onto a transparent image. Leaving out the flag for children keeps
  // buttons and subviews off the picture, so a pixel's alpha tells whether the frame itself was
  // drawn there.
  auto render = [&] {
    QImage image(panel.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    panel.lightContentView()->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return image;
  };
  const QImage plain = render();
  EXPECT_EQ(qAlpha(plain.pixel(199, 0)), 0);    // the rounded corner is cut out
  EXPECT_EQ(qAlpha(plain.pixel(100, 60)), 255);  // the content grey
  auto* tagged = new VLBackgroundView(panel.lightContentView());
  // The tag is how the frame view finds this child. It spans x = 150 to 200, so the frame must now
  // end at 150: column 199 turns clear while column 120 stays opaque.
  tagged->setTag(12);
  tagged->setGeometry(150, 0, 50, 30);
  EXPECT_EQ(panel.lightContentView()->taggedSubview(), tagged);
  tagged->hide();  // only measured, not drawn here
  const QImage docked = render();
  EXPECT_EQ(qAlpha(docked.pixel(199, 60)), 0);  // the frame stops at the tagged view's left
  EXPECT_EQ(qAlpha(docked.pixel(120, 60)), 255);
}

