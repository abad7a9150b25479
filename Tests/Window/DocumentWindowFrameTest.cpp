// The document window is a VLSharpWindow: its start-up frame follows the
// screen (the default size centred, or zoomed to the whole area of a small
// screen, with zoom giving the default frame back), zoomed it fits the area
// with its decoration, it stays below the screen's top, and the feedback form opens on it and on no other window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <memory>

#include "Controls/VLSharpView.h"
#include "Controls/VLSharpWindow.h"
#include "Core3/VL3Document.h"
#include "Window/VLApplicationMenus.h"
#include "Window/VLDocumentWindow.h"
#include "Window/VLWindowController.h"

TEST(DocumentWindowFrame, TheStartFrameFollowsTheScreensArea) {
  const struct {
    QRect available;
    bool zoomed;
  } cases[] = {
      {{0, 0, 1366, 768}, true},     // no room for a title bar and a panel around 720 points
      {{0, 27, 1366, 741}, true},    // the same screen less a desktop panel
      {{0, 0, 1920, 1080}, false},   // the default size, centred
      {{0, 32, 1920, 1048}, false},  // below a panel
      {{0, 0, 1280, 800}, false},
      {{0, 0, 1024, 768}, true},  // too narrow
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.available.width()) + "x" + std::to_string(c.available.height()));
    const VLDocumentWindowStartFrame start = startupDocumentWindowFrame(c.available);
    EXPECT_EQ(start.zoomed, c.zoomed);
    EXPECT_EQ(start.frame.size(), kDocumentWindowDefaultSize);
    EXPECT_EQ(start.frame.center(), c.available.center());
  }
}

TEST(DocumentWindowFrame, TheDocumentWindowIsASharpWindowThatStartsAsTheScreenAsks) {
  VLWindowController::registerInterface();
  auto document = std::make_shared<VL3Document>();
  document->makeWindowControllers();
  auto* controller = dynamic_cast<VLWindowController*>(document->windowController());
  ASSERT_TRUE(controller);
  auto* window = qobject_cast<VLSharpWindow*>(controller->mainWindow());
  ASSERT_TRUE(window) << "the document window is a VLSharpWindow";
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  const VLDocumentWindowStartFrame start = startupDocumentWindowFrame(available);
  const QRect frame = VLSharpView::frameBelowScreenTop(start.frame);
  // At start-up no decoration is known yet: the zoomed window takes the area.
  EXPECT_EQ(window->isZoomed(), start.zoomed);
  EXPECT_EQ(window->geometry(), start.zoomed ? available : frame);
  // Later it leaves room in the area for the decoration known by then, down
  // to its minimum size.
  auto zoomedFrame = [&] {
    const QRect inside = available - (window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins());
    return QRect(inside.topLeft(), inside.size().expandedTo(window->minimumSize()));
  };
  // Zoom toggles between the screen's area and the default frame.
  window->zoom();
  EXPECT_EQ(window->geometry(), start.zoomed ? frame : zoomedFrame());
  window->zoom();
  EXPECT_EQ(window->geometry(), start.zoomed ? zoomedFrame() : frame);
  // A frame asked above the screen's top comes down to it.
  window->setFrame(QRect(available.left(), available.top() - 50, 900, 600));
  EXPECT_EQ(window->geometry().top(), available.top());
  document->close();
}

// Shown, the zoomed window with its title bar and frame fills the screen's
// area and nothing of it lies beyond; zoomed back it takes its frame again.
TEST(DocumentWindowFrame, TheShownZoomedWindowFitsTheScreenWithItsDecoration) {
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  VLSharpWindow window;
  window.setFrame(VLSharpView::frameBelowScreenTop(QRect(available.topLeft() + QPoint(40, 40), QSize(300, 200))));
  const QRect normal = window.geometry();
  for (const bool zoomedBeforeShown : {true, false}) {
    SCOPED_TRACE(zoomedBeforeShown ? "zoomed before it showed" : "zoomed while shown");
    if (zoomedBeforeShown) window.zoom();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    if (!zoomedBeforeShown) window.zoom();
    ASSERT_TRUE(window.isZoomed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.frameGeometry() == available; }))
        << "the zoomed window with its decoration takes " << window.frameGeometry().x() << ","
        << window.frameGeometry().y() << " " << window.frameGeometry().width() << "x"
        << window.frameGeometry().height() << " of the area " << available.width() << "x" << available.height();
    EXPECT_TRUE(available.contains(window.geometry()));
    window.zoom();
    EXPECT_EQ(window.geometry().size(), normal.size());
    window.hide();
  }
  // A window given a size of its own while zoomed keeps it when it shows.
  VLSharpWindow resized;
  resized.zoom();
  resized.resize(300, 200);
  resized.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&resized));
  EXPECT_EQ(resized.size(), QSize(300, 200));
}

TEST(DocumentWindowFrame, TheFeedbackFormOpensOnADocumentWindowOnly) {
  VLWindowController::registerInterface();
  auto document = std::make_shared<VL3Document>();
  document->makeWindowControllers();
  auto* controller = dynamic_cast<VLWindowController*>(document->windowController());
  ASSERT_TRUE(controller);
  controller->showWindow();
  QMainWindow other;
  other.show();
  const vl::MainMenu::Handlers handlers = VLApplicationMenus::applicationMenuHandlers();
  ASSERT_TRUE(handlers.feedback);
  auto opensOn = [&](QWidget* window) {
    bool shown = false;
    QObject scope;
    // The form is modal: note it and close it once it runs.
    QTimer::singleShot(0, &scope, [&] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        shown = modal->parentWidget() == window;
        modal->close();
      }
    });
    handlers.feedback(window);
    QApplication::processEvents();
    return shown;
  };
  EXPECT_TRUE(opensOn(controller->mainWindow()));
  EXPECT_FALSE(opensOn(&other)) << "a main window that is no document window";
  document->close();
}
