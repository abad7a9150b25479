// A badge arranged from a title and a star, as a person arranges it: the
// shapes browser, the canvas's handles, the layers panel, the Arrange menu,
// the document size sheet, and the page exported in every format.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <cmath>

#include "Canvas/VLView.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Stories/Support/CommonSteps.h"
#include "Stories/Support/ExportReader.h"
#include "Stories/Support/Story.h"
#include "VLDot.h"
#include "Window/VLLayersPanelModel.h"
#include "Window/VLWindowController.h"

namespace {

using story::Check;
using story::Story;

using story::onCanvas;

// Where the canvas shows a handle of the one selected layer.
QPoint handleOnCanvas(VLView* view, const VL3Layer&, const VLDot& dot) {
  // The layer is not consulted. The point is mapped through the view's selection, so the dot must
  // belong to the layer selected at the time of the call.
  return story::selectionPointOnCanvas(view, dot.point());
}

// The handle the canvas draws at the layer's bottom-right corner.
std::shared_ptr<VLDot> cornerHandle(VLView* view, const VL3Layer& layer) {
  // Canvas y grows downwards, so the corner with the largest x + y lies furthest to the bottom
  // right. Corners at (10, 10), (110, 10), (10, 60) and (110, 60) score 20, 120, 70 and 170, and
  // the last is taken. The result is null when no corner handle is displayed, so callers check it
  // before use.
  std::shared_ptr<VLDot> best;
  // Lower than any score a canvas point can have, so the first corner is accepted even at negative
  // coordinates.
  double bestScore = -1e300;
  for (const std::shared_ptr<VLDot>& dot : view->displayedHandles()) {
    if (!dot->isCornerDot()) continue;
    const QPoint at = handleOnCanvas(view, layer, *dot);
    if (at.x() + at.y() > bestScore) {
      bestScore = at.x() + at.y();
      best = dot;
    }
  }
  return best;
}

// The row of the layers table that shows the layer: the top of the stack first.
int rowOf(VL3Document* document, const std::shared_ptr<VL3Layer>& layer) {
  const auto& layers = document->layers();
  const auto at = std::find(layers.begin(), layers.end(), layer);
  // The document keeps its layers bottom first and the table shows them top first, so the index is
  // mirrored. With the layers star, title, the title gives 1 - 1 = 0 and the star 2 - 1 = 1. A
  // layer that is not in the document gives -1.
  return at == layers.end() ? -1 : int(layers.end() - at) - 1;
}

// The cell's rectangle is in viewport coordinates, so the click goes to the viewport and not to
// the table itself. A failed assertion here returns from this helper only, and the calling step
// carries on.
void clickCell(story::Person& person, QTableView* table, int row, int column, bool twice = false) {
  const QRect cell = table->visualRect(table->model()->index(row, column));
  ASSERT_TRUE(cell.isValid()) << "row " << row << " column " << column << " is not shown";
  if (twice)
    person.doubleClick(table->viewport(), cell.center());
  else
    person.click(table->viewport(), cell.center());
}

// A layer counts as text by the type of its data source. A layer without a data source is not
// text, since casting a null pointer gives null.
bool isText(const std::shared_ptr<VL3Layer>& layer) {
  return std::dynamic_pointer_cast<VL3TextDataSource>(layer->dataSource()) != nullptr;
}

struct Format {
  const char* name;  // as the export sheet's format menu says it
  const char* extension;
  int level;  // what a lossy format may change of a pixel
};

// One continuous session: each step starts from the selection, stacking order and page that the
// steps before it left, so they cannot be reordered or run alone. An assertion inside a step's
// lambda leaves only that lambda, which is why results are checked again after the step.
TEST(BadgeStory, ABadgeArrangedAndExportedInEveryFormat) {
  VLWindowController* window = story::app::launch();
  ASSERT_NE(window, nullptr);
  QMainWindow* main = window->mainWindow();
  Story badge("badge");
  story::Person& person = badge.person();
  VL3Document* document = badge.document();

  story::closeWelcomeWindow(badge);
  badge.step("the title is typed", [&] { story::typeIntoTextInspector(person, main, QStringLiteral("SALE")); });

  VLView* view = badge.canvas();
  // A shape chosen while the title is selected would take the title's place.
  badge.look("a click on the empty page leaves nothing selected",
             [&] { person.click(view, onCanvas(view, {4, 4})); });
  EXPECT_EQ(view->selectedLayer(), nullptr);
  badge.look("the shapes tab opens", [&] { person.click(person.find("Shapes", main)); });
  badge.step("a star is added from the shapes browser",
             [&] { story::chooseShape(person, main, QStringLiteral("5-Point Star")); });
  // The title and the star. The count is settled before back() is read, because a new layer goes
  // to the end of the list, which is the front of the stack.
  ASSERT_EQ(document->layers().size(), 2u);
  std::shared_ptr<VL3Layer> star = document->layers().back();
  EXPECT_FALSE(isText(star)) << "the shapes browser left the new layer a text";

  badge.step("the star goes behind the title from the Arrange menu",
             [&] { person.chooseMenu({"Arrange", "Send Backward"}); });
  EXPECT_EQ(document->layers().front(), star) << "Send Backward left the star in front of the title";

  // A copy taken before the drag, since the layer's own size changes with it.
  const vl::Size before = star->size();
  badge.step("the star is made larger by dragging its corner handle", [&] {
    std::shared_ptr<VLDot> corner = cornerHandle(view, *star);
    ASSERT_NE(corner, nullptr) << "the canvas shows no corner handle on the star";
    const QPoint from = handleOnCanvas(view, *star, *corner);
    person.drag(view, from, from + QPoint(60, 40));
  });
  // The drag is measured in canvas pixels and the size in page units, so the check asks for a
  // clear gain and not for exactly 60.
  EXPECT_GT(star->size().width, before.width + 20) << "dragging the corner handle did not widen the star";

  badge.step("the star is turned by dragging just outside its corner", [&] {
    // The handle is looked up again because the resize has moved it.
    std::shared_ptr<VLDot> corner = cornerHandle(view, *star);
    ASSERT_NE(corner, nullptr);
    // Seven pixels further out on both axes, so the press lands beside the handle and turns the
    // star where a press on the handle would resize it.
    const QPoint at = handleOnCanvas(view, *star, *corner) + QPoint(7, 7);
    const QPoint centre = onCanvas(view, {star->originPoint().x + star->size().width / 2,
                                          star->originPoint().y + star->size().height / 2});
    // A quarter turn about the star's centre.
    const QPoint arm = at - centre;
    // Replacing (x, y) by (-y, x) turns the arm by 90 degrees and keeps its length: an arm of (50,
    // 30) ends at (-30, 50) from the centre.
    person.drag(view, at, centre + QPoint(-arm.y(), arm.x()), {}, 16);
  });
  // The remainder brings the angle into -180 to 180, so a full turn does not count and either
  // direction does. An angle of 270 becomes -90 and passes, while 350 becomes -10 and fails.
  EXPECT_GT(std::abs(std::remainder(star->angle(), 360.0)), 20) << "dragging outside the corner did not turn the star";

  badge.look("the layers panel opens again", [&] { person.click(person.find("Layers", main)); });
  auto* table = person.find<QTableView>("Layers", main);
  ASSERT_NE(table, nullptr);
  // Sending the star backward left the title last in the list. The next line confirms this before
  // the title is renamed.
  const std::shared_ptr<VL3Layer> title = document->layers().back();
  ASSERT_TRUE(isText(title));
  badge.step("the title is renamed in the layers panel", [&] {
    clickCell(person, table, rowOf(document, title), VLLayersPanelModel::TitleColumn, true);
    // The name field exists only while the cell is being edited, so it is reached through the
    // keyboard focus that the double-click gave it.
    QWidget* field = QApplication::focusWidget();
    ASSERT_NE(qobject_cast<QLineEdit*>(field), nullptr) << "a double-click on the title opened no name field";
    // The old name is selected first, so that typing replaces it and does not add to it.
    person.press(QKeySequence::SelectAll);
    person.type(QStringLiteral("Headline"));
    QTest::keyClick(field, Qt::Key_Return);
  });
  EXPECT_EQ(title->title(), "Headline");

  badge.step("the star is locked in the layers panel", [&] {
    clickCell(person, table, rowOf(document, star), VLLayersPanelModel::LockedColumn);
  });
  EXPECT_TRUE(star->isLocked());
  badge.step("and unlocked again", [&] {
    // The same click toggles the lock both ways, so the pair of steps checks each direction and
    // leaves the star as it was. The visibility steps below work alike.
    clickCell(person, table, rowOf(document, star), VLLayersPanelModel::LockedColumn);
  });
  EXPECT_FALSE(star->isLocked());
  badge.step("the star is hidden in the layers panel", [&] {
    clickCell(person, table, rowOf(document, star),
              VLLayersPanelModel::VisibilityColumn);
  });
  EXPECT_FALSE(star->isVisible());
  badge.step("and shown again", [&] {
    clickCell(person, table, rowOf(document, star),
              VLLayersPanelModel::VisibilityColumn);
  });
  EXPECT_TRUE(star->isVisible());

  badge.step("the title is chosen and split into letters from the Arrange menu", [&] {
    // A plain click makes the title the chosen layer again, after the clicks in the star's row.
    clickCell(person, table, rowOf(document, title), VLLayersPanelModel::TitleColumn);
    person.chooseMenu({"Arrange", "Split into Letters"});
  });
  // S, A, L and E become a layer each in place of the title, and with the star that makes five.
  EXPECT_EQ(document->layers().size(), 5u) << "splitting \"SALE\" did not give four letters beside the star";

  badge.step("all layers are chosen and united with the panel's union button", [&] {
    // The click puts the keyboard in the table first, so that Select All takes the layers and not
    // something in another part of the window.
    person.click(table->viewport(), table->visualRect(table->model()->index(0, 2)).center());
    person.press(QKeySequence::SelectAll, main);
    person.click(person.find("Union", main));
  });
  EXPECT_EQ(document->layers().size(), 1u) << "the union button did not combine the chosen layers";

  const vl::Size page = document->size();
  badge.step("the page is made wider with its layers rescaled in the document size sheet", [&] {
    // The answer is set up before the click that opens the sheet, because the sheet must find it
    // waiting when it shows.
    person.whenDialogShows([&](QWidget* sheet) {
      // The cast drops any fraction: a width of 501 would give 751.5 and type 751. The tolerance
      // of 1.0 in the check after the step covers this.
      person.enterText(person.find("Width", sheet), QString::number(int(page.width * 1.5)), false);
      auto* rescale = person.find<QCheckBox>("Rescale layers", sheet);
      ASSERT_NE(rescale, nullptr);
      // A click on a box already checked would turn the rescaling off.
      if (!rescale->isChecked()) person.click(rescale);
      person.click(person.find("OK", sheet));
    });
    person.click(person.find("Document Size", main));
    // The lower factor of 1.4 only tells that the new size has arrived. The exact width is checked
    // after the step.
    ASSERT_TRUE(story::waitFor([&] { return document->size().width > page.width * 1.4; }))
        << "the sheet did not resize the page";
  });
  EXPECT_NEAR(document->size().width, page.width * 1.5, 1.0) << "the sheet did not resize the page";
  badge.look("the wider page is fitted into the window", [&] { person.chooseMenu({"View", "Zoom to Fit"}); });

  // Every format, read back by an outside reader, shows the page.
  const Format formats[] = {{"PNG", "png", 48},  {"JPEG", "jpg", 64}, {"TIFF", "tiff", 48},
                            {"GIF", "gif", 64},  {"PDF", "pdf", 64},  {"EPS", "eps", 64}};
  // Drawn once, after the last change to the page, and at the same 72 that each export is read
  // back with, so the sizes can be compared directly.
  const QImage expected = badge.pageAt(72);
  for (const Format& format : formats) {
    SCOPED_TRACE(format.name);
    const std::string file = badge.folder() + "/badge." + format.extension;
    badge.look(std::string("the page is exported as ") + format.name, [&] {
      person.whenDialogShows([&](QWidget* dialog) {
        person.chooseInComboBox(person.find<QComboBox>("Format", dialog), format.name);
        person.answerFileDialog(dialog, QString::fromStdString(file));
      });
      person.chooseMenu({"File", "Export..."});
      ASSERT_TRUE(story::waitFor([&] { return QFileInfo::exists(QString::fromStdString(file)); }, 20000))
          << "no " << format.name << " file was written";
    });
    const QImage read = story::readExport(file, 72);
    // This stands in the test body, not in a step, so an unreadable file ends the test and the
    // remaining formats are not tried.
    ASSERT_FALSE(read.isNull()) << "an outside reader cannot read " << file;
    ASSERT_EQ(read.size(), expected.size());
    // A pixel counts as different only when it is off by more than the format's level, and fewer
    // than one in a hundred may be. On a page of 600 by 600 pixels that is fewer than 3600.
    const story::PictureDifference d = story::comparePicturesNear(read, expected, format.level);
    EXPECT_LT(d.shareAbove, 0.01) << "the " << format.name << " an outside reader reads is not the page (largest "
                                  << d.largest << ")";
  }
}

}  // namespace
