// The window's commands reached from its Arrange menu and its shortcuts on a
// real document window (offscreen), each one undo step.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "Canvas/ShapeEditor/VLEditIconsController.h"
#include "Canvas/VLView.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3DocumentController.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VLLayersController.h"
#include "Core3/VLShape.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UndoManager.h"
#include "Support/GoldenImage.h"
#include "Support/TestEnvironment.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "VLEnvironment.h"
#include "VLNotifications.h"
#include "Controls/VLComboView.h"
#include "Window/VLDocumentWindow.h"
#include "Window/VLInspectorSections.h"
#include "VLWorkspace.h"
#include "Window/VLArrangementCommands.h"
#include "Window/VLDocumentSetupController.h"
#include "Window/VLWindowController.h"

namespace {

// The document as it is stored; an empty spline list of a warp that has
// drawn is left out (it reads back the same as none).
vl::Value stored(const VL3Document& document) {
  // Everything documentDictionaryWithLayers writes for the current layers takes part in the later
  // comparisons, so a stray difference in any stored field fails an undo or redo check.
  vl::Value dictionary = document.documentDictionaryWithLayers(document.layers(), VLEnvironment::buildVersion());
  // A std::function because the lambda calls itself, which one declared with auto could not do by
  // name. It captures by reference and does not outlive this call.
  std::function<void(vl::Value&)> normalize = [&](vl::Value& v) {
    if (v.isDictionary()) {
      auto& d = v.mutableDictionary();
      // Only a spline entry whose count is 0 is dropped; one with splines stays and is compared.
      // The erase comes before the loop over the children, so that loop never runs over a map
      // being changed.
      if (auto it = d.find("transform splines");
          it != d.end() && it->second["transform count splines"].integerValue() == 0)
        d.erase(it);
      for (auto& [key, child] : d) normalize(child);
    } else if (v.isArray()) {
      for (auto& child : v.mutableArray()) normalize(child);
    }
  };
  normalize(dictionary);
  return dictionary;
}

// Finds an item by its action name together with its tag, since items may share a name and differ
// only in the tag. An item without data counts as tag 0. Only items directly in a top-level menu
// are searched, not those in submenus; the first match wins, and no match gives null.
QAction* menuItem(QMainWindow& window, const char* action, int tag) {
  for (QAction* top : window.menuBar()->actions()) {
    if (!top->menu()) continue;
    for (QAction* item : top->menu()->actions())
      if (item->objectName() == action && item->data().toInt() == tag) return item;
  }
  return nullptr;
}

// Gives each test a real untitled document window, reduced to an empty 640 x 480 page with no undo
// history. A fatal failure in SetUp skips the test body but still runs TearDown, which is why that
// checks the document first.
class WindowCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the window opens, so that default text does not depend on the machine's fonts;
    // TearDown resets it because the setting is static and would reach later tests.
    VL3Layer::setDefaultTextFontFile(vltest::dejaVuSansPath());
    VLWindowController::registerInterface();
    std::string error;
    document = std::dynamic_pointer_cast<VL3Document>(controller.openUntitledDocumentAndDisplay(true, &error));
    ASSERT_TRUE(document) << error;
    window = dynamic_cast<VLWindowController*>(document->windowController());
    ASSERT_NE(window, nullptr);
    main = window->mainWindow();
    main->activateWindow();
    // Qt delivers shortcuts only to the active window, so key sequences sent earlier could be
    // lost.
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    while (!document->layers().empty()) document->removeLayerAtIndex(0);
    document->setSize({640, 480});  // a new document takes the last size used, which other tests change
    // Drops the edits made by this setup. Tests that undo back to the start rely on canUndo()
    // being false once their own steps are undone.
    document->undoManager().removeAllActions();
  }
  void TearDown() override {
    if (document) document->close();
    VL3Layer::setDefaultTextFontFile("");
  }

  // Runs one user action, lets the event loop close its undo group and
  // records the stored document afterwards.
  void step(const std::string& expectedUndoName, const std::function<void()>& action) {
    action();
    QApplication::processEvents();
    document->undoManager().endEventGroup();
    // The stage is pushed after this check, so the size is the index it will get: with the
    // starting state at 0, the first action reports "step 1".
    EXPECT_EQ(document->undoManager().undoActionName(), expectedUndoName) << "step " << stages.size();
    stages.push_back(stored(*document));
  }
  // Fires a menu item the way a user would, without opening the menu on screen. The assertions
  // here leave only this helper, so a calling test goes on after a failure.
  void trigger(const char* action, int tag) {
    QAction* item = menuItem(*main, action, tag);
    ASSERT_NE(item, nullptr) << action;
    QMenu* menu = nullptr;
    for (QAction* top : main->menuBar()->actions())
      if (top->menu() && top->menu()->actions().contains(item)) menu = top->menu();
    ASSERT_NE(menu, nullptr);
    // Emitted by hand because the menu is never shown; the window refreshes its items' enabled
    // state at this point, so the check below would otherwise read an old state.
    Q_EMIT menu->aboutToShow();
    ASSERT_TRUE(item->isEnabled()) << action << " tag " << tag;
    item->trigger();
    Q_EMIT menu->aboutToHide();
  }
  // Index 0 is the bottom layer and the highest index the top one.
  void select(const VLIndexSet& indexes) { window->canvas()->setSelectedLayerIndexes(indexes); }
  // Builds a layer that belongs to no document yet; the caller adds it, with or without an undo
  // step.
  std::shared_ptr<VL3Layer> shape(const vl::Rect& rect, const std::string& title) {
    auto layer = std::make_shared<VL3Layer>();
    layer->init2D();
    layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41)));
    layer->setBounds(rect);
    layer->setTitle(title);
    return layer;
  }
  std::string localized(const char* key) { return vl::Bundle::mainBundle().localizedString(key); }
  // Saves a picture of the window for a person to look at; nothing compares it. Events are
  // processed and the canvas rendered first, so the grab shows the latest change.
  void screenshot(const std::string& name) {
    QApplication::processEvents();
    window->canvas()->renderNow();
    const QString folder = QString::fromStdString(vltest::sandboxRoot()) + "/window-commands";
    QDir().mkpath(folder);
    main->grab().save(folder + "/" + QString::fromStdString(name) + ".png");
  }

  // Declared before the document, so it is destroyed after the fixture's reference to the document
  // is released.
  VL3DocumentController controller;
  std::shared_ptr<VL3Document> document;
  // Not owned: this pointer and the one below come from the open document and are used only until
  // TearDown closes it.
  VLWindowController* window = nullptr;
  QMainWindow* main = nullptr;
  // Snapshots in order: index 0 is the state before the first step, index i the state after step
  // i.
  std::vector<vl::Value> stages;
};

TEST_F(WindowCommands, ArrangeCombineAndSplitFromTheMenuAndKeysUndoAndRedoStepByStep) {
  stages.push_back(stored(*document));
  // A text layer from the menu.
  step("Add Layer", [&] { trigger("add2DLayer:", 0); });
  ASSERT_EQ(document->layers().size(), 1u);
  EXPECT_EQ(window->canvas()->selectedLayerIndexes(), (VLIndexSet{0}));
  // Two overlapping squares above it, one undo step each.
  step("Add Layer", [&] { document->addLayerWithUndo(shape({100, 100, 100, 100}, "A")); });
  step("Add Layer", [&] { document->addLayerWithUndo(shape({150, 100, 100, 100}, "B")); });
  screenshot("1-added");

  // Send the text layer to the front with Ctrl+Shift+].
  select({0});
  step(localized("Bring to Front"), [&] { QTest::keySequence(main, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketRight)); });
  // The text moves from index 0 to 2, and A and B slide down to 0 and 1. The selection follows the
  // moved layer, not its old index.
  ASSERT_EQ(document->layers().size(), 3u);
  EXPECT_TRUE(document->layerAtIndex(2)->compatibleTextDataSource()) << "the text layer is on top";
  EXPECT_EQ(document->layerAtIndex(0)->title(), "A");
  EXPECT_EQ(window->canvas()->selectedLayerIndexes(), (VLIndexSet{2}));

  // The menu reflects the selection.
  EXPECT_TRUE(window->validateAction("splitIntoLetters:", 0).enabled);
  // One text layer can be split but not combined; the two shapes selected next give the opposite
  // answers.
  EXPECT_FALSE(window->validateAction("combineLayersAction:", 0).enabled);
  select({0, 1});
  EXPECT_FALSE(window->validateAction("splitIntoLetters:", 0).enabled);
  EXPECT_TRUE(window->validateAction("combineLayersAction:", 0).enabled);
  EXPECT_EQ(window->validateAction("convertLayer2D3D:", 0).title, QString::fromStdString(localized("Convert 3D")));

  // Union of the two squares.
  step("", [&] { trigger("combineLayersAction:", 0); });
  ASSERT_EQ(document->layers().size(), 2u);
  // The squares cover x from 100 to 200 and from 150 to 250, so their union starts at 100 and is
  // 250 - 100 = 150 wide, with the height unchanged. It takes the lower place, index 0, under the
  // text.
  const vl::Rect joined = document->layerAtIndex(0)->bounds();
  EXPECT_NEAR(joined.origin.x, 100, 1e-3);
  EXPECT_NEAR(joined.size.width, 150, 1e-3);
  EXPECT_NEAR(joined.size.height, 100, 1e-3);
  screenshot("2-combined");

  // Split the text ("Text") into letters.
  select({1});
  step(localized("Split into Letters"), [&] { trigger("splitIntoLetters:", 0); });
  // The union stays at index 0 and the text gives way to its four letters: 1 + 4 = 5. The letters
  // lie at 1 to 4 in reading order.
  ASSERT_EQ(document->layers().size(), 5u);
  std::string letters;
  for (size_t i = 1; i < 5; ++i) letters += document->layerAtIndex(static_cast<int64_t>(i))->compatibleTextDataSource()->string();
  EXPECT_EQ(letters, "Text");
  screenshot("3-split");

  // Back step by step to the empty document, then forward again.
  vl::UndoManager& undo = document->undoManager();
  // One starting snapshot and six steps make seven stages, so i runs from 6 to 1, and each undo
  // must land exactly on the stage before. A step that left two undo groups would show up here as
  // a mismatch.
  for (size_t i = stages.size() - 1; i > 0; --i) {
    ASSERT_TRUE(undo.canUndo()) << i;
    undo.undo();
    QApplication::processEvents();
    EXPECT_EQ(stored(*document), stages[i - 1]) << "undo to stage " << i - 1;
  }
  EXPECT_FALSE(undo.canUndo());
  for (size_t i = 1; i < stages.size(); ++i) {
    undo.redo();
    QApplication::processEvents();
    EXPECT_EQ(stored(*document), stages[i]) << "redo to stage " << i;
  }
  screenshot("4-redone");

  // The page after the session: the union and the four letters.
  const std::optional<QImage> page = document->previewImageWithFitSize(400, 1);
  ASSERT_TRUE(page);
  const vltest::GoldenComparison golden =
      vltest::compareWithGolden(page->convertToFormat(QImage::Format_ARGB32), "window/commands-session.png",
                                "VELLORA_WRITE_GOLDEN_COMMANDS");
  EXPECT_TRUE(golden.loaded);
  // A matching but nearly blank page would pass the difference check below, so a minimum of drawn
  // pixels is required too.
  EXPECT_GT(golden.inked, 1000) << "the shapes are drawn";
  // Tolerates one pixel in a thousand: a 400 x 300 page would allow 120000 / 1000 = 120 differing
  // pixels.
  EXPECT_LE(golden.differing, page->width() * page->height() / 1000) << "worst " << golden.worst;
}

TEST_F(WindowCommands, SheetOutcomesReachTheDocument) {
  document->setSize({400, 300});
  document->addLayer(shape({0, 0, 100, 50}, "A"));
  select({0});
  window->documentSetupSheetDidEnd(0, {800, 300}, 3, true);
  EXPECT_EQ(document->size(), (vl::Size{400, 300})) << "Cancel changes nothing";
  window->documentSetupSheetDidEnd(1, {800, 300}, 3, true);
  EXPECT_EQ(document->size(), (vl::Size{800, 300}));
  // The layer's middle was at x = 50. It must now be at 800 / 2 = 400, the middle of the wider
  // page, so the outcome moves layers as well as resizing the page.
  EXPECT_NEAR(document->layerAtIndex(0)->bounds().midX(), 400, 1e-6);

  // The size sheet from the toolbar's button: OK applies its size as one step.
  EXPECT_TRUE(window->performAction("documentSizeButton:", 0));
  auto* sheet = main->findChild<VLDocumentSetupController*>();
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->isVisible(); }, 2000));
  // The unit is picked by its data value rather than its position in the list, and before the
  // numbers are typed.
  sheet->unitsPopUpButton1()->setCurrentIndex(sheet->unitsPopUpButton1()->findData(3));
  // The page is 800 x 300, so 500 x 500 cannot be entered while the ratio is held. A click is used
  // so that the button's clicked signal fires as well.
  if (sheet->fixAspectRatioButton()->isChecked()) sheet->fixAspectRatioButton()->click();
  sheet->widthTextField()->setText("500");
  sheet->heightTextField()->setText("500");
  sheet->okButton();
  QApplication::processEvents();
  EXPECT_EQ(document->size(), (vl::Size{500, 500}));
  document->undoManager().undo();
  EXPECT_EQ(document->size(), (vl::Size{800, 300})) << "one undo step";
  EXPECT_TRUE(window->performAction("documentSetup:", 0));
  // The toolbar button and this action must share one sheet, so a second child here means it was
  // created again.
  EXPECT_EQ(main->findChildren<VLDocumentSetupController*>().size(), 1) << "one sheet for the window's life";
  sheet->cancelButton();

  // Edit Shape opens the shape editor on the selected layer's outline.
  ASSERT_TRUE(window->performAction("editIcons:", 0));
  VLEditIconsController* editor = VLEditIconsController::sharedEditIconsController();
  ASSERT_TRUE(QTest::qWaitFor([&] { return editor->isVisible(); }, 2000));
  const vl::Rect edited = editor->bezierPath().bounds();
  ASSERT_GT(edited.size.height, 0);
  // Compares proportions, 100 / 50 = 2, not sizes, so the check does not depend on the scale of
  // the editor's outline. The assertion above keeps the division from being by zero.
  EXPECT_NEAR(edited.size.width / edited.size.height, 2, 1e-6) << "the 100 x 50 rectangle";
  // The editor is shared by the whole process, so it would stay open into the next test.
  editor->close();
}

TEST_F(WindowCommands, ContentDropsReachOnlyTheirOwnWindow) {
  const vl::Value info = vl::dict({{"DataType", vl::Value("Shape")}, {"ShapeType", vl::Value(41)}});
  // Only its address matters: it stands for a sender that is not this window. The same data is
  // then posted with the main window as the object, and only that may add a layer.
  int other = 0;
  vl::NotificationCenter::defaultCenter().postNotification(VLReplaceContentDataNotification, &other, info);
  EXPECT_TRUE(document->layers().empty()) << "posted for another window";
  vl::NotificationCenter::defaultCenter().postNotification(VLReplaceContentDataNotification, main, info);
  ASSERT_EQ(document->layers().size(), 1u);
  EXPECT_EQ(window->canvas()->selectedLayerIndexes(), (VLIndexSet{0}));
}

TEST_F(WindowCommands, CanvasMenuAndPanelItemsReachTheCommandTable) {
  // The canvas's context menu sends its actions to the window.
  auto text = std::make_shared<VL3Layer>();
  text->init2D();
  text->setDataSource(VL3TextDataSource::initWithText(VL3Layer::defaultAttributedString("Hi", 40)));
  text->setBounds({100, 100, 200, 100});
  text->setTitle("Hi");
  document->addLayer(text);
  select({0});
  window->canvas()->performContextAction("duplicateLayerFromPopUpMenu:", 0);
  ASSERT_EQ(document->layers().size(), 2u);
  EXPECT_EQ(document->layerAtIndex(1)->title(), "Hi copy");
  window->canvas()->performContextAction("splitIntoLetters:", 0);
  // One of the two "Hi" layers becomes two letters while the other stays: 1 + 2 = 3.
  EXPECT_EQ(document->layers().size(), 3u);
  EXPECT_EQ(document->undoManager().undoActionName(), localized("Split into Letters"));

  // Panel items are titled by what they would do.
  const bool inspectorShown = window->isInspectorVisible();
  EXPECT_EQ(window->validateAction("toggleInspectorPanel:", 0).title,
            QString::fromStdString(localized(inspectorShown ? "Hide" : "Show")));
  EXPECT_TRUE(window->performAction("toggleInspectorPanel:", 0));
  QApplication::processEvents();
  EXPECT_EQ(window->isInspectorVisible(), !inspectorShown);
  EXPECT_EQ(window->validateAction("toggleInspectorPanel:", 0).title,
            QString::fromStdString(localized(inspectorShown ? "Show" : "Hide")));
  EXPECT_FALSE(window->validateAction("noSuchAction:", 0).enabled);

  // A double click on the text in the canvas opens the text inspector.
  if (window->isInspectorVisible()) window->performAction("toggleInspectorPanel:", 0);
  // Starts from another section, so the text section found open at the end must come from the
  // double click.
  window->switchInspectorViewWithIdentifier(VLInspectorSections::Misc);
  VLView* canvas = window->canvas();
  // The middle of the text's bounds, 100 + 200 / 2 and 100 + 100 / 2, converted from page to view
  // coordinates because the mouse events need the latter.
  const QPoint onText = canvas->convertPointToView({200, 150}).toPoint();
  QTest::mouseDClick(canvas, Qt::LeftButton, {}, onText);
  QTest::mouseRelease(canvas, Qt::LeftButton, {}, onText);
  QApplication::processEvents();
  EXPECT_TRUE(window->isInspectorVisible());
  const auto expanded = window->ui().inspector2DContentView->visibleIdentifiers();
  ASSERT_TRUE(expanded && !expanded->isEmpty());
  EXPECT_EQ(expanded->first(), QLatin1String(VLInspectorSections::Text));
}

}  // namespace

#include <QFontDialog>

#include "Window/VLFontManager.h"
#include "Window/VLFontPanel.h"

// A family picked in the font panel reaches the selected text layer through
// the window's font change, keeping each run's size, as one undo step.
TEST_F(WindowCommands, FontPanelChoiceChangesTheSelectedText) {
  vl::TextAttributes attributes;
  vl::FontDescriptor font;
  font.family = "DejaVu Sans";
  font.postScriptName = "DejaVuSans";
  font.size = 40;
  attributes.font = font;
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3TextDataSource::initWithText(vl::AttributedString("Font", attributes)));
  layer->setBounds({{40, 40}, {300, 100}});
  document->addLayer(layer);
  window->canvas()->drawingLayersCheck();
  select(VLIndexSet{0});
  // Forgets the setup, so that the undo at the end can only be the font change.
  document->undoManager().removeAllActions();

  VLFontManager& manager = VLFontManager::sharedFontManager();
  // The manager is shared and outlives the test, while the action holds this fixture; it is
  // cleared again below, before the fixture goes away.
  manager.setFontChangeAction([this] { window->changeFont(); });
  QFont serif(QStringLiteral("DejaVu Serif"));
  serif.setStyleName(QStringLiteral("Book"));
  // Differs from the run's 40 on purpose: finding 40 afterwards shows that the size came from the
  // text and not from the panel.
  serif.setPointSizeF(12);
  VLFontPanel::sharedFontPanel().fontChooser()->setCurrentFont(serif);
  QApplication::processEvents();
  document->undoManager().endEventGroup();
  manager.setFontChangeAction({});

  auto text = std::dynamic_pointer_cast<VL3TextDataSource>(document->layers()[0]->dataSource());
  ASSERT_TRUE(text && text->text().runs().front().attributes.font);
  const vl::FontDescriptor changed = *text->text().runs().front().attributes.font;
  EXPECT_EQ(changed.family, "DejaVu Serif");
  EXPECT_EQ(changed.postScriptName, "DejaVuSerif");
  EXPECT_DOUBLE_EQ(changed.size, 40);
  ASSERT_TRUE(document->undoManager().canUndo());
  document->undoManager().undo();
  // Fetched again from the layer, so the check reads the data source the layer holds after the
  // undo.
  text = std::dynamic_pointer_cast<VL3TextDataSource>(document->layers()[0]->dataSource());
  EXPECT_EQ(text->text().runs().front().attributes.font->postScriptName, "DejaVuSans");
}
