// Files as a person handles them: Save As, Revert, Open Recent, a print to
// a PDF file read back by poppler, a broken document, a file that is no
// document, a damaged picture pasted and one dropped, and a start with a file
// on the command line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QMimeData>
#include <QPrintDialog>
#include <QProcess>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <random>

#include "Canvas/VLView.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Platform/Foundation/UndoManager.h"
#include "Stories/Support/CommonSteps.h"
#include "Stories/Support/ExportReader.h"
#include "Stories/Support/Story.h"
#include "Window/VL3PrintOperation.h"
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

// The damaged-picture message shown for the window; null when none is shown.
QMessageBox* shownPictureMessage() {
  for (QWidget* widget : QApplication::allWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(widget);
        box && box->isVisible() && box->objectName() == QLatin1String("unreadablePictureAlert"))
      return box;
  return nullptr;
}

// A file dragged from the desktop's file manager and dropped on the middle
// of the canvas: the enter, a move and the drop as the window system
// delivers them.
void dropFileOnCanvas(VLView* canvas, const QString& path) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(path)});
  const QPointF at(canvas->width() / 2.0, canvas->height() / 2.0);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(canvas, &enter);
  ASSERT_TRUE(enter.isAccepted()) << "the canvas does not take the dragged file";
  QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(canvas, &move);
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(canvas, &drop);
}

// What a step that must change nothing compares: the model, the undo steps
// and the edited mark.
struct Unchanged {
  explicit Unchanged(Story& story)
      : story(story),
        model(story.model()),
        undoCount(story.document()->undoManager().undoCount()),
        edited(story.document()->isDocumentEdited()) {}
  void expectSame(const std::string& what) const {
    EXPECT_EQ(story::firstDifference(model, story.model()), "") << what;
    EXPECT_EQ(story.document()->undoManager().undoCount(), undoCount) << what;
    EXPECT_EQ(story.document()->isDocumentEdited(), edited) << what;
  }
  Story& story;
  vl::Value model;
  size_t undoCount;
  bool edited;
};

// Answers the desktop's print dialog as a person does: the printer "Print
// to File (PDF)", the output file's name typed, then Print.
void printToFile(story::Person& person, QWidget* dialog, const QString& printed) {
  ASSERT_NE(qobject_cast<QPrintDialog*>(dialog), nullptr) << "the dialog is not the print dialog";
  // The printer list is the combo box offering the file printer; it reads
  // as the printer it shows.
  const QString toFile = QStringLiteral("Print to File (PDF)");
  QComboBox* printer = nullptr;
  for (QComboBox* combo : dialog->findChildren<QComboBox*>())
    if (combo->isVisible() && combo->findText(toFile) >= 0) printer = combo;
  ASSERT_NE(printer, nullptr) << story::describeShownWidgets(dialog);
  if (printer->currentText() != toFile) person.chooseInComboBox(printer, toFile);
  EXPECT_EQ(story::spokenName(printer), toFile);
  auto* output = person.find<QLineEdit>(QStringLiteral("Output file:"), dialog);
  ASSERT_NE(output, nullptr) << story::describeShownWidgets(dialog);
  ASSERT_TRUE(output->isEnabled()) << "the output file cannot be named";
  person.enterText(output, printed, false);
  // The file-name completion list the typing opened is dismissed first.
  if (QWidget* popUp = QApplication::activePopupWidget()) {
    QTest::keyClick(popUp, Qt::Key_Escape);
    QApplication::processEvents();
  }
  EXPECT_EQ(output->text(), printed);
  person.pressDialogButton(dialog, QStringLiteral("Print"));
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

  // File > Print... to a PDF file through the desktop's print dialog.
  const QString printed = QString::fromStdString(files.folder()) + QStringLiteral("/BadgePrinted.pdf");
  QFile::remove(printed);
  files.look("the page is printed to a PDF file through the print dialog", [&] {
    person.whenDialogShows([&](QWidget* dialog) {
      printToFile(person, dialog, printed);
      // A dialog the answer could not finish is cancelled, so the story goes on.
      if (auto* shown = qobject_cast<QDialog*>(dialog); shown && shown->isVisible()) shown->reject();
    });
    person.chooseMenu({"File", "Print..."});
    ASSERT_TRUE(story::waitFor([&] { return QFileInfo(printed).size() > 0; })) << "nothing was printed";
  });
  {
    // Read back by poppler: the page fills the middle of the paper as it is drawn.
    constexpr int kDpi = 72;
    const QImage paper = story::readExport(printed.toStdString(), kDpi);
    ASSERT_FALSE(paper.isNull()) << "poppler cannot read the printed file";
    const vl::Size page = files.document()->size();
    const vl::Size paperPoints{paper.width() * 72.0 / kDpi, paper.height() * 72.0 / kDpi};
    const VL3PrintOperation::Layout layout = VL3PrintOperation::layoutForPage(page, paperPoints, 1);
    ASSERT_GT(layout.printedSize.width, 0);
    const double k = kDpi / 72.0;
    const QRect placed(qRound(layout.paperOrigin.x * k),
                       qRound((paperPoints.height - layout.paperOrigin.y - layout.printedSize.height) * k),
                       qRound(layout.printedSize.width * k), qRound(layout.printedSize.height * k));
    const QImage printedPage = paper.copy(placed).convertToFormat(QImage::Format_RGB32);
    const QImage drawn = files.pageAt(kDpi * layout.printedSize.width / page.width)
                             .scaled(placed.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGB32);
    const story::PictureDifference difference = story::comparePicturesNear(printedPage, drawn, 48);
    EXPECT_TRUE(difference.sameSize);
    EXPECT_LT(difference.shareAbove, 0.01) << "the printed page differs from the page on "
                                           << difference.shareAbove * 100 << "% of its pixels";
    files.savePicture(printedPage, "printed");
    files.savePicture(drawn, "printed-expected");
  }

  // A damaged picture copied in another program and pasted with Edit >
  // Paste, and a file of random bytes named .png dropped on the canvas.
  const QByteArray truncated("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x40\0\0\0\x40\x08\x06", 24);
  const QString noise = QString::fromStdString(files.folder()) + QStringLiteral("/noise.png");
  {
    std::mt19937 random(7);
    QByteArray bytes(4096, Qt::Uninitialized);
    for (char& byte : bytes) byte = static_cast<char>(random() & 0xff);
    QFile file(noise);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  story::StepOptions badPicture;
  badPicture.expectedLog = {"Cannot decode image", "cannot be read", "damaged or not a picture", "damaged or in a form"};
  const std::vector<std::pair<std::string, std::function<void()>>> pictures = {
      {"a truncated PNG pasted from the clipboard",
       [&] {
         auto* data = new QMimeData;
         data->setData(QStringLiteral("image/png"), truncated);
         QApplication::clipboard()->setMimeData(data);
         person.chooseMenu({"Edit", "Paste"});
       }},
      {"a file of random bytes named noise.png dropped on the canvas",
       [&] { dropFileOnCanvas(window->canvas(), noise); }},
  };
  for (const auto& [what, action] : pictures) {
    const Unchanged before(files);
    files.step(what + " shows one clear message in front and changes nothing", [&] {
      action();
      ASSERT_TRUE(story::waitFor([] { return shownPictureMessage() != nullptr; })) << "no message was shown";
      QMessageBox* box = shownPictureMessage();
      EXPECT_EQ(box->window(), box) << "the message is not a window of its own";
      EXPECT_TRUE(box->isActiveWindow() || box->isModal()) << "the message is not in front";
      EXPECT_EQ(box->parentWidget() ? box->parentWidget()->window() : nullptr, main) << "the message is not the window's";
      int shown = 0;
      for (QWidget* widget : QApplication::allWidgets())
        shown += widget->isVisible() && qobject_cast<QMessageBox*>(widget) != nullptr;
      EXPECT_EQ(shown, 1) << "more than one message was shown";
      person.pressDialogButton(box, "OK");
      ASSERT_TRUE(story::waitFor([] { return shownPictureMessage() == nullptr; }));
    }, badPicture);
    before.expectSame(what);
  }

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
