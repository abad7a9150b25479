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

VLWindowController::MenuItemState VLWindowController::validateCommand(const std::string& action, int tag) const {
  VLArrangement::ValidationContext context;
  if (VLView* view = canvas()) {
    context.selected = view->selectedLayers();
    context.showBorders = view->isShowBorders();
  }
  if (VL3Document* d = document()) context.documentHasGroupSelections = d->groupSelections() && !d->groupSelections()->empty();
  if (action == VLArrangement::Actions::applyStyle) {
    const VLViewContextMenu::PasteboardState clipboard =
        VLViewContextMenu::pasteboardState(QGuiApplication::clipboard()->mimeData());
    context.pasteboardHasLayer = clipboard.hasLayerType;
    context.pasteboardFirstLayerIs3D = clipboard.firstLayerIs3D;
  }
  context.contentPanelVisible = isLeftPanelVivisble();
  context.inspectorVisible = isInspectorVisible();
  context.inspectorFloating = inspectorFloatPanelMode();
  if (isWindowLoaded()) {
    // Reading the outlets of a loaded window changes nothing.
    const VLDocumentWindowUI& outlets = const_cast<VLWindowController*>(this)->ui();
    if (outlets.contentTabView) context.contentPanelTab = outlets.contentTabView->currentIndex();
    if (outlets.inspector2DContentView)
      context.visibleSectionIndex = static_cast<int>(outlets.inspector2DContentView->getVisibleIndex());
  }
  if (!context.selected.empty())
    for (const QString& identifier : inspectorComboViewIdentifiersForLayer(context.selected.front()))
      if (const VLInspectorSections::Description* description = VLInspectorSections::descriptionForIdentifier(identifier))
        context.sectionTitles.push_back(vl::Bundle::mainBundle().localizedString(description->titleKey));
  const VLArrangement::MenuState state = VLArrangement::validateAction(action, tag, context);
  return {state.enabled, state.title ? QString::fromStdString(*state.title) : QString()};
}
