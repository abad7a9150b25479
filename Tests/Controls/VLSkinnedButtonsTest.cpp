/*
 * Checks the skin pictures and the buttons drawn from them, from the picture store up to controls
 * bound to a model. Cells are tested alone for state, colours and layout; the widgets are then
 * clicked or triggered as a user would. In the bound tests a click goes from the control through a
 * key path into the selected layers and onto the undo stack, and undo brings the value back into
 * the control. The selection covers layers 0 and 2, so layer 1 serves as the one that must stay
 * untouched.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QPainter>
#include <QTest>
#include <cmath>

#include "Controls/ControlBindingFixture.h"
#include "Controls/ControlTestSupport.h"
#include "Controls/VLCheckBox.h"
#include "Controls/VLFillModeCell.h"
#include "Controls/VLFillRadioMode.h"
#include "Controls/VLPopUpButton.h"
#include "Controls/VLSharpButton.h"
#include "Controls/VLSharpRadioButtonCell.h"
#include "Controls/VLSkin.h"
#include "Controls/VLSwitchButton.h"
#include "Core3/VL3GlowUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3StyleUnit2D.h"

namespace {

using vltest::waitFor;
QImage render(QWidget& w) { return vltest::renderWidget(w); }

// The knob's width in points, 18 by the size table below. It is read during static initialisation,
// so the skin has to be able to answer before a test body runs.
const double kKnob = VLSkin::sizeOf("VLSwitchButtonKnob").width();

}  // namespace

TEST(VLSkin, PaintedPiecesHaveTheirSizesAndUnknownNamesDrawNothing) {
  // Sizes are in points, while the pictures hold two pixels per point: a 14 x 14 piece is 28 x 28
  // pixels. Pixel (14,14) further down is therefore the middle of the dot and not its corner.
  struct Case {
    const char* name;
    QSizeF size;
  } cases[] = {{"hbClose_Inactive", {14, 14}}, {"hmbClose_Active", {12, 12}}, {"fullscreen-normal", {16, 16}},
               {"VLButton_L", {5, 22}},        {"VLButton_M", {1, 22}},       {"VLSwitchButtonKnob", {18, 18}},
               {"VL_fill_left_on", {6, 25}},   {"sharpMT", {1, 22}},          {"VL_box_arrow", {7, 5}}};
  for (const Case& c : cases) {
    const QImage image = VLSkin::image(c.name);
    ASSERT_FALSE(image.isNull()) << c.name;
    EXPECT_EQ(VLSkin::size(image), c.size) << c.name;
    EXPECT_EQ(image.devicePixelRatio(), 2.0) << c.name;
  }
  EXPECT_TRUE(VLSkin::image("no such piece").isNull());
  // An unknown name gives a null image and a zero size instead of an error, so a misspelt piece
  // simply draws nothing.
  EXPECT_EQ(VLSkin::sizeOf("no such piece"), QSizeF(0, 0));

  // Tinting fills the shape only: transparent pixels stay transparent.
  const QImage dot = VLSkin::image("hbClose_Active");
  const QImage black = VLSkin::tinted(dot, Qt::black);
  EXPECT_EQ(qAlpha(black.pixel(0, 0)), qAlpha(dot.pixel(0, 0)));
  EXPECT_EQ(black.pixel(14, 14), qRgba(0, 0, 0, 255));
  EXPECT_NE(dot.pixel(14, 14), black.pixel(14, 14));
}

TEST(VLSwitchButtonCell, KnobRestsAtItsSideAndTravelsOnePointPerTick) {
  // With this width and the 18-point knob, the knob's centre rests at 9 when off and at 43 - 9 =
  // 34 when on. The left edge that is drawn is capped at 43 - 18 - 3 = 22, although the centre
  // alone would put it at 25.
  const double W = 43;
  VLSwitchButtonCell cell;
  cell.setState(0, W);
  EXPECT_DOUBLE_EQ(cell.knobLeft(W), 0);
  cell.setState(1, W);
  EXPECT_DOUBLE_EQ(cell.knobLeft(W), W - kKnob - VLSwitchButtonCell::margin());  // clamped 3 before the end

  // Off to on: from the resting left position to past the width.
  cell.setState(0, W);
  // The argument is the side the knob leaves, and the call comes before the new state is set. The
  // way back does the same with the sides swapped.
  cell.startAnimation(0);
  cell.setState(1, W);
  double last = cell.knobLeft(W);
  int ticks = 0;
  bool monotonic = true;
  while (cell.tick(W)) {
    ++ticks;
    // Equality is allowed because the drawn edge stops at its cap of 22 while the centre is still
    // travelling on past the width.
    monotonic = monotonic && cell.knobLeft(W) >= last;
    last = cell.knobLeft(W);
    ASSERT_LT(ticks, 1000);
  }
  EXPECT_TRUE(monotonic);
  // The last tick moves the knob too but returns false, so the loop does not count it. From 9 to
  // 44 makes 35 ticks. The knob then settles back from 44 to its resting centre at 34.
  EXPECT_EQ(ticks + 1, int(W + 1 - kKnob / 2));  // one point per tick from k/2 to W + 1
  EXPECT_FALSE(cell.isAnimation());
  EXPECT_DOUBLE_EQ(cell.knobPosition(), W - kKnob / 2);
  EXPECT_DOUBLE_EQ(cell.knobLeft(W), W - kKnob - 3);

  // And back: moving left each tick until it rests at k/2.
  cell.startAnimation(1);
  cell.setState(0, W);
  ASSERT_TRUE(cell.tick(W));
  // The first tick already moves: 34 - 1 = 33.
  EXPECT_DOUBLE_EQ(cell.knobPosition(), W - kKnob / 2 - 1);
  while (cell.tick(W)) {
  }
  EXPECT_DOUBLE_EQ(cell.knobPosition(), kKnob / 2);
  EXPECT_DOUBLE_EQ(cell.knobLeft(W), 0);
}

// The empty subclass only gives the suite its own name. The fixture supplies the window, the
// layers, the binding helper and the undo stack, built anew for each test.
class VLSwitchButtonTest : public vltest::ControlBindingFixture {};

TEST_F(VLSwitchButtonTest, ClickTogglesTheBoundFlagAsOneUndoStepAndIgnoresPressesWhileMoving) {
  auto* button = new VLSwitchButton(window.get());
  button->move(20, 20);
  showWindow();
  auto binding = bind(button, "selection.styleUnit2D.glowUnit.isGlow");
  ASSERT_TRUE(binding->isActive());
  EXPECT_EQ(button->state(), 0);

  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 9));
  // State and model change at the click itself, while the knob still has to travel. Code reading
  // the state must not wait for the animation.
  EXPECT_EQ(button->state(), 1);
  EXPECT_TRUE(button->cell().isAnimation());
  EXPECT_TRUE(layers[0]->styleUnit2D()->glowUnit()->isGlow());
  EXPECT_FALSE(layers[1]->styleUnit2D()->glowUnit()->isGlow());
  EXPECT_TRUE(layers[2]->styleUnit2D()->glowUnit()->isGlow());

  // A click while the knob is still moving changes nothing.
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 9));
  EXPECT_EQ(button->state(), 1);
  // The knob has to come to rest before its final position can be compared. The switch also
  // accepts no new press until then.
  ASSERT_TRUE(waitFor([&] { return !button->cell().isAnimation(); }));
  EXPECT_DOUBLE_EQ(button->cell().knobLeft(button->width()), button->width() - kKnob - 3);

  ASSERT_TRUE(undo().canUndo());
  undo().undo();
  EXPECT_FALSE(layers[0]->styleUnit2D()->glowUnit()->isGlow());
  EXPECT_FALSE(layers[2]->styleUnit2D()->glowUnit()->isGlow());
  EXPECT_EQ(button->state(), 0);  // the binding shows the undone value
  // A single undo emptied the stack, so one click on two selected layers was recorded as one step
  // and not as one per layer.
  EXPECT_FALSE(undo().canUndo());

  // Space with focus toggles too.
  button->setFocus();
  QTest::keyClick(button, Qt::Key_Space);
  EXPECT_EQ(button->state(), 1);
  EXPECT_TRUE(layers[2]->styleUnit2D()->glowUnit()->isGlow());
  EXPECT_TRUE(undo().canUndo());
}

TEST(VLSharpButtonCell, SkinTitleAndPictureFollowTheState) {
  using State = VLSharpButtonCell::State;
  VLSharpButtonCell cell;
  // Disabled: the disabled family and the 0.46 grey.
  const auto disabled = VLSharpButtonCell::skinFor(State{false, false, false, false});
  EXPECT_EQ(disabled.middle, VLSkin::image("VLButton_M_Dis"));
  EXPECT_EQ(cell.titleColor(State{false, false, false, false}), VLSkin::white(0.46));
  // A toggle that is on shows the selected family; a plain button that is on does not.
  EXPECT_EQ(VLSharpButtonCell::skinFor(State{true, false, true, true}).left, VLSkin::image("VLButton_s_L"));
  EXPECT_EQ(VLSharpButtonCell::skinFor(State{true, false, true, false}).left, VLSkin::image("VLButton_L"));
  // Pressed: the normal pictures darkened.
  const QImage pressed = VLSharpButtonCell::skinFor(State{true, true, false, false}).middle;
  const QImage normal = VLSkin::image("VLButton_M");
  // Row 20 lies near the middle of the 44-pixel picture, away from its edges. Only darker is asked
  // for, so the amount of darkening can change without touching this test.
  EXPECT_LT(qGray(pressed.pixel(0, 20)), qGray(normal.pixel(0, 20)));
  EXPECT_EQ(cell.titleColor(State{}), VLSkin::sharpTextColor());
  // The big font changes the colour to white as well as the size.
  cell.setBigFontSize(true);
  EXPECT_EQ(cell.titleColor(State{}), QColor(Qt::white));
  EXPECT_EQ(cell.titleFontSize(), 13);

  const QRectF frame(0, 0, 100, 22);
  // A left-aligned title starts 8 points in and loses them from its width, 100 - 8 = 92. A centred
  // one keeps the full width. Both are raised by 2 points.
  EXPECT_EQ(cell.titleRect(frame, Qt::AlignLeft), QRectF(8, -2, 92, 22));
  EXPECT_EQ(cell.titleRect(frame, Qt::AlignHCenter), QRectF(0, -2, 100, 22));
  using P = VLSharpButtonCell::ImagePosition;
  // Right placement is 100 - 6 - 8 = 86. The rectangle keeps the picture's width but takes the
  // frame's full height, not the picture's 8. Without a border the side inset drops from 8 to 1.
  EXPECT_EQ(cell.imageRect(frame, {6, 8}, P::ImageRight), QRectF(86, 0, 6, 22));
  EXPECT_EQ(cell.imageRect(frame, {6, 8}, P::ImageLeft), QRectF(8, 0, 6, 22));
  cell.setBorderless(true);
  EXPECT_EQ(cell.imageRect(frame, {6, 8}, P::ImageLeft), QRectF(1, 0, 6, 22));
  EXPECT_EQ(cell.imageRect(frame, {6, 8}, P::ImageOverlaps), frame);
}

TEST(VLSharpButton, TogglesClicksAndLocalizesItsTitleUnlessImageOnly) {
  VLSharpButton button("gradientUnit");
  button.resize(100, 22);
  // The title passed in is a key that is looked up and replaced. An image-only button keeps its
  // key as it is.
  button.localizeTitle();
  EXPECT_EQ(button.text(), "Gradient");
  VLSharpButton imageOnly("gradientUnit");
  imageOnly.setImagePosition(VLSharpButton::ImagePosition::ImageOnly);
  imageOnly.localizeTitle();
  EXPECT_EQ(imageOnly.text(), "gradientUnit");

  int clicks = 0;
  QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
  button.setCheckable(true);
  // Both settings are needed: checkable lets a click change the checked state, and the toggle type
  // lets the checked state pick the selected skin.
  button.setToggleType(true);
  const QImage off = render(button);
  QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, QPoint(50, 11));
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(button.isChecked());
  EXPECT_NE(render(button), off);  // the selected skin shows
  button.setEnabled(false);
  QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, QPoint(50, 11));
  EXPECT_EQ(clicks, 1);
}

TEST(VLPopUpButton, StaysTwentyFivePointsHighAndShowsInverseItemPictures) {
  QWidget window;
  auto* popUp = new VLPopUpButton(&window);
  popUp->setGeometry(10, 10, 120, 40);
  // The width is taken over but the height is held at 25, whether the caller asks for more (40) or
  // less (10).
  EXPECT_EQ(popUp->height(), 25);
  popUp->resize(120, 10);
  EXPECT_EQ(popUp->height(), 25);
  EXPECT_EQ(popUp->sizeHint().height(), 25);

  QAction* withTwin = popUp->addItemWithTitle("Arrow");
  // The property names a picture whose inverse version is looked up first. With no such twin the
  // item's own icon is used, and with neither the result is null.
  withTwin->setProperty("imageName", "rightFacedArrow_no_twin");
  EXPECT_TRUE(VLPopUpButton::itemImage(withTwin).isNull());  // no twin and no icon
  QImage red(8, 8, QImage::Format_ARGB32_Premultiplied);
  red.fill(Qt::red);
  withTwin->setIcon(QIcon(QPixmap::fromImage(red)));
  EXPECT_EQ(QColor(VLPopUpButton::itemImage(withTwin).pixel(4, 4)), QColor(Qt::red));  // the icon unchanged

  int chosen = -1;
  QAction* second = popUp->addItemWithTitle("Second");
  QObject::connect(popUp, &VLPopUpButton::selectedIndexChanged, [&](int i) { chosen = i; });
  // Triggering the action stands for choosing it in the menu. It must select the item, announce
  // its index and update the visible title.
  second->trigger();
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(popUp->text(), "Second");
}

class VLCheckBoxTest : public vltest::ControlBindingFixture {};

TEST_F(VLCheckBoxTest, ClickSetsTheBoundFlagAndTheMarkFollowsState) {
  auto* box = new VLCheckBox("Tint", window.get());
  box->move(10, 10);
  box->resize(box->sizeHint());
  showWindow();
  auto binding = bind(box, "selection.styleUnit2D.glowUnit.isTint");
  ASSERT_TRUE(binding->isActive());
  // The start value is read from the model and not assumed, so the test holds for either default.
  const bool tint = layers[0]->styleUnit2D()->glowUnit()->isTint();
  EXPECT_EQ(box->state(), tint ? 1 : 0);  // shows the model
  const QImage before = box->markImage();
  // The click lands 3 points from the right edge, on the title, so the whole control reacts and
  // not just the mark.
  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(box->width() - 3, box->height() / 2));
  EXPECT_EQ(box->state(), tint ? 0 : 1);
  EXPECT_EQ(layers[0]->styleUnit2D()->glowUnit()->isTint(), !tint);
  EXPECT_EQ(layers[2]->styleUnit2D()->glowUnit()->isTint(), !tint);
  EXPECT_NE(box->markImage(), before);
  undo().undo();
  EXPECT_EQ(layers[0]->styleUnit2D()->glowUnit()->isTint(), tint);
  EXPECT_EQ(box->state(), tint ? 1 : 0);
  EXPECT_FALSE(undo().canUndo());
  // Undo has brought the state back to what it was when `before` was taken, so a different mark
  // can only come from disabling.
  box->setEnabled(false);
  EXPECT_NE(box->markImage(), before);  // tinted while disabled
}

class VLFillRadioModeTest : public vltest::ControlBindingFixture {};

TEST_F(VLFillRadioModeTest, ChoosingAFillTypeSetsTheSelectedLayersAsOneUndoStep) {
  auto* fill = new VLFillRadioMode(window.get());
  fill->move(10, 10);
  showWindow();
  for (const auto& layer : layers) layer->styleUnit2D()->setFillType(VL3FillTypeTexture);
  // Forgets what the setup may have recorded, so that the later check for an empty stack speaks
  // for the click alone.
  undo().removeAllActions();
  auto binding = bind(fill, "selection.styleUnit2D.fillType");
  ASSERT_TRUE(binding->isActive());
  const int before = VL3FillTypeTexture;
  EXPECT_EQ(fill->selectedTag(), before);
  QTest::mouseClick(fill->cellAt(2), Qt::LeftButton);  // "Shading", tag 2
  EXPECT_EQ(layers[0]->styleUnit2D()->fillType(), 2);
  EXPECT_EQ(layers[2]->styleUnit2D()->fillType(), 2);
  EXPECT_EQ(layers[1]->styleUnit2D()->fillType(), before);
  undo().undo();
  EXPECT_EQ(layers[0]->styleUnit2D()->fillType(), before);
  EXPECT_EQ(fill->selectedTag(), before);  // the row shows the restored type
  EXPECT_FALSE(undo().canUndo());
  // A type no cell stands for selects none.
  fill->setSelectedTag(VL3FillTypeColor);
  // Minus one is the answer for no selection. The row must not keep showing its former choice when
  // the value has no cell.
  EXPECT_EQ(fill->selectedTag(), -1);
}

TEST(VLSharpRadioButtonCell, MarksFollowTheCheckedButtonOfTheGroup) {
  QWidget window;
  auto* solid = new VLSharpRadioButtonCell("Solid", &window);
  auto* dashed = new VLSharpRadioButtonCell("Dashed", &window);
  solid->setGeometry(10, 10, 100, 18);
  dashed->setGeometry(10, 32, 100, 18);
  solid->setChecked(true);
  EXPECT_EQ(solid->markImage(), VLSkin::image("VL_radio_on"));
  EXPECT_EQ(dashed->markImage(), VLSkin::image("VL_radio_off"));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The two buttons are joined by nothing but their common parent, yet checking one has to uncheck
  // the other.
  QTest::mouseClick(dashed, Qt::LeftButton, Qt::NoModifier, QPoint(80, 9));  // on the title
  EXPECT_TRUE(dashed->isChecked());
  EXPECT_FALSE(solid->isChecked());
  EXPECT_EQ(solid->markImage(), VLSkin::image("VL_radio_off"));
  // Room for the 14-point mark plus the title is the least the hint may ask for. Spacing may add
  // more.
  EXPECT_GE(solid->sizeHint().width(), 14 + QFontMetrics(solid->font()).horizontalAdvance("Solid"));
}

TEST(VLSwitchButton, ValuesFromOutsideAreOnOrOff) {
  VLSwitchButton button;
  // Whatever has a nonzero whole part counts as on, negatives included: -1.5 gives -1 and so on,
  // while 0.4 gives 0 and so off. NaN and infinity are off; converting them to int is undefined in
  // C++, so they need an answer of their own.
  struct Case {
    double value;
    int state;
  } cases[] = {{1, 1}, {0, 0}, {7, 1}, {-3, 1}, {0.4, 0}, {-1.5, 1}, {std::nan(""), 0}, {INFINITY, 0}};
  for (const Case& c : cases) {
    button.setObjectValue(c.value);
    EXPECT_EQ(button.state(), c.state) << c.value;
    EXPECT_EQ(button.objectValue(), c.state);
  }
  // The integer setter also reduces its input to 0 or 1, and the checked flag has to stay in step
  // with the state.
  button.setState(5);
  EXPECT_EQ(button.state(), 1);
  EXPECT_TRUE(button.isChecked());  // what assistive tools read
  button.setState(0);
  EXPECT_FALSE(button.isChecked());
}

class VLChoiceControlsTest : public vltest::ControlBindingFixture {};

TEST_F(VLChoiceControlsTest, APopUpSetsTheBoundIndexAsOneUndoStepEach) {
  for (const auto& layer : layers) layer->styleUnit2D()->setFillType(VL3FillTypeColor);
  undo().removeAllActions();
  auto* popUp = new VLPopUpButton(window.get());
  popUp->setGeometry(10, 10, 140, 25);
  // The bound value is the item's index, so the titles must be added in the order of the fill type
  // constants. Index 0 stands for colour, 1 for texture and 2 for shading.
  for (const char* title : {"Color", "Texture", "Shading"}) popUp->addItemWithTitle(title);
  showWindow();
  auto popUpBinding = bind(popUp, "selection.styleUnit2D.fillType");
  ASSERT_TRUE(popUpBinding->isActive());
  EXPECT_EQ(popUp->indexOfSelectedItem(), 0);

  popUp->itemArray()[2]->trigger();  // chosen from the menu
  EXPECT_EQ(layers[0]->styleUnit2D()->fillType(), VL3FillTypeShading);
  EXPECT_EQ(layers[2]->styleUnit2D()->fillType(), VL3FillTypeShading);
  popUp->itemArray()[1]->trigger();
  EXPECT_EQ(layers[0]->styleUnit2D()->fillType(), VL3FillTypeTexture);

  // Two choices made two steps. The first undo returns to shading and not to the start, the second
  // to colour, and each one moves the pop-up's selection along with the model.
  undo().undo();
  EXPECT_EQ(layers[0]->styleUnit2D()->fillType(), VL3FillTypeShading);
  EXPECT_EQ(popUp->indexOfSelectedItem(), 2);
  undo().undo();
  EXPECT_EQ(layers[2]->styleUnit2D()->fillType(), VL3FillTypeColor);
  EXPECT_EQ(popUp->indexOfSelectedItem(), 0);
  EXPECT_FALSE(undo().canUndo());
}
