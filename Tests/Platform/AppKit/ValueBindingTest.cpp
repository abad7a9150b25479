/*
 * Drives real sliders and a spin box with simulated mouse and key events and checks what reaches
 * the layers and the undo history. A change in the control goes through its binding to a key path
 * of the layers controller, which sets it on the selected layers; an undo travels back the same
 * way into the control. The fixture selects two of three layers, so the third shows when a change
 * spreads too far. Undo steps are grouped by gesture and by pass of the event loop, so the helpers
 * process events after their input.
 */
#include "Platform/AppKit/ValueBinding.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Core3/ShapeLayers.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VLLayersController.h"
#include "Platform/Compositor/InteractiveGesture.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/ValueTransformer.h"

namespace {

// Begins at the controller's selection, so one write reaches the gradient unit of each selected
// layer and a read combines their values.
constexpr const char* kGradientAngle = "selection.styleUnit2D.gradientUnit.angle";

// Three 2D shape layers of a document, two of them selected, and sliders in
// a shown window to drag.
class ValueBindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    document = std::make_shared<VL3Document>();
    layers = vltest::addShapeLayers(*document, 3);
    controller = std::make_shared<VLLayersController>();
    controller->bindContentToDocument(document);
    // Layers 0 and 2 are selected with a gap between them; layer 1 stays out and has to keep its
    // value.
    controller->setSelectionIndexes(VLIndexSet{0, 2});
    // Sets the same angle on the unselected layer too, so that 40 later means untouched.
    for (const auto& layer : layers) layer->styleUnit2D()->gradientUnit()->setAngle(40);
    // The undo actions of the preparation are dropped, which lets the tests count steps from zero.
    document->undoManager().removeAllActions();

    window = std::make_unique<QWidget>();
    window->resize(420, 120);
    angleSlider = makeSlider(0, 360, 10);
    rotationSlider = makeSlider(0, 359, 60);
    window->show();
    // The sliders need a shown window: the position of the handle and the delivery of mouse events
    // depend on it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override {
    // Deletes the sliders along with the window. The bindings are locals of the tests and are gone
    // by now, so none outlives its control.
    window.reset();
    controller->bindContentToDocument(nullptr);
  }

  QSlider* makeSlider(int minimum, int maximum, int y) {
    // Owned by the window as its Qt parent; the raw pointers in the fixture are valid until the
    // window is reset.
    auto* slider = new QSlider(Qt::Horizontal, window.get());
    slider->setRange(minimum, maximum);
    slider->setGeometry(10, y, 400, 30);
    return slider;
  }

  vl::ValueBinding::UndoManagerSource undoSource() {
    // Looks the manager up when asked instead of keeping it. The captured pointer does not own the
    // document, so the document has to outlive the binding.
    return [d = document.get()] { return &d->undoManager(); };
  }
  vl::UndoManager& undo() { return document->undoManager(); }

  double gradientAngle(size_t i) const { return layers[i]->styleUnit2D()->gradientUnit()->angle(); }

  // Press on the slider's handle, move it by `dx` pixels in many small steps, release.
  static void drag(QSlider* slider, int dx, int moves = 25) {
    // initFrom copies the general state of the widget but not the slider's range and value.
    // Without the lines below, the style would compute the handle for a different position and the
    // press would miss it.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    const QPoint start = handle.center();
    // Each event is handled in a pass of the event loop of its own, as in the application.
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, start);
    QCoreApplication::processEvents();
    // A press beside the handle would page the slider instead of dragging it. The assertion leaves
    // this helper alone, not the test that called it.
    ASSERT_TRUE(slider->isSliderDown());
    for (int i = 1; i <= moves; ++i) {
      // Multiplies before dividing so that the last move lands exactly on dx. For dx 80 in 25
      // moves the offsets are 3, 6, 9 and finally 80, whereas dividing first would end at 75.
      QTest::mouseMove(slider, start + QPoint(dx * i / moves, 0));
      QCoreApplication::processEvents();
    }
    // Released where the last move ended, so the release itself adds no further change of value.
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, start + QPoint(dx, 0));
    QCoreApplication::processEvents();
  }
  static void keyClick(QWidget* control, Qt::Key key) {
    // Sends the key and then runs the event loop, which lets the edit's undo group close before
    // the caller looks.
    QTest::keyClick(control, key);
    QCoreApplication::processEvents();
  }

  std::shared_ptr<VL3Document> document;
  std::vector<std::shared_ptr<VL3Layer>> layers;
  std::shared_ptr<VLLayersController> controller;
  std::unique_ptr<QWidget> window;
  QSlider* angleSlider = nullptr;
  QSlider* rotationSlider = nullptr;
};

TEST_F(ValueBindingTest, DragOfABoundSliderIsOneUndoStep) {
  vl::ValueBinding binding(angleSlider, controller, kGradientAngle, undoSource());
  ASSERT_TRUE(binding.isActive());
  EXPECT_EQ(angleSlider->value(), 40) << "the control shows the model when bound";

  std::vector<double> seen;
  // Watches one selected layer and notes each value its model announces; the returned object is
  // held in a local while the notes are needed.
  auto watch = layers[0]->styleUnit2D()->gradientUnit()->observe(
      "angle", [&seen](const vl::Value& v) { seen.push_back(v.doubleValue()); });
  drag(angleSlider, 150);
  EXPECT_FALSE(binding.isInGesture());
  const int after = angleSlider->value();
  // Only a lower bound: how many degrees 150 pixels make depends on the handle and groove of the
  // style.
  ASSERT_GT(after, 80);
  EXPECT_GT(seen.size(), 10u) << "every move reaches the model";
  for (size_t i : {0, 2}) EXPECT_EQ(gradientAngle(i), after) << i;
  EXPECT_EQ(gradientAngle(1), 40) << "not selected";

  // Level 0 means the group held open during the drag has been closed; a group left open would
  // swallow later edits.
  EXPECT_EQ(undo().groupingLevel(), 0);
  ASSERT_EQ(undo().undoCount(), 1u);
  EXPECT_EQ(undo().undoActionName(), "Gradient Angle");

  // Emptied so that the list holds just what the undo announces. A single 40 proves that the moves
  // of the drag are not played back one by one.
  seen.clear();
  undo().undo();
  EXPECT_EQ(seen, std::vector<double>{40}) << "undo goes straight back to the value before the drag";
  for (size_t i : {0, 2}) EXPECT_EQ(gradientAngle(i), 40) << i;
  EXPECT_EQ(angleSlider->value(), 40) << "the control follows the undo";
  EXPECT_FALSE(undo().canUndo());

  undo().redo();
  for (size_t i : {0, 2}) EXPECT_EQ(gradientAngle(i), after) << i;
  EXPECT_EQ(angleSlider->value(), after);
  EXPECT_EQ(undo().undoCount(), 1u);
  EXPECT_FALSE(undo().canRedo());
}

// While a drag lasts the live layers draw their cheaper gesture frames; its
// release ends the gesture once, and a keyboard change is no gesture.
TEST_F(ValueBindingTest, ADragIsAnInteractiveGestureUntilItsRelease) {
  vl::ValueBinding binding(angleSlider, controller, kGradientAngle, undoSource());
  // Gestures are tracked for the whole process, so one left active by something else would spoil
  // the result.
  ASSERT_FALSE(vl::InteractiveGesture::isAnyActive());
  std::vector<bool> duringChanges;
  auto watch = layers[0]->styleUnit2D()->gradientUnit()->observe(
      "angle", [&duringChanges](const vl::Value&) { duringChanges.push_back(vl::InteractiveGesture::isAnyActive()); });
  int ends = 0;
  auto ended = vl::NotificationCenter::defaultCenter().addObserver(
      vl::InteractiveGesture::kDidEndNotification, nullptr, [&ends](const vl::Notification&) { ++ends; });

  drag(angleSlider, 120);
  ASSERT_GT(duringChanges.size(), 5u);
  // Every entry must be true: the gesture has to begin before the first value is written and end
  // after the last one.
  EXPECT_EQ(std::count(duringChanges.begin(), duringChanges.end(), true), std::ptrdiff_t(duringChanges.size()))
      << "every change of the drag happens inside the gesture";
  EXPECT_FALSE(vl::InteractiveGesture::isAnyActive()) << "the release ends it";
  EXPECT_EQ(ends, 1);

  duringChanges.clear();
  keyClick(angleSlider, Qt::Key_Right);
  // A right arrow moves the slider by one step, which gives one change of the model. The end count
  // stays at 1 below, so the key neither opened nor closed a gesture.
  ASSERT_EQ(duringChanges.size(), 1u);
  EXPECT_FALSE(duringChanges[0]) << "a key press is no gesture";
  EXPECT_EQ(ends, 1);
}

TEST_F(ValueBindingTest, TwoDragsAndDragsOfTwoKeyPathsAreSeparateSteps) {
  vl::ValueBinding gradient(angleSlider, controller, kGradientAngle, undoSource());
  vl::ValueBinding rotation(rotationSlider, controller, "selection.angle", undoSource());
  ASSERT_EQ(rotationSlider->value(), 0);

  drag(angleSlider, 100);
  const int first = angleSlider->value();
  // The handle is looked up anew, so this drag starts where the first one ended. It must not join
  // the earlier step although control and key path are the same.
  drag(angleSlider, 80);
  const int second = angleSlider->value();
  drag(rotationSlider, 120);
  const int rotated = rotationSlider->value();
  ASSERT_GT(first, 40);
  ASSERT_GT(second, first);
  ASSERT_GT(rotated, 0);
  EXPECT_EQ(layers[2]->angle(), rotated);

  ASSERT_EQ(undo().undoCount(), 3u);
  EXPECT_EQ(undo().undoActionName(), "Rotate");
  // Undone in reverse order: the rotation goes first and leaves both gradient steps standing, then
  // each gradient drag returns to its own starting value.
  undo().undo();
  EXPECT_EQ(layers[0]->angle(), 0);
  EXPECT_EQ(layers[2]->angle(), 0);
  EXPECT_EQ(gradientAngle(0), second) << "another key path's step";
  EXPECT_EQ(undo().undoActionName(), "Gradient Angle");
  undo().undo();
  EXPECT_EQ(gradientAngle(0), first);
  EXPECT_EQ(angleSlider->value(), first);
  undo().undo();
  EXPECT_EQ(gradientAngle(2), 40);
  EXPECT_FALSE(undo().canUndo());
}

TEST_F(ValueBindingTest, KeyboardChangesAreOneStepEach) {
  vl::ValueBinding binding(angleSlider, controller, kGradientAngle, undoSource());
  angleSlider->setFocus();
  // Key presses without a pass of the event loop between them are still separate steps.
  QTest::keyClick(angleSlider, Qt::Key_Right);
  QTest::keyClick(angleSlider, Qt::Key_Right);
  keyClick(angleSlider, Qt::Key_Right);
  // Three presses from 40 give 43, and the single undo below goes back to 42, not to 40.
  EXPECT_EQ(gradientAngle(0), 43);
  ASSERT_EQ(undo().undoCount(), 3u);
  undo().undo();
  EXPECT_EQ(gradientAngle(0), 42);
  EXPECT_EQ(angleSlider->value(), 42);

  // A drag that starts in the event pass of another edit still makes a step of its own.
  controller->setValueForKeyPath(vl::Value(0.5), "selection.opacity");
  drag(angleSlider, 60);
  // Two key steps were left after the undo, and the opacity and the drag add one each. Had the
  // drag joined the opacity's group, the count would be 3.
  EXPECT_EQ(undo().undoCount(), 4u);
  undo().undo();
  EXPECT_EQ(gradientAngle(0), 42);
  // The undo took back the drag alone, and the opacity set just before it is still there.
  EXPECT_DOUBLE_EQ(layers[0]->opacity(), 0.5);
}

TEST_F(ValueBindingTest, HeldSpinBoxArrowIsOneStep) {
  auto* spin = new QDoubleSpinBox(window.get());
  spin->setGeometry(10, 90, 120, 28);
  spin->setRange(0, 1);
  spin->setSingleStep(0.01);
  spin->show();
  vl::ValueBinding binding(spin, controller, "selection.opacity", undoSource());
  EXPECT_DOUBLE_EQ(spin->value(), 1.0);
  controller->setValueForKeyPath(vl::Value(0.2), "selection.opacity");
  // Drops the step made by the assignment, so that the held arrow is the only thing counted.
  undo().removeAllActions();
  binding.refresh();
  EXPECT_DOUBLE_EQ(spin->value(), 0.2);

  // As for the slider, initFrom leaves out what is special to a spin box. The frame and the
  // sub-controls have to be filled in for the style to place the up arrow.
  QStyleOptionSpinBox option;
  option.initFrom(spin);
  option.frame = spin->hasFrame();
  option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame;
  option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
  const QRect up = spin->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, spin);
  // Pressed without a release, which keeps the gesture open while the spin box repeats its step.
  QTest::mousePress(spin, Qt::LeftButton, Qt::NoModifier, up.center());
  EXPECT_TRUE(binding.isInGesture());
  // Auto-repeat steps the value while the arrow is held.
  for (int i = 0; i < 40 && spin->value() < 0.24; ++i) QTest::qWait(50);
  QTest::mouseRelease(spin, Qt::LeftButton, Qt::NoModifier, up.center());
  EXPECT_FALSE(binding.isInGesture());
  const double held = spin->value();
  // From 0.2 in steps of 0.01 this means at least three steps, so the single undo below covers
  // more than one click would make. The wait before it is limited to 40 rounds of 50 ms, about two
  // seconds.
  ASSERT_GE(held, 0.23);
  EXPECT_DOUBLE_EQ(layers[2]->opacity(), held);
  ASSERT_EQ(undo().undoCount(), 1u);
  undo().undo();
  EXPECT_DOUBLE_EQ(layers[0]->opacity(), 0.2);
  EXPECT_DOUBLE_EQ(layers[2]->opacity(), 0.2);
  EXPECT_DOUBLE_EQ(spin->value(), 0.2);
}

// Model values ten times the control's.
struct TenfoldTransformer : vl::ValueTransformer {
  // A model angle of 200 shows as 20 in the slider.
  vl::Value transformedValue(const vl::Value& v) const override { return vl::Value(v.doubleValue() / 10); }
  // The way back: one key press makes 21 in the slider and so 210 in the model.
  vl::Value reverseTransformedValue(const vl::Value& v) const override { return vl::Value(v.doubleValue() * 10); }
};

TEST_F(ValueBindingTest, TransformersUnboundControlsAndUnreadableValues) {
  // Registered under a name in a table shared by the process; the null further down takes it out
  // again.
  vl::ValueTransformer::setValueTransformer("TenfoldTestTransformer", std::make_shared<TenfoldTransformer>());
  for (const auto& layer : layers) layer->styleUnit2D()->gradientUnit()->setAngle(200);
  {
    // Confined to a block so that this binding is gone before others are made for the same slider.
    vl::ValueBinding binding(angleSlider, controller, kGradientAngle, undoSource(), "TenfoldTestTransformer");
    EXPECT_EQ(angleSlider->value(), 20);
    angleSlider->setFocus();
    keyClick(angleSlider, Qt::Key_Right);
    EXPECT_EQ(gradientAngle(0), 210);
  }
  vl::ValueTransformer::setValueTransformer("TenfoldTestTransformer", nullptr);

  vl::LogCapture log;
  vl::ValueBinding unknown(angleSlider, controller, kGradientAngle, undoSource(), "NoSuchTestTransformer");
  // An unknown transformer name leaves the binding inactive and logs it, rather than passing
  // values through untransformed.
  EXPECT_FALSE(unknown.isActive());
  EXPECT_TRUE(log.contains("no value transformer named \"NoSuchTestTransformer\""));
  // Lives on the stack although the window is its parent. It is destroyed at the end of the test,
  // before TearDown deletes the window, so the window does not delete it a second time.
  QLineEdit field(window.get());
  vl::ValueBinding text(&field, controller, kGradientAngle, undoSource());
  EXPECT_FALSE(text.isActive());
  EXPECT_TRUE(log.contains("has no value to bind"));

  // Layers that differ read as the marker: the control keeps what it shows.
  vl::ValueBinding binding(angleSlider, controller, kGradientAngle, undoSource());
  // The selected layers now hold 210 and 5, so their common value cannot be read. Writing still
  // works: the 33 below goes to both of them.
  layers[2]->styleUnit2D()->gradientUnit()->setAngle(5);
  angleSlider->setValue(33);
  EXPECT_EQ(gradientAngle(0), 33);
  EXPECT_EQ(gradientAngle(2), 33);
  // Makes them differ again, 33 and 5. The refresh must leave the slider at 33 instead of showing
  // 0 or the value of one layer.
  layers[2]->styleUnit2D()->gradientUnit()->setAngle(5);
  binding.refresh();
  EXPECT_EQ(angleSlider->value(), 33);

  // Without an undo manager the value is still set.
  vl::ValueBinding loose(rotationSlider, controller, "selection.angle", [] { return nullptr; });
  rotationSlider->setFocus();
  undo().removeAllActions();
  // A whole drag, so that beginning and ending a gesture are also exercised without a manager to
  // group in.
  drag(rotationSlider, 50);
  EXPECT_EQ(layers[0]->angle(), rotationSlider->value());
}

}  // namespace
