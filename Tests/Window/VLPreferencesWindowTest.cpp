// The preferences window driven with mouse and keyboard events: each control
// stores its setting and posts the drawing notifications that follow it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <functional>

#include "Canvas/VLView.h"
#include "Controls/VLColorPanel.h"
#include "Controls/VLColorWell.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "VLNotifications.h"
#include "VLPreferencesController.h"
#include "Window/VLPreferencesWindow.h"

namespace {

// Sends mouse and key events to a preferences window and checks the outcome in the stored
// settings, in the controls and in the notifications posted. Settings, notification centre and
// colour panel are shared by the process, so each test clears the stored keys before its window
// reads them, directly or through WindowFixture. A Posts object is made just before the action
// under test, so that it hears only what that action posts. Typed values are stored when the edit
// ends, by leaving the field or closing the window, not with each key.
void forgetSettings() {
  vl::UserDefaults& d = vl::UserDefaults::standardUserDefaults();
  for (const char* key : {"WZMarginForSavingFrame", "WZPasteboardResolution", "WZPasteboardFormat", "VLOnlyCPU",
                          "VLBackground", "VLBackgroundColor", VLView::kSharpViewGlassOverlayKey})
    d.removeObjectForKey(key);
}

// The drawing notifications posted while it lives, in order.
struct Posts {
  Posts() {
    for (const char* name : {VLValidateViewFromPrefsNotification, VLInvalidateShadingNotification})
      observations.push_back(vl::NotificationCenter::defaultCenter().addObserver(
          name, nullptr, [this](const vl::Notification& n) { names.push_back(n.name); }));
  }
  std::vector<std::string> names;
  // Declared after names and so destroyed before it: the observations go while the vector their
  // callbacks write to still exists.
  std::vector<vl::NotificationObservation> observations;
};

// A window of its own per test (the shared one is shown once, below), active
// so that typed edits end when the focus leaves their field.
struct WindowFixture {
  WindowFixture() {
    // Clearing comes before the window is built and updateControls fills it, so the controls start
    // from the default settings.
    forgetSettings();
    own = std::make_unique<VLPreferencesWindow>();
    window = own.get();
    window->updateControls();
    window->show();
    window->activateWindow();
    // Waits for the activation for a limited time; a timeout is recorded as a failure but the test
    // still runs on.
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
  }
  void type(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    // Tab moves the focus on, which ends the edit and stores the value. Without it the old setting
    // would still be in force.
    QTest::keyClick(field, Qt::Key_Tab);
  }
  std::unique_ptr<VLPreferencesWindow> own;
  // The same object that own holds, as a plain pointer, for use while the fixture lives.
  VLPreferencesWindow* window;
};

TEST(PreferencesWindow, ShowsTheStoredSettings) {
  forgetSettings();
  VLPreferencesWindow::showDialog();
  // A local struct of the fixture's shape, so the checks read f.window as in the other tests
  // although the window here is the shared one.
  struct {
    VLPreferencesWindow* window;
  } f{VLPreferencesWindow::sharedPreferences()};
  EXPECT_TRUE(f.window->isVisible());
  EXPECT_EQ(VLPreferencesWindow::sharedPreferences(), f.window) << "one window for the process";
  // No setting is stored at this point, so the values checked from here on are the defaults:
  // margin 6, resolution 150, a white background.
  EXPECT_EQ(f.window->marginSlider()->value(), 6);
  EXPECT_EQ(f.window->marginTextField()->text(), "6");
  EXPECT_EQ(f.window->resolutionTextField()->text(), "150");
  EXPECT_EQ(f.window->formatPBoard()->currentData().toInt(), 1);
  EXPECT_FALSE(f.window->onlyCPUButton()->isChecked());
  EXPECT_TRUE(f.window->backgroundColorCell()->isChecked()) << "\"WhiteColor\"";
  EXPECT_EQ(f.window->backgroundColorWell()->color(), vl::Color::white(1));
  EXPECT_TRUE(f.window->blurGlssOverlayButton()->isChecked());
  // Settings changed elsewhere show on the next showing.
  VLPreferencesController::setPasteboardResolution(300);
  VLPreferencesController::setBackground("ChessDesc");
  VLPreferencesWindow::showDialog();
  EXPECT_EQ(f.window->resolutionTextField()->text(), "300");
  EXPECT_TRUE(f.window->backgroundChessCell()->isChecked());
  // The shared window outlives the test, so it is hidden and not destroyed.
  f.window->hide();
}

// The cases run in order on one window and build on each other. The margin goes from 6 to 7 and
// then 12, and the colour cell can only be a change because the checkerboard was chosen before it.
TEST(PreferencesWindow, EachControlStoresItsSettingAndPostsWhatItChanges) {
  WindowFixture f;
  using Names = std::vector<std::string>;
  const Names none;
  const Names view{VLValidateViewFromPrefsNotification};
  struct Case {
    const char* what;
    std::function<void()> act;
    std::function<bool()> stored;
    // Compared as a whole, order included; an empty list means that the action must post neither
    // notification.
    Names posted;
  } cases[] = {
      {"margin slider",
       [&] {
         // One key press moves the slider a single step, from the default 6 to 7, and the text
         // field has to follow.
         f.window->marginSlider()->setFocus();
         QTest::keyClick(f.window->marginSlider(), Qt::Key_Right);
       },
       [&] {
         return VLPreferencesController::marginForSavingFrame() == 7 && f.window->marginTextField()->text() == "7";
       },
       none},
      {"margin field", [&] { f.type(f.window->marginTextField(), "12"); },
       [&] { return VLPreferencesController::marginForSavingFrame() == 12 && f.window->marginSlider()->value() == 12; },
       none},
      {"resolution field", [&] { f.type(f.window->resolutionTextField(), "300"); },
       [] { return VLPreferencesController::pasteboardResolution() == 300; }, none},
      {"format pop-up",
       [&] {
         f.window->formatPBoard()->setFocus();
         QTest::keyClick(f.window->formatPBoard(), Qt::Key_Down);
       },
       [] { return VLPreferencesController::pasteboardFormat() == VLPreferencesWindow::FormatPNG; }, none},
      {"processor-only box", [&] { QTest::mouseClick(f.window->onlyCPUButton(), Qt::LeftButton, {}, QPoint(6, 6)); },
       [] { return VLPreferencesController::onlyCPU(); },
       Names{VLInvalidateShadingNotification, VLValidateViewFromPrefsNotification}},
      {"checkerboard cell",
       [&] { QTest::mouseClick(f.window->backgroundChessCell(), Qt::LeftButton, {}, QPoint(6, 6)); },
       [] { return VLPreferencesController::background() == "ChessDesc"; }, view},
      {"glass overlay box",
       [&] { QTest::mouseClick(f.window->blurGlssOverlayButton(), Qt::LeftButton, {}, QPoint(6, 6)); },
       [] {
         // The overlay is on by default, so the click turns it off and false is what must be
         // stored.
         return !vl::UserDefaults::standardUserDefaults().objectForKey(VLView::kSharpViewGlassOverlayKey).boolValue();
       },
       view},
      {"colour cell", [&] { QTest::mouseClick(f.window->backgroundColorCell(), Qt::LeftButton, {}, QPoint(6, 6)); },
       [] { return VLPreferencesController::background() == "WhiteColor"; }, view},
  };
  for (const Case& c : cases) {
    // A new recorder per case, still listening while the events are processed, so queued posts
    // count for the action that caused them.
    Posts posts;
    c.act();
    QApplication::processEvents();
    EXPECT_TRUE(c.stored()) << c.what;
    EXPECT_EQ(posts.names, c.posted) << c.what;
  }
}

TEST(PreferencesWindow, TheColourWellStoresTheColourAndSelectsTheColourCell) {
  WindowFixture f;
  // The checkerboard is chosen first, so that picking a colour has to switch the selection as
  // well. The setting changes behind the window's back, hence the updateControls call.
  VLPreferencesController::setBackground("ChessDesc");
  f.window->updateControls();
  ASSERT_TRUE(f.window->backgroundChessCell()->isChecked());
  Posts posts;
  QTest::mouseClick(f.window->backgroundColorWell(), Qt::LeftButton);
  ASSERT_TRUE(f.window->backgroundColorWell()->isActive()) << "the well took the colour panel";
  // The active well takes its colour from the shared panel, so setting it there acts like a
  // person's pick.
  VLColorPanel::sharedColorPanel()->setCurrentColor(QColor(255, 0, 0));
  QApplication::processEvents();
  const vl::Color stored = VLPreferencesController::backgroundColor();
  EXPECT_NEAR(stored.red(), 1, 1e-3);
  EXPECT_NEAR(stored.green(), 0, 1e-3);
  EXPECT_EQ(VLPreferencesController::background(), "WhiteColor");
  EXPECT_TRUE(f.window->backgroundColorCell()->isChecked());
  // One pick changes both the colour and the kind of background, yet the view is told only once.
  EXPECT_EQ(posts.names, std::vector<std::string>{VLValidateViewFromPrefsNotification});
  // The panel is shared and outlives this window, so the well lets go of it before the fixture is
  // destroyed.
  f.window->backgroundColorWell()->deactivate();
  VLColorPanel::sharedColorPanel()->hide();
}

TEST(PreferencesWindow, ClosingEndsTheEditInProgress) {
  WindowFixture f;
  QLineEdit* field = f.window->resolutionTextField();
  field->setFocus();
  field->selectAll();
  QTest::keyClicks(field, "200");
  EXPECT_EQ(VLPreferencesController::pasteboardResolution(), 150) << "not stored while typing";
  // The field still has the focus and no Tab was sent, so the close itself has to end the edit and
  // store 200.
  QTest::mouseClick(f.window->closeButton(), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_FALSE(f.window->isVisible());
  EXPECT_EQ(VLPreferencesController::pasteboardResolution(), 200);
  EXPECT_FALSE(f.window->autoCheckUpdatesButton()->isEnabled()) << "no update service here";
  // The variable holds a file name for a picture of the window. The window was closed above, so it
  // is shown again before the grab.
  if (const char* out = std::getenv("VELLORA_WRITE_PREFERENCES")) {
    f.window->show();
    f.window->grab().save(out);
  }
}

}  // namespace
