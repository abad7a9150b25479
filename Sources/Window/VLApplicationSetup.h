#pragma once
// The application as main() starts it: the interfaces the model asks for by
// name, the hooks of the window toolkit (font panel, export, printing, folder
// access, material previews), the document controller's launch connections
// and the menu handlers. The story tests start the application the same way.
class VL3DocumentController;

namespace vl {
class Application;
}

namespace VLApplicationSetup {

// Installs everything main() sets up before the event loop, with the
// controller as the application's delegate. Call once, after the
// vl::Application exists.
void install(vl::Application& app, VL3DocumentController& controller);

}  // namespace VLApplicationSetup
