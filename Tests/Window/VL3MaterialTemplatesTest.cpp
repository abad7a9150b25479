// The user's 3D material presets and the 3D mask on a real document window,
// driven with mouse and keyboard: adding a preset ("Simple_02 2"), renaming
// it in the grid (Return commits, Escape cancels, unsafe titles stay inside
// the folder), deleting it after a confirmation into the desktop trash, the
// grid's mode button, the preset pop-over of the MATERIALS section, and the
// 3D mask browser's categories and choices with undo.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "ArchiveKeys.h"
#include "Browsers/VL3SourceMatrix.h"
#include "Browsers/VLEmptyStateLine.h"
#include "Browsers/VLImageBrowserItem.h"
#include "Browsers/VLImageBrowserView.h"
#include "Controls/QEFPopUpImageView.h"
#include "Controls/VLBackgroundView.h"
#include "Controls/VLCircularSlider.h"
#include "Controls/VLComboView.h"
#include "Controls/VLEnvironmentInterface.h"
#include "Controls/VLPopUpButton.h"
#include "Controls/VLRenameTextView.h"
#include "Controls/VLSharpButton.h"
#include "Core3/VL3LightingUnit3D.h"
#include "Core3/VL3MaskUnit.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Platform/AppKit/PopUpButton.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Support/GoldenImage.h"
#include "TextureMaterialItem.h"
#include "VLWorkspace.h"
#include "Window/DocumentWindowFixture.h"
#include "Window/VL3MaterialInspector.h"
#include "Window/VL3MaterialUnitController.h"
#include "Window/VLDocumentWindow.h"
#include "Window/VLInspectorSections.h"
#include "Window/VLMaskBrowserChooser.h"

namespace {

using Controller = VL3MaterialUnitController;

QString userFolder() { return QString::fromStdString(VLWorkspace::getSandboxMaterials3DPath()); }

// Hidden files are listed too, so a preset saved under a name with a leading dot would break the
// comparisons.
QStringList userFiles() { return QDir(userFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

// The "Custom/" prefix leads to the user folder. That folder is made first because the fixture
// removes it before each window opens.
void writeUserPreset(const QString& name, const std::string& displayName) {
  QDir().mkpath(userFolder());
  VL3MaterialUnit3D unit;
  unit.setDisplayName(displayName);
  ASSERT_TRUE(VL3MaterialUnit3D::saveToFile("Custom/" + name.toStdString(), &unit));
}

// Reads the file and not the layer's material, so a change that never reached the disk is noticed.
std::string displayNameInFile(const QString& name) {
  const vl::Value preset = vl::PropertyList::readFile(QDir(userFolder()).filePath(name).toStdString());
  return preset[key_materialUnit3D][key_materialDisplayName].stringValue();
}

// The place of the desktop trash on Linux: "Trash/files" below the user's data folder.
QString trashFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath("Trash/files");
}

// Answers the next message box that opens with the button of the role.
void answerNextMessageBox(QMessageBox::ButtonRole role, QString* text = nullptr) {
  // Must be called before the click that asks. The zero timer then fires while the box is open,
  // even if the box runs an event loop of its own until it is answered. The text pointer is used
  // at that later time, so its string has to live until then.
  QTimer::singleShot(0, [role, text] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_TRUE(box) << "no confirmation was asked";
    EXPECT_EQ(box->objectName(), Controller::kDeleteConfirmationName);
    if (text) *text = box->text();
    for (QAbstractButton* button : box->buttons())
      if (box->buttonRole(button) == role) {
        QTest::mouseClick(button, Qt::LeftButton);
        return;
      }
    // Without a matching button the box is still closed, as an open modal box would keep the test
    // from going on.
    ADD_FAILURE() << "no button of the role";
    box->reject();
  });
}

// The user folder and the stored choices of earlier runs go before the window reads them.
bool forgetUserPresetsAndChoices() {
  QDir(userFolder()).removeRecursively();
  vl::UserDefaults& defaults = vl::UserDefaults::standardUserDefaults();
  for (const char* key : {VL3MaterialRules::DefaultsKeys::RecentMaterialsBrowserRepresentationMode,
                          Controller::Mask3DDefaultsKeys::RecentMasks3DCustomFolderURL,
                          Controller::Mask3DDefaultsKeys::RecentMasks3DCustomFileURLList,
                          Controller::Mask3DDefaultsKeys::RecentMasks3DSelectedIndex})
    defaults.removeObjectForKey(key);
  return true;
}

// A document window with one selected text layer that carries the bundled preset
// "Simple/Simple_02". Tests change the layer through the window's controls or directly, and call
// select() after a direct change to bring the inspector in line.
struct PresetsWindow {
  explicit PresetsWindow(std::optional<int64_t> mode = std::nullopt) : storedMode(store(mode)) {
    auto layer = vltest::textLayer("Ab", {{150, 120}, {300, 160}}, true);
    layer->styleUnit3D()->materialUnit()->setMaterialTemplate(std::string("Simple/Simple_02"));
    w.add(layer);
    w.window->mainWindow()->activateWindow();
    QApplication::setActiveWindow(w.window->mainWindow());
    select();
    // Setting up the layer is not part of a test, so the undo counts start from an empty history.
    undo().removeAllActions();
  }
  void select() {
    // Going through the empty selection makes choosing layer 0 a real change even when it was
    // selected already. The inspector then reads the layer afresh.
    w.canvas()->setSelectedLayerIndexes(VLIndexSet{});
    QApplication::processEvents();
    w.canvas()->setSelectedLayerIndexes(VLIndexSet{0});
    QApplication::processEvents();
  }
  void show(const char* section) {
    w.window->showInspectorViewWithIdentifier(QString::fromLatin1(section));
    QApplication::processEvents();
    // The panel's cross-fade picture lies over the window until the fade ends.
    for (int i = 0; i < 200 && crossFading(); ++i) QTest::qWait(10);
  }
  bool crossFading() const {
    for (QWidget* child : w.window->mainWindow()->findChildren<QWidget*>(QStringLiteral("crossFadePicture")))
      if (child->isVisible()) return true;
    return false;
  }
  Controller& inspector() const { return *w.window->materialUnitController(); }
  const VL3MaterialInspectorUI& m() const { return inspector().materialUI(); }
  VL3SourceMatrix& grid() const { return *inspector().sourceMatrix(); }
  std::shared_ptr<VL3Layer> layer() const { return w.document->layers().at(0); }
  VL3MaterialUnit3D& material() const { return *layer()->styleUnit3D()->materialUnit(); }
  VL3MaskUnit& mask3D() const { return *layer()->styleUnit3D()->maskUnit(); }
  vl::UndoManager& undo() const { return w.document->undoManager(); }
  // Looks the cell up by preset path because indexes shift when presets are added, renamed or
  // deleted. Ask again after such a change and do not keep an index.
  std::optional<size_t> cellWithPath(const std::string& path) const {
    for (size_t i = 0; i < grid().numberOfCells(); ++i)
      if (grid().cellAtIndex(i)->path() == path) return i;
    return std::nullopt;
  }
  // Scrolls first and lets the events run, since the frame of a cell outside the visible part is
  // no place to click.
  void doubleClickCell(size_t index) {
    grid().scrollCellToVisible(index);
    QApplication::processEvents();
    // The double click goes to the native window in its coordinates, so Qt finds the widget under
    // the point as it does for a real mouse. A widget lying over the grid would take it.
    QWidget* top = grid().window();
    QTest::mouseDClick(top->windowHandle(), Qt::LeftButton, {},
                       grid().mapTo(top, grid().cellFrameAtIndex(index).center().toPoint()));
    QApplication::processEvents();
  }
  // The edit is one undo step named `name`; `applied` holds after it and after redo, not after undo.
  void step(const std::function<void()>& edit, const std::function<bool()>& applied, const std::string& name) {
    // Counted before the edit, so that exactly one more step can be asked for; an edit that
    // registers two steps fails here.
    const size_t steps = undo().undoCount();
    edit();
    QApplication::processEvents();
    EXPECT_TRUE(applied()) << name;
    EXPECT_EQ(undo().undoCount(), steps + 1) << name;
    EXPECT_EQ(undo().undoActionName(), name);
    // Undo has to make the condition false again, which also shows that it did not hold before the
    // edit. After the redo the edit is in force, so a caller may go on from the changed state or
    // undo once more.
    undo().undo();
    QApplication::processEvents();
    EXPECT_FALSE(applied()) << name << ": undone";
    undo().redo();
    QApplication::processEvents();
    EXPECT_TRUE(applied()) << name << ": redone";
  }

  // Static because it runs in the constructor's initialiser list, before the window exists. It
  // clears the earlier state first and then stores the wanted mode; without a mode the key stays
  // absent, which is a case of its own in the mode test.
  static std::optional<int64_t> store(std::optional<int64_t> mode) {
    forgetUserPresetsAndChoices();
    if (mode)
      vl::UserDefaults::standardUserDefaults().setInteger(*mode, VL3MaterialRules::DefaultsKeys::RecentMaterialsBrowserRepresentationMode);
    return mode;
  }

  // Has to stay above the window: members are initialised in the order of declaration, so the
  // defaults and the user folder are prepared before the window is built and reads them. Swapping
  // the two lines would let the choices of an earlier run in.
  std::optional<int64_t> storedMode;
  vltest::DocumentWindow w{{600, 400}};
};

TEST(MaterialTemplates, AddingAPresetTakesTheNextFreeNumberAndAppliesIt) {
  PresetsWindow f;
  f.show(VLInspectorSections::Materials);
  // The files are written while the window is already open, so the free number has to come from
  // the folder as it is at the click. With "Simple_02" and "Simple_02 1" taken, the next name is
  // "Simple_02 2".
  writeUserPreset("Simple_02", "Simple 2");
  writeUserPreset("Simple_02 1", "Simple 2 again");
  ASSERT_EQ(f.material().materialTemplate(), "Simple/Simple_02");
  // Kept before the click, since the layer takes over the new preset with it.
  const std::string before = f.material().displayName();

  f.step([&] { QTest::mouseClick(f.m().addTemplateButton, Qt::LeftButton); },
         [&] { return f.material().materialTemplate() == "Custom/Simple_02 2"; }, "Change Material Preset");
  // The step above was also undone and redone. Three files, and no "Simple_02 3", show that redo
  // applies the preset again without saving another one.
  EXPECT_EQ(userFiles(), (QStringList{"Simple_02", "Simple_02 1", "Simple_02 2"}));
  // The new file is the layer's material, named as it was shown.
  EXPECT_EQ(displayNameInFile("Simple_02 2"), before);
  EXPECT_EQ(f.m().materialCategoryPopupButton->selectedItem()->data().toString(), "Custom");
  const std::optional<size_t> cell = f.cellWithPath("Custom/Simple_02 2");
  ASSERT_TRUE(cell);
  EXPECT_EQ(f.grid().selectedIndex(), cell);
  // The grid now shows the Custom category, whose titles can be edited.
  EXPECT_TRUE(f.grid().editableTitles());
  // Undo gives the layer its old preset back; the file stays.
  f.undo().undo();
  QApplication::processEvents();
  EXPECT_EQ(f.material().materialTemplate(), "Simple/Simple_02");
  EXPECT_TRUE(userFiles().contains("Simple_02 2"));
}

TEST(MaterialTemplates, AnAddedPresetFromAnUnsafeTemplateNameStaysInTheUserFolder) {
  struct Case {
    const char* templatePath;  // as a document may store it
    const char* displayName;
    const char* file;
  };
  // The file name comes from the last part of the template path: ".evil" becomes "evil". Where
  // that part is "..", which gives no name, the display name is used, so "Shiny/Metal" becomes
  // "Shiny-Metal". When both give nothing, the name is "Material".
  const Case cases[] = {{"Simple/..", "Shiny/Metal", "Shiny-Metal"},
                        {"../../../tmp/.evil", "x", "evil"},
                        {"Custom/..", "..", "Material"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.templatePath);
    PresetsWindow f;
    // These paths name no preset that could be loaded, so just the reference is set, as a document
    // would bring it. Selecting the layer again lets the inspector see it before the button's
    // method is called.
    f.material().setMaterialTemplateWithoutLoading(std::string(c.templatePath));
    f.material().setDisplayName(c.displayName);
    f.select();
    f.inspector().addMaterialButton();
    QApplication::processEvents();
    EXPECT_EQ(userFiles(), QStringList{c.file});
    EXPECT_EQ(f.material().materialTemplate(), std::string("Custom/") + c.file);
    // Looks in the folder above the user folder, where a name that kept its slashes or dots could
    // have put the file.
    EXPECT_TRUE(QDir(QFileInfo(userFolder()).path()).entryList(QStringList{"*evil*", "Shiny*"}).isEmpty());
  }
}

// One window serves all the cases in turn, so each one starts from the preset the case before it
// left. Their order matters: Escape is tried on "Amber", which the first case made, and the file
// list is what has built up by then.
TEST(MaterialTemplates, RenamingInTheGridRenamesTheFileSafely) {
  PresetsWindow f;
  f.show(VLInspectorSections::Materials);
  QTest::mouseClick(f.m().addTemplateButton, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_EQ(f.material().materialTemplate(), "Custom/Simple_02");

  struct Case {
    const char* what;
    QString typed;
    std::function<void(QWidget*)> end;
    QStringList files;     // the user folder afterwards
    const char* templatePath;  // the layer's preset afterwards
  };
  const auto pressReturn = [](QWidget* editor) { QTest::keyClick(editor, Qt::Key_Return); };
  // The path row goes the way of a typed title: "../../Gold/x" becomes "..-..-Gold-x", then
  // ".-.-Gold-x", then "-.-Gold-x" without its leading dot. Typing "Amber" over "Amber" must not
  // end as "Amber 1".
  const Case cases[] = {
      {"Return renames", "Amber", pressReturn, {"Amber"}, "Custom/Amber"},
      {"Escape cancels", "Copper", [](QWidget* editor) { QTest::keyClick(editor, Qt::Key_Escape); }, {"Amber"},
       "Custom/Amber"},
      {"the same name changes nothing", "Amber", pressReturn, {"Amber"}, "Custom/Amber"},
      {"a path stays inside the folder", "../../Gold/x", pressReturn, {"-.-Gold-x"}, "Custom/-.-Gold-x"},
      {"a hidden name is made visible", ".Shine", pressReturn, {"Shine"}, "Custom/Shine"},
      {"Tab renames", "Shine 2", [](QWidget* editor) { QTest::keyClick(editor, Qt::Key_Tab); }, {"Shine 2"},
       "Custom/Shine 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Found through the layer's current preset, because the last rename changed the path of the
    // cell.
    const std::optional<size_t> cell = f.cellWithPath(*f.material().materialTemplate());
    ASSERT_TRUE(cell);
    f.doubleClickCell(*cell);
    VLRenameTextView* editor = f.grid().editTitleTextView();
    ASSERT_TRUE(editor->isVisible());
    ASSERT_TRUE(editor->hasFocus());
    // Selects the old title so that the typed text replaces it and is not added to it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, c.typed);
    // The rename itself is no undo step (the double click's first click applied the preset).
    const size_t steps = f.undo().undoCount();
    c.end(editor);
    QApplication::processEvents();
    // The layer's preset path follows the renamed file, but without a step of its own. Undo could
    // take back the path and not the name on disk.
    EXPECT_EQ(f.undo().undoCount(), steps);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(userFiles(), c.files);
    EXPECT_EQ(f.material().materialTemplate(), c.templatePath);
    ASSERT_TRUE(f.cellWithPath(c.templatePath));
    EXPECT_EQ(f.grid().selectedIndex(), f.cellWithPath(c.templatePath));
  }
  // The new title has to arrive in two places, in the file and in the material the layer holds.
  EXPECT_EQ(displayNameInFile("Shine 2"), "Shine 2");
  EXPECT_EQ(f.material().displayName(), "Shine 2");
  // Nothing left the user folder.
  EXPECT_TRUE(QDir(QFileInfo(userFolder()).path()).entryList(QStringList{"Gold*", "x"}).isEmpty());
}

TEST(MaterialTemplates, DeletingAUserPresetAsksAndMovesItToTheTrash) {
  PresetsWindow f;
  f.show(VLInspectorSections::Materials);
  QTest::mouseClick(f.m().addTemplateButton, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_EQ(userFiles(), QStringList{"Simple_02"});
  EXPECT_TRUE(f.m().deleteTemplateButton->isVisible());

  // Cancelled: the file stays.
  QString question;
  // The answer is set up before the click. The question is copied out of the box for the check
  // below, because the box is gone by then.
  answerNextMessageBox(QMessageBox::RejectRole, &question);
  QTest::mouseClick(f.m().deleteTemplateButton, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(question.contains("Trash"));
  EXPECT_EQ(userFiles(), QStringList{"Simple_02"});

  // Confirmed: the file is in the desktop trash, the grid no longer lists it, the layer keeps its material.
  QDir(trashFolder()).removeRecursively();
  // The trash was emptied just before, since a "Simple_02" left there by an earlier run would
  // satisfy the check below without any move.
  answerNextMessageBox(QMessageBox::DestructiveRole);
  QTest::mouseClick(f.m().deleteTemplateButton, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(userFiles().isEmpty());
  EXPECT_TRUE(QFile::exists(QDir(trashFolder()).filePath("Simple_02")));
  EXPECT_FALSE(f.cellWithPath("Custom/Simple_02"));
  // The layer goes on naming a preset whose file is gone; deleting takes away the file and not the
  // material in use.
  EXPECT_EQ(f.material().materialTemplate(), "Custom/Simple_02");

  // A bundle preset is never deleted: no question, nothing moves.
  f.material().setMaterialTemplate(std::string("Simple/Simple_01"));
  // Calls the method itself and not the button, so the refusal has to lie in the method and cannot
  // rest on a hidden or disabled button.
  f.inspector().deleteMaterialButton();
  EXPECT_FALSE(QApplication::activeModalWidget());
  EXPECT_TRUE(QFile::exists(QString::fromStdString(*VL3MaterialUnit3D::presetFilePath("Simple/Simple_01"))));
}

TEST(MaterialTemplates, TheModeButtonSwitchesOneAndTwoColumns) {
  struct Case {
    std::optional<int64_t> stored;
    int64_t next;
    unsigned long columns;
    QSizeF cell;
  };
  // With nothing stored the grid starts like mode 0 with two columns; one press stores 1 and gives
  // one column of 180 by 200 cells. From 1 it goes back to 0 and two columns of 90 by 110. The
  // unknown 5 is stored unchanged and keeps one column.
  const Case cases[] = {{std::nullopt, 1, 1, {180, 200}}, {0, 1, 1, {180, 200}}, {1, 0, 2, {90, 110}}, {5, 5, 1, {180, 200}}};
  for (const Case& c : cases) {
    // The -1 stands for "nothing stored" in the failure message and is not a mode.
    SCOPED_TRACE(c.stored.value_or(-1));
    PresetsWindow f(c.stored);
    const char* key = VL3MaterialRules::DefaultsKeys::RecentMaterialsBrowserRepresentationMode;
    // Set up from the stored mode: two columns for none or 0, one otherwise.
    EXPECT_EQ(f.grid().columnsCount(), c.stored.value_or(0) == 0 ? 2u : 1u);
    f.show(VLInspectorSections::Materials);
    QTest::mouseClick(f.m().toggleImageBrowserRepresentationModeButton, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(vl::UserDefaults::standardUserDefaults().integerForKey(key), c.next);
    EXPECT_EQ(f.grid().columnsCount(), c.columns);
    EXPECT_EQ(f.grid().cellSize(), c.cell);
    // The layer's preset is still the one selected.
    ASSERT_TRUE(f.grid().selectedCell());
    EXPECT_EQ(f.grid().selectedCell()->path(), "Simple/Simple_02");
  }
}

TEST(MaterialTemplates, ThePresetPopOverAtTheSectionsPresetButton) {
  PresetsWindow f;
  f.show(VLInspectorSections::Materials);
  QEFPopUpImageView* button = nullptr;
  // The window has several such buttons. The one wanted carries the section's identifier as its
  // represented object.
  for (QEFPopUpImageView* candidate : f.w.window->mainWindow()->findChildren<QEFPopUpImageView*>())
    if (candidate->property("representedObject").toString() == VLInspectorSections::Materials) button = candidate;
  ASSERT_TRUE(button);
  QTest::mouseClick(button, Qt::LeftButton);
  QApplication::processEvents();
  QEFBorderlessWindow* popover = f.inspector().materialsPopover();
  ASSERT_TRUE(popover);
  ASSERT_TRUE(popover->isVisible());
  // Nine tenths of the window's height, but at least 200: a frame 500 high gives 450, one 200 high
  // gives 200 and not 180.
  EXPECT_EQ(popover->height(), std::max(200, int(0.9 * f.w.window->mainWindow()->frameGeometry().height())));
  EXPECT_EQ(popover->arrowEdge(), Qt::LeftEdge);
  VL3SourceMatrix* presets = f.inspector().popoverMatrix();
  // Both grids must list the same number of presets before their indexes can be compared below.
  ASSERT_EQ(presets->countTrueCell(), f.grid().countTrueCell());
  EXPECT_EQ(presets->selectedIndex(), f.grid().selectedIndex());
  EXPECT_EQ(presets->cellAtIndex(0)->path(), f.grid().cellAtIndex(0)->path());

  // The comparison reports whether the stored picture could be read, how many pixels differ and
  // the worst difference.
  const vltest::GoldenComparison look =
      vltest::compareWithGolden(popover->grab().toImage(), "inspectors/material-presets-popover.png",
                                "VELLORA_WRITE_MATERIAL_POPOVER");
  EXPECT_TRUE(look.loaded);
  if (look.loaded) {
    // Allows half a percent of the pixels to differ: a pop-over of 300 by 400 has 120000 pixels,
    // so up to 600 may.
    EXPECT_LE(look.differing, popover->width() * popover->height() / 200) << "worst " << look.worst;
  }

  // A click on a preset of the pop-over applies it as one step.
  size_t other = 0;
  while (presets->cellAtIndex(other)->path() == "Simple/Simple_02") ++other;
  // The loop above stops at the first preset the layer does not have yet, because choosing the
  // current one would be no change to undo. The path is copied, as the condition is asked again
  // after undo and redo, when the cells may be others.
  const std::string chosen = *presets->cellAtIndex(other)->path();
  f.step([&] { QTest::mouseClick(presets, Qt::LeftButton, {}, presets->cellFrameAtIndex(other).center().toPoint()); },
         [&] { return f.material().materialTemplate() == chosen; }, "Change Material Preset");
  // The step ended with a redo, so the pop-over's selection has to follow the layer through undo
  // and redo, not just the click.
  EXPECT_EQ(presets->selectedIndex(), other);
  // The button closes it again, and Escape closes it too.
  QTest::mouseClick(button, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_FALSE(popover->isVisible());
  QTest::mouseClick(button, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_TRUE(popover->isVisible());
  // The key goes to the grid inside the pop-over, and from there it has to close the whole
  // pop-over.
  QTest::keyClick(presets, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_FALSE(popover->isVisible());
}

TEST(MaterialTemplates, EditOnASavedCustomMaterialOpensTheAdvancedViewAfterTheSelectionChanged) {
  PresetsWindow f;
  f.show(VLInspectorSections::Materials);
  QTest::mouseClick(f.m().addTemplateButton, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_EQ(f.material().materialTemplate(), "Custom/Simple_02");
  // Later: the layer is selected again and the saved preset clicked in the Custom category.
  f.select();
  f.show(VLInspectorSections::Materials);
  const std::optional<size_t> saved = f.cellWithPath("Custom/Simple_02");
  ASSERT_TRUE(f.m().editButton->isVisible()) << "the Custom category shows";
  if (saved) {
    f.grid().scrollCellToVisible(*saved);
    QApplication::processEvents();
    QTest::mouseClick(&f.grid(), Qt::LeftButton, {}, f.grid().cellFrameAtIndex(*saved).center().toPoint());
    QApplication::processEvents();
  }
  // Visible and enabled are asked for separately: the button shows with the Custom category, but a
  // click on it does nothing while it is disabled.
  ASSERT_TRUE(f.m().editButton->isEnabled());
  QTest::mouseClick(f.m().editButton, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(f.w.window->ui().advancedMaterialSettingsView->isVisible()) << "Edit did nothing";
  f.w.window->advancedMaterialSaveButton(0);
  QApplication::processEvents();
}

TEST(MaterialTemplates, TheAdvancedViewsSaveWritesTheEditedMaterialOverItsUserPreset) {
  PresetsWindow f;
  f.show(VLInspectorSections::Materials);
  QTest::mouseClick(f.m().addTemplateButton, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_EQ(f.material().materialTemplate(), "Custom/Simple_02");
  // Reads the file anew at each call, so the same question can be asked before and after saving.
  const auto storedTransparency = [] {
    const vl::Value preset = vl::PropertyList::readFile(QDir(userFolder()).filePath("Simple_02").toStdString());
    return preset[key_materialUnit3D][key_materialGlassTransparency].doubleValue();
  };
  // Edit: the light node goes back to 0 as an undo step, and the advanced view comes in.
  f.material().lightingUnit()->setNodeAngle(1.25f);
  // The angle was set directly on the material, and the count is taken after that, so the one
  // added step is the reset made by Edit. Without an angle other than 0 there would be nothing to
  // put back.
  const size_t steps = f.undo().undoCount();
  QTest::mouseClick(f.m().editButton, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(f.material().lightingUnit()->nodeAngle(), 0);
  EXPECT_EQ(f.undo().undoCount(), steps + 1);
  EXPECT_TRUE(f.w.window->ui().advancedMaterialSettingsView->isVisible());
  // The reset is undone and redone before the value is edited, so the save below starts from an
  // angle of 0.
  f.undo().undo();
  EXPECT_FLOAT_EQ(f.material().lightingUnit()->nodeAngle(), 1.25f);
  f.undo().redo();
  EXPECT_EQ(f.material().lightingUnit()->nodeAngle(), 0);
  // Goes through the inspector by key path, so the edit reaches the layer's material.
  f.inspector().setSelectionValue(vl::Value(0.25), "styleUnit3D.materialUnit.glassTransparency");
  ASSERT_FLOAT_EQ(f.material().glassTransparency(), 0.25f);
  // The edit so far lives in the layer only. The file must still differ, or the check after saving
  // would prove nothing.
  EXPECT_NE(storedTransparency(), 0.25);
  // The advanced view's Save button (tag 1) comes back through the inspector.
  f.w.window->advancedMaterialSaveButton(1);
  QApplication::processEvents();
  // The advanced view hands Save back to the inspector, which writes over the same file; the user
  // folder must not gain a second preset.
  EXPECT_NEAR(storedTransparency(), 0.25, 1e-6);
  EXPECT_EQ(userFiles(), QStringList{"Simple_02"});

  // A bundle preset is never written over.
  const QString bundleFile = QString::fromStdString(*VL3MaterialUnit3D::presetFilePath("Simple/Simple_01"));
  QFile original(bundleFile);
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  const QByteArray bytes = original.readAll();
  original.close();
  // The controls are updated after the change so that the selected category moves on to "Simple".
  // Saving is then refused with false, and the file is compared byte for byte with the copy read
  // before.
  f.inspector().setMaterialTemplate(std::string("Simple/Simple_01"));
  f.inspector().updateControls();
  ASSERT_EQ(f.inspector().selectedCategory(), "Simple");
  EXPECT_FALSE(f.inspector().saveMaterialTemplate());
  // Opened a second time, because the first reading closed the file and another has to start at
  // its beginning.
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  EXPECT_EQ(original.readAll(), bytes);
}

// A file that cannot be opened gives an empty array. Two failed readings would compare as equal,
// so check that the first one is not empty before comparing.
QByteArray fileBytes(const std::string& path) {
  QFile file(QString::fromStdString(path));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(MaterialTemplates, CustomShowsTheBundledPresetsBesideTheUsersAndKeepsThemAsShipped) {
  PresetsWindow f;
  f.show(VLInspectorSections::Materials);
  // Written behind the window's back, so the presets have to be loaded again before the category
  // is chosen.
  writeUserPreset("Mine", "Mine");
  f.inspector().loadMaterials();
  f.inspector().selectMaterialCategory(std::string("Custom"));
  // A fresh install has four presets with previews of their own, then the user's.
  const QImage shared(QString::fromStdString(VLWorkspace::materialsFolder3D() + "/preview.png"));
  // The picture must not equal the common preview.png of the materials folder, which would mean
  // that the preset shows no preview of its own.
  for (const char* path : {"Custom/Comic_Violet", "Custom/Gilded_Marble", "Custom/Pearl", "Custom/Smoked_Glass"}) {
    const std::optional<size_t> cell = f.cellWithPath(path);
    ASSERT_TRUE(cell) << path;
    EXPECT_FALSE(f.grid().cellAtIndex(*cell)->cellImage().isNull()) << path;
    EXPECT_NE(f.grid().cellAtIndex(*cell)->cellImage(), shared) << path;
    EXPECT_TRUE(VL3MaterialUnit3D::isBundledCustomPreset(path)) << path;
  }
  ASSERT_TRUE(f.cellWithPath("Custom/Mine"));
  // The user's presets come after the bundled ones in the grid, although "Mine" sorts before
  // "Pearl".
  EXPECT_GT(*f.cellWithPath("Custom/Mine"), *f.cellWithPath("Custom/Smoked_Glass"));
  EXPECT_FALSE(VL3MaterialUnit3D::isBundledCustomPreset("Custom/Mine"));

  // Bundled and user presets share the "Custom/" prefix, so the path alone does not tell where the
  // file lies. Here it resolves to the bundled folder. Code that writes, renames or deletes has to
  // ask isBundledCustomPreset first.
  const std::string shipped = *VL3MaterialUnit3D::presetFilePath("Custom/Pearl");
  EXPECT_EQ(shipped, VL3MaterialUnit3D::bundledCustomMaterialsFolder() + "/Pearl");
  const QByteArray bytes = fileBytes(shipped);
  // Guards the comparisons below, which an unreadable file would otherwise pass.
  ASSERT_FALSE(bytes.isEmpty());
  const size_t pearl = *f.cellWithPath("Custom/Pearl");
  f.grid().scrollCellToVisible(pearl);
  QTest::mouseClick(&f.grid(), Qt::LeftButton, {}, f.grid().cellFrameAtIndex(pearl).center().toPoint());
  QApplication::processEvents();
  ASSERT_EQ(f.material().materialTemplate(), "Custom/Pearl");
  EXPECT_EQ(f.material().displayName(), "Pearl");

  // Not deleted, not renamed, not written over.
  EXPECT_FALSE(f.m().deleteTemplateButton->isEnabled());
  // The button is disabled, so the method is called directly to show that it refuses by itself.
  // Renaming and saving are tried the same way, and neither may leave a file in the user folder.
  f.inspector().deleteMaterialButton();
  EXPECT_FALSE(QApplication::activeModalWidget());
  f.inspector().setTitleForTemplateAtPath("Renamed", "Custom/Pearl");
  EXPECT_FALSE(VL3MaterialUnit3D::saveToFile("Custom/Pearl", &f.material()));
  EXPECT_EQ(userFiles(), QStringList{"Mine"});
  EXPECT_EQ(fileBytes(shipped), bytes);

  // Saving its edits makes a user preset of the next free name; the shipped one stays.
  f.inspector().setSelectionValue(vl::Value(0.25), "styleUnit3D.materialUnit.glassTransparency");
  // The user folder has no "Pearl", but the name counts as taken by the shipped preset. The copy
  // therefore becomes "Pearl 1", and the layer changes over to it.
  f.w.window->advancedMaterialSaveButton(1);
  QApplication::processEvents();
  EXPECT_EQ(userFiles(), (QStringList{"Mine", "Pearl 1"}));
  EXPECT_EQ(f.material().materialTemplate(), "Custom/Pearl 1");
  EXPECT_NEAR(vl::PropertyList::readFile(QDir(userFolder()).filePath("Pearl 1").toStdString())[key_materialUnit3D]
                                        [key_materialGlassTransparency].doubleValue(),
              0.25, 1e-6);
  // The layer now uses a file of the user's own, so deleting is allowed again.
  EXPECT_TRUE(f.m().deleteTemplateButton->isEnabled());
  // Adding from a shipped preset never takes its name either.
  f.inspector().setMaterialTemplate(std::string("Custom/Gilded_Marble"));
  // As with saving, the shipped name counts as taken: the new preset is "Gilded_Marble 1" even
  // though the user folder holds no "Gilded_Marble".
  QTest::mouseClick(f.m().addTemplateButton, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(f.material().materialTemplate(), "Custom/Gilded_Marble 1");
  EXPECT_TRUE(userFiles().contains("Gilded_Marble 1"));
  EXPECT_EQ(fileBytes(shipped), bytes);
}

// The advanced view a person reaches with Edit has its own way back: Save
// writes the edited material over its preset and Done leaves it as stored;
// both bring the inspector's sections back with the settings in theirs.
TEST(MaterialTemplates, TheAdvancedViewsDoneAndSaveButtonsLeadBackToTheSections) {
  PresetsWindow f;
  // A widget counts as visible only while its parents are shown too, and the search for the
  // buttons below depends on that.
  f.w.window->mainWindow()->show();
  f.show(VLInspectorSections::Materials);
  QTest::mouseClick(f.m().addTemplateButton, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_EQ(f.material().materialTemplate(), "Custom/Simple_02");
  const auto stored = [] {
    const vl::Value preset = vl::PropertyList::readFile(QDir(userFolder()).filePath("Simple_02").toStdString());
    return preset[key_materialUnit3D][key_materialGlassTransparency].doubleValue();
  };
  // Finds a button by its accessible name and passes over hidden ones. A null result is therefore
  // the sign that the advanced view has gone.
  const auto shownButton = [&](const char* name) -> QAbstractButton* {
    for (QAbstractButton* button : f.w.window->mainWindow()->findChildren<QAbstractButton*>())
      if (button->isVisible() && button->accessibleName() == QLatin1String(name)) return button;
    return nullptr;
  };
  QWidget* settings = f.w.window->ui().advancedMaterialSettingsView;
  struct Case {
    const char* button;
    double transparency;
    double expectedStored;
  };
  // Read once, before either button is used, as the value Done has to leave in the file.
  const double before = stored();
  // Done has to come first: it expects the file as it was before the loop, and the case for Save
  // changes that to 0.5. Each case edits the layer to a value the file does not hold, so leaving
  // without saving and saving can be told apart.
  for (const Case& c : {Case{"Done Editing Material", 0.25, before}, Case{"Save Material", 0.5, 0.5}}) {
    SCOPED_TRACE(c.button);
    QTest::mouseClick(f.m().editButton, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(settings->isVisible());
    f.inspector().setSelectionValue(vl::Value(c.transparency), "styleUnit3D.materialUnit.glassTransparency");
    QAbstractButton* button = shownButton(c.button);
    ASSERT_NE(button, nullptr) << "the advanced view offers no way back";
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(shownButton(c.button), nullptr) << "the advanced view stays";
    EXPECT_TRUE(f.w.window->ui().rightPanel2DView->isVisible()) << "the sections are not back";
    EXPECT_NEAR(stored(), c.expectedStored, 1e-6);
    // The settings view is borrowed by the advanced view, so after the way back the section is
    // opened again to see that it has its settings inside.
    f.show(VLInspectorSections::Materials);
    EXPECT_TRUE(settings->isVisible()) << "the Material section lost its settings";
  }
}

// ---- 3D mask ---------------------------------------------------------------------------------

TEST(Mask3DChooser, CategoriesAreTheTextureFoldersButTheIgnoredOnes) {
  // Of the eight folders, "fx", "Normals", "ReflectionMaps", "3DEnvironment" and "3DPanoramas" are
  // ignored. "Masks", "Stone" and "Wood" remain.
  QTemporaryDir textures;
  for (const char* folder : {"Masks", "Wood", "fx", "Normals", "ReflectionMaps", "3DEnvironment", "3DPanoramas", "Stone"})
    QDir(textures.path()).mkdir(folder);
  // A remembered folder or file list would add items of its own to the menu and change the list
  // compared below.
  vl::UserDefaults::standardUserDefaults().removeObjectForKey(Controller::Mask3DDefaultsKeys::RecentMasks3DCustomFolderURL);
  vl::UserDefaults::standardUserDefaults().removeObjectForKey(Controller::Mask3DDefaultsKeys::RecentMasks3DCustomFileURLList);
  VLPopUpButton popUp;
  VLImageBrowserView browser;
  // The chooser works on the pop-up and the browser through pointers. Both are declared before it
  // and so outlive it.
  VLMaskBrowserChooser chooser(&popUp, &browser,
                               {Controller::Mask3DDefaultsKeys::RecentMasks3DSelectedIndex,
                                Controller::kMask3DRecentsIdentifierPrefix, Controller::mask3DIgnoredFolders(), {}});
  // The folder has to be set before the menu is filled, since the categories are read from it.
  chooser.setTexturesFolder(textures.path().toStdString());
  chooser.fillPopupMenu();
  QStringList objects;
  // An item with a tag is noted by its number and the others by their folder name, so one list
  // shows both kinds in menu order.
  for (QAction* item : popUp.itemArray())
    if (!item->isSeparator()) objects << (vl::tagOf(item) ? QString::number(vl::tagOf(item)) : item->data().toString());
  EXPECT_EQ(objects, (QStringList{"Masks", "Stone", "Wood", "111"}));
  // The 2D mask lists the reflection maps; the 3D one does not.
  EXPECT_NE(std::find(Controller::mask3DIgnoredFolders().begin(), Controller::mask3DIgnoredFolders().end(),
                      "ReflectionMaps"),
            Controller::mask3DIgnoredFolders().end());
  EXPECT_EQ(std::find(VLMaskCategories::ignoredFolders().begin(), VLMaskCategories::ignoredFolders().end(),
                      "ReflectionMaps"),
            VLMaskCategories::ignoredFolders().end());
}

TEST(MaterialTemplates, TheMask3DBrowserChoosesTheLayersMaskWithUndo) {
  PresetsWindow f;
  f.show(VLInspectorSections::Mask3D);
  const VL3Mask3DUI& m = f.inspector().mask3DUI();
  ASSERT_TRUE(m.mask3DImageBrowser);
  EXPECT_TRUE(m.mask3DImageBrowser->isVisible());
  EXPECT_EQ(m.mask3DCategoryPopUpButton->selectedItem()->data().toString(), "Masks");
  ASSERT_EQ(f.inspector().mask3DItems().size(), 14u);
  EXPECT_TRUE(m.mask3DImageBrowser->selectionIndexes().isEmpty());
  EXPECT_FALSE(m.maskAngleSlider->isEnabled());

  std::vector<vl::Value> posted;
  // The list is declared before the observer, which writes into it by reference on each
  // notification.
  const vl::NotificationObservation choices = vl::NotificationCenter::defaultCenter().addObserver(
      MaterialCatalogDidSelectedCellNotification, f.w.window, [&](const vl::Notification& n) { posted.push_back(n.userInfo); });
  int index = -1;
  // Searches by the end of the path, because the part before the file name depends on where the
  // program is installed and the position on the folder's contents.
  for (size_t i = 0; i < m.mask3DImageBrowser->items().size(); ++i)
    if (m.mask3DImageBrowser->items()[i]->path().value_or("").ends_with("/Mask05.jpg")) index = int(i);
  ASSERT_GE(index, 0);
  f.step(
      [&] {
        // The item is scrolled into view first. The click goes to the viewport, which is the
        // widget that takes the mouse in a Qt item view and the one item frames refer to.
        m.mask3DImageBrowser->scrollTo(m.mask3DImageBrowser->model()->index(index, 0));
        QTest::mouseClick(m.mask3DImageBrowser->viewport(), Qt::LeftButton, {},
                          m.mask3DImageBrowser->itemFrameAtIndex(index).center());
      },
      [&] { return f.mask3D().isMask() && f.mask3D().dataRef() == "Masks/Mask05.jpg"; }, "Mask Image");
  // The first notification is the one from the click; the undo and redo of the step come after it.
  // Its flags tell a receiver which texture was chosen, and here just the one for the 3D mask may
  // be set.
  ASSERT_FALSE(posted.empty());
  EXPECT_EQ(posted.front()["selectedTextureName"].stringValue(), "Masks/Mask05.jpg");
  EXPECT_TRUE(posted.front()["isMask3D"].boolValue());
  EXPECT_FALSE(posted.front()["isMask"].boolValue());
  EXPECT_FALSE(posted.front()["isEnvTexture"].boolValue());
  EXPECT_FALSE(posted.front()["isNormalMap"].boolValue());
  EXPECT_TRUE(m.maskAngleSlider->isEnabled());
  // How the section looks with the choice, once the thumbnails are made.
  for (int i = 0; i < 300 && m.mask3DImageBrowser->pendingThumbnails() > 0; ++i) QTest::qWait(10);
  // Thumbnails are made in the background. The loop above gives them up to 300 times 10 ms, about
  // three seconds, so that the picture is not taken with empty cells.
  QApplication::processEvents();
  const QImage section = f.w.window->ui().mask3DView->grab().toImage();
  const vltest::GoldenComparison look = vltest::compareWithGolden(section, "inspectors/mask3d.png", "VELLORA_WRITE_MASK3D");
  EXPECT_TRUE(look.loaded);
  if (look.loaded) {
    // Either limit is enough: few pixels differ by any amount, or many differ by little. For a
    // section of 200 by 300, that is up to 600 pixels, or a worst difference of at most 24.
    EXPECT_TRUE(look.differing <= section.width() * section.height() / 100 || look.worst <= 24)
        << look.differing << " differing, worst " << look.worst;
  }
  // The 2D mask is untouched.
  EXPECT_FALSE(f.layer()->styleUnit2D()->maskUnit()->isMask());

  // Brought in line with a layer, the browser posts nothing; with the mask off nothing is selected.
  posted.clear();
  // The layer is changed directly and then selected again, so the browser has to follow. Selecting
  // an item from code must not look like a choice by the user, or merely selecting a layer would
  // change it.
  f.mask3D().setStoredDataRef("Masks/Mask14.jpg");
  f.select();
  ASSERT_EQ(m.mask3DImageBrowser->selectionIndexes().size(), 1);
  EXPECT_TRUE(m.mask3DImageBrowser->items()[size_t(m.mask3DImageBrowser->selectionIndexes().front())]
                  ->path()
                  .value_or("")
                  .ends_with("/Mask14.jpg"));
  // Just the switch is turned here and no other mask is chosen, which has to be enough to empty
  // the selection.
  f.mask3D().setIsMask(false);
  f.select();
  EXPECT_TRUE(m.mask3DImageBrowser->selectionIndexes().isEmpty());
  // Covers both selections above, the one that moved to another mask and the one that cleared the
  // browser.
  EXPECT_TRUE(posted.empty());
}

TEST(MaterialTemplates, TheMask3DCustomPanelRemembersFolderOrFiles) {
  PresetsWindow f;
  f.show(VLInspectorSections::Mask3D);
  VLMaskBrowserChooser& chooser = *f.inspector().mask3DChooser();
  VLPopUpButton* popUp = f.inspector().mask3DUI().mask3DCategoryPopUpButton;
  // Looks an item up at each use and does not keep it, since items come and go as the menu is
  // filled again. A null result means that the item is absent, which one check below asks for.
  auto tagged = [&](int tag) -> QAction* {
    for (QAction* item : popUp->itemArray())
      if (!item->isSeparator() && vl::tagOf(item) == tag) return item;
    return nullptr;
  };
  // Selecting the item does not run the change by itself, so it is handed to the inspector, which
  // stores its index. An item other than the first lets the return after a cancel be told from a
  // fall back to the top.
  popUp->selectItemAtIndex(2);
  f.inspector().changeMask3DCategoryBySender(popUp->selectedItem());
  const int before = popUp->indexOfSelectedItem();
  EXPECT_EQ(vl::UserDefaults::standardUserDefaults().integerForKey(Controller::Mask3DDefaultsKeys::RecentMasks3DSelectedIndex),
            before);
  // Cancel: back to the item chosen before.
  tagged(VLEnvironmentInterface::kChooseCustomFolderTag)->trigger();
  // The panel does not block the test while it is open, so it can be rejected from here; the
  // events then have to run before the pop-up is looked at.
  ASSERT_TRUE(chooser.customPanel());
  chooser.customPanel()->reject();
  QApplication::processEvents();
  EXPECT_EQ(popUp->indexOfSelectedItem(), before);

  QTemporaryDir folder;
  // Real pictures, small but readable. The folder holds just these two, so both ways of choosing
  // them, as files and as a folder, must give two items.
  QImage spot(16, 16, QImage::Format_RGB32);
  spot.fill(Qt::gray);
  ASSERT_TRUE(spot.save(folder.filePath("Leaf.png")));
  ASSERT_TRUE(spot.save(folder.filePath("Stone.png")));
  vl::UserDefaults& defaults = vl::UserDefaults::standardUserDefaults();
  // Files replace a remembered folder, a folder a remembered file list.
  chooser.customPanelDidEnd(true, {folder.filePath("Leaf.png").toStdString(), folder.filePath("Stone.png").toStdString()});
  // Two files are remembered as a list and get a menu item of their own, which becomes the
  // selected one.
  EXPECT_TRUE(tagged(VLEnvironmentInterface::kCustomFilesTag));
  EXPECT_EQ(popUp->selectedItem(), tagged(VLEnvironmentInterface::kCustomFilesTag));
  EXPECT_EQ(f.inspector().mask3DItems().size(), 2u);
  EXPECT_TRUE(defaults.objectForKey(Controller::Mask3DDefaultsKeys::RecentMasks3DCustomFileURLList).isArray());
  chooser.customPanelDidEnd(true, {folder.path().toStdString()});
  EXPECT_EQ(popUp->selectedItem(), tagged(VLEnvironmentInterface::kCustomFolderTag));
  // The single path is a folder, so it takes the place of the list. The list's menu item and its
  // stored key both have to go, leaving one remembered choice.
  EXPECT_FALSE(tagged(VLEnvironmentInterface::kCustomFilesTag));
  EXPECT_TRUE(defaults.objectForKey(Controller::Mask3DDefaultsKeys::RecentMasks3DCustomFileURLList).isNull());
  EXPECT_FALSE(defaults.objectForKey(Controller::Mask3DDefaultsKeys::RecentMasks3DCustomFolderURL).isNull());
  EXPECT_EQ(f.inspector().mask3DItems().size(), 2u);
  // The 2D mask's remembered folder is another one.
  EXPECT_TRUE(defaults.objectForKey(VLMaskCategories::Keys::RecentMasksCustomFolderURL).isNull());

  // A sandbox copy of Leaf.png shows the custom folder with Leaf.png selected.
  f.mask3D().setStoredDataRef(*VLWorkspace::sandboxFile(folder.filePath("Leaf.png").toStdString()));
  // The reference set above names the copy in the sandbox and not the file in the chosen folder.
  // The mask is switched on, as the browser selects nothing for a layer without one.
  f.mask3D().setIsMask(true);
  f.select();
  EXPECT_EQ(popUp->selectedItem(), tagged(VLEnvironmentInterface::kCustomFolderTag));
  const QList<int> selection = f.inspector().mask3DUI().mask3DImageBrowser->selectionIndexes();
  ASSERT_EQ(selection.size(), 1);
  // The mask's reference leads back to the item with the same file name in the custom folder,
  // although the two paths differ.
  EXPECT_TRUE(f.inspector().mask3DItems()[size_t(selection.front())]->path().value_or("").ends_with("/Leaf.png"));
}

}  // namespace
