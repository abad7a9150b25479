#pragma once
// RecursiveLock: a named mutex that the holding thread may take again; each
// lock() needs its unlock().
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace vl {

class RecursiveLock {
 public:
  explicit RecursiveLock(std::string name = {});
  RecursiveLock(const RecursiveLock&) = delete;
  RecursiveLock& operator=(const RecursiveLock&) = delete;

  void lock();
  // Logs and does nothing when the calling thread does not hold the lock.
  void unlock();
  bool tryLock();
  // Standard Lockable spelling, so std::lock_guard and std::unique_lock work.
  bool try_lock() { return tryLock(); }

  const std::string& name() const { return name_; }
  // How many times the calling thread holds the lock (0 when it does not).
  int depth() const;

 private:
  std::string name_;
  std::recursive_mutex mutex_;
  std::atomic<std::thread::id> owner_{};
  int depth_ = 0;  // written only by the owning thread
};

}  // namespace vl
