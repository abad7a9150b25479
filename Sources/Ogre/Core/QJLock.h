#pragma once
// A named recursive lock. The name only serves debugging.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class QJLock {
 public:
  explicit QJLock(const char* name);
  virtual ~QJLock();
  QJLock(const QJLock&) = delete;
  QJLock& operator=(const QJLock&) = delete;

  virtual void lock();
  virtual void unlock();
  void setName(const char* name);
  const std::string& name() const { return m_name; }
  // True until the lock is destroyed.
  bool valid() const { return m_lock != nullptr; }
  // How often the lock is held right now (all threads together).
  int depth() const { return m_depth; }
  bool isHeldByCurrentThread() const { return m_owner.load() == std::this_thread::get_id(); }

 private:
  std::unique_ptr<std::recursive_mutex> m_lock;
  int m_depth = 0;
  std::atomic<std::thread::id> m_owner{};
  int m_ownerDepth = 0;
  std::string m_name;
};
