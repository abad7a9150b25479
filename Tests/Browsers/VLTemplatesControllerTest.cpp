// The Styles tab: categories, the grid's columns and cells, clicks that apply
// a style, drags that carry it, saving the document's layers as a style in
// "My Styles" and moving one to the Trash; on a real document window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include "ArchiveKeys.h"
#include "Browsers/VLStyleTemplateMatrix.h"
#include "Browsers/VLTemplatesController.h"
#include "Canvas/VLViewPasteboard.h"
#include "Controls/VLBackgroundView.h"
#include "Controls/VLCheckBox.h"
#include "Core3/VL3Document.h"
#include "Platform/AppKit/PopUpButton.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Support/GoldenImage.h"
#include "VLNotifications.h"
#include "VLWorkspace.h"
#include "Window/DocumentWindowFixture.h"

namespace {

using T = VLTemplatesController;
// These settings are shared by the whole process, so values written by one test would reach the
// next; the fixture clears the two used here.
vl::UserDefaults& defaults() { return vl::UserDefaults::standardUserDefaults(); }

std::string myStyles() { return VLWorkspace::getSandboxStylesPath() + "/My Styles"; }

// The preview path is relative to the package, and creating its folder creates the package too:
// "Preview/Sample.png" makes path/Preview. A failed ASSERT here leaves this helper only, and the
// calling test goes on.
void makePackage(const QString& path, const char* preview, QSize size) {
  QDir().mkpath(path + "/" + QFileInfo(preview).path());
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::darkCyan);
  ASSERT_TRUE(image.save(path + "/" + preview));
  QFile doc(path + "/doc.thread");
  ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
}

// A new fixture is built for each test, so each starts without a remembered category, without a
// last style number and without saved styles. The expected "Template 00001" and the first category
// being selected depend on that.
struct StylesTab : ::testing::Test {
  StylesTab() {
    defaults().removeObjectForKey(T::DefaultsKeys::RecentTemplatesCategoryIndex);
    defaults().removeObjectForKey(T::DefaultsKeys::CustomTemplateLastIndex);
    QDir(QString::fromStdString(myStyles())).removeRecursively();
  }
  // Matches the name stored as the item's data, not its visible text. It returns null for an
  // unknown name, and the tests call trigger on the result directly, so the name must exist.
  static QAction* item(const T& t, const QString& name) {
    for (QAction* a : t.ui().categoryPopUp->itemArray())
      if (!a->isSeparator() && a->data().toString() == name) return a;
    return nullptr;
  }
};

TEST_F(StylesTab, CategoriesCellsAndColumns) {
  QWidget panel;
  panel.resize(222, 500);
  T t(&panel);
  QStringList names;
  // Separators become "-" so that the expected list also fixes where the divider before "My
  // Styles" stands.
  for (QAction* a : t.ui().categoryPopUp->itemArray()) names << (a->isSeparator() ? "-" : a->data().toString());
  EXPECT_EQ(names, (QStringList{"3D", "Classic", "Color", "Glow", "Metal", "Texture", "-", "My Styles"}))
      << "sorted, no Gradients";
  // With the remembered index removed, the first category is chosen.
  EXPECT_EQ(t.ui().categoryPopUp->indexOfSelectedItem(), 0);
  VLStyleTemplateMatrix* grid = t.ui().styleTemplateMatrix;
  EXPECT_EQ(grid->cellSize(), QSizeF(400, 90)) << "the 3D styles in wide cells";
  EXPECT_EQ(grid->countImages(), 7u);
  // Triggering the menu item goes through the same path as a choice made by the user, which
  // refills the grid and changes its cell size.
  item(t, "Classic")->trigger();
  EXPECT_EQ(grid->countImages(), 6u);
  EXPECT_EQ(grid->cellAtRow(0, 0)->name(), "Double Outline");
  EXPECT_EQ(grid->cellSize(), QSizeF(200, 90));
  // The second row starts at 90 + 4 = 94, so the first starts at 0, and the left margin is 8.
  EXPECT_EQ(grid->cellFrameAtRow(1, 0), QRectF(8, 94, 200, 90));
  EXPECT_FALSE(t.customStyles());

  // Column maths: width W, cells 200 + 4.
  struct Case {
    // The old width and the live flag describe a resize in progress; the cases with an old width
    // of 0 are plain fits.
    double width, oldWidth;
    bool live;
    int columns;
  };
  // A column takes 204 points. In a plain fit 370 / 204 = 1.81 already gives 2 columns while 350 /
  // 204 = 1.72 gives 1, and 100 still gives 1. In the live cases 640 / 204 = 3.14 gives 3, and
  // shrinking to 350 gives 1.
  for (const Case& c : {Case{100, 0, false, 1}, Case{408, 0, false, 2}, Case{370, 0, false, 2}, Case{350, 0, false, 1},
                        Case{640, 408, true, 3}, Case{350, 640, true, 1}}) {
    SCOPED_TRACE(c.width);
    grid->fitMatrixWithSize(c.width, c.oldWidth, c.live);
    EXPECT_EQ(grid->numberOfColumns(), c.columns);
    // The six Classic styles divided by the columns, rounded up: 3 columns need (6 + 2) / 3 = 2
    // rows.
    EXPECT_EQ(grid->numberOfRows(), (6 + c.columns - 1) / c.columns);
  }
  // The last case left a single column, so the grid is widened to three again before positions are
  // checked; row 1, column 0 is then the fourth style.
  grid->fitMatrixWithSize(640, 0, false);
  EXPECT_EQ(grid->cellAtRow(0, 2)->name(), "Letterpress") << "cells keep their order row by row";
  EXPECT_EQ(grid->cellAtRow(1, 0)->name(), "Outline");

  // A remembered index past the end selects "My Styles".
  defaults().setInteger(99, T::DefaultsKeys::RecentTemplatesCategoryIndex);
  QWidget other;
  T again(&other);
  EXPECT_EQ(again.ui().categoryPopUp->selectedItem()->data().toString(), "My Styles");
  EXPECT_TRUE(again.customStyles());
  // isHidden is asked because the panel was never shown: isVisible would be false for any child of
  // it.
  EXPECT_FALSE(again.ui().templatesControlsTopContainerView->isHidden());
}

TEST_F(StylesTab, PreviewsComeFromTheFirstEntryThatLoadsAndAreNotEnlarged) {
  QTemporaryDir dir;
  // The two packages keep their previews in different places, and neither the empty package nor
  // the text file offers one. The empty package still gets a cell; the text file does not.
  makePackage(dir.filePath("Sample.vlstyle"), "Preview/Sample.png", {40, 20});
  makePackage(dir.filePath("Big.vlstyle"), "Quicklook/Preview.png", {800, 200});
  QDir().mkpath(dir.filePath("Bare.vlstyle"));
  QFile(dir.filePath("notes.txt")).open(QIODevice::WriteOnly);
  VLStyleTemplateMatrix grid;
  grid.setFolder(dir.path().toStdString());
  ASSERT_EQ(grid.countImages(), 3u);
  const QStringList expected{"Bare", "Big", "Sample"};
  // This grid was never fitted to a width and has one column, so the names run down the rows. They
  // come out sorted although the packages were made in another order.
  for (int r = 0; r < 3; ++r) EXPECT_EQ(grid.cellAtRow(r, 0)->name(), expected[r]);
  EXPECT_TRUE(grid.cellAtRow(0, 0)->previewImageForFittingInSize({200, 90}).isNull()) << "no preview: the name is drawn";
  // The smaller of the two scales wins: 200 / 800 = 0.25 against 90 / 200 = 0.45, so 800 by 200
  // becomes 200 by 50.
  EXPECT_EQ(grid.cellAtRow(1, 0)->previewImageForFittingInSize({200, 90}).size(), QSize(200, 50));
  // It would fit at a larger scale, but keeps its own size.
  EXPECT_EQ(grid.cellAtRow(2, 0)->previewImageForFittingInSize({200, 90}).size(), QSize(40, 20));
}

TEST_F(StylesTab, ClicksApplyAStyleAndDragsCarryIt) {
  vltest::DocumentWindow w;
  ASSERT_TRUE(w.window);
  // The controller is placed in a page of the real window, so the grid belongs to the window whose
  // controller it is given.
  QWidget* panel = w.window->ui().contentTabView->widget(0);
  T t(panel);
  t.setWindowController(w.window);
  t.view()->resize(222, 500);
  t.view()->show();
  // Lets pending resize and layout events run before cell positions are read.
  QApplication::processEvents();
  std::vector<vl::Value> posted;
  auto observation = vl::NotificationCenter::defaultCenter().addObserver(
      VLReplaceContentDataNotification, nullptr, [&](const vl::Notification& n) { posted.push_back(n.userInfo); });
  std::vector<QByteArray> dragged;
  // The bytes are copied inside the runner because the mime data belongs to the QDrag and goes
  // away with it.
  VLStyleTemplateMatrix::setDragRunner([&](QDrag& drag) {
    dragged.push_back(drag.mimeData()->data(VLViewPasteboard::mimeType(StyleTemplateURLPBoardType)));
  });
  VLStyleTemplateMatrix* grid = t.ui().styleTemplateMatrix;
  // The second row is used so that a grid which always took its first cell would fail.
  const QPoint p = grid->cellFrameAtRow(1, 0).center().toPoint();
  // Ten points is a click.
  QTest::mousePress(grid, Qt::LeftButton, {}, p);
  // sqrt(36 + 64) = 10, exactly at the limit.
  QTest::mouseMove(grid, p + QPoint(6, 8));
  QTest::mouseRelease(grid, Qt::LeftButton, {}, p + QPoint(6, 8));
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0]["DataType"].stringValue(), "Template");
  EXPECT_EQ(posted[0]["Filenames"].arrayValue().at(0).stringValue(), *grid->cellAtRow(1, 0)->fullPath());
  EXPECT_EQ(grid->selectedCell(), std::make_optional(std::make_pair(1, 0)));
  // Further is a drag and applies nothing.
  QTest::mousePress(grid, Qt::LeftButton, {}, p);
  // Built by hand because QTest::mouseMove cannot express half a point.
  QMouseEvent move(QEvent::MouseMove, QPointF(p) + QPointF(10.5, 0), grid->mapToGlobal(QPointF(p) + QPointF(10.5, 0)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(grid, &move);
  QTest::mouseRelease(grid, Qt::LeftButton, {}, p + QPoint(11, 0));
  EXPECT_EQ(posted.size(), 1u);
  ASSERT_EQ(dragged.size(), 1u);
  // The drag carries the style's file URL as an archived string, with symbolic links in the path
  // resolved; the expected value is resolved in the same way.
  const vl::Value url = vl::KeyedArchive::unarchiveObjectWithData(vl::Data(dragged[0].begin(), dragged[0].end()));
  EXPECT_EQ(url.stringValue(), QUrl::fromLocalFile(QFileInfo(QString::fromStdString(*grid->cellAtRow(1, 0)->fullPath()))
                                                       .canonicalFilePath()).toString().toStdString());
  // The static runner refers to the local vector, so it is removed before the test ends.
  VLStyleTemplateMatrix::setDragRunner({});
}

TEST_F(StylesTab, SavingTheLayersMakesNumberedStylesAtTheExtentsOrigin) {
  vltest::DocumentWindow w;
  ASSERT_TRUE(w.window);
  // Placed away from the origin, so that the shift made on saving can be seen.
  auto layer = vltest::shapeLayer({{120, 80}, {100, 50}});
  w.add(layer);
  QWidget panel;
  T t(&panel);
  t.setWindowController(w.window);
  // Starting on another category gives the switch to "My Styles" after saving something to prove.
  EXPECT_EQ(t.ui().categoryPopUp->indexOfSelectedItem(), 0);
  const std::optional<std::string> first = t.addTemplate();
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, myStyles() + "/Template 00001.vlstyle");
  EXPECT_TRUE(t.customStyles()) << "saving switches to My Styles";
  EXPECT_EQ(defaults().integerForKey(T::DefaultsKeys::CustomTemplateLastIndex), 1);
  EXPECT_EQ(t.ui().styleTemplateMatrix->countImages(), 1u);

  // The saved style: the extent's size as its page, the layers moved to the origin.
  std::shared_ptr<vl::FileWrapper> package = vl::FileWrapper::readFromPath(*first);
  ASSERT_TRUE(package);
  VL3Document style;
  // The package is read back as a document, which checks the saved contents and not just that a
  // file appeared.
  ASSERT_TRUE(style.readFromFileWrapper(*package, VL3Document::nativeType));
  ASSERT_EQ(style.layers().size(), 1u);
  // The page size is compared with the computed extent of the layers rather than with the 100 by
  // 50 frame given above.
  const vl::Rect extent = VL3Document::extentBoundsForLayers(w.document->layers());
  EXPECT_EQ(style.size(), extent.size);
  const vl::Rect moved = VL3Document::extentBoundsForLayers(style.layers());
  // The shift is floating point arithmetic, so a tiny remainder is allowed.
  EXPECT_NEAR(moved.origin.x, 0, 1e-9);
  EXPECT_NEAR(moved.origin.y, 0, 1e-9);

  // The next number skips names already taken.
  QDir().mkpath(QString::fromStdString(myStyles() + "/Template 00002.vlstyle"));
  const std::optional<std::string> third = t.addTemplate();
  ASSERT_TRUE(third);
  EXPECT_EQ(*third, myStyles() + "/Template 00003.vlstyle");
  EXPECT_EQ(defaults().integerForKey(T::DefaultsKeys::CustomTemplateLastIndex), 3);

  // Moving one to the Trash: selected and highlighted, then deleted.
  VLStyleTemplateMatrix* grid = t.ui().styleTemplateMatrix;
  t.view()->resize(222, 500);
  panel.show();
  QApplication::processEvents();
  // The empty Template 00002 folder counts as a style too, which makes three.
  ASSERT_EQ(grid->countImages(), 3u);
  EXPECT_FALSE(t.ui().deleteButton->isEnabled());
  QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellFrameAtRow(0, 0).center().toPoint());
  EXPECT_TRUE(t.ui().deleteButton->isEnabled()) << "the clicked cell stays highlighted in My Styles";
  // Read before the deletion, because afterwards row 0 holds a different style or none.
  const std::string removed = *grid->cellAtRow(0, 0)->fullPath();
  QTest::mouseClick(t.ui().deleteButton, Qt::LeftButton);
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(removed)));
  // The narrow view shows one column, so one style less is one row less. The selection is dropped
  // too, so it does not pass to the style that moved up.
  EXPECT_EQ(grid->numberOfRows(), 2);
  EXPECT_FALSE(grid->selectedCell());
}

TEST_F(StylesTab, ALockedLayerDisablesEditing) {
  vltest::DocumentWindow w;
  ASSERT_TRUE(w.window);
  auto layer = vltest::shapeLayer({{10, 10}, {50, 50}});
  w.add(layer);
  w.canvas()->selectLayerAtIndex(0);
  QWidget panel;
  T t(&panel);
  t.setWindowController(w.window);
  t.validateControls();
  // The unlocked state is the baseline: without it, a grid disabled for another reason would pass
  // the checks below.
  EXPECT_TRUE(t.ui().styleTemplateMatrix->isEnabled());
  layer->setLocked(true);
  // Validation is run again so that the controls take up the changed lock.
  t.validateControls();
  EXPECT_FALSE(t.ui().categoryPopUp->isEnabled());
  EXPECT_FALSE(t.ui().styleTemplateMatrix->isEnabled());
  EXPECT_FALSE(t.ui().useTextFromStyleCheck->isEnabled());
}

TEST_F(StylesTab, Looks) {
  QWidget panel;
  panel.resize(222, 420);
  T t(&panel);
  // The view is sized by hand to fill the panel, which fixes the dimensions of the grabbed
  // picture.
  t.view()->resize(222, 420);
  panel.show();
  item(t, "Glow")->trigger();
  QApplication::processEvents();
  // Converted to one pixel format so that the comparison does not depend on what the platform's
  // pixmap uses.
  const QImage image = t.view()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  const vltest::GoldenComparison g = vltest::compareWithGolden(image, "browsers/styles-tab.png", "VELLORA_WRITE_STYLES_TAB");
  ASSERT_TRUE(g.loaded);
  // One pixel in 500 may differ: at 222 by 420 that is 93240 / 500 = 186 pixels.
  EXPECT_LE(g.differing, image.width() * image.height() / 500) << "worst " << g.worst;
}

}  // namespace
