/*
 * Keeps a light ball, two boxes and a colour well in step with the lights of the selected 3D
 * layer. An edit runs from a control into the ball's dictionary, from there into the selected
 * layers through one key path write, and then back into the controls by a refresh from the model.
 * The flag refreshing_ is up while code fills the controls, so that this is not taken for an edit.
 * The document observed for undo and redo is checked again on a refresh and on an edit.
 */
#include "Window/VL3LightingUnitController.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ArchiveKeys.h"
#include "Canvas/VLView.h"
#include "Controls/VLBackgroundView.h"
#include "Controls/VLCheckBox.h"
#include "Controls/VLColorWell.h"
#include "Controls/VLSkin.h"
#include "Controls/VLSphericalLocatorControl.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3LightingUnit3D.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Core3/VLLayersController.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/ObjectKeys.h"
#include "Platform/Foundation/UndoManager.h"
#include "VLNotifications.h"
#include "VelloraColorAdditions.h"
#include "Window/VL3MaterialUnitController.h"
#include "Window/VLDocumentWindow.h"
#include "Window/VLInspectorBindings.h"
#include "Window/VLStyleInspectorFill.h"
#include "Window/VLWindowController.h"

namespace {

using VLStyleInspectorViews::localized;
using VLStyleInspectorViews::named;

constexpr const char* kSelection = "selectedLayersController.selection";

// A missing entry and one that is not a number both count as off.
bool flagOf(const vl::Dictionary& spot, const char* key) {
  const auto it = spot.find(key);
  return it != spot.end() && it->second.isNumber() && it->second.boolValue();
}

}  // namespace

// --- rules ------------------------------------------------------------------------------------

namespace VL3LightingRules {

// The on/off box is usable as soon as the spot has an entry, the shadow box and the well only
// while the light is on. A light that is off with its shadow flag set gives shadowOn true and
// shadowEnabled false, so the box stays ticked but cannot be clicked.
ControlStates controlStatesForSpot(const std::optional<vl::Dictionary>& spot) {
  ControlStates states;
  if (!spot) return states;
  states.stateEnabled = true;
  states.stateOn = flagOf(*spot, key_lightState);
  states.shadowOn = flagOf(*spot, key_lightShadow);
  states.shadowEnabled = states.stateOn;
  states.colorEnabled = states.stateOn;
  if (const auto colour = spot->find(key_lightDiffuseColor); colour != spot->end() && !colour->second.isNull())
    states.color = VelloraColorAdditions::colorWithArchive(colour->second);
  return states;
}

vl::Value withSpotsOf(const vl::Value& current, const vl::Value& lights) {
  // A value that is no dictionary holds no spots; the layer's own value comes back, which the
  // caller sees as no change.
  if (!lights.isDictionary()) return current;
  const auto spots = lights.dictionaryValue().find(key_lightSpotlights);
  if (!current.isDictionary() || spots == lights.dictionaryValue().end()) return lights;
  // Works on a copy and swaps one entry: a layer with {a: 1, spots: X} and a ball with {a: 2,
  // spots: Y} give {a: 1, spots: Y}.
  vl::Dictionary result = current.dictionaryValue();
  result[key_lightSpotlights] = spots->second;
  return vl::Value(std::move(result));
}

}  // namespace VL3LightingRules

// --- set-up -----------------------------------------------------------------------------------

const std::string& VL3LightingUnitController::modelKeyPath() {
  // Relative to a layer, so it serves for reading one layer's value and, with a prefix, for the
  // whole selection.
  static const std::string path = vl::keyPath(VL3Layer::Keys::styleUnit3D, VL3StyleUnit3D::Keys::materialUnit,
                                              VL3MaterialUnit3D::Keys::lightingUnit,
                                              VL3LightingUnit3D::Keys::lightDictionary);
  return path;
}

const std::string& VL3LightingUnitController::lightDictionaryKeyPath() {
  // Built from modelKeyPath(), so the two paths cannot drift apart.
  static const std::string path = vl::keyPath(kSelection, modelKeyPath());
  return path;
}

const std::string& VL3LightingUnitController::nodeAngleKeyPath() {
  static const std::string path =
      vl::keyPath(kSelection, VL3Layer::Keys::styleUnit3D, VL3StyleUnit3D::Keys::materialUnit,
                  VL3MaterialUnit3D::Keys::lightingUnit, VL3LightingUnit3D::Keys::nodeAngle);
  return path;
}

// Only creates and arranges the controls. It is static, so the constructor can call it in its
// initializer list, before the object is complete; the connections are made in the constructor's
// body. The rectangles are empty because the layouts place everything.
VL3LightingInspectorUI VL3LightingUnitController::buildLightingInspector(QWidget* host) {
  VL3LightingInspectorUI ui;
  ui.view = named(new QWidget(host), "lightingInspectorView", localized("Lights"), QRect());
  auto* column = new QVBoxLayout(ui.view);
  column->setContentsMargins(10, 8, 10, 8);
  column->setSpacing(6);
  ui.lightPositionControl = named(new VLSphericalLocatorControl(ui.view), "lightPositionControl",
                                  localized("Light position"), QRect());
  // Pinned to its hint, so the column cannot stretch or squash the ball.
  ui.lightPositionControl->setFixedSize(ui.lightPositionControl->sizeHint());
  column->addWidget(ui.lightPositionControl, 0, Qt::AlignHCenter);
  auto* row = new QHBoxLayout();
  row->setSpacing(6);
  ui.lightStateButton =
      named(new VLCheckBox(localized("Light On"), ui.view), "lightStateButton", localized("Light On"), QRect());
  ui.castShadowButton =
      named(new VLCheckBox(localized("Cast Shadow"), ui.view), "castShadowButton", localized("Cast Shadow"), QRect());
  ui.lightColorWell = named(new VLColorWell(ui.view), "lightColorWell", localized("Light Color"), QRect());
  ui.lightColorWell->setFixedSize(28, 20);
  ui.lightColorWell->awakeFromInterface();
  row->addWidget(ui.lightStateButton);
  row->addWidget(ui.castShadowButton);
  row->addStretch(1);
  row->addWidget(ui.lightColorWell);
  column->addLayout(row);
  // A widget can hold one layout, so one that the host already has is used again. Without a host
  // the view has no parent and belongs to the caller.
  if (host) {
    auto* fill = host->layout() ? host->layout() : new QVBoxLayout(host);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(ui.view);
  }
  return ui;
}

// The first refresh comes last, once the controls and their connections stand.
VL3LightingUnitController::VL3LightingUnitController(VLWindowController* windowController, QWidget* host)
    : windowController_(windowController), ui_(buildLightingInspector(host)) {
  setObjectName(QStringLiteral("lightingUnitController"));
  ui_.lightPositionControl->setDelegate(
      [this](VLSphericalLocatorControl* control) { sphericalLocatorControlDidChangeValue(control); });
  // A drag on the ball is one undo step; the ball's change on the release
  // repeats the last one of the drag, which is no edit.
  VLWindowController* window = windowController_;
  // The lambda asks for the document on each call instead of keeping one, so the undo group goes
  // to the document the window has at that moment.
  new VLGestureUndoGroup(ui_.lightPositionControl, [window]() -> vl::UndoManager* {
    VL3Document* d = window ? window->document() : nullptr;
    return d ? &d->undoManager() : nullptr;
  });
  connect(ui_.lightStateButton, &QAbstractButton::clicked, this, [this] { lightStateButton(); });
  connect(ui_.castShadowButton, &QAbstractButton::clicked, this, [this] { castShadowButton(); });
  // Changes that arrive while updateControls fills the well are no edits; without the check,
  // showing a layer's colour could write it back as a step.
  connect(ui_.lightColorWell, &VLColorWell::objectValueChanged, this, [this] {
    if (!refreshing_) lightColorWell();
  });
  // Tied to this window's canvas, so a selection made in another window does not refresh these
  // controls.
  if (windowController_ && windowController_->canvas())
    selectionObservation_ = vl::NotificationCenter::defaultCenter().addObserver(
        VLSelectionDidChangeNotification, windowController_->canvas(),
        [this](const vl::Notification&) { selectionDidChange(); });
  updateControls();
}

VL3LightingUnitController::~VL3LightingUnitController() = default;

// Everything needed is looked up before a view is made, so a null result leaves nothing half built
// in the section.
std::shared_ptr<VL3LightingUnitController> VL3LightingUnitController::loadForWindow(VLWindowController* windowController) {
  if (!windowController || !windowController->isWindowLoaded()) return nullptr;
  VL3MaterialUnitController* material = windowController->materialUnitController();
  QWidget* section = windowController->ui().advancedMaterialSettingsView;
  if (!material || !section) return nullptr;
  // The lights sit at the foot of the MATERIALS section.
  auto* host = named(new VLBackgroundView(section), "lightsContainerView", localized("Lights"), QRect());
  host->setBackgroundColor(VLSkin::contentPanelBackgroundColor());
  host->setSeparatorColor(VLSkin::sharpBackgroundViewColor());
  host->setDrawTopLine(true);
  auto controller = std::make_shared<VL3LightingUnitController>(windowController, host);
  // Read after the controller has filled the host, as the hint comes from the layout added there.
  const int height = host->sizeHint().height();
  if (auto* column = qobject_cast<QBoxLayout*>(section->layout())) {
    column->addWidget(host);
  } else {
    // bottom() is the last row covered, so the free space starts one below: children ending at row
    // 199 put the host at 200. With no children it starts at 0.
    const int top = section->childrenRect().isEmpty() ? 0 : section->childrenRect().bottom() + 1;
    host->setGeometry(0, top, section->width(), height);
    section->setMinimumHeight(std::max(section->minimumHeight(), top + height));
  }
  material->setLightUnitController(controller);
  return controller;
}

VLView* VL3LightingUnitController::view() const { return windowController_ ? windowController_->canvas() : nullptr; }

VL3Document* VL3LightingUnitController::document() const {
  return windowController_ ? windowController_->document() : nullptr;
}

// Empty without a window or a canvas, so callers need no separate null check.
std::vector<std::shared_ptr<VL3Layer>> VL3LightingUnitController::selectedLayers() const {
  VLView* canvas = view();
  return canvas ? canvas->selectedLayers() : std::vector<std::shared_ptr<VL3Layer>>{};
}

// Moves the undo and redo observations when the window's document differs from the last one. With
// the same document it returns at once, so calling it often does not pile up observers.
void VL3LightingUnitController::observeDocument() {
  VL3Document* d = document();
  if (d == observedDocument_) return;
  undoObservations_.clear();
  observedDocument_ = d;
  if (!d) return;
  auto& centre = vl::NotificationCenter::defaultCenter();
  // Undo and redo change the lights without passing through these controls, so both must trigger a
  // refresh.
  for (const char* name : {vl::NSUndoManagerDidUndoChangeNotification, vl::NSUndoManagerDidRedoChangeNotification})
    undoObservations_.push_back(
        centre.addObserver(name, &d->undoManager(), [this](const vl::Notification&) { updateControls(); }));
}

// --- refresh ----------------------------------------------------------------------------------

void VL3LightingUnitController::updateControls() {
  // Comes before the early returns, so a new document is followed even while no 3D layer is
  // selected.
  observeDocument();
  const auto layers = selectedLayers();
  if (layers.size() != 1 || !layers.front() || !layers.front()->is3D()) return;
  const auto& style = layers.front()->styleUnit3D();
  const auto material = style ? style->materialUnit() : nullptr;
  const auto lighting = material ? material->lightingUnit() : nullptr;
  if (!lighting) return;
  // Raised after the last early return, so none of them can leave it up and block later edits.
  refreshing_ = true;
  VLSphericalLocatorControl* ball = ui_.lightPositionControl;
  if (lighting->lightDictionary().isDictionary()) ball->setDictionary(lighting->lightDictionary().dictionaryValue());
  ball->setAngleShift(lighting->nodeAngle());
  // Asked for after setDictionary, so the boxes and the well show the values just loaded and not
  // those from before.
  const auto picked = ball->selectedLocatorItem();
  const VL3LightingRules::ControlStates states =
      VL3LightingRules::controlStatesForSpot(picked ? picked->dictionary() : std::nullopt);
  ui_.lightStateButton->setEnabled(states.stateEnabled);
  ui_.lightStateButton->setState(states.stateOn ? 1 : 0);
  ui_.castShadowButton->setEnabled(states.shadowEnabled);
  ui_.castShadowButton->setState(states.shadowOn ? 1 : 0);
  ui_.lightColorWell->setEnabled(states.colorEnabled);
  if (states.color) ui_.lightColorWell->setColor(*states.color);
  refreshing_ = false;
}

// --- edits ------------------------------------------------------------------------------------

void VL3LightingUnitController::sphericalLocatorControlDidChangeValue(VLSphericalLocatorControl* control) {
  if (!control) return;
  undoChangeLightValues(vl::Value(control->dictionary()));
  // Also needed when nothing was edited: picking another spot comes through here, and the boxes
  // must then show that spot.
  updateControls();
}

// Works out the new value of each selected layer first and writes them all in one call, so an edit
// of several layers is one change.
void VL3LightingUnitController::undoChangeLightValues(const vl::Value& lights) {
  if (!lights.isDictionary() || !windowController_) return;
  VL3Document* d = document();
  VLLayersController* selection = windowController_->selectedLayersController();
  const auto layers = selectedLayers();
  if (!d || !selection || layers.empty()) return;
  observeDocument();
  // Each layer keeps what else its dictionary holds (its directional
  // light): only the spots are the ball's.
  vl::Array values;
  bool changes = false;
  for (const auto& layer : layers) {
    const vl::Value current = layer->valueForKeyPath(modelKeyPath());
    const vl::Value next = VL3LightingRules::withSpotsOf(current, lights);
    // One differing layer is enough for the write to go ahead.
    changes = changes || !(next == current);
    // Pushed for unchanged layers too, so the array keeps the length and order of the selection.
    values.push_back(next);
  }
  // The ball takes the dictionary even if no layer differs, so it matches what was passed in.
  refreshing_ = true;
  ui_.lightPositionControl->setDictionary(lights.dictionaryValue());
  refreshing_ = false;
  // A pick without a move changes nothing and is no step.
  if (!changes) return;
  // The document registers the inverse; inside a drag's group it keeps the
  // one from before the drag.
  selection->setValues(values, vl::keyPath("selection", modelKeyPath()));
  // Follows the write, so the lighting units are invalidated with their new values in place.
  redrawSelectedLayers();
  d->undoManager().setActionName(kChangeLightActionName);
}

// Sets the entry on the ball's picked item and then takes the same route as a drag, so boxes, well
// and ball share the merge, the comparison and the step's name. With no spot picked nothing is set
// and the ball's dictionary is applied as it stands.
void VL3LightingUnitController::writePickedSpot(const char* key, const vl::Value& value) {
  if (refreshing_) return;
  VLSphericalLocatorControl* ball = ui_.lightPositionControl;
  if (const auto picked = ball->selectedLocatorItem()) picked->setObjectForKey(value, key);
  sphericalLocatorControlDidChangeValue(ball);
}

void VL3LightingUnitController::lightStateButton() {
  writePickedSpot(key_lightState, vl::Value(ui_.lightStateButton->state() == 1));
}

void VL3LightingUnitController::castShadowButton() {
  writePickedSpot(key_lightShadow, vl::Value(ui_.castShadowButton->state() == 1));
}

// Stores the colour in archived form, which controlStatesForSpot turns back with colorWithArchive.
void VL3LightingUnitController::lightColorWell() {
  writePickedSpot(key_lightDiffuseColor, VelloraColorAdditions::archiveValueWithColor(ui_.lightColorWell->color()));
}

void VL3LightingUnitController::redrawSelectedLayers() {
  for (const auto& layer : selectedLayers()) {
    const auto& style = layer ? layer->styleUnit3D() : nullptr;
    const auto& material = style ? style->materialUnit() : nullptr;
    // Layers without a lighting unit, such as one with no 3D style, are passed over.
    if (!material || !material->lightingUnit()) continue;
    // Caught inside the loop, so one layer that fails is logged and the others are still redrawn.
    try {
      material->lightingUnit()->setCacheInvalidate();
    } catch (const std::exception& error) {
      VLLog("The lights of layer '%s' could not be redrawn: %s", layer->title().c_str(), error.what());
    }
  }
}
