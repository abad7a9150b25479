// The style inspector's frame on a real document window: how it is made,
// what it reaches, its undo conventions and its observers.
#include <gtest/gtest.h>

#include <QApplication>

#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Platform/Foundation/UndoManager.h"
#include "VLNotifications.h"
#include "Window/DocumentWindowFixture.h"
#include "Window/VLStyleController.h"

namespace {

using vltest::DocumentWindow;

// A window with a text layer at index 0 and a shape layer at index 1. Nothing is selected until a
// test calls selectBoth.
struct TwoLayers {
  TwoLayers() {
    w.add(vltest::textLayer("Ab", {{40, 40}, {200, 80}}));
    w.add(vltest::shapeLayer({{300, 200}, {120, 90}}));
    // Adding layers is not what the tests measure, so its undo steps are dropped and the counts
    // start at zero.
    w.document->undoManager().removeAllActions();
  }
  void selectBoth() {
    w.canvas()->setSelectedLayerIndexes(VLIndexSet{0, 1});
    QApplication::processEvents();
  }
  // Uses at(), so a wrong index throws instead of reading past the layers.
  std::shared_ptr<VL3Layer> layer(size_t i) const { return w.document->layers().at(i); }
  DocumentWindow w;
};

TEST(VLStyleControllerTest, EveryWindowHasOneControllerThatReachesItsDocumentCanvasAndSelection) {
  TwoLayers f;
  VLStyleController* style = f.w.window->styleController();
  ASSERT_TRUE(style);
  EXPECT_EQ(style->windowController(), f.w.window);
  EXPECT_EQ(style->document(), f.w.document.get());
  EXPECT_EQ(style->view(), f.w.canvas());
  EXPECT_EQ(style->selectedLayersController(), f.w.window->selectedLayersController());
  EXPECT_EQ(style->undoManager(), &f.w.document->undoManager());
  f.selectBoth();
  // With both layers selected, the single selected layer is the first one.
  EXPECT_EQ(style->selectedLayer(), f.layer(0));
  EXPECT_EQ(style->selectedLayers().size(), 2u);

  // A second window must bring its own controller; a shared one would point at the wrong document.
  DocumentWindow other;
  ASSERT_TRUE(other.window && other.window->styleController());
  EXPECT_NE(other.window->styleController(), style);
}

TEST(VLStyleControllerTest, AKeyPathEditChangesEverySelectedLayerAsOneUndoStep) {
  TwoLayers f;
  f.selectBoth();
  VLStyleController* style = f.w.window->styleController();
  // The starting angles are read from the layers instead of assumed, so the undo check holds
  // whatever a new layer's default is.
  const double before0 = f.layer(0)->styleUnit2D()->gradientUnit()->angle();
  const double before1 = f.layer(1)->styleUnit2D()->gradientUnit()->angle();
  // The two edits and the action name are given without running the event loop in between. That
  // keeps them in one undo group, which is closed when events are processed below.
  style->setSelectionValue(vl::Value(33.0), "styleUnit2D.gradientUnit.angle");
  style->setSelectionValue(vl::Value(VL3GradientUnit::kRadial), "styleUnit2D.gradientUnit.type");
  style->setUndoActionName("CHANGE_FILL_TYPE");
  QApplication::processEvents();
  for (size_t i : {0u, 1u}) {
    EXPECT_DOUBLE_EQ(f.layer(i)->styleUnit2D()->gradientUnit()->angle(), 33.0);
    EXPECT_EQ(f.layer(i)->styleUnit2D()->gradientUnit()->type(), VL3GradientUnit::kRadial);
  }
  vl::UndoManager& undo = f.w.document->undoManager();
  ASSERT_EQ(undo.undoCount(), 1u);
  // The key passed above comes back as readable text, so the controller looks it up before naming
  // the step.
  EXPECT_EQ(undo.undoActionName(), "Change Fill Type");
  undo.undo();
  EXPECT_DOUBLE_EQ(f.layer(0)->styleUnit2D()->gradientUnit()->angle(), before0);
  EXPECT_DOUBLE_EQ(f.layer(1)->styleUnit2D()->gradientUnit()->angle(), before1);
  // The same single undo also restores the gradient type, which was set by the second edit.
  EXPECT_EQ(f.layer(0)->styleUnit2D()->gradientUnit()->type(), VL3GradientUnit::kPlainColor);
}

TEST(VLStyleControllerTest, OneValuePerLayerAndAListOfAnotherLengthChangesNothing) {
  TwoLayers f;
  f.selectBoth();
  VLStyleController* style = f.w.window->styleController();
  // Values are matched to the selected layers by position: 10 goes to layer 0 and 20 to layer 1.
  style->setSelectionValues(vl::Array{vl::Value(10.0), vl::Value(20.0)}, "styleUnit2D.gradientUnit.angle");
  EXPECT_DOUBLE_EQ(f.layer(0)->styleUnit2D()->gradientUnit()->angle(), 10.0);
  EXPECT_DOUBLE_EQ(f.layer(1)->styleUnit2D()->gradientUnit()->angle(), 20.0);
  // One value for two layers doesn't fit, so the whole list is refused. Layer 0 keeps 10 and
  // doesn't take the 5.
  style->setSelectionValues(vl::Array{vl::Value(5.0)}, "styleUnit2D.gradientUnit.angle");
  EXPECT_DOUBLE_EQ(f.layer(0)->styleUnit2D()->gradientUnit()->angle(), 10.0);
}

// Compares the same kind of edit made directly on the document and through the controller. The
// direct one sets the baseline of redraws, since plain edits may cause some of their own.
TEST(VLStyleControllerTest, BracketedDocumentEditsRedrawNowAndMoreOnUndoAndRedoThanPlainOnes) {
  TwoLayers f;
  f.selectBoth();
  VLStyleController* style = f.w.window->styleController();
  vl::UndoManager& undo = f.w.document->undoManager();
  int redraws = 0;
  vl::NotificationObservation watch = vl::NotificationCenter::defaultCenter().addObserver(
      VLValidateViewNotification, f.w.document.get(), [&](const vl::Notification&) { ++redraws; });
  // The edits address the gradient unit of layer 0, not the layer itself.
  const VL3Document::TargetList targets{f.layer(0)->styleUnit2D()->gradientUnit()};
  // Redraws of undo and redo of one step.
  auto undoRedoRedraws = [&] {
    // Runs the event loop first so the edit's undo group is closed. The undo and redo together
    // leave the value as it was, which allows the lambda to be used again later.
    QApplication::processEvents();
    const int before = redraws;
    undo.undo();
    undo.redo();
    return redraws - before;
  };
  f.w.document->setOneValue(vl::Value(11.0), VL3GradientUnit::Keys::angle, targets);
  const int plain = undoRedoRedraws();

  // Starts counting afresh so the redraw made by the controller's edit can be checked on its own.
  redraws = 0;
  style->editDocumentWithUndo(
      [&](VL3Document& d) { d.setOneValue(vl::Value(12.0), VL3GradientUnit::Keys::angle, targets); });
  EXPECT_DOUBLE_EQ(f.layer(0)->styleUnit2D()->gradientUnit()->angle(), 12.0);
  // Checked before the event loop runs, so the redraw has to happen within the call.
  EXPECT_EQ(redraws, 1);
  QApplication::processEvents();
  undo.undo();
  EXPECT_DOUBLE_EQ(f.layer(0)->styleUnit2D()->gradientUnit()->angle(), 11.0);
  undo.redo();
  EXPECT_DOUBLE_EQ(f.layer(0)->styleUnit2D()->gradientUnit()->angle(), 12.0);
  // The bracket adds at least one redraw for the undo and one for the redo, so the total must be
  // two or more above the plain edit.
  EXPECT_GE(undoRedoRedraws(), plain + 2);
}

TEST(VLStyleControllerTest, TheRefreshStepRedrawsWhenItsGroupIsUndone) {
  TwoLayers f;
  VLStyleController* style = f.w.window->styleController();
  int redraws = 0;
  vl::NotificationObservation watch = vl::NotificationCenter::defaultCenter().addObserver(
      VLValidateViewNotification, f.w.document.get(), [&](const vl::Notification&) { ++redraws; });
  style->registerRefreshStep();
  // Registering only puts an entry on the undo stack; the redraw comes when that entry is undone.
  EXPECT_EQ(redraws, 0);
  QApplication::processEvents();
  f.w.document->undoManager().undo();
  EXPECT_GE(redraws, 1);
  // The step put itself on the redo stack, and redraws there too.
  ASSERT_TRUE(f.w.document->undoManager().canRedo());
  redraws = 0;
  f.w.document->undoManager().redo();
  // Without registering itself again during the undo, the step would refresh the view once and be
  // missing on redo.
  EXPECT_GE(redraws, 1);
}

}  // namespace
