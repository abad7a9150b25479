#include "Window/VLApplicationSetup.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QWidget>

#include "Browsers/VLAssistantController.h"
#include "Canvas/VLViewPasteboard.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3DocumentController.h"
#include "Core3/VL3MaterialPreviewMaker.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Core/Document.h"
#include "Platform/AppKit/Core/PerformAfterDelay.h"
#include "Platform/AppKit/Core/LinkBack.h"
#include "Platform/AppKit/MainMenu.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UndoManager.h"
#include "Window/KWSecurityScopedBookmarkPanel.h"
#include "Window/VLFontManager.h"
#include "Window/VLFontPanel.h"
#include "Window/VL3PrintOperation.h"
#include "Window/VLDocumentWindowFiles.h"
#include "Window/VLExportPanel.h"
#include "Window/VLPreferencesWindow.h"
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

vl::UndoManager* undoManagerOfCurrentDocument() {
  vl::DocumentController* controller = vl::DocumentController::sharedDocumentController();
  vl::Document* document = controller ? controller->currentDocument() : nullptr;
  return document ? &document->undoManager() : nullptr;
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
  connections.addDeveloperMenuItems = [] {
    auto later = [](const char* what) {
      return [what](QWidget*) { VLLog("%s: needs the document window's commands", what); };
    };
    vl::MainMenu::addSecondMenuItems({{"DEBUG: Group Selection", later("addGroupSelection")},
                                      {"DEBUG: Clear Selection", later("clearGroupSelection")},
                                      {"DEBUG: Set Background", later("setLayerTag 100")},
                                      {"DEBUG: Set Placeholder", later("setLayerTag 104")}});
  };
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
  controller.setConnections(std::move(connections));

  vl::MainMenu::Handlers menu;
  menu.about = [](QWidget* window) {
    QMessageBox::about(window, QStringLiteral("About Vellora 3"), QStringLiteral("Vellora 3"));
  };
  VLDocumentWindowFiles::installMenuHandlers(menu);
  menu.preferences = [](QWidget*) { VLPreferencesWindow::showDialog(); };
  // The feedback form and the rating prompt open on a document window only.
  menu.feedback = [](QWidget* window) {
    if (qobject_cast<QMainWindow*>(window))
      VLFeedbackController::showFeedbackDialogModalForWindow(window);
  };
  menu.rating = [](QWidget* window) {
    if (qobject_cast<QMainWindow*>(window))
      VLRatingController::showRatingDialogModalForWindow(window);
  };
  menu.undo = [](QWidget*) {
    if (vl::UndoManager* undo = undoManagerOfCurrentDocument(); undo && undo->canUndo()) undo->undo();
  };
  menu.redo = [](QWidget*) {
    if (vl::UndoManager* undo = undoManagerOfCurrentDocument(); undo && undo->canRedo()) undo->redo();
  };
  VLViewPasteboard::setEditMenuHandlers(menu);
  vl::MainMenu::setHandlers(std::move(menu));

  app.setDelegate(&controller);
}

}  // namespace VLApplicationSetup
