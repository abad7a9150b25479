#pragma once
// The rules behind the document window's layer commands, free of widgets:
// copy titles, stack moves, centring, fitting and stretching on a layer's
// fitting extent, the outcome of the document size and shape editor sheets,
// the outlines a boolean combine joins, and the menu validation table.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core3/VLCanvasInterfaces.h"
#include "Platform/Foundation/Geometry.h"
#include "Platform/Graphics/BezierPath.h"

class VL3Layer;

namespace VLArrangement {

using LayerList = std::vector<std::shared_ptr<VL3Layer>>;

// --- duplicate ---------------------------------------------------------------------
// A copy sits 10 points right of and 10 points below its source.
inline constexpr vl::Point kDuplicateOffset{10, -10};
// The copy's title: its own (the localized "Layer" when it has none) made
// unique against the titles given with the localized word "copy".
std::string copyTitle(const std::string& title, const std::vector<std::string>& existingTitles);
// The title of a new layer: the localized "Layer", a blank and the number.
std::string numberedLayerTitle(size_t number);

// --- stack moves ---------------------------------------------------------------------
struct StackMove {
  size_t target = 0;     // the index each moved layer goes to
  VLIndexSet selection;  // the selection afterwards
};
// Bring to Front (oneStep false) or Bring Forward (oneStep true) of the
// selected indexes of a stack of `count` layers; none without selection.
std::optional<StackMove> bringToFront(const VLIndexSet& selected, size_t count, bool oneStep);
// Send to Back or Send Backward; a hidden layer at the target sends one lower.
std::optional<StackMove> sendToBack(const VLIndexSet& selected, size_t count, bool oneStep,
                                    const std::function<bool(size_t)>& isHidden);

// --- centring and fitting --------------------------------------------------------------
// Moves the selection's rectangle to the page's middle on one axis.
vl::Point centerOffset(const vl::Rect& selection, vl::Size page, bool horizontally);
// The rectangle the fitting extent takes for Fit to Page: the largest of its
// proportions centred on the page, inset by 2.5 percent of its size on each side.
vl::Rect fitToPageRect(const vl::Rect& extent, vl::Size page);

struct Placement {
  vl::Point origin;
  vl::Size size;
};
// The origin and size under which the layer's fitting extent lands on the
// rectangle (extent measured again after each pass, at most 10 passes,
// stopping when the extent moves by no more than `tolerance`). The layer is
// left with the rectangle it had.
Placement placeExtentOnRect(VL3Layer& layer, const vl::Rect& rect, double tolerance);
// For a spline envelope: the inner rectangle the outline fills inside the
// rectangle and the scale factors of the handles (x, y) that make it so.
// None when the outline has no width or height.
std::optional<vl::Size> envelopeScale(const vl::Rect& extent, const vl::Rect& outline, const vl::Rect& rect);

// --- sheet outcomes ----------------------------------------------------------------------
// The rectangle with the area and centre of `bounds` and the proportions of
// `outline` (the shape editor's result); `bounds` for an outline without height.
vl::Rect rectWithAreaAndProportionsOf(const vl::Rect& bounds, const vl::Rect& outline);

struct DocumentSizeOutcome {
  bool changed = false;       // more than half a point in either dimension
  std::optional<double> scale;  // with resampling: the layers' scale
};
DocumentSizeOutcome documentSizeOutcome(vl::Size oldSize, vl::Size newSize, bool resampleLayers);
// The move that centres the layers' extent on the page.
vl::Point recentreOffset(const vl::Rect& layersExtent, vl::Size page);

// --- combine -----------------------------------------------------------------------------
// Boolean operations by sender tag.
enum CombineOperation : int { CombineUnion = 0, CombineExclusiveOr = 1, CombineIntersection = 2, CombineDifference = 3 };
// The layer's outline on the page: its warped outlines for its size joined
// into one path, turned about its centre and moved by its origin; with a
// base layer, mirrored inside its rectangle on each axis whose flip differs
// from the base's. Empty without outlines.
vl::BezierPath combineOutline(const VL3Layer& layer, const VL3Layer* base);
// The 2D layers folded by the operation in the given order (the first is the
// base); none with fewer than two 2D layers or an empty result.
std::optional<vl::BezierPath> combinedOutline(const LayerList& layers, int operation);
// The 2D layers of the list, in its order.
LayerList twoDimensionalLayers(const LayerList& layers);

// --- menu validation -----------------------------------------------------------------------
// Action names of the window's menu items.
struct Actions {
  static constexpr const char* add2DLayer = "add2DLayer:";
  static constexpr const char* add3DLayer = "add3DLayer:";
  static constexpr const char* addBackgroundLayer = "addBackgroundLayer:";
  static constexpr const char* deleteLayers = "delete:";
  static constexpr const char* deleteBackward = "deleteBackward:";
  static constexpr const char* removeLayerFromMenu = "removeLayerFromMenu:";
  static constexpr const char* duplicate = "duplicate:";
  static constexpr const char* duplicateLayerFromPopUpMenu = "duplicateLayerFromPopUpMenu:";
  static constexpr const char* bringToFront = "bringToFront:";
  static constexpr const char* sendToBack = "sendToBack:";
  static constexpr const char* moveToCenter = "moveToCenter:";
  static constexpr const char* stretchToDoc = "stretchToDoc:";
  static constexpr const char* fitToDoc = "fitToDoc:";
  static constexpr const char* editSelectedLayer = "editSelectedLayer:";
  static constexpr const char* selectNextLayer = "selectNextLayer:";
  static constexpr const char* selectPreviousLayer = "selectPreviousLayer:";
  static constexpr const char* selectAll = "selectAll:";
  static constexpr const char* copy = "copy:";
  static constexpr const char* paste = "paste:";
  static constexpr const char* copyStyle = "copyStyle:";
  static constexpr const char* applyStyle = "applyStyle:";
  static constexpr const char* combineLayersAction = "combineLayersAction:";
  static constexpr const char* splitIntoLetters = "splitIntoLetters:";
  static constexpr const char* convertLayer2D3D = "convertLayer2D3D:";
  static constexpr const char* flipButton = "flipButton:";
  static constexpr const char* showBorders = "showBorders:";
  static constexpr const char* switchContentPanel = "switchContentPanel:";
  static constexpr const char* toggleInspectorPanel = "toggleInspectorPanel:";
  static constexpr const char* toggleInspectorHUDPanel = "toggleInspectorHUDPanel:";
  static constexpr const char* toggleContentPanel = "toggleContentPanel:";
  static constexpr const char* inspectorComboViewIndexMenuItem = "inspectorComboViewIndexMenuItem:";
  static constexpr const char* addGroupSelection = "addGroupSelection:";
  static constexpr const char* clearGroupSelection = "clearGroupSelection:";
  static constexpr const char* setLayerTag = "setLayerTag:";
  static constexpr const char* documentSetup = "documentSetup:";
  static constexpr const char* documentSizeButton = "documentSizeButton:";
  static constexpr const char* editIcons = "editIcons:";
  static constexpr const char* editText = "editText:";
  static constexpr const char* addTextObjectButton = "addTextObjectButton:";
  static constexpr const char* saveTemplate3D = "saveTemplate3D:";
  static constexpr const char* addLayerWithImage = "addLayerWithImage:";
  static constexpr const char* zoomIn = "zoomIn:";
  static constexpr const char* zoomOut = "zoomOut:";
  static constexpr const char* zoomToFit = "zoomToFit:";
  static constexpr const char* actualSize = "actualSize:";
  static constexpr const char* toggleWideViewMode = "toggleWideViewMode:";
  static constexpr const char* toggleWireframeMode = "toggleWireframeMode:";
  static constexpr const char* saveStyle = "saveStyle:";
  static constexpr const char* saveSampleEffect = "saveSampleEffect:";
  static constexpr const char* alignText = "alignText:";
  static constexpr const char* shareServiceButton = "shareServiceButton:";
};

// What the validation of one item looks at.
struct ValidationContext {
  LayerList selected;  // the canvas's selection, bottom first
  bool showBorders = false;
  bool contentPanelVisible = false;
  int contentPanelTab = -1;
  bool inspectorVisible = false;
  bool inspectorFloating = false;
  // The clipboard's layer type: offered, and the "layer is3D" of its first
  // layer when its data reads as an array whose first element is a dictionary.
  bool pasteboardHasLayer = false;
  std::optional<bool> pasteboardFirstLayerIs3D;
  bool documentHasGroupSelections = false;
  // The inspector section titles for the first selected layer (empty when
  // it has none) and the index of the open 2D section.
  std::vector<std::string> sectionTitles;
  int visibleSectionIndex = -1;
};

struct MenuState {
  bool enabled = true;
  std::optional<std::string> title;  // none: the title stays
  std::optional<bool> checked;       // none: the state stays
};

MenuState validateAction(const std::string& action, int tag, const ValidationContext& context);

}  // namespace VLArrangement
