// The document window's menu validation.
#include <QClipboard>
#include <QGuiApplication>

#include "Canvas/VLView.h"
#include "Canvas/VLViewContextMenu.h"
#include "Core3/VL3Document.h"
#include "Window/VLArrangement.h"
#include "Window/VLWindowController.h"

std::function<VLWindowController::PanelValidationState(const VLWindowController&)>
    VLWindowController::panelValidationHook;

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
  if (panelValidationHook) {
    const PanelValidationState panels = panelValidationHook(*this);
    context.contentPanelVisible = panels.contentPanelVisible;
    context.contentPanelTab = panels.contentPanelTab;
    context.inspectorVisible = panels.inspectorVisible;
    context.inspectorFloating = panels.inspectorFloating;
    context.sectionTitles = panels.sectionTitles;
    context.visibleSectionIndex = panels.visibleSectionIndex;
  }
  const VLArrangement::MenuState state = VLArrangement::validateAction(action, tag, context);
  return {state.enabled, state.title ? QString::fromStdString(*state.title) : QString()};
}
