/*
 * Runs four pop-overs, one for each kind of material map, from a single shared controller that
 * points at one window at a time. The views are built on first use, and each kind has its own slot
 * for views, binding, item list and the flag delegateAttached_. A category choice fills the list
 * from a folder or from picked files; a thumbnail choice goes on to the window's material
 * inspector. The other way round, showing a pop-over selects the thumbnail of the layer's current
 * map, with the flag lowered so that this is not taken for a choice.
 */
#include "Window/VL3MapPopoverController.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

#include "Browsers/VLCustomSources.h"
#include "Browsers/VLImageBrowserItem.h"
#include "Browsers/VLImageBrowserView.h"
#include "Canvas/VLView.h"
#include "Controls/QEFBorderlessWindow.h"
#include "Controls/VLBackgroundView.h"
#include "Controls/VLColorWell.h"
#include "Controls/VLEnvironmentInterface.h"
#include "Controls/VLPopUpButton.h"
#include "Controls/VLSharpButton.h"
#include "Controls/VLSkin.h"
#include "Controls/VLSlider.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Platform/AppKit/ValueBinding.h"
#include "Platform/Foundation/ConfinedPath.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "TextureMaterialItem.h"
#include "VLNotifications.h"
#include "VelloraArrayAdditions.h"
#include "VelloraImageAdditions.h"
#include "Window/VL3MaterialUnitController.h"
#include "Window/VLInspectorBindings.h"
#include "Window/VLStyleInspectorEffects.h"
#include "Window/VLStyleInspectorFill.h"
#include "Window/VLWindowController.h"

namespace {

namespace Rules = VL3MapPopoverRules;
using Kind = VL3MapPopoverRules::Kind;
using VLStyleInspectorViews::localized;

// The width is fixed; the height follows the main window at each opening.
constexpr int kPopoverWidth = 300;

vl::UserDefaults& defaults() { return vl::UserDefaults::standardUserDefaults(); }

// Returns a reference to the pointer, so the getter can set it and the destructor can clear it.
VL3TextureBrowserController*& sharedController() {
  static VL3TextureBrowserController* controller = nullptr;
  return controller;
}

// Empty until one is set; showOpenPanel then runs the usual panel.
VL3TextureBrowserController::OpenPanelRunner& openPanelRunner() {
  static VL3TextureBrowserController::OpenPanelRunner runner;
  return runner;
}

using VLCustomSources::itemWithTag;
constexpr auto stringObject = VLCustomSources::pathObject;

// Tells the two sorts of category apart: a custom folder is a full path, a library category a name
// below the textures folder. An empty string counts as relative.
bool isAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

// "a/b" gives "b", a name without a slash comes back whole, and "a/" gives an empty string.
std::string lastComponent(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The control the command stands beside: the button under the pointer in the
// window, else the focused one, else the inspector column.
QWidget* senderForCommand(VLWindowController& window) {
  QMainWindow* main = window.mainWindow();
  // widgetAt finds widgets of any window of the program, so the comparison with the main window
  // keeps out a pop-over that happens to be under the pointer.
  if (QWidget* under = QApplication::widgetAt(QCursor::pos()); under && main && under->window() == main) return under;
  if (QWidget* focused = QApplication::focusWidget(); focused && main && focused->window() == main) return focused;
  return window.ui().rightPanelView;
}

// The user's sandbox copy of a picked file.
std::optional<std::string> copyIntoSandbox(const std::string& path) { return VLWorkspace::sandboxFile(path); }

}  // namespace

// --- the one controller ---------------------------------------------------------------------

VL3TextureBrowserController::VL3TextureBrowserController() { setObjectName(QStringLiteral("textureBrowserController")); }

// The pop-overs have no parent, so they are deleted by hand. The bindings go first because they
// refer to controls inside them.
VL3TextureBrowserController::~VL3TextureBrowserController() {
  if (sharedController() == this) sharedController() = nullptr;
  for (auto& binding : bindings_) binding.reset();
  for (const VL3MapPopoverUI& ui : ui_) delete ui.popover;
}

// Creates the controller on the first call and points it at the given window on each one, so
// showing a map from a second window takes the pop-overs away from the first.
VL3TextureBrowserController* VL3TextureBrowserController::sharedTextureBrowserForWindowController(
    VLWindowController* windowController) {
  // Lives as long as the program: its pop-overs are top-level windows that
  // the application closes when it ends.
  if (!sharedController()) sharedController() = new VL3TextureBrowserController();
  sharedController()->setWindowController(windowController);
  return sharedController();
}

// Does not create the controller: null until it has been used once.
VL3TextureBrowserController* VL3TextureBrowserController::existing() { return sharedController(); }

// The work is the initializer of a static, so further calls register nothing again.
void VL3TextureBrowserController::registerCommands() {
  static const bool registered = [] {
    const struct {
      const char* action;
      Kind kind;
    } commands[] = {{Actions::toggleTextureBrowserPanel, Kind::Texture},
                    {Actions::toggleEnvTextureBrowserPanel, Kind::Environment},
                    {Actions::toggleNormalMapBrowserPanel, Kind::NormalMap},
                    {Actions::toggleReflectionMapBrowserPanel, Kind::ReflectionMap}};
    for (const auto& c : commands) {
      VLWindowController::Command command;
      // Copied out of the table, which is gone when this call ends, while the command lives on.
      const Kind kind = c.kind;
      command.perform = [kind](VLWindowController& window, int) {
        VL3TextureBrowserController* controller = sharedTextureBrowserForWindowController(&window);
        controller->showPanel(kind, &window, senderForCommand(window));
        return true;
      };
      // The state's flag is true only for a current layer that is 3D; with no current layer it is
      // false.
      command.validate = [](const VLWindowController& window, int) {
        const auto layer = window.currentLayer();
        return VLWindowController::MenuItemState{layer && layer->is3D(), QString()};
      };
      VLWindowController::registerCommand(c.action, command);
    }
    return true;
  }();
  (void)registered;
}

// Passing an empty runner brings the usual panel back.
void VL3TextureBrowserController::setOpenPanelRunner(OpenPanelRunner runner) { openPanelRunner() = std::move(runner); }

// Qt clears the guard when the main window is destroyed, so this gives null where the raw field
// could point at something gone. Go through this method and not the field.
VLWindowController* VL3TextureBrowserController::windowController() const {
  return windowGuard_ ? windowController_ : nullptr;
}

void VL3TextureBrowserController::setWindowController(VLWindowController* windowController) {
  // The guard is tested as well as the address: once the old window is gone, a new controller
  // could have the same address, and it must still be connected.
  if (windowController == windowController_ && windowGuard_) return;
  for (auto& binding : bindings_) binding.reset();
  windowController_ = windowController;
  windowGuard_ = windowController ? windowController->mainWindow() : nullptr;
  // Cut before the new connection; otherwise the end of the former window would hide pop-overs
  // that now serve another one.
  disconnect(windowGone_);
  if (windowGuard_)
    windowGone_ = connect(windowGuard_.data(), &QObject::destroyed, this, [this] {
      // The window is going: nothing may reach its controller any more.
      for (auto& binding : bindings_) binding.reset();
      // Hidden and not deleted, because the shared controller shows the same pop-overs for the
      // next window.
      for (const VL3MapPopoverUI& ui : ui_)
        if (ui.popover) ui.popover->hide();
      windowController_ = nullptr;
    });
}

// False before load(), when there are no pop-overs yet.
bool VL3TextureBrowserController::isShown(Kind kind) const {
  const VL3MapPopoverUI& popover = ui(kind);
  return popover.popover && popover.popover->isVisible();
}

// --- the views ------------------------------------------------------------------------------

VL3MapPopoverUI VL3TextureBrowserController::buildPopover(Kind kind) {
  // Stacks, from the top, the category row, a colour row for textures, the browser, and a bottom
  // row for environment and normal maps. Controls that a kind lacks stay null, and bindControl
  // tells by that what there is to bind.
  const Rules::Description& d = Rules::description(kind);
  VL3MapPopoverUI ui;
  ui.popover = new QEFBorderlessWindow();
  ui.popover->setObjectName(QString::fromLatin1(d.identifier));
  ui.popover->setAccessibleName(localized(d.title));
  ui.popover->setWindowTitle(localized(d.title));
  // Closing must not delete the window: ui_ keeps the pointer and showPanel shows it again.
  ui.popover->setAttribute(Qt::WA_DeleteOnClose, false);
  ui.popover->setClosesWhenInactive(false);
  ui.popover->setMoveable(false);
  auto* frame = new QVBoxLayout(ui.popover);
  frame->setContentsMargins(0, 0, 0, 0);
  ui.containerView = new VLBackgroundView(ui.popover);
  ui.containerView->setObjectName(QStringLiteral("containerView"));
  frame->addWidget(ui.containerView);
  auto* column = new QVBoxLayout(ui.containerView);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* top = new VLBackgroundView(ui.containerView);
  auto* row = new QHBoxLayout(top);
  row->setContentsMargins(8, 6, 8, 6);
  ui.categoryPopUp = new VLPopUpButton(top);
  ui.categoryPopUp->setObjectName(QStringLiteral("categoryPopUp"));
  ui.categoryPopUp->setAccessibleName(localized(d.title) + QStringLiteral(" ") + localized("Category"));
  row->addWidget(ui.categoryPopUp, 1);
  ui.sizeButton = new VLSharpButton(QStringLiteral("⊞"), top);
  ui.sizeButton->setObjectName(QStringLiteral("sizeButton"));
  ui.sizeButton->setAccessibleName(localized("Thumbnail Size"));
  ui.sizeButton->setToolTip(localized("Thumbnail Size"));
  ui.sizeButton->setProperty("tag", d.browserTag);
  row->addWidget(ui.sizeButton);
  column->addWidget(top);

  // The tint well uses the same field as the one for environment maps, so bindControl treats both
  // alike. The solid colour well exists for textures alone.
  if (kind == Kind::Texture) {
    ui.solidColorContainerView = new VLBackgroundView(ui.containerView);
    ui.solidColorContainerView->setObjectName(QStringLiteral("solidColorContainerView"));
    auto* colours = new QHBoxLayout(ui.solidColorContainerView);
    colours->setContentsMargins(14, 6, 14, 6);
    auto* label = new QLabel(localized("Solid Color"), ui.solidColorContainerView);
    label->setFont(VLSkin::font(11));
    QPalette text = label->palette();
    text.setColor(QPalette::WindowText, VLSkin::sharpTextColor());
    label->setPalette(text);
    ui.solidColorWell = new VLColorWell(ui.solidColorContainerView);
    ui.solidColorWell->setObjectName(QStringLiteral("solidColorWell"));
    ui.solidColorWell->setAccessibleName(localized("Solid Color"));
    ui.solidColorWell->setFixedSize(40, 22);
    ui.offsetColorWell = new VLColorWell(ui.solidColorContainerView);
    ui.offsetColorWell->setObjectName(QStringLiteral("offsetColorWell"));
    ui.offsetColorWell->setAccessibleName(localized("Texture Color"));
    ui.offsetColorWell->setFixedSize(40, 22);
    auto* offsetLabel = new QLabel(localized("Tint"), ui.solidColorContainerView);
    offsetLabel->setFont(VLSkin::font(11));
    offsetLabel->setPalette(text);
    colours->addWidget(label);
    colours->addWidget(ui.solidColorWell);
    colours->addStretch(1);
    colours->addWidget(offsetLabel);
    colours->addWidget(ui.offsetColorWell);
    column->addWidget(ui.solidColorContainerView);
  }

  ui.backgroundView = new VLBackgroundView(ui.containerView);
  ui.backgroundView->setObjectName(QStringLiteral("backgroundView"));
  auto* browserFrame = new QVBoxLayout(ui.backgroundView);
  browserFrame->setContentsMargins(0, 0, 0, 0);
  ui.browser = new VLImageBrowserView(ui.backgroundView);
  ui.browser->setObjectName(QStringLiteral("browser"));
  ui.browser->setAccessibleName(localized(d.title) + QStringLiteral(" ") + localized("Pictures"));
  ui.browser->setIdentifier(QString::fromLatin1(d.identifier));
  ui.browser->awakeFromNib();
  ui.browser->setSelectionMode(QAbstractItemView::SingleSelection);
  ui.browser->setDragEnabled(false);  // thumbnails are not dragged out
  browserFrame->addWidget(ui.browser);
  column->addWidget(ui.backgroundView, 1);

  // Environment maps get a tint well and normal maps a scale slider; textures have their tint
  // above the browser, and reflection maps have neither.
  if (kind == Kind::Environment || kind == Kind::NormalMap) {
    auto* bottom = new VLBackgroundView(ui.containerView);
    auto* controls = new QHBoxLayout(bottom);
    controls->setContentsMargins(14, 6, 14, 6);
    auto* label = new QLabel(localized(kind == Kind::Environment ? "Tint" : "Scale"), bottom);
    label->setFont(VLSkin::font(11));
    QPalette text = label->palette();
    text.setColor(QPalette::WindowText, VLSkin::sharpTextColor());
    label->setPalette(text);
    controls->addWidget(label);
    controls->addStretch(1);
    if (kind == Kind::Environment) {
      ui.offsetColorWell = new VLColorWell(bottom);
      ui.offsetColorWell->setObjectName(QStringLiteral("offsetColorWell"));
      ui.offsetColorWell->setAccessibleName(localized("Environment Color"));
      ui.offsetColorWell->setFixedSize(40, 22);
      controls->addWidget(ui.offsetColorWell);
    } else {
      ui.scaleSlider = new VLSlider(bottom);
      ui.scaleSlider->setObjectName(QStringLiteral("scaleSlider"));
      ui.scaleSlider->setAccessibleName(localized("Normal Map Scale"));
      // In tenths, so the scale runs from 0.1 to 5.0.
      ui.scaleSlider->setRange(1, 50);
      controls->addWidget(ui.scaleSlider, 2);
    }
    column->addWidget(bottom);
  }

  ui.popover->setFixedWidth(kPopoverWidth);
  // The starting height, used when there is no main window to measure.
  ui.popover->resize(kPopoverWidth, 420);
  // Escape closes the pop-over, as its button does.
  auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), ui.popover);
  close->setContext(Qt::WindowShortcut);
  QEFBorderlessWindow* window = ui.popover;
  connect(close, &QShortcut::activated, window, [window] { window->close(); });

  // Actions.
  ui.categoryPopUp->setOnItemChosen([this, kind](QAction* item) { changeCategoryBySender(kind, item); });
  // Selections made by code pass through here too. They lower the flag for their kind first, so
  // only the user's picks reach the material.
  connect(ui.browser, &VLImageBrowserView::selectionDidChange, this, [this, kind] {
    if (delegateAttached_[index(kind)]) imageBrowserSelectionDidChange(kind);
  });
  const int tag = d.browserTag;
  connect(ui.sizeButton, &QAbstractButton::clicked, this, [this, tag] { toggleBrowserViewRepresentationMode(tag); });
  return ui;
}

// Builds all four pop-overs at once on the first call and does nothing after that.
void VL3TextureBrowserController::load() {
  if (isLoaded_) return;
  for (Kind kind : Rules::kKinds) ui_[index(kind)] = buildPopover(kind);
  // Set before awakeFromNib, which opens the first texture category: changeCategory does nothing
  // while this is false.
  isLoaded_ = true;
  awakeFromNib();
}

void VL3TextureBrowserController::awakeFromNib() {
  for (Kind kind : Rules::kKinds) {
    VL3MapPopoverUI& ui = ui_[index(kind)];
    // Called for its side effect: it creates the kind's empty list, and an empty list is what
    // showPanel takes for first use.
    itemsWithIdentifier(Rules::description(kind).identifier);
    ui.containerView->setBackgroundColor(VLSkin::sharpContentViewColor());
    ui.backgroundView->setBackgroundColor(VLSkin::sharpBackgroundViewColor());
    if (kind != Kind::Texture) ui.backgroundView->setDrawTopLine(false);
    if (kind == Kind::Environment || kind == Kind::ReflectionMap) ui.backgroundView->setRoundedEdge(15);
  }
  VL3MapPopoverUI& texture = ui_[index(Kind::Texture)];
  texture.solidColorContainerView->setBackgroundColor(VLSkin::contentPanelBackgroundColor());
  texture.solidColorContainerView->setDrawBottomLine(true);
  texture.solidColorContainerView->setSeparatorInset(14);
  texture.solidColorContainerView->setSeparatorColor(VLSkin::sharpBackgroundViewColor());
  texture.solidColorWell->setColorSwatchInset(6);
  texture.solidColorWell->setSendActionOnActivate(true);
  connect(texture.solidColorWell, &VLColorWell::activated, this, [this] { textureSolidColorWell(); });
  // The well also changes when code shows the material's colour in it. Only a change while the
  // well is active is the user choosing a solid colour.
  connect(texture.solidColorWell, &VLColorWell::objectValueChanged, this, [this] {
    if (ui_[index(Kind::Texture)].solidColorWell->isActive()) textureSolidColorWell();
  });
  // The tint well shows the material's texture colour (bound); the solid
  // colour well shows the same colour while the user is not choosing one.
  connect(texture.offsetColorWell, &VLColorWell::objectValueChanged, this, [this] {
    const VL3MapPopoverUI& ui = ui_[index(Kind::Texture)];
    if (!ui.solidColorWell->isActive()) ui.solidColorWell->setColor(ui.offsetColorWell->color());
  });

  // Textures are filled at load; the other kinds wait until showPanel finds their list empty.
  fillPopupMenu(Kind::Texture);
  // The stored value may be missing or of another type; both lead to the default category.
  const vl::Value stored = defaults().objectForKey(Rules::Keys::RecentTextureBrowserCategory);
  changeCategoryWithName(stored.isString() ? stored.stringValue() : Rules::kDefaultTextureCategory);
  const vl::Value mode = defaults().objectForKey(Rules::Keys::RecentTextureBrowserRepresentationMode);
  // The mode is multiplied into the cell size, so a stored number other than 1 or 2 is ignored.
  if (mode.isNumber() && (mode.intValue() == 1 || mode.intValue() == 2))
    currRepresentationMode_ = static_cast<unsigned>(mode.intValue());
}

// An identifier not seen before gets an empty list, so the result can be used without a check.
VLWorkspace::TextureItems& VL3TextureBrowserController::itemsWithIdentifier(const std::string& identifier) {
  return imageBrowserItemsDict_[identifier];
}

// --- showing --------------------------------------------------------------------------------

void VL3TextureBrowserController::showTextureBrowserPanelAtPoint(QPoint, VLWindowController* delegate, QWidget* sender) {
  // The point is not used: the place comes from the sender's rectangle. The same holds for the
  // three methods below.
  showPanel(Kind::Texture, delegate, sender);
}
void VL3TextureBrowserController::showEnvTextureBrowserPanelAtPoint(QPoint, VLWindowController* delegate,
                                                                   QWidget* sender) {
  showPanel(Kind::Environment, delegate, sender);
}
void VL3TextureBrowserController::showNormalMapBrowserPanelAtPoint(QPoint, VLWindowController* delegate,
                                                                  QWidget* sender) {
  showPanel(Kind::NormalMap, delegate, sender);
}
void VL3TextureBrowserController::showReflectionMapBrowserPanelAtPoint(QPoint, VLWindowController* delegate,
                                                                      QWidget* sender) {
  showPanel(Kind::ReflectionMap, delegate, sender);
}

// Works as a toggle: a visible pop-over is closed, a hidden one is sized and shown. The steps
// after that run in both cases and bring the binding, the selection and the cell size up to date.
void VL3TextureBrowserController::showPanel(Kind kind, VLWindowController* delegate, QWidget* sender) {
  // Without a delegate the window set earlier stays in use.
  if (delegate) setWindowController(delegate);
  load();
  VL3MapPopoverUI& ui = ui_[index(kind)];
  VLWorkspace::TextureItems& items = itemsWithIdentifier(Rules::description(kind).identifier);
  // Taken before the steps below fill the list. A category that turned out empty counts as first
  // use again the next time.
  const bool firstUse = items.empty();
  if (kind != Kind::Texture && firstUse) {
    fillPopupMenu(kind);
    if (kind == Kind::NormalMap) selectCategoryItem(kind, Rules::kDefaultNormalMapCategory);
  }
  if (ui.popover->isVisible()) {
    ui.popover->close();
  } else {
    activePopover_ = ui.popover;
    QMainWindow* main = windowController() ? windowController()->mainWindow() : nullptr;
    // Nine tenths of the main window, so 1000 gives 900, but not less than the contents need.
    const int height = main ? static_cast<int>(main->frameGeometry().height() * 0.9) : ui.popover->height();
    ui.popover->resize(ui.popover->width(), std::max(height, ui.popover->minimumSizeHint().height()));
    if (sender)
      ui.popover->showRelativeToRect(QRect(sender->mapToGlobal(QPoint(0, 0)), sender->size()), Qt::RightEdge);
    else
      ui.popover->show();
  }
  bindControl(kind);
  // The default folders load before the layer's map is looked up. In the opposite order they would
  // replace the category that the map had just opened.
  if (firstUse && kind == Kind::Environment) changeEnvTextureCategoryWithPath(Rules::kEnvironmentFolderName);
  if (firstUse && kind == Kind::ReflectionMap) changeReflectionMapCategoryWithPath(Rules::kMasksFolderName);
  if (windowController() && windowController()->canvas()) updateControlsForBrowserView(kind);
  updateBrowserView(kind, currRepresentationMode_);
  // Normal maps load their default last, and only if the layer's own map has not filled the list
  // already.
  if (kind == Kind::NormalMap && items.empty()) {
    // The default category, or the first one this library has.
    const std::string folder = folderOfSelectedCategory(kind);
    changeNormalMapCategoryWithPath(folder.empty() ? std::string(Rules::kDefaultNormalMapCategory) : folder);
  }
}

// Gives the kind's control a fresh binding to the current window. The old one is dropped first,
// even if no new one follows, so a control never stays bound to a window that was left.
void VL3TextureBrowserController::bindControl(Kind kind) {
  bindings_[index(kind)].reset();
  const VL3MapPopoverUI& ui = ui_[index(kind)];
  QWidget* control = ui.scaleSlider ? static_cast<QWidget*>(ui.scaleSlider) : static_cast<QWidget*>(ui.offsetColorWell);
  const std::optional<std::string> path = Rules::boundKeyPath(kind);
  VLWindowController* window = windowController();
  if (!control || !path || !window) return;
  // Copied into the lambda and tested before the window pointer is used, since the binding may ask
  // for the undo manager after the window has gone.
  QPointer<QMainWindow> guard = windowGuard_;
  // The scale slider shows tenths.
  const std::string transformer = ui.scaleSlider ? VLInspectorBindings::tenthsTransformer() : "";
  bindings_[index(kind)] = std::make_unique<vl::ValueBinding>(
      control, window->bindingRoot(), *path,
      [window, guard]() -> vl::UndoManager* {
        VL3Document* d = guard ? window->document() : nullptr;
        return d ? &d->undoManager() : nullptr;
      },
      transformer);
}

// --- categories -----------------------------------------------------------------------------

void VL3TextureBrowserController::fillPopupMenu(Kind kind) {
  Rules::fillPopUp(kind, ui_[index(kind)].categoryPopUp, [this, kind](QAction* item) { changeCategoryBySender(kind, item); });
}

// Matches the path stored with an item, not its title, and falls back to the first item. It moves
// only the pop-up's selection; no pictures are loaded.
void VL3TextureBrowserController::selectCategoryItem(Kind kind, const std::string& name) {
  VLPopUpButton* popUp = ui_[index(kind)].categoryPopUp;
  for (QAction* item : popUp->itemArray())
    if (!item->isSeparator() && stringObject(item) == name) return popUp->selectItem(item);
  popUp->selectItemAtIndex(0);
}

// Empty for entries that stand for no single folder: the command that picks a folder, the list of
// picked files and the images submenu, and also for no selection. Otherwise the stored path, or
// the title if there is none.
std::string VL3TextureBrowserController::folderOfSelectedCategory(Kind kind) const {
  const QAction* item = ui_[index(kind)].categoryPopUp->selectedItem();
  const int tag = item ? vl::tagOf(item) : -1;
  if (!item || tag == VLEnvironmentInterface::kChooseCustomFolderTag || tag == VLEnvironmentInterface::kCustomFilesTag ||
      tag == VLEnvironmentInterface::kImagesSubmenuTag)
    return {};
  return stringObject(item).value_or(item->text().toStdString());
}

void VL3TextureBrowserController::changeCategoryWithName(const std::string& name) { changeCategory(Kind::Texture, name); }
void VL3TextureBrowserController::changeEnvTextureCategoryWithPath(const std::string& path) {
  changeCategory(Kind::Environment, path);
}
void VL3TextureBrowserController::changeNormalMapCategoryWithPath(const std::string& path) {
  changeCategory(Kind::NormalMap, path);
}
void VL3TextureBrowserController::changeReflectionMapCategoryWithPath(const std::string& path) {
  changeCategory(Kind::ReflectionMap, path);
}

// Finds the folder for a name or full path, empties the kind's list, moves the pop-up to the
// matching item and loads the pictures. A full path is used as it is; a relative name may be
// swapped for another category if it is unknown.
void VL3TextureBrowserController::changeCategory(Kind kind, const std::string& nameOrPath) {
  // Before load() there is no pop-up or browser to work on.
  if (nameOrPath.empty() || !isLoaded_) return;
  VLPopUpButton* popUp = ui_[index(kind)].categoryPopUp;
  const std::string textures = VLWorkspace::texturesFolder();
  std::string name = nameOrPath;
  std::string folder;
  if (isAbsolute(name)) {
    folder = name;
  } else {
    // A relative name (from the pop-up, the user defaults or a document) stays inside the textures folder.
    folder = vl::ConfinedPath::resolve(textures, name, "map category").value_or(std::string());
    // A remembered or default category that neither the pop-up nor the library has: the first one.
    const auto items = popUp->itemArray();
    const bool offered = std::any_of(items.begin(), items.end(), [&name](const QAction* item) {
      return !item->isSeparator() && stringObject(item) == name;
    });
    // Both tests must fail: an offered name is kept even if its folder is missing. A name that
    // does not resolve leaves the folder empty, which is no directory either, so it gets here too.
    if (!offered && !QFileInfo(QString::fromStdString(folder)).isDir()) {
      QAction* first = nullptr;
      // Items without a path and custom folders, which are full paths, cannot stand in for a
      // library category.
      for (QAction* item : popUp->itemArray())
        if (!item->isSeparator() && stringObject(item) && !isAbsolute(*stringObject(item))) {
          first = item;
          break;
        }
      if (first && stringObject(first) != name) {
        VLLog("The map category '%s' is not in the library; '%s' is shown", name.c_str(), stringObject(first)->c_str());
        name = *stringObject(first);
        folder = vl::ConfinedPath::resolve(textures, name, "map category").value_or(std::string());
      }
    }
  }
  itemsWithIdentifier(Rules::description(kind).identifier).clear();
  // Compared after the fallback above, so the pop-up shows the category that is really loaded.
  QAction* match = nullptr;
  for (QAction* item : popUp->itemArray())
    if (!match && !item->isSeparator() && stringObject(item) == name) match = item;
  // A relative name without an item selects the images submenu for normal maps and the first item
  // for the others. A full path without an item leaves the selection alone, so a caller can select
  // an item beforehand and keep it.
  if (match) {
    popUp->selectItem(match);
  } else if (!isAbsolute(name)) {
    if (kind == Kind::NormalMap) {
      if (QAction* images = itemWithTag(popUp, VLEnvironmentInterface::kImagesSubmenuTag)) popUp->selectItem(images);
    } else {
      popUp->selectItemAtIndex(0);
    }
  }
  // Must come after the list is cleared, or the item would be lost again.
  if (kind == Kind::Environment && name == Rules::kEnvironmentFolderName) addReflectColorItem();
  if (kind == Kind::Texture) {
    // Only the last part is remembered: a folder ending in "/Wood" is stored as "Wood". At the
    // next load it is looked up as a relative name, with the fallback above if the library lacks
    // it.
    currCategory_ = lastComponent(folder);
    defaults().setObjectForKey(vl::Value(currCategory_), Rules::Keys::RecentTextureBrowserCategory);
  }
  // The emptied list is still handed over, so the browser does not go on showing the former
  // category.
  if (folder.empty()) return setItems(kind);
  loadImagesAtPath(kind, folder);
}

void VL3TextureBrowserController::addReflectColorItem() {
  // Shown with the library's picture of that name, standing for the picture in the environment folder.
  auto item = std::make_shared<TextureMaterialItem>(
      QDir(QString::fromStdString(VLWorkspace::texturesFolder())).filePath(QString::fromLatin1(Rules::kReflectColorFileName)).toStdString());
  item->setRepresentedObject(vl::Value(QDir(QString::fromStdString(VLWorkspace::environmentTextureFolder()))
                                           .filePath(QString::fromLatin1(Rules::kReflectColorFileName))
                                           .toStdString()));
  itemsWithIdentifier(Rules::description(Kind::Environment).identifier).push_back(item);
}

// Does not clear the list: changeCategory has done that, and may have put an item of its own in
// since.
void VL3TextureBrowserController::loadImagesAtPath(Kind kind, const std::string& path) {
  VLWorkspace::addImagesWithPath(path, true, itemsWithIdentifier(Rules::description(kind).identifier),
                                 VelloraImageAdditions::rasterImageFileTypes());
  setItems(kind);
}

void VL3TextureBrowserController::setItems(Kind kind) {
  VLImageBrowserView* browser = ui_[index(kind)].browser;
  const auto items = Rules::browserItems(itemsWithIdentifier(Rules::description(kind).identifier));
  // The former value is put back instead of plain true, because a caller may have lowered the flag
  // already: updateControlsForBrowserView changes the category in the middle of its own work.
  const bool attached = delegateAttached_[index(kind)];
  delegateAttached_[index(kind)] = false;
  browser->setItems(items);
  browser->addToolTipItems(items);
  delegateAttached_[index(kind)] = attached;
}

// Handles an item chosen in the pop-up, by the user or by code that acts for one: it opens the
// panel, lists the picked files or opens a folder, depending on the tag.
void VL3TextureBrowserController::changeCategoryBySender(Kind kind, QAction* item) {
  if (!item) return;
  VLPopUpButton* popUp = ui_[index(kind)].categoryPopUp;
  if (vl::tagOf(item) == VLEnvironmentInterface::kChooseCustomFolderTag) {
    // The panel's end rebuilds the pop-up, so it runs once this choice is handled.
    QMetaObject::invokeMethod(this, [this, kind] { showOpenPanel(kind); }, Qt::QueuedConnection);
    // Leaves before the index is stored, so the settings still name the last real category if the
    // panel is cancelled.
    return;
  }
  const QAction* selected = popUp->selectedItem();
  // Picked files share no folder. Their paths are kept in the item's data, and the list is built
  // from them directly instead of through changeCategory.
  if (selected && vl::tagOf(selected) == VLEnvironmentInterface::kCustomFilesTag) {
    std::vector<std::string> paths;
    for (const QString& path : selected->data().toStringList()) paths.push_back(path.toStdString());
    const auto files =
        VelloraArrayAdditions::listFilesWithExtensions(paths, VelloraImageAdditions::imageFileTypesEx(), false);
    VLWorkspace::TextureItems& items = itemsWithIdentifier(Rules::description(kind).identifier);
    items.clear();
    // If no list of files comes back, the browser is emptied.
    VLWorkspace::addImagesWithPathList(files.value_or(std::vector<std::string>{}), items);
    setItems(kind);
  } else {
    // An item without a stored path stands for the folder of its title inside the textures folder.
    const std::string path = stringObject(item).value_or(
        QDir(QString::fromStdString(VLWorkspace::texturesFolder())).filePath(item->text()).toStdString());
    changeCategory(kind, path);
  }
  // Read from the pop-up at the end, as changeCategory may have selected another item. A cancelled
  // panel goes back to this index.
  defaults().setInteger(popUp->indexOfSelectedItem(), Rules::description(kind).indexKey);
}

void VL3TextureBrowserController::showOpenPanel(Kind kind) {
  // A runner may call back later, when the controller could be gone; the guard then turns the
  // answer into nothing.
  QPointer<VL3TextureBrowserController> self(this);
  auto done = [self, kind](std::optional<QStringList> chosen) {
    if (self) self->customFolderPanelDidEnd(kind, chosen);
  };
  QWidget* parent = windowController() ? windowController()->mainWindow() : nullptr;
  if (openPanelRunner()) return openPanelRunner()(parent, done);
  done(VLCustomSources::runOpenPanel(parent, localized("Custom Folder..."), {}));
}

void VL3TextureBrowserController::customFolderPanelDidEnd(Kind kind, const std::optional<QStringList>& chosen) {
  VLPopUpButton* popUp = ui_[index(kind)].categoryPopUp;
  const Rules::Description& d = Rules::description(kind);
  // No answer and an empty one both mean cancelled: the pop-up returns from the command item to
  // the stored category.
  if (!chosen || chosen->isEmpty()) {
    popUp->selectItemAtIndex(static_cast<int>(defaults().integerForKey(d.indexKey)));
  } else {
    // Makes two setting names from the kind's prefix, one for a folder and one for a list of
    // files. The result tells which of the two was picked, and so which tag to look for.
    const std::string prefix = d.customPrefix;
    const bool folder = VLCustomSources::rememberPicked(*chosen, (prefix + "FolderURL").c_str(),
                                                        (prefix + "FileURLList").c_str());
    // Rebuilt once the pick is stored and before the search by tag, which has to look among the
    // new items.
    fillPopupMenu(kind);
    const int tag = folder ? VLEnvironmentInterface::kCustomFolderTag : VLEnvironmentInterface::kCustomFilesTag;
    if (QAction* item = itemWithTag(popUp, tag)) popUp->selectItem(item);
  }
  // The command item is kept out, since handling it would open the panel again right after it was
  // closed.
  if (QAction* selected = popUp->selectedItem();
      selected && vl::tagOf(selected) != VLEnvironmentInterface::kChooseCustomFolderTag)
    changeCategoryBySender(kind, selected);
}

// --- choosing -------------------------------------------------------------------------------

std::optional<std::string> VL3TextureBrowserController::selectedMaterialNameForBrowserView(Kind kind) const {
  const VLImageBrowserView* browser = ui_[index(kind)].browser;
  if (!browser) return std::nullopt;
  const QList<int> selection = browser->selectionIndexes();
  // Nothing without a selection or for an index past the end of the items; with several selected,
  // the first counts.
  if (selection.isEmpty() || selection.front() >= static_cast<int>(browser->items().size())) return std::nullopt;
  return Rules::itemMaterialName(*browser->items()[static_cast<size_t>(selection.front())], VLWorkspace::texturesFolder());
}

// Turns the picked thumbnail into a choice for the material inspector, then brings the solid
// colour well and the scroll position in line with it.
void VL3TextureBrowserController::imageBrowserSelectionDidChange(Kind kind) {
  const std::optional<std::string> name = selectedMaterialNameForBrowserView(kind);
  // Losing the selection is no choice, so the material keeps its map.
  if (!name) return;
  std::optional<std::string> category;
  if (kind == Kind::Texture) category = stringObject(ui_[index(Kind::Texture)].categoryPopUp->selectedItem());
  const std::optional<vl::Dictionary> choice = Rules::choiceForThumbnail(kind, *name, category, copyIntoSandbox);
  // Without a choice or a material inspector nothing is applied, but the views below are still
  // brought up to date.
  if (choice && windowController())
    if (VL3MaterialUnitController* material = windowController()->materialUnitController())
      material->changeTextureWithDict(vl::Value(*choice));
  VL3MapPopoverUI& texture = ui_[index(Kind::Texture)];
  // A well left active would turn its next colour change into a solid colour and replace the
  // picture just picked.
  texture.solidColorWell->deactivate();
  texture.solidColorWell->setSelected(false);
  // Read after the material has taken the choice, so the well shows the colour it has now.
  if (VLView* view = windowController() ? windowController()->canvas() : nullptr)
    if (const auto layer = view->selectedLayer(); layer && layer->is3D() && layer->styleUnit3D())
      if (const auto colour = layer->styleUnit3D()->materialUnit()->textureOffsetColor())
        texture.solidColorWell->setColor(*colour);
  VLImageBrowserView* browser = ui_[index(kind)].browser;
  if (const QList<int> selected = browser->selectionIndexes(); !selected.isEmpty())
    browser->scrollTo(browser->model()->index(selected.front(), 0));
}

// A solid colour takes the place of a picture, so the thumbnails are deselected, with the flag
// down so that this does not count as a pick. Unlike a thumbnail, the choice goes out as a
// notification from the window controller and not as a direct call.
void VL3TextureBrowserController::textureSolidColorWell() {
  VL3MapPopoverUI& texture = ui_[index(Kind::Texture)];
  const bool attached = delegateAttached_[index(Kind::Texture)];
  delegateAttached_[index(Kind::Texture)] = false;
  texture.browser->setSelectionIndexes({});
  delegateAttached_[index(Kind::Texture)] = attached;
  if (windowController())
    vl::NotificationCenter::defaultCenter().postNotification(
        MaterialCatalogDidSelectedCellNotification, windowController(),
        vl::Value(Rules::solidColorChoice(texture.solidColorWell->color())));
}

// --- following the material -----------------------------------------------------------------

void VL3TextureBrowserController::updateControlsForBrowserView(Kind kind) {
  VLView* view = windowController() ? windowController()->canvas() : nullptr;
  const std::shared_ptr<VL3Layer> layer = view ? view->selectedLayer() : nullptr;
  // With no 3D layer or no material the pop-over keeps what it shows.
  if (!layer || !layer->is3D() || !layer->styleUnit3D() || !layer->styleUnit3D()->materialUnit()) return;
  const VL3MaterialUnit3D& material = *layer->styleUnit3D()->materialUnit();
  VL3MapPopoverUI& ui = ui_[index(kind)];
  // Down for the whole rest of the method, since both the category change and the selection below
  // would otherwise apply the layer's own map to it again. No return lies between here and the
  // end, where the old value is put back.
  const bool attached = delegateAttached_[index(kind)];
  delegateAttached_[index(kind)] = false;

  // Stays empty for reflection maps, as none of the branches below reads a name for them.
  std::optional<std::string> map;
  if (kind == Kind::Texture) {
    map = material.textureFileName();
    if (const auto colour = material.textureOffsetColor()) ui.solidColorWell->setColor(*colour);
  } else if (kind == Kind::Environment) {
    map = material.textureEnvFileName();
  } else if (kind == Kind::NormalMap) {
    map = material.normalMapFileName();
  }
  const std::string textures = VLWorkspace::texturesFolder();
  // Without a result the browser is left alone. With a category, that is opened and the target
  // looked up in it; without one, the target is a bare name whose place has to be found first.
  std::optional<Rules::Sync> sync = Rules::syncForMap(kind, map, textures);
  if (sync && sync->category) {
    changeCategory(kind, *sync->category);
  } else if (sync) {
    // A bare name: the sandbox copy of a user's file, found again in the custom folder.
    VLPopUpButton* popUp = ui.categoryPopUp;
    bool found = false;
    if (QAction* custom = itemWithTag(popUp, VLEnvironmentInterface::kCustomFolderTag)) {
      const std::string folder = stringObject(custom).value_or(std::string());
      if (const auto file = Rules::customFolderFileForCopy(folder, sync->target)) {
        if (QAction* choose = itemWithTag(popUp, VLEnvironmentInterface::kChooseCustomFolderTag)) popUp->selectItem(choose);
        changeCategory(kind, folder);
        // Selected after changeCategory, which moves the selection itself when an item has this
        // path.
        popUp->selectItem(custom);
        // The thumbnails belong to the files in the custom folder, so the comparison below needs
        // that file and not the name of its copy.
        sync->target = *file;
        found = true;
      }
    }
    if (!found) {
      if (sync->target == Rules::kWhiteTextureFileName) {
        popUp->selectItemAtIndex(0);
        // Takes the route of a user's choice, which also stores the index of the first item.
        changeCategoryBySender(kind, popUp->selectedItem());
      } else if (const auto copy = VLMaskCategories::sandboxCopyOfReference(sync->target)) {
        // Selected beforehand because changeCategory leaves the pop-up alone for a full path that
        // no item has.
        if (QAction* choose = itemWithTag(popUp, VLEnvironmentInterface::kChooseCustomFolderTag)) popUp->selectItem(choose);
        changeCategory(kind, *copy);
      } else {
        // Found nowhere: the browser keeps its selection instead of losing it.
        sync.reset();
      }
    }
  }
  if (sync) {
    // Starts empty, so a target without a thumbnail clears the selection. The loop does not stop
    // at a match, so of several equal keys the last one is selected.
    QList<int> selection;
    const auto& items = ui.browser->items();
    for (size_t i = 0; i < items.size(); ++i)
      if (Rules::itemKey(*items[i], sync->prefix, textures) == sync->target) selection = {static_cast<int>(i)};
    ui.browser->setSelectionIndexes(selection);
    if (!selection.isEmpty()) ui.browser->scrollTo(ui.browser->model()->index(selection.front(), 0));
  }
  delegateAttached_[index(kind)] = attached;
}

// --- thumbnail size -------------------------------------------------------------------------

VLImageBrowserView* VL3TextureBrowserController::imageBrowserViewWithTag(int tag) const {
  // A tag that belongs to no kind gives null.
  const std::optional<Kind> kind = Rules::kindForBrowserTag(tag);
  return kind ? ui_[index(*kind)].browser : nullptr;
}

void VL3TextureBrowserController::toggleBrowserViewRepresentationMode(int tag) {
  // The mode is shared by all four pop-overs, but only the browser of the clicked button changes
  // now; another one takes it over when showPanel next runs for it.
  currRepresentationMode_ = currRepresentationMode_ == 1 ? 2 : 1;
  defaults().setInteger(currRepresentationMode_, Rules::Keys::RecentTextureBrowserRepresentationMode);
  if (const std::optional<Kind> kind = Rules::kindForBrowserTag(tag)) updateBrowserView(*kind, currRepresentationMode_);
}

void VL3TextureBrowserController::updateBrowserView(Kind kind, unsigned mode) {
  VL3MapPopoverUI& ui = ui_[index(kind)];
  if (!ui.browser) return;
  // The mode is the factor itself: 1 gives cells of the basic side, 2 cells twice as wide and
  // high.
  const int side = Rules::kCellSide * static_cast<int>(mode);
  // The reload selects again: nothing of it is a choice.
  const bool attached = delegateAttached_[index(kind)];
  delegateAttached_[index(kind)] = false;
  ui.browser->setCellSize(QSize(side, side));
  ui.browser->reloadData();
  ui.browser->addToolTipItems(ui.browser->items());
  delegateAttached_[index(kind)] = attached;
}
