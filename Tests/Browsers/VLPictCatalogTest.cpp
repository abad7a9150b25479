// The picture grid: its layout maths, filling from folder entries and media
// objects, lazy loading, and handing a picture over by click, key and drag.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QImage>
#include <QMimeData>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <cstdlib>

#include "ArchiveKeys.h"
#include "Browsers/KWMediaLibraryController.h"
#include "Browsers/KWMediaObject.h"
#include "Browsers/VLImageBrowserView.h"
#include "Browsers/VLPictCatalog.h"
#include "Browsers/VLPictCell.h"
#include "Browsers/VLPictImageRegistry.h"
#include "Canvas/VLViewPasteboard.h"
#include "KWSecurityScopedBookmark.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "VLNotifications.h"

namespace {

using Entry = VLPictCatalog::Entry;

// A folder of small generated pictures, each of its own colour and size.
struct Pictures {
  // The checks here and in add() are EXPECT because the ASSERT macros return from the enclosing
  // function, which neither a constructor nor a function with a result allows. A failed set-up is
  // therefore reported and the test goes on.
  Pictures() { EXPECT_TRUE(dir.isValid()); }
  // Writes one picture of a single colour and returns its full path. QImage picks the file format
  // from the suffix of the name, and the fill must come before the save because a new QImage holds
  // uninitialised pixels.
  std::string add(const QString& name, QSize size = {40, 20}, QColor colour = Qt::red) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path));
    return path.toStdString();
  }
  // The path has no separator at its end, so expected values add "/" before the file name.
  std::string folder() const { return dir.path().toStdString(); }
  // QTemporaryDir removes the folder when it is destroyed, so a Pictures has to outlive whatever
  // still loads files from it.
  QTemporaryDir dir;
};

// Builds an object that names its file twice: the plain path is the identifier and the same path
// as a file URL is the URL. The file is not checked, so a test may pass a path where nothing was
// written, as with the audio object further down.
std::shared_ptr<KWMediaObject> customFolderObject(const std::string& path, uint64_t type = KWMediaObject::kMediaTypeImage) {
  auto object = std::make_shared<KWMediaObject>();
  object->setIdentifier(path);
  object->setMediaSourceIdentifier(KWMediaLibraryController::kCustomFolderIdentifier);
  object->setURL(QUrl::fromLocalFile(QString::fromStdString(path)).toString().toStdString());
  object->setMediaType(type);
  return object;
}

// The content drops the grid posts while it lives.
struct Drops {
  // Listens for drops posted for this one window and keeps each user info in order of arrival. The
  // callback holds the address of this object, so a Drops has to stay where it was made and must
  // not be copied or moved.
  explicit Drops(const void* window)
      : observation(vl::NotificationCenter::defaultCenter().addObserver(
            VLReplaceContentDataNotification, window,
            [this](const vl::Notification& notification) { infos.push_back(notification.userInfo); })) {}
  // Declared ahead of the observation, so it is built first and destroyed last. In the other order
  // a notification could reach a vector that is already gone.
  std::vector<vl::Value> infos;
  vl::NotificationObservation observation;
};

// Pins the grid's geometry: columns start at 20 and repeat every 90 points (74 wide, 16 between),
// rows start at 2.5 and repeat every 98 (90 high, 8 between). Row 2, column 1 is therefore at x =
// 20 + 90 = 110 and y = 2.5 + 2 * 98 = 198.5.
TEST(VLPictCatalogLayout, CellFramesSizesAndHits) {
  struct FrameCase {
    int row, column;
    QRectF frame;
  };
  for (const FrameCase& c : std::vector<FrameCase>{{0, 0, {20, 2.5, 74, 90}},
                                                   {0, 1, {110, 2.5, 74, 90}},
                                                   {2, 1, {110, 198.5, 74, 90}}})
    EXPECT_EQ(VLPictCatalog::cellFrame(c.row, c.column), c.frame) << c.row << "," << c.column;

  // An empty grid keeps the width of its columns.
  EXPECT_EQ(VLPictCatalog::sizeForCells(0, 2), QSizeF(20 + 74 * 2 + 16, 2.5));
  // There is one gap fewer than there are cells and no margin at the right or bottom: two columns
  // give 20 + 148 + 16 = 184, three rows give 2.5 + 270 + 16 = 288.5.
  EXPECT_EQ(VLPictCatalog::sizeForCells(3, 2), QSizeF(20 + 74 * 2 + 16, 2.5 + 90 * 3 + 8 * 2));
  EXPECT_EQ(VLPictCatalog::sizeForCells(1, 1), QSizeF(94, 92.5));

  struct HitCase {
    QPointF point;
    bool hit;
    int row, column;
  };
  // A cell owns its left and top edge, as the first point shows. The first cell ends at (94, 92.5)
  // and the next ones start at x = 110 and y = 100.5, so 100 across and 94 down fall between
  // cells, while (111, 101) is just inside the second row and column.
  for (const HitCase& c : std::vector<HitCase>{{{20, 2.5}, true, 0, 0},
                                               {{93.9, 92.4}, true, 0, 0},
                                               {{19.9, 10}, false, -1, -1},   // the left margin
                                               {{100, 10}, false, -1, -1},    // the gap across
                                               {{30, 94}, false, -1, -1},     // the gap down
                                               {{111, 101}, true, 1, 1},
                                               {{30, 400}, false, -1, -1},    // below the last row
                                               {{200, 10}, false, -1, -1}}) { // right of the last column
    // Both start at -1 for each point, so a result left by an earlier hit cannot pass for the
    // present one, and a miss has to end with -1 in both.
    int row = -1, column = -1;
    EXPECT_EQ(VLPictCatalog::cellAtPoint(c.point, 2, 2, &row, &column), c.hit) << c.point.x() << "," << c.point.y();
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(column, c.column);
  }
}

TEST(VLPictCatalogLayout, ColumnFittingAndRows) {
  struct Case {
    double width, oldWidth;
    int columns;
    bool live;
    int expected;
  };
  // Without a live resize the answer is two columns even when there were five. During one, a
  // narrower width caps the count at two and leaves one alone, while a wider width raises one to
  // two and leaves three alone. The last case shows that an unchanged width follows the growing
  // rule.
  for (const Case& c : std::vector<Case>{{300, 200, 5, false, 2},
                                         {100, 200, 1, true, 1},  // shrinking keeps fewer than 3
                                         {100, 200, 4, true, 2},
                                         {300, 200, 3, true, 3},  // growing keeps more than 1
                                         {300, 200, 1, true, 2},
                                         {200, 200, 1, true, 2}})
    EXPECT_EQ(VLPictCatalog::fittedColumns(c.width, c.oldWidth, c.columns, c.live), c.expected)
        << c.width << " " << c.oldWidth << " " << c.columns << " " << c.live;
  // A row that is only partly filled counts in full, so five pictures in two columns need three
  // rows, and no pictures need none.
  for (auto [count, columns, rows] : std::vector<std::tuple<int, int, int>>{{0, 2, 0}, {1, 2, 1}, {5, 2, 3}, {6, 2, 3}})
    EXPECT_EQ(VLPictCatalog::rowsForCount(count, columns), rows) << count;
}

// The cell is split from top to bottom: the picture area is 5 points in from the left, right and
// top and ends at 72.5, then come 5 free points, and the caption takes the last 15, from 77.5 to
// the cell's bottom at 92.5.
TEST(VLPictCellLayout, PictureAndCaptionRectangles) {
  const QRectF d(20, 2.5, 74, 90);
  EXPECT_EQ(VLPictCell::pictureArea(d), QRectF(25, 7.5, 64, 65));
  struct FitCase {
    QSizeF picture;
    QRectF expected;
  };
  const QRectF area(0, 0, 64, 64);
  // The scale is the smaller of the two ratios, and the spare room is shared by both sides. For
  // 200 by 100 it is 64 / 200 = 0.32, which gives 64 by 32 and leaves (64 - 32) / 2 = 16 above and
  // below.
  for (const FitCase& c : std::vector<FitCase>{{{200, 100}, {0, 16, 64, 32}},   // wider: width kept
                                               {{100, 200}, {16, 0, 32, 64}},   // taller: height kept
                                               {{8, 8}, {0, 0, 64, 64}}})       // small: scaled up
    EXPECT_EQ(VLPictCell::pictureRect(area, c.picture), c.expected) << c.picture.width();
  // Narrower than the cell: centred; wider: 4 points in from each side.
  EXPECT_EQ(VLPictCell::captionRect(d, 30), QRectF(42, 77.5, 30, 15));
  // The limit is 74 - 2 * 4 = 66 points, starting at 20 + 4 = 24. A caption of 30 points stays
  // below it and starts at 20 + (74 - 30) / 2 = 42.
  EXPECT_EQ(VLPictCell::captionRect(d, 200), QRectF(24, 77.5, 66, 15));
}

// Checks which cell each entry gets and what remains in the cells when the same grid is filled
// again with fewer entries.
TEST(VLPictCatalogFill, FolderEntriesTakeCellsInOrder) {
  Pictures pictures;
  for (const char* name : {"a.png", "b.png", "c.png", "d.png", "e.png"}) pictures.add(name);
  VLPictCatalog grid;
  std::vector<Entry> entries;
  for (const char* name : {"a.png", "b.png", "gone.png", "c.png", "d.png", "e.png"})
    entries.push_back({name, std::nullopt, nullptr, std::string()});
  // The indexes count the list with gone.png in it, so 1 is b.png and 3 is c.png. The three kinds
  // of hint end differently: a text is kept, an empty string becomes the file name without its
  // suffix, and no hint stays no hint.
  entries[1].hint = "Bee";
  entries[3].hint = std::nullopt;
  grid.changeBySearch(entries, pictures.folder());

  // The missing file takes no cell: five pictures in three rows, one filler.
  EXPECT_EQ(grid.imagesCount(), 5);
  EXPECT_EQ(grid.numberOfRows(), 3);
  EXPECT_EQ(grid.numberOfColumns(), 2);
  const std::vector<std::optional<std::string>> refs = {pictures.folder() + "/a.png", pictures.folder() + "/b.png",
                                                        pictures.folder() + "/c.png", pictures.folder() + "/d.png",
                                                        pictures.folder() + "/e.png", std::nullopt};
  const std::vector<std::optional<std::string>> hints = {"a", "Bee", std::nullopt, "d", "e", std::nullopt};
  // Cells are read row by row, two to a row, so list index 3 is row 1, column 1. Index 5 is the
  // filler: it has no reference, no hint and no parent grid.
  for (int i = 0; i < 6; ++i) {
    const VLPictCell* cell = grid.cellAtRow(i / 2, i % 2);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->imageRef(), refs[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(cell->imageHint(), hints[static_cast<size_t>(i)]) << i;
    // The grid has been neither shown nor rendered, so a filled cell knows its file but has not
    // read it yet.
    EXPECT_FALSE(cell->isImageLoaded()) << i;
    EXPECT_EQ(cell->parentCatalog(), i < 5 ? &grid : nullptr) << i;
  }
  // The grid is as large as its cells.
  EXPECT_EQ(grid.height(), 2 + 90 * 3 + 8 * 2 + 1);

  // A shorter list reuses the grid and empties it down to its rows.
  grid.changeBySearch(std::vector<Entry>{{"e.png", std::nullopt, nullptr, std::nullopt}}, pictures.folder());
  EXPECT_EQ(grid.imagesCount(), 1);
  EXPECT_EQ(grid.numberOfRows(), 1);
  // Row 0, column 1 held b.png before. One picture still makes a row of two cells, so the second
  // must have dropped its old reference to become the filler.
  EXPECT_FALSE(grid.cellAtRow(0, 1)->imageRef());
  grid.changeBySearch(std::vector<Entry>{}, pictures.folder());
  EXPECT_EQ(grid.imagesCount(), 0);
  EXPECT_EQ(grid.numberOfRows(), 0);
}

// Shows which source supplies a cell's picture when an entry offers several: a bookmark that
// resolves, the file of that name in the folder, or a picture passed in memory.
TEST(VLPictCatalogFill, BookmarksAndReadyMadePictures) {
  Pictures pictures;
  const std::string kept = pictures.add("kept.png");
  pictures.add("moved.png");
  // This file and kept.png both exist, so the first entry could be served from either. The path
  // found in its cell tells which source was taken.
  const std::string other = pictures.add("elsewhere.png", {10, 10}, Qt::blue);
  const std::optional<vl::Data> live = KWSecurityScopedBookmark::bookmarkForPath(other);
  ASSERT_TRUE(live);
  const std::string goneFile = pictures.add("soon-gone.png");
  // The bookmark is made while the file exists and the file is deleted afterwards, which leaves a
  // bookmark that was valid once but no longer leads to a file.
  const std::optional<vl::Data> stale = KWSecurityScopedBookmark::bookmarkForPath(goneFile);
  ASSERT_TRUE(stale);
  QFile::remove(QString::fromStdString(goneFile));

  auto picture = vl::Image::imageWithRepresentation(vl::BitmapImageRep::fromQImage(QImage(4, 4, QImage::Format_ARGB32)));
  // The shared registry outlives this test, so the name includes a local address to keep it apart
  // from names registered elsewhere in the process. The last expectations rely on the plain name
  // being free at the start.
  const std::string name = "pict-catalog-twin-" + std::to_string(reinterpret_cast<uintptr_t>(&pictures));
  VLPictCatalog grid;
  grid.changeBySearch({{"kept.png", live, nullptr, std::nullopt},      // the bookmark wins
                       {"moved.png", stale, nullptr, std::nullopt},    // stale: the folder's file
                       {name, std::nullopt, picture, std::string()},
                       {name, std::nullopt, picture, std::string()}},
                      pictures.folder());
  ASSERT_EQ(grid.imagesCount(), 4);
  EXPECT_EQ(grid.cellAtRow(0, 0)->imageRef(), other);
  // A reference URL is present where the file came through a bookmark. The second cell fell back
  // to the folder and has none.
  EXPECT_EQ(grid.cellAtRow(0, 0)->imageRefURL(), other);
  EXPECT_EQ(grid.cellAtRow(0, 1)->imageRef(), pictures.folder() + "/moved.png");
  EXPECT_FALSE(grid.cellAtRow(0, 1)->imageRefURL());
  // A picture passed in memory needs no lazy loading: its cell counts as loaded at once, has no
  // file reference, hands back the same object and takes its dimensions from it.
  for (int column : {0, 1}) {
    const VLPictCell* cell = grid.cellAtRow(1, column);
    EXPECT_TRUE(cell->isImageLoaded());
    EXPECT_FALSE(cell->imageRef());
    EXPECT_EQ(cell->image(), picture);
    EXPECT_EQ(cell->contentDimensions(), (vl::Size{4, 4}));
  }
  // Both ready-made pictures are registered, the second under the next free name.
  EXPECT_EQ(VLPictImageRegistry::sharedRegistry().imageNamed(std::string("FULLSIZE_") + name), picture);
  EXPECT_EQ(VLPictImageRegistry::sharedRegistry().imageNamed(std::string("FULLSIZE_") + name + "1"), picture);
  (void)kept;
}

// Covers filling from media objects, the way from a cell's options back to its file, and the
// loading of cells as they come into sight.
TEST(VLPictCatalogFill, MediaObjectsAndLazyLoading) {
  Pictures pictures;
  std::vector<std::shared_ptr<KWMediaObject>> objects;
  for (int i = 0; i < 12; ++i) {
    objects.push_back(customFolderObject(pictures.add(QStringLiteral("p%1.png").arg(i, 2, 10, QChar('0')), {30, 60})));
    // The audio object goes in right after p03, so p04 is sixth in the list but has to land in the
    // fifth cell, at row 2, column 0. If the object took a cell, p04 would move one place on.
    if (i == 3) objects.push_back(customFolderObject(pictures.folder() + "/song.mp3", 1));
  }
  QScrollArea area;
  // Six rows are about 583 points high and the last starts at 492.5, so a view 150 high leaves it
  // well out of sight until the grid is scrolled.
  area.resize(220, 150);
  // setWidget() gives the scroll area ownership of the grid, which is why it is made with new and
  // not deleted here.
  auto* grid = new VLPictCatalog;
  area.setWidget(grid);
  area.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
  grid->changeBySearch(objects, VLPictCatalog::kMediaObjectsKind);
  // The audio object takes no cell.
  EXPECT_EQ(grid->imagesCount(), 12);
  EXPECT_EQ(grid->numberOfRows(), 6);
  EXPECT_EQ(grid->cellAtRow(1, 1)->imageRef(), pictures.folder() + "/p03.png");
  EXPECT_EQ(grid->cellAtRow(2, 0)->imageRef(), pictures.folder() + "/p04.png");
  EXPECT_EQ(grid->cellAtRow(2, 0)->imageHint(), std::string());
  // A cell's options hold the identifiers of its object and of its source. Looking the file up
  // from them gives the path that the object was made with.
  EXPECT_EQ(VLPictCatalog::securityScopedURLWithOptions(grid->cellAtRow(2, 0)->options()),
            pictures.folder() + "/p04.png");
  // Cells in sight are loaded, those below the fold wait for their first drawing.
  EXPECT_TRUE(grid->cellAtRow(0, 0)->isImageLoaded());
  // No events are handled between the fill and this check, so the cells in sight were loaded by
  // the fill itself, while this one is still untouched.
  EXPECT_FALSE(grid->cellAtRow(5, 1)->isImageLoaded());
  area.ensureVisible(100, grid->height() - 5);
  EXPECT_TRUE(QTest::qWaitFor([&] { return grid->cellAtRow(5, 1)->isImageLoaded(); }, 3000));
  EXPECT_GT(grid->cellAtRow(5, 1)->contentDimensions().height, 0);

  // Options without both identifiers, or naming an unknown source, give no file.
  EXPECT_FALSE(VLPictCatalog::securityScopedURLWithOptions(
      vl::dict({{VLPictCell::OptionKeys::objectIdentificator, "/x.png"}})));
  EXPECT_FALSE(VLPictCatalog::securityScopedURLWithOptions(
      vl::dict({{VLPictCell::OptionKeys::objectIdentificator, "nothing"},
                {VLPictCell::OptionKeys::sourceIdentificator, "no such source"}})));
}

// A file that exists but holds no picture still takes a cell; the failure appears when the cell is
// first drawn.
TEST(VLPictCatalogLoading, UnreadableFileIsLoggedAndKeepsItsCaption) {
  Pictures pictures;
  QFile broken(pictures.dir.filePath("broken.png"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a picture");
  broken.close();
  VLPictCatalog grid;
  grid.changeBySearch({{"broken.png", std::nullopt, nullptr, std::string("Broken")}}, pictures.folder());
  // Capturing starts after the fill, so the message looked for below has to come from the drawing.
  vl::LogCapture log;
  QImage canvas(grid.size(), QImage::Format_ARGB32);
  // render() paints the widget at once although it was not shown, and that first painting makes
  // the cell try to read its file.
  grid.render(&canvas);
  EXPECT_FALSE(grid.cellAtRow(0, 0)->isImageLoaded());
  EXPECT_FALSE(grid.cellAtRow(0, 0)->image());
  EXPECT_TRUE(log.contains("No ClipArt image reference")) << "nothing logged";
}

// A shown grid of custom-folder pictures, whose cells hand their files over.
struct ShownGrid {
  // The widths grow by 10 from 40 to 80, so the dimensions in a drop also tell which picture was
  // handed over: 70 by 20 is q3.
  ShownGrid() {
    for (int i = 0; i < 5; ++i)
      objects.push_back(customFolderObject(pictures.add(QStringLiteral("q%1.png").arg(i), {40 + 10 * i, 20})));
    grid.changeBySearch(objects, VLPictCatalog::kMediaObjectsKind);
    grid.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&grid));
  }
  QPoint centre(int index) const {
    return VLPictCatalog::cellFrame(index / 2, index % 2).center().toPoint();
  }
  Pictures pictures;
  std::vector<std::shared_ptr<KWMediaObject>> objects;
  // Declared last and so destroyed first, while the picture files and the media objects still
  // exist.
  VLPictCatalog grid;
};

TEST(VLPictCatalogEvents, ClickPostsTheContentDrop) {
  ShownGrid shown;
  // The grid is a top-level widget here, so window() is the grid itself, and that pointer is the
  // sender the drops are filtered by.
  Drops drops(shown.grid.window());
  QTest::mouseClick(&shown.grid, Qt::LeftButton, {}, shown.centre(3));
  EXPECT_EQ(shown.grid.selectedIndex(), 3);
  ASSERT_EQ(drops.infos.size(), 1u);
  EXPECT_EQ(drops.infos[0]["DataType"].stringValue(), "PlainImage");
  EXPECT_EQ(drops.infos[0]["Filenames"].at(0).stringValue(), shown.pictures.folder() + "/q3.png");
  EXPECT_EQ(drops.infos[0]["ContentDimensions"].sizeValue(), (vl::Size{70, 20}));

  // A press that wanders 10 points or less is still a click.
  QTest::mousePress(&shown.grid, Qt::LeftButton, {}, shown.centre(0));
  // The distance is measured in a straight line: an offset of (6, 8) is sqrt(36 + 64) = 10,
  // exactly the limit that still counts as a click.
  QTest::mouseMove(&shown.grid, shown.centre(0) + QPoint(6, 8));
  QTest::mouseRelease(&shown.grid, Qt::LeftButton, {}, shown.centre(0) + QPoint(6, 8));
  ASSERT_EQ(drops.infos.size(), 2u);
  EXPECT_EQ(drops.infos[1]["Filenames"].at(0).stringValue(), shown.pictures.folder() + "/q0.png");

  // The filler cell and the gaps hand nothing over; the filler is selected, a gap is not.
  QTest::mouseClick(&shown.grid, Qt::LeftButton, {}, shown.centre(5));
  EXPECT_EQ(shown.grid.selectedIndex(), 5);
  // x = 100 lies between the first column, which ends at 94, and the second, which starts at 110.
  // A click there leaves the earlier selection as it was.
  QTest::mouseClick(&shown.grid, Qt::LeftButton, {}, QPoint(100, 20));
  EXPECT_EQ(shown.grid.selectedIndex(), 5);
  EXPECT_EQ(drops.infos.size(), 2u);
}

TEST(VLPictCatalogEvents, KeyboardMovesTheSelectionAndReturnHandsOver) {
  ShownGrid shown;
  Drops drops(shown.grid.window());
  shown.grid.setFocus();
  struct Step {
    int key;
    int expected;
  };
  // Left and Right move by one, Up and Down by a row of two, and a step that would leave the
  // pictures is dropped: 3 + 2 = 5 is the filler, so the selection stays at 3. For the same reason
  // End stops at 4.
  for (const Step& step : std::vector<Step>{{Qt::Key_Right, 0},  // no selection yet: the first cell
                                            {Qt::Key_Right, 1},
                                            {Qt::Key_Down, 3},
                                            {Qt::Key_Down, 3},   // the filler below is not a picture
                                            {Qt::Key_End, 4},
                                            {Qt::Key_Up, 2},
                                            {Qt::Key_Left, 1},
                                            {Qt::Key_Home, 0}}) {
    QTest::keyClick(&shown.grid, static_cast<Qt::Key>(step.key));
    EXPECT_EQ(shown.grid.selectedIndex(), step.expected) << step.key;
  }
  QTest::keyClick(&shown.grid, Qt::Key_Right);
  QTest::keyClick(&shown.grid, Qt::Key_Return);
  // One drop after ten key presses shows that moving the selection posts nothing and that Return
  // alone hands over.
  ASSERT_EQ(drops.infos.size(), 1u);
  EXPECT_EQ(drops.infos[0]["Filenames"].at(0).stringValue(), shown.pictures.folder() + "/q1.png");
}

TEST(VLPictCatalogLook, SelectedPictureAndCaptions) {
  ShownGrid shown;
  shown.grid.selectCellAtIndex(1);
  QImage image(shown.grid.size(), QImage::Format_ARGB32);
  // The render below leaves out the window background, so whatever the grid does not paint itself
  // keeps this dark grey, which is what the check of the unselected cell reads.
  image.fill(QColor(61, 61, 61));
  shown.grid.render(&image, {}, {}, QWidget::DrawChildren);
  if (const char* out = std::getenv("VELLORA_WRITE_PICT_GRID")) image.save(out);
  // The selected cell's highlight is near white; the others show the dark background around their pictures.
  const QPoint highlight = VLPictCatalog::cellFrame(0, 1).topLeft().toPoint() + QPoint(6, 6);
  // Six points in from the corner is inside the cell but above its picture: a picture of 40 by 20
  // fits as 64 by 32 and is centred down the area, which leaves free space over it.
  const QPoint plain = VLPictCatalog::cellFrame(0, 0).topLeft().toPoint() + QPoint(6, 6);
  EXPECT_GT(qGray(image.pixel(highlight)), 230);
  EXPECT_LT(qGray(image.pixel(plain)), 80);
  // Every picture is drawn: its red shows in the middle of its picture area.
  for (int i = 0; i < 5; ++i) {
    // The middle of the picture area is covered whatever the picture's proportions are, because
    // the picture is centred in it. The generated files are pure red, hence high red and low
    // green.
    const QPoint centre = VLPictCell::pictureArea(VLPictCatalog::cellFrame(i / 2, i % 2)).center().toPoint();
    EXPECT_GT(qRed(image.pixel(centre)), 200) << i;
    EXPECT_LT(qGreen(image.pixel(centre)), 60) << i;
  }
}

TEST(VLPictCatalogEvents, DragCarriesTheFileAndPostsNothing) {
  ShownGrid shown;
  Drops drops(shown.grid.window());
  QByteArray carried;
  // The runner is handed the drag and answers it at once as a copy, so no drop target is needed.
  // The payload is copied out here, while the drag and its data still exist.
  VLImageBrowserView::setDragRunner([&](QDrag& drag) {
    carried = drag.mimeData()->data(VLViewPasteboard::mimeType(ContextFilenamesPBoardType));
    return Qt::CopyAction;
  });
  QTest::mousePress(&shown.grid, Qt::LeftButton, {}, shown.centre(2));
  // Twelve points exceed the ten that a click allows, so this move turns the press into a drag.
  QTest::mouseMove(&shown.grid, shown.centre(2) + QPoint(12, 0));
  QTest::mouseRelease(&shown.grid, Qt::LeftButton, {}, shown.centre(2) + QPoint(12, 0));
  // The runner is static and refers to a local variable. It is taken out before the first ASSERT,
  // which could leave the test early and let it outlive that variable.
  VLImageBrowserView::setDragRunner(nullptr);
  ASSERT_FALSE(carried.isEmpty());
  const vl::Value list = vl::PropertyList::read(vl::Data(carried.begin(), carried.end()));
  EXPECT_EQ(list["Filenames"].at(0).stringValue(), shown.pictures.folder() + "/q2.png");
  EXPECT_EQ(list["ContextObject"].stringValue(), "PlainImage");
  EXPECT_EQ(list["ContentDimensions"].sizeValue(), (vl::Size{60, 20}));
  // The release that follows a drag is not taken as a click, or the picture would be handed over
  // twice.
  EXPECT_TRUE(drops.infos.empty());
}

}  // namespace
