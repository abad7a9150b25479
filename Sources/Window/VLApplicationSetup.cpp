#include "Window/VLApplicationSetup.h"

#include <QMainWindow>
#include <QWidget>

#include "Browsers/VLAssistantController.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3DocumentController.h"
#include "Core3/VL3MaterialPreviewMaker.h"
#include "Ogre/VL3Renderer3D.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Core/Document.h"
#include "Platform/AppKit/Core/PerformAfterDelay.h"
#include "Platform/AppKit/Core/LinkBack.h"
#include "Platform/AppKit/MainMenu.h"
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

namespace VLApplicationSetup {

void install(vl::Application& app, VL3DocumentController& controller) {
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
  // The 3D engine is the delegate's, started on first use.
  VL3Renderer3D::setDelegateRendererProvider([&app]() -> VL3Renderer3D* {
    auto* delegate = dynamic_cast<VL3DocumentController*>(app.delegate());
    return delegate ? delegate->startRenderer3D() : nullptr;
  });

  vl::MainMenu::setHandlers(VLApplicationMenus::applicationMenuHandlers());

  app.setDelegate(&controller);
}

}  // namespace VLApplicationSetup
