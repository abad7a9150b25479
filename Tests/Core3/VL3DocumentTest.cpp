/*
 * Exercises a document as the owner of an ordered stack of layers: lookups, edits of the stack,
 * group selections, colour shifts with undo, refresh notifications and window creation. The
 * fixture gives each test a new document with three layers, where index 0 is the bottom layer and
 * reversed index 0 the top one. Effects beyond return values are read through a log capture, the
 * undo manager or notification observers; captures and observers have to exist before the call
 * they watch.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VLLayersController.h"
#include "Platform/AppKit/Core/InterfaceRegistry.h"
#include "Platform/AppKit/Core/WindowController.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"

namespace {

std::shared_ptr<VL3Layer> makeLayer(const std::string& title, int64_t tag) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setTitle(title);
  layer->setTag(tag);
  return layer;
}

// A (bottom, tag 7, "X"), B (tag 1, "B"), C (top, tag 7, "X").
class VL3DocumentTest : public ::testing::Test {
 protected:
  // With title and tag shared by a and c, a lookup has two candidates, and its result shows from
  // which end it searched. The colour test also calls this directly to start over with a new
  // document.
  void SetUp() override {
    document = std::make_shared<VL3Document>();
    a = makeLayer("X", 7);
    b = makeLayer("B", 1);
    c = makeLayer("X", 7);
    document->addLayer(a);
    document->addLayer(b);
    document->addLayer(c);
  }
  std::shared_ptr<VL3Document> document;
  std::shared_ptr<VL3Layer> a, b, c;
};

TEST_F(VL3DocumentTest, DefaultsOfANewDocument) {
  VL3Document d;
  EXPECT_EQ(d.size(), (vl::Size{540, 300}));
  EXPECT_TRUE(d.layers().empty());
  EXPECT_FALSE(d.groupSelections().has_value());
  EXPECT_FALSE(d.colorizeLayers());
  EXPECT_EQ(d.hueAngle(), 0);
  EXPECT_EQ(d.colorSaturation(), 1);
  EXPECT_EQ(d.colorBrightness(), 0);
  EXPECT_EQ(d.indexOfLayerWithTag(0), -1);
  EXPECT_EQ(d.center(), (vl::Point{270, 150}));
  EXPECT_TRUE(d.valueForKey("noSuchKey").isNull());
}

TEST_F(VL3DocumentTest, LookupsFromTheTopAndFromTheBottom) {
  EXPECT_EQ(document->layerAtReversedIndex(0), c);
  EXPECT_EQ(document->layerAtReversedIndex(2), a);
  EXPECT_EQ(document->layerAtIndex(0), a);
  EXPECT_EQ(document->indexOfLayerWithTag(7), 2) << "topmost";
  EXPECT_EQ(document->indexOfLayerWithTag(5), -1);
  EXPECT_EQ(document->indexOfLayerWithIdentifier("X"), 0) << "lowest";
  EXPECT_EQ(document->indexOfLayerWithIdentifier("none"), -1);
  EXPECT_EQ(document->indexOfLayer(b.get()), 1);
  VL3Layer stranger;
  EXPECT_EQ(document->indexOfLayer(&stranger), -1);
  // Results come in the order asked for, not in stack order: b is at 1 and a at 0. Names without a
  // layer are skipped, and "X" gives only the lower of its two layers.
  EXPECT_EQ(document->layersWithIdentifiers({"B", "gone", "X"}), (VL3Document::LayerList{b, a}));
}

TEST_F(VL3DocumentTest, OutOfRangeIndexesAnswerNullAndLogOnce) {
  // -1 is what the index lookups return for no match, and passing it on yields null without a log
  // line. The other indexes outside the stack also yield null but log one line.
  const struct {
    bool reversed;
    int64_t index;
    const char* line;  // nullptr: no log
  } cases[] = {
      {false, -1, nullptr},
      {false, 3, "layer index 3 out of bounds {1;3} - Untitled"},
      {false, -2, "layer index -2 out of bounds {1;3} - Untitled"},
      {true, -1, nullptr},
      {true, 3, "layer reversed index 3 out of bounds {1;3}"},
      {true, -5, "layer reversed index -5 out of bounds {1;3}"},
  };
  for (const auto& t : cases) {
    vl::LogCapture log;
    auto layer = t.reversed ? document->layerAtReversedIndex(t.index) : document->layerAtIndex(t.index);
    EXPECT_EQ(layer, nullptr) << t.index;
    if (t.line) {
      ASSERT_EQ(log.lines().size(), 1u) << t.index;
      EXPECT_TRUE(log.contains(t.line)) << log.lines()[0];
    } else {
      EXPECT_TRUE(log.lines().empty()) << t.index;
    }
  }
}

TEST_F(VL3DocumentTest, TextLayerIsTheTopmostVisibleTextSource) {
  EXPECT_EQ(document->indexOfTextLayer(), -1);
  a->setDataSource(std::make_shared<VL3TextDataSource>("a", "DejaVu Sans", 12));
  c->setDataSource(std::make_shared<VL3TextDataSource>("c", "DejaVu Sans", 12));
  // b gets a source that is not text. Once c is hidden, the search passes over b and ends at a,
  // index 0.
  b->setDataSource(std::make_shared<VL3DataSource>());
  EXPECT_EQ(document->indexOfTextLayer(), 2);
  c->setVisible(false);
  EXPECT_EQ(document->indexOfTextLayer(), 0);
}

TEST_F(VL3DocumentTest, InsertionPointMovesTenPointsPerIndex) {
  auto layer = makeLayer("L", 0);
  layer->setSize({100, 50});
  // Centring 100 x 50 on the 540 x 300 page puts the origin at (220, 125). Index 2 moves it by +20
  // in x and -20 in y, to (240, 105).
  EXPECT_EQ(document->insertionPointForLayer(*layer, 2), (vl::Point{240, 105}));
  EXPECT_EQ(document->insertionPointForLayer(*layer, 0), (vl::Point{220, 125}));
}

TEST_F(VL3DocumentTest, LayerStackEditsAndBadIndexes) {
  auto d = makeLayer("D", 0);
  document->insertLayer(d, 1);
  EXPECT_EQ(document->layers(), (VL3Document::LayerList{a, d, b, c}));
  document->removeLayerAtIndex(0);
  auto e = makeLayer("E", 0);
  document->setLayer(e, 2);
  EXPECT_EQ(document->layers(), (VL3Document::LayerList{d, b, e}));
  vl::LogCapture log;
  // With three layers in the stack, 9, -1 and 3 are all out of range. The calls leave the stack as
  // it was, and three lines are logged.
  document->insertLayer(makeLayer("F", 0), 9);
  document->removeLayerAtIndex(-1);
  document->setLayer(makeLayer("G", 0), 3);
  EXPECT_EQ(document->layers(), (VL3Document::LayerList{d, b, e}));
  EXPECT_EQ(log.lines().size(), 3u);
}

TEST_F(VL3DocumentTest, GroupSelections) {
  EXPECT_FALSE(document->groupSelectionForLayer(*a).has_value());
  document->addGroupSelection({"B", "gone"});
  document->addGroupSelection({"X", "B"});
  ASSERT_TRUE(document->groupSelections().has_value());
  EXPECT_EQ(document->groupSelections()->size(), 2u);
  EXPECT_EQ(document->groupSelectionForLayer(*b), (VL3Document::GroupSelection{"B", "gone"})) << "the first holding it";
  EXPECT_EQ(document->groupSelectionForLayer(*c), (VL3Document::GroupSelection{"X", "B"}));
  document->clearGroupSelection();
  EXPECT_FALSE(document->groupSelectionForLayer(*b).has_value());
}

TEST_F(VL3DocumentTest, ColorizeSettersMoveEveryLayerWithUndo) {
  struct Case {
    const char* key;
    void (VL3Document::*set)(double);
    double (VL3Layer::*layerValue)() const;
  };
  const Case cases[] = {
      {"hueAngle", &VL3Document::setHueAngle, &VL3Layer::hueAngle},
      {"colorSaturation", &VL3Document::setColorSaturation, &VL3Layer::colorSaturation},
      {"colorBrightness", &VL3Document::setColorBrightness, &VL3Layer::colorBrightness},
  };
  for (const Case& t : cases) {
    // gtest runs SetUp once per test, so the loop calls it again to give each key a new document,
    // new layers and a new undo manager.
    SetUp();
    vl::UndoManager& undo = document->undoManager();
    (document.get()->*t.set)(10);
    a->setValueForKey(1.5, t.key);
    b->setValueForKey(2.0, t.key);
    c->setValueForKey(-3.0, t.key);
    // Drops the undo steps of the preparation, so that the single undo below covers only the
    // change from 10 to 25.
    undo.removeAllActions();

    (document.get()->*t.set)(25);
    // Closes the open undo group, which holds the changes of all three layers; one undo() then
    // takes them back together. The setter adds its difference to each layer, 25 - 10 = 15: 1.5
    // becomes 16.5, 2 becomes 17 and -3 becomes 12.
    undo.endEventGroup();
    EXPECT_EQ(document->valueForKey(t.key).doubleValue(), 25) << t.key;
    EXPECT_EQ(((*a).*t.layerValue)(), 16.5) << t.key;
    EXPECT_EQ(((*b).*t.layerValue)(), 17.0) << t.key;
    EXPECT_EQ(((*c).*t.layerValue)(), 12.0) << t.key;

    // Observed only from here on, so redraws of the edit itself are not counted: three for the
    // undo, three more for the redo.
    int redraws = 0;
    auto watch = vl::NotificationCenter::defaultCenter().addObserver(
        "VLValidateView", document.get(), [&](const vl::Notification&) { ++redraws; });
    ASSERT_TRUE(undo.canUndo());
    undo.undo();
    EXPECT_EQ(((*a).*t.layerValue)(), 1.5) << t.key;
    EXPECT_EQ(((*b).*t.layerValue)(), 2.0) << t.key;
    EXPECT_EQ(((*c).*t.layerValue)(), -3.0) << t.key;
    EXPECT_EQ(document->valueForKey(t.key).doubleValue(), 25) << "the document value has no undo of its own";
    EXPECT_EQ(redraws, 3) << "one redraw per layer";
    // The document value stayed at 25 through the undo, so redo has to put back the layer values
    // themselves; setting 25 again would give a difference of zero.
    undo.redo();
    EXPECT_EQ(((*c).*t.layerValue)(), 12.0) << t.key;
    EXPECT_EQ(redraws, 6);
  }
}

TEST_F(VL3DocumentTest, ColorizeStoresSinglePrecisionAndSkipsLockedLayers) {
  b->setLocked(true);
  document->setHueAngle(0.1);
  // 0.1 is rounded to float on its way to the layer, so the expected value is 0.1f widened again,
  // about 0.1000000015.
  EXPECT_EQ(a->hueAngle(), static_cast<double>(0.1f));
  EXPECT_EQ(b->hueAngle(), 0) << "a locked layer ignores key-path edits";
  document->undoManager().endEventGroup();
  document->undoManager().undo();
  EXPECT_EQ(a->hueAngle(), 0);
  EXPECT_EQ(b->hueAngle(), 0);
}

TEST_F(VL3DocumentTest, SetColorizeLayersHasNoEffect) {
  document->setColorizeLayers(true);
  EXPECT_FALSE(document->colorizeLayers());
  document->setValueForKey(true, "colorizeLayers");
  EXPECT_FALSE(document->valueForKey("colorizeLayers").boolValue());
}

TEST_F(VL3DocumentTest, RefreshRequestsPostTheirNotifications) {
  const struct {
    void (*request)(VL3Document&);
    const char* name;
  } cases[] = {
      {[](VL3Document& d) { d.validateView(); }, "VLValidateView"},
      {[](VL3Document& d) { d.validateLayers(); }, "VLValidateLayers"},
      {[](VL3Document& d) { d.validateSelection(); }, "VLValidateSelection"},
      {[](VL3Document& d) { d.validateText(); }, "VLShouldValidateText"},
      {[](VL3Document& d) { d.validateMainMenu(); }, "VLValidateMainMenu"},
      {[](VL3Document& d) { d.updateChangeCount(vl::Document::ChangeDone); }, "VLDocumentChangedEditedState"},
      {[](VL3Document& d) { d.validateSourceForLayerIndex(4); }, "VLValidateSource"},
  };
  for (const auto& t : cases) {
    // One list per request, filled with notifications of whatever name, so a size of one also
    // shows that the request posts nothing else.
    std::vector<vl::Notification> heard;
    auto watch = vl::NotificationCenter::defaultCenter().addObserver(
        "", nullptr, [&](const vl::Notification& n) { heard.push_back(n); });
    t.request(*document);
    ASSERT_EQ(heard.size(), 1u) << t.name;
    EXPECT_EQ(heard[0].name, t.name);
    EXPECT_EQ(heard[0].object, document.get());
  }
  std::vector<vl::Value> info;
  auto watch = vl::NotificationCenter::defaultCenter().addObserver(
      "VLValidateSource", nullptr, [&](const vl::Notification& n) { info.push_back(n.userInfo); });
  document->validateSourceForLayerIndex(4);
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0]["indexLayer"].integerValue(), 4);
  // True because of the updateChangeCount(ChangeDone) in the table above; the loop ran on this
  // same document.
  EXPECT_TRUE(document->isDocumentEdited());
}

// A window whose canvas records when it re-synchronises.
struct RecordingWindow : vl::WindowController, VLWindowControllerInterface, VLViewInterface {
  explicit RecordingWindow(std::vector<std::string>* log) : log(log) {}
  QObject* window() override { return nullptr; }
  bool isWindowLoaded() const override { return false; }
  void showWindow() override { log->push_back("show"); }
  VLLayersController* selectedLayersController() const override { return nullptr; }
  VLViewInterface* view() const override { return const_cast<RecordingWindow*>(this); }
  VL3Document* document() const override { return nullptr; }
  void drawingLayersCheck() override { log->push_back("drawingLayersCheck"); }
  void updateServiceLayer() override {}
  VLIndexSet selectedLayerIndexes() const override { return {}; }
  void setSelectedLayerIndexes(const VLIndexSet&) override {}
  std::vector<std::string>* log;
};

TEST_F(VL3DocumentTest, WindowControllerComesFromTheDocumentInterface) {
  document->makeWindowControllers();
  EXPECT_EQ(document->windowController(), nullptr) << "headless: nothing registered";

  std::vector<std::string> log;
  void* owner = nullptr;
  // The factory captures locals of this test by reference, so it has to be unregistered before
  // they go out of scope. That also returns later tests to the headless state.
  vl::InterfaceRegistry::registerInterface("Document", [&](void* o) {
    owner = o;
    // std::any matches only the exact stored type, so the pointer is converted to the base class
    // before it goes in.
    return std::any(std::shared_ptr<vl::WindowController>(std::make_shared<RecordingWindow>(&log)));
  });
  document->makeWindowControllers();
  vl::InterfaceRegistry::registerInterface("Document", nullptr);
  ASSERT_NE(document->windowController(), nullptr);
  EXPECT_EQ(owner, document.get());
  EXPECT_EQ(document->windowController()->document(), document.get());
  ASSERT_NE(document->documentWindow(), nullptr);

  auto watch = vl::NotificationCenter::defaultCenter().addObserver(
      "VLValidateLayers", document.get(), [&](const vl::Notification&) { log.push_back("VLValidateLayers"); });
  document->validateLayers();
  // The canvas is brought up to date before observers hear of the change. The exact match also
  // shows that makeWindowControllers called neither showWindow nor drawingLayersCheck.
  EXPECT_EQ(log, (std::vector<std::string>{"drawingLayersCheck", "VLValidateLayers"}));
}

}  // namespace
