#pragma once
// Document: one open document: its file, its type, its undo manager, its
// edited state and its window controllers. Subclasses make their window
// controllers and read and write their contents.
#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/UndoManager.h"

class QTimer;

namespace vl {

class WindowController;

class Document : public Object {
  VL_OBJECT(Document, Object)

  struct Keys : Object::Keys {
    VL_KEYS(displayName, fileType, isDocumentEdited)
  };

 public:
  enum ChangeType {
    ChangeDone = 0,
    ChangeUndone = 1,
    ChangeCleared = 2,
    ChangeReadOtherContents = 3,
    ChangeAutosaved = 4,
    ChangeRedone = 5,
  };

  Document();
  ~Document() override;

  const std::string& filePath() const { return filePath_; }
  void setFilePath(const std::string& path) { filePath_ = path; }
  const std::string& fileType() const { return fileType_; }
  void setFileType(const std::string& type) { fileType_ = type; }
  // The file name without its extension; for an untitled document
  // "Untitled", or "Untitled <n>" from the second one on.
  virtual std::string displayName() const;
  void setUntitledNumber(int number) { untitledNumber_ = number; }
  int untitledNumber() const { return untitledNumber_; }

  // The document's own undo manager; its undo groups count as changes.
  UndoManager& undoManager() { return *undoManager_; }
  const UndoManager& undoManager() const { return *undoManager_; }

  // A change, undo or redo marks the document edited and schedules an
  // autosave; ChangeAutosaved marks it autosaved and leaves it edited;
  // ChangeCleared (saved, reverted) and ChangeReadOtherContents make it
  // unedited and remove its autosaved copy.
  virtual void updateChangeCount(ChangeType change);
  long changeCount() const { return changeCount_; }
  // Subclasses may answer otherwise (a document edited for another program).
  virtual bool isDocumentEdited() const { return changeCount_ != 0; }

  // --- autosave ---
  // Changes made since the last autosave or save.
  bool hasUnautosavedChanges() const { return hasUnautosavedChanges_; }
  // Starts the autosave timer (the document controller's autosaving delay)
  // unless it runs already, so steady editing still autosaves; nothing
  // without an event loop or with a delay of 0.
  void scheduleAutosaving();
  bool isAutosaveScheduled() const;
  // Writes the document's contents to its copy in the document controller's
  // autosave folder, beside a note of its file, type and name. The document
  // keeps its file, its edited state and its undo history: an autosave is
  // never a save. A document with nothing edited has its copy removed
  // instead. False (logged, the document still counting as not autosaved)
  // when the copy cannot be written.
  virtual bool autosaveDocument(std::string* error = nullptr);
  // The autosaved copy; "" when there is none.
  const std::string& autosavedContentsFilePath() const { return autosavedContentsFilePath_; }
  void setAutosavedContentsFilePath(const std::string& path) { autosavedContentsFilePath_ = path; }
  // Removes the autosaved copy and its note.
  void removeAutosavedContents();
  // Writes the note beside the copy (its file, type and name).
  void writeAutosaveNote() const;
  // The document's own writer and reader of a whole copy of its contents at
  // a path, without taking the path as its file; the base writes nothing.
  virtual bool writeAutosavedContents(const std::string& path, std::string* error);
  virtual bool readAutosavedContents(const std::string& path, const std::string& type, std::string* error);

  const std::vector<std::shared_ptr<WindowController>>& windowControllers() const { return windowControllers_; }
  void addWindowController(std::shared_ptr<WindowController> controller);
  void removeWindowController(WindowController* controller);
  // Makes the window controllers of the document; the base makes none.
  virtual void makeWindowControllers() {}
  // Shows every window of the document.
  virtual void showWindows();
  // Closes the windows, drops the window controllers and removes the
  // autosaved copy: a document closed on purpose has nothing to recover.
  virtual void close();

 private:
  std::string filePath_;
  std::string fileType_;
  int untitledNumber_ = 0;
  long changeCount_ = 0;
  bool hasUnautosavedChanges_ = false;
  std::string autosavedContentsFilePath_;
  std::unique_ptr<QTimer> autosaveTimer_;
  std::unique_ptr<UndoManager> undoManager_;
  std::vector<std::shared_ptr<WindowController>> windowControllers_;
  std::vector<NotificationObservation> undoObservations_;
};

}  // namespace vl
