#include "Platform/AppKit/Core/Document.h"

#include <algorithm>
#include <filesystem>

#include "Platform/AppKit/Core/WindowController.h"

namespace vl {

VL_DEFINE_OBJECT(Document, Object)

void Document::registerProperties(ClassInfo& info) {
  info.property(Keys::displayName, &Document::displayName);
  info.property(Keys::fileType, &Document::fileType, &Document::setFileType);
  info.property(Keys::isDocumentEdited, &Document::isDocumentEdited);
}

Document::Document() : undoManager_(std::make_unique<UndoManager>()) {
  NotificationCenter& center = NotificationCenter::defaultCenter();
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

Document::~Document() {
  undoObservations_.clear();
  for (const auto& controller : windowControllers_)
    if (controller) controller->setDocument(nullptr);
}

std::string Document::displayName() const {
  if (!filePath_.empty()) return std::filesystem::path(filePath_).stem().string();
  if (untitledNumber_ > 1) return "Untitled " + std::to_string(untitledNumber_);
  return "Untitled";
}

void Document::updateChangeCount(ChangeType change) {
  switch (change) {
    case ChangeDone:
    case ChangeRedone:
      ++changeCount_;
      break;
    case ChangeUndone:
      --changeCount_;
      break;
    case ChangeCleared:
    case ChangeAutosaved:
    case ChangeReadOtherContents:
      changeCount_ = 0;
      break;
  }
  didChangeValueForKey(Keys::isDocumentEdited);
}

void Document::addWindowController(std::shared_ptr<WindowController> controller) {
  if (!controller) return;
  if (std::find(windowControllers_.begin(), windowControllers_.end(), controller) != windowControllers_.end()) return;
  controller->setDocument(this);
  windowControllers_.push_back(std::move(controller));
}

void Document::removeWindowController(WindowController* controller) {
  auto it = std::find_if(windowControllers_.begin(), windowControllers_.end(),
                         [controller](const auto& c) { return c.get() == controller; });
  if (it == windowControllers_.end()) return;
  std::shared_ptr<WindowController> keep = *it;
  windowControllers_.erase(it);
  keep->setDocument(nullptr);
}

void Document::showWindows() {
  for (const auto& controller : windowControllers_) controller->showWindow();
}

void Document::close() {
  std::vector<std::shared_ptr<WindowController>> controllers;
  controllers.swap(windowControllers_);
  for (const auto& controller : controllers) {
    controller->close();
    controller->setDocument(nullptr);
  }
}

}  // namespace vl
