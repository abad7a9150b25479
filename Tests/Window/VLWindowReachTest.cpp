// The document window as the application builds it: its layers panel's
// buttons, its shortcuts (none bound twice, each one firing), every command
// of its table reachable from a menu item or a visible control, every item
// of its own menus firing or disabled with a reason, the Help menu and the
// share menu.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QShortcut>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Browsers/VLAssistantController.h"
#include "Canvas/VLView.h"
#include "Canvas/VLViewPasteboard.h"
#include "Controls/VLBackgroundView.h"
#include "Controls/VLComboView.h"
#include "Controls/VLURLOpener.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3DocumentController.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Core3/VLShape.h"
#include "Ogre/VL3Renderer3D.h"
#include "Platform/AppKit/MainMenu.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UndoManager.h"
#include "Support/TestEnvironment.h"
#include "Support/TestText.h"
#include "Window/DocumentWindowFixture.h"
#include "VLEnvironment.h"
#include "Window/VLApplicationMenus.h"
#include "Window/VLArrangement.h"
#include "Window/VLDocumentWindow.h"
#include "Window/VLInspectorSections.h"
#include "Window/VLLayersPanelController.h"
#include "Window/VLWindowController.h"

namespace {

QString localized(const char* key) { return QString::fromStdString(vl::Bundle::mainBundle().localizedString(key)); }

std::shared_ptr<VL3Layer> titled(std::shared_ptr<VL3Layer> layer, const std::string& title) {
  layer->setTitle(title);
  return layer;
}
std::shared_ptr<VL3Layer> shapeLayer(const std::string& title, vl::Rect box) {
  return titled(vltest::shapeLayer(box), title);
}
std::shared_ptr<VL3Layer> textLayer(const std::string& text, vl::Rect box, bool is3D = false) {
  return titled(vltest::textLayer(text, box, is3D), text);
}

// Every action of the window: its menu bar's items, all levels down.
void collectMenuItems(QMenu* menu, std::vector<QAction*>& items) {
  for (QAction* item : menu->actions()) {
    if (item->menu())
      collectMenuItems(item->menu(), items);
    else if (!item->isSeparator())
      items.push_back(item);
  }
}

std::vector<QAction*> menuItems(QMainWindow& window) {
  std::vector<QAction*> items;
  for (QAction* top : window.menuBar()->actions())
    if (top->menu()) collectMenuItems(top->menu(), items);
  return items;
}

QMenu* menuOf(QAction* item) {
  for (QObject* widget : item->associatedObjects())
    if (auto* menu = qobject_cast<QMenu*>(widget)) return menu;
  return nullptr;
}

// Opens the item's menu for validation, as showing it would.
void validate(QAction* item) {
  if (QMenu* menu = menuOf(item)) Q_EMIT menu->aboutToShow();
}

// The visible widget of that class and accessible name inside the root.
template <class W>
W* visibleWidget(QWidget* root, const QString& accessibleName) {
  for (W* widget : root->findChildren<W*>())
    if (widget->accessibleName() == accessibleName && widget->isVisibleTo(root->window()) && widget->isVisible())
      return widget;
  return nullptr;
}

class WindowReach : public ::testing::Test {
 protected:
  void SetUp() override {
    VL3Layer::setDefaultTextFontFile(vltest::dejaVuSansPath());
    saved = vl::MainMenu::handlers();
    vl::MainMenu::setHandlers(VLApplicationMenus::applicationMenuHandlers());
    VLApplicationMenus::panels() = {};
    VLURLOpener::setHandler([this](const QUrl& url) { opened.push_back(url); });
    VLWindowController::registerInterface();
    open();
  }
  void TearDown() override {
    close();
    VLURLOpener::setHandler({});
    VLApplicationMenus::panels() = {};
    vl::MainMenu::setHandlers(saved);
    VL3Renderer3D::setWireframeModeOn(false);
    VL3Layer::setDefaultTextFontFile("");
  }
  void open() {
    std::string error;
    document = std::dynamic_pointer_cast<VL3Document>(controller.openUntitledDocumentAndDisplay(true, &error));
    ASSERT_TRUE(document) << error;
    window = dynamic_cast<VLWindowController*>(document->windowController());
    ASSERT_NE(window, nullptr);
    main = window->mainWindow();
    main->resize(1366, 705);
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    while (!document->layers().empty()) document->removeLayerAtIndex(0);
    document->setSize({640, 480});
    // Bottom to top: a text, two overlapping squares, a 3D text.
    for (const auto& layer : {textLayer("Text", {40, 300, 200, 80}), shapeLayer("A", {100, 100, 100, 100}),
                              shapeLayer("B", {150, 100, 100, 100}), textLayer("Deep", {300, 300, 200, 80}, true)})
      document->addLayer(layer);
    document->validateLayers();
    document->undoManager().removeAllActions();
    select({0});
  }
  void close() {
    if (document) document->close();
    document.reset();
    window = nullptr;
    main = nullptr;
    QApplication::processEvents();
  }
  void select(const VLIndexSet& indexes) {
    window->canvas()->setSelectedLayerIndexes(indexes);
    QApplication::processEvents();
  }
  void settle() {
    QApplication::processEvents();
    document->undoManager().endEventGroup();
  }
  QAction* item(const char* action, int tag = 0) {
    for (QAction* candidate : menuItems(*main))
      if (candidate->objectName() == QLatin1String(action) && candidate->data().toInt() == tag) return candidate;
    return nullptr;
  }
  VLIndexSet selection() const { return window->canvas()->selectedLayerIndexes(); }
  std::vector<std::string> titles() const {
    std::vector<std::string> list;
    for (const auto& layer : document->layers()) list.push_back(layer->title());
    return list;
  }

  VL3DocumentController controller;
  vl::MainMenu::Handlers saved;
  std::shared_ptr<VL3Document> document;
  VLWindowController* window = nullptr;
  QMainWindow* main = nullptr;
  std::vector<QUrl> opened;
};

TEST_F(WindowReach, TheLayersPanelButtonsRunTheWindowsCommands) {
  window->switchContentPanel(3);
  QApplication::processEvents();
  auto* panel = main->findChild<VLLayersPanelController*>();
  ASSERT_TRUE(panel && panel->isVisible());
  // Union of the two squares from the panel's button.
  select({1, 2});
  QToolButton* unite = visibleWidget<QToolButton>(panel, localized("Union"));
  ASSERT_NE(unite, nullptr);
  ASSERT_TRUE(unite->isEnabled());
  QTest::mouseClick(unite, Qt::LeftButton);
  settle();
  EXPECT_EQ(titles(), (std::vector<std::string>{"Text", "A", "Deep"}));
  const vl::Rect joined = document->layerAtIndex(1)->bounds();
  EXPECT_NEAR(joined.size.width, 150, 1e-3);
  // A new text layer on top.
  QToolButton* add = visibleWidget<QToolButton>(panel, localized("Add Layer"));
  ASSERT_NE(add, nullptr);
  QTest::mouseClick(add, Qt::LeftButton);
  settle();
  ASSERT_EQ(document->layers().size(), 4u);
  EXPECT_EQ(selection(), (VLIndexSet{3}));
  EXPECT_EQ(document->undoManager().undoActionName(), localized("Add Layer").toStdString());
  // The selected layers go.
  select({0, 2});
  QToolButton* remove = visibleWidget<QToolButton>(panel, localized("Delete Layer"));
  ASSERT_NE(remove, nullptr);
  QTest::mouseClick(remove, Qt::LeftButton);
  settle();
  ASSERT_EQ(document->layers().size(), 2u);
  EXPECT_EQ(document->layerAtIndex(0)->title(), "A");
  EXPECT_EQ(document->undoManager().undoActionName(), localized("Delete Layer").toStdString());
  // The other three combine buttons reach the window's operations too.
  for (const char* name : {"Subtract", "Intersect", "Exclude"}) {
    close();
    open();
    window->switchContentPanel(3);
    QApplication::processEvents();
    panel = main->findChild<VLLayersPanelController*>();
    select({1, 2});
    QToolButton* button = visibleWidget<QToolButton>(panel, localized(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    EXPECT_EQ(document->layers().size(), 3u) << name;
  }
}

// Each key sequence of every action and shortcut that works in the window.
std::multimap<QString, QString> windowShortcuts(QMainWindow& main) {
  std::multimap<QString, QString> bound;
  std::set<QAction*> actions;
  for (QAction* action : main.findChildren<QAction*>()) actions.insert(action);
  for (QAction* action : main.actions()) actions.insert(action);
  for (QAction* action : menuItems(main)) actions.insert(action);
  for (QAction* action : actions) {
    bool inWindow = action->parent() == &main || action->associatedObjects().isEmpty();
    for (QObject* object : action->associatedObjects())
      if (auto* widget = qobject_cast<QWidget*>(object);
          widget && (widget->window() == &main || qobject_cast<QMenu*>(widget)))
        inWindow = true;
    if (!inWindow) continue;
    for (const QKeySequence& keys : action->shortcuts())
      if (!keys.isEmpty()) bound.emplace(keys.toString(), action->text() + " (" + action->objectName() + ")");
  }
  for (QShortcut* shortcut : main.findChildren<QShortcut*>()) {
    auto* owner = qobject_cast<QWidget*>(shortcut->parent());
    if (!owner || owner->window() != &main) continue;
    for (const QKeySequence& keys : shortcut->keys())
      if (!keys.isEmpty()) bound.emplace(keys.toString(), QStringLiteral("shortcut of ") + owner->objectName());
  }
  return bound;
}

TEST_F(WindowReach, NoKeyIsBoundTwiceAndTheArrangeAndNavigationKeysFire) {
  const std::multimap<QString, QString> bound = windowShortcuts(*main);
  ASSERT_GT(bound.size(), 30u);
  for (auto it = bound.begin(); it != bound.end(); ++it) {
    const auto next = std::next(it);
    if (next != bound.end() && next->first == it->first)
      ADD_FAILURE() << it->first.toStdString() << " is bound to " << it->second.toStdString() << " and to "
                    << next->second.toStdString();
  }
  // Bring Forward, Send Backward, next and previous layer, each from its key.
  select({1});
  QTest::keySequence(main, QKeySequence(Qt::CTRL | Qt::Key_BracketRight));
  settle();
  EXPECT_EQ(titles(), (std::vector<std::string>{"Text", "B", "A", "Deep"}));
  EXPECT_EQ(selection(), (VLIndexSet{2}));
  QTest::keySequence(main, QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
  settle();
  EXPECT_EQ(titles(), (std::vector<std::string>{"Text", "A", "B", "Deep"}));
  EXPECT_EQ(selection(), (VLIndexSet{1}));
  QTest::keySequence(main, QKeySequence(Qt::ALT | Qt::Key_BracketRight));
  settle();
  EXPECT_EQ(selection(), (VLIndexSet{2}));
  QTest::keySequence(main, QKeySequence(Qt::ALT | Qt::Key_BracketLeft));
  settle();
  EXPECT_EQ(selection(), (VLIndexSet{1}));
  // Delete from the Edit menu's key; Select All.
  QTest::keySequence(main, QKeySequence(QKeySequence::Delete));
  settle();
  EXPECT_EQ(titles(), (std::vector<std::string>{"Text", "B", "Deep"}));
  QTest::keySequence(main, QKeySequence(QKeySequence::SelectAll));
  settle();
  EXPECT_EQ(selection(), (VLIndexSet{0, 1, 2}));
  // A section by number.
  select({0});
  QTest::keySequence(main, QKeySequence(Qt::CTRL | Qt::Key_3));
  QApplication::processEvents();
  const std::optional<QStringList> shown = window->ui().inspector2DContentView->visibleIdentifiers();
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->front(), QLatin1String(VLInspectorSections::Stroke));
}

// A command reached by a control of the window instead of a menu item: the
// control's accessible name and what must be selected and shown for it.
struct ControlReach {
  const char* action;
  const char* accessibleKey;  // localized; "%1 on" for a section switch
  int layer;                  // index of the layer to select; -1: none needed
  const char* section;        // the section to open, or null
  bool sectionSwitch;
  const char* objectName = nullptr;  // where several views share the name
};

const ControlReach kControls[] = {
    {"addTextObjectButton:", "Add Layer...", -1, nullptr, false},
    {"documentSizeButton:", "Document Size", -1, nullptr, false},
    {"shareServiceButton:", "Share", -1, nullptr, false},
    {"fillMode:", "Fill", 1, VLInspectorSections::Fill, true},
    {"strokeControls:", "Stroke", 1, VLInspectorSections::Stroke, true},
    {"toggleMask:", "Mask", 1, VLInspectorSections::Mask, true},
    {"toggleMask3D:", "Mask", 3, VLInspectorSections::Mask3D, true},
    {"toggleTextureBrowserPanel:", "Texture", 3, VLInspectorSections::Materials, false, "textureImageView"},
    {"toggleEnvTextureBrowserPanel:", "Environment", 3, VLInspectorSections::Materials, false, "envTextureImageView"},
    {"toggleNormalMapBrowserPanel:", "Normal Map...", 3, VLInspectorSections::Materials, false,
     "chooseNormalMapButton"},
};

// Commands the canvas sends itself (double-click, keys, its context menu)
// and the inspectors' own requests; each is reached as the comment says.
const std::set<std::string> kCanvasAndInspectorRequests = {
    "editText:",                     // double-click on a text layer
    "editIcons:",                    // double-click on a shape layer
    "deleteBackward:",               // Backspace on the canvas
    "duplicateLayerFromPopUpMenu:",  // the canvas's context menu
    "allowOutsidePicture:", "locateOutsidePicture:",  // its items for a picture waiting to be allowed
    "selectAllText:",                // the text inspector's Select All
    "saveMaterialTemplate",          // the material section's Save button
    "toggleReflectionMapBrowserPanel:",  // shown for reflective materials only
    "saveSampleEffect:",             // the authoring items of "VLKovashEdition"
    "addGroupSelection:", "clearGroupSelection:", "setLayerTag:",
};

TEST_F(WindowReach, EveryCommandIsReachedFromAMenuItemOrAVisibleControlAndFires) {
  std::set<std::string> inMenus;
  for (QAction* action : menuItems(*main)) inMenus.insert(action->objectName().toStdString());
  std::map<std::string, const ControlReach*> byControl;
  for (const ControlReach& reach : kControls) byControl[reach.action] = &reach;
  for (const auto& [action, command] : VLWindowController::commandTable()) {
    if (inMenus.count(action) || byControl.count(action) || kCanvasAndInspectorRequests.count(action)) continue;
    ADD_FAILURE() << action << " is reached by no menu item and no control";
  }
  // The authoring items reach their commands when the hidden preference adds them.
  std::set<std::string> developer;
  for (const vl::MainMenu::ExtraItem& extra : VLApplicationMenus::developerMenuItems()) developer.insert(extra.title);
  EXPECT_EQ(developer.size(), 5u);

  // Each control is shown where its layer and section are, and fires its command.
  for (const ControlReach& reach : kControls) {
    SCOPED_TRACE(reach.action);
    if (reach.layer >= 0) select({static_cast<size_t>(reach.layer)});
    if (reach.section) window->showInspectorViewWithIdentifier(QString::fromLatin1(reach.section));
    QApplication::processEvents();
    const QString name = reach.sectionSwitch ? QStringLiteral("%1 on").arg(localized(reach.accessibleKey))
                                             : localized(reach.accessibleKey);
    QWidget* control = visibleWidget<QWidget>(main, name);
    if (reach.objectName) {
      control = main->findChild<QWidget*>(QString::fromLatin1(reach.objectName));
      ASSERT_NE(control, nullptr) << reach.objectName;
      EXPECT_EQ(control->accessibleName(), name);
      EXPECT_TRUE(control->isVisible());
    }
    ASSERT_NE(control, nullptr) << name.toStdString();
    // Count the command's runs around its own.
    VLWindowController::Command original = VLWindowController::commandTable().at(reach.action);
    int runs = 0;
    VLWindowController::registerCommand(reach.action, {[&runs, original](VLWindowController& w, int tag) {
                                                         ++runs;
                                                         return original.perform(w, tag);
                                                       },
                                                       original.validate});
    QTest::mouseClick(control, Qt::LeftButton, {}, QRect(QPoint(), control->size()).center());
    QApplication::processEvents();
    VLWindowController::registerCommand(reach.action, original);
    EXPECT_EQ(runs, 1);
    // Pop-ups and sheets the click opened go again.
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top != main && top->isVisible() && (qobject_cast<QMenu*>(top) || top->isWindow()))
        top->hide();
    document->undoManager().undo();
    settle();
  }
}

// What a window command can change: the stored document, the selection, the
// panels, the open section, the zoom, the clipboard, the wireframe mode and
// the windows shown.
struct WindowState {
  std::string stored;
  VLIndexSet selection;
  std::vector<bool> flags;
  int section = -1;
  double scale = 0;
  QStringList clipboard;
  std::vector<QWidget*> shown;
  int tab = -1;
  QWidget* focus = nullptr;
  bool operator==(const WindowState&) const = default;
};

class WindowMenuItems : public WindowReach {
 protected:
  WindowState state() {
    WindowState s;
    std::string error;
    const auto data = vl::PropertyList::write(document->documentDictionaryWithLayers(document->layers(), 691),
                                              vl::PropertyList::Format::XML, &error);
    s.stored = data ? std::string(data->begin(), data->end()) : error;
    s.selection = selection();
    s.flags = {window->isLeftPanelVivisble(), window->isRightPanelVivisble(), window->isWideViewMode(),
               window->inspectorFloatPanelMode(), window->canvas()->isShowBorders(), VL3Renderer3D::isWireframeMode()};
    s.section = static_cast<int>(window->ui().inspector2DContentView->getVisibleIndex());
    s.scale = window->canvas()->currentScale();
    if (const QMimeData* mime = QGuiApplication::clipboard()->mimeData()) s.clipboard = mime->formats();
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top != main && top->isVisible()) s.shown.push_back(top);
    s.tab = window->ui().contentTabView->currentIndex();
    s.focus = QApplication::focusWidget();
    return s;
  }
};

TEST_F(WindowMenuItems, EachItemOfTheWindowsMenusChangesSomethingOrIsDisabledWithAReason) {
  const QString folder = QString::fromStdString(vltest::sandboxRoot()) + "/reach-menus";
  QDir().mkpath(folder);
  VLApplicationMenus::panels().openFile = [](QWidget*, const QString&, const QStringList&) {
    return QString::fromStdString(vltest::fixturePath("window/empty-1x.png"));
  };
  int written = 0;
  VLApplicationMenus::panels().saveFile = [&](QWidget*, const QString&, const QString&, const QString&,
                                              const QString& suffix) {
    return folder + QStringLiteral("/saved-%1.%2").arg(++written).arg(suffix);
  };
  // Paste Style has its own test: it needs a style on the clipboard that differs from the target's.
  const std::set<std::string> ownTest = {VLArrangement::Actions::applyStyle};
  std::vector<std::pair<std::string, int>> commands;
  for (QAction* action : menuItems(*main))
    if (action->property("windowCommand").toBool() && !ownTest.count(action->objectName().toStdString()))
      commands.emplace_back(action->objectName().toStdString(), action->data().toInt());
  ASSERT_GT(commands.size(), 50u);
  // The selections tried: nothing, a 2D text, a shape, two shapes, a 3D text.
  const std::vector<VLIndexSet> selections = {{}, {0}, {1}, {1, 2}, {3}};
  std::map<std::pair<std::string, int>, std::vector<VLIndexSet>> enabledFor;
  for (const VLIndexSet& chosen : selections) {
    select(chosen);
    for (const auto& command : commands) {
      QAction* action = item(command.first.c_str(), command.second);
      ASSERT_NE(action, nullptr) << command.first;
      validate(action);
      if (action->isEnabled())
        enabledFor[command].push_back(chosen);
      else
        EXPECT_FALSE(action->toolTip().isEmpty())
            << command.first << " tag " << command.second << " is disabled without a reason";
    }
  }
  // Each item changes something for one of the selections it is enabled for
  // (Save Style needs the Styles tab on "My Styles"; it has its own test).
  for (const auto& command : commands) {
    const auto& [name, tag] = command;
    SCOPED_TRACE(name + " tag " + std::to_string(tag));
    if (name == VLArrangement::Actions::saveStyle) continue;
    const auto found = enabledFor.find(command);
    if (found == enabledFor.end()) {
      ADD_FAILURE() << "never enabled";
      continue;
    }
    bool changed = false;
    for (const VLIndexSet& chosen : found->second) {
      close();
      open();
      written = 0;
      select(chosen);
      window->zoomToValue(0.5);
      QGuiApplication::clipboard()->clear();
      QApplication::processEvents();
      QAction* action = item(name.c_str(), tag);
      validate(action);
      // A tab is chosen from another one.
      if (name == VLArrangement::Actions::switchContentPanel) window->switchContentPanel((tag + 1) % 4);
      const WindowState before = state();
      action->trigger();
      settle();
      const bool wroteFile =
          written > 0 &&
          !QDir(folder).entryList({QStringLiteral("saved-*")}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty();
      if (!(state() == before) || wroteFile) {
        changed = true;
        break;
      }
    }
    EXPECT_TRUE(changed) << "changed nothing for any selection it is enabled for";
    for (const QString& file : QDir(folder).entryList(QDir::Files)) QFile::remove(folder + "/" + file);
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
  }
}

TEST_F(WindowReach, PasteStyleCarriesTheMaterialOfOne3DLayerToAnother) {
  auto second = textLayer("Other", {300, 100, 200, 80}, true);
  document->addLayer(second);
  document->validateLayers();
  const std::shared_ptr<VL3Layer> source = document->layerAtIndex(3);
  ASSERT_TRUE(source->styleUnit3D() && second->styleUnit3D());
  source->styleUnit3D()->materialUnit()->setMaterialTemplate("Simple/Simple_02");
  const vl::Value material = source->styleUnit3D()->materialUnit()->serialize();
  ASSERT_NE(second->styleUnit3D()->materialUnit()->serialize(), material);
  select({3});
  QAction* copyStyle = item(VLArrangement::Actions::copyStyle);
  QAction* pasteStyle = item(VLArrangement::Actions::applyStyle);
  ASSERT_TRUE(copyStyle && pasteStyle);
  copyStyle->trigger();
  settle();
  select({4});
  validate(pasteStyle);
  ASSERT_TRUE(pasteStyle->isEnabled());
  pasteStyle->trigger();
  settle();
  EXPECT_EQ(second->styleUnit3D()->materialUnit()->serialize(), material);
  document->undoManager().undo();
  settle();
  EXPECT_NE(second->styleUnit3D()->materialUnit()->serialize(), material);
  // A 2D style does not go onto a 3D layer: the item says why it is off.
  select({1});
  copyStyle->trigger();
  select({4});
  validate(pasteStyle);
  EXPECT_FALSE(pasteStyle->isEnabled());
  EXPECT_FALSE(pasteStyle->toolTip().isEmpty());
}

TEST_F(WindowReach, TheHelpMenuOpensTheHelpPageTheWelcomeWindowAndTheFeedbackMail) {
  QAction* help = item("showHelp:");
  ASSERT_NE(help, nullptr);
  ASSERT_TRUE(help->isEnabled());
  help->trigger();
  ASSERT_EQ(opened.size(), 1u);
  ASSERT_TRUE(opened[0].isLocalFile());
  EXPECT_EQ(QFileInfo(opened[0].toLocalFile()).fileName(), "index.html");
  EXPECT_TRUE(QFileInfo::exists(opened[0].toLocalFile()));
  QAction* mail = item("sendFeedBack:");
  ASSERT_TRUE(mail && mail->isEnabled());
  mail->trigger();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1].scheme(), "mailto");
  EXPECT_EQ(opened[1].path().toStdString(), VLEnvironment::kSupportAddress);
  // The bundle names no support page: the item is off and says why.
  QAction* home = item("gotoHomePage:");
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(home->isEnabled(), !VLEnvironment::homePageURL().empty());
  if (!home->isEnabled()) {
    EXPECT_FALSE(home->toolTip().isEmpty());
  }
  // The welcome window, on its start page and on the samples, whenever asked.
  VLAssistantController& assistant = VLAssistantController::sharedAssistantController();
  for (const auto& [name, kind] : {std::pair{"assistant:", 0}, std::pair{"sampleBrowser:", 1}}) {
    QAction* welcome = item(name);
    ASSERT_TRUE(welcome && welcome->isEnabled()) << name;
    welcome->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(assistant.isVisible()) << name;
    EXPECT_EQ(assistant.kind(), kind) << name;
  }
}

TEST_F(WindowReach, TheShareButtonOffersTheClipboardExportMailAndTheFileManager) {
  QWidget* share = visibleWidget<QWidget>(main, localized("Share"));
  ASSERT_NE(share, nullptr);
  QTest::mouseClick(share, Qt::LeftButton);
  QApplication::processEvents();
  QMenu* menu = window->shareMenu();
  ASSERT_TRUE(menu->isVisible());
  std::map<QString, QAction*> items;
  for (QAction* action : menu->actions()) items[action->objectName()] = action;
  ASSERT_EQ(items.size(), 4u);
  // The page (all its layers) to the clipboard, also with one layer selected.
  select({1});
  QGuiApplication::clipboard()->clear();
  items.at("copyDocument:")->trigger();
  const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(copied, nullptr);
  EXPECT_TRUE(copied->hasFormat(VLViewPasteboard::mimeType(VLViewPasteboard::VelloraPboardType)));
  // Export reaches the export panel.
  int exported = 0;
  VLWindowController::exportHook = [&](VLWindowController&) { ++exported; };
  items.at("saveDocumentTo:")->trigger();
  VLWindowController::exportHook = nullptr;
  EXPECT_EQ(exported, 1);
  // An unsaved document has no folder to show; a saved one shows its folder.
  Q_EMIT menu->aboutToShow();
  QAction* reveal = items.at("showInFileManager:");
  EXPECT_FALSE(reveal->isEnabled());
  EXPECT_FALSE(reveal->toolTip().isEmpty());
  const QString path = QString::fromStdString(vltest::sandboxRoot()) + "/reach-share/Shared.vel3";
  QDir().mkpath(QFileInfo(path).path());
  std::string error;
  ASSERT_TRUE(document->writeToPath(path.toStdString(), "com.quenmark.vellora3document", &error)) << error;
  document->setFilePath(path.toStdString());
  Q_EMIT menu->aboutToShow();
  ASSERT_TRUE(reveal->isEnabled());
  reveal->trigger();
  ASSERT_FALSE(opened.empty());
  EXPECT_EQ(QFileInfo(opened.back().toLocalFile()).canonicalFilePath(), QFileInfo(QFileInfo(path).path()).canonicalFilePath());
  // Mail needs the desktop's mail program; without it the item says so.
  QAction* mail = items.at("shareByMail:");
  if (!mail->isEnabled()) {
    EXPECT_FALSE(mail->toolTip().isEmpty());
  }
  menu->hide();
}

}  // namespace
