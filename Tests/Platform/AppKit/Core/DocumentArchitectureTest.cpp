// Documents, their edited state through the undo manager, the document
// controller, interface builders by name and delayed calls.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

#include "Platform/AppKit/Core/Document.h"
#include "Platform/AppKit/Core/DocumentController.h"
#include "Platform/AppKit/Core/InterfaceRegistry.h"
#include "Platform/AppKit/Core/PerformAfterDelay.h"
#include "Platform/AppKit/Core/WindowController.h"
#include "Platform/Foundation/Log.h"

namespace {

TEST(DocumentArchitectureTest, UndoGroupsCountAsChanges) {
  vl::Document document;
  vl::UndoManager& undo = document.undoManager();
  int value = 0;
  // Registers its own inverse. Called from an undo it registers again, and that second
  // registration is what redo runs. The handler holds the function by reference, so it may be
  // invoked only while this local exists.
  std::function<void(int)> set = [&](int v) {
    const int old = value;
    value = v;
    undo.registerUndo(&document, [&set, old] { set(old); });
  };
  EXPECT_FALSE(document.isDocumentEdited());
  set(1);
  // Closes the group opened by the registration. The closed group is what counts as one change.
  undo.endEventGroup();
  EXPECT_EQ(document.changeCount(), 1);
  EXPECT_TRUE(document.isDocumentEdited());
  undo.undo();
  EXPECT_EQ(value, 0);
  // Undoing takes the count from 1 back to 0, so the document is unedited again without a save.
  EXPECT_FALSE(document.isDocumentEdited());
  undo.redo();
  EXPECT_EQ(value, 1);
  EXPECT_TRUE(document.isDocumentEdited());
  // Clearing makes the present state, value 1, the unedited one, although the undo action is still
  // there.
  document.updateChangeCount(vl::Document::ChangeCleared);
  EXPECT_FALSE(document.isDocumentEdited());
}

TEST(DocumentArchitectureTest, DisplayNames) {
  vl::Document document;
  EXPECT_EQ(document.displayName(), "Untitled");
  // The number shows while the document has no path. Once a path is set, its file name without
  // folder and extension replaces it, and the 3 disappears.
  document.setUntitledNumber(3);
  EXPECT_EQ(document.displayName(), "Untitled 3");
  document.setFilePath("/tmp/My Page.vel3");
  EXPECT_EQ(document.displayName(), "My Page");
}

TEST(DocumentArchitectureTest, DocumentTypes) {
  EXPECT_EQ(vl::DocumentController::defaultType(), "com.quenmark.vellora3document");
  // Extensions match regardless of case. An extension that belongs to no document type gives an
  // empty string, not the default type.
  EXPECT_EQ(vl::DocumentController::typeForExtension("VEL3"), "com.quenmark.vellora3document");
  EXPECT_EQ(vl::DocumentController::typeForExtension("png"), "");
  // Looks the type up by its readable name, while the name field of the entry found holds the
  // identifier.
  const auto* old = vl::DocumentController::documentTypeNamed("Vellora Document");
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->name, "com.quenmark.velloradocument");
  EXPECT_FALSE(old->isNative);
}

// Stands in for a real window controller: it has no window and counts calls. It reports itself as
// loaded once it has been shown.
struct CountingWindow : vl::WindowController {
  QObject* window() override { return nullptr; }
  bool isWindowLoaded() const override { return shown > 0; }
  void showWindow() override { ++shown; }
  void close() override { ++closed; }
  int shown = 0;
  int closed = 0;
};

// Attaches one counting window when the controller asks for window controllers, so the tests can
// tell making a window from showing it.
struct WindowedDocument : vl::Document {
  void makeWindowControllers() override { addWindowController(std::make_shared<CountingWindow>()); }
};

TEST(DocumentArchitectureTest, ControllerMakesNumbersAndShowsUntitledDocuments) {
  vl::DocumentController controller;
  // Constructing a controller makes it the shared one.
  EXPECT_EQ(vl::DocumentController::sharedDocumentController(), &controller);
  std::string error;
  {
    vl::LogCapture log;
    // No factory is registered yet, so there is nothing to build: the call returns null, fills the
    // error and logs a single line.
    EXPECT_EQ(controller.openUntitledDocumentAndDisplay(true, &error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(log.lines().size(), 1u);
  }
  controller.setDocumentFactory(vl::DocumentController::defaultType(), [] { return std::make_shared<WindowedDocument>(); });
  auto first = controller.openUntitledDocumentAndDisplay(true, &error);
  auto second = controller.openUntitledDocumentAndDisplay(false, &error);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->displayName(), "Untitled");
  // The second document gets the number 2, so the failed attempt above did not use one up.
  EXPECT_EQ(second->displayName(), "Untitled 2");
  EXPECT_EQ(first->fileType(), "com.quenmark.vellora3document");
  ASSERT_EQ(first->windowControllers().size(), 1u);
  // Held here: closing the document lets go of its window controllers.
  const auto held = first->windowControllers()[0];
  // The cast is unchecked and holds because WindowedDocument adds no other kind of controller.
  auto* window = static_cast<CountingWindow*>(held.get());
  EXPECT_EQ(window->shown, 1);
  EXPECT_EQ(window->document(), first.get());
  // Opened with display off: the window controller is made all the same but not shown.
  EXPECT_EQ(static_cast<CountingWindow*>(second->windowControllers()[0].get())->shown, 0);
  EXPECT_EQ(controller.documents().size(), 2u);

  controller.setCurrentDocument(first.get());
  EXPECT_EQ(controller.currentDocument(), first.get());
  // Removing the current document also clears the current one. The local pointer keeps the
  // document alive for the close that follows.
  controller.removeDocument(first.get());
  EXPECT_EQ(controller.currentDocument(), nullptr);
  first->close();
  EXPECT_EQ(window->closed, 1);
  // Closing also cuts the link from the window back to its document, so a controller held longer
  // does not point at a document that may be gone.
  EXPECT_EQ(window->document(), nullptr);
  EXPECT_TRUE(first->windowControllers().empty());
}

TEST(DocumentArchitectureTest, InterfacesByName) {
  // Nothing is registered under the name yet: load gives an empty optional and loadAs a null
  // pointer.
  EXPECT_FALSE(vl::InterfaceRegistry::load("Preferences", nullptr).has_value());
  EXPECT_EQ(vl::InterfaceRegistry::loadAs<CountingWindow>("Preferences", nullptr), nullptr);
  int owner = 0;
  // The builder gets the owner as an untyped pointer and casts it back, so the caller of loadAs
  // has to pass an int here.
  vl::InterfaceRegistry::registerInterface("Preferences", [](void* o) {
    auto w = std::make_shared<CountingWindow>();
    w->shown = *static_cast<int*>(o);
    return std::any(w);
  });
  // Changed after registration. The 7 read below shows that the builder runs on loading; run at
  // registration it would have stored 0.
  owner = 7;
  auto built = vl::InterfaceRegistry::loadAs<CountingWindow>("Preferences", &owner);
  ASSERT_TRUE(built);
  EXPECT_EQ(built->shown, 7);
  {
    vl::LogCapture log;
    // The name is known but the object built is of another type: the result is null and the log
    // names the interface.
    EXPECT_EQ(vl::InterfaceRegistry::loadAs<vl::Document>("Preferences", &owner), nullptr);
    EXPECT_TRUE(log.contains("Preferences"));
  }
  // Registering an empty builder removes the entry, which would otherwise stay for later tests,
  // since the registry is reached through static calls.
  vl::InterfaceRegistry::registerInterface("Preferences", nullptr);
  EXPECT_FALSE(vl::InterfaceRegistry::hasInterface("Preferences"));
}

TEST(DocumentArchitectureTest, DelayedCallsRunInOrderOfTheirDelays) {
  std::vector<int> order;
  // The later call is scheduled first, so the expected order can come from the delays and not from
  // the order of scheduling.
  vl::performAfterDelay(0.05, [&] { order.push_back(2); });
  vl::performAfterDelay(0, [&] { order.push_back(1); });
  EXPECT_TRUE(order.empty()) << "nothing runs before the event loop";
  QElapsedTimer timer;
  timer.start();
  while (order.size() < 2 && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  // The timer starts slightly after the 0.05 second call was scheduled, so the check asks for 40
  // ms and not the full 50.
  EXPECT_GE(timer.elapsed(), 40);
}

}  // namespace
