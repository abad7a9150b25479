// Files as a person handles them: Save As, Revert, Open Recent, a broken
// document and a file that is no document, and a start with a file on the
// command line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QProcess>
#include <filesystem>

#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Stories/Support/CommonSteps.h"
#include "Stories/Support/Story.h"
#include "Window/VLWindowController.h"

namespace {

using story::Check;
using story::Story;

// A bad file is logged by its reader and by the window that shows the message.
story::StepOptions expectingBadFile() {
  story::StepOptions options;
  options.expectedLog = {"could not be opened", "cannot read property list", "error parsing document file"};
  return options;
}

// The error box shown for the window; null when none is shown.
QMessageBox* shownErrorBox() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible() && box->icon() == QMessageBox::Critical)
      return box;
  return nullptr;
}

TEST(FilesStory, SaveRevertReopenAndBadFiles) {
  VLWindowController* window = story::app::launch();
  ASSERT_NE(window, nullptr);
  QMainWindow* main = window->mainWindow();
  Story files("files");
  story::Person& person = files.person();

  story::closeWelcomeWindow(files);
  auto typeTitle = [&](const QString& title) { story::typeIntoTextInspector(person, main, title); };
  files.step("a title is typed", [&] { typeTitle(QStringLiteral("BADGE")); });

  const QString saved = QString::fromStdString(files.folder()) + QStringLiteral("/Badge.vel3");
  files.look("the document is saved under a name with Save As", [&] {
    person.whenDialogShows([&](QWidget* dialog) { person.answerFileDialog(dialog, saved); });
    person.chooseMenu({"File", "Save As..."});
    ASSERT_TRUE(story::waitFor([&] { return QFileInfo(saved).isDir(); })) << "nothing was saved at " << saved.toStdString();
  });
  EXPECT_FALSE(files.document()->isDocumentEdited());
  EXPECT_TRUE(main->windowTitle().startsWith(QStringLiteral("Badge"))) << main->windowTitle().toStdString();
  EXPECT_FALSE(main->isWindowModified());
  const vl::Value savedModel = files.model();
  // Undo from here on goes back to the saved document.
  files.restart();

  files.step("the title is typed again", [&] { typeTitle(QStringLiteral("LABEL")); });
  EXPECT_TRUE(files.document()->isDocumentEdited());
  EXPECT_TRUE(main->isWindowModified());

  files.look("Revert to Saved, confirmed, brings back the saved document", [&] {
    person.whenDialogShows([&](QWidget* dialog) { person.pressDialogButton(dialog, "Yes"); });
    person.chooseMenu({"File", "Revert to Saved"});
  });
  EXPECT_EQ(story::firstDifference(savedModel, files.model()), "");
  EXPECT_FALSE(main->isWindowModified());
  files.restart();

  files.look("Open Recent lists the saved document and brings its window forward", [&] {
    person.chooseMenu({"File", "Open Recent", QFileInfo(saved).absoluteFilePath()});
  });
  EXPECT_EQ(story::app::frontWindow(), window) << "the open document came again in a second window";

  // A package whose document file is not a property list.
  const QString broken = QString::fromStdString(files.folder()) + QStringLiteral("/Broken.vel3");
  QDir().mkpath(broken);
  {
    QFile thread(broken + QStringLiteral("/doc.thread"));
    ASSERT_TRUE(thread.open(QIODevice::WriteOnly));
    thread.write("<?xml version=\"1.0\"?><plist><dict><key>layers</key><array><dict>");
  }
  const QString notADocument = QString::fromStdString(files.folder()) + QStringLiteral("/notes.vel3");
  {
    QFile text(notADocument);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("these are notes, not a document\n");
  }
  for (const QString& bad : {broken, notADocument}) {
    const size_t windowsBefore = QApplication::topLevelWidgets().size();
    files.step("opening " + QFileInfo(bad).fileName().toStdString() + " shows one clear message in front", [&] {
      person.whenDialogShows([&](QWidget* dialog) { person.answerFileDialog(dialog, bad); });
      person.chooseMenu({"File", "Open..."});
      ASSERT_TRUE(story::waitFor([] { return shownErrorBox() != nullptr; })) << "no message was shown";
      QMessageBox* box = shownErrorBox();
      EXPECT_TRUE(box->text().contains(QFileInfo(bad).fileName())) << box->text().toStdString();
      EXPECT_TRUE(box->isActiveWindow() || box->isModal()) << "the message is not in front";
      person.pressDialogButton(box, "OK");
    }, expectingBadFile());
    EXPECT_EQ(shownErrorBox(), nullptr);
    EXPECT_EQ(story::app::frontWindow(), window);
    EXPECT_LE(QApplication::topLevelWidgets().size(), windowsBefore + 1);
  }

  // The program started again with the saved file on its command line opens it.
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("VELLORA_QUIT_AFTER_LAUNCH"), QStringLiteral("1"));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  program.setProcessEnvironment(environment);
  program.start(QStringLiteral(VELLORA_APP_EXECUTABLE), {saved});
  ASSERT_TRUE(program.waitForFinished(60000));
  const QString log = QString::fromUtf8(program.readAllStandardError());
  EXPECT_EQ(program.exitCode(), 0) << log.toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral("was not opened"))) << log.toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral("could not be opened"))) << log.toStdString();
}

}  // namespace
