/*
 * Drives a layers controller over a document of four 2D shape layers and checks selection,
 * key-path reads and writes, undo steps and observation. A write goes in as a key path, lands on
 * the selected layers, registers its inverse with the document's undo manager and, for placement
 * keys, asks the canvas for an overlay redraw. Undo steps are counted only once their group is
 * closed, so the tests call endEventGroup or endUndoGrouping before they read the count. Several
 * checks count notifications or observed values, to tell one merged inverse from many replayed
 * ones.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core3/ShapeLayers.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3TransformUnit3D.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TransformUnit2D.h"
#include "Core3/VLLayersController.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Graphics/Gradient.h"

namespace {

struct Canvas : VLViewInterface {
  VL3Document* doc = nullptr;
  VLLayersController* controller = nullptr;
  int overlayRedraws = 0;
  int drawingChecks = 0;
  bool usesFilters = false;
  VL3Document* document() const override { return doc; }
  void drawingLayersCheck() override { ++drawingChecks; }
  void updateServiceLayer() override { ++overlayRedraws; }
  VLIndexSet selectedLayerIndexes() const override { return controller->selectionIndexes(); }
  void setSelectedLayerIndexes(const VLIndexSet& indexes) override { controller->setSelectionIndexes(indexes); }
  void setLayerUsesCoreImageFilters(bool uses) override { usesFilters = uses; }
};

// Four 2D shape layers in a document, seen through a controller and a canvas.
class VLLayersControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    document = std::make_shared<VL3Document>();
    layers = vltest::addShapeLayers(*document, 4);
    // The canvas gets its pointers before setView hands it to the controller, since a call back
    // into its selection methods would otherwise go through a null pointer.
    canvas.doc = document.get();
    canvas.controller = &controller;
    controller.bindContentToDocument(document);
    // Attached after the document is bound; the first test relies on this order giving exactly one
    // drawing check by the end of set-up.
    controller.setView(&canvas);
  }
  // Ends the binding while controller, canvas and document all still exist, instead of leaving it
  // to the destructors.
  void TearDown() override { controller.bindContentToDocument(nullptr); }

  // Counts the selection notifications posted while the action runs. The observer names no sender,
  // so a post from an object other than the canvas is seen and fails the check inside. The count
  // is read straight after the action, so delivery has to be synchronous. The observation token is
  // declared after the counter its callback refers to, and is therefore destroyed first.
  int selectionPosts(const std::function<void()>& action) {
    int posts = 0;
    auto watch = vl::NotificationCenter::defaultCenter().addObserver(
        "VLSelectionDidChange", nullptr, [&](const vl::Notification& n) {
          EXPECT_EQ(n.object, static_cast<const void*>(&canvas));
          ++posts;
        });
    action();
    return posts;
  }

  // Members are destroyed in reverse order: the controller goes before the canvas and the document
  // it was given.
  std::shared_ptr<VL3Document> document;
  std::vector<std::shared_ptr<VL3Layer>> layers;
  Canvas canvas;
  VLLayersController controller;
};

TEST_F(VLLayersControllerTest, SelectionSkipsLockedLayersAndPostsOnlyOnChange) {
  EXPECT_TRUE(canvas.usesFilters);
  EXPECT_EQ(canvas.drawingChecks, 1);
  layers[1]->setLocked(true);
  // Layer 1 is locked, so the request {0, 1, 2} is reduced to {0, 2}. That differs from the empty
  // selection before it, hence true and one post.
  EXPECT_EQ(selectionPosts([&] { EXPECT_TRUE(controller.setSelectionIndexes(VLIndexSet{0, 1, 2})); }), 1);
  EXPECT_EQ(controller.selectionIndexes(), (VLIndexSet{0, 2}));
  // The comparison is with the selection in force, not with the last request: {0, 2} equals what
  // the filter left, so nothing is posted.
  EXPECT_EQ(selectionPosts([&] { EXPECT_FALSE(controller.setSelectionIndexes(VLIndexSet{0, 2})); }), 0);
  EXPECT_EQ(selectionPosts([&] { EXPECT_TRUE(controller.setSelectionIndexes(VLIndexSet{1})); }), 1)
      << "only locked layers: an empty selection";
  EXPECT_TRUE(controller.selectionIndexes().empty());
  // The selection is empty already, yet both calls post: a null request skips the test for a
  // change.
  EXPECT_EQ(selectionPosts([&] { controller.setSelectionIndexes(std::nullopt); }), 1) << "null always posts";
  EXPECT_EQ(selectionPosts([&] { controller.setSelectionIndexes(std::nullopt); }), 1);
}

// Selection indexes are positions in the content. After a replacement, 0 and 3 would mean another
// layer or none in a list of two, so the selection has to go.
TEST_F(VLLayersControllerTest, NewContentEmptiesTheSelectionAfterResynchronising) {
  controller.bindContentToDocument(nullptr);
  controller.setSelectionIndexes(VLIndexSet{0, 3});
  // Baseline taken here because set-up has already raised the counter; only the one check made by
  // setContent is to be measured.
  const int checks = canvas.drawingChecks;
  EXPECT_EQ(selectionPosts([&] { controller.setContent({layers[2], layers[3]}); }), 1);
  EXPECT_EQ(canvas.drawingChecks, checks + 1);
  EXPECT_EQ(controller.content().size(), 2u);
  EXPECT_TRUE(controller.selectionIndexes().empty());
}

TEST_F(VLLayersControllerTest, SelectionEditIsOneNamedUndoStepOverEveryLayer) {
  controller.setSelectionIndexes(VLIndexSet{0, 1, 3});
  // Whole serialized layers are kept, not just the factor, so that the undo below must also bring
  // back whatever else the edit touched.
  std::vector<vl::Value> before;
  for (const auto& layer : layers) before.push_back(layer->serialize());

  controller.setValueForKeyPath(vl::Value(0.6), "selection.dataProvider2D.transformUnit.factor1");
  vl::UndoManager& undo = document->undoManager();
  // Closes the group that the edit's registrations went into. Three layers were changed, but they
  // count as one step.
  undo.endEventGroup();
  EXPECT_EQ(undo.undoCount(), 1u);
  EXPECT_EQ(undo.undoActionName(), "Warp Amount");
  for (size_t i : {0, 1, 3}) EXPECT_FLOAT_EQ(layers[i]->transformUnit2D()->factor1(), 0.6f) << i;
  // Layer 2 was left out of the selection {0, 1, 3} and keeps the factor 0.
  EXPECT_EQ(layers[2]->transformUnit2D()->factor1(), 0) << "not selected";
  // The three selected layers agree, so the read gives their common value instead of the
  // multiple-values marker.
  EXPECT_EQ(controller.valueForKeyPath("selection.dataProvider2D.transformUnit.factor1").floatValue(), 0.6f);

  undo.undo();
  for (size_t i = 0; i < layers.size(); ++i) EXPECT_TRUE(layers[i]->serialize() == before[i]) << i;
  undo.redo();
  for (size_t i : {0, 1, 3}) EXPECT_FLOAT_EQ(layers[i]->transformUnit2D()->factor1(), 0.6f) << i;

  // With nothing selected an edit registers nothing and leaves the last step's name alone.
  controller.setSelectionIndexes(std::nullopt);
  // Closing the event group after this edit must not add an empty step: the count stays at 1 and
  // the earlier name stays on top.
  controller.setValueForKeyPath(vl::Value(0.5), "selection.opacity");
  undo.endEventGroup();
  EXPECT_EQ(undo.undoCount(), 1u);
  EXPECT_EQ(undo.undoActionName(), "Warp Amount");
}

// The lookup falls back step by step: a name for the last two components together, then one for
// the next-to-last, then that component as written. A path of one component is looked up by itself
// and, like "unknownKey", is returned unchanged when it has no name.
TEST_F(VLLayersControllerTest, UndoNamesComeFromTheLastTwoComponentsOrTheNextToLast) {
  const struct {
    const char* keyPath;
    const char* name;
  } cases[] = {
      {"styleUnit2D.gradientUnit.angle", "Gradient Angle"},  // the pair is translated
      {"styleUnit2D.gradientUnit.spread", "Gradient"},       // only the next-to-last is
      {"styleUnit2D.someUnit.width", "someUnit"},            // neither: the component itself
      {"opacity", "Opacity"},
      {"unknownKey", "unknownKey"},
      {"dataProvider2D.transformUnit.factor2", "Warp Amount"},
  };
  for (const auto& c : cases) EXPECT_EQ(VLLayersController::undoActionNameForKeyPath(c.keyPath), c.name) << c.keyPath;
}

TEST_F(VLLayersControllerTest, PlacementPathsRedrawTheEditingOverlay) {
  controller.setSelectionIndexes(VLIndexSet{2});
  const struct {
    const char* keyPath;
    vl::Value value;
    bool redraws;
  } cases[] = {
      {"selection.originPoint", vl::Value(vl::Point{4, 5}), true},
      {"selection.size", vl::Value(vl::Size{30, 40}), true},
      {"selection.angle", vl::Value(12.0), true},
      {"selection.opacity", vl::Value(0.5), false},
      {"opacity", vl::Value(0.25), false},  // the prefix is optional
  };
  // Each row compares the counter before and after its own write, so rows don't depend on each
  // other's redraws. The writes do accumulate on layer 2.
  for (const auto& c : cases) {
    const int redraws = canvas.overlayRedraws;
    controller.setValueForKeyPath(c.value, c.keyPath);
    EXPECT_EQ(canvas.overlayRedraws - redraws, c.redraws ? 1 : 0) << c.keyPath;
  }
  EXPECT_EQ(layers[2]->originPoint(), (vl::Point{4, 5}));
  EXPECT_EQ(layers[2]->angle(), 12.0);
  // The row without the prefix ran last and replaced 0.5 with 0.25, which shows that it reached
  // the selected layer too.
  EXPECT_EQ(layers[2]->opacity(), 0.25);
}

TEST_F(VLLayersControllerTest, ReadsThroughTheSelection) {
  EXPECT_TRUE(controller.valueForKeyPath("selection.opacity").isNull()) << "nothing selected";
  layers[0]->setOpacity(0.5);
  layers[2]->setOpacity(0.5);
  layers[3]->setOpacity(0.75);
  // One layer gives its own value, and equal values (0.5 on layers 0 and 2) collapse to one.
  // Layers 0 and 3 hold 0.5 and 0.75, so the marker stands in for a value that would be right for
  // just one of them.
  const struct {
    VLIndexSet selection;
    vl::Value expected;
  } cases[] = {
      {{3}, vl::Value(0.75)},
      {{0, 2}, vl::Value(0.5)},
      {{0, 3}, VLLayersController::multipleValuesMarker()},
  };
  for (const auto& c : cases) {
    controller.setSelectionIndexes(c.selection);
    EXPECT_TRUE(controller.valueForKeyPath("selection.opacity") == c.expected) << c.selection.size();
  }
  // This path names a property of the controller itself, so the current selection plays no part in
  // the answer.
  EXPECT_FALSE(controller.valueForKeyPath("is3DLayersContentOnly").boolValue());
}

TEST_F(VLLayersControllerTest, OneValuePerLayerOrNothing) {
  controller.setSelectionIndexes(VLIndexSet{1, 2});
  vl::LogCapture log;
  // One value for two selected layers. The mismatch is found before anything is written: a line is
  // logged, the angle stays 0 and no undo step appears.
  controller.setValues({vl::Value(10.0)}, "selection.angle");
  EXPECT_TRUE(log.contains("Layers controller: inconsistence values for key path: selection.angle"));
  EXPECT_EQ(layers[1]->angle(), 0);
  EXPECT_FALSE(document->undoManager().canUndo());

  const int redraws = canvas.overlayRedraws;
  // Values pair with the selected layers in index order: layer 1 gets 10 and layer 2 gets 20. The
  // overlay is redrawn once for the call, not once per layer.
  controller.setValues({vl::Value(10.0), vl::Value(20.0)}, "selection.angle");
  document->undoManager().endEventGroup();
  EXPECT_EQ(layers[1]->angle(), 10);
  EXPECT_EQ(layers[2]->angle(), 20);
  EXPECT_EQ(canvas.overlayRedraws, redraws + 1);
  EXPECT_EQ(document->undoManager().undoActionName(), "Rotate");
  document->undoManager().undo();
  EXPECT_EQ(layers[1]->angle(), 0);
  EXPECT_EQ(layers[2]->angle(), 0);
}

// The answer is an "every layer" test, so it holds for an empty list. The document is unbound
// first so that the content can be emptied by hand.
TEST_F(VLLayersControllerTest, ContentIsThreeDimensionalOnlyWhenEveryLayerIs) {
  EXPECT_FALSE(controller.is3DLayersContentOnly());
  for (const auto& layer : layers) layer->convert2D3D();
  EXPECT_TRUE(controller.is3DLayersContentOnly());
  controller.bindContentToDocument(nullptr);
  controller.setContent({});
  EXPECT_TRUE(controller.is3DLayersContentOnly()) << "no layers";
}

TEST_F(VLLayersControllerTest, GradientAngleOverThreeLayersAndTheFirstLayersGradient) {
  controller.setSelectionIndexes(VLIndexSet{0, 2, 3});
  const double initial = layers[0]->styleUnit2D()->gradientUnit()->angle();
  // Guards the test itself: if the angle were 45 from the start, neither the edit nor its undo
  // would show.
  ASSERT_NE(initial, 45);
  controller.setValueForKeyPath(vl::Value(45.0), "selection.styleUnit2D.gradientUnit.angle");
  vl::UndoManager& undo = document->undoManager();
  undo.endEventGroup();
  EXPECT_EQ(undo.undoCount(), 1u);
  EXPECT_EQ(undo.undoActionName(), "Gradient Angle");
  for (size_t i : {0, 2, 3}) EXPECT_EQ(layers[i]->styleUnit2D()->gradientUnit()->angle(), 45) << i;
  undo.undo();
  for (size_t i : {0, 2, 3}) EXPECT_EQ(layers[i]->styleUnit2D()->gradientUnit()->angle(), initial) << i;

  // Differing gradients read as the first layer's; differing numbers as the marker.
  const vl::Gradient red({vl::Color::rgb(1, 0, 0, 1), vl::Color::rgb(1, 1, 1, 1)});
  const vl::Gradient blue({vl::Color::rgb(0, 0, 1, 1), vl::Color::rgb(0, 0, 0, 1)});
  // These sets go straight to the style units, past the controller. Layer 0 becomes red and layer
  // 2 blue, while layer 3 keeps the gradient it had.
  layers[0]->styleUnit2D()->gradientUnit()->setGradient(red);
  layers[2]->styleUnit2D()->gradientUnit()->setGradient(blue);
  layers[2]->styleUnit2D()->gradientUnit()->setAngle(10);
  const vl::Value read = controller.valueForKeyPath("selection.styleUnit2D.gradientUnit.gradient");
  ASSERT_TRUE(read.objectAs<vl::GradientObject>());
  EXPECT_TRUE(read.objectAs<vl::GradientObject>()->gradient() == red);
  EXPECT_TRUE(controller.valueForKeyPath("selection.styleUnit2D.gradientUnit.angle") ==
              VLLayersController::multipleValuesMarker());
}

// Sets of one key path through the selection inside one explicit group, as a
// drag of a bound control makes them.
TEST_F(VLLayersControllerTest, RepeatedSetsInOneGroupAreOneStepWithTheFirstOldValue) {
  controller.setSelectionIndexes(VLIndexSet{0, 1, 3});
  // A start value unlike the 1.0 of the others, so that undo has to restore each layer's own value
  // and not one shared by the run.
  layers[1]->setOpacity(0.25);
  vl::UndoManager& undo = document->undoManager();
  undo.beginUndoGrouping();
  // Forty sets from 0.01 to 0.40 over three layers make 120 changes. They have to fold into one
  // inverse per layer that holds the value from before the first set.
  for (int i = 1; i <= 40; ++i) controller.setValueForKeyPath(vl::Value(i / 100.0), "selection.opacity");
  undo.endUndoGrouping();
  ASSERT_EQ(undo.undoCount(), 1u);
  EXPECT_EQ(undo.undoActionName(), "Opacity");
  for (size_t i : {0, 1, 3}) EXPECT_DOUBLE_EQ(layers[i]->opacity(), 0.4) << i;

  // Undo sets each layer once, straight back to its value from before the group.
  std::vector<std::vector<double>> seen(layers.size());
  std::vector<vl::Observation> watches;
  for (size_t i = 0; i < layers.size(); ++i)
    watches.push_back(layers[i]->observe("opacity", [&seen, i](const vl::Value& v) { seen[i].push_back(v.doubleValue()); }));
  int redraws = 0;
  auto watch = vl::NotificationCenter::defaultCenter().addObserver("VLValidateView", document.get(),
                                                                   [&](const vl::Notification&) { ++redraws; });
  undo.undo();
  EXPECT_EQ(seen[0], std::vector<double>{1.0});
  EXPECT_EQ(seen[1], std::vector<double>{0.25});
  EXPECT_TRUE(seen[2].empty());
  EXPECT_EQ(seen[3], std::vector<double>{1.0});
  // One redraw for each of the three selected layers; replaying the run backwards would give 120.
  EXPECT_EQ(redraws, 3);
  EXPECT_EQ(undo.redoActionName(), "Opacity");
  undo.redo();
  for (size_t i : {0, 1, 3}) EXPECT_DOUBLE_EQ(layers[i]->opacity(), 0.4) << i;
  EXPECT_DOUBLE_EQ(layers[2]->opacity(), 1.0);
  // Undo after redo still reaches 0.25: the inverse registered by the redo holds the old value
  // again, not one from the middle of the run.
  undo.undo();
  EXPECT_DOUBLE_EQ(layers[1]->opacity(), 0.25);

  // The same run through one value per layer.
  undo.beginUndoGrouping();
  for (int i = 1; i <= 10; ++i)
    controller.setValues({vl::Value(i * 1.0), vl::Value(i * 2.0), vl::Value(i * 3.0)}, "selection.angle");
  undo.endUndoGrouping();
  // The angle observers are installed only after the edits, and the lists are emptied first, so
  // what they hold afterwards comes from the undo alone.
  for (auto& s : seen) s.clear();
  watches.clear();
  for (size_t i = 0; i < layers.size(); ++i)
    watches.push_back(layers[i]->observe("angle", [&seen, i](const vl::Value& v) { seen[i].push_back(v.doubleValue()); }));
  // The last round has i = 10, and layer 3 is third in the selection, so it ends at 10 * 3.
  EXPECT_EQ(layers[3]->angle(), 30);
  undo.undo();
  for (size_t i : {0, 1, 3}) EXPECT_EQ(seen[i], std::vector<double>{0.0}) << i;
}

TEST_F(VLLayersControllerTest, OtherKeyPathsLayerSetsAndGroupsStaySeparate) {
  vl::UndoManager& undo = document->undoManager();
  auto opacities = [&] {
    std::vector<double> o;
    for (const auto& layer : layers) o.push_back(layer->opacity());
    return o;
  };

  // Inside one group: a run on two layers, then on three, then another key path,
  // then the first again. Every change before the group comes back.
  undo.beginUndoGrouping();
  controller.setSelectionIndexes(VLIndexSet{0, 1});
  controller.setValueForKeyPath(vl::Value(0.5), "selection.opacity");
  controller.setValueForKeyPath(vl::Value(0.6), "selection.opacity");
  controller.setSelectionIndexes(VLIndexSet{0, 1, 2});
  // The layer set has grown, so this cannot join the run on {0, 1}: that run holds no old value
  // for layer 2, and undo could not return it to 1.0.
  controller.setValueForKeyPath(vl::Value(0.7), "selection.opacity");
  controller.setValueForKeyPath(vl::Value(20.0), "selection.angle");
  // The angle edit lies between this set and the last opacity one, so a new run starts here. Undo
  // goes from 0.8 to 0.7, resets the angle, then takes layers 0 and 1 through 0.6 to 1.0 and layer
  // 2 straight to 1.0.
  controller.setValueForKeyPath(vl::Value(0.8), "selection.opacity");
  undo.endUndoGrouping();
  EXPECT_EQ(undo.undoCount(), 1u);
  EXPECT_EQ(opacities(), (std::vector<double>{0.8, 0.8, 0.8, 1.0}));
  undo.undo();
  EXPECT_EQ(opacities(), (std::vector<double>{1.0, 1.0, 1.0, 1.0}));
  for (const auto& layer : layers) EXPECT_EQ(layer->angle(), 0);
  undo.redo();
  EXPECT_EQ(opacities(), (std::vector<double>{0.8, 0.8, 0.8, 1.0}));
  EXPECT_EQ(layers[2]->angle(), 20);

  // Separate groups and separate events stay separate steps, each with its name.
  undo.removeAllActions();
  controller.setSelectionIndexes(VLIndexSet{3});
  const struct {
    const char* keyPath;
    double value;
  } steps[] = {{"selection.opacity", 0.3}, {"selection.opacity", 0.2}, {"selection.angle", 5.0}, {"selection.opacity", 0.1}};
  // Even rows use an explicit group, odd rows the event's own. The first two rows set the same key
  // on the same layer, but the group between them is closed, so they must not merge: undo stops at
  // 0.2, then at 0.3 and 1.0.
  for (size_t i = 0; i < std::size(steps); ++i) {
    if (i % 2 == 0) undo.beginUndoGrouping();
    controller.setValueForKeyPath(vl::Value(steps[i].value), steps[i].keyPath);
    if (i % 2 == 0)
      undo.endUndoGrouping();
    else
      undo.endEventGroup();
  }
  ASSERT_EQ(undo.undoCount(), 4u);
  EXPECT_EQ(undo.undoActionName(), "Opacity");
  undo.undo();
  EXPECT_DOUBLE_EQ(layers[3]->opacity(), 0.2);
  EXPECT_EQ(undo.undoActionName(), "Rotate");
  undo.undo();
  EXPECT_EQ(layers[3]->angle(), 0);
  undo.undo();
  EXPECT_DOUBLE_EQ(layers[3]->opacity(), 0.3);
  undo.undo();
  EXPECT_DOUBLE_EQ(layers[3]->opacity(), 1.0);
  EXPECT_FALSE(undo.canUndo());
}

// Calls the document's factor setters directly, over a mix of one 3D and two 2D layers, so merging
// has to work without the controller and for both kinds of transform unit.
TEST_F(VLLayersControllerTest, RepeatedWarpFactorsOverSeveralLayersAreOneRun) {
  layers[0]->convert2D3D();
  const VL3Document::LayerList warped{layers[0], layers[1], layers[2]};
  vl::UndoManager& undo = document->undoManager();
  undo.beginUndoGrouping();
  // The two factors alternate, so neither forms a run. They end at 20 / 40 = 0.5 and 20 / 20 =
  // 1.0, which are the values the later group has to return to.
  for (int i = 1; i <= 20; ++i) {
    document->setFactor1(i / 40.0, warped);
    document->setFactor2(i / 20.0, warped);
  }
  undo.endUndoGrouping();
  undo.beginUndoGrouping();
  for (int i = 1; i <= 20; ++i) document->setFactor1(i / 20.0, warped);
  undo.endUndoGrouping();
  EXPECT_FLOAT_EQ(layers[2]->transformUnit2D()->factor1(), 1.0f);

  int redraws = 0;
  auto watch = vl::NotificationCenter::defaultCenter().addObserver("VLValidateView", document.get(),
                                                                   [&](const vl::Notification&) { ++redraws; });
  EXPECT_FLOAT_EQ(float(layers[0]->transformUnit3D()->factor1()), 1.0f);
  undo.undo();
  EXPECT_EQ(redraws, 3) << "one inverse for each layer, the 3D one included";
  EXPECT_FLOAT_EQ(float(layers[0]->transformUnit3D()->factor1()), 0.5f);
  EXPECT_FLOAT_EQ(layers[1]->transformUnit2D()->factor1(), 0.5f);
  EXPECT_FLOAT_EQ(layers[2]->transformUnit2D()->factor2(), 1.0f);
  // Restarts the count for the first group: 20 rounds of two setters over three layers give 120
  // inverses, each with its own redraw.
  redraws = 0;
  undo.undo();
  EXPECT_EQ(redraws, 120) << "alternating key paths are no run";
  EXPECT_EQ(layers[0]->transformUnit3D()->factor1(), 0);
  EXPECT_EQ(layers[0]->transformUnit3D()->factor2(), 0);
  for (size_t i : {1, 2}) {
    EXPECT_EQ(layers[i]->transformUnit2D()->factor1(), 0) << i;
    EXPECT_EQ(layers[i]->transformUnit2D()->factor2(), 0) << i;
  }
}

// The keys the controller announces are keys it answers: observing them
// reports nothing, and the observers are told the new content and selection.
TEST_F(VLLayersControllerTest, ContentAndSelectionAreObservableKeys) {
  vl::LogCapture log;
  std::vector<vl::Value> contents, selections;
  auto watchContent = controller.observe(VLLayersController::Keys::content,
                                         [&](const vl::Value& v) { contents.push_back(v); });
  auto watchSelection = controller.observe(VLLayersController::Keys::selectionIndexes,
                                           [&](const vl::Value& v) { selections.push_back(v); });
  ASSERT_TRUE(controller.setSelectionIndexes(VLIndexSet{0, 2}));
  ASSERT_EQ(selections.size(), 1u);
  // Observers get the index set as an array of integers in ascending order.
  EXPECT_EQ(selections[0], vl::Value(vl::Array{vl::Value(0LL), vl::Value(2LL)}));
  // The layer is added to the document, not to the controller; the binding has to carry the change
  // over, which takes the content from 4 to 5.
  vltest::addShapeLayers(*document, 1);
  // Adding a layer may be reported more than once, so only the last report is compared.
  ASSERT_FALSE(contents.empty());
  ASSERT_EQ(contents.back().arrayValue().size(), 5u);
  EXPECT_EQ(contents.back().arrayValue()[4].objectAs<VL3Layer>(), controller.content()[4]);
  // Indexing the first line is valid here because gtest evaluates the message only on failure,
  // when there is at least one line.
  EXPECT_TRUE(log.lines().empty()) << log.lines()[0];
}

}  // namespace
