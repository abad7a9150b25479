/*
 * Carries out the layer commands of the document window, from a named action down to undoable
 * edits of the document. An action name is looked up in one table, and its handler calls the
 * command with the target's view, controller and document. A typical command reads the selection,
 * lets the pure rules in VLArrangement work out the result, and returns before opening an undo
 * step when there is nothing to do. The edits then go through the document or the controller while
 * an UndoStep is alive, so that they undo together. Selections are indexes into the layer stack,
 * so commands that insert, remove or move layers choose their order with care and look up or clear
 * the selection afterwards.
 */
#include "Window/VLArrangementCommands.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "Canvas/VLView.h"
#include "Core3/VL3DataProvider2D.h"
#include "Core3/VL3DataSource.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3ImageDataSource.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3FocusUnit3D.h"
#include "Core3/VL3GlowUnit3D.h"
#include "Core3/VL3GradientUnit3D.h"
#include "Core3/VL3MaskUnit.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Core3/VL3ShadowUnit3D.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VL3TransformUnit2D.h"
#include "Core3/VLLayersController.h"
#include "Geometry/VLBezierPathArray.h"
#include "Geometry/VLToolBox.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/AffineTransform.h"
#include "VLEnvironment.h"
#include "VLNotifications.h"
#include "VLWorkspace.h"
#include "VLWorkspaceUserFiles.h"
#include "VelloraStringAdditions.h"
#include "Window/VL3MaterialInspector.h"
#include "Window/VLArrangement.h"

namespace VLArrangementCommands {

namespace {

using LayerList = std::vector<std::shared_ptr<VL3Layer>>;
using A = VLArrangement::Actions;

constexpr const char* kDefaultMaterialTemplate = "Simple/Simple_02";

std::string localized(const char* key) { return vl::Bundle::mainBundle().localizedString(key); }

// Read from the live document on each call. While several layers are duplicated, the list
// therefore already holds the titles of the copies inserted before.
std::vector<std::string> layerTitles(const VL3Document& document) {
  std::vector<std::string> titles;
  for (const auto& layer : document.layers()) titles.push_back(layer->title());
  return titles;
}

// Takes no layer: the values go to whatever the controller addresses at that moment, so the layer
// the caller measured has to be that one. Without a size only the origin is written, which is what
// the envelope path needs, since there the dots have changed and not the layer's size.
void writePlacement(const Target& t, vl::Point origin, std::optional<vl::Size> size) {
  t.controller->setValueForKeyPath(vl::Value(origin), VL3Layer::Keys::originPoint);
  if (size) t.controller->setValueForKeyPath(vl::Value(*size), VL3Layer::Keys::size);
}

// The layer's spline envelope scaled so that its outline fills the rectangle
// (uniformly or not), then the extent's origin placed on the rectangle's.
void fitEnvelope(const Target& t, const std::shared_ptr<VL3Layer>& layer, const vl::Rect& rect, bool uniform) {
  // Without a provider or an outline there is nothing to measure, and the command ends with the
  // envelope and the origin untouched.
  const std::shared_ptr<VL3DataProvider2D> provider = layer->dataProvider();
  const std::shared_ptr<vl::BezierPath> outline = provider ? provider->bezierPathForSize(layer->size()) : nullptr;
  if (!outline) return;
  const std::optional<vl::Size> scale =
      VLArrangement::envelopeScale(layer->extentBoundForFittingToDoc(), outline->bounds(), rect);
  if (!scale) return;
  // A uniform fit uses the mean of both factors on both axes: 1.2 and 0.8 give 1.0 each way, so
  // the outline keeps its proportions. A stretch uses each factor on its own axis.
  const double mean = (scale->width + scale->height) / 2;
  t.document->transformAllDots(
      vl::AffineTransform::scaling(uniform ? mean : scale->width, uniform ? mean : scale->height), layer);
  // Measured again because scaling the dots has just changed the extent. The subtraction treats
  // the extent's origin as an offset from the layer's: a rectangle at (20, 30) and an extent
  // starting at (-5, -4) put the layer at (25, 34).
  const vl::Rect extent = layer->extentBoundForFittingToDoc();
  writePlacement(t, {rect.origin.x - extent.origin.x, rect.origin.y - extent.origin.y}, std::nullopt);
}

// For layers without a spline envelope. The passes only compute a placement and give the layer its
// old rectangle back, so the write below is the one real edit. The tolerance follows the view's
// scale: 0.5 at a scale of 1, and 1 at a scale of 2.
void placeByPasses(const Target& t, const std::shared_ptr<VL3Layer>& layer, const vl::Rect& rect) {
  const VLArrangement::Placement placement =
      VLArrangement::placeExtentOnRect(*layer, rect, t.view->currentScale() * 0.5);
  writePlacement(t, placement.origin, placement.size);
}

// A layer without a transform unit counts as having no spline envelope and is placed by passes.
bool hasSplineEnvelope(const VL3Layer& layer) {
  const std::shared_ptr<VL3TransformUnit2D> unit = layer.transformUnit();
  return unit && unit->isSplineTransform();
}

}  // namespace

// The group opens here and closes in the destructor, so early returns and exceptions cannot leave
// it open. The document must outlive the step, because the destructor still calls its undo
// manager.
UndoStep::UndoStep(VL3Document& document) : undo_(document.undoManager()) { undo_.beginUndoGrouping(); }

UndoStep::~UndoStep() { undo_.endUndoGrouping(); }

// Must be called while the step is alive and after something has been registered, so that the name
// belongs to this group.
void UndoStep::name(const std::string& name) { undo_.setActionName(name); }

// --- layer commands --------------------------------------------------------------------------

namespace {
// A new 3D layer's material: the preset last clicked (else the bump-mapping
// default) is read first, then the default preset, which is what it shows
// wherever that file exists.
void giveDefaultMaterial(VL3Layer& layer) {
  const std::shared_ptr<VL3StyleUnit3D> style = layer.styleUnit3D();
  if (!style || !style->materialUnit()) return;
  const vl::Value recent = vl::UserDefaults::standardUserDefaults().objectForKey(VL3MaterialRules::DefaultsKeys::RecentMaterialTemplate);
  // The stored preference counts only when it is a string with some text. A missing value, another
  // type or an empty string leads to the bump-mapping default.
  const std::string first = recent.isString() && !recent.stringValue().empty()
                                ? recent.stringValue()
                                : VelloraStringAdditions::appendingPathComponent("Bump Mapping", "default");
  layer.setValueForKeyPath(vl::Value(first), vl::keyPath(VL3Layer::Keys::styleUnit3D, VL3StyleUnit3D::Keys::materialUnit,
                                                          VL3MaterialUnit3D::Keys::materialTemplate));
  style->materialUnit()->setMaterialTemplate(std::string(kDefaultMaterialTemplate));
}

// Material, origin, title and tag are set before the layer joins the document, so the undo step
// only has to cover the adding. The title counts the new layer in: with three layers present it
// gets number 4.
void addTextLayer(const Target& t, bool is3D) {
  VL3Document& d = *t.document;
  std::shared_ptr<VL3Layer> layer = VL3Layer::defaultLayer3D(is3D, d.size());
  if (!layer) return;
  if (is3D) {
    // A preset that throws while it is read must not prevent the layer from being added, so the
    // error is logged and the command goes on.
    try {
      giveDefaultMaterial(*layer);
    } catch (const std::exception& error) {
      VLLog("The new 3D layer keeps the plain material: %s", error.what());
    }
  }
  layer->setOriginPoint(d.insertionPointForLayer(*layer, 0));
  layer->setTitle(VLArrangement::numberedLayerTitle(d.layers().size() + 1));
  layer->setTag(VL3LayerTagUserLayer);
  UndoStep step(d);
  d.addLayerWithUndo(layer);
  d.validateLayers();
  // The count is read after the adding, so this is the index of the last layer in the stack.
  t.view->setCurrentLayerIndex(d.layers().size() - 1);
}
}  // namespace

void add2DLayer(const Target& t) {
  if (t.isComplete()) addTextLayer(t, false);
}

void add3DLayer(const Target& t) {
  if (t.isComplete()) addTextLayer(t, true);
}

// Every check that can fail comes before the undo step. A false result therefore means that the
// document is unchanged and its undo history has gained no empty step.
bool addLayerWithImage(const Target& t, const std::string& path) {
  if (!t.isComplete()) return false;
  if (!VelloraStringAdditions::hasImageExtention(path)) {
    VLLog("%s is not an image file", path.c_str());
    return false;
  }
  // A file that does not read as a picture is not copied into the sandbox.
  const vl::ImagePtr readable = vl::Image::imageWithContentsOfFile(path);
  // An unreadable picture gets a zero size and is caught by the same test as an empty one. Written
  // as a negated comparison, the test also rejects a size that is not a number.
  const vl::Size size = readable && readable->isValid() ? readable->size() : vl::Size{};
  if (!(size.width > 0) || !(size.height > 0)) {
    VLLog("The image %s could not be read", path.c_str());
    return false;
  }
  // The layer names the sandbox copy, which a saved package carries and a
  // reopened document finds; the chosen file itself may lie anywhere.
  const std::optional<std::string> stored = VLWorkspaceUserFiles::storedName(path);
  if (!stored) {
    VLLog("The image %s could not be copied for the document", path.c_str());
    return false;
  }
  auto source = VL3ImageDataSource::initWithSourceImagePath(*stored);
  VL3Document& d = *t.document;
  const vl::Size page = d.size();
  // Leaves a margin of a twentieth of the page on each side: a page of 1000 by 600 gives an area
  // of 900 by 540 at (50, 30), into which the picture is fitted.
  const vl::Rect area = vl::Rect(0, 0, page.width, page.height).insetBy(page.width / 20, page.height / 20);
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(source);
  // The title comes from the path the user chose and not from the stored name: a file "Sun.png"
  // gives the title "Sun".
  layer->setTitle(VelloraStringAdditions::deletingPathExtension(VelloraStringAdditions::lastPathComponent(path)));
  layer->setBoundsWithoutBinding(VLToolBox::fitRectForSize(size, area, true));
  UndoStep step(d);
  d.insertLayerWithUndo(layer, static_cast<int64_t>(d.layers().size()));
  t.view->setSelectedLayerIndexes({d.layers().size() - 1});
  return true;
}

void addBackgroundLayer(const Target& t) {
  if (!t.isComplete()) return;
  const std::string path = VelloraStringAdditions::appendingPathComponent(
      VelloraStringAdditions::appendingPathComponent(VLWorkspace::styleTemplatePath(), "Gradients"), "018.plist");
  UndoStep step(*t.document);
  const int64_t index =
      t.document->addLayerWithStyleUnitAtPath(path, localized("Background"), VL3LayerTagBackground);
  // Tested before the cast below, which would turn -1 into a huge unsigned index.
  if (index == -1) return;
  t.view->setSelectedLayerIndexes({});
  t.view->setCurrentLayerIndex(static_cast<size_t>(index));
}

void deleteCurrentLayers(const Target& t) {
  if (!t.isComplete() || t.document->layers().empty()) return;
  const VLIndexSet selected = t.view->selectedLayerIndexes();
  if (selected.empty()) return;  // naming an empty step would rename the previous one
  UndoStep step(*t.document);
  // Highest index first, so that the remaining indexes stay valid. With 1 and 3 selected, removing
  // 3 leaves 1 in place; the other way round, the layer from 3 would already have slipped to 2.
  for (auto it = selected.rbegin(); it != selected.rend(); ++it)
    t.document->removeLayerAtIndexWithUndo(static_cast<int64_t>(*it));
  // The old indexes now point at other layers or past the end, so the selection is emptied.
  t.view->setSelectedLayerIndexes({});
  step.name(localized("Delete Layer"));
}

// Puts a copy directly above each source and selects the copies. Indexes without a layer, and
// layers that give no copy, are skipped.
void duplicateLayerAtIndexes(const Target& t, const VLIndexSet& indexes) {
  if (!t.isComplete() || indexes.empty()) return;
  VL3Document& d = *t.document;
  UndoStep step(d);
  LayerList copies;
  std::vector<std::string> groupTitles;
  // From the top down, because an insertion shifts only the layers above it. For 0 and 2, the copy
  // of 2 goes in at 3, then the copy of 0 at 1; the lower source was still at its own index when
  // its turn came.
  for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
    const std::shared_ptr<VL3Layer> source = d.layerAtIndex(static_cast<int64_t>(*it));
    std::shared_ptr<VL3Layer> copy = source ? source->copy() : nullptr;
    if (!copy) continue;
    const vl::Point o = copy->originPoint();
    copy->setOriginPoint({o.x + VLArrangement::kDuplicateOffset.x, o.y + VLArrangement::kDuplicateOffset.y});
    copy->setTitle(VLArrangement::copyTitle(copy->title(), layerTitles(d)));
    // The source is asked, since the copy is not yet in the document. The title is taken after it
    // was made unique, as the new group is recorded by these titles. Copies from different groups
    // end up in one new group.
    if (d.groupSelectionForLayer(*source)) groupTitles.push_back(copy->title());
    d.insertLayerWithUndo(copy, static_cast<int64_t>(*it) + 1);
    copies.push_back(copy);
  }
  // Looked up by object once all insertions are done, because each later insertion pushed the
  // earlier copies up. For sources 0 and 2 the copies end at 1 and 4.
  VLIndexSet selection;
  for (const auto& copy : copies)
    if (const int64_t i = d.indexOfLayer(copy.get()); i >= 0) selection.insert(static_cast<size_t>(i));
  t.view->setSelectedLayerIndexes(selection);
  if (!groupTitles.empty()) {
    std::reverse(groupTitles.begin(), groupTitles.end());  // in stack order
    d.addGroupSelection(groupTitles);
  }
}

namespace {
// Moves the layers (in the order given) one by one to the move's target with
// the document's move, then selects the move's selection; one named step.
void moveLayers(const Target& t, const std::optional<VLArrangement::StackMove>& move, const LayerList& layers,
                void (VL3Document::*moveLayer)(int64_t, int64_t), const char* name) {
  // No move means no step is opened. The layers come as pointers, and each index is looked up just
  // before its move, because the moves before it may have shifted the layer. The document's move
  // is passed in, as the two directions use different ones.
  if (!move) return;
  VL3Document& d = *t.document;
  UndoStep step(d);
  for (const auto& layer : layers) (d.*moveLayer)(d.indexOfLayer(layer.get()), static_cast<int64_t>(move->target));
  t.view->setSelectedLayerIndexes(move->selection);
  step.name(localized(name));
}

// Resolves the indexes to layers before anything moves, while the indexes still hold.
LayerList layersAt(const VL3Document& d, const VLIndexSet& indexes, bool descending) {
  LayerList layers;
  for (size_t i : indexes) layers.push_back(d.layerAtIndex(static_cast<int64_t>(i)));
  if (descending) std::reverse(layers.begin(), layers.end());
  return layers;
}
}  // namespace

// Tag 1 moves by one step, and other tags go all the way. The layers are moved from the lowest up,
// so the highest of them is the last to reach the shared target.
void bringToFront(const Target& t, int tag) {
  if (!t.isComplete()) return;
  const VLIndexSet selected = t.view->selectedLayerIndexes();
  moveLayers(t, VLArrangement::bringToFront(selected, t.document->layers().size(), tag == 1),
             layersAt(*t.document, selected, false), &VL3Document::undoMoveLevelLayerAtIndex,
             tag == 1 ? "Bring Forward" : "Bring to Front");
}

void sendToBack(const Target& t, int tag) {
  if (!t.isComplete()) return;
  const VL3Document& d = *t.document;
  const VLIndexSet selected = t.view->selectedLayerIndexes();
  const auto isHidden = [&d](size_t i) {
    const auto layer = d.layerAtIndex(static_cast<int64_t>(i));
    return layer && !layer->isVisible();
  };
  // Moved from the highest down, so that they end in their previous order.
  moveLayers(t, VLArrangement::sendToBack(selected, d.layers().size(), tag == 1, isHidden),
             layersAt(d, selected, true), &VL3Document::undoMoveLayerAtIndex,
             tag == 1 ? "Send Backward" : "Send to Back");
}

void moveToCenter(const Target& t, int tag) {
  if (!t.isComplete()) return;
  const LayerList selected = t.controller->selectedObjects();
  if (selected.empty()) return;
  // One offset is computed for the whole selection and added to each origin, so the layers keep
  // their distances from one another. Tag 0 centres horizontally, other tags vertically.
  const vl::Point offset =
      VLArrangement::centerOffset(t.view->selectedLayersBounds(), t.document->size(), tag == 0);
  vl::Array origins;
  for (const auto& layer : selected) origins.push_back(vl::Value(layer->originWithAddPoint(offset)));
  UndoStep step(*t.document);
  t.controller->setValues(origins, VL3Layer::Keys::originPoint);
}

// Fills the rectangle without keeping proportions. It applies to 2D layers only; a 3D selection
// returns before a step is opened.
void stretchToRect(const Target& t, const vl::Rect& rect) {
  if (!t.isComplete()) return;
  const std::shared_ptr<VL3Layer> layer = t.view->selectedLayer();
  if (!layer || layer->is3D()) return;
  UndoStep step(*t.document);
  if (hasSplineEnvelope(*layer))
    fitEnvelope(t, layer, rect, false);
  else
    placeByPasses(t, layer, rect);
}

// Uses the full page without a margin, unlike the fit command below.
void stretchToDoc(const Target& t) {
  if (!t.isComplete()) return;
  const vl::Size page = t.document->size();
  stretchToRect(t, {0, 0, page.width, page.height});
}

// A 3D layer takes the rectangle directly as its origin and size. A 2D layer is placed by its
// fitting extent instead, which may differ from its own rectangle, and a spline envelope is scaled
// uniformly to keep its shape.
void fitLayerToRect(const Target& t, const std::shared_ptr<VL3Layer>& layer, const vl::Rect& rect) {
  if (!t.isComplete() || !layer) return;
  UndoStep step(*t.document);
  if (layer->is3D())
    writePlacement(t, rect.origin, rect.size);
  else if (hasSplineEnvelope(*layer))
    fitEnvelope(t, layer, rect, true);
  else
    placeByPasses(t, layer, rect);
}

void fitToDoc(const Target& t) {
  if (!t.isComplete()) return;
  const std::shared_ptr<VL3Layer> layer = t.view->selectedLayer();
  if (!layer) return;
  fitLayerToRect(t, layer, VLArrangement::fitToPageRect(layer->extentBoundForFittingToDoc(), t.document->size()));
}

// Works in two passes. The first converts the fonts on copies of the texts and touches nothing in
// the document, so a selection without text layers opens no step. The second writes the texts and
// adjusts the layer sizes.
void changeFont(const Target& t, const FontConversion& convert, const TextSetter& setText) {
  if (!t.isComplete() || !convert || !setText) return;
  struct Change {
    std::shared_ptr<VL3Layer> layer;
    vl::AttributedString text;
    bool resized = false;
  };
  std::vector<Change> changes;
  for (const auto& layer : t.view->selectedLayers()) {
    const std::shared_ptr<VL3TextDataSource> source = layer->compatibleTextDataSource();
    if (!source || source->sourceType() != VL3DataSource::Text) continue;
    Change change{layer, source->text()};
    for (const vl::AttributeRun& run : source->text().runs()) {
      if (!run.attributes.font) continue;
      vl::TextAttributes attributes = run.attributes;
      attributes.font = convert(*run.attributes.font);
      // One run with a new point size is enough to mark the whole layer. Changing only the family
      // or the weight leaves the flag false, and the layer then keeps its rectangle even if the
      // outline changes.
      change.resized = change.resized || attributes.font->size != run.attributes.font->size;
      change.text.setAttributes(attributes, run.range);
    }
    changes.push_back(std::move(change));
  }
  if (changes.empty()) return;
  UndoStep step(*t.document);
  for (const Change& change : changes) {
    // Rectangle and outline are both measured before the text is replaced, as the ratio below
    // needs the old values.
    const vl::Rect before = change.layer->bounds();
    const vl::Size outline = change.layer->dataSource()->outlineBoundsSize();
    setText(change.text, change.layer);
    // A new point size keeps the text's scale on the page: the layer grows
    // or shrinks with its outline about its centre.
    const vl::Size resized = change.layer->dataSource()->outlineBoundsSize();
    // An empty outline, for example of a text of blanks, would mean dividing by zero or shrinking
    // the layer to nothing, so the layer keeps its size.
    if (!change.resized || !(outline.width > 0 && outline.height > 0 && resized.width > 0 && resized.height > 0))
      continue;
    // A layer of 200 by 50 at (0, 0) whose outline grows from 100 by 25 to 120 by 30 becomes 240
    // by 60. Its origin moves to (-20, -5), which keeps the centre at (100, 25).
    const vl::Size size{before.width() * resized.width / outline.width,
                        before.height() * resized.height / outline.height};
    t.document->setValue(vl::Value(size), VL3Layer::Keys::size, change.layer);
    t.document->setValue(vl::Value(vl::Point{before.midX() - size.width / 2, before.midY() - size.height / 2}),
                         VL3Layer::Keys::originPoint, change.layer);
  }
  step.name("");  // the empty key of the strings table
}

// --- combine and split -------------------------------------------------------------------------

void combineLayers(const Target& t, int tag) {
  if (!t.isComplete()) return;
  VL3Document& d = *t.document;
  const LayerList layers = VLArrangement::twoDimensionalLayers(t.view->selectedLayers());
  // An empty result covers both fewer than two 2D layers and an operation that leaves no outline.
  // Past the check below, the list therefore holds at least two layers, on which front() and the
  // countdown rely.
  const std::optional<vl::BezierPath> combined = VLArrangement::combinedOutline(layers, tag);
  if (!combined) return;
  const std::shared_ptr<VL3Layer>& base = layers.front();
  const vl::Rect r = combined->bounds();
  UndoStep step(d);
  // The base layer stays and takes over the joined outline, with the outline's bounds as its
  // rectangle.
  d.setDataSource(VL3DataSource::initWithBezierPathArray(VLBezierPathArray::bezierPathArrayWithPath(*combined)),
                  {base});
  d.setOneValueWithKeyPath(vl::Value(r.origin), VL3Layer::Keys::originPoint, base);
  d.setOneValueWithKeyPath(vl::Value(r.size), VL3Layer::Keys::size, base);
  // The outline was built with each layer's rotation already in it, so a remaining angle would
  // turn the result a second time.
  d.setOneValueWithKeyPath(vl::Value(0.0), VL3Layer::Keys::angle, base);
  // Emptied before the removals, which would leave the selected indexes pointing at the wrong
  // layers.
  t.view->setSelectedLayerIndexes({});
  // Stops at 1, so the base at 0 is kept and the unsigned counter never wraps.
  for (size_t i = layers.size() - 1; i >= 1; --i) {
    if (const std::shared_ptr<VL3DataProvider2D> provider = layers[i]->dataProvider2D())
      if (const std::shared_ptr<VL3DataSource>& source = layers[i]->dataSource()) source->setCacheInvalidate();
    d.removeLayerWithUndo(layers[i]);
  }
  // Removed layers below the base have shifted it down, so its index is looked up again.
  if (const int64_t index = d.indexOfLayer(base.get()); index >= 0)
    t.view->setSelectedLayerIndexes({static_cast<size_t>(index)});
}

// Collects the old indexes and the new letters in two parallel lists, one entry per layer that can
// be split. They are handed over in one call because the indexes refer to the stack before any
// replacement.
void splitIntoLetters(const Target& t) {
  if (!t.isComplete()) return;
  VL3Document& d = *t.document;
  std::vector<VLIndexSet> oldSets;
  std::vector<LayerList> newLayers;
  for (size_t index : t.view->selectedLayerIndexes()) {
    const std::shared_ptr<VL3Layer> layer = d.layerAtIndex(static_cast<int64_t>(index));
    if (!layer || !layer->canBeSplittedIntoLetters()) continue;
    LayerList letters = layer->splitIntoLetters();
    if (letters.empty()) continue;
    oldSets.push_back({index});
    // The document takes each list highest first: the first letter ends lowest.
    newLayers.emplace_back(letters.rbegin(), letters.rend());
  }
  if (oldSets.empty()) return;
  UndoStep step(d);
  d.replaceWithUndoOldLayersIndexSets(oldSets, newLayers);
  step.name(localized("Split into Letters"));
}

// --- window commands -----------------------------------------------------------------------------

void flip(const Target& t, int tag, bool state) {
  if (!t.isComplete()) return;
  const LayerList selected = t.controller->selectedObjects();
  if (selected.empty()) return;
  const bool horizontal = tag == 0;
  // Taken before the flip flag is written, so that the mirror axis is the centre of the selection
  // as the user saw it.
  const vl::Rect box = t.view->selectedLayersBounds();
  UndoStep step(*t.document);
  t.controller->setValueForKeyPath(vl::Value(state), horizontal ? VL3Layer::Keys::flipX : VL3Layer::Keys::flipY);
  // A single layer needs only its flag. Several must also change places and angles about their
  // common centre to look mirrored as a group.
  if (selected.size() < 2) return;
  const vl::Point centre{box.midX(), box.midY()};
  vl::Array origins, sizes, angles;
  // All new values are gathered before the first one is written, so no layer is reflected from a
  // state that is already half changed. The three lists share the order of the selection.
  for (const auto& layer : selected) {
    const vl::Rect reflected = layer->boundsReflectedXAxis(horizontal, centre);
    origins.push_back(vl::Value(reflected.origin));
    sizes.push_back(vl::Value(reflected.size));
    angles.push_back(vl::Value(horizontal ? layer->angleFlippedX() : layer->angleFlippedY()));
  }
  t.controller->setValues(origins, VL3Layer::Keys::originPoint);
  t.controller->setValues(sizes, VL3Layer::Keys::size);
  t.controller->setValues(angles, VL3Layer::Keys::angle);
}

void convertLayer2D3D(const Target& t) {
  if (!t.isComplete()) return;
  const VLIndexSet indexes = t.view->selectedLayerIndexes();
  if (indexes.empty()) return;
  UndoStep step(*t.document);
  // The controller lets go of the selection while the layers are being exchanged. Selecting the
  // same indexes again relies on each converted layer taking the place of its old one.
  t.controller->setSelectionIndexes(std::nullopt);
  t.document->convertLayers2D3D(indexes);
  t.view->setSelectedLayerIndexes(indexes);
  t.view->invalidateCursor();
}

void showBorders(const Target& t) {
  if (!t.isComplete()) return;
  // A setting of the view and not of the document's content, so no undo step is opened.
  t.view->setShowBorders(!t.view->isShowBorders());
  t.document->validateView();
}

void selectAll(const Target& t) {
  if (!t.isComplete()) return;
  VLIndexSet all;
  for (size_t i = 0; i < t.document->layers().size(); ++i) all.insert(i);
  t.view->setSelectedLayerIndexes(all);
}

// Records the selected layers as a group by identifier. A group can tell its members apart only
// while identifiers are unique, so shared ones are renamed first.
void addGroupSelection(const Target& t) {
  if (!t.isComplete()) return;
  VL3Document& d = *t.document;
  VL3Document::GroupSelection identifiers;
  for (const auto& layer : t.view->selectedLayers()) {
    std::string identifier = layer->identifier();
    std::vector<std::string> all;
    size_t carriers = 0;
    // Counted afresh for each selected layer, because a rename in an earlier round changes the
    // identifiers. The layer counts itself, so two carriers mean that another layer shares the
    // identifier.
    for (const auto& other : d.layers()) {
      all.push_back(other->identifier());
      if (other->identifier() == identifier) ++carriers;
    }
    if (carriers >= 2) {
      const std::string unique = VelloraStringAdditions::generateUniqueNameWithExistsNames(identifier, all);
      if (unique != identifier) {
        if (const auto first = d.layerAtIndex(d.indexOfLayerWithIdentifier(identifier))) first->setTitle(unique);
        identifier = unique;
      }
    }
    identifiers.push_back(identifier);
  }
  if (!identifiers.empty()) d.addGroupSelection(identifiers);
}

void clearGroupSelection(const Target& t) {
  if (t.isComplete()) t.document->clearGroupSelection();
}

void setLayerTag(const Target& t, int tag) {
  if (!t.isComplete()) return;
  for (const auto& layer : t.view->selectedLayers()) layer->setTag(tag);
}

void applyDocumentSize(const Target& t, vl::Size size, int32_t units, bool resampleLayers) {
  if (!t.isComplete()) return;
  VL3Document& d = *t.document;
  const vl::Size oldSize = d.size();
  {
    // The inner block closes the undo group before the notification goes out, so observers find
    // the step complete.
    UndoStep step(d);
    d.setDocumentSizeWithUndo(size, units);
    const VLArrangement::DocumentSizeOutcome outcome = VLArrangement::documentSizeOutcome(oldSize, size, resampleLayers);
    if (outcome.changed) {
      if (outcome.scale)
        d.allParametresScaleWithInfo(vl::dict({{"scale", vl::Value(*outcome.scale)},
                                               {"oldDocSize", vl::Value(vl::stringFromSize(oldSize))},
                                               {"newDocSize", vl::Value(vl::stringFromSize(size))}}),
                                     d.layers());
      // Comes after the scaling, because the extent to be centred is that of the scaled layers. By
      // now the document already has its new size.
      d.moveByPoint(VLArrangement::recentreOffset(d.totalLayersBoundsWithGap(0), d.size()), d.layers());
    }
    step.name(localized("CHANGE_DOCUMENT_SIZE"));
  }
  // Sent even when the dimensions stayed the same, as the units alone may have changed.
  vl::NotificationCenter::defaultCenter().postNotification(VLDocumentMeasurementDidChangeNotification, &d);
}

namespace {

// The source's material, focus, gradient and mask (copies) onto the target's
// 3D style, each one undoable edit; its shadow and glow read the source's
// settings in place, undone by reading their own back.
void applyStyle3D(VL3Document& document, const VL3StyleUnit3D& source, const std::shared_ptr<VL3Layer>& target) {
  const std::shared_ptr<VL3StyleUnit3D>& style = target->styleUnit3D();
  if (!style) return;
  // The copies are made anew for each target, so two targets never share a unit. The unit's own
  // name serves as the key it is stored under, and a unit of another type leaves the name empty
  // and is skipped.
  for (const std::shared_ptr<vl::Object>& unit : source.copyEssentialUnits()) {
    std::string name;
    if (auto material = std::dynamic_pointer_cast<VL3MaterialUnit3D>(unit)) name = material->name();
    else if (auto focus = std::dynamic_pointer_cast<VL3FocusUnit3D>(unit)) name = focus->name();
    else if (auto gradient = std::dynamic_pointer_cast<VL3GradientUnit3D>(unit)) name = gradient->name();
    else if (auto mask = std::dynamic_pointer_cast<VL3MaskUnit>(unit)) name = mask->name();
    if (!name.empty()) document.setOneValueWithKeyPath(vl::Value(unit), name, style);
  }
  const double build = VLEnvironment::buildVersion();
  // The old settings are read before the new ones overwrite them, since the undo action needs
  // them. The action holds the unit itself, which keeps it alive as long as the undo entry exists.
  auto reread = [&document, build](const auto& unit, const vl::Value& settings) {
    if (!unit || !settings.isDictionary()) return;
    const vl::Value old = unit->serialize();
    document.undoManager().registerUndo(&document, [unit, old, build] {
      unit->deserialize(old, build);
      unit->setCacheInvalidate();
    });
    unit->deserialize(settings, build);
    unit->setCacheInvalidate();
  };
  // A shadow or glow the source lacks leaves the target's own one as it is.
  if (source.shadowUnit()) reread(style->shadowUnit(), source.shadowUnit()->serialize());
  if (source.glowUnit()) reread(style->glowUnit(), source.glowUnit()->serialize());
  style->setCacheInvalidate();
}

}  // namespace

void applyStyle(const Target& t, const vl::Data& layerData) {
  if (!t.isComplete() || layerData.empty()) return;
  std::string error;
  const vl::Value list = vl::PropertyList::read(layerData, nullptr, &error);
  // Needs an array whose first element is a dictionary, and only that first layer gives its style.
  // Data that reads but has another form is ignored without a message.
  if (!list.isArray() || list.count() == 0 || !list.at(0).isDictionary()) {
    if (!error.empty()) VLLog("The layer data to take the style from does not read: %s", error.c_str());
    return;
  }
  // A temporary layer that never joins the document; it serves only to restore the styles from the
  // data.
  auto source = std::make_shared<VL3Layer>();
  if (!source->deserialize(list.at(0), VLEnvironment::buildVersion())) {
    VLLog("The layer to take the style from does not restore");
    return;
  }
  const std::shared_ptr<VL3StyleUnit2D>& sourceStyle = source->styleUnit2D();
  const std::shared_ptr<VL3StyleUnit3D>& sourceStyle3D = source->styleUnit3D();
  // Stays null for a 3D source, which makes the loop below pass over 2D layers.
  const vl::Value styleDictionary = sourceStyle && !source->is3D() ? sourceStyle->serialize() : vl::Value();
  UndoStep step(*t.document);
  // Undone last: the canvas remakes the drawing layers of the styles put back.
  t.document->undoManager().registerUndo(t.document, [document = t.document] { document->validateLayers(); });
  for (const auto& layer : t.view->selectedLayers()) {
    if (layer->is3D()) {
      // A 3D style goes only onto 3D layers.
      if (source->is3D() && sourceStyle3D) applyStyle3D(*t.document, *sourceStyle3D, layer);
      continue;
    }
    if (styleDictionary.isNull()) continue;
    // Built from the dictionary for each layer, so that later edits to one layer's style do not
    // show on the others.
    std::shared_ptr<VL3StyleUnit2D> style = VL3StyleUnit2D::initWithDictionary(styleDictionary);
    if (!style) continue;
    t.document->setOneValueWithKeyPath(vl::Value(style),
                                       VL3Layer::Keys::styleUnit2D, layer);
  }
  t.document->validateLayers();
}

// --- saving styles ----------------------------------------------------------------------------------

bool saveTemplate3D(const Target& t, const std::string& path) {
  if (!t.isComplete() || path.empty()) return false;
  std::shared_ptr<VL3Layer> layer = t.view->selectedLayer();
  // Without a selection the lowest layer is taken.
  if (!layer) layer = t.document->layerAtIndex(0);
  if (!layer) return false;
  const vl::Value dictionary = layer->serializeWithBundleVersion(VLEnvironment::buildVersion());
  std::string error;
  std::optional<vl::Data> data = vl::PropertyList::write(dictionary, vl::PropertyList::Format::Binary, &error);
  if (!data) {
    VLLog("%s", error.c_str());
    return false;
  }
  const std::shared_ptr<vl::Image> preview = layer->previewImage();
  // A missing preview gives a zero size, hence no bitmap and empty PNG data, and the command ends
  // before anything is written to disk.
  const vl::Size size = preview ? preview->size() : vl::Size{};
  // Rounded up so that no partial pixel is cut off: 120.4 by 80 becomes 121 by 80.
  const std::shared_ptr<vl::BitmapImageRep> bitmap =
      size.width >= 1 && size.height >= 1
          ? preview->renderedBitmap(static_cast<int>(std::ceil(size.width)), static_cast<int>(std::ceil(size.height)))
          : nullptr;
  vl::Data png = bitmap ? bitmap->PNGRepresentation() : vl::Data();
  if (png.empty()) {
    VLLog("The layer \"%s\" has no preview; no style template written", layer->title().c_str());
    return false;
  }
  // The package holds the serialized layer as "layer" and the picture as "Quicklook/Preview.png".
  auto quicklook = vl::FileWrapper::makeDirectory();
  quicklook->setPreferredFilename("Quicklook");
  quicklook->addRegularFile(std::move(png), "Preview.png");
  auto package = vl::FileWrapper::makeDirectory();
  package->addRegularFile(std::move(*data), "layer");
  package->addFileWrapper(quicklook);
  // Any extension in the given path is replaced: "Gold.txt" is written as "Gold.vlstyle".
  const std::string target =
      VelloraStringAdditions::deletingPathExtension(path) + ".vlstyle";
  if (!package->writeToPath(target, false)) {
    VLLog("Can't write the style template %s", target.c_str());
    return false;
  }
  // Sent only after a successful write, so that listeners find the new template when they look.
  vl::NotificationCenter::defaultCenter().postNotification(VLTemplatesContentDidChangedNotification);
  return true;
}

// --- dispatch --------------------------------------------------------------------------------------

namespace {
using Command = std::function<void(const Target&, int tag)>;

// The single table behind both perform and actions, built on first use. A new command becomes
// available to both with one entry here. Handlers that take no tag ignore it.
const std::map<std::string, Command>& commandMap() {
  static const std::map<std::string, Command> commands = {
      {A::add2DLayer, [](const Target& t, int) { add2DLayer(t); }},
      {A::add3DLayer, [](const Target& t, int) { add3DLayer(t); }},
      {A::addBackgroundLayer, [](const Target& t, int) { addBackgroundLayer(t); }},
      {A::deleteLayers, [](const Target& t, int) { deleteCurrentLayers(t); }},
      {A::deleteBackward, [](const Target& t, int) { deleteCurrentLayers(t); }},
      {A::removeLayerFromMenu, [](const Target& t, int) { deleteCurrentLayers(t); }},
      {A::duplicate, [](const Target& t, int) { duplicateLayerAtIndexes(t, t.view->selectedLayerIndexes()); }},
      {A::duplicateLayerFromPopUpMenu,
       [](const Target& t, int) { duplicateLayerAtIndexes(t, t.view->selectedLayerIndexes()); }},
      {A::bringToFront, [](const Target& t, int tag) { bringToFront(t, tag); }},
      {A::sendToBack, [](const Target& t, int tag) { sendToBack(t, tag); }},
      {A::moveToCenter, [](const Target& t, int tag) { moveToCenter(t, tag); }},
      {A::stretchToDoc, [](const Target& t, int) { stretchToDoc(t); }},
      {A::fitToDoc, [](const Target& t, int) { fitToDoc(t); }},
      {A::combineLayersAction, [](const Target& t, int tag) { combineLayers(t, tag); }},
      {A::splitIntoLetters, [](const Target& t, int) { splitIntoLetters(t); }},
      {A::flipButton,
       [](const Target& t, int tag) {
         // The first selected layer decides: its flag is inverted, and that one state goes to the
         // whole selection. Without a selected layer nothing happens.
         const std::shared_ptr<VL3Layer> first = t.view->selectedLayer();
         if (first) flip(t, tag, tag == 0 ? !first->isFlipX() : !first->isFlipY());
       }},
      {A::convertLayer2D3D, [](const Target& t, int) { convertLayer2D3D(t); }},
      {A::showBorders, [](const Target& t, int) { showBorders(t); }},
      {A::selectAll, [](const Target& t, int) { selectAll(t); }},
      {A::addGroupSelection, [](const Target& t, int) { addGroupSelection(t); }},
      {A::clearGroupSelection, [](const Target& t, int) { clearGroupSelection(t); }},
      {A::setLayerTag, [](const Target& t, int tag) { setLayerTag(t, tag); }},
      {A::selectNextLayer, [](const Target& t, int) { t.view->selectNextLayer(); }},
      {A::selectPreviousLayer, [](const Target& t, int) { t.view->selectPreviousLayer(); }},
  };
  return commands;
}
}  // namespace

// True means that the action is known here, not that it changed anything; with an incomplete
// target it is still true. The check matters for handlers that use the view directly, such as
// selecting the next layer, as they do not test the target themselves.
bool perform(const Target& t, const std::string& action, int tag) {
  const auto it = commandMap().find(action);
  if (it == commandMap().end()) return false;
  if (t.isComplete()) it->second(t, tag);
  return true;
}

// Taken from the table's keys, so the list always matches what perform accepts. The order is that
// of the sorted map, by name.
const std::vector<std::string>& actions() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (const auto& [name, command] : commandMap()) list.push_back(name);
    return list;
  }();
  return names;
}

}  // namespace VLArrangementCommands
