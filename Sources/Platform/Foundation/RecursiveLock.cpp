/*
 * Wraps a std::recursive_mutex and records the holding thread and its nesting count, so an unlock
 * from a thread that is not the holder is refused before it reaches the mutex.
 */
#include "Platform/Foundation/RecursiveLock.h"

#include "Platform/Foundation/Log.h"

namespace vl {

RecursiveLock::RecursiveLock(std::string name) : name_(std::move(name)) {}

void RecursiveLock::lock() {
  mutex_.lock();
  owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  ++depth_;
}

bool RecursiveLock::tryLock() {
  if (!mutex_.try_lock()) return false;
  owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  ++depth_;
  return true;
}

void RecursiveLock::unlock() {
  if (owner_.load(std::memory_order_relaxed) != std::this_thread::get_id() || depth_ == 0) {
    VLLog("RecursiveLock '%s': unlock by a thread that does not hold it; ignored", name_.c_str());
    return;
  }
  // The owner is cleared while the mutex is still held; clearing it after the release could erase
  // the id a new holder had just stored.
  if (--depth_ == 0) owner_.store(std::thread::id(), std::memory_order_relaxed);
  mutex_.unlock();
}

int RecursiveLock::depth() const {
  return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id() ? depth_ : 0;
}

}  // namespace vl
