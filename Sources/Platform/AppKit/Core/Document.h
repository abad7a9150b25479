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

  virtual void updateChangeCount(ChangeType change);
  long changeCount() const { return changeCount_; }
  // Subclasses may answer otherwise (a document edited for another program).
  virtual bool isDocumentEdited() const { return changeCount_ != 0; }

  const std::vector<std::shared_ptr<WindowController>>& windowControllers() const { return windowControllers_; }
  void addWindowController(std::shared_ptr<WindowController> controller);
  void removeWindowController(WindowController* controller);
  // Makes the window controllers of the document; the base makes none.
  virtual void makeWindowControllers() {}
  // Shows every window of the document.
  virtual void showWindows();
  // Closes the windows and drops the window controllers.
  virtual void close();

 private:
  std::string filePath_;
  std::string fileType_;
  int untitledNumber_ = 0;
  long changeCount_ = 0;
  std::unique_ptr<UndoManager> undoManager_;
  std::vector<std::shared_ptr<WindowController>> windowControllers_;
  std::vector<NotificationObservation> undoObservations_;
};

}  // namespace vl
