/*
 * Tests the picture buttons and the one-choice matrices built from cells, by reading pixels,
 * sending mouse clicks and following signals. The button test registers a plain grey picture and
 * samples it after each change of state, while the matrix tests click cells and look at the page,
 * tag or checked cell that results. Most steps build on the state left by the step before, so
 * their order within a test matters. Clicks and window activation need shown windows, hence the
 * waits for exposure.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QStackedWidget>
#include <QTest>

#include "Controls/SwitcherMatrix.h"
#include "Controls/VLFillModeCell.h"
#include "Controls/VLFillRadioMode.h"
#include "Controls/VLFlatButton.h"
#include "Controls/VLSkin.h"
#include "Controls/VLURLOpener.h"

namespace {

// A grey tool picture registered for the test.
QImage registerTool(const QString& name) {
  // Only pixels 5 to 14 in each direction are opaque. The centre, (10, 10), therefore shows the
  // tint, while (1, 1) must stay transparent.
  QImage picture(20, 20, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  for (int y = 5; y < 15; ++y)
    for (int x = 5; x < 15; ++x) picture.setPixel(x, y, qRgb(128, 128, 128));
  VLSkin::registerImage(name, picture);
  return picture;
}

QRgb centre(const QImage& image) { return image.pixel(image.width() / 2, image.height() / 2); }

}  // namespace

// The states pile up on one button, so the test also fixes which one wins: pressed over checked,
// then disabled over checked, with the inversed flag changing the disabled tint.
TEST(VLFlatButtonCell, StateTintsAndFallbacks) {
  registerTool("testToolPen");
  VLFlatButton button("testToolPen");
  button.resize(30, 30);
  EXPECT_EQ(centre(button.stateImage()), qRgb(128, 128, 128));  // plain: unchanged
  button.setCheckable(true);
  button.setChecked(true);
  // QColor built from a QRgb drops the alpha, so only the colours are compared here.
  EXPECT_EQ(QColor(centre(button.stateImage())).rgb(), VLSkin::sharpBlueColor().rgb());
  // Holds only after stateImage() has been called in the checked state above.
  EXPECT_FALSE(VLSkin::image("testToolPen_on").isNull());  // registered under the suffix
  button.setDown(true);
  EXPECT_EQ(QColor(centre(button.stateImage())).rgb(), VLSkin::sharpHighlightColor().rgb());
  button.setDown(false);
  button.setEnabled(false);
  EXPECT_EQ(QColor(centre(button.stateImage())).rgb(), VLSkin::sharpSelectionColor().rgb());
  button.setSharpInversed(true);
  EXPECT_EQ(QColor(centre(button.stateImage())).rgb(), VLSkin::sharpTextColor().rgb());
  EXPECT_EQ(qAlpha(button.stateImage().pixel(1, 1)), 0);  // only the shape is tinted

  // The title names the picture when there is no image name; without a picture the title shows.
  VLFlatButtonCell titled;
  titled.setText("testToolPen");
  EXPECT_FALSE(titled.stateImage().isNull());
  VLFlatButtonCell missing;
  missing.setImageName("noSuchTool");
  EXPECT_TRUE(missing.stateImage().isNull());
}

TEST(SwitcherMatrix, ShowsThePageOfTheChosenCell) {
  QWidget window;
  auto* switcher = new SwitcherMatrix(4, &window);
  EXPECT_EQ(switcher->size(), QSize(189, 32));
  EXPECT_EQ(switcher->cellAt(0)->size(), QSize(46, 32));
  auto* pages = new QStackedWidget(&window);
  pages->setGeometry(0, 40, 200, 100);
  // Each page carries a name in its "identifier" property, and a cell chooses the page whose name
  // equals its represented object. Cell 2 thus leads to "shapes" at index 2, and "layers" has no
  // cell.
  for (const char* id : {"styles", "layers", "shapes"}) {
    auto* page = new QLabel(id);
    page->setProperty("identifier", QString(id));
    pages->addWidget(page);
  }
  switcher->setTabView(pages);
  vl::Matrix::setRepresentedObject(switcher->cellAt(0), QString("styles"));
  vl::Matrix::setRepresentedObject(switcher->cellAt(2), QString("shapes"));
  window.resize(220, 150);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  QTest::mouseClick(switcher->cellAt(2), Qt::LeftButton);
  EXPECT_EQ(pages->currentIndex(), 2);
  EXPECT_TRUE(switcher->cellAt(2)->isChecked());
  // The selection still moves to this cell; only the page stays as it was.
  QTest::mouseClick(switcher->cellAt(1), Qt::LeftButton);  // no represented object: nothing
  EXPECT_EQ(pages->currentIndex(), 2);
  EXPECT_TRUE(switcher->cellAt(1)->isChecked());
  EXPECT_FALSE(switcher->cellAt(2)->isChecked());
  QTest::mouseClick(switcher->cellAt(0), Qt::LeftButton);
  EXPECT_EQ(pages->currentIndex(), 0);
}

TEST(VLRadioMatrices, CellsTagsTitlesAndSelection) {
  VLFillRadioMode fill;
  EXPECT_EQ(fill.size(), QSize(198, 25));
  // Tags do not follow the columns: column 0 has tag 3. That is why setSelectedTag(3) further down
  // checks cell 0.
  struct Case {
    int column, tag, position;
    const char* title;
  } cases[] = {{0, 3, 0, "Color"}, {1, 1, 1, "Texture"}, {2, 2, -1, "Shading"}};
  for (const Case& c : cases) {
    VLFillModeCell* cell = fill.cellAt(c.column);
    EXPECT_EQ(VLRadioMatrix::tagOf(cell), c.tag);
    EXPECT_EQ(cell->tagPosition(), c.position);
    EXPECT_EQ(cell->text(), c.title);
    EXPECT_EQ(cell->toolTip(), c.title);
  }
  // With no cell chosen the selected tag is -1.
  EXPECT_EQ(fill.selectedTag(), -1);
  std::vector<int> seen;
  // Records each signal. The second click on the same cell adds nothing, while the change made by
  // code does, so the list ends as 2, 3.
  QObject::connect(&fill, &VLRadioMatrix::selectedTagChanged, [&](int tag) { seen.push_back(tag); });
  fill.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&fill));
  QTest::mouseClick(fill.cellAt(2), Qt::LeftButton);
  QTest::mouseClick(fill.cellAt(2), Qt::LeftButton);  // no empty selection
  EXPECT_EQ(fill.selectedTag(), 2);
  fill.setSelectedTag(3);
  EXPECT_TRUE(fill.cellAt(0)->isChecked());
  EXPECT_EQ(seen, (std::vector<int>{2, 3}));
  fill.setFontSize(9);
  EXPECT_EQ(fill.fontSize(), 9);
  EXPECT_EQ(fill.cellAt(1)->fontSize(), 9);
}

// The cell stays checked while activation moves between two windows, so the first two results can
// differ only because of the active window. The last step shows that an active window alone is not
// enough.
TEST(VLFillModeCell, SelectedSkinOnlyInTheActiveWindow) {
  QWidget active, other;
  auto* cell = new VLFillModeCell(&active);
  cell->setCheckable(true);
  cell->setChecked(true);
  active.show();
  other.show();
  other.activateWindow();
  QApplication::setActiveWindow(&other);
  EXPECT_FALSE(cell->showsSelectedSkin());
  active.activateWindow();
  QApplication::setActiveWindow(&active);
  EXPECT_TRUE(cell->showsSelectedSkin());
  cell->setChecked(false);
  EXPECT_FALSE(cell->showsSelectedSkin());
}

