// The stroke list's row view and its footer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "Controls/VLColorPanel.h"
#include "Controls/VLColorWell.h"
#include "Controls/VLPopUpButton.h"
#include "Controls/VLSlider.h"
#include "Controls/VLStrokeTableCellView.h"
#include "Controls/VLStrokeTableFooterView.h"
#include "Platform/AppKit/ValueBinding.h"

TEST(VLStrokeTableCellView, TheSliderDrivesTheFieldAndEveryChangeReachesTheDelegate) {
  QWidget window;
  window.resize(300, 60);
  auto* row = new VLStrokeTableCellView(&window);
  row->setGeometry(0, 0, 270, VLStrokeTableCellView::kRowHeight);
  // The sender is stored too, since slider and text field both report through the "width"
  // callback.
  std::vector<std::pair<std::string, QWidget*>> calls;
  // The middle callback, for style changes, stays null; the inert-button check below depends on
  // it.
  row->setDelegate({[&](QWidget* s) { calls.emplace_back("width", s); }, nullptr,
                    [&](QWidget* s) { calls.emplace_back("color", s); }});
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  VLSlider* slider = row->widthSlider();
  const QPoint knob = slider->currentKnobRect().center().toPoint();
  QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, knob);
  // Eight moves of 5 pixels end 40 pixels from the knob's centre, the same point as the release,
  // so the release adds no travel.
  for (int i = 1; i <= 8; ++i) QTest::mouseMove(slider, knob + QPoint(5 * i, 0));
  QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, knob + QPoint(40, 0));
  ASSERT_GT(row->width(), 0);
  EXPECT_EQ(row->widthTextField()->text().toDouble(), row->width()) << "the field shows the slider's width at once";
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), std::make_pair(std::string("width"), static_cast<QWidget*>(slider)));

  // Kept to show that the link runs one way: the slider writes the field, but 7.5 typed there must
  // not move the slider.
  const int sliderValue = slider->value();
  calls.clear();
  row->widthTextField()->setFocus();
  // Without the selection, the typed digits would be inserted into the width left by the drag.
  row->widthTextField()->selectAll();
  QTest::keyClicks(row->widthTextField(), "7.5");
  QTest::keyClick(row->widthTextField(), Qt::Key_Return);
  EXPECT_EQ(slider->value(), sliderValue) << "typing leaves the slider alone";
  // Three characters and Return give one call in all, so the keystrokes don't each report a width.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].second, row->widthTextField());

  calls.clear();
  row->styleButton()->selectItemAtIndex(2);
  row->changeStrokeStyleAction(row->styleButton());
  EXPECT_TRUE(calls.empty()) << "a delegate without the style answer: the button is inert";
  // Setting the colour from code reaches the delegate as well, once, with no click on the well.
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
