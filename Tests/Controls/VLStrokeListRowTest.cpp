// The stroke list's row view, its style cell and its colour cell.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QLineEdit>
#include <QMenu>
#include <QStandardItemModel>
#include <QHeaderView>
#include <QTableView>
#include <QTest>

#include "Controls/VLColorPanel.h"
#include "Controls/VLColorWell.h"
#include "Controls/VLColorWellCell.h"
#include "Controls/VLPopUpButton.h"
#include "Controls/VLSlider.h"
#include "Controls/VLStrokeStyleCell.h"
#include "Controls/VLStrokeTableCellView.h"
#include "Controls/VLStrokeTableFooterView.h"
#include "Platform/AppKit/ValueBinding.h"

TEST(VLStrokeTableCellView, TheSliderDrivesTheFieldAndEveryChangeReachesTheDelegate) {
  QWidget window;
  window.resize(300, 60);
  auto* row = new VLStrokeTableCellView(&window);
  row->setGeometry(0, 0, 270, VLStrokeTableCellView::kRowHeight);
  std::vector<std::pair<std::string, QWidget*>> calls;
  row->setDelegate({[&](QWidget* s) { calls.emplace_back("width", s); }, nullptr,
                    [&](QWidget* s) { calls.emplace_back("color", s); }});
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  VLSlider* slider = row->widthSlider();
  const QPoint knob = slider->currentKnobRect().center().toPoint();
  QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, knob);
  for (int i = 1; i <= 8; ++i) QTest::mouseMove(slider, knob + QPoint(5 * i, 0));
  QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, knob + QPoint(40, 0));
  ASSERT_GT(row->width(), 0);
  EXPECT_EQ(row->widthTextField()->text().toDouble(), row->width()) << "the field shows the slider's width at once";
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), std::make_pair(std::string("width"), static_cast<QWidget*>(slider)));

  const int sliderValue = slider->value();
  calls.clear();
  row->widthTextField()->setFocus();
  row->widthTextField()->selectAll();
  QTest::keyClicks(row->widthTextField(), "7.5");
  QTest::keyClick(row->widthTextField(), Qt::Key_Return);
  EXPECT_EQ(slider->value(), sliderValue) << "typing leaves the slider alone";
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].second, row->widthTextField());

  calls.clear();
  row->styleButton()->selectItemAtIndex(2);
  row->changeStrokeStyleAction(row->styleButton());
  EXPECT_TRUE(calls.empty()) << "a delegate without the style answer: the button is inert";
  row->colorWell()->setColor(vl::Color::rgb(1, 0, 0));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, "color");

  for (auto [tag, control] : std::vector<std::pair<int, QWidget*>>{
           {100, row->colorWell()}, {200, slider}, {300, row->styleButton()}, {400, row->widthTextField()}})
    EXPECT_EQ(control->property("tag").toInt(), tag);
  VLStrokeTableFooterView footer;
  EXPECT_NE(footer.addButton(), nullptr);
  EXPECT_NE(footer.removeButton(), nullptr);
}

namespace {

QStandardItem* rowItem(const vl::Dictionary& d) {
  auto* item = new QStandardItem();
  item->setData(QVariant::fromValue(vl::Value(d)), Qt::EditRole);
  return item;
}

vl::Dictionary rowOf(const QStandardItemModel& model, int row, int column) {
  return model.index(row, column).data(Qt::EditRole).value<vl::Value>().dictionaryValue();
}

}  // namespace

TEST(VLStrokeStyleCell, DraggingEditsTheWidthAndTheReleaseCommitsIt) {
  QStandardItemModel model(2, 2);
  for (int r = 0; r < 2; ++r) {
    model.setItem(r, 0, rowItem({{"color", vl::Value(std::make_shared<vl::ColorObject>(vl::Color::rgb(0, 0, 1)))}}));
    model.setItem(r, 1, rowItem({{"width", vl::Value(4.0)}, {"style", vl::Value(1)}}));
  }
  QTableView table;
  table.setModel(&model);
  auto* style = new VLStrokeStyleCell(&table);
  auto* color = new VLColorWellCell(&table);
  table.setItemDelegateForColumn(1, style);
  table.setItemDelegateForColumn(0, color);
  table.setColumnWidth(0, 40);
  table.setColumnWidth(1, 224);  // 200 points of width scale before the presets area
  table.verticalHeader()->setDefaultSectionSize(36);
  table.resize(320, 120);
  table.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));

  const QRect cell = table.visualRect(model.index(1, 1));
  QWidget* viewport = table.viewport();
  const int y = cell.center().y();
  auto xFor = [&](double width) { return cell.x() + static_cast<int>(width * cell.width() / 20.0); };
  QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(xFor(2), y));
  EXPECT_TRUE(table.selectionModel()->isRowSelected(1, QModelIndex())) << "the pressed row becomes selected";
  EXPECT_FALSE(table.selectionModel()->isRowSelected(0, QModelIndex()));
  QTest::mouseMove(viewport, QPoint(xFor(6), y));
  const double lastInside = style->trackingValue();
  EXPECT_NEAR(lastInside, 6, 0.15);
  QTest::mouseMove(viewport, QPoint(cell.right() - 10, y));  // over the presets area
  EXPECT_EQ(style->trackingValue(), lastInside) << "the last 24 points change nothing";
  EXPECT_DOUBLE_EQ(rowOf(model, 1, 1).at("width").doubleValue(), 4) << "not committed before the release";
  QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(cell.right() - 10, y));
  EXPECT_DOUBLE_EQ(rowOf(model, 1, 1).at("width").doubleValue(), lastInside) << "the release commits the last width";
  EXPECT_EQ(rowOf(model, 1, 1).at("style").intValue(), 1) << "other entries stay";
  EXPECT_DOUBLE_EQ(rowOf(model, 0, 1).at("width").doubleValue(), 4);

  // A press on the colour column makes every observing colour well let go.
  VLColorWell well;
  well.awakeFromInterface();
  well.activate(true);
  ASSERT_TRUE(well.isActive());
  QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, table.visualRect(model.index(0, 0)).center());
  EXPECT_FALSE(well.isActive());
  VLColorPanel::sharedColorPanel()->hide();
  VLColorPanel::clearOwner();
}
