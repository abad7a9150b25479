#pragma once
// The canvas context menu: one QMenu per process, shared by every canvas,
// naming the commands that act on the selected layers. Each item carries its
// action name (QAction::objectName) and tag (QAction::data); validation sets
// the enabling and the convert item's title from the selection and the
// clipboard each time the menu is shown.
#include <QPoint>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QMimeData;
class VL3Layer;
class VLView;

namespace VLViewContextMenu {

// Action names of the items.
struct Actions {
  static constexpr const char* removeLayerFromMenu = "removeLayerFromMenu:";
  static constexpr const char* duplicateLayerFromPopUpMenu = "duplicateLayerFromPopUpMenu:";
  static constexpr const char* convertLayer2D3D = "convertLayer2D3D:";
  static constexpr const char* combineLayersAction = "combineLayersAction:";
  static constexpr const char* copyStyle = "copyStyle:";
  static constexpr const char* applyStyle = "applyStyle:";
  static constexpr const char* splitIntoLetters = "splitIntoLetters:";
  static constexpr const char* editSelectedLayer = "editSelectedLayer:";
  // Shown only while the selected layer's picture waits for permission.
  static constexpr const char* outsidePicturePath = "outsidePicturePath";
  static constexpr const char* allowOutsidePicture = "allowOutsidePicture:";
  static constexpr const char* locateOutsidePicture = "locateOutsidePicture:";
};

// Tags of the combine items: the boolean operation.
enum CombineOperation : int { CombineUnion = 0, CombineExclusiveOr = 1, CombineIntersection = 2, CombineDifference = 3 };

// What the menu needs to know of the clipboard.
struct PasteboardState {
  bool hasLayerType = false;
  // The "layer is3D" value of the first layer on the clipboard, when the
  // layer data reads as a non-empty array whose first element is a dictionary.
  std::optional<bool> firstLayerIs3D;
};

struct ItemState {
  bool enabled = false;
  QString title;  // empty: the title stays as built
};

// The shared menu, built on the first call; 15 entries with separators.
QMenu* popUpMenu();

// Reads the layer type of the clipboard (property-list data); broken data is
// logged and treated as unreadable.
PasteboardState pasteboardState(const QMimeData* data);

// A 2D layer whose text has at least two characters.
bool canBeSplittedIntoLetters(const VL3Layer& layer);

// Enabling and title of one item for the selection (bottom first).
ItemState validateItem(const std::string& action, const std::vector<std::shared_ptr<VL3Layer>>& selected,
                       const PasteboardState& pasteboard);

// Validates every item of the shared menu. While the first selected layer's
// picture waits for permission (VL3Layer::isAwaitingPicturePermission), the
// menu ends in a section naming the waiting path with "Allow Picture" and
// "Locate Picture..."; the section goes when the menu closes.
void validate(const std::vector<std::shared_ptr<VL3Layer>>& selected, const PasteboardState& pasteboard);

// Validates the menu for the canvas and the system clipboard and shows it at
// the global position; its items act on that canvas.
void popUp(VLView& view, const QPoint& globalPosition);

// The canvas the shown menu acts on, or null.
VLView* targetView();

}  // namespace VLViewContextMenu
