// VL3MaterialUnitController: the user's own material presets (add, save,
// rename, delete, the Edit button), the grid's presentation mode, the preset
// pop-over and the MASK-3D section's mask browser.
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

#include "ArchiveKeys.h"
#include "Browsers/VL3SourceMatrix.h"
#include "Browsers/VLImageBrowserView.h"
#include "Canvas/VLView.h"
#include "Controls/QEFPopUpImageView.h"
#include "Controls/VLBackgroundView.h"
#include "Controls/VLCircularSlider.h"
#include "Controls/VLPopUpButton.h"
#include "Controls/VLSharpButton.h"
#include "Controls/VLSkin.h"
#include "Controls/VLStereoSlider.h"
#include "Controls/VelloraInterfaceAdditions.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3LightingUnit3D.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3MaskUnit.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/ConfinedPath.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/ObjectKeys.h"
#include "Platform/Foundation/UserDefaults.h"
#include "VLNotifications.h"
#include "VLWorkspace.h"
#include "VelloraStringAdditions.h"
#include "Window/VL3MaterialTemplateFiles.h"
#include "Window/VL3MaterialUnitController.h"
#include "Window/VLDocumentWindow.h"
#include "Window/VLStyleInspectorEffects.h"
#include "Window/VLWindowController.h"

namespace {

namespace Files = VL3MaterialTemplateFiles;
namespace Strings = VelloraStringAdditions;
using Material = VL3MaterialUnit3D::Keys;
using Style3D = VL3StyleUnit3D::Keys;
using Mask = VL3MaskUnit::Keys;

// The key is looked up in the main bundle, and the UTF-8 result is turned into a QString for the
// widgets.
QString localized(const std::string& key) {
  return QString::fromStdString(vl::Bundle::mainBundle().localizedString(key));
}

vl::UserDefaults& defaults() { return vl::UserDefaults::standardUserDefaults(); }

std::string customCategory() { return VL3MaterialUnit3D::customMaterialsCategoryName(); }

// The names of the bundle's own "Custom" presets: a user preset never takes one.
std::vector<std::string> bundledCustomNames() { return Files::entryNames(VL3MaterialUnit3D::bundledCustomMaterialsFolder()); }

// Builds the path from a layer to one mask property; the caller still has to put the selection
// prefix in front of it.
std::string mask3DPath(const char* key) { return vl::keyPath(VL3Layer::Keys::styleUnit3D, Style3D::maskUnit, key); }

// The window commands the MASK-3D switch and the advanced material view's Save button send.
void registerTemplateCommands() {
  // The static initialiser runs once per process, however many controllers call this function, so
  // the two commands are registered a single time.
  static const bool registered = [] {
    VLWindowController::Command toggle;
    toggle.perform = [](VLWindowController& window, int) {
      // The inspector is looked up in the window that received the command, so the one
      // registration serves each window. The command returns true even when that window has no
      // inspector.
      if (VL3MaterialUnitController* inspector = window.materialUnitController()) inspector->toggleMask3D();
      return true;
    };
    VLWindowController::registerCommand("toggleMask3D:", toggle);
    VLWindowController::Command save;
    save.perform = [](VLWindowController& window, int) {
      if (VL3MaterialUnitController* inspector = window.materialUnitController()) inspector->saveMaterialTemplate();
      return true;
    };
    VLWindowController::registerCommand("saveMaterialTemplate", save);
    return true;
  }();
  (void)registered;
}

}  // namespace

// ---- set-up and refresh --------------------------------------------------------------------

const std::vector<std::string>& VL3MaterialUnitController::mask3DIgnoredFolders() {
  // The mask chooser gets these names as the folders to ignore. The list is a function-local
  // static, so the returned reference stays valid for the rest of the run.
  static const std::vector<std::string> folders = {"fx",          VLMaskCategories::kMasksFolderName, "3DEnvironment",
                                                   "3DPanoramas", "ReflectionMaps",                   "Normals"};
  return folders;
}

// Does nothing without a window controller, since the notifications and the mask section below
// both depend on it. Buttons are tested one by one, so a window may leave some of them out.
void VL3MaterialUnitController::setUpTemplatesAndMask3D() {
  if (!windowController_) return;
  registerTemplateCommands();
  const VL3MaterialInspectorUI& m = material_;
  if (m.addTemplateButton) connect(m.addTemplateButton, &QPushButton::clicked, this, [this] { addMaterialButton(); });
  if (m.deleteTemplateButton)
    connect(m.deleteTemplateButton, &QPushButton::clicked, this, [this] { deleteMaterialButton(); });
  if (m.editButton) connect(m.editButton, &QPushButton::clicked, this, [this] { editButton(); });
  if (QPushButton* mode = m.toggleImageBrowserRepresentationModeButton) {
    mode->setCheckable(true);
    // The button starts from the stored mode, and any mode other than 0 shows as pressed. This is
    // set before the click handler is connected.
    mode->setChecked(representationMode() != 0);
    connect(mode, &QPushButton::clicked, this, [this] { toggleBrowserViewRepresentationMode(); });
  }

  // The observers are kept in templateObservations_. One is tied to this inspector's own grid and
  // the other to its window controller, so that the events of another window are not handled here.
  vl::NotificationCenter& center = vl::NotificationCenter::defaultCenter();
  if (VL3SourceMatrix* grid = sourceMatrix())
    templateObservations_.push_back(center.addObserver(VLSourceMatrixCellDidEndEditingNotification, grid,
                                                       [this](const vl::Notification& n) { cellTextDidEndEditing(n.userInfo); }));
  templateObservations_.push_back(center.addObserver(VLAnimationDidFinishNotification, windowController_,
                                                     [this](const vl::Notification&) { animationDidFinish(); }));

  // MASK-3D: the section's views, the mask's tiling bindings, the chooser.
  if (QWidget* host = windowController_->ui().mask3DView) {
    // The mask section comes from a builder that returns its own structure. The parts are copied
    // into mask3D_, which the refresh methods below read.
    const VLStyleInspectorMaskUI built = buildStyleInspectorMask(host, QStringLiteral("Masks3D"), false);
    mask3D_.view = built.view;
    mask3D_.mask3DCategoryPopUpButton = built.maskCategoryPopUpButton;
    mask3D_.maskBrowserBackgroundView = built.maskBrowserBackgroundView;
    mask3D_.mask3DImageBrowser = built.maskImageBrowser;
    mask3D_.maskAngleSlider = built.maskAngleSlider;
    mask3D_.maskOffsetSlider = built.maskOffsetSlider;
    mask3D_.view->setObjectName(QStringLiteral("mask3DSectionView"));
    mask3D_.mask3DCategoryPopUpButton->setObjectName(QStringLiteral("mask3DCategoryPopUpButton"));
    mask3D_.mask3DImageBrowser->setObjectName(QStringLiteral("mask3DImageBrowser"));
    mask3D_.maskOffsetSlider->setStereoSliderStyle(VLStereoSliderCell::kSquare);
    // The offset and the angle are bound to the mask unit of the selected layers. Only the angle
    // goes through a transformer; the offset is bound as it is.
    bindings_.bind(mask3D_.maskOffsetSlider, "selectedLayersController.selection." + mask3DPath(Mask::phase), {}, this);
    bindings_.bind(mask3D_.maskAngleSlider, "selectedLayersController.selection." + mask3DPath(Mask::textureAngle),
                   "DegreeValueTransformer", this);
    using Choice = VL3MaterialRules::TextureChoiceKeys;
    // The chooser takes over the category menu and the image browser, so both must exist by now.
    // Of the four texture flags only isMask3D is true, which keeps this choice apart from plain
    // masks, normal maps and environment textures.
    mask3DChooser_ = std::make_unique<VLMaskBrowserChooser>(
        mask3D_.mask3DCategoryPopUpButton, mask3D_.mask3DImageBrowser,
        VLMaskBrowserChooser::Settings{Mask3DDefaultsKeys::RecentMasks3DSelectedIndex, kMask3DRecentsIdentifierPrefix,
                                       mask3DIgnoredFolders(),
                                       vl::Dictionary{{Choice::isEnvTexture, vl::Value(false)},
                                                      {Choice::isNormalMap, vl::Value(false)},
                                                      {Choice::isMask, vl::Value(false)},
                                                      {Choice::isMask3D, vl::Value(true)}}});
    mask3DChooser_->setNotificationObject(windowController_);
    // The parent window is looked up when a panel needs it and not stored, so the chooser does not
    // hold on to a main window pointer of its own.
    mask3DChooser_->setPanelParent([this]() -> QWidget* { return windowController_ ? windowController_->mainWindow() : nullptr; });
    // The order matters: fillMask3DPopupMenu() does nothing until the chooser exists, and the menu
    // must have items before the first one is selected and its category applied.
    fillMask3DPopupMenu();
    mask3D_.mask3DCategoryPopUpButton->selectItemAtIndex(0);
    mask3DChooser_->applySelectedCategory();
  }
}

// Brings the delete button, the mask section and an open pop-over in line with the current
// selection.
void VL3MaterialUnitController::updateTemplatesAndMask3DControls() {
  // Only the user's own presets can be deleted.
  if (material_.deleteTemplateButton)
    material_.deleteTemplateButton->setEnabled(
        !VL3MaterialUnit3D::isBundledCustomPreset(getSelectedMaterialTemplate().value_or(std::string())));
  updateControlsForBrowserView(mask3D_.mask3DImageBrowser);
  // A hidden pop-over is left alone, because showMaterialsBrowserPanelAtPoint() copies the grid
  // again before it shows it.
  if (materialsPopover_ && materialsPopover_->isVisible()) mirrorSourceMatrixInPopover();
}

// ---- user presets --------------------------------------------------------------------------

void VL3MaterialUnitController::addMaterialButton() {
  // The first call writes a new preset and applies it to the selection; the second writes that
  // preset again, this time with a fresh preview image. The new name is never one of the bundled
  // ones, so saving does not add yet another preset.
  if (addMaterialTemplate()) saveMaterialTemplate();
  updateControls();
}

// Writes a copy of the selected material as a new user preset and returns its template path. It
// returns nothing when there is no material or the folder or file cannot be written; in those
// cases the lists and the selection are not touched.
std::optional<std::string> VL3MaterialUnitController::addMaterialTemplate() {
  const std::shared_ptr<VL3MaterialUnit3D> unit = selectedMaterialUnit();
  if (!unit) return std::nullopt;
  // The template path comes from a document: only a safe name of its last part is taken.
  const std::optional<std::string> current = getSelectedMaterialTemplate();
  // The name is tried in three steps: the last part of the current template path, then the unit's
  // display name, then "Material". For "Custom/Gold" the first step works on "Gold"; the later
  // ones count only if no usable file name comes out.
  std::optional<std::string> name = Files::fileNameForTitle(current ? Strings::lastPathComponent(*current) : "");
  if (!name) name = Files::fileNameForTitle(unit->displayName());
  if (!name) name = "Material";
  const std::string folder = VLWorkspace::getSandboxMaterials3DPath();
  // mkpath() also succeeds when the folder already exists, so only a real failure ends the method
  // here.
  if (!QDir().mkpath(QString::fromStdString(folder))) {
    VLLog("Failed to save template \"%s\": the folder %s cannot be made", name->c_str(), folder.c_str());
    return std::nullopt;
  }
  // The name is made unique against the user's folder and the bundled names together. A clash with
  // a bundled name would make the new preset look like one that ships with the program, which can
  // be neither renamed nor deleted.
  const std::string templatePath = customCategory() + "/" + Files::uniqueFileName(*name, folder, bundledCustomNames());
  // The layer's own unit stays as it is: its undo restores it as it was.
  const std::shared_ptr<VL3MaterialUnit3D> preset = unit->copy();
  preset->setMaterialTemplateWithoutLoading(templatePath);
  if (!VL3MaterialUnit3D::saveToFile(templatePath, preset.get())) {
    VLLog("Failed to save template \"%s\"", templatePath.c_str());
    return std::nullopt;
  }
  // The file is on disk before the list is reloaded, and the category is shown before the new path
  // is applied, so that the grid can hold the preset by the time it is chosen.
  loadMaterials();
  selectMaterialCategory(customCategory());
  setMaterialTemplate(templatePath);
  return templatePath;
}

// Writes the selected material back to its preset. It returns true only when a file was written;
// the lists are refreshed even when the last step did not save.
bool VL3MaterialUnitController::saveMaterialTemplate() {
  if (!selectedMaterialUnit()) return false;
  // The category is read before a preset may be added. Adding selects the custom category, which
  // is the one already held here in that case, so the value stays right.
  const std::optional<std::string> category = selectedCategory();
  // A bundled custom preset stays as shipped: its edits become a user preset of their own.
  if (category == customCategory() &&
      VL3MaterialUnit3D::isBundledCustomPreset(getSelectedMaterialTemplate().value_or(std::string())) &&
      !addMaterialTemplate())
    return false;
  // The unit is fetched again because addMaterialTemplate() may have applied a new preset to the
  // layer since the first test.
  const std::shared_ptr<VL3MaterialUnit3D> unit = selectedMaterialUnit();
  if (!unit) return false;
  // Only the last part of the stored path is used, joined to the category that is shown: "Gold"
  // under the custom category gives that category's name, a slash and "Gold". Folders in the
  // stored path therefore have no say in where the file goes.
  const std::string file = Strings::lastPathComponent(getSelectedMaterialTemplate().value_or(std::string()));
  const std::string templatePath = category.value_or(std::string()) + "/" + file;
  bool saved = false;
  // Only the user's own presets are written; the bundle's stay as shipped.
  if (category == customCategory() && vl::ConfinedPath::isPlainName(file)) {
    // Unlike addMaterialTemplate(), which writes a copy, this changes the layer's own unit. The
    // path and the preview are set before the write, so that the unit is complete when it is
    // saved.
    unit->setMaterialTemplateWithoutLoading(templatePath);
    unit->makePreviewImage();
    saved = VL3MaterialUnit3D::saveToFile(templatePath, unit.get());
  }
  if (!saved) VLLog("Failed to save template \"%s\"", templatePath.c_str());
  loadMaterials();
  selectMaterialCategory(category);
  updateControls();
  return saved;
}

// Applies only to presets in the custom category that do not come with the program. Layers that
// use the preset are not changed here; only the list is reloaded.
void VL3MaterialUnitController::deleteMaterialButton() {
  const std::optional<std::string> templatePath = getSelectedMaterialTemplate();
  if (!templatePath || Strings::deletingLastPathComponent(*templatePath) != customCategory()) return;
  if (VL3MaterialUnit3D::isBundledCustomPreset(*templatePath)) {
    VLLog("The material preset '%s' comes with the program: it is not deleted", templatePath->c_str());
    return;
  }
  // A path that leads to no preset file ends the method before the user is asked anything.
  const std::optional<std::string> file = VL3MaterialUnit3D::presetFilePath(*templatePath);
  if (!file) return;
  // The title serves only the question to the user. The file to be moved is the one found above,
  // whatever the title says.
  const std::string title = getSelectedMaterialName().value_or(Strings::lastPathComponent(*templatePath));
  QMessageBox confirm(QMessageBox::Warning, localized("Delete Custom Material"),
                      localized("Move the material \"%1\" to the Trash?").arg(QString::fromStdString(title)),
                      QMessageBox::Cancel, windowController_ ? windowController_->mainWindow() : nullptr);
  confirm.setObjectName(QLatin1String(kDeleteConfirmationName));
  // Cancel is the default button, so pressing Return does not delete. The comparison below accepts
  // only a click on this one button; closing the dialog in any other way keeps the preset.
  QPushButton* remove = confirm.addButton(localized("Move to Trash"), QMessageBox::DestructiveRole);
  confirm.setDefaultButton(QMessageBox::Cancel);
  confirm.exec();
  if (confirm.clickedButton() != remove) return;
  // If the move fails, the method stops before the reload and the preset stays in the list.
  if (!VelloraStringAdditions::moveFileToUserTrash(*file)) {
    VLLog("Failed to remove material template at path '%s': %s", file->c_str(), "it could not be moved to the trash");
    return;
  }
  loadMaterials();
  selectMaterialCategory(customCategory());
}

// Sets the lighting node angle of the selection to 0 first, so the advanced view opens on the
// reset value.
void VL3MaterialUnitController::editButton() {
  using Lighting = VL3LightingUnit3D::Keys;
  setSelectionValue(vl::Value(0.0), vl::keyPath(VL3Layer::Keys::styleUnit3D, Style3D::materialUnit,
                                                Material::lightingUnit, Lighting::nodeAngle));
  if (windowController_) windowController_->showAdvancedMaterialAction();
}

// Hands the edited cell's title and path on to the rename. If either is not a string, the
// notification is ignored.
void VL3MaterialUnitController::cellTextDidEndEditing(const vl::Value& userInfo) {
  using Keys = VL3SourceMatrix::DidEndEditingKeys;
  const vl::Value& title = userInfo[Keys::title];
  const vl::Value& path = userInfo[Keys::templatePath];
  if (title.isString() && path.isString()) setTitleForTemplateAtPath(title.stringValue(), path.stringValue());
}

// Renames the file first, then the layers that name it, then reloads the list. A failed rename
// thus leaves the layers pointing at a file that still has its old name.
void VL3MaterialUnitController::setTitleForTemplateAtPath(const std::string& title, const std::string& templatePath) {
  if (title.empty()) return;
  const std::string category = Strings::deletingLastPathComponent(templatePath);
  if (category != customCategory() || VL3MaterialUnit3D::isBundledCustomPreset(templatePath)) {
    VLLog("The material preset '%s' is not the user's: it keeps its name", templatePath.c_str());
    return;
  }
  const std::optional<Files::Renamed> renamed =
      Files::renamePresetFile(VLWorkspace::getSandboxMaterials3DPath(), Strings::lastPathComponent(templatePath), title,
                              bundledCustomNames());
  // No result means that the rename failed, and an unchanged one that the file already has this
  // name. Neither touches the layers or the list.
  if (!renamed || !renamed->changed) return;
  // The path takes the file name that the rename settled on, while the layers show the title as
  // typed; the two may differ.
  renameTemplateInLayers(templatePath, category + "/" + renamed->fileName, title);
  loadMaterials();
  selectMaterialCategory(category);
  updateControls();
}

// Moves the document's layers from the old template path to the new one without loading the
// material again, so edits made on a layer since it took the preset are kept.
void VL3MaterialUnitController::renameTemplateInLayers(const std::string& oldPath, const std::string& newPath,
                                                       const std::string& title) {
  VL3Document* doc = document();
  if (!doc) return;
  bool changed = false;
  for (const std::shared_ptr<VL3Layer>& layer : doc->layers()) {
    const std::shared_ptr<VL3StyleUnit3D> style = layer ? layer->styleUnit3D() : nullptr;
    const std::shared_ptr<VL3MaterialUnit3D> unit = style ? style->materialUnit() : nullptr;
    // The whole path has to match, category included, so a preset with the same file name in
    // another category is left alone.
    if (!unit || unit->materialTemplate() != oldPath) continue;
    // The file the layer named is gone: it names the renamed one.
    unit->setDisplayName(title);
    unit->setMaterialTemplateWithoutLoading(newPath);
    changed = true;
  }
  // However many layers were changed, the document counts one change, and none if no layer used
  // the preset.
  if (changed) doc->updateChangeCount(vl::Document::ChangeDone);
}

// ---- presentation mode ---------------------------------------------------------------------

unsigned long VL3MaterialUnitController::representationMode() {
  // Only a number above 0 is taken as a mode. A missing value, text, 0 or -1 all give 0; the test
  // comes before the cast, which would turn -1 into a huge unsigned number.
  const vl::Value stored = defaults().objectForKey(VL3MaterialRules::DefaultsKeys::RecentMaterialsBrowserRepresentationMode);
  return stored.isNumber() && stored.integerValue() > 0 ? static_cast<unsigned long>(stored.integerValue()) : 0;
}

void VL3MaterialUnitController::toggleBrowserViewRepresentationMode() {
  // The new mode is held in a local because representationMode() gives the old one until the last
  // line stores it. The column count is set before loadMatrix(), so that the cells are loaded for
  // the new layout.
  const unsigned long mode = Files::toggledRepresentationMode(representationMode());
  if (VL3SourceMatrix* grid = sourceMatrix()) grid->setColumnsCount(Files::columnsForRepresentationMode(mode));
  loadMatrix();
  updateControls();
  defaults().setInteger(static_cast<int64_t>(mode), VL3MaterialRules::DefaultsKeys::RecentMaterialsBrowserRepresentationMode);
}

// ---- preset pop-over -----------------------------------------------------------------------

void VL3MaterialUnitController::setUpPresetButton(VLWindowController* windowController, QEFPopUpImageView* button) {
  // The button is also the context of the connection, so the connection ends with it. The window
  // controller is held as a plain pointer and must outlive the button; the inspector is looked up
  // at each click, so it need not exist yet.
  if (!windowController || !button) return;
  QObject::connect(button, &QPushButton::clicked, button, [windowController, button] {
    if (VL3MaterialUnitController* inspector = windowController->materialUnitController())
      inspector->toggleMaterialsBrowserPanel(button);
  });
}

// The pop-over is built on first use and then kept. Later calls return at once, so what it shows
// has to be copied in by mirrorSourceMatrixInPopover().
void VL3MaterialUnitController::buildMaterialsPopover() {
  if (materialsPopover_) return;
  materialsPopover_ = std::make_unique<QEFBorderlessWindow>(windowController_ ? windowController_->mainWindow() : nullptr);
  QEFBorderlessWindow* popover = materialsPopover_.get();
  popover->setWindowFlag(Qt::Tool);
  popover->setObjectName(QStringLiteral("materialsPopover"));
  popover->setAccessibleName(localized("Material Presets"));
  // materialsPopover_ owns the window. If Qt deleted it on close, the unique pointer would be left
  // dangling and would delete it a second time.
  popover->setAttribute(Qt::WA_DeleteOnClose, false);
  popover->setClosesWhenInactive(true);
  // Escape closes it, as a click outside does.
  auto* close = new QShortcut(QKeySequence::Cancel, popover);
  connect(close, &QShortcut::activated, popover, &QWidget::hide);
  auto* layout = new QVBoxLayout(popover);
  layout->setContentsMargins(8, 8, 8, 8);
  auto* container = new VLBackgroundView(popover);
  container->setBackgroundColor(VLSkin::sharpContentViewColor());
  container->setRoundedEdge(2);
  layout->addWidget(container);
  auto* inner = new QVBoxLayout(container);
  inner->setContentsMargins(0, 0, 0, 0);
  popoverMatrix_ = new VL3SourceMatrix;
  popoverMatrix_->setObjectName(QStringLiteral("popoverSourceMatrix"));
  popoverScrollView_ = VelloraInterfaceAdditions::transparentVerticalScrollArea(container, popoverMatrix_);
  inner->addWidget(popoverScrollView_);
  // A preset chosen here is the inspector grid's cell of the same place.
  popoverMatrix_->setDelegate([this](VL3SourceCell* cell) {
    // Indexes match because the mirror copies the grid's cells in order from 0: a click on cell 4
    // here selects cell 4 there. If the grid has no such cell any more, the click is ignored.
    VL3SourceMatrix* grid = sourceMatrix();
    const std::optional<size_t> index = popoverMatrix_->indexOfCell(cell);
    if (!grid || !index || !grid->cellAtIndex(*index)) return;
    grid->selectCellAtIndex(*index);
    // Copies: applying the preset refills both grids' cells.
    const std::optional<std::string> title = cell->title();
    const std::optional<std::string> path = cell->path();
    changeMaterialAction(title, path);
  });
}

// Copies the inspector grid's images, titles, paths, column count and selection into the
// pop-over's grid. The copy is one-way: a choice goes back through the delegate set above.
void VL3MaterialUnitController::mirrorSourceMatrixInPopover() {
  VL3SourceMatrix* grid = sourceMatrix();
  if (!popoverMatrix_ || !grid) return;
  std::vector<QImage> images;
  std::vector<std::string> titles, paths;
  // The count is signed, so it is held at 0 or above before the cast to an unsigned size. The loop
  // also stops at the number of cells: a count of 12 with 10 cells copies 10.
  const size_t count = static_cast<size_t>(std::max<int64_t>(0, grid->countTrueCell()));
  for (size_t i = 0; i < count && i < grid->numberOfCells(); ++i) {
    const VL3SourceCell* cell = grid->cellAtIndex(i);
    images.push_back(cell->cellImage());
    titles.push_back(cell->title());
    // A cell without a path adds an empty string, which keeps the three lists the same length and
    // their indexes aligned.
    paths.push_back(cell->path().value_or(std::string()));
  }
  // At least one column is kept, even if the grid reports 0.
  popoverMatrix_->setColumnsCount(std::max(1UL, grid->columnsCount()));
  popoverMatrix_->loadImageArray(images, titles, paths);
  popoverMatrix_->rebildingCells();
  // The selection is set after the cells are rebuilt, since it refers to the new cells. With
  // nothing selected an empty index is passed on and no scrolling takes place.
  popoverMatrix_->selectCellAtIndex(grid->selectedIndex());
  if (grid->selectedIndex()) popoverMatrix_->scrollCellToVisible(*grid->selectedIndex());
}

void VL3MaterialUnitController::toggleMaterialsBrowserPanel(QWidget* sender) { showMaterialsBrowserPanelAtPoint(sender); }

// Acts as a toggle: a visible pop-over is hidden, a hidden one is filled, sized and shown.
// Building comes first, so the pointer used below is not null.
void VL3MaterialUnitController::showMaterialsBrowserPanelAtPoint(QWidget* sender) {
  buildMaterialsPopover();
  QEFBorderlessWindow* popover = materialsPopover_.get();
  if (popover->isVisible()) {
    popover->hide();
    return;
  }
  // The cells are copied before the size is worked out, because the width below depends on that of
  // the filled grid.
  mirrorSourceMatrixInPopover();
  QWidget* window = windowController_ ? windowController_->mainWindow() : nullptr;
  // The height is 0.9 of the window's, frame included: 800 gives 720. Without a window it is 500,
  // and the resize below never goes under 200.
  const int height = window ? static_cast<int>(0.9 * window->frameGeometry().height()) : 500;
  // Room for the grid, its scroll bar and the layout's 8-pixel margin on both sides: a grid of 200
  // and a bar of 15 need 231. The arrow depth is added on both sides in the resize.
  const int width = popoverMatrix_->width() + popoverScrollView_->verticalScrollBar()->sizeHint().width() + 16;
  popover->resize(width + 2 * QEFBorderlessWindow::kArrowDepth, std::max(200, height));
  // The sender's rectangle is given in screen coordinates, since the pop-over is a window of its
  // own. Without a sender it is shown where the window system puts it.
  if (sender)
    popover->showRelativeToRect(QRect(sender->mapToGlobal(QPoint(0, 0)), sender->size()), Qt::RightEdge);
  else
    popover->show();
  popover->raise();
  // The window is made active so that a later click elsewhere deactivates and closes it, and the
  // grid takes the focus for the keyboard.
  popover->activateWindow();
  popoverMatrix_->setFocus();
}

// ---- 3D mask -------------------------------------------------------------------------------

const VLWorkspace::TextureItems& VL3MaterialUnitController::mask3DItems() const {
  // An empty static list gives the returned reference something lasting to point to while there is
  // no chooser.
  static const VLWorkspace::TextureItems none;
  return mask3DChooser_ ? mask3DChooser_->items() : none;
}

// Does not switch the mask itself: it only brings the sliders and the browser in line with the
// layer's present mask state.
void VL3MaterialUnitController::toggleMask3D() { updateControlsForBrowserView(mask3D_.mask3DImageBrowser); }

void VL3MaterialUnitController::fillMask3DPopupMenu() {
  // Like the three methods after it, this hands the work to the chooser and does nothing if the
  // mask section was not set up.
  if (mask3DChooser_) mask3DChooser_->fillPopupMenu();
}

void VL3MaterialUnitController::changeMask3DCategoryBySender(QAction* item) {
  if (mask3DChooser_) mask3DChooser_->changeCategoryBySender(item);
}

void VL3MaterialUnitController::changeMask3DCategoryWithPath(const std::string& path) {
  if (mask3DChooser_) mask3DChooser_->changeCategoryWithPath(path);
}

void VL3MaterialUnitController::loadMasks3DAtPath(const std::string& path) {
  if (mask3DChooser_) mask3DChooser_->loadAtPath(path);
}

// Answers only for the chooser's own browser; any other one, or a missing chooser, gives no name.
std::optional<std::string> VL3MaterialUnitController::selectedMaterialNameForBrowserView(VLImageBrowserView* browser) const {
  if (!mask3DChooser_ || browser != mask3DChooser_->browser()) return std::nullopt;
  return mask3DChooser_->selectedNameForBrowserView();
}

// Shows the selected layer's mask in the mask browser. A browser that does not belong to the
// chooser just loses its selection.
void VL3MaterialUnitController::updateControlsForBrowserView(VLImageBrowserView* browser) {
  if (!browser) return;
  if (!mask3DChooser_ || browser != mask3DChooser_->browser()) {
    // Signals are blocked so that clearing the selection is not taken for a choice by the user.
    const QSignalBlocker quiet(browser);
    browser->setSelectionIndexes({});
    return;
  }
  const std::shared_ptr<VL3Layer> layer = selectedLayer();
  const std::shared_ptr<VL3StyleUnit3D> style = layer && layer->is3D() ? layer->styleUnit3D() : nullptr;
  // A plain pointer is enough here because style is held for the whole method. It is null for no
  // layer or one that is not 3D, which disables the sliders and passes an empty reference to the
  // chooser.
  const VL3MaskUnit* mask = style ? style->maskUnit().get() : nullptr;
  for (QWidget* control : {static_cast<QWidget*>(mask3D_.maskAngleSlider), static_cast<QWidget*>(mask3D_.maskOffsetSlider)})
    if (control) control->setEnabled(mask && mask->isMask());
  mask3DChooser_->showReference(mask ? mask->dataRef() : std::string(), mask && mask->isMask());
}

void VL3MaterialUnitController::animationDidFinish() {
  // The chooser sets its selection again once the window's animation has ended; without a chooser
  // there is nothing to do.
  if (mask3DChooser_) mask3DChooser_->reselectAfterAnimation();
}
