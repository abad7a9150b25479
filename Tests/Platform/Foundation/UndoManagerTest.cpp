#include "Platform/Foundation/UndoManager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"

using vl::UndoManager;

namespace {

// A tiny model whose edits register their inverse, as document edits do.
struct Model {
  UndoManager undo;
  std::vector<int> values = std::vector<int>(4, 0);
  std::vector<std::string> trace;

  void set(int index, int v) {
    int old = values[static_cast<size_t>(index)];
    undo.registerUndo(this, [this, index, old] { set(index, old); });
    values[static_cast<size_t>(index)] = v;
    trace.push_back(std::to_string(index) + "=" + std::to_string(v));
  }
};

}  // namespace

TEST(UndoManagerTest, NestedGroupsReplayInReverseAndRedoMirrorsThem) {
  Model m;
  m.undo.beginUndoGrouping();
  m.set(0, 1);
  m.undo.beginUndoGrouping();
  m.set(1, 2);
  m.set(2, 3);
  m.undo.endUndoGrouping();
  m.set(3, 4);
  m.undo.setActionName("Edit");
  m.undo.endUndoGrouping();
  EXPECT_EQ(m.undo.groupingLevel(), 0);
  ASSERT_EQ(m.undo.undoCount(), 1u);
  EXPECT_EQ(m.undo.undoActionName(), "Edit");

  m.trace.clear();
  m.undo.undo();
  EXPECT_EQ(m.values, (std::vector<int>{0, 0, 0, 0}));
  // Last registered first; the inner group runs its own actions in reverse too.
  EXPECT_EQ(m.trace, (std::vector<std::string>{"3=0", "2=0", "1=0", "0=0"}));
  EXPECT_FALSE(m.undo.canUndo());
  ASSERT_TRUE(m.undo.canRedo());
  EXPECT_EQ(m.undo.redoActionName(), "Edit");

  m.trace.clear();
  m.undo.redo();
  EXPECT_EQ(m.values, (std::vector<int>{1, 2, 3, 4}));
  // The redo group mirrors the undone one, so redo restores the original order.
  EXPECT_EQ(m.trace, (std::vector<std::string>{"0=1", "1=2", "2=3", "3=4"}));
  EXPECT_EQ(m.undo.undoActionName(), "Edit");
  EXPECT_FALSE(m.undo.canRedo());

  // And it survives a second round trip unchanged.
  m.trace.clear();
  m.undo.undo();
  EXPECT_EQ(m.trace, (std::vector<std::string>{"3=0", "2=0", "1=0", "0=0"}));
}

TEST(UndoManagerTest, EventGroupsAndStackDiscipline) {
  Model m;
  // Registrations outside a group share one automatic group until it closes.
  m.set(0, 1);
  m.set(1, 1);
  EXPECT_EQ(m.undo.groupingLevel(), 1);
  EXPECT_TRUE(m.undo.canUndo());
  m.undo.setActionName("First");
  m.undo.endEventGroup();
  EXPECT_EQ(m.undo.groupingLevel(), 0);
  m.set(2, 1);
  m.undo.setActionName("Second");
  m.undo.endEventGroup();
  ASSERT_EQ(m.undo.undoCount(), 2u);
  EXPECT_EQ(m.undo.undoActionName(), "Second");

  m.undo.undo();
  EXPECT_EQ(m.values, (std::vector<int>{1, 1, 0, 0}));
  EXPECT_EQ(m.undo.undoActionName(), "First");
  EXPECT_EQ(m.undo.redoActionName(), "Second");

  // A new edit that is neither undo nor redo drops the redo stack.
  m.set(3, 7);
  EXPECT_FALSE(m.undo.canRedo());
  // undo() closes the open event group before undoing it.
  m.undo.undo();
  EXPECT_EQ(m.values, (std::vector<int>{1, 1, 0, 0}));
  m.undo.undo();
  EXPECT_EQ(m.values, (std::vector<int>{0, 0, 0, 0}));
  EXPECT_FALSE(m.undo.canUndo());
  EXPECT_EQ(m.undo.redoCount(), 2u);
}

TEST(UndoManagerTest, EventGroupClosesAtTheEndOfTheEventLoopPass) {
  ASSERT_NE(QCoreApplication::instance(), nullptr);
  Model m;
  m.set(0, 5);
  m.set(1, 6);
  EXPECT_EQ(m.undo.groupingLevel(), 1);
  QCoreApplication::processEvents();
  EXPECT_EQ(m.undo.groupingLevel(), 0);
  EXPECT_EQ(m.undo.undoCount(), 1u);
  // A later event makes a separate step; a stale deferred close does not cut it short.
  m.set(2, 7);
  m.undo.endEventGroup();
  m.set(3, 8);
  QCoreApplication::processEvents();
  EXPECT_EQ(m.undo.undoCount(), 3u);
}

TEST(UndoManagerTest, EmptyGroupsAreDroppedAndUnbalancedCallsRefused) {
  UndoManager u;
  int changes = 0;
  u.setChangeObserver([&] { ++changes; });
  u.beginUndoGrouping();
  u.beginUndoGrouping();
  u.endUndoGrouping();
  u.endUndoGrouping();
  EXPECT_EQ(u.undoCount(), 0u);
  EXPECT_FALSE(u.canUndo());
  EXPECT_EQ(changes, 0);

  vl::LogCapture log;
  u.endUndoGrouping();
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(u.groupingLevel(), 0);

  // undo with a nested group open is refused and changes nothing.
  int x = 1;
  u.beginUndoGrouping();
  u.beginUndoGrouping();
  u.registerUndo(&x, [&] { x = 0; });
  log.clear();
  u.undo();
  EXPECT_EQ(x, 1);
  EXPECT_FALSE(log.lines().empty());
  u.endUndoGrouping();
  u.endUndoGrouping();
  EXPECT_EQ(changes, 1);
  u.undo();
  EXPECT_EQ(x, 0);
  EXPECT_EQ(changes, 2);
}

TEST(UndoManagerTest, DisabledRegistrationIsDroppedAndNests) {
  Model m;
  m.undo.disableUndoRegistration();
  m.undo.disableUndoRegistration();
  m.set(0, 1);
  m.undo.enableUndoRegistration();
  EXPECT_FALSE(m.undo.isUndoRegistrationEnabled());
  m.set(1, 1);
  m.undo.enableUndoRegistration();
  EXPECT_TRUE(m.undo.isUndoRegistrationEnabled());
  EXPECT_FALSE(m.undo.canUndo());
  m.set(2, 1);
  m.undo.endEventGroup();
  m.undo.undo();
  EXPECT_EQ(m.values, (std::vector<int>{1, 1, 0, 0}));

  // Undo with registration disabled leaves nothing to redo.
  m.set(3, 2);
  m.undo.endEventGroup();
  m.undo.disableUndoRegistration();
  m.undo.undo();
  m.undo.enableUndoRegistration();
  EXPECT_EQ(m.values[3], 0);
  EXPECT_FALSE(m.undo.canRedo());
}

TEST(UndoManagerTest, RemoveAllActionsWithTargetKeepsOthersAndDropsEmptiedGroups) {
  UndoManager u;
  int a = 0, b = 0;
  std::vector<std::string> trace;
  auto reg = [&](int* target, const char* tag) { u.registerUndo(target, [&trace, tag] { trace.push_back(tag); }); };
  u.beginUndoGrouping();  // group 1: a and b, with a nested group holding only a
  reg(&a, "a1");
  u.beginUndoGrouping();
  reg(&a, "a2");
  u.endUndoGrouping();
  reg(&b, "b1");
  u.endUndoGrouping();
  u.beginUndoGrouping();  // group 2: only a
  reg(&a, "a3");
  u.setActionName("Only A");
  u.endUndoGrouping();
  ASSERT_EQ(u.undoCount(), 2u);

  u.removeAllActionsWithTarget(&a);
  EXPECT_EQ(u.undoCount(), 1u);
  EXPECT_NE(u.undoActionName(), "Only A");
  u.undo();
  EXPECT_EQ(trace, (std::vector<std::string>{"b1"}));
  EXPECT_FALSE(u.canUndo());

  u.removeAllActions();
  EXPECT_FALSE(u.canUndo());
  EXPECT_FALSE(u.canRedo());
}

TEST(UndoManagerTest, LevelsOfUndoTrimOldestGroups) {
  Model m;
  m.undo.setGroupsByEvent(false);
  for (int i = 1; i <= 5; ++i) {
    m.undo.beginUndoGrouping();
    m.set(0, i);
    m.undo.setActionName("step " + std::to_string(i));
    m.undo.endUndoGrouping();
  }
  m.undo.setLevelsOfUndo(3);
  EXPECT_EQ(m.undo.undoCount(), 3u);
  m.undo.undo();
  m.undo.undo();
  m.undo.undo();
  EXPECT_FALSE(m.undo.canUndo());
  EXPECT_EQ(m.values[0], 2);  // steps 1 and 2 are gone
  EXPECT_EQ(m.undo.redoActionName(), "step 3");

  // Without event grouping a registration outside a group is refused.
  vl::LogCapture log;
  m.set(1, 9);
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(m.undo.groupingLevel(), 0);
}

TEST(UndoManagerTest, UndoingAndRedoingFlagsAndNotifications) {
  UndoManager u;
  std::vector<std::string> seen;
  auto obs = vl::NotificationCenter::defaultCenter().addObserver(
      "", &u, [&](const vl::Notification& n) { seen.push_back(n.name); });
  bool sawUndoing = false, sawRedoing = false;
  std::function<void()> edit = [&] {
    sawUndoing = sawUndoing || u.isUndoing();
    sawRedoing = sawRedoing || u.isRedoing();
    u.registerUndo(&u, edit);
  };
  u.beginUndoGrouping();
  u.registerUndo(&u, edit);
  u.endUndoGrouping();
  u.undo();
  u.redo();
  EXPECT_TRUE(sawUndoing);
  EXPECT_TRUE(sawRedoing);
  EXPECT_FALSE(u.isUndoing());
  EXPECT_FALSE(u.isRedoing());
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "NSUndoManagerDidCloseUndoGroupNotification", "NSUndoManagerWillUndoChangeNotification",
                      "NSUndoManagerDidUndoChangeNotification", "NSUndoManagerWillRedoChangeNotification",
                      "NSUndoManagerDidRedoChangeNotification"}));
  EXPECT_TRUE(u.canUndo());
}

namespace {

// Edits of one slot of shared objects that merge a repeated edit into the run
// before it, as the document's key-path edits do.
struct RunModel {
  UndoManager undo;
  std::vector<std::shared_ptr<int>> slots{std::make_shared<int>(0), std::make_shared<int>(0), std::make_shared<int>(0)};
  int registrations = 0;

  void set(const std::string& name, const std::vector<std::shared_ptr<int>>& objects, int v) {
    UndoManager::EditKey key = UndoManager::EditKey::of(name, objects);
    if (!undo.continuesEdit(this, key)) {
      std::vector<int> old;
      for (const auto& o : objects) old.push_back(*o);
      undo.registerUndo(this, [this, name, objects, old] {
        for (size_t i = 0; i < objects.size(); ++i) set(name, {objects[i]}, old[i]);
      });
      ++registrations;
      undo.markCoalescibleEdit(this, std::move(key));
    }
    for (const auto& o : objects) *o = v;
  }
  std::vector<int> values() const { return {*slots[0], *slots[1], *slots[2]}; }
};

}  // namespace

TEST(UndoManagerTest, RepeatedEditsInOneGroupKeepTheFirstInverse) {
  RunModel m;
  m.undo.beginUndoGrouping();
  for (int v = 1; v <= 50; ++v) m.set("a", {m.slots[0], m.slots[1]}, v);
  m.undo.endUndoGrouping();
  EXPECT_EQ(m.registrations, 1);
  ASSERT_EQ(m.undo.undoCount(), 1u);
  m.undo.undo();
  EXPECT_EQ(m.values(), (std::vector<int>{0, 0, 0}));
  m.undo.redo();
  EXPECT_EQ(m.values(), (std::vector<int>{50, 50, 0}));
  m.undo.undo();
  EXPECT_EQ(m.values(), (std::vector<int>{0, 0, 0}));
}

TEST(UndoManagerTest, RunsEndAtAnyOtherRegistrationOrGroupBoundary) {
  // Each case: what happens between two edits "a" of slot 0 inside one open group;
  // the second edit must register again when `breaks`.
  const struct {
    const char* what;
    bool breaks;
    std::function<void(RunModel&)> between;
  } cases[] = {
      {"nothing", false, [](RunModel&) {}},
      {"an empty nested group", false,
       [](RunModel& m) {
         m.undo.beginUndoGrouping();
         m.undo.endUndoGrouping();
       }},
      {"another key", true, [](RunModel& m) { m.set("b", {m.slots[0]}, 9); }},
      {"another object", true, [](RunModel& m) { m.set("a", {m.slots[1]}, 9); }},
      {"more objects", true, [](RunModel& m) { m.set("a", {m.slots[0], m.slots[1]}, 9); }},
      {"a plain registration", true, [](RunModel& m) { m.undo.registerUndo(&m, [] {}); }},
      {"a non-empty nested group", true,
       [](RunModel& m) {
         m.undo.beginUndoGrouping();
         m.undo.registerUndo(&m, [] {});
         m.undo.endUndoGrouping();
       }},
      {"a removal of actions", true, [](RunModel& m) { m.undo.removeAllActionsWithTarget(nullptr); }},
  };
  for (const auto& c : cases) {
    RunModel m;
    m.undo.beginUndoGrouping();
    m.set("a", {m.slots[0]}, 1);
    c.between(m);
    const int before = m.registrations;
    m.set("a", {m.slots[0]}, 2);
    EXPECT_EQ(m.registrations - before, c.breaks ? 1 : 0) << c.what;
    m.undo.endUndoGrouping();
    m.undo.undo();
    EXPECT_EQ(*m.slots[0], 0) << c.what;
  }

  // A nested group has runs of its own; a closed group is never extended.
  RunModel m;
  m.undo.beginUndoGrouping();
  m.set("a", {m.slots[0]}, 1);
  m.undo.beginUndoGrouping();
  m.set("a", {m.slots[0]}, 2);
  EXPECT_EQ(m.registrations, 2);
  m.undo.endUndoGrouping();
  m.undo.endUndoGrouping();
  m.undo.beginUndoGrouping();
  m.set("a", {m.slots[0]}, 3);
  m.undo.endUndoGrouping();
  EXPECT_EQ(m.registrations, 3);
  EXPECT_EQ(m.undo.undoCount(), 2u);
  m.undo.undo();
  EXPECT_EQ(*m.slots[0], 2);
  m.undo.undo();
  EXPECT_EQ(*m.slots[0], 0);
}

TEST(UndoManagerTest, RunsNeedAnOpenGroupLiveObjectsAndEnabledRegistration) {
  RunModel m;
  UndoManager::EditKey key = UndoManager::EditKey::of("a", m.slots);
  // No open group: nothing to mark.
  m.undo.markCoalescibleEdit(&m, key);
  EXPECT_FALSE(m.undo.continuesEdit(&m, key));

  m.undo.beginUndoGrouping();
  m.undo.registerUndo(&m, [] {});
  m.undo.markCoalescibleEdit(&m, key);
  EXPECT_TRUE(m.undo.continuesEdit(&m, key));
  EXPECT_FALSE(m.undo.continuesEdit(nullptr, key)) << "another target";
  EXPECT_FALSE(m.undo.continuesEdit(&m, UndoManager::EditKey::of("a", std::vector<std::shared_ptr<int>>{
                                                                         m.slots[2], m.slots[1], m.slots[0]})))
      << "same objects in another order";
  m.undo.disableUndoRegistration();
  EXPECT_FALSE(m.undo.continuesEdit(&m, key));
  m.undo.enableUndoRegistration();
  EXPECT_TRUE(m.undo.continuesEdit(&m, key));

  // An object that went is not the object now at its address.
  std::vector<std::shared_ptr<int>> once{std::make_shared<int>(0)};
  UndoManager::EditKey gone = UndoManager::EditKey::of("a", once);
  m.undo.markCoalescibleEdit(&m, gone);
  once.front().reset();
  once.front() = std::make_shared<int>(0);
  EXPECT_FALSE(m.undo.continuesEdit(&m, UndoManager::EditKey::of("a", once)));
  m.undo.endUndoGrouping();

  // While undoing, registrations collect the redo step and never form a run.
  bool continuedWhileUndoing = true;
  m.undo.beginUndoGrouping();
  m.undo.registerUndo(&m, [&m, &continuedWhileUndoing] {
    m.undo.registerUndo(&m, [] {});
    m.undo.markCoalescibleEdit(&m, UndoManager::EditKey::of("z", m.slots));
    continuedWhileUndoing = m.undo.continuesEdit(&m, UndoManager::EditKey::of("z", m.slots));
  });
  m.undo.endUndoGrouping();
  m.undo.undo();
  EXPECT_FALSE(continuedWhileUndoing);
}

// An action that throws while its step is undone (a model refusing a stored
// value) must not leave the manager undoing for ever: the steps before it
// still undo, and what was taken back can be redone.
TEST(UndoManagerTest, AStepWhoseUndoThrowsIsDroppedAndTheOthersStillUndoAndRedo) {
  vl::LogCapture log;
  Model m;
  m.undo.setGroupsByEvent(false);
  for (int step = 0; step < 3; ++step) {
    m.undo.beginUndoGrouping();
    m.set(step, step + 1);
    if (step == 1) m.undo.registerUndo(&m, [] { throw std::runtime_error("a refused value"); });
    m.undo.endUndoGrouping();
  }
  ASSERT_EQ(m.undo.undoCount(), 3u);

  m.undo.undo();
  EXPECT_EQ(m.values, (std::vector<int>{1, 2, 0, 0}));
  EXPECT_THROW(m.undo.undo(), std::runtime_error);
  EXPECT_FALSE(m.undo.isUndoing());
  EXPECT_EQ(m.undo.groupingLevel(), 0);
  EXPECT_EQ(m.undo.undoCount(), 1u) << "the failed step is not dropped";

  m.undo.undo();
  EXPECT_EQ(m.values, (std::vector<int>{0, 2, 0, 0})) << "the step before the failed one did not undo";
  EXPECT_EQ(m.undo.undoCount(), 0u);
  m.undo.redo();
  m.undo.redo();
  EXPECT_EQ(m.values, (std::vector<int>{1, 2, 3, 0})) << "redo does not give back what was undone";
  EXPECT_FALSE(m.undo.canRedo());
}
