#pragma once
// The window commands for a picture an older layer names outside the
// program's folders (VL3Layer::isAwaitingPicturePermission): "Allow
// Picture" reads the file the layer names, "Locate Picture..." the file the
// person picks instead. Each is one undo step; a file that is no picture is
// shown as an error and the layer keeps waiting. The canvas context menu
// offers them, with the waiting path, while the selected layer waits.
#include <functional>
#include <optional>
#include <string>

#include "Canvas/VLViewContextMenu.h"
#include "Window/VLWindowController.h"

class QWidget;

namespace VLOutsidePictureCommands {

inline constexpr const char* kAllowAction = VLViewContextMenu::Actions::allowOutsidePicture;
inline constexpr const char* kLocateAction = VLViewContextMenu::Actions::locateOutsidePicture;

// Asks for the picture file to show instead of the waiting one (the
// desktop's open dialog); none when cancelled. Tests put their answer here.
using PictureChooser = std::function<std::optional<std::string>(QWidget* parent, const std::string& waitingPath)>;
void setPictureChooser(PictureChooser chooser);

void registerCommands(VLWindowController::CommandTable& table);

}  // namespace VLOutsidePictureCommands
