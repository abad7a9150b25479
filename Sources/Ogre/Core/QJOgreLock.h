#pragma once
// The one process-wide lock around the 3D engine. The outermost entry on a
// thread makes the engine's OpenGL context current there; the outermost exit
// releases it. Entries nest freely. Lock order: "renderLock" before this one.
#include <cstdarg>

#include "Ogre/Core/QJLock.h"

class QJOgreLock {
 public:
  static void lock();
  static void unlock();
  // Makes the engine's context current again without changing the level.
  static void restoreContext();
  // Nesting level; 0 when nobody holds the lock.
  static int recursionLevel() { return ms_switchedContextRecursionLevel; }

  static QJLock ms_lock;
  static int ms_switchedContextRecursionLevel;
};

// Holds QJOgreLock for a scope, also when an exception leaves it.
class QJOgreLocker {
 public:
  QJOgreLocker() { QJOgreLock::lock(); }
  ~QJOgreLocker() { QJOgreLock::unlock(); }
  QJOgreLocker(const QJOgreLocker&) = delete;
  QJOgreLocker& operator=(const QJOgreLocker&) = delete;
};

enum QJLogType { QJLogTypeDefault = 0 };

// Writes one printf-style line to the log for type 0; other types write nothing.
void QJLogMessage(QJLogType type, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Logs a caught engine exception as "<file>:<line>: Ogre exception was caught: <description>".
#define QJLogOgreException(e) \
  QJLogMessage(QJLogTypeDefault, "%s:%u: Ogre exception was caught: %s", __FILE__, \
               static_cast<unsigned>(__LINE__), (e).getFullDescription().c_str())
