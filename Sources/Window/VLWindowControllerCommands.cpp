// The document window's command table, its sheet outcomes and its Arrange menu.
#include <QAction>
#include <QCursor>
#include <QFileDialog>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include "Canvas/ShapeEditor/VLEditIconsController.h"
#include "Canvas/VLView.h"
#include "Core3/VL3DataSource.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "VLNotifications.h"
#include "VelloraImageAdditions.h"
#include "Window/VLArrangement.h"
#include "Window/VLArrangementCommands.h"
#include "Window/VLDocumentSetupController.h"
#include "Window/VLOutsidePictureCommands.h"
#include "Window/VLStyleInspectorStroke.h"
#include "Window/VLTransformController.h"
#include "Window/VLWindowController.h"


namespace {

using A = VLArrangement::Actions;

constexpr int kSheetOK = 1;

VLArrangementCommands::Target targetOf(VLWindowController& window) {
  return {window.document(), window.selectedLayersController(), window.canvas(),
          [&window](const vl::AttributedString& text, const std::shared_ptr<VL3Layer>& layer) {
            window.setText(text, layer);
          }};
}

QString localized(const char* key) { return QString::fromStdString(vl::Bundle::mainBundle().localizedString(key)); }

VLWindowController::MenuItemState validation(const VLWindowController& window, const std::string& action, int tag) {
  return window.validateCommand(action, tag);
}

constexpr const char* kDocumentSetupName = "DocumentSetup";

void openDocumentSetup(VLWindowController& window) {
  VL3Document* document = window.document();
  QMainWindow* main = window.mainWindow();
  if (!document || !main) return;
  auto* sheet = main->findChild<VLDocumentSetupController*>(QString::fromLatin1(kDocumentSetupName));
  if (!sheet) {
    sheet = new VLDocumentSetupController(document, main);
    sheet->setObjectName(QString::fromLatin1(kDocumentSetupName));
  }
  sheet->showSheetForDocument(document, main, [&window](const VLDocumentSetupResult& result) {
    window.documentSetupSheetDidEnd(result.accepted ? kSheetOK : 0, result.size, result.units, result.resampleLayers);
  });
}

// The shape editor for the first selected layer; it applies its outcome.
void openShapeEditor(VLWindowController& window) {
  VLView* view = window.canvas();
  const std::shared_ptr<VL3Layer> layer = view ? view->selectedLayer() : nullptr;
  if (layer) VLEditIconsController::runForLayer(window.mainWindow(), window.document(), layer);
}

// The add-layer menu of the tool strip, at the pointer.
void popUpAddLayerMenu(VLWindowController& window) {
  auto* menu = new QMenu(window.mainWindow());
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setObjectName(QStringLiteral("AddLayer"));
  const std::pair<const char*, const char*> items[] = {
      {"Text Layer", A::add2DLayer}, {"3D Text Layer", A::add3DLayer}, {"Background Layer", A::addBackgroundLayer}};
  for (const auto& [title, action] : items) {
    QAction* item = menu->addAction(localized(title));
    item->setObjectName(QString::fromLatin1(action));
    const std::string name = action;
    QObject::connect(item, &QAction::triggered, menu, [&window, name] { window.performAction(name, 0); });
  }
  menu->popup(QCursor::pos());
}

// One item of the Arrange menu: title key, action, tag, shortcut.
struct MenuEntry {
  const char* title;
  const char* action;
  int tag;
  QKeySequence keys;
};

std::vector<MenuEntry> arrangeEntries() {
  return {
      {"Add Layer", A::add2DLayer, 0, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)},
      {"Duplicate", A::duplicate, 0, QKeySequence(Qt::CTRL | Qt::Key_D)},
      {"Delete Layer", A::deleteLayers, 0, {}},
      {nullptr, nullptr, 0, {}},
      {"Bring Forward", A::bringToFront, 1, QKeySequence(Qt::CTRL | Qt::Key_BracketRight)},
      {"Bring to Front", A::bringToFront, 0, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketRight)},
      {"Send Backward", A::sendToBack, 1, QKeySequence(Qt::CTRL | Qt::Key_BracketLeft)},
      {"Send to Back", A::sendToBack, 0, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketLeft)},
      {nullptr, nullptr, 0, {}},
      {"Center Horizontally", A::moveToCenter, 0, {}},
      {"Center Vertically", A::moveToCenter, 1, {}},
      {"Stretch to Page", A::stretchToDoc, 0, {}},
      {"Fit to Page", A::fitToDoc, 0, {}},
      {"Flip Horizontally", A::flipButton, 0, {}},
      {"Flip Vertically", A::flipButton, 1, {}},
      {"Warp...", VLTransformController::toggleTransformPanelAction, 0, {}},  // the transform presets pop-over
      {nullptr, nullptr, 0, {}},
      {"Union", A::combineLayersAction, VLArrangement::CombineUnion, {}},
      {"Subtract", A::combineLayersAction, VLArrangement::CombineDifference, {}},
      {"Intersect", A::combineLayersAction, VLArrangement::CombineIntersection, {}},
      {"Exclude", A::combineLayersAction, VLArrangement::CombineExclusiveOr, {}},
      {"Split into Letters", A::splitIntoLetters, 0, {}},
      {nullptr, nullptr, 0, {}},
      {"Copy Style", A::copyStyle, 0, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C)},
      {"Paste Style", A::applyStyle, 0, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_V)},
      {"Convert 3D", A::convertLayer2D3D, 0, {}},
      {"Show Object Handles", A::showBorders, 0, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H)},
      {"Document Size...", A::documentSetup, 0, {}},
  };
}

}  // namespace

void VLWindowController::registerWindowCommands(CommandTable& table) {
  auto validate = [](const std::string& action) {
    return [action](const VLWindowController& w, int tag) { return validation(w, action, tag); };
  };
  for (const std::string& action : VLArrangementCommands::actions()) {
    table[action] = {[action](VLWindowController& w, int tag) {
                       return VLArrangementCommands::perform(targetOf(w), action, tag);
                     },
                     validate(action)};
  }
  auto command = [&](const char* action, std::function<void(VLWindowController&, int)> run) {
    table[action] = {[run](VLWindowController& w, int tag) {
                       run(w, tag);
                       return true;
                     },
                     validate(action)};
  };
  VLOutsidePictureCommands::registerCommands(table);
  command(A::copy, [](VLWindowController& w, int) { w.copy(); });
  command(A::paste, [](VLWindowController& w, int) { w.paste(); });
  command(A::copyStyle, [](VLWindowController& w, int) { w.copyStyle(); });
  command(A::applyStyle, [](VLWindowController& w, int) { w.applyStyle(); });
  command(A::editSelectedLayer, [](VLWindowController& w, int) { w.editSelectedLayer(); });
  command(A::editIcons, [](VLWindowController& w, int) { openShapeEditor(w); });
  command(A::editText, [](VLWindowController& w, int) { w.editText(); });
  command(A::documentSetup, [](VLWindowController& w, int) { openDocumentSetup(w); });
  command(A::documentSizeButton, [](VLWindowController& w, int) { openDocumentSetup(w); });
  command(A::addTextObjectButton, [](VLWindowController& w, int) { popUpAddLayerMenu(w); });
  command(A::addLayerWithImage, [](VLWindowController& w, int) {
    QStringList patterns;
    for (const std::string& type : VelloraImageAdditions::imageFileTypesEx())
      patterns << QStringLiteral("*.") + QString::fromStdString(type);
    const QString path = QFileDialog::getOpenFileName(w.mainWindow(), localized("Add Image"), QString(),
                                                      localized("Images") + " (" + patterns.join(' ') + ")");
    if (!path.isEmpty()) VLArrangementCommands::addLayerWithImage(targetOf(w), path.toStdString());
  });
  command(A::saveTemplate3D, [](VLWindowController& w, int) {
    VL3Document* d = w.document();
    if (!d || d->layers().empty()) return;
    const QString path = QFileDialog::getSaveFileName(w.mainWindow(), QStringLiteral("Save 3D style"), QString(),
                                                      QStringLiteral("*.vlstyle"), nullptr,
                                                      QFileDialog::DontUseNativeDialog);
    if (!path.isEmpty()) VLArrangementCommands::saveTemplate3D(targetOf(w), path.toStdString());
  });
  // The window's panels and zoom.
  command(A::toggleContentPanel, [](VLWindowController& w, int) { w.toggleContentPanel(); });
  command(A::switchContentPanel, [](VLWindowController& w, int tag) { w.switchContentPanel(tag); });
  command(A::toggleInspectorPanel, [](VLWindowController& w, int) { w.toggleInspectorPanel(); });
  command(A::toggleInspectorHUDPanel, [](VLWindowController& w, int) { w.toggleInspectorHUDPanel(); });
  command(A::inspectorComboViewIndexMenuItem, [](VLWindowController& w, int tag) { w.inspectorComboViewIndexMenuItem(tag); });
  command(A::zoomIn, [](VLWindowController& w, int) { w.zoomIn(); });
  command(A::zoomOut, [](VLWindowController& w, int) { w.zoomOut(); });
  command(A::zoomToFit, [](VLWindowController& w, int) { w.zoomToFit(); });
  command(A::actualSize, [](VLWindowController& w, int) { w.actualSize(); });
  // The transform presets pop-over and the STROKE section's switch.
  VLTransformController::registerCommands(table);
  registerStrokeCommands(table);
}

void VLWindowController::documentSetupSheetDidEnd(int returnCode, vl::Size proposedSize, int32_t units,
                                                  bool resampleLayers) {
  if (returnCode != kSheetOK) return;
  VLArrangementCommands::applyDocumentSize(targetOf(*this), proposedSize, units, resampleLayers);
}

void VLWindowController::installWindowCommands() {
  QMainWindow* window = mainWindow();
  QMenuBar* bar = window->menuBar();
  auto* menu = new QMenu(localized("Arrange"), bar);
  menu->setObjectName(QStringLiteral("Arrange"));
  for (const MenuEntry& entry : arrangeEntries()) {
    if (!entry.action) {
      menu->addSeparator();
      continue;
    }
    QAction* item = menu->addAction(localized(entry.title));
    item->setObjectName(QString::fromLatin1(entry.action));
    item->setData(entry.tag);
    if (!entry.keys.isEmpty()) {
      item->setShortcut(entry.keys);
      item->setShortcutContext(Qt::WindowShortcut);
      window->addAction(item);
    }
    const std::string action = entry.action;
    const int tag = entry.tag;
    QObject::connect(item, &QAction::triggered, menu, [this, action, tag] { performAction(action, tag); });
  }
  // Validated while the menu is open; closed, every item stays enabled so
  // that its shortcut works for the selection of the moment (the commands
  // themselves do nothing where their item would be disabled).
  auto validateItems = [this, menu] {
    for (QAction* item : menu->actions()) {
      if (item->isSeparator()) continue;
      const MenuItemState state = validateAction(item->objectName().toStdString(), item->data().toInt());
      item->setEnabled(state.enabled);
      if (!state.title.isEmpty()) item->setText(state.title);
    }
  };
  QObject::connect(menu, &QMenu::aboutToShow, menu, validateItems);
  QObject::connect(menu, &QMenu::aboutToHide, menu, [menu] {
    for (QAction* item : menu->actions()) item->setEnabled(true);
  });
  // The observation lives as long as the menu.
  auto drops = std::make_shared<vl::NotificationObservation>(vl::NotificationCenter::defaultCenter().addObserver(
      VLReplaceContentDataNotification, window, [this](const vl::Notification& notification) {
        VLArrangementCommands::replaceContentData(targetOf(*this), notification.userInfo);
      }));
  QObject::connect(menu, &QObject::destroyed, [drops] {});
  QAction* before = nullptr;
  for (QAction* top : bar->actions())
    if (top->text() == localized("Help")) before = top;
  bar->insertMenu(before, menu);
}
