/*
 * Keeps a list of observers and calls those whose name and sender match a posted notification. The
 * centre owns the shared state, while each observation holds a weak reference and an id, which
 * lets it unregister itself or find the centre gone. The mutex guards the list only. Callbacks run
 * after it is released, from a snapshot, so they can post, add or remove without deadlock.
 */
#include "Platform/Foundation/NotificationCenter.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace vl {
namespace detail {

struct NotificationObserverEntry {
  uint64_t id;
  std::string name;
  const void* object;
  std::function<void(const Notification&)> callback;
  // Cleared on removal. A delivery that already took its snapshot reads this flag to skip the
  // entry, which is why it is atomic and not tied to the mutex.
  std::atomic<bool> active{true};
};

struct NotificationCenterState {
  mutable std::mutex mutex;
  uint64_t nextId = 1;
  std::vector<std::shared_ptr<NotificationObserverEntry>> entries;

  void remove(uint64_t id) {
    // Holds the last list reference past the locked block, because destroying a callback can run
    // code that comes back to this centre.
    std::shared_ptr<NotificationObserverEntry> removed;
    {
      std::lock_guard<std::mutex> lock(mutex);
      for (auto it = entries.begin(); it != entries.end(); ++it) {
        if ((*it)->id == id) {
          removed = *it;
          entries.erase(it);
          break;
        }
      }
    }
    if (removed) removed->active = false;
    // The callback (and what it captured) is released here, outside the lock,
    // or later by a delivery still holding the entry.
  }

  bool contains(uint64_t id) const {
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& e : entries)
      if (e->id == id) return true;
    return false;
  }
};

}  // namespace detail

NotificationObservation::NotificationObservation(NotificationObservation&& other) noexcept
    : state_(std::move(other.state_)), id_(other.id_) {
  other.state_.reset();
  other.id_ = 0;
}

NotificationObservation& NotificationObservation::operator=(NotificationObservation&& other) noexcept {
  if (this != &other) {
    reset();
    state_ = std::move(other.state_);
    id_ = other.id_;
    other.state_.reset();
    other.id_ = 0;
  }
  return *this;
}

NotificationObservation::~NotificationObservation() { reset(); }

void NotificationObservation::reset() {
  // The lock fails once the centre is destroyed, and there is then nothing left to unregister.
  if (auto state = state_.lock()) state->remove(id_);
  state_.reset();
  id_ = 0;
}

bool NotificationObservation::isActive() const {
  auto state = state_.lock();
  return state && state->contains(id_);
}

NotificationCenter::NotificationCenter() : state_(std::make_shared<detail::NotificationCenterState>()) {}

NotificationCenter::~NotificationCenter() {
  std::vector<std::shared_ptr<detail::NotificationObserverEntry>> entries;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Swapped out so that the entries are marked inactive and released without the mutex held.
    entries.swap(state_->entries);
  }
  for (auto& e : entries) e->active = false;
}

NotificationCenter& NotificationCenter::defaultCenter() {
  // Never destroyed: observers held in other static objects may unregister
  // during process exit.
  static NotificationCenter* center = new NotificationCenter();
  return *center;
}

NotificationObservation NotificationCenter::addObserver(const std::string& name, const void* object,
                                                        std::function<void(const Notification&)> callback) {
  // An empty callback registers nothing, and the observation returned is inactive from the start.
  if (!callback) return NotificationObservation();
  auto entry = std::make_shared<detail::NotificationObserverEntry>();
  entry->name = name;
  entry->object = object;
  entry->callback = std::move(callback);
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Ids start at 1 and are not reused, so a stale observation cannot remove a later observer.
  entry->id = state_->nextId++;
  state_->entries.push_back(entry);
  return NotificationObservation(state_, entry->id);
}

void NotificationCenter::postNotification(const std::string& name, const void* object, const Value& userInfo) {
  postNotification(Notification{name, object, userInfo});
}

void NotificationCenter::postNotification(const Notification& notification) {
  std::vector<std::shared_ptr<detail::NotificationObserverEntry>> targets;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    for (const auto& e : state_->entries) {
      // An empty name or null object in the entry matches everything. An entry for "a" with a null
      // object hears "a" from any sender but not "b".
      if (!e->name.empty() && e->name != notification.name) continue;
      if (e->object && e->object != notification.object) continue;
      targets.push_back(e);
    }
  }
  for (const auto& e : targets) {
    // Checked just before each call, since an earlier callback in this loop may have removed this
    // observer.
    if (e->active) e->callback(notification);
  }
}

size_t NotificationCenter::observerCount() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->entries.size();
}

}  // namespace vl
