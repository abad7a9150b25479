// Vellora 3: the entry point. Makes the application and its document
// controller (which is also the application delegate), connects the parts of
// launch that live in the window toolkit, and runs the event loop.
#include <QMainWindow>
#include <QWidget>

#include "Browsers/VLAssistantController.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3DocumentController.h"
#include "Core3/VL3MaterialPreviewMaker.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Core/Document.h"
#include "Platform/AppKit/Core/PerformAfterDelay.h"
#include "Platform/AppKit/Core/LinkBack.h"
#include "Platform/AppKit/MainMenu.h"
#include "Platform/Foundation/Log.h"
#include "Window/KWSecurityScopedBookmarkPanel.h"
#include "Window/VLFontManager.h"
#include "Window/VLFontPanel.h"
#include "Window/VL3PrintOperation.h"
#include "Window/VLApplicationMenus.h"
#include "Window/VLDocumentWindowFiles.h"
#include "Window/VLExportPanel.h"
#include "Window/VLSmallDialogs.h"
#include "Window/VLTextSourceController.h"
#include "Window/VLWindowController.h"

namespace {

void prepareFontPanel(bool googleFontsViewWasVisible) {
  VLFontPanel& panel = VLFontPanel::sharedFontPanel();
  // Widget geometry is y down: growing by 31 keeps the bottom edge, and the
  // panel moves up by 163 when the web-font view had been left open.
  QRect frame = panel.geometry();
  const int up = googleFontsViewWasVisible ? 163 : 0;
  frame.setTop(frame.top() - 31 - up);
  frame.setBottom(frame.bottom() - up);
  panel.setAccessoryView(panel.enableGoogleFontsView());
  panel.setGeometry(frame);
  panel.update();
}

}  // namespace

int main(int argc, char** argv) {
  // Qt takes its own options out of the arguments; the rest name documents.
  vl::Application app(argc, argv);
  app.installSignalHandlers();
  app.setLaunchFiles(vl::Application::fileArguments(argc, argv));
  app.setFileOpener([](const std::string& path) {
    return VLDocumentWindowFiles::openDocumentAtPath(QString::fromStdString(path), nullptr) != nullptr;
  });

  // The interfaces the model asks for by name.
  VLWindowController::registerInterface();
  // The font panel's changes go to the text of the document window in front.
  VLFontManager::sharedFontManager().setFontChangeAction([] {
    vl::DocumentController* documents = vl::DocumentController::sharedDocumentController();
    vl::Document* document = documents ? documents->currentDocument() : nullptr;
    if (!document) return;
    for (const auto& controller : document->windowControllers())
      if (auto* window = dynamic_cast<VLWindowController*>(controller.get())) {
        // The text inspector takes the font for its selected text when it has the keyboard.
        VLTextSourceController* text = window->textSourceController();
        if (!text || !text->changeFont()) window->changeFont();
      }
  });
  VLWindowController::exportHook = [](VLWindowController& window) {
    VLExportPanel::run(window.document(), window.mainWindow());
  };
  VL3PrintOperation::install();
  // Access to items outside the sandbox is asked for on the window in front.
  KWSecurityScopedBookmarkPanel::install();
  // Materials without a stored preview get one rendered.
  VL3MaterialPreviewMaker::install();

  // The font panel and font manager of the application are ours.
  VLFontManager::sharedFontManager().updateVelloraFontCollection();

  VL3DocumentController controller;
  VL3DocumentController::Connections connections;
  connections.prepareFontPanel = prepareFontPanel;
  connections.addDeveloperMenuItems = [] { vl::MainMenu::addSecondMenuItems(VLApplicationMenus::developerMenuItems()); };
  connections.performAfterDelay = [](double seconds, std::function<void()> call) {
    vl::performAfterDelay(seconds, std::move(call));
  };
  connections.showWelcomeDialog = [] { VLAssistantController::sharedAssistantController().showDialog(); };
  connections.showWelcomeDialogWithKind = [](int kind) {
    VLAssistantController::sharedAssistantController().forceShowDialogWithKind(kind);
  };
  connections.publishLinkBackServer = [&controller](const std::string& name) {
    vl::LinkBackServer::publishServerWithName(name, &controller);
  };

  connections.showVelloraFontCollection = [] { VLFontManager::showVelloraFontCollection(); };
  connections.showUpgradeAnnouncement = [](bool* otherDialogWasShown) {
    KWUpgradeAnnouncementDialog::showDialogIfNeedWithOtherAnnoyingDialogWasShown(otherDialogWasShown);
  };
  controller.setConnections(std::move(connections));

  vl::MainMenu::setHandlers(VLApplicationMenus::applicationMenuHandlers());

  app.setDelegate(&controller);
  const int code = app.run();
  vl::LinkBackServer::retract(VL3DocumentController::kLinkBackServerName);
  app.setDelegate(nullptr);
  return code;
}
