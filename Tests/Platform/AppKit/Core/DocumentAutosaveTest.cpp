// Autosave as a platform service: the timer after a change, the copy in the
// controller's session folder that never counts as a save, its removal on
// save and on close, the copies a crashed session leaves for the next
// controller, and a failed autosave that keeps the document edited.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "Platform/AppKit/Core/Document.h"
#include "Platform/AppKit/Core/DocumentController.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "Support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

// Reads in binary mode so that no bytes are translated. A file that cannot be opened gives an
// empty string, not an error.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A document whose contents are one string, written as a plain file.
struct TextDocument : vl::Document {
  std::string text;
  // Makes the writer refuse before it touches the file, to play a disk error.
  bool failWrites = false;

  // The undo handler calls this method again with the old text, which registers the opposite
  // change and so provides redo. It does not close the undo group; edit does that.
  void setText(const std::string& newText) {
    const std::string old = text;
    text = newText;
    undoManager().registerUndo(this, [this, old] { setText(old); });
  }
  // One undoable edit, one user action.
  void edit(const std::string& newText) {
    setText(newText);
    // Without this, edits made in one pass of the event loop could share a group. Closing it makes
    // n calls count as n changes and n undo steps.
    undoManager().endEventGroup();
  }
  // The error pointer may be null, so the message is stored only when somebody wants it. The
  // return value alone tells success.
  bool writeAutosavedContents(const std::string& path, std::string* error) override {
    if (failWrites) {
      if (error) *error = "the disk is full";
      return false;
    }
    std::ofstream out(path, std::ios::binary);
    out << text;
    // A stream that could not be opened converts to false as well, so one check covers both
    // opening and writing.
    return static_cast<bool>(out);
  }
  bool readAutosavedContents(const std::string& path, const std::string&, std::string* error) override {
    if (!fs::is_regular_file(path)) {
      if (error) *error = "no such copy";
      return false;
    }
    // Sets the text directly and not through setText, so reading a copy leaves no undo action. On
    // failure the old text has not been touched.
    text = readAll(path);
    return true;
  }
};

// Registers the factory and opens a document without showing it. Calling it twice on one
// controller simply sets the factory again. A failure is reported with EXPECT because ASSERT needs
// a function returning void, so callers still have to check for null.
std::shared_ptr<TextDocument> textDocument(vl::DocumentController& controller) {
  controller.setDocumentFactory(vl::DocumentController::defaultType(), [] { return std::make_shared<TextDocument>(); });
  std::string error;
  auto document = std::dynamic_pointer_cast<TextDocument>(controller.openUntitledDocumentAndDisplay(false, &error));
  EXPECT_TRUE(document) << error;
  return document;
}

// Delayed calls need the event loop to run, so this pumps it in slices of up to 20 ms for at most
// 10 seconds. The condition is asked once more at the end, and a timeout comes back as false.
bool waitFor(const std::function<bool()>& condition) {
  QElapsedTimer timer;
  timer.start();
  while (!condition() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return condition();
}

// Each test starts without an autosave folder (a test may leave a file
// standing in its place).
class DocumentAutosaveTest : public ::testing::Test {
 protected:
  void SetUp() override { removeFolder(); }
  void TearDown() override { removeFolder(); }
  static void removeFolder() {
    std::error_code ignored;
    // Works for a folder, for a plain file in its place and for nothing at all. The overload with
    // an error code does not throw when removal fails.
    fs::remove_all(vl::DocumentController::autosaveFolder(), ignored);
  }
};

TEST_F(DocumentAutosaveTest, AChangeIsAutosavedAfterTheDelayAndTheDocumentStaysEdited) {
  vl::DocumentController controller;
  EXPECT_EQ(controller.autosavingDelay(), vl::DocumentController::kDefaultAutosavingDelay);
  // Twenty milliseconds keep the test short while still leaving the write to the timer.
  controller.setAutosavingDelay(0.02);
  auto document = textDocument(controller);
  ASSERT_TRUE(document);
  EXPECT_FALSE(document->isAutosaveScheduled()) << "an untouched document has nothing to autosave";

  document->edit("first");
  EXPECT_TRUE(document->isAutosaveScheduled());
  EXPECT_TRUE(document->hasUnautosavedChanges());
  // No pass of the event loop lies between the two edits, so the timer cannot fire in between and
  // a single copy has to hold the later text.
  document->edit("second");
  EXPECT_TRUE(document->autosavedContentsFilePath().empty()) << "nothing is written before the timer fires";

  ASSERT_TRUE(waitFor([&] { return !document->hasUnautosavedChanges(); }));
  EXPECT_FALSE(document->isAutosaveScheduled());
  const std::string copy = document->autosavedContentsFilePath();
  ASSERT_FALSE(copy.empty());
  // The layout is the autosave folder, then a folder for the session, then the copy.
  EXPECT_EQ(fs::path(copy).parent_path().string(), controller.autosaveSessionFolder());
  EXPECT_EQ(fs::path(copy).parent_path().parent_path().string(), vl::DocumentController::autosaveFolder());
  EXPECT_EQ(fs::path(copy).extension(), ".vel3");
  EXPECT_EQ(readAll(copy), "second");
  EXPECT_TRUE(document->isDocumentEdited()) << "an autosave is not a save";
  // Two edits, two changes: writing the copy neither lowers the count nor gives the document a
  // path.
  EXPECT_EQ(document->changeCount(), 2);
  EXPECT_TRUE(document->filePath().empty());
  // The note is a property list kept with the copy. It records what the contents cannot tell, the
  // display name and the type, and has no filePath entry for a document that was not saved.
  const vl::Value note = vl::PropertyList::readFile(vl::DocumentController::autosaveNotePath(copy));
  EXPECT_EQ(note["displayName"].stringValue(), "Untitled");
  EXPECT_EQ(note["fileType"].stringValue(), vl::DocumentController::defaultType());
  EXPECT_FALSE(note.contains("filePath"));

  // The next change is autosaved over the same copy.
  document->edit("third");
  ASSERT_TRUE(waitFor([&] { return !document->hasUnautosavedChanges(); }));
  EXPECT_EQ(document->autosavedContentsFilePath(), copy);
  EXPECT_EQ(readAll(copy), "third");

  // Undone back to the state it started from: nothing is left to recover.
  controller.setAutosavingDelay(0);
  // Three edits were made, so three undos bring the change count back to 0.
  for (int i = 0; i < 3; ++i) document->undoManager().undo();
  EXPECT_FALSE(document->isDocumentEdited());
  // The document is unedited, but the copy on disk still says "third", so the two disagree until
  // the next autosave.
  EXPECT_TRUE(document->hasUnautosavedChanges());
  // With no change left to protect, the autosave succeeds by deleting the copy instead of writing
  // one. It is called directly because the delay of 0 has switched the timer off.
  EXPECT_TRUE(document->autosaveDocument());
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_TRUE(document->autosavedContentsFilePath().empty());
}

TEST_F(DocumentAutosaveTest, SavingOrClosingRemovesTheCopy) {
  vl::DocumentController controller;
  controller.setAutosavingDelay(0);
  auto document = textDocument(controller);
  ASSERT_TRUE(document);
  document->edit("saved soon");
  EXPECT_FALSE(document->isAutosaveScheduled()) << "a delay of 0 turns autosaving off";
  // A delay of 0 stops the timer alone; asking for an autosave directly still writes the copy and
  // its note.
  ASSERT_TRUE(document->autosaveDocument());
  const std::string copy = document->autosavedContentsFilePath();
  ASSERT_TRUE(fs::exists(copy));
  ASSERT_TRUE(fs::exists(vl::DocumentController::autosaveNotePath(copy)));
  document->updateChangeCount(vl::Document::ChangeCleared);  // what a save does
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_FALSE(fs::exists(vl::DocumentController::autosaveNotePath(copy)));

  document->edit("closed without saving");
  ASSERT_TRUE(document->autosaveDocument());
  const std::string second = document->autosavedContentsFilePath();
  ASSERT_TRUE(fs::exists(second));
  // The controller lets go first and the document is closed afterwards; the local pointer keeps it
  // alive between the two steps.
  controller.removeDocument(document.get());
  document->close();
  EXPECT_FALSE(fs::exists(second));
  // Both the copy and its note are gone, while the session folder itself stays as long as the
  // controller runs.
  EXPECT_TRUE(fs::is_empty(controller.autosaveSessionFolder()));
}

TEST_F(DocumentAutosaveTest, ACrashedSessionsCopiesAreOfferedToTheNextController) {
  const fs::path folder = fs::path(vltest::sandboxRoot()) / "autosave-files";
  fs::remove_all(folder);
  fs::create_directories(folder);
  // Serves as a path alone: no file is written there, and the copies are recovered without one.
  const std::string saved = (folder / "Poster.vel3").string();
  // Declared outside the block because it is needed after the controller that owns the session has
  // gone.
  std::string crashedSession;
  {
    vl::DocumentController crashed;
    crashed.setAutosavingDelay(0);
    auto untitled = textDocument(crashed);
    auto titled = textDocument(crashed);
    ASSERT_TRUE(untitled && titled);
    // Set before the autosave, so that the note written with the copy carries the path.
    titled->setFilePath(saved);
    untitled->edit("never saved");
    titled->edit("changed since saved");
    ASSERT_TRUE(untitled->autosaveDocument());
    ASSERT_TRUE(titled->autosaveDocument());
    crashedSession = crashed.autosaveSessionFolder();
    {
      // While its program runs, a session is nobody else's to recover.
      vl::DocumentController other;
      // The first controller is still alive in the enclosing block and holds its session, so its
      // two copies are not offered here.
      EXPECT_TRUE(other.recoverableDocuments().empty());
    }
    // The program ends without closing its documents.
  }
  // Destroying the controller without closing its documents leaves the session folder in place,
  // which is the state a crash produces.
  ASSERT_TRUE(fs::exists(crashedSession));
  // What a write interrupted by the crash leaves beside the copies.
  fs::create_directories(fs::path(crashedSession) / ".A.vel3.tmp-Xy12Zq");

  vl::DocumentController next;
  next.setAutosavingDelay(0);
  // Reopening builds a document through the factory of the new controller, so it must be
  // registered before the copy is read.
  next.setDocumentFactory(vl::DocumentController::defaultType(), [] { return std::make_shared<TextDocument>(); });
  std::vector<vl::DocumentController::AutosavedDocument> offered = next.recoverableDocuments();
  // Two copies are offered: the notes and the leftover temporary folder are not taken for
  // documents.
  ASSERT_EQ(offered.size(), 2u);
  // The entries are told apart by their path, so the test does not depend on the order of the
  // list. The iterators stay valid because the list is not changed afterwards.
  auto untitledEntry = std::find_if(offered.begin(), offered.end(), [](const auto& e) { return e.filePath.empty(); });
  auto titledEntry = std::find_if(offered.begin(), offered.end(), [](const auto& e) { return !e.filePath.empty(); });
  ASSERT_NE(untitledEntry, offered.end());
  ASSERT_NE(titledEntry, offered.end());
  EXPECT_EQ(untitledEntry->displayName, "Untitled");
  EXPECT_EQ(titledEntry->displayName, "Poster");
  EXPECT_EQ(titledEntry->filePath, saved);
  EXPECT_EQ(titledEntry->fileType, vl::DocumentController::defaultType());
  EXPECT_GT(titledEntry->date, 0);

  std::string error;
  auto reopened = std::dynamic_pointer_cast<TextDocument>(next.reopenAutosavedDocument(*titledEntry, false, &error));
  ASSERT_TRUE(reopened) << error;
  EXPECT_EQ(reopened->text, "changed since saved");
  EXPECT_EQ(reopened->filePath(), saved);
  // The contents differ from the file at that path, so the document opens edited. Its copy already
  // holds those contents, so there is nothing new to autosave.
  EXPECT_TRUE(reopened->isDocumentEdited());
  EXPECT_FALSE(reopened->hasUnautosavedChanges());
  EXPECT_EQ(next.documents().size(), 1u);
  // The copy now belongs to this session, so a second crash keeps it too.
  EXPECT_EQ(fs::path(reopened->autosavedContentsFilePath()).parent_path().string(), next.autosaveSessionFolder());
  EXPECT_TRUE(fs::exists(reopened->autosavedContentsFilePath()));
  EXPECT_EQ(vl::PropertyList::readFile(vl::DocumentController::autosaveNotePath(reopened->autosavedContentsFilePath()))
                ["filePath"].stringValue(),
            saved);

  // The other copy has moved to the new session, so this discards the last one of the crashed
  // session, and with it go the folder, the temporary folder inside and the lock file.
  next.discardAutosavedDocument(*untitledEntry);
  EXPECT_FALSE(fs::exists(untitledEntry->contentsPath));
  EXPECT_FALSE(fs::exists(crashedSession)) << "an emptied session goes with its lock";
  EXPECT_FALSE(fs::exists(crashedSession + ".lock"));
  EXPECT_TRUE(next.recoverableDocuments().empty());

  // A copy that cannot be read stays where it is.
  vl::DocumentController::AutosavedDocument missing = *untitledEntry;
  // The entry's contents were deleted by the discard above, so the reader finds no regular file:
  // null comes back along with an error.
  EXPECT_EQ(next.reopenAutosavedDocument(missing, false, &error), nullptr);
  EXPECT_FALSE(error.empty());
}

TEST_F(DocumentAutosaveTest, AFailedAutosaveIsLoggedAndTheDocumentStaysEditedAndUnautosaved) {
  vl::DocumentController controller;
  controller.setAutosavingDelay(0);
  auto document = textDocument(controller);
  ASSERT_TRUE(document);
  document->edit("precious");

  // The autosave folder cannot be made: a file stands where it goes.
  fs::create_directories(fs::path(vl::DocumentController::autosaveFolder()).parent_path());
  { std::ofstream blocker(vl::DocumentController::autosaveFolder()); }
  {
    vl::LogCapture log;
    std::string error;
    // The file in the way stops the session folder from being made, before the document's own
    // writer could be reached.
    EXPECT_FALSE(document->autosaveDocument(&error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(log.contains("could not be autosaved"));
  }
  EXPECT_TRUE(document->isDocumentEdited());
  // A failed attempt must not mark the change as autosaved, or it would not be tried again. No
  // path to a copy is recorded either.
  EXPECT_TRUE(document->hasUnautosavedChanges());
  EXPECT_TRUE(document->autosavedContentsFilePath().empty());
  EXPECT_EQ(document->text, "precious");
  // Takes the obstacle away so that the next failure can come from the writer alone.
  fs::remove(vl::DocumentController::autosaveFolder());

  // The document's writer fails.
  document->failWrites = true;
  {
    vl::LogCapture log;
    // Called without an error string this time. The writer's message still has to reach the log.
    EXPECT_FALSE(document->autosaveDocument());
    EXPECT_TRUE(log.contains("the disk is full"));
  }
  EXPECT_TRUE(document->isDocumentEdited());
  EXPECT_TRUE(document->hasUnautosavedChanges());

  // Once writing works again, the next autosave succeeds.
  document->failWrites = false;
  // No further edit is needed: the change from the beginning is still pending, and this attempt
  // writes it.
  EXPECT_TRUE(document->autosaveDocument());
  EXPECT_FALSE(document->hasUnautosavedChanges());
  EXPECT_EQ(readAll(document->autosavedContentsFilePath()), "precious");
}

}  // namespace
