#include "Platform/Foundation/UndoManager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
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
