/*
 * Builds the table of menu handlers and supplies the file panels and link opening they rely on.
 * The handlers look up their document, window or dialog at the moment the item is used, so one
 * table serves the whole run while documents come and go. File choices try the replaceable
 * functions in panels() before showing a dialog, and links pass the scheme check in openUrl()
 * before they reach VLURLOpener.
 */
#include "Window/VLApplicationMenus.h"

#include <QDir>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>

#include "Browsers/VLAssistantController.h"
#include "Canvas/VLViewPasteboard.h"
#include "Controls/VLSharpWindow.h"
#include "Controls/VLURLOpener.h"
#include "Platform/AppKit/Core/Document.h"
#include "Platform/AppKit/Core/DocumentController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UndoManager.h"
#include "VLEnvironment.h"
#include "Window/VLArrangement.h"
#include "Window/VLDocumentWindowFiles.h"
#include "Window/VLPreferencesWindow.h"
#include "Window/VLSmallDialogs.h"
#include "Window/VLWindowController.h"

namespace VLApplicationMenus {

namespace {

// Looked up afresh for each command because the current document changes. The pointer belongs to
// that document, so use it at once and don't keep it; null means no controller or no document.
vl::UndoManager* undoManagerOfCurrentDocument() {
  vl::DocumentController* controller = vl::DocumentController::sharedDocumentController();
  vl::Document* document = controller ? controller->currentDocument() : nullptr;
  return document ? &document->undoManager() : nullptr;
}

// Only addresses the program makes itself reach the desktop: its own files,
// its web pages and its mail address.
bool isOpenable(const QUrl& url) {
  // QUrl gives the scheme in lower case, so plain comparison is enough. An address without a
  // scheme, such as "index.html", is refused.
  const QString scheme = url.scheme();
  return url.isValid() && (scheme == QLatin1String("file") || scheme == QLatin1String("https") ||
                           scheme == QLatin1String("http") || scheme == QLatin1String("mailto"));
}

// Searches the controllers of all open documents for the one owning this window. Null for other
// windows, such as a dialog, so callers must test the result.
VLWindowController* windowControllerOfWindow(QWidget* window) {
  vl::DocumentController* controller = vl::DocumentController::sharedDocumentController();
  if (!controller || !window) return nullptr;
  // isWindowLoaded() is tested before mainWindow(), so a controller that has no window yet is
  // passed over without being asked for one.
  for (const auto& document : controller->documents())
    for (const auto& windowController : document->windowControllers())
      if (auto* w = dynamic_cast<VLWindowController*>(windowController.get());
          w && w->isWindowLoaded() && w->mainWindow() == window)
        return w;
  return nullptr;
}

}  // namespace

Panels& panels() {
  // Created on first use and shared by all callers; a function assigned through the returned
  // reference stays in force for later calls.
  static Panels shared;
  return shared;
}

QString chooseFileToOpen(QWidget* parent, const QString& title, const QStringList& patterns) {
  if (panels().openFile) return panels().openFile(parent, title, patterns);
  // Qt reads the patterns from the parentheses, separated by spaces: title "Image" with "*.png"
  // and "*.jpg" gives "Image (*.png *.jpg)".
  return QFileDialog::getOpenFileName(parent, title, QString(), title + QStringLiteral(" (") + patterns.join(' ') + ')',
                                      nullptr, QFileDialog::DontUseNativeDialog);
}

QString chooseFileToSave(QWidget* parent, const QString& title, const QString& folder, const QString& proposedName,
                         const QString& suffix) {
  if (panels().saveFile) return panels().saveFile(parent, title, folder, proposedName, suffix);
  // A dialog object is used because the static save function offers no default suffix. With suffix
  // "png", typing "poster" returns a path ending in "poster.png".
  QFileDialog dialog(parent, title, folder);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(suffix);
  dialog.setNameFilter(QStringLiteral("*.") + suffix);
  if (!proposedName.isEmpty()) dialog.selectFile(proposedName);
  // Cancelling gives an empty string. The list is tested too, since front() on an empty list is
  // undefined.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

bool openUrl(const QUrl& url) {
  // False means refused. True means only that the address was handed on, not that the desktop
  // managed to show it.
  if (!isOpenable(url)) {
    VLLog("Not handing \"%s\" to the desktop", url.toDisplayString().toUtf8().constData());
    return false;
  }
  VLURLOpener::open(url);
  return true;
}

QString helpPagePath() {
  const vl::Bundle& bundle = vl::Bundle::mainBundle();
  const vl::Value folder = bundle.objectForInfoDictionaryKey("CFBundleHelpBookFolder");
  // A missing or non-string folder entry takes the same path as a missing page: an empty path,
  // logged below.
  const std::string path =
      folder.isString() ? bundle.pathForResource("index", "html", folder.stringValue()) : std::string();
  if (path.empty()) VLLog("The help page \"index.html\" is not in the application's help folder");
  return QString::fromStdString(path);
}

vl::MainMenu::Handlers applicationMenuHandlers() {
  vl::MainMenu::Handlers menu;
  // These two calls fill their entries of the same table first; an assignment further down would
  // replace an entry they had set.
  VLDocumentWindowFiles::installMenuHandlers(menu);
  VLViewPasteboard::setEditMenuHandlers(menu);
  menu.about = [](QWidget* window) {
    QMessageBox::about(window, QStringLiteral("About Vellora 3"), QStringLiteral("Vellora 3"));
  };
  menu.preferences = [](QWidget*) { VLPreferencesWindow::showDialog(); };
  // The feedback form and the rating prompt open on a document window only.
  menu.feedback = [](QWidget* window) {
    if (qobject_cast<VLSharpWindow*>(window)) VLFeedbackController::showFeedbackDialogModalForWindow(window);
  };
  menu.rating = [](QWidget* window) {
    if (qobject_cast<VLSharpWindow*>(window)) VLRatingController::showRatingDialogModalForWindow(window);
  };
  menu.undo = [](QWidget*) {
    // With no document, or nothing to undo, the command does nothing.
    if (vl::UndoManager* undo = undoManagerOfCurrentDocument(); undo && undo->canUndo()) undo->undo();
  };
  menu.redo = [](QWidget*) {
    if (vl::UndoManager* undo = undoManagerOfCurrentDocument(); undo && undo->canRedo()) undo->redo();
  };
  menu.help = [](QWidget*) {
    const QString path = helpPagePath();
    if (!path.isEmpty()) openUrl(QUrl::fromLocalFile(path));
  };
  // The welcome window whenever asked, also with its start-up box off.
  menu.welcome = [](QWidget*) {
    VLAssistantController::sharedAssistantController().forceShowDialogWithKind(VLAssistantController::WelcomePage);
  };
  menu.samples = [](QWidget*) {
    VLAssistantController::sharedAssistantController().forceShowDialogWithKind(VLAssistantController::SampleBrowser);
  };
  // The support page is a setting; without one the item stays disabled.
  if (!VLEnvironment::homePageURL().empty())
    menu.homePage = [](QWidget*) { openUrl(QUrl(QString::fromStdString(VLEnvironment::homePageURL()))); };
  menu.feedbackMail = [](QWidget*) { openUrl(QUrl(QString::fromStdString(VLEnvironment::feedbackMailURL()))); };
  return menu;
}

std::vector<vl::MainMenu::ExtraItem> developerMenuItems() {
  // Makes a handler that remembers the action and tag. Only the pointer to the action name is
  // copied, so the name must outlive the menu; the constants used below do.
  auto send = [](const char* action, int tag) {
    return [action, tag](QWidget* window) {
      if (VLWindowController* controller = windowControllerOfWindow(window)) controller->performAction(action, tag);
    };
  };
  using A = VLArrangement::Actions;
  // Both layer-tag items send the same action and differ only in the tag, 100 or 104.
  return {{"DEBUG: Group Selection", send(A::addGroupSelection, 0)},
          {"DEBUG: Clear Selection", send(A::clearGroupSelection, 0)},
          {"DEBUG: Set Background", send(A::setLayerTag, 100)},
          {"DEBUG: Set Placeholder", send(A::setLayerTag, 104)},
          {"DEBUG: Save Sample Effect...", send(A::saveSampleEffect, 0)}};
}

}  // namespace VLApplicationMenus
