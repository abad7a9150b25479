/*
 * Drives the 3D material panel of one window: it builds the controls, writes their changes into
 * the selected layers and shows the model's values again. Preset files fill a category menu and a
 * grid; choosing a cell loads its preset and gives the selected 3D layers copies of it, while
 * texture choices arrive as notifications and become lists of key-path writes. Both paths end in
 * updateControls(), as do selection changes, undo and redo. A refresh count marks values that come
 * from the model, so that handlers do not write them back. Set-up runs once and needs a loaded
 * window.
 */
#include "Window/VL3MaterialUnitController.h"
#include "Window/VLTransformCell.h"

#include <QAbstractButton>
#include <QAction>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <set>

#include "Browsers/VL3SourceCell.h"
#include "Browsers/VL3SourceMatrix.h"
#include "Canvas/VLView.h"
#include "Controls/VLBackgroundView.h"
#include "Controls/VLCircularSlider.h"
#include "Controls/VLGradientControl.h"
#include "Controls/VLGradientPanelController.h"
#include "Controls/VLGradientWell.h"
#include "Controls/VLPopUpButton.h"
#include "Controls/VLSharpButton.h"
#include "Controls/VLSharpImageView.h"
#include "Controls/VLSkin.h"
#include "Controls/VLSlider.h"
#include "Controls/VLStereoSlider.h"
#include "Controls/VLTextField.h"
#include "Core3/VL3DataProvider3D.h"
#include "Core3/VL3GradientUnit3D.h"
#include "Core3/VL3LightingUnit3D.h"
#include "Core3/VL3MaskUnit.h"
#include "Core3/VL3TransformUnit3D.h"
#include "Platform/AppKit/PopUpButton.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/ObjectKeys.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ImageFilter/Filter.h"
#include "VLEnvironment.h"
#include "VLPercentNumberFormatter.h"
#include "VLWorkspace.h"
#include "Window/VLArrangement.h"
#include "Window/VLDocumentWindowFiles.h"
#include "Window/VLDocumentWindow.h"
#include "Window/VLStyleInspectorFill.h"
#include "Window/VLStyleInspectorMisc.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Core3/VLLayersController.h"
#include "Platform/AppKit/ValueBinding.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UndoManager.h"
#include "VLNotifications.h"
#include "Window/VL3LightingUnitController.h"  // lighting inspector
#include "Window/VLStyleController.h"
#include "Window/VLWindowController.h"

namespace {

using VLStyleInspectorViews::localized;
using Layer = VL3Layer::Keys;
using Style = VL3StyleUnit3D::Keys;
using Material = VL3MaterialUnit3D::Keys;
using Defaults = VL3MaterialRules::DefaultsKeys;

// The bindings' key paths start at the window controller.
const std::string kSelection = "self.selectedLayersController.selection.";
constexpr const char* kDegreeTransformer = "DegreeValueTransformer";
// The window's commands that open the 3D map pop-overs beside the sender.
constexpr const char* kToggleTextureBrowserPanel = "toggleTextureBrowserPanel:";
constexpr const char* kToggleEnvTextureBrowserPanel = "toggleEnvTextureBrowserPanel:";
constexpr const char* kToggleNormalMapBrowserPanel = "toggleNormalMapBrowserPanel:";
constexpr const char* kToggleReflectionMapBrowserPanel = "toggleReflectionMapBrowserPanel:";

// The inspector the shared gradient pop-over reports its closing to.
VL3MaterialUnitController*& gradientPopoverOwner() {
  // One pointer serves all windows, as the pop-over itself does, and is returned by reference so
  // that callers can set it. A click on a gradient well sets it; the destructor of the inspector
  // it names clears it.
  static VL3MaterialUnitController* owner = nullptr;
  return owner;
}

// Holds the refresh flag for a scope.
struct Refreshing {
  // A count instead of a bool lets scopes nest: when an inner one ends and the count goes from 2
  // to 1, the outer one still holds the flag. The destructor lowers it on an early return or an
  // exception too.
  explicit Refreshing(int& counter) : counter_(counter) { ++counter_; }
  ~Refreshing() { --counter_; }
  int& counter_;
};

}  // namespace

VL3MaterialUnitController::VL3MaterialUnitController(VLWindowController* windowController)
    : windowController_(windowController), bindings_(windowController, refreshing_) {}

VL3MaterialUnitController::~VL3MaterialUnitController() {
  // The observers go first, because their lambdas hold a bare this and a notification during the
  // teardown would call into an object half taken apart.
  observations_.clear();
  // The shared gradient pop-over no longer reports to this inspector.
  if (gradientPopoverOwner() == this) {
    gradientPopoverOwner() = nullptr;
    VLGradientPanelController& panel = VLGradientPanelController::sharedGradientPanelController();
    // The close callback captured this inspector, so it is emptied before the panel is hidden; in
    // the other order the hiding could still call it.
    panel.setWillClose({});
    panel.hidePanel();
  }
  bindings_.clear();
}

// ---- set-up --------------------------------------------------------------------------------

std::unique_ptr<VL3MaterialUnitController> VL3MaterialUnitController::loadForWindow(VLWindowController* windowController) {
  // The controls are built into a view of the window, so an unloaded window gives no inspector.
  // Set-up is a separate step after construction, and the caller owns the result.
  if (!windowController || !windowController->isWindowLoaded()) return nullptr;
  auto controller = std::make_unique<VL3MaterialUnitController>(windowController);
  controller->awakeFromNib();
  return controller;
}

void VL3MaterialUnitController::awakeFromNib() {
  // A second call does nothing, since it would connect the controls and register the observers
  // twice. Without a window the flag stays unset.
  if (awake_ || !windowController_) return;
  awake_ = true;
  // Held through the set-up, so values put into sliders and menus here do not reach the model as
  // if the user had chosen them.
  Refreshing guard(refreshing_);
  setUpMaterials();
  setUpEffects3DAndGeometry();
  vl::NotificationCenter& center = vl::NotificationCenter::defaultCenter();
  // A choice reaches only the inspector of the window it was made in.
  observations_.push_back(center.addObserver(MaterialCatalogDidSelectedCellNotification, windowController_,
                                             [this](const vl::Notification& note) { changeTextureWithDict(note.userInfo); }));
  observations_.push_back(center.addObserver(VLSelectionDidChangeNotification, view(),
                                             [this](const vl::Notification&) { selectionDidChange(); }));
  // Undo and redo change the model under the controls: they show it again.
  if (vl::UndoManager* undo = undoManager())
    for (const char* name : {vl::NSUndoManagerDidUndoChangeNotification, vl::NSUndoManagerDidRedoChangeNotification})
      observations_.push_back(center.addObserver(name, undo, [this](const vl::Notification&) { updateControls(); }));
  // ---- templates and 3D mask: set-up (call added by that section) ----
  setUpTemplatesAndMask3D();
  if (VLEnvironment::useKovashEdition() && material_.chooseReflectionMapButton) material_.chooseReflectionMapButton->show();
  // The count is brought back to its value on entry for the first refresh, which takes its own
  // hold, and is raised again afterwards so that the guard's decrement comes out even.
  --refreshing_;
  updateControls();
  ++refreshing_;
}

void VL3MaterialUnitController::setUpMaterials() {
  const VLDocumentWindowUI& window = windowController_->ui();
  if (!window.advancedMaterialSettingsView) return;
  material_ = buildMaterialInspector(window.advancedMaterialSettingsView);
  material_.view->raise();
  const VL3MaterialInspectorUI& m = material_;
  // 1. Backgrounds.
  m.materialsBrowserContainerView->setBackgroundColor(VLSkin::sharpContentViewColor());
  m.materialsTableContainerView->setBackgroundColor(VLSkin::sharpBackgroundViewColor());
  // 2. The grid and the light-node dial.
  connectSourceMatrix();
  QObject::connect(m.lightNodeAngleCircularSlider, &VLCircularSlider::angleChanged, this, [this] {
    if (!isRefreshing()) lightNodeAngleCircularSlider();
  });
  effects3DGesture(m.lightNodeAngleCircularSlider);
  // QSlider sends valueChanged for setValue() as well as for a drag, so without the test a refresh
  // would write the rounded slider value back into the layers.
  QObject::connect(m.materialParameterSlider, &QSlider::valueChanged, this, [this] {
    if (!isRefreshing()) changeMaterialParameter();
  });
  effects3DGesture(m.materialParameterSlider);
  m.materialCategoryPopupButton->setOnItemChosen([this](QAction* item) { changeMaterialCategory(item); });
  // 3. Section containers.
  for (VLBackgroundView* container : {m.miscEffectsContainerView, m.textureContainerView, m.bumpMappingContainerView,
                                      m.envTextureContainerView, m.gradientEffectContainerView})
    container->setDrawContainerSeparator();
  // 4. The map controls open the window's map pop-overs.
  const auto opens = [this](QWidget* sender, const char* action) {
    windowController_->performAction(action, sender ? sender->property("tag").toInt() : 0);
  };
  QObject::connect(m.textureImageView, &VLSharpImageView::clicked, this,
                   [this, opens] { opens(material_.textureImageView, kToggleTextureBrowserPanel); });
  QObject::connect(m.envTextureImageView, &VLSharpImageView::clicked, this,
                   [this, opens] { opens(material_.envTextureImageView, kToggleEnvTextureBrowserPanel); });
  QObject::connect(m.chooseNormalMapButton, &QAbstractButton::clicked, this,
                   [this, opens] { opens(material_.chooseNormalMapButton, kToggleNormalMapBrowserPanel); });
  QObject::connect(m.chooseReflectionMapButton, &QAbstractButton::clicked, this,
                   [this, opens] { opens(material_.chooseReflectionMapButton, kToggleReflectionMapBrowserPanel); });
  m.panTextureStereoSlider->setStereoSliderStyle(0);
  // 5. The presentation mode.
  const int64_t mode = vl::UserDefaults::standardUserDefaults().integerForKey(Defaults::RecentMaterialsBrowserRepresentationMode);
  m.toggleImageBrowserRepresentationModeButton->setChecked(mode != 0);
  setSourceMatrixColumns(mode == 0 ? 2 : 1);
  // 6. Categories, "Custom" first shown.
  loadMaterials();
  // loadMaterials() has just filled the menu and the file lists that this reads; in the other
  // order the menu would hold no such item and the grid would stay empty.
  selectMaterialCategory(std::string(VL3MaterialUnit3D::customMaterialsCategoryName()));
  // 7. The warp picture.
  VLTransformCell::showWarpPictures(*m.transformImageView, true);
  // 8. Bindings; 9. the gradient well.
  makeBindings();
  QObject::connect(m.gradientWell, &VLGradientWell::clicked, this, [this] { gradientWell(); });
  // 11. The blend-mode menus.
  buildBlendModeMenus();
  // 12. Flips, colours, tool tips.
  for (VLSharpButton* flip : {m.flipXButton, m.flipYButton}) {
    flip->setToggleType(true);
    flip->setCheckable(true);
  }
  m.flipXButton->setToolTip(localized("flipX"));
  m.flipYButton->setToolTip(localized("flipY"));
  QObject::connect(m.flipXButton, &QAbstractButton::clicked, this, [this] { flipButton(material_.flipXButton); });
  QObject::connect(m.flipYButton, &QAbstractButton::clicked, this, [this] { flipButton(material_.flipYButton); });
  m.materialsContainerview->setBackgroundColor(VLSkin::sharpContentViewColor());
  m.addTemplateButton->setToolTip(QStringLiteral("Add Custom Material"));
  m.deleteTemplateButton->setToolTip(QStringLiteral("Delete Custom Material"));
  // Qt sends editingFinished on Return and when the field loses focus, so a value equal to the
  // stored one is not written again. Text that does not parse as a number is dropped; the refresh
  // at the end puts the stored opacity back into the field.
  QObject::connect(m.opacityTextField, &QLineEdit::editingFinished, this, [this] {
    if (isRefreshing()) return;
    vl::Value opacity;
    if (VLPercentNumberFormatter().getObjectValue(&opacity, material_.opacityTextField->text().toStdString()) &&
        opacity.isNumber()) {
      VLLayersController* layers = selectedLayersController();
      const std::string path = vl::keyPath("selection", VL3Layer::Keys::opacity);
      if (layers && !(layers->valueForKeyPath(path) == opacity)) setSelectionValue(opacity, VL3Layer::Keys::opacity);
    }
    updateControls();
  });
}

void VL3MaterialUnitController::effects3DGesture(QWidget* control) {
  // The undo manager is fetched through the lambda when the group asks for it, not fixed at
  // set-up. The groups are kept in a list of the controller, which owns them and so decides how
  // long they live.
  sectionGestures_.push_back(std::make_unique<VLGestureUndoGroup>(control, [this] { return undoManager(); }));
}

vl::ValueBinding* VL3MaterialUnitController::bind(QWidget* control, const std::string& keyPath,
                                                  const std::string& transformerName) {
  return bindings_.bind(control, keyPath, transformerName, this);
}

void VL3MaterialUnitController::makeBindings() {
  const VL3MaterialInspectorUI& m = material_;
  // Begins at the window controller and ends in a dot, so the material keys below are simply
  // appended. Keys of the layer itself go without this prefix and start at the selection.
  const std::string material = kSelection + vl::keyPath(Layer::styleUnit3D, Style::materialUnit) + ".";
  // The texture angle (radians) shows through the degree transformer as the 2D texture angle does.
  bind(m.textureAngleCircularSlider, material + Material::textureAngle, VLInspectorBindings::radianDegreeTransformer());
  bind(m.environmentAngleCircularSlider, material + Material::evironmentAngle);
  bind(m.panTextureStereoSlider, material + Material::texturePan);
  bind(m.angleCircularSlider, kSelection + Layer::angle, kDegreeTransformer);
  bind(m.transformImageView,
       kSelection + vl::keyPath(Layer::dataProvider3D, VL3DataProvider3D::Keys::transformUnit, VL3TransformUnit3D::Keys::transformType));
  bind(m.gradientWell, kSelection + vl::keyPath(Layer::styleUnit3D, Style::gradientUnit3D, VL3GradientUnit3D::Keys::gradient));
}

void VL3MaterialUnitController::buildBlendModeMenus() {
  const VLStyleMiscRules::Localize localize = [](const std::string& key) { return localized(key.c_str()); };
  const VLStyleMiscRules::FilterTitle engine = [](const std::string& name) {
    return QString::fromStdString(vl::Filter::localizedNameForFilterName(name));
  };
  fillBlendModeMenu(material_.blendModePopUpButton,
                    VLStyleMiscRules::layerBlendModeItems(VLWorkspace::compositingFilters(), localize, engine));
  fillBlendModeMenu(material_.gradientBlendModePopUpButton,
                    VLStyleMiscRules::effectBlendModeItems(VLWorkspace::gradientCompositingFilters(), "Default",
                                                           localize, engine));
  // This menu stores the item's tag, and updateControls() finds the item by its tag again. The
  // gradient menu below stores the position instead, so the order of its items is part of what the
  // stored number means.
  material_.blendModePopUpButton->setOnItemChosen([this](QAction* item) {
    setSelectionValue(vl::Value(int64_t(vl::tagOf(item))), Layer::compositeOperation);
    updateControls();
  });
  material_.gradientBlendModePopUpButton->setOnItemChosen([this](QAction* item) {
    const std::vector<QAction*> items = material_.gradientBlendModePopUpButton->itemArray();
    const auto found = std::find(items.begin(), items.end(), item);
    const int64_t index = found == items.end() ? -1 : int64_t(found - items.begin());
    if (index >= 0)
      setSelectionValue(vl::Value(int64_t(index)),
                        vl::keyPath(Layer::styleUnit3D, Style::gradientUnit3D, VL3GradientUnit3D::Keys::blendMode));
    updateControls();
  });
}

void VL3MaterialUnitController::flipButton(QObject* sender) {
  if (!windowController_ || !sender) return;
  // The command tells the buttons apart by its number: 1 for the Y button, 0 for the other. A
  // checkable button changes its own state on a click, so the refresh sets it to what the layer
  // really has, also when the command changed nothing.
  windowController_->performAction(VLArrangement::Actions::flipButton, sender == material_.flipYButton ? 1 : 0);
  updateControls();
}

// ---- what the inspector reaches ------------------------------------------------------------

VL3Document* VL3MaterialUnitController::document() const { return bindings_.document(); }

VLView* VL3MaterialUnitController::view() const { return bindings_.view(); }

VLLayersController* VL3MaterialUnitController::selectedLayersController() const { return bindings_.selectedLayersController(); }

vl::UndoManager* VL3MaterialUnitController::undoManager() const { return bindings_.undoManager(); }

std::shared_ptr<VL3Layer> VL3MaterialUnitController::selectedLayer() const { return bindings_.selectedLayer(); }

std::vector<std::shared_ptr<VL3Layer>> VL3MaterialUnitController::selectedLayers() const { return bindings_.selectedLayers(); }

std::shared_ptr<VL3MaterialUnit3D> VL3MaterialUnitController::selectedMaterialUnit() const {
  // Callers have to test the result: it is null with nothing selected, for a layer that is not 3D
  // and for one without a 3D style.
  const std::shared_ptr<VL3Layer> layer = selectedLayer();
  if (!layer || !layer->is3D() || !layer->styleUnit3D()) return nullptr;
  return layer->styleUnit3D()->materialUnit();
}

std::optional<std::string> VL3MaterialUnitController::getSelectedMaterialTemplate() const {
  const std::shared_ptr<VL3MaterialUnit3D> material = selectedMaterialUnit();
  return material ? material->materialTemplate() : std::nullopt;
}

std::optional<std::string> VL3MaterialUnitController::getSelectedMaterialName() const {
  const std::shared_ptr<VL3MaterialUnit3D> material = selectedMaterialUnit();
  return material ? std::optional<std::string>(material->displayName()) : std::nullopt;
}

void VL3MaterialUnitController::setSelectionValue(const vl::Value& value, const std::string& keyPath) {
  bindings_.setSelectionValue(value, keyPath);
}

// ---- categories and presets ---------------------------------------------------------------

void VL3MaterialUnitController::loadMaterials() {
  // Replaces the names, the file lists and the menu together. The grid keeps its old cells until a
  // category is selected again, so a caller that wants the new files shown has to do that next.
  VL3MaterialRules::Categories categories =
      VL3MaterialRules::loadCategories(VLWorkspace::materialsFolder3D(), VLWorkspace::getSandboxMaterials3DPath());
  materials_ = std::move(categories.names);
  materialsTemplates_ = std::move(categories.files);
  VLPopUpButton* popUp = material_.materialCategoryPopupButton;
  if (!popUp) return;
  popUp->removeAllItems();
  for (const std::string& name : materials_) {
    QAction* item = popUp->addItemWithTitle(
        QString::fromStdString(vl::Bundle::mainBundle().localizedString(name, {}, "LocalizableIcons")));
    // The title is translated, the data keeps the folder's name. Lookups go by the data, since a
    // translated title could match no key of the file lists.
    item->setData(QString::fromStdString(name));
  }
}

std::optional<std::string> VL3MaterialUnitController::selectedCategory() const {
  const QAction* item = material_.materialCategoryPopupButton ? material_.materialCategoryPopupButton->selectedItem() : nullptr;
  if (!item || item->data().typeId() != QMetaType::QString) return std::nullopt;
  return item->data().toString().toStdString();
}

void VL3MaterialUnitController::changeMaterialCategory(QAction* item) {
  if (item && item->data().typeId() == QMetaType::QString) selectMaterialCategory(item->data().toString().toStdString());
}

void VL3MaterialUnitController::selectMaterialCategory(const std::optional<std::string>& category) {
  VLPopUpButton* popUp = material_.materialCategoryPopupButton;
  if (!popUp) return;
  const auto itemFor = [popUp](const std::string& name) -> QAction* {
    for (QAction* item : popUp->itemArray())
      if (!item->isSeparator() && item->data().toString().toStdString() == name) return item;
    return nullptr;
  };
  // A category that is none or not in the menu becomes the default one. If that is missing too, no
  // item is selected and the file list comes out empty.
  std::string name = category.value_or(VL3MaterialRules::kDefaultCategory);
  if (!category || !itemFor(name)) name = VL3MaterialRules::kDefaultCategory;
  if (QAction* item = itemFor(name)) popUp->selectItem(item);
  const bool custom = name == VL3MaterialUnit3D::customMaterialsCategoryName();
  // A title being edited belongs to a cell that the refill below replaces, so the editing ends
  // first. Titles become editable in the user's category only.
  endSourceMatrixRenaming(custom);
  const auto files = materialsTemplates_.find(name);
  templates_ = files == materialsTemplates_.end() ? std::vector<std::string>{} : files->second;
  loadMatrix();
  const bool customShown = selectedCategory() == VL3MaterialUnit3D::customMaterialsCategoryName();
  material_.editButton->setText(localized("Edit"));
  material_.editButton->setVisible(customShown);
  material_.deleteTemplateButton->setVisible(customShown);
  vl::UserDefaults::standardUserDefaults().setObjectForKey(vl::Value(name), Defaults::RecentMaterialCategoryTitle);
}

void VL3MaterialUnitController::loadMatrix() {
  std::vector<QImage> images;
  std::vector<std::string> titles, paths;
  std::optional<std::string> category = selectedCategory();
  if (!category || category->empty()) category = getSelectedMaterialName();
  const QImage shared(QString::fromStdString(VLWorkspace::materialsFolder3D() + "/preview.png"));
  for (const std::string& file : templates_) {
    // Joins folder and file in the form the rules split again: category "Glass" and file "Clear"
    // give "Glass/Clear". The cell keeps this path, and the layer's template is compared with it
    // to place the highlight.
    const std::string templatePath = category.value_or(std::string()) + "/" + file;
    const VL3MaterialRules::PresetEntry entry = VL3MaterialRules::presetEntry(templatePath);
    // A file that is no preset is left out of the grid, said once per file.
    if (entry.problem) {
      // Static, so the list outlives the grid and is shared by the windows: a refresh that reloads
      // the grid would otherwise show the message again. The full file path is the key, because
      // two categories may hold files of one name.
      static std::set<std::string> reported;
      if (reported.insert(VL3MaterialUnit3D::presetFilePath(templatePath).value_or(templatePath)).second)
        showPresetError(file, *entry.problem);
      continue;
    }
    images.push_back(entry.preview.isNull() ? shared : entry.preview);
    titles.push_back(entry.title);
    paths.push_back(templatePath);
  }
  fillSourceMatrix(images, titles, paths);
}

void VL3MaterialUnitController::changeMaterialAction(const std::optional<std::string>& cellTitle,
                                                     const std::optional<std::string>& cellPath) {
  // A missing cell, a blank title or a cell without a path changes no layer. The refresh then goes
  // by the preset that the layer has.
  if (!cellTitle || cellTitle->empty() || !cellPath) {
    material_.editButton->setEnabled(false);
    updateControls();
    return;
  }
  // The file comes from the cell and the folder from the menu, so the result has the form
  // "category/file" whatever stands before the last slash in the cell's path.
  const std::string templatePath =
      selectedCategory().value_or(std::string()) + "/" + VL3MaterialRules::fileOfTemplate(*cellPath);
  if (!setMaterialTemplate(templatePath)) {
    updateControls();
    return;
  }
  material_.editButton->setEnabled(true);
  if (const std::shared_ptr<VL3MaterialUnit3D> unit = selectedMaterialUnit()) {
    // The dial shows the light angle of the new preset at once; the guard keeps the change from
    // being written back as if the user had turned it.
    Refreshing guard(refreshing_);
    material_.lightNodeAngleCircularSlider->setAngle(unit->lightingUnit()->nodeAngle());
  }
  // Stored only after the preset was applied, so a refused one is not remembered here.
  vl::UserDefaults::standardUserDefaults().setObjectForKey(vl::Value(templatePath), Defaults::RecentMaterialTemplate);
  updateControls();
}

void VL3MaterialUnitController::showPresetError(const std::string& file, const std::string& problem) {
  VLDocumentWindowFiles::showError(windowController_ ? windowController_->mainWindow() : nullptr,
                                   QStringLiteral("The material \"%1\" cannot be used").arg(QString::fromStdString(file)),
                                   QString::fromStdString(problem));
}

// Applies a preset to the selected 3D layers and reports success. False means that no layer was
// touched; true is returned also when the selection holds no 3D layer.
bool VL3MaterialUnitController::setMaterialTemplate(const std::optional<std::string>& templatePath) {
  if (!templatePath || templatePath->empty()) return false;
  // A preset that does not read leaves the layers' materials as they are.
  const std::string file = VL3MaterialRules::fileOfTemplate(*templatePath);
  // This check comes first for its more exact message. It finds no problem when the template leads
  // to no file path, so the result of loadFromFile() is tested too.
  if (const std::optional<std::string> problem = VL3MaterialRules::presetEntry(*templatePath).problem) {
    showPresetError(file, *problem);
    return false;
  }
  auto unit = std::make_shared<VL3MaterialUnit3D>();
  if (!unit->loadFromFile(*templatePath)) {
    showPresetError(file, "The file holds no readable material.");
    return false;
  }
  const auto layers = selectedLayers();
  const std::string keyPath = vl::keyPath(Layer::styleUnit3D, Style::materialUnit);
  vl::UndoManager* undo = undoManager();
  if (undo) undo->beginUndoGrouping();
  bindings_.editDocumentWithUndo([&](VL3Document& d) {
    for (const std::shared_ptr<VL3Layer>& layer : layers) {
      if (!layer->is3D() || !layer->styleUnit3D()) continue;
      // Each layer gets a copy of its own; with one shared unit a later change to one layer's
      // material would show in the others.
      d.setOneValueWithKeyPath(vl::Value(unit->copy()), keyPath, layer);
    }
  });
  bindings_.setUndoActionName("Change Material Preset");
  if (undo) undo->endUndoGrouping();
  return true;
}

// ---- texture choices -----------------------------------------------------------------------

void VL3MaterialUnitController::changeTextureWithDict(const vl::Value& choice) {
  const std::shared_ptr<VL3MaterialUnit3D> material = selectedMaterialUnit();
  const std::vector<VL3MaterialRules::SelectionWrite> writes =
      VL3MaterialRules::textureChoiceWrites(choice, material.get());
  vl::UndoManager* undo = undoManager();
  // One group makes the several writes of a choice a single undo step. A choice that gives no
  // writes still ends in a refresh.
  if (undo) undo->beginUndoGrouping();
  keepAlsoChangedValuesForUndo(writes);
  // The list is applied front to back, because a later write can rely on what an earlier setter
  // did: for a solid colour the white texture's name clears the offset colour before the new one
  // is set.
  for (const VL3MaterialRules::SelectionWrite& write : writes) setSelectionValue(write.value, write.keyPath);
  if (undo) undo->endUndoGrouping();
  // A 2D mask shows in the 2D style inspector.
  if (VL3MaterialRules::textureChoiceRule(choice) == VL3MaterialRules::TextureChoiceRule::Mask2D && windowController_)
    if (VLStyleController* style = windowController_->styleController()) style->updateControls();
  updateControls();
}

void VL3MaterialUnitController::keepAlsoChangedValuesForUndo(
    const std::vector<VL3MaterialRules::SelectionWrite>& writes) {
  VL3Document* document = bindings_.document();
  if (!document) return;
  // The dot at the end keeps the prefix from matching a key that merely begins with the material's
  // name, and makes substr() below return the bare key.
  const std::string prefix = vl::keyPath(Layer::styleUnit3D, Style::materialUnit) + ".";
  std::vector<std::string> kept;
  for (const VL3MaterialRules::SelectionWrite& write : writes) {
    if (write.keyPath.rfind(prefix, 0) != 0) continue;
    for (const char* key : VL3MaterialUnit3D::keysAlsoChangedBy(write.keyPath.substr(prefix.size())))
      if (std::find(kept.begin(), kept.end(), prefix + key) == kept.end()) kept.push_back(prefix + key);
  }
  // Registered before the writes, so an undo puts these back after the
  // writes are undone, over what the setters changed on the way back.
  for (const std::shared_ptr<VL3Layer>& layer : selectedLayers()) {
    // Each layer registers its own old values, since the layers of a selection may differ; one
    // without a material has none to keep.
    if (!layer->is3D() || !layer->styleUnit3D() || !layer->styleUnit3D()->materialUnit()) continue;
    for (const std::string& keyPath : kept)
      document->setUndoOneValueWithKeyPath(layer->valueForKeyPath(keyPath), keyPath, layer);
  }
}

// ---- material parameter, lights, gradient --------------------------------------------------

void VL3MaterialUnitController::changeMaterialParameter() {
  // The parameter is worked out from the layer again, as the refresh does, so the slider writes to
  // the key whose value it shows. A material without a parameter gives no key, and the slider's
  // move is dropped.
  const std::shared_ptr<VL3MaterialUnit3D> material = selectedMaterialUnit();
  const char* key = material ? VL3MaterialRules::materialParameterKey(VL3MaterialRules::materialParameterFor(
                                   material->displayName(), material->materialTemplate()))
                             : nullptr;
  if (!key || !material_.materialParameterSlider) return;
  // The slider counts whole percent, the model a fraction: 37 becomes 0.37.
  setSelectionValue(vl::Value(material_.materialParameterSlider->value() / 100.0),
                    vl::keyPath(Layer::styleUnit3D, Style::materialUnit, key));
}

void VL3MaterialUnitController::lightNodeAngleCircularSlider() {
  if (!material_.lightNodeAngleCircularSlider) return;
  setSelectionValue(vl::Value(material_.lightNodeAngleCircularSlider->angle()),
                    vl::keyPath(Layer::styleUnit3D, Style::materialUnit, Material::lightingUnit,
                                VL3LightingUnit3D::Keys::nodeAngle));
}

void VL3MaterialUnitController::gradientWell() {
  VLGradientPanelController& panel = VLGradientPanelController::sharedGradientPanelController();
  panel.setWillClose([this] { gradientPopoverWillClose(); });
  gradientPopoverOwner() = this;
  if (panel.isVisible()) {
    panel.hidePanel();
    return;
  }
  // The pop-over's binding outlives this inspector: it asks for the undo manager through a guard.
  const QPointer<VL3MaterialUnitController> self(this);
  panel.showPanelWithGradient(material_.gradientWell, windowController_->bindingRoot(),
                              [self]() -> vl::UndoManager* { return self ? self->undoManager() : nullptr; });
  material_.gradientWell->setSelected(true);
}

void VL3MaterialUnitController::gradientPopoverWillClose() {
  if (material_.gradientWell) material_.gradientWell->setSelected(false);
}

// ---- refresh -------------------------------------------------------------------------------

void VL3MaterialUnitController::selectionDidChange() { updateControls(); }

void VL3MaterialUnitController::updateControls() {
  const std::shared_ptr<VL3Layer> layer = selectedLayer();
  // Without a selected 3D layer the controls keep what they showed last, as there is nothing to
  // read from.
  if (!layer || !layer->is3D() || !layer->styleUnit3D() || !material_.view) return;
  Refreshing guard(refreshing_);
  // A standard exception ends the refresh at that control and is logged, so a refresh started by a
  // notification does not throw into the sender. The guard was taken before and releases the count
  // on this way out as well, and on the early return for a missing material.
  try {
    bindings_.refresh();
    const std::shared_ptr<VL3MaterialUnit3D> material = layer->styleUnit3D()->materialUnit();
    if (!material) return;
    // 2.-3. The category of the layer's preset.
    const std::optional<std::string> templatePath = material->materialTemplate();
    const std::optional<std::string> wanted =
        VL3MaterialRules::wantedCategory(templatePath, material->displayName(), materialsTemplates_);
    // The category has to be right before the cell is looked for, because a change reloads the
    // grid. A preset that is in no listed folder gives none, which selects the default category.
    if (selectedCategory() != wanted) selectMaterialCategory(wanted);
    // 4. The preset's cell.
    selectSourceCellWithPath(templatePath);
    // 5. The parameter.
    const VL3MaterialRules::MaterialParameter parameter =
        VL3MaterialRules::materialParameterFor(material->displayName(), material->materialTemplate());
    const double shown = parameter == VL3MaterialRules::MaterialParameter::GlassTransparency ? material->glassTransparency()
                         : parameter == VL3MaterialRules::MaterialParameter::ToonGradient  ? material->toonGradient()
                                                                                           : 0.0;
    // Rounded, not cut: 0.29 times 100 comes out a little below 29 in binary and would be shown as
    // 28. The count held above keeps the slider's signal from changing the stored value.
    material_.materialParameterSlider->setValue(int(std::lround(shown * 100)));
    material_.lightNodeAngleCircularSlider->setAngle(material->lightingUnit()->nodeAngle());
    // 6. The texture swatch and the environment picture.
    updateTextureSwatch(*material);
    // A name that loads no picture clears the view; otherwise the picture of the layer selected
    // before would stay.
    const vl::ImagePtr environment = VLWorkspace::loadImageByName(material->textureEnvFileName());
    material_.envTextureImageView->setImage(environment ? VLSkin::fromImage(*environment) : QImage());
    material_.environmentAngleCircularSlider->setEnabled(material->hasEnvironment());
    // 7. Flips, blend modes, opacity.
    material_.flipXButton->setChecked(layer->isFlipX());
    material_.flipYButton->setChecked(layer->isFlipY());
    VLStyleInspectorViews::selectItemWithTag(material_.blendModePopUpButton, int(layer->compositeOperation()));
    const std::shared_ptr<VL3GradientUnit3D>& gradient = layer->styleUnit3D()->gradientUnit3D();
    if (gradient) {
      material_.gradientBlendModePopUpButton->selectItemAtIndex(int(gradient->blendMode()));
      material_.gradientWell->setEnabled(gradient->showGradient());
    }
    material_.opacityTextField->setText(
        QString::fromStdString(VLPercentNumberFormatter().stringForObjectValue(vl::Value(layer->opacity()))));
    updateEffects3DAndGeometryControls();
    // 8. The 3D mask browser, then the lighting inspector.
    // ---- templates and 3D mask: refresh (call added by that section) ----
    updateTemplatesAndMask3DControls();
    // ---- lighting inspector: refresh (call added by that section) ----
    if (lightUnitController_) lightUnitController_->updateControls();
  } catch (const std::exception& error) {
    VLLog("Material inspector: the refresh stopped: %s", error.what());
  }
}

void VL3MaterialUnitController::updateTextureSwatch(const VL3MaterialUnit3D& material) {
  VLSharpImageView* swatch = material_.textureImageView;
  // A view that has not been laid out yet may have no size, and an image of no size cannot be
  // painted on, so 60 by 60 stands in.
  const QSize size = swatch->size().isEmpty() ? QSize(60, 60) : swatch->size();
  QImage picture(size, QImage::Format_ARGB32_Premultiplied);
  const std::optional<vl::Color> offset = material.textureOffsetColor();
  // The colour is the ground and the texture is painted over it, so the colour shows where the
  // texture is transparent or missing.
  picture.fill(offset ? VLSkin::qColor(*offset) : QColor(Qt::white));
  const vl::ImagePtr texture = VLWorkspace::loadImageByName(material.textureFileName());
  const std::string file = VL3MaterialRules::fileOfTemplate(material.textureFileName());
  // Painting the plain white texture would hide the offset colour, so it is left out. The test
  // goes by the file name without its folder and extension.
  if (texture && QFileInfo(QString::fromStdString(file)).completeBaseName() != QLatin1String("WhiteTexture")) {
    // The tile is a square of the swatch's height, repeated by the brush: a swatch of 120 by 60
    // shows two tiles side by side.
    const QImage tile = VLSkin::fromImage(*texture).scaled(size.height(), size.height(), Qt::IgnoreAspectRatio,
                                                           Qt::SmoothTransformation);
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), QBrush(tile));
  }
  swatch->setImage(picture);
}

// ---- the preset grid -----------------------------------------------------------------------

void VL3MaterialUnitController::connectSourceMatrix() {
  if (sourceMatrix_ || !material_.materialsScrollView) return;
  sourceMatrix_ = new VL3SourceMatrix;
  sourceMatrix_->setObjectName(QStringLiteral("sourceMatrix"));
  sourceMatrix_->setAccessibleName(localized("Material Presets"));
  // The scroll area takes ownership, so the grid made with new above is deleted with it, and
  // sourceMatrix_ only refers to it.
  material_.materialsScrollView->setWidget(sourceMatrix_);
  sourceMatrix_->setDelegate([this](VL3SourceCell* cell) { changeMaterialAction(cell); });
}

void VL3MaterialUnitController::setSourceMatrixColumns(int columns) {
  if (sourceMatrix_) sourceMatrix_->setColumnsCount(static_cast<unsigned long>(columns));
}

void VL3MaterialUnitController::endSourceMatrixRenaming(bool editableTitles) {
  if (!sourceMatrix_) return;
  sourceMatrix_->endEditingTitleWithString(std::nullopt);
  sourceMatrix_->setEditableTitles(editableTitles);
}

void VL3MaterialUnitController::fillSourceMatrix(const std::vector<QImage>& images, const std::vector<std::string>& titles,
                                                 const std::vector<std::string>& paths) {
  if (!sourceMatrix_) return;
  // One index stands for the same preset in the three lists, so they have to be equally long, as
  // loadMatrix() makes them. The highlight is set after the load, since it is found among the new
  // cells.
  sourceMatrix_->loadImageArray(images, titles, paths);
  // The highlight marks the preset the layer has, or nothing: a grid of
  // another category keeps no highlight at the old cell's place.
  const std::optional<std::string> applied = getSelectedMaterialTemplate();
  // The loop stops at the first match and does not run at all when the layer has no template; none
  // is then passed on as the selection.
  std::optional<size_t> shown;
  for (size_t i = 0; applied && !shown && i < sourceMatrix_->numberOfCells(); ++i)
    if (sourceMatrix_->cellAtIndex(i)->path() == applied) shown = i;
  sourceMatrix_->selectCellAtIndex(shown);
  sourceMatrix_->rebildingCells();
}

void VL3MaterialUnitController::changeMaterialAction(VL3SourceCell* cell) {
  if (!cell) {
    changeMaterialAction(std::nullopt, std::nullopt);
    return;
  }
  changeMaterialAction(cell->title(), cell->path());
}

void VL3MaterialUnitController::selectSourceCellWithPath(const std::optional<std::string>& templatePath) {
  if (!sourceMatrix_ || sourceMatrix_->numberOfCells() == 0) return;
  // Row by row: the first match of a row counts, a later row's replaces it; none: the first cell.
  int row = 0, column = 0;
  // The break leaves the inner loop only, which is what lets a later row win: matches in rows 0
  // and 2 select the one in row 2.
  for (int r = 0; r < sourceMatrix_->numberOfRows(); ++r)
    for (int c = 0; c < sourceMatrix_->numberOfColumns(); ++c) {
      const VL3SourceCell* cell = sourceMatrix_->cellAtRow(r, c);
      if (cell && templatePath && cell->path() == templatePath) {
        row = r;
        column = c;
        break;
      }
    }
  sourceMatrix_->deselectAllCells();
  sourceMatrix_->selectCellAtRow(row, column);
  if (const std::optional<size_t> index = sourceMatrix_->selectedIndex()) sourceMatrix_->scrollCellToVisible(*index);
}
