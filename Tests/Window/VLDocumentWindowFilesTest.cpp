// The document window's file commands: the package dialog, recent
// documents, Save / Close / Quit questions, Revert, broken files, and a
// scripted session on the real window; the application opening a document
// from its command line; the desktop entry.
#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QFileInfo>
#include <QTimer>
#include <QStandardPaths>
#include <QPointer>
#include <QSettings>
#include <QTest>

#include "Controls/VLComboView.h"
#include "Controls/VLSharpButton.h"
#include "Core3/VL3DocumentController.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Core/DocumentController.h"
#include "Platform/AppKit/MainMenu.h"
#include "Platform/Foundation/UndoManager.h"
#include "Support/TestEnvironment.h"
#include "Window/DocumentWindowFixture.h"
#include "Window/VLDocumentWindow.h"
#include "Window/VLDocumentWindowFiles.h"

namespace {

namespace files = VLDocumentWindowFiles;

// Removes what an earlier run left and creates the folder again with its parents. Each caller
// passes a name of its own, so tests do not see one another's files.
QString freshFolder(const QString& name) {
  const QString path = QString::fromStdString(vltest::sandboxRoot()) + "/files/" + name;
  QDir(path).removeRecursively();
  QDir().mkpath(path);
  return path;
}

// Installs answers for the dialogs and takes them away again.
struct Answers {
  Answers() {
    files::dialogs().showError = [this](QWidget*, const QString& title, const QString& message) {
      errors << title + ": " + message;
    };
    files::dialogs().askToSave = [this](QWidget*, const QString& name) {
      asked << name;
      // Answers are used up in order. With none left the answer is Cancel, so an unexpected
      // question keeps the document open and leaves its name in asked.
      return answers.empty() ? files::SaveAnswer::Cancel : answers.takeFirst();
    };
    files::dialogs().savePath = [this](QWidget*, const QString& suggested) {
      // Notes the name the command suggests before answering with the path the test has set.
      suggestions << suggested;
      return savePath;
    };
    files::dialogs().confirmRevert = [this](QWidget*, const QString&) { return revert; };
  }
  // The lambdas hold this object's address, so every replacement is taken away before the object
  // goes.
  ~Answers() { files::dialogs() = {}; }
  QStringList errors, asked, suggestions;
  QList<files::SaveAnswer> answers;
  QString savePath;
  bool revert = true;
};

// A controller shared by the commands, as in the application.
struct Application {
  Application() {
    VLWindowController::registerInterface();
    vl::MainMenu::Handlers handlers = saved = vl::MainMenu::handlers();
    files::installMenuHandlers(handlers);
    // Looks the current document up each time it is called, so one handler serves whichever window
    // is in front; with no document open it does nothing.
    handlers.undo = [](QWidget*) {
      if (auto* d = vl::DocumentController::sharedDocumentController()->currentDocument()) d->undoManager().undo();
    };
    handlers.redo = [](QWidget*) {
      if (auto* d = vl::DocumentController::sharedDocumentController()->currentDocument()) d->undoManager().redo();
    };
    vl::MainMenu::setHandlers(handlers);
  }
  ~Application() {
    // Goes through a copy, because closing a document removes it from the controller's list while
    // the loop runs.
    for (const auto& d : std::vector<std::shared_ptr<vl::Document>>(controller.documents())) files::closeDocument(d.get());
    vl::MainMenu::setHandlers(saved);
  }
  // Null unless exactly one document is open, so a test that expects a single document also
  // notices a leftover one.
  VL3Document* only() const {
    return controller.documents().size() == 1 ? dynamic_cast<VL3Document*>(controller.documents().front().get())
                                              : nullptr;
  }
  static VLWindowController* windowOf(VL3Document* document) {
    return document ? dynamic_cast<VLWindowController*>(document->windowController()) : nullptr;
  }
  VL3DocumentController controller;
  vl::MainMenu::Handlers saved;
};

// Both texts must match exactly, including the dots of "Open...". Gives null if the menu or the
// item is not there.
QAction* menuItem(QMainWindow* window, const QString& menu, const QString& title) {
  for (QAction* top : window->menuBar()->actions())
    if (top->text() == menu && top->menu())
      for (QAction* item : top->menu()->actions())
        if (item->text() == title) return item;
  return nullptr;
}

// A .vel3 document is a folder on disk, which a plain file dialog would enter instead of choosing.
// Each part drives the dialog another way: by selection, by double click and for saving.
TEST(VLDocumentWindowFilesTest, ThePackageDialogTakesAVel3FolderAsADocument) {
  const QString folder = freshFolder("dialog");
  QDir(folder).mkpath("Poster.vel3");
  QDir(folder).mkpath("Plain folder");
  {
    files::PackageFileDialog dialog(nullptr, QFileDialog::AcceptOpen);
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    dialog.setDirectory(folder);
    dialog.selectFile(folder + "/Poster.vel3");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.chosenPath(), folder + "/Poster.vel3");
  }
  // A double click on the package chooses it; on an ordinary folder it enters the folder.
  struct Click {
    const char* name;
    bool chosen;
  } clicks[] = {{"Poster.vel3", true}, {"Plain folder", false}};
  for (const Click& click : clicks) {
    // A new dialog for each click, since choosing the package closes the one it was chosen in.
    files::PackageFileDialog dialog(nullptr, QFileDialog::AcceptOpen);
    dialog.setDirectory(folder);
    // open() shows the dialog and returns at once, so the test can go on to click in it; exec()
    // would block here.
    dialog.open();
    // The object name Qt's own dialog gives its file list.
    auto* list = dialog.findChild<QListView*>("listView");
    ASSERT_TRUE(list);
    QModelIndex item;
    // Qt's file system model reads folders in the background, so the entry may appear only after
    // some turns of the event loop. The wait ends as soon as the row is found, or after five
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] {
      const QModelIndex root = list->rootIndex();
      for (int row = 0; row < list->model()->rowCount(root); ++row)
        if (list->model()->index(row, 0, root).data().toString() == click.name) item = list->model()->index(row, 0, root);
      return item.isValid();
    }, 5000));
    const QPoint at = list->visualRect(item).center();
    // A person's double click starts with a single one, which selects the item; both are sent to
    // the viewport, whose coordinates visualRect uses.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
    EXPECT_EQ(dialog.isVisible(), !click.chosen) << click.name;
    EXPECT_EQ(dialog.chosenPath(), click.chosen ? folder + "/" + click.name : QString()) << click.name;
    // Entering a folder leaves the dialog open and moves it there, so it is ended by hand before
    // it goes out of scope.
    if (!click.chosen) {
      EXPECT_EQ(QDir(dialog.directory()).absolutePath(), folder + "/" + click.name);
      dialog.reject();
    }
  }
  {
    // Saving over an existing package answers the package.
    files::PackageFileDialog dialog(nullptr, QFileDialog::AcceptSave);
    dialog.setDirectory(folder);
    // Only the bare name is given; the path that comes back is completed with the dialog's folder.
    dialog.selectFile("Poster.vel3");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.chosenPath(), folder + "/Poster.vel3");
  }
  struct Case {
    const char* path;
    bool package;
  } cases[] = {{"a.vel3", true}, {"/x/A.VEL3/", true}, {"a.vel3.txt", false}, {"vel3", false}, {"a.vel", false}};
  // Judged from the text of the path alone, as none of these exist: letter case and a trailing
  // slash do not matter, but the dot does, so "vel3" is not a package.
  for (const Case& c : cases) EXPECT_EQ(files::PackageFileDialog::isPackagePath(c.path), c.package) << c.path;
}

TEST(VLDocumentWindowFilesTest, RecentDocumentsAreNewestFirstCappedAndOnlyThoseThatExist) {
  // The list is stored in the settings and may hold entries from other tests.
  files::clearRecentDocuments();
  const QString folder = freshFolder("recent");
  QStringList paths;
  for (int i = 0; i < 12; ++i) {
    paths << folder + QStringLiteral("/doc%1.vel3").arg(i);
    // The folders have to be real, since the list leaves out paths that no longer exist.
    QDir().mkpath(paths.last());
    files::noteRecentDocument(paths.last());
  }
  QStringList expected;
  // Twelve were noted and ten are kept, so the list runs from doc11 down to doc2.
  for (int i = 11; i >= 2; --i) expected << paths[i];
  EXPECT_EQ(files::recentDocuments(), expected);
  // Opening one again moves it to the front; a removed one drops out.
  files::noteRecentDocument(paths[5]);
  // Leaves nine entries: doc1, dropped by the cap earlier, does not come back to fill the gap.
  QDir(paths[11]).removeRecursively();
  expected.removeAll(paths[5]);
  expected.removeAll(paths[11]);
  expected.prepend(paths[5]);
  EXPECT_EQ(files::recentDocuments(), expected);
  // The File menu lists them.
  Application app;
  ASSERT_TRUE(files::newDocument());
  QMainWindow* window = Application::windowOf(app.only())->mainWindow();
  QAction* recent = menuItem(window, "File", "Open Recent");
  ASSERT_TRUE(recent && recent->menu());
  // The submenu is filled when it is about to show, so the signal is sent by hand in place of
  // opening the menu.
  Q_EMIT recent->menu()->aboutToShow();
  QStringList listed;
  // Leaves out the separator and the Clear Menu command, so that only the documents are compared,
  // in their order.
  for (QAction* item : recent->menu()->actions())
    if (!item->isSeparator() && item->text() != "Clear Menu") listed << item->text();
  EXPECT_EQ(listed, expected);
  files::clearRecentDocuments();
  EXPECT_TRUE(files::recentDocuments().isEmpty());
}

TEST(VLDocumentWindowFilesTest, BrokenFilesShowAnErrorAndOpenNothing) {
  Answers answers;
  Application app;
  const QString folder = freshFolder("broken");
  QDir(folder).mkpath("Broken.vel3");
  {
    // The block closes the file at its end, so its content is written out before anything tries to
    // open the package.
    QFile thread(folder + "/Broken.vel3/doc.thread");
    ASSERT_TRUE(thread.open(QIODevice::WriteOnly));
    thread.write("this is not a property list");
  }
  {
    // A plain file with the package's extension, where a folder is expected.
    QFile flat(folder + "/Flat.vel3");
    ASSERT_TRUE(flat.open(QIODevice::WriteOnly));
    flat.write("\x89PNG not a package");
  }
  // Four ways to fail: a package with unreadable content, a file in place of a package, a path
  // that does not exist, and a missing file of another type.
  const QString cases[] = {folder + "/Broken.vel3", folder + "/Flat.vel3", folder + "/Missing.vel3",
                           folder + "/notes.txt"};
  for (const QString& path : cases) {
    answers.errors.clear();
    EXPECT_EQ(files::openDocumentAtPath(path, nullptr), nullptr) << path.toStdString();
    // Exactly one error for each failure, naming the path, and no half-opened document left in the
    // controller.
    ASSERT_EQ(answers.errors.size(), 1) << path.toStdString();
    EXPECT_TRUE(answers.errors.first().contains(path)) << answers.errors.first().toStdString();
    EXPECT_TRUE(app.controller.documents().empty());
  }
  EXPECT_TRUE(files::recentDocuments().filter("Broken").isEmpty());
  // Without an answer seam the error is a message box that does not block.
  files::dialogs().showError = nullptr;
  EXPECT_EQ(files::openDocumentAtPath(cases[0], nullptr), nullptr);
  QMessageBox* box = nullptr;
  // The box was opened without a parent window, so it is looked up by its object name among the
  // top-level widgets.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->objectName() == "documentErrorDialog" && top->isVisible()) box = qobject_cast<QMessageBox*>(top);
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->text().contains(cases[0]));
  EXPECT_EQ(box->icon(), QMessageBox::Critical);
  box->close();
}

TEST(VLDocumentWindowFilesTest, CloseAsksForAnEditedDocumentAndQuitAsksForEveryOne) {
  Answers answers;
  Application app;
  const QString folder = freshFolder("close");
  ASSERT_TRUE(files::newDocument());
  ASSERT_TRUE(files::newDocument());
  ASSERT_EQ(app.controller.documents().size(), 2u);
  auto* first = dynamic_cast<VL3Document*>(app.controller.documents()[0].get());
  auto* second = dynamic_cast<VL3Document*>(app.controller.documents()[1].get());
  // An unedited document closes without a question.
  QMainWindow* window = Application::windowOf(first)->mainWindow();
  // Only the first document is edited at this point, so the list of questions also shows that the
  // second one was not asked about.
  first->addLayerWithUndo(vltest::shapeLayer({10, 10, 40, 40}));
  QApplication::processEvents();
  ASSERT_TRUE(first->isDocumentEdited());
  EXPECT_TRUE(window->isWindowModified());
  // Cancel keeps it open; Don't Save closes it.
  answers.answers = {files::SaveAnswer::Cancel};
  // close() gives false when the window refuses its close event, which is how Cancel reaches the
  // caller.
  EXPECT_FALSE(window->close());
  QApplication::processEvents();
  EXPECT_EQ(app.controller.documents().size(), 2u);
  EXPECT_EQ(answers.asked, QStringList{"Untitled"});
  // Quit asks for every edited document; one Cancel keeps them all.
  second->addLayerWithUndo(vltest::shapeLayer({10, 10, 40, 40}));
  QApplication::processEvents();
  answers.asked.clear();
  // Don't Save for the first must not close it yet: the second is then answered with Cancel, and
  // both have to be open still. The questions are all put before any document is closed.
  answers.answers = {files::SaveAnswer::DontSave, files::SaveAnswer::Cancel};
  EXPECT_FALSE(files::closeAllDocuments());
  EXPECT_EQ(answers.asked, (QStringList{"Untitled", "Untitled 2"}));
  EXPECT_EQ(app.controller.documents().size(), 2u);
  // Save for one (through the save panel), Don't Save for the other: all close.
  answers.asked.clear();
  answers.savePath = folder + "/Kept.vel3";
  // The first document has no file yet, so Save goes on to ask for a path; the suggestion noted
  // below is the only one up to here.
  answers.answers = {files::SaveAnswer::Save, files::SaveAnswer::DontSave};
  EXPECT_TRUE(files::closeAllDocuments());
  EXPECT_EQ(answers.asked.size(), 2);
  EXPECT_TRUE(app.controller.documents().empty());
  EXPECT_TRUE(QFileInfo(folder + "/Kept.vel3/doc.thread").isFile());
  EXPECT_EQ(answers.suggestions, QStringList{"Untitled.vel3"});
  // A failed save keeps the document open.
  ASSERT_TRUE(files::newDocument());
  // The earlier documents are all closed, so the new one is the only one and the lookup finds it.
  VL3Document* third = app.only();
  third->addLayerWithUndo(vltest::shapeLayer({10, 10, 40, 40}));
  QApplication::processEvents();
  // A plain file where the path needs a folder: nothing can be created below it, so the save fails
  // whatever rights the test runs with.
  QFile blocker(folder + "/blocker");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  answers.savePath = folder + "/blocker/inside.vel3";
  answers.answers = {files::SaveAnswer::Save};
  answers.errors.clear();
  // The answer was Save, but closing depends on the save having worked; otherwise the edits would
  // be lost with the window.
  EXPECT_FALSE(files::shouldCloseDocument(*third, nullptr));
  EXPECT_EQ(answers.errors.size(), 1);
  EXPECT_TRUE(third->isDocumentEdited());
}

TEST(VLDocumentWindowFilesTest, RevertReadsTheSavedFileAgain) {
  Answers answers;
  Application app;
  const QString folder = freshFolder("revert");
  ASSERT_TRUE(files::newDocument());
  VL3Document* document = app.only();
  ASSERT_TRUE(document);
  // Counted and not assumed, since a new document may start with layers of its own.
  const size_t saved = document->layers().size();
  answers.savePath = folder + "/Revert.vel3";
  // The first save takes its path from the answers, and from then on the document has a file to go
  // back to.
  ASSERT_TRUE(files::saveDocument(*document, nullptr));
  EXPECT_EQ(document->filePath(), (folder + "/Revert.vel3").toStdString());
  document->addLayerWithUndo(vltest::shapeLayer({10, 10, 40, 40}));
  QApplication::processEvents();
  ASSERT_EQ(document->layers().size(), saved + 1);
  answers.revert = false;
  // Refusing the question must leave the unsaved layer where it is.
  EXPECT_FALSE(files::revertDocument(*document, nullptr));
  EXPECT_EQ(document->layers().size(), saved + 1);
  answers.revert = true;
  EXPECT_TRUE(files::revertDocument(*document, nullptr));
  EXPECT_EQ(document->layers().size(), saved);
  EXPECT_FALSE(document->isDocumentEdited());
  // The undo steps belonged to the content that was thrown away, so none may be left to apply to
  // the layers read from the file.
  EXPECT_FALSE(document->undoManager().canUndo());
  // The window's layers follow.
  EXPECT_EQ(Application::windowOf(document)->selectedLayersController()->content(), document->layers());
}

// The window as it is now, saved for looking at.
void shoot(VLWindowController& window, const QString& name) {
  // Waits for a running animation to end and then draws at once, so the picture shows the settled
  // state and not a frame in between.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isAnimating(); }, 3000));
  window.canvas()->renderNow();
  const QImage image = window.mainWindow()->grab().toImage();
  const QString folder = QString::fromStdString(vltest::sandboxRoot()) + "/session";
  QDir().mkpath(folder);
  image.save(folder + "/" + name + ".png");
  // With the variable set, a copy also goes to a folder of the caller's choice, outside the
  // sandbox.
  if (const char* keep = std::getenv("VELLORA_SESSION_SHOTS")) image.save(QString::fromUtf8(keep) + "/" + name + ".png");
}

// Ink on the page: pixels of the canvas that are neither page white nor backdrop.
int inkOnPage(VLWindowController& window) {
  VLView* view = window.canvas();
  view->renderNow();
  const QImage image = view->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  // Two opposite corners of the page are mapped into the view. The rectangle is normalized because
  // either axis may come out reversed, and drawn in by 2 pixels so that the page's edge is not
  // counted.
  const QPointF a = view->convertPointToView({0, 0}), b = view->convertPointToView({view->documentSize().width, view->documentSize().height});
  const QRect page = QRectF(a, b).normalized().toRect().adjusted(2, 2, -2, -2);
  int ink = 0;
  // Looks at every second pixel in both directions, a quarter of them all: a solid area of 120 x
  // 120 pixels counts as 60 * 60 = 3600.
  for (int y = page.top(); y < page.bottom(); y += 2)
    for (int x = page.left(); x < page.right(); x += 2)
      if (image.valid(x, y) && image.pixel(x, y) != qRgb(255, 255, 255)) ++ink;
  return ink;
}

// The test screen is smaller than the default window, so windows start
// zoomed to it: the session compares pages at the default size, fitted.
void atDefaultSize(VLWindowController& window) {
  window.mainWindow()->resize(kDocumentWindowDefaultSize);
  window.layoutViewContainersWithAnimation(false);
}

TEST(VLDocumentWindowFilesTest, AScriptedSessionOnTheRealWindow) {
  Answers answers;
  Application app;
  files::clearRecentDocuments();
  const QString folder = freshFolder("session");
  const QString path = folder + "/Session.vel3";
  // New, from the File menu of a first window.
  ASSERT_TRUE(files::newDocument());
  VLWindowController* first = Application::windowOf(app.only());
  ASSERT_TRUE(first);
  QAction* newItem = menuItem(first->mainWindow(), "File", "New");
  ASSERT_TRUE(newItem);
  EXPECT_EQ(newItem->shortcut(), QKeySequence(QKeySequence::New));
  // Closing the document takes its window and menu along, so the pointer to the menu item is
  // cleared and not used again.
  files::closeDocument(app.only());
  newItem = nullptr;
  ASSERT_TRUE(files::newDocument());
  VL3Document* document = app.only();
  VLWindowController* window = Application::windowOf(document);
  ASSERT_TRUE(window);
  QMainWindow* main = window->mainWindow();
  atDefaultSize(*window);
  app.controller.setCurrentDocument(document);
  window->switchContentPanel(3);  // the layers panel
  // The untitled document starts with its text layer, selected.
  const size_t start = document->layers().size();
  // Makes the present state the clean starting point: with the history empty and the document
  // unedited, undoing the two edits below must lead back to an unmodified window.
  document->undoManager().removeAllActions();
  document->updateChangeCount(vl::Document::ChangeCleared);
  QApplication::processEvents();
  EXPECT_EQ(main->windowTitle(), QString::fromStdString(document->displayName()) + "[*]");
  EXPECT_FALSE(main->isWindowModified());
  shoot(*window, "1-new");
  const int inkNew = inkOnPage(*window);

  // A text layer and a shape, each one undo step (as the add commands do it).
  document->addLayerWithUndo(vltest::textLayer("Session", {60, 60, 300, 90}));
  document->validateLayers();
  QApplication::processEvents();
  document->addLayerWithUndo(vltest::shapeLayer({400, 200, 120, 120}));
  document->validateLayers();
  QApplication::processEvents();
  // Index start + 1 is the shape, the second of the two new layers. The inspector's sections are
  // counted with it selected.
  window->canvas()->setSelectedLayerIndexes({start + 1});
  QApplication::processEvents();
  ASSERT_EQ(document->layers().size(), start + 2);
  EXPECT_TRUE(main->isWindowModified());
  EXPECT_EQ(window->ui().inspector2DContentView->sections().size(), 5u);
  shoot(*window, "2-text-and-shape");
  const int inkFull = inkOnPage(*window);
  // The margin of 2000 lies far above the 200 allowed below for selection handles, so the two
  // checks cannot be confused.
  EXPECT_GT(inkFull, inkNew + 2000);
  // (Read after drawing: drawing fills in a layer's warp settings.)
  const vl::Value full = document->documentDictionaryWithLayers(document->layers(), 0);

  // Undo step by step with the keyboard, then redo.
  main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main));
  QTest::keySequence(main, QKeySequence::Undo);
  EXPECT_EQ(document->layers().size(), start + 1);
  shoot(*window, "3-undo-shape");
  QTest::keySequence(main, QKeySequence::Undo);
  EXPECT_EQ(document->layers().size(), start);
  // Back at the clean state set above, so the window has to lose its modified mark by undo alone,
  // without a save.
  EXPECT_FALSE(main->isWindowModified());
  shoot(*window, "4-undo-text");
  // The same picture up to the selection handles.
  EXPECT_NEAR(inkOnPage(*window), inkNew, 200);
  QTest::keySequence(main, QKeySequence::Redo);
  QTest::keySequence(main, QKeySequence::Redo);
  EXPECT_EQ(document->layers().size(), start + 2);
  shoot(*window, "5-redo");
  EXPECT_NEAR(inkOnPage(*window), inkFull, 200);
  // Undo and redo must bring back every stored property of the layers, not just their number.
  EXPECT_TRUE(document->documentDictionaryWithLayers(document->layers(), 0) == full);

  // Save with Ctrl+S: the save panel's path; the title follows.
  answers.savePath = path;
  // The replaced dialog answers with the session's path, so no panel opens and the save finishes
  // before this returns.
  QTest::keySequence(main, QKeySequence::Save);
  ASSERT_TRUE(QFileInfo(path + "/doc.thread").isFile());
  EXPECT_EQ(document->filePath(), path.toStdString());
  EXPECT_EQ(main->windowTitle(), "Session[*]");
  EXPECT_FALSE(main->isWindowModified());
  EXPECT_EQ(files::recentDocuments().value(0), path);
  shoot(*window, "6-saved");

  // Close (no question: saved), then reopen: the same document.
  answers.asked.clear();
  EXPECT_TRUE(main->close());
  QApplication::processEvents();
  EXPECT_TRUE(answers.asked.isEmpty());
  EXPECT_TRUE(app.controller.documents().empty());
  // The closed document and its window are not used from here on; everything below goes through
  // the reopened one.
  std::shared_ptr<VL3Document> reopened = files::openDocumentAtPath(path, nullptr);
  ASSERT_TRUE(reopened);
  // The same value as before the save, so writing and reading the package has lost nothing.
  EXPECT_TRUE(reopened->documentDictionaryWithLayers(reopened->layers(), 0) == full);
  EXPECT_FALSE(reopened->isDocumentEdited());
  VLWindowController* again = Application::windowOf(reopened.get());
  ASSERT_TRUE(again && again->mainWindow()->isVisible());
  // The pixel count is compared with one taken at this size, so the new window has to be brought
  // to it first.
  atDefaultSize(*again);
  EXPECT_EQ(again->mainWindow()->windowTitle(), "Session[*]");
  // Layer 0 is selected on opening.
  EXPECT_EQ(again->canvas()->selectedLayerIndexes(), (VLIndexSet{0}));
  QApplication::processEvents();
  shoot(*again, "7-reopened");
  EXPECT_NEAR(inkOnPage(*again), inkFull, 200);
  // Opening it again brings the same document forward.
  EXPECT_EQ(files::openDocumentAtPath(path, nullptr), reopened);
  EXPECT_EQ(app.controller.documents().size(), 1u);
}

TEST(VLDocumentWindowFilesTest, MenusCarryTheStandardShortcutsAndExportReachesItsHook) {
  Application app;
  ASSERT_TRUE(files::newDocument());
  VLWindowController* window = Application::windowOf(app.only());
  QMainWindow* main = window->mainWindow();
  // An empty key sequence stands for an item that must have no shortcut, as Revert to Saved.
  struct Item {
    const char* menu;
    const char* title;
    QKeySequence keys;
  } items[] = {{"File", "New", QKeySequence::New},
               {"File", "Open...", QKeySequence::Open},
               {"File", "Close", QKeySequence::Close},
               {"File", "Save", QKeySequence::Save},
               {"File", "Save As...", QKeySequence::SaveAs},
               {"File", "Revert to Saved", QKeySequence()},
               {"File", "Export...", QKeySequence(Qt::CTRL | Qt::Key_E)},
               {"File", "Print...", QKeySequence::Print},
               {"Edit", "Undo", QKeySequence::Undo},
               {"Edit", "Redo", QKeySequence::Redo},
               {"Vellora 3", "Quit Vellora 3", QKeySequence::Quit},
               {"View", "Zoom In", QKeySequence::ZoomIn},
               {"View", "Zoom Out", QKeySequence::ZoomOut},
               {"View", "Actual Size", QKeySequence(Qt::CTRL | Qt::Key_0)},
               {"View", "Zoom to Fit", QKeySequence(Qt::CTRL | Qt::Key_9)},
               {"View", "Inspector", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I)},
               {"View", "Select Next Layer", QKeySequence(Qt::ALT | Qt::Key_BracketRight)},
               {"Arrange", "Bring Forward", QKeySequence(Qt::CTRL | Qt::Key_BracketRight)}};
  for (const Item& item : items) {
    QAction* action = menuItem(main, item.menu, item.title);
    ASSERT_TRUE(action) << item.title;
    EXPECT_EQ(action->shortcut(), item.keys) << item.title;
    // Each item has to be enabled on a fresh document, Undo and Redo included.
    EXPECT_TRUE(action->isEnabled()) << item.title;
  }
  // Zoom in from the keyboard goes through the window's zoom (and its slider).
  window->actualSize();
  main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main));
  QTest::keySequence(main, QKeySequence::ZoomIn);
  EXPECT_DOUBLE_EQ(window->currentZoom(), 1.25);
  // The slider is allowed a little more room than the zoom itself, which has to be exact.
  EXPECT_NEAR(window->zoomSlider(), 1.25, 3e-3);
  // Export..., from the menu and from the tool strip.
  std::vector<VLWindowController*> exported;
  // Records the window it is called for and opens no panel. The hook is static and refers to a
  // local list, so it is cleared before the list goes.
  VLWindowController::exportHook = [&](VLWindowController& w) { exported.push_back(&w); };
  menuItem(main, "File", "Export...")->trigger();
  QTest::mouseClick(window->ui().exportButton, Qt::LeftButton);
  VLWindowController::exportHook = nullptr;
  // Two entries for the same window: one from the menu and one from the button in the tool strip.
  EXPECT_EQ(exported, (std::vector<VLWindowController*>{window, window}));
  // A second window takes the first one's frame.
  main->setGeometry(120, 90, 1000, 650);
  QApplication::processEvents();
  ASSERT_TRUE(files::newDocument());
  auto* second = Application::windowOf(dynamic_cast<VL3Document*>(app.controller.documents().back().get()));
  ASSERT_TRUE(second && second != window);
  // Only the size is compared, not the position, as the second window need not lie exactly on the
  // first.
  EXPECT_EQ(second->mainWindow()->size(), main->size());
}

TEST(VLDocumentWindowFilesTest, TheApplicationOpensTheDocumentsOfItsCommandLine) {
  // Launch arguments: options are not files.
  std::string program = "vellora3", a = "-style", b = "Poster.vel3", c = "--", d = "-odd.vel3";
  char* argv[] = {program.data(), a.data(), b.data(), c.data(), d.data(), nullptr};
  // "-style" is dropped as an option. "--" ends the options, so "-odd.vel3" after it counts as a
  // file despite its dash.
  EXPECT_EQ(vl::Application::fileArguments(5, argv), (std::vector<std::string>{"Poster.vel3", "-odd.vel3"}));

  const QString folder = freshFolder("launch");
  const QString good = folder + "/Launch.vel3", broken = folder + "/Broken.vel3";
  {
    // Written straight from a document without a window, so the launched application has a real
    // package to open.
    VL3Document document;
    document.setSize({300, 200});
    document.addLayer(vltest::shapeLayer({10, 10, 50, 50}));
    ASSERT_TRUE(document.writeToPath(good.toStdString(), VL3Document::nativeType));
    QDir().mkpath(broken);
    QFile thread(broken + "/doc.thread");
    ASSERT_TRUE(thread.open(QIODevice::WriteOnly));
    thread.write("<plist>broken");
  }
  struct Run {
    QString file;
    bool opens;
  } runs[] = {{good, true}, {broken, false}};
  // Starts the real application once with a good package and once with a broken one, and judges
  // each run from outside: by its exit, its error output and the settings it leaves behind.
  for (const Run& r : runs) {
    const QString home = freshFolder(r.opens ? "launch-home-good" : "launch-home-broken");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Each run gets its own home and configuration folders, so the settings read afterwards hold
    // only what that run wrote, and the user's own are left alone.
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("XDG_CACHE_HOME", home + "/.cache");
    // Qt's offscreen platform needs no display, so the child process runs on a machine without
    // one.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // Asks the application to quit by itself once it has launched; otherwise the wait below would
    // run its full minute and fail.
    env.insert("VELLORA_QUIT_AFTER_LAUNCH", "1");
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VELLORA_APP_EXECUTABLE), {r.file});
    ASSERT_TRUE(p.waitForStarted(10000));
    ASSERT_TRUE(p.waitForFinished(60000));
    // Shown with the checks that fail, since the child's error output is the best hint at why a
    // launch went wrong.
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    // It keeps running until its window shows, and quits normally.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << err.toStdString();
    // A file that cannot be opened is no reason to fail the launch: the broken run also has to end
    // with 0.
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    // Reads the settings file the child wrote. An opened document appears in its recent list and a
    // broken one must not, while its error goes to the error output together with the path.
    const QSettings recent(home + "/.config/Quenmark/Vellora 3.conf", QSettings::IniFormat);
    const QStringList listed = recent.value(files::kRecentDocumentsKey).toStringList();
    if (r.opens) {
      EXPECT_EQ(listed, QStringList{good}) << err.toStdString();
      EXPECT_FALSE(err.contains("could not be opened")) << err.toStdString();
    } else {
      EXPECT_TRUE(listed.isEmpty());
      EXPECT_TRUE(err.contains("could not be opened") && err.contains(broken)) << err.toStdString();
    }
  }
}

TEST(VLDocumentWindowFilesTest, TheDesktopEntryIsValidAndInstalled) {
  const std::string entry = std::string(VELLORA_TESTS_DIR) + "/../Resources/vellora3.desktop";
  std::string output;
  // Error output is merged in, so a mere remark from the validator also fails the test, through
  // the check that nothing was printed.
  EXPECT_EQ(vltest::runCommand("desktop-file-validate '" + entry + "' 2>&1", &output), 0) << output;
  EXPECT_TRUE(output.empty()) << output;
  QFile file(QString::fromStdString(entry));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  // The line breaks on both sides make sure the whole line matches. In a desktop entry, %F stands
  // for a list of files, which the application receives as its arguments.
  EXPECT_TRUE(text.contains("\nExec=vellora3 %F\n"));
  EXPECT_TRUE(text.contains("\nType=Application\n"));
  // cmake --install puts it with the application.
  const QString prefix = freshFolder("install");
  // The build folder is taken to be the parent of the folder the executable is in.
  const QString build = QFileInfo(QStringLiteral(VELLORA_APP_EXECUTABLE)).absolutePath() + "/..";
  // Installs below a sandbox folder, so nothing on the system is touched.
  EXPECT_EQ(vltest::runCommand("cmake --install '" + build.toStdString() + "' --prefix '" + prefix.toStdString() +
                                   "' > /dev/null 2>&1"),
            0);
  EXPECT_TRUE(QFileInfo(prefix + "/share/applications/vellora3.desktop").isFile());
  EXPECT_TRUE(QFileInfo(prefix + "/bin/vellora3").isExecutable());
}

// An error about a file with no window to go with it (a file named on the
// command line) opens in front of every window: modal to the application, and
// moved in front of a document window or the welcome window shown after it.
// An error about a window's own file opens on that window.
TEST(VLDocumentWindowFilesTest, ErrorsOpenInFrontOfTheirWindowAlsoAtLaunch) {
  Application app;
  // Drops all replacements, so that the errors here open as real message boxes.
  files::dialogs() = {};
  const QString folder = freshFolder("front");
  const QString broken = folder + "/Broken.vel3";
  QDir(folder).mkpath("Broken.vel3");
  {
    QFile thread(broken + "/doc.thread");
    ASSERT_TRUE(thread.open(QIODevice::WriteOnly));
    thread.write("this is not a property list");
  }
  // The box does not block its caller, so it can be looked up as the active modal widget straight
  // after the failed open.
  auto frontBox = [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); };

  EXPECT_EQ(files::openDocumentAtPath(broken, nullptr), nullptr);
  // QPointer turns null when the box is deleted, so the checks below can tell a live box from one
  // that is gone.
  QPointer<QMessageBox> box = frontBox();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->objectName(), QStringLiteral("documentErrorDialog"));
  EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
  ASSERT_TRUE(files::newDocument());
  // Lets the newly shown window's events run before the box is expected to have moved onto it.
  QApplication::processEvents();
  QMainWindow* document = Application::windowOf(app.only())->mainWindow();
  ASSERT_TRUE(box);
  // The box has to change parents and still be visible and modal, as a widget given a new parent
  // is normally hidden by Qt.
  EXPECT_EQ(box->parentWidget(), document);
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(frontBox(), box.data());
  {
    // The welcome window lives only in this block and becomes the parent of the box, so the box is
    // closed inside the block. Whether by its closing or with its parent, it is gone after the
    // block, and the pointer is null.
    QWidget welcome;
    welcome.setWindowTitle(QStringLiteral("Welcome"));
    welcome.show();
    QApplication::processEvents();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->parentWidget(), &welcome);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(frontBox(), box.data());
    box->close();
    QApplication::processEvents();
  }
  EXPECT_FALSE(box);

  // With a window given, the box belongs to it and blocks that window only, not the whole
  // application.
  EXPECT_EQ(files::openDocumentAtPath(broken, document), nullptr);
  box = frontBox();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->parentWidget(), document);
  EXPECT_EQ(box->windowModality(), Qt::WindowModal);
  EXPECT_TRUE(box->text().contains(broken));
  box->close();
  QApplication::processEvents();
}

// The save panel opens in the user's documents folder, and then in the
// folder last saved to.
TEST(VLDocumentWindowFilesTest, TheSavePanelOpensInTheLastFolderUsedElseTheDocumentsFolder) {
  Application app;
  files::dialogs() = {};
  // Forgets the folder of earlier saves, so that the first panel has to fall back to the documents
  // folder.
  QSettings(QSettings::NativeFormat, QSettings::UserScope, "Quenmark", "Vellora 3").remove(files::kLastSaveFolderKey);
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // The folder must exist, because canonicalFilePath() gives an empty string for a path that does
  // not.
  QDir().mkpath(documents);
  const QString folder = freshFolder("last");
  ASSERT_TRUE(files::newDocument());
  VL3Document* document = app.only();
  QMainWindow* window = Application::windowOf(document)->mainWindow();
  QStringList opened;
  // Answers the panel as a person would: types the name and presses Return.
  auto answer = [&](const QString& name) {
    // Queued before the save command is called and run inside the panel's event loop, since that
    // command returns only after the panel has closed. The name is captured by value because
    // answer() has long returned by then.
    QTimer::singleShot(0, [&opened, name] {
      auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      // Without a panel nothing is noted, and the comparison of the three folders at the end
      // fails.
      if (!panel) return;
      // The canonical path resolves symbolic links, so two spellings of one folder compare equal.
      opened << QFileInfo(panel->directory().absolutePath()).canonicalFilePath();
      if (name.isEmpty()) return QTest::keyClick(panel, Qt::Key_Escape);
      // Selecting by a full path also moves the panel into that folder, so the save ends there and
      // not where the panel opened.
      panel->selectFile(name);
      auto* field = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (field) QTest::keyClick(field, Qt::Key_Return);
    });
  };
  answer(QString());
  // A cancelled panel must not count as a use of its folder, so the second one opens in the
  // documents folder again; only the save into the test's own folder changes where the third one
  // opens.
  EXPECT_FALSE(files::saveDocument(*document, window));
  answer(folder + "/Poster.vel3");
  EXPECT_TRUE(files::saveDocument(*document, window));
  answer(QString());
  EXPECT_FALSE(files::saveDocumentAs(*document, window));
  EXPECT_EQ(opened, (QStringList{QFileInfo(documents).canonicalFilePath(), QFileInfo(documents).canonicalFilePath(),
                                 QFileInfo(folder).canonicalFilePath()}));
  // Makes sure the documents folder is not also the working directory, because a panel that merely
  // opened in the working directory would then pass as well.
  EXPECT_NE(QFileInfo(documents).canonicalFilePath(), QDir::current().canonicalPath());
}

}  // namespace
