/*
 * Manages the document's layer stack, page values and undoable layer edits, and tells observers
 * and windows about changes. Direct stack edits check their index, hand the layer the resources
 * folder, change the list and then announce the "layers" key, all without undo. Edits to layer
 * values go through setValue, which records each old value with the undo manager; the colourise
 * setters use it too, by way of moveColorizeValue. The validate methods draw nothing themselves:
 * they post notifications that carry the document as object.
 */
#include "Core3/VL3Document.h"

#include <algorithm>

#include "Core3/VL3DataSource.h"
#include "Core3/VL3ImageDataSource.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3MaskUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Core3/VL3TextureUnit.h"
#include "Platform/AppKit/Core/InterfaceRegistry.h"
#include "Platform/AppKit/Core/WindowController.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "VLNotifications.h"

VL_DEFINE_OBJECT(VL3Document, vl::Document)

namespace {
vl::Value layersValue(const VL3Document& d) {
  vl::Array a;
  for (const auto& l : d.layers()) a.push_back(vl::Value(l));
  return vl::Value(std::move(a));
}
}  // namespace

void VL3Document::registerProperties(vl::ClassInfo& info) {
  // setSize has two overloads, so the lambda picks the one that takes just a size.
  info.add(Keys::size, [](const vl::Object& o) { return vl::Value(static_cast<const VL3Document&>(o).size()); },
           [](vl::Object& o, const vl::Value& v) { static_cast<VL3Document&>(o).setSize(v.sizeValue()); });
  info.property(Keys::units, &VL3Document::units, &VL3Document::setUnits);
  // No setter is given, so the stack can be read through its key but changed only through the
  // layer methods, which do the index checks and notify.
  info.add(Keys::layers, [](const vl::Object& o) { return layersValue(static_cast<const VL3Document&>(o)); });
  info.property(Keys::colorizeLayers, &VL3Document::colorizeLayers, &VL3Document::setColorizeLayers);
  info.property(Keys::hueAngle, &VL3Document::hueAngle, &VL3Document::setHueAngle);
  info.property(Keys::colorSaturation, &VL3Document::colorSaturation, &VL3Document::setColorSaturation);
  info.property(Keys::colorBrightness, &VL3Document::colorBrightness, &VL3Document::setColorBrightness);
  info.property(Keys::buildVersion, &VL3Document::buildVersion);
}

VL3Document::~VL3Document() {
  // A link never keeps pointing at a document that is gone.
  closeLinkIfNeeded();
}

void VL3Document::setSize(vl::Size size) {
  size_ = size;
  didChangeValueForKey(Keys::size);
}

void VL3Document::setUnits(int32_t units) {
  units_ = units;
  didChangeValueForKey(Keys::units);
}

void VL3Document::setSize(vl::Size size, int32_t units) {
  // Observers are told twice, and those of the size run while the old units are still in place.
  setSize(size);
  setUnits(units);
}

vl::Point VL3Document::insertionPointForLayer(const VL3Layer& layer, int64_t index) const {
  const vl::Size s = layer.size();
  // On a 540 x 300 page, a 100 x 100 layer at index 2 gets x = 220 + 20 = 240 and y = 100 - 20 =
  // 80. Subtracting from y moves it down the page.
  return {(size_.width - s.width) / 2 + 10.0 * static_cast<double>(index),
          (size_.height - s.height) / 2 - 10.0 * static_cast<double>(index)};
}

// --- layer stack ---------------------------------------------------------------

std::shared_ptr<VL3Layer> VL3Document::layerAtIndex(int64_t index) const {
  const auto count = static_cast<int64_t>(layers_.size());
  // The index lookups answer -1 for "not found", so that value can be passed straight in and gives
  // null without a log line. Other bad indexes are logged.
  if (index == -1) return nullptr;
  if (index < 0 || index >= count) {
    VLLog("layer index %ld out of bounds {1;%ld} - %s", static_cast<long>(index), static_cast<long>(count),
          displayName().c_str());
    return nullptr;
  }
  return layers_[static_cast<size_t>(index)];
}

std::shared_ptr<VL3Layer> VL3Document::layerAtReversedIndex(int64_t index) const {
  const auto count = static_cast<int64_t>(layers_.size());
  if (index == -1) return nullptr;
  if (index < 0 || index >= count) {
    VLLog("layer reversed index %ld out of bounds {1;%ld}", static_cast<long>(index), static_cast<long>(count));
    return nullptr;
  }
  // With three layers, reversed index 0 reads position 2 and reversed index 2 reads position 0.
  return layers_[static_cast<size_t>(count - 1 - index)];
}

int64_t VL3Document::indexOfLayerWithTag(int64_t tag) const {
  for (auto i = static_cast<int64_t>(layers_.size()) - 1; i >= 0; --i)
    if (layers_[static_cast<size_t>(i)]->tag() == tag) return i;
  return -1;
}

int64_t VL3Document::indexOfLayerWithIdentifier(const std::string& identifier) const {
  for (size_t i = 0; i < layers_.size(); ++i)
    if (layers_[i]->identifier() == identifier) return static_cast<int64_t>(i);
  return -1;
}

int64_t VL3Document::indexOfLayer(const VL3Layer* layer) const {
  for (size_t i = 0; i < layers_.size(); ++i)
    if (layers_[i].get() == layer) return static_cast<int64_t>(i);
  return -1;
}

int64_t VL3Document::indexOfTextLayer() const {
  for (auto i = static_cast<int64_t>(layers_.size()) - 1; i >= 0; --i) {
    const auto& layer = layers_[static_cast<size_t>(i)];
    // A layer may have no data source, so the pointer is tested before its type is read. Hidden
    // text layers are passed over, even when they lie above a visible one.
    if (layer->isVisible() && layer->dataSource() && layer->dataSource()->sourceType() == VL3DataSource::Text)
      return i;
  }
  return -1;
}

VL3Document::LayerList VL3Document::layersWithIdentifiers(const std::vector<std::string>& identifiers) const {
  LayerList found;
  // The result follows the order of the identifiers, not the stack. Unknown identifiers are
  // skipped, so it can be shorter than the request, and an identifier given twice yields its layer
  // twice.
  for (const std::string& identifier : identifiers) {
    const int64_t index = indexOfLayerWithIdentifier(identifier);
    if (index >= 0) found.push_back(layers_[static_cast<size_t>(index)]);
  }
  return found;
}

void VL3Document::layersChanged() { didChangeValueForKey(Keys::layers); }

void VL3Document::assignResourcesFolderToLayer(VL3Layer& layer) const {
  const std::string folder = resourcesFolder();
  if (folder.empty()) return;
  // The cast gives null for a missing source as well as for one of another kind, so no separate
  // check is needed.
  if (auto image = std::dynamic_pointer_cast<VL3ImageDataSource>(layer.dataSource())) image->setSearchFolder(folder);
  if (const std::shared_ptr<VL3StyleUnit2D>& style = layer.styleUnit2D()) {
    if (style->textureUnit()) style->textureUnit()->setSearchFolder(folder);
    if (style->maskUnit()) style->maskUnit()->setSearchFolder(folder);
  }
  // 3D: the style's own mask (its material's pictures the engine finds there).
  if (const std::shared_ptr<VL3StyleUnit3D>& style = layer.styleUnit3D(); style && style->maskUnit())
    style->maskUnit()->setSearchFolder(folder);
}

void VL3Document::addLayer(std::shared_ptr<VL3Layer> layer) {
  if (!layer) return;
  // This must come before the move below, which leaves the pointer empty.
  assignResourcesFolderToLayer(*layer);
  layers_.push_back(std::move(layer));
  layersChanged();
}

void VL3Document::insertLayer(std::shared_ptr<VL3Layer> layer, int64_t index) {
  if (!layer) return;
  // An index equal to the count is allowed and puts the layer on top: with three layers, 0 to 3
  // are valid. Removing and replacing need an existing layer and stop at 2.
  if (index < 0 || index > static_cast<int64_t>(layers_.size())) {
    VLLog("insert layer: index %ld out of bounds {0;%zu}", static_cast<long>(index), layers_.size());
    return;
  }
  assignResourcesFolderToLayer(*layer);
  layers_.insert(layers_.begin() + index, std::move(layer));
  layersChanged();
}

void VL3Document::removeLayerAtIndex(int64_t index) {
  if (index < 0 || index >= static_cast<int64_t>(layers_.size())) {
    VLLog("remove layer: index %ld out of bounds {0;%zu}", static_cast<long>(index), layers_.size());
    return;
  }
  // Group selections hold identifiers, not layers, so they are unaffected by a removal and may go
  // on naming a layer that has left the stack.
  layers_.erase(layers_.begin() + index);
  layersChanged();
}

void VL3Document::setLayer(std::shared_ptr<VL3Layer> layer, int64_t index) {
  if (!layer) return;
  if (index < 0 || index >= static_cast<int64_t>(layers_.size())) {
    VLLog("set layer: index %ld out of bounds {0;%zu}", static_cast<long>(index), layers_.size());
    return;
  }
  assignResourcesFolderToLayer(*layer);
  layers_[static_cast<size_t>(index)] = std::move(layer);
  layersChanged();
}

// --- group selections -------------------------------------------------------------

void VL3Document::addGroupSelection(const GroupSelection& identifiers) {
  if (!groupSelectionArray_) groupSelectionArray_.emplace();
  groupSelectionArray_->push_back(identifiers);
}

std::optional<VL3Document::GroupSelection> VL3Document::groupSelectionForLayer(const VL3Layer& layer) const {
  if (!groupSelectionArray_) return std::nullopt;
  // The group is returned as a copy, so changing the result does not alter the stored selection.
  // If several groups name the layer, the earliest added wins.
  for (const GroupSelection& group : *groupSelectionArray_)
    if (std::find(group.begin(), group.end(), layer.identifier()) != group.end()) return group;
  return std::nullopt;
}

void VL3Document::clearGroupSelection() {
  // After clearing, the list is empty but still present, which groupSelections() reports
  // differently from a document that never had a group.
  if (groupSelectionArray_) groupSelectionArray_->clear();
}

// --- colourise -------------------------------------------------------------------------

void VL3Document::setColorizeLayers(bool) {}

void VL3Document::moveColorizeValue(const char* key, double oldValue, double newValue) {
  // Layers are shifted by the difference, not set to the document's value, so they keep their
  // distances from one another. Moving the document hue from 10 to 25 takes layers at 40 and 60 to
  // 55 and 75. No range is enforced here.
  const double delta = newValue - oldValue;
  // A copy: an edit may change the stack while we walk it.
  const LayerList layers = layers_;
  for (const auto& layer : layers) {
    const double current = layer->valueForKey(key).doubleValue();
    setValue(vl::Value(static_cast<float>(current + delta)), key, layer);
  }
}

void VL3Document::setHueAngle(double hue) {
  // The layers must be moved before hueAngle_ is overwritten, because the shift is measured from
  // the old value; storing first would make it zero. Saturation and brightness follow the same
  // order.
  moveColorizeValue(VL3Layer::Keys::hueAngle, hueAngle_, hue);
  hueAngle_ = hue;
  didChangeValueForKey(Keys::hueAngle);
}

void VL3Document::setColorSaturation(double saturation) {
  moveColorizeValue(VL3Layer::Keys::colorSaturation, colorSaturation_, saturation);
  colorSaturation_ = saturation;
  didChangeValueForKey(Keys::colorSaturation);
}

void VL3Document::setColorBrightness(double brightness) {
  moveColorizeValue(VL3Layer::Keys::colorBrightness, colorBrightness_, brightness);
  colorBrightness_ = brightness;
  didChangeValueForKey(Keys::colorBrightness);
}

// --- undoable key-path edits ---------------------------------------------------------

void VL3Document::setValue(const vl::Value& value, const std::string& keyPath,
                           const std::shared_ptr<VL3Layer>& layer) {
  if (!layer) return;
  setValue(value, keyPath, LayerList{layer});
}

void VL3Document::setValue(const vl::Value& value, const std::string& keyPath, const LayerList& layers) {
  vl::UndoManager& undo = undoManager();
  // The edit is identified by its key path together with its layers, so that a run of changes to
  // the same setting, such as a slider drag, can share one undo step.
  vl::UndoManager::EditKey key = vl::UndoManager::EditKey::of(keyPath, layers);
  if (undo.continuesEdit(this, key)) {
    // The open group already holds the values from before this run of edits.
    for (const auto& layer : layers)
      if (layer) layer->setValueForKeyPath(value, keyPath);
    return;
  }
  for (const auto& layer : layers) {
    if (!layer) continue;
    // Each layer's own value is read before it is overwritten. If layers at 0.2 and 0.8 are both
    // set to 0.5, undo returns them to 0.2 and 0.8.
    const vl::Value oldValue = layer->valueForKeyPath(keyPath);
    layer->setValueForKeyPath(value, keyPath);
    // The weak pointer keeps the undo history from holding a deleted layer alive; if the layer is
    // gone, its step does nothing.
    std::weak_ptr<VL3Layer> weakLayer = layer;
    undo.registerUndo(this, [this, oldValue, keyPath, weakLayer] {
      // Undo goes back through setValue, which registers the opposite edit and its redraw in turn.
      // That is what makes redo work.
      if (auto l = weakLayer.lock()) setValue(oldValue, keyPath, l);
    });
    undo.registerUndo(this, [this] { validateView(); });
  }
  // An empty list has registered nothing, so there is no edit for a later call to continue. The
  // mark comes after the registrations because a continued edit records no old values and relies
  // on those stored here.
  if (!layers.empty()) undo.markCoalescibleEdit(this, std::move(key));
}

// --- windows -----------------------------------------------------------------------------

void VL3Document::makeWindowControllers() {
  // If the interface yields no controller, the document simply stays without a window, and the two
  // accessors below return null.
  if (auto controller = vl::InterfaceRegistry::loadAs<vl::WindowController>("Document", this))
    addWindowController(std::move(controller));
}

vl::WindowController* VL3Document::windowController() const {
  return windowControllers().empty() ? nullptr : windowControllers().front().get();
}

VLWindowControllerInterface* VL3Document::documentWindow() const {
  // Casting a null controller gives null too, so callers need a single test for both "no window"
  // and "a window of another kind".
  return dynamic_cast<VLWindowControllerInterface*>(windowController());
}

// --- refresh requests ---------------------------------------------------------------------

void VL3Document::validateView() {
  vl::NotificationCenter::defaultCenter().postNotification(VLValidateViewNotification, this);
}

void VL3Document::validateLayers() {
  // The view is called directly before the notification is posted, so its layer check has already
  // run when observers respond. Without a window or view, the notification still goes out.
  if (VLWindowControllerInterface* window = documentWindow())
    if (VLViewInterface* view = window->view()) view->drawingLayersCheck();
  vl::NotificationCenter::defaultCenter().postNotification(VLValidateLayersNotification, this);
}

void VL3Document::validateSelection() {
  vl::NotificationCenter::defaultCenter().postNotification(VLValidateSelectionNotification, this);
}

void VL3Document::validateText() {
  vl::NotificationCenter::defaultCenter().postNotification(VLShouldValidateTextNotification, this);
}

void VL3Document::validateMainMenu() {
  vl::NotificationCenter::defaultCenter().postNotification(VLValidateMainMenuNotification, this);
}

void VL3Document::validateSourceForLayerIndex(uint64_t index) {
  // The index travels in the notification's user info under "indexLayer" and is not checked
  // against the stack, so receivers must allow for one that is out of range.
  vl::NotificationCenter::defaultCenter().postNotification(VLValidateSourceNotification, this,
                                                           vl::dict({{"indexLayer", vl::Value(index)}}));
}

void VL3Document::updateChangeCount(ChangeType change) {
  // The base class updates its state first, so observers of the notification read the new edited
  // state.
  vl::Document::updateChangeCount(change);
  vl::NotificationCenter::defaultCenter().postNotification(VLDocumentChangedEditedStateNotification, this);
}
