/*
 * Checks the skinned views by rendering them off screen and sampling single pixels, and by sending
 * mouse, wheel and key events to them. Transparent pixels show where a view draws nothing, and
 * colours taken from the skin show which part was drawn. The interaction tests compare window
 * positions, scroll bar values or click counts before and after a gesture. Several steps build on
 * the state left by the step above, for example scroll values that accumulate.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include "Controls/ControlTestSupport.h"
#include "Controls/VLBackgroundView.h"
#include "Controls/VLScroller.h"
#include "Controls/VLSharpImageView.h"
#include "Controls/VLSharpScrollView.h"
#include "Controls/VLSharpScroller.h"
#include "Controls/VLSharpTableRowView.h"
#include "Controls/VLSkin.h"
#include "Controls/VLSplitView.h"
#include "Controls/VLTextField.h"

namespace {

using vltest::solid;
QImage render(QWidget& w) { return vltest::renderWidget(w); }
// Compares with a tolerance, for places where blending or rounding may shift a colour slightly.
bool near(QRgb pixel, QColor colour) { return vltest::nearColour(pixel, colour); }

// Answers whether the event was accepted.
bool wheel(QWidget* target, QPoint angleDelta) {
  // The event is aimed at the middle of the target and carries no pixel delta, so the views have
  // to work from the angle. Qt counts 120 units as one wheel step.
  const QPointF at(target->width() / 2.0, target->height() / 2.0);
  QWheelEvent event(at, target->mapToGlobal(at), QPoint(), angleDelta, Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &event);
  return event.isAccepted();
}

}  // namespace

TEST(VLBackgroundView, DrawsNothingWithoutColourPictureOrSeparatorColour) {
  VLBackgroundView view;
  view.resize(80, 30);
  view.setDrawTopLine(true);
  view.setDrawBottomLine(true);
  view.setTitle("Fill");
  // The lines and the caption are switched on here, but no colour has been given. Both must stay
  // undrawn, so the view can be used as an empty container.
  EXPECT_FALSE(view.drawsSomething());
  EXPECT_EQ(render(view), solid(view.size(), Qt::transparent));

  // A fill colour fills the area inset by the top inset on both sides.
  view.setTitle(QString());
  view.setDrawTopLine(false);
  view.setDrawBottomLine(false);
  view.setBackgroundColor(Qt::red);
  // In the 80-point view an inset of 10 leaves columns 10 to 69 filled, which is why those two are
  // sampled together with one clear column on each side.
  view.setSeparatorInset(10);
  const QImage filled = render(view);
  EXPECT_EQ(qAlpha(filled.pixel(5, 15)), 0);
  EXPECT_EQ(QColor(filled.pixel(10, 15)), QColor(Qt::red));
  EXPECT_EQ(QColor(filled.pixel(69, 15)), QColor(Qt::red));
  EXPECT_EQ(qAlpha(filled.pixel(75, 15)), 0);
}

TEST(VLBackgroundView, TopLineStartsAfterTheCaptionAndTheInset) {
  VLBackgroundView view;
  view.resize(200, 30);
  view.setSeparatorColor(Qt::green);
  view.setDrawTopLine(true);
  // In the 200-point view the line runs from 4 to 196, so columns 2 and 198 stay clear.
  view.setSeparatorTopInset(4);
  const QImage plain = render(view);
  // Without a caption the line runs from the inset, on the top row.
  EXPECT_EQ(QColor(plain.pixel(6, 0)), QColor(Qt::green));
  EXPECT_EQ(qAlpha(plain.pixel(2, 0)), 0);

  view.setTitle("Stroke");
  const QFontMetricsF fm(VLSkin::font(10));
  const double tw = fm.horizontalAdvance("Stroke"), th = fm.height();
  const QImage captioned = render(view);
  const int y = int(th / 2 + 0.5);
  // The line starts after half a point, the inset, the caption's width and a gap of 8. With a
  // caption 30 wide that is 42.5, rounded up to 43. Its row is half the caption's height, so it
  // runs level with the middle of the text and no longer along the top.
  const int start = int(std::ceil(0.5 + 4 + tw + 8));
  // The caption's colour draws the line when there is a caption.
  EXPECT_TRUE(near(captioned.pixel(start + 2, y), VLSkin::sharpTextColor())) << start;
  EXPECT_TRUE(near(captioned.pixel(190, y), VLSkin::sharpTextColor()));
  EXPECT_EQ(qAlpha(captioned.pixel(198, y)), 0);  // it ends at the inset
  EXPECT_EQ(qAlpha(plain.pixel(198, 0)), 0);
  int inked = 0;  // the caption itself at x = 12
  for (int x = 12; x < 12 + int(tw); ++x)
    for (int yy = 0; yy < int(th); ++yy) inked += qAlpha(captioned.pixel(x, yy)) > 0;
  // A modest count of painted pixels is enough to show that text is there. An exact picture would
  // depend on the installed font. The loop ends before the line begins, so the line is not counted
  // as ink.
  EXPECT_GT(inked, 10);
}

TEST(VLBackgroundView, ContainerPresetAndWindowDrag) {
  VLBackgroundView view;
  // One call sets the fill, the separator colour, the bottom line and both insets.
  view.setDrawContainerSeparator();
  EXPECT_EQ(view.backgroundColor(), VLSkin::contentPanelBackgroundColor());
  EXPECT_EQ(view.separatorColor(), VLSkin::sharpBackgroundViewColor());
  EXPECT_TRUE(view.drawBottomLine());
  EXPECT_EQ(view.separatorInset(), 10);
  EXPECT_EQ(view.separatorInsetBottom(), 10);

  QWidget window;
  window.setGeometry(100, 100, 200, 120);
  auto* panel = new VLBackgroundView(&window);
  panel->setGeometry(0, 0, 200, 120);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Takes positions local to the panel and maps them at the moment of sending. After the window
  // has followed a move, the same local point means a new global one.
  auto send = [&](QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
    const QPointF global = panel->mapToGlobal(QPointF(local));
    QMouseEvent e(type, QPointF(local), QPointF(local), global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QApplication::sendEvent(panel, &e);
  };
  const QPoint before = window.pos();
  send(QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton);
  send(QEvent::MouseMove, {50, 35}, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {50, 35}, Qt::NoButton);
  // The window follows by 50 - 20 and 35 - 20. The release is mapped after that move and so lies
  // further along globally, yet it must not shift the window again.
  EXPECT_EQ(window.pos(), before + QPoint(30, 15));
  // With dragging switched off, a press and a move by 40 points leave the window where the first
  // drag put it.
  panel->setMouseDownCanMoveWindow(false);
  send(QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton);
  send(QEvent::MouseMove, {60, 60}, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {60, 60}, Qt::NoButton);
  EXPECT_EQ(window.pos(), before + QPoint(30, 15));
}

TEST(VLTextField, EditedTextIsWhiteAndLabelsFadeWhenDisabled) {
  QWidget window;
  auto* field = new VLTextField(&window);
  auto* other = new VLTextField(&window);
  field->setGeometry(10, 10, 120, 20);
  other->setGeometry(10, 40, 120, 20);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.activateWindow();
  QApplication::setActiveWindow(&window);
  // The second field exists to take the focus, so the first one can be seen before, during and
  // after editing.
  other->setFocus();
  EXPECT_EQ(field->textColor(), VLSkin::sharpTextColor());
  field->setFocus();
  QTest::keyClicks(field, "42 pt");
  EXPECT_EQ(field->text(), "42 pt");
  // The white colour is checked only when the application is really active, since some platforms
  // refuse activation to a test window.
  if (QApplication::applicationState() == Qt::ApplicationActive) {
    EXPECT_EQ(field->textColor(), QColor(Qt::white));
  }
  other->setFocus();
  EXPECT_EQ(field->textColor(), VLSkin::sharpTextColor());
  // Not being edited: the grey ground and the text drawn from x = 4.
  const QImage shown = render(*field);
  EXPECT_TRUE(near(shown.pixel(1, 10), VLSkin::sharpBackgroundViewColor()));

  // A field that cannot be selected acts as a label. It is fully opaque while enabled, goes to
  // half opacity when disabled, and has no ground of its own in the render below.
  field->setSelectable(false);
  EXPECT_EQ(field->textColor().alphaF(), 1.0);
  field->setEnabled(false);
  EXPECT_NEAR(field->textColor().alphaF(), 0.5, 0.001);
  EXPECT_EQ(qAlpha(render(*field).pixel(1, 1)), 0);  // a label has no ground
}

TEST(VLSharpScrollView, WheelScrollsSidewaysOrPassesTheEventOn) {
  // One wheel step is worth 4 points, rounded to whole points. A tiny turn of 0.1 gives 0.4 and so
  // does not scroll.
  EXPECT_EQ(VLSharpScrollView::scrollDistance(1.2), 5);  // 4.8 rounded
  EXPECT_EQ(VLSharpScrollView::scrollDistance(-1.0), -4);
  EXPECT_EQ(VLSharpScrollView::scrollDistance(0.1), 0);

  VLSharpScrollView outer;
  outer.resize(200, 150);
  auto* tall = new QWidget;
  tall->resize(200, 1000);
  auto* inner = new VLSharpScrollView(tall);
  inner->setGeometry(0, 0, 180, 100);
  auto* wide = new QLabel;
  wide->resize(2000, 80);
  inner->setWidget(wide);
  outer.setWidget(tall);
  outer.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&outer));
  // Starting at 100 leaves room to scroll both ways, so a wrong direction is not hidden by the end
  // of the range.
  inner->horizontalScrollBar()->setValue(100);

  inner->setPreferHorizontalScrolling(true);
  // 144 / 120 = 1.2 steps, hence 5 points back from 100 to 95. The full step down that follows
  // adds 4 and gives 99. The outer view must stay at 0, because the inner one used up both events.
  wheel(inner->viewport(), QPoint(0, 144));  // 1.2 wheel steps up
  EXPECT_EQ(inner->horizontalScrollBar()->value(), 95);
  wheel(inner->viewport(), QPoint(0, -120));
  EXPECT_EQ(inner->horizontalScrollBar()->value(), 99);
  EXPECT_EQ(outer.verticalScrollBar()->value(), 0);

  // Passed on: the view leaves the event unaccepted, so the window system's
  // event travels on to the enclosing view, and scrolls nothing itself.
  inner->setPassThruScrolling(true);
  EXPECT_FALSE(wheel(inner->viewport(), QPoint(0, -120)));
  EXPECT_EQ(inner->horizontalScrollBar()->value(), 99);
  EXPECT_EQ(inner->verticalScrollBar()->value(), 0);
  // With passing on switched off again, the view goes back to accepting the wheel itself.
  inner->setPassThruScrolling(false);
  EXPECT_TRUE(wheel(inner->viewport(), QPoint(0, -120)));
}

TEST(VLSharpScrollView, SkinnedScrollersReplaceEachOtherButNotPlainOnes) {
  VLSharpScrollView view;
  // Which skinned scroller belongs here depends on whether scrollers overlay the content, which
  // can differ between systems. The test asks the view and derives its expectations from the
  // answer.
  const bool overlay = view.areScrollersOverlay();
  EXPECT_EQ(qobject_cast<VLScroller*>(view.verticalScrollBar()) != nullptr, overlay);
  EXPECT_EQ(qobject_cast<VLSharpScroller*>(view.verticalScrollBar()) != nullptr, !overlay);
  // A plain scroller stays.
  auto* plain = new QScrollBar(Qt::Vertical);
  view.setVerticalScrollBar(plain);
  // Running the set-up again must leave a scroll bar of a foreign class alone. It exchanges a
  // skinned one only when it is of the kind that does not match the current style.
  view.scrollerInit();
  EXPECT_EQ(view.verticalScrollBar(), plain);
  // The other skinned kind is replaced.
  if (overlay)
    view.setHorizontalScrollBar(new VLSharpScroller(Qt::Horizontal));
  else
    view.setHorizontalScrollBar(new VLScroller(Qt::Horizontal));
  view.scrollerInit();
  EXPECT_EQ(qobject_cast<VLScroller*>(view.horizontalScrollBar()) != nullptr, overlay);
}

TEST(VLSharpScroller, KnobIsShortenedAtItsStart) {
  VLSharpScroller bar(Qt::Vertical);
  bar.resize(11, 200);
  bar.setRange(0, 100);
  bar.setPageStep(50);
  // A scroller of the other kind with the same size, range and page step supplies the reference
  // knob, so the test does not depend on the platform's own measurements.
  VLScroller plain(Qt::Vertical);
  plain.resize(11, 200);
  plain.setRange(0, 100);
  plain.setPageStep(50);
  const QRectF platform = plain.knobRect();
  const QRectF knob = bar.drawnKnobRect();
  EXPECT_FALSE(bar.isHorizontal());
  // The start moves by 3 while the end stays, so the knob gets 3 points shorter instead of sliding
  // along. Across the bar it is set in by 1.
  EXPECT_DOUBLE_EQ(knob.top(), platform.top() + 3);
  EXPECT_DOUBLE_EQ(knob.bottom(), platform.bottom());
  EXPECT_DOUBLE_EQ(knob.left(), platform.left() + 1);
  bar.setOrientation(Qt::Horizontal);
  bar.resize(200, 11);
  EXPECT_TRUE(bar.isHorizontal());
  EXPECT_FALSE(bar.usesActiveKnob());
}

TEST(VLSharpImageView, StripItemsOwnPictureAndConfinedDataReferences) {
  VLSharpImageView view;
  view.resize(98, 68);
  // A strip of two 90 x 60 items: red above blue.
  QImage strip(90, 120, QImage::Format_ARGB32_Premultiplied);
  strip.fill(Qt::red);
  for (int y = 60; y < 120; ++y)
    for (int x = 0; x < 90; ++x) strip.setPixel(x, y, qRgb(0, 0, 255));
  view.setImage(solid({10, 10}, Qt::green));
  // The strip takes precedence over the picture set just before. Index 1 stands for rows 60 to
  // 119, the blue half.
  view.setImageMap(strip);
  view.setImageIndex(1);
  EXPECT_EQ(QColor(view.shownImage().pixel(45, 30)), QColor(Qt::blue));
  view.setImageIndex(2);  // no such item: the view's own picture
  EXPECT_EQ(QColor(view.shownImage().pixel(5, 5)), QColor(Qt::green));

  QTemporaryDir folder;
  ASSERT_TRUE(solid({40, 20}, Qt::yellow).save(folder.filePath("pic.png")));
  VLSharpImageView well;
  well.resize(98, 68);
  // References are resolved against this folder, so it is set before the first one.
  well.setContainerFolder(folder.path());
  well.setDataRef("pic.png");
  const QImage thumb = well.shownImage();
  ASSERT_FALSE(thumb.isNull());
  // The 40 x 20 file is turned into a thumbnail of exactly the well's content size, and its middle
  // is still covered by the picture.
  EXPECT_EQ(VLSkin::size(thumb), well.contentRect().size());
  EXPECT_EQ(QColor(thumb.pixel(45, 30)), QColor(Qt::yellow));
  well.setDataRef("../pic.png");  // leaves the folder: nothing
  EXPECT_TRUE(well.shownImage().isNull());
  // An absolute reference gives no picture either. Changing the reference also has to drop the
  // thumbnail shown earlier.
  well.setDataRef("/etc/passwd");
  EXPECT_TRUE(well.shownImage().isNull());
}

TEST(VLSharpImageView, DisabledWellsIgnoreClicksAndHideTheArrow) {
  VLSharpImageView view;
  view.resize(98, 68);
  int clicks = 0;
  QObject::connect(&view, &VLSharpImageView::clicked, [&] { ++clicks; });
  QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
  EXPECT_EQ(clicks, 1);
  // The space key raises the same signal as the mouse, so the count goes to 2. Once the view is
  // disabled, neither may raise it.
  QTest::keyClick(&view, Qt::Key_Space);
  EXPECT_EQ(clicks, 2);
  EXPECT_TRUE(view.showsArrow());
  // Taken while enabled, for comparison with the disabled look and for the ground colour check at
  // the end.
  const QImage enabled = render(view);
  view.setEnabled(false);
  QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
  QTest::keyClick(&view, Qt::Key_Space);
  EXPECT_EQ(clicks, 2);
  EXPECT_FALSE(view.showsArrow());
  EXPECT_NE(render(view), enabled);
  // The inner ground is the well grey.
  EXPECT_TRUE(near(enabled.pixel(20, 20), QColor::fromRgbF(0.23f, 0.23f, 0.23f)));
}

TEST(VLSplitViewAndRows, DividerColourAndRowSelection) {
  VLSplitView split;
  EXPECT_EQ(split.colorOfDivider(), VLSkin::sharpBackgroundViewColor());
  split.addWidget(new QWidget);
  split.addWidget(new QWidget);
  split.resize(101, 40);
  split.setColorOfDivider(Qt::magenta);
  split.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&split));
  const QImage shown = split.grab().toImage();
  // Qt numbers a splitter's handles by the pane that follows them. Handle 0 is kept hidden, so 1
  // is the visible divider between the two panes.
  const QRect handle = split.handle(1)->geometry();
  EXPECT_EQ(QColor(shown.pixel(handle.center())), QColor(Qt::magenta));

  // A drag on the split view itself (not on a pane or a divider) moves its window.
  QWidget host;
  host.setGeometry(300, 200, 200, 100);
  // This split view has no panes, so a press at its middle reaches the view itself.
  auto* inner = new VLSplitView(Qt::Horizontal, &host);
  inner->setGeometry(0, 0, 200, 100);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  const QPoint before = host.pos();
  auto send = [&](QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
    const QPointF global = inner->mapToGlobal(QPointF(local));
    QMouseEvent e(type, QPointF(local), QPointF(local), global,
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(inner, &e);
  };
  send(QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton);
  send(QEvent::MouseMove, {70, 40}, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {70, 40}, Qt::NoButton);
  // The distance is (70 - 50, 40 - 50). The release must not move the window a second time.
  EXPECT_EQ(host.pos(), before + QPoint(20, -10));

  VLSharpTableRowView row;
  row.resize(100, 20);
  // An unselected row paints nothing and lets what lies behind it show through.
  EXPECT_EQ(render(row), solid(row.size(), Qt::transparent));
  row.setSelected(true);
  const QImage selected = render(row);
  // The highlight of the 20-point row reaches down to row 18.
  EXPECT_TRUE(near(selected.pixel(50, 18), VLSkin::sharpSelectionColor()));
  EXPECT_EQ(qAlpha(selected.pixel(50, 19)), 0);  // the bottom point stays clear
}
