/*
 * These tests pin down who receives a posted notification, in what order, and for how long.
 * addObserver returns an observation that keeps the registration alive, so the tests hold on to it
 * even where they never use it again. Callbacks run inside postNotification, which is why results
 * are checked directly after posting.
 */
#include "Platform/Foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using vl::Notification;
using vl::NotificationCenter;
using vl::NotificationObservation;

TEST(NotificationCenterTest, FiltersByNameAndSender) {
  NotificationCenter center;
  int senderA = 0, senderB = 0;
  std::vector<std::string> got;
  // The callback holds got by reference, so got must outlive the observers, and copies the who
  // pointer, which refers to a string literal.
  auto record = [&](const char* who) {
    return [&got, who](const Notification& n) { got.push_back(std::string(who) + ":" + n.name); };
  };
  // An empty name matches every name and a null sender matches every sender. Callbacks are
  // expected in the order of registration.
  auto o1 = center.addObserver("X", nullptr, record("anyX"));
  auto o2 = center.addObserver("X", &senderA, record("aX"));
  auto o3 = center.addObserver("", &senderB, record("bAll"));
  auto o4 = center.addObserver("", nullptr, record("all"));

  center.postNotification("X", &senderA);
  center.postNotification("X", &senderB);
  center.postNotification("Y", &senderB, vl::dict({{"k", 1}}));
  // A post without a sender does not reach observers bound to one, so bAll is skipped and only
  // "all" hears it.
  center.postNotification("Y");
  EXPECT_EQ(got, (std::vector<std::string>{"anyX:X", "aX:X", "all:X",   //
                                           "anyX:X", "bAll:X", "all:X",  //
                                           "bAll:Y", "all:Y",            //
                                           "all:Y"}));
}

TEST(NotificationCenterTest, DeliversUserInfoAndSender) {
  NotificationCenter center;
  int sender = 0;
  Notification seen;
  auto o = center.addObserver("N", nullptr, [&](const Notification& n) { seen = n; });
  center.postNotification("N", &sender, vl::dict({{"indexLayer", 3}}));
  EXPECT_EQ(seen.name, "N");
  EXPECT_EQ(seen.object, &sender);
  EXPECT_EQ(seen.userInfo["indexLayer"].integerValue(), 3);
}

TEST(NotificationCenterTest, ObserversChangeDuringDelivery) {
  NotificationCenter center;
  std::vector<std::string> got;
  // Declared ahead of first because its callback captures both by reference.
  NotificationObservation second, added;
  auto first = center.addObserver("N", nullptr, [&](const Notification&) {
    got.push_back("first");
    second.reset();  // removed before its turn: not called
    // Without this check the second post would register the observer again.
    if (!added.isActive())
      added = center.addObserver("N", nullptr, [&](const Notification&) { got.push_back("added"); });
  });
  second = center.addObserver("N", nullptr, [&](const Notification&) { got.push_back("second"); });
  NotificationObservation self;
  self = center.addObserver("N", nullptr, [&](const Notification&) {
    got.push_back("self");
    self.reset();  // an observer may remove itself while it runs
  });
  center.postNotification("N");
  // "added" is missing here: an observer registered during a delivery first hears the next post.
  EXPECT_EQ(got, (std::vector<std::string>{"first", "self"}));
  got.clear();
  center.postNotification("N");
  EXPECT_EQ(got, (std::vector<std::string>{"first", "added"}));
  // first and added remain; second and self were removed during the first post.
  EXPECT_EQ(center.observerCount(), 2u);
}

TEST(NotificationCenterTest, ObservationLifetime) {
  int calls = 0;
  NotificationObservation kept;
  {
    NotificationCenter center;
    {
      auto scoped = center.addObserver("N", nullptr, [&](const Notification&) { ++calls; });
      EXPECT_TRUE(scoped.isActive());
      center.postNotification("N");
    }
    center.postNotification("N");  // the scoped observer is gone
    EXPECT_EQ(calls, 1);
    kept = center.addObserver("N", nullptr, [&](const Notification&) { ++calls; });
    NotificationObservation moved = std::move(kept);
    EXPECT_FALSE(kept.isActive());
    EXPECT_TRUE(moved.isActive());
    center.postNotification("N");
    EXPECT_EQ(calls, 2);
    // Moving the registration back to the outer variable lets it outlive the centre, which is
    // destroyed at the end of this block.
    kept = std::move(moved);
  }
  // Outliving the centre is harmless.
  EXPECT_FALSE(kept.isActive());
  kept.reset();
}
