// The photo browser on the Images tab of a real document window, over the
// user's pictures folder pointed at a fixture tree through the XDG user
// folders: the outline lists the folder and the custom-folder group, a
// selection fills the picture grid, a click on a picture puts it into the
// selected image layer as one undo step, and the custom-folder mark picks and
// shows the custom folder.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QProgressBar>
#include <QSplitterHandle>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "Browsers/KWActionCell.h"
#include "Browsers/KWCatalogPictureController.h"
#include "Browsers/KWCatalogPictureView.h"
#include "Browsers/KWMediaLibraryController.h"
#include "Browsers/KWTextImageCell.h"
#include "Browsers/VLFinderSourceController.h"
#include "Browsers/VLPictCatalog.h"
#include "Browsers/VLPictCell.h"
#include "Controls/SwitcherMatrix.h"
#include "Controls/VLFlatButtonCell.h"
#include "Controls/VLSplitView.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextureUnit.h"
#include "Platform/AppKit/PopUpButton.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Support/GoldenImage.h"
#include "Window/DocumentWindowFixture.h"
#include "Window/VLContentSourceController.h"
#include "Window/VLDocumentWindow.h"

namespace {

// The fixtures macro has to expand to a string literal, since the compiler joins it with the rest
// of the path.
const QString kPictures = QStringLiteral(VELLORA_FIXTURES_DIR "/photos/Pictures");

// Polls the condition while running the event loop in 5 ms slices, so results handed over through
// the loop can arrive while the test waits. It gives up after 30 seconds. The condition is
// evaluated once more for the return value, so one that comes true just at the limit still counts.
bool waitUntil(const std::function<bool()>& done) {
  QElapsedTimer guard;
  guard.start();
  while (!done() && guard.elapsed() < 30000) QTest::qWait(5);
  return done();
}

// The user's pictures folder named in the XDG user folders of the test's private config folder.
struct PicturesFolder {
  // Has to run before the code under test asks for the pictures folder. The folder is created
  // first because opening a file for writing does not create missing parents. The local QFile
  // closes when the constructor ends, which puts the line on disk before anyone reads it.
  explicit PicturesFolder(const QString& folder) {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QDir().mkpath(config);
    file = config + "/user-dirs.dirs";
    QFile out(file);
    if (out.open(QIODevice::WriteOnly)) out.write(("XDG_PICTURES_DIR=\"" + folder + "\"\n").toUtf8());
  }
  ~PicturesFolder() { QFile::remove(file); }
  // Kept so that the destructor removes the same path the constructor wrote, even if the config
  // location resolves differently by then.
  QString file;
};

// No custom folder: a folder that is not there drops the remembered one.
void forgetCustomFolder() {
  KWMediaLibraryController::setLastCustomFolderURL("/nonexistent/custom folder");
  // Removing the key comes second, so whatever the setter left stored under it is gone as well.
  vl::UserDefaults::standardUserDefaults().removeObjectForKey(KWMediaLibraryController::kLastCustomFolderURLKey);
}

// Each test gets a fresh fixture. The pictures member is built in the initializer list, so the XDG
// file is in place before the constructor body runs and before a test opens its window. On the way
// out the destructor body runs first, and the member then deletes the file.
struct PhotosTab : ::testing::Test {
  PhotosTab() : pictures(kPictures) {
    // An empty path means no override, so the folder named in the XDG file is the one that counts.
    KWMediaLibraryController::setPicturesFolderPathForTesting({});
    forgetCustomFolder();
  }
  ~PhotosTab() override {
    // The chooser and opener are static and outlive a test, while the lambdas installed by the
    // custom-folder test capture its locals by reference. They must be replaced before another
    // test could call them.
    KWCatalogPictureView::setFolderChooser({});
    KWCatalogPictureView::setFolderOpener({});
    forgetCustomFolder();
  }
  // Opens the Images tab of the window and chooses "Photos".
  KWCatalogPictureView* openPhotos(vltest::DocumentWindow& w) {
    QTest::mouseClick(w.window->ui().contentSwitcher->cellAt(1), Qt::LeftButton);
    // Stored in the fixture because the tests reach the tab's widgets through it later. A missing
    // controller or menu item makes this method return null, which callers must assert on before
    // using the view.
    finder = w.window->contentSourceController()->finderSourceController();
    if (!finder) return nullptr;
    // The item is found by its tag, not its title, so the wording of the menu does not matter.
    // Triggering the action chooses it without opening the popup.
    QAction* photos = nullptr;
    for (QAction* item : finder->ui().categoryPopUpButton->itemArray())
      if (!item->isSeparator() && vl::tagOf(item) == VLFinderSourceController::kPhotosTag) photos = item;
    if (!photos) return nullptr;
    photos->trigger();
    return finder->catalogPictureController() ? finder->catalogPictureController()->view() : nullptr;
  }
  // Selections and reloads finish later through the event loop, so the grid and the tree may be
  // read only after this returned true. The extra processEvents delivers what the last load
  // posted, such as layout or paint events. False means that loads were still pending after the
  // time limit.
  static bool settle(KWCatalogPictureView& view) {
    const bool done = waitUntil([&] { return view.pendingLoads() == 0; });
    QApplication::processEvents();
    return done;
  }
  // Lists the file names in reading order: index i sits at row i / columns and column i % columns,
  // so with two columns index 3 is row 1, column 1. A position without a cell is skipped, which
  // makes the list shorter than imagesCount; a cell without a path gives an empty name.
  static QStringList captions(const VLPictCatalog& grid) {
    QStringList out;
    for (int i = 0; i < grid.imagesCount(); ++i)
      if (const VLPictCell* cell = grid.cellAtRow(i / grid.numberOfColumns(), i % grid.numberOfColumns()))
        out << QFileInfo(QString::fromStdString(grid.filePathOfCell(*cell).value_or(""))).fileName();
    return out;
  }
  // Reads the direct children of the parent, not deeper levels. The default invalid index stands
  // for the top level of the model.
  static QStringList rowNames(QTreeView& outline, const QModelIndex& parent = {}) {
    QStringList out;
    for (int r = 0; r < outline.model()->rowCount(parent); ++r) out << outline.model()->index(r, 0, parent).data().toString();
    return out;
  }
  // Scrolling comes first because visualRect answers in viewport coordinates for the current
  // scroll position. For the same reason the click goes to the viewport and not to the outline
  // itself. Column 0 is the name, column 1 the place of the mark.
  void clickRow(KWCatalogPictureView& view, const QModelIndex& index, int column = 0) {
    QTreeView* outline = view.catalogPictureOutlineView();
    outline->scrollTo(index);
    const QRect r = outline->visualRect(index.sibling(index.row(), column));
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, r.center());
  }

  PicturesFolder pictures;
  // Null until openPhotos has run; not owned by the fixture.
  VLFinderSourceController* finder = nullptr;
};

// Goes through the selections in one window, and each step starts from the selection the step
// before left behind. Every change of selection is followed by settle, since the grid is filled by
// a load that ends later.
TEST_F(PhotosTab, TheOutlineListsThePicturesFolderAndASelectionFillsTheGrid) {
  // Checked before a window opens: with the wrong folder the later expectations would fail for
  // reasons that are hard to read.
  ASSERT_EQ(KWMediaLibraryController::picturesFolderPath(), kPictures.toStdString()) << "the XDG pictures folder";
  vltest::DocumentWindow w;
  ASSERT_TRUE(w.window);
  KWCatalogPictureView* view = openPhotos(w);
  ASSERT_TRUE(view);
  EXPECT_EQ(finder->ui().contentTabView->currentWidget()->property("identifier").toString(), "MEDIA_LIBRARY");
  EXPECT_EQ(view->parentWidget(), finder->ui().contentTabView->currentWidget());
  ASSERT_TRUE(settle(*view));
  EXPECT_TRUE(view->catalogPictureOutlineViewProgress()->isHidden()) << "the spinner goes when the tree is in";

  QTreeView* outline = view->catalogPictureOutlineView();
  const QStringList top = rowNames(*outline);
  ASSERT_EQ(top.size(), 2);
  EXPECT_EQ(top[0], "Pictures");
  const QModelIndex root = outline->model()->index(0, 0);
  EXPECT_EQ(rowNames(*outline, root), (QStringList{"Family", "Holidays"}));
  const std::shared_ptr<KWMediaGroup> custom = view->groupAtIndex(outline->model()->index(1, 0));
  ASSERT_TRUE(custom);
  EXPECT_EQ(custom->mediaSourceIdentifier(), KWMediaLibraryController::kCustomFolderIdentifier) << "last, with no folder yet";
  // The second column carries the mark's identifier under the user role. A null value, as on the
  // Pictures row, means there is no mark to click there.
  EXPECT_EQ(outline->model()->index(1, 1).data(Qt::UserRole).toString(), KWActionCell::kGotoCustomFolder);
  EXPECT_TRUE(outline->model()->index(0, 1).data(Qt::UserRole).isNull());

  // The first group is selected: the folder's own pictures.
  VLPictCatalog* grid = view->catalogPictureMatrix();
  // A group shows its own pictures and not those of its subgroups: the files in Family and
  // Holidays are absent here.
  EXPECT_EQ(captions(*grid), (QStringList{"portrait.png"}));
  clickRow(*view, view->indexOfGroupNamed("Holidays"));
  ASSERT_TRUE(settle(*view));
  EXPECT_EQ(captions(*grid), (QStringList{"beach.png", "dunes.png", "sea.png"}));
  // Two groups with Ctrl: their pictures one after the other.
  QTest::mouseClick(outline->viewport(), Qt::LeftButton, Qt::ControlModifier,
                    outline->visualRect(view->indexOfGroupNamed("Family")).center());
  ASSERT_TRUE(settle(*view));
  // Three pictures from Holidays and one from Family. Only the count is checked, not the order of
  // the groups.
  EXPECT_EQ(captions(*grid).size(), 4);
  // The custom-folder group holds nothing yet: the grid empties.
  clickRow(*view, outline->model()->index(1, 0));
  ASSERT_TRUE(settle(*view));
  EXPECT_EQ(grid->imagesCount(), 0);

  // Keyboard: Up goes back to the group above the custom folder's row.
  clickRow(*view, view->indexOfGroupNamed("Holidays"));
  ASSERT_TRUE(settle(*view));
  outline->setFocus();
  // The selection stands on Holidays, the second child of Pictures, so one step up lands on Family
  // with its single picture.
  QTest::keyClick(outline, Qt::Key_Up);
  ASSERT_TRUE(settle(*view));
  EXPECT_EQ(captions(*grid), (QStringList{"cake.png"}));

  // A reload keeps the selection.
  view->loadMediaLibrary();
  // This has to be checked before settle, because the spinner is hidden again once the listing has
  // ended.
  EXPECT_FALSE(view->catalogPictureOutlineViewProgress()->isHidden()) << "the spinner shows while listing";
  ASSERT_TRUE(settle(*view));
  const QModelIndexList selected = outline->selectionModel()->selectedRows(0);
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected.front().data().toString(), "Family");
  EXPECT_EQ(captions(*grid), (QStringList{"cake.png"}));
}

// The grid is as wide as the column that shows it: wider, the pictures of
// its right-hand column would lie outside the panel with no way to scroll to them.
TEST_F(PhotosTab, TheGridSpansTheWidthOfItsColumn) {
  vltest::DocumentWindow w;
  ASSERT_TRUE(w.window);
  // The window is shown so that the layout gives the widgets their real sizes; the widths compared
  // below depend on it.
  w.window->mainWindow()->show();
  KWCatalogPictureView* view = openPhotos(w);
  ASSERT_TRUE(view);
  ASSERT_TRUE(settle(*view));
  clickRow(*view, view->indexOfGroupNamed("Holidays"));
  ASSERT_TRUE(settle(*view));
  VLPictCatalog* grid = view->catalogPictureMatrix();
  // Makes sure the grid is filled before its geometry is judged.
  ASSERT_EQ(grid->imagesCount(), 3);
  const QWidget* viewport = grid->parentWidget();
  ASSERT_TRUE(viewport);
  EXPECT_LE(grid->width(), viewport->width()) << "the grid is wider than the column it is shown in";
  // Checks the last cell as well as the widget's width, since cells could be laid out past the
  // edge of a widget that itself fits. One unit of slack is allowed at the right edge.
  EXPECT_LE(VLPictCatalog::cellFrame(0, grid->numberOfColumns() - 1).right(), viewport->width() + 1)
      << "the grid's last column lies outside the column it is shown in";
}

// The outline and the grid share a split view with a black divider that a drag moves.
TEST_F(PhotosTab, TheDividerIsDrawnBlackAndADragMovesIt) {
  vltest::DocumentWindow w;
  ASSERT_TRUE(w.window);
  KWCatalogPictureView* view = openPhotos(w);
  ASSERT_TRUE(view);
  ASSERT_TRUE(settle(*view));
  VLSplitView* split = view->splitView();
  ASSERT_NE(split, nullptr);
  // QSplitter keeps handle 0 hidden; handle 1 is the one between the first two panes.
  QSplitterHandle* divider = split->handle(1);
  ASSERT_NE(divider, nullptr);
  ASSERT_GT(divider->height(), 0);
  const QImage drawn = divider->grab().toImage();
  EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, drawn.height() / 2), QColor(Qt::black));
  const int before = split->sizes().front();
  const QPoint middle = divider->rect().center();
  QTest::mousePress(divider, Qt::LeftButton, {}, middle);
  const QPointF to(middle + QPoint(0, 30));
  // Built by hand so that the event reports the left button as held down: a splitter handle
  // ignores moves without it. The changed button is NoButton, as is usual for a move. sendEvent
  // delivers it at once, so the drag is handled before the release.
  QMouseEvent move(QEvent::MouseMove, to, divider->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(divider, &move);
  QTest::mouseRelease(divider, Qt::LeftButton, {}, middle + QPoint(0, 30));
  EXPECT_GT(split->sizes().front(), before) << "the divider did not move";
}

// Only the later selection may end up in the grid, whichever of the two loads finishes first.
TEST_F(PhotosTab, AQuickerSecondSelectionWins) {
  vltest::DocumentWindow w;
  ASSERT_TRUE(w.window);
  KWCatalogPictureView* view = openPhotos(w);
  ASSERT_TRUE(view && settle(*view));
  QTreeView* outline = view->catalogPictureOutlineView();
  // Both selections go straight to the selection model with no event processing between them, so
  // the first load cannot be shown through the event loop before the second selection is made.
  outline->selectionModel()->select(view->indexOfGroupNamed("Holidays"),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  outline->selectionModel()->select(view->indexOfGroupNamed("Family"),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  ASSERT_TRUE(settle(*view));
  EXPECT_EQ(captions(*view->catalogPictureMatrix()), (QStringList{"cake.png"}));
}

TEST_F(PhotosTab, AClickOnAPicturePutsItIntoTheSelectedImageLayerAsOneUndoStep) {
  vltest::DocumentWindow w;
  ASSERT_TRUE(w.window);
  const auto image = vltest::shapeLayer({100, 100, 120, 90}, false, VL3LayerTagImage);
  w.add(image);
  // The picture goes into the current layer, so the image layer just added is made current before
  // the click.
  w.canvas()->setCurrentLayerIndex(0);
  KWCatalogPictureView* view = openPhotos(w);
  ASSERT_TRUE(view && settle(*view));
  clickRow(*view, view->indexOfGroupNamed("Holidays"));
  ASSERT_TRUE(settle(*view));
  // The golden image has a fixed size, so the window needs one too. Processing events lets the new
  // layout take effect before the tab is grabbed.
  w.window->mainWindow()->resize(1100, 721);
  QApplication::processEvents();

  // VELLORA_WRITE_PHOTOS_TAB names a file to save the tab to.
  QWidget* tab = finder->view();
  const QImage shot = tab->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  const vltest::GoldenComparison g = vltest::compareWithGolden(shot, "browsers/photos-tab.png", "VELLORA_WRITE_PHOTOS_TAB");
  ASSERT_TRUE(g.loaded) << "missing or resized browsers/photos-tab.png";
  // Allows one pixel in 500 to differ, which absorbs small rendering differences: a tab of 300 by
  // 700 pixels may differ in 420 of them.
  EXPECT_LE(g.differing, shot.width() * shot.height() / 500) << "worst " << g.worst;

  vl::UndoManager& undo = w.document->undoManager();
  // Drops the steps recorded while the test was being set up, so that the count of one below
  // belongs to the click alone.
  undo.removeAllActions();
  const std::string before = image->styleUnit2D()->textureUnit()->dataRef().value_or("");
  VLPictCatalog* grid = view->catalogPictureMatrix();
  // Row 0, column 1 is index 1, and the second picture of Holidays is dunes.png.
  QTest::mouseClick(grid, Qt::LeftButton, {}, VLPictCatalog::cellFrame(0, 1).center().toPoint());
  QApplication::processEvents();
  EXPECT_EQ(grid->selectedIndex(), 1);
  const std::string after = image->styleUnit2D()->textureUnit()->dataRef().value_or("");
  EXPECT_NE(after, before);
  EXPECT_NE(after.find("dunes"), std::string::npos) << after;
  EXPECT_EQ(image->styleUnit2D()->fillType(), 1) << "a texture fill";
  EXPECT_EQ(w.document->layers().size(), 1u) << "the selected image layer took it";
  EXPECT_EQ(undo.undoCount(), 1u);
  undo.undo();
  EXPECT_EQ(image->styleUnit2D()->textureUnit()->dataRef().value_or(""), before);
  undo.redo();
  EXPECT_EQ(image->styleUnit2D()->textureUnit()->dataRef().value_or(""), after);
}

TEST_F(PhotosTab, TheCustomFolderMarkChoosesAndThenShowsTheFolder) {
  QTemporaryDir custom;
  // The copy gets a name that does not occur in the pictures folder, so party.png in the grid can
  // only have come from the custom folder.
  ASSERT_TRUE(QFile::copy(kPictures + "/Family/cake.png", custom.filePath("party.png")));
  QString asked;
  // Stands in for the folder dialog: it records where the dialog would have started and answers
  // with the temporary folder.
  KWCatalogPictureView::setFolderChooser([&](QWidget*, const QString& start) -> std::optional<QString> {
    asked = start;
    return custom.path();
  });
  std::vector<QUrl> shown;
  KWCatalogPictureView::setFolderOpener([&](const QUrl& url) {
    shown.push_back(url);
    return true;
  });
  vltest::DocumentWindow w;
  ASSERT_TRUE(w.window);
  KWCatalogPictureView* view = openPhotos(w);
  ASSERT_TRUE(view && settle(*view));
  QTreeView* outline = view->catalogPictureOutlineView();
  EXPECT_FALSE(view->openCustomFolderInFinder()) << "only with the custom-folder row selected";

  // The mark of the selected custom-folder row: no folder yet, so the chooser.
  clickRow(*view, outline->model()->index(1, 0));
  ASSERT_TRUE(settle(*view));
  // The row was selected by the click before; this one hits the mark in column 1. The chooser
  // answers at once, so its start folder can be checked without settling, but the tree has to be
  // reloaded before it shows the choice.
  clickRow(*view, outline->model()->index(1, 0), 1);
  EXPECT_EQ(asked, QDir::homePath());
  EXPECT_TRUE(shown.empty());
  ASSERT_TRUE(settle(*view));
  // The stored path has its links resolved, so the temporary folder is made canonical too before
  // comparing.
  EXPECT_EQ(KWMediaLibraryController::lastCutomFolderURL().value_or(""), QDir(custom.path()).canonicalPath().toStdString());
  // Fetched again after the reload, because a model index must not be kept across changes to the
  // model.
  const QModelIndex customRow = outline->model()->index(1, 0);
  EXPECT_EQ(rowNames(*outline, customRow), (QStringList{QFileInfo(custom.path()).fileName()}));
  clickRow(*view, outline->model()->index(0, 0, customRow));
  ASSERT_TRUE(settle(*view));
  EXPECT_EQ(captions(*view->catalogPictureMatrix()), (QStringList{"party.png"}));

  // With a folder chosen, the mark (a click, or Return on it) shows it in the file manager.
  clickRow(*view, outline->model()->index(1, 0));
  ASSERT_TRUE(settle(*view));
  clickRow(*view, outline->model()->index(1, 0), 1);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(QDir(shown.front().toLocalFile()).canonicalPath(), QDir(custom.path()).canonicalPath());
  // Return acts on the current cell, so the mark's column is made current and not just the row.
  outline->setCurrentIndex(outline->model()->index(1, 1));
  outline->setFocus();
  QTest::keyClick(outline, Qt::Key_Return);
  EXPECT_EQ(shown.size(), 2u);
  // A click where the mark would be on another row does nothing.
  clickRow(*view, outline->model()->index(0, 0), 1);
  EXPECT_EQ(shown.size(), 2u);
}

// With an image, the text starts after 5 pixels, the image and 5 more, and runs to the frame's
// right edge: 0 + 5 + 16 + 5 = 26, leaving 200 - 26 = 174. Without an image the text starts at the
// frame's left edge and is 10 narrower than the frame, here 190.
TEST(PhotoBrowserCells, NameAndMarkGeometry) {
  struct Case {
    QRect frame;
    QSize image;
    QRect imageRect, textRect;
  } cases[] = {
      {{0, 0, 200, 20}, {16, 16}, {5, 3, 16, 16}, {26, 1, 174, 19}},
      {{10, 40, 150, 18}, {16, 16}, {15, 41, 16, 16}, {36, 41, 124, 17}},
      {{0, 0, 200, 20}, {}, {}, {0, 1, 190, 19}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KWTextImageCell::imageRect(c.frame, c.image), c.imageRect);
    EXPECT_EQ(KWTextImageCell::textRect(c.frame, c.image), c.textRect);
  }
  // The arrow is a 12 by 12 square centred in the frame: 200 + (24 - 12) / 2 = 206 and 40 + (20 -
  // 12) / 2 = 44.
  EXPECT_EQ(KWActionCell::arrowRect({200, 40, 24, 20}), QRect(206, 44, 12, 12));
}

}  // namespace
