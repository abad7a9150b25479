#pragma once
// The document architecture's file commands for the document windows: New,
// Open (a ".vel3" package is a folder and is picked like a file), Save,
// Save As, Revert, Print, Open Recent, Close with its question about unsaved
// changes, and Quit asking for every edited document; the menus of the
// document window.
//
// The questions and panels go through dialogs(): empty entries use the
// window toolkit's dialogs; tests put their answers there.
#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>

#include "Platform/AppKit/MainMenu.h"

class QWidget;
class VL3Document;
class VLWindowController;

namespace vl {
class Document;
}

namespace VLDocumentWindowFiles {

inline constexpr const char* kPackageExtension = "vel3";
inline constexpr const char* kRecentDocumentsKey = "RecentDocuments";
inline constexpr int kMaxRecentDocuments = 10;

enum class SaveAnswer { Save, DontSave, Cancel };

struct Dialogs {
  // The chosen path; empty when cancelled.
  std::function<QString(QWidget* parent)> openPath;
  std::function<QString(QWidget* parent, const QString& suggestedName)> savePath;
  std::function<SaveAnswer(QWidget* parent, const QString& documentName)> askToSave;
  std::function<bool(QWidget* parent, const QString& documentName)> confirmRevert;
  // Shown without blocking the event loop.
  std::function<void(QWidget* parent, const QString& title, const QString& message)> showError;
};
Dialogs& dialogs();

// Logs one line and shows the error in front of the parent's window without
// blocking (through dialogs().showError when set).
void showError(QWidget* parent, const QString& title, const QString& message);

// A file dialog that takes a ".vel3" folder as a document: accepting or
// double-clicking one answers it instead of entering it.
class PackageFileDialog : public QFileDialog {
 public:
  PackageFileDialog(QWidget* parent, QFileDialog::AcceptMode mode);
  // The chosen document path (also when it is a package folder).
  QString chosenPath() const { return chosen_; }
  static bool isPackagePath(const QString& path);
  // The Open or Save button.
  void accept() override;

 private:
  QString chosen_;
};

// The folder the save and export panels open in: the last folder a file
// was saved or exported to, else the user's documents folder.
inline constexpr const char* kLastSaveFolderKey = "LastSaveFolder";
QString saveFolder();
// Remembers the folder of a chosen path for the next panel.
void rememberSaveFolder(const QString& chosenPath);

// --- commands -------------------------------------------------------------------------------
// A new untitled document with its window; false (logged) on failure.
bool newDocument();
// Opens the file in a new window, or brings its window forward when it is
// open already; a file that cannot be read shows an error (and is logged).
std::shared_ptr<VL3Document> openDocumentAtPath(const QString& path, QWidget* parent);
// Runs the open panel.
void openDocument(QWidget* parent);
// Save asks for a path for an untitled document; both are atomic and answer
// false when cancelled or failed (the failure is shown). Save of a document
// that edits a live link sends the graphic back to the link instead.
bool saveDocument(VL3Document& document, QWidget* parent);
bool saveDocumentAs(VL3Document& document, QWidget* parent);
// Reads the file again, after asking; false when cancelled, untitled or failed.
bool revertDocument(VL3Document& document, QWidget* parent);
bool printDocument(VL3Document& document);
// True when the document may close: unedited, saved, or its changes dropped.
bool shouldCloseDocument(vl::Document& document, QWidget* parent);
// Closes the document and its windows.
void closeDocument(vl::Document* document);
// Asks for every edited document; true when all may close (they are then closed).
bool closeAllDocuments();
// Quit: closes every document (asking) and ends the application.
void terminateApplication();

// --- recent documents -------------------------------------------------------------------------
// Newest first, at most kMaxRecentDocuments, files that exist only.
QStringList recentDocuments();
void noteRecentDocument(const QString& path);
void clearRecentDocuments();

// --- menus ------------------------------------------------------------------------------------
// The menu bar of a document window: the application menu, File (with Save
// As..., Revert, Open Recent, Export...), Edit and Help; the window adds its
// own commands to it (VLWindowController::installWindowCommands).
void buildMenus(VLWindowController& window);
// The File and Quit handlers of the menus (New, Open..., Open Recent, Close,
// Save, Save As..., Revert to Saved, Export..., Export to Folder..., Print..., Quit).
void installMenuHandlers(vl::MainMenu::Handlers& handlers);

}  // namespace VLDocumentWindowFiles
