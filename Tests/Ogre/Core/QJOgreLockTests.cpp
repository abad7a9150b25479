/*
 * Checks the named recursive lock, the engine-wide lock with its nesting level, and the log
 * function. The engine lock's state is static and shared by the whole process, so each test using
 * it has to return the level to zero. Second threads show that ownership belongs to a thread and
 * passes on only after the outermost unlock.
 */
#include <gtest/gtest.h>

#include <OGRE/OgreRoot.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Ogre/Core/QJLock.h"
#include "Ogre/Core/QJOgreLock.h"
#include "Platform/Foundation/Log.h"

using namespace std::chrono_literals;

TEST(QJLockTest, NamedRecursiveLockCountsAndRejectsForeignUnlock) {
  QJLock lock("testLock");
  EXPECT_TRUE(lock.valid());
  EXPECT_EQ(lock.name(), "testLock");
  lock.setName(nullptr);
  EXPECT_EQ(lock.name(), "testLock");
  lock.lock();
  lock.lock();
  EXPECT_EQ(lock.depth(), 2);
  EXPECT_TRUE(lock.isHeldByCurrentThread());

  // Another thread cannot release it.
  vl::LogCapture log;
  // Joining at once means the foreign unlock has finished, and logged, before the depth is read.
  std::thread([&] { lock.unlock(); }).join();
  EXPECT_EQ(lock.depth(), 2);
  EXPECT_TRUE(log.contains("does not hold it"));

  lock.unlock();
  lock.unlock();
  EXPECT_EQ(lock.depth(), 0);
  EXPECT_FALSE(lock.isHeldByCurrentThread());
}

TEST(QJOgreLockTest, NestsWithoutAnEngineAndBalancesOnExceptions) {
  if (Ogre::Root::getSingletonPtr()) GTEST_SKIP() << "needs a process without the engine (ctest runs each test alone)";
  EXPECT_EQ(QJOgreLock::recursionLevel(), 0);
  QJOgreLock::lock();
  QJOgreLock::lock();
  EXPECT_EQ(QJOgreLock::recursionLevel(), 2);
  QJOgreLock::unlock();
  EXPECT_EQ(QJOgreLock::recursionLevel(), 1);
  QJOgreLock::unlock();
  EXPECT_EQ(QJOgreLock::recursionLevel(), 0);

  // Unwinding destroys inner and then outer, taking the level from 2 to 0 before the handler runs.
  try {
    QJOgreLocker outer;
    QJOgreLocker inner;
    EXPECT_EQ(QJOgreLock::recursionLevel(), 2);
    throw std::runtime_error("engine step failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(QJOgreLock::recursionLevel(), 0);
  EXPECT_FALSE(QJOgreLock::ms_lock.isHeldByCurrentThread());

  // An unlock without a lock is reported and changes nothing.
  vl::LogCapture log;
  QJOgreLock::unlock();
  EXPECT_EQ(QJOgreLock::recursionLevel(), 0);
  EXPECT_TRUE(log.contains("unlock without a matching lock"));
}

TEST(QJOgreLockTest, ASecondThreadWaitsForTheOutermostUnlock) {
  std::atomic<bool> entered{false};
  QJOgreLock::lock();
  QJOgreLock::lock();
  std::thread other([&] {
    QJOgreLock::lock();
    entered = true;
    // The level is 1 rather than 3, because this thread gets in only after both outer locks are
    // gone.
    EXPECT_EQ(QJOgreLock::recursionLevel(), 1);
    QJOgreLock::unlock();
  });
  // The pause gives the other thread time to reach the lock; a slow start can't make the check
  // below fail.
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(entered.load());
  QJOgreLock::unlock();
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(entered.load()) << "an inner unlock must not let the other thread in";
  QJOgreLock::unlock();
  other.join();
  EXPECT_TRUE(entered.load());
  EXPECT_EQ(QJOgreLock::recursionLevel(), 0);
}

TEST(QJOgreLockTest, RenderLockThenEngineLockFromTwoThreads) {
  static QJLock renderLock("renderLock");
  std::atomic<int> inside{0};
  std::atomic<int> maxInside{0};
  std::atomic<int> rounds{0};
  auto exportLayer = [&] {
    for (int i = 0; i < 200; ++i) {
      // Both threads take renderLock before the engine lock and never wait for it while holding
      // the engine lock, so they can't deadlock.
      renderLock.lock();
      QJOgreLock::lock();
      QJOgreLock::lock();  // a unit entering again inside the render
      const int now = ++inside;
      int seen = maxInside.load();
      // Raises the maximum atomically: a failed exchange reloads seen, and the loop ends once the
      // stored value is at least now.
      while (now > seen && !maxInside.compare_exchange_weak(seen, now)) {
      }
      // Must come before the unlocks, or the other thread could enter while this one is still
      // counted and push the maximum to 2.
      --inside;
      QJOgreLock::unlock();
      QJOgreLock::unlock();
      renderLock.unlock();
      // Engine-only work (a live render) between exports.
      QJOgreLock::lock();
      ++rounds;
      QJOgreLock::unlock();
    }
  };
  std::thread a(exportLayer), b(exportLayer);
  a.join();
  b.join();
  // Two threads with 200 rounds each.
  EXPECT_EQ(rounds.load(), 400);
  EXPECT_EQ(maxInside.load(), 1);
  EXPECT_EQ(QJOgreLock::recursionLevel(), 0);
  EXPECT_EQ(renderLock.depth(), 0);
}

TEST(QJLogMessageTest, OnlyTypeZeroWrites) {
  vl::LogCapture log;
  QJLogMessage(static_cast<QJLogType>(1), "%s", "hidden");
  EXPECT_TRUE(log.lines().empty());
  QJLogMessage(QJLogTypeDefault, "%s:%u: Ogre exception was caught: %s", "File.cpp", 12u, "boom");
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.contains("File.cpp:12: Ogre exception was caught: boom"));
}
