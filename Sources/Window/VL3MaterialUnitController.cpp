#include "Window/VL3MaterialUnitController.h"

#include "Canvas/VLView.h"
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

// Holds the refresh flag for a scope.
struct Refreshing {
  explicit Refreshing(int& counter) : counter_(counter) { ++counter_; }
  ~Refreshing() { --counter_; }
  int& counter_;
};

}  // namespace

VL3MaterialUnitController::VL3MaterialUnitController(VLWindowController* windowController)
    : windowController_(windowController), bindings_(windowController, refreshing_) {}

VL3MaterialUnitController::~VL3MaterialUnitController() {
  observations_.clear();
  gradientPopoverObservation_ = {};
  bindings_.clear();
}

// ---- set-up --------------------------------------------------------------------------------

std::unique_ptr<VL3MaterialUnitController> VL3MaterialUnitController::loadForWindow(VLWindowController* windowController) {
  if (!windowController || !windowController->isWindowLoaded()) return nullptr;
  auto controller = std::make_unique<VL3MaterialUnitController>(windowController);
  controller->awakeFromNib();
  return controller;
}

void VL3MaterialUnitController::awakeFromNib() {
  if (awake_ || !windowController_) return;
  awake_ = true;
  vl::NotificationCenter& center = vl::NotificationCenter::defaultCenter();
  // A choice reaches only the inspector of the window it was made in.
  observations_.push_back(center.addObserver(MaterialCatalogDidSelectedCellNotification, windowController_,
                                             [this](const vl::Notification& note) { changeTextureWithDict(note.userInfo); }));
  observations_.push_back(center.addObserver(VLSelectionDidChangeNotification, view(),
                                             [this](const vl::Notification&) { selectionDidChange(); }));
  // ---- templates and 3D mask: set-up (call added by that section) ----
  updateControls();
}

// ---- what the inspector reaches ------------------------------------------------------------

VL3Document* VL3MaterialUnitController::document() const {
  return windowController_ ? windowController_->document() : nullptr;
}

VLView* VL3MaterialUnitController::view() const { return windowController_ ? windowController_->canvas() : nullptr; }

VLLayersController* VL3MaterialUnitController::selectedLayersController() const {
  return windowController_ ? windowController_->selectedLayersController() : nullptr;
}

vl::UndoManager* VL3MaterialUnitController::undoManager() const {
  VL3Document* d = document();
  return d ? &d->undoManager() : nullptr;
}

std::shared_ptr<VL3Layer> VL3MaterialUnitController::selectedLayer() const {
  VLView* canvas = view();
  return canvas ? canvas->selectedLayer() : nullptr;
}

std::vector<std::shared_ptr<VL3Layer>> VL3MaterialUnitController::selectedLayers() const {
  VLView* canvas = view();
  return canvas ? canvas->selectedLayers() : std::vector<std::shared_ptr<VL3Layer>>{};
}

std::shared_ptr<VL3MaterialUnit3D> VL3MaterialUnitController::selectedMaterialUnit() const {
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
  if (VLLayersController* layers = selectedLayersController()) layers->setValueForKeyPath(value, "selection." + keyPath);
}

// ---- texture choices -----------------------------------------------------------------------

void VL3MaterialUnitController::changeTextureWithDict(const vl::Value& choice) {
  for (const VL3MaterialRules::SelectionWrite& write : VL3MaterialRules::textureChoiceWrites(choice))
    setSelectionValue(write.value, write.keyPath);
  // A 2D mask shows in the 2D style inspector.
  if (VL3MaterialRules::textureChoiceRule(choice) == VL3MaterialRules::TextureChoiceRule::Mask2D && windowController_)
    if (VLStyleController* style = windowController_->styleController()) style->updateControls();
  updateControls();
}

// ---- refresh -------------------------------------------------------------------------------

void VL3MaterialUnitController::selectionDidChange() { updateControls(); }

void VL3MaterialUnitController::updateControls() {
  const std::shared_ptr<VL3Layer> layer = selectedLayer();
  if (!layer || !layer->is3D() || !layer->styleUnit3D()) return;
  Refreshing guard(refreshing_);
  // ---- templates and 3D mask: refresh (call added by that section) ----
  // ---- lighting inspector: refresh (call added by that section) ----
  if (lightUnitController_) lightUnitController_->updateControls();
}
