// A person browses the Styles tab on the screen the story runs on: the
// window opens at the start-up frame the screen asks for, and the "3D"
// styles show whole inside the column (not cut off on the right).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>

#include "Browsers/VLStyleTemplateMatrix.h"
#include "Core3/VL3Document.h"
#include "Stories/Support/CommonSteps.h"
#include "Stories/Support/Story.h"
#include "VLWorkspace.h"
#include "Window/VLDocumentWindow.h"
#include "Window/VLWindowController.h"

namespace {

using story::Story;

// The cell's picture as the grid's viewport shows it.
QRect shownPicture(VLStyleTemplateMatrix* grid, int row, int column) {
  const QRectF picture = grid->pictureFrameAtRow(row, column);
  return QRectF(QPointF(grid->mapToParent(QPoint(0, 0))) + picture.topLeft(), picture.size()).toAlignedRect();
}

}  // namespace

TEST(StylesTabStory, TheWindowStartsAsTheScreenAsksAndTheThreeDStylesShowWhole) {
  VLWindowController* window = story::app::launch();
  ASSERT_NE(window, nullptr);
  QMainWindow* main = window->mainWindow();
  Story styles("styles-tab");
  story::Person& person = styles.person();
  story::closeWelcomeWindow(styles);

  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  const VLDocumentWindowStartFrame start = startupDocumentWindowFrame(available);
  // Zoomed, the window with its decoration fills the area.
  if (start.zoomed)
    EXPECT_EQ(main->frameGeometry(), available)
        << "the window opened at " << main->frameGeometry().width() << "x" << main->frameGeometry().height();
  else
    EXPECT_EQ(main->size(), start.frame.size()) << "the window opened at " << main->width() << "x" << main->height();

  styles.step("a title is typed into the text inspector",
              [&] { story::typeIntoTextInspector(person, main, QStringLiteral("DEEP")); });
  styles.look("the styles tab opens", [&] { person.click(person.find("Templates", main)); });
  styles.look("the 3D styles are chosen", [&] {
    person.clickAndChoose(person.find("Style Category", main), QString::fromLatin1(VLWorkspace::styles3DTitle));
  });
  auto* grid = person.find<VLStyleTemplateMatrix>("Styles", main);
  ASSERT_NE(grid, nullptr);
  QWidget* viewport = grid->parentWidget();
  ASSERT_NE(viewport, nullptr);
  styles.look("every 3D style's picture lies across the column, none cut off on the right", [&] {
    ASSERT_GT(grid->countImages(), 0u);
    for (int row = 0; row < grid->numberOfRows(); ++row)
      for (int column = 0; column < grid->numberOfColumns(); ++column) {
        if (!grid->cellAtRow(row, column)->fullPath()) continue;
        const QRect shown = shownPicture(grid, row, column);
        EXPECT_GE(shown.left(), 0) << "row " << row;
        EXPECT_LE(shown.right(), viewport->width() - 1) << "row " << row << " is cut off at the column's right edge";
      }
  });
}
