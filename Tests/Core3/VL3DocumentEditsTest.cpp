/*
 * Checks that edits made through VL3Document can be undone and redone, and that the selection, the
 * window and the log follow them. The fixture builds a document of five layers, ties it to a fake
 * window whose layers controller holds the selection, and empties the undo stack. A test then
 * calls an edit, closes the undo group with endEventGroup, and steps back and forth with undo and
 * redo. Results are compared as serialized values where content matters and as pointers where the
 * same layer object has to return.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core3/VL3DataProvider2D.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3TransformUnit3D.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StrokeUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextureUnit.h"
#include "Core3/VL3TransformUnit2D.h"
#include "VLDot.h"
#include "Core3/VLLayersController.h"
#include "Core3/VLShape.h"
#include "Geometry/VLSplines.h"
#include "Platform/AppKit/Core/WindowController.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Graphics/AffineTransform.h"
#include "Platform/Graphics/Color.h"
#include "VLPreferencesController.h"

namespace {

// A canvas whose selection is the selection controller's, as in the window.
struct FakeCanvas : VLViewInterface {
  // Not owned: the fixture holds the document, and SetUp points this at it before the canvas is
  // used.
  VL3Document* doc = nullptr;
  // Points at the controller inside the same FakeWindow. The selection methods below dereference
  // it without a check, so SetUp has to assign it first.
  VLLayersController* controller = nullptr;
  // A canvas at 200 %. NamedStepsAndWindowFollowUp depends on it: returning to 100 % takes a
  // factor of 1 / 2.0 = 0.5.
  double scale = 2.0;
  VL3Document* document() const override { return doc; }
  void drawingLayersCheck() override {}
  void updateServiceLayer() override { ++overlayRedraws; }
  VLIndexSet selectedLayerIndexes() const override { return controller->selectionIndexes(); }
  void setSelectedLayerIndexes(const VLIndexSet& indexes) override { controller->setSelectionIndexes(indexes); }
  double currentScale() const override { return scale; }
  int overlayRedraws = 0;
};

struct FakeWindow : vl::WindowController, VLWindowControllerInterface {
  FakeCanvas canvas;
  VLLayersController controller;
  // The factors passed to zoomToValue, in call order, so that a test can check both the value and
  // the number of calls.
  std::vector<double> zooms;
  int centred = 0;
  QObject* window() override { return nullptr; }
  bool isWindowLoaded() const override { return true; }
  void showWindow() override {}
  // The interface asks for a mutable pointer from a const method. SetUp creates the window as a
  // non-const object, so writing through the result of this cast is defined; it would not be for a
  // const FakeWindow.
  VLLayersController* selectedLayersController() const override { return const_cast<VLLayersController*>(&controller); }
  VLViewInterface* view() const override { return const_cast<FakeCanvas*>(&canvas); }
  void zoomToValue(double factor) override { zooms.push_back(factor); }
  void centerView() override { ++centred; }
};

// Makes a 120 x 80 2D layer that belongs to no document yet; the caller adds it or keeps it aside.
// The spline envelope in SetUp is built for the same 120 x 80, so a changed size here has to be
// changed there too.
std::shared_ptr<VL3Layer> shapeLayer(const std::string& title, vl::Point origin, int shapeType = 41) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(shapeType)));
  layer->setSize({120, 80});
  layer->setOriginPoint(origin);
  layer->setTitle(title);
  return layer;
}

// Five layers: L0 plain, L1 with a concave warp, L2 with a spline envelope,
// L3 in 3D, L4 plain; L0 and L4 selected; a window with its controller.
class VL3DocumentEditsTest : public ::testing::Test {
 protected:
  // Also called by hand from the table test, so it has to replace whatever a previous run left.
  // The exception is the layers vector, which is appended to and must be empty on entry.
  void SetUp() override {
    document = std::make_shared<VL3Document>();
    window = std::make_shared<FakeWindow>();
    window->canvas.doc = document.get();
    window->canvas.controller = &window->controller;
    for (int i = 0; i < 5; ++i) {
      // The origins step by (30, 5): L0 sits at (10, 20) and L4 at (130, 40), so no two layers
      // share a place.
      layers.push_back(shapeLayer("L" + std::to_string(i), {10.0 + 30 * i, 20.0 + 5 * i}));
      document->addLayer(layers.back());
    }
    // The warps are set on the units themselves and not through the document's edit methods, as
    // this is starting state and not something to undo.
    layers[1]->transformUnit2D()->setTransformType(VLTransformConcave);
    layers[1]->transformUnit2D()->setFactor1(0.3);
    layers[2]->transformUnit2D()->setTransformType(VLTransformSplineCurve);
    layers[2]->transformUnit2D()->setSplines(VLSplines::splinesWithTransform(VLTransformSplineCurve, {120, 80}, 2));
    // The layer was made by init2D, so this turns it into the one 3D layer of the stack.
    layers[3]->convert2D3D();
    // From here the document can reach the window: the size edit is later seen to zoom and centre
    // it.
    document->addWindowController(window);
    window->controller.bindContentToDocument(document);
    window->controller.setView(&window->canvas);
    // Selected after the controller is bound and the five layers exist. The selection tests start
    // from this {0, 4}.
    window->controller.setSelectionIndexes(VLIndexSet{0, 4});
    // Attached to no layer, so the serialized stack does not show its changes and snapshot() has
    // to store it separately.
    strokeUnit = std::make_shared<VL3StrokeUnit>();
    // Shape type 47 instead of the 41 the other layers use, so that this layer differs in content
    // as well as in identity.
    fresh = shapeLayer("X", {1, 2}, 47);
    fresh2 = shapeLayer("Y", {3, 4});
    // Has to come last: the stack then starts empty, and canUndo() after an edit tells about that
    // edit and not about the setup.
    document->undoManager().removeAllActions();
  }
  // Unbinds the controller while document and window both still exist. In the table test this runs
  // just before SetUp replaces the document, at a moment when the old window is still alive and
  // would otherwise stay bound to a document that is being dropped.
  void TearDown() override { window->controller.bindContentToDocument(nullptr); }

  // What an edit may change in the document: page, print orientation, the
  // stack (by identity and stored dictionary) and the loose stroke unit.

 public:
  // Public from here on because the table's lambdas reach these members through a
  // VL3DocumentEditsTest reference. C++ does not let the derived test class use protected members
  // through a reference to its base.
  vl::Value snapshot() const;
  std::shared_ptr<VL3Document> document;
  std::shared_ptr<FakeWindow> window;
  // layers[i] stays the layer that started at index i, whatever an edit does to the document's own
  // stack. The tests use it as the record of the original order.
  std::vector<std::shared_ptr<VL3Layer>> layers;
  std::shared_ptr<VL3StrokeUnit> strokeUnit;
  // Kept outside the stack, as material for the add, insert and replace edits.
  std::shared_ptr<VL3Layer> fresh, fresh2;
  // The state an edit of the table starts from.
  vl::Value before;
};

// Array order stands for stack order, and the address stored as "id" makes an equal-looking new
// layer count as a difference, so an undo has to bring back the same object. Addresses mean
// something only within one run. The selection is not part of the value; separate tests check it.
vl::Value VL3DocumentEditsTest::snapshot() const {
  vl::Array stack;
  // The layers are read from the document, not from the fixture's vector, so additions, removals
  // and moves show up.
  for (const auto& layer : document->layers())
    stack.push_back(vl::dict({{"id", vl::Value(static_cast<long long>(reinterpret_cast<uintptr_t>(layer.get())))},
                              {"layer", layer->serialize()}}));
  return vl::dict({{"size", vl::Value(document->size())},
                   {"units", vl::Value(document->units())},
                   {"print", vl::Value(document->printOrientation())},
                   {"stack", vl::Value(std::move(stack))},
                   {"stroke", strokeUnit->serialize()}});
}

using Fixture = VL3DocumentEditsTest;

// The top-level entries that differ, for failure messages.
std::string differences(const vl::Value& a, const vl::Value& b) {
  std::string out;
  // Walks the keys of a, so a key found only in b would not be listed. Snapshots have the same
  // five keys, which makes one direction enough.
  for (const auto& [key, value] : a.dictionaryValue())
    if (!(value == b[key])) out += "\n" + key + ": " + value.description() + "\n  vs " + b[key].description();
  return out;
}

// Runs each table entry on a rebuilt fixture and compares four snapshots: after the edit, after
// undo, after redo and after a second undo. To cover a new kind of edit, add an entry that changes
// something snapshot() stores.
TEST_F(VL3DocumentEditsTest, EveryEditKindUndoesAndRedoesToEqualState) {
  // The name goes into the failure messages. The edit receives the fixture by reference and may
  // prepare it further, as long as it then renews the fixture's before value.
  struct Case {
    const char* name;
    std::function<void(Fixture&)> edit;
  };
  // The lambdas capture nothing and take the layers from their argument. The fixture is rebuilt
  // for each entry, so a layer captured here would belong to a document that is already gone.
  const Case cases[] = {
      {"addLayerWithUndo", [](Fixture& f) { f.document->addLayerWithUndo(f.fresh); }},
      {"insertLayerWithUndo", [](Fixture& f) { f.document->insertLayerWithUndo(f.fresh, 2); }},
      {"removeLayerWithUndo", [](Fixture& f) { f.document->removeLayerWithUndo(f.layers[1]); }},
      {"removeLayerAtIndexWithUndo", [](Fixture& f) { f.document->removeLayerAtIndexWithUndo(4); }},
      {"onlyReplaceLayerWithUndo", [](Fixture& f) { f.document->onlyReplaceLayerWithUndo(f.fresh, 1); }},
      {"undoReplaceLayer", [](Fixture& f) { f.document->undoReplaceLayer(f.fresh, 2); }},
      {"undoMoveLayerAtIndex up", [](Fixture& f) { f.document->undoMoveLayerAtIndex(1, 3); }},
      {"undoMoveLayerAtIndex down", [](Fixture& f) { f.document->undoMoveLayerAtIndex(3, 1); }},
      {"undoMoveLevelLayerAtIndex", [](Fixture& f) { f.document->undoMoveLevelLayerAtIndex(0, 4); }},
      {"replaceWithUndoOldLayersIndexSets",
       [](Fixture& f) {
         // One group of two old indexes against one array of two new layers, so the stack keeps
         // its size of five.
         f.document->replaceWithUndoOldLayersIndexSets({{1, 2}}, {{f.fresh, f.fresh2}});
       }},
      {"replace two groups",
       [](Fixture& f) {
         // Groups and arrays pair up by position: index 0 gives way to fresh, and 3 and 4 together
         // to fresh2. Three layers leave and two arrive, so undo has to restore a different count
         // as well.
         f.document->replaceWithUndoOldLayersIndexSets({{0}, {3, 4}}, {{f.fresh}, {f.fresh2}});
       }},
      {"convertLayers2D3D 2D first",
       [](Fixture& f) {
         // The list mixes L1 with its concave warp, L2 with its spline envelope and L3 in 3D, so
         // undo has three different kinds of state to bring back.
         f.document->convertLayers2D3D({1, 2, 3});
       }},
      {"convertLayers2D3D 3D first",
       [](Fixture& f) {
         f.document->convertLayers2D3D({0, 3});
       }},
      {"setTitle", [](Fixture& f) { f.document->setTitle("Renamed", 1); }},
      {"setLocked", [](Fixture& f) { f.document->setLocked(true, f.layers[2]); }},
      {"setVisible", [](Fixture& f) { f.document->setVisible(false, f.layers[0]); }},
      {"setDataSource",
       [](Fixture& f) {
         // One source is passed for two layers, while undo has to return each layer to the source
         // it had.
         f.document->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(47)),
                                   {f.layers[0], f.layers[1]});
       }},
      {"setFactor1",
       [](Fixture& f) {
         // L1 starts at 0.3 and L0 at its default, so one common old value would not be enough for
         // undo.
         f.document->setFactor1(0.75, {f.layers[0], f.layers[1]});
       }},
      {"setFactor2", [](Fixture& f) { f.document->setFactor2(-0.5, {f.layers[1]}); }},
      {"setTransformType plain", [](Fixture& f) { f.document->setTransformType(VLTransformWave, {f.layers[0]}); }},
      {"setTransformType spline",
       [](Fixture& f) {
         // L2 leaves its spline type here, so undo must restore the envelope along with the type.
         f.document->setTransformType(VLTransformFrame, {f.layers[1], f.layers[2]});
       }},
      {"setSegmentCount", [](Fixture& f) { f.document->setSegmentCount(4, 2); }},
      {"setSplines",
       [](Fixture& f) {
         // Built for 300 x 50 and with a last argument of 3, where L2's own splines have 120 x 80
         // and 2, so the edit shows in the snapshot.
         f.document->setSplines(VLSplines::splinesWithTransform(VLTransformSplineCurve, {300, 50}, 3), 2);
       }},
      {"setPoint",
       [](Fixture& f) {
         // L2 is the layer to take handles from, since SetUp gave it the spline envelope. The last
         // argument of setPoint is that layer's index.
         auto dots = f.layers[2]->transformUnit2D()->transformDots();
         // A failed ASSERT returns from this lambda only. The loop would carry on and report that
         // the edit changed nothing.
         ASSERT_FALSE(dots.empty());
         f.document->setPoint({dots[0]->point().x + 7, dots[0]->point().y - 4}, dots[0], 2);
       }},
      {"transformAllDots",
       [](Fixture& f) { f.document->transformAllDots(vl::AffineTransform::scaling(2, 0.5), f.layers[2]); }},
      {"setOneValue list",
       [](Fixture& f) {
         // Naming TargetList picks the overload for several targets; the braces alone would not
         // say which list type is meant. L0 is 2D and L3 is 3D, so both modes are covered.
         f.document->setOneValue(vl::Value(0.25), "opacity", VL3Document::TargetList{f.layers[0], f.layers[3]});
       }},
      {"setOneValue single", [](Fixture& f) { f.document->setOneValue(vl::Value(7), "tag", f.layers[4]); }},
      {"setOneValueWithKeyPath",
       [](Fixture& f) {
         // The path goes through two nested objects before it reaches the value, which moves from
         // 0.3 to 0.9. Undo has to restore it at that depth.
         f.document->setOneValueWithKeyPath(vl::Value(0.9), "dataProvider2D.transformUnit.factor1", f.layers[1]);
       }},
      {"setValues",
       [](Fixture& f) {
         // Values and targets pair up by position: 15 goes to L0 and -30 to L2. Lists of unequal
         // length are refused, as RefusedEditsChangeNothingAndRegisterNothing shows.
         f.document->setValues({vl::Value(15.0), vl::Value(-30.0)}, "angle",
                               VL3Document::targetsOfLayers({f.layers[0], f.layers[2]}));
       }},
      {"setValue for layers",
       [](Fixture& f) {
         f.document->setValue(vl::Value(true), "flipX", VL3Document::LayerList{f.layers[1], f.layers[2]});
       }},
      {"setStrokeColor", [](Fixture& f) { f.document->setStrokeColor(vl::Color::rgb(1, 0, 0, 1), 0, f.strokeUnit); }},
      {"setStrokeStyle", [](Fixture& f) { f.document->setStrokeStyle(VL3StrokeUnit::kDots, 0, f.strokeUnit); }},
      {"setDataProviderFilter",
       [](Fixture& f) {
         f.document->setDataProviderFilter(vl::Value(vl::Data{1, 2, 3, 4}), {f.layers[0], f.layers[4]});
       }},
      {"setTextureImage",
       [](Fixture& f) {
         // L0 gets an old image and key colour first, so that undo has real values to return to,
         // while L1 keeps its defaults.
         f.layers[0]->styleUnit2D()->textureUnit()->setDataRef(std::string("Old.jpg"));
         f.layers[0]->styleUnit2D()->textureUnit()->setKeyColor(vl::Color::rgb(0, 0, 1, 1));
         f.document->undoManager().removeAllActions();
         // The loop took its snapshot before this preparation. Without a new one, undo would be
         // compared with a state that lacks the old image and would seem to fail.
         f.before = f.snapshot();
         f.document->setTextureImage(std::optional<std::string>("Wood.jpg"), {f.layers[0], f.layers[1]});
       }},
      {"setTexturePostFilter",
       [](Fixture& f) {
         f.document->setTexturePostFilter(vl::Value(vl::Data{9, 8, 7}), {f.layers[1]});
       }},
      {"setTextureKeyColor",
       [](Fixture& f) {
         // Both layers need an image in place before the key colour edit. As in the case above,
         // the undo stack is then emptied and the starting snapshot taken again.
         for (size_t i : {0, 4}) f.layers[i]->styleUnit2D()->textureUnit()->setDataRef(std::string("Old.jpg"));
         f.document->undoManager().removeAllActions();
         f.before = f.snapshot();
         f.document->setTextureKeyColor(vl::Color::rgb(0, 1, 0, 1), {f.layers[0], f.layers[4]});
       }},
      {"setUnit",
       [](Fixture& f) {
         // The list of layers is empty, and the loop still expects the document to change and to
         // come back on undo.
         auto stroke = std::make_shared<VL3StrokeUnit>();
         stroke->setIsStroke(true);
         f.document->setUnit(stroke, {});
       }},
      {"moveByPoint",
       [](Fixture& f) {
         // A 2D and a 3D layer move in one edit, so undo has to handle both kinds of position.
         f.document->moveByPoint({5, -12}, {f.layers[0], f.layers[3]});
       }},
      {"allParametresScaleWithInfo",
       [](Fixture& f) {
         // The numbers agree with each other: 540 x 300 times 2.0 is 1080 x 600. A scale of 0 is
         // refused in another test.
         f.document->allParametresScaleWithInfo(vl::dict({{"scale", vl::Value(2.0)},
                                                          {"oldDocSize", vl::Value(vl::Size{540, 300})},
                                                          {"newDocSize", vl::Value(vl::Size{1080, 600})}}),
                                                f.document->layers());
       }},
      {"setDocumentSizeWithUndo",
       [](Fixture& f) {
         // The second argument is the print orientation, so the size and print entries of the
         // snapshot are both involved.
         f.document->setDocumentSizeWithUndo({800, 600}, 1);
       }},
      {"setHueAngle", [](Fixture& f) { f.document->setHueAngle(40); }},
  };
  for (const Case& c : cases) {
    // Detach before rebuilding: gtest has already run SetUp once, and each later turn finds the
    // fixture of the case before it.
    TearDown();
    // SetUp appends to this vector. Left uncleared, layers[0] to layers[4] would still be the
    // layers of the previous document and the edits would be aimed at them.
    layers.clear();
    SetUp();
    // Fetched again in each turn, since the undo manager belongs to the document that SetUp has
    // just created.
    vl::UndoManager& undo = document->undoManager();
    before = snapshot();
    c.edit(*this);
    // Closes the group, so that the single undo() below takes back everything the edit registered.
    undo.endEventGroup();
    const vl::Value after = snapshot();
    // Guards the checks that follow: an edit without effect would pass the undo and redo
    // comparisons for nothing.
    EXPECT_FALSE(after == before) << c.name << ": the edit changed nothing";
    ASSERT_TRUE(undo.canUndo()) << c.name;
    undo.undo();
    EXPECT_TRUE(snapshot() == before) << c.name << ": undo" << differences(snapshot(), before);
    ASSERT_TRUE(undo.canRedo()) << c.name;
    undo.redo();
    EXPECT_TRUE(snapshot() == after) << c.name << ": redo" << differences(snapshot(), after);
    // The second undo uses what redo registered, so it fails if redo applies the change but does
    // not record the way back.
    undo.undo();
    EXPECT_TRUE(snapshot() == before) << c.name << ": second undo";
  }
}

// A selection change is wrapped around an edit by two calls with the same arguments, one before
// and one after it, in one undo group. A single undo then restores both the flag and the
// selection, and redo repeats both.
TEST_F(VL3DocumentEditsTest, SelectionBracketRestoresTheSelectionAroundEdits) {
  vl::UndoManager& undo = document->undoManager();
  // The new selection comes first and the old one second: {1, 2} is selected afterwards, and {0,
  // 4} returns on undo.
  document->prepareSelectWithUndoLayersAtIndexes({1, 2}, {0, 4});
  document->setVisible(false, layers[1]);
  document->selectWithUndoLayersAtIndexes({1, 2}, {0, 4});
  undo.endEventGroup();
  EXPECT_EQ(window->controller.selectionIndexes(), (VLIndexSet{1, 2}));
  undo.undo();
  EXPECT_EQ(window->controller.selectionIndexes(), (VLIndexSet{0, 4}));
  EXPECT_TRUE(layers[1]->isVisible());
  undo.redo();
  EXPECT_EQ(window->controller.selectionIndexes(), (VLIndexSet{1, 2}));
  EXPECT_FALSE(layers[1]->isVisible());
}

TEST_F(VL3DocumentEditsTest, SelectionFollowsItsLayersThroughMovesAndRemovals) {
  vl::UndoManager& undo = document->undoManager();
  // L4 goes to the bottom and pushes L0 from 0 to 1. The same two layers stay selected, now as {0,
  // 1}.
  document->undoMoveLayerAtIndex(4, 0);
  undo.endEventGroup();
  EXPECT_EQ(window->controller.selectionIndexes(), (VLIndexSet{0, 1}));
  undo.undo();
  EXPECT_EQ(window->controller.selectionIndexes(), (VLIndexSet{0, 4}));
  // L0 leaves the selection with its removal, and L4 drops from index 4 to 3, which gives {3}.
  document->removeLayerWithUndo(layers[0]);
  undo.endEventGroup();
  EXPECT_EQ(window->controller.selectionIndexes(), (VLIndexSet{3}));
  // Index 0 is L1 by now, which is not selected. Removal by index empties the selection all the
  // same, unlike the removal by layer above.
  document->removeLayerAtIndexWithUndo(0);
  undo.endEventGroup();
  EXPECT_TRUE(window->controller.selectionIndexes().empty()) << "removing by index clears the selection";
}

TEST_F(VL3DocumentEditsTest, AddingDoesNotSelectAndCountsGoUpAndDown) {
  vl::UndoManager& undo = document->undoManager();
  // The new layer goes to the end of the stack, so the selected indexes 0 and 4 keep their
  // meaning.
  document->addLayerWithUndo(fresh);
  undo.endEventGroup();
  EXPECT_EQ(document->layers().size(), 6u);
  EXPECT_EQ(document->layers().back(), fresh);
  EXPECT_EQ(window->controller.selectionIndexes(), (VLIndexSet{0, 4}));
  EXPECT_EQ(undo.undoActionName(), "Add Layer");
  undo.undo();
  EXPECT_EQ(document->layers().size(), 5u);
  undo.redo();
  EXPECT_EQ(document->layers().size(), 6u);

  // Already in the stack, or absent: nothing, and nothing registered.
  undo.removeAllActions();
  document->addLayerWithUndo(fresh);
  document->insertLayerWithUndo(layers[0], 0);
  document->removeLayerWithUndo(fresh2);
  // Six layers end at index 5, so 9 is out of range.
  document->removeLayerAtIndexWithUndo(9);
  undo.endEventGroup();
  EXPECT_FALSE(undo.canUndo());
  EXPECT_EQ(document->layers().size(), 6u);
}

// The target index is counted while the moving layer is still in place. For 1 to 3, taking out
// index 1 shifts the target from 3 to 2, so the layer lands at 2. For 3 to 1 nothing below the
// target shifts and it lands at 1. A target of 5 means past the end and lands at 4.
TEST_F(VL3DocumentEditsTest, MovesLandBeforeTheTargetAndComeBack) {
  const struct {
    int64_t from, to;
    int64_t landing;
  } cases[] = {{1, 3, 2}, {3, 1, 1}, {0, 5, 4}, {4, 0, 0}, {2, 2, 2}};
  for (const auto& c : cases) {
    document->undoMoveLayerAtIndex(c.from, c.to);
    document->undoManager().endEventGroup();
    EXPECT_EQ(document->layerAtIndex(c.landing), layers[static_cast<size_t>(c.from)]) << c.from << "->" << c.to;
    document->undoManager().undo();
    // Compares the whole order and not just the moved layer, since a wrong undo could leave its
    // neighbours shifted.
    for (size_t i = 0; i < layers.size(); ++i) EXPECT_EQ(document->layers()[i], layers[i]) << c.from << "->" << c.to;
  }
}

TEST_F(VL3DocumentEditsTest, GroupReplacementPlacesAndSelectsTheNewLayers) {
  // Index 3 is neither the fixture's selection nor among the replaced layers, so finding it again
  // after undo shows that the earlier selection was stored.
  window->controller.setSelectionIndexes(VLIndexSet{3});
  document->replaceWithUndoOldLayersIndexSets({{1, 2}}, {{fresh, fresh2}});
  document->undoManager().endEventGroup();
  ASSERT_EQ(document->layers().size(), 5u);
  // The array's first layer ends up highest: {fresh, fresh2} put in place of 1 and 2 gives fresh2
  // at 1 and fresh at 2.
  EXPECT_EQ(document->layerAtIndex(1), fresh2);
  EXPECT_EQ(document->layerAtIndex(2), fresh);
  EXPECT_EQ(window->controller.selectionIndexes(), (VLIndexSet{1, 2}));
  document->undoManager().undo();
  EXPECT_EQ(document->layerAtIndex(1), layers[1]);
  EXPECT_EQ(document->layerAtIndex(2), layers[2]);
  EXPECT_EQ(window->controller.selectionIndexes(), (VLIndexSet{3}));

  vl::LogCapture log;
  // Two groups against one array: the call logs the mismatch and leaves the stack alone, so the
  // counts have to agree before anything is replaced.
  document->replaceWithUndoOldLayersIndexSets({{1}, {2}}, {{fresh}});
  EXPECT_TRUE(log.contains("Error! [oldLayersIndexSetsArray count] != [newLayersArrays count]"));
  EXPECT_EQ(document->layerAtIndex(1), layers[1]);
}

TEST_F(VL3DocumentEditsTest, MixedConversionUndoesToEachLayersOwnMode) {
  // [2D, 3D]: the first decides, so both become 3D; undo gives each its own mode back.
  const auto warp = layers[1]->transformUnit2D();
  // Holding the warp and the source keeps both objects alive, so the pointer comparisons after
  // undo cannot be met by new objects that happen to get the same addresses.
  const auto source = layers[1]->dataSource();
  document->convertLayers2D3D({1, 3});
  document->undoManager().endEventGroup();
  EXPECT_TRUE(layers[1]->is3D());
  EXPECT_TRUE(layers[3]->is3D());
  document->undoManager().undo();
  EXPECT_FALSE(layers[1]->is3D());
  EXPECT_TRUE(layers[3]->is3D());
  EXPECT_EQ(layers[1]->transformUnit2D(), warp) << "the warp comes back, not a fresh one";
  EXPECT_EQ(layers[1]->dataSource(), source);

  // [3D, 2D]: both become 2D.
  document->convertLayers2D3D({3, 4});
  document->undoManager().endEventGroup();
  EXPECT_FALSE(layers[3]->is3D());
  EXPECT_FALSE(layers[4]->is3D());
  document->undoManager().undo();
  EXPECT_TRUE(layers[3]->is3D());
  EXPECT_FALSE(layers[4]->is3D());
}

// Sets flags to the values they already have. An undo that merely flipped the flag would leave L2
// unlocked and L0 hidden, so the old value itself has to be stored.
TEST_F(VL3DocumentEditsTest, FlagEditsUndoToTheFlagTheLayerHad) {
  layers[2]->setLocked(true);
  document->setLocked(true, layers[2]);
  document->setVisible(true, layers[0]);
  document->undoManager().endEventGroup();
  document->undoManager().undo();
  EXPECT_TRUE(layers[2]->isLocked());
  EXPECT_TRUE(layers[0]->isVisible());
}

TEST_F(VL3DocumentEditsTest, LockedLayersIgnoreKeyPathEditsButStillRedrawOnUndo) {
  layers[1]->setLocked(true);
  int redraws = 0;
  // Listens for this document's notifications only. The counter is declared first and so outlives
  // watch, whose callback refers to it.
  auto watch = vl::NotificationCenter::defaultCenter().addObserver("VLValidateView", document.get(),
                                                                   [&](const vl::Notification&) { ++redraws; });
  document->setValue(vl::Value(0.5), "opacity", layers[1]);
  document->undoManager().endEventGroup();
  EXPECT_EQ(layers[1]->opacity(), 1.0);
  document->undoManager().undo();
  EXPECT_EQ(layers[1]->opacity(), 1.0);
  // One notification from the edit and its undo together, although the opacity stayed at 1.0
  // throughout.
  EXPECT_EQ(redraws, 1);
}

TEST_F(VL3DocumentEditsTest, ThreeDimensionalLayersTakeWarpEditsOnTheir3DWarpWithUndo) {
  const vl::Value before = layers[3]->serialize();
  // L0 is part of the selection, so its unchanged content shows that the edits go by the layers
  // passed in and not by what is selected.
  const vl::Value otherBefore = layers[0]->serialize();
  const vl::Point origin = layers[3]->originPoint();
  document->setFactor1(0.4, {layers[3]});
  document->setFactor2(-0.2, {layers[3]});
  document->setTransformType(VLTransformWave, {layers[3]});
  // Three edits share this group, which is why one undo further down returns the layer to its
  // first state.
  document->undoManager().endEventGroup();
  const std::shared_ptr<VL3TransformUnit3D> warp = layers[3]->transformUnit3D();
  ASSERT_TRUE(warp);
  // Compared at float precision, so a value kept as a float still matches the double that was
  // passed in.
  EXPECT_FLOAT_EQ(float(warp->factor1()), 0.4f);
  EXPECT_FLOAT_EQ(float(warp->factor2()), -0.2f);
  EXPECT_EQ(warp->transformType(), VLTransformWave);
  EXPECT_EQ(layers[3]->originPoint(), origin) << "without projected bounds the object keeps its place";
  EXPECT_TRUE(layers[0]->serialize() == otherBefore);
  document->undoManager().undo();
  EXPECT_TRUE(layers[3]->serialize() == before);
}

// Five calls with unusable arguments, each expected to log one line, change nothing and leave the
// undo stack empty.
TEST_F(VL3DocumentEditsTest, RefusedEditsChangeNothingAndRegisterNothing) {
  vl::UndoManager& undo = document->undoManager();
  const vl::Value before = snapshot();
  vl::LogCapture log;
  // One value for two targets.
  document->setValues({vl::Value(1.0)}, "angle", VL3Document::targetsOfLayers({layers[0], layers[1]}));
  document->setStrokeColor(vl::Color::rgb(0, 1, 0, 1), 5, strokeUnit);
  // An x scale of 0 flattens the handles onto a line, and such a transform has no inverse.
  document->transformAllDots(vl::AffineTransform::scaling(0, 1), layers[2]);
  document->allParametresScaleWithInfo(vl::dict({{"scale", vl::Value(0.0)}}), document->layers());
  // A plain VL3Unit carries no unit name, which is the reason given in the log line checked below.
  document->setUnit(std::make_shared<VL3Unit>(), document->layers());
  undo.endEventGroup();
  EXPECT_TRUE(snapshot() == before);
  EXPECT_FALSE(undo.canUndo());
  EXPECT_EQ(log.lines().size(), 5u);
  EXPECT_TRUE(log.contains("set unit failed: name == nil"));
}

// The three edits run one after another on the same document without being undone, so the window
// checks at the end cover them together.
TEST_F(VL3DocumentEditsTest, NamedStepsAndWindowFollowUp) {
  vl::UndoManager& undo = document->undoManager();
  const struct {
    std::function<void()> edit;
    const char* name;
  } cases[] = {
      {[&] {
         document->moveByPoint({1, 1}, {layers[0]});
       },
       "Move"},
      {[&] {
         document->setSplines(VLSplines::splinesWithTransform(VLTransformSplineCurve, {10, 10}, 1), 2);
       },
       "Change Warp"},
      {[&] {
         document->setDocumentSizeWithUndo({200, 400}, 0);
       },
       "Change Document Size"},
  };
  for (const auto& c : cases) {
    c.edit();
    undo.endEventGroup();
    EXPECT_EQ(undo.undoActionName(), c.name);
  }
  EXPECT_EQ(document->printOrientation(), 0);
  // One entry for three edits: the size change asked for the zoom, with 2.0 x 0.5 = 1.0, and the
  // move and the warp asked for none.
  EXPECT_EQ(window->zooms, std::vector<double>{0.5}) << "back to 100 % from a 200 % canvas";
  EXPECT_EQ(window->centred, 1);
  EXPECT_EQ(VLPreferencesController::lastDocumentSize(), (vl::Size{200, 400}));
}

TEST_F(VL3DocumentEditsTest, DraggedHandleGoesBackOnUndo) {
  auto dots = layers[2]->transformUnit2D()->transformDots();
  ASSERT_FALSE(dots.empty());
  const vl::Value before = layers[2]->serialize();
  // A copy taken before the drag. The handle has already moved when undoMoveDot is called, so the
  // old position must be passed in.
  const vl::Point start = dots[0]->point();
  // The canvas drags the handle itself, then registers the way back.
  dots[0]->setPoint({start.x + 10, start.y + 3});
  // Hands the moved handle back to the layer before the undo step is registered.
  layers[2]->setDot(dots[0]);
  document->undoMoveDot(dots[0], start, 2);
  document->undoManager().endEventGroup();
  EXPECT_FALSE(layers[2]->serialize() == before);
  document->undoManager().undo();
  EXPECT_TRUE(layers[2]->serialize() == before);
}

TEST_F(VL3DocumentEditsTest, StoredUnitFileAddsAPageCoveringLayerAboveTheBackground) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::string dir = folder.path().toStdString();
  // Uses EXPECT because the lambda returns a path, and the ASSERT macros work only where nothing
  // is returned.
  auto write = [&](const std::string& name, const vl::Value& root) {
    const std::string path = dir + "/" + name;
    EXPECT_TRUE(vl::PropertyList::writeFile(root, path, vl::PropertyList::Format::XML));
    return path;
  };
  // L1 at index 1 becomes the background, so a layer placed directly above it gets index 2, the
  // result expected throughout this test.
  layers[1]->setTag(VL3LayerTagBackground);
  document->setSize({300, 200}, 3);
  vl::Value gradient = VL3GradientUnit().serialize();
  // A recognisable angle, read back at the end to tell this gradient from a default one.
  gradient.mutableDictionary()["gradient angle"] = 33.0;
  const struct {
    std::string path;
    // A negative value means that the file holds no fill unit and the layer should keep its
    // default fill.
    int32_t fillType;
  } cases[] = {
      {write("L2.plist", gradient), 3},  // named like an existing layer
      {write("Wood.plist", VL3TextureUnit().serialize()), 1},
      {write("Other.plist", vl::dict({{"unit name", vl::Value("glowUnit")}})), -1},
  };
  const int32_t defaultFill = layers[0]->styleUnit2D()->fillType();
  // The rounds build on each other: each ends with a redo, so its layer stays in the stack for the
  // next one.
  for (const auto& c : cases) {
    vl::UndoManager& undo = document->undoManager();
    const size_t count = document->layers().size();
    EXPECT_EQ(document->addLayerWithStyleUnitAtPath(c.path, "", 55), 2) << c.path;
    undo.endEventGroup();
    ASSERT_EQ(document->layers().size(), count + 1);
    const auto added = document->layerAtIndex(2);
    EXPECT_EQ(added->bounds(), (vl::Rect{{0, 0}, {300, 200}})) << c.path;
    EXPECT_EQ(added->tag(), 55);
    EXPECT_EQ(added->styleUnit2D()->fillType(), c.fillType < 0 ? defaultFill : c.fillType) << c.path;
    // Counts the layers with the new title, including the new one. For L2.plist a result of 1
    // means that the title was changed to avoid the existing L2.
    EXPECT_EQ(std::count_if(document->layers().begin(), document->layers().end(),
                            [&](const auto& l) { return l->title() == added->title(); }),
              1)
        << "unique title " << added->title();
    undo.undo();
    EXPECT_EQ(document->layers().size(), count);
    undo.redo();
    // Redo has to put back the same layer object rather than read the file a second time.
    EXPECT_EQ(document->layerAtIndex(2), added);
  }
  // Added at 2, then pushed to 3 and to 4 by the two later files.
  EXPECT_FLOAT_EQ(document->layerAtIndex(4)->styleUnit2D()->gradientUnit()->serialize()["gradient angle"].floatValue(),
                  33.0f)
      << "the first file's gradient, now three layers up";
  // A title passed in takes the place of one made from the file name.
  EXPECT_EQ(document->addLayerWithStyleUnitAtPath(dir + "/Wood.plist", "Given", 0), 2);
  EXPECT_EQ(document->layerAtIndex(2)->title(), "Given");
}

TEST_F(VL3DocumentEditsTest, UnusableUnitFilesAddNothing) {
  QTemporaryDir folder;
  const std::string dir = folder.path().toStdString();
  // A well-formed property list whose root is an array, where a unit needs a dictionary.
  ASSERT_TRUE(vl::PropertyList::writeFile(vl::Value(vl::Array{vl::Value(1)}), dir + "/array.plist",
                                          vl::PropertyList::Format::XML));
  { std::ofstream(dir + "/broken.plist") << "<?xml version=\"1.0\"?><plist><dict><key>x</key>"; }
  const struct {
    std::string path;
    // Null means that nothing may be logged: a missing file is passed over silently, while an
    // unreadable or unsuitable one is reported.
    const char* logged;
  } cases[] = {
      {dir + "/array.plist", "Failed to recognize StyleUnitPBoardType data NSArray"},
      {dir + "/broken.plist", "Failed to load StyleUnitPBoardType data: "},
      {dir + "/missing.plist", nullptr},
  };
  for (const auto& c : cases) {
    // A new capture for each file, so that lines logged for an earlier one are not counted here.
    vl::LogCapture log;
    EXPECT_EQ(document->addLayerWithStyleUnitAtPath(c.path, "", 0), -1) << c.path;
    if (c.logged)
      EXPECT_TRUE(log.contains(c.logged)) << c.path;
    else
      EXPECT_TRUE(log.lines().empty()) << c.path;
    EXPECT_EQ(document->layers().size(), 5u);
  }
  document->undoManager().endEventGroup();
  EXPECT_FALSE(document->undoManager().canUndo());
}

}  // namespace
