// The document window's Touch Bar, as a model: the add-layer, zoom and
// layers pop-overs and, at the right, the current layer's inspector sections
// or the export group.
#include <QString>
#include <algorithm>
#include <cmath>

#include "Canvas/VLView.h"
#include "Controls/VLComboView.h"
#include "Core3/VL3Layer.h"
#include "Platform/Foundation/Bundle.h"
#include "Window/VLArrangement.h"
#include "Window/VLInspectorSections.h"
#include "Window/VLWindowController.h"

namespace {

constexpr const char* kPrefix = "com.quenmark.Vellora3.";
using Item = vl::TouchBarItem;

// Item identifiers are compared as whole strings, so the bar's list, the pop-overs' lists and the
// factory must all build them through this function from the same short name.
std::string id(const char* name) { return std::string(kPrefix) + name; }
std::string localized(const char* key) { return vl::Bundle::mainBundle().localizedString(key); }

// Shared by the add-layer pop-over and the export group. The identifier is passed in complete,
// with its prefix, while the title is a key that is localized here.
Item button(const std::string& identifier, const char* titleKey, const std::string& action) {
  Item item;
  item.identifier = identifier;
  item.kind = Item::Kind::Button;
  item.title = localized(titleKey);
  item.action = action;
  return item;
}

// The segment label of an inspector section; none for the settings sections.
std::string segmentLabel(const QString& section) {
  namespace S = VLInspectorSections;
  struct Label {
    const char* section;
    const char* key;
  };
  // Several sections share a label on purpose: the 2D and 3D variants of Effects and Mask read the
  // same, and Misc is shown as Geometry.
  static const Label labels[] = {{S::Text, "Text"},       {S::Fill, "Fill"},         {S::Materials, "Materials"},
                                 {S::Stroke, "Stroke"},   {S::Effects, "Effects"},   {S::Effects3D, "Effects"},
                                 {S::Mask, "Mask"},       {S::Mask3D, "Mask"},       {S::Geometry, "Geometry"},
                                 {S::Misc, "Geometry"}};
  for (const Label& l : labels)
    if (section == QLatin1String(l.section)) return localized(l.key);
  // An unlisted section yields an empty label rather than being dropped, so the caller still adds
  // a segment for it and the positions stay in step.
  return {};
}

}  // namespace

// Built on first use and then kept, so later calls return the same bar.
std::shared_ptr<vl::TouchBar> VLWindowController::touchBar() {
  if (!touchBar_) touchBar_ = makeTouchBar();
  return touchBar_;
}

// Only the top-level items are listed here; items inside pop-overs are named by their parent item.
// The factory holds a plain pointer to this controller, so it must not be called once the
// controller is gone.
std::shared_ptr<vl::TouchBar> VLWindowController::makeTouchBar() {
  return std::make_shared<vl::TouchBar>(
      std::vector<std::string>{id("plus.button"), id("Zoom.button"), id("Layers.button"), vl::TouchBar::FlexibleSpace,
                               id("segment")},
      [this](const std::string& identifier) { return touchBarMakeItemForIdentifier(identifier); });
}

// Makes one item per call from the state at that moment: the slider value, the segments and the
// choice between sections and export group are snapshots. A pop-over carries just its children's
// identifiers, and each child has its own branch below. An unknown identifier gives nullopt.
std::optional<vl::TouchBarItem> VLWindowController::touchBarMakeItemForIdentifier(const std::string& identifier) {
  using A = VLArrangement::Actions;
  Item item;
  item.identifier = identifier;
  if (identifier == id("plus.button")) {
    item.kind = Item::Kind::Popover;
    item.image = "NSTouchBarAddTemplate";
    item.visibilityPriority = 1000;
    item.popoverItemIdentifiers = {id("AddLayer2D.button"), id("AddLayer3D.button"), id("AddLayerBack.button")};
    return item;
  }
  if (identifier == id("AddLayer2D.button")) return button(identifier, "2D Text", A::add2DLayer);
  if (identifier == id("AddLayer3D.button")) return button(identifier, "3D Text", A::add3DLayer);
  if (identifier == id("AddLayerBack.button")) return button(identifier, "Background", A::addBackgroundLayer);
  if (identifier == id("Zoom.button")) {
    item.kind = Item::Kind::Popover;
    item.image = "NSTouchBarSearchTemplate";
    item.popoverItemIdentifiers = {id("Zoom.slider")};
    return item;
  }
  if (identifier == id("Zoom.slider")) {
    item.kind = Item::Kind::Slider;
    item.minValue = 0.2f;
    item.maxValue = 1.9f;
    item.action = "zoom:";
    item.minimumValueImage = "tb_zoom_out";
    item.maximumValueImage = "tb_zoom_in";
    // The zoom factor shown: one over the canvas scale.
    const double scale = canvas() ? canvas()->currentScale() : 0;
    // A canvas scale of 2 gives 0.5; a scale of 0.5 gives 2.0, which is clamped to 1.9. With no
    // canvas or a scale of zero, the division is skipped and the stored slider value is used as it
    // is.
    item.value = scale > 0 ? std::clamp(1.0 / scale, item.minValue, item.maxValue) : zoomSlider();
    return item;
  }
  if (identifier == id("Layers.button")) {
    item.kind = Item::Kind::Popover;
    item.image = "tb_layers";
    item.visibilityPriority = 1000;
    item.popoverItemIdentifiers = {VLView::touchBarLayerItemIdentifier};
    return item;
  }
  if (identifier == VLView::touchBarLayerItemIdentifier) {
    item.kind = Item::Kind::Scrubber;
    item.selectedSegment = 0;
    return item;
  }
  if (identifier == id("segment")) {
    // A current layer decides what this place shows: its inspector sections if there is one, the
    // export group if not.
    const std::shared_ptr<VL3Layer> layer = canvas() ? canvas()->currentLayer() : nullptr;
    if (layer) {
      item.kind = Item::Kind::SegmentedControl;
      item.action = "changeInspectorIndex:";
      item.visibilityPriority = 1000;
      // One segment per section, in the order of the identifiers. The segment's position is what
      // changeInspectorIndex later receives as an index into the accordion, so no section may be
      // skipped or moved here.
      for (const QString& section : inspectorComboViewIdentifiersForLayer(layer)) item.segmentLabels.push_back(segmentLabel(section));
      item.selectedSegment = int(ui().inspector2DContentView->getVisibleIndex());
      return item;
    }
    item.kind = Item::Kind::Group;
    // The export group has the lowest priority of the items made here, against 1000 for the
    // section segments that otherwise take its place.
    item.visibilityPriority = -1000;
    Item label;
    label.identifier = id("Share.group.text");
    label.kind = Item::Kind::Label;
    label.title = localized("Export To:");
    Item picker;
    picker.identifier = id("Share.group.Item3");
    picker.kind = Item::Kind::SharingPicker;
    // The group's items are built in full here, so the factory has no branches for their
    // identifiers.
    item.groupItems = {label, button(id("Share.group.Item1"), "Clipboard", "copy:"),
                       button(id("Share.group.Item2"), "File...", "saveDocumentTo:"), picker};
    return item;
  }
  return std::nullopt;
}

// Handles a tap on a section segment. The index is checked against the accordion's own sections:
// with three of them, 0 to 2 are accepted, while -1 and 3 are ignored.
void VLWindowController::changeInspectorIndex(int segment) {
  VLComboView* accordion = ui().inspector2DContentView;
  if (segment < 0 || size_t(segment) >= accordion->sections().size()) return;
  if (isInspectorVisible()) {
    // Tapping the open section works as a toggle only for the floating panel; another section is
    // simply expanded in the visible inspector.
    if (size_t(segment) == accordion->getVisibleIndex()) {
      // The expanded section again: the floating inspector hides; docked, nothing changes.
      if (inspectorHUDPanelVisible()) setIspectorHUDPanelVisible(false);
      return;
    }
    accordion->setVisibleViewIndex(size_t(segment), true);
    return;
  }
  // With the inspector hidden, the tap shows it first and then expands the section, even if that
  // section was already the expanded one.
  setInspectorVisible(true);
  accordion->setVisibleViewIndex(size_t(segment), true);
}
