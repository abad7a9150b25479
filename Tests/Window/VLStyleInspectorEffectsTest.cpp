// The EFFECTS and MASK sections on a real document window, driven with
// mouse and keyboard events: each edit lands in the layer's style, is one
// undo step with its name, and shows in the exported PNG.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cmath>
#include <thread>
#include <numbers>
#include <functional>

#include "Browsers/VLImageBrowserItem.h"
#include "Browsers/VLImageBrowserView.h"
#include "TextureMaterialItem.h"
#include "Controls/VLBackgroundView.h"
#include "Controls/VLCheckBox.h"
#include "Controls/VLCircularSlider.h"
#include "Controls/VLColorPanel.h"
#include "Controls/VLColorWell.h"
#include "Controls/VLComboView.h"
#include "Controls/VLEnvironmentInterface.h"
#include "Controls/VLPopUpButton.h"
#include "Controls/VLRadioMatrix.h"
#include "Controls/VLSharpImageView.h"
#include "Controls/VLSlider.h"
#include "Controls/VLStepper.h"
#include "Controls/VLStereoSlider.h"
#include "Controls/VLTextField.h"
#include "Core3/VL3GlowUnit.h"
#include "Core3/VL3InnerShadowUnit.h"
#include "Core3/VL3MaskUnit.h"
#include "Core3/VL3ShadowUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Platform/AppKit/PopUpButton.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Support/GoldenImage.h"
#include "VLNotifications.h"
#include "VLWorkspace.h"
#include "Window/DocumentWindowFixture.h"
#include "Window/VLDocumentWindow.h"
#include "Window/VLStyleController.h"

namespace {

using vltest::DocumentWindow;

// Delivers the event synchronously, so the widget's handler has run when this returns. Work the
// handler queues still needs a processEvents() from the caller.
void sendMouse(QWidget* widget, QEvent::Type type, QPointF point) {
  const Qt::MouseButton button = Qt::LeftButton;
  // Qt reports the buttons still held after the event: none on a release, the left one on a press
  // or a move. A move also names no button of its own, because no button changed.
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, point, widget->mapToGlobal(point), type == QEvent::MouseMove ? Qt::NoButton : button, buttons,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

// Presses on the slider's handle, drags it through the values on the way and releases at the last.
void dragSlider(VLSlider* slider, const std::vector<int>& values) {
  // Starting at the handle of the present value makes the press grab the handle instead of hitting
  // the groove. `at` keeps the last point, so the release happens where the last move ended; with
  // no values that is the press point.
  QPoint at = slider->handleCenterForValue(slider->value());
  sendMouse(slider, QEvent::MouseButtonPress, at);
  for (int value : values) {
    at = slider->handleCenterForValue(value);
    sendMouse(slider, QEvent::MouseMove, at);
  }
  sendMouse(slider, QEvent::MouseButtonRelease, at);
}

// Types the text into the field as the user does: focus, select all, type, Return.
void typeInto(QLineEdit* field, const char* text) {
  field->setFocus();
  // Typing replaces a selection. Without it the new digits would be inserted into the old text,
  // and "12" typed after "5" would read "512".
  field->selectAll();
  QTest::keyClicks(field, text);
  QTest::keyClick(field, Qt::Key_Return);
}

// Answers a null image when the export fails. Such an image counts 0 pixels, and two of them
// differ in 0, so a failed export shows up where a test expects a change.
QImage exportedPNG(VL3Document& document) {
  document.setExportDocumentType(std::string("public.png"));
  const std::optional<vl::Data> png = document.dataOfType("public.png");
  if (!png) return {};
  // Over white, so that a transparent page shows as white.
  const QImage picture = QImage::fromData(png->data(), int(png->size()), "PNG");
  // One fixed format with an opaque white ground lets pixels be compared directly, whatever format
  // or alpha the PNG came with.
  QImage image(picture.size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.drawImage(0, 0, picture);
  return image;
}

// Walks each pixel once; a null image has no rows and gives 0.
int countPixels(const QImage& image, const std::function<bool(QRgb)>& test) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += test(image.pixel(x, y)) ? 1 : 0;
  return n;
}

// Counts a pixel when its largest channel difference is above 2, ignoring alpha. (100,100,100)
// against (102,99,100) has a largest difference of 2 and is equal; against (103,100,100) it
// counts. Images of unlike size count as differing in all pixels of `a`.
int differingPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return a.width() * a.height();
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      n += std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))}) > 2;
    }
  return n;
}

// One window with one selected text layer and an empty undo history, plus shortcuts to the objects
// the tests read. step() does most of the checking; the tests give it an edit and a condition that
// must be false before that edit.
struct EffectsWindow {
  EffectsWindow() {
    // User defaults outlive a window. A folder or file list kept by an earlier test would
    // otherwise bring its category into this one.
    vl::UserDefaults::standardUserDefaults().removeObjectForKey(VLMaskCategories::Keys::RecentMasksCustomFolderURL);
    vl::UserDefaults::standardUserDefaults().removeObjectForKey(VLMaskCategories::Keys::RecentMasksCustomFileURLList);
    w.add(vltest::textLayer("Ab", {{150, 120}, {300, 160}}));
    select();
    // Tests count undo steps from here, and one expects exactly 0 after choosing a page, so steps
    // left by adding the layer must go.
    w.document->undoManager().removeAllActions();
  }
  // Clears the selection first, so that choosing layer 0 is a real change even when it is selected
  // already. Events run after each half, so the inspector sees both changes and reads the layer's
  // values again.
  void select() {
    w.canvas()->setSelectedLayerIndexes(VLIndexSet{});
    QApplication::processEvents();
    w.canvas()->setSelectedLayerIndexes(VLIndexSet{0});
    QApplication::processEvents();
  }
  VLStyleController& style() const { return *w.window->styleController(); }
  const VLStyleInspectorEffectsUI& e() const { return style().effectsUI(); }
  const VLStyleInspectorMaskUI& m() const { return style().maskUI(); }
  std::shared_ptr<VL3Layer> layer() const { return w.document->layers().at(0); }
  // The document's layer list keeps the unit alive after the temporary pointer is gone. Tests hold
  // references to its parts across undo and redo, which works because those write into the same
  // objects and do not replace them.
  VL3StyleUnit2D& layerStyle() const { return *layer()->styleUnit2D(); }
  vl::UndoManager& undo() const { return w.document->undoManager(); }
  // The section as it looks in the active window with no field being edited.
  QImage sectionPicture(QWidget* host) {
    // Moves the focus out of the section, so that no caret or focus frame gets into the picture.
    // The window must be active as well, because controls are drawn differently in an inactive
    // one.
    w.canvas()->setFocus();
    w.window->mainWindow()->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(w.window->mainWindow()));
    QApplication::processEvents();
    return host->grab().toImage();
  }
  // The section's picture against its reference in Tests/Fixtures, within a
  // tolerance for text smoothing.
  void expectLooksLike(QWidget* host, const char* golden, const char* writeVariable) {
    // Either limit is enough: at most one pixel in a hundred differs, or no difference is above
    // 24. A 300 by 400 section may thus have 1200 pixels that differ by more. A reference that
    // can't be loaded ends this helper, not the calling test.
    const vltest::GoldenComparison c = vltest::compareWithGolden(sectionPicture(host), golden, writeVariable);
    ASSERT_TRUE(c.loaded) << golden;
    EXPECT_TRUE(c.differing <= host->width() * host->height() / 100 || c.worst <= 24)
        << golden << ": " << c.differing << " differing, worst " << c.worst;
  }
  void show(const char* section) {
    w.window->showInspectorViewWithIdentifier(QString::fromLatin1(section));
    QApplication::processEvents();
  }

  // The edit, checked: one more undo step named `undoName`; `applied` holds
  // after it and after redo, not after undo, where the export is back to
  // what it was. Answers the exports before and after.
  std::pair<QImage, QImage> step(const std::function<void()>& edit, const std::function<bool()>& applied,
                                 const std::string& undoName) {
    // Runs whatever earlier calls queued before counting, so that a late refresh isn't taken for
    // part of this edit.
    QApplication::processEvents();
    const QImage before = exportedPNG(*w.document);
    const size_t steps = undo().undoCount();
    // An ASSERT inside the edit leaves just that lambda; the checks below still run.
    edit();
    QApplication::processEvents();
    EXPECT_TRUE(applied());
    // Exactly one more: an edit that registers nothing fails, and so does a drag that registers a
    // step for each move.
    EXPECT_EQ(undo().undoCount(), steps + 1);
    EXPECT_EQ(undo().undoActionName(), undoName);
    const QImage after = exportedPNG(*w.document);
    // The margin of 100 pixels keeps a few stray differences from passing as a visible edit.
    EXPECT_GT(differingPixels(before, after), 100) << undoName << ": the export shows the edit";
    undo().undo();
    QApplication::processEvents();
    // This also catches a condition that was true before the edit, which would prove nothing about
    // it.
    EXPECT_FALSE(applied()) << undoName << ": undone";
    EXPECT_EQ(differingPixels(before, exportedPNG(*w.document)), 0) << undoName << ": the export is back";
    // The edit stays applied when step() returns, so each step in a test builds on the ones before
    // it.
    undo().redo();
    QApplication::processEvents();
    EXPECT_TRUE(applied()) << undoName << ": redone";
    return {before, after};
  }

  // Initialised before the constructor's body runs, which already adds a layer to it.
  DocumentWindow w{{600, 400}};
};

// Blue has to lead both other channels by more than 60. (150,150,255) counts, as 255 is above 210;
// (200,200,255) doesn't, so the palest rim of a blurred shadow over white is left out.
bool isBluish(QRgb p) { return qBlue(p) > qRed(p) + 60 && qBlue(p) > qGreen(p) + 60; }
// Yellow (255,255,0) is not reddish, because red doesn't lead green.
bool isReddish(QRgb p) { return qRed(p) > qGreen(p) + 60 && qRed(p) > qBlue(p) + 60; }
// Compares with pure opaque white, so even (254,255,255) is ink. This relies on exportedPNG()
// painting over white.
bool isInked(QRgb p) { return p != qRgb(255, 255, 255); }

// The order matters: the shadow must be on before its pad answers, and it is made blue before it
// is moved so that isBluish can follow its position.
TEST(StyleInspectorEffects, DropShadowFromItsSwitchColourPadAndBlur) {
  EffectsWindow f;
  ASSERT_TRUE(f.w.window && f.w.window->styleController());
  f.show("EFFECTS");
  const auto& e = f.e();
  ASSERT_TRUE(e.isShadowCheck->isVisible());
  EXPECT_EQ(e.shadowTabView->currentWidget(), e.shadowPage);
  VL3ShadowUnit& shadow = *f.layerStyle().shadowUnit();

  // The switch (a binding) turns the drop shadow on.
  auto [plain, shadowed] = f.step([&] { QTest::mouseClick(e.isShadowCheck, Qt::LeftButton); },
                                  [&] { return f.layerStyle().isShadow(); }, "Shadow");
  // The letters alone leave the page around them white, so a shadow beside them must add ink.
  EXPECT_GT(countPixels(shadowed, isInked), countPixels(plain, isInked));
  EXPECT_TRUE(e.shadowSlider->isEnabled());

  // The colour from the colour panel.
  f.step(
      [&] {
        QTest::mouseClick(e.shadowColorWell, Qt::LeftButton);
        // The shared panel's colour goes to the active well. If the click had not activated it,
        // the next line would change nothing in the shadow.
        ASSERT_TRUE(e.shadowColorWell->isActive());
        VLColorPanel::sharedColorPanel()->setCurrentColor(QColor(0, 0, 255));
      },
      [&] { return shadow.color().blue() > 0.99 && shadow.color().red() < 0.01; },
      "Shadow Color");
  const int blueBefore = countPixels(exportedPNG(*f.w.document), isBluish);
  EXPECT_GT(blueBefore, 200) << "a blue shadow shows";

  // The pad dragged to 90 degrees at radius 3 (of 5): azimuth 0.25 and offset 3.
  VLStereoSlider* pad = e.shadowSlider;
  // Pixels for one unit of radius. The ball's centre travels half the width less the ball's own
  // radius: a pad 100 wide with a ball radius of 5 and a maximum of 5 gives (100 - 10) / 2 / 5 =
  // 9, so radius 3 lies 27 pixels out.
  const double perUnit = (pad->width() - 2 * pad->cell().ballRadius()) / 2 / pad->maxRadius();
  const QPointF centre = QRectF(pad->rect()).center();
  // Angles run clockwise from the top, so straight right is 90 degrees, and 90 / 360 is the
  // azimuth 0.25.
  const QPointF target = centre + QPointF(3 * perUnit, 0);
  auto [near, far] = f.step(
      [&] {
        // The drag passes through 45 degrees and then radius 2 before it reaches the target. These
        // stops must not leave undo steps or values of their own.
        sendMouse(pad, QEvent::MouseButtonPress, centre + QPointF(perUnit, -perUnit));
        sendMouse(pad, QEvent::MouseMove, centre + QPointF(2 * perUnit, 0));
        sendMouse(pad, QEvent::MouseMove, target);
        sendMouse(pad, QEvent::MouseButtonRelease, target);
      },
      [&] { return std::abs(shadow.azimuth() - 0.25) < 1e-9 && std::abs(shadow.offset() - 3) < 1e-9; },
      "Shadow Offset");
  // The shadow moved right: its blue reaches further right than before.
  auto rightmostBlue = [](const QImage& image) {
    // Stays -1 when the image has no bluish pixel.
    int right = -1;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (isBluish(image.pixel(x, y))) right = std::max(right, x);
    return right;
  };
  // `near` and `far` are the exports before and after the drag. Two pixels are asked for, so that
  // a change in edge smoothing alone doesn't pass as a move.
  EXPECT_GE(rightmostBlue(far), rightmostBlue(near) + 2);
  EXPECT_EQ(e.azimuthShadow.field->text(), "90");
  EXPECT_EQ(e.offSetShadow.field->text(), "3");

  // Selected again, the pad is back at the same point.
  const QPointF ball = pad->ballCenter();
  {
    // Moves the ball without telling the model, which keeps azimuth 0.25 and offset 3. The values
    // checked after reselecting must therefore have been read from the layer.
    const QSignalBlocker quiet(pad);
    pad->setAngleAndRadius(0, 0);
  }
  f.select();
  EXPECT_NEAR(pad->angleDegree(), 90, 1e-6);
  EXPECT_NEAR(pad->radius(), 3, 1e-9);
  EXPECT_NEAR(pad->ballCenter().x(), ball.x(), 1e-6);
  EXPECT_NEAR(pad->ballCenter().y(), ball.y(), 1e-6);

  // The azimuth field moves the pad and writes no model value.
  const size_t steps = f.undo().undoCount();
  typeInto(e.azimuthShadow.field, "180");
  QApplication::processEvents();
  EXPECT_NEAR(pad->angleDegree(), 180, 1e-6);
  EXPECT_NEAR(pad->radius(), 3, 1e-9);
  EXPECT_DOUBLE_EQ(shadow.azimuth(), 0.25);
  EXPECT_DOUBLE_EQ(e.azimuthShadow.stepper->doubleValue(), 180);
  EXPECT_EQ(f.undo().undoCount(), steps + 1) << "only the refresh step";
  EXPECT_NE(f.undo().undoActionName(), "Shadow Offset");

  // The blur through its field.
  f.step(
      [&] { typeInto(e.blurShadow.field, "12"); },
      [&] { return std::abs(shadow.blur() - 12) < 1e-9; }, "Shadow Blur");
  // The slider and the stepper must follow a value that came in through the field.
  EXPECT_EQ(e.blurShadow.slider->value(), 12);
  EXPECT_DOUBLE_EQ(e.blurShadow.stepper->doubleValue(), 12);

  // The picture shows the state left by all the edits above, so a change to one of them can need a
  // new reference.
  f.expectLooksLike(f.w.window->ui().glowView, "inspectors/effects.png", "VELLORA_WRITE_EFFECTS_GOLDEN");
}

// No colour is set in this test, so its red counts rest on a new glow being red.
TEST(StyleInspectorEffects, GlowFromItsPageSwitchBlurWidthAndTint) {
  EffectsWindow f;
  f.show("EFFECTS");
  const auto& e = f.e();
  VL3GlowUnit& glow = *f.layerStyle().glowUnit();
  QTest::mouseClick(e.shadowTypeButtonsMatrix->cellWithTag(kShadowTypeGlowTag), Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_EQ(e.shadowTabView->currentWidget(), e.glowPage);
  EXPECT_EQ(f.undo().undoCount(), 0u) << "choosing a page edits nothing";

  auto [plain, glowing] =
      f.step([&] { QTest::mouseClick(e.glowCheck, Qt::LeftButton); }, [&] { return f.layerStyle().isGlow(); }, "Glow");
  // With no red beforehand, all the red counted next comes from the glow.
  EXPECT_EQ(countPixels(plain, isReddish), 0);
  const int redAt = countPixels(glowing, isReddish);
  EXPECT_GT(redAt, 300) << "the red glow shows";

  // A drag of the blur slider through several values is one step.
  VLSlider* blur = e.glowBlurControls.slider;
  const double before = glow.blur();
  // Mouse points are whole pixels, so the drag may end a little beside 30. The model is therefore
  // compared with the value the slider reached, and 28 or more is accepted.
  f.step([&] { dragSlider(blur, {10, 20, 30}); }, [&] { return std::abs(glow.blur() - blur->value()) < 1e-9 && blur->value() >= 28; },
         "Glow Blur");
  EXPECT_NE(glow.blur(), before);
  EXPECT_EQ(e.glowBlurControls.field->text(), QString::number(blur->value()));

  // The blur stepper's upper half steps up once.
  VLStepper* stepper = e.glowBlurControls.stepper;
  const double blurBefore = glow.blur();
  f.step(
      [&] {
        // A point 3 pixels below the top edge lies in the half that steps up.
        QTest::mousePress(stepper, Qt::LeftButton, {}, QPoint(stepper->width() / 2, 3));
        QTest::mouseRelease(stepper, Qt::LeftButton, {}, QPoint(stepper->width() / 2, 3));
      },
      [&] { return std::abs(glow.blur() - (blurBefore + 1)) < 1e-9; }, "Glow Blur");
  // The slider holds whole numbers while the blur may have a fraction, hence the rounding.
  EXPECT_EQ(blur->value(), int(std::lround(glow.blur())));

  // The width through its field.
  f.step(
      [&] { typeInto(e.glowWidthControls.field, "40"); },
      [&] { return std::abs(glow.width() - 40) < 1e-9; }, "Glow Width");
  EXPECT_EQ(e.glowWidthControls.slider->value(), 40);

  // The tint switch shows the tint well; the well's colour tints the glow.
  const bool tinted = glow.isTint();
  // Compares with the state read beforehand, so the check works whichever way the tint is set at
  // first.
  f.step([&] { QTest::mouseClick(e.glowTintCheckButton, Qt::LeftButton); }, [&] { return glow.isTint() != tinted; },
         "Glow Tint");
  // Reselecting makes the section choose its page from the layer. The glow is on and the drop
  // shadow was never switched on, so the glow page must come up by itself.
  f.select();
  EXPECT_EQ(e.glowTintColorWell->isVisible(), glow.isTint());
  EXPECT_EQ(e.shadowTabView->currentWidget(), e.glowPage) << "the page of the effect that is on";
  EXPECT_EQ(e.shadowTypeButtonsMatrix->selectedTag(), kShadowTypeGlowTag);

  // Runs when the variable is set; it saves a picture to look at and checks nothing.
  if (const char* out = std::getenv("VELLORA_WRITE_GLOW_PAGE")) f.sectionPicture(f.w.window->ui().glowView).save(out);
}

// Driven by a table: each row makes one edit through one control and must reach both selected
// layers, yet undo in a single step. Rows stay applied, so later ones run on top of them.
TEST(StyleInspectorEffects, EveryEffectControlEditsEverySelectedLayerAsOneNamedStep) {
  EffectsWindow f;
  f.w.add(vltest::textLayer("Cd", {{150, 20}, {200, 80}}));
  f.w.canvas()->setSelectedLayerIndexes(VLIndexSet{0, 1});
  QApplication::processEvents();
  f.show("EFFECTS");
  // Adding the second layer came after the fixture had emptied the history.
  f.undo().removeAllActions();
  const auto& e = f.e();
  // Looks the units up by index at each call, so no pointer is kept across undo and redo.
  auto unitsOf = [&](size_t i) { return f.w.document->layers().at(i)->styleUnit2D(); };
  auto pickColor = [](VLColorWell* well, const QColor& color) {
    QTest::mouseClick(well, Qt::LeftButton);
    VLColorPanel::sharedColorPanel()->setCurrentColor(color);
  };
  // Presses right at the target without a move, so the press alone must place the ball. For 180
  // degrees and radius 2 the direction is (sin, -cos) = (0, 1), two units straight down, which the
  // model stores as azimuth 180 / 360 = 0.5.
  auto dragPad = [](VLStereoSlider* pad, double degrees, double radius) {
    const double perUnit = (pad->width() - 2 * pad->cell().ballRadius()) / 2 / pad->maxRadius();
    const double a = degrees * std::numbers::pi / 180;
    const QPointF to = QRectF(pad->rect()).center() + QPointF(std::sin(a), -std::cos(a)) * radius * perUnit;
    sendMouse(pad, QEvent::MouseButtonPress, to);
    sendMouse(pad, QEvent::MouseButtonRelease, to);
  };
  auto near = [](double a, double b) { return std::abs(a - b) < 1e-6; };
  struct Row {
    // Both the expected undo name and the label on a failure.
    const char* name;
    const char* page;
    std::function<void()> edit;
    // Must be false before the row's edit, as it is checked to be false again after undo. The blur
    // row, for one, needs a starting blur of at most 5.5.
    std::function<bool(VL3StyleUnit2D&)> holds;
  } rows[] = {
      {"Shadow Color", "shadow", [&] { pickColor(e.shadowColorWell, Qt::green); },
       [](VL3StyleUnit2D& s) { return s.shadowUnit()->color().green() > 0.99 && s.shadowUnit()->color().red() < 0.01; }},
      {"Inner Shadow Offset", "shadow", [&] { dragPad(e.innerShadowSlider, 180, 2); },
       [&](VL3StyleUnit2D& s) { return near(s.innerShadowUnit()->azimuth(), 0.5) && near(s.innerShadowUnit()->offset(), 2); }},
      {"Glow Color", "glow", [&] { pickColor(e.glowColorWell, Qt::yellow); },
       [](VL3StyleUnit2D& s) { return s.glowUnit()->color().blue() < 0.01 && s.glowUnit()->color().green() > 0.99; }},
      {"Glow Tint", "glow", [&] { pickColor(e.glowTintColorWell, Qt::cyan); },
       [](VL3StyleUnit2D& s) { return s.glowUnit()->tintColor().red() < 0.01 && s.glowUnit()->tintColor().blue() > 0.99; }},
      {"Shadow Blur", "shadow", [&] { QTest::keyClick(e.blurShadow.slider, Qt::Key_PageUp); },
       [](VL3StyleUnit2D& s) { return s.shadowUnit()->blur() > 5.5; }},
  };
  // The pads answer only while their effect is on.
  for (size_t i : {0u, 1u}) {
    // Set on the model directly, not through a switch, so the controls learn of it from
    // updateControls() below.
    unitsOf(i)->setIsInnerShadow(true);
    unitsOf(i)->setIsShadow(true);
  }
  f.style().updateControls();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The control has to be on the page that is showing. A page name other than "glow" selects the
    // shadow page.
    QTest::mouseClick(e.shadowTypeButtonsMatrix->cellWithTag(std::string(row.page) == "glow" ? kShadowTypeGlowTag
                                                                                             : kShadowTypeShadowTag),
                      Qt::LeftButton);
    QApplication::processEvents();
    // Counted after the page is chosen, so the count covers the row's edit alone.
    const size_t steps = f.undo().undoCount();
    row.edit();
    QApplication::processEvents();
    EXPECT_TRUE(row.holds(*unitsOf(0)));
    EXPECT_TRUE(row.holds(*unitsOf(1)));
    // One step for two layers, not one for each.
    EXPECT_EQ(f.undo().undoCount(), steps + 1);
    EXPECT_EQ(f.undo().undoActionName(), row.name);
    f.undo().undo();
    EXPECT_FALSE(row.holds(*unitsOf(0)));
    EXPECT_FALSE(row.holds(*unitsOf(1)));
    f.undo().redo();
    EXPECT_TRUE(row.holds(*unitsOf(1)));
  }

  // A sender the table does not know changes nothing, yet is a refresh step of its own.
  const vl::Value before = f.layer()->styleUnit2D()->shadowUnit()->serialize();
  const size_t steps = f.undo().undoCount();
  // A plain object that is none of the section's controls.
  QObject stranger;
  f.style().shadowControls(&stranger);
  QApplication::processEvents();
  EXPECT_EQ(f.undo().undoCount(), steps + 1);
  EXPECT_EQ(f.layer()->styleUnit2D()->shadowUnit()->serialize(), before);
}

// Turns the mask on in two ways, first by the section's switch and then by picking a picture while
// it is off. The angle and offset steps then need the mask that the pick left on.
TEST(StyleInspectorEffects, AMaskChosenFromTheBundleCategoryWithAngleAndOffset) {
  EffectsWindow f;
  f.show("MASK");
  const auto& m = f.m();
  ASSERT_TRUE(m.maskImageBrowser->isVisible());
  EXPECT_EQ(m.maskCategoryPopUpButton->selectedItem()->data().toString(), "Masks");
  // The number of pictures in the Masks category; adding or removing one means changing it here
  // and in the test of stored references.
  ASSERT_EQ(f.style().maskItems().size(), 14u);
  // The default reference is shown in its category, unselected while the mask is off.
  EXPECT_TRUE(m.maskImageBrowser->selectionIndexes().isEmpty());
  EXPECT_FALSE(m.maskAngleSlider->isEnabled());

  VL3MaskUnit& mask = *f.layerStyle().maskUnit();
  // The section's switch turns the mask on, and the browser shows the layer's picture.
  VLComboView* accordion = f.w.window->ui().inspector2DContentView;
  const int section = accordion->indexOfViewItemWithIdentifier(QStringLiteral("MASK"));
  // Has to hold before the cast below, where a negative index would become a huge one.
  ASSERT_GE(section, 0);
  QAbstractButton* maskSwitch = accordion->collectionItemAtIndex(size_t(section))->controlCheckButton;
  ASSERT_TRUE(maskSwitch);
  // Stays -1 if the picture isn't listed, and then the selection check in the step fails. The
  // leading slash in the comparison makes the whole file name match, not just its end.
  int defaultIndex = -1;
  for (size_t i = 0; i < m.maskImageBrowser->items().size(); ++i)
    if (m.maskImageBrowser->items()[i]->path().value_or("").ends_with("/Mask14.jpg")) defaultIndex = int(i);
  f.step([&] { QTest::mouseClick(maskSwitch, Qt::LeftButton); },
         [&] { return mask.isMask() && m.maskImageBrowser->selectionIndexes() == QList<int>{defaultIndex}; }, "Mask");
  // step() ends with the edit redone. Taking it back lets the next step show that picking a
  // picture turns the mask on by itself.
  f.undo().undo();
  ASSERT_FALSE(mask.isMask());
  EXPECT_TRUE(m.maskImageBrowser->selectionIndexes().isEmpty());
  f.undo().removeAllActions();

  int index = -1;
  for (size_t i = 0; i < m.maskImageBrowser->items().size(); ++i)
    if (m.maskImageBrowser->items()[i]->path().value_or("").ends_with("/Mask05.jpg")) index = int(i);
  ASSERT_GE(index, 0);
  auto [plain, masked] = f.step(
      [&] {
        const QRect cell = m.maskImageBrowser->itemFrameAtIndex(index);
        // Scrolling comes before the frame is read for the click: the point is in viewport
        // coordinates, and a cell out of view could not be hit.
        m.maskImageBrowser->scrollTo(m.maskImageBrowser->model()->index(index, 0));
        QTest::mouseClick(m.maskImageBrowser->viewport(), Qt::LeftButton, {},
                          m.maskImageBrowser->itemFrameAtIndex(index).center());
        (void)cell;
      },
      [&] { return mask.isMask() && mask.dataRef() == "Masks/Mask05.jpg"; }, "Mask Image");
  // Hidden fill shows the white page, so masking lowers the ink count.
  EXPECT_LT(countPixels(masked, isInked), countPixels(plain, isInked)) << "the mask hides part of the fill";
  EXPECT_TRUE(m.maskAngleSlider->isEnabled());
  EXPECT_EQ(m.maskImageView->dataRef(), "Masks/Mask05.jpg");
  EXPECT_EQ(m.maskImageBrowser->selectionIndexes(), QList<int>{index});

  // The end of an animation reloads the browser and keeps its selection; nothing is chosen.
  const size_t before = f.undo().undoCount();
  // Posted for this window, as at the end of one of its animations.
  vl::NotificationCenter::defaultCenter().postNotification(VLAnimationDidFinishNotification, f.w.window);
  QApplication::processEvents();
  EXPECT_EQ(m.maskImageBrowser->selectionIndexes(), QList<int>{index});
  EXPECT_EQ(f.undo().undoCount(), before);

  // Reselected, the browser shows the layer's mask again.
  m.maskImageBrowser->setSelectionIndexes({});
  // The selection was just cleared by hand, so the index checked next must come from the layer. It
  // also shows that clearing the browser leaves the layer's mask in place.
  f.select();
  EXPECT_EQ(m.maskImageBrowser->selectionIndexes(), QList<int>{index});

  // The angle dial and the offset pad, by keyboard.
  const double angle = mask.textureAngle();
  m.maskAngleSlider->setFocus();
  // Asks for a change of more than 1 and not for a direction.
  f.step([&] { QTest::keyClick(m.maskAngleSlider, Qt::Key_Left, Qt::ShiftModifier); },
         [&] { return std::abs(mask.textureAngle() - angle) > 1; }, "Mask");
  // A copy, so it still holds the old offset when the step compares with it.
  const vl::Point phase = mask.phase();
  m.maskOffsetSlider->setFocus();
  f.step([&] { QTest::keyClick(m.maskOffsetSlider, Qt::Key_Right, Qt::ShiftModifier); },
         [&] { return mask.phase().x > phase.x; }, "Mask");

  f.expectLooksLike(f.w.window->ui().maskView, "inspectors/mask.png", "VELLORA_WRITE_MASK_GOLDEN");
}

// The references are an absolute path, two that climb upwards, and one that begins with a real
// category but climbs out of it, so looking at the first part alone would not be enough. In each
// case the section falls back to Masks with nothing selected.
TEST(StyleInspectorEffects, AStoredReferenceOutsideItsFoldersShowsNoOtherFolder) {
  EffectsWindow f;
  f.show("MASK");
  const auto& m = f.m();
  VL3MaskUnit& mask = *f.layerStyle().maskUnit();
  for (const char* reference : {"/usr/share/doc/x.png", "../../x.png", "..", "Masks/../../../x.png"}) {
    SCOPED_TRACE(reference);
    mask.setStoredDataRef(reference);
    mask.setIsMask(true);
    // Setting the model doesn't reload the section; reselecting the layer does.
    f.select();
    EXPECT_EQ(m.maskCategoryPopUpButton->selectedItem()->data().toString(), "Masks");
    EXPECT_EQ(f.style().maskItems().size(), 14u);
    EXPECT_TRUE(m.maskImageBrowser->selectionIndexes().isEmpty());
  }
}

TEST(StyleInspectorEffects, ACategoryShownFromAnotherThreadLoadsOnTheMainThread) {
  EffectsWindow f;
  // Set by the worker and read by the main thread, hence atomic. The main thread keeps processing
  // events until then, because work handed to it runs only while it does; joining at once would
  // block it.
  std::atomic<bool> done{false};
  std::thread worker([&] {
    f.style().changeMaskCategoryWithPath("Wood");
    done = true;
  });
  while (!done) QApplication::processEvents(QEventLoop::AllEvents, 10);
  worker.join();
  EXPECT_EQ(f.m().maskCategoryPopUpButton->selectedItem()->data().toString(), "Wood");
  ASSERT_FALSE(f.style().maskItems().empty());
  // The first picture stands for the category here; the next check compares how many the browser
  // shows.
  EXPECT_NE(f.style().maskItems().front()->path().value_or("").find("/Wood/"), std::string::npos);
  EXPECT_EQ(f.m().maskImageBrowser->items().size(), f.style().maskItems().size());
}

// Follows the pop-up from a bundle category to a chosen folder and then to a list of files. Each
// part starts from the category the one before left selected.
TEST(StyleInspectorEffects, CustomFolderPanelRemembersOrRestoresTheCategory) {
  EffectsWindow f;
  f.show("MASK");
  const auto& m = f.m();
  VLPopUpButton* popUp = m.maskCategoryPopUpButton;
  // Null when no item has the tag, which the last part uses to show that the folder item is gone.
  // Searching anew each time matters because the pop-up gets refilled, after which an action found
  // earlier may no longer exist.
  auto itemTagged = [&](int tag) -> QAction* {
    for (QAction* item : popUp->itemArray())
      if (!item->isSeparator() && vl::tagOf(item) == tag) return item;
    return nullptr;
  };
  // A bundle category is applied and remembered.
  auto woodItem = [&]() -> QAction* {
    for (QAction* item : popUp->itemArray())
      if (item->data().toString() == "Wood") return item;
    return nullptr;
  };
  QAction* wood = woodItem();
  ASSERT_TRUE(wood);
  wood->trigger();
  EXPECT_EQ(popUp->selectedItem(), wood);
  EXPECT_FALSE(f.style().maskItems().empty());
  const int woodIndex = popUp->indexOfSelectedItem();
  // What is remembered is the position in the pop-up, not the category's name.
  EXPECT_EQ(VLMaskCategories::rememberedCategoryIndex(), woodIndex);

  // Cancelled, the panel gives the remembered category back.
  itemTagged(VLEnvironmentInterface::kChooseCustomFolderTag)->trigger();
  // trigger() must return with the panel still open, since the test answers it from outside.
  ASSERT_TRUE(f.style().customMaskPanel());
  f.style().customMaskPanel()->reject();
  QApplication::processEvents();
  EXPECT_EQ(popUp->indexOfSelectedItem(), woodIndex);

  // A chosen folder becomes the custom category, its pictures shown; picking
  // one copies it into the sandbox and the layer keeps the copy's name.
  QTemporaryDir folder;
  QImage spot(32, 32, QImage::Format_RGB32);
  spot.fill(Qt::gray);
  ASSERT_TRUE(spot.save(folder.path() + "/Spots.png"));
  itemTagged(VLEnvironmentInterface::kChooseCustomFolderTag)->trigger();
  QFileDialog* panel = f.style().customMaskPanel();
  ASSERT_TRUE(panel);
  // Opens the parent and selects the folder inside it, so that the folder itself is the choice:
  // for /tmp/x the directory is /tmp and the selection /tmp/x.
  panel->setDirectory(QFileInfo(folder.path()).path());
  panel->selectFile(folder.path());
  // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the file
  // dialog's own version still runs.
  static_cast<QDialog*>(panel)->accept();
  QApplication::processEvents();
  QAction* custom = itemTagged(VLEnvironmentInterface::kCustomFolderTag);
  ASSERT_TRUE(custom);
  EXPECT_EQ(popUp->selectedItem(), custom);
  ASSERT_EQ(f.style().maskItems().size(), 1u);
  // Selecting a picture from code counts as choosing it: the mask goes on and takes the picture's
  // reference.
  m.maskImageBrowser->setSelectionIndexes({0});
  QApplication::processEvents();
  VL3MaskUnit& mask = *f.layerStyle().maskUnit();
  EXPECT_TRUE(mask.isMask());
  EXPECT_EQ(VLMaskCategories::copiedBaseName(mask.dataRef()), "Spots");
  // A bundle picture is stored with its category, as in "Masks/Mask05.jpg"; a copied one has a
  // bare name.
  EXPECT_EQ(mask.dataRef().find('/'), std::string::npos);
  // Shown again, the bare copy name is found in the custom folder.
  m.maskImageBrowser->setSelectionIndexes({});
  ASSERT_TRUE(woodItem());  // the pop-up was filled again
  // Leaves the custom category, so that finding it selected after f.select() is due to the layer's
  // reference.
  woodItem()->trigger();
  EXPECT_NE(popUp->selectedItem(), itemTagged(VLEnvironmentInterface::kCustomFolderTag));
  f.select();
  EXPECT_EQ(popUp->selectedItem(), itemTagged(VLEnvironmentInterface::kCustomFolderTag));
  EXPECT_EQ(m.maskImageBrowser->selectionIndexes(), QList<int>{0});

  // Chosen files become the file list, which replaces the folder and shows just them.
  QImage dots(16, 16, QImage::Format_RGB32);
  dots.fill(Qt::darkGray);
  ASSERT_TRUE(dots.save(folder.path() + "/Dots.jpg"));
  // In the same folder but not among the chosen files, so it would appear if the folder were still
  // being listed.
  ASSERT_TRUE(dots.save(folder.path() + "/Unlisted.png"));
  itemTagged(VLEnvironmentInterface::kChooseCustomFolderTag)->trigger();
  panel = f.style().customMaskPanel();
  ASSERT_TRUE(panel);
  // Hands the accepted result and both paths straight to the handler. The panel itself is still
  // open, so it is closed afterwards.
  f.style().customMaskPanelDidEnd(true, {(folder.path() + "/Spots.png").toStdString(),
                                         (folder.path() + "/Dots.jpg").toStdString()});
  panel->close();
  QApplication::processEvents();
  EXPECT_FALSE(itemTagged(VLEnvironmentInterface::kCustomFolderTag));
  ASSERT_TRUE(itemTagged(VLEnvironmentInterface::kCustomFilesTag));
  EXPECT_EQ(popUp->selectedItem(), itemTagged(VLEnvironmentInterface::kCustomFilesTag));
  std::vector<std::string> shown;
  for (const auto& item : f.style().maskItems()) shown.push_back(QFileInfo(QString::fromStdString(item->path().value_or(""))).fileName().toStdString());
  // The order is that of the choice, not of the alphabet, which would put Dots.jpg first.
  EXPECT_EQ(shown, (std::vector<std::string>{"Spots.png", "Dots.jpg"}));
}

}  // namespace
