/*
 * Exercises vl::RecursiveLock for re-entry, exclusion between threads and refusal of an unlock
 * without ownership, and then the format and uniqueness of generated UUID strings. The lock keeps
 * a depth per holder, and every successful lock or tryLock needs its own unlock on the same
 * thread.
 */
#include "Platform/Foundation/RecursiveLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UUID.h"

TEST(RecursiveLockTest, ReentrantDepthAndExclusion) {
  vl::RecursiveLock lock("renderLock");
  EXPECT_EQ(lock.name(), "renderLock");
  lock.lock();
  EXPECT_TRUE(lock.tryLock());
  EXPECT_EQ(lock.depth(), 2);
  // Both start with the opposite of the expected result, so the thread must really have set them.
  // The join makes reading them afterwards free of a data race.
  bool otherGot = true;
  int otherDepth = -1;
  std::thread([&] {
    otherGot = lock.tryLock();
    otherDepth = lock.depth();
  }).join();
  EXPECT_FALSE(otherGot);
  EXPECT_EQ(otherDepth, 0);
  lock.unlock();
  EXPECT_EQ(lock.depth(), 1);
  lock.unlock();
  EXPECT_EQ(lock.depth(), 0);
  std::thread([&] {
    otherGot = lock.tryLock();
    if (otherGot) lock.unlock();
  }).join();
  EXPECT_TRUE(otherGot);

  vl::LogCapture log;
  lock.unlock();  // not held: refused, not undefined behaviour
  EXPECT_TRUE(log.contains("renderLock"));
}

TEST(RecursiveLockTest, SerialisesThreads) {
  vl::RecursiveLock lock;
  int counter = 0;  // unsynchronised except through the lock
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        std::lock_guard<vl::RecursiveLock> outer(lock);
        // A lock without re-entry would deadlock here. The guards release in reverse order, so
        // exclusion lasts until outer goes.
        std::lock_guard<vl::RecursiveLock> inner(lock);
        ++counter;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(counter, 8 * 20000);
}

TEST(UUIDTest, CanonicalUpperCaseVersion4AndUnique) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    std::string s = vl::makeUUIDString();
    ASSERT_EQ(s.size(), 36u);
    for (size_t k = 0; k < s.size(); ++k) {
      if (k == 8 || k == 13 || k == 18 || k == 23)
        ASSERT_EQ(s[k], '-') << s;
      else
        ASSERT_TRUE((s[k] >= '0' && s[k] <= '9') || (s[k] >= 'A' && s[k] <= 'F')) << s;
    }
    // Index 14 holds the version digit; index 19 starts with the variant bits 10, which leaves 8,
    // 9, A or B.
    EXPECT_EQ(s[14], '4') << s;
    EXPECT_NE(std::string("89AB").find(s[19]), std::string::npos) << s;
    seen.insert(s);
  }
  EXPECT_EQ(seen.size(), 1000u);
}
