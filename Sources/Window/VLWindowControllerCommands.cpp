// The document window's command table, its sheet outcomes and its Arrange menu.
#include <QAction>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <map>

#include "Canvas/ShapeEditor/VLEditIconsController.h"
#include "ArchiveKeys.h"
#include "Browsers/VLTemplatesController.h"
#include "Canvas/VLView.h"
#include "Canvas/VLViewPasteboard.h"
#include "Controls/VLComboView.h"
#include "Controls/VLSharpButton.h"
#include "Core3/VL3StrokeUnit.h"
#include "Core3/VL3ShadowUnit.h"
#include "Core3/VL3GlowUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Ogre/VL3Renderer3D.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Text/AttributedString.h"
#include "VLEnvironment.h"
#include "VLPreferencesController.h"
#include "VLWorkspace.h"
#include "Window/VLApplicationMenus.h"
#include "Window/VLContentSourceController.h"
#include "Window/VLInspectorSections.h"
#include "Window/VLTextSourceController.h"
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

// The sheet's callback turns an accepted result into this code and anything else into 0;
// documentSetupSheetDidEnd ignores every code but this one.
constexpr int kSheetOK = 1;

// Bundles what the arrangement commands work on. It is built anew for each call so that the
// document and canvas are the current ones. The text callback holds the window by reference, so a
// target must not outlive its window.
VLArrangementCommands::Target targetOf(VLWindowController& window) {
  return {window.document(), window.selectedLayersController(), window.canvas(),
          [&window](const vl::AttributedString& text, const std::shared_ptr<VL3Layer>& layer) {
            window.setText(text, layer);
          }};
}

// The English wording is itself the lookup key, so rewording a title or reason also changes which
// translation is looked up.
QString localized(const char* key) { return QString::fromStdString(vl::Bundle::mainBundle().localizedString(key)); }

VLWindowController::MenuItemState validation(const VLWindowController& window, const std::string& action, int tag) {
  return window.validateCommand(action, tag);
}

// The sheet is both named and found again by this string.
constexpr const char* kDocumentSetupName = "DocumentSetup";

void openDocumentSetup(VLWindowController& window) {
  VL3Document* document = window.document();
  QMainWindow* main = window.mainWindow();
  if (!document || !main) return;
  // One sheet serves the window: it is found as a named child of the main window, and made only
  // when the search fails. The main window is its parent and so owns it.
  auto* sheet = main->findChild<VLDocumentSetupController*>(QString::fromLatin1(kDocumentSetupName));
  if (!sheet) {
    sheet = new VLDocumentSetupController(document, main);
    sheet->setObjectName(QString::fromLatin1(kDocumentSetupName));
  }
  // The document is handed over at each opening, because the constructor saw only the one present
  // when the sheet was first made. The callback keeps a reference to the window and may run after
  // this function has returned.
  sheet->showSheetForDocument(document, main, [&window](const VLDocumentSetupResult& result) {
    window.documentSetupSheetDidEnd(result.accepted ? kSheetOK : 0, result.size, result.units, result.resampleLayers);
  });
}

// The shape editor for the first selected layer; it applies its outcome.
void openShapeEditor(VLWindowController& window) {
  VLView* view = window.canvas();
  const std::shared_ptr<VL3Layer> layer = view ? view->selectedLayer() : nullptr;
  // Without a canvas or a selected layer the command does nothing.
  if (layer) VLEditIconsController::runForLayer(window.mainWindow(), window.document(), layer);
}

// The add-layer menu of the tool strip, at the pointer.
void popUpAddLayerMenu(VLWindowController& window) {
  // A new menu is made at each call and deletes itself on closing. It has to be on the heap
  // because popup() returns while the menu is still open.
  auto* menu = new QMenu(window.mainWindow());
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setObjectName(QStringLiteral("AddLayer"));
  const std::pair<const char*, const char*> items[] = {
      {"Text Layer", A::add2DLayer}, {"3D Text Layer", A::add3DLayer}, {"Background Layer", A::addBackgroundLayer}};
  for (const auto& [title, action] : items) {
    QAction* item = menu->addAction(localized(title));
    item->setObjectName(QString::fromLatin1(action));
    const std::string name = action;
    // The choice takes the same path as a menu bar item, through performAction with tag 0. The
    // name is captured by value because the lambda runs after the loop variables are gone.
    QObject::connect(item, &QAction::triggered, menu, [&window, name] { window.performAction(name, 0); });
  }
  menu->popup(QCursor::pos());
}

// One item of the window's menus: the menu ("Edit", "View", "Arrange",
// "Text"; "View/Inspector Section" a submenu of View), title key, action,
// tag, shortcut. A validated title of a panel item ("Hide", "Show") goes
// before the item's own title.
struct MenuEntry {
  // A path of menu names separated by slashes; installWindowCommands makes the menus that do not
  // exist yet.
  const char* menu;
  const char* title;
  // Null makes the entry a separator, and its title, tag and keys are then not read.
  const char* action;
  // Tells apart items that share an action: bringToFront with 1 is "Bring Forward", with 0 "Bring
  // to Front".
  int tag;
  // Empty means the item has no shortcut.
  QKeySequence keys;
  bool titlePrefix = false;
};

// These names serve three purposes: the path in the menu map, the object name of the menu and the
// key of its localized title. They must match the object names of menus already in the bar, or a
// second menu is made.
constexpr const char* kEdit = "Edit";
constexpr const char* kView = "View";
constexpr const char* kViewTabs = "View/Content Panel Tab";
constexpr const char* kViewSections = "View/Inspector Section";
constexpr const char* kArrange = "Arrange";
constexpr const char* kText = "Text";

QKeySequence keys(int combination) { return QKeySequence(combination); }

// The order of the entries is the order on screen: items are appended as they come, and a new menu
// is made when its first entry is reached.
std::vector<MenuEntry> menuEntries() {
  // Held as ints so that joining them with a key by | gives the plain int that keys() takes.
  const int ctrl = Qt::CTRL, shift = Qt::SHIFT, alt = Qt::ALT;
  std::vector<MenuEntry> entries = {
      {kEdit, nullptr, nullptr, 0, {}},
      {kEdit, "Delete", A::deleteLayers, 0, QKeySequence(QKeySequence::Delete)},
      {kEdit, "Select All", A::selectAll, 0, QKeySequence(QKeySequence::SelectAll)},

      {kView, "Zoom In", A::zoomIn, 0, QKeySequence(QKeySequence::ZoomIn)},
      {kView, "Zoom Out", A::zoomOut, 0, QKeySequence(QKeySequence::ZoomOut)},
      {kView, "Actual Size", A::actualSize, 0, keys(ctrl | Qt::Key_0)},
      {kView, "Zoom to Fit", A::zoomToFit, 0, keys(ctrl | Qt::Key_9)},
      {kView, nullptr, nullptr, 0, {}},
      {kView, "Content Panel", A::toggleContentPanel, 0, keys(ctrl | alt | Qt::Key_L), true},
      {kView, "Inspector", A::toggleInspectorPanel, 0, keys(ctrl | alt | Qt::Key_I), true},
      {kView, "Float Panel", A::toggleInspectorHUDPanel, 0, keys(ctrl | shift | alt | Qt::Key_I)},
      {kView, "Wide View", A::toggleWideViewMode, 0, keys(ctrl | alt | Qt::Key_W)},
      {kViewTabs, "Templates", A::switchContentPanel, 0, keys(ctrl | alt | Qt::Key_1)},
      {kViewTabs, "Images", A::switchContentPanel, 1, keys(ctrl | alt | Qt::Key_2)},
      {kViewTabs, "Shapes", A::switchContentPanel, 2, keys(ctrl | alt | Qt::Key_3)},
      {kViewTabs, "Layers", A::switchContentPanel, 3, keys(ctrl | alt | Qt::Key_4)},
  };
  // One item per section position; each takes the title of the section it
  // stands for when the menu opens.
  const int sections = VLEnvironment::useKovashEdition() ? 7 : 6;
  // The tag counts from 0 and the digit from 1: i = 0 gives Ctrl+1 and i = 6 gives Ctrl+7. Ctrl+9
  // and Ctrl+0 already belong to the zoom items, so at most eight sections fit without a clash.
  for (int i = 0; i < sections; ++i)
    entries.push_back({kViewSections, "Text", A::inspectorComboViewIndexMenuItem, i, keys(ctrl | (Qt::Key_1 + i))});
  // Kept apart from the first list so that the section items, whose number varies, come between
  // the two.
  const std::vector<MenuEntry> rest = {
      {kView, nullptr, nullptr, 0, {}},
      {kView, "Select Next Layer", A::selectNextLayer, 0, keys(alt | Qt::Key_BracketRight)},
      {kView, "Select Previous Layer", A::selectPreviousLayer, 0, keys(alt | Qt::Key_BracketLeft)},
      {kView, nullptr, nullptr, 0, {}},
      {kView, "Show Object Handles", A::showBorders, 0, keys(ctrl | shift | Qt::Key_H)},
      {kView, "3D Wireframe", A::toggleWireframeMode, 0, keys(ctrl | alt | Qt::Key_F)},

      {kArrange, "Add Layer", A::add2DLayer, 0, keys(ctrl | shift | Qt::Key_N)},
      {kArrange, "Add 3D Text Layer", A::add3DLayer, 0, {}},
      {kArrange, "Add Background Layer", A::addBackgroundLayer, 0, {}},
      {kArrange, "Add Image...", A::addLayerWithImage, 0, keys(ctrl | shift | Qt::Key_I)},
      {kArrange, "Duplicate", A::duplicate, 0, keys(ctrl | Qt::Key_D)},
      {kArrange, "Delete Layer", A::removeLayerFromMenu, 0, {}},
      {kArrange, nullptr, nullptr, 0, {}},
      {kArrange, "Bring Forward", A::bringToFront, 1, keys(ctrl | Qt::Key_BracketRight)},
      {kArrange, "Bring to Front", A::bringToFront, 0, keys(ctrl | shift | Qt::Key_BracketRight)},
      {kArrange, "Send Backward", A::sendToBack, 1, keys(ctrl | Qt::Key_BracketLeft)},
      {kArrange, "Send to Back", A::sendToBack, 0, keys(ctrl | shift | Qt::Key_BracketLeft)},
      {kArrange, nullptr, nullptr, 0, {}},
      {kArrange, "Center Horizontally", A::moveToCenter, 0, {}},
      {kArrange, "Center Vertically", A::moveToCenter, 1, {}},
      {kArrange, "Stretch to Page", A::stretchToDoc, 0, {}},
      {kArrange, "Fit to Page", A::fitToDoc, 0, {}},
      {kArrange, "Flip Horizontally", A::flipButton, 0, {}},
      {kArrange, "Flip Vertically", A::flipButton, 1, {}},
      {kArrange, "Warp...", VLTransformController::toggleTransformPanelAction, 0, {}},  // the transform presets pop-over
      {kArrange, nullptr, nullptr, 0, {}},
      {kArrange, "Union", A::combineLayersAction, VLArrangement::CombineUnion, {}},
      {kArrange, "Subtract", A::combineLayersAction, VLArrangement::CombineDifference, {}},
      {kArrange, "Intersect", A::combineLayersAction, VLArrangement::CombineIntersection, {}},
      {kArrange, "Exclude", A::combineLayersAction, VLArrangement::CombineExclusiveOr, {}},
      {kArrange, "Split into Letters", A::splitIntoLetters, 0, {}},
      {kArrange, nullptr, nullptr, 0, {}},
      {kArrange, "Copy Style", A::copyStyle, 0, keys(ctrl | alt | Qt::Key_C)},
      {kArrange, "Paste Style", A::applyStyle, 0, keys(ctrl | alt | Qt::Key_V)},
      {kArrange, "Convert 3D", A::convertLayer2D3D, 0, {}},
      {kArrange, "Document Size...", A::documentSetup, 0, {}},
      {kArrange, nullptr, nullptr, 0, {}},
      {kArrange, "Save 3D Style...", A::saveTemplate3D, 0, {}},
      {kArrange, "Save Style to My Styles...", A::saveStyle, 0, {}},

      {kText, "Edit Layer", A::editSelectedLayer, 0, {}},
      {kText, nullptr, nullptr, 0, {}},
      {kText, "Align Left", A::alignText, 0, {}},
      {kText, "Center", A::alignText, 1, {}},
      {kText, "Align Right", A::alignText, 2, {}},
  };
  entries.insert(entries.end(), rest.begin(), rest.end());
  return entries;
}

// Builds the state for a plain condition. The empty title leaves the item's text alone, the
// missing check state makes it an ordinary item, and the reason is filled in only when the item is
// disabled.
VLWindowController::MenuItemState enabledUnless(bool disabled, const char* reason) {
  return {!disabled, QString(), std::nullopt, disabled ? localized(reason) : QString()};
}

// The Styles tab, when it shows the user's "My Styles".
VLTemplatesController* myStyles(const VLWindowController& w) {
  // Null when the content browser or its templates are missing, or when another category is shown.
  // The Save Style command and its validator both ask here, so they agree on when a style can be
  // saved.
  VLContentSourceController* content = w.contentSourceController();
  VLTemplatesController* templates = content ? content->templatesController() : nullptr;
  return templates && templates->customStyles() ? templates : nullptr;
}

// The accordion's expanded section.
QString expandedSection(const VLWindowController& w) {
  // Tested first because ui() loads the window, and asking for a menu item's state must not do
  // that.
  if (!w.isWindowLoaded()) return {};
  // The cast is needed because ui() is not const; with the window already loaded, the call only
  // reads the outlets.
  const VLComboView* accordion = const_cast<VLWindowController&>(w).ui().inspector2DContentView;
  const std::optional<QStringList> shown = accordion ? accordion->visibleIdentifiers() : std::nullopt;
  // The first visible identifier counts as the expanded section; an empty string stands for none.
  return shown && !shown->isEmpty() ? shown->front() : QString();
}

// The serialized 2D unit the expanded section shows, for a sample effect:
// the fill, the stroke, or in EFFECTS the shadow when it is on, else the glow.
vl::Value sampleEffectUnit(const VLWindowController& w) {
  VLView* view = w.canvas();
  const std::shared_ptr<VL3Layer> layer = view ? view->selectedLayer() : nullptr;
  // A 3D layer yields no style here, so sample effects come from 2D layers only.
  const std::shared_ptr<VL3StyleUnit2D> style = layer && !layer->is3D() ? layer->styleUnit2D() : nullptr;
  // Callers recognise the empty value by isDictionary(): the validator disables the item and the
  // command returns.
  if (!style) return {};
  const QString section = expandedSection(w);
  if (section == QLatin1String(VLInspectorSections::Fill)) return style->sampleEffectDictionary();
  if (section == QLatin1String(VLInspectorSections::Stroke) && style->strokeUnit()) return style->strokeUnit()->serialize();
  if (section == QLatin1String(VLInspectorSections::Effects)) {
    // The shadow is asked first, so a layer with both shadow and glow on gives its shadow.
    if (style->isShadow() && style->shadowUnit()) return style->shadowUnit()->serialize();
    if (style->isGlow() && style->glowUnit()) return style->glowUnit()->serialize();
  }
  return {};
}

QString desktopFolder() { return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation); }

// Enables, titles and checks the window's items of one menu.
void validateMenuItems(const VLWindowController& window, QMenu& menu) {
  for (QAction* item : menu.actions()) {
    // Only items marked by installWindowCommands are touched; separators, submenus and items put
    // in the menu by others lack the property.
    if (!item->property("windowCommand").toBool()) continue;
    // The object name carries the action and the data its tag, as installWindowCommands stored
    // them.
    const VLWindowController::MenuItemState state =
        window.validateAction(item->objectName().toStdString(), item->data().toInt());
    item->setEnabled(state.enabled);
    item->setToolTip(state.enabled ? QString() : state.reason);
    item->setStatusTip(item->toolTip());
    // An empty title keeps the present text. A prefixed item is put together from its base title,
    // as in "Hide" and "Inspector" giving "Hide Inspector"; starting from the current text would
    // pile up prefixes at each opening.
    if (!state.title.isEmpty())
      item->setText(item->property("titlePrefix").toBool() ? state.title + ' ' + item->property("baseTitle").toString()
                                                           : state.title);
    // Checkable comes first because a check state shows only on a checkable item. An action
    // without a check state turns back into an ordinary item.
    item->setCheckable(state.checked.has_value());
    if (state.checked) item->setChecked(*state.checked);
  }
  // A QMenu shows no tool tips by default, so without this the reasons of disabled items would
  // stay hidden.
  menu.setToolTipsVisible(true);
}

// The desktop's mail program with attachments: xdg-email, when installed.
QString mailProgram() { return QStandardPaths::findExecutable(QStringLiteral("xdg-email")); }

// Writes the page's picture to a file of its own in the temporary folder and
// hands it to the desktop's mail program as an attachment.
void mailPagePicture(VLWindowController& w) {
  VL3Document* d = w.document();
  const QString program = mailProgram();
  if (!d || program.isEmpty()) return;
  const std::shared_ptr<vl::BitmapImageRep> bitmap =
      d->bitmapDocumentDataWithResolution(static_cast<double>(VLPreferencesController::pasteboardResolution()));
  // A missing bitmap becomes empty data, so the one test below covers both a failed rendering and
  // a failed PNG encoding.
  const vl::Data png = bitmap ? bitmap->PNGRepresentation() : vl::Data();
  if (png.empty()) {
    VLLog("The page picture to mail could not be made");
    return;
  }
  // A folder with a fresh UUID for each mail lets the picture carry the document's plain name
  // without overwriting an earlier one. The file has to outlive this function, since the mail
  // program runs detached and reads it in its own time.
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QStringLiteral("/Vellora 3 ") +
                         QString::fromStdString(vl::makeUUIDString());
  // Only the last extension is dropped: "Poster.v2.abc" becomes "Poster.v2". The name serves as
  // both file name and mail subject.
  QString name = QFileInfo(QString::fromStdString(d->displayName())).completeBaseName();
  name.replace(QLatin1Char('/'), QLatin1Char('_'));
  // An empty name, or one with a leading dot that would make the file hidden, is replaced.
  if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) name = QStringLiteral("Vellora");
  const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
  // QSaveFile writes to a temporary file and puts it in place at commit(), so the mail program is
  // never given a half-written picture.
  QSaveFile file(path);
  // The order matters: the folder must exist before the file can be opened in it, and commit() is
  // reached only after a full write. A short write counts as a failure.
  if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) ||
      file.write(reinterpret_cast<const char*>(png.data()), static_cast<qint64>(png.size())) !=
          static_cast<qint64>(png.size()) ||
      !file.commit()) {
    VLLog("The page picture to mail could not be written to %s", path.toUtf8().constData());
    return;
  }
  // Arguments go to the program as they are: no shell reads them.
  if (!QProcess::startDetached(program, {QStringLiteral("--attach"), path, QStringLiteral("--subject"), name}))
    VLLog("The desktop's mail program could not be started");
}

}  // namespace

// Fills the table in layers. Assigning an action a second time replaces its whole entry, so a
// validator of its own must be set after the command() call for the same action.
void VLWindowController::registerWindowCommands(CommandTable& table) {
  // Makes the usual validator, which asks validateCommand. The action name is copied into it
  // because the table outlives this function.
  auto validate = [](const std::string& action) {
    return [action](const VLWindowController& w, int tag) { return validation(w, action, tag); };
  };
  // These entries pass on the answer of VLArrangementCommands::perform, unlike those made by
  // command() below.
  for (const std::string& action : VLArrangementCommands::actions()) {
    table[action] = {[action](VLWindowController& w, int tag) {
                       return VLArrangementCommands::perform(targetOf(w), action, tag);
                     },
                     validate(action)};
  }
  // Wraps a function without a result. The entry answers true whatever run did, so a cancelled
  // dialog also counts as carried out.
  auto command = [&](const char* action, std::function<void(VLWindowController&, int)> run) {
    table[action] = {[run](VLWindowController& w, int tag) {
                       run(w, tag);
                       return true;
                     },
                     validate(action)};
  };
  // Comes before the single commands, so an action assigned again further down takes the later
  // entry.
  VLOutsidePictureCommands::registerCommands(table);
  command(A::copy, [](VLWindowController& w, int) { w.copy(); });
  command(A::paste, [](VLWindowController& w, int) { w.paste(); });
  command(A::copyStyle, [](VLWindowController& w, int) { w.copyStyle(); });
  command(A::applyStyle, [](VLWindowController& w, int) { w.applyStyle(); });
  command(A::editSelectedLayer, [](VLWindowController& w, int) { w.editSelectedLayer(); });
  // Opens the shape editor for the canvas's selected layer directly, without going through the
  // window's editIcons().
  command(A::editIcons, [](VLWindowController& w, int) { openShapeEditor(w); });
  command(A::editText, [](VLWindowController& w, int) { w.editText(); });
  command(A::documentSetup, [](VLWindowController& w, int) { openDocumentSetup(w); });
  command(A::documentSizeButton, [](VLWindowController& w, int) { openDocumentSetup(w); });
  command(A::addTextObjectButton, [](VLWindowController& w, int) { popUpAddLayerMenu(w); });
  command(A::addLayerWithImage, [](VLWindowController& w, int) {
    QStringList patterns;
    // Turns each file type into a name filter, for example "png" into "*.png".
    for (const std::string& type : VelloraImageAdditions::imageFileTypesEx())
      patterns << QStringLiteral("*.") + QString::fromStdString(type);
    const QString path = VLApplicationMenus::chooseFileToOpen(w.mainWindow(), localized("Add Image"), patterns);
    // An empty path means that no file was chosen.
    if (!path.isEmpty()) VLArrangementCommands::addLayerWithImage(targetOf(w), path.toStdString());
  });
  command(A::saveTemplate3D, [](VLWindowController& w, int) {
    VL3Document* d = w.document();
    // Repeats the validator's test, because a shortcut can reach the command while the menu is
    // closed and its item is left enabled.
    if (!d || d->layers().empty()) return;
    const QString folder = QString::fromStdString(VLWorkspace::getSandboxStylesPath()) + QStringLiteral("/") +
                           QString::fromLatin1(VLWorkspace::styles3DTitle);
    // Made before the dialog opens, so that the dialog has an existing folder to start in.
    QDir().mkpath(folder);
    const QString path = VLApplicationMenus::chooseFileToSave(w.mainWindow(), QStringLiteral("Save 3D style"), folder,
                                                              QString(), QStringLiteral("vlstyle"));
    if (!path.isEmpty()) VLArrangementCommands::saveTemplate3D(targetOf(w), path.toStdString());
  });
  // Replaces the validator that command() has just set; perform stays as it is.
  table[A::saveTemplate3D].validate = [](const VLWindowController& w, int) {
    return enabledUnless(!w.document() || w.document()->layers().empty(), "The document has no layers");
  };
  command(A::saveStyle, [](VLWindowController& w, int) {
    VLTemplatesController* templates = myStyles(w);
    VL3Document* d = w.document();
    if (!templates || !d) {
      VLLog("Please, choose \"My Styles\" category");
      return;
    }
    std::string error;
    // The style is saved as a package of the whole document, not just of the selected layer.
    const std::shared_ptr<vl::FileWrapper> package = d->fileWrapperOfType("com.quenmark.vellora3document", &error);
    if (!package) {
      VLLog("The style package could not be made: %s", error.c_str());
      return;
    }
    // QFileInfo::path() cuts at the last slash: "/a/b" gives "/a", while "/a/b/" gives "/a/b". The
    // dialog's starting folder therefore depends on whether the current folder path ends in a
    // slash.
    const QString folder = QFileInfo(QString::fromStdString(templates->currentFolderPath())).path();
    // The UUID keeps the proposed name from matching a style saved earlier.
    const QString name = QStringLiteral("Style_%1.vlstyle").arg(QString::fromStdString(vl::makeUUIDString()));
    const QString path = VLApplicationMenus::chooseFileToSave(w.mainWindow(), QStringLiteral("Save Style"), folder,
                                                              name, QStringLiteral("vlstyle"));
    if (path.isEmpty()) return;
    if (!package->writeToPath(path.toStdString(), true)) {
      VLLog("The style package could not be written to %s", path.toUtf8().constData());
      return;
    }
    // Reached only after a successful write; a cancelled dialog or a failure leaves the browser as
    // it was.
    templates->updateControls();
  });
  table[A::saveStyle].validate = [](const VLWindowController& w, int) {
    return enabledUnless(!myStyles(w), "Choose \"My Styles\" in the Styles tab first");
  };
  command(A::saveSampleEffect, [](VLWindowController& w, int) {
    VL3Document* d = w.document();
    // Taken before the dialog, so the unit written is the one shown when the command was given.
    const vl::Value unit = sampleEffectUnit(w);
    if (!d || !unit.isDictionary()) return;
    const QString path = VLApplicationMenus::chooseFileToSave(w.mainWindow(), QStringLiteral("Save Sample Effect"),
                                                              desktopFolder(), QString(), QStringLiteral("plist"));
    if (path.isEmpty()) return;
    vl::Dictionary effect = unit.dictionaryValue();
    // The picture is added beside the unit's own keys. If no preview can be made, the effect is
    // written without one.
    if (std::optional<vl::Data> preview = d->previewDocumentDataWithFitSize(200, 2))
      effect[key_layerPreviewImage] = vl::Value(*preview);
    std::string error;
    if (!vl::PropertyList::writeFile(vl::Value(std::move(effect)), path.toStdString(), vl::PropertyList::Format::XML, &error))
      VLLog("The sample effect could not be written: %s", error.c_str());
  });
  // Uses the same function as the command, so the item is enabled exactly when there is a unit to
  // save.
  table[A::saveSampleEffect].validate = [](const VLWindowController& w, int) {
    return enabledUnless(!sampleEffectUnit(w).isDictionary(),
                         "Open the Fill, Stroke or Effects section of a 2D layer with that effect on");
  };
  command(A::toggleWireframeMode, [](VLWindowController& w, int) {
    // The mode is static in the renderer and so is shared by all windows, while the lines below
    // refresh this window's document only.
    VL3Renderer3D::setWireframeModeOn(!VL3Renderer3D::isWireframeMode());
    // Each 3D style's cache is marked invalid before the repaint, so that what was built for the
    // previous mode is not used again.
    if (VL3Document* d = w.document())
      for (const auto& layer : d->layers())
        if (const auto& style = layer->styleUnit3D()) style->setCacheInvalidate();
    if (VLView* view = w.canvas()) view->update();
  });
  // The check mark shows the renderer's shared mode; the item needs no document and is always
  // enabled.
  table[A::toggleWireframeMode].validate = [](const VLWindowController&, int) {
    return VLWindowController::MenuItemState{true, QString(), VL3Renderer3D::isWireframeMode()};
  };
  command(A::shareServiceButton, [](VLWindowController& w, int) {
    QWidget* button = w.ui().shareServiceButton;
    // The button's lower left corner in screen coordinates, so that the menu drops down from the
    // button.
    w.shareMenu()->popup(button->mapToGlobal(QPoint(0, button->height())));
  });
  command(A::toggleWideViewMode, [](VLWindowController& w, int) { w.setWideViewMode(!w.isWideViewMode(), true); });
  // The window's panels and zoom.
  command(A::toggleContentPanel, [](VLWindowController& w, int) { w.toggleContentPanel(); });
  // The tag is the tab position, from 0 for Templates to 3 for Layers in the View menu.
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
  // Any outcome but OK leaves the document unchanged.
  if (returnCode != kSheetOK) return;
  VLArrangementCommands::applyDocumentSize(targetOf(*this), proposedSize, units, resampleLayers);
}

void VLWindowController::installWindowCommands() {
  QMainWindow* window = mainWindow();
  QMenuBar* bar = window->menuBar();
  // Stays null when the bar has no Help menu; insertMenu then appends the new menu at the end.
  QAction* help = nullptr;
  for (QAction* top : bar->actions())
    if (top->menu() && top->menu()->objectName() == QLatin1String("Help")) help = top;
  // The menus by path, made on first use: new top-level menus go before Help.
  std::map<std::string, QMenu*> menus;
  // Menus already in the bar are entered first, so that "Edit", for instance, is extended and not
  // made twice.
  for (QAction* top : bar->actions())
    if (top->menu()) menus[top->menu()->objectName().toStdString()] = top->menu();
  std::vector<QMenu*> validated;
  // A std::function because it calls itself: for "View/Inspector Section" it first finds or makes
  // "View", then adds the submenu there.
  std::function<QMenu*(const std::string&)> menuFor = [&](const std::string& path) -> QMenu* {
    // Looking up an unknown path enters a null pointer, which reads as not found and is
    // overwritten once the menu is made.
    if (QMenu* found = menus[path]) return found;
    const size_t slash = path.rfind('/');
    const std::string title = slash == std::string::npos ? path : path.substr(slash + 1);
    QMenu* menu = nullptr;
    if (slash == std::string::npos) {
      menu = new QMenu(localized(title.c_str()), bar);
      bar->insertMenu(help, menu);
    } else {
      QMenu* parent = menuFor(path.substr(0, slash));
      parent->addSeparator();
      menu = parent->addMenu(localized(title.c_str()));
    }
    // The untranslated name, so that lookups do not depend on the language.
    menu->setObjectName(QString::fromStdString(title));
    menus[path] = menu;
    return menu;
  };
  for (const MenuEntry& entry : menuEntries()) {
    QMenu* menu = menuFor(entry.menu);
    // Each menu is listed once; a second mention would connect its validation twice.
    if (std::find(validated.begin(), validated.end(), menu) == validated.end()) validated.push_back(menu);
    if (!entry.action) {
      menu->addSeparator();
      continue;
    }
    QAction* item = menu->addAction(localized(entry.title));
    item->setObjectName(QString::fromLatin1(entry.action));
    item->setData(entry.tag);
    // This mark, with the object name, the data and the two properties below, is all that
    // validateMenuItems knows of an item.
    item->setProperty("windowCommand", true);
    item->setProperty("baseTitle", localized(entry.title));
    item->setProperty("titlePrefix", entry.titlePrefix);
    if (!entry.keys.isEmpty()) {
      item->setShortcut(entry.keys);
      item->setShortcutContext(Qt::WindowShortcut);
      // The action is added to the window as well, which ties the shortcut to the window itself
      // and not just to the menu.
      window->addAction(item);
    }
    const std::string action = entry.action;
    const int tag = entry.tag;
    QObject::connect(item, &QAction::triggered, menu, [this, action, tag] { performAction(action, tag); });
  }
  // Validated while the menu is open; closed, every item stays enabled so
  // that its shortcut works for the selection of the moment (the commands
  // themselves do nothing where their item would be disabled).
  for (QMenu* menu : validated) {
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu] { validateMenuItems(*this, *menu); });
    // Only the enabled state is reset; title, tip and check mark stay as last validated until the
    // menu opens again.
    QObject::connect(menu, &QMenu::aboutToHide, menu, [menu] {
      for (QAction* item : menu->actions())
        if (item->property("windowCommand").toBool()) item->setEnabled(true);
    });
  }
  // The observation lives as long as the window's menu bar.
  auto drops = std::make_shared<vl::NotificationObservation>(vl::NotificationCenter::defaultCenter().addObserver(
      VLReplaceContentDataNotification, window, [this](const vl::Notification& notification) {
        VLArrangementCommands::replaceContentData(targetOf(*this), notification.userInfo);
      }));
  // The empty lambda matters for its capture: it holds the last reference to the observation,
  // which the connection gives up when the bar is destroyed. Without it the observation would end
  // as this function returns.
  QObject::connect(bar, &QObject::destroyed, [drops] {});
}

QMenu* VLWindowController::shareMenu() {
  QMainWindow* window = mainWindow();
  // The menu is a named child of the main window, so later calls find it again and its items are
  // connected once.
  if (auto* existing = window->findChild<QMenu*>(QStringLiteral("shareMenu"))) return existing;
  auto* menu = new QMenu(localized("Share"), window);
  menu->setObjectName(QStringLiteral("shareMenu"));
  // Returns the action so that the mail and file manager items can be validated below.
  auto add = [&](const char* title, const char* name, std::function<void()> run) {
    QAction* item = menu->addAction(localized(title));
    item->setObjectName(QString::fromLatin1(name));
    QObject::connect(item, &QAction::triggered, menu, std::move(run));
    return item;
  };
  add("Copy to Clipboard", "copyDocument:", [this] {
    if (VLView* view = canvas()) VLViewPasteboard::copyDocument(*view, *QGuiApplication::clipboard());
  });
  add("Export to File...", "saveDocumentTo:", [this] {
    if (exportHook) exportHook(*this);
  });
  QAction* mail = add("E-mail...", "shareByMail:", [this] { mailPagePicture(*this); });
  QAction* reveal = add("Show in File Manager", "showInFileManager:", [this] {
    VL3Document* d = document();
    // A document never saved has an empty path and opens nothing. absolutePath() gives the folder
    // holding the file: "/a/b.abc" opens "/a".
    if (d && !d->filePath().empty())
      VLApplicationMenus::openUrl(QUrl::fromLocalFile(QFileInfo(QString::fromStdString(d->filePath())).absolutePath()));
  });
  // Checked at each opening, because the menu is kept while the document may be saved or a mail
  // program installed in between.
  QObject::connect(menu, &QMenu::aboutToShow, menu, [this, mail, reveal] {
    const bool mailer = !mailProgram().isEmpty();
    mail->setEnabled(mailer);
    mail->setToolTip(mailer ? QString() : localized("No desktop mail program (xdg-email) is installed"));
    VL3Document* d = document();
    const bool saved = d && !d->filePath().empty();
    reveal->setEnabled(saved);
    reveal->setToolTip(saved ? QString() : localized("Save the document first"));
  });
  menu->setToolTipsVisible(true);
  return menu;
}
