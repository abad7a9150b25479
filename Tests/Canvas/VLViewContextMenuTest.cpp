/*
 * Checks the canvas's context menu, a single shared QMenu that is validated again for each
 * selection and clipboard state. The table tests build layers in memory, run the validation and
 * then read the items back from the shared menu, so validating must come before reading. The Paste
 * Style cases feed it property lists made by hand instead of the system clipboard. The last two
 * tests open the menu on a real canvas and follow an item to its effect, once through the canvas
 * itself and once through a window hook that claims the action.
 */
#include "Canvas/VLViewContextMenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <map>

#include "ArchiveKeys.h"
#include "Canvas/CanvasFixture.h"
#include "Canvas/VLViewDragDestination.h"
#include "Canvas/VLViewPasteboard.h"
#include "Core3/VL3ImageDataSource.h"
#include "Core3/VL3TextDataSource.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"

namespace {

using VLViewContextMenu::Actions;
using LayerList = std::vector<std::shared_ptr<VL3Layer>>;

// A flat layer that can be converted; the 3D layer below starts from it too.
std::shared_ptr<VL3Layer> shapeLayer() {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41)));
  layer->setSize({50, 40});
  return layer;
}

// The length of the text decides whether Split into Letters is offered.
std::shared_ptr<VL3Layer> textLayer(const std::string& text) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(std::make_shared<VL3TextDataSource>(text, "Helvetica", 24));
  return layer;
}

// Selected alone, a flat image is the case in which Convert is disabled.
std::shared_ptr<VL3Layer> imageLayer() {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(std::make_shared<VL3ImageDataSource>("picture.png"));
  return layer;
}

std::shared_ptr<VL3Layer> solidLayer() {
  auto layer = shapeLayer();
  layer->set3D(true);
  return layer;
}

// Changes the layer it is given and hands the same one back, so it can wrap a layer inside the
// case tables.
std::shared_ptr<VL3Layer> locked(std::shared_ptr<VL3Layer> layer) {
  layer->setLocked(true);
  return layer;
}

// Item enabling, keyed by the item's title as built; "Convert" holds the convert item.
using Enabling = std::map<std::string, bool>;

// Validation writes its result into the shared actions, so it has to run before they are read. The
// result describes this selection only until the next validation.
Enabling enablingOf(const LayerList& selected, const VLViewContextMenu::PasteboardState& pasteboard) {
  VLViewContextMenu::validate(selected, pasteboard);
  Enabling result;
  for (QAction* action : VLViewContextMenu::popUpMenu()->actions()) {
    if (action->isSeparator()) continue;
    std::string key = action->text().toStdString();
    // This item's title switches between "Convert 3D" and "Convert 2D", so it is recognised by its
    // object name. The others are keyed by title, because the four combine items share one object
    // name and would overwrite each other in the map.
    if (action->objectName() == QLatin1String(Actions::convertLayer2D3D)) key = "Convert";
    result[key] = action->isEnabled();
  }
  return result;
}

// Names all eleven items that are not separators. The maps are compared whole, so an item missing
// here or in the menu fails the comparison.
Enabling uniform(bool enabled) {
  Enabling e;
  for (const char* t : {"Remove", "Duplicate", "Convert", "Union", "Subtract", "Intersect", "Exclude", "Copy Style",
                        "Paste Style", "Split into Letters", "Edit"})
    e[t] = enabled;
  return e;
}

// Works on its own copy, so one base map can serve several cases.
Enabling with(Enabling e, const std::map<std::string, bool>& changes) {
  for (const auto& [k, v] : changes) e[k] = v;
  return e;
}

// Builds clipboard bytes in the form the menu reads: a binary property list holding an array with
// one dictionary per layer, in order, each with just the 3D flag.
QByteArray layerPayload(const std::vector<bool>& is3D) {
  vl::Value list;
  // Makes the value an array even when no flags follow, which the empty array case relies on.
  list.mutableArray();
  for (bool flag : is3D) {
    vl::Value dictionary;
    dictionary.mutableDictionary()[key_is3D] = vl::Value(flag);
    list.mutableArray().push_back(dictionary);
  }
  // A failed write gives empty bytes, which the Paste Style test would treat as no layer data at
  // all.
  const std::optional<vl::Data> bytes = vl::PropertyList::write(list, vl::PropertyList::Format::Binary);
  // The bytes are copied with an explicit length: the source buffer ends with this function, and
  // binary data may contain zeros.
  return bytes ? QByteArray(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size()))
               : QByteArray();
}

}  // namespace

TEST(VLViewContextMenuTest, SharedMenuHoldsFifteenEntriesInOrder) {
  QMenu* menu = VLViewContextMenu::popUpMenu();
  ASSERT_NE(menu, nullptr);
  // The same object comes back on each call, so state set by one caller is seen by the next.
  EXPECT_EQ(VLViewContextMenu::popUpMenu(), menu);
  // A row without an action is a separator. A row with an action but no title is the convert item,
  // whose text depends on the selection and is checked elsewhere.
  struct Row {
    const char* title;
    const char* action;
    // The four combine items send the same action, so the tag alone tells them apart. The tags do
    // not follow the menu order: Union 0, Subtract 3, Intersect 2, Exclude 1.
    int tag;
  };
  const Row rows[] = {{"Remove", Actions::removeLayerFromMenu, -1},
                      {"Duplicate", Actions::duplicateLayerFromPopUpMenu, -1},
                      {nullptr, nullptr, 0},
                      {nullptr, Actions::convertLayer2D3D, 0},
                      {nullptr, nullptr, 0},
                      {"Union", Actions::combineLayersAction, 0},
                      {"Subtract", Actions::combineLayersAction, 3},
                      {"Intersect", Actions::combineLayersAction, 2},
                      {"Exclude", Actions::combineLayersAction, 1},
                      {nullptr, nullptr, 0},
                      {"Copy Style", Actions::copyStyle, 0},
                      {"Paste Style", Actions::applyStyle, 0},
                      {nullptr, nullptr, 0},
                      {"Split into Letters", Actions::splitIntoLetters, 0},
                      {"Edit", Actions::editSelectedLayer, 0}};
  const QList<QAction*> actions = menu->actions();
  // Has to stop the test on a mismatch, since the loop indexes fifteen entries.
  ASSERT_EQ(actions.size(), 15);
  for (int i = 0; i < 15; ++i) {
    SCOPED_TRACE(i);
    const Row& row = rows[i];
    if (!row.action) {
      EXPECT_TRUE(actions[i]->isSeparator());
      continue;
    }
    EXPECT_FALSE(actions[i]->isSeparator());
    EXPECT_EQ(actions[i]->objectName().toStdString(), row.action);
    EXPECT_EQ(actions[i]->data().toInt(), row.tag);
    EXPECT_TRUE(actions[i]->shortcut().isEmpty());
    if (row.title) {
      EXPECT_EQ(actions[i]->text().toStdString(), row.title);
    }
  }
}

TEST(VLViewContextMenuTest, EnablingFollowsTheSelection) {
  const VLViewContextMenu::PasteboardState empty;
  // The base for one selected layer: the combine items need two, and nothing has been copied that
  // Paste Style could apply.
  const Enabling single = with(uniform(true), {{"Union", false},
                                               {"Subtract", false},
                                               {"Intersect", false},
                                               {"Exclude", false},
                                               {"Paste Style", false},
                                               {"Split into Letters", false}});
  const Enabling combine = with(single, {{"Union", true}, {"Subtract", true}, {"Intersect", true}, {"Exclude", true}});
  LayerList many;
  // A large selection, to show that the combine items do not stop at a small number of layers.
  for (int i = 0; i < 40; ++i) many.push_back(shapeLayer());
  struct Case {
    const char* name;
    LayerList selected;
    Enabling expected;
    const char* convertTitle;
  };
  // The combine items need at least two layers, all flat: a mixed pair leaves them disabled.
  // Convert takes its title from the first selected layer, so 2D then 3D reads "Convert 3D" and
  // the reverse order reads "Convert 2D". An image alone disables Convert, yet a shape followed by
  // an image keeps it. Locking changes none of these results.
  const Case cases[] = {
      {"nothing", {}, uniform(false), "Convert 3D"},
      {"one 2D shape", {shapeLayer()}, single, "Convert 3D"},
      {"one 3D layer", {solidLayer()}, single, "Convert 2D"},
      {"one 2D image", {imageLayer()}, with(single, {{"Convert", false}}), "Convert 3D"},
      {"one locked 2D shape", {locked(shapeLayer())}, single, "Convert 3D"},
      {"locked 3D layer", {locked(solidLayer())}, single, "Convert 2D"},
      {"2D text of two letters", {textLayer("Hi")}, with(single, {{"Split into Letters", true}}), "Convert 3D"},
      {"2D text of one letter", {textLayer("H")}, single, "Convert 3D"},
      {"2D and 3D", {shapeLayer(), solidLayer()}, single, "Convert 3D"},
      {"3D below 2D", {solidLayer(), shapeLayer()}, single, "Convert 2D"},
      {"two 2D", {shapeLayer(), imageLayer()}, combine, "Convert 3D"},
      {"two locked 2D", {locked(shapeLayer()), locked(shapeLayer())}, combine, "Convert 3D"},
      {"forty 2D", many, combine, "Convert 3D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(enablingOf(c.selected, empty), c.expected);
    const QList<QAction*> actions = VLViewContextMenu::popUpMenu()->actions();
    // Index 3 is the convert item; its title was set by the validation inside the comparison
    // above.
    EXPECT_EQ(actions[3]->text().toStdString(), c.convertTitle);
  }
}

TEST(VLViewContextMenuTest, PasteStyleMatchesTheClipboardsFirstLayer) {
  struct Case {
    const char* name;
    QByteArray payload;  // empty: no layer type on the clipboard
    bool selected3D;
    bool expected;
  };
  // Just the first dictionary counts: with flags {true, false} a 3D selection may paste and a 2D
  // one may not. An empty array still lets a 2D selection paste. Bytes that do not parse leave the
  // item enabled for the 3D selection and are reported in the log.
  const Case cases[] = {
      {"no layer data", {}, false, false},
      {"3D first, 2D selected", layerPayload({true, false}), false, false},
      {"3D first, 3D selected", layerPayload({true, false}), true, true},
      {"2D first, 2D selected", layerPayload({false}), false, true},
      {"2D first, 3D selected", layerPayload({false}), true, false},
      {"empty array", layerPayload({}), false, true},
      {"broken data", QByteArray("bplist00garbage"), true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QMimeData data;
    if (!c.payload.isEmpty()) data.setData(VLViewPasteboard::mimeType(VLViewPasteboard::VelloraLayerPboardType), c.payload);
    // Has to exist before the clipboard data is read, or the message would not be captured.
    vl::LogCapture log;
    const VLViewContextMenu::PasteboardState state = VLViewContextMenu::pasteboardState(&data);
    EXPECT_EQ(log.contains("The clipboard's layer data does not read"), std::string(c.name) == "broken data");
    const LayerList selected = {c.selected3D ? solidLayer() : shapeLayer()};
    EXPECT_EQ(VLViewContextMenu::validateItem(Actions::applyStyle, selected, state).enabled, c.expected);
    // Without a selected layer there is nothing to apply a style to, whatever the clipboard holds.
    EXPECT_FALSE(VLViewContextMenu::validateItem(Actions::applyStyle, {}, state).enabled);
  }
}

TEST(VLViewContextMenuTest, RightPressSelectsAndRemoveIsOneUndoStep) {
  vltest::CanvasFixture f({400, 300}, QSize(500, 400));
  auto a = f.addShape({10, 20, 50, 40}, vl::Color::rgb(1, 0, 0, 1));
  auto b = f.addShape({200, 150, 60, 60}, vl::Color::rgb(0, 0, 1, 1));
  f.show();
  // Starts from an empty selection, so the index found after the click can only come from the
  // click.
  f.view->setSelectedLayerIndexes({});
  // (230, 180) is the centre of the second layer, which covers x 200 to 260 and y 150 to 210.
  const QPoint press = f.view->convertPointToView({230, 180}).toPoint();
  QTest::mouseClick(f.view, Qt::RightButton, Qt::NoModifier, press);
  EXPECT_EQ(f.view->selectedLayerIndexes(), (VLIndexSet{1}));
  // The menu opens on a context menu event, so one is sent at the pressed point after the click
  // has made the selection. Sending it returns while the menu is still open, which lets the test
  // go on to drive it with keys.
  QContextMenuEvent event(QContextMenuEvent::Keyboard, press, f.view->mapToGlobal(press));
  QApplication::sendEvent(f.view, &event);
  QMenu* menu = VLViewContextMenu::popUpMenu();
  ASSERT_TRUE(menu->isVisible());
  EXPECT_EQ(VLViewContextMenu::targetView(), f.view);
  EXPECT_TRUE(menu->actions()[0]->isEnabled());
  EXPECT_FALSE(menu->actions()[5]->isEnabled());  // Union needs two 2D layers
  // The first item is "Remove": Down highlights it, Return triggers it.
  QTest::keyClick(menu, Qt::Key_Down);
  QTest::keyClick(menu, Qt::Key_Return);
  // Lets work queued by the key press run before the results are checked.
  QApplication::processEvents();
  EXPECT_FALSE(menu->isVisible());
  ASSERT_EQ(f.document->layers().size(), 1u);
  EXPECT_EQ(f.document->layers()[0], a);
  vl::UndoManager& undo = f.document->undoManager();
  ASSERT_TRUE(undo.canUndo());
  undo.undo();
  ASSERT_EQ(f.document->layers().size(), 2u);
  // Undo brings back the same layer object at its old index, not a copy at the end.
  EXPECT_EQ(f.document->layers()[1], b);
  // Nothing is left to undo, so the removal was a single step.
  EXPECT_FALSE(undo.canUndo());
}

TEST(VLViewContextMenuTest, ItemsReachTheWindowWithTheirTags) {
  vltest::CanvasFixture f({400, 300}, QSize(500, 400));
  f.addShape({10, 20, 50, 40}, vl::Color::rgb(1, 0, 0, 1));
  f.addShape({100, 20, 50, 40}, vl::Color::rgb(0, 1, 0, 1));
  std::vector<std::pair<std::string, int>> received;
  VLView::WindowHooks hooks;
  // Returning true tells the canvas that the window has dealt with the action, so the canvas does
  // not carry it out as well.
  hooks.performAction = [&](const std::string& action, int tag) {
    received.emplace_back(action, tag);
    return true;
  };
  f.view->setWindowHooks(hooks);
  f.show();
  // Two flat layers are what the combine items need to be enabled.
  f.view->setSelectedLayerIndexes({0, 1});
  VLViewContextMenu::popUp(*f.view, f.view->mapToGlobal(QPoint(5, 5)));
  QMenu* menu = VLViewContextMenu::popUpMenu();
  // These are Remove, Subtract, Exclude and Edit. Two of them share an action name and differ in
  // the tag, 3 and 1, so the hook must receive both values.
  for (int index : {0, 6, 8, 14}) menu->actions()[index]->trigger();
  // Triggering an action from code does not close the menu, and the shared menu would stay open
  // after this test.
  menu->hide();
  const std::vector<std::pair<std::string, int>> expected = {{Actions::removeLayerFromMenu, -1},
                                                             {Actions::combineLayersAction, 3},
                                                             {Actions::combineLayersAction, 1},
                                                             {Actions::editSelectedLayer, 0}};
  EXPECT_EQ(received, expected);
  // The window answered the removal: the canvas removed nothing itself.
  EXPECT_EQ(f.document->layers().size(), 2u);
}
