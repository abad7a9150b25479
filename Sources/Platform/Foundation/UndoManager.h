#pragma once
// UndoManager: stacks of undo and redo groups. An edit registers its inverse;
// undoing a group runs its actions in reverse order, and whatever those
// actions register is collected as one redo group mirroring the undone one
// (nested groups stay nested). Redo works the same way towards the undo stack.
//
// With groupsByEvent (the default) a registration outside any group opens a
// group that closes at the end of the current event-loop pass (when a
// QCoreApplication exists, through a zero-time queued call); code without an
// event loop closes it with endEventGroup(). Explicit groups opened with
// beginUndoGrouping() at level 0 are top-level groups of their own.
//
// Repeated edits: an edit that identical edits may follow (the same key path
// set on the same objects again and again during a drag) marks the innermost
// open group after registering its inverse. An identical edit that comes next,
// with nothing registered or nested in between, asks continuesEdit and then
// registers nothing: the group already restores the state from before the
// first edit of the run, so a gesture keeps one inverse however many values it
// passes through. Groups that are already closed are never extended.
//
// Main thread only. Posts the notifications named below on the default
// centre with the manager as object.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vl {

// A top-level group was closed.
inline constexpr const char* NSUndoManagerDidCloseUndoGroupNotification = "NSUndoManagerDidCloseUndoGroupNotification";
// An undo or redo is about to run its group.
inline constexpr const char* NSUndoManagerWillUndoChangeNotification = "NSUndoManagerWillUndoChangeNotification";
inline constexpr const char* NSUndoManagerWillRedoChangeNotification = "NSUndoManagerWillRedoChangeNotification";
// An undo or redo has run its group.
inline constexpr const char* NSUndoManagerDidUndoChangeNotification = "NSUndoManagerDidUndoChangeNotification";
inline constexpr const char* NSUndoManagerDidRedoChangeNotification = "NSUndoManagerDidRedoChangeNotification";

class UndoManager {
 public:
  UndoManager();
  ~UndoManager();
  UndoManager(const UndoManager&) = delete;
  UndoManager& operator=(const UndoManager&) = delete;

  // Registers the inverse of an edit. Ignored while registration is disabled.
  void registerUndo(const void* target, std::function<void()> action);
  // Names the top-level group being built (or, with no open group, the most
  // recent group of the stack being filled).
  void setActionName(const std::string& name);
  std::string undoActionName() const;
  std::string redoActionName() const;
  bool canUndo() const;
  bool canRedo() const;

  // Undoes the last top-level group; an open event group is closed first.
  // Refused (logged) while nested groups are open.
  void undo();
  void redo();
  // Undoes the last group of the undo stack; refused while a group is open.
  void undoNestedGroup();

  void beginUndoGrouping();
  void endUndoGrouping();
  int groupingLevel() const;
  bool groupsByEvent() const { return groupsByEvent_; }
  void setGroupsByEvent(bool groupsByEvent) { groupsByEvent_ = groupsByEvent; }
  // Closes the group that a registration opened automatically, if it is open.
  void endEventGroup();

  // What makes two edits the same: a name (a key path) and the objects they
  // change, compared by identity; an object that has gone ends the run.
  struct EditKey {
    std::string name;
    std::vector<std::weak_ptr<const void>> objects;

    template <class T>
    static EditKey of(std::string name, const std::vector<std::shared_ptr<T>>& objects) {
      EditKey key{std::move(name), {}};
      key.objects.reserve(objects.size());
      for (const auto& object : objects) key.objects.emplace_back(std::shared_ptr<const void>(object));
      return key;
    }
  };
  // Marks the innermost open group as ending with the edit just registered.
  // Ignored while undoing or redoing, with registration disabled or with no
  // open group.
  void markCoalescibleEdit(const void* target, EditKey key);
  // True when the innermost open group still ends with an edit marked with
  // the same target and key, so the edit need not register again.
  bool continuesEdit(const void* target, const EditKey& key) const;

  bool isUndoing() const { return undoing_; }
  bool isRedoing() const { return redoing_; }

  void disableUndoRegistration();
  void enableUndoRegistration();
  bool isUndoRegistrationEnabled() const { return disableCount_ == 0; }

  // Clears both stacks and any open groups, and re-enables registration.
  void removeAllActions();
  // Drops every action registered with that target; groups left empty go too.
  void removeAllActionsWithTarget(const void* target);

  // 0 means unlimited; otherwise the oldest groups beyond the limit are dropped.
  void setLevelsOfUndo(int levels);
  int levelsOfUndo() const { return levelsOfUndo_; }

  // Called after every change of the stacks (undo, redo, close of a top-level
  // group, removal); used for the edited state of a document.
  void setChangeObserver(std::function<void()> observer) { changeObserver_ = std::move(observer); }

  // Number of top-level groups on each stack (diagnostics and tests).
  size_t undoCount() const { return undoStack_.size(); }
  size_t redoCount() const { return redoStack_.size(); }

  struct Group;

 private:
  void openGroup();
  void closeGroup();
  void pushTopLevel(std::shared_ptr<Group> group);
  void perform(bool isUndo);
  void replay(const Group& group);
  void trim(std::vector<std::shared_ptr<Group>>& stack);
  void changed();
  void post(const char* name);
  void scheduleEventGroupEnd();

  std::vector<std::shared_ptr<Group>> undoStack_;
  std::vector<std::shared_ptr<Group>> redoStack_;
  std::vector<std::shared_ptr<Group>> openGroups_;  // outermost first
  bool eventGroupOpen_ = false;                       // openGroups_[0] was opened by a registration
  unsigned eventGeneration_ = 0;
  bool groupsByEvent_ = true;
  bool undoing_ = false;
  bool redoing_ = false;
  int disableCount_ = 0;
  int levelsOfUndo_ = 0;
  std::function<void()> changeObserver_;
  std::shared_ptr<bool> alive_;
};

}  // namespace vl
