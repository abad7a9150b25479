/*
 * Keeps a list of layers and a set of selected indexes in step, and turns edits made through the
 * selection into document edits. The list is handed in or copied from an observed document; stack
 * edits go to that document while it is alive, otherwise straight to the list. After a stack edit
 * the indexes are shifted to stay on the same layers. Writes to the selected layers go through the
 * document, which then gets a name for the undo step. The list must be updated before new indexes
 * are set, because indexes are checked against its size and its locked layers.
 */
#include "Core3/VLLayersController.h"

#include <algorithm>

#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Graphics/Gradient.h"
#include "VLNotifications.h"

VL_DEFINE_OBJECT(VLLayersController, vl::Object)

void VLLayersController::registerProperties(vl::ClassInfo& info) {
  info.property(Keys::is3DLayersContentOnly, &VLLayersController::is3DLayersContentOnly);
  info.property(Keys::selectedObjects, &VLLayersController::selectedObjects);
  // Read-only, so that observers of the two announced keys bind to real keys.
  info.property(Keys::content, &VLLayersController::content);
  // The index set has no direct property form here, so readers by key get an array of integers,
  // one per selected index.
  info.add(Keys::selectionIndexes, [](const vl::Object& o) {
    vl::Array indexes;
    for (size_t i : static_cast<const VLLayersController&>(o).selectionIndexes())
      indexes.push_back(vl::Value(static_cast<long long>(i)));
    return vl::Value(std::move(indexes));
  });
}

VLLayersController::~VLLayersController() = default;

void VLLayersController::setContent(const LayerList& layers) {
  if (!content_.empty() && view_) view_->drawingLayersCheck();
  content_ = layers;
  didChangeValueForKey(Keys::content);
  // Old indexes mean nothing in the new list, so they are cleared after it is in place. If nothing
  // was selected, this call changes nothing and posts nothing.
  setSelectionIndexes(VLIndexSet{});
}

void VLLayersController::bindContentToDocument(const std::shared_ptr<VL3Document>& document) {
  // Dropping the old observation first keeps the previous document from replacing the content
  // later. With null the method stops after this, and the current content stays.
  documentLayers_.reset();
  document_ = document;
  if (!document) return;
  std::weak_ptr<VL3Document> weak = document;
  // The selection follows its layers to their new indexes; layers that left go.
  auto follow = [this, weak](const vl::Value&) {
    auto d = weak.lock();
    if (!d) return;
    // The selected layers are collected before content_ is replaced, because selection_ still
    // indexes the old list. Example: with A, B, C and {2} selected, removing A leaves B, C; the
    // layer C is found at 1, so the selection becomes {1}.
    const LayerList selected = selectedObjects();
    content_ = d->layers();
    VLIndexSet kept;
    for (const auto& layer : selected)
      for (size_t i = 0; i < content_.size(); ++i)
        if (content_[i] == layer) kept.insert(i);
    const bool changed = kept != selection_;
    selection_ = std::move(kept);
    didChangeValueForKey(Keys::content);
    if (changed) postSelectionDidChange();
  };
  documentLayers_ = document->observe(VL3Document::Keys::layers, follow);
  // The observer is run once by hand to load the document's present layers without waiting for a
  // change.
  follow(vl::Value());
}

void VLLayersController::setView(VLViewInterface* view) {
  view_ = view;
  if (view_) {
    view_->setLayerUsesCoreImageFilters(true);
    view_->drawingLayersCheck();
  }
}

// Indexes past the end of the content are dropped along with those of locked layers: with three
// layers, layer 1 locked, {0, 1, 5} becomes {0}. A missing set skips the comparison with the
// current selection, so it notifies even when nothing was selected.
bool VLLayersController::setSelectionIndexes(const std::optional<VLIndexSet>& indexes) {
  VLIndexSet remaining;
  if (indexes) {
    for (size_t i : *indexes)
      if (i < content_.size() && !content_[i]->isLocked()) remaining.insert(i);
    if (remaining == selection_) return false;
  }
  selection_ = std::move(remaining);
  didChangeValueForKey(Keys::selectionIndexes);
  postSelectionDidChange();
  return true;
}

// Without a canvas the object is null. The cast yields the address of the complete object, which
// can differ from the interface pointer when the canvas class has several bases.
void VLLayersController::postSelectionDidChange() {
  // The object is the canvas itself, not its interface part.
  const void* canvas = view_ ? dynamic_cast<const void*>(view_) : nullptr;
  vl::NotificationCenter::defaultCenter().postNotification(VLSelectionDidChangeNotification, canvas);
}

VLLayersController::LayerList VLLayersController::selectedObjects() const {
  LayerList selected;
  // The range check matters while content_ has already changed and selection_ has not yet
  // followed, as during the content notification in setContent.
  for (size_t i : selection_)
    if (i < content_.size()) selected.push_back(content_[i]);
  return selected;
}

bool VLLayersController::is3DLayersContentOnly() const {
  return std::all_of(content_.begin(), content_.end(), [](const auto& l) { return l->is3D(); });
}

VL3Document* VLLayersController::document() const {
  // The canvas's document takes precedence; the bound one is used only when there is no canvas or
  // the canvas has no document.
  if (view_)
    if (VL3Document* d = view_->document()) return d;
  return document_.lock().get();
}

VLIndexSet VLLayersController::indexesAfterRemoval(const VLIndexSet& indexes, size_t removed) {
  VLIndexSet moved;
  // Removing index 3 from {1, 3, 4} gives {1, 3}: 1 stays, 3 disappears and 4 moves down.
  for (size_t i : indexes)
    if (i != removed) moved.insert(i > removed ? i - 1 : i);
  return moved;
}

VLIndexSet VLLayersController::indexesAfterInsertion(const VLIndexSet& indexes, size_t inserted) {
  VLIndexSet moved;
  // The index at the insertion point moves too, since its layer is pushed up: inserting at 1 turns
  // {1, 3} into {2, 4}.
  for (size_t i : indexes) moved.insert(i >= inserted ? i + 1 : i);
  return moved;
}

void VLLayersController::addObject(const std::shared_ptr<VL3Layer>& layer) {
  if (!layer) return;
  insertObject(layer, content_.size());
}

void VLLayersController::insertObject(const std::shared_ptr<VL3Layer>& layer, size_t index) {
  if (!layer) return;
  // Computed before the edit because the observer set up by bindContentToDocument may move
  // selection_ itself during insertLayer. Shifting afterwards could then move the indexes twice.
  const VLIndexSet selection = indexesAfterInsertion(selection_, index);
  if (auto bound = document_.lock()) {
    bound->insertLayer(layer, static_cast<int64_t>(index));
  } else {
    // An index equal to the size is valid here and appends, which is how addObject uses it.
    if (index > content_.size()) {
      VLLog("Layers controller: insert index %zu out of bounds {0;%zu}", index, content_.size());
      return;
    }
    content_.insert(content_.begin() + static_cast<std::ptrdiff_t>(index), layer);
    didChangeValueForKey(Keys::content);
  }
  // Must follow the insertion: with three layers and {2} selected, inserting at 0 gives {3}, which
  // passes the range check only once the list holds four.
  setSelectionIndexes(selection);
}

void VLLayersController::removeObjectAtIndex(size_t index) {
  // Shifted before the edit for the same reason as in insertObject: the document's observer may
  // already update selection_ during the removal.
  const VLIndexSet selection = indexesAfterRemoval(selection_, index);
  if (auto bound = document_.lock()) {
    bound->removeLayerAtIndex(static_cast<int64_t>(index));
  } else {
    if (index >= content_.size()) {
      VLLog("Layers controller: remove index %zu out of bounds {0;%zu}", index, content_.size());
      return;
    }
    content_.erase(content_.begin() + static_cast<std::ptrdiff_t>(index));
    didChangeValueForKey(Keys::content);
  }
  setSelectionIndexes(selection);
}

const vl::Value& VLLayersController::multipleValuesMarker() {
  static const vl::Value marker("NSMultipleValuesMarker");
  return marker;
}

namespace {
constexpr std::string_view kSelection = "selection";

// The path without a leading "selection" and the full stop after it.
std::string_view withoutSelectionPrefix(std::string_view keyPath) {
  if (keyPath.substr(0, kSelection.size()) != kSelection) return keyPath;
  // The extra character is the full stop: "selection.shadow.color" becomes "shadow.color". The
  // minimum covers the bare word "selection", which has no full stop and becomes an empty path.
  keyPath.remove_prefix(std::min(keyPath.size(), kSelection.size() + 1));
  return keyPath;
}

// A translation of the main bundle's default table, if it has one.
std::optional<std::string> translation(const std::string& key) {
  // The marker is passed as the fallback text, so getting it back means the table has no entry for
  // the key.
  static const std::string missing("\x01");
  std::string text = vl::Bundle::mainBundle().localizedString(key, missing);
  if (text == missing) return std::nullopt;
  return text;
}
}  // namespace

vl::Value VLLayersController::valueForKeyPath(std::string_view keyPath) const {
  if (keyPath.substr(0, kSelection.size()) != kSelection) return vl::Object::valueForKeyPath(keyPath);
  const std::string_view path = withoutSelectionPrefix(keyPath);
  const LayerList selected = selectedObjects();
  if (selected.empty() || path.empty()) return vl::Value();
  const vl::Value first = selected.front()->valueForKeyPath(path);
  if (selected.size() == 1) return first;
  // A gradient is answered from the first layer without comparing the others.
  if (first.isObject() && first.objectAs<vl::GradientObject>()) return first;
  for (size_t i = 1; i < selected.size(); ++i)
    if (!(selected[i]->valueForKeyPath(path) == first)) return multipleValuesMarker();
  return first;
}

void VLLayersController::setValueForKeyPath(const vl::Value& value, std::string_view keyPath) {
  const std::string path(withoutSelectionPrefix(keyPath));
  VL3Document* d = document();
  if (!d) {
    VLLog("Layers controller: no document for key path: %s", path.c_str());
    return;
  }
  const LayerList selected = selectedObjects();
  // Nothing to change: naming a step now would rename the previous one.
  if (selected.empty()) return;
  d->setValue(value, path, selected);
  finishEdit(path);
}

void VLLayersController::setValues(const vl::Array& values, const std::string& keyPath) {
  const LayerList selected = selectedObjects();
  // Values are matched to the selected layers by position, so the counts must agree before the
  // document is touched.
  if (values.size() != selected.size()) {
    VLLog("Layers controller: inconsistence values for key path: %s", keyPath.c_str());
    return;
  }
  const std::string path(withoutSelectionPrefix(keyPath));
  VL3Document* d = document();
  if (!d) {
    VLLog("Layers controller: no document for key path: %s", path.c_str());
    return;
  }
  d->setValues(values, path, VL3Document::targetsOfLayers(selected));
  finishEdit(path);
}

// Called after the edit, so the name goes to the step just made. The placement test is a
// case-sensitive substring search: "frame.origin.x" matches, "fontSize" does not.
void VLLayersController::finishEdit(const std::string& keyPath) {
  if (VL3Document* d = document()) d->undoManager().setActionName(undoActionNameForKeyPath(keyPath));
  const bool placement = keyPath.find("size") != std::string::npos || keyPath.find("origin") != std::string::npos ||
                         keyPath.find("angle") != std::string::npos;
  if (placement && view_) view_->updateServiceLayer();
}

std::string VLLayersController::undoActionNameForKeyPath(const std::string& keyPath) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The last component is added before the loop ends, so parts holds at least one entry, even for
  // an empty path. When no full stop is left, the oversized count makes substr run to the end.
  for (;;) {
    const size_t dot = keyPath.find('.', start);
    parts.push_back(keyPath.substr(start, dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (parts.size() == 1) return translation(parts[0]).value_or(parts[0]);
  const std::string& nextToLast = parts[parts.size() - 2];
  // For "layer.shadow.color" the keys tried are "shadow.color", then "shadow"; if neither is
  // translated the name is "shadow" itself.
  if (auto pair = translation(nextToLast + "." + parts.back())) return *pair;
  return translation(nextToLast).value_or(nextToLast);
}
