// Undoable edits of VL3Document: every change applies itself and registers
// its inverse on the document's undo manager (the document is the target),
// so that undoing registers the redo in turn. The undo manager replays the
// registrations of one step in reverse order.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Core3/VL3DataProvider2D.h"
#include "Core3/VL3DataSource.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StrokeUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextureUnit.h"
#include "Core3/VL3TransformUnit2D.h"
#include "VLDot.h"
#include "Core3/VLLayersController.h"
#include "Core3/VLShape.h"
#include "Geometry/VLSplines.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Graphics/AffineTransform.h"
#include "Platform/Graphics/Color.h"
#include "VLPreferencesController.h"
#include "VelloraStringAdditions.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Core3/VL3TransformUnit3D.h"

namespace {

std::string localized(const char* key) { return vl::Bundle::mainBundle().localizedString(key); }

// The layers selected on the document's canvas; the given ones without a canvas.
VL3Document::LayerList selectedLayersOr(const VL3Document& document, const VL3Document::LayerList& layers) {
  // With a canvas, its selection replaces the given layers completely, so an empty selection gives
  // an empty list and the edit touches nothing. Indexes past the end of the stack are dropped.
  VLViewInterface* canvas = document.view();
  if (!canvas) return layers;
  VL3Document::LayerList selected;
  for (size_t i : canvas->selectedLayerIndexes())
    if (i < document.layers().size()) selected.push_back(document.layers()[i]);
  return selected;
}

// What a 2D/3D conversion changes on one layer.
struct LayerModeState {
  std::shared_ptr<VL3Layer> layer;
  bool is3D = false;
  std::shared_ptr<VL3DataSource> source;
  // Null when the layer was captured in 3D; applyMode then leaves the 2D warp alone.
  std::shared_ptr<VL3TransformUnit2D> transformUnit;
  // Drawing the outline may give the warp an envelope; the one it had is restored.
  std::shared_ptr<VLSplines> splines;
  vl::Size size;
  // Entering 3D fits the object into the rectangle and may move it.
  vl::Point origin;
};

// The envelope is recorded separately from the warp because the warp object is shared, not copied,
// and its envelope can change after the capture. hasSplines is asked first, so a warp without an
// envelope is recorded as null.
LayerModeState captureMode(const std::shared_ptr<VL3Layer>& layer) {
  std::shared_ptr<VL3TransformUnit2D> unit = layer->is3D() ? nullptr : layer->transformUnit2D();
  std::shared_ptr<VLSplines> splines = unit && unit->hasSplines() ? unit->splines() : nullptr;
  const vl::Size size = layer->size();
  return {layer, layer->is3D(), layer->dataSource(), unit, splines, size, layer->originPoint()};
}

void applyMode(const LayerModeState& state) {
  VL3Layer& layer = *state.layer;
  // The mode is switched first and size and origin are written last, so whatever the switch or the
  // new source does to the rectangle is overwritten by the recorded one.
  layer.set3D(state.is3D);
  if (!state.is3D && state.transformUnit) {
    layer.setTransformUnit2D(state.transformUnit);
    // The envelope is written only when it differs from the recorded one. A warp captured without
    // an envelope that has gained one since gets null here, and one that still holds the same
    // object is not touched.
    if (state.transformUnit->hasSplines() != static_cast<bool>(state.splines) ||
        (state.splines && state.transformUnit->splines() != state.splines))
      state.transformUnit->setSplines(state.splines);
  }
  layer.setDataSource(state.source);
  layer.setSize(state.size);
  layer.setOriginPoint(state.origin);
}

}  // namespace

// Null layers stay in the list as null targets, so positions still match value lists built from
// the same layers.
VL3Document::TargetList VL3Document::targetsOfLayers(const LayerList& layers) {
  return TargetList(layers.begin(), layers.end());
}

// Null when the document has no window. The layer edits below then change the stack directly,
// which lets them run headless too.
VLLayersController* VL3Document::layersController() const {
  VLWindowControllerInterface* window = documentWindow();
  return window ? window->selectedLayersController() : nullptr;
}

VLViewInterface* VL3Document::view() const {
  VLWindowControllerInterface* window = documentWindow();
  return window ? window->view() : nullptr;
}

// --- refresh brackets ---------------------------------------------------------------------

void VL3Document::undoValidateView() {
  // Registers itself, so the refresh happens on undo and again on redo. Called before an edit, it
  // is replayed after that edit's inverses and therefore draws the restored state.
  undoManager().registerUndo(this, [this] { undoValidateView(); });
  validateView();
}

void VL3Document::prepareValidateViewAndControlsWithUndo() {
  // Registers without refreshing now. Called at the start of an edit, it makes the refresh the
  // last thing that undo does, after the values are back.
  undoManager().registerUndo(this, [this] { validateViewAndControlsWithUndo(); });
}

void VL3Document::validateViewAndControlsWithUndoWithSender(const void* sender) {
  // The inverse carries no sender: the raw pointer is used during this call and not kept in the
  // undo stack, where it could outlive the control.
  undoManager().registerUndo(this, [this] { validateViewAndControlsWithUndo(); });
  validateView();
  validateControlsWithSender(sender);
}

void VL3Document::prepareValidateViewAndLayersWithUndo() {
  undoManager().registerUndo(this, [this] { validateViewAndLayersWithUndo(); });
}

void VL3Document::prepareSelectWithUndoLayersAtIndexes(const VLIndexSet& indexes, const VLIndexSet& oldIndexes) {
  // The opening half of a pair with selectWithUndoLayersAtIndexes. It changes no selection now;
  // undo selects oldIndexes. With indexes {2} and oldIndexes {0}, undo runs the select call with
  // {0} and {2}, which selects {0} and registers this half again for redo.
  undoManager().registerUndo(this, [this, indexes, oldIndexes] { selectWithUndoLayersAtIndexes(oldIndexes, indexes); });
}

void VL3Document::selectWithUndoLayersAtIndexes(const VLIndexSet& indexes, const VLIndexSet& oldIndexes) {
  // The closing half: it selects now, and its inverse is the silent half. With prepare at the
  // start of an edit and select at the end, undo finishes by selecting the old layers and redo
  // finishes by selecting the new ones, each time after the stack has the right layers.
  undoManager().registerUndo(
      this, [this, indexes, oldIndexes] { prepareSelectWithUndoLayersAtIndexes(oldIndexes, indexes); });
  if (VLViewInterface* canvas = view()) canvas->setSelectedLayerIndexes(indexes);
}

// --- layer stack ------------------------------------------------------------------------------

void VL3Document::addLayerWithUndo(const std::shared_ptr<VL3Layer>& layer) {
  // A layer can be in the stack once, so adding a null or present layer does nothing and registers
  // nothing.
  if (!layer || indexOfLayer(layer.get()) >= 0) return;
  // With a window the change goes through the layers controller, otherwise straight into the
  // document. The insert and remove edits below choose in the same way.
  if (VLLayersController* controller = layersController())
    controller->addObject(layer);
  else
    addLayer(layer);
  const auto top = static_cast<int64_t>(layers_.size()) - 1;
  vl::UndoManager& undo = undoManager();
  // The inverse removes by index. That is sound because later steps are undone first, so the stack
  // is back to this shape when it runs. The removal in turn registers an insert at the same index,
  // which is what redo uses.
  undo.registerUndo(this, [this, top] { removeLayerAtIndexWithUndo(top); });
  undo.setActionName(localized("Add Layer"));
}

void VL3Document::insertLayerWithUndo(const std::shared_ptr<VL3Layer>& layer, int64_t index) {
  if (!layer || indexOfLayer(layer.get()) >= 0) return;
  // An index equal to the count is valid and puts the layer on top: with three layers, 0 to 3 are
  // accepted and 4 is logged and refused. A refused insert registers nothing.
  if (index < 0 || index > static_cast<int64_t>(layers_.size())) {
    VLLog("insert layer with undo: index %ld out of bounds {0;%zu}", static_cast<long>(index), layers_.size());
    return;
  }
  if (VLLayersController* controller = layersController())
    controller->insertObject(layer, static_cast<size_t>(index));
  else
    insertLayer(layer, index);
  undoManager().registerUndo(this, [this, index] { removeLayerAtIndexWithUndo(index); });
  validateLayers();
  validateView();
}

void VL3Document::removeLayerWithUndo(const std::shared_ptr<VL3Layer>& layer) {
  // A null or foreign layer gives -1 and the call ends without a registration. The index has to be
  // found before the removal, since the inverse needs the place the layer had.
  const int64_t index = layer ? indexOfLayer(layer.get()) : -1;
  if (index < 0) return;
  if (VLLayersController* controller = layersController())
    controller->removeObjectAtIndex(static_cast<size_t>(index));
  else
    removeLayerAtIndex(index);
  // The closure owns a reference to the layer, so it stays alive while it is out of the stack and
  // returns as the same object.
  undoManager().registerUndo(this, [this, layer, index] { insertLayerWithUndo(layer, index); });
  validateLayers();
}

void VL3Document::removeLayerAtIndexWithUndo(int64_t index) {
  std::shared_ptr<VL3Layer> layer = layerAtIndex(index);
  if (!layer) return;
  if (VLLayersController* controller = layersController()) {
    controller->removeObjectAtIndex(static_cast<size_t>(index));
    // The selection is cleared because its indexes would name other layers once the stack has
    // closed the gap.
    controller->setSelectionIndexes(VLIndexSet{});
  } else {
    removeLayerAtIndex(index);
  }
  undoManager().registerUndo(this, [this, layer, index] { insertLayerWithUndo(layer, index); });
  validateLayers();
  validateView();
}

void VL3Document::onlyReplaceLayerWithUndo(const std::shared_ptr<VL3Layer>& layer, int64_t index) {
  std::shared_ptr<VL3Layer> old = layerAtIndex(index);
  if (!layer || !old) return;
  // Inserting first pushes the old layer up by one, so the one to remove is at index + 1:
  // replacing index 2 leaves the old layer at 3 for a moment. This form does no refresh, and its
  // inverse is the same call with the old layer.
  insertLayer(layer, index);
  removeLayerAtIndex(index + 1);
  undoManager().registerUndo(this, [this, old, index] { onlyReplaceLayerWithUndo(old, index); });
}

void VL3Document::undoReplaceLayer(const std::shared_ptr<VL3Layer>& layer, int64_t index) {
  std::shared_ptr<VL3Layer> old = layerAtIndex(index);
  if (!layer || !old) return;
  vl::UndoManager& undo = undoManager();
  // Registered before the swap so that undo runs it after the swap, when the menu can reflect the
  // restored layer. The undo call registers both entries afresh for redo.
  undo.registerUndo(this, [this] { validateMainMenu(); });
  insertLayer(layer, index);
  removeLayerAtIndex(index + 1);
  undo.registerUndo(this, [this, old, index] { undoReplaceLayer(old, index); });
  validateLayers();
  validateView();
}

void VL3Document::undoMoveLayerAtIndex(int64_t from, int64_t to) {
  const auto count = static_cast<int64_t>(layers_.size());
  // The target is a gap between layers, counted before the move, so it may equal the count, which
  // means above the top layer.
  if (from < 0 || from >= count || to < 0 || to > count) {
    VLLog("move layer: indexes %ld -> %ld out of bounds {0;%ld}", static_cast<long>(from), static_cast<long>(to),
          static_cast<long>(count));
    return;
  }
  std::shared_ptr<VL3Layer> layer = layers_[static_cast<size_t>(from)];
  // Taking the layer out lowers everything above it by one. With four layers, moving 1 to gap 3
  // lands on index 2, while moving 3 to gap 1 lands on index 1.
  const int64_t landing = from < to ? to - 1 : to;
  // One change of the stack, so the selection follows the moved layer.
  layers_.erase(layers_.begin() + from);
  layers_.insert(layers_.begin() + landing, layer);
  layersChanged();
  // The way back is a gap too, counted with the layer at its landing place. After 1 to gap 3 it is
  // gap 1, and moving 2 to gap 1 restores index 1. After 3 to gap 1 it is gap 4, and moving 1 to
  // gap 4 lands on 3 again.
  const int64_t back = to <= from ? from + 1 : from;
  undoManager().registerUndo(this, [this, landing, back] { undoMoveLayerAtIndex(landing, back); });
  validateLayers();
  validateView();
  validateControls();
}

void VL3Document::undoMoveLevelLayerAtIndex(int64_t from, int64_t to) {
  const auto count = static_cast<int64_t>(layers_.size());
  // Here the target is the final index of the layer, not a gap, so the count itself is refused and
  // the inverse simply swaps the two numbers. Moving 1 to 3 puts the layer at index 3, and 3 to 1
  // brings it back.
  if (from < 0 || from >= count || to < 0 || to >= count) {
    VLLog("move layer level: indexes %ld -> %ld out of bounds {0;%ld}", static_cast<long>(from), static_cast<long>(to),
          static_cast<long>(count));
    return;
  }
  // This copy of the pointer keeps the layer alive between the erase and the insert.
  std::shared_ptr<VL3Layer> layer = layers_[static_cast<size_t>(from)];
  layers_.erase(layers_.begin() + from);
  layers_.insert(layers_.begin() + to, layer);
  layersChanged();
  undoManager().registerUndo(this, [this, from, to] { undoMoveLevelLayerAtIndex(to, from); });
  validateLayers();
  validateView();
  validateControls();
}

void VL3Document::replaceWithUndoOldLayersIndexSets(const std::vector<VLIndexSet>& oldLayersIndexSets,
                                                    const std::vector<LayerList>& newLayersArrays) {
  // The two lists are matched by position, one new group for each old set, so unequal counts are
  // refused before anything is changed or registered.
  if (oldLayersIndexSets.size() != newLayersArrays.size()) {
    VLLog("Error! [oldLayersIndexSetsArray count] != [newLayersArrays count]");
    return;
  }
  vl::UndoManager& undo = undoManager();
  // These entries are registered ahead of the replacement, so undo runs them after it: first the
  // selection, then the layers, the controls and last the view. The selection has to wait because
  // its indexes are valid only for the restored stack.
  undo.registerUndo(this, [this] { validateView(); });
  undo.registerUndo(this, [this] { validateControls(); });
  undo.registerUndo(this, [this] { validateLayers(); });
  if (VLViewInterface* canvas = view()) {
    const VLIndexSet selection = canvas->selectedLayerIndexes();
    undo.registerUndo(canvas, [this, selection] {
      // The canvas is looked up again at replay instead of being captured, since the window may be
      // gone by then.
      if (VLViewInterface* c = view()) c->setSelectedLayerIndexes(selection);
    });
  }

  // All index sets are turned into layers before the first change, because replacing one group
  // shifts the indexes of the others.
  std::vector<LayerList> oldGroups;
  for (const VLIndexSet& set : oldLayersIndexSets) {
    LayerList group;
    for (size_t i : set)
      if (i < layers_.size()) group.push_back(layers_[i]);
    oldGroups.push_back(std::move(group));
  }

  for (size_t g = 0; g < oldGroups.size(); ++g) {
    const LayerList& old = oldGroups[g];
    // A new group goes in at the place of the old group's first layer. An empty old group, or one
    // whose first layer is no longer found, puts the new layers on top.
    int64_t at = old.empty() ? -1 : indexOfLayer(old.front().get());
    if (at < 0) at = static_cast<int64_t>(layers_.size());
    // The position does not advance, so each insert pushes the previous one up and the group ends
    // in reverse order: a list of P, Q placed at 1 gives Q at 1 and P at 2.
    for (const auto& layer : newLayersArrays[g]) insertLayer(layer, at);
    for (const auto& layer : old) {
      // The old layers are found by identity, as the inserts and earlier removals have moved them.
      const int64_t i = indexOfLayer(layer.get());
      if (i >= 0) removeLayerAtIndex(i);
    }
  }

  // Each new list is inserted first-highest, so the old groups go back
  // highest first to land where they were.
  std::vector<VLIndexSet> newSets;
  // The new indexes are read in a second pass, since a later group can still shift an earlier one.
  // Example: in A, B, C, D the set {1, 2} is replaced by X, giving A, X, D. The inverse gets {1}
  // and the list C, B; inserting C and then B at 1 and removing X gives A, B, C, D again.
  std::vector<LayerList> oldListsHighestFirst;
  VLIndexSet selection;
  for (size_t g = 0; g < oldGroups.size(); ++g) {
    VLIndexSet set;
    for (const auto& layer : newLayersArrays[g]) {
      const int64_t i = indexOfLayer(layer.get());
      if (i >= 0) set.insert(static_cast<size_t>(i));
    }
    selection.insert(set.begin(), set.end());
    newSets.push_back(std::move(set));
    oldListsHighestFirst.emplace_back(oldGroups[g].rbegin(), oldGroups[g].rend());
  }
  undo.registerUndo(this, [this, newSets, oldListsHighestFirst] {
    replaceWithUndoOldLayersIndexSets(newSets, oldListsHighestFirst);
  });

  if (VLViewInterface* canvas = view()) canvas->setSelectedLayerIndexes(selection);
  validateLayers();
  validateControls();
  validateView();
}

namespace {
void restoreModes(VL3Document* document, const std::vector<LayerModeState>& states) {
  // The current state of all layers is captured before one is changed, and it becomes the inverse.
  // Undo and redo therefore both swap captured states through this function, and redo does not run
  // the conversion again.
  std::vector<LayerModeState> current;
  current.reserve(states.size());
  for (const LayerModeState& state : states) current.push_back(captureMode(state.layer));
  for (const LayerModeState& state : states) applyMode(state);
  document->undoManager().registerUndo(document, [document, current] { restoreModes(document, current); });
  document->validateLayers();
  document->validateSelection();
}
}  // namespace

void VL3Document::convertLayers2D3D(const VLIndexSet& indexes) {
  LayerList targets;
  for (size_t i : indexes)
    if (i < layers_.size()) targets.push_back(layers_[i]);
  if (targets.empty()) return;
  // The first selected layer sets the direction for all. With 2D, 3D, 2D selected the target is
  // 3D: the two flat layers are converted, and the middle one is skipped and left out of the undo
  // state.
  const bool to3D = !targets.front()->is3D();
  // Undo puts back each layer's own mode and members rather than converting
  // again in one direction: a mixed selection would otherwise come back all
  // 2D or all 3D, and a warped or shape layer would lose its warp and source.
  std::vector<LayerModeState> before;
  for (const auto& layer : targets) {
    if (layer->is3D() == to3D) continue;
    // Captured before the conversion, which replaces the mode and members that undo has to put
    // back.
    before.push_back(captureMode(layer));
    layer->convert2D3D();
  }
  undoManager().registerUndo(this, [this, before] { restoreModes(this, before); });
  validateLayers();
  validateSelection();
}

// --- layer properties ---------------------------------------------------------------------------

void VL3Document::setTitle(const std::string& title, int64_t layerIndex) {
  std::shared_ptr<VL3Layer> layer = layerAtIndex(layerIndex);
  if (!layer) return;
  const std::string old = layer->title();
  // The inverse names the layer by index, not by pointer, so it relies on the stack being back in
  // the same order when it runs, as undoing in sequence ensures.
  undoManager().registerUndo(this, [this, old, layerIndex] { setTitle(old, layerIndex); });
  layer->setTitle(title);
  validateControls();
}

// The inverse carries the flag the layer had, so setting a flag it already
// has undoes to the same state.
void VL3Document::setLocked(bool locked, const std::shared_ptr<VL3Layer>& layer) {
  if (!layer) return;
  const bool old = layer->isLocked();
  // The closure holds the layer itself, so the inverse still reaches it if its index has changed.
  undoManager().registerUndo(this, [this, old, layer] { setLocked(old, layer); });
  layer->setLocked(locked);
  validateControls();
  validateView();
}

void VL3Document::setVisible(bool visible, const std::shared_ptr<VL3Layer>& layer) {
  if (!layer) return;
  const bool old = layer->isVisible();
  undoManager().registerUndo(this, [this, old, layer] { setVisible(old, layer); });
  layer->setVisible(visible);
  validateControls();
  validateView();
}

void VL3Document::setDataSource(const std::shared_ptr<VL3DataSource>& source, const LayerList& layers) {
  // The same source is given to all the layers, while undo returns to each the source it had.
  setOneValue(vl::Value(source), VL3Layer::Keys::dataSource, targetsOfLayers(layers));
}

// --- warp settings -----------------------------------------------------------------------------

namespace {
// The layers whose 2D warp changes, in their order.
VL3Document::LayerList warpedLayers(const VL3Document::LayerList& layers) {
  VL3Document::LayerList warped;
  for (const auto& layer : layers)
    if (layer && !layer->is3D()) warped.push_back(layer);
  return warped;
}

// A layer's key path to a value of its 2D warp.
std::string warpFactorKeyPath(const char* key) {
  // The path starts at the layer and goes through its 2D data provider to the warp, so one target
  // list of layers serves, and the warp is looked up anew each time the value is set.
  return vl::keyPath(VL3Layer::Keys::dataProvider2D, VL3DataProvider2D::Keys::transformUnit, key);
}
}  // namespace

namespace {
// Sets a factor of the layer's 3D warp and moves the layer so that the
// object stays where it was on the page while its projected bounds change.
void setFactor3DKeepingPlace(VL3Layer& layer, VL3TransformUnit3D& unit, double factor, bool first) {
  // Both centres are read before the factor changes, because afterwards they would describe the
  // new shape and the shift could not be worked out.
  const Ogre::Vector3 c3 = layer.center3D();
  const Ogre::Vector3 c2 = layer.center2D();
  if (first)
    unit.setFactor1(factor);
  else
    unit.setFactor2(factor);
  layer.setOriginPoint(layer.originKeepingPlace(c3, c2));
}
}  // namespace

// One edit over all the layers, so repeated factors during a drag form one
// run: the first call of a run registers the inverses, the later ones only set.
void VL3Document::setWarpFactor(double factor, const LayerList& layers, bool first) {
  const std::string keyPath =
      warpFactorKeyPath(first ? VL3TransformUnit2D::Keys::factor1 : VL3TransformUnit2D::Keys::factor2);
  vl::UndoManager& undo = undoManager();
  // The key joins the path and the layers, so a drag of the first factor does not merge with one
  // of the second, nor with the same drag over other layers.
  vl::UndoManager::EditKey key = vl::UndoManager::EditKey::of(keyPath, layers);
  const vl::Value value(static_cast<float>(factor));
  const LayerList flat = warpedLayers(layers);
  // Inside a run the open undo step already holds the values from before the drag, so the 3D and
  // 2D layers are set directly. Going through setFactor3D here would register one more inverse at
  // each mouse move.
  if (undo.continuesEdit(this, key)) {
    for (const auto& layer : layers)
      if (std::shared_ptr<VL3TransformUnit3D> unit = layer && layer->is3D() ? layer->transformUnit3D() : nullptr)
        setFactor3DKeepingPlace(*layer, *unit, factor, first);
    for (const auto& layer : flat) layer->setValueForKeyPath(value, keyPath);
    validateView();
    return;
  }
  // The first call of a run goes through the registering edits: one inverse for each 3D layer and
  // one joint edit for the flat ones.
  for (const auto& layer : layers)
    if (layer && layer->is3D()) setFactor3D(factor, layer, first);
  if (!flat.empty()) setValue(value, keyPath, flat);
  // Marked last and with the full layer list, so the mark matches the key tested above even when
  // the selection mixes flat and 3D layers. An empty list leaves no mark.
  if (!layers.empty()) undo.markCoalescibleEdit(this, std::move(key));
}

void VL3Document::setFactor1(double factor, const LayerList& layers) { setWarpFactor(factor, layers, true); }

void VL3Document::setFactor2(double factor, const LayerList& layers) { setWarpFactor(factor, layers, false); }

void VL3Document::setTransformType(int32_t type, const LayerList& layers) {
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
    const auto& layer = *it;
    if (!layer) continue;
    if (layer->is3D()) {
      setTransformType3D(type, layer);
      continue;
    }
    // The new envelope is built for this layer's own size, so layers of different sizes cannot
    // share one.
    setTransformType(type, VLSplines::splinesWithTransform(static_cast<VLTransformType>(type), layer->size(), 0),
                     layer);
  }
}

void VL3Document::setTransformType(int32_t type, const std::shared_ptr<VLSplines>& splines,
                                   const std::shared_ptr<VL3Layer>& layer) {
  std::shared_ptr<VL3TransformUnit2D> unit = layer ? layer->transformUnit2D() : nullptr;
  if (!unit) return;
  const int32_t oldType = unit->transformType();
  // The envelope goes into the inverse together with the type. Rebuilding it from the type alone
  // would lose handles the user had moved. Null records that there was none.
  std::shared_ptr<VLSplines> oldSplines = unit->hasSplines() ? unit->splines() : nullptr;
  undoManager().registerUndo(this,
                             [this, oldType, oldSplines, layer] { setTransformType(oldType, oldSplines, layer); });
  unit->setTransformType(type);
  // Set after the type, so the warp ends with the given envelope. On undo that is the very object
  // it had before.
  unit->setSplines(splines);
}

// --- 3D edits --------------------------------------------------------------------------------


void VL3Document::setFactor1_3D(double factor, const std::shared_ptr<VL3Layer>& layer) {
  setFactor3D(factor, layer, true);
}

void VL3Document::setFactor2_3D(double factor, const std::shared_ptr<VL3Layer>& layer) {
  setFactor3D(factor, layer, false);
}

void VL3Document::setFactor3D(double factor, const std::shared_ptr<VL3Layer>& layer, bool first) {
  std::shared_ptr<VL3TransformUnit3D> unit = layer ? layer->transformUnit3D() : nullptr;
  if (!unit) return;
  const double old = first ? unit->factor1() : unit->factor2();
  // The inverse is this same method, so going back also shifts the origin to hold the object in
  // place. A layer without a 3D warp has ended the call before this point.
  undoManager().registerUndo(this, [this, old, layer, first] { setFactor3D(old, layer, first); });
  setFactor3DKeepingPlace(*layer, *unit, factor, first);
  validateView();
}

void VL3Document::setTransformType3D(int32_t type, const std::shared_ptr<VL3Layer>& layer) {
  std::shared_ptr<VL3TransformUnit3D> unit = layer ? layer->transformUnit3D() : nullptr;
  if (!unit) return;
  const int32_t old = unit->transformType();
  // The old type is read and registered before the change, and the inverse registers the redo in
  // the same way. Unlike the 2D form it carries no envelope.
  undoManager().registerUndo(this, [this, old, layer] { setTransformType3D(old, layer); });
  unit->setTransformType(type);
}

void VL3Document::setUnit3D(const std::shared_ptr<vl::Object>& unit, const std::string& key,
                            const LayerList& layers) {
  if (!unit || key.empty()) {
    VLLog("set unit failed: name == nil");
    return;
  }
  // The canvas selection takes precedence over the layers passed in. Flat layers are then left
  // out, so a mixed selection changes its 3D styles alone.
  const LayerList selected = selectedLayersOr(*this, layers);
  TargetList styles;
  for (const auto& layer : selected)
    if (layer && layer->is3D() && layer->styleUnit3D()) styles.push_back(layer->styleUnit3D());
  // One undo entry covers all the styles and remembers the unit each of them had.
  setOneValue(vl::Value(unit), key, styles);
  validateView();
}

void VL3Document::setSegmentCount(uint32_t segmentCount, int64_t layerIndex) {
  std::shared_ptr<VL3Layer> layer = layerAtIndex(layerIndex);
  std::shared_ptr<VL3TransformUnit2D> unit = layer ? layer->transformUnit2D() : nullptr;
  if (!unit) return;
  setSplines(
      VLSplines::splinesWithTransform(static_cast<VLTransformType>(unit->transformType()), layer->size(), segmentCount),
      layerIndex);
}

void VL3Document::setSplines(const std::shared_ptr<VLSplines>& splines, int64_t layerIndex) {
  std::shared_ptr<VL3Layer> layer = layerAtIndex(layerIndex);
  std::shared_ptr<VL3TransformUnit2D> unit = layer ? layer->transformUnit2D() : nullptr;
  if (!unit) return;
  vl::UndoManager& undo = undoManager();
  // Registered before the envelope's inverse, so on undo the controls are refreshed once the old
  // envelope is back.
  undo.registerUndo(this, [this] { validateControls(); });
  // Null stands for a warp that had no envelope, and undo then sets null instead of leaving the
  // new one in place.
  std::shared_ptr<VLSplines> old = unit->hasSplines() ? unit->splines() : nullptr;
  undo.registerUndo(this, [this, old, layerIndex] { setSplines(old, layerIndex); });
  unit->setSplines(splines);
  validateView();
  undo.setActionName(localized("CHANGE_TRANSFORM"));
}

void VL3Document::undoMoveDot(const std::shared_ptr<VLDot>& dot, vl::Point earlierPoint, int64_t layerIndex) {
  if (!dot) return;
  // For a handle that has already been moved, as at the end of a drag: it records the way back and
  // does not move the dot. If a handle went from (10, 10) to (30, 10), the caller passes (10, 10);
  // undo then runs setPoint, which stores (30, 10) for redo.
  undoManager().registerUndo(this, [this, dot, earlierPoint, layerIndex] { setPoint(earlierPoint, dot, layerIndex); });
  validateView();
}

void VL3Document::setPoint(vl::Point point, const std::shared_ptr<VLDot>& dot, int64_t layerIndex) {
  std::shared_ptr<VL3Layer> layer = layerAtIndex(layerIndex);
  if (!layer || !dot) return;
  // Read before the dot moves, since the dot is changed in place and its old position would be
  // lost.
  const vl::Point current = dot->point();
  undoManager().registerUndo(this, [this, current, dot, layerIndex] { setPoint(current, dot, layerIndex); });
  dot->setPoint(point);
  // The layer is handed the moved dot as well, so that it can take the new position into its own
  // state.
  layer->setDot(dot);
  validateView();
}

void VL3Document::transformAllDots(const vl::AffineTransform& transform, const std::shared_ptr<VL3Layer>& layer) {
  std::shared_ptr<VL3TransformUnit2D> unit = layer ? layer->transformUnit2D() : nullptr;
  if (!unit) return;
  // Undo applies the inverse transform instead of storing the handles: doubling the width is
  // undone by halving it. A transform that scales one axis to 0 has no inverse, so it is refused
  // before a handle moves or an entry is registered.
  const std::optional<vl::AffineTransform> inverse = transform.inverted();
  if (!inverse) {
    // Nothing could take the handles back.
    VLLog("transform of the warp handles refused: the transform cannot be inverted");
    return;
  }
  const vl::AffineTransform back = *inverse;
  undoManager().registerUndo(this, [this, back, layer] { transformAllDots(back, layer); });
  unit->transormAllDots(transform);
  validateView();
}

// --- generic key-value edits --------------------------------------------------------------------

void VL3Document::setOneValue(const vl::Value& value, const std::string& key, const TargetList& targets) {
  vl::Array old;
  // Null targets add a null value, which keeps both lists the same length. setValues, the inverse,
  // refuses lists of different lengths.
  for (const auto& target : targets) old.push_back(target ? target->valueForKey(key) : vl::Value());
  // The inverse takes a key path, and a plain key is a path with one part. Redo also goes through
  // setValues, with the values that were current at the time of the undo.
  undoManager().registerUndo(this, [this, old, key, targets] { setValues(old, key, targets); });
  for (auto it = targets.rbegin(); it != targets.rend(); ++it)
    if (*it) (*it)->setValueForKey(value, key);
}

void VL3Document::setOneValue(const vl::Value& value, const std::string& key,
                              const std::shared_ptr<vl::Object>& target) {
  if (!target) return;
  // The old value has to be read and registered before the new one is set. Undo comes back through
  // this method, which registers the redo in the same way.
  setUndoOneValue(target->valueForKey(key), key, target);
  target->setValueForKey(value, key);
}

void VL3Document::setOneValueWithKeyPath(const vl::Value& value, const std::string& keyPath,
                                         const std::shared_ptr<vl::Object>& target) {
  if (!target) return;
  // The same order as for a plain key, but the value is reached through the whole path from the
  // target.
  setUndoOneValueWithKeyPath(target->valueForKeyPath(keyPath), keyPath, target);
  target->setValueForKeyPath(value, keyPath);
}

void VL3Document::setUndoOneValue(const vl::Value& oldValue, const std::string& key,
                                  const std::shared_ptr<vl::Object>& target) {
  // Registers the way back without setting anything, so it also serves a caller that changes the
  // value by itself and supplies the old one.
  undoManager().registerUndo(this, [this, oldValue, key, target] { setOneValue(oldValue, key, target); });
}

void VL3Document::setUndoOneValueWithKeyPath(const vl::Value& oldValue, const std::string& keyPath,
                                             const std::shared_ptr<vl::Object>& target) {
  undoManager().registerUndo(this,
                             [this, oldValue, keyPath, target] { setOneValueWithKeyPath(oldValue, keyPath, target); });
}

void VL3Document::setValues(const vl::Array& values, const std::string& keyPath, const TargetList& targets) {
  // Values and targets are paired by position, so a mismatch is refused as a whole, before
  // anything is set or registered.
  if (values.size() != targets.size()) {
    VLLog("set values: %zu values for %zu targets under \"%s\"", values.size(), targets.size(), keyPath.c_str());
    return;
  }
  vl::UndoManager& undo = undoManager();
  vl::UndoManager::EditKey key = vl::UndoManager::EditKey::of(keyPath, targets);
  // Inside a run of edits of the same key path and targets the open group
  // already holds the values from before the run.
  const bool continues = undo.continuesEdit(this, key);
  if (!continues) {
    // Registered before the values, so undo redraws after they are restored.
    undo.registerUndo(this, [this] { validateView(); });
    vl::Array current;
    // The current values are read before the loop below overwrites them. In a drag that goes 10,
    // 11, 12, 13 the first call stores 10 and the later ones store nothing, so one undo returns to
    // 10.
    for (const auto& target : targets) current.push_back(target ? target->valueForKeyPath(keyPath) : vl::Value());
    undo.registerUndo(this, [this, current, keyPath, targets] { setValues(current, keyPath, targets); });
  }
  // Runs from the last target to the first, so if a target is listed twice, the value of its
  // earlier entry is the one that stays.
  for (size_t i = targets.size(); i-- > 0;)
    if (targets[i]) targets[i]->setValueForKeyPath(values[i], keyPath);
  // The mark is set after the registrations of the first edit, so a following call with the same
  // path and targets is recognised as its continuation. An edit without targets starts no run.
  if (!continues && !targets.empty()) undo.markCoalescibleEdit(this, std::move(key));
}

void VL3Document::setUndoForValues(const vl::Array& oldValues, const std::string& keyPath, const TargetList& targets) {
  vl::UndoManager& undo = undoManager();
  undo.registerUndo(this, [this] { validateView(); });
  // For values that have been changed already. The old values must be in the order of the targets
  // and equal in number, or setValues refuses them at undo time.
  undo.registerUndo(this, [this, oldValues, keyPath, targets] { setValues(oldValues, keyPath, targets); });
}

void VL3Document::setValueKey(const std::string& key, const TargetList& targets) {
  undoManager().registerUndo(this, [this, key, targets] { setValueKey(key, targets); });
  for (const auto& target : targets)
    if (target) (void)target->valueForKey(key);
}

// --- 2D style settings --------------------------------------------------------------------------

void VL3Document::setStrokeColor(const vl::Color& color, size_t strokeIndex,
                                 const std::shared_ptr<VL3StrokeUnit>& unit) {
  if (!unit) return;
  // Reading the old colour also checks the index: without an answer there is nothing undo could
  // restore, so the edit is refused.
  const std::optional<vl::Color> old = unit->strokeColorForIndex(strokeIndex);
  if (!old) {
    VLLog("stroke colour: there is no stroke %zu", strokeIndex);
    return;
  }
  const vl::Color previous = *old;
  undoManager().registerUndo(this,
                             [this, previous, strokeIndex, unit] { setStrokeColor(previous, strokeIndex, unit); });
  unit->setStrokeColor(color, strokeIndex);
}

namespace {
// Puts a stroke's stored description back, so a key the stroke did not have
// is not left behind by the undo.
void restoreStroke(VL3Document* document, const std::shared_ptr<VL3StrokeUnit>& unit, size_t index,
                   const vl::Dictionary& description) {
  // The present description is taken first and becomes the inverse, so undo and redo swap whole
  // descriptions.
  const vl::Dictionary current = unit->strokeAtIndex(index);
  document->undoManager().registerUndo(
      document, [document, unit, index, current] { restoreStroke(document, unit, index, current); });
  unit->setStroke(description, index);
}
}  // namespace

void VL3Document::setStrokeStyle(int32_t style, size_t strokeIndex, const std::shared_ptr<VL3StrokeUnit>& unit) {
  if (!unit) return;
  if (strokeIndex >= unit->countStroke()) {
    VLLog("stroke style: there is no stroke %zu", strokeIndex);
    return;
  }
  const vl::Dictionary old = unit->strokeAtIndex(strokeIndex);
  // The inverse restores the complete stroke, not just its style, and redo also goes through
  // restoreStroke.
  undoManager().registerUndo(this, [this, unit, strokeIndex, old] { restoreStroke(this, unit, strokeIndex, old); });
  unit->setStrokeStyle(style, strokeIndex);
}

void VL3Document::setDataProviderFilter(const vl::Value& pathOrData, const std::shared_ptr<VL3Layer>& layer) {
  std::shared_ptr<VL3DataProvider2D> provider = layer ? layer->dataProvider2D() : nullptr;
  if (!provider) return;
  // The provider is fetched from the layer on each call, also on undo, so the effect goes to the
  // one the layer has at that time.
  const vl::Value old = provider->postEffectPath();
  undoManager().registerUndo(this, [this, old, layer] { setDataProviderFilter(old, layer); });
  provider->setPostEffectPath(pathOrData);
}

void VL3Document::setDataProviderFilter(const vl::Value& pathOrData, const LayerList& layers) {
  // Each layer gets its own inverse with its own earlier effect; layers without a 2D provider are
  // passed over.
  for (const auto& layer : layers) setDataProviderFilter(pathOrData, layer);
}

namespace {
std::shared_ptr<VL3TextureUnit> textureUnitOf(const std::shared_ptr<VL3Layer>& layer) {
  // Null for a missing layer, a layer without a 2D style or a style without a texture, so the
  // texture edits below need one test.
  return layer && layer->styleUnit2D() ? layer->styleUnit2D()->textureUnit() : nullptr;
}
}  // namespace

void VL3Document::setTextureImage(const std::optional<std::string>& dataRef, const std::shared_ptr<VL3Layer>& layer) {
  std::shared_ptr<VL3TextureUnit> unit = textureUnitOf(layer);
  if (!unit) return;
  const std::optional<std::string> old = unit->dataRef();
  const bool oldStored = unit->isStoredDataRef();
  // A key colour is recorded only if the unit has its own, so that undo does not turn a colour it
  // merely reports into one it owns.
  const std::optional<vl::Color> oldKey = unit->hasOwnKeyColor() ? unit->keyColor() : std::nullopt;
  undoManager().registerUndo(this, [this, old, oldStored, oldKey, unit, layer] {
    // This call sets the old reference and registers the redo. The stored mark and the key colour
    // follow it, so they apply to the restored reference and are not disturbed by setting it.
    setTextureImage(old, layer);
    // A reference read from the document stays confined when it comes back.
    if (oldStored) unit->setStoredDataRef(old);
    if (oldKey) unit->setKeyColor(oldKey);
  });
  unit->setDataRef(dataRef);
}

void VL3Document::setTextureImage(const std::optional<std::string>& dataRef, const LayerList& layers) {
  for (const auto& layer : layers) setTextureImage(dataRef, layer);
}

void VL3Document::setTexturePostFilter(const vl::Value& pathOrData, const std::shared_ptr<VL3Layer>& layer) {
  std::shared_ptr<VL3TextureUnit> unit = textureUnitOf(layer);
  if (!unit) return;
  const vl::Value old = unit->postEffectPath();
  // The unit is looked up again through the layer on undo, so the filter reaches the texture the
  // layer has then.
  undoManager().registerUndo(this, [this, old, layer] { setTexturePostFilter(old, layer); });
  unit->setPostEffectPath(pathOrData);
}

void VL3Document::setTexturePostFilter(const vl::Value& pathOrData, const LayerList& layers) {
  for (const auto& layer : layers) setTexturePostFilter(pathOrData, layer);
}

void VL3Document::setTextureKeyColor(const std::optional<vl::Color>& color, const std::shared_ptr<VL3Layer>& layer) {
  std::shared_ptr<VL3TextureUnit> unit = textureUnitOf(layer);
  if (!unit) return;
  // No colour means the unit had no key colour of its own, and undo passes that on to take the new
  // one away again.
  const std::optional<vl::Color> old = unit->hasOwnKeyColor() ? unit->keyColor() : std::nullopt;
  undoManager().registerUndo(this, [this, old, layer] { setTextureKeyColor(old, layer); });
  unit->setKeyColor(color);
}

void VL3Document::setTextureKeyColor(const std::optional<vl::Color>& color, const LayerList& layers) {
  for (const auto& layer : layers) setTextureKeyColor(color, layer);
}

void VL3Document::setUnit(const std::shared_ptr<VL3Unit>& unit, const LayerList& layers) {
  // The unit's own name is the key under which the style stores it, so a unit without a name has
  // nowhere to go and is refused.
  const std::string name = unit ? unit->name() : std::string();
  if (name.empty()) {
    VLLog("set unit failed: name == nil");
    return;
  }
  const LayerList selected = selectedLayersOr(*this, layers);
  TargetList styles;
  for (const auto& layer : selected)
    if (layer && layer->styleUnit()) styles.push_back(layer->styleUnit());
  // The cast to the base object type is needed because a value holds objects by that type. One
  // undo entry restores the earlier unit of each style.
  setOneValue(vl::Value(std::static_pointer_cast<vl::Object>(unit)), name, styles);
  validateView();
}

namespace {
// Used for the log message alone. Types without a case of their own, null and dictionary among
// them, fall to the general name.
const char* plistClassName(const vl::Value& value) {
  switch (value.type()) {
    case vl::Value::Type::Array:
      return "NSArray";
    case vl::Value::Type::String:
      return "NSString";
    case vl::Value::Type::Data:
      return "NSData";
    case vl::Value::Type::Date:
      return "NSDate";
    case vl::Value::Type::Boolean:
    case vl::Value::Type::Integer:
    case vl::Value::Type::Real:
      return "NSNumber";
    default:
      return "NSObject";
  }
}
}  // namespace

std::shared_ptr<VL3Layer> VL3Document::layerWithStyleUnitData(const vl::Data& bytes, vl::Size pageSize) {
  std::string error;
  const vl::Value root = vl::PropertyList::read(bytes, nullptr, &error);
  // A null root is a failed read and a root of another type is a wrong format; both give a null
  // layer. An unknown unit name further down is not an error: the layer is returned with the style
  // it started with.
  if (root.isNull()) {
    VLLog("Failed to load StyleUnitPBoardType data: %s", error.empty() ? "unreadable property list" : error.c_str());
    return nullptr;
  }
  if (!root.isDictionary()) {
    VLLog("Failed to recognize StyleUnitPBoardType data %s", plistClassName(root));
    return nullptr;
  }

  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41)));
  if (const auto& style = layer->styleUnit2D()) {
    const std::string unitName = root["unit name"].stringValue();
    if (unitName == "gradientUnit") {
      // The unit and its fill type are changed together, and only if the description was accepted,
      // so the fill type does not point at a unit that failed to load.
      if (auto unit = std::dynamic_pointer_cast<VL3GradientUnit>(VL3GradientUnit().initWithDictionary(root))) {
        style->setGradientUnit(unit);
        style->setFillType(3);
      }
    } else if (unitName == "textureUnit") {
      if (auto unit = std::dynamic_pointer_cast<VL3TextureUnit>(VL3TextureUnit().initWithDictionary(root))) {
        style->setTextureUnit(unit);
        style->setFillType(1);
      }
    }
  }
  // Origin zero and the page size make the layer cover the whole page.
  layer->setOriginPoint({0, 0});
  layer->setSize(pageSize);
  return layer;
}

int64_t VL3Document::addLayerWithStyleUnitAtPath(const std::string& path, const std::string& title, int64_t tag) {
  // Opened as binary so the bytes reach the property list reader unchanged. A file that cannot be
  // opened, or holds no usable description, gives -1 and leaves the document as it was.
  std::ifstream file(path, std::ios::binary);
  if (!file) return -1;
  const vl::Data bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::shared_ptr<VL3Layer> layer = layerWithStyleUnitData(bytes, size_);
  if (!layer) return -1;
  layer->setTag(tag);

  // Without a title the file name serves, less its extension: "Sky.plist" gives "Sky". The name is
  // then translated before it is made unique, because the titles it is compared with are the ones
  // on show.
  const std::string name = !title.empty() ? title : std::filesystem::path(path).stem().string();
  if (!name.empty()) {
    std::vector<std::string> titles;
    for (const auto& l : layers_) titles.push_back(l->title());
    const std::string shown = vl::Bundle::mainBundle().localizedString(name, "", "LocalizableNames");
    layer->setTitle(VelloraStringAdditions::generateUniqueNameWithExistsNames(shown, titles));
  }

  // The layer goes directly above the background. If the search answers -1 because there is none,
  // the sum is 0 and the layer goes to the bottom.
  const int64_t index = indexOfLayerWithTag(VL3LayerTagBackground) + 1;
  // The tag, title and size are already set, so the insert is the one change that undo has to
  // reverse.
  insertLayerWithUndo(layer, index);
  return index;
}

// --- moving, rescaling, page size ---------------------------------------------------------------

void VL3Document::moveByPoint(vl::Point offset, const LayerList& layers) {
  // The offset is turned into absolute origins, since setValues takes final values. A null layer
  // gets a null value to keep the positions matched.
  vl::Array origins;
  for (const auto& layer : layers)
    origins.push_back(layer ? vl::Value(layer->originWithAddPoint(offset)) : vl::Value());
  // Has to come before setValues, so that undo redraws after the origins are back.
  undoValidateView();
  setValues(origins, VL3Layer::Keys::originPoint, targetsOfLayers(layers));
  validateView();
  undoManager().setActionName(localized("CHANGE_ORIGIN"));
}

namespace {
struct Placement {
  vl::Point origin;
  vl::Size size;
};

// Rescales the layers; the inverse scales back by 1 / scale and then lands
// every layer on the placement it had, so rounding does not creep in.
void rescaleLayers(VL3Document* document, const vl::Value& info, const VL3Document::LayerList& layers,
                   const std::vector<Placement>* landing) {
  const double scale = info["scale"].doubleValue();
  // Written as a negation so that NaN is refused along with zero and negative numbers; the inverse
  // below divides by the scale.
  if (!(scale > 0)) {
    VLLog("rescale refused: scale %g is not positive", scale);
    return;
  }
  vl::UndoManager& undo = document->undoManager();
  undo.registerUndo(document, [document] { document->validateControls(); });
  // The inverse swaps the page sizes as well as inverting the scale. Going from 200 by 100 to 400
  // by 200 with scale 2 is undone with 0.5, from 400 by 200 back to 200 by 100.
  const vl::Value inverse = vl::dict(
      {{"scale", vl::Value(1.0 / scale)}, {"oldDocSize", info["newDocSize"]}, {"newDocSize", info["oldDocSize"]}});
  // Taken before scaling. A null layer gets an empty placement, so the index used for landing
  // still fits.
  std::vector<Placement> before;
  for (const auto& layer : layers)
    before.push_back(layer ? Placement{layer->originPoint(), layer->size()} : Placement{});
  // The closure owns its copy of the placements, so the pointer it passes is valid for the whole
  // call.
  undo.registerUndo(document,
                    [document, inverse, layers, before] { rescaleLayers(document, inverse, layers, &before); });
  for (size_t i = 0; i < layers.size(); ++i) {
    if (!layers[i]) continue;
    // Scaling comes first and the recorded placement overwrites its result. Scaling by 3 and then
    // by 1/3 may miss the old origin by a last digit, and repeated undo and redo would add such
    // errors up. Other parameters are restored by the inverse scale alone.
    layers[i]->allParametresScaleWithInfo(info);
    if (landing && i < landing->size()) {
      layers[i]->setOriginPoint((*landing)[i].origin);
      layers[i]->setSize((*landing)[i].size);
    }
  }
  document->validateControls();
  document->validateView();
}
}  // namespace

void VL3Document::allParametresScaleWithInfo(const vl::Value& info, const LayerList& layers) {
  // A fresh edit has no placement to land on, so the scaled result stands; its undo and redo do
  // have one.
  rescaleLayers(this, info, layers, nullptr);
}

void VL3Document::setDocumentSizeWithUndo(vl::Size size, int32_t units) {
  vl::UndoManager& undo = undoManager();
  const vl::Size oldSize = size_;
  const int32_t oldUnits = units_;
  const int32_t oldOrientation = printOrientation_;
  undo.registerUndo(this, [this, oldSize, oldUnits, oldOrientation] {
    // This call registers the redo and derives the orientation from the size. The recorded
    // orientation is written after it, because it need not be the one the size would give.
    setDocumentSizeWithUndo(oldSize, oldUnits);
    printOrientation_ = oldOrientation;
  });
  setSize(size, units);
  // New untitled documents start with this size. Undo passes here too, so it also puts the earlier
  // size back as the default.
  VLPreferencesController::setLastDocumentSize(size);
  // Wider than high gives 1: 800 by 600 is 1, while 600 by 800 and a square page are 0.
  printOrientation_ = size.width > size.height ? 1 : 0;
  if (VLWindowControllerInterface* window = documentWindow()) {
    window->synchronizeWindowTitleWithDocumentName();
    // The zoom value is the reciprocal of the current scale, so a scale of 2 passes 0.5. Without a
    // view, or with a scale that is not positive, 1 is passed and the division is avoided.
    const double scale = window->view() ? window->view()->currentScale() : 1.0;
    window->zoomToValue(scale > 0 ? 1.0 / scale : 1.0);
    window->centerView();
  }
  validateView();
  validateControls();
  undo.setActionName(localized("CHANGE_DOCUMENT_SIZE"));
}
