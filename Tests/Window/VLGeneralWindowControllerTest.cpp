// Zoom, the zoom slider, centring and layer navigation of the document window.
#include <gtest/gtest.h>

#include <cmath>

#include <QScrollArea>
#include <QStyle>

#include "Controls/VLSlider.h"
#include "Window/DocumentWindowFixture.h"

namespace {

using vltest::DocumentWindow;

// Up to 1 the position is the zoom itself. Above 1 the zoom is three times the position less 2, so
// 1.5 gives 2.5 and 2 gives 4. The two branches agree at 1, and each row is checked in both
// directions.
TEST(VLGeneralWindowControllerTest, SliderPositionAndZoomMeetAtOne) {
  struct Case {
    double position, zoom;
  } cases[] = {{0.1, 0.1}, {0.5, 0.5}, {1, 1}, {1.5, 2.5}, {2, 4}, {(7.5 + 2) / 3, 7.5}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(VLGeneralWindowController::zoomForSliderPosition(c.position), c.zoom) << c.position;
    EXPECT_DOUBLE_EQ(VLGeneralWindowController::sliderPositionForZoom(c.zoom), c.position) << c.zoom;
  }
  // Through the window's slider.
  DocumentWindow w;
  ASSERT_TRUE(w.window);
  // The control holds whole thousandths, so a position can be off by up to 0.0005. Above 1 that
  // error is tripled in the zoom, to 0.0015, hence the wider tolerance for the zoom than for the
  // position.
  for (const Case& c : {Case{2, 4}, Case{0.5, 0.5}, Case{1, 1}}) {
    w.window->setZoomSlider(c.zoom);
    EXPECT_NEAR(w.window->zoomSliderPosition(), c.position, 1e-3) << c.zoom;
    EXPECT_NEAR(w.window->zoomSlider(), c.zoom, 3e-3) << c.zoom;
  }
  // The slider reaches the whole zoom range.
  VLSlider* slider = w.window->zoomSliderControl();
  // These are positions in thousandths: zoom 0.1 is position 0.1, or 100, and zoom 7.5 is position
  // 9.5 / 3 = 3.1667, rounded to 3167.
  EXPECT_EQ(slider->minimum(), 100);
  EXPECT_EQ(slider->maximum(), 3167);
}

// A step multiplies the zoom by 1.25 going in and by 0.8 going out. A step that would take the
// page's larger side past a limit is dropped as a whole, not cut to the limit, so the zoom keeps
// its start value.
TEST(VLGeneralWindowControllerTest, ZoomInAndOutKeepThePageBetween32And20000ScreenPoints) {
  struct Case {
    vl::Size page;
    double start;
    bool in;
    double expected;
  } cases[] = {
      {{5000, 3000}, 3.2, true, 4},       // 20000 points: not above the limit
      {{5000, 3000}, 3.3, true, 3.3},     // 4.125 would give 20625 points
      {{3000, 5000}, 3.3, true, 3.3},     // the larger side counts
      {{40, 20}, 1, false, 0.8},          // 32 points: not below the limit
      {{40, 20}, 0.9, false, 0.9},        // 28.8 points
      {{600, 400}, 1, true, 1.25},
      {{600, 400}, 1, false, 0.8},
  };
  for (const Case& c : cases) {
    // The page size is fixed when the window is built, so the cases don't share a window.
    DocumentWindow w(c.page);
    ASSERT_TRUE(w.window);
    w.window->zoomToLimitedValue(c.start);
    // If the start value were altered here, a zoom that stays put afterwards would prove nothing
    // about the limit.
    ASSERT_DOUBLE_EQ(w.window->currentZoom(), c.start);
    if (c.in)
      w.window->zoomIn();
    else
      w.window->zoomOut();
    EXPECT_NEAR(w.window->currentZoom(), c.expected, 1e-9) << c.page.width << " at " << c.start;
    // The slider follows the zoom.
    EXPECT_NEAR(w.window->zoomSlider(), c.expected, 3e-3) << c.page.width << " at " << c.start;
  }
}

TEST(VLGeneralWindowControllerTest, ZoomActionSnapsNearOneAndZoomToValueKeepsItsRange) {
  DocumentWindow w;
  ASSERT_TRUE(w.window);
  VLGeneralWindowController& c = *w.window;
  // Values close to 1 become exactly 1, and 0.02 is raised to the lowest zoom, 0.1. The position
  // equals the zoom even above 1: for 2 it is 2, where the mapped position would be 4 / 3.
  struct Case {
    double value, zoom, position;
  } actions[] = {{0.97, 1, 1}, {1.04, 1, 1}, {0.02, 0.1, 0.1}, {2, 2, 2}, {0.5, 0.5, 0.5}};
  for (const Case& a : actions) {
    // The start of 3 differs from the expected results, so a call that did nothing would show.
    c.zoomToLimitedValue(3);
    c.zoom(a.value, false);
    EXPECT_DOUBLE_EQ(c.currentZoom(), a.zoom) << a.value;
    // Another control's value goes to the slider unmapped.
    EXPECT_NEAR(c.zoomSliderPosition(), a.position, 1e-3) << a.value;
  }
  // Unlike zoom(), zoomToValue ignores what lies outside 0.1 to 7.5: 8 and 0.05 leave the start
  // value of 2 in place. Both ends of the range are accepted.
  struct Range {
    double value, expected;
  } ranges[] = {{8, 2}, {0.05, 2}, {7.5, 7.5}, {0.1, 0.1}, {3, 3}};
  for (const Range& r : ranges) {
    c.zoomToLimitedValue(2);
    c.zoomToValue(r.value);
    EXPECT_DOUBLE_EQ(c.currentZoom(), r.expected) << r.value;
  }
  c.zoomToLimitedValue(3);
  c.actualSize();
  EXPECT_DOUBLE_EQ(c.currentZoom(), 1);
  EXPECT_NEAR(c.zoomSlider(), 1, 1e-9);
  // Dragging the slider sends its position.
  c.zoomSliderControl()->setValue(2000);
  // The raw value 2000 is position 2, and that number is applied as the zoom. Passing it through
  // zoomForSliderPosition would have given 4.
  EXPECT_DOUBLE_EQ(c.currentZoom(), 2);
}

TEST(VLGeneralWindowControllerTest, ZoomToFitShowsThePageWithTenPercentRoom) {
  DocumentWindow w({600, 400});
  ASSERT_TRUE(w.window);
  w.window->zoomToLimitedValue(3);
  w.window->zoomToFit();
  QScrollArea* area = w.window->ui().canvasScrollView;
  const double zoom = w.window->currentZoom();
  EXPECT_LT(zoom, 3);
  // The page and its room fit inside the scroll view, and fill one of its sides.
  EXPECT_LE(600 * 1.1 * zoom, area->width() + 1e-6);
  EXPECT_LE(400 * 1.1 * zoom, area->height() + 1e-6);
  // The fit leaves space for a scroll bar, so the tight side is measured against the view less the
  // bar's width. With a 16 point bar and a view 676 wide, the width allows (676 - 16) / 660 = 1.
  const double bar = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
  // Which side is tight depends on the proportions of the view, so either one may meet its limit,
  // to within a point.
  EXPECT_TRUE(std::abs(600 * 1.1 * zoom - (area->width() - bar)) < 1 ||
              std::abs(400 * 1.1 * zoom - (area->height() - bar)) < 1);
  EXPECT_NEAR(w.window->zoomSlider(), zoom, 3e-3);
}

TEST(VLGeneralWindowControllerTest, CenterViewCentresThePageOrKeepsTheMargin) {
  // A page wider than the canvas column: the origin sits at minus the margin.
  DocumentWindow wide({4000, 300});
  ASSERT_TRUE(wide.window);
  wide.window->zoomToLimitedValue(1);
  wide.window->centerView();
  // The origin of the bounds is the page coordinate at the canvas's edge, so a negative value
  // shows that much empty space before the page.
  EXPECT_DOUBLE_EQ(wide.canvas()->bounds().origin.x, -wide.canvas()->marginSize());
  // A small page is centred, on whole device pixels as the layout places
  // it, so that its edge is crisp (at zoom 1 and ratio 1: whole points).
  DocumentWindow small({100, 80});
  ASSERT_TRUE(small.window);
  small.window->zoomToLimitedValue(1);
  small.window->centerView();
  const vl::Rect b = small.canvas()->bounds();
  EXPECT_NEAR(b.origin.x, -(b.size.width - 100) / 2, 1.0);
  EXPECT_NEAR(b.origin.y, -(b.size.height - 80) / 2, 1.0);
  // The floor rounds towards minus infinity: with bounds 701 wide, half the spare room is 300.5
  // and the origin becomes -301, not -300. The checks above allow for this with their tolerance of
  // one point.
  EXPECT_DOUBLE_EQ(b.origin.x, std::floor(-(b.size.width - 100) / 2));
  EXPECT_DOUBLE_EQ(b.origin.y, std::floor(-(b.size.height - 80) / 2));
  // The spare room must exceed the margin; otherwise the margin could have set the origin and the
  // centring would not have been tested.
  EXPECT_LT(b.origin.x, -small.canvas()->marginSize());
}

TEST(VLGeneralWindowControllerTest, NextAndPreviousLayerSkipHiddenLayersAndWrap) {
  struct Case {
    size_t count;
    std::vector<size_t> hidden;
    size_t selected;
    bool forward;
    size_t expected;
  } cases[] = {
      {4, {0, 1}, 3, true, 2},   // 3 -> 0 -> 1 -> 2
      {4, {}, 3, true, 0},       // wraps to the bottom
      {4, {}, 0, false, 3},      // wraps to the top
      {4, {2}, 1, true, 3},
      {4, {0, 1, 2}, 3, true, 3},  // every other layer hidden: stays
      {1, {}, 0, true, 0},       // one layer: stays
  };
  for (const Case& c : cases) {
    DocumentWindow w;
    ASSERT_TRUE(w.window);
    for (size_t i = 0; i < c.count; ++i) {
      auto layer = vltest::shapeLayer({10.0 + 30 * i, 10, 20, 20});
      // A layer is visible unless its index is in the hidden list. Index 0 is the bottom layer, so
      // going forward moves up the stack.
      layer->setVisible(std::find(c.hidden.begin(), c.hidden.end(), i) == c.hidden.end());
      w.add(layer);
    }
    // The selection is made after the layers are added, when the index refers to an existing
    // layer.
    w.canvas()->setSelectedLayerIndexes({c.selected});
    if (c.forward)
      w.window->selectNextLayer();
    else
      w.window->selectPreviousLayer();
    EXPECT_EQ(w.canvas()->selectedLayerIndexes(), (VLIndexSet{c.expected})) << c.selected << " of " << c.count;
    // The selection controller follows the canvas.
    QApplication::processEvents();
    // This is read after the event queue has run, so an update that is posted instead of made at
    // once still counts.
    EXPECT_EQ(w.window->selectedLayersController()->selectionIndexes(), (VLIndexSet{c.expected}));
  }
}

TEST(VLGeneralWindowControllerTest, ActionsGoThroughTheCommandTable) {
  DocumentWindow w;
  ASSERT_TRUE(w.window);
  std::vector<int> performed;
  // A command is a pair of functions: the first performs it and reports whether it was handled,
  // the second gives the menu item's state for a tag.
  VLWindowController::registerCommand(
      "testCommand:", {[&](VLWindowController& window, int tag) {
                         EXPECT_EQ(&window, w.window);
                         performed.push_back(tag);
                         return true;
                       },
                       [](const VLWindowController&, int tag) {
                         return VLWindowController::MenuItemState{tag > 0, QStringLiteral("Test %1").arg(tag)};
                       }});
  // This command has no state function, and its handler reports that it did nothing.
  VLWindowController::registerCommand("untitledCommand:",
                                      {[](VLWindowController&, int) { return false; }, nullptr});
  EXPECT_TRUE(w.window->performAction("testCommand:", 7));
  // The canvas's context menu reaches the same table.
  w.canvas()->performContextAction("testCommand:", 3);
  EXPECT_EQ(performed, (std::vector<int>{7, 3}));
  // An unknown command and one whose handler returns false look the same to the caller.
  EXPECT_FALSE(w.window->performAction("noSuchCommand:", 1));
  EXPECT_FALSE(w.window->performAction("untitledCommand:", 1));
  struct Case {
    const char* action;
    int tag;
    bool enabled;
    QString title;
  } cases[] = {{"testCommand:", 2, true, "Test 2"},
               {"testCommand:", 0, false, "Test 0"},
               {"untitledCommand:", 0, true, ""},
               {"noSuchCommand:", 0, false, ""}};
  // The state function decides by tag, so tag 0 is disabled yet still has its title. A command
  // without a state function counts as enabled, and an unknown one as disabled.
  for (const Case& c : cases) {
    const VLWindowController::MenuItemState state = w.window->validateAction(c.action, c.tag);
    EXPECT_EQ(state.enabled, c.enabled) << c.action << " " << c.tag;
    EXPECT_EQ(state.title, c.title) << c.action << " " << c.tag;
  }
  // The table is shared by all windows and outlives this test, while the handler refers to locals
  // here, so the entries have to go.
  VLWindowController::commandTable().erase("testCommand:");
  VLWindowController::commandTable().erase("untitledCommand:");
}

}  // namespace
