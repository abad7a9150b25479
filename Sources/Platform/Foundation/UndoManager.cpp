/*
 * Records inverse actions in a tree of groups and replays them backwards to undo or redo.
 * registerUndo appends to the innermost open group; closing a group moves it into its parent or,
 * at the outermost level, onto a stack. perform pops a group and replays it with undoing_ or
 * redoing_ set, while a fresh open group collects what the actions register and then goes onto the
 * opposite stack. Those two flags also make the public entry points refuse calls that would
 * disturb the collecting group.
 */
#include "Platform/Foundation/UndoManager.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <optional>
#include <variant>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"

namespace vl {

// A node of the tree: items holds actions and nested groups in registration order. Names are set
// on outermost groups only.
struct UndoManager::Group {
  struct Action {
    // Used only as an address to compare; holding it does not keep the object alive.
    const void* target;
    std::function<void()> fn;
  };
  // The edit the group ends with, while nothing has been added after it.
  struct Run {
    const void* target;
    EditKey key;
    // The size of items when the mark was made. A different size later means something was added
    // after the edit, so the run is over.
    size_t itemCount;
  };
  std::string actionName;
  std::vector<std::variant<Action, std::shared_ptr<Group>>> items;
  std::optional<Run> run;

  bool empty() const { return items.empty(); }

  // Removes the target's actions here and below; nested groups left empty go.
  void removeTarget(const void* target) {
    // Removing items could let a later registration bring the count back to the marked one, say 3
    // to 2 to 3, and an unrelated action would then pass for the marked edit.
    run.reset();
    std::erase_if(items, [target](auto& item) {
      if (auto* a = std::get_if<Action>(&item)) return a->target == target;
      auto& g = std::get<std::shared_ptr<Group>>(item);
      g->removeTarget(target);
      return g->empty();
    });
  }
};

// Queued calls hold a weak pointer to this flag, which expires with the manager.
UndoManager::UndoManager() : alive_(std::make_shared<bool>(true)) {}

UndoManager::~UndoManager() = default;

void UndoManager::post(const char* name) { NotificationCenter::defaultCenter().postNotification(name, this); }

void UndoManager::changed() {
  if (changeObserver_) changeObserver_();
}

void UndoManager::openGroup() { openGroups_.push_back(std::make_shared<Group>()); }

// Needs at least one open group. An empty group vanishes without a notification, so opening and
// closing one leaves no undo step.
void UndoManager::closeGroup() {
  std::shared_ptr<Group> group = openGroups_.back();
  openGroups_.pop_back();
  group->run.reset();  // a closed group is never extended
  if (openGroups_.empty()) {
    eventGroupOpen_ = false;
    if (group->empty()) return;
    pushTopLevel(std::move(group));
    post(NSUndoManagerDidCloseUndoGroupNotification);
    changed();
  } else if (!group->empty()) {
    openGroups_.back()->items.emplace_back(std::move(group));
  }
}

void UndoManager::pushTopLevel(std::shared_ptr<Group> group) {
  auto& stack = undoing_ ? redoStack_ : undoStack_;
  stack.push_back(std::move(group));
  trim(stack);
}

// With a limit of 3 and 5 groups, the first 5 - 3 = 2 are erased; the newest sit at the back.
void UndoManager::trim(std::vector<std::shared_ptr<Group>>& stack) {
  if (levelsOfUndo_ > 0 && stack.size() > static_cast<size_t>(levelsOfUndo_))
    stack.erase(stack.begin(), stack.begin() + static_cast<long>(stack.size() - static_cast<size_t>(levelsOfUndo_)));
}

void UndoManager::scheduleEventGroupEnd() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  std::weak_ptr<bool> alive = alive_;
  unsigned generation = eventGeneration_;
  QMetaObject::invokeMethod(
      app,
      [this, alive, generation] {
        // The alive test must come first, since reading eventGeneration_ goes through this. The
        // generation test stops a call queued for an event group that has already been closed from
        // ending a newer one.
        if (alive.expired() || generation != eventGeneration_) return;
        endEventGroup();
      },
      Qt::QueuedConnection);
}

void UndoManager::registerUndo(const void* target, std::function<void()> action) {
  if (!action || !isUndoRegistrationEnabled()) return;
  // Registrations made while undoing or redoing skip this block: clearing the redo stack there
  // would lose the steps still to be redone, and perform has already opened the group that
  // receives them.
  if (!undoing_ && !redoing_) {
    if (!redoStack_.empty()) {
      redoStack_.clear();
      changed();
    }
    if (openGroups_.empty()) {
      if (!groupsByEvent_) {
        VLLog("UndoManager: registration outside an undo group with groupsByEvent off; ignored");
        return;
      }
      openGroup();
      eventGroupOpen_ = true;
      // Raised before scheduling, so the queued call carries the number of the group just opened.
      ++eventGeneration_;
      scheduleEventGroupEnd();
    }
  }
  openGroups_.back()->items.emplace_back(Group::Action{target, std::move(action)});
}

namespace {
// Compares ownership rather than addresses, so a new object at a reused address does not match one
// that has gone.
bool sameObject(const std::weak_ptr<const void>& a, const std::weak_ptr<const void>& b) {
  return !a.expired() && !a.owner_before(b) && !b.owner_before(a);
}
}  // namespace

// Must follow the registration it describes, because it records the current item count. A second
// mark replaces the first.
void UndoManager::markCoalescibleEdit(const void* target, EditKey key) {
  if (undoing_ || redoing_ || !isUndoRegistrationEnabled() || openGroups_.empty()) return;
  Group& group = *openGroups_.back();
  group.run = Group::Run{target, std::move(key), group.items.size()};
}

bool UndoManager::continuesEdit(const void* target, const EditKey& key) const {
  if (undoing_ || redoing_ || !isUndoRegistrationEnabled() || openGroups_.empty()) return false;
  const Group& group = *openGroups_.back();
  if (!group.run || group.run->target != target || group.run->itemCount != group.items.size()) return false;
  const EditKey& last = group.run->key;
  if (last.name != key.name || last.objects.size() != key.objects.size()) return false;
  // Objects are compared position by position, so the same objects in another order count as a
  // different edit.
  for (size_t i = 0; i < key.objects.size(); ++i)
    if (!sameObject(last.objects[i], key.objects[i])) return false;
  return true;
}

void UndoManager::setActionName(const std::string& name) {
  if (!openGroups_.empty()) {
    // While undoing or redoing, the outermost group is the one collecting the inverse, so an
    // action that sets a name renames the opposite step.
    openGroups_.front()->actionName = name;
    return;
  }
  auto& stack = undoing_ ? redoStack_ : undoStack_;
  if (!stack.empty()) stack.back()->actionName = name;
}

std::string UndoManager::undoActionName() const {
  // A non-empty open group comes before the stack because undo() closes it and then runs it.
  if (!undoing_ && !redoing_ && !openGroups_.empty() && !openGroups_.front()->empty())
    return openGroups_.front()->actionName;
  return undoStack_.empty() ? std::string() : undoStack_.back()->actionName;
}

std::string UndoManager::redoActionName() const {
  return redoStack_.empty() ? std::string() : redoStack_.back()->actionName;
}

bool UndoManager::canUndo() const {
  if (!undoStack_.empty()) return true;
  return !undoing_ && !redoing_ && !openGroups_.empty() && !openGroups_.front()->empty();
}

bool UndoManager::canRedo() const { return !redoStack_.empty(); }

void UndoManager::beginUndoGrouping() { openGroup(); }

void UndoManager::endUndoGrouping() {
  if (openGroups_.empty()) {
    VLLog("UndoManager: endUndoGrouping called without a matching beginUndoGrouping");
    return;
  }
  if ((undoing_ || redoing_) && openGroups_.size() == 1) {
    // The group collecting the inverse of an undo or redo is closed by it.
    VLLog("UndoManager: endUndoGrouping called without a matching beginUndoGrouping");
    return;
  }
  if (openGroups_.size() == 1 && eventGroupOpen_ && !undoing_ && !redoing_) {
    // The automatic group is closed by the event loop or endEventGroup().
    VLLog("UndoManager: endUndoGrouping called without a matching beginUndoGrouping");
    return;
  }
  closeGroup();
}

int UndoManager::groupingLevel() const { return static_cast<int>(openGroups_.size()); }

// Does nothing during undo or redo, when the open groups belong to perform. Closing runs from the
// innermost outwards, so each non-empty group becomes an item of its parent before that parent
// closes.
void UndoManager::endEventGroup() {
  if (!eventGroupOpen_ || undoing_ || redoing_) return;
  if (openGroups_.size() > 1)
    VLLog("UndoManager: %zu undo groups left open at the end of the event; closing them",
          openGroups_.size() - 1);
  while (!openGroups_.empty()) closeGroup();
  eventGroupOpen_ = false;
}

void UndoManager::undo() {
  if (undoing_ || redoing_) {
    VLLog("UndoManager: undo called while undoing or redoing; ignored");
    return;
  }
  // Closing first puts the pending edits on the undo stack, where perform finds them. Groups
  // nested in an automatic group are closed here as well, so the refusal below concerns explicit
  // groups.
  if (eventGroupOpen_) endEventGroup();
  if (!openGroups_.empty()) {
    if (openGroups_.size() > 1) {
      VLLog("UndoManager: undo called with nested undo groups open; ignored");
      return;
    }
    closeGroup();
  }
  undoNestedGroup();
}

void UndoManager::undoNestedGroup() {
  if (undoing_ || redoing_) {
    VLLog("UndoManager: undo called while undoing or redoing; ignored");
    return;
  }
  if (!openGroups_.empty()) {
    VLLog("UndoManager: undoNestedGroup called with an undo group open; ignored");
    return;
  }
  perform(true);
}

void UndoManager::redo() {
  if (undoing_ || redoing_) {
    VLLog("UndoManager: redo called while undoing or redoing; ignored");
    return;
  }
  // Unlike undo(), this does not close an explicit group but refuses to run.
  if (eventGroupOpen_) endEventGroup();
  if (!openGroups_.empty()) {
    VLLog("UndoManager: redo called with an undo group open; ignored");
    return;
  }
  perform(false);
}

// Items A, (B, C), D run as D, C, B, A. Opening a group around the nested replay makes the
// inverses collect as D', (C', B'), A', so replaying those in reverse restores the original order.
void UndoManager::replay(const Group& group) {
  for (auto it = group.items.rbegin(); it != group.items.rend(); ++it) {
    if (auto* a = std::get_if<Group::Action>(&*it)) {
      a->fn();
    } else {
      openGroup();
      replay(*std::get<std::shared_ptr<Group>>(*it));
      closeGroup();
    }
  }
}

void UndoManager::perform(bool isUndo) {
  auto& source = isUndo ? undoStack_ : redoStack_;
  if (source.empty()) return;
  std::shared_ptr<Group> group = source.back();
  // Taken off the stack before it runs, with a local reference keeping it alive, so an action that
  // clears or sweeps the stacks does not alter the items being iterated.
  source.pop_back();
  post(isUndo ? NSUndoManagerWillUndoChangeNotification : NSUndoManagerWillRedoChangeNotification);
  (isUndo ? undoing_ : redoing_) = true;
  // Collect what the actions register as one group with the same name.
  openGroup();
  openGroups_.front()->actionName = group->actionName;
  // Shared by the normal and the throwing path, so the flag is reset either way. The reset comes
  // before the notification, which lets an observer start another undo or redo. The inverse is
  // pushed directly, leaving the other steps of both stacks in place.
  const auto finish = [this, isUndo] {
    std::shared_ptr<Group> inverse = openGroups_.front();
    openGroups_.clear();
    (isUndo ? undoing_ : redoing_) = false;
    if (!inverse->empty()) {
      auto& target = isUndo ? redoStack_ : undoStack_;
      target.push_back(std::move(inverse));
      trim(target);
    }
    post(isUndo ? NSUndoManagerDidUndoChangeNotification : NSUndoManagerDidRedoChangeNotification);
    changed();
  };
  try {
    replay(*group);
  } catch (...) {
    // An action that throws ends its step there: the step is dropped, what
    // it took back so far can be taken again the other way, and the
    // manager goes on with the steps before it.
    VLLog("UndoManager: an action of \"%s\" failed while %s; the step is dropped", group->actionName.c_str(),
          isUndo ? "undoing" : "redoing");
    finish();
    throw;
  }
  finish();
}

// Calls are counted, so disabling twice needs two enables before registration works again.
void UndoManager::disableUndoRegistration() { ++disableCount_; }

void UndoManager::enableUndoRegistration() {
  if (disableCount_ == 0) {
    VLLog("UndoManager: enableUndoRegistration without a matching disableUndoRegistration");
    return;
  }
  --disableCount_;
}

void UndoManager::removeAllActions() {
  undoStack_.clear();
  redoStack_.clear();
  // During undo or redo the open groups stay, because finish in perform still reads the outermost
  // one.
  if (!undoing_ && !redoing_) {
    openGroups_.clear();
    eventGroupOpen_ = false;
    // Makes the already queued end-of-event call stale, so it cannot close a group opened after
    // this.
    ++eventGeneration_;
  }
  disableCount_ = 0;
  changed();
}

void UndoManager::removeAllActionsWithTarget(const void* target) {
  auto sweep = [target](std::vector<std::shared_ptr<Group>>& stack) {
    std::erase_if(stack, [target](std::shared_ptr<Group>& g) {
      g->removeTarget(target);
      return g->empty();
    });
  };
  sweep(undoStack_);
  sweep(redoStack_);
  // Open groups stay open even when emptied, since their closing call is still to come; closeGroup
  // drops them then.
  for (auto& g : openGroups_) g->removeTarget(target);
  changed();
}

void UndoManager::setLevelsOfUndo(int levels) {
  // Negative limits become 0, which trim treats as no limit.
  levelsOfUndo_ = std::max(0, levels);
  trim(undoStack_);
  trim(redoStack_);
}

}  // namespace vl
