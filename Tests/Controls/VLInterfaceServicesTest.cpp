/*
 * Tests helpers for menus, pop-ups, matrices, window placement and view swaps, and the building of
 * a category pop-up from folders and stored defaults. Menus are mostly compared as lists of
 * titles, with tags and data checked on single items. View swaps are tested both at once and
 * through an animation, which needs the event loop to run before its result is read. The category
 * test reuses one pop-up for several imports and gives each its own key prefix in the shared user
 * defaults.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include "Controls/VLEnvironmentInterface.h"
#include "Controls/VLWorkspaceInterface.h"
#include "Controls/VelloraInterfaceAdditions.h"
#include "Platform/AppKit/Matrix.h"
#include "Platform/AppKit/PopUpButton.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"

using namespace VelloraInterfaceAdditions;

namespace {

// Writes a separator as "-", so one list comparison covers the order, the titles and the places of
// separators. Submenus appear by title only and are checked on their own.
QStringList titles(const QMenu* menu) {
  QStringList out;
  for (QAction* a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
  return out;
}

// Runs the event loop in short rounds until the condition holds or the time is up, so timers and
// animations can advance. The condition is asked once more at the end, so a change made in the
// last round still counts.
bool waitFor(const std::function<bool()>& done, int ms = 3000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

}  // namespace

TEST(VelloraInterfaceAdditions, PopUpsFindSelectAndRemoveByObjectAndTitle) {
  vl::PopUpButton popUp;
  // The data is the title in lower case, so a search that compared titles instead of represented
  // objects would fail.
  for (const char* t : {"Red", "Green", "Blue"}) popUp.addItemWithTitle(t)->setData(QString(t).toLower());
  selectItemWithRepresentedObject(&popUp, QString("green"));
  EXPECT_EQ(popUp.indexOfSelectedItem(), 1);
  EXPECT_EQ(popUp.text(), "Green");
  EXPECT_EQ(itemWithRepresentedString(&popUp, QString("blue"))->text(), "Blue");
  EXPECT_EQ(itemWithRepresentedString(&popUp, QString("black")), nullptr);
  // An unknown object clears the selection instead of leaving "Green" chosen.
  selectItemWithRepresentedObject(&popUp, QString("black"));
  EXPECT_EQ(popUp.selectedItem(), nullptr);
  EXPECT_EQ(popUp.text(), "");

  // Selects an item that is about to be removed, to show that the selection and the shown text go
  // with it. "Missing" matches nothing and is passed over.
  popUp.selectItemAtIndex(1);
  removeItemsWithTitles(&popUp, {"Green", "Red", "Missing"});
  EXPECT_EQ(titles(popUp.itemMenu()), QStringList{"Blue"});
  EXPECT_EQ(popUp.selectedItem(), nullptr);
  EXPECT_EQ(popUp.text(), "");

  QComboBox combo;
  combo.addItem("One", 1);
  combo.addItem("Two", 2);
  // A second "One" with other data: removal by title must take both, leaving only the item with
  // data 2.
  combo.addItem("One", 3);
  selectItemWithRepresentedObject(&combo, 2);
  EXPECT_EQ(combo.currentIndex(), 1);
  selectItemWithRepresentedObject(&combo, 9);
  EXPECT_EQ(combo.currentIndex(), -1);
  removeItemsWithTitles(&combo, {"One"});
  ASSERT_EQ(combo.count(), 1);
  EXPECT_EQ(combo.itemData(0).toInt(), 2);
}

TEST(VelloraInterfaceAdditions, MatrixCellsByTitleObjectAndFrame) {
  vl::Matrix matrix(2, 3);
  const auto cells = matrix.cells();
  ASSERT_EQ(cells.size(), 6u);
  // Cells 1, 3 and 5 share the title "odd"; the search below must return the first of them.
  for (size_t i = 0; i < cells.size(); ++i) cells[i]->setText(i % 2 ? "odd" : "even");
  vl::Matrix::setRepresentedObject(cells[4], QString("four"));
  // Converted to text, this number would equal "4". The search for "4" must still find nothing,
  // because only real strings count.
  vl::Matrix::setRepresentedObject(cells[5], 4);  // not a string
  // The cells get their places from the matrix size, so it is resized, shown and given a round of
  // events before a frame is read. Six cells in 300 x 100 are 100 x 50 each, which puts row 1,
  // column 2 at (200, 50).
  matrix.resize(300, 100);
  matrix.show();
  QApplication::processEvents();

  EXPECT_EQ(cellByTitle(&matrix, "odd"), cells[1]);
  EXPECT_EQ(cellByTitle(&matrix, "none"), nullptr);
  EXPECT_EQ(cellWithRepresentedString(&matrix, "four"), cells[4]);
  EXPECT_EQ(cellWithRepresentedString(&matrix, "4"), nullptr);
  // Cells 0 to 3 have no represented object, and a null string must not match them.
  EXPECT_EQ(cellWithRepresentedString(&matrix, QString()), nullptr);
  const QRect frame = frameOfCell(&matrix, matrix.cellAtRow(1, 2));
  EXPECT_EQ(frame, QRect(200, 50, 100, 50));

  vl::Matrix other(1, 1);
  // A cell of another matrix gives an empty rectangle at the origin, not a place in its own
  // matrix.
  EXPECT_EQ(frameOfCell(&matrix, other.cellAtRow(0, 0)), QRect(0, 0, 0, 0));
}

TEST(VelloraInterfaceAdditions, MenusAreBuiltAndJoined) {
  QMenu source;
  addItemWithTitle(&source, "Plain", 3);
  addItemWithTitle(&source, "With object", QString("obj"), 7);
  source.addSeparator();
  QMenu* sub = source.addMenu("More");
  addItemWithTitle(sub, "Inner", 9);
  int triggered = 0;
  // Connected to the source's item before the menus are joined. Triggering the joined item must
  // reach this handler, so joining keeps existing connections working.
  QObject::connect(source.actions().front(), &QAction::triggered, [&] { ++triggered; });

  QMenu menu;
  addItemWithTitle(&menu, "First", 1);
  appendMenu(&menu, &source);
  EXPECT_EQ(titles(&menu), (QStringList{"First", "Plain", "With object", "-", "More"}));
  const auto items = menu.actions();
  EXPECT_EQ(vl::tagOf(items[1]), 3);
  EXPECT_EQ(vl::tagOf(items[2]), 7);
  EXPECT_EQ(items[2]->data().toString(), "obj");
  // Stops here if the submenu was lost, since the lines below use it.
  ASSERT_NE(items[4]->menu(), nullptr);
  EXPECT_NE(items[4]->menu(), sub);  // a copy
  EXPECT_EQ(titles(items[4]->menu()), QStringList{"Inner"});
  EXPECT_EQ(vl::tagOf(items[4]->menu()->actions().front()), 9);
  items[1]->trigger();
  EXPECT_EQ(triggered, 1);
  // One item plus the four joined ones makes five, and the count must stay there.
  appendMenu(&menu, &menu);  // joining a menu to itself changes nothing
  EXPECT_EQ(menu.actions().size(), 5);
}

TEST(VelloraInterfaceAdditions, WindowsStayInsideTheVisibleFrame) {
  QWidget window;
  window.resize(200, 100);
  window.show();
  QApplication::processEvents();
  const QRect visible = window.screen()->availableGeometry();
  // Computed from the width because QRect::right() is one less than x plus width. The edges here
  // lie just past the last visible pixel.
  const int right = visible.x() + visible.width(), bottom = visible.y() + visible.height();
  // The frame (with its decorations, if any) is what must fit.
  const QSize frame = window.frameGeometry().size();
  struct Case {
    const char* what;
    QPoint point, expected;
  };
  // Shows which edges hold the window back: left, right and bottom do, the top does not. On a
  // visible area from x 0 to 1920 with a frame 200 wide, the point 1870 would give 1920 - 200 =
  // 1720. Both pos() and the expected values refer to the frame, not the content.
  const Case cases[] = {
      {"inside", {visible.x() + 10, visible.y() + 20}, {visible.x() + 10, visible.y() + 20}},
      {"left of the frame", {visible.x() - 50, visible.y() + 20}, {visible.x(), visible.y() + 20}},
      {"past the right edge", {right - 50, visible.y() + 20}, {right - frame.width(), visible.y() + 20}},
      {"below the bottom", {visible.x() + 10, bottom - 10}, {visible.x() + 10, bottom - frame.height()}},
      {"above the top is allowed", {visible.x() + 10, visible.y() - 40}, {visible.x() + 10, visible.y() - 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    positionFromPoint(&window, c.point);
    EXPECT_EQ(window.pos(), c.expected);
    EXPECT_EQ(window.size(), QSize(200, 100));
  }
  EXPECT_EQ(effectiveScreenScale(), 1.0);
}

// A view comes before its children, and its whole subtree before its next sibling. So a11, created
// last, is listed between a1 and a2.
TEST(VelloraInterfaceAdditions, AllSubviewsDepthFirst) {
  QWidget root;
  auto* a = new QWidget(&root);
  auto* a1 = new QWidget(a);
  auto* a2 = new QWidget(a);
  auto* b = new QWidget(&root);
  auto* a11 = new QWidget(a1);
  new QObject(&root);  // not a view
  EXPECT_EQ(allSubviews(&root), (std::vector<QWidget*>{&root, a, a1, a11, a2, b}));
  EXPECT_TRUE(allSubviews(nullptr).empty());
}

TEST(VLWorkspaceInterface, CrossFadeSwapsViewsAndReportsOnce) {
  QWidget container;
  container.resize(120, 80);
  auto* first = new QWidget(&container);
  first->show();
  QWidget second;  // no parent yet: joins the container
  int posted = 0, delegated = 0;
  vl::Value seen;
  // Registered before the refused calls below, so a notification from one of them would be counted
  // too and the final count would not be 1.
  auto observation = vl::NotificationCenter::defaultCenter().addObserver(
      "VLAnimationDidFinish", VLWorkspaceInterface::animationNotificationObject(),
      [&](const vl::Notification&) { ++posted; });

  // The same view twice, or a missing view, does nothing and posts nothing.
  EXPECT_FALSE(VLWorkspaceInterface::animateViews(&container, first, first));
  EXPECT_FALSE(VLWorkspaceInterface::animateViews(&container, first, nullptr));

  // No outgoing view is named, so the one already in the container is taken: first ends up hidden
  // and without a parent. The last argument is passed on to the callback unchanged.
  ASSERT_TRUE(VLWorkspaceInterface::animateViews(&container, nullptr, &second,
                                                 [&](const vl::Value& info) {
                                                   ++delegated;
                                                   seen = info;
                                                 },
                                                 vl::Value("info")));
  // Parent and size are checked before any events run, so the incoming view is in place as soon as
  // the call returns.
  EXPECT_EQ(second.parentWidget(), &container);
  EXPECT_EQ(second.geometry(), container.rect());
  ASSERT_TRUE(waitFor([&] { return posted > 0; }));
  EXPECT_EQ(posted, 1);
  EXPECT_EQ(delegated, 1);
  EXPECT_EQ(seen.stringValue(), "info");
  EXPECT_EQ(first->parentWidget(), nullptr);
  EXPECT_TRUE(first->isHidden());
  // No effect used for the fade may stay on the view once it has finished.
  EXPECT_EQ(second.graphicsEffect(), nullptr);
  // The swap took first out of the container, so no parent deletes it any more.
  delete first;
  second.setParent(nullptr);
}

// The last argument decides the size: true stretches the incoming view to the container's 90 x 60,
// false leaves it at 10 x 10. As with the animated swap, a null outgoing view means the one
// already there. Everything is checked straight after the call, without running events.
TEST(VLWorkspaceInterface, SwapWithoutAnimation) {
  QWidget container;
  container.resize(90, 60);
  auto* shown = new QWidget(&container);
  QWidget next;
  next.resize(10, 10);
  VLWorkspaceInterface::toggleViews(&container, nullptr, &next, true);
  EXPECT_EQ(shown->parentWidget(), nullptr);
  EXPECT_EQ(next.parentWidget(), &container);
  EXPECT_EQ(next.geometry(), container.rect());
  QWidget other;
  other.resize(10, 10);
  VLWorkspaceInterface::toggleViews(&container, &next, &other, false);
  EXPECT_EQ(next.parentWidget(), nullptr);
  EXPECT_EQ(other.size(), QSize(10, 10));
  // Detached because a parent deletes its children, and this widget lives on the stack.
  other.setParent(nullptr);
  delete shown;
}

TEST(VLWorkspaceInterface, ShareMenu) {
  // The caller owns the returned menu, so it is held in a unique_ptr.
  std::unique_ptr<QMenu> plain(VLWorkspaceInterface::shareServiceMenu());
  EXPECT_EQ(plain->title(), "Export To Menu");
  EXPECT_EQ(titles(plain.get()), (QStringList{"Copy to Clipboard", "Export to File..."}));
  // The command an item stands for is kept in its "action" property, apart from the visible title.
  EXPECT_EQ(plain->actions()[0]->property("action").toString(), "copyDocument:");
  EXPECT_EQ(plain->actions()[1]->property("action").toString(), "saveDocumentTo:");

  std::unique_ptr<QMenu> shared(VLWorkspaceInterface::shareServiceMenu({{"Mail", QIcon()}, {"Chat", QIcon()}}));
  // Given services, the menu gains a third item with one entry per service; without any, that item
  // is absent.
  ASSERT_EQ(shared->actions().size(), 3);
  QMenu* share = shared->actions()[2]->menu();
  ASSERT_NE(share, nullptr);
  EXPECT_EQ(shared->actions()[2]->text(), "Share");
  EXPECT_EQ(titles(share), (QStringList{"Mail", "Chat"}));
  EXPECT_EQ(share->actions()[0]->property("action").toString(), "shareUsingService:");
}

namespace {

// The stored bookmark is simply the path as UTF-8 bytes.
vl::Data bookmark(const QString& path) {
  const std::string s = path.toStdString();
  return vl::Data(s.begin(), s.end());
}

}  // namespace

TEST(VLEnvironmentInterface, CategoryPopUp) {
  QTemporaryDir textures;
  // Wood is made before Metal, yet the list must come out by name. The hidden folder, the loose
  // file and the excluded "Skip" must not appear in it.
  ASSERT_TRUE(QDir(textures.path()).mkpath("Wood"));
  ASSERT_TRUE(QDir(textures.path()).mkpath("Metal"));
  ASSERT_TRUE(QDir(textures.path()).mkpath(".cache"));
  ASSERT_TRUE(QDir(textures.path()).mkpath("Skip"));
  // Opening a temporary QFile for writing creates an empty file, and the object closes it at the
  // end of the statement.
  QFile(textures.path() + "/loose.png").open(QIODevice::WriteOnly);
  auto& defaults = vl::UserDefaults::standardUserDefaults();
  const std::string texturesPath = textures.path().toStdString();

  // Filled again by every import below. Each call replaces the earlier items, so item pointers are
  // fetched anew after it.
  vl::PopUpButton popUp;
  std::vector<QAction*> chosen;
  auto action = [&](QAction* a) { chosen.push_back(a); };

  // Nothing but the fixed entries.
  QTemporaryDir empty;
  ASSERT_TRUE(VLEnvironmentInterface::importPaths({}, &popUp, action, std::nullopt, {}, "T1",
                                                  empty.path().toStdString()));
  EXPECT_EQ(titles(popUp.itemMenu()), (QStringList{"-", "Custom Folder..."}));
  // With nothing to offer, index 0 is the separator, and it is the one selected.
  EXPECT_EQ(popUp.indexOfSelectedItem(), 0);

  // Paths, categories listed directly, a remembered folder.
  QTemporaryDir custom;
  // The key is the prefix passed to importPaths followed by "FolderURL", so "T2" finds this folder
  // and the other prefixes do not.
  defaults.setObjectForKey(vl::Value(bookmark(custom.path())), "T2FolderURL");
  ASSERT_TRUE(VLEnvironmentInterface::importPaths({"/a/Recent One"}, &popUp, action, std::nullopt, {"Skip"}, "T2",
                                                  texturesPath));
  EXPECT_EQ(titles(popUp.itemMenu()), (QStringList{"Recent One", "-", "Metal", "Wood", "-",
                                                   QFileInfo(custom.path()).fileName(), "Custom Folder..."}));
  // A path shows its last part as the title and keeps the full path as data: "/a/Recent One" is
  // shown as "Recent One". A category keeps only its name.
  const auto items = popUp.itemArray();
  EXPECT_EQ(items[0]->data().toString(), "/a/Recent One");
  EXPECT_EQ(items[2]->data().toString(), "Metal");
  EXPECT_EQ(vl::tagOf(items[5]), VLEnvironmentInterface::kCustomFolderTag);
  EXPECT_EQ(items[5]->data().toString(), custom.path());
  EXPECT_EQ(vl::tagOf(items[6]), VLEnvironmentInterface::kChooseCustomFolderTag);
  EXPECT_EQ(popUp.selectedItem(), items[0]);
  EXPECT_EQ(popUp.text(), "Recent One");
  // Choosing an item both selects it in the pop-up and calls the action with it.
  items[3]->trigger();
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0], items[3]);
  EXPECT_EQ(popUp.selectedItem(), items[3]);

  // Named categories go into the "Images" submenu; a stale folder bookmark has
  // no item; files are remembered by their folder's name.
  QTemporaryDir files;
  QFile(files.path() + "/x.png").open(QIODevice::WriteOnly);
  defaults.setObjectForKey(vl::Value(bookmark("/no/such/folder")), "T3FolderURL");
  // A list of names replaces the full listing that nullopt gives. "Missing" has no folder and is
  // dropped, so the submenu holds only "Wood".
  ASSERT_TRUE(VLEnvironmentInterface::importPaths({}, &popUp, action, std::vector<std::string>{"Wood", "Missing"}, {},
                                                  "T3", texturesPath));
  EXPECT_EQ(titles(popUp.itemMenu()), (QStringList{"Images", "-", "Custom Folder..."}));
  QAction* images = popUp.itemArray()[0];
  EXPECT_EQ(vl::tagOf(images), VLEnvironmentInterface::kImagesSubmenuTag);
  ASSERT_NE(images->menu(), nullptr);
  EXPECT_EQ(titles(images->menu()), QStringList{"Wood"});
  // Items inside the submenu report to the same action as those at the top level.
  images->menu()->actions()[0]->trigger();
  EXPECT_EQ(chosen.back(), images->menu()->actions()[0]);

  // Two files are stored but only the second exists. The item must survive the loss of the first,
  // and its data lists just the file that is left.
  defaults.setObjectForKey(vl::Value(vl::Array{vl::Value(bookmark("/gone.png")), vl::Value(bookmark(files.path() + "/x.png"))}),
                           "T4FileURLList");
  ASSERT_TRUE(VLEnvironmentInterface::importPaths({}, &popUp, action, std::nullopt, {}, "T4",
                                                  empty.path().toStdString()));
  EXPECT_EQ(titles(popUp.itemMenu()), (QStringList{"-", QFileInfo(files.path()).fileName(), "Custom Folder..."}));
  QAction* remembered = popUp.itemArray()[1];
  EXPECT_EQ(vl::tagOf(remembered), VLEnvironmentInterface::kCustomFilesTag);
  EXPECT_EQ(remembered->data().toStringList(), QStringList{files.path() + "/x.png"});
}
