/*
 * Tracks how far a document is from its file, keeps a crash copy of unsaved work, and ties the
 * document to its window controllers. Undo manager notifications feed updateChangeCount(), which
 * adjusts the count and starts a single-shot timer; when it fires, autosaveDocument() writes the
 * copy and a note beside it. The copy's path links these steps: later autosaves reuse it, and
 * clearing the changes or closing deletes the copy and forgets the path. Window controllers are
 * shared objects that point back to the document, so that link is reset whenever they are let go.
 */
#include "Platform/AppKit/Core/Document.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "Platform/AppKit/Core/DocumentController.h"
#include "Platform/AppKit/Core/WindowController.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UUID.h"

namespace vl {

VL_DEFINE_OBJECT(Document, Object)

void Document::registerProperties(ClassInfo& info) {
  // displayName and isDocumentEdited are registered without a setter; only fileType can be written
  // through its key.
  info.property(Keys::displayName, &Document::displayName);
  info.property(Keys::fileType, &Document::fileType, &Document::setFileType);
  info.property(Keys::isDocumentEdited, &Document::isDocumentEdited);
}

Document::Document() : undoManager_(std::make_unique<UndoManager>()) {
  NotificationCenter& center = NotificationCenter::defaultCenter();
  // Passed as the sender to observe, so that other documents' undo managers do not change this
  // count.
  const void* manager = undoManager_.get();
  undoObservations_.push_back(center.addObserver(NSUndoManagerDidCloseUndoGroupNotification, manager,
                                                 [this](const Notification&) {
                                                   // Only whole user actions count, not nested groups.
                                                   if (undoManager_->groupingLevel() == 0) updateChangeCount(ChangeDone);
                                                 }));
  undoObservations_.push_back(center.addObserver(NSUndoManagerDidUndoChangeNotification, manager,
                                                 [this](const Notification&) { updateChangeCount(ChangeUndone); }));
  undoObservations_.push_back(center.addObserver(NSUndoManagerDidRedoChangeNotification, manager,
                                                 [this](const Notification&) { updateChangeCount(ChangeRedone); }));
}

// The observers capture this and are dropped before anything else is torn down. The autosaved copy
// is not removed here: only close(), a cleared change count or an autosave with nothing to save
// does that.
Document::~Document() {
  undoObservations_.clear();
  for (const auto& controller : windowControllers_)
    if (controller) controller->setDocument(nullptr);
}

// A file "/docs/Plan.txt" gives "Plan". Untitled documents show their number from 2 on, so number
// 1 is plain "Untitled".
std::string Document::displayName() const {
  if (!filePath_.empty()) return std::filesystem::path(filePath_).stem().string();
  if (untitledNumber_ > 1) return "Untitled " + std::to_string(untitledNumber_);
  return "Untitled";
}

// The count is signed: two changes and two undos return it to 0, and an undo right after a clear
// takes it to -1. autosaveDocument() takes 0 to mean that there is nothing to save. Undo and redo
// also leave the copy out of date, so they schedule an autosave like a new change.
void Document::updateChangeCount(ChangeType change) {
  switch (change) {
    case ChangeDone:
    case ChangeRedone:
      ++changeCount_;
      hasUnautosavedChanges_ = true;
      break;
    case ChangeUndone:
      --changeCount_;
      hasUnautosavedChanges_ = true;
      break;
    case ChangeAutosaved:
      // The edits are safe in the copy, but the document's file does not have them.
      hasUnautosavedChanges_ = false;
      if (autosaveTimer_) autosaveTimer_->stop();
      // Returns without touching the count or announcing isDocumentEdited, since an autosave does
      // not alter whether the document is edited.
      return;
    case ChangeCleared:
    case ChangeReadOtherContents:
      changeCount_ = 0;
      hasUnautosavedChanges_ = false;
      if (autosaveTimer_) autosaveTimer_->stop();
      // The copy has served its purpose once the contents match a file again; left in place, it
      // could be offered for recovery.
      removeAutosavedContents();
      break;
  }
  if (hasUnautosavedChanges_) scheduleAutosaving();
  didChangeValueForKey(Keys::isDocumentEdited);
}

// --- autosave -------------------------------------------------------------------------------------

void Document::scheduleAutosaving() {
  DocumentController* controller = DocumentController::sharedDocumentController();
  const double delay = controller ? controller->autosavingDelay() : 0;
  // A missing controller or a delay of zero or less turns timed autosaving off. A QTimer also
  // needs a running application object, so nothing is scheduled without one.
  if (delay <= 0 || !QCoreApplication::instance()) return;
  if (!autosaveTimer_) {
    autosaveTimer_ = std::make_unique<QTimer>();
    autosaveTimer_->setSingleShot(true);
    // Capturing this is sound because the document owns the timer, which is destroyed with it.
    QObject::connect(autosaveTimer_.get(), &QTimer::timeout, [this] {
      std::string error;
      // A failure is logged by autosaveDocument; the next change tries again.
      autosaveDocument(&error);
    });
  }
  // A pending timer is left running rather than restarted, so steady typing cannot postpone the
  // autosave. With a delay of 5 seconds, changes at 0 and 4 seconds are both written at 5.
  if (autosaveTimer_->isActive()) return;
  // The delay is in seconds and the timer takes milliseconds: 0.5 becomes 500.
  autosaveTimer_->start(static_cast<int>(std::lround(delay * 1000.0)));
}

bool Document::isAutosaveScheduled() const { return autosaveTimer_ && autosaveTimer_->isActive(); }

bool Document::autosaveDocument(std::string* error) {
  // A direct call makes the pending timer pointless, so it is stopped; the change after a failure
  // starts it afresh.
  if (autosaveTimer_) autosaveTimer_->stop();
  if (changeCount_ == 0) {
    // Nothing differs from the file (or an untitled document is still empty).
    removeAutosavedContents();
    hasUnautosavedChanges_ = false;
    return true;
  }
  // The first autosave picks a name and later ones overwrite the same file, so a document has at
  // most one current copy.
  std::string path = autosavedContentsFilePath_;
  if (path.empty()) {
    DocumentController* controller = DocumentController::sharedDocumentController();
    std::string folderError = "there is no document controller";
    const std::string folder = controller ? controller->autosaveSessionFolder(&folderError) : std::string();
    if (folder.empty()) {
      logMessage("autosave: \"%s\" could not be autosaved: %s", displayName().c_str(), folderError.c_str());
      if (error) *error = folderError;
      return false;
    }
    const DocumentController::DocumentType* type = DocumentController::documentTypeNamed(fileType_);
    // The first extension of the document's type is used; an unknown type, or one without
    // extensions, gets "autosave".
    const std::string extension = type && !type->extensions.empty() ? type->extensions.front() : "autosave";
    path = folder + "/" + makeUUIDString() + "." + extension;
  }
  std::string writeError;
  if (!writeAutosavedContents(path, &writeError)) {
    if (writeError.empty()) writeError = "the copy could not be written to " + path;
    logMessage("autosave: \"%s\" could not be autosaved: %s", displayName().c_str(), writeError.c_str());
    if (error) *error = writeError;
    return false;
  }
  // Stored only after a successful write, so a failed first attempt leaves no path behind and the
  // next one picks a new name. writeAutosaveNote() needs the path, so it follows.
  autosavedContentsFilePath_ = path;
  writeAutosaveNote();
  updateChangeCount(ChangeAutosaved);
  return true;
}

void Document::writeAutosaveNote() const {
  if (autosavedContentsFilePath_.empty()) return;
  // An untitled document gets no filePath entry. The note is rewritten with each autosave, so a
  // changed name or file is picked up then.
  Dictionary note = {{"fileType", Value(fileType_)}, {"displayName", Value(displayName())}, {"date", Value(Date::now())}};
  if (!filePath_.empty()) note["filePath"] = Value(filePath_);
  // Without its note the copy still reopens, as an untitled document.
  if (!PropertyList::writeFile(Value(std::move(note)), DocumentController::autosaveNotePath(autosavedContentsFilePath_),
                               PropertyList::Format::XML))
    logMessage("autosave: the note beside %s could not be written", autosavedContentsFilePath_.c_str());
}

void Document::removeAutosavedContents() {
  if (autosavedContentsFilePath_.empty()) return;
  DocumentController::removeAutosavedCopy(autosavedContentsFilePath_);
  autosavedContentsFilePath_.clear();
}

// This version just reports failure, so autosaveDocument() then logs the message and keeps no
// path.
bool Document::writeAutosavedContents(const std::string& path, std::string* error) {
  (void)path;
  if (error) *error = "the document cannot write its contents";
  return false;
}

bool Document::readAutosavedContents(const std::string& path, const std::string& type, std::string* error) {
  (void)path;
  (void)type;
  if (error) *error = "the document cannot read its contents";
  return false;
}

void Document::addWindowController(std::shared_ptr<WindowController> controller) {
  if (!controller) return;
  // Adding the same controller twice is ignored, so its window is not shown or closed twice.
  if (std::find(windowControllers_.begin(), windowControllers_.end(), controller) != windowControllers_.end()) return;
  controller->setDocument(this);
  windowControllers_.push_back(std::move(controller));
}

void Document::removeWindowController(WindowController* controller) {
  auto it = std::find_if(windowControllers_.begin(), windowControllers_.end(),
                         [controller](const auto& c) { return c.get() == controller; });
  if (it == windowControllers_.end()) return;
  // Holds a reference across the erase; if the list had the last one, the controller would be gone
  // before its document pointer is reset.
  std::shared_ptr<WindowController> keep = *it;
  windowControllers_.erase(it);
  keep->setDocument(nullptr);
}

void Document::showWindows() {
  for (const auto& controller : windowControllers_) controller->showWindow();
}

void Document::close() {
  // The timer is stopped and the copy deleted before the windows close, so nothing unsaved is left
  // to recover. Callers must settle the question of unsaved changes before calling this.
  if (autosaveTimer_) autosaveTimer_->stop();
  hasUnautosavedChanges_ = false;
  removeAutosavedContents();
  std::vector<std::shared_ptr<WindowController>> controllers;
  // The list is emptied first, so a controller that calls removeWindowController() while closing
  // finds nothing and cannot disturb the loop. The local vector keeps the controllers alive until
  // it ends.
  controllers.swap(windowControllers_);
  for (const auto& controller : controllers) {
    controller->close();
    controller->setDocument(nullptr);
  }
}

}  // namespace vl
