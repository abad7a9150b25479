/*
 * Carries out the document commands: new, open, save, revert, close, quit and recent files. A menu
 * handler turns its window into a document and calls the matching command, which asks its
 * questions through the replaceable dialogs() entries or the built-in defaults. Both saving to a
 * known path and Save As end in writeDocument, which also updates the recent list and window
 * titles. Closing takes two steps: shouldCloseDocument asks and may save, and closeDocument then
 * closes without asking. The recent list and last save folder live in the application settings.
 */
#include "Window/VLDocumentWindowFiles.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>

#include "Controls/VLAlert.h"
#include "Core3/VL3Document.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Core/DocumentController.h"
#include "Platform/AppKit/MainMenu.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UndoManager.h"
#include "Window/VLExportPanel.h"
#include "Window/VLWindowController.h"

namespace VLDocumentWindowFiles {

namespace {

QString packageFilter() { return QStringLiteral("Vellora 3 Documents (*.%1)").arg(QLatin1String(kPackageExtension)); }

// Packages show as documents in the file list.
class PackageIconModel : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override {
    // Only the first column's icon is replaced, and only for names with the package extension;
    // other roles, columns and plain folders go through unchanged.
    if (role == Qt::DecorationRole && index.column() == 0) {
      const QString name = QIdentityProxyModel::data(index, Qt::DisplayRole).toString();
      if (PackageFileDialog::isPackagePath(name))
        return QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    }
    return QIdentityProxyModel::data(index, role);
  }
};

QString defaultOpenPath(QWidget* parent) {
  PackageFileDialog dialog(parent, QFileDialog::AcceptOpen);
  // An empty path stands for a cancelled dialog, and openDocument then does nothing.
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.chosenPath();
}

QString defaultSavePath(QWidget* parent, const QString& suggestedName) {
  PackageFileDialog dialog(parent, QFileDialog::AcceptSave);
  dialog.setDirectory(saveFolder());
  dialog.selectFile(suggestedName);
  if (dialog.exec() != QDialog::Accepted) return {};
  QString path = dialog.chosenPath();
  // The folder is remembered as soon as a path is accepted, whether or not the later write
  // succeeds.
  rememberSaveFolder(path);
  // A name typed without the extension gets it added here, while one that already ends with it
  // stays as typed.
  if (!path.isEmpty() && !path.endsWith(QLatin1Char('.') + QLatin1String(kPackageExtension)))
    path += QLatin1Char('.') + QLatin1String(kPackageExtension);
  return path;
}

SaveAnswer defaultAskToSave(QWidget* parent, const QString& name) {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Vellora 3"),
                  QStringLiteral("Do you want to save the changes you made in the document \"%1\"?").arg(name),
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
  box.setInformativeText(QStringLiteral("Your changes will be lost if you don't save them."));
  box.button(QMessageBox::Discard)->setText(QStringLiteral("Don't Save"));
  box.setDefaultButton(QMessageBox::Save);
  switch (box.exec()) {
    case QMessageBox::Save: return SaveAnswer::Save;
    case QMessageBox::Discard: return SaveAnswer::DontSave;
    // Escape or closing the box also lands here, so dismissing the question keeps the document
    // open.
    default: return SaveAnswer::Cancel;
  }
}

// Cancel is the default button, so pressing Enter does not throw the changes away.
bool defaultConfirmRevert(QWidget* parent, const QString& name) {
  return QMessageBox::question(parent, QStringLiteral("Vellora 3"),
                               QStringLiteral("Do you want to revert \"%1\" to the last saved version? Your current "
                                              "changes will be lost.")
                                   .arg(name),
                               QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel) == QMessageBox::Yes;
}


// The application's settings, named explicitly so that they do not depend
// on when the application's names are set.
QSettings settings() { return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Quenmark", "Vellora 3"); }

}  // namespace

QString saveFolder() {
  const QString last = settings().value(QLatin1String(kLastSaveFolderKey)).toString();
  // The remembered folder may have been deleted or unmounted since, so it counts only while it is
  // still a directory. Next comes the documents folder, then the home folder.
  if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return documents.isEmpty() ? QDir::homePath() : documents;
}

void rememberSaveFolder(const QString& chosenPath) {
  if (chosenPath.isEmpty()) return;
  // A package is itself a folder, so its parent is stored: choosing /a/b/Poster with the package
  // extension stores /a/b.
  const QString folder = QFileInfo(chosenPath).absolutePath();
  if (QFileInfo(folder).isDir()) settings().setValue(QLatin1String(kLastSaveFolderKey), folder);
}

namespace {

// Finds the main window of the first controller that is a VLWindowController with its window
// loaded; a document with no such window gives null.
QWidget* windowOf(vl::Document& document) {
  for (const auto& controller : document.windowControllers())
    if (auto* window = dynamic_cast<VLWindowController*>(controller.get()); window && window->isWindowLoaded())
      return window->mainWindow();
  return nullptr;
}

// Prefers the document that owns the window and falls back on the current document when the window
// is null or belongs to none. A match of another document class gives null and does not fall back.
VL3Document* documentOfWindow(QWidget* window) {
  vl::DocumentController* controller = vl::DocumentController::sharedDocumentController();
  if (!controller) return nullptr;
  for (const auto& document : controller->documents())
    if (window && windowOf(*document) == window) return dynamic_cast<VL3Document*>(document.get());
  return dynamic_cast<VL3Document*>(controller->currentDocument());
}

// The suffix is lower-cased first, so the case of the extension in the path makes no difference.
// An empty answer is what openDocumentAtPath reports as a foreign file.
std::string typeOfPath(const QString& path) {
  return vl::DocumentController::typeForExtension(QFileInfo(path).suffix().toLower().toStdString());
}

// Writes in the native type whatever type the document was read from. A failure is shown to the
// user and leaves the recent list and titles as they were.
bool writeDocument(VL3Document& document, const QString& path, QWidget* parent) {
  std::string error;
  if (!document.writeToPath(path.toStdString(), VL3Document::nativeType, &error)) {
    // The writer may fail without filling in a reason, so the path is then used to build the
    // message.
    showError(parent, QStringLiteral("The document could not be saved"),
              QString::fromStdString(error.empty() ? "the package could not be written to " + path.toStdString() : error));
    return false;
  }
  noteRecentDocument(path);
  for (const auto& controller : document.windowControllers())
    if (auto* window = dynamic_cast<VLWindowController*>(controller.get())) window->synchronizeWindowTitleWithDocumentName();
  return true;
}

}  // namespace

void showError(QWidget* parent, const QString& title, const QString& message) {
  // The message is logged only when a replacement takes over the display; otherwise the alert
  // shows it.
  if (dialogs().showError) {
    VLLog("%s: %s", title.toUtf8().constData(), message.toUtf8().constData());
    dialogs().showError(parent, title, message);
  } else {
    VLAlert::show(parent, QMessageBox::Critical, title, message, QStringLiteral("documentErrorDialog"));
  }
}

// One shared instance, built on the first call. An entry set here applies to later commands, and
// an empty entry means the built-in dialog.
Dialogs& dialogs() {
  static Dialogs shared;
  return shared;
}

// --- the package dialog -------------------------------------------------------------------------

PackageFileDialog::PackageFileDialog(QWidget* parent, QFileDialog::AcceptMode mode) : QFileDialog(parent) {
  // The proxy model and the lookup of the name field in accept() both need Qt's own dialog
  // widgets, which a native dialog does not have.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setAcceptMode(mode);
  setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  setNameFilter(packageFilter());
  setDefaultSuffix(QString::fromLatin1(kPackageExtension));
  setWindowTitle(mode == QFileDialog::AcceptOpen ? QStringLiteral("Open") : QStringLiteral("Save As"));
  setProxyModel(new PackageIconModel(this));
  // Entering a package (double click, or typing its path) chooses it.
  connect(this, &QFileDialog::directoryEntered, this, [this](const QString& directory) {
    if (!isPackagePath(directory)) return;
    // The choice is stored before done() ends exec(). Plain folders have already returned above,
    // so they open for browsing as usual.
    chosen_ = QFileInfo(directory).absoluteFilePath();
    // Steps back out to the folder that holds the package, so the dialog does not end inside it.
    setDirectory(QFileInfo(directory).absolutePath());
    done(QDialog::Accepted);
  });
}

// Judges by name alone and never looks at the disk, so it also works for bare file names and
// packages not yet written. Trailing slashes are dropped first, but a lone "/" is kept.
bool PackageFileDialog::isPackagePath(const QString& path) {
  QString trimmed = path;
  while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/'))) trimmed.chop(1);
  return trimmed.endsWith(QLatin1Char('.') + QLatin1String(kPackageExtension), Qt::CaseInsensitive);
}

// Settles the choice in two stages: first find the path, from the selection or the typed name,
// then end the dialog directly for a package. Anything else goes to the base class.
void PackageFileDialog::accept() {
  const QStringList files = selectedFiles();
  QString path = files.isEmpty() ? QString() : files.first();
  // A package is a folder, so the dialog leaves a typed package path out of
  // its selected files (and answers the folder it shows) until its listing
  // has selected the entry: the name field says what was typed.
  if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); name && !isPackagePath(path)) {
    const QString typed = name->text().trimmed();
    // A relative name is joined to the folder on show, while an absolute one is kept as typed.
    const QString candidate = typed.isEmpty() ? QString() : QDir(directory()).absoluteFilePath(typed);
    if (isPackagePath(candidate) && (acceptMode() == QFileDialog::AcceptSave || QFileInfo(candidate).isDir()))
      path = candidate;
  }
  if (!path.isEmpty() && isPackagePath(path)) {
    const QFileInfo info(path);
    // When saving, the package need not exist yet; when opening, it must be a real folder. done()
    // is called directly because QFileDialog::accept() would enter an existing folder and not
    // choose it.
    if (acceptMode() == QFileDialog::AcceptSave || info.isDir()) {
      chosen_ = info.absoluteFilePath();
      done(QDialog::Accepted);
      return;
    }
  }
  // Stored before the base class runs, since that may close the dialog. If it stays open, the next
  // accept() overwrites the value.
  chosen_ = path;
  QFileDialog::accept();
}

// --- commands --------------------------------------------------------------------------------------

bool newDocument() {
  vl::DocumentController* controller = vl::DocumentController::sharedDocumentController();
  std::string error;
  // A failure is logged without a message to the user, and the caller gets false.
  if (!controller || !controller->openUntitledDocumentAndDisplay(true, &error)) {
    VLLog("New document failed: %s", controller ? error.c_str() : "there is no document controller");
    return false;
  }
  return true;
}

std::shared_ptr<VL3Document> openDocumentAtPath(const QString& givenPath, QWidget* parent) {
  vl::DocumentController* controller = vl::DocumentController::sharedDocumentController();
  // An absolute path gives the search, the messages and the recent list one form, whatever the
  // working directory.
  const QString path = QFileInfo(givenPath).absoluteFilePath();
  if (!controller) {
    VLLog("Open: there is no document controller for %s", path.toUtf8().constData());
    return nullptr;
  }
  // A file that is already open is brought forward, not read a second time, so two documents do
  // not compete for one file. Untitled documents have no path and are skipped.
  for (const auto& open : controller->documents())
    if (!open->filePath().empty() && QFileInfo(QString::fromStdString(open->filePath())) == QFileInfo(path)) {
      open->showWindows();
      return std::dynamic_pointer_cast<VL3Document>(open);
    }
  const std::string type = typeOfPath(path);
  std::string error;
  std::shared_ptr<VL3Document> document;
  // The type is checked before the file's existence, so a missing file with a foreign extension is
  // reported as a foreign file.
  if (type.empty())
    error = "it is not a Vellora document";
  else if (!QFileInfo::exists(path))
    error = "the file does not exist";
  else
    document = VL3Document::initWithContentsOfURL(path.toStdString(), type, &error);
  if (!document) {
    showError(parent, QStringLiteral("The document could not be opened"),
              QStringLiteral("\"%1\" could not be opened: %2").arg(path, QString::fromStdString(error)));
    return nullptr;
  }
  // Happens only after a successful read, so a failed open leaves nothing registered. Once
  // registered, documentOfWindow can find the document for its window.
  controller->addDocument(document);
  document->makeWindowControllers();
  document->showWindows();
  // A document left without a file path by the read is shown but not listed as recent.
  if (!document->filePath().empty()) noteRecentDocument(path);
  return document;
}

void openDocument(QWidget* parent) {
  const QString path = dialogs().openPath ? dialogs().openPath(parent) : defaultOpenPath(parent);
  if (!path.isEmpty()) openDocumentAtPath(path, parent);
}

bool saveDocument(VL3Document& document, QWidget* parent) {
  // -- live link: a linked document sends the graphic back instead of writing a file.
  if (document.haveLink()) {
    // The link decides the result alone: when sending fails, no file is written in its place.
    // Titles are refreshed in both cases.
    const bool sent = document.saveLinkBack();
    for (const auto& controller : document.windowControllers())
      if (auto* window = dynamic_cast<VLWindowController*>(controller.get())) window->synchronizeWindowTitleWithDocumentName();
    if (!sent) showError(parent, QStringLiteral("The graphic could not be sent back"), QStringLiteral("the link is closed"));
    return sent;
  }
  // -- end of live link
  if (document.filePath().empty() || document.fileType() != VL3Document::nativeType)
    return saveDocumentAs(document, parent);
  // Reached only with a path and the native type. A document of another type goes to Save As, so
  // native data is not written over its source file by a plain save.
  return writeDocument(document, QString::fromStdString(document.filePath()), parent);
}

bool saveDocumentAs(VL3Document& document, QWidget* parent) {
  const QString suggested = QString::fromStdString(document.displayName()) + QLatin1Char('.') +
                            QLatin1String(kPackageExtension);
  const QString path = dialogs().savePath ? dialogs().savePath(parent, suggested) : defaultSavePath(parent, suggested);
  // A cancelled dialog counts as not saved, which makes shouldCloseDocument keep the document
  // open.
  if (path.isEmpty()) return false;
  return writeDocument(document, path, parent);
}

bool revertDocument(VL3Document& document, QWidget* parent) {
  // A document that has no file has no saved state to return to, so it is refused before any
  // question is asked.
  if (document.filePath().empty()) return false;
  const QString name = QString::fromStdString(document.displayName());
  const bool confirmed = dialogs().confirmRevert ? dialogs().confirmRevert(parent, name) : defaultConfirmRevert(parent, name);
  if (!confirmed) return false;
  std::string error;
  // Copies, so that the read can change the document without touching its own arguments.
  const std::string path = document.filePath(), type = document.fileType();
  if (!document.readFromPath(path, type, &error)) {
    showError(parent, QStringLiteral("The document could not be reverted"), QString::fromStdString(error));
    return false;
  }
  // The undo actions belong to the content just replaced, so they go together with the edited
  // state. On a failed read the function has already returned and both are kept.
  document.undoManager().removeAllActions();
  document.updateChangeCount(vl::Document::ChangeCleared);
  document.validateLayers();
  document.validateView();
  return true;
}

bool printDocument(VL3Document& document) { return document.printDocumentWithSettings({}, true); }

// Answers whether closing may go ahead and does not close anything. An unedited document passes
// without a question.
bool shouldCloseDocument(vl::Document& document, QWidget* parent) {
  if (!document.isDocumentEdited()) return true;
  const QString name = QString::fromStdString(document.displayName());
  const SaveAnswer answer = dialogs().askToSave ? dialogs().askToSave(parent, name) : defaultAskToSave(parent, name);
  switch (answer) {
    case SaveAnswer::Cancel: return false;
    case SaveAnswer::DontSave: return true;
    case SaveAnswer::Save: {
      auto* vel = dynamic_cast<VL3Document*>(&document);
      // Saving permits the close only if it worked, so a failed write or a cancelled Save As keeps
      // the changes on screen.
      return vel && saveDocument(*vel, parent);
    }
  }
  return false;
}

void closeDocument(vl::Document* document) {
  vl::DocumentController* controller = vl::DocumentController::sharedDocumentController();
  if (!controller || !document) return;
  for (const auto& d : controller->documents())
    if (d.get() == document) {
      // The controller may hold the last reference, so this copy keeps the document alive until
      // close() has run. The loop ends right after, since the list it walks may have changed.
      std::shared_ptr<vl::Document> keep = d;
      controller->removeDocument(document);
      keep->close();
      return;
    }
}

bool closeAllDocuments() {
  vl::DocumentController* controller = vl::DocumentController::sharedDocumentController();
  if (!controller) return true;
  // A copy, because closeDocument removes entries from the controller's list.
  const std::vector<std::shared_ptr<vl::Document>> documents = controller->documents();
  // The questions come first and the closing second. With three documents and Cancel on the third,
  // none is closed, though the first two may already have been saved.
  for (const auto& document : documents)
    if (!shouldCloseDocument(*document, windowOf(*document))) return false;
  for (const auto& document : documents) closeDocument(document.get());
  return true;
}

void terminateApplication() {
  // One refused document stops the whole quit.
  if (!closeAllDocuments()) return;
  if (vl::Application* app = vl::Application::sharedApplication())
    app->terminate(0);
  else
    QCoreApplication::exit(0);
}

// --- recent documents ----------------------------------------------------------------------------

QStringList recentDocuments() {
  // Cleans the stored list while reading it: empty, missing and repeated paths are dropped and the
  // order is kept. A stored A, B, A with B deleted gives just A.
  QSettings store = settings();
  const QStringList stored = store.value(QLatin1String(kRecentDocumentsKey)).toStringList();
  QStringList present;
  for (const QString& path : stored)
    if (!path.isEmpty() && QFileInfo::exists(path) && !present.contains(path)) present << path;
  while (present.size() > kMaxRecentDocuments) present.removeLast();
  // The settings are written only when the cleaning changed something, so an ordinary read stores
  // nothing.
  if (present != stored) store.setValue(QLatin1String(kRecentDocumentsKey), present);
  return present;
}

void noteRecentDocument(const QString& path) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  QSettings store = settings();
  QStringList list = store.value(QLatin1String(kRecentDocumentsKey)).toStringList();
  // Removing before prepending moves a known path to the front without a duplicate: noting C in A,
  // B, C gives C, A, B. Beyond the limit the oldest entries fall off the end.
  list.removeAll(absolute);
  list.prepend(absolute);
  while (list.size() > kMaxRecentDocuments) list.removeLast();
  store.setValue(QLatin1String(kRecentDocumentsKey), list);
}

void clearRecentDocuments() {
  QSettings store = settings();
  store.remove(QLatin1String(kRecentDocumentsKey));
}

// --- menus -----------------------------------------------------------------------------------------

void buildMenus(VLWindowController& controller) { vl::MainMenu::build(controller.mainWindow()); }

// The handlers capture nothing and look up the document when they run, so they hold no pointer to
// one that has since closed. Most do nothing if no document is found.
void installMenuHandlers(vl::MainMenu::Handlers& handlers) {
  handlers.newDocument = [](QWidget*) { newDocument(); };
  handlers.openDocument = [](QWidget* window) { openDocument(window); };
  handlers.closeDocument = [](QWidget* window) {
    // Goes through the window's own close handling and not straight to closeDocument.
    if (window) window->close();
  };
  handlers.saveDocument = [](QWidget* window) {
    if (VL3Document* d = documentOfWindow(window)) saveDocument(*d, window);
  };
  handlers.saveDocumentAs = [](QWidget* window) {
    if (VL3Document* d = documentOfWindow(window)) saveDocumentAs(*d, window);
  };
  handlers.revertDocument = [](QWidget* window) {
    if (VL3Document* d = documentOfWindow(window)) revertDocument(*d, window);
  };
  handlers.printDocument = [](QWidget* window) {
    if (VL3Document* d = documentOfWindow(window)) printDocument(*d);
  };
  handlers.exportDocument = [](QWidget* window) {
    VL3Document* d = documentOfWindow(window);
    // The hook is optional, and without it the command does nothing. It is called once, for the
    // document's first VLWindowController.
    if (!d || !VLWindowController::exportHook) return;
    for (const auto& controller : d->windowControllers())
      if (auto* w = dynamic_cast<VLWindowController*>(controller.get())) {
        VLWindowController::exportHook(*w);
        return;
      }
  };
  // -- export to folder: the export panel with its folder box on.
  handlers.exportDocumentToFolder = [](QWidget* window) {
    if (VL3Document* d = documentOfWindow(window)) VLExportPanel::run(d, window, true);
  };
  // -- end of export to folder
  handlers.quit = [](QWidget*) { terminateApplication(); };
  handlers.recentDocuments = [] {
    std::vector<std::string> paths;
    // Built afresh for each request, so files deleted in the meantime are already gone from the
    // list.
    for (const QString& path : recentDocuments()) paths.push_back(path.toStdString());
    return paths;
  };
  handlers.openRecentDocument = [](QWidget* window, const std::string& path) {
    // If the file vanished after the list was made, openDocumentAtPath reports it over this
    // window.
    openDocumentAtPath(QString::fromStdString(path), window);
  };
  handlers.clearRecentDocuments = [](QWidget*) { clearRecentDocuments(); };
}

}  // namespace VLDocumentWindowFiles
