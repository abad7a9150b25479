// The document window's menu validation.
#include <QClipboard>
#include <QGuiApplication>
#include <QStackedWidget>

#include "Canvas/VLView.h"
#include "Canvas/VLViewContextMenu.h"
#include "Controls/VLComboView.h"
#include "Core3/VL3Document.h"
#include "Platform/Foundation/Bundle.h"
#include "Window/VLInspectorSections.h"
#include "Window/VLArrangement.h"
#include "Window/VLWindowController.h"

namespace {

QString localized(const char* key) { return QString::fromStdString(vl::Bundle::mainBundle().localizedString(key)); }

// Why the validation of the window's commands disabled an item.
QString disabledReason(const std::string& action, const VLArrangement::ValidationContext& context) {
  using A = VLArrangement::Actions;
  // With no selection, applyStyle skips this case and ends at the request to select a layer. With
  // a selection, layer data on the clipboard leaves a 2D/3D mismatch as the reason given.
  if (action == A::applyStyle && !context.selected.empty())
    return localized(context.pasteboardHasLayer ? "The copied style is for the other kind of layer (2D or 3D)"
                                                : "Copy a style first");
  // These three are tested before the empty selection, because their own text says more than the
  // general request to select a layer: addGroupSelection with nothing selected still asks for two
  // or more layers.
  if (action == A::clearGroupSelection) return localized("The document has no group selection");
  if (action == A::addGroupSelection) return localized("Select two or more layers");
  if (action == A::combineLayersAction) return localized("Select two or more 2D layers");
  if (context.selected.empty()) return localized("Select a layer first");
  return localized("Not available for the selected layers");
}

}  // namespace

// Gathers the window's state into a context, lets VLArrangement::validateAction decide, and
// translates the answer for the menu. The decision itself is not made here; a new rule that needs
// more state needs a new context field filled in below.
VLWindowController::MenuItemState VLWindowController::validateCommand(const std::string& action, int tag) const {
  VLArrangement::ValidationContext context;
  if (VLView* view = canvas()) {
    context.selected = view->selectedLayers();
    context.showBorders = view->isShowBorders();
  }
  if (VL3Document* d = document()) context.documentHasGroupSelections = d->groupSelections() && !d->groupSelections()->empty();
  // The clipboard is read for this one action only, so validating other items does not touch it.
  // For those the two pasteboard fields keep their defaults.
  if (action == VLArrangement::Actions::applyStyle) {
    const VLViewContextMenu::PasteboardState clipboard =
        VLViewContextMenu::pasteboardState(QGuiApplication::clipboard()->mimeData());
    context.pasteboardHasLayer = clipboard.hasLayerType;
    context.pasteboardFirstLayerIs3D = clipboard.firstLayerIs3D;
  }
  context.contentPanelVisible = isLeftPanelVivisble();
  context.inspectorVisible = isInspectorVisible();
  context.inspectorFloating = inspectorFloatPanelMode();
  // Without a loaded window the tab and section indexes keep the context's defaults. Each outlet
  // is also tested, since either may be null.
  if (isWindowLoaded()) {
    // Reading the outlets of a loaded window changes nothing.
    const VLDocumentWindowUI& outlets = const_cast<VLWindowController*>(this)->ui();
    if (outlets.contentTabView) context.contentPanelTab = outlets.contentTabView->currentIndex();
    if (outlets.inspector2DContentView)
      context.visibleSectionIndex = static_cast<int>(outlets.inspector2DContentView->getVisibleIndex());
  }
  // The titles come from the first selected layer alone, even when several are selected. An
  // identifier without a description adds no title.
  if (!context.selected.empty())
    for (const QString& identifier : inspectorComboViewIdentifiersForLayer(context.selected.front()))
      if (const VLInspectorSections::Description* description = VLInspectorSections::descriptionForIdentifier(identifier))
        context.sectionTitles.push_back(vl::Bundle::mainBundle().localizedString(description->titleKey));
  const VLArrangement::MenuState state = VLArrangement::validateAction(action, tag, context);
  // A state without a title becomes an empty string.
  MenuItemState item{state.enabled, state.title ? QString::fromStdString(*state.title) : QString(), state.checked};
  // The reason is worked out from the same context that the decision used, and stays unset for
  // enabled items.
  if (!item.enabled) item.reason = disabledReason(action, context);
  return item;
}
