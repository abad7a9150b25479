/*
 * Keeps the style inspector's controls and the 2D style of the selected layers in step, in both
 * directions. loadForWindow creates the controller, and awakeFromNib builds the sections, binds
 * controls to key paths and connects their actions. An edit writes through the selection or the
 * document, then calls updateControls, which reads the selected layer and shows it again. The
 * counter refreshing_ is above zero during that showing, and handlers whose signals also fire on a
 * programmatic change test it, so a shown value is not written back as an edit. Selection changes,
 * undo and redo enter at updateControls as well.
 */
#include "Window/VLStyleController.h"
#include "Window/VLTransformCell.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QStackedWidget>
#include <QWidget>
#include <algorithm>

#include "Browsers/VLImageBrowserItem.h"
#include "Browsers/VLImageBrowserView.h"
#include "Browsers/VLSampleUnitImageBrowserItem.h"
#include "Browsers/VLShaderController.h"
#include "Browsers/VLTextureBrowserView.h"
#include "Controls/QEFBorderlessWindow.h"
#include "Controls/VLCircularSlider.h"
#include "Controls/VLColorWell.h"
#include "Controls/VLFillRadioMode.h"
#include "Controls/VLGradientControl.h"
#include "Controls/VLPopUpButton.h"
#include "Controls/VLRadioMatrix.h"
#include "Controls/VLSharpButton.h"
#include "Controls/VLSkin.h"
#include "Controls/VLSlider.h"
#include "Controls/VLStereoSlider.h"
#include "Controls/VLSharpImageView.h"
#include "Controls/VLTextField.h"
#include "Core3/VL3GlowUnit.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3InnerShadowUnit.h"
#include "Core3/VL3DataProvider2D.h"
#include "Core3/VL3TransformUnit2D.h"
#include "Platform/ImageFilter/Filter.h"
#include "VLPercentNumberFormatter.h"
#include "Core3/VL3TextureUnit.h"
#include "Platform/Foundation/ObjectKeys.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/ValueTransformer.h"
#include "Platform/Graphics/Color.h"
#include "ArchiveKeys.h"
#include "VLWorkspace.h"
#include "VelloraImageAdditions.h"

#include "Canvas/VLView.h"
#include "Controls/VLBackgroundView.h"
#include "Core3/VL3DataSource.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VLLayersController.h"
#include "Platform/AppKit/ValueBinding.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UndoManager.h"
#include "VLNotifications.h"
#include "Core3/VLSourceElement.h"
#include "VelloraStringAdditions.h"
#include "Window/VLDocumentWindowFiles.h"
#include "Window/VLInspectorBindings.h"
#include "Window/VLWindowController.h"

namespace {

using VLStyleInspectorViews::localized;

// Key paths from a layer.
using LayerKeys = VL3Layer::Keys;
using StyleKeys = VL3StyleUnit2D::Keys;
using GradientKeys = VL3GradientUnit::Keys;
using TextureKeys = VL3TextureUnit::Keys;
// These paths begin at a layer, because the setSelection... methods put the selection in front
// themselves; bind() needs the full path from kSelection. kGradientUnit must stay above the three
// constants built from it, since constants of one file are initialised from top to bottom.
const std::string kIsFill = vl::keyPath(LayerKeys::styleUnit2D, StyleKeys::isFill);
const std::string kFillType = vl::keyPath(LayerKeys::styleUnit2D, StyleKeys::fillType);
const std::string kGradientUnit = vl::keyPath(LayerKeys::styleUnit2D, StyleKeys::gradientUnit);
const std::string kGradientType = vl::keyPath(kGradientUnit, GradientKeys::type);
const std::string kIsGradient = vl::keyPath(kGradientUnit, GradientKeys::isGradient);
const std::string kGradientColor = vl::keyPath(kGradientUnit, GradientKeys::color);
const std::string kTextureUnit = vl::keyPath(LayerKeys::styleUnit2D, StyleKeys::textureUnit);
// The bindings' key paths start at the window controller.
const std::string kSelection = "self.selectedLayersController.selection.";

// The default post-effect chooser: an open panel for one existing file, as a sheet on the window.
void chooseFileInOpenPanel(QWidget* window, std::function<void(std::optional<std::string>)> done) {
  // The panel deletes itself when closed, so nobody has to keep it. open() returns at once; the
  // answer comes later through done, called with the path, or with nothing when the user cancels.
  auto* panel = new QFileDialog(window);
  panel->setFileMode(QFileDialog::ExistingFile);
  panel->setWindowModality(Qt::WindowModal);
  panel->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(panel, &QFileDialog::finished, panel, [panel, done](int result) {
    const QStringList files = panel->selectedFiles();
    if (result == QDialog::Accepted && !files.isEmpty())
      done(QDir::cleanPath(files.first()).toStdString());
    else
      done(std::nullopt);
  });
  panel->open();
}

// Holds one chooser for the whole process in a local static, created on first use;
// setPostEffectFileChooser replaces it for all windows.
VLStyleController::FileChooser& postEffectFileChooser() {
  static VLStyleController::FileChooser chooser = chooseFileInOpenPanel;
  return chooser;
}

// Holds the refresh flag for a scope.
struct Refreshing {
  // A counter and not a flag, because the refreshes nest: updateControls raises it to 1,
  // updateFillControls to 2 and updateFillControlsWithType to 3. A flag would be cleared by the
  // innermost scope while the outer ones still set controls. The destructor also covers the early
  // returns.
  explicit Refreshing(int& counter) : counter_(counter) { ++counter_; }
  ~Refreshing() { --counter_; }
  int& counter_;
};

}  // namespace

// bindings_ is given refreshing_, the same counter that Refreshing raises, because isRefreshing()
// asks bindings_ and has to know of both kinds of refresh. No control is touched before
// awakeFromNib.
VLStyleController::VLStyleController(VLWindowController* windowController)
    : windowController_(windowController), bindings_(windowController, refreshing_) {}

// The observers and bindings call into this object, so they go first. The preset browser is
// disconnected before its popover is deleted, so no selection signal arrives during the tear-down.
VLStyleController::~VLStyleController() {
  observations_.clear();
  bindings_.clear();
  if (presets_.gradientImageBrowser) presets_.gradientImageBrowser->disconnect();
  delete presets_.gradientBrowserPopover;
}

// ---- set-up --------------------------------------------------------------------------------

std::unique_ptr<VLStyleController> VLStyleController::loadForWindow(VLWindowController* windowController) {
  // The set-up takes its host views from the window's ui(), so without a loaded window there is
  // nothing to build on.
  if (!windowController || !windowController->isWindowLoaded()) return nullptr;
  // The FILL section's switch sends "fillMode:" to the window; its binding has changed "isFill" already.
  static const bool registered = [] {
    // Registered once per process by the static above. The handler looks up the controller of the
    // window it is called with, so one registration serves every window.
    VLWindowController::registerCommand("fillMode:", {[](VLWindowController& window, int) {
                                                        if (VLStyleController* style = window.styleController())
                                                          style->fillMode(nullptr);
                                                        return true;
                                                      },
                                                      {}});
    return true;
  }();
  (void)registered;
  auto controller = std::make_unique<VLStyleController>(windowController);
  controller->awakeFromNib();
  return controller;
}

void VLStyleController::awakeFromNib() {
  // A second run would add the observers and connections again, and one click would then make two
  // edits.
  if (awake_ || !windowController_) return;
  awake_ = true;
  // Comes before the observers, because selectionDidChange reloads the stroke table.
  loadStrokeSection();  // stroke list
  vl::NotificationCenter& center = vl::NotificationCenter::defaultCenter();
  // The sender is this window's own view, so that a selection change in another document does not
  // refresh this inspector.
  observations_.push_back(center.addObserver(VLSelectionDidChangeNotification, view(),
                                             [this](const vl::Notification&) { selectionDidChange(); }));
  observations_.push_back(center.addObserver(VLAnimationDidFinishNotification, windowController_,
                                             [this](const vl::Notification&) { animationDidFinish(); }));
  // Undo and redo change the model under the controls: they show it again.
  if (vl::UndoManager* undo = undoManager()) {
    for (const char* name : {vl::NSUndoManagerDidUndoChangeNotification, vl::NSUndoManagerDidRedoChangeNotification})
      observations_.push_back(center.addObserver(name, undo, [this](const vl::Notification&) { updateControls(); }));
  }
  setUpFill();
  setUpMisc();
  // ---- stroke list: set-up (call added by that section) ----
  // ---- effects and 2D mask: set-up (call added by that section) ----
  setUpEffectsAndMask();
  // Runs last, when the sections exist, and gives the new controls the values of the current
  // selection.
  updateControls();
}

bool VLStyleController::isRefreshing(const vl::ValueBinding* binding) const { return bindings_.isRefreshing(binding); }

// ---- what the controller reaches -----------------------------------------------------------

VL3Document* VLStyleController::document() const { return bindings_.document(); }

VLView* VLStyleController::view() const { return bindings_.view(); }

VLLayersController* VLStyleController::selectedLayersController() const { return bindings_.selectedLayersController(); }

vl::UndoManager* VLStyleController::undoManager() const { return bindings_.undoManager(); }

std::shared_ptr<VL3Layer> VLStyleController::selectedLayer() const { return bindings_.selectedLayer(); }

std::vector<std::shared_ptr<VL3Layer>> VLStyleController::selectedLayers() const { return bindings_.selectedLayers(); }

// ---- undo conventions ----------------------------------------------------------------------

void VLStyleController::setSelectionValue(const vl::Value& value, const std::string& keyPath) {
  bindings_.setSelectionValue(value, keyPath);
}

// Takes an array for the selection where setSelectionValue takes one value. Without a layers
// controller it does nothing.
void VLStyleController::setSelectionValues(const vl::Array& values, const std::string& keyPath) {
  if (VLLayersController* layers = selectedLayersController()) layers->setValues(values, "selection." + keyPath);
}

// Leaves an equal value alone. Handlers that can fire without a real change, such as the end of
// editing in the opacity field, use it so that they make no edit out of nothing.
void VLStyleController::setSelectionValueWhereDifferent(const vl::Value& value, const std::string& keyPath) {
  VLLayersController* layers = selectedLayersController();
  if (layers && !(layers->valueForKeyPath("selection." + keyPath) == value)) setSelectionValue(value, keyPath);
}

void VLStyleController::editDocumentWithUndo(const std::function<void(VL3Document& document)>& edit) {
  bindings_.editDocumentWithUndo(edit);
}

void VLStyleController::registerRefreshStep() {
  // The document's own step: undoing it redraws and registers itself for redo.
  if (VL3Document* d = document()) d->prepareValidateViewAndControlsWithUndo();
}

void VLStyleController::setUndoActionName(const char* key) { bindings_.setUndoActionName(key); }

// ---- bindings ------------------------------------------------------------------------------

vl::ValueBinding* VLStyleController::bind(QWidget* control, const std::string& keyPath,
                                          const std::string& transformerName) {
  return bindings_.bind(control, keyPath, transformerName, this);
}

void VLStyleController::refreshBindings() { bindings_.refresh(); }

// ---- refresh -------------------------------------------------------------------------------

void VLStyleController::selectionDidChange() {
  // ---- stroke list: the stroke table reloads (call added by that section) ----
  reloadStrokeTable();
  updateControls();
}

void VLStyleController::animationDidFinish() {
  // ---- effects and 2D mask: the mask browser reselects (call added by that section) ----
  maskBrowserAnimationDidFinish();
}

void VLStyleController::deactivateColor() {
  // The wells are null when the fill section was not built, hence the test inside the loop.
  for (VLColorWell* well : {fill_.fillColorWell, fill_.textureKeyColorWell})
    if (well) well->deactivate();
  // ---- effects and 2D mask: colour wells (call added by that section) ----
  deactivateEffectsColorWells();
}

// Accepts a null window and a window without a style controller; both are ignored.
void VLStyleController::deactivateColorOfWindow(VLWindowController* windowController) {
  if (VLStyleController* style = windowController ? windowController->styleController() : nullptr) style->deactivateColor();
}

// The one way back from the model to the controls. With no layer, a 3D layer or a layer without 2D
// style, it stops after enabling and bindings, and the section controls keep what they last
// showed.
void VLStyleController::updateControls() {
  Refreshing guard(refreshing_);
  const std::shared_ptr<VL3Layer> layer = selectedLayer();
  // Must come before the section updates. It switches whole groups on or off, and the sections
  // then refine this for single controls, such as the texture sliders that a placement does not
  // use. In the other order those would be switched on again.
  setControlsEnabled(layer && !layer->isLocked());
  refreshBindings();
  if (!layer || layer->is3D() || !layer->styleUnit2D()) return;
  // One call per section, in this order: fill, stroke list, effects and 2D mask, miscellaneous.
  updateFillControls();
  // ---- stroke list: refresh (call added by that section) ----
  updateStrokeControls();
  // ---- effects and 2D mask: refresh (call added by that section) ----
  updateEffectsControls();
  updateMiscControls();
}

// Works on lists that hold null pointers when a section was not built, so each entry is tested.
// Controls that depend on the layer's content, such as the two shape parameter fields, are not in
// the lists; updateMiscControls sets them.
void VLStyleController::setControlsEnabled(bool enabled) {
  for (QWidget* control :
       std::initializer_list<QWidget*>{fill_.fillTypeButtonsMatrix, fill_.fillColorWell, fill_.plainOrGradientFillMatrix,
                                       fill_.gradientPopUp, fill_.gradientAngleLabel, fill_.pModeButton,
                                       fill_.textureModeButton, fill_.scaleTextureSlider, fill_.scaleTextureTextField,
                                       fill_.textureSlider})
    if (control) control->setEnabled(enabled);
  for (QWidget* control : std::initializer_list<QWidget*>{misc_.blendModePopUpButton, misc_.glowBlendModePopUpButton,
                                                          misc_.innerShadowBlendModePopUpButton, misc_.angleCircularSlider,
                                                          misc_.flipXButton, misc_.flipYButton, misc_.opacityTextField})
    if (control) control->setEnabled(enabled);
  if (shaderController_) shaderController_->setControlsEnabled(enabled);
  if (textureBrowser_) textureBrowser_->setControlsEnabled(enabled);
  // ---- stroke list: enabling (call added by that section) ----
  setStrokeControlsEnabled(enabled);
  // ---- effects and 2D mask: enabling (call added by that section) ----
  setEffectsControlsEnabled(enabled);
}

// ---- FILL: set-up --------------------------------------------------------------------------

void VLStyleController::setUpFill() {
  const VLDocumentWindowUI& window = windowController_->ui();
  // Without a host view fill_ stays empty; updateFillControls and updateFillControlsWithType test
  // fill_.host for this case.
  if (!window.fillView) return;
  fill_ = buildStyleInspectorFill(window.fillView);
  using namespace VLStyleInspectorViews;
  using namespace VLStyleFillRules;

  // The signal can also come from updateFillControls setting the tag. Without the test, merely
  // showing a layer would run fillMode and edit that layer.
  QObject::connect(fill_.fillTypeButtonsMatrix, &VLRadioMatrix::selectedTagChanged, this, [this] {
    if (!isRefreshing()) fillMode(fill_.fillTypeButtonsMatrix);
  });
  // Smaller titles where the translations are longer.
  const std::vector<std::string> languages = vl::Bundle::mainBundle().localizations();
  // Takes the first localization and cuts it to its language: "de-DE" and "de_AT" both give "de",
  // and "ja" stays as it is. An empty list counts as "en".
  std::string language = languages.empty() ? std::string("en") : languages.front();
  language = language.substr(0, language.find_first_of("-_"));
  if (language == "de") fill_.fillTypeButtonsMatrix->setFontSize(9.0);
  if (language == "ja") fill_.fillTypeButtonsMatrix->setFontSize(8.0);

  // The start pages are chosen before any signal is connected below, so this starts neither an
  // edit nor the loading of the textures.
  selectPageWithIdentifier(fill_.fillTabView, PageGradient);
  fill_.plainOrGradientFillMatrix->setSelectedTag(0);
  fill_.gradientCenterSlider->setStereoSliderStyle(0);
  fill_.gradientCenterSlider->setMaxRadius(100);

  const std::string gradient = kSelection + kGradientUnit + ".";
  // The three gradient bindings are kept because these controls have an action too. Its handler
  // asks whether that very binding is just showing a value. The texture controls below are bound
  // without an action, so their bindings are not kept.
  gradientAngleBinding_ = bind(fill_.gradientAngleSlider, gradient + GradientKeys::angle, "DegreeValueTransformer");
  gradientBinding_ = bind(fill_.gradientControl, gradient + GradientKeys::gradient);
  gradientCenterBinding_ = bind(fill_.gradientCenterSlider, gradient + GradientKeys::offset);
  const std::string texture = kSelection + kTextureUnit + ".";
  bind(fill_.textureAngleSlider, texture + TextureKeys::textureAngle, "DegreeValueTransformer");
  bind(fill_.textureAngleTextField, texture + TextureKeys::textureAngle);
  // Slider and text field share one key path and one transformer, so a change in either shows in
  // the other without further code.
  bind(fill_.scaleTextureSlider, texture + TextureKeys::textureScale, VLInspectorBindings::percentTransformer());
  bind(fill_.scaleTextureTextField, texture + TextureKeys::textureScale, VLInspectorBindings::percentTransformer());

  // The tags are the gradient types themselves, which lets fillControls write the selected tag
  // straight into the gradient unit. A new entry therefore needs the type's constant as its tag.
  fill_.gradientPopUp->removeAllItems();
  for (const auto& [title, tag] : {std::pair<const char*, int>{"Linear Gradient", VL3GradientUnit::kLinear},
                                   {"Radial Gradient", VL3GradientUnit::kInverseRadial},
                                   {"Oval Gradient", VL3GradientUnit::kInverseOval}})
    vl::setTag(fill_.gradientPopUp->addItemWithTitle(localized(title)), tag);
  // Gives the menu a valid tag from the start, since fillControls may read it before a gradient
  // layer has been shown.
  selectItemWithTag(fill_.gradientPopUp, VL3GradientUnit::kLinear);
  fill_.gradientCompositeMode->removeAllItems();
  const vl::Array modes = VLWorkspace::gradientCompositingFilters();
  // The tag is the filter's position in the workspace list, and fillControls stores this number as
  // the composite mode. Changing the order of the list would change the meaning of stored numbers.
  // The untranslated name stays in the item's data.
  for (size_t i = 0; i < modes.size(); ++i) {
    const std::string name = modes[i].stringValue();
    QAction* item = fill_.gradientCompositeMode->addItemWithTitle(name == "Default" ? localized("Normal")
                                                                                    : localized(name.c_str()));
    vl::setTag(item, int(i));
    item->setData(QString::fromStdString(name));
  }
  fill_.gradientCompositeMode->selectItemAtIndex(0);
  // Hidden until updateFillControlsWithType finds a gradient fill on a layer whose source is an
  // image.
  fill_.gradientCompositeMode->hide();

  // The controls' actions: user changes only (refreshes and bindings showing values are not edits).
  for (QAbstractButton* cell : fill_.plainOrGradientFillMatrix->cells())
    QObject::connect(cell, &QAbstractButton::clicked, this, [this] { fillControls(fill_.plainOrGradientFillMatrix); });
  // Unlike the clicks of the radio cells above, this signal can also follow from setColor() during
  // a refresh, so it needs the test.
  QObject::connect(fill_.fillColorWell, &VLColorWell::objectValueChanged, this, [this] {
    if (!isRefreshing()) fillControls(fill_.fillColorWell);
  });
  fill_.gradientPopUp->setOnItemChosen([this](QAction*) { fillControls(fill_.gradientPopUp); });
  fill_.gradientCompositeMode->setOnItemChosen([this](QAction*) { fillControls(fill_.gradientCompositeMode); });
  // Asks about its own binding: the gradient that the binding puts into the control must not come
  // back as a user's change.
  QObject::connect(fill_.gradientControl, &VLGradientControl::objectValueChanged, this, [this] {
    if (!isRefreshing(gradientBinding_)) fillControls(fill_.gradientControl);
  });
  QObject::connect(fill_.gradientAngleSlider, &VLCircularSlider::angleChanged, this, [this] {
    if (!isRefreshing(gradientAngleBinding_)) fillControls(fill_.gradientAngleSlider);
  });
  QObject::connect(fill_.gradientCenterSlider, &VLStereoSlider::objectValueChanged, this, [this] {
    if (!isRefreshing(gradientCenterBinding_)) fillControls(fill_.gradientCenterSlider);
  });
  QObject::connect(fill_.gradientPresetsButton, &QAbstractButton::clicked, this,
                   [this] { showGradientBrowserPanel(fill_.gradientPresetsButton); });

  fill_.textureSlider->setStereoSliderStyle(0);
  // The phase moves within a radius of 1, while the gradient centre above may move by up to 100.
  fill_.textureSlider->setMaxRadius(1);
  fill_.textureFitPositionPopUpButton->setOnItemChosen(
      [this](QAction*) { textureControls(fill_.textureFitPositionPopUpButton); });
  QObject::connect(fill_.textureSlider, &VLStereoSlider::objectValueChanged, this, [this] {
    if (!isRefreshing()) textureControls(fill_.textureSlider);
  });
  QObject::connect(fill_.textureKeyColorWell, &VLColorWell::objectValueChanged, this, [this] {
    if (!isRefreshing()) textureControls(fill_.textureKeyColorWell);
  });
  // The modifier is read at the moment of the click. With Alt held, the same button opens the
  // post-effect file chooser and does not reset the key colour.
  QObject::connect(fill_.textureKeyColorResetButton, &QAbstractButton::clicked, this, [this] {
    textureControls(fill_.textureKeyColorResetButton, QApplication::keyboardModifiers().testFlag(Qt::AltModifier));
  });
  // The signal comes after the page has changed, so the current page is the one just chosen. This
  // loads the textures however the page was reached: by click, by refresh or from code.
  QObject::connect(fill_.fillTabView, &QStackedWidget::currentChanged, this, [this] {
    tabViewWillSelectTabViewItem(fill_.fillTabView, VLStyleInspectorViews::currentPageIdentifier(fill_.fillTabView));
  });

  // The pickers of the texture and shading pages.
  textureBrowser_ = new VLTextureBrowserView(windowController_, this);
  textureBrowser_->setObjectName(QStringLiteral("textureBrowserView"));
  fill_.textureBrowserContainerView->layout()->addWidget(textureBrowser_);
  VLTextureBrowserView::Callbacks callbacks;
  // The browser reports just a path; whether it becomes a reference or a copied file is decided in
  // textureChangeWithPath.
  callbacks.textureChange = [this](const std::string& path) { textureChangeWithPath(path); };
  callbacks.selectTextureControlsTabWithIdentifier = [this](const std::string& identifier) {
    selectTextureControlsTabWithIdentifier(QString::fromStdString(identifier));
  };
  textureBrowser_->setCallbacks(std::move(callbacks));
  shaderController_ = new VLShaderController(windowController_, this);
  shaderController_->setObjectName(QStringLiteral("shaderController"));
  fill_.shaderContainerView->layout()->addWidget(shaderController_);
  shaderController_->awakeFromNib();
}

void VLStyleController::loadGradientPresetsPopover() {
  // Built when first needed and then kept. The early return also stops the signals from being
  // connected twice.
  if (presets_.gradientBrowserPopover) return;
  presets_ = buildGradientPresetsPopover();
  presets_.gradientImageBrowser->awakeFromNib();
  QObject::connect(presets_.gradientImageBrowser, &VLImageBrowserView::selectionDidChange, this,
                   [this] { gradientBrowserSelectionDidChange(); });
  QObject::connect(presets_.gradientImageBrowserRepresentationButton, &QAbstractButton::clicked, this,
                   [this] { toggleBrowserViewRepresentationMode(presets_.gradientImageBrowserRepresentationButton); });
}

// ---- FILL: actions -------------------------------------------------------------------------

void VLStyleController::fillMode(QObject* sender) {
  // The section switch's own binding has made its step (redraw included) by
  // the time its action arrives: a refresh step now would be a second step.
  if (sender != fill_.fillTypeButtonsMatrix) return;
  registerRefreshStep();
  setSelectionValue(vl::Value(true), kIsFill);
  const int tag = fill_.fillTypeButtonsMatrix->selectedTag();
  // The texture categories load the first time the texture page is chosen in this process.
  static bool textureCategoryRemembered = false;
  // The static mark is shared by the windows of the process. A later window gets its textures
  // through tabViewWillSelectTabViewItem, when its texture page comes up.
  if (tag == VLStyleFillRules::kTextureTag && !textureCategoryRemembered && textureBrowser_) {
    textureCategoryRemembered = true;
    if (!textureBrowser_->isLoaded()) textureBrowser_->loadData();
    textureBrowser_->categoryPopUp();
  }
  // A negative tag means that no kind is selected, and the page then stays.
  if (tag >= 0) {
    using namespace VLStyleFillRules;
    // The page of the kind; the fill type itself changes with the first edit on the page.
    updateFillControlsWithType(tag == kTextureTag ? VL3FillTypeTexture
                               : tag == kShadingTag ? VL3FillTypeShading
                                                    : VL3FillTypeGradient);
  }
  setUndoActionName("CHANGE_FILL_TYPE");
}

// The common handler of the fill controls. It turns the fill on, writes the values that make the
// sender's kind of fill the active one, shows the result and names the undo step last. A sender
// without a name of its own leaves the current one in place.
void VLStyleController::fillControls(QObject* sender) {
  if (!sender) return;
  const bool textField = qobject_cast<QDoubleSpinBox*>(sender) != nullptr;
  // The dials' own values arrive through their bindings, which name the step.
  const bool dial = sender == fill_.gradientAngleSlider || sender == fill_.gradientCenterSlider;
  // The dials write just what differs. While a gradient is dragged, the fill is on and the type is
  // right after the first move, so the later moves leave these two values alone and the binding's
  // edit stands by itself.
  if (dial) {
    setSelectionValueWhereDifferent(vl::Value(true), kIsFill);
    setSelectionValueWhereDifferent(vl::Value(VL3FillTypeGradient), kFillType);
  } else if (!textField) {
    setSelectionValue(vl::Value(true), kIsFill);
  }
  // Read before the edits, because updateControls at the end selects the menu item anew from the
  // layer.
  const int gradientTag = VLStyleInspectorViews::selectedItemTag(fill_.gradientPopUp);
  const char* undoName = nullptr;
  // Tag 0 gives a colour fill with the plain type. Any other tag gives a gradient of the kind
  // shown in the menu: with "Linear Gradient" selected there, the type becomes kLinear.
  if (sender == fill_.plainOrGradientFillMatrix) {
    const int tag = fill_.plainOrGradientFillMatrix->selectedTag();
    setSelectionValue(vl::Value(tag != 0 ? VL3FillTypeGradient : VL3FillTypeColor), kFillType);
    setSelectionValue(vl::Value(tag != 0 ? gradientTag : VL3GradientUnit::kPlainColor), kGradientType);
  } else if (sender == fill_.fillColorWell) {
    // A colour choice ends a gradient. Fill type, gradient flag, gradient type and colour are
    // written together, since a part left behind would describe another kind of fill.
    setSelectionValue(vl::Value(VL3FillTypeColor), kFillType);
    setSelectionValue(vl::Value(false), kIsGradient);
    setSelectionValue(vl::Value(VL3GradientUnit::kPlainColor), kGradientType);
    setSelectionValue(vl::ValueConvert<vl::Color>::to(fill_.fillColorWell->color()), kGradientColor);
    undoName = "CHANGE_FILL_COLOR";
  } else if (sender == fill_.gradientControl) {
    // The colour stops come through the control's binding. Here the gradient just becomes the
    // active fill, in the kind the menu shows.
    setSelectionValue(vl::Value(VL3FillTypeGradient), kFillType);
    setSelectionValue(vl::Value(true), kIsGradient);
    setSelectionValue(vl::Value(gradientTag), kGradientType);
  } else if (sender == fill_.gradientPopUp || sender == fill_.gradientCompositeMode) {
    setSelectionValue(vl::Value(true), kIsGradient);
    setSelectionValue(vl::Value(VL3FillTypeGradient), kFillType);
    setSelectionValue(vl::Value(gradientTag), kGradientType);
    if (sender == fill_.gradientPopUp) {
      undoName = "CHANGE_FILL_TYPE";
    } else {
      // The composite mode is a value of the gradient unit, so the document gets the units of the
      // selected layers as targets. Layers without a 2D style are left out, and a tag of -1 writes
      // nothing.
      VL3Document::TargetList units;
      for (const std::shared_ptr<VL3Layer>& layer : selectedLayers())
        if (layer->styleUnit2D()) units.push_back(layer->styleUnit2D()->gradientUnit());
      const int mode = VLStyleInspectorViews::selectedItemTag(fill_.gradientCompositeMode);
      if (VL3Document* d = document(); d && mode >= 0)
        d->setOneValue(vl::Value(mode), GradientKeys::compositeMode, units);
    }
  }
  updateControls();
  if (undoName) setUndoActionName(undoName);
}

// The common handler of the texture controls. Using any of them makes the texture the active fill
// before the sender's own value is written, so a control never changes a texture that stays
// unseen.
void VLStyleController::textureControls(QObject* sender, bool withOption) {
  setSelectionValue(vl::Value(true), kIsFill);
  setSelectionValue(vl::Value(VL3FillTypeTexture), kFillType);
  registerRefreshStep();
  if (sender == fill_.textureFitPositionPopUpButton) {
    const int tag = VLStyleInspectorViews::selectedItemTag(fill_.textureFitPositionPopUpButton);
    // The menu tag is not the stored value: texturePlacementForTag turns it into the placement.
    setSelectionValue(vl::Value(VLStyleFillRules::texturePlacementForTag(tag)),
                      vl::keyPath(kTextureUnit, TextureKeys::type));
  } else if (sender == fill_.textureSlider) {
    setSelectionValue(fill_.textureSlider->objectValue(), vl::keyPath(kTextureUnit, TextureKeys::phase));
  } else if (sender == fill_.textureKeyColorWell) {
    const vl::Color color = fill_.textureKeyColorWell->color();
    // The layers are taken once, before the edit, so that the edit works on a fixed list even if
    // changing the document touches the selection.
    const auto layers = selectedLayers();
    editDocumentWithUndo([&](VL3Document& d) { d.setTextureKeyColor(color, layers); });
    setUndoActionName("textureUnit.keyColor");
    // The browser's SVG textures show in the chosen colour.
    if (textureBrowser_) textureBrowser_->setKeyColor(color);
  } else if (sender == fill_.textureKeyColorResetButton && !withOption) {
    if (textureBrowser_) textureBrowser_->resetKeyColor();
    // Resetting gives no common colour: each layer gets the one computed from its own picture.
    // Layers without a style or a texture are skipped.
    const auto layers = selectedLayers();
    editDocumentWithUndo([&](VL3Document& d) {
      for (const std::shared_ptr<VL3Layer>& layer : layers) {
        const std::shared_ptr<VL3StyleUnit2D>& style = layer->styleUnit2D();
        const vl::ImagePtr image = style ? style->textureUnit()->texture() : nullptr;
        if (image) d.setTextureKeyColor(VelloraImageAdditions::appropriateColor(*image), layer);
      }
    });
    setUndoActionName("textureUnit.keyColor");
  } else if (sender == fill_.textureKeyColorResetButton) {
    // Only from the document window while it is the active one.
    QMainWindow* window = windowController_->mainWindow();
    if (window && window->isActiveWindow()) {
      // The file chooser may answer much later. The guarded pointer turns null if the window is
      // destroyed in the meantime, and the answer is then ignored.
      QPointer<QMainWindow> guard(window);
      postEffectFileChooser()(window, [this, guard](std::optional<std::string> path) {
        if (!guard) return;
        // The composition file is referenced by its path; it is never opened or run here.
        const vl::Value reference = path ? vl::Value(*path) : vl::Value();
        // The layers are read when the answer comes, so the filter goes to those selected at that
        // moment. A cancelled panel passes on a null reference.
        const auto layers = selectedLayers();
        editDocumentWithUndo([&](VL3Document& d) { d.setTexturePostFilter(reference, layers); });
        setUndoActionName("textureUnit.keyColor");
        // The call at the end of textureControls may run before the user has chosen, so the
        // controls are shown again here.
        updateControls();
      });
    }
  }
  updateControls();
}

// An empty function brings back the open panel. The chooser is shared by the process, so the
// change reaches open windows too.
void VLStyleController::setPostEffectFileChooser(FileChooser chooser) {
  postEffectFileChooser() = chooser ? std::move(chooser) : FileChooser(chooseFileInOpenPanel);
}

void VLStyleController::textureChange(QObject* sender) {
  auto* browser = qobject_cast<VLImageBrowserView*>(sender);
  if (!browser) return;
  const QList<int> selection = browser->selectionIndexes();
  // The selection holds row numbers, which can outlast the items they stood for; a row beyond the
  // list is ignored.
  if (selection.isEmpty() || selection.first() >= int(browser->items().size())) return;
  browser->scrollTo(browser->model()->index(selection.first(), 0));
  const std::shared_ptr<VLImageBrowserItem>& item = browser->items()[size_t(selection.first())];
  if (item && item->path()) textureChangeWithPath(*item->path());
}

void VLStyleController::textureChangeWithPath(const std::string& path) {
  if (path.empty()) return;
  // Three ways lead on from here. A file in the textures folder is used by its reference, a
  // picture from elsewhere is copied and the copy is referenced, and anything else is refused
  // before a value is written.
  std::optional<std::string> reference = VLStyleFillRules::textureReferenceInFolder(path, VLWorkspace::texturesFolder());
  // A file of another folder is copied into the program's data only when it
  // is a picture; otherwise the layers keep their look.
  if (!reference && !VLSourceElement::isPictureFile(path)) {
    VLDocumentWindowFiles::showError(
        windowController_ ? windowController_->mainWindow() : nullptr,
        QStringLiteral("The texture \"%1\" cannot be used").arg(QString::fromStdString(VelloraStringAdditions::lastPathComponent(path))),
        QStringLiteral("The file is no readable picture."));
    // Puts the controls back on the texture that the layer still has.
    updateControls();
    return;
  }
  // Reached without a reference only for a file that passed the picture test. If the copy fails
  // too, the method leaves with the layers unchanged.
  if (!reference) reference = VLWorkspace::sandboxFile(path);
  if (!reference) {
    VLLog("Style inspector: the texture could not be copied: %s", path.c_str());
    return;
  }
  // Fill, type and reference are written together so that the chosen picture shows at once, even
  // on a layer that had no fill or another kind.
  setSelectionValue(vl::Value(true), kIsFill);
  setSelectionValue(vl::Value(VL3FillTypeTexture), kFillType);
  setSelectionValue(vl::Value(*reference), vl::keyPath(kTextureUnit, TextureKeys::dataRef));
  updateControls();
  setUndoActionName("CHANGE_TEXTURE_IMAGE");
}

void VLStyleController::selectTextureControlsTabWithIdentifier(const QString& identifier) {
  VLStyleInspectorViews::selectPageWithIdentifier(fill_.textureControlsTabView, identifier);
}

void VLStyleController::tabViewWillSelectTabViewItem(QObject* tabView, const QString& identifier) {
  // Other tab views and pages are ignored. The loaded test makes repeated visits cheap, and
  // fillMode may have loaded the browser already.
  if (tabView != fill_.fillTabView || identifier != QLatin1String(VLStyleFillRules::PageTexture)) return;
  if (textureBrowser_ && !textureBrowser_->isLoaded()) textureBrowser_->loadData();
}

// ---- FILL: refresh -------------------------------------------------------------------------

void VLStyleController::updateFillControls() {
  const std::shared_ptr<VL3Layer> layer = selectedLayer();
  if (!layer || layer->is3D() || !layer->styleUnit2D() || !fill_.host) return;
  Refreshing guard(refreshing_);
  const int32_t type = layer->styleUnit2D()->fillType();
  const std::optional<int> tag = VLStyleFillRules::fillTypeRadioTag(type);
  // A type without a radio button is logged, and the controls keep their state.
  if (!tag) {
    VLLog("bad fillType");
    return;
  }
  fill_.fillTypeButtonsMatrix->setSelectedTag(*tag);
  updateFillControlsWithType(type);
}

// The type selects the page and need not be the layer's own. For a coloured layer shown on the
// texture page, the texture branch gives the browser no image, because the layer does not use its
// texture.
void VLStyleController::updateFillControlsWithType(int32_t type) {
  using namespace VLStyleInspectorViews;
  using namespace VLStyleFillRules;
  const std::shared_ptr<VL3Layer> layer = selectedLayer();
  const std::shared_ptr<VL3StyleUnit2D> style = layer ? layer->styleUnit2D() : nullptr;
  if (!style || !fill_.host) return;
  Refreshing guard(refreshing_);
  const std::shared_ptr<VL3GradientUnit>& gradient = style->gradientUnit();
  switch (type) {
    case VL3FillTypeColor:
      // A solid colour has no page of its own: it uses the gradient page with the gradient part
      // empty. Its colour is stored in the gradient unit, which is why the well reads it from
      // there.
      selectPageWithIdentifier(fill_.fillTabView, PageGradient);
      selectPageWithIdentifier(fill_.gradientTabView, PageEmpty);
      fill_.plainOrGradientFillMatrix->setSelectedTag(0);
      fill_.fillColorWell->setColor(gradient->color());
      fill_.fillColorWell->setVisible(true);
      break;
    case VL3FillTypeTexture: {
      selectPageWithIdentifier(fill_.fillTabView, PageTexture);
      const std::shared_ptr<VL3TextureUnit>& texture = style->textureUnit();
      if (textureBrowser_)
        textureBrowser_->updateControlsWithImage(style->fillType() == VL3FillTypeTexture ? texture->texture() : nullptr);
      // Without a key colour the well keeps the colour it shows.
      if (const std::optional<vl::Color> key = texture->keyColor()) fill_.textureKeyColorWell->setColor(*key);
      selectItemWithTag(fill_.textureFitPositionPopUpButton, texture->type());
      const bool textureFill = style->fillType() == VL3FillTypeTexture;
      const PlacementControls rule = placementControls(texture->type(), textureFill);
      // When the rule asks for no change, the controls keep the state that setControlsEnabled gave
      // them. The angle slider has its own value in the rule, apart from the other four controls.
      if (rule.change) {
        for (QWidget* control : std::initializer_list<QWidget*>{fill_.textureSlider, fill_.scaleTextureTextField,
                                                                fill_.scaleTextureSlider, fill_.textureAngleTextField})
          control->setEnabled(rule.enabled);
        fill_.textureAngleSlider->setEnabled(rule.angleEnabled);
        if (rule.showsPhase) fill_.textureSlider->setOffset(texture->phase());
      }
      break;
    }
    case VL3FillTypeShading:
      selectPageWithIdentifier(fill_.fillTabView, PageShading);
      if (shaderController_) shaderController_->updateControls();
      break;
    case VL3FillTypeGradient: {
      selectPageWithIdentifier(fill_.fillTabView, PageGradient);
      const int32_t kind = gradient->type();
      // A gradient type without a menu item leaves the selection as it is. The page is chosen from
      // the real type, not from the menu.
      if (const std::optional<int> shown = gradientPopUpTag(kind)) selectItemWithTag(fill_.gradientPopUp, *shown);
      selectPageWithIdentifier(fill_.gradientTabView, gradientPageForType(kind));
      // Follows the type rather than the fill type: a gradient fill whose unit is still plain
      // shows as "plain" here, together with the colour well.
      fill_.plainOrGradientFillMatrix->setSelectedTag(kind == VL3GradientUnit::kPlainColor ? 0 : 1);
      fill_.fillColorWell->setColor(gradient->color());
      // The well sets a solid colour: it is offered while the fill is one.
      fill_.fillColorWell->setVisible(kind == VL3GradientUnit::kPlainColor);
      const auto& source = layer->dataSource();
      // The blend with the picture makes sense just for image layers; for other sources, or none,
      // the menu is hidden.
      fill_.gradientCompositeMode->setVisible(source && source->sourceType() == VL3DataSource::Image);
      break;
    }
    default:
      break;
  }
}

// ---- MISC -------------------------------------------------------------------------------

namespace {

// The two effect blends are stored as indexes inside their units, whereas the layer's own blend
// mode is a value of the layer.
const std::string kGlowBlend = vl::keyPath(LayerKeys::styleUnit2D, StyleKeys::glowUnit, VL3GlowUnit::Keys::compositeOperationIndex);
const std::string kInnerShadowBlend =
    vl::keyPath(LayerKeys::styleUnit2D, StyleKeys::innerShadowUnit, VL3InnerShadowUnit::Keys::compositeOperationIndex);
const std::string kParam1 = vl::keyPath(LayerKeys::dataSource, VL3DataSource::Keys::param1);
const std::string kParam2 = vl::keyPath(LayerKeys::dataSource, VL3DataSource::Keys::param2);

}  // namespace

void VLStyleController::setUpMisc() {
  const VLDocumentWindowUI& window = windowController_->ui();
  // misc_ stays empty without a host view, and updateMiscControls stops on the missing host.
  if (!window.miscView) return;
  misc_ = buildStyleInspectorMisc(window.miscView);
  for (VLBackgroundView* view : {misc_.miscEffectsContainerView, misc_.shadowEffectContainerView, misc_.glowEffectContainerView})
    view->setDrawContainerSeparator();
  // Checkable makes the click signal carry the new state, which the handlers below write straight
  // to the layer.
  for (VLSharpButton* flip : {misc_.flipXButton, misc_.flipYButton}) {
    flip->setToggleType(true);
    flip->setCheckable(true);
  }
  misc_.flipXButton->setToolTip(localized("Flip Horizontally"));
  misc_.flipYButton->setToolTip(localized("Flip Vertically"));
  VLTransformCell::showWarpPictures(*misc_.transformImageView, false);
  misc_.smartShapeControlsContainerView->setBackgroundColor(VLSkin::contentPanelBackgroundColor());
  misc_.smartShapeControlsContainerView->setDrawTopLine(true);
  misc_.smartShapeControlsContainerView->setSeparatorInset(10);
  misc_.smartShapeControlsContainerView->setSeparatorColor(VLSkin::sharpBackgroundViewColor());
  misc_.smartShapeTitleTextField->setText(localized("Smart Shapes"));

  // The blend-mode menus.
  const VLStyleMiscRules::Localize localize = [](const std::string& key) { return localized(key.c_str()); };
  const VLStyleMiscRules::FilterTitle engine = [](const std::string& name) {
    return QString::fromStdString(vl::Filter::localizedNameForFilterName(name));
  };
  // The three menus come from different filter lists. The item's tag is what the handlers below
  // write, so the item rules decide which number ends up in the layer.
  fillBlendModeMenu(misc_.blendModePopUpButton,
                    VLStyleMiscRules::layerBlendModeItems(VLWorkspace::compositingFilters(), localize, engine));
  fillBlendModeMenu(misc_.glowBlendModePopUpButton,
                    VLStyleMiscRules::effectBlendModeItems(VLWorkspace::glowCompositingFilters(),
                                                           "Use Layer's Blend Mode", localize, engine));
  fillBlendModeMenu(misc_.innerShadowBlendModePopUpButton,
                    VLStyleMiscRules::effectBlendModeItems(VLWorkspace::innerShadowCompositingFilters(), "Normal",
                                                           localize, engine));

  bind(misc_.angleCircularSlider, kSelection + LayerKeys::angle, "DegreeValueTransformer");
  bind(misc_.transformImageView,
       kSelection + vl::keyPath(LayerKeys::dataProvider2D, VL3DataProvider2D::Keys::transformUnit, VL3TransformUnit2D::Keys::transformType));
  bind(misc_.shapeParam1Field, kSelection + kParam1);
  bind(misc_.shapeParam2Field, kSelection + kParam2);

  // Writes the tag of the chosen item and shows the layer again. The two effect menus below do the
  // same with their own key paths.
  misc_.blendModePopUpButton->setOnItemChosen([this](QAction* item) {
    setSelectionValue(vl::Value(int64_t(vl::tagOf(item))), LayerKeys::compositeOperation);
    updateControls();
  });
  misc_.glowBlendModePopUpButton->setOnItemChosen([this](QAction* item) {
    setSelectionValue(vl::Value(int64_t(vl::tagOf(item))), kGlowBlend);
    updateControls();
  });
  misc_.innerShadowBlendModePopUpButton->setOnItemChosen([this](QAction* item) {
    setSelectionValue(vl::Value(int64_t(vl::tagOf(item))), kInnerShadowBlend);
    updateControls();
  });
  // clicked comes from the user and not from setChecked() in updateMiscControls, so no refresh
  // test is needed here.
  QObject::connect(misc_.flipXButton, &QAbstractButton::clicked, this, [this](bool on) {
    setSelectionValue(vl::Value(on), LayerKeys::flipX);
    updateControls();
  });
  QObject::connect(misc_.flipYButton, &QAbstractButton::clicked, this, [this](bool on) {
    setSelectionValue(vl::Value(on), LayerKeys::flipY);
    updateControls();
  });
  // Fires on Return and also when the field merely loses the focus, hence the write only where the
  // value differs. Text that gives no number is not written, and updateControls puts the layer's
  // opacity back into the field.
  QObject::connect(misc_.opacityTextField, &QLineEdit::editingFinished, this, [this] {
    // Showing or disabling the controls can end the editing too; that is not the user's input.
    if (isRefreshing()) return;
    vl::Value opacity;
    if (VLPercentNumberFormatter().getObjectValue(&opacity, misc_.opacityTextField->text().toStdString()) &&
        opacity.isNumber())
      setSelectionValueWhereDifferent(opacity, LayerKeys::opacity);
    updateControls();
  });
  // The warp picture opens the warp presets.
  QObject::connect(misc_.transformImageView, &VLSharpImageView::clicked, this,
                   [this] { windowController_->performAction("toggleTransformPanelAction:", 0); });
}

void VLStyleController::updateMiscControls() {
  const std::shared_ptr<VL3Layer> layer = selectedLayer();
  if (!layer || !misc_.host) return;
  Refreshing guard(refreshing_);
  using VLStyleInspectorViews::selectItemWithTag;
  // Found by tag, since the stored mode is a tag of the menu and not a position in it.
  selectItemWithTag(misc_.blendModePopUpButton, int(layer->compositeOperation()));
  if (const std::shared_ptr<VL3StyleUnit2D>& style = layer->styleUnit2D()) {
    // Selected by position, while the action stores the item's tag. Both effect menus therefore
    // need tags equal to positions.
    misc_.glowBlendModePopUpButton->selectItemAtIndex(int(style->glowUnit()->compositeOperationIndex()));
    misc_.innerShadowBlendModePopUpButton->selectItemAtIndex(int(style->innerShadowUnit()->compositeOperationIndex()));
  }
  misc_.flipXButton->setChecked(layer->isFlipX());
  misc_.flipYButton->setChecked(layer->isFlipY());
  misc_.opacityTextField->setText(
      QString::fromStdString(VLPercentNumberFormatter().stringForObjectValue(vl::Value(layer->opacity()))));
  const std::shared_ptr<VL3DataSource>& source = layer->dataSource();
  // The warp picture is switched off for image layers. A layer without a source keeps it.
  misc_.transformImageView->setEnabled(!(source && source->isImageSource()));
  // A missing source counts as having no parameters. With just the first one in use, the box is
  // visible, the first field can be edited and the second is disabled.
  const bool param1 = source && source->isParam1Enabled(), param2 = source && source->isParam2Enabled();
  misc_.smartShapeControlsContainerView->setVisible(param1 || param2);
  misc_.shapeParam1Field->setEnabled(param1);
  misc_.shapeParam2Field->setEnabled(param2);
}

// ---- gradient presets ----------------------------------------------------------------------

void VLStyleController::reloadGradientItems() {
  gradientItems_.clear();
  const QString path = QString::fromStdString(VLWorkspace::styleTemplatePath()) + QStringLiteral("/Gradients");
  // Directories are listed along with files, since a "vlstyle" preset is a folder with a preview
  // picture inside. Names with a leading dot are passed over in the loop.
  QStringList names = QDir(path).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
  std::sort(names.begin(), names.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  for (const QString& name : names) {
    if (name.startsWith('.')) continue;
    const QString file = path + '/' + name;
    const QString extension = QFileInfo(name).suffix();
    std::shared_ptr<VLImageBrowserItem> item;
    if (extension.compare(QLatin1String("vlstyle"), Qt::CaseInsensitive) == 0) {
      item = VLImageBrowserItem::itemWithPath((file + QStringLiteral("/Preview/preview.png")).toStdString());
    } else if (extension.compare(QLatin1String("plist"), Qt::CaseInsensitive) == 0) {
      item = VLSampleUnitImageBrowserItem::itemWithPath(file.toStdString());
      item->setFlipped(true);
    } else {
      continue;
    }
    // The item shows a preview but stands for the preset, so the preset's own path is kept here
    // for gradientBrowserSelectionDidChange.
    item->setRepresentedObject(vl::Value(file.toStdString()));
    gradientItems_.push_back(std::move(item));
  }
  if (VLImageBrowserView* browser = presets_.gradientImageBrowser) {
    // Signals are held back while the items change. A selection change raised here would apply a
    // preset that nobody chose.
    const QSignalBlocker blocker(browser);
    browser->setItems(gradientItems_);
    browser->addToolTipItems(gradientItems_);
  }
}

// The button works as a switch: a click on the visible popover hides it. The presets are read at
// every click, so files added to the folder meanwhile appear without a restart.
void VLStyleController::showGradientBrowserPanel(QWidget* sender) {
  loadGradientPresetsPopover();
  QEFBorderlessWindow* popover = presets_.gradientBrowserPopover;
  if (!popover) return;
  reloadGradientItems();
  if (popover->isVisible()) {
    popover->hide();
  } else {
    const int height = int(0.9 * windowController_->mainWindow()->frameGeometry().height());
    // Nine tenths of the window's height but at least 200: a window 1000 high gives 900, one 150
    // high gives 200 and not 135.
    popover->resize(popover->width(), std::max(200, height));
    if (sender)
      popover->showRelativeToRect(QRect(sender->mapToGlobal(QPoint(0, 0)), sender->size()), Qt::RightEdge);
    else
      popover->show();
  }
  // The button is pressed for every mode except 1. Set on opening and after each toggle, so it
  // follows the browser and keeps no state of its own.
  presets_.gradientImageBrowserRepresentationButton->setChecked(presets_.gradientImageBrowser->representationMode() != 1);
}

void VLStyleController::toggleBrowserViewRepresentationMode(QObject* sender) {
  // A sender without a "tag" property reads as 0 and passes; a sender with another tag is ignored.
  if (!sender || sender->property("tag").toInt() != 0) return;
  presets_.gradientImageBrowser->toggleRepresentationMode();
  presets_.gradientImageBrowserRepresentationButton->setChecked(presets_.gradientImageBrowser->representationMode() != 1);
}

void VLStyleController::gradientBrowserSelectionDidChange() {
  VLImageBrowserView* browser = presets_.gradientImageBrowser;
  const QList<int> selection = browser ? browser->selectionIndexes() : QList<int>();
  // Deselecting also raises the signal, with an empty selection. A row beyond the list is ignored
  // as well.
  if (selection.isEmpty() || selection.first() >= int(gradientItems_.size())) return;
  const vl::Value& path = gradientItems_[size_t(selection.first())]->representedObject();
  if (path.isString()) applyGradientPresetAtPath(path.stringValue());
}

// Reads the preset completely before it touches a layer, so a bad file changes nothing. True means
// that the preset was read and a document was there, even if none of the selected layers could
// take it.
bool VLStyleController::applyGradientPresetAtPath(const std::string& path) {
  std::string file = path;
  // A style folder keeps its content in a document inside: "A.vlstyle" is read as
  // "A.vlstyle/doc.thread". A plist is read directly.
  if (QFileInfo(QString::fromStdString(path)).suffix() == QLatin1String("vlstyle")) file = path + "/doc.thread";
  std::string error;
  const vl::Value root = vl::PropertyList::readFile(file, nullptr, &error);
  if (!root.isDictionary()) {
    VLLog("Gradient preset cannot be read: %s %s", file.c_str(), error.c_str());
    return false;
  }
  // A document's first layer, else the unit's own dictionary.
  const vl::Value dictionary =
      root.contains(key_documentLayers) ? root[key_documentLayers].at(0)[key_styleUnit][key_gradientUnit] : root;
  // The cast gives null both for a failed reading and for an object of another class, so one test
  // covers both.
  const auto unit = std::dynamic_pointer_cast<VL3GradientUnit>(VL3GradientUnit().initWithDictionary(dictionary));
  if (!unit) {
    VLLog("Gradient preset holds no gradient: %s", file.c_str());
    return false;
  }
  VL3Document* d = document();
  if (!d) return false;
  for (const std::shared_ptr<VL3Layer>& layer : selectedLayers()) {
    if (layer->is3D() || !layer->styleUnit2D()) continue;
    // Every layer gets its own copy. With a shared unit, a later edit of one layer's gradient
    // would show in the others, and the angle set below would be that of the last layer.
    auto copy = std::dynamic_pointer_cast<VL3GradientUnit>(unit->copy());
    if (!copy) continue;
    // The preset brings colours and kind; the layer keeps its direction.
    copy->setAngle(layer->styleUnit2D()->gradientUnit()->angle());
    d->setOneValueWithKeyPath(vl::Value(VL3FillTypeGradient), kFillType, layer);
    d->setOneValueWithKeyPath(vl::Value(true), kIsGradient, layer);
    // The unit is replaced as a whole, so its colours, kind and kept angle arrive in one step.
    d->setOneValueWithKeyPath(vl::Value(std::shared_ptr<vl::Object>(copy)), kGradientUnit, layer);
    updateControls();
  }
  return true;
}
