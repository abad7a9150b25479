// The shader picker: relative preset paths, categories, the ball grid's
// layout and folder reading, miniatures made off the main thread, picking a
// ball by mouse and keys (one undo step), following the selected layer, and
// how it looks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "Browsers/ShaderMatrixWait.h"
#include "Browsers/VLShaderCell.h"
#include "Browsers/VLShaderController.h"
#include "Browsers/VLShaderMatrix.h"
#include "Controls/VLCircularSlider.h"
#include "Controls/VLPopUpButton.h"
#include "Core3/VL3ShaderUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "Support/GoldenImage.h"
#include "VLPreferencesController.h"
#include "VLWorkspace.h"
#include "Window/DocumentWindowFixture.h"
#include "Window/ShownErrors.h"
#include "Window/StyleInspectorSession.h"
#include "Window/VLCustomShaderController.h"

namespace {

using Controller = VLShaderController;

// A preset path is stored relative to its library folder, so it does not depend on where that
// folder lies. A path outside the three folders stays as it is.
TEST(VLShaderPresetPaths, RelativeToTheirLibraryFolder) {
  const std::string shaders = "/b/Content/Shaders";
  const std::string textures = "/b/Content/Textures";
  const std::string custom = "/d/Shaders/Custom/";  // the custom folder is kept with its separator
  struct Case {
    std::string full, relative;
  };
  // A match needs the folder followed by a separator, which keeps Shaders2 and the bare folder
  // out. The prefix is then replaced: "Shaders/" or "Textures/" for the two content folders,
  // "Shaders/Custom/" for the custom one.
  for (const Case& c : std::vector<Case>{
           {"/b/Content/Shaders/Metal/Gold.xml", "Shaders/Metal/Gold.xml"},
           {"/b/Content/Textures/3DEnvironment/env_sky.jpg", "Textures/3DEnvironment/env_sky.jpg"},
           {"/d/Shaders/Custom/Mine.xml", "Shaders/Custom/Mine.xml"},
           {"/b/Content/Shaders2/Other.xml", "/b/Content/Shaders2/Other.xml"},  // a namesake folder is no match
           {"/b/Content/Shaders", "/b/Content/Shaders"},                        // the folder itself
           {"/elsewhere/Ball.xml", "/elsewhere/Ball.xml"}})
    EXPECT_EQ(Controller::relativePresetPath(c.full, shaders, textures, custom), c.relative) << c.full;
  // Without explicit folders the function uses those of the workspace and the preferences. The
  // custom folder already ends with a separator, so the file name is added to it directly.
  EXPECT_EQ(Controller::relativePresetPath(VLWorkspace::shadersPath() + "/Metal/Gold.xml"), "Shaders/Metal/Gold.xml");
  EXPECT_EQ(Controller::relativePresetPath(VLPreferencesController::folderCustomShaders() + "Mine.xml"),
            "Shaders/Custom/Mine.xml");
}

TEST(VLShaderCategories, ItemsInOrder) {
  // "Custom" is put in the middle on purpose: it has to be taken out of the folder order and
  // placed after the separator, while the other folders keep the order they were given in.
  const std::vector<Controller::CategoryItem> items = Controller::categoryItems({"Metal", "Custom", "Glossy"});
  struct Expected {
    std::string represented;
    bool separator, enabled;
  };
  const std::vector<Expected> expected = {{"Metal", false, true},          {"Glossy", false, true},
                                          {"3DEnvironment", false, true},  {"", true, true},
                                          {"Custom", false, true},         {"Custom Shaders Dialog...", false, true}};
  // The sizes must agree before the loop, which uses the length of one list to index the other.
  ASSERT_EQ(items.size(), expected.size());
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].representedObject, expected[i].represented) << i;
    EXPECT_EQ(items[i].separator, expected[i].separator) << i;
    EXPECT_EQ(items[i].enabled, expected[i].enabled) << i;
  }
  EXPECT_EQ(items[0].title, "Metal");
}

// Pins the ball grid's geometry: cells are 88 by 90 and start at the origin, with 22 points
// between columns and 1 between rows. Row 2 starts at 2 * 91 = 182, and three rows of two measure
// 88 * 2 + 22 = 198 by 90 * 3 + 2 = 272.
TEST(VLShaderMatrixLayout, CellsBallsAndTitles) {
  struct FrameCase {
    int row, column;
    QRectF frame;
  };
  for (const FrameCase& c : std::vector<FrameCase>{{0, 0, {0, 0, 88, 90}}, {0, 1, {110, 0, 88, 90}}, {2, 1, {110, 182, 88, 90}}})
    EXPECT_EQ(VLShaderMatrix::cellFrame(c.row, c.column), c.frame) << c.row << "," << c.column;
  EXPECT_EQ(VLShaderMatrix::sizeForCells(3, 2), QSizeF(198, 272));
  for (auto [count, rows] : std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {4, 2}, {5, 3}, {6, 3}})
    EXPECT_EQ(VLShaderMatrix::rowsForCount(count), rows) << count;
  // The title is 5 points in from both sides, 88 - 10 = 78 wide, and starts 72 points below the
  // cell's top: 91 + 72 = 163.
  EXPECT_EQ(VLShaderCell::rectTitleByFrame({110, 91, 88, 90}), QRectF(115, 163, 78, 15));
  // The ball is a square of 59, centred across the cell: (88 - 59) / 2 = 14.5.
  EXPECT_EQ(VLShaderCell::ballRectByFrame({0, 0, 88, 90}), QRectF(14.5, 7.5, 59, 59));
  int row = -1, column = -1;
  // Column 1 covers 110 to 198 and row 1 covers 91 to 181, so this point is inside both. The
  // misses below use x = 95 between the columns, y = 90.5 in the one-point gap, and y = 300 past
  // the end of the third row at 272.
  EXPECT_TRUE(VLShaderMatrix::cellAtPoint({120, 95}, 3, &row, &column));
  EXPECT_EQ(row, 1);
  EXPECT_EQ(column, 1);
  EXPECT_FALSE(VLShaderMatrix::cellAtPoint({95, 10}, 3, &row, &column));   // the gap across
  EXPECT_FALSE(VLShaderMatrix::cellAtPoint({10, 90.5}, 3, &row, &column)); // the gap down
  EXPECT_FALSE(VLShaderMatrix::cellAtPoint({10, 300}, 3, &row, &column));
}

// Checks how a folder becomes cells, how a cell is found by title or path, and that the filler of
// an odd count stays inert.
TEST(VLShaderMatrixReading, FolderEntriesAndTheEmptyCell) {
  QTemporaryDir folder;
  const std::string base = VLWorkspace::shadersPath() + "/Metal/Gold.xml";
  // Copies of a bundled preset under new names stand in for a user's folder. The name with a
  // leading dot must not be listed, so five of the six files get cells.
  for (const char* name : {"Ash.xml", "Birch.xml", "Cedar.xml", "Dune.xml", "Elm.xml", ".hidden.xml"})
    ASSERT_TRUE(QFile::copy(QString::fromStdString(base), folder.filePath(name)));
  VLShaderMatrix matrix;
  ASSERT_TRUE(matrix.setActiveFolderAndRead(folder.path().toStdString()));
  EXPECT_EQ(matrix.countCells(), 5);
  EXPECT_EQ(matrix.numberOfRows(), 3);
  EXPECT_EQ(matrix.listOfFiles(), (std::vector<std::string>{"Ash.xml", "Birch.xml", "Cedar.xml", "Dune.xml", "Elm.xml"}));
  EXPECT_EQ(matrix.cellAtRow(1, 1)->fullPath(), folder.filePath("Dune.xml").toStdString());
  EXPECT_EQ(matrix.cellAtRow(1, 1)->title(), "Dune.xml");
  // Five files fill three rows of two, and the sixth cell stays without a path.
  EXPECT_TRUE(matrix.cellAtRow(2, 1)->fullPath().empty());
  int row = -1, column = -1;
  // The title is given without its suffix and still finds Elm.xml, the fifth file, at row 2,
  // column 0: 2 * 2 + 0 = 4.
  EXPECT_TRUE(matrix.fromTitle("Elm", &row, &column));
  EXPECT_EQ(row * 2 + column, 4);
  EXPECT_FALSE(matrix.fromTitle("Oak", &row, &column));
  // The row was 2 from the search before, so a failed search has to write -1 itself and does not
  // just leave the outputs alone.
  EXPECT_EQ(row, -1);
  EXPECT_EQ(matrix.cellWithFullPath(folder.filePath("Birch.xml").toStdString()), matrix.cellAtRow(0, 1));
  EXPECT_EQ(matrix.cellWithFullPath("/nowhere.xml"), nullptr);
  // A folder that cannot be listed leaves the grid as it is.
  EXPECT_FALSE(matrix.setActiveFolderAndRead(folder.filePath("missing").toStdString()));
  EXPECT_FALSE(matrix.setActiveFolderAndRead(""));
  // Both refused paths, one that does not exist and an empty one, leave the five cells of the last
  // good folder in place.
  EXPECT_EQ(matrix.countCells(), 5);

  // The empty cell ignores clicks; a titled one selects and acts.
  matrix.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&matrix));
  int actions = 0;
  QObject::connect(&matrix, &VLShaderMatrix::actionTriggered, [&] { ++actions; });
  // Row 2, column 1 is the filler. Clicking it must neither emit the action nor select it.
  QTest::mouseClick(&matrix, Qt::LeftButton, {}, VLShaderMatrix::cellFrame(2, 1).center().toPoint());
  EXPECT_EQ(actions, 0);
  EXPECT_EQ(matrix.selectedCell(), nullptr);
  QTest::mouseClick(&matrix, Qt::LeftButton, {}, VLShaderMatrix::cellFrame(2, 0).center().toPoint());
  EXPECT_EQ(actions, 1);
  EXPECT_EQ(matrix.selectedCell(), matrix.cellAtRow(2, 0));
}

using vltest::waitForMiniatures;

// A document window with one selected shape layer and a shader picker for it.
struct Picker {
  // Without a window the constructor leaves early and the controller stays null, so the tests
  // check the controller before they use the rest. Otherwise the layer is added and selected
  // before the controller exists, and the first updateControls() already finds a selection.
  explicit Picker(std::shared_ptr<VL3Layer> content = nullptr) {
    if (!window.window) return;
    layer = content ? std::move(content) : vltest::shapeLayer({{40, 40}, {120, 90}});
    window.add(layer);
    window.window->selectedLayersController()->setSelectionIndexes(VLIndexSet{0});
    QApplication::processEvents();
    controller = std::make_unique<Controller>(window.window, nullptr);
    controller->resize(220, 360);
    // The controls are set up first and then filled from the selection, both before the picker is
    // shown, so its first drawing has its final state.
    controller->awakeFromNib();
    controller->updateControls();
    controller->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(controller.get()));
  }
  // Looks for the item by the string stored with it, not by its visible title, and triggers it as
  // a choice from the menu would. An unknown category is reported as a failure, but the test goes
  // on.
  void choose(const std::string& represented) {
    for (QAction* item : controller->categoryPopUp()->itemArray())
      if (item->data().toString().toStdString() == represented) {
        item->trigger();
        QApplication::processEvents();
        return;
      }
    ADD_FAILURE() << "no category " << represented;
  }
  QPoint centreOf(int index) const {
    const QRectF frame = VLShaderMatrix::cellFrame(index / 2, index % 2);
    return controller->shaderMatrix()->mapTo(controller.get(), frame.center().toPoint());
  }
  // Clicks the ball with this list index, counted row by row with two to a row, so index 2 is row
  // 1, column 0. The cell has to be inside the matrix for the click to reach it.
  void click(int index) {
    VLShaderMatrix* matrix = controller->shaderMatrix();
    QTest::mouseClick(matrix, Qt::LeftButton, {}, VLShaderMatrix::cellFrame(index / 2, index % 2).center().toPoint());
  }
  // Goes through the layer on each call and so reads the present state of the model. It checks no
  // pointer and needs a Picker whose window was made.
  VL3ShaderUnit& unit() const { return *layer->styleUnit2D()->shaderUnit(); }

  vltest::DocumentWindow window;
  std::shared_ptr<VL3Layer> layer;
  // Declared last, so the controller is destroyed before the layer and the window it works on.
  std::unique_ptr<Controller> controller;
};

// Compares the pop-up with what is on disk, so a shader folder added to the bundle needs no change
// here.
TEST(VLShaderPicking, CategoriesOfTheBundle) {
  Picker picker;
  ASSERT_TRUE(picker.controller);
  std::vector<std::string> represented;
  for (QAction* item : picker.controller->categoryPopUp()->itemArray())
    if (!item->isSeparator()) represented.push_back(item->data().toString().toStdString());
  std::vector<std::string> folders;
  // Both sides have to be in the same order, so the folder is listed unsorted, as the file system
  // returns it. "Custom" is left out because it has its fixed place near the end.
  for (const QString& name : QDir(QString::fromStdString(VLWorkspace::shadersPath())).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted))
    if (name != "Custom") folders.push_back(name.toStdString());
  folders.insert(folders.end(), {"3DEnvironment", "Custom", "Custom Shaders Dialog..."});
  EXPECT_EQ(represented, folders);
  // The first category is shown.
  EXPECT_EQ(picker.controller->shaderMatrix()->activeFolder(), VLWorkspace::pathToShadersForCategory(folders.front()));
  EXPECT_EQ(picker.controller->shapeShaderPopUp()->numberOfItems(), 3);
  EXPECT_TRUE(picker.controller->categoryPopUp()->itemArray().back()->isEnabled());
}

// Follows one pick from the mouse click to the model and back: path, shape and fill type change
// together and are undone together.
TEST(VLShaderPicking, BallByMouseIsOneUndoStep) {
  Picker picker;
  ASSERT_TRUE(picker.controller);
  picker.choose("Metal");
  VLShaderMatrix& matrix = *picker.controller->shaderMatrix();
  ASSERT_EQ(matrix.activeFolder(), VLWorkspace::shadersPath() + "/Metal");
  ASSERT_EQ(matrix.countCells(), 3);
  // Miniatures come from the background queue: none is there right after the folder is read.
  matrix.repaint();
  EXPECT_FALSE(matrix.cellAtRow(0, 0)->hasMiniImage());
  // repaint() draws at once, and drawing a cell without a miniature is what asks for one. The cell
  // then counts as pending until its picture arrives.
  EXPECT_TRUE(matrix.cellAtRow(0, 0)->isMiniImagePending());
  ASSERT_TRUE(waitForMiniatures(matrix));
  EXPECT_TRUE(matrix.cellAtRow(0, 0)->hasMiniImage());

  EXPECT_FALSE(picker.controller->rotateSlider()->isEnabled()) << "no shading fill yet";
  // The cone is chosen while the layer has no shading fill, so the choice has to be kept by the
  // picker and written when a ball is picked.
  picker.controller->shapeShaderPopUp()->selectItemAtIndex(1);  // the cone
  const int32_t typeBefore = picker.layer->styleUnit2D()->fillType();
  // If the layer already had a shading fill, the later check of the fill type would prove nothing.
  ASSERT_NE(typeBefore, Controller::kShadingFillType);
  // This is a copy of the path, so it keeps the old value while the unit is edited.
  const auto pathBefore = picker.unit().pathToShaderFile();
  int row = -1, column = -1;
  // The cell is looked up by title, so the test does not depend on the order of the files in the
  // folder.
  ASSERT_TRUE(matrix.fromTitle("Gold", &row, &column));
  picker.click(row * 2 + column);
  // The click supplies a full path, but the unit stores the form relative to the library folder.
  EXPECT_EQ(picker.unit().pathToShaderFile(), std::string("Shaders/Metal/Gold.xml"));
  EXPECT_EQ(picker.unit().shaderShape(), 1);
  EXPECT_EQ(picker.layer->styleUnit2D()->fillType(), Controller::kShadingFillType);
  EXPECT_TRUE(picker.layer->styleUnit2D()->isFill());
  EXPECT_TRUE(picker.controller->shapeShaderPopUp()->isVisible());
  EXPECT_TRUE(picker.controller->rotateSlider()->isEnabled());

  vl::UndoManager& undo = picker.window.document->undoManager();
  EXPECT_EQ(undo.undoActionName(), "Change Shading");
  // A single undo has to restore all three values. The shape returns from 1 to 0 as well, so the
  // cone was written in the same step as the ball.
  undo.undo();
  QApplication::processEvents();
  EXPECT_EQ(picker.unit().pathToShaderFile(), pathBefore);
  EXPECT_EQ(picker.layer->styleUnit2D()->fillType(), typeBefore);
  EXPECT_EQ(picker.unit().shaderShape(), 0);
}

// Moving the selection by key applies the ball at once, without Return, unlike in the picture
// grid.
TEST(VLShaderPicking, BallByKeysAndImagePresets) {
  Picker picker;
  ASSERT_TRUE(picker.controller);
  picker.choose("Metal");
  VLShaderMatrix& matrix = *picker.controller->shaderMatrix();
  matrix.setFocus();
  QTest::keyClick(&matrix, Qt::Key_Right);  // no selection: the first ball
  EXPECT_EQ(picker.unit().pathToShaderFile(), "Shaders/Metal/" + matrix.listOfFiles()[0]);
  // Down moves by a row, from index 0 to 2. The folder has three balls, so that is the last one,
  // and Up leads back to the first.
  QTest::keyClick(&matrix, Qt::Key_Down);
  EXPECT_EQ(picker.unit().pathToShaderFile(), "Shaders/Metal/" + matrix.listOfFiles()[2]);
  QTest::keyClick(&matrix, Qt::Key_Up);
  EXPECT_EQ(picker.unit().pathToShaderFile(), "Shaders/Metal/" + matrix.listOfFiles()[0]);

  // The environment pictures are image presets: no profile for them.
  picker.choose("3DEnvironment");
  // The test needs a first picture to click and to compare with, so an empty folder has to stop it
  // here.
  ASSERT_GT(matrix.countCells(), 0);
  picker.click(0);
  // Image presets lie in the textures folder, so their stored path starts with "Textures/" and not
  // with "Shaders/".
  EXPECT_EQ(picker.unit().pathToShaderFile(), "Textures/3DEnvironment/" + matrix.listOfFiles()[0]);
  EXPECT_FALSE(picker.controller->shapeShaderPopUp()->isVisible());
}

// The dark pixels of the exported page.
int inkOf(VL3Document& document) {
  const QImage page = vltest::exportedPage(document);
  int ink = 0;
  // A pixel counts as dark when its grey value is below 128, half of the range. The count is
  // compared exactly before and after an action, so it serves as a cheap test that the page draws
  // the same.
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) ink += qGray(page.pixel(x, y)) < 128 ? 1 : 0;
  return ink;
}

// Custom balls that do not read are refused, each with one message in front
// of the window and one log line: the text keeps its fill and still draws.
TEST(VLShaderPicking, CorruptCustomBallsKeepTheLookAndSaySoOnce) {
  const QDir custom(QString::fromStdString(VLPreferencesController::folderCustomShaders()));
  ASSERT_TRUE(QDir().mkpath(custom.path()));
  // An ASSERT inside this lambda leaves the lambda, not the test. A file that cannot be opened is
  // reported, and its cell is then not found further down.
  auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile file(custom.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  };
  // This text breaks off inside the dictionary and cannot be parsed.
  write("Broken.xml", "<plist><dict><key>version</key><integer>3");
  // This one is a complete property list marked as an image preset, so it gets past the parser and
  // has to be refused because of its contents.
  write("Picture.xml",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>isImage</key><true/>"
        "<key>image</key><data>bm8gcGljdHVyZQ==</data></dict></plist>");
  Picker picker(vltest::textLayer("HH", {{40, 40}, {200, 120}}));
  ASSERT_TRUE(picker.controller);
  VL3Document& document = *picker.window.document;
  const int ink = inkOf(document);
  // Makes sure that the text draws at all. With an empty page the comparison at the end would hold
  // for the wrong reason.
  ASSERT_GT(ink, 500);
  const int32_t fillType = picker.layer->styleUnit2D()->fillType();
  const auto preset = picker.unit().pathToShaderFile();
  // Adding the layer may have left undo steps. With the list cleared, a count of zero at the end
  // shows that the refused balls registered none.
  document.undoManager().removeAllActions();

  vltest::ShownErrors errors;
  // Both files are written before this choice, because choosing the category with no presets in
  // its folder opens the editor instead.
  picker.choose("Custom");
  VLShaderMatrix& matrix = *picker.controller->shaderMatrix();
  for (const char* name : {"Broken", "Picture"}) {
    int row = -1, column = -1;
    ASSERT_TRUE(matrix.fromTitle(name, &row, &column)) << name;
    picker.click(row * 2 + column);
    QApplication::processEvents();
  }
  ASSERT_EQ(errors.shown.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    // The message belongs to the document's main window, not to the picker that was clicked.
    EXPECT_EQ(errors.shown[i].parent, picker.window.window->mainWindow());
    EXPECT_TRUE(errors.shown[i].title.contains(i == 0 ? "Broken" : "Picture")) << errors.shown[i].title.toStdString();
  }
  EXPECT_EQ(errors.logLines("cannot be used"), 2u);
  EXPECT_EQ(picker.layer->styleUnit2D()->fillType(), fillType);
  EXPECT_EQ(picker.unit().pathToShaderFile(), preset);
  // A refused ball must leave no trace: the fill type and path are the old ones, nothing can be
  // undone, and the page has exactly as many dark pixels as before.
  EXPECT_EQ(document.undoManager().undoCount(), 0u);
  EXPECT_EQ(inkOf(document), ink);
  // The custom folder is shared with the other tests of the program, so the two files are taken
  // out again.
  QFile::remove(custom.filePath("Broken.xml"));
  QFile::remove(custom.filePath("Picture.xml"));
}

// Goes the other way round: the model is changed directly and the picker has to show it after
// updateControls().
TEST(VLShaderPicking, FollowsTheSelectedLayer) {
  Picker picker;
  ASSERT_TRUE(picker.controller);
  VL3StyleUnit2D& style = *picker.layer->styleUnit2D();
  style.setFillType(Controller::kShadingFillType);
  picker.unit().setPathToShaderFile(std::string("Shaders/Glossy/Pearl.xml"));
  picker.controller->updateControls();
  // The stored path alone decides what is shown: its middle part selects the category and its last
  // part the ball, so "Shaders/Glossy/Pearl.xml" leads to Glossy and to Pearl.xml.
  EXPECT_EQ(picker.controller->selectedCategory(), "Glossy");
  ASSERT_NE(picker.controller->shaderMatrix()->selectedCell(), nullptr);
  EXPECT_EQ(picker.controller->shaderMatrix()->selectedCell()->title(), "Pearl.xml");
  EXPECT_TRUE(picker.controller->rotateSlider()->isEnabled());
  EXPECT_TRUE(picker.controller->categoryPopUp()->isEnabled());

  // The rotation slider edits the selection through its binding.
  const double rotateBefore = picker.unit().rotate();
  // The new angle is set relative to the current one, so it is a real change whatever the layer
  // started with. The binding writes it to the unit with no further call.
  picker.controller->rotateSlider()->setAngle(picker.controller->rotateSlider()->angle() + 0.5);
  EXPECT_NE(picker.unit().rotate(), rotateBefore);

  // Another fill: no ball selected, no rotation.
  style.setFillType(0);
  picker.controller->updateControls();
  // The unit's path was not cleared here. The fill type alone decides that no ball is selected.
  EXPECT_EQ(picker.controller->shaderMatrix()->selectedCell(), nullptr);
  EXPECT_FALSE(picker.controller->rotateSlider()->isEnabled());
}

TEST(VLShaderPicking, CustomCategoryWithoutPresetsAsksForTheEditor) {
  Picker picker;
  ASSERT_TRUE(picker.controller);
  // The folder must be empty for this case, so files left in it are removed first. entryList()
  // returns a finished list, so deleting while looping over it skips nothing.
  for (const QString& name : QDir(QString::fromStdString(picker.controller->customShaderFolder())).entryList(QDir::Files))
    QFile::remove(QString::fromStdString(picker.controller->customShaderFolder()) + "/" + name);
  picker.choose("Custom");
  EXPECT_EQ(picker.controller->shaderMatrix()->activeFolder(), picker.controller->customShaderFolder());
  // The editor opens on a new ball of the folder; cancelling changes no layer.
  VLCustomShaderController* editor = VLCustomShaderController::sharedCustomShaderController();
  EXPECT_TRUE(editor->isVisible());
  // The new file is on disk as soon as the editor opens, before anything is confirmed. The folder
  // path ends with a separator, so the name follows it directly.
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(picker.controller->customShaderFolder()) + "Custom 001.xml"));
  const auto before = picker.unit().pathToShaderFile();
  // The editor is a shared object that outlives this test, so closing it also keeps it from
  // staying open for the tests that follow.
  QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(picker.unit().pathToShaderFile(), before);
}

// Compares a picture of the whole picker with a stored one, after removing what could differ
// between runs: miniatures still on their way and the keyboard focus.
TEST(VLShaderPickerLook, MetalCategory) {
  Picker picker;
  ASSERT_TRUE(picker.controller);
  picker.choose("Metal");
  VLShaderMatrix& matrix = *picker.controller->shaderMatrix();
  // The miniatures are made in the background. Without this wait the picture could show cells with
  // a title and no ball.
  ASSERT_TRUE(waitForMiniatures(matrix));
  int row = -1, column = -1;
  ASSERT_TRUE(matrix.fromTitle("Gold", &row, &column));
  picker.click(row * 2 + column);
  picker.controller->shaderMatrix()->clearFocus();
  QApplication::processEvents();
  const QImage image = picker.controller->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  const vltest::GoldenComparison c =
      vltest::compareWithGolden(image, "browsers/shader-picker.png", "VELLORA_WRITE_SHADER_PICKER");
  ASSERT_TRUE(c.loaded);
  // One pixel in 2000 may differ, which leaves room for small drawing differences. For an image of
  // 220 by 360 that is 79200 / 2000 = 39 pixels.
  EXPECT_LE(c.differing, image.width() * image.height() / 2000) << "worst " << c.worst;
}

}  // namespace

namespace {

// Calls the making of a miniature directly first, then repeats the readable and the broken case
// inside a grid, where the result also decides whether a cell asks again.
TEST(VLShaderCellMiniatures, StoredRenderedAndBroken) {
  QTemporaryDir folder;
  const std::string gold = VLWorkspace::shadersPath() + "/Metal/Gold.xml";
  vl::Value preset = vl::PropertyList::readFile(gold);
  // The preset has to hold a stored miniature, or removing it would change nothing and both paths
  // below would test the same case.
  ASSERT_TRUE(preset.contains("miniature"));
  preset.mutableDictionary().erase("miniature");
  const std::optional<vl::Data> bytes = vl::PropertyList::write(preset, vl::PropertyList::Format::XML);
  ASSERT_TRUE(bytes);
  QFile bare(folder.filePath("Bare.xml"));
  ASSERT_TRUE(bare.open(QIODevice::WriteOnly));
  bare.write(reinterpret_cast<const char*>(bytes->data()), static_cast<qint64>(bytes->size()));
  // Closing writes out the buffered bytes, so the file is complete when it is read by path.
  bare.close();
  QFile broken(folder.filePath("Broken.xml"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("<plist><dict><key>x</key>");
  broken.close();

  // A preset without a stored picture is rendered: a ball in the square, clear corners.
  for (const std::string& path : {gold, folder.filePath("Bare.xml").toStdString()}) {
    // Starts as true, so the expectation below shows that the call sets it to false and does not
    // merely leave it alone.
    bool custom = true;
    const QImage mini = VLShaderCell::makeMiniImage(path, 65, &custom);
    ASSERT_FALSE(mini.isNull()) << path;
    EXPECT_FALSE(custom);
    EXPECT_EQ(mini.size(), QSize(65, 65));
    // The ball covers the middle of the 65-pixel square, so pixel (32, 32) is opaque, while (1, 1)
    // lies outside the circle and may keep only a faint trace.
    EXPECT_EQ(qAlpha(mini.pixel(32, 32)), 255) << path;
    EXPECT_LT(qAlpha(mini.pixel(1, 1)), 40) << path;
  }
  vl::LogCapture log;
  bool custom = true;
  EXPECT_TRUE(VLShaderCell::makeMiniImage(folder.filePath("Broken.xml").toStdString(), 65, &custom).isNull());

  // In a grid: the broken preset keeps its title only and is not asked for again.
  VLShaderMatrix matrix;
  ASSERT_TRUE(matrix.setActiveFolderAndRead(folder.path().toStdString()));
  matrix.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&matrix));
  // The wait has to end although one of the two presets yields no picture: a failed miniature
  // counts as settled.
  ASSERT_TRUE(waitForMiniatures(matrix));
  EXPECT_TRUE(matrix.cellAtRow(0, 0)->hasMiniImage());   // Bare
  EXPECT_FALSE(matrix.cellAtRow(0, 1)->hasMiniImage());  // Broken
  matrix.repaint();
  // A repaint asks for miniatures that are still wanted. The broken cell does not become pending
  // again, so its failure is remembered and the file is not read at each drawing.
  EXPECT_FALSE(matrix.cellAtRow(0, 1)->isMiniImagePending());
}

// While the menu is open the clicked cell counts as the active one. Once it closes, the selected
// cell takes that place again.
TEST(VLShaderMatrixEvents, RightClickMarksTheCellWhileItsMenuIsOpen) {
  QTemporaryDir folder;
  // Three files fill two rows with one place to spare, so row 1, column 1 is the empty cell used
  // at the end.
  for (const char* name : {"A.xml", "B.xml", "C.xml"})
    ASSERT_TRUE(QFile::copy(QString::fromStdString(VLWorkspace::shadersPath() + "/Metal/Gold.xml"), folder.filePath(name)));
  VLShaderMatrix matrix;
  ASSERT_TRUE(matrix.setActiveFolderAndRead(folder.path().toStdString()));
  QMenu menu;
  menu.addAction(QStringLiteral("Rename"));
  matrix.setContextMenu(&menu);
  matrix.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&matrix));
  // The selection is put on a different cell from the one to be right-clicked, so the two answers
  // of activeCell() can be told apart.
  matrix.selectCellAtIndex(0);
  VLShaderCell* markedWhileOpen = nullptr;
  VLShaderCell* activeWhileOpen = nullptr;
  // The menu runs its own event loop inside the sendEvent() call below, so the open state can be
  // seen only from a timer. Closing the menu here lets that call return, with both pointers
  // already filled in.
  QTimer::singleShot(50, &menu, [&] {
    markedWhileOpen = matrix.rightClickedCell();
    activeWhileOpen = matrix.activeCell();
    menu.close();
  });
  const QPoint at = VLShaderMatrix::cellFrame(0, 1).center().toPoint();
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, matrix.mapToGlobal(at));
  QApplication::sendEvent(&matrix, &event);
  EXPECT_EQ(markedWhileOpen, matrix.cellAtRow(0, 1));
  EXPECT_EQ(activeWhileOpen, matrix.cellAtRow(0, 1));
  EXPECT_EQ(matrix.rightClickedCell(), nullptr);
  EXPECT_EQ(matrix.activeCell(), matrix.cellAtRow(0, 0));
  // On the empty cell: no mark, no menu.
  const QPoint empty = VLShaderMatrix::cellFrame(1, 1).center().toPoint();
  // No timer is set for this second event. It works because no menu opens on the empty cell; a
  // menu here would wait for someone to close it.
  QContextMenuEvent none(QContextMenuEvent::Mouse, empty, matrix.mapToGlobal(empty));
  QApplication::sendEvent(&matrix, &none);
  EXPECT_EQ(matrix.rightClickedCell(), nullptr);
}

// Locking is seen as a change from enabled to disabled, so the enabled state is checked first.
TEST(VLShaderPicking, LockedLayerDisablesTheControls) {
  Picker picker;
  ASSERT_TRUE(picker.controller);
  picker.controller->updateControls();
  EXPECT_TRUE(picker.controller->shaderMatrix()->isEnabled());
  picker.layer->setLocked(true);
  QApplication::processEvents();
  // If locking takes the layer out of the selection, the controls would reflect having no such
  // layer selected, and the checks below would not be about the lock. The test is skipped in that
  // case.
  if (picker.window.canvas()->selectedLayer() != picker.layer) GTEST_SKIP() << "a locked layer leaves the selection";
  picker.controller->updateControls();
  EXPECT_FALSE(picker.controller->categoryPopUp()->isEnabled());
  EXPECT_FALSE(picker.controller->shaderMatrix()->isEnabled());
}

}  // namespace
