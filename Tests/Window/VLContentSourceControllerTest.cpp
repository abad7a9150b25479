// The content panel's tabs in a real document window: the remembered tab,
// the Shapes tab made once and loaded at every showing, the layers panel
// filling its tab.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QStackedWidget>
#include <QTest>

#include "Browsers/VLFinderSourceController.h"
#include "Browsers/VLIconController.h"
#include "Browsers/VLImageBrowserView.h"
#include "Browsers/VLSourceMatrix.h"
#include "Browsers/VLStyleTemplateMatrix.h"
#include "Browsers/VLTemplatesController.h"
#include "VLNotifications.h"
#include "Controls/SwitcherMatrix.h"
#include "Controls/VLFlatButtonCell.h"
#include "Geometry/BasicShapes.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Window/DocumentWindowFixture.h"
#include "Window/VLContentSourceController.h"

namespace {

using CSC = VLContentSourceController;

// These defaults are shared by the tests in a process, and switching tabs writes to them, so both
// tests set the remembered tab before opening a window.
vl::UserDefaults& defaults() { return vl::UserDefaults::standardUserDefaults(); }

TEST(ContentSourceController, TheRememberedTabOpensAndLoadsItsContent) {
  // Written before the window is made, because the tab is picked while the window opens.
  defaults().setInteger(2, CSC::kRecentContentSourceIndexKey);
  // A remembered category could fill the grid with something other than the full set of basic
  // shapes counted below.
  defaults().removeObjectForKey(VLIconController::DefaultsKeys::RecentIconSourceCategoryIndex);
  vltest::DocumentWindow w;
  ASSERT_TRUE(w.window);
  CSC* content = w.window->contentSourceController();
  ASSERT_TRUE(content);
  EXPECT_EQ(content->contentTabView()->currentIndex(), 2);
  VLIconController* icons = content->iconController();
  ASSERT_TRUE(icons) << "the Shapes tab was made for the remembered tab";
  EXPECT_EQ(icons->ui().sourceMatrix->countTrueCell(), shapes().size());
  // The controller's view must sit in page 2 of the tab view; merely existing would not make it
  // visible there.
  EXPECT_EQ(icons->view()->parentWidget(), content->contentTabView()->widget(2));
}

TEST(ContentSourceController, SwitchingTabsRemembersThemAndMakesTheShapesTabOnce) {
  // Starts on the layers tab, so that neither the Shapes nor the Styles controller has been made
  // yet.
  defaults().setInteger(3, CSC::kRecentContentSourceIndexKey);
  vltest::DocumentWindow w;
  ASSERT_TRUE(w.window);
  CSC* content = w.window->contentSourceController();
  ASSERT_TRUE(content);
  EXPECT_EQ(content->iconController(), nullptr) << "a tab never shown has no controller";
  EXPECT_EQ(content->templatesController(), nullptr);
  vl::NotificationCenter::defaultCenter().postNotification(VLTemplatesContentDidChangedNotification);  // ignored
  // The layers panel fills its tab.
  QWidget* layers = content->contentTabView()->widget(3);
  EXPECT_EQ(layers->size(), content->contentTabView()->size());

  SwitcherMatrix* switcher = w.window->ui().contentSwitcher;
  // The click goes through the switcher itself, so the link from its cells to the tabs is tested
  // too.
  QTest::mouseClick(switcher->cellAt(2), Qt::LeftButton);
  EXPECT_EQ(content->contentTabView()->currentIndex(), 2);
  EXPECT_EQ(defaults().integerForKey(CSC::kRecentContentSourceIndexKey), 2);
  VLIconController* icons = content->iconController();
  ASSERT_TRUE(icons);
  // Shown again: the same controller, its grid filled again.
  icons->ui().sourceMatrix->clearMatrix();
  // Tab 2 is already showing, so another tab has to come between to make the next click a new
  // showing. The grid was emptied first, so a full count afterwards proves it was loaded again.
  QTest::mouseClick(switcher->cellAt(0), Qt::LeftButton);
  EXPECT_EQ(defaults().integerForKey(CSC::kRecentContentSourceIndexKey), 0);
  QTest::mouseClick(switcher->cellAt(2), Qt::LeftButton);
  EXPECT_EQ(content->iconController(), icons);
  EXPECT_EQ(icons->ui().sourceMatrix->countTrueCell(), shapes().size());

  // The Images tab is made on its first showing and scans its category;
  // a click on a picture puts it into this window's document.
  EXPECT_EQ(content->finderSourceController(), nullptr);
  QTest::mouseClick(switcher->cellAt(1), Qt::LeftButton);
  VLFinderSourceController* finder = content->finderSourceController();
  ASSERT_TRUE(finder);
  // The scan finishes in its own time, and qWait keeps events running meanwhile. Waiting for
  // images as well as for no pending scans covers the moment before a scan has begun. After 30
  // seconds the loop gives up and the assertion below ends the test.
  QElapsedTimer guard;
  guard.start();
  while ((finder->pendingScans() > 0 || finder->images().empty()) && guard.elapsed() < 30000) QTest::qWait(5);
  ASSERT_FALSE(finder->images().empty());
  finder->ui().imageBrowser->setSelectionIndexes({0});
  const size_t before = w.document->layers().size();
  finder->imageBrowserActionMouseUp();
  // Lets work queued by the click run before the layers are counted.
  QApplication::processEvents();
  EXPECT_EQ(w.document->layers().size(), before + 1);

  // The Styles tab: made when shown, reloaded when a style was saved elsewhere.
  QTest::mouseClick(switcher->cellAt(0), Qt::LeftButton);
  VLTemplatesController* styles = content->templatesController();
  ASSERT_TRUE(styles);
  EXPECT_EQ(styles->windowController(), w.window);
  EXPECT_GT(styles->ui().styleTemplateMatrix->countImages(), 0u);
  // Points the grid at a folder that does not exist, so that pictures found after the notification
  // must come from a reload.
  styles->ui().styleTemplateMatrix->setFolder("/nonexistent");
  vl::NotificationCenter::defaultCenter().postNotification(VLTemplatesContentDidChangedNotification);
  EXPECT_GT(styles->ui().styleTemplateMatrix->countImages(), 0u) << "reloaded";

  // Has to exist before the call below to catch its message.
  vl::LogCapture log;
  QWidget stray;
  content->addContentView(&stray, "SOMEWHERE");
  EXPECT_TRUE(log.contains("Can't find tab view item with identifier SOMEWHERE"));
  // An unknown identifier must leave the widget without a parent, so it still belongs to this
  // test's stack.
  EXPECT_EQ(stray.parentWidget(), nullptr);
}

}  // namespace
