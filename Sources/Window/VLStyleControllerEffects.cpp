// VLStyleController: the EFFECTS section (drop shadow, inner shadow, glow)
// and the MASK section (the mask chooser and the mask's tiling).
#include <QDir>

#include <algorithm>
#include <QFileDialog>
#include <QFileInfo>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QThread>

#include "Browsers/VLImageBrowserItem.h"
#include "Browsers/VLImageBrowserView.h"
#include "Canvas/VLView.h"
#include "Controls/VLCheckBox.h"
#include "Controls/VLCircularSlider.h"
#include "Controls/VLBackgroundView.h"
#include "Controls/VLColorWell.h"
#include "Controls/VLEnvironmentInterface.h"
#include "Controls/VLPopUpButton.h"
#include "Controls/VLRadioMatrix.h"
#include "Controls/VLSharpImageView.h"
#include "Controls/VLSlider.h"
#include "Controls/VLStepper.h"
#include "Controls/VLStereoSlider.h"
#include "Controls/VLTextField.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3GlowUnit.h"
#include "Core3/VL3InnerShadowUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3MaskUnit.h"
#include "Core3/VL3ShadowUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Platform/AppKit/PopUpButton.h"
#include "Platform/AppKit/ValueBinding.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/ObjectKeys.h"
#include "Platform/Foundation/UndoManager.h"
#include "TextureMaterialItem.h"
#include "VLNotifications.h"
#include "VLWorkspace.h"
#include "VelloraArrayAdditions.h"
#include "VelloraImageAdditions.h"
#include "Window/VLDocumentWindow.h"
#include "Window/VLInspectorBindings.h"
#include "Window/VLStyleController.h"
#include "Window/VLWindowController.h"

namespace {

using Style = VL3StyleUnit2D::Keys;
using Mask = VL3MaskUnit::Keys;

// The path starts at the window controller ("self.selectedLayersController"), because bind
// resolves paths from there. setSelectionValue, by contrast, puts "selection." in front by itself,
// so a path made here must not be passed to it.
std::string selectionPath(std::string_view path) { return "self.selectedLayersController.selection." + std::string(path); }

double fieldNumber(const VLTextField* field) {
  bool ok = false;
  const double value = field->text().toDouble(&ok);
  return ok ? value : 0;
}

// Null members are skipped, so a caller can leave out the control the user is working in, and a
// collection may lack a slider. The field gets four significant digits and the slider a whole
// number: 123.456 shows as "123.5" in the field and 123 on the slider, while the stepper is given
// the full value. Setting a QSlider sends valueChanged when its value changes, so callers raise
// refreshingEffects_ first.
void showNumber(const VLNumberControls& controls, double value) {
  if (controls.field) controls.field->setText(QString::number(value, 'g', 4));
  if (controls.stepper) controls.stepper->setDoubleValue(value);
  if (controls.slider) controls.slider->setValue(static_cast<int>(std::lround(value)));
}

// The null test comes first because a collection without a slider holds a null pointer there,
// which a null sender would otherwise match.
bool isOneOf(const QObject* sender, const VLNumberControls& controls) {
  return sender && (sender == controls.field || sender == controls.slider || sender == controls.stepper);
}

// The number the sender of a collection shows.
double numberOf(const QObject* sender, const VLNumberControls& controls) {
  // The sending slider or stepper is read directly, not through the field, whose text is rounded
  // to four digits. A stepper at 123.456 therefore gives 123.456, although the field beside it
  // shows 123.5. Any other sender falls through to the field.
  if (sender == controls.slider) return controls.slider->value();
  if (sender == controls.stepper) return controls.stepper->doubleValue();
  return fieldNumber(controls.field);
}

}  // namespace

// ---- set-up --------------------------------------------------------------------------------

void VLStyleController::setUpEffectsAndMask() {
  // Without a window controller or either host view nothing is built and maskChooser_ stays null,
  // which is why the mask methods further down test it before use.
  if (!windowController_) return;
  const VLDocumentWindowUI& window = windowController_->ui();
  if (!window.glowView || !window.maskView) return;
  effectsUI_ = buildStyleInspectorEffects(window.glowView);
  maskUI_ = buildStyleInspectorMask(window.maskView);
  // This is a reference to the member, not a copy. Slots below capture it by reference and run
  // long after this function has returned, so a local copy here would leave them with a dangling
  // reference.
  const VLStyleInspectorEffectsUI& e = effectsUI_;
  // The undo manager is passed on as a function that looks it up through the controller, so no
  // pointer to it is fixed at set-up time.
  const auto undo = [this] { return undoManager(); };
  // Every effect edit made by a user passes this gate. While a refresh or a sibling update sets
  // the controls, their change signals stop here; otherwise values just read from the model would
  // be written back as edits with undo steps of their own.
  const auto act = [this](QObject* sender) {
    if (!refreshingEffects_) shadowControls(sender);
  };

  // Colour wells, the tint check and the pads send their own change.
  for (VLColorWell* well : {e.shadowColorWell, e.glowColorWell, e.glowTintColorWell})
    connect(well, &VLColorWell::objectValueChanged, this, [act, well] { act(well); });
  connect(e.glowTintCheckButton, &VLCheckBox::stateValueChanged, this, [act, &e] { act(e.glowTintCheckButton); });
  for (VLStereoSlider* pad : {e.shadowSlider, e.innerShadowSlider}) {
    connect(pad, &VLStereoSlider::objectValueChanged, this, [act, pad] { act(pad); });
    // The controller owns these helpers through effectsGestures_, so they last as long as it does
    // and need no parent.
    effectsGestures_.push_back(std::make_unique<VLGestureUndoGroup>(pad, undo));
  }
  // Number collections: the three controls show one value; each sends.
  for (const VLNumberControls* controls : {&e.blurShadow, &e.offSetShadow, &e.azimuthShadow, &e.offSetInnerShadow,
                                          &e.azimuthInnerShadow, &e.glowBlurControls, &e.glowWidthControls}) {
    // The struct of pointers is copied because the slots outlive the loop variable. The copy still
    // points to the same widgets.
    const VLNumberControls c = *controls;
    // The siblings are set under the flag, and the flag is lowered again before act, which would
    // otherwise drop the edit. Typing 12.5 for the blur puts 12.5 in the stepper and 13 on the
    // slider, then sends the field once, so 12.5 is stored, not the slider's 13.
    connect(c.field, &QLineEdit::editingFinished, this, [this, act, c] {
      if (refreshingEffects_) return;
      refreshingEffects_ = true;
      // The field itself is left out, so the text the user typed is not reformatted to four
      // digits.
      showNumber({nullptr, c.slider, c.stepper}, fieldNumber(c.field));
      refreshingEffects_ = false;
      act(c.field);
    });
    // The same order as for the field: siblings quietly, then one edit from the stepper. Its own
    // entry is null so that it is not set again from inside its own signal.
    connect(c.stepper, &VLStepper::valueChanged, this, [this, act, c](double value) {
      if (refreshingEffects_) return;
      refreshingEffects_ = true;
      showNumber({c.field, c.slider, nullptr}, value);
      refreshingEffects_ = false;
      act(c.stepper);
    });
    effectsGestures_.push_back(std::make_unique<VLGestureUndoGroup>(c.stepper, undo));
    // The slider is optional in a collection, unlike the field and the stepper, which are
    // connected without a test.
    if (c.slider) {
      connect(c.slider, &QSlider::valueChanged, this, [this, act, c](int value) {
        if (refreshingEffects_) return;
        refreshingEffects_ = true;
        showNumber({c.field, nullptr, c.stepper}, value);
        refreshingEffects_ = false;
        act(c.slider);
      });
      effectsGestures_.push_back(std::make_unique<VLGestureUndoGroup>(c.slider, undo));
    }
  }

  // The switches are bound; the type matrix chooses the page.
  bind(e.isShadowCheck, selectionPath(vl::keyPath(VL3Layer::Keys::styleUnit2D, Style::isShadow)));
  bind(e.innerShadowCheck, selectionPath(vl::keyPath(VL3Layer::Keys::styleUnit2D, Style::isInnerShadow)));
  bind(e.glowCheck, selectionPath(vl::keyPath(VL3Layer::Keys::styleUnit2D, Style::isGlow)));
  // The switches enable the pads.
  for (VLCheckBox* check : {e.isShadowCheck, e.innerShadowCheck, e.glowCheck})
    connect(check, &VLCheckBox::stateValueChanged, this, [this] {
      // The refresh takes the on and off state from the model, not from the check box, so the
      // model must already hold the new value when this slot runs. Keep these connections after
      // the bindings above: Qt calls the slots of a signal in the order they were connected.
      if (!refreshingEffects_) updateEffectsControls();
    });
  // The first tag is set before the slot is connected, so it does not switch the page.
  e.shadowTypeButtonsMatrix->setSelectedTag(kShadowTypeShadowTag);
  // Choosing a type only changes the visible page. It edits no layer and leaves no undo step.
  connect(e.shadowTypeButtonsMatrix, &VLRadioMatrix::selectedTagChanged, this, [&e](int tag) {
    e.shadowTabView->setCurrentWidget(tag == kShadowTypeGlowTag ? e.glowPage : e.shadowPage);
  });

  // Mask: tiling bindings, the browser's delegate, the chooser.
  const VLStyleInspectorMaskUI& m = maskUI_;
  m.maskOffsetSlider->setStereoSliderStyle(VLStereoSliderCell::kSquare);
  m.maskImageView->setContainerFolder(QString::fromStdString(VLWorkspace::texturesFolder()));
  // Offset and angle of the mask are edited through their bindings and never reach shadowControls.
  bind(m.maskOffsetSlider, selectionPath(vl::keyPath(VL3Layer::Keys::styleUnit2D, Style::maskUnit, Mask::phase)));
  bind(m.maskAngleSlider, selectionPath(vl::keyPath(VL3Layer::Keys::styleUnit2D, Style::maskUnit, Mask::textureAngle)),
       "DegreeValueTransformer");
  using Choice = VLMaskCategories::ChoiceKeys;
  // The chooser must exist before the menu is filled at the end of this function, since the mask
  // methods silently do nothing without it.
  maskChooser_ = std::make_unique<VLMaskBrowserChooser>(
      m.maskCategoryPopUpButton, m.maskImageBrowser,
      VLMaskBrowserChooser::Settings{VLMaskCategories::Keys::RecentMasksSelectedIndex,
                                     VLMaskCategories::kRecentsIdentifierPrefix, VLMaskCategories::ignoredFolders(),
                                     vl::Dictionary{{Choice::isEnvTexture, vl::Value(false)},
                                                    {Choice::isNormalMap, vl::Value(false)},
                                                    {Choice::isMask, vl::Value(true)}}});
  maskChooser_->setNotificationObject(windowController_);
  maskChooser_->setPanelParent([this]() -> QWidget* { return windowController_ ? windowController_->mainWindow() : nullptr; });
  // The MASK section's switch sends "toggleMask:" through the window's commands.
  static const bool registered = [] {
    // The static initializer runs once per process, however many windows open. The handler
    // therefore captures no controller and finds the one of the window it is given; a captured
    // pointer would belong to the first window only and dangle once that closed.
    VLWindowController::Command command;
    command.perform = [](VLWindowController& window, int) {
      if (VLStyleController* style = window.styleController()) style->toggleMask();
      return true;
    };
    VLWindowController::registerCommand("toggleMask:", command);
    return true;
  }();
  (void)registered;
  // The order matters: the menu needs its items before the first can be selected, and applying a
  // category works on the selected one.
  fillMasksPopupMenu();
  m.maskCategoryPopUpButton->selectItemAtIndex(0);
  applySelectedMaskCategory();
}

// ---- effect edits --------------------------------------------------------------------------

void VLStyleController::shadowControls(QObject* sender) {
  // The sender's identity decides which property is written. Each storing branch writes one value
  // to the matching units of all selected 2D layers and picks the undo name; without a document
  // nothing happens.
  VL3Document* doc = document();
  if (!doc) return;
  const VLStyleInspectorEffectsUI& e = effectsUI_;
  const auto layers = selectedLayers();
  using Targets = VL3Document::TargetList;
  // One list per effect, because each property lives on its own unit. Null layers and layers
  // without a 2D style are skipped, so the lists can be shorter than the selection, or empty.
  Targets shadows, innerShadows, glows;
  for (const auto& layer : layers)
    if (const auto& style = layer ? layer->styleUnit2D() : nullptr) {
      shadows.push_back(style->shadowUnit());
      innerShadows.push_back(style->innerShadowUnit());
      glows.push_back(style->glowUnit());
    }

  // Registered ahead of the value changes: undo runs its steps in reverse, so this one comes after
  // the old values are back and the refresh shows them. The call after the branches does the same
  // duty at the other end of the step.
  registerRefreshStep();
  const char* name = nullptr;
  const auto padFromFields = [](VLStereoSlider* pad, const VLNumberControls& offset, const VLNumberControls& azimuth) {
    const auto shown = VLEffectsRules::padForShadow(fieldNumber(azimuth.field) / 360.0, fieldNumber(offset.field));
    const QSignalBlocker quiet(pad);
    pad->setAngleAndRadius(shown.angle, shown.radius);
  };
  // A pad move changes two properties, both taken from the same pad position. The keys of
  // VL3ShadowUnit serve inner shadows too, as those units can be used as a VL3ShadowUnit.
  const auto padToUnits = [doc](const VLStereoSlider* pad, const Targets& units) {
    const auto stored = VLEffectsRules::shadowForPad(pad->angleDegree(), pad->radius());
    doc->setOneValue(vl::Value(stored.azimuth), VL3ShadowUnit::Keys::azimuth, units);
    doc->setOneValue(vl::Value(stored.offset), VL3ShadowUnit::Keys::offset, units);
  };
  if (sender == e.shadowColorWell) {
    doc->setOneValue(e.shadowColorWell->objectValue(), VL3ShadowUnit::Keys::color, shadows);
    name = "CHANGE_SHADOW_COLOR";
  } else if (isOneOf(sender, e.blurShadow)) {
    doc->setOneValue(vl::Value(numberOf(sender, e.blurShadow)), VL3ShadowUnit::Keys::blur, shadows);
    name = "CHANGE_SHADOW_BLUR";
  } else if (isOneOf(sender, e.offSetShadow) || isOneOf(sender, e.azimuthShadow)) {
    padFromFields(e.shadowSlider, e.offSetShadow, e.azimuthShadow);
  } else if (isOneOf(sender, e.offSetInnerShadow) || isOneOf(sender, e.azimuthInnerShadow)) {
    padFromFields(e.innerShadowSlider, e.offSetInnerShadow, e.azimuthInnerShadow);
  } else if (sender == e.glowColorWell) {
    doc->setOneValue(e.glowColorWell->objectValue(), VL3GlowUnit::Keys::color, glows);
    name = "CHANGE_GLOW_COLOR";
  } else if (isOneOf(sender, e.glowBlurControls)) {
    doc->setOneValue(vl::Value(numberOf(sender, e.glowBlurControls)), VL3GlowUnit::Keys::blur, glows);
    name = "CHANGE_GLOW_BLUR";
  } else if (isOneOf(sender, e.glowWidthControls)) {
    doc->setOneValue(vl::Value(numberOf(sender, e.glowWidthControls)), VL3GlowUnit::Keys::width, glows);
    name = "CHANGE_GLOW_WIDTH";
  } else if (sender == e.glowTintCheckButton) {
    // Any state other than 0 counts as on.
    doc->setOneValue(vl::Value(e.glowTintCheckButton->state() != 0), VL3GlowUnit::Keys::isTint, glows);
    name = "CHANGE_GLOW_TINT";
  } else if (sender == e.glowTintColorWell) {
    doc->setOneValue(e.glowTintColorWell->objectValue(), VL3GlowUnit::Keys::tintColor, glows);
    name = "CHANGE_GLOW_TINT";
  } else if (sender == e.shadowSlider) {
    padToUnits(e.shadowSlider, shadows);
    name = "CHANGE_SHADOW_OFFSET";
  } else if (sender == e.innerShadowSlider) {
    padToUnits(e.innerShadowSlider, innerShadows);
    name = "CHANGE_INNER_SHADOW_OFFSET";
  }
  doc->validateViewAndControlsWithUndo();
  if (name) setUndoActionName(name);
}

// ---- effect refresh ------------------------------------------------------------------------

void VLStyleController::deactivateEffectsColorWells() {
  for (VLColorWell* well : {effectsUI_.shadowColorWell, effectsUI_.glowColorWell, effectsUI_.glowTintColorWell})
    if (well) well->deactivate();
}

// The two pads are left out on purpose of this list: updateEffectsControls enables them by whether
// their shadow is on.
void VLStyleController::setEffectsControlsEnabled(bool enabled) {
  const VLStyleInspectorEffectsUI& e = effectsUI_;
  if (!e.view) return;
  for (QWidget* control : std::initializer_list<QWidget*>{e.isShadowCheck, e.shadowTypeButtonsMatrix, e.shadowColorWell,
                                                          e.glowColorWell, e.glowTintCheckButton, e.glowTintColorWell})
    control->setEnabled(enabled);
  for (const VLNumberControls* controls :
       {&e.blurShadow, &e.offSetShadow, &e.azimuthShadow, &e.glowBlurControls, &e.glowWidthControls})
    for (QWidget* control : std::initializer_list<QWidget*>{controls->field, controls->slider, controls->stepper})
      if (control) control->setEnabled(enabled);
}

// Gives the first selected layer only if it is 2D and has a 2D style, else null. Callers rely on
// this and dereference styleUnit2D() after testing the layer alone.
std::shared_ptr<VL3Layer> VLStyleController::effectsLayer() const {
  std::shared_ptr<VL3Layer> layer = selectedLayer();
  return layer && !layer->is3D() && layer->styleUnit2D() ? layer : nullptr;
}

void VLStyleController::updateEffectsControls() {
  const std::shared_ptr<VL3Layer> layer = effectsLayer();
  // With no 2D layer selected the controls keep what they last showed.
  if (!layer || !effectsUI_.view) return;
  const VL3StyleUnit2D& style = *layer->styleUnit2D();
  const VLStyleInspectorEffectsUI& e = effectsUI_;
  // Raised until all effect controls are set. There must be no return between here and the line
  // that lowers it: a flag left up would make every later effect edit be ignored.
  refreshingEffects_ = true;

  // 1. The pads and their fields.
  const auto showPad = [](VLStereoSlider* pad, const VL3ShadowUnit& unit, const VLNumberControls& offset,
                          const VLNumberControls& azimuth) {
    // The fields are filled from the pad after it has taken the unit's values, not from the unit,
    // so that the numbers match the position shown.
    const auto shown = VLEffectsRules::padForShadow(unit.azimuth(), unit.offset());
    pad->setAngleAndRadius(shown.angle, shown.radius);
    showNumber(offset, pad->radius());
    showNumber(azimuth, pad->angleDegree());
  };
  showPad(e.shadowSlider, *style.shadowUnit(), e.offSetShadow, e.azimuthShadow);
  showPad(e.innerShadowSlider, *style.innerShadowUnit(), e.offSetInnerShadow, e.azimuthInnerShadow);
  e.shadowSlider->setEnabled(style.isShadow());
  e.innerShadowSlider->setEnabled(style.isInnerShadow());
  e.shadowColorWell->setColor(style.shadowUnit()->color());
  showNumber(e.blurShadow, style.shadowUnit()->blur());

  // 2. The shadow state: the page of the effect that is on (0 drop shadow,
  // 1 glow), chosen when another layer is shown so that editing one page
  // does not flip to the other; the type matrix shows the page.
  const VL3GlowUnit& glow = *style.glowUnit();
  const int32_t state = style.shadowState();
  // The weak pointer remembers the layer without keeping it alive; a deleted layer locks to null
  // and so counts as a change. Example: selecting a layer with state 1 opens the glow page. If the
  // user then turns to the shadow page, later refreshes of that layer leave it open. States other
  // than 0 and 1 keep the current page.
  if (effectsPageLayer_.lock() != layer) {
    effectsPageLayer_ = layer;
    if (state == 0 || state == 1) e.shadowTabView->setCurrentWidget(state == 1 ? e.glowPage : e.shadowPage);
  }
  // The tag follows the visible page, not the state, since the two may differ after the user has
  // switched pages.
  e.shadowTypeButtonsMatrix->setSelectedTag(e.shadowTabView->currentWidget() == e.glowPage ? kShadowTypeGlowTag
                                                                                         : kShadowTypeShadowTag);
  e.glowColorWell->setColor(glow.color());
  showNumber(e.glowBlurControls, glow.blur());
  showNumber(e.glowWidthControls, glow.width());
  e.glowTintCheckButton->setState(glow.isTint() ? 1 : 0);
  e.glowTintColorWell->setColor(glow.tintColor());
  e.glowTintColorWell->setVisible(glow.isTint());
  // The mask controls below do not send through act, so they need no guard from this flag.
  refreshingEffects_ = false;

  // 3. The mask.
  const VL3MaskUnit& mask = *style.maskUnit();
  for (QWidget* control : {static_cast<QWidget*>(maskUI_.maskOffsetSlider), static_cast<QWidget*>(maskUI_.maskAngleSlider),
                           static_cast<QWidget*>(maskUI_.maskImageView)})
    control->setEnabled(mask.isMask());
  // A bare reference names a copy in the sandbox resources, a relative one a bundle texture.
  maskUI_.maskImageView->setContainerFolder(QString::fromStdString(
      VLMaskCategories::folderPart(mask.dataRef()).empty() ? VLWorkspace::getSandboxResourcesPath()
                                                           : VLWorkspace::texturesFolder()));
  // The folder is set before the reference so that the name is paired with the right place:
  // "a.png" has no folder part and goes with the sandbox resources, "Set/a.png" with the textures
  // folder.
  maskUI_.maskImageView->setDataRef(QString::fromStdString(mask.dataRef()));
  updateControlsForBrowserView(maskUI_.maskImageBrowser);
}

// ---- mask chooser --------------------------------------------------------------------------

void VLStyleController::toggleMask() { updateControlsForBrowserView(maskUI_.maskImageBrowser); }

void VLStyleController::fillMasksPopupMenu() {
  if (maskChooser_) maskChooser_->fillPopupMenu();
}

void VLStyleController::changeMaskCategoryBySender(QAction* item) {
  if (maskChooser_) maskChooser_->changeCategoryBySender(item);
}

void VLStyleController::applySelectedMaskCategory() {
  if (maskChooser_) maskChooser_->applySelectedCategory();
}

QFileDialog* VLStyleController::customMaskPanel() const { return maskChooser_ ? maskChooser_->customPanel() : nullptr; }

void VLStyleController::customMaskPanelDidEnd(bool accepted, const std::vector<std::string>& chosenPaths) {
  if (maskChooser_) maskChooser_->customPanelDidEnd(accepted, chosenPaths);
}

void VLStyleController::changeMaskCategoryWithPath(const std::string& path) {
  if (maskChooser_) maskChooser_->changeCategoryWithPath(path);
}

void VLStyleController::loadMasksAtPath(const std::string& path) {
  if (maskChooser_) maskChooser_->loadAtPath(path);
}

// Returns a reference in both cases, so the empty list is static and outlives the call.
const VLWorkspace::TextureItems& VLStyleController::maskItems() const {
  static const VLWorkspace::TextureItems none;
  return maskChooser_ ? maskChooser_->items() : none;
}

std::optional<std::string> VLStyleController::selectedMaterialNameForBrowserView(VLImageBrowserView* browser) const {
  // Any browser other than the chooser's own gives no name, as does a call before set-up.
  if (!maskChooser_ || browser != maskChooser_->browser()) return std::nullopt;
  return maskChooser_->selectedNameForBrowserView();
}

void VLStyleController::maskBrowserSelectionDidChange() {
  if (maskChooser_) maskChooser_->browserSelectionDidChange();
}

void VLStyleController::updateControlsForBrowserView(VLImageBrowserView* browser) {
  // Calls for another browser are ignored, and so are calls made before the chooser exists.
  if (!browser || !maskChooser_ || browser != maskChooser_->browser()) return;
  const std::shared_ptr<VL3Layer> layer = effectsLayer();
  // The pointer is borrowed from the layer's style; the shared pointer above keeps the layer alive
  // while it is used.
  const VL3MaskUnit* mask = layer ? layer->styleUnit2D()->maskUnit().get() : nullptr;
  // The reference is passed even when the mask is switched off, with the flag telling the chooser
  // so. Without a 2D layer it gets an empty reference and false.
  maskChooser_->showReference(mask ? mask->dataRef() : std::string(), mask && mask->isMask());
}

void VLStyleController::maskBrowserAnimationDidFinish() {
  if (maskChooser_) maskChooser_->reselectAfterAnimation();
}
