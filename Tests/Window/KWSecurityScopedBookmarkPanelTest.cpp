// Asking for access to an item outside the sandbox: the alert and the open
// panel driven with the mouse and the keyboard, and what the bookmarks keep.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "Platform/Foundation/UserDefaults.h"
#include "Support/TestEnvironment.h"
#include "Window/KWSecurityScopedBookmarkPanel.h"

namespace fs = std::filesystem;

namespace {

namespace panel = KWSecurityScopedBookmarkPanel;

// Saves a picture only when the environment variable names a folder, so ordinary runs write no
// images.
void shoot(QWidget& widget, const char* name) {
  if (const char* keep = std::getenv("VELLORA_SESSION_SHOTS"))
    widget.grab().save(QString::fromUtf8(keep) + "/" + name + ".png");
}

// Gives each test the same start: no saved defaults, a fresh folder tree and the panel installed.
struct Folders {
  Folders() {
    // Reset on both sides of deleting the file, so that earlier settings return neither from
    // memory nor from disk.
    vl::UserDefaults::resetStandardUserDefaults();
    std::remove(vl::UserDefaults::standardFilePath().c_str());
    vl::UserDefaults::resetStandardUserDefaults();
    root = fs::path(vltest::sandboxRoot()) / "access";
    fs::remove_all(root);
    fs::create_directories(root / "Pictures");
    // A folder with a file extension and a document file inside stands for a package.
    fs::create_directories(root / "Poster.vel3");
    std::ofstream(root / "Pictures" / "photo.png") << "png";
    std::ofstream(root / "Pictures" / "notes.txt") << "txt";
    std::ofstream(root / "Poster.vel3" / "doc.thread") << "doc";
    panel::install();
  }
  ~Folders() {
    // Both hooks outlive the test object, and the presenter may hold a reference to a User of the
    // finished test, so they are emptied here.
    panel::setPresenter({});
    KWSecurityScopedBookmark::setAccessPrompt({});
  }
  fs::path root;
};

// What the user does: a button of the alert, then keys typed into the panel
// (empty: Escape).
struct User {
  // The button's object name, which findChild looks up, not its label.
  const char* alertButton;
  QString typed;
  QStringList panelSaw;  // the panel's name filters
  QString panelFolder;
  // Starts with a mode the tests do not expect, so a panel that never opened cannot pass the check
  // for ExistingFile.
  QFileDialog::FileMode panelMode = QFileDialog::AnyFile;
};

// Replaces the presenter with one that plays the user. It may be called twice for one request,
// first with the alert and then with the panel, and tells them apart by their type. The user is
// captured by reference and must stay alive until the presenter is replaced.
void act(User& user) {
  panel::setPresenter([&user](QWidget& dialog) {
    dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    if (auto* alert = qobject_cast<QMessageBox*>(&dialog)) {
      EXPECT_EQ(alert->text(), "Your permission is required.");
      shoot(*alert, "access-alert");
      auto* button = alert->findChild<QPushButton*>(user.alertButton);
      EXPECT_TRUE(button) << user.alertButton;
      if (button) QTest::mouseClick(button, Qt::LeftButton);
      // The same number for both buttons: the choice is carried by the click.
      return 0;
    }
    auto* files = qobject_cast<QFileDialog*>(&dialog);
    EXPECT_TRUE(files);
    // The lambda's return type is deduced, so this enum value has to become an int like the other
    // results.
    if (!files) return int(QDialog::Rejected);
    // The name field is found and typed into as a child widget, which a native dialog would not
    // offer.
    EXPECT_TRUE(files->testOption(QFileDialog::DontUseNativeDialog));
    // Recorded before anything is typed, so the tests see the panel as it was prepared.
    user.panelSaw = files->nameFilters();
    user.panelFolder = files->directory().absolutePath();
    user.panelMode = files->fileMode();
    auto* name = files->findChild<QLineEdit*>("fileNameEdit");
    EXPECT_TRUE(name);
    shoot(*files, "access-panel");
    if (user.typed.isEmpty()) {
      QTest::keyClick(files, Qt::Key_Escape);
    } else if (name) {
      name->setFocus();
      // Selected first, so the typed name replaces whatever the field already holds.
      name->selectAll();
      QTest::keyClicks(name, user.typed);
      QTest::keyClick(name, Qt::Key_Return);
    }
    // Lets the effects of the key press finish before the result is read.
    QApplication::processEvents();
    return files->result();
  });
}

TEST(KWSecurityScopedBookmarkPanel, TheUserGrantsRefusesOrCancels) {
  Folders f;
  const std::string photo = (f.root / "Pictures" / "photo.png").string();
  const KWSecurityScopedBookmark& shared = KWSecurityScopedBookmark::defaultBookmark();
  // The granting case comes last, because the bookmark it stores would change what the cases after
  // it find.
  const struct {
    const char* name;
    User user;
    // The photo's path in all three cases, even when access is refused: only the stored flag shows
    // whether it was granted.
    std::string answer;
    bool stored;
  } cases[] = {
      {"Don't Allow", {"dontAllowButton", {}, {}, {}}, photo, false},
      {"Choose, then cancel the panel", {"chooseButton", {}, {}, {}}, photo, false},
      {"Choose, then the file", {"chooseButton", "photo.png", {}, {}}, photo, true},
  };
  // A copy, because the presenter writes what it saw into the user and the table is const.
  for (auto c : cases) {
    act(c.user);
    EXPECT_EQ(KWSecurityScopedBookmark::bookmarkURL(photo, shared.messageText(), shared.informativeText()), c.answer)
        << c.name;
    EXPECT_EQ(KWSecurityScopedBookmark::hasBookmarkFor(photo), c.stored) << c.name;
    // After "Don't Allow" no panel opens, so there is nothing recorded to compare.
    if (std::string(c.user.alertButton) == "chooseButton") {
      // The panel starts in the file's folder and shows only its kind of file.
      EXPECT_EQ(c.user.panelFolder.toStdString(), (f.root / "Pictures").string()) << c.name;
      EXPECT_EQ(c.user.panelSaw, QStringList{"*.png"}) << c.name;
      EXPECT_EQ(c.user.panelMode, QFileDialog::ExistingFile) << c.name;
    }
  }
  // Granted once, the folder's other items resolve without asking.
  panel::setPresenter([](QWidget&) {
    ADD_FAILURE() << "nothing is asked for a granted folder";
    return 0;
  });
  // This file was never chosen itself; it resolves because choosing photo.png covered the folder
  // they share.
  const std::string notes = (f.root / "Pictures" / "notes.txt").string();
  EXPECT_EQ(KWSecurityScopedBookmark::storedBookmarkedURL(notes), notes);
}

TEST(KWSecurityScopedBookmarkPanel, FoldersAndPackagesAreChosenAsFolders) {
  Folders f;
  // A folder: the panel chooses folders, starting in it.
  {
    QFileDialog dialog;
    panel::prepareOpenPanel(dialog, {"t", "x", (f.root / "Pictures").string(), "", false});
    EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
    EXPECT_EQ(dialog.directory().absolutePath().toStdString(), (f.root / "Pictures").string());
  }
  // A package: the panel starts beside it, and only folders holding the
  // wanted file can be chosen.
  QFileDialog dialog;
  panel::prepareOpenPanel(dialog, {"t", "x", (f.root / "Poster.vel3").string(), "doc.thread", true});
  // One level up, so that the package appears as an item that can be picked.
  EXPECT_EQ(dialog.directory().absolutePath().toStdString(), f.root.string());
  dialog.show();
  auto* list = dialog.findChild<QListView*>("listView");
  ASSERT_TRUE(list);
  std::map<QString, bool> enabled;
  // The dialog's file list fills in while events run, so the rows are read again until both
  // folders are there. The map is cleared each time to keep no rows from an earlier look.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    enabled.clear();
    const QModelIndex root = list->rootIndex();
    for (int row = 0; row < list->model()->rowCount(root); ++row) {
      const QModelIndex item = list->model()->index(row, 0, root);
      enabled[item.data().toString()] = item.flags().testFlag(Qt::ItemIsEnabled);
    }
    return enabled.size() >= 2;
  }, 5000));
  EXPECT_TRUE(enabled["Poster.vel3"]);
  // Looking up a missing name in the map would give false as well; having waited for both rows
  // makes this a statement about the folder itself.
  EXPECT_FALSE(enabled["Pictures"]) << "it holds no doc.thread";
  shoot(dialog, "access-package-panel");
  dialog.reject();
}

}  // namespace
