// A styled title moved, restyled, recoloured, resized and moved back on the
// canvas: after every gesture (and after its undo) the canvas, which keeps
// the pictures of layers that only moved, shows what the export draws.
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QSlider>

#include "Canvas/VLView.h"
#include "Canvas/VLViewHitTesting.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Stories/Support/CommonSteps.h"
#include "Stories/Support/Story.h"
#include "VLDot.h"
#include "Window/VLWindowController.h"

namespace {

using story::Story;

// A point of the canvas on a letter of the layer (along its middle line).
QPoint onLetter(VLView* view, VL3Document& document, const VL3Layer& layer) {
  // The search starts at the layer's left edge, half its height up from the origin, and moves
  // right in steps of one page unit.
  const vl::Point origin = layer.originPoint();
  vl::Point at{origin.x, origin.y + layer.size().height / 2};
  // A pick of 0 counts as a hit, which suits a document whose only layer is the title. For an
  // origin at x 100 and a width of 200 the walk ends at the first hit or at 300, the right edge.
  while (at.x < origin.x + layer.size().width &&
         VLViewHitTesting::pickLayer(document, at, view->currentScale(), view->visibleRect()) != 0)
    at.x += 1;
  return story::onCanvas(view, at);
}

// Where the canvas shows the handle at the layer's upper-right corner.
QPoint upperRightHandle(VLView* view) {
  // At least one corner handle must be displayed; without one the result stays at the default
  // point (0, 0).
  std::shared_ptr<VLDot> best;
  QPoint bestAt;
  for (const std::shared_ptr<VLDot>& dot : view->displayedHandles()) {
    if (!dot->isCornerDot()) continue;
    const QPoint at = story::selectionPointOnCanvas(view, dot->point());
    // Widget y grows downwards, so x minus y is largest at the upper right. Corners at (10,20),
    // (110,20), (10,70) and (110,70) give -10, 90, -60 and 40, and (110,20) wins.
    if (!best || at.x() - at.y() > bestAt.x() - bestAt.y()) best = dot, bestAt = at;
  }
  return bestAt;
}

TEST(MovedTitleStory, AMovedTitleShowsEveryLaterChange) {
  VLWindowController* window = story::app::launch();
  ASSERT_NE(window, nullptr);
  QMainWindow* main = window->mainWindow();
  Story title("moved title");
  story::Person& person = title.person();
  VL3Document* document = title.document();
  VLView* view = title.canvas();

  story::closeWelcomeWindow(title);
  title.step("the title is typed", [&] { story::typeIntoTextInspector(person, main, QStringLiteral("MOVE")); });
  ASSERT_EQ(document->layers().size(), 1u);
  // Later position and size checks read through this one pointer, so they rely on the title
  // remaining the same layer object through all the steps.
  const std::shared_ptr<VL3Layer> layer = document->layers().front();

  title.look("the effects section opens", [&] { story::clickSectionHeader(person, main, QStringLiteral("Effects")); });
  title.step("a drop shadow is switched on", [&] { person.click(person.find("Drop Shadow", main)); });

  // A copy of the position, so it keeps the old value while the layer moves.
  const vl::Point start = layer->originPoint();
  title.step("the title is dragged across the page by a letter", [&] {
    const QPoint from = onLetter(view, *document, *layer);
    person.drag(view, from, from + QPoint(37, 23));
  });
  EXPECT_NE(layer->originPoint().x, start.x) << "the drag did not move the title";

  title.step("the moved title's shadow blur is dragged", [&] {
    auto* blur = person.find<QSlider>("Blur", main);
    ASSERT_NE(blur, nullptr);
    person.dragSliderTo(blur, blur->maximum() / 4);
  });

  title.look("the fill section opens", [&] { story::clickSectionHeader(person, main, QStringLiteral("Fill")); });
  title.step("the moved title is filled blue", [&] {
    person.click(person.find("Fill Color", main));
    story::chooseInColourDialog(person, QStringLiteral("#2040d0"));
  });

  const vl::Size size = layer->size();
  title.step("the title is made wider by its corner handle", [&] {
    const QPoint from = upperRightHandle(view);
    // Right and up is outwards from this corner, so the title grows; the check below looks at the
    // width alone.
    person.drag(view, from, from + QPoint(41, -13));
  });
  EXPECT_GT(layer->size().width, size.width) << "the corner drag did not widen the title";

  title.step("the title is dragged back by a letter", [&] {
    // The grip is searched for again because the title has moved and widened since the first drag.
    // The offset is the first one reversed: 37 left and 23 up.
    const QPoint from = onLetter(view, *document, *layer);
    person.drag(view, from, from - QPoint(37, 23));
  });
}

}  // namespace
