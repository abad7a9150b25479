// The custom shader editor's ball list and extra lights, driven on the real
// sheet with mouse and keyboard events.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QDirIterator>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <memory>

#include "Browsers/VLShaderCell.h"
#include "Browsers/ShaderMatrixWait.h"
#include "Browsers/VLShaderMatrix.h"
#include "Controls/ControlTestSupport.h"
#include "Controls/VLBackgroundView.h"
#include "Controls/VLCheckBox.h"
#include "Controls/VLColorWell.h"
#include "Controls/VLRenameTextView.h"
#include "Controls/VLSlider.h"
#include "Controls/VLStepper.h"
#include "Controls/VLTextField.h"
#include "Controls/VLURLOpener.h"
#include "Platform/Foundation/Log.h"
#include "Support/GoldenImage.h"
#include "Support/TestEnvironment.h"
#include "VLPreferencesController.h"
#include "VLShaderBallFile.h"
#include "VLWorkspace.h"
#include "Window/VLCustomShaderController.h"
#include "Window/VLCustomShaderDialog.h"
#include "Window/VLCustomShaderPreviews.h"
#include "Window/VLExtraLightRules.h"

namespace {

using Keys = VLShaderBallFile::Keys;
using Row = VLCustomShaderController::ExtraLightRow;
using Names = std::vector<std::string>;

QString q(const std::string& s) { return QString::fromStdString(s); }

// A sheet on a window over a fresh custom folder.
struct EditorFixture {
  QWidget window;
  std::string folder;
  std::unique_ptr<VLCustomShaderController> editor;
  int endCode = -1;
  std::string endPath;

  const std::string usersFolder = VLPreferencesController::folderCustomShaders();

  explicit EditorFixture(const std::string& name, const std::string& title = {}) {
    folder = vltest::sandboxRoot() + "/custom-shaders/" + name;
    QDir(q(folder)).removeRecursively();
    QDir().mkpath(q(folder));
    VLPreferencesController::setFolderCustomShaders(folder);
    window.resize(1000, 760);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    editor = std::make_unique<VLCustomShaderController>();
    open(title);
  }
  ~EditorFixture() {
    if (editor->isVisible()) editor->closeWithTag(VLCustomShaderController::kCancelTag);
    editor.reset();
    VLPreferencesController::setFolderCustomShaders(usersFolder);
  }

  void open(const std::string& title) {
    editor->showDialogWithDelegate(
        &window,
        [this](int code, const std::string& path) {
          endCode = code;
          endPath = path;
        },
        title);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    QApplication::setActiveWindow(editor.get());
  }

  VLShaderMatrix* list() const { return editor->shaderMatrix(); }
  std::string path(const std::string& file) const { return folder + "/" + file; }
  Names files() const {
    Names names;
    for (const QString& n : QDir(q(folder)).entryList(QDir::Files | QDir::Hidden, QDir::Name))
      names.push_back(n.toStdString());
    return names;
  }
  std::string shownPath() const { return editor->pActiveCell() ? editor->pActiveCell()->fullPath() : std::string(); }
  int index(const std::string& file) const {
    VLShaderCell* cell = list()->cellWithFullPath(path(file));
    for (int i = 0; cell && i < list()->numberOfRows() * VLShaderMatrix::kColumns; ++i)
      if (list()->cellAtRow(i / 2, i % 2) == cell) return i;
    return -1;
  }
  QPoint ballPoint(int i) const {
    return VLShaderCell::ballRectByFrame(VLShaderMatrix::cellFrame(i / 2, i % 2)).center().toPoint();
  }
  QPoint titlePoint(int i) const {
    return VLShaderCell::rectTitleByFrame(VLShaderMatrix::cellFrame(i / 2, i % 2)).center().toPoint();
  }
  void choose(const std::string& file) {
    const int i = index(file);
    ASSERT_GE(i, 0) << file;
    QTest::mouseClick(list(), Qt::LeftButton, Qt::NoModifier, ballPoint(i));
  }
  QPushButton* button(QPushButton* VLCustomShaderDialogUI::*which) const { return editor->ui().*which; }
  void click(QPushButton* VLCustomShaderDialogUI::*which) { QTest::mouseClick(button(which), Qt::LeftButton); }
  QAction* action(const char* name) const {
    for (QAction* a : editor->contextMenu()->actions())
      if (a->objectName() == QLatin1String(name)) return a;
    return nullptr;
  }
  std::optional<vl::Dictionary> read(const std::string& file) const {
    return VLWorkspace::readCustomShaderDictionaryFromFile(path(file));
  }
  const Row& row(size_t i) const { return *editor->controlsArray().at(i); }
};

// Answers the next window-modal question with the named button.
void answerQuestionWith(const char* buttonName, bool* asked) {
  QTimer::singleShot(0, [buttonName, asked] {
    vltest::waitFor([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; });
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    *asked = true;
    if (auto* b = box->findChild<QAbstractButton*>(QLatin1String(buttonName)))
      b->click();
    else
      box->button(QMessageBox::Cancel)->click();
  });
}

// Files in the desktop trash with that name (the sandbox's trash).
bool inTrash(const QString& name) {
  QDirIterator it(q(vltest::sandboxRoot()), {name}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext())
    if (it.next().contains(QLatin1String("/Trash/files/"))) return true;
  return false;
}

// Types into a field and ends with the key (Return enters a row's value;
// Tab leaves a main field, whose Return belongs to the sheet's default button).
void typeInto(QWidget* field, const QString& text, Qt::Key end = Qt::Key_Return) {
  field->setFocus();
  if (auto* line = qobject_cast<QLineEdit*>(field)) line->selectAll();
  QTest::keyClicks(field, text);
  QTest::keyClick(field, end);
}

}  // namespace

// New balls, choosing (the ball left is saved), duplicating the shown ball
// and another one through the list's menu, revealing a file.
TEST(CustomShaderBalls, NewChooseAndDuplicate) {
  EditorFixture f("new-and-copy");
  ASSERT_EQ(f.files(), Names({"Custom 001.xml"}));  // an empty folder gets its first ball
  EXPECT_EQ(f.shownPath(), f.path("Custom 001.xml"));

  f.click(&VLCustomShaderDialogUI::newBallButton);
  ASSERT_EQ(f.files(), Names({"Custom 001.xml", "Custom 002.xml"}));
  EXPECT_EQ(f.list()->selectedCell(), f.editor->pActiveCell());
  EXPECT_EQ(f.shownPath(), f.path("Custom 002.xml"));
  EXPECT_EQ(f.list()->numberOfRows(), 1);

  // An edit of the shown ball is saved when another ball is chosen.
  typeInto(f.editor->specShineTextField(), "13", Qt::Key_Tab);
  ASSERT_DOUBLE_EQ(f.editor->specShine(), 13);
  f.choose("Custom 001.xml");
  EXPECT_EQ(f.shownPath(), f.path("Custom 001.xml"));
  ASSERT_TRUE(f.read("Custom 002.xml"));
  EXPECT_DOUBLE_EQ(f.read("Custom 002.xml")->at(Keys::specShine).doubleValue(), 13);
  EXPECT_NE(f.editor->specShine(), 13);  // the chosen ball's own value

  // Duplicating the shown ball saves its current values into the copy and shows the copy.
  typeInto(f.editor->specShineTextField(), "4", Qt::Key_Tab);
  f.click(&VLCustomShaderDialogUI::copyBallButton);
  ASSERT_EQ(f.files(), Names({"Custom 001 copy.xml", "Custom 001.xml", "Custom 002.xml"}));
  EXPECT_EQ(f.shownPath(), f.path("Custom 001 copy.xml"));
  EXPECT_EQ(f.list()->selectedCell(), f.editor->pActiveCell());
  EXPECT_DOUBLE_EQ(f.read("Custom 001 copy.xml")->at(Keys::specShine).doubleValue(), 4);
  EXPECT_EQ(f.list()->numberOfRows(), 2);
  EXPECT_EQ(f.editor->listBallsArray().size(), 3u);

  // Another ball duplicated through its context menu: its file is copied,
  // the selection stays.
  const int other = f.index("Custom 002.xml");
  QTimer::singleShot(0, [&f] {
    vltest::waitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; });
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu, f.editor->contextMenu());
    QAction* copy = f.action("copyBallAction");
    ASSERT_NE(copy, nullptr);
    copy->trigger();
    menu->close();
  });
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, f.ballPoint(other), f.list()->mapToGlobal(f.ballPoint(other)));
  QApplication::sendEvent(f.list(), &menuEvent);
  ASSERT_EQ(f.files(),
            Names({"Custom 001 copy.xml", "Custom 001.xml", "Custom 002 copy 001.xml", "Custom 002.xml"}));
  EXPECT_EQ(f.shownPath(), f.path("Custom 001 copy.xml"));
  EXPECT_EQ(f.read("Custom 002 copy 001.xml")->at(Keys::specShine).doubleValue(), 13);
  EXPECT_EQ(f.list()->rightClickedCell(), nullptr);
  EXPECT_TRUE(f.editor->isVisible());

  // Ctrl + double click shows the ball's folder; a plain double click does nothing.
  std::vector<QUrl> opened;
  VLURLOpener::setHandler([&opened](const QUrl& url) { opened.push_back(url); });
  const int shown = f.index("Custom 001 copy.xml");
  QTest::mouseDClick(f.list(), Qt::LeftButton, Qt::NoModifier, f.ballPoint(shown));
  EXPECT_TRUE(opened.empty());
  QTest::mouseDClick(f.list(), Qt::LeftButton, Qt::ControlModifier, f.ballPoint(shown));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(QFileInfo(opened[0].toLocalFile()).canonicalFilePath(), QFileInfo(q(f.folder)).canonicalFilePath());

  // The list's keys: Ctrl+R shows the folder, Ctrl+D duplicates, Ctrl+Shift+N makes a ball.
  QApplication::setActiveWindow(f.editor.get());
  f.list()->setFocus();
  QTest::keyClick(f.list(), Qt::Key_R, Qt::ControlModifier);
  VLURLOpener::setHandler({});
  EXPECT_EQ(opened.size(), 2u);
  QTest::keyClick(f.list(), Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(f.shownPath(), f.path("Custom 001 copy 1.xml"));
  QTest::keyClick(f.list(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(f.shownPath(), f.path("Custom 003.xml"));
  EXPECT_EQ(f.files().size(), 6u);
}

// Renaming in place: a click on the shown ball's title, Return, Escape,
// refused names, names made plain.
TEST(CustomShaderBalls, RenameInPlace) {
  EditorFixture f("rename");
  f.click(&VLCustomShaderDialogUI::newBallButton);
  ASSERT_EQ(f.files(), Names({"Custom 001.xml", "Custom 002.xml"}));
  VLRenameTextView* field = f.editor->redaktTextView();
  ASSERT_NE(field, nullptr);
  EXPECT_FALSE(field->isVisible());

  // A click on the title of the shown ball opens the field over the title.
  const int i = f.index("Custom 002.xml");
  QTest::mouseClick(f.list(), Qt::LeftButton, Qt::NoModifier, f.titlePoint(i));
  ASSERT_TRUE(field->isVisible());
  EXPECT_EQ(f.editor->pRenamedCell(), f.editor->pActiveCell());
  EXPECT_TRUE(f.editor->pRenamedCell()->isEditing());
  EXPECT_EQ(field->toPlainText(), "Custom 002");
  EXPECT_EQ(field->textCursor().selectedText(), "Custom 002");
  EXPECT_TRUE(VLShaderCell::rectTitleByFrame(VLShaderMatrix::cellFrame(i / 2, i % 2))
                  .toAlignedRect()
                  .contains(field->geometry().center()));
  QTest::keyClicks(field, "Brass");
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_FALSE(field->isVisible());
  EXPECT_EQ(f.editor->pRenamedCell(), nullptr);
  EXPECT_EQ(f.files(), Names({"Brass.xml", "Custom 001.xml"}));
  EXPECT_EQ(f.shownPath(), f.path("Brass.xml"));
  EXPECT_EQ(f.editor->pActiveCell()->title(), "Brass.xml");
  EXPECT_FALSE(f.editor->pActiveCell()->isEditing());
  EXPECT_NE(std::find(f.editor->listBallsArray().begin(), f.editor->listBallsArray().end(), "Brass.xml"),
            f.editor->listBallsArray().end());

  // Escape keeps the name (F2 on the list renames its shown ball).
  QApplication::setActiveWindow(f.editor.get());
  f.list()->setFocus();
  QTest::keyClick(f.list(), Qt::Key_F2);
  ASSERT_TRUE(field->isVisible());
  QTest::keyClicks(field, "Other");
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_FALSE(field->isVisible());
  EXPECT_EQ(f.files(), Names({"Brass.xml", "Custom 001.xml"}));

  // Another ball's name, a bundled preset's name and a name with nothing left are refused.
  struct Refused {
    const char* text;
    const char* logged;
  } refused[] = {{"Custom 001", "already exists"}, {"gold", "bundled preset"}, {"..", "cannot be named"}};
  for (const Refused& r : refused) {
    vl::LogCapture log;
    f.action("renameBallAction")->trigger();
    ASSERT_TRUE(field->isVisible());
    QTest::keyClicks(field, r.text);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(log.contains(r.logged)) << r.text;
    EXPECT_EQ(field->toPlainText(), "Brass") << r.text;
    EXPECT_EQ(f.files(), Names({"Brass.xml", "Custom 001.xml"})) << r.text;
    EXPECT_EQ(f.shownPath(), f.path("Brass.xml"));
  }

  // A path typed as a name stays a plain file name inside the folder.
  f.action("renameBallAction")->trigger();
  QTest::keyClicks(field, "../out/side");
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(f.files(), Names({"-out-side.xml", "Custom 001.xml"}));
  EXPECT_FALSE(QFileInfo::exists(q(f.folder + "/../out")));

  // Choosing another ball completes a rename in progress (losing focus too).
  f.action("renameBallAction")->trigger();
  QTest::keyClicks(field, "Bronze");
  f.choose("Custom 001.xml");
  EXPECT_FALSE(field->isVisible());
  EXPECT_EQ(f.files(), Names({"Bronze.xml", "Custom 001.xml"}));
  EXPECT_EQ(f.shownPath(), f.path("Custom 001.xml"));
  EXPECT_TRUE(f.editor->isVisible());  // Return and Escape stayed in the field
}

// Moving balls to the trash after a question; the selection moves as the
// list closes up.
TEST(CustomShaderBalls, DeleteAsksAndUsesTheTrash) {
  EditorFixture f("delete");
  f.click(&VLCustomShaderDialogUI::newBallButton);
  f.click(&VLCustomShaderDialogUI::newBallButton);
  ASSERT_EQ(f.files(), Names({"Custom 001.xml", "Custom 002.xml", "Custom 003.xml"}));
  ASSERT_EQ(f.shownPath(), f.path("Custom 003.xml"));

  // Cancel keeps the file.
  bool asked = false;
  answerQuestionWith("cancel", &asked);
  f.click(&VLCustomShaderDialogUI::deleteBallButton);
  EXPECT_TRUE(asked);
  EXPECT_EQ(f.files().size(), 3u);

  // The only ball in the first column of its row: the last ball of the row above is shown.
  asked = false;
  answerQuestionWith("moveToTrashButton", &asked);
  f.click(&VLCustomShaderDialogUI::deleteBallButton);
  EXPECT_TRUE(asked);
  EXPECT_EQ(f.files(), Names({"Custom 001.xml", "Custom 002.xml"}));
  EXPECT_TRUE(inTrash("Custom 003.xml"));
  EXPECT_EQ(f.shownPath(), f.path("Custom 002.xml"));
  EXPECT_EQ(f.list()->selectedCell(), f.editor->pActiveCell());
  EXPECT_EQ(f.list()->numberOfRows(), 1);

  // Another ball through the keyboard (Delete on the list) after choosing
  // it: the next one takes its place.
  f.choose("Custom 001.xml");
  QApplication::setActiveWindow(f.editor.get());
  f.list()->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), f.list());
  answerQuestionWith("moveToTrashButton", &asked);
  QTest::keyClick(f.list(), Qt::Key_Delete);
  EXPECT_EQ(f.files(), Names({"Custom 002.xml"}));
  EXPECT_EQ(f.shownPath(), f.path("Custom 002.xml"));

  // The last ball: nothing is left selected and nothing opened.
  answerQuestionWith("moveToTrashButton", &asked);
  f.click(&VLCustomShaderDialogUI::deleteBallButton);
  EXPECT_TRUE(f.files().empty());
  EXPECT_EQ(f.editor->pActiveCell(), nullptr);
  EXPECT_EQ(f.list()->selectedCell(), nullptr);
  EXPECT_EQ(f.list()->countCells(), 0);
  EXPECT_TRUE(f.editor->isVisible());

  // A ball whose file went away behind the editor's back: logged, the list unchanged.
  f.click(&VLCustomShaderDialogUI::newBallButton);
  ASSERT_EQ(f.files(), Names({"Custom 001.xml"}));
  ASSERT_TRUE(QFile::remove(q(f.path("Custom 001.xml"))));
  vl::LogCapture log;
  answerQuestionWith("moveToTrashButton", &asked);
  f.click(&VLCustomShaderDialogUI::deleteBallButton);
  EXPECT_TRUE(log.contains("File isn't removed"));
  EXPECT_EQ(f.list()->countCells(), 1);
  EXPECT_EQ(f.shownPath(), f.path("Custom 001.xml"));
}

// Extra lights: two added, edited, switched, reordered, deleted; saved and
// read back from the file when the ball is opened again.
TEST(CustomShaderBalls, ExtraLights) {
  EditorFixture f("lights");
  ASSERT_EQ(f.files(), Names({"Custom 001.xml"}));
  VLCustomShaderController& e = *f.editor;
  const int start = static_cast<int>(e.controlsArray().size());
  ASSERT_EQ(start, 0);
  QPushButton* add = e.addControlsButton();
  QTest::mouseClick(add, Qt::LeftButton);
  QTest::mouseClick(add, Qt::LeftButton);
  ASSERT_EQ(e.controlsArray().size(), 2u);
  ASSERT_EQ(e.valuesArray().size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(f.row(i).box->geometry(), QRect(2, 73 * static_cast<int>(i), 336, 73));
    EXPECT_NE(f.row(i).line, nullptr);  // added rows always have their separator
    EXPECT_EQ(f.row(i).num, static_cast<int>(i));
    EXPECT_DOUBLE_EQ(VLExtraLightRules::lightNumber(e.valuesArray()[i], Keys::elevation), 1.7);
    EXPECT_EQ(f.row(i).shineTextField->text(), "20");
    EXPECT_EQ(f.row(i).spotTextField->text(), "0.5");
  }
  EXPECT_TRUE(e.checkBoxMiniSpec()->isChecked());

  // Values from the row's controls.
  typeInto(f.row(0).shineTextField, "7.5");
  EXPECT_TRUE(e.isVisible());  // Return entered the value and left the sheet open
  EXPECT_DOUBLE_EQ(VLExtraLightRules::lightNumber(e.valuesArray()[0], Keys::shine), 7.5);
  EXPECT_NEAR(VLCustomShaderController::sliderDouble(f.row(0).shineSlider), 7.5, 1e-3);
  typeInto(f.row(0).spotTextField, "5");  // beyond the range: 1
  EXPECT_DOUBLE_EQ(VLExtraLightRules::lightNumber(e.valuesArray()[0], Keys::spot), 1);
  EXPECT_EQ(f.row(0).spotTextField->text(), "1");
  typeInto(f.row(0).spotTextField, "spot");  // not a number: unchanged
  EXPECT_EQ(f.row(0).spotTextField->text(), "1");
  f.row(1).borderStepper->setFocus();
  QTest::keyClick(f.row(1).borderStepper, Qt::Key_Up);
  QTest::keyClick(f.row(1).borderStepper, Qt::Key_Up);
  EXPECT_NEAR(VLExtraLightRules::lightNumber(e.valuesArray()[1], Keys::border), 0.2, 1e-9);
  EXPECT_EQ(f.row(1).borderTextField->text(), "0.2");
  f.row(1).color->setObjectValue(vl::Value(std::make_shared<vl::ColorObject>(vl::Color::rgb(1, 0, 0))));
  EXPECT_EQ(VLExtraLightRules::lightColor(e.valuesArray()[1]), vl::Color::rgb(1, 0, 0));

  // The second light switched off.
  QTest::mouseClick(f.row(1).switchButton, Qt::LeftButton, Qt::NoModifier, QPoint(6, f.row(1).switchButton->height() / 2));
  EXPECT_FALSE(f.row(1).switchButton->isChecked());
  EXPECT_FALSE(f.row(1).shineSlider->isEnabled());
  EXPECT_FALSE(e.isVisibleForNum(1));
  EXPECT_EQ(e.appliedExtraLights(), (std::vector<size_t>{0}));

  // Up on the first row and down on the last change nothing; down on the
  // first exchanges the lights with their switches.
  const vl::Array before = e.miniSpecularForSaving();
  QTest::mouseClick(f.row(0).upButton, Qt::LeftButton);
  QTest::mouseClick(f.row(1).downButton, Qt::LeftButton);
  EXPECT_EQ(e.miniSpecularForSaving(), before);
  QTest::mouseClick(f.row(0).downButton, Qt::LeftButton);
  EXPECT_FALSE(f.row(0).switchButton->isChecked());
  EXPECT_TRUE(f.row(1).switchButton->isChecked());
  EXPECT_EQ(f.row(1).shineTextField->text(), "7.5");
  EXPECT_EQ(VLExtraLightRules::lightColor(e.valuesArray()[0]), vl::Color::rgb(1, 0, 0));
  EXPECT_EQ(e.appliedExtraLights(), (std::vector<size_t>{1}));

  // A third light, then the first deleted: the rows after it move up.
  QTest::mouseClick(add, Qt::LeftButton);
  ASSERT_EQ(e.controlsArray().size(), 3u);
  VLBackgroundView* third = f.row(2).box;
  QTest::mouseClick(f.row(0).closeButton, Qt::LeftButton);
  ASSERT_EQ(e.controlsArray().size(), 2u);
  EXPECT_EQ(f.row(1).box, third);
  EXPECT_EQ(third->geometry(), QRect(2, 73, 336, 73));
  EXPECT_EQ(f.row(1).num, 1);
  EXPECT_EQ(third->property("num").toInt(), 1);
  EXPECT_EQ(f.row(0).shineTextField->text(), "7.5");

  // The extra-lights check box: off applies none, on again switches every row on.
  QTest::mouseClick(e.checkBoxMiniSpec(), Qt::LeftButton, Qt::NoModifier, QPoint(6, e.checkBoxMiniSpec()->height() / 2));
  EXPECT_FALSE(e.checkBoxMiniSpec()->isChecked());
  EXPECT_TRUE(e.appliedExtraLights().empty());
  EXPECT_FALSE(add->isEnabled());
  QTest::mouseClick(e.checkBoxMiniSpec(), Qt::LeftButton, Qt::NoModifier, QPoint(6, e.checkBoxMiniSpec()->height() / 2));
  EXPECT_TRUE(f.row(0).switchButton->isChecked());
  EXPECT_TRUE(f.row(1).switchButton->isChecked());
  EXPECT_EQ(e.appliedExtraLights(), (std::vector<size_t>{0, 1}));
  QTest::mouseClick(f.row(1).switchButton, Qt::LeftButton, Qt::NoModifier, QPoint(6, f.row(1).switchButton->height() / 2));

  // Saved with the sheet's apply button and read back.
  QTest::mouseClick(e.applyButton(), Qt::LeftButton);
  EXPECT_EQ(f.endCode, VLCustomShaderController::kApplyTag);
  const std::optional<vl::Dictionary> saved = f.read("Custom 001.xml");
  ASSERT_TRUE(saved);
  const vl::Array& lights = saved->at(Keys::miniSpecular).arrayValue();
  ASSERT_EQ(lights.size(), 2u);
  EXPECT_DOUBLE_EQ(lights[0].dictionaryValue().at(Keys::shine).doubleValue(), 7.5);
  EXPECT_EQ(lights[0].dictionaryValue().at(Keys::enabled).intValue(), 1);
  EXPECT_EQ(lights[1].dictionaryValue().at(Keys::enabled).intValue(), 0);
  EXPECT_EQ(VLShaderBallFile::unarchivedColor(lights[0].dictionaryValue().at(Keys::color)), vl::Color::rgb(1, 1, 1));

  // Opened again: one row per light, the first without a separator.
  f.open("Custom 001");
  ASSERT_EQ(e.controlsArray().size(), 2u);
  EXPECT_EQ(f.row(0).line, nullptr);
  EXPECT_NE(f.row(1).line, nullptr);
  EXPECT_EQ(f.row(0).shineTextField->text(), "7.5");
  EXPECT_EQ(f.row(0).spotTextField->text(), "1");
  EXPECT_TRUE(f.row(0).switchButton->isChecked());
  EXPECT_FALSE(f.row(1).switchButton->isChecked());
  EXPECT_TRUE(e.checkBoxMiniSpec()->isChecked());
  EXPECT_EQ(e.appliedExtraLights(), (std::vector<size_t>{0}));
}

// Dragging the handle of a switched-off light on the ball switches its row
// on, and the extra-lights check box, and nothing else.
TEST(CustomShaderBalls, DraggingALightSwitchesItOn) {
  EditorFixture f("drag");
  VLCustomShaderController& e = *f.editor;
  QTest::mouseClick(e.addControlsButton(), Qt::LeftButton);
  QTest::mouseClick(e.addControlsButton(), Qt::LeftButton);
  e.valuesArray()[0][Keys::elevation] = vl::Value(0.5);
  e.valuesArray()[0][Keys::azimuth] = vl::Value(1.0);
  if (!e.draggedMode()) QTest::mouseClick(e.draggedModeButton(), Qt::LeftButton, Qt::NoModifier, QPoint(6, 9));
  ASSERT_TRUE(e.draggedMode());
  QTest::mouseClick(e.checkBoxMiniSpec(), Qt::LeftButton, Qt::NoModifier, QPoint(6, e.checkBoxMiniSpec()->height() / 2));
  ASSERT_FALSE(e.checkBoxMiniSpec()->isChecked());
  ASSERT_FALSE(f.row(0).switchButton->isChecked());
  ASSERT_FALSE(f.row(0).switchButton->isEnabled());

  VLShaderView* ball = e.imView();
  const QPointF handle = ball->toWidget(VLShaderView::handleCenter(ball->geometryCenter(), e.azimuthForNumPoint(0),
                                                                   e.elevationForNumPoint(0)));
  ASSERT_EQ(ball->lightAtPoint(ball->toGeometry(handle)), 0);
  QTest::mousePress(ball, Qt::LeftButton, Qt::NoModifier, handle.toPoint());
  EXPECT_NE(f.row(0).box->backgroundColor(), f.row(1).box->backgroundColor());  // the dragged light's row is highlighted
  QTest::mouseMove(ball, (handle + QPointF(-20, 10)).toPoint());
  QTest::mouseRelease(ball, Qt::LeftButton, Qt::NoModifier, (handle + QPointF(-20, 10)).toPoint());
  EXPECT_TRUE(f.row(0).switchButton->isChecked());
  EXPECT_TRUE(f.row(0).switchButton->isEnabled());
  EXPECT_TRUE(f.row(0).shineSlider->isEnabled());
  EXPECT_TRUE(e.checkBoxMiniSpec()->isChecked());
  EXPECT_TRUE(e.addControlsButton()->isEnabled());
  EXPECT_FALSE(f.row(1).switchButton->isChecked());
  EXPECT_EQ(e.appliedExtraLights(), (std::vector<size_t>{0}));
  EXPECT_NE(VLExtraLightRules::lightNumber(e.valuesArray()[0], Keys::elevation), 0.5);
  EXPECT_EQ(f.row(0).box->backgroundColor(), f.row(1).box->backgroundColor());  // and no longer after the drag
}

// The list of balls and the extra-light rows as drawn, against references
// that were looked at. VELLORA_WRITE_CUSTOM_BALLS=<file> and
// VELLORA_WRITE_EXTRA_LIGHTS=<file> save the pictures of a run.
TEST(CustomShaderBalls, Pictures) {
  EditorFixture f("pictures");
  VLCustomShaderController& e = *f.editor;
  f.click(&VLCustomShaderDialogUI::newBallButton);
  f.click(&VLCustomShaderDialogUI::copyBallButton);
  f.choose("Custom 001.xml");
  QTest::mouseClick(e.addControlsButton(), Qt::LeftButton);
  QTest::mouseClick(e.addControlsButton(), Qt::LeftButton);
  typeInto(f.row(0).shineTextField, "7.5");
  f.row(1).color->setObjectValue(vl::Value(std::make_shared<vl::ColorObject>(vl::Color::rgb(1, 0.5, 0))));
  QTest::mouseClick(f.row(1).switchButton, Qt::LeftButton, Qt::NoModifier, QPoint(6, f.row(1).switchButton->height() / 2));
  e.setHighlight(0);
  ASSERT_TRUE(vltest::waitForMiniatures(*f.list()));
  if (const char* whole = std::getenv("VELLORA_WRITE_CUSTOM_SHADER_SHEET")) vltest::renderWidget(e).save(whole);

  struct Case {
    QWidget* widget;
    const char* name;
    const char* writeVariable;
    int minInked;
  } cases[] = {{e.ui().listScrollView, "window/custom-shader-balls.png", "VELLORA_WRITE_CUSTOM_BALLS", 3000},
               {e.scrollView(), "window/custom-shader-extra-lights.png", "VELLORA_WRITE_EXTRA_LIGHTS", 3000}};
  for (const Case& c : cases) {
    const QImage picture = vltest::renderWidget(*c.widget);
    const vltest::GoldenComparison g = vltest::compareWithGolden(picture, c.name, c.writeVariable);
    ASSERT_TRUE(g.loaded) << c.name;
    EXPECT_GT(g.inked, c.minInked) << c.name;
    EXPECT_LE(g.differing, 80) << c.name;
  }
}
