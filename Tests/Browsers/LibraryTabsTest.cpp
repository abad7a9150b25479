// The bundled library as a newcomer meets it in a document window's content
// panel and in the sample browser: every bundled category well filled (the
// "3D" styles in wide cells), and the empty "My Styles", "Photos" and
// "Recent" each saying how to fill them, until they are filled; every
// style's picture inside the visible column at both screens. With
// VELLORA_CONTENT_SCREENSHOTS naming a folder, each tab's picture is saved
// there (QWidget::grab) for a look.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>

#include <cstdlib>

#include "Browsers/KWCatalogPictureController.h"
#include "Browsers/KWCatalogPictureView.h"
#include "Browsers/VLAssistantController.h"
#include "Browsers/VLAssistantTabButtonsView.h"
#include "Browsers/VLEmptyStateLine.h"
#include "Browsers/VLFinderSourceController.h"
#include "Browsers/VLIconController.h"
#include "Browsers/VLImageBrowserView.h"
#include "Browsers/VLSourceMatrix.h"
#include "Browsers/VLStyleTemplateMatrix.h"
#include "Browsers/VLTemplatesController.h"
#include "Controls/SwitcherMatrix.h"
#include "Controls/VLBackgroundView.h"
#include "Controls/VLFlatButtonCell.h"
#include "Core3/VL3DocumentController.h"
#include "Platform/AppKit/Core/DocumentController.h"
#include "Platform/AppKit/PopUpButton.h"
#include "Platform/Foundation/UserDefaults.h"
#include "VLWorkspace.h"
#include "Window/DocumentWindowFixture.h"
#include "Window/VLContentSourceController.h"
#include "Window/VLDocumentWindowFiles.h"
#include "Window/VLDocumentWindow.h"
#include "Window/VLDocumentWindowFiles.h"
#include "Window/VLWindowController.h"

namespace {

vl::UserDefaults& defaults() { return vl::UserDefaults::standardUserDefaults(); }

void screenshot(QWidget* widget, const QString& name) {
  const char* folder = std::getenv("VELLORA_CONTENT_SCREENSHOTS");
  if (!folder || !widget) return;
  QDir().mkpath(QString::fromLocal8Bit(folder));
  widget->grab().save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
}

QAction* itemWithData(vl::PopUpButton* popUp, const QString& data, bool suffix = false) {
  for (QAction* item : popUp->itemArray())
    if (!item->isSeparator() && (suffix ? item->data().toString().endsWith("/" + data) : item->data().toString() == data))
      return item;
  return nullptr;
}

// Chooses each bundled style category in turn ("My Styles" not) and calls
// back with its name; answers how many there were.
template <typename Each>
int forEachBundledStyleCategory(const VLTemplatesViewUI& ui, Each each) {
  int categories = 0;
  for (QAction* item : ui.categoryPopUp->itemArray()) {
    const QString name = item->data().toString();
    if (item->isSeparator() || name == VLTemplatesController::kMyStyles) continue;
    SCOPED_TRACE(name.toStdString());
    ++categories;
    item->trigger();
    QApplication::processEvents();
    each(name);
  }
  return categories;
}

QRect rectIn(QWidget* widget, QWidget* ancestor, const QRectF& local) {
  return QRectF(QPointF(widget->mapTo(ancestor, QPoint(0, 0))) + local.topLeft(), local.size()).toAlignedRect();
}

template <typename Condition>
bool waitFor(Condition condition) {
  QElapsedTimer guard;
  guard.start();
  while (!condition() && guard.elapsed() < 30000) QTest::qWait(5);
  return condition();
}

TEST(LibraryTabs, StylesImagesAndShapesShowTheLibraryAndMyStylesSaysHowToFillIt) {
  for (const char* key : {VLTemplatesController::DefaultsKeys::RecentTemplatesCategoryIndex,
                          VLFinderSourceController::DefaultsKeys::RecentFinderCategoryIndex,
                          VLFinderSourceController::DefaultsKeys::RecentClipartPath})
    defaults().removeObjectForKey(key);
  QDir(QString::fromStdString(VLWorkspace::getSandboxStylesPath() + "/My Styles")).removeRecursively();
  vltest::DocumentWindow w;
  ASSERT_TRUE(w.window);
  w.add(vltest::textLayer("Mine", {{40, 40}, {200, 80}}));
  VLContentSourceController* content = w.window->contentSourceController();
  ASSERT_TRUE(content);
  SwitcherMatrix* switcher = w.window->ui().contentSwitcher;
  QWidget* panel = content->contentTabView();

  // Styles: every bundled category, the "3D" one in 400-point cells.
  QTest::mouseClick(switcher->cellAt(0), Qt::LeftButton);
  VLTemplatesController* styles = content->templatesController();
  ASSERT_TRUE(styles);
  const VLTemplatesViewUI& ui = styles->ui();
  VLEmptyStateLine* myStylesLine = VLEmptyStateLine::of(ui.catalogContainerView);
  ASSERT_TRUE(myStylesLine);
  const int categories = forEachBundledStyleCategory(ui, [&](const QString& name) {
    EXPECT_GE(ui.styleTemplateMatrix->countImages(), 6u);
    EXPECT_EQ(ui.styleTemplateMatrix->cellSize().width(), name == VLWorkspace::styles3DTitle ? 400 : 200);
    EXPECT_FALSE(myStylesLine->isVisible()) << "only an empty category says how to fill it";
    screenshot(panel, "styles-" + name);
  });
  EXPECT_GE(categories, 6);

  // "My Styles", empty: the line says how to fill it; saving the layers as a
  // style (the + button) lists the style and the line goes.
  itemWithData(ui.categoryPopUp, VLTemplatesController::kMyStyles)->trigger();
  QApplication::processEvents();
  EXPECT_EQ(ui.styleTemplateMatrix->countImages(), 0u);
  ASSERT_TRUE(myStylesLine->isVisible());
  EXPECT_TRUE(myStylesLine->text().contains("My Styles"));
  EXPECT_TRUE(myStylesLine->text().contains("+"));
  EXPECT_GT(myStylesLine->width(), ui.catalogContainerView->width() / 2) << "over the grid";
  screenshot(panel, "styles-my-styles-empty");
  QTest::mouseClick(ui.addButton, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(ui.styleTemplateMatrix->countImages(), 1u);
  EXPECT_FALSE(myStylesLine->isVisible());

  // Images: the clip-art categories, six pictures or more each.
  QTest::mouseClick(switcher->cellAt(1), Qt::LeftButton);
  VLFinderSourceController* images = content->finderSourceController();
  ASSERT_TRUE(images);
  for (const char* folder : {"Backgrounds", "Light_effects"}) {
    SCOPED_TRACE(folder);
    QAction* item = itemWithData(images->ui().categoryPopUpButton, folder, true);
    ASSERT_TRUE(item);
    item->trigger();
    ASSERT_TRUE(waitFor([&] { return images->pendingScans() == 0 && images->images().size() >= 6; }));
    waitFor([&] { return images->ui().imageBrowser->pendingThumbnails() == 0; });
    screenshot(panel, QString("images-") + folder);
  }

  // "Photos" with an empty pictures folder: the line says how to fill it.
  QAction* photos = nullptr;
  for (QAction* item : images->ui().categoryPopUpButton->itemArray())
    if (!item->isSeparator() && vl::tagOf(item) == VLFinderSourceController::kPhotosTag) photos = item;
  ASSERT_TRUE(photos);
  photos->trigger();
  ASSERT_TRUE(images->catalogPictureController());
  const KWCatalogPictureView* catalog = images->catalogPictureController()->view();
  ASSERT_TRUE(catalog);
  VLEmptyStateLine* photosLine = VLEmptyStateLine::of(catalog->catalogPictureScrollView()->viewport());
  ASSERT_TRUE(photosLine);
  ASSERT_TRUE(waitFor([&] { return photosLine->isVisible(); }));
  EXPECT_TRUE(photosLine->text().contains("picture folder"));
  screenshot(panel, "images-photos-empty");

  // Shapes.
  QTest::mouseClick(switcher->cellAt(2), Qt::LeftButton);
  ASSERT_TRUE(content->iconController());
  EXPECT_GT(content->iconController()->ui().sourceMatrix->countTrueCell(), 6u);
  screenshot(panel, "shapes");
}

// The Styles tab in the document window as it starts on a 1366 x 768 and on
// a 1920 x 1080 screen: in every category each style's picture lies whole
// inside the visible column (the grid scrolls only up and down), and cells
// wider than the column are scaled down keeping their proportions.
TEST(LibraryTabs, EveryStyleCategorysPicturesLieInsideTheVisibleColumnAtBothScreens) {
  vl::UserDefaults::standardUserDefaults().removeObjectForKey(
      VLTemplatesController::DefaultsKeys::RecentTemplatesCategoryIndex);
  for (const QSize screen : {QSize(1366, 768), QSize(1920, 1080)}) {
    SCOPED_TRACE(std::to_string(screen.width()) + "x" + std::to_string(screen.height()));
    const VLDocumentWindowStartFrame start = startupDocumentWindowFrame(QRect(QPoint(0, 0), screen));
    vltest::DocumentWindow w({600, 400}, start.zoomed ? screen : start.frame.size());
    ASSERT_TRUE(w.window);
    w.add(vltest::textLayer("Fit", {{40, 40}, {200, 80}}));
    QTest::mouseClick(w.window->ui().contentSwitcher->cellAt(0), Qt::LeftButton);
    VLTemplatesController* styles = w.window->contentSourceController()->templatesController();
    ASSERT_TRUE(styles);
    const VLTemplatesViewUI& ui = styles->ui();
    VLStyleTemplateMatrix* grid = ui.styleTemplateMatrix;
    QWidget* viewport = ui.scrollView->viewport();
    QWidget* window = w.window->mainWindow();
    const int categories = forEachBundledStyleCategory(ui, [&](const QString& name) {
      ASSERT_GT(grid->countImages(), 0u);
      // The column itself is inside the window.
      EXPECT_TRUE(window->rect().contains(rectIn(viewport, window, viewport->rect())));
      const QSizeF asked = grid->cellSize(), fitted = grid->fittedCellSize();
      EXPECT_LE(fitted.width(), asked.width());
      EXPECT_NEAR(fitted.width() / fitted.height(), asked.width() / asked.height(), 0.05) << "proportions kept";
      int pictures = 0;
      for (int row = 0; row < grid->numberOfRows(); ++row)
        for (int column = 0; column < grid->numberOfColumns(); ++column) {
          if (!grid->cellAtRow(row, column)->fullPath()) continue;
          const QRectF picture = grid->pictureFrameAtRow(row, column);
          EXPECT_FALSE(grid->cellAtRow(row, column)->preview().isNull()) << "row " << row;
          ui.scrollView->ensureVisible(int(picture.center().x()), int(picture.center().y()), 0,
                                       int(picture.height() / 2) + 1);
          const QRect shown = rectIn(grid, viewport, picture);
          EXPECT_TRUE(viewport->rect().contains(shown))
              << "row " << row << ": the picture at " << shown.x() << "," << shown.y() << " " << shown.width() << "x"
              << shown.height() << " in a column of " << viewport->width() << "x" << viewport->height();
          ++pictures;
        }
      EXPECT_EQ(size_t(pictures), grid->countImages());
      ui.scrollView->ensureVisible(0, 0);
      screenshot(ui.view, "styles-fit-" + QString::number(screen.width()) + "-" + name);
    });
    EXPECT_GE(categories, 6);
  }
}

TEST(LibraryTabs, SampleBrowserOffersFourSamplesPerCategoryAndAnEmptyRecentSaysHowToFillIt) {
  VLWindowController::registerInterface();
  using A = VLAssistantController;
  A::sharedAssistantController().reset();
  defaults().removeObjectForKey(A::DefaultsKeys::VLAssistantRecentCategoryIndex);
  // Documents saved or opened by earlier tests are recent ones too.
  VLDocumentWindowFiles::clearRecentDocuments();
  VL3DocumentController controller;
  {
    A& a = A::sharedAssistantController();
    ASSERT_TRUE(a.forceShowDialogWithKind(A::SampleBrowser));
    const VLAssistantUI& ui = a.ui();
    VLEmptyStateLine* recentLine = VLEmptyStateLine::of(ui.imageBrowserView);
    ASSERT_TRUE(recentLine);
    ASSERT_GE(a.templates().size(), 4u);
    for (int i = 0; i < int(a.templates().size()); ++i) {
      SCOPED_TRACE(a.templates()[size_t(i)].title.toStdString());
      ui.categoryTabButtons->setSelectedIndex(i);
      QApplication::processEvents();
      const bool recent = a.templates()[size_t(i)].tag == A::kRecentTag;
      EXPECT_EQ(recentLine->isVisible(), recent);
      if (recent) {
        EXPECT_TRUE(ui.imageBrowserView->items().empty());
        EXPECT_TRUE(recentLine->text().contains("save"));
        screenshot(ui.window, "samples-recent-empty");
      } else {
        EXPECT_GE(ui.imageBrowserView->items().size(), 4u);
        waitFor([&] { return ui.imageBrowserView->pendingThumbnails() == 0; });
        screenshot(ui.window, "samples-" + a.templates()[size_t(i)].title);
      }
    }
  }
  A::sharedAssistantController().reset();
  if (auto* documents = vl::DocumentController::sharedDocumentController())
    while (!documents->documents().empty()) VLDocumentWindowFiles::closeDocument(documents->documents().front().get());
}

}  // namespace
