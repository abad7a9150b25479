// An exception thrown by an action, a timer or a queued call reaches the
// application's event loop guard: it is logged with what was delivered, a
// warning offers to save the documents, and the program goes on.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "Core3/VL3Document.h"
#include "Core3/VL3DocumentController.h"
#include "Platform/AppKit/Core/DocumentController.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/EventLoopGuard.h"
#include "Platform/AppKit/MainMenu.h"
#include "Platform/Foundation/Log.h"
#include "Support/TestEnvironment.h"
#include "Window/VLDocumentWindowFiles.h"
#include "Window/VLWindowController.h"

namespace {

namespace guard = vl::EventLoopGuard;

// Records the faults, passes them to `then`, and puts the test program's handler back.
struct Faults {
  explicit Faults(guard::Handler then = {}) : saved(guard::handler()) {
    guard::setHandler([this, then](const vl::EventFault& fault) {
      list.push_back(fault);
      if (then) then(fault);
    });
  }
  ~Faults() { guard::setHandler(saved); }
  std::vector<vl::EventFault> list;
  guard::Handler saved;
};

QMessageBox* shownAlert() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->objectName() == vl::kAlertObjectName && box->isVisible())
      return box;
  return nullptr;
}

TEST(EventLoopGuardTest, AThrowingActionIsReportedAndTheEditedDocumentCanBeSaved) {
  VLWindowController::registerInterface();
  VL3DocumentController controller;
  // The File menu's commands as the application installs them, taken away at the end.
  struct Menu {
    Menu() : saved(vl::MainMenu::handlers()) {
      vl::MainMenu::Handlers menu = saved;
      VLDocumentWindowFiles::installMenuHandlers(menu);
      vl::MainMenu::setHandlers(menu);
    }
    ~Menu() {
      const auto open = vl::DocumentController::sharedDocumentController()->documents();
      for (const auto& document : open) VLDocumentWindowFiles::closeDocument(document.get());
      VLDocumentWindowFiles::dialogs() = {};
      vl::MainMenu::setHandlers(saved);
    }
    vl::MainMenu::Handlers saved;
  } menu;
  const QString folder = QString::fromStdString(vltest::sandboxRoot()) + "/event-faults";
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  VLDocumentWindowFiles::dialogs().savePath = [&](QWidget*, const QString&) { return folder + "/Kept.vel3"; };

  std::string error;
  auto document = std::dynamic_pointer_cast<VL3Document>(controller.openUntitledDocumentAndDisplay(true, &error));
  ASSERT_TRUE(document) << error;
  auto* windowController = dynamic_cast<VLWindowController*>(document->windowController());
  ASSERT_TRUE(windowController);
  QMainWindow* window = windowController->mainWindow();
  document->updateChangeCount(vl::Document::ChangeDone);
  ASSERT_TRUE(document->isDocumentEdited());

  // A command of the window whose work throws, chosen by its shortcut.
  auto* broken = new QAction(QStringLiteral("Broken Tool"), window);
  broken->setObjectName(QStringLiteral("brokenTool"));
  broken->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F12));
  window->addAction(broken);
  QObject::connect(broken, &QAction::triggered, [] { throw std::out_of_range("element -1 of 0"); });
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));

  Faults faults(guard::showFault);
  vl::LogCapture log;
  QTest::keyClick(window, Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(faults.list.size(), 1u);
  EXPECT_EQ(faults.list[0].what, "element -1 of 0");
  EXPECT_NE(faults.list[0].action.find("QAction \"brokenTool\""), std::string::npos) << faults.list[0].action;
  EXPECT_TRUE(log.contains("An exception reached the event loop while delivering " + faults.list[0].action +
                           ": element -1 of 0"));

  // The warning comes once the event loop is back; the window and its document stay.
  QMessageBox* box = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (box = shownAlert()) != nullptr; }, 5000));
  EXPECT_EQ(box->text().toStdString(), "Something went wrong while handling " + faults.list[0].action + ".");
  EXPECT_TRUE(box->informativeText().contains("Your documents are still open. Save them now"));
  EXPECT_TRUE(window->isVisible());
  ASSERT_EQ(controller.documents().size(), 1u);
  EXPECT_TRUE(document->isDocumentEdited());

  // A second fault while the warning is up is logged, and makes no second warning.
  QMetaObject::invokeMethod(window, [] { throw std::runtime_error("again"); }, Qt::QueuedConnection);
  QApplication::processEvents();
  QApplication::processEvents();
  ASSERT_EQ(faults.list.size(), 2u);
  EXPECT_EQ(faults.list[1].what, "again");
  EXPECT_EQ(shownAlert(), box);

  // Save saves the edited document through the window's Save command.
  QPushButton* save = qobject_cast<QPushButton*>(box->button(QMessageBox::Save));
  ASSERT_TRUE(save);
  EXPECT_EQ(save->text(), guard::kSaveButtonText);
  QTest::mouseClick(save, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !document->isDocumentEdited(); }, 10000));
  EXPECT_TRUE(QFileInfo(folder + "/Kept.vel3/doc.thread").isFile());
  EXPECT_EQ(document->filePath(), (folder + "/Kept.vel3").toStdString());

}

TEST(EventLoopGuardTest, ThrowingTimersAndQueuedCallsLeaveTheLoopRunning) {
  Faults faults;
  QObject receiver;
  receiver.setObjectName(QStringLiteral("receiver"));
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, [] { throw std::runtime_error("from a timer"); });
  timer.start(1);
  QMetaObject::invokeMethod(&receiver, [] { throw 42; }, Qt::QueuedConnection);
  bool after = false;
  QTimer::singleShot(5, &receiver, [&] { after = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return after; }, 5000));
  ASSERT_EQ(faults.list.size(), 2u);
  std::vector<std::string> whats = {faults.list[0].what, faults.list[1].what};
  std::sort(whats.begin(), whats.end());
  EXPECT_EQ(whats, (std::vector<std::string>{"an exception of unknown type", "from a timer"}));
  for (const vl::EventFault& fault : faults.list) {
    if (fault.what == "from a timer") EXPECT_EQ(fault.action, "Timer to QTimer");
    else EXPECT_EQ(fault.action, "MetaCall to QObject \"receiver\"");
  }
}

}  // namespace
