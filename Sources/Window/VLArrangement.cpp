/*
 * Works out what the arranging commands should do: new stack positions, offsets, fitted
 * rectangles, combined outlines and the state of menu items. The functions share no state and hand
 * back values for the caller to apply. Only placeExtentOnRect() touches a layer, and it puts the
 * old bounds back before returning. Combining runs from combinedOutline() through
 * twoDimensionalLayers() to combineOutline(), and validateAction() uses the same layer filter, so
 * the menu item and the command count layers alike.
 */
#include "Window/VLArrangement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "Core3/VL3DataProvider2D.h"
#include "Core3/VL3Layer.h"
#include "Geometry/PathClipper.h"
#include "Geometry/VLBezierPathArray.h"
#include "Geometry/VLToolBox.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Graphics/AffineTransform.h"
#include "VelloraStringAdditions.h"

namespace VLArrangement {

namespace {

// Upper limit for placeExtentOnRect(), whose extents need not settle.
constexpr int kMaxFittingPasses = 10;
// Share of the fitted size left free on each side, so the content takes 95% of it.
constexpr double kFitToPageInset = 0.025;

std::string localized(const char* key) { return vl::Bundle::mainBundle().localizedString(key); }

// Origin and size are compared number by number; a difference equal to the tolerance still passes.
bool withinTolerance(const vl::Rect& a, const vl::Rect& b, double tolerance) {
  return std::abs(a.origin.x - b.origin.x) <= tolerance && std::abs(a.origin.y - b.origin.y) <= tolerance &&
         std::abs(a.size.width - b.size.width) <= tolerance && std::abs(a.size.height - b.size.height) <= tolerance;
}

}  // namespace

std::string copyTitle(const std::string& title, const std::vector<std::string>& existingTitles) {
  return VelloraStringAdditions::generateUniqueNameForCopyWithExistsNames(title.empty() ? localized("Layer") : title, existingTitles,
                                                  localized("copy"));
}

std::string numberedLayerTitle(size_t number) { return localized("Layer") + " " + std::to_string(number); }

// Selected indices must be below count; this also keeps the unsigned arithmetic below from
// wrapping. With 6 layers and {1, 3} selected, one step gives target 4 and selection {3, 4}; all
// the way gives target 5 and {4, 5}. Layers that were apart end up next to each other.
std::optional<StackMove> bringToFront(const VLIndexSet& selected, size_t count, bool oneStep) {
  if (selected.empty() || count == 0) return std::nullopt;
  const size_t n = selected.size();
  StackMove move;
  // The outer limit matters when the highest selected layer is already on top: of 4 layers with
  // {3} selected, 4 is brought back to 3.
  move.target = std::min(oneStep ? *selected.rbegin() + 1 : count - 1, count - 1);
  // The moved layers end just below the target in their previous order.
  const size_t top = oneStep ? move.target : count - 1;
  for (size_t i = 0; i < n; ++i) move.selection.insert(top + 1 - n + i);
  return move;
}

// With {2, 4} selected, going all the way gives target 0 and selection {0, 1}. An empty isHidden
// treats no layer as hidden.
std::optional<StackMove> sendToBack(const VLIndexSet& selected, size_t count, bool oneStep,
                                    const std::function<bool(size_t)>& isHidden) {
  if (selected.empty() || count == 0) return std::nullopt;
  StackMove move;
  const size_t lowest = *selected.begin();
  move.target = oneStep && lowest > 0 ? lowest - 1 : 0;
  // Steps past one hidden layer, so the move shows: from 3 with layer 2 hidden, the target is 1. A
  // second hidden layer isn't skipped, and target 0 stays. The count test keeps isHidden from
  // being asked about an index outside the stack.
  if (isHidden && move.target < count && isHidden(move.target) && move.target > 0) --move.target;
  if (oneStep) {
    move.selection.insert(move.target);
  } else {
    for (size_t i = 0; i < selected.size(); ++i) move.selection.insert(i);
  }
  return move;
}

// The result is a distance to add to the present position, with the other axis left at 0. A
// selection at x 100, 200 wide, on a page 800 wide moves by (800 - 200) / 2 - 100 = 200.
vl::Point centerOffset(const vl::Rect& selection, vl::Size page, bool horizontally) {
  if (horizontally) return {(page.width - selection.size.width) / 2 - selection.origin.x, 0};
  return {0, (page.height - selection.size.height) / 2 - selection.origin.y};
}

vl::Rect fitToPageRect(const vl::Rect& extent, vl::Size page) {
  // Written as a negated test so that NaN is caught along with zero and negative sizes; the whole
  // page is the answer then.
  if (!(extent.size.width > 0) || !(extent.size.height > 0)) return {0, 0, page.width, page.height};
  // The smaller factor keeps both sides on the page. An extent of 200 by 100 on a 400 by 400 page
  // gives k = 2 and, centred, (0, 100, 400, 200).
  const double k = std::min(page.width / extent.size.width, page.height / extent.size.height);
  const double w = k * extent.size.width, h = k * extent.size.height;
  const vl::Rect centred((page.width - w) / 2, (page.height - h) / 2, w, h);
  // Insets in proportion to each side keep the proportion: 10 and 5 turn 400 by 200 into 380 by
  // 190.
  return centred.insetBy(w * kFitToPageInset, h * kFitToPageInset);
}

// Finds the bounds at which the layer's extent, which may reach beyond its bounds, fills the
// rectangle. The overhang can change with the size, so the layer is really resized and measured
// again until the extent settles.
Placement placeExtentOnRect(VL3Layer& layer, const vl::Rect& rect, double tolerance) {
  const vl::Rect before = layer.bounds();
  Placement placement{before.origin, before.size};
  // Starts as an empty rectangle, so the first pass normally can't end the loop and a second one
  // confirms the result.
  vl::Rect previous;
  vl::Rect extent = layer.extentBoundForFittingToDoc();
  for (int pass = 0; pass < kMaxFittingPasses; ++pass) {
    const vl::Size size = layer.size();
    // Takes the extent's origin as an offset from the layer's own. A 100 by 50 layer with extent
    // (-5, -5, 110, 60), aimed at (0, 0, 220, 120), gets origin (5, 5) and size 210 by 110.
    placement.origin = {rect.origin.x - extent.origin.x, rect.origin.y - extent.origin.y};
    placement.size = {rect.size.width - (extent.size.width - size.width),
                      rect.size.height - (extent.size.height - size.height)};
    layer.setBoundsWithoutBinding({placement.origin, placement.size});
    placement.size = layer.size();  // as the layer took it (at least 0.1)
    extent = layer.extentBoundForFittingToDoc();
    // Stops when two passes in a row measure the same extent, not when the extent equals the
    // rectangle; a layer held at its smallest size may never reach that.
    if (withinTolerance(extent, previous, tolerance)) break;
    previous = extent;
  }
  // The passes were only trials; the caller decides whether to apply the placement.
  layer.setBoundsWithoutBinding(before);
  return placement;
}

// Scales the outline alone while the margin around it keeps its width. Extent 120 by 70 and
// outline 100 by 50 leave 10 on each side, so a 220 by 120 rectangle has 200 by 100 for the
// outline: scale 2 both ways.
std::optional<vl::Size> envelopeScale(const vl::Rect& extent, const vl::Rect& outline, const vl::Rect& rect) {
  if (!(outline.size.width > 0) || !(outline.size.height > 0)) return std::nullopt;
  const vl::Rect inner = rect.insetBy((extent.size.width - outline.size.width) / 2,
                                      (extent.size.height - outline.size.height) / 2);
  return vl::Size{inner.size.width / outline.size.width, inner.size.height / outline.size.height};
}

vl::Rect rectWithAreaAndProportionsOf(const vl::Rect& bounds, const vl::Rect& outline) {
  if (!(outline.size.width > 0) || !(outline.size.height > 0)) return bounds;
  // The proportion is passed as width over height, 2 for an outline of 200 by 100.
  return VLToolBox::rectWithEqualAreasTo(bounds, outline.size.width / outline.size.height);
}

DocumentSizeOutcome documentSizeOutcome(vl::Size oldSize, vl::Size newSize, bool resampleLayers) {
  DocumentSizeOutcome outcome;
  // Differences of up to half a unit count as the same size.
  outcome.changed =
      std::abs(oldSize.width - newSize.width) > 0.5 || std::abs(oldSize.height - newSize.height) > 0.5;
  // Otherwise the scale keeps its default. From 400 by 300 to 800 by 450 the factors are 2 and
  // 1.5, and 1.5 keeps the old page's content within the new one.
  if (outcome.changed && resampleLayers && oldSize.width > 0 && oldSize.height > 0)
    outcome.scale = std::min(newSize.width / oldSize.width, newSize.height / oldSize.height);
  return outcome;
}

vl::Point recentreOffset(const vl::Rect& extent, vl::Size page) {
  return {page.width / 2 - extent.midX(), page.height / 2 - extent.midY()};
}

// Gives the layer's outline in document coordinates, or an empty path when it has none. The base
// is null for the first layer, whose own mirroring is then left out; other layers are mirrored
// relative to it.
vl::BezierPath combineOutline(const VL3Layer& layer, const VL3Layer* base) {
  const std::shared_ptr<VL3DataProvider2D> provider = layer.dataProvider2D();
  if (!provider) return {};
  const vl::Size size = layer.size();
  const std::shared_ptr<VLBezierPathArray> outlines = provider->instantBezierPathArrayForSize(size);
  const std::shared_ptr<vl::BezierPath> joined = outlines ? outlines->unionPath() : nullptr;
  if (!joined || joined->isEmpty()) return {};
  // Stretching changes the path in place, so it works on a copy and leaves the provider's path as
  // it was.
  vl::BezierPath path = *joined;
  VLToolBox::stretchPath(&path, size);
  // Transforms added from the last step to the first: turn about the
  // centre, mirror inside the rectangle, then move by the origin.
  vl::AffineTransform t;
  t.translate(layer.originPoint().x, layer.originPoint().y);
  t.translate(size.width / 2, size.height / 2);
  // Two layers mirrored the same way give 1; only a difference gives -1.
  if (base) t.scale(layer.isFlipX() != base->isFlipX() ? -1 : 1, layer.isFlipY() != base->isFlipY() ? -1 : 1);
  if (layer.angle() != 0) t.rotateByDegrees(-layer.angle());
  t.translate(-size.width / 2, -size.height / 2);
  return path.transformed(t);
}

// Order is kept, because the first layer left becomes the base in combinedOutline().
LayerList twoDimensionalLayers(const LayerList& layers) {
  LayerList result;
  for (const auto& layer : layers)
    if (layer && !layer->is3D()) result.push_back(layer);
  return result;
}

std::optional<vl::BezierPath> combinedOutline(const LayerList& layers, int operation) {
  const LayerList flat = twoDimensionalLayers(layers);
  if (flat.size() < 2) return std::nullopt;
  // Folds the outlines from first to last, so for a difference A, B, C gives (A - B) - C and the
  // order of the layers matters.
  vl::BezierPath result = combineOutline(*flat.front(), nullptr);
  for (size_t i = 1; i < flat.size(); ++i) {
    const vl::BezierPath next = combineOutline(*flat[i], flat.front().get());
    switch (operation) {
      case CombineUnion: result = PathClipper::pathFromUnionWithPath(result, next); break;
      case CombineExclusiveOr: result = PathClipper::pathFromExclusiveOrWithPath(result, next); break;
      case CombineIntersection: result = PathClipper::pathFromIntersectionWithPath(result, next); break;
      case CombineDifference: result = PathClipper::pathFromDifferenceWithPath(result, next); break;
      default: break;
    }
  }
  // An empty result, such as the intersection of layers that don't touch, is reported like too few
  // layers: nothing to insert.
  if (result.isEmpty()) return std::nullopt;
  return result;
}

// Actions not listed here keep the default MenuState. The first selected layer decides titles and
// 2D or 3D questions, while the locked tests look at the whole selection and expect no null
// entries in it.
MenuState validateAction(const std::string& action, int tag, const ValidationContext& c) {
  MenuState state;
  const std::shared_ptr<VL3Layer> first = c.selected.empty() ? nullptr : c.selected.front();
  const bool hasSelection = first != nullptr;
  auto is = [&action](const char* name) { return action == name; };

  if (is(Actions::deleteLayers) || is(Actions::removeLayerFromMenu) || is(Actions::duplicateLayerFromPopUpMenu) ||
      is(Actions::selectNextLayer) || is(Actions::selectPreviousLayer) || is(Actions::editSelectedLayer) ||
      is(Actions::duplicate) || is(Actions::sendToBack) || is(Actions::bringToFront) || is(Actions::copyStyle) ||
      is(Actions::setLayerTag)) {
    state.enabled = hasSelection;
  } else if (is(Actions::showBorders)) {
    state.title = localized(c.showBorders ? "Hide Object Handles" : "Show Object Handles");
  } else if (is(Actions::convertLayer2D3D)) {
    // A 3D layer can always go back to 2D; a 2D layer is ruled out only when its provider is an
    // image. One without a provider passes.
    const bool convertible =
        hasSelection && (first->is3D() || !(first->dataProvider2D() && first->dataProvider2D()->isImageProvider()));
    state.enabled = convertible;
    if (hasSelection) state.title = localized(first->is3D() ? "Convert 2D" : "Convert 3D");
  } else if (is(Actions::combineLayersAction)) {
    state.enabled = twoDimensionalLayers(c.selected).size() > 1;
  } else if (is(Actions::switchContentPanel)) {
    state.checked = c.contentPanelVisible && c.contentPanelTab == tag;
  } else if (is(Actions::toggleInspectorPanel)) {
    state.title = localized(c.inspectorVisible ? "Hide" : "Show");
  } else if (is(Actions::toggleInspectorHUDPanel)) {
    state.title = localized(c.inspectorFloating ? "Dock" : "Float Panel");
  } else if (is(Actions::toggleContentPanel)) {
    state.title = localized(c.contentPanelVisible ? "Hide" : "Show");
  } else if (is(Actions::splitIntoLetters)) {
    state.enabled = hasSelection && first->canBeSplittedIntoLetters();
  } else if (is(Actions::moveToCenter) || is(Actions::fitToDoc)) {
    // One unlocked layer is enough, and an empty selection gives false.
    state.enabled = std::any_of(c.selected.begin(), c.selected.end(), [](const auto& l) { return !l->isLocked(); });
  } else if (is(Actions::stretchToDoc)) {
    state.enabled = std::any_of(c.selected.begin(), c.selected.end(),
                                [](const auto& l) { return !l->isLocked() && !l->is3D(); });
  } else if (is(Actions::inspectorComboViewIndexMenuItem)) {
    static const char* const standIns[] = {"TEXT", "FILL", "STROKE", "EFFECTS", "MASK", "MISC"};
    const bool hasSections = hasSelection && !c.sectionTitles.empty();
    // A negative tag becomes the largest index, fails both range tests and reaches the last
    // branch.
    const size_t index = tag < 0 ? SIZE_MAX : static_cast<size_t>(tag);
    if (hasSections && index < c.sectionTitles.size()) {
      state.enabled = true;
      state.title = c.sectionTitles[index];
      state.checked = tag == c.visibleSectionIndex;
    } else if (!hasSections && index < std::size(standIns)) {
      state.enabled = false;
      state.title = localized(standIns[index]);
    } else {
      state.enabled = false;
      state.title = localized(hasSelection && first->is3D() ? "Fill" : "Text");
    }
  } else if (is(Actions::applyStyle)) {
    // When the kind of the pasteboard's layer is unknown, any selected layer will do; when known,
    // both must be 3D or both 2D.
    state.enabled = hasSelection && c.pasteboardHasLayer &&
                    (!c.pasteboardFirstLayerIs3D || *c.pasteboardFirstLayerIs3D == first->is3D());
  } else if (is(Actions::addGroupSelection)) {
    state.enabled = c.selected.size() > 1;
  } else if (is(Actions::clearGroupSelection)) {
    state.enabled = c.documentHasGroupSelections;
  }
  return state;
}

}  // namespace VLArrangement
