// The window's command table without commands; VLWindowControllerCommands.cpp
// takes this file's place when it registers the window's commands.
#include "Window/VLWindowController.h"

void VLWindowController::registerWindowCommands(CommandTable&) {}
