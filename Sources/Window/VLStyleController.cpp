#include "Window/VLStyleController.h"

#include <QWidget>

#include "Canvas/VLView.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VLLayersController.h"
#include "Platform/AppKit/ValueBinding.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UndoManager.h"
#include "VLNotifications.h"
#include "Window/VLWindowController.h"

VLStyleController::VLStyleController(VLWindowController* windowController) : windowController_(windowController) {}

VLStyleController::~VLStyleController() {
  observations_.clear();
  bindings_.clear();
}

// ---- set-up --------------------------------------------------------------------------------

std::unique_ptr<VLStyleController> VLStyleController::loadForWindow(VLWindowController* windowController) {
  if (!windowController || !windowController->isWindowLoaded()) return nullptr;
  auto controller = std::make_unique<VLStyleController>(windowController);
  controller->awakeFromNib();
  return controller;
}

void VLStyleController::awakeFromNib() {
  if (awake_ || !windowController_) return;
  awake_ = true;
  loadStrokeSection();  // stroke list
  vl::NotificationCenter& center = vl::NotificationCenter::defaultCenter();
  observations_.push_back(center.addObserver(VLSelectionDidChangeNotification, view(),
                                             [this](const vl::Notification&) { selectionDidChange(); }));
  observations_.push_back(center.addObserver(VLAnimationDidFinishNotification, windowController_,
                                             [this](const vl::Notification&) { animationDidFinish(); }));
  updateControls();
}

// ---- what the controller reaches -----------------------------------------------------------

VL3Document* VLStyleController::document() const { return windowController_ ? windowController_->document() : nullptr; }

VLView* VLStyleController::view() const { return windowController_ ? windowController_->canvas() : nullptr; }

VLLayersController* VLStyleController::selectedLayersController() const {
  return windowController_ ? windowController_->selectedLayersController() : nullptr;
}

vl::UndoManager* VLStyleController::undoManager() const {
  VL3Document* d = document();
  return d ? &d->undoManager() : nullptr;
}

std::shared_ptr<VL3Layer> VLStyleController::selectedLayer() const {
  VLView* canvas = view();
  return canvas ? canvas->selectedLayer() : nullptr;
}

std::vector<std::shared_ptr<VL3Layer>> VLStyleController::selectedLayers() const {
  VLView* canvas = view();
  return canvas ? canvas->selectedLayers() : std::vector<std::shared_ptr<VL3Layer>>{};
}

// ---- undo conventions ----------------------------------------------------------------------

void VLStyleController::setSelectionValue(const vl::Value& value, const std::string& keyPath) {
  if (VLLayersController* layers = selectedLayersController()) layers->setValueForKeyPath(value, "selection." + keyPath);
}

void VLStyleController::setSelectionValues(const vl::Array& values, const std::string& keyPath) {
  if (VLLayersController* layers = selectedLayersController()) layers->setValues(values, "selection." + keyPath);
}

void VLStyleController::editDocumentWithUndo(const std::function<void(VL3Document& document)>& edit) {
  VL3Document* d = document();
  if (!d) {
    VLLog("Style inspector: no document for an edit");
    return;
  }
  d->prepareValidateViewAndControlsWithUndo();
  edit(*d);
  d->validateViewAndControlsWithUndo();
}

void VLStyleController::registerRefreshStep() {
  VL3Document* d = document();
  if (!d) return;
  d->undoManager().registerUndo(d, [d] { d->validateViewAndControlsWithUndo(); });
}

void VLStyleController::setUndoActionName(const char* key) {
  if (vl::UndoManager* undo = undoManager()) undo->setActionName(vl::Bundle::mainBundle().localizedString(key));
}

// ---- bindings ------------------------------------------------------------------------------

vl::ValueBinding* VLStyleController::bind(QWidget* control, const std::string& keyPath,
                                          const std::string& transformerName) {
  if (!windowController_) return nullptr;
  auto binding = std::make_unique<vl::ValueBinding>(
      control, windowController_->bindingRoot(), keyPath, [this] { return undoManager(); }, transformerName);
  if (!binding->isActive()) return nullptr;
  bindings_.push_back(std::move(binding));
  return bindings_.back().get();
}

void VLStyleController::refreshBindings() {
  for (const auto& binding : bindings_) binding->refresh();
}

// ---- refresh -------------------------------------------------------------------------------

void VLStyleController::selectionDidChange() {
  // ---- stroke list: the stroke table reloads (call added by that section) ----
  reloadStrokeTable();
  updateControls();
}

void VLStyleController::animationDidFinish() {
  // ---- effects and 2D mask: the mask browser reselects (call added by that section) ----
}

void VLStyleController::updateControls() {
  const std::shared_ptr<VL3Layer> layer = selectedLayer();
  setControlsEnabled(layer && !layer->isLocked());
  refreshBindings();
  if (!layer || layer->is3D() || !layer->styleUnit2D()) return;
  // One call per section, in this order: fill, stroke list, effects and 2D mask, miscellaneous.
  // ---- stroke list: refresh (call added by that section) ----
  updateStrokeControls();
  // ---- effects and 2D mask: refresh (call added by that section) ----
}

void VLStyleController::setControlsEnabled(bool enabled) {
  (void)enabled;
  // ---- stroke list: enabling (call added by that section) ----
  setStrokeControlsEnabled(enabled);
  // ---- effects and 2D mask: enabling (call added by that section) ----
}
