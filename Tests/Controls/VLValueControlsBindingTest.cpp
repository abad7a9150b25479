// Each value control driven with QTest events, bound to the selected layers
// of a document: the model follows every move and a gesture is one undo step.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QTest>
#include <cmath>
#include <memory>
#include <numbers>

#include "Controls/VLCircularSlider.h"
#include "Controls/VLColorPanel.h"
#include "Controls/VLColorWell.h"
#include "Controls/VLGradientControl.h"
#include "Controls/VLGradientPanelController.h"
#include "Controls/VLGradientWell.h"
#include "Controls/VLSlider.h"
#include "Controls/VLStepper.h"
#include "Controls/VLStereoSlider.h"
#include "Core3/ShapeLayers.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3DocumentController.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VLLayersController.h"
#include "Platform/AppKit/ValueBinding.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/ValueTransformer.h"
#include "VLDegreeValueTransformer.h"

namespace {

// bind appends the last key, so "angle" becomes "selection.styleUnit2D.gradientUnit.angle"; the
// trailing dot is needed for that.
constexpr const char* kUnit = "selection.styleUnit2D.gradientUnit.";

// Holds a document with two shape layers, a controller with the second one selected, and a window
// that owns the controls under test. Bindings are locals of the test bodies, so they are destroyed
// before TearDown deletes the controls they point to.
class ValueControlBindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registry outlives a single test, so the transformer is registered just when the name is
    // still unknown.
    if (!vl::ValueTransformer::valueTransformerForName("DegreeValueTransformer"))
      vl::ValueTransformer::setValueTransformer("DegreeValueTransformer", std::make_shared<VLDegreeValueTransformer>());
    document = std::make_shared<VL3Document>();
    layers = vltest::addShapeLayers(*document, 2);
    controller = std::make_shared<VLLayersController>();
    controller->bindContentToDocument(document);
    // Index 1 is the layer unit() reads; layers[0] stays unselected and shows whether an edit
    // leaks beyond the selection.
    controller->setSelectionIndexes(VLIndexSet{1});
    // Drops steps recorded while building the layers, so that undoCount starts at 0 in the tests.
    document->undoManager().removeAllActions();
    window = std::make_unique<QWidget>();
    window->resize(400, 300);
  }
  void TearDown() override {
    window.reset();
    controller->bindContentToDocument(nullptr);
  }
  void show() {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  vl::ValueBinding::UndoManagerSource undoSource() {
    // Captures a raw pointer, so the document must outlive whatever holds this source; the
    // fixture's shared_ptr sees to that.
    return [d = document.get()] { return &d->undoManager(); };
  }
  // The caller owns the result and has to keep it for as long as the control should stay bound.
  std::unique_ptr<vl::ValueBinding> bind(QWidget* control, const std::string& key, const std::string& transformer = {}) {
    auto b = std::make_unique<vl::ValueBinding>(control, controller, kUnit + key, undoSource(), transformer);
    EXPECT_TRUE(b->isActive()) << key;
    return b;
  }
  VL3GradientUnit& unit() { return *layers[1]->styleUnit2D()->gradientUnit(); }
  vl::UndoManager& undo() { return document->undoManager(); }

  // Press, `moves` moves along the way, release; one event-loop pass each.
  static void drag(QWidget* w, QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier, int moves = 12) {
    QTest::mousePress(w, Qt::LeftButton, mods, from);
    QCoreApplication::processEvents();
    for (int i = 1; i <= moves; ++i) {
      // Multiplying before dividing keeps rounding from piling up: 30 pixels in 12 moves is 2.5 a
      // move, which rounded first would overshoot to 36. The last move lands exactly on the end
      // point.
      QTest::mouseMove(w, from + (to - from) * i / moves);
      QCoreApplication::processEvents();
    }
    QTest::mouseRelease(w, Qt::LeftButton, mods, to);
    QCoreApplication::processEvents();
  }

  std::shared_ptr<VL3Document> document;
  std::vector<std::shared_ptr<VL3Layer>> layers;
  std::shared_ptr<VLLayersController> controller;
  std::unique_ptr<QWidget> window;
};

}  // namespace

TEST_F(ValueControlBindingTest, DraggingAGradientStopIsOneUndoStep) {
  auto* control = new VLGradientControl(window.get());
  control->setGeometry(10, 10, 60, 236);  // bar 200 high from y 18 to 218
  show();
  auto binding = bind(control, "gradient");
  // A copy, not a reference, so it still holds the old stops after the drag has changed the model.
  const vl::Gradient original = unit().gradient();
  ASSERT_EQ(control->gradient(), original) << "the control shows the model";
  ASSERT_EQ(original.stops().size(), 3u);
  const int cx = 30;
  // The middle stop (0.5, y 118) dragged up to 0.8 (y 58).
  drag(control, QPoint(cx, 118), QPoint(cx, 58));
  ASSERT_EQ(unit().gradient().stops().size(), 3u);
  // Locations grow upwards: (218 - 58) / 200 = 0.8. One pixel is 0.005, so the tolerance allows
  // about one pixel of error.
  EXPECT_NEAR(unit().gradient().stops()[1].location, 0.8, 0.006);
  // Level 0 means the group for the gesture was closed by the release; left open, it would swallow
  // later edits into the same step.
  EXPECT_EQ(undo().groupingLevel(), 0);
  EXPECT_EQ(undo().undoCount(), 1u);
  undo().undo();
  EXPECT_EQ(unit().gradient(), original) << "undo restores the gradient from before the drag";
  EXPECT_EQ(control->gradient(), original) << "the control follows the undo";
  EXPECT_EQ(layers[0]->styleUnit2D()->gradientUnit()->gradient(), original) << "not selected";

  // A press closer than 18 points to a side edge only takes the focus.
  const vl::Gradient shown = control->gradient();
  drag(control, QPoint(8, 118), QPoint(8, 40));
  EXPECT_EQ(unit().gradient(), shown);
  EXPECT_TRUE(control->hasFocus());
  // Zero because the undo above took back the first drag's step; an edit by this press would have
  // made it one.
  EXPECT_EQ(undo().undoCount(), 0u);

  // A double click adds a colour stop with its midpoint: one more step.
  QTest::mouseDClick(control, Qt::LeftButton, Qt::NoModifier, QPoint(cx, 168));  // location 0.25
  QCoreApplication::processEvents();
  // The new stop and its midpoint raise the count from 3 to 5. Its place follows from the click:
  // (218 - 168) / 200 = 0.25.
  ASSERT_EQ(unit().gradient().stops().size(), 5u);
  EXPECT_NEAR(unit().gradient().stops()[2].location, 0.25, 0.006);
  EXPECT_EQ(control->activeIndex(), 2);
  EXPECT_TRUE(VLColorPanel::isOwner(control)) << "the colour panel opens for the new stop";
  // A colour picked in the panel recolours the stop in the model.
  VLColorPanel::sharedColorPanel()->setCurrentColor(QColor(255, 0, 0));
  EXPECT_DOUBLE_EQ(unit().gradient().stops()[2].color.red(), 1);
  EXPECT_DOUBLE_EQ(unit().gradient().stops()[2].color.green(), 0);
  VLColorPanel::sharedColorPanel()->hide();
  // The panel is shared, so ownership is given up here, before the control is destroyed with its
  // window.
  VLColorPanel::clearOwner();
}

TEST_F(ValueControlBindingTest, TheDialTurnsABoundAngleThroughTheDegreeTransformer) {
  auto* dial = new VLCircularSlider(window.get());
  dial->setGeometry(20, 20, 80, 80);
  show();
  unit().setAngle(270);  // dial angle 0: the knob at the top
  // Setting the start angle may record a step of its own, which would spoil the count of 1 after
  // the drag.
  undo().removeAllActions();
  auto binding = bind(dial, "angle", "DegreeValueTransformer");
  EXPECT_NEAR(dial->angle(), 0, 1e-9);
  const QPoint c(40, 40);
  // Press above the centre, sweep to the right of it: a quarter turn clockwise.
  drag(dial, c + QPoint(0, -30), c + QPoint(30, 0));
  EXPECT_NEAR(dial->angle(), std::numbers::pi / 2, 1e-6);
  // 360 and 0 are the same direction. remainder maps 359.9999 to -0.0001, where fmod would leave
  // it far from 0.
  EXPECT_NEAR(std::remainder(unit().angle(), 360), 0, 1e-3) << "(d - 270) / 360 x 2 pi = pi / 2 gives d = 360";
  EXPECT_EQ(undo().undoCount(), 1u);
  undo().undo();
  EXPECT_NEAR(unit().angle(), 270, 1e-9);
  EXPECT_NEAR(dial->angle(), 0, 1e-6);
  // A press exactly at the centre gives the angle of no offset, never NaN.
  QTest::mouseClick(dial, Qt::LeftButton, Qt::NoModifier, c);
  EXPECT_FALSE(std::isnan(dial->angle()));
  EXPECT_FALSE(std::isnan(unit().angle()));
  // Keys turn it a degree at a time, each press a step of its own.
  undo().removeAllActions();
  dial->setFocus();
  QTest::keyClick(dial, Qt::Key_Right);
  // Counted from 0, where the dial stood after the undo and the click at its centre.
  EXPECT_NEAR(dial->angleDegree(), 1, 1e-4);
  EXPECT_EQ(undo().undoCount(), 1u);
}

TEST_F(ValueControlBindingTest, TheStereoSliderDragsABoundOffset) {
  auto* pad = new VLStereoSlider(window.get());
  pad->setGeometry(20, 20, 56, 56);  // ball radius 3: pad half width 25, largest offset 100, k = 4
  show();
  auto binding = bind(pad, "offset");
  const vl::Point before = unit().offset();
  const QPoint c(28, 28);
  drag(pad, c + QPoint(2, 0), c + QPoint(10, -5));
  const vl::Point after = unit().offset();
  // The ball goes to the pointer's position, not by the distance dragged: 10 x 4 = 40, whereas the
  // 8 pixels travelled would give 32. The y axis is flipped, so 5 pixels up is +20.
  EXPECT_NEAR(after.x, 40, 1e-6);
  EXPECT_NEAR(after.y, 20, 1e-6);
  EXPECT_EQ(undo().undoCount(), 1u);
  undo().undo();
  EXPECT_NEAR(unit().offset().x, before.x, 1e-9);
  EXPECT_NEAR(pad->offset().x, before.x, 1e-9);
  // With Shift held at the press the direction snaps to 45 degrees for the whole drag.
  drag(pad, c + QPoint(1, -1), c + QPoint(10, -8), Qt::ShiftModifier);
  // The end point (10, -8) lies at about 38.7 degrees and is pulled to 45.
  EXPECT_NEAR(pad->angle(), std::numbers::pi / 4, 1e-9);
  // A double click returns the ball to the centre.
  QTest::mouseDClick(pad, Qt::LeftButton, Qt::NoModifier, c + QPoint(12, 12));
  QCoreApplication::processEvents();
  // Taken as a position, the clicked point would give an offset of 48, -48; the double click
  // overrides that.
  EXPECT_NEAR(unit().offset().x, 0, 1e-9);
  EXPECT_NEAR(unit().offset().y, 0, 1e-9);
}

TEST_F(ValueControlBindingTest, SliderAndStepperEditABoundNumberWithinTheirRange) {
  auto* slider = new VLSlider(window.get());
  slider->setRange(0, 360);
  slider->setGeometry(10, 10, 200, 21);
  auto* stepper = new VLStepper(window.get());
  stepper->setMinValue(0);
  stepper->setMaxValue(360);
  stepper->setIncrement(5);
  stepper->setFrame(QRect(250, 10, 15, 30));
  EXPECT_EQ(stepper->height(), VLStepper::kHeight) << "always 25 high";
  show();
  // Set before binding, so both controls have to pick up 40 from the model when they are bound.
  unit().setAngle(40);
  undo().removeAllActions();
  auto sliderBinding = bind(slider, "angle");
  auto stepperBinding = bind(stepper, "angle");
  EXPECT_EQ(slider->value(), 40);
  EXPECT_EQ(stepper->doubleValue(), 40);

  const QPoint knob = slider->currentKnobRect().center().toPoint();
  drag(slider, knob, knob + QPoint(60, 0));
  const double dragged = unit().angle();
  // The exact value depends on the knob's travel, so a loose lower bound is used: 60 of 200 pixels
  // is about 108 of 360, added to 40.
  EXPECT_GT(dragged, 100);
  EXPECT_EQ(undo().undoCount(), 1u);
  // Makes the stepper re-read the model, so that the click below adds 5 to the dragged value and
  // not to 40.
  stepperBinding->refresh();
  EXPECT_EQ(stepper->doubleValue(), dragged);

  QTest::mouseClick(stepper, Qt::LeftButton, Qt::NoModifier, QPoint(7, 5));  // the upper half
  EXPECT_EQ(unit().angle(), dragged + 5);
  EXPECT_EQ(undo().undoCount(), 2u);
  undo().undo();
  EXPECT_EQ(unit().angle(), dragged);
  EXPECT_EQ(stepper->doubleValue(), dragged);

  // At the minimum no filled part, at the maximum no unfilled part.
  slider->setValue(0);
  EXPECT_TRUE(slider->beforeKnobRect().isEmpty());
  EXPECT_FALSE(slider->afterKnobRect().isEmpty());
  slider->setValue(360);
  EXPECT_FALSE(slider->beforeKnobRect().isEmpty());
  EXPECT_TRUE(slider->afterKnobRect().isEmpty());
  EXPECT_EQ(slider->numberOfTickMarks(), 0);

  stepper->setDoubleValue(1e9);
  EXPECT_EQ(stepper->doubleValue(), 360) << "clamped to the range";
  // The model receives the clamped 360, not the 1e9 that was passed in.
  EXPECT_EQ(unit().angle(), 360);
  stepper->setDoubleValue(std::nan(""));
  EXPECT_EQ(stepper->doubleValue(), 360) << "not a number is ignored";
}

TEST_F(ValueControlBindingTest, AColourWellEditsABoundColourThroughThePanel) {
  auto* well = new VLColorWell(window.get());
  well->setGeometry(10, 10, 44, 24);
  show();
  auto binding = bind(well, "color");
  EXPECT_EQ(well->color(), unit().color());
  QTest::mouseClick(well, Qt::LeftButton, Qt::NoModifier, QPoint(20, 12));
  // The panel sends its colours to the active well, so the pick below would go nowhere without
  // this.
  ASSERT_TRUE(well->isActive());
  EXPECT_TRUE(well->isSelected());
  const vl::Color before = unit().color();
  VLColorPanel::sharedColorPanel()->setCurrentColor(QColor(0, 255, 0));
  EXPECT_DOUBLE_EQ(unit().color().green(), 1);
  EXPECT_DOUBLE_EQ(unit().color().red(), 0);
  EXPECT_EQ(undo().undoCount(), 1u);
  undo().undo();
  EXPECT_EQ(unit().color(), before);
  EXPECT_EQ(well->color(), before);
  VLColorPanel::sharedColorPanel()->hide();
  VLColorPanel::clearOwner();
}

TEST_F(ValueControlBindingTest, TheGradientWellOpensTheSharedPopoverBoundToTheGradient) {
  auto* well = new VLGradientWell(window.get());
  well->setGeometry(10, 10, 60, 24);
  show();
  auto binding = bind(well, "gradient");
  EXPECT_TRUE(well->hasGradient());
  auto& panel = VLGradientPanelController::sharedGradientPanelController();
  bool closed = false;
  // The panel is shared and outlives this test, while the callback refers to a local flag and to
  // the well; it is therefore removed at the end.
  panel.setWillClose([&closed, well] {
    closed = true;
    well->setSelected(false);
  });
  // The well is also the context object, so the connection ends with it. A click toggles: hiding
  // runs the close callback, which deselects the well.
  QObject::connect(well, &VLGradientWell::clicked, well, [&] {
    if (panel.isVisible()) return panel.hidePanel();
    panel.showPanelWithGradient(well, controller, undoSource(), std::string(kUnit) + "gradient");
    well->setSelected(true);
  });
  QTest::mouseClick(well, Qt::LeftButton, Qt::NoModifier, QPoint(30, 12));
  ASSERT_TRUE(panel.isVisible());
  EXPECT_TRUE(well->isSelected());
  // Other tests may already have used the shared panel, so the count is compared with this
  // baseline and not with a fixed number.
  const int loads = panel.loadCount();
  ASSERT_NE(panel.gradientControl(), nullptr);
  EXPECT_EQ(panel.gradientControl()->gradient(), unit().gradient());
  // The pop-over's x is compared in screen coordinates, hence the mapping of the well's right
  // edge.
  EXPECT_GE(panel.gradientPopover()->x(), well->mapToGlobal(QPoint(well->width(), 0)).x()) << "at the right edge";

  // Swapping in the pop-over's editor reaches the model and the well.
  panel.gradientControl()->swap();
  EXPECT_EQ(unit().gradient().stops().front().color.whiteComponent(), 1);
  // The edit came through the pop-over's own binding, so the well is told to re-read the model
  // before the comparison.
  binding->refresh();
  EXPECT_EQ(well->objectValue().objectAs<vl::GradientObject>()->gradient(), unit().gradient());

  panel.hidePanel();
  // Read straight after hidePanel, so the close callback has to run within that call and not from
  // the event loop.
  EXPECT_TRUE(closed);
  EXPECT_FALSE(well->isSelected());
  panel.showPanelWithGradient(well, controller, undoSource(), std::string(kUnit) + "gradient");
  EXPECT_EQ(panel.loadCount(), loads) << "showing again rebinds without building the pop-over anew";
  panel.hidePanel();
  panel.setWillClose(nullptr);
}
