// Launching after a crash: the autosaved documents the crashed session left
// are offered in one dialog in front before anything else opens, and the
// person's answer (Reopen with one document unchecked, Discard, or closing
// the dialog) is carried out.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>

#include "Core3/VL3Document.h"
#include "Core3/VL3DocumentController.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VLShape.h"
#include "Platform/AppKit/Application.h"
#include "Support/TestEnvironment.h"
#include "Window/VLDocumentWindowFiles.h"
#include "Window/VLWindowController.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> titlesOf(const VL3Document& document) {
  std::vector<std::string> titles;
  for (const auto& layer : document.layers()) titles.push_back(layer->title());
  return titles;
}

// A session that autosaves two edited untitled documents ("Untitled" with a
// shape layer added, "Untitled 2" moved) and ends without closing them.
void crashWithTwoDocuments() {
  VL3DocumentController crashed;
  crashed.setAutosavingDelay(0);
  std::string error;
  auto first = std::dynamic_pointer_cast<VL3Document>(crashed.openUntitledDocumentAndDisplay(false, &error));
  auto second = std::dynamic_pointer_cast<VL3Document>(crashed.openUntitledDocumentAndDisplay(false, &error));
  ASSERT_TRUE(first && second) << error;
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41)));
  layer->setSize({80, 60});
  layer->setTitle("star");
  first->addLayer(layer);
  first->updateChangeCount(vl::Document::ChangeDone);
  second->setSize({200, 100});
  second->updateChangeCount(vl::Document::ChangeDone);
  ASSERT_TRUE(first->autosaveDocument(&error)) << error;
  ASSERT_TRUE(second->autosaveDocument(&error)) << error;
}

size_t copiesLeft() {
  size_t count = 0;
  const fs::path root = vl::DocumentController::autosaveFolder();
  if (!fs::exists(root)) return 0;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.path().extension() == ".vel3") ++count;
  return count;
}

// Runs the answer on the recovery dialog once it is the modal window in
// front; a dialog the answer left open is closed, so launching goes on.
// The poll ends with the answer, or when the caller deletes it.
QTimer* whenTheDialogShows(std::function<void(QDialog&)> answer, bool* seen) {
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, answer = std::move(answer), seen] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || dialog->objectName() != "autosaveRecoveryDialog" || !dialog->isVisible()) return;
    poll->stop();
    *seen = true;
    answer(*dialog);
    if (dialog->isVisible()) dialog->reject();
  });
  poll->start();
  return poll;
}

QPushButton* buttonNamed(QDialog& dialog, const char* name) {
  for (auto* button : dialog.findChildren<QPushButton*>())
    if (button->accessibleName() == name) return button;
  return nullptr;
}

class AutosaveRecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VLWindowController::registerInterface();
    fs::remove_all(vl::DocumentController::autosaveFolder());
  }
  void TearDown() override { fs::remove_all(vl::DocumentController::autosaveFolder()); }

  // Launches a new application inside its event loop, as it runs, with the
  // dialog (if one shows) answered by answer; the loop ends after launching.
  static bool launch(VL3DocumentController& controller, std::function<void(QDialog&)> answer) {
    int argc = 1;
    char name[] = "ui_tests";
    char* argv[] = {name, nullptr};
    vl::Application app(argc, argv);
    app.setDelegate(&controller);
    bool seen = false;
    std::unique_ptr<QTimer> poll(whenTheDialogShows(std::move(answer), &seen));
    QTimer::singleShot(0, &app, [&app] {
      app.finishLaunching();
      QCoreApplication::exit(0);
    });
    QCoreApplication::exec();
    app.setDelegate(nullptr);
    return seen;
  }

  static void closeAll(VL3DocumentController& controller) {
    for (const auto& d : std::vector<std::shared_ptr<vl::Document>>(controller.documents()))
      VLDocumentWindowFiles::closeDocument(d.get());
  }
};

TEST_F(AutosaveRecoveryTest, ReopenOpensTheCheckedDocumentsEditedAndDiscardsTheOthers) {
  crashWithTwoDocuments();
  ASSERT_EQ(copiesLeft(), 2u);

  VL3DocumentController controller;
  controller.setAutosavingDelay(0);
  const bool seen = launch(controller, [](QDialog& dialog) {
    auto* list = dialog.findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->accessibleName(), "Recovered documents");
    ASSERT_EQ(list->count(), 2);
    for (int row = 0; row < list->count(); ++row) EXPECT_EQ(list->item(row)->checkState(), Qt::Checked);
    dialog.grab().save(QString::fromStdString(vltest::sandboxRoot()) + "/autosave-recovery-dialog.png");
    // Uncheck "Untitled 2" from the keyboard.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Home);
    if (!list->currentItem()->text().startsWith("Untitled 2 ")) QTest::keyClick(list, Qt::Key_Down);
    ASSERT_TRUE(list->currentItem()->text().startsWith("Untitled 2 "));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(list->currentItem()->checkState(), Qt::Unchecked);
    QPushButton* reopen = buttonNamed(dialog, "Reopen");
    ASSERT_NE(reopen, nullptr);
    EXPECT_TRUE(reopen->isDefault());
    QTest::mouseClick(reopen, Qt::LeftButton);
  });
  ASSERT_TRUE(seen) << "the dialog was offered";

  ASSERT_EQ(controller.documents().size(), 1u) << "the recovered document, and no new untitled one";
  auto document = std::dynamic_pointer_cast<VL3Document>(controller.documents().front());
  ASSERT_TRUE(document);
  EXPECT_EQ(titlesOf(*document), (std::vector<std::string>{"Text Layer", "star"}));
  EXPECT_TRUE(document->isDocumentEdited());
  EXPECT_TRUE(document->filePath().empty()) << "Save asks where to put it";
  auto* window = dynamic_cast<VLWindowController*>(document->windowController());
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->isWindowLoaded());
  EXPECT_TRUE(window->mainWindow()->isVisible());
  EXPECT_TRUE(window->mainWindow()->isWindowModified());
  EXPECT_EQ(copiesLeft(), 1u) << "the unchecked document is discarded, the reopened one keeps its copy";

  closeAll(controller);
  EXPECT_EQ(copiesLeft(), 0u);
}

TEST_F(AutosaveRecoveryTest, DiscardRemovesEveryCopyAndClosingTheDialogKeepsThem) {
  crashWithTwoDocuments();
  {
    // Closed without an answer: nothing is lost, nothing reopened.
    VL3DocumentController controller;
    const bool seen = launch(controller, [](QDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
    EXPECT_TRUE(seen);
    EXPECT_EQ(copiesLeft(), 2u);
    ASSERT_EQ(controller.documents().size(), 1u);
    EXPECT_FALSE(controller.documents().front()->isDocumentEdited()) << "the usual new untitled document";
    closeAll(controller);
  }
  {
    VL3DocumentController controller;
    const bool seen = launch(controller, [](QDialog& dialog) {
      QPushButton* discard = buttonNamed(dialog, "Discard");
      ASSERT_NE(discard, nullptr);
      QTest::mouseClick(discard, Qt::LeftButton);
    });
    EXPECT_TRUE(seen);
    EXPECT_EQ(copiesLeft(), 0u);
    ASSERT_EQ(controller.documents().size(), 1u);
    EXPECT_FALSE(controller.documents().front()->isDocumentEdited());
    closeAll(controller);
  }
  {
    // Nothing left: the next launch asks nothing.
    VL3DocumentController controller;
    EXPECT_FALSE(launch(controller, [](QDialog&) {}));
    EXPECT_EQ(controller.documents().size(), 1u);
    closeAll(controller);
  }
}

}  // namespace
