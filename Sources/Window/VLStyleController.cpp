#include "Window/VLStyleController.h"

#include "Window/VLWindowController.h"

VLStyleController::VLStyleController(VLWindowController* windowController) : windowController_(windowController) {}

VLStyleController::~VLStyleController() = default;
