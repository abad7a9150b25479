// Saving from the document window: the real save panel driven with the
// keyboard, a failed save that keeps the saved package, and a document that
// edits a live link (its title, its edited state, Save sending the graphic
// back and Close ending the link).
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <QDir>
#include <QFileDialog>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include "Core3/VL3DocumentController.h"
#include "Platform/AppKit/Core/LinkBack.h"
#include "Platform/AppKit/MainMenu.h"
#include "Platform/Foundation/PropertyList.h"
#include "Support/TestEnvironment.h"
#include "Window/DocumentWindowFixture.h"
#include "Window/VLDocumentWindowFiles.h"
#include "Window/VLExportAccessory.h"
#include "Window/VLExportPanel.h"

namespace fs = std::filesystem;

namespace {

namespace files = VLDocumentWindowFiles;

// Removes the folder before making it again, so files of an earlier run cannot satisfy a later
// check. Nothing happens if it was not there, and mkpath also creates the missing parents.
QString freshFolder(const QString& name) {
  const QString path = QString::fromStdString(vltest::sandboxRoot()) + "/saving/" + name;
  QDir(path).removeRecursively();
  QDir().mkpath(path);
  return path;
}

// Maps each regular file's path below root to its bytes, so two snapshots are equal only when the
// same files hold the same content. Folders themselves are skipped: an added empty folder would
// not show.
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    tree[fs::relative(entry.path(), root).string()] = bytes.str();
  }
  return tree;
}

// The document controller and the File menu's handlers, as in the application.
struct Application {
  Application() {
    VLWindowController::registerInterface();
    // Two copies are taken: one stays untouched for the destructor to put back, the other gets the
    // document commands written over it and is installed.
    vl::MainMenu::Handlers handlers = saved = vl::MainMenu::handlers();
    files::installMenuHandlers(handlers);
    vl::MainMenu::setHandlers(handlers);
    // Collects errors in place of showing a message box. The lambda holds this object's address,
    // which is why the destructor resets the dialogs.
    files::dialogs().showError = [this](QWidget*, const QString& title, const QString& message) {
      errors << title + ": " + message;
    };
  }
  ~Application() {
    // Loops over a copy because closing a document takes it out of the controller's own list,
    // which would upset a loop over that list. The members are destroyed after this body, so the
    // controller still exists here.
    for (const auto& d : std::vector<std::shared_ptr<vl::Document>>(controller.documents())) files::closeDocument(d.get());
    vl::MainMenu::setHandlers(saved);
    files::dialogs() = {};
  }
  VL3DocumentController controller;
  vl::MainMenu::Handlers saved;
  QStringList errors;
};

// Gives null for a null document, one without window controllers, or a controller of another type,
// so callers assert the result before using it.
VLWindowController* windowOf(vl::Document* document) {
  if (!document || document->windowControllers().empty()) return nullptr;
  return dynamic_cast<VLWindowController*>(document->windowControllers().front().get());
}

// The File menu's Save shortcut, typed into the window in front.
void typeSave(QMainWindow* main) {
  // The shortcut is matched against the active window, so the window has to be active before the
  // keys are sent.
  main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main));
  QTest::keySequence(main, QKeySequence::Save);
}

// Waits for the save panel the next command opens, then runs the script on it.
void whenThePanelOpens(std::function<void(QFileDialog&)> script) {
  // Has to be called before the command that opens the panel: that command returns only once the
  // modal panel has closed, and the timer fires inside the panel's own event loop. The timer is on
  // the heap because it outlives this function.
  auto* poll = new QTimer;
  poll->setInterval(20);
  QObject::connect(poll, &QTimer::timeout, [poll, script = std::move(script)] {
    auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!panel || !panel->isVisible()) return;
    // Stopped before the script runs, since a script may process events and a live timer would
    // then start it a second time. Deletion is deferred because the running lambda, with the
    // script inside it, belongs to the timer's connection.
    poll->stop();
    poll->deleteLater();
    script(*panel);
  });
  poll->start();
}

// Four saves of one document, each building on the state the last one left: through the panel,
// without it, failing part-way, and a cancelled Save As.
TEST(VLDocumentSavingTest, SavePanelFlowAndAFailedSaveKeepsThePackage) {
  Application app;
  const QString folder = freshFolder("panel");
  ASSERT_TRUE(files::newDocument());
  auto* document = dynamic_cast<VL3Document*>(app.controller.documents().front().get());
  VLWindowController* window = windowOf(document);
  ASSERT_TRUE(window);
  QMainWindow* main = window->mainWindow();
  app.controller.setCurrentDocument(document);
  main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main));
  document->addLayerWithUndo(vltest::shapeLayer({40, 40, 200, 120}));
  QApplication::processEvents();
  ASSERT_TRUE(main->isWindowModified());

  // Ctrl+S on an untitled document opens the save panel: the desktop's own
  // dialog (non-native, so that it can carry our file list), in the folder
  // typed, with the name typed.
  bool panelSeen = false;
  // The captured locals are safe to hold by reference because the save command below does not
  // return before the script has run and the panel is closed.
  whenThePanelOpens([&](QFileDialog& panel) {
    panelSeen = true;
    EXPECT_TRUE(panel.testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(panel.acceptMode(), QFileDialog::AcceptSave);
    // The object name Qt's own dialog gives its name field; a native dialog has no such child to
    // find.
    auto* name = panel.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), "Untitled.vel3") << "the document's name is suggested";
    panel.setDirectory(folder);
    // Selecting everything makes the typed name replace "Untitled.vel3". It is typed without an
    // extension, and the package is later expected as "Poster.vel3".
    name->selectAll();
    QTest::keyClicks(name, "Poster");
    QApplication::processEvents();
    panel.grab().save(QString::fromStdString(vltest::sandboxRoot()) + "/saving/save-panel.png");
    if (const char* keep = std::getenv("VELLORA_SESSION_SHOTS"))
      panel.grab().save(QString::fromUtf8(keep) + "/save-panel.png");
    QTest::keyClick(name, Qt::Key_Return);
  });
  typeSave(main);
  // Without this check, a save that never opened a panel would also skip the expectations inside
  // the script.
  EXPECT_TRUE(panelSeen);
  const QString path = folder + "/Poster.vel3";
  ASSERT_TRUE(QFileInfo(path + "/doc.thread").isFile()) << "the extension is added";
  EXPECT_EQ(document->filePath(), path.toStdString());
  // windowTitle() gives the raw text: "[*]" is Qt's placeholder, drawn as an asterisk only while
  // the window is marked modified.
  EXPECT_EQ(main->windowTitle(), "Poster[*]");
  EXPECT_FALSE(main->isWindowModified());
  EXPECT_TRUE(app.errors.isEmpty());

  // Save again after a change: no panel, the same package, read back equal.
  document->addLayerWithUndo(vltest::shapeLayer({300, 100, 80, 80}));
  QApplication::processEvents();
  ASSERT_TRUE(main->isWindowModified());
  files::dialogs().savePath = [](QWidget*, const QString&) {
    ADD_FAILURE() << "a saved document is saved without the panel";
    return QString();
  };
  typeSave(main);
  EXPECT_FALSE(main->isWindowModified());
  // Reads the package into a new document, so the comparison is with what is on disk and not with
  // what is in memory.
  auto reread = VL3Document::initWithContentsOfURL(path.toStdString(), VL3Document::nativeType);
  ASSERT_TRUE(reread);
  ASSERT_EQ(reread->layers().size(), document->layers().size());
  for (size_t i = 0; i < document->layers().size(); ++i) {
    EXPECT_EQ(reread->layers()[i]->originPoint(), document->layers()[i]->originPoint()) << i;
    EXPECT_EQ(reread->layers()[i]->size(), document->layers()[i]->size()) << i;
  }
  // The last good state of the package; both the failed save and the cancelled Save As are
  // compared with it.
  const auto saved = snapshot(path.toStdString());

  // A save that fails part-way (the files may not grow beyond doc.thread)
  // shows an error, keeps the document edited and leaves the package as it was.
  document->addLayerWithUndo(vltest::shapeLayer({10, 200, 500, 90}));
  QApplication::processEvents();
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  // Writing past the file size limit raises SIGXFSZ, which ends the process by default. With the
  // signal ignored, the write fails with an error that the save can report. It is ignored before
  // the limit is lowered and restored after the limit is raised again.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // The limit counts per file, not for the whole package: with a doc.thread of 10,000 bytes, a
  // file may grow to 14,096. Only the soft limit is lowered, because a process may raise that
  // again up to the hard one.
  small.rlim_cur = saved.at("doc.thread").size() + 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  typeSave(main);
  // The limit holds for the whole process, so it is lifted right after the save, before anything
  // else writes a file.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(app.errors.size(), 1);
  EXPECT_TRUE(main->isWindowModified());
  EXPECT_EQ(snapshot(path.toStdString()), saved);

  // Cancelling Save As writes nothing and keeps the file.
  files::dialogs().savePath = {};
  whenThePanelOpens([](QFileDialog& panel) { QTest::keyClick(&panel, Qt::Key_Escape); });
  EXPECT_FALSE(files::saveDocumentAs(*document, main));
  EXPECT_EQ(document->filePath(), path.toStdString());
  EXPECT_EQ(snapshot(path.toStdString()), saved);
}

// Both ends of the link live in this process: the test plays the client that owns the graphic, and
// the controller is the server that edits it.
TEST(VLDocumentSavingTest, ALinkedDocumentSendsItsGraphicBackFromTheWindow) {
  Application app;
  // Published before the edit is requested, because the link finds its server by this name.
  ASSERT_TRUE(vl::LinkBackServer::publishServerWithName(VL3DocumentController::kLinkBackServerName, &app.controller));
  VL3Document source;
  source.setSize({300, 200}, 3);
  source.addLayer(vltest::shapeLayer({20, 20, 100, 80}));
  auto link = std::make_shared<vl::LinkBack>(VL3DocumentController::kLinkBackServerName, "Logo", "Slides");
  link->pasteboard().declareTypes({vl::LinkBackPboardType});
  // Wraps the serialized source document as the link's application data, the same form the
  // callback below unpacks from the returned edit.
  link->pasteboard().setPropertyList(vl::linkBackDataWithServerName(VL3DocumentController::kLinkBackServerName,
                                                                    vl::PropertyList::read(*source.documentData())),
                                     vl::LinkBackPboardType);
  int edits = 0, closes = 0;
  size_t returnedLayers = 0;
  // Loads the returned data into a fresh document and counts its layers: one from the source and
  // one added in the window make 2.
  link->clientDidReceiveEdit = [&](vl::LinkBack& l) {
    ++edits;
    const vl::Value appData = vl::linkBackAppData(l.pasteboard().propertyListForType(vl::LinkBackPboardType));
    VL3Document back;
    back.loadDocumentData(appData);
    returnedLayers = back.layers().size();
  };
  link->clientDidClose = [&](vl::LinkBack&) { ++closes; };

  ASSERT_TRUE(vl::LinkBackServer::requestEdit(link));
  std::shared_ptr<VL3Document> document = app.controller.documentForLink(*link);
  ASSERT_TRUE(document);
  VLWindowController* window = windowOf(document.get());
  ASSERT_TRUE(window && window->mainWindow()->isVisible());
  QMainWindow* main = window->mainWindow();
  app.controller.setCurrentDocument(document.get());
  main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main));
  // The title is put together from the two names the link was created with, "Logo" and "Slides".
  EXPECT_EQ(main->windowTitle(), "Graphics from Logo (Slides)[*]");

  document->addLayerWithUndo(vltest::shapeLayer({150, 60, 100, 100}));
  QApplication::processEvents();
  EXPECT_FALSE(main->isWindowModified()) << "a live-link edit never shows unsaved changes";

  files::dialogs().savePath = [](QWidget*, const QString&) {
    ADD_FAILURE() << "a linked document is not saved to a file";
    return QString();
  };
  typeSave(main);
  EXPECT_EQ(edits, 1);
  EXPECT_EQ(returnedLayers, 2u);
  // Sending the graphic back also empties the undo history, and the document still has no path of
  // its own.
  EXPECT_FALSE(document->undoManager().canUndo());
  EXPECT_TRUE(document->filePath().empty());

  // Closing the window asks nothing and ends the link.
  files::dialogs().askToSave = [](QWidget*, const QString&) {
    ADD_FAILURE() << "a linked document closes without a question";
    return files::SaveAnswer::Cancel;
  };
  EXPECT_TRUE(main->close());
  QApplication::processEvents();
  EXPECT_TRUE(app.controller.documents().empty());
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(link->isClosed());
  // The server was published with the address of this test's controller, so the name is withdrawn
  // while that controller still exists.
  vl::LinkBackServer::retract(VL3DocumentController::kLinkBackServerName);
}

// Export to Folder... opens the export panel with its folder box on; the
// document keeps the mode the panel closed with.
TEST(VLDocumentSavingTest, ExportToFolderStartsTheExportPanelInFolderMode) {
  Application app;
  ASSERT_TRUE(files::newDocument());
  auto* document = dynamic_cast<VL3Document*>(app.controller.documents().front().get());
  VLWindowController* window = windowOf(document);
  ASSERT_TRUE(window);
  QMainWindow* main = window->mainWindow();
  auto item = [&](const QString& title) -> QAction* {
    for (QAction* top : main->menuBar()->actions())
      if (top->text() == "File" && top->menu())
        for (QAction* action : top->menu()->actions())
          if (action->text() == title) return action;
    return nullptr;
  };
  QAction* toFolder = item("Export to Folder...");
  ASSERT_TRUE(toFolder);
  EXPECT_EQ(toFolder->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
  std::vector<bool> boxes, exporting;
  // Stands in for running the panel: it notes the state at the moment the panel would show and
  // answers as if cancelled. The folder mode is kept even so, as the checks after each command
  // show.
  VLExportPanel::setPresenter([&](QFileDialog&, CExportAccViewController& accessory) {
    boxes.push_back(accessory.exportFolderModeCheckBox()->isChecked());
    exporting.push_back(document->isExport());
    return int(QDialog::Rejected);
  });
  // As the application installs it.
  VLWindowController::exportHook = [](VLWindowController& w) { VLExportPanel::run(w.document(), w.mainWindow()); };
  toFolder->trigger();
  EXPECT_TRUE(document->exportFolderMode());
  // The document still has folder mode on from the command before, so the unticked box shows that
  // Export... sets the mode itself.
  item("Export...")->trigger();
  EXPECT_FALSE(document->exportFolderMode());
  // The presenter and the hook are static and outlive the test, while the presenter's lambda
  // refers to its locals, so both are cleared here.
  VLExportPanel::setPresenter(nullptr);
  VLWindowController::exportHook = nullptr;
  EXPECT_EQ(boxes, (std::vector<bool>{true, false}));
  EXPECT_EQ(exporting, (std::vector<bool>{true, true}));
  EXPECT_FALSE(document->isExport());
}

}  // namespace
