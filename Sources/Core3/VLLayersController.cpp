#include "Core3/VLLayersController.h"

#include <algorithm>

#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Platform/Foundation/NotificationCenter.h"

VL_DEFINE_OBJECT(VLLayersController, vl::Object)

void VLLayersController::registerProperties(vl::ClassInfo& info) {
  info.property("is3DLayersContentOnly", &VLLayersController::is3DLayersContentOnly);
  info.property("selectedObjects", &VLLayersController::selectedObjects);
}

VLLayersController::~VLLayersController() = default;

void VLLayersController::setContent(const LayerList& layers) {
  if (!content_.empty() && view_) view_->drawingLayersCheck();
  content_ = layers;
  didChangeValueForKey("content");
  setSelectionIndexes(VLIndexSet{});
}

void VLLayersController::bindContentToDocument(const std::shared_ptr<VL3Document>& document) {
  documentLayers_.reset();
  if (!document) return;
  std::weak_ptr<VL3Document> weak = document;
  auto follow = [this, weak](const vl::Value&) {
    auto d = weak.lock();
    if (!d) return;
    content_ = d->layers();
    VLIndexSet kept;
    for (size_t i : selection_)
      if (i < content_.size()) kept.insert(i);
    const bool changed = kept != selection_;
    selection_ = std::move(kept);
    didChangeValueForKey("content");
    if (changed) postSelectionDidChange();
  };
  documentLayers_ = document->observe("layers", follow);
  follow(vl::Value());
}

void VLLayersController::setView(VLViewInterface* view) {
  view_ = view;
  if (view_) {
    view_->setLayerUsesCoreImageFilters(true);
    view_->drawingLayersCheck();
  }
}

bool VLLayersController::setSelectionIndexes(const std::optional<VLIndexSet>& indexes) {
  VLIndexSet remaining;
  if (indexes) {
    for (size_t i : *indexes)
      if (i < content_.size() && !content_[i]->isLocked()) remaining.insert(i);
    if (remaining == selection_) return false;
  }
  selection_ = std::move(remaining);
  didChangeValueForKey("selectionIndexes");
  postSelectionDidChange();
  return true;
}

void VLLayersController::postSelectionDidChange() {
  // The object is the canvas itself, not its interface part.
  const void* canvas = view_ ? dynamic_cast<const void*>(view_) : nullptr;
  vl::NotificationCenter::defaultCenter().postNotification("VLSelectionDidChange", canvas);
}

VLLayersController::LayerList VLLayersController::selectedObjects() const {
  LayerList selected;
  for (size_t i : selection_)
    if (i < content_.size()) selected.push_back(content_[i]);
  return selected;
}

bool VLLayersController::is3DLayersContentOnly() const {
  return std::all_of(content_.begin(), content_.end(), [](const auto& l) { return l->is3D(); });
}
