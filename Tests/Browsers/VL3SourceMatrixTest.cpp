// The 3D material preset grid: cell and grid sizes for one and two columns,
// loading with filler cells, clicks reported to the delegate, the in-place
// rename and its endings, the keyboard, and how the grid looks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include "Browsers/VL3SourceMatrix.h"
#include "Controls/VLRenameTextView.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Support/GoldenImage.h"
#include "VLNotifications.h"
#include "VLWorkspace.h"

namespace {

// The fill is needed: an image made from a size and format alone starts with undefined pixels.
QImage swatch(QColor colour) {
  QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
  image.fill(colour);
  return image;
}

// A grid in a window with a second focusable widget, observing its reports.
struct Grid {
  // The layout makes the window the owner of both widgets, so the raw pointers stay good for as
  // long as the Grid does. The callbacks capture this, so a Grid must stay where it was built and
  // not be copied or moved.
  Grid() {
    auto* layout = new QVBoxLayout(&window);
    matrix = new VL3SourceMatrix;
    other = new QLabel(QStringLiteral("elsewhere"));
    // A label takes focus neither by Tab nor by click unless told to. With this policy it can be
    // the place the focus goes when it leaves the grid.
    other->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(matrix);
    layout->addWidget(other);
    // The cell pointers are borrowed. The tests compare them with the grid's cells and never
    // follow them, so a cell that is gone can do no harm here.
    matrix->setDelegate([this](VL3SourceCell* cell) { clicked.push_back(cell); });
    renames = vl::NotificationCenter::defaultCenter().addObserver(
        VLSourceMatrixCellDidEndEditingNotification, matrix, [this](const vl::Notification& n) {
          reported.push_back(n.userInfo);
        });
  }
  // Sets the column count, hands over three arrays of equal length, then builds the cells from
  // them. For a count of 5 the last preset is "Preset 5" with the path "Custom/Preset 5". A second
  // call replaces the first load, which the rename tests use to pull the cells from under a
  // running rename.
  void load(size_t count, unsigned long columns) {
    matrix->setColumnsCount(columns);
    std::vector<QImage> images;
    std::vector<std::string> titles, paths;
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta};
    for (size_t i = 0; i < count; ++i) {
      // The colours repeat after six, so a seventh preset is red again instead of reading past the
      // array.
      images.push_back(swatch(colours[i % 6]));
      titles.push_back("Preset " + std::to_string(i + 1));
      paths.push_back("Custom/Preset " + std::to_string(i + 1));
    }
    matrix->loadImageArray(images, titles, paths);
    matrix->rebildingCells();
  }
  // A fatal assertion leaves only this function, not the test that called it, and needs a void
  // return type.
  void show() {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Keys and focus changes reach the widgets only in an active window, so the grid is given the
    // focus last, once the window is on screen and active.
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    matrix->setFocus();
  }
  // The point is in the grid's own coordinates. For the filler cell of five presets in two
  // columns, index 5 is row 2, column 1: x is 12 + 96 + 45 = 153 and y is 10 + 2 x 118 + 55 = 301.
  QPoint centreOf(size_t index) const { return matrix->cellFrameAtIndex(index).center().toPoint(); }
  // A real double click through the window system: press, release, press (a double click), release.
  void doubleClick(size_t index) {
    // The event goes to the native window, so the point is mapped from grid to window coordinates.
    // The window handle is null until the native window exists, so show() has to come first.
    QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, matrix->mapTo(&window, centreOf(index)));
  }

  QWidget window;
  VL3SourceMatrix* matrix = nullptr;
  QLabel* other = nullptr;
  std::vector<VL3SourceCell*> clicked;
  std::vector<vl::Value> reported;
  // Declared last and so destroyed first, before the vector its callback writes to and before the
  // window that owns the observed grid.
  vl::NotificationObservation renames;
};

TEST(VL3SourceMatrix, CellAndGridSizesForOneAndTwoColumns) {
  struct Case {
    unsigned long columns;
    QSizeF cell;
    double picture;
    size_t presets;
    // Presets divided by columns, rounded up: 5 in two columns need 3 rows, 4 need 2.
    int rows;
    // With no rows the gap term drops out instead of turning negative, so the height is the top
    // margin of 10 and not 10 - 8 = 2.
    QSize grid;
  };
  // Width: 12 + columns x cell + (columns - 1) x 6; height: 10 + rows x cell + (rows - 1) x 8.
  const Case cases[] = {
      {1, {180, 200}, 175, 3, 3, {192, 10 + 600 + 16}},
      {2, {90, 110}, 87, 5, 3, {12 + 180 + 6, 10 + 330 + 16}},
      {2, {90, 110}, 87, 4, 2, {198, 10 + 220 + 8}},
      {1, {180, 200}, 175, 0, 0, {192, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.columns << " columns, " << c.presets << " presets");
    EXPECT_EQ(VL3SourceMatrix::cellSizeForColumns(c.columns), c.cell);
    Grid g;
    g.load(c.presets, c.columns);
    EXPECT_EQ(g.matrix->cellSize(), c.cell);
    EXPECT_EQ(g.matrix->intercellSpacing(), QSizeF(6, 8));
    EXPECT_EQ(g.matrix->numberOfRows(), c.rows);
    EXPECT_EQ(g.matrix->numberOfColumns(), int(c.columns));
    EXPECT_EQ(g.matrix->size(), c.grid);
    // An empty grid has no first cell to measure or hit.
    if (c.rows == 0) continue;
    // Frames sit 12 right and 10 down; the picture square is centred at the cell's top.
    const QRectF first = g.matrix->cellFrameAtRow(0, 0);
    EXPECT_EQ(first, QRectF(QPointF(12, 10), c.cell));
    const QRectF picture = VL3SourceCell::pictureRectByFrame(first, c.columns);
    EXPECT_EQ(picture.size(), QSizeF(c.picture, c.picture));
    // Only the horizontal centre is compared. The square is narrower than its cell, 175 in 180 or
    // 87 in 90, which leaves 2.5 or 1.5 on either side.
    EXPECT_DOUBLE_EQ(picture.center().x(), first.center().x());
    // The title strip is inset 5 on both sides and ends 3 above the cell's bottom. In two columns
    // it runs from y = 10 + 110 - 18 = 102 to 117, while the cell ends at 120.
    EXPECT_EQ(VL3SourceCell::rectTitleByFrame(first), QRectF(17, 10 + c.cell.height() - 18, c.cell.width() - 10, 15));
    // Hit testing takes the margin off first and finds nothing in the gaps.
    int row = -1, column = -1;
    EXPECT_TRUE(g.matrix->getRowColumnForPoint(&row, &column, QPointF(12.5, 10.5)));
    EXPECT_EQ(row, 0);
    EXPECT_EQ(column, 0);
    // x = 11 lies in the left margin, one short of the first cell at 12.
    EXPECT_FALSE(g.matrix->getRowColumnForPoint(&row, &column, QPointF(11, 50)));
    // This y is the middle of the 8-high gap under the first row. In two columns the gap runs from
    // 120 to 128 and the point is at 124.
    EXPECT_FALSE(g.matrix->getRowColumnForPoint(&row, &column, QPointF(50, 10 + c.cell.height() + 4)));
    if (c.rows > 1) {
      // One below the top of the second row, which is at 128 in two columns and 218 in one.
      EXPECT_TRUE(g.matrix->getRowColumnForPoint(&row, &column, QPointF(13, 10 + c.cell.height() + 8 + 1)));
      EXPECT_EQ(row, 1);
    }
  }
  // No column count yet: no rows.
  EXPECT_EQ(VL3SourceMatrix::rowsForCount(5, 0), 0);
  // Five presets leave the third row half full and six fill it, so both counts give the same
  // number of rows.
  EXPECT_EQ(VL3SourceMatrix::rowsForCount(5, 2), 3);
  EXPECT_EQ(VL3SourceMatrix::rowsForCount(6, 2), 3);
}

TEST(VL3SourceMatrix, FiveInTwoColumnsLeaveAFillerCellThatStillClicks) {
  Grid g;
  g.load(5, 2);
  g.show();
  // The two counts differ on purpose: this one counts presets, while numberOfCells counts places
  // in the grid, 3 rows x 2 columns = 6.
  EXPECT_EQ(g.matrix->countTrueCell(), 5);
  ASSERT_EQ(g.matrix->numberOfCells(), 6u);
  const VL3SourceCell* filler = g.matrix->cellAtIndex(5);
  EXPECT_TRUE(filler->cellImage().isNull());
  EXPECT_EQ(filler->title(), "");
  // The missing path is an empty optional, whereas the missing title is an empty string. The path
  // is therefore what tells a filler cell from a preset without a name.
  EXPECT_FALSE(filler->path());
  EXPECT_TRUE(filler->toolTip().isEmpty());
  EXPECT_EQ(g.matrix->cellAtIndex(2)->path(), "Custom/Preset 3");
  EXPECT_EQ(g.matrix->cellAtIndex(2)->toolTip(), "Preset 3");
  EXPECT_EQ(g.matrix->cellByTitle("Preset 4"), g.matrix->cellAtIndex(3));
  EXPECT_EQ(g.matrix->cellByTitle("Preset 9"), nullptr);

  QTest::mouseClick(g.matrix, Qt::LeftButton, {}, g.centreOf(5));
  // A click on the filler is both reported and selected, so a delegate has to cope with a cell
  // that has no image and no path.
  ASSERT_EQ(g.clicked.size(), 1u);
  EXPECT_EQ(g.clicked[0], g.matrix->cellAtIndex(5));
  EXPECT_EQ(g.matrix->selectedIndex(), 5u);
  // A click between the cells changes nothing.
  QTest::mouseClick(g.matrix, Qt::LeftButton, {}, QPoint(12 + 90 + 3, 40));
  // The click at x = 105 fell into the 6-wide gap between the columns, which runs from 102 to 108.
  EXPECT_EQ(g.clicked.size(), 1u);
  EXPECT_EQ(g.matrix->selectedIndex(), 5u);

  // One column: the same five presets in five rows, the filler gone, the selection kept.
  g.matrix->selectCellAtIndex(3);
  // The new column count takes effect at once, without loading the presets again or calling
  // rebildingCells.
  g.matrix->setColumnsCount(1);
  EXPECT_EQ(g.matrix->numberOfRows(), 5);
  EXPECT_EQ(g.matrix->numberOfCells(), 5u);
  EXPECT_EQ(g.matrix->selectedCell()->title(), "Preset 4");
}

TEST(VL3SourceMatrix, ArraysOfUnequalLengthAreCutToTheShortest) {
  Grid g;
  g.matrix->setColumnsCount(2);
  // Three images, two titles and three paths: the titles set the limit, so the green image and
  // "Custom/C" are dropped. Entries are matched by position.
  g.matrix->loadImageArray({swatch(Qt::red), swatch(Qt::blue), swatch(Qt::green)}, {"A", "B"},
                           {"Custom/A", "Custom/B", "Custom/C"});
  g.matrix->rebildingCells();
  EXPECT_EQ(g.matrix->countTrueCell(), 2);
  // Two presets fill the single row of two columns, so no filler is added and both counts agree.
  EXPECT_EQ(g.matrix->numberOfCells(), 2u);
  EXPECT_EQ(g.matrix->cellAtIndex(1)->path(), "Custom/B");
}

TEST(VL3SourceMatrix, DoubleClickWithoutEditableTitlesAppliesAgain) {
  Grid g;
  g.load(3, 2);
  g.show();
  g.doubleClick(1);
  // With fixed titles both clicks of the double click reach the delegate. With editable titles the
  // second one starts a rename and only the first is reported.
  ASSERT_EQ(g.clicked.size(), 2u);
  EXPECT_EQ(g.clicked.back(), g.matrix->cellAtIndex(1));
  EXPECT_EQ(g.matrix->activeRenamingCell(), nullptr);
  // The editor exists, hidden, even when no rename has ever started, so it can be asked for at any
  // time.
  EXPECT_TRUE(g.matrix->editTitleTextView()->isHidden());
}

// How a rename started by a double click ends, and what it reports.
TEST(VL3SourceMatrix, RenameEndsByReturnTabFocusLossClickOrEscape) {
  enum class End { Return, Enter, Tab, FocusLoss, ClickOnCell, Escape, EndWithNone };
  struct Case {
    const char* name;
    End end;
    // Whether this ending posts the notification that carries the typed title.
    bool reports;
    size_t clicksAfterStart;  // delegate calls after the double click's own
  };
  const Case cases[] = {
      {"Return", End::Return, true, 0},       {"keypad Enter", End::Enter, true, 0},
      {"Tab", End::Tab, true, 0},             {"focus loss", End::FocusLoss, true, 0},
      {"click on a cell", End::ClickOnCell, true, 1}, {"Escape", End::Escape, false, 0},
      {"inspector ends with none", End::EndWithNone, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new grid, so the counts of clicks and reports start from zero.
    Grid g;
    g.load(4, 2);
    // Has to be set before the double click, because it decides what the second click does.
    g.matrix->setEditableTitles(true);
    g.show();
    g.doubleClick(2);
    // The double click's first click applies the preset; the second starts the rename.
    ASSERT_EQ(g.clicked.size(), 1u);
    VLRenameTextView* editor = g.matrix->editTitleTextView();
    ASSERT_EQ(g.matrix->activeRenamingCell(), g.matrix->cellAtIndex(2));
    EXPECT_TRUE(g.matrix->cellAtIndex(2)->isEditing());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->hasFocus());
    // Cell 2 is row 1, column 0, so its frame starts at (12, 128) and the editor lies at (17, 128
    // + 110 - 18 = 220), 80 wide and 15 high.
    EXPECT_EQ(editor->geometry(), VL3SourceCell::rectTitleByFrame(g.matrix->cellFrameAtIndex(2)).toAlignedRect());
    EXPECT_EQ(editor->toPlainText(), "Preset 3");
    // The whole old title starts out selected, which is why the typing below replaces it and gives
    // "Gold" instead of adding to "Preset 3".
    EXPECT_EQ(editor->textCursor().selectedText(), "Preset 3");
    QTest::keyClicks(editor, "Gold");
    EXPECT_EQ(editor->toPlainText(), "Gold");
    switch (c.end) {
      case End::Return: QTest::keyClick(editor, Qt::Key_Return); break;
      case End::Enter: QTest::keyClick(editor, Qt::Key_Enter, Qt::KeypadModifier); break;
      case End::Tab: QTest::keyClick(editor, Qt::Key_Tab); break;
      case End::FocusLoss: g.other->setFocus(); break;
      // One click does two things: it ends the rename with a report, and it still applies the cell
      // under the pointer, which accounts for the extra delegate call.
      case End::ClickOnCell: QTest::mouseClick(g.matrix, Qt::LeftButton, {}, g.centreOf(0)); break;
      case End::Escape: QTest::keyClick(editor, Qt::Key_Escape); break;
      // Passing no string ends the rename from code as Escape does from the keyboard: the typed
      // text is dropped and nothing is posted.
      case End::EndWithNone: g.matrix->endEditingTitleWithString(std::nullopt); break;
    }
    EXPECT_EQ(g.matrix->activeRenamingCell(), nullptr);
    EXPECT_FALSE(g.matrix->cellAtIndex(2)->isEditing());
    EXPECT_TRUE(editor->isHidden());
    EXPECT_EQ(editor->geometry().size(), QSize(0, 0));
    // The typed text was never put into the title; Return and Tab typed nothing.
    EXPECT_EQ(g.matrix->cellAtIndex(2)->title(), "Preset 3");
    if (c.reports) {
      // The report pairs the typed title with the preset's unchanged path, so an observer knows
      // which preset the new name is for. The grid itself renames nothing.
      ASSERT_EQ(g.reported.size(), 1u);
      EXPECT_EQ(g.reported[0][VL3SourceMatrix::DidEndEditingKeys::title].stringValue(), "Gold");
      EXPECT_EQ(g.reported[0][VL3SourceMatrix::DidEndEditingKeys::templatePath].stringValue(), "Custom/Preset 3");
    } else {
      EXPECT_TRUE(g.reported.empty());
    }
    EXPECT_EQ(g.clicked.size(), 1u + c.clicksAfterStart);
    if (c.end == End::ClickOnCell) {
      EXPECT_EQ(g.clicked.back(), g.matrix->cellAtIndex(0));
    }
    // Focus moving on after the rename ended reports nothing more.
    g.other->setFocus();
    // Takes the focus away and back once more. Losing focus is itself an ending that reports, so a
    // rename that was not fully closed would show up here as a second report.
    g.matrix->setFocus();
    EXPECT_EQ(g.reported.size(), c.reports ? 1u : 0u);
  }
}

TEST(VL3SourceMatrix, RenameNeedsEditableTitlesAndAPreset) {
  Grid g;
  g.load(3, 2);
  g.show();
  // Cell 0 holds a preset, so the refusal comes from the fixed titles alone.
  EXPECT_FALSE(g.matrix->beginRenamingCellAtIndex(0));
  g.matrix->setEditableTitles(true);
  // Three presets in two columns make four cells, which puts the filler at index 3.
  EXPECT_FALSE(g.matrix->beginRenamingCellAtIndex(3));  // the filler cell
  EXPECT_TRUE(g.matrix->beginRenamingCellAtIndex(0));
  // Reloading the cells under a rename cancels it.
  g.load(2, 2);
  EXPECT_EQ(g.matrix->activeRenamingCell(), nullptr);
  EXPECT_TRUE(g.matrix->editTitleTextView()->isHidden());
  // The reload counts as a cancel, like Escape, so no observer hears of the half-typed title.
  EXPECT_TRUE(g.reported.empty());
}

TEST(VL3SourceMatrix, KeyboardMovesTheSelectionAndStartsRenames) {
  Grid g;
  g.load(5, 2);
  g.show();
  QTest::keyClick(g.matrix, Qt::Key_Down);
  // Nothing was selected before, so the first arrow key picks the first cell instead of moving
  // from one.
  EXPECT_EQ(g.matrix->selectedIndex(), 0u);
  QTest::keyClick(g.matrix, Qt::Key_Right);
  EXPECT_EQ(g.matrix->selectedIndex(), 1u);
  QTest::keyClick(g.matrix, Qt::Key_Down);
  // Down adds the column count: 1 + 2 = 3.
  EXPECT_EQ(g.matrix->selectedIndex(), 3u);
  QTest::keyClick(g.matrix, Qt::Key_End);
  // End goes to the last preset at index 4, not to the last cell at 5.
  EXPECT_EQ(g.matrix->selectedIndex(), 4u);
  // The filler cell is not reached by keys.
  QTest::keyClick(g.matrix, Qt::Key_Right);
  EXPECT_EQ(g.matrix->selectedIndex(), 4u);
  QTest::keyClick(g.matrix, Qt::Key_Home);
  EXPECT_EQ(g.matrix->selectedIndex(), 0u);
  // Six keys were pressed and five of them moved the selection. Each move applied its preset, and
  // the Right that stopped before the filler reported nothing.
  ASSERT_EQ(g.clicked.size(), 5u);
  EXPECT_EQ(g.clicked.back(), g.matrix->cellAtIndex(0));
  // Return applies while titles are fixed, and renames once they are editable.
  QTest::keyClick(g.matrix, Qt::Key_Return);
  EXPECT_EQ(g.clicked.size(), 6u);
  EXPECT_EQ(g.matrix->activeRenamingCell(), nullptr);
  g.matrix->setEditableTitles(true);
  QTest::keyClick(g.matrix, Qt::Key_F2);
  ASSERT_EQ(g.matrix->activeRenamingCell(), g.matrix->cellAtIndex(0));
  QTest::keyClicks(g.matrix->editTitleTextView(), "Amber");
  QTest::keyClick(g.matrix->editTitleTextView(), Qt::Key_Return);
  ASSERT_EQ(g.reported.size(), 1u);
  EXPECT_EQ(g.reported[0][VL3SourceMatrix::DidEndEditingKeys::title].stringValue(), "Amber");
  // The focus comes back to the grid when the rename ends, so the arrow keys go on working without
  // a click.
  EXPECT_TRUE(g.matrix->hasFocus());
}

// The bundle's presets of a category as the inspector hands them over.
struct Presets {
  std::vector<QImage> images;
  std::vector<std::string> titles, paths;
};
// Reads each preset's property list and takes the preview and the display name from it. All three
// arrays grow by one in each round, so an index means the same preset in each; loadImageArray
// pairs them by position and cuts to the shortest.
Presets bundlePresets(const std::vector<std::string>& templatePaths) {
  Presets presets;
  for (const std::string& path : templatePaths) {
    const vl::Value preset = vl::PropertyList::readFile(VLWorkspace::materialsFolder3D() + "/" + path);
    const vl::Value& unit = preset["material unit 3D"];
    const vl::Value& png = unit["PreviewImageData"];
    QImage image;
    // Without preview bytes the image stays null but is still appended, which keeps the arrays
    // aligned. Bytes that cannot be decoded give a null image too.
    if (png.isData()) {
      image.loadFromData(QByteArray(reinterpret_cast<const char*>(png.dataValue().data()),
                                    qsizetype(png.dataValue().size())));
    }
    presets.images.push_back(image);
    // A preset without a display name is shown under its relative path, such as "Metal/Gold".
    presets.titles.push_back(unit["Material3DDisplayName"].isString() ? unit["Material3DDisplayName"].stringValue()
                                                                       : path);
    presets.paths.push_back(path);
  }
  return presets;
}

TEST(VL3SourceMatrix, LooksInBothModes) {
  const Presets presets = bundlePresets({"Metal/Gold", "Metal/Chrome", "Metal/Copper", "Metal/Brushed_Steel",
                                         "Glass/Green_Glass"});
  // Stops before any comparison if a preview is missing, so a lost preset is reported as that and
  // not as differing pixels.
  for (const QImage& image : presets.images) ASSERT_FALSE(image.isNull());
  struct Case {
    unsigned long columns;
    double ratio;
    const char* golden;
    const char* variable;
  };
  for (const Case& c : {Case{2, 1, "browsers/material-grid-two-columns.png", "VELLORA_WRITE_MATERIAL_GRID_2"},
                        Case{1, 1, "browsers/material-grid-one-column.png", "VELLORA_WRITE_MATERIAL_GRID_1"},
                        Case{2, 2, "browsers/material-grid-two-columns-2x.png", "VELLORA_WRITE_MATERIAL_GRID_2_2X"}}) {
    SCOPED_TRACE(c.golden);
    VL3SourceMatrix matrix;
    matrix.setColumnsCount(c.columns);
    matrix.loadImageArray(presets.images, presets.titles, presets.paths);
    matrix.rebildingCells();
    // Selects a cell so that the images also cover how a selected cell is drawn.
    matrix.selectCellAtIndex(1);
    // The image is sized in device pixels. Five presets in two columns make a grid of 198 x 356,
    // which becomes 396 x 712 at ratio 2.
    QImage image((QSizeF(matrix.size()) * c.ratio).toSize(), QImage::Format_ARGB32);
    // Set before rendering, so the painter works in the grid's own units and the drawing fills the
    // larger image.
    image.setDevicePixelRatio(c.ratio);
    // The grid is rendered without its window background, so this grey stands behind the cells
    // wherever they paint nothing.
    image.fill(QColor::fromRgbF(0.24f, 0.24f, 0.24f));
    matrix.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const vltest::GoldenComparison result = vltest::compareWithGolden(image, c.golden, c.variable);
    EXPECT_TRUE(result.loaded);
    if (result.loaded) {
      // Allows one differing pixel in 2000, which is 35 for the 198 x 356 image.
      EXPECT_LE(result.differing, image.width() * image.height() / 2000) << "worst " << result.worst;
    }
  }
}

}  // namespace
