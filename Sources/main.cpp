// Vellora 3: the entry point. Makes the application and its document
// controller (which is also the application delegate), connects the parts of
// launch that live in the window toolkit, and runs the event loop.
#include "Core3/VL3DocumentController.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Core/LinkBack.h"
#include "Window/VLApplicationSetup.h"
#include "Window/VLDocumentWindowFiles.h"

int main(int argc, char** argv) {
  // Qt takes its own options out of the arguments; the rest name documents.
  vl::Application app(argc, argv);
  app.installSignalHandlers();
  app.setLaunchFiles(vl::Application::fileArguments(argc, argv));
  app.setFileOpener([](const std::string& path) {
    return VLDocumentWindowFiles::openDocumentAtPath(QString::fromStdString(path), nullptr) != nullptr;
  });

  VL3DocumentController controller;
  VLApplicationSetup::install(app, controller);
  const int code = app.run();
  vl::LinkBackServer::retract(VL3DocumentController::kLinkBackServerName);
  app.setDelegate(nullptr);
  return code;
}
