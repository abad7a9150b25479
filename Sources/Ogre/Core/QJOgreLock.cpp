/*
 * Serialises engine use through one static recursive lock and ties the render system's context
 * calls to its outermost level. lock and unlock change the level counter only while the lock is
 * held. Without an engine root or render system, entries and exits still count but make no engine
 * call.
 */
#include "Ogre/Core/QJOgreLock.h"

#include <OGRE/OgreRenderSystem.h>
#include <OGRE/OgreRoot.h>

#include <cstdio>
#include <vector>

#include "Platform/Foundation/Log.h"

QJLock QJOgreLock::ms_lock("QJOgreLock");
int QJOgreLock::ms_switchedContextRecursionLevel = 0;

namespace {
Ogre::RenderSystem* engineRenderSystem() {
  Ogre::Root* root = Ogre::Root::getSingletonPtr();
  return root ? root->getRenderSystem() : nullptr;
}
}  // namespace

void QJOgreLock::lock() {
  if (!ms_lock.valid()) return;
  ms_lock.lock();
  if (ms_switchedContextRecursionLevel != 0) {
    ++ms_switchedContextRecursionLevel;
    return;
  }
  ms_switchedContextRecursionLevel = 1;
  if (Ogre::RenderSystem* rs = engineRenderSystem()) rs->postExtraThreadsStarted();
}

void QJOgreLock::unlock() {
  if (!ms_lock.valid()) return;
  if (!ms_lock.isHeldByCurrentThread()) {
    vl::logMessage("QJOgreLock: unlock without a matching lock");
    return;
  }
  if (ms_switchedContextRecursionLevel != 0) {
    --ms_switchedContextRecursionLevel;
    // The context is given up while the lock is still held, so the next thread to enter can take
    // it.
    if (ms_switchedContextRecursionLevel == 0)
      if (Ogre::RenderSystem* rs = engineRenderSystem()) rs->preExtraThreadsStarted();
  }
  ms_lock.unlock();
}

void QJOgreLock::restoreContext() {
  if (Ogre::RenderSystem* rs = engineRenderSystem()) rs->postExtraThreadsStarted();
}

void QJLogMessage(QJLogType type, const char* format, ...) {
  if (type != QJLogTypeDefault || !format) return;
  va_list args;
  va_start(args, format);
  va_list copy;
  // The measuring pass uses up its argument list, so it gets a copy and args stays fresh for the
  // real pass.
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::vector<char> buf(n > 0 ? static_cast<size_t>(n) + 1 : 1, '\0');
  if (n > 0) std::vsnprintf(buf.data(), buf.size(), format, args);
  va_end(args);
  vl::logMessage("%s", buf.data());
}
