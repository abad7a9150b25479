// The document window's Touch Bar model: its items, the section segments of
// the current layer or the export group, the zoom factor, and taps on the
// segments.
#include <gtest/gtest.h>

#include <QApplication>

#include "Controls/VLComboView.h"
#include "Core3/VLLayersController.h"
#include "Platform/AppKit/TouchBar.h"
#include "Window/DocumentWindowFixture.h"

namespace {

using Item = vl::TouchBarItem;
const std::string P = "com.quenmark.Vellora3.";

TEST(WindowTouchBar, ItemsFollowTheCurrentLayer) {
  vltest::DocumentWindow w;
  ASSERT_TRUE(w.window);
  std::shared_ptr<vl::TouchBar> bar = w.window->touchBar();
  EXPECT_EQ(bar->defaultItemIdentifiers(),
            (std::vector<std::string>{P + "plus.button", P + "Zoom.button", P + "Layers.button",
                                      vl::TouchBar::FlexibleSpace, P + "segment"}));
  const std::optional<Item> plus = bar->itemForIdentifier(P + "plus.button");
  ASSERT_TRUE(plus);
  EXPECT_EQ(plus->popoverItemIdentifiers.size(), 3u);
  const std::optional<Item> add3D = bar->itemForIdentifier(P + "AddLayer3D.button");
  ASSERT_TRUE(add3D);
  EXPECT_EQ(add3D->action, "add3DLayer:");
  EXPECT_FALSE(bar->itemForIdentifier(P + "Unknown"));
  EXPECT_FALSE(bar->itemForIdentifier(vl::TouchBar::FlexibleSpace));

  // Nothing current: the export group.
  std::optional<Item> right = bar->itemForIdentifier(P + "segment");
  ASSERT_TRUE(right);
  ASSERT_EQ(right->kind, Item::Kind::Group);
  ASSERT_EQ(right->groupItems.size(), 4u);
  EXPECT_EQ(right->groupItems[0].title, "Export To:");
  EXPECT_EQ(right->groupItems[1].action, "copy:");
  EXPECT_EQ(right->groupItems[2].title, "File...");
  EXPECT_EQ(right->visibilityPriority, -1000);

  // A 2D text layer: its sections as segments; the bar was made anew.
  w.add(vltest::textLayer("Vellora", {{100, 140}, {400, 120}}));
  w.canvas()->setSelectedLayerIndexes(VLIndexSet{0});
  w.window->updateControls();
  EXPECT_NE(w.window->touchBar(), bar);
  right = w.window->touchBar()->itemForIdentifier(P + "segment");
  ASSERT_TRUE(right);
  ASSERT_EQ(right->kind, Item::Kind::SegmentedControl);
  EXPECT_EQ(right->segmentLabels, (std::vector<std::string>{"Text", "Fill", "Stroke", "Effects", "Mask", "Geometry"}));
  EXPECT_EQ(size_t(right->selectedSegment), w.window->ui().inspector2DContentView->getVisibleIndex());
}

TEST(WindowTouchBar, ZoomFactorAndSegmentTaps) {
  vltest::DocumentWindow w;
  ASSERT_TRUE(w.window);
  w.window->zoomToValue(0.5);
  const std::optional<Item> slider = w.window->touchBar()->itemForIdentifier(P + "Zoom.slider");
  ASSERT_TRUE(slider);
  EXPECT_NEAR(slider->value, 0.5, 1e-6);
  EXPECT_NEAR(slider->minValue, 0.2, 1e-6);
  EXPECT_NEAR(slider->maxValue, 1.9, 1e-6);

  w.add(vltest::textLayer("Vellora", {{100, 140}, {400, 120}}));
  w.canvas()->setSelectedLayerIndexes(VLIndexSet{0});
  w.window->updateControls();
  VLComboView* accordion = w.window->ui().inspector2DContentView;
  ASSERT_GE(accordion->sections().size(), 3u);
  // Docked: another segment expands it; the expanded one again changes nothing.
  ASSERT_TRUE(w.window->isInspectorVisible());
  w.window->changeInspectorIndex(2);
  EXPECT_EQ(accordion->getVisibleIndex(), 2u);
  w.window->changeInspectorIndex(2);
  EXPECT_EQ(accordion->getVisibleIndex(), 2u);
  EXPECT_TRUE(w.window->isInspectorVisible());
  // Hidden: shown and the section expanded.
  w.window->setInspectorVisible(false);
  QApplication::processEvents();
  w.window->changeInspectorIndex(1);
  EXPECT_TRUE(w.window->isInspectorVisible());
  EXPECT_EQ(accordion->getVisibleIndex(), 1u);
  // Out of range: nothing.
  w.window->changeInspectorIndex(99);
  EXPECT_EQ(accordion->getVisibleIndex(), 1u);
}

}  // namespace
