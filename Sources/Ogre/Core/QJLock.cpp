/*
 * Keeps the owning thread and the nesting depth beside a recursive mutex, so that unlock can
 * refuse a thread that does not hold it.
 */
#include "Ogre/Core/QJLock.h"

#include "Platform/Foundation/Log.h"

QJLock::QJLock(const char* name) : m_lock(std::make_unique<std::recursive_mutex>()) { setName(name); }

QJLock::~QJLock() { m_lock.reset(); }

void QJLock::setName(const char* name) {
  if (!name || !m_lock) return;
  m_name = name;
}

void QJLock::lock() {
  if (!m_lock) return;
  m_lock->lock();
  m_owner.store(std::this_thread::get_id());
  ++m_ownerDepth;
  ++m_depth;
}

void QJLock::unlock() {
  if (!m_lock) return;
  // Unlocking a lock this thread does not hold would corrupt the mutex.
  if (!isHeldByCurrentThread()) {
    vl::logMessage("QJLock %s: unlock by a thread that does not hold it", m_name.c_str());
    return;
  }
  --m_depth;
  // Cleared before the mutex is released; afterwards it could wipe the id the next holder stores.
  if (--m_ownerDepth == 0) m_owner.store(std::thread::id());
  m_lock->unlock();
}
