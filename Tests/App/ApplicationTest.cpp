// The launch sequence of vl::Application and the document window made from
// the interface "Document".
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

#include "Browsers/VLAssistantController.h"
#include "Canvas/VLView.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3DocumentController.h"
#include "Core3/VL3Layer.h"
#include "Core3/VLLayersController.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Core/ApplicationDelegate.h"
#include "Platform/AppKit/Core/DocumentController.h"
#include "Platform/AppKit/Core/InterfaceRegistry.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Window/VLWindowController.h"

namespace {

// Writes its callbacks into one list, which RecordingDocument also appends to. A single comparison
// can therefore check the order of calls across the delegate and the document.
struct RecordingDelegate : vl::ApplicationDelegate {
  void applicationWillFinishLaunching() override { calls.push_back("will"); }
  void applicationDidFinishLaunching() override {
    calls.push_back("did");
    documentsAtDidFinish = vl::DocumentController::sharedDocumentController()->documents().size();
  }
  void applicationWillTerminate() override { calls.push_back("terminate"); }
  bool applicationShowsOpenPanelInsteadOfUntitledFile() override { return openPanel; }
  std::vector<std::string> calls;
  // Starts at a count the test does not expect, so the check for 0 also fails if
  // applicationDidFinishLaunching() is never called.
  size_t documentsAtDidFinish = 99;
  bool openPanel = false;
};

// Stands in for a real document and replaces both window methods without calling the base class,
// so the launch is recorded but these methods make no window.
struct RecordingDocument : vl::Document {
  explicit RecordingDocument(std::vector<std::string>* calls) : calls(calls) {}
  void makeWindowControllers() override { calls->push_back("makeWindowControllers"); }
  void showWindows() override { calls->push_back("showWindows"); }
  // Not owned. The test declares the delegate holding the vector before the document controller,
  // so the vector is destroyed after the controller.
  std::vector<std::string>* calls;
};

TEST(ApplicationTest, LaunchOrderThenUntitledDocumentAndOneTermination) {
  // Every pass builds a new application, delegate and controller, so the launch and termination
  // state of the first pass does not reach the second.
  for (bool openPanel : {false, true}) {
    // Qt's application classes keep referring to argc and argv, so both are declared before app
    // and outlive it.
    int argc = 1;
    char name[] = "ui_tests";
    char* argv[] = {name, nullptr};
    vl::Application app(argc, argv);
    EXPECT_EQ(vl::Application::sharedApplication(), &app);
    EXPECT_EQ(QCoreApplication::applicationName(), "Vellora 3");
    RecordingDelegate delegate;
    delegate.openPanel = openPanel;
    vl::DocumentController controller;
    // The untitled document is made by this factory, which is how its window calls end up in the
    // delegate's list.
    controller.setDocumentFactory(vl::DocumentController::defaultType(),
                                  [&] { return std::make_shared<RecordingDocument>(&delegate.calls); });
    app.setDelegate(&delegate);
    app.finishLaunching();
    app.finishLaunching();  // only once
    std::vector<std::string> expected = {"will", "did"};
    // With openPanel false the list holds four calls, the two of the delegate followed by the two
    // of the document. With openPanel true it stays at "will", "did", and no document is made.
    if (!openPanel) expected.insert(expected.end(), {"makeWindowControllers", "showWindows"});
    EXPECT_EQ(delegate.calls, expected) << openPanel;
    EXPECT_EQ(delegate.documentsAtDidFinish, 0u) << "the untitled document comes after did finish launching";
    EXPECT_EQ(controller.documents().size(), openPanel ? 0u : 1u);
    app.terminate(0);
    // The second call must not reach the delegate again, so the count of "terminate" below stays
    // at 1.
    app.terminate(0);
    EXPECT_EQ(std::count(delegate.calls.begin(), delegate.calls.end(), "terminate"), 1);
  }
}

TEST(ApplicationTest, UntitledDocumentOpensInADocumentWindow) {
  // The document gets its window through the registered interface, so registration comes before
  // the first document is opened.
  VLWindowController::registerInterface();
  VL3DocumentController controller;
  std::string error;
  // The cast gives null both when opening failed and when the document is of another class. The
  // assertion below stops the test in either case and prints the error text.
  auto document = std::dynamic_pointer_cast<VL3Document>(controller.openUntitledDocumentAndDisplay(true, &error));
  ASSERT_TRUE(document) << error;
  auto* window = dynamic_cast<VLWindowController*>(document->windowController());
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->isWindowLoaded());
  EXPECT_TRUE(window->mainWindow()->isVisible());
  // "[*]" is Qt's placeholder for the modified mark. windowTitle() returns it as set, while the
  // title bar shows an asterisk there only when the window is marked modified.
  EXPECT_EQ(window->mainWindow()->windowTitle(), "Untitled[*]");
  EXPECT_EQ(window->canvas()->document(), document.get());
  EXPECT_EQ(controller.currentDocument(), document.get());
  // The application menu, File, Edit, View and Help.
  QStringList menus;
  for (QAction* a : window->mainWindow()->menuBar()->actions()) menus << a->text();
  EXPECT_EQ(menus, (QStringList{"Vellora 3", "File", "Edit", "View", "Arrange", "Text", "Help"}));

  // The selection controller follows the document's layers and keeps locked layers out.
  VLLayersController* layers = window->selectedLayersController();
  EXPECT_EQ(layers->content(), document->layers());
  auto locked = std::make_shared<VL3Layer>();
  locked->setLocked(true);
  document->addLayer(locked);
  document->addLayer(std::make_shared<VL3Layer>());
  // The untitled document brings one layer of its own at index 0, so the locked layer is at index
  // 1 and the unlocked one at index 2.
  ASSERT_EQ(layers->content().size(), 3u);
  int posts = 0;
  auto watch = vl::NotificationCenter::defaultCenter().addObserver(
      "VLSelectionDidChange", window->canvas(), [&](const vl::Notification&) { ++posts; });
  // Asks for all three layers. Index 1 is locked and drops out, which leaves {0, 2}, and the
  // result is true because the selection changed.
  EXPECT_TRUE(layers->setSelectionIndexes(VLIndexSet{0, 1, 2}));
  EXPECT_EQ(layers->selectionIndexes(), (VLIndexSet{0, 2}));
  // {0, 2} is already the selection, so the call returns false and posts nothing.
  EXPECT_FALSE(layers->setSelectionIndexes(VLIndexSet{0, 2}));
  EXPECT_TRUE(layers->setSelectionIndexes(std::nullopt));
  // Two of the three calls changed the selection, the first and the one with nullopt, and each
  // posted once.
  EXPECT_EQ(posts, 2);
  document->close();
}

TEST(ApplicationTest, WelcomeWindowStaysClosedAfterALiveLinkRequest) {
  vl::UserDefaults& defaults = vl::UserDefaults::standardUserDefaults();
  VLAssistantController& assistant = VLAssistantController::sharedAssistantController();
  // The assistant controller is shared by the whole test program, so it is reset here and again at
  // the end to keep its state from leaking between tests.
  assistant.reset();
  defaults.setBool(true, "VLDidLinkBackRequest");
  assistant.showDialog();
  EXPECT_FALSE(assistant.isVisible());
  // showDialog() reads the flag without clearing it. The test has to set it to false itself before
  // the same call shows the window.
  EXPECT_TRUE(defaults.boolForKey("VLDidLinkBackRequest"));
  defaults.setBool(false, "VLDidLinkBackRequest");
  assistant.showDialog();
  EXPECT_TRUE(assistant.isVisible());
  EXPECT_EQ(assistant.kind(), VLAssistantController::WelcomePage);
  // Called while the welcome page is still showing, so this also checks that the kind changes on a
  // window that is already open.
  assistant.forceShowDialogWithKind(VLAssistantController::SampleBrowser);
  EXPECT_EQ(assistant.kind(), VLAssistantController::SampleBrowser);
  assistant.reset();
}

}  // namespace
