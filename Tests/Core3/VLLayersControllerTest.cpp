#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core3/VL3Document.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TransformUnit2D.h"
#include "Core3/VLLayersController.h"
#include "Core3/VLShape.h"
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
    for (int i = 0; i < 4; ++i) {
      auto layer = std::make_shared<VL3Layer>();
      layer->init2D();
      layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41)));
      layer->setSize({100, 50});
      layer->setTitle("L" + std::to_string(i));
      layers.push_back(layer);
      document->addLayer(layer);
    }
    canvas.doc = document.get();
    canvas.controller = &controller;
    controller.bindContentToDocument(document);
    controller.setView(&canvas);
  }
  void TearDown() override { controller.bindContentToDocument(nullptr); }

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

  std::shared_ptr<VL3Document> document;
  std::vector<std::shared_ptr<VL3Layer>> layers;
  Canvas canvas;
  VLLayersController controller;
};

TEST_F(VLLayersControllerTest, SelectionSkipsLockedLayersAndPostsOnlyOnChange) {
  EXPECT_TRUE(canvas.usesFilters);
  EXPECT_EQ(canvas.drawingChecks, 1);
  layers[1]->setLocked(true);
  EXPECT_EQ(selectionPosts([&] { EXPECT_TRUE(controller.setSelectionIndexes(VLIndexSet{0, 1, 2})); }), 1);
  EXPECT_EQ(controller.selectionIndexes(), (VLIndexSet{0, 2}));
  EXPECT_EQ(selectionPosts([&] { EXPECT_FALSE(controller.setSelectionIndexes(VLIndexSet{0, 2})); }), 0);
  EXPECT_EQ(selectionPosts([&] { EXPECT_TRUE(controller.setSelectionIndexes(VLIndexSet{1})); }), 1)
      << "only locked layers: an empty selection";
  EXPECT_TRUE(controller.selectionIndexes().empty());
  EXPECT_EQ(selectionPosts([&] { controller.setSelectionIndexes(std::nullopt); }), 1) << "null always posts";
  EXPECT_EQ(selectionPosts([&] { controller.setSelectionIndexes(std::nullopt); }), 1);
}

TEST_F(VLLayersControllerTest, NewContentEmptiesTheSelectionAfterResynchronising) {
  controller.bindContentToDocument(nullptr);
  controller.setSelectionIndexes(VLIndexSet{0, 3});
  const int checks = canvas.drawingChecks;
  EXPECT_EQ(selectionPosts([&] { controller.setContent({layers[2], layers[3]}); }), 1);
  EXPECT_EQ(canvas.drawingChecks, checks + 1);
  EXPECT_EQ(controller.content().size(), 2u);
  EXPECT_TRUE(controller.selectionIndexes().empty());
}

TEST_F(VLLayersControllerTest, SelectionEditIsOneNamedUndoStepOverEveryLayer) {
  controller.setSelectionIndexes(VLIndexSet{0, 1, 3});
  std::vector<vl::Value> before;
  for (const auto& layer : layers) before.push_back(layer->serialize());

  controller.setValueForKeyPath(vl::Value(0.6), "selection.dataProvider2D.transformUnit.factor1");
  vl::UndoManager& undo = document->undoManager();
  undo.endEventGroup();
  EXPECT_EQ(undo.undoCount(), 1u);
  EXPECT_EQ(undo.undoActionName(), "Warp Amount");
  for (size_t i : {0, 1, 3}) EXPECT_FLOAT_EQ(layers[i]->transformUnit2D()->factor1(), 0.6f) << i;
  EXPECT_EQ(layers[2]->transformUnit2D()->factor1(), 0) << "not selected";
  EXPECT_EQ(controller.valueForKeyPath("selection.dataProvider2D.transformUnit.factor1").floatValue(), 0.6f);

  undo.undo();
  for (size_t i = 0; i < layers.size(); ++i) EXPECT_TRUE(layers[i]->serialize() == before[i]) << i;
  undo.redo();
  for (size_t i : {0, 1, 3}) EXPECT_FLOAT_EQ(layers[i]->transformUnit2D()->factor1(), 0.6f) << i;

  // With nothing selected an edit registers nothing and leaves the last step's name alone.
  controller.setSelectionIndexes(std::nullopt);
  controller.setValueForKeyPath(vl::Value(0.5), "selection.opacity");
  undo.endEventGroup();
  EXPECT_EQ(undo.undoCount(), 1u);
  EXPECT_EQ(undo.undoActionName(), "Warp Amount");
}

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
  for (const auto& c : cases) {
    const int redraws = canvas.overlayRedraws;
    controller.setValueForKeyPath(c.value, c.keyPath);
    EXPECT_EQ(canvas.overlayRedraws - redraws, c.redraws ? 1 : 0) << c.keyPath;
  }
  EXPECT_EQ(layers[2]->originPoint(), (vl::Point{4, 5}));
  EXPECT_EQ(layers[2]->angle(), 12.0);
  EXPECT_EQ(layers[2]->opacity(), 0.25);
}

TEST_F(VLLayersControllerTest, ReadsThroughTheSelection) {
  EXPECT_TRUE(controller.valueForKeyPath("selection.opacity").isNull()) << "nothing selected";
  layers[0]->setOpacity(0.5);
  layers[2]->setOpacity(0.5);
  layers[3]->setOpacity(0.75);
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
  EXPECT_FALSE(controller.valueForKeyPath("is3DLayersContentOnly").boolValue());
}

TEST_F(VLLayersControllerTest, OneValuePerLayerOrNothing) {
  controller.setSelectionIndexes(VLIndexSet{1, 2});
  vl::LogCapture log;
  controller.setValues({vl::Value(10.0)}, "selection.angle");
  EXPECT_TRUE(log.contains("Layers controller: inconsistence values for key path: selection.angle"));
  EXPECT_EQ(layers[1]->angle(), 0);
  EXPECT_FALSE(document->undoManager().canUndo());

  const int redraws = canvas.overlayRedraws;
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
  layers[0]->styleUnit2D()->gradientUnit()->setGradient(red);
  layers[2]->styleUnit2D()->gradientUnit()->setGradient(blue);
  layers[2]->styleUnit2D()->gradientUnit()->setAngle(10);
  const vl::Value read = controller.valueForKeyPath("selection.styleUnit2D.gradientUnit.gradient");
  ASSERT_TRUE(read.objectAs<vl::GradientObject>());
  EXPECT_TRUE(read.objectAs<vl::GradientObject>()->gradient() == red);
  EXPECT_TRUE(controller.valueForKeyPath("selection.styleUnit2D.gradientUnit.angle") ==
              VLLayersController::multipleValuesMarker());
}

}  // namespace
