// The shape grid: layout for the panel's width, filling from shapes,
// folders and file lists, clicks that put a shape into the document, drags
// and what they carry, and how the grid looks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "ArchiveKeys.h"
#include "Browsers/VLSourceMatrix.h"
#include "Canvas/VLViewInsertion.h"
#include "Canvas/VLViewPasteboard.h"
#include "Geometry/BasicShapes.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Support/GoldenImage.h"
#include "VLNotifications.h"

namespace {

// The tests drive a real grid widget and watch three outlets: the notification a click posts, the
// action callback, and the mime data that a drag or dragData produces. Grid gathers the first two
// for one panel, while drags go to a runner set for the whole class, which a test installs and
// later takes out again. Filling the grid and laying it out are separate steps, so tests that
// depend on the panel's width call rebildingCells after loading. Payloads come back in two
// encodings: plistOf decodes the property lists, and the shape's type is read through
// KeyedArchive.
vl::Value plistOf(const QMimeData& data, const char* type) {
  const QByteArray bytes = data.data(VLViewPasteboard::mimeType(type));
  return vl::PropertyList::read(vl::Data(bytes.begin(), bytes.end()));
}

// A grid in a panel of the given width.
struct Grid {
  // The matrix is a child of the panel, so Qt deletes it with the panel. The observer and the
  // action capture this, which holds because the QWidget member makes Grid impossible to copy or
  // move.
  explicit Grid(int width) {
    panel.resize(width, 500);
    matrix = new VLSourceMatrix(&panel);
    panel.show();
    // The nullptr sender does not tie the observer to this panel: notifications arrive with the
    // window as their object, and a second Grid alive at the same time is notified too.
    drops = vl::NotificationCenter::defaultCenter().addObserver(
        VLReplaceContentDataNotification, nullptr, [this](const vl::Notification& n) {
          posted.push_back(n.userInfo);
          objects.push_back(n.object);
        });
    matrix->setAction([this](VLSourceMatrix*) { ++actions; });
  }
  // Cells are numbered row by row, so the layout must be done before this is called. With 5
  // columns at width 400, index 2 is row 0, column 2: its left edge is 10 + 2 * 80 = 170 and its
  // centre (199, 44).
  QPoint centreOf(size_t index) const {
    const int columns = matrix->numberOfColumns();
    return matrix->cellFrameAtRow(int(index) / columns, int(index) % columns).center().toPoint();
  }
  QWidget panel;
  VLSourceMatrix* matrix = nullptr;
  std::vector<vl::Value> posted;
  std::vector<const void*> objects;
  int actions = 0;
  // Declared last and so destroyed first, before the vectors its callback writes to.
  vl::NotificationObservation drops;
};

TEST(VLSourceMatrix, ColumnsAndSpacingFollowThePanelWidth) {
  struct Case {
    int width;
    // Columns are width / 68 rounded down but at least 1: 136 gives exactly 2, while 60 and 30
    // would give 0. Rows are 30 shapes divided by the columns, rounded up.
    int columns, rows;
    // The width left over by the 58 point cells, shared among the columns and never negative: (136
    // - 116) / 2 = 10, 60 - 58 = 2, and 30 - 58 is held at 0.
    double gap;
  };
  // 400 / 68 = 5.88: 5 columns, each gap (400 - 290) / 5; 30 shapes in 6 rows.
  for (const Case& c : {Case{400, 5, 6, 22}, Case{60, 1, 30, 2}, Case{136, 2, 15, 10}, Case{30, 1, 30, 0}}) {
    SCOPED_TRACE(c.width);
    Grid g(c.width);
    // Basic shapes need no folder, so the path is empty; the count is checked against the built-in
    // shapes() list.
    g.matrix->loadImagesForPath(std::nullopt, VLSourceMatrix::BasicShapes);
    g.matrix->rebildingCells();
    EXPECT_EQ(g.matrix->countTrueCell(), shapes().size());
    EXPECT_EQ(g.matrix->numberOfColumns(), c.columns);
    EXPECT_EQ(g.matrix->numberOfRows(), c.rows);
    EXPECT_DOUBLE_EQ(g.matrix->intercellSpacing().width(), c.gap);
    // Frames are shifted by 10 and 15; the grid is 15 wider and 20 higher than its cells.
    EXPECT_EQ(g.matrix->cellFrameAtRow(0, 0), QRectF(10, 15, 58, 58));
    // The last column of the second row shows that the gap adds up across columns: at width 400,
    // 10 + 4 * 80 = 330. All gaps in the table are whole numbers, so exact comparison works.
    EXPECT_EQ(g.matrix->cellFrameAtRow(1, c.columns - 1).left(), 10 + (c.columns - 1) * (58 + c.gap));
    // Rows have no gap between them, unlike columns: 6 rows need 6 * 58 + 20 = 368.
    EXPECT_EQ(g.matrix->minimumHeight(), c.rows * 58 + 20);
  }
}

TEST(VLSourceMatrix, FillsFromShapesFoldersAndLists) {
  QTemporaryDir dir;
  // Writes a single byte, which is no valid picture, so the counts below show that files are
  // chosen by name and not by content. The returned path feeds the list test further down.
  auto touch = [&](const char* name) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    return dir.filePath(name).toStdString();
  };
  touch("star.pdf");
  touch("wash.png");
  touch("notes.txt");
  touch(".hidden.png");
  // A folder with a picture's extension must not count as a picture, and deep.png inside sub must
  // not be found by descending.
  QDir(dir.path()).mkdir("inner.png");
  QDir(dir.path()).mkdir("sub");
  QFile(dir.filePath("sub/deep.png")).open(QIODevice::WriteOnly);

  Grid g(400);
  g.matrix->loadImagesForPath(dir.path().toStdString(), VLSourceMatrix::Finder);
  ASSERT_EQ(g.matrix->countTrueCell(), 2u) << "pictures of the folder itself, no hidden files or folders";
  std::vector<QString> titles;
  for (size_t i = 0; i < 2; ++i) titles.push_back(g.matrix->cellAtIndex(i)->title());
  // Sorted first because the test does not rely on the order in which the folder's files reach the
  // grid; the loop below identifies cells by title for the same reason.
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (std::vector<QString>{"star", "wash"}));
  for (size_t i = 0; i < 2; ++i) {
    const VLSourceCell& cell = *g.matrix->cellAtIndex(i);
    EXPECT_EQ(cell.tag(), cell.title() == "wash" ? VLSourceCell::kBitmapTag : 0) << "a bitmap is tagged 102";
    // The title drops the extension and the tooltip keeps it, so "wash" has the tooltip
    // "wash.png".
    EXPECT_EQ(cell.toolTip(), cell.title() + (cell.title() == "wash" ? ".png" : ".pdf"));
    EXPECT_TRUE(cell.tintColor());
  }
  // Cells after the entries in the last row are blank.
  EXPECT_EQ(g.matrix->numberOfCells(), 6u);
  EXPECT_TRUE(g.matrix->cellAtIndex(5)->title().isEmpty());

  g.matrix->loadImagesForPath(dir.path().toStdString(), VLSourceMatrix::Icons);
  EXPECT_EQ(g.matrix->cellAtIndex(0)->tag(), 0) << "icons are never tagged as bitmaps";

  // A missing folder gives a grid without entries rather than a failure.
  g.matrix->loadImagesForPath((dir.path() + "/gone").toStdString(), VLSourceMatrix::Finder);
  EXPECT_EQ(g.matrix->countTrueCell(), 0u);
  g.matrix->loadImagesForPath(dir.path().toStdString(), "Unknown");
  EXPECT_EQ(g.matrix->numberOfCells(), 0u) << "an unknown type from a folder empties the grid";
  g.matrix->loadImageArray({touch("a.png"), touch("b.svg")}, "Unknown");
  // Both entries count although their titles are empty, so an empty title alone does not mark a
  // cell as blank.
  EXPECT_EQ(g.matrix->countTrueCell(), 2u);
  EXPECT_TRUE(g.matrix->cellAtIndex(0)->title().isEmpty()) << "a list of an unknown type keeps empty titles";

  // The capture has to exist before the call that logs. An index past the end returns null and
  // leaves a message.
  vl::LogCapture log;
  EXPECT_EQ(g.matrix->cellAtIndex(99), nullptr);
  EXPECT_TRUE(log.contains("Source Matrix cell index 99 out of bounds"));
}

TEST(VLSourceMatrix, AClickPutsTheShapeIntoTheDocumentAndADragCarriesIt) {
  Grid g(400);
  g.matrix->loadImagesForPath(std::nullopt, VLSourceMatrix::BasicShapes);
  g.matrix->rebildingCells();
  std::vector<QMimeData*> dragged;
  // The lambda records the mime data and never calls exec, so no system drag loop blocks the test.
  VLSourceMatrix::setDragRunner([&](QDrag& drag) { dragged.push_back(drag.mimeData()); });

  // Moving by exactly 10 points and releasing applies the shape.
  const QPoint p = g.centreOf(2);  // "Circle"
  QTest::mousePress(g.matrix, Qt::LeftButton, {}, p);
  // An offset of (6, 8) has length sqrt(36 + 64) = 10, which still counts as a click: the limit
  // must be exceeded, not just reached.
  QTest::mouseMove(g.matrix, p + QPoint(6, 8));
  QTest::mouseRelease(g.matrix, Qt::LeftButton, {}, p + QPoint(6, 8));
  ASSERT_EQ(g.posted.size(), 1u);
  // The sender is the window rather than the grid, which tells receivers which document the shape
  // is meant for.
  EXPECT_EQ(g.objects[0], static_cast<const void*>(g.matrix->window()));
  EXPECT_EQ(g.posted[0]["DataType"].stringValue(), "Shape");
  EXPECT_EQ(g.posted[0]["ShapeType"].integerValue(), typeFromString("Circle"));
  EXPECT_FALSE(g.posted[0]["ContentDimensions"].stringValue().empty());
  EXPECT_EQ(g.actions, 1);
  EXPECT_EQ(g.matrix->selectedIndex(), std::optional<size_t>(2));
  EXPECT_TRUE(dragged.empty());

  // 10.5 points starts a drag: no notification, the action runs once.
  QTest::mousePress(g.matrix, Qt::LeftButton, {}, p);
  // QTest::mouseMove takes whole points, so the 10.5 point move is built by hand. A move has no
  // button of its own, but the held left button must be listed among the pressed ones.
  QMouseEvent move(QEvent::MouseMove, QPointF(p) + QPointF(10.5, 0), g.matrix->mapToGlobal(QPointF(p) + QPointF(10.5, 0)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(g.matrix, &move);
  // The release that ends a drag must not be taken for a click as well, hence still one
  // notification below.
  QTest::mouseRelease(g.matrix, Qt::LeftButton, {}, p + QPoint(11, 0));
  ASSERT_EQ(dragged.size(), 1u);
  EXPECT_EQ(g.posted.size(), 1u);
  EXPECT_EQ(g.actions, 2);
  const vl::Value type = vl::KeyedArchive::unarchiveObjectWithData(
      [&] { const QByteArray b = dragged[0]->data(VLViewPasteboard::mimeType(ShapePBoardType)); return vl::Data(b.begin(), b.end()); }());
  EXPECT_EQ(type.integerValue(), typeFromString("Circle"));
  // The offset is a fraction of the shape's frame, measured where the button went down. Measured
  // at the move it would be (29 + 10.5 - 6) / 46, about 0.73, across.
  EXPECT_EQ(plistOf(*dragged[0], ContextFilenamesPBoardType)["dragOffset"].stringValue(), "{0.5, 0.5}");

  // A blank cell of the last row and a point between cells do nothing.
  Grid few(400);
  QTemporaryDir dir;
  // A real image is needed here because its pixel size becomes ContentDimensions; the pixel values
  // do not matter.
  QImage(8, 8, QImage::Format_ARGB32).save(dir.filePath("one.png"));
  few.matrix->loadImagesForPath(dir.path().toStdString(), VLSourceMatrix::Finder);
  few.matrix->rebildingCells();
  // Index 3 lies in the first row beyond the single entry, and (5, 5) lies outside the first
  // frame, which starts at (10, 15).
  for (QPoint q : {few.centreOf(3), QPoint(5, 5)}) {
    QTest::mouseClick(few.matrix, Qt::LeftButton, {}, q);
    EXPECT_TRUE(few.posted.empty());
    EXPECT_EQ(few.actions, 0);
  }
  // The same grid does answer on its real cell, so the silence above is not due to a dead widget.
  QTest::mouseClick(few.matrix, Qt::LeftButton, {}, few.centreOf(0));
  ASSERT_EQ(few.posted.size(), 1u);
  EXPECT_EQ(few.posted[0]["Filenames"].arrayValue().at(0).stringValue(), dir.filePath("one.png").toStdString());
  EXPECT_EQ(few.posted[0]["ContentDimensions"].stringValue(), "{8, 8}");
  // The runner outlives this test and holds a reference to the local vector, so it is cleared
  // before that vector goes away.
  VLSourceMatrix::setDragRunner({});
}

TEST(VLSourceMatrix, DragDataByKindOfCell) {
  QTemporaryDir dir;
  // Unequal sides would reveal swapped width and height in the dimensions.
  QImage picture(40, 20, QImage::Format_ARGB32);
  picture.fill(Qt::red);
  picture.save(dir.filePath("wash.png"));
  QFile svgFile(dir.filePath("drawing.svg"));
  ASSERT_TRUE(svgFile.open(QIODevice::WriteOnly));
  svgFile.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\"><rect width=\"40\" height=\"20\"/></svg>");
  // Closing flushes the buffered text to disk before the grid reads the file.
  svgFile.close();
  Grid g(400);
  // A list keeps its order, so index 0 is the bitmap and index 1 the SVG.
  g.matrix->loadImageArray({dir.filePath("wash.png").toStdString(), dir.filePath("drawing.svg").toStdString()},
                           VLSourceMatrix::Finder);
  g.matrix->rebildingCells();
  using Keys = VLViewInsertion::ContentItemKeys;
  // A bitmap: only the content item, as an image source.
  std::unique_ptr<QMimeData> bitmap = g.matrix->dragData(0, g.centreOf(0));
  ASSERT_TRUE(bitmap);
  EXPECT_FALSE(bitmap->hasUrls());
  const vl::Value item = plistOf(*bitmap, ContextFilenamesPBoardType);
  EXPECT_EQ(item[Keys::ContextObject].stringValue(), "ImageSource");
  EXPECT_EQ(item[Keys::ContentDimensions].stringValue(), "{40, 20}");
  EXPECT_EQ(item[Keys::Filenames].arrayValue().at(0).stringValue(), dir.filePath("wash.png").toStdString());
  // SVG: the file's name only.
  std::unique_ptr<QMimeData> svg = g.matrix->dragData(1, g.centreOf(1));
  ASSERT_TRUE(svg);
  EXPECT_EQ(svg->urls(), QList<QUrl>{QUrl::fromLocalFile(dir.filePath("drawing.svg"))});
  EXPECT_FALSE(svg->hasFormat(VLViewPasteboard::mimeType(ContextFilenamesPBoardType)));

  // A basic shape grabbed at its top left corner: 0 by 1.
  Grid shapesGrid(400);
  shapesGrid.matrix->loadImagesForPath(std::nullopt, VLSourceMatrix::BasicShapes);
  shapesGrid.matrix->rebildingCells();
  // The drag frame is the cell inset by 6 on each side: (16, 21) and 58 - 12 = 46 points square.
  // Offsets count upwards from its bottom edge, so the top left corner is {0, 1}.
  const QRectF d = shapesGrid.matrix->cellFrameAtRow(0, 0).adjusted(6, 6, -6, -6);
  std::unique_ptr<QMimeData> shape = shapesGrid.matrix->dragData(0, d.topLeft());
  ASSERT_TRUE(shape);
  const vl::Value shapeItem = plistOf(*shape, ContextFilenamesPBoardType);
  EXPECT_EQ(shapeItem[Keys::dragOffset].stringValue(), "{0, 1}");
  EXPECT_EQ(shapeItem[Keys::Title].stringValue(), "Arrow");
  // The drag picture has the shape's inset frame and is inked.
  const QImage image = shapesGrid.matrix->dragImage(0, 2.0);
  // The 46 point inset frame at scale 2 is 92 pixels.
  EXPECT_EQ(image.size(), QSize(92, 92));
  int inked = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) inked += qAlpha(image.pixel(x, y)) > 0;
  // A coarse check that something was drawn: 500 of 8464 pixels, with partly transparent ones
  // counted too.
  EXPECT_GT(inked, 500);
  // A blank cell carries nothing.
  EXPECT_EQ(g.matrix->dragData(4, g.centreOf(4)), nullptr);
}

TEST(VLSourceMatrix, BasicShapesAndIconsLook) {
  for (double ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    Grid g(400);
    g.matrix->loadImagesForPath(std::nullopt, VLSourceMatrix::BasicShapes);
    g.matrix->rebildingCells();
    // Selecting the second cell of the second row brings the selected look into the picture.
    g.matrix->selectCellAtIndex(6);
    QImage image((QSizeF(g.matrix->size()) * ratio).toSize(), QImage::Format_ARGB32);
    // The ratio lets the widget paint in points while the image holds ratio times as many pixels
    // each way.
    image.setDevicePixelRatio(ratio);
    // A new QImage has undefined pixels, so it needs a fill before anything is painted over it.
    image.fill(QColor(40, 42, 46));
    g.matrix->render(&image);
    const bool scaled = ratio > 1;
    const vltest::GoldenComparison c =
        vltest::compareWithGolden(image, scaled ? "browsers/shape-grid-2x.png" : "browsers/shape-grid-1x.png",
                                  scaled ? "VELLORA_WRITE_SHAPE_GRID_2X" : "VELLORA_WRITE_SHAPE_GRID_1X");
    ASSERT_TRUE(c.loaded);
    // The allowance is one pixel in 2000, so it grows with the image at the double scale.
    EXPECT_LE(c.differing, image.width() * image.height() / 2000) << "worst " << c.worst;
  }
}

}  // namespace
