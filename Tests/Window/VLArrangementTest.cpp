/*
 * Checks the arithmetic and decisions behind the arrangement commands: copy titles, stacking
 * moves, centring and fitting, extent placement, page resizing, combined outlines and menu
 * validation. No window is opened; the functions get plain rectangles, index sets or layers made
 * on the spot, and their results are compared directly. Much of it is table driven, with one
 * struct per case and a label in the failure messages, so a new case is usually one more row. Two
 * small helpers build the layers for the geometric tests.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core3/VL3DataProvider2D.h"
#include "Core3/VL3DataSource.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StrokeUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VLShape.h"
#include "Geometry/VLBezierPathArray.h"
#include "Support/RectExpectations.h"
#include "Window/VLArrangement.h"

namespace {

using VLArrangement::LayerList;

// The tests treat shape type 41 as a plain rectangle filling the layer, so the outline and the
// given rect coincide when the layer is neither turned nor stroked.
std::shared_ptr<VL3Layer> rectangleLayer(const vl::Rect& rect) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41)));
  layer->setOriginPoint(rect.origin);
  layer->setSize(rect.size);
  return layer;
}

// A plain outline layer showing the lower-left right triangle of its rectangle.
std::shared_ptr<VL3Layer> triangleLayer(const vl::Rect& rect) {
  // The path is drawn in a 100 x 100 box with its right angle at (0, 0), and the layer's size
  // stretches it to the rect. Being asymmetric, it shows a mirroring that a rectangle would hide.
  vl::BezierPath triangle;
  triangle.moveTo({0, 0});
  triangle.lineTo({100, 0});
  triangle.lineTo({0, 100});
  triangle.closePath();
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3DataSource::initWithBezierPathArray(VLBezierPathArray::bezierPathArrayWithPath(triangle)));
  layer->setOriginPoint(rect.origin);
  layer->setSize(rect.size);
  return layer;
}

TEST(VLArrangementTest, CopyTitlesAreUniqueAmongTheDocumentsTitles) {
  // A free title gets " copy", then " copy 1", " copy 2" and so on. A title that already ends in
  // "copy" is only numbered and does not become "Title copy copy". An empty title stands for
  // "Layer", which is used as it is when no other layer has it.
  const struct {
    std::string title;
    std::vector<std::string> existing;
    std::string expected;
  } cases[] = {
      {"Title", {"Title"}, "Title copy"},
      {"Title", {"Title", "Title copy"}, "Title copy 1"},
      {"Title", {"Title", "Title copy", "Title copy 1"}, "Title copy 2"},
      {"Title copy", {"Title copy"}, "Title copy 1"},
      {"", {"Layer", "Text"}, "Layer copy"},
      {"", {"Text"}, "Layer"},
  };
  for (const auto& c : cases) EXPECT_EQ(VLArrangement::copyTitle(c.title, c.existing), c.expected) << c.title;
  EXPECT_EQ(VLArrangement::numberedLayerTitle(5), "Layer 5");
}

TEST(VLArrangementTest, StackMovesTargetAndSelection) {
  // The moved layers end up next to each other with the target at the outer end. Four layers
  // brought to target 5 occupy 2 to 5; two layers sent to target 0 occupy 0 and 1.
  const struct {
    const char* name;
    bool front;
    // One step is counted from the outermost selected layer: {1, 2} forward gives target 3. At the
    // top or bottom the target stays where it is.
    bool oneStep;
    VLIndexSet selected;
    size_t count;
    // Used by the backward cases only, as bringToFront takes no such test. Going back from 3 with
    // 2 hidden skips to 1, but a hidden layer at the very bottom cannot be skipped, so the target
    // is 0.
    std::set<size_t> hidden;
    size_t target;
    VLIndexSet selection;
  } cases[] = {
      {"4 of 6 to the front", true, false, {0, 1, 3, 4}, 6, {}, 5, {2, 3, 4, 5}},
      {"top layer forward stays", true, true, {5}, 6, {}, 5, {5}},
      {"two forward", true, true, {1, 2}, 6, {}, 3, {2, 3}},
      {"two to the back", false, false, {3, 5}, 6, {}, 0, {0, 1}},
      {"backward past a hidden layer", false, true, {3}, 6, {2}, 1, {1}},
      {"backward from the bottom", false, true, {0}, 6, {}, 0, {0}},
      {"backward onto a hidden bottom layer", false, true, {1}, 6, {0}, 0, {0}},
  };
  for (const auto& c : cases) {
    const auto isHidden = [&c](size_t i) { return c.hidden.count(i) > 0; };
    const auto move = c.front ? VLArrangement::bringToFront(c.selected, c.count, c.oneStep)
                              : VLArrangement::sendToBack(c.selected, c.count, c.oneStep, isHidden);
    // Stops the test before an empty result is dereferenced below.
    ASSERT_TRUE(move) << c.name;
    EXPECT_EQ(move->target, c.target) << c.name;
    EXPECT_EQ(move->selection, c.selection) << c.name;
  }
  // With nothing selected there is no move at all, rather than one with a made-up target.
  EXPECT_FALSE(VLArrangement::bringToFront({}, 3, false));
  EXPECT_FALSE(VLArrangement::sendToBack({}, 3, true, {}));
}

TEST(VLArrangementTest, CentringAndFittingOnThePage) {
  // The result is an offset, not a position, and one axis stays 0. Horizontally (500 - 100) / 2 -
  // 10 = 190; vertically (300 - 30) / 2 - 40 = 95.
  EXPECT_EQ(VLArrangement::centerOffset({10, 40, 100, 30}, {500, 300}, true), (vl::Point{190, 0}));
  EXPECT_EQ(VLArrangement::centerOffset({10, 40, 100, 30}, {500, 300}, false), (vl::Point{0, 95}));
  // A 200 x 100 extent on a 1000 x 1000 page: scaled to 1000 x 500, then 2.5 percent off each side.
  vltest::expectRectNear(VLArrangement::fitToPageRect({7, 9, 200, 100}, {1000, 1000}), {25, 262.5, 950, 475}, 1e-9, "wide");
  // Here the height limits the scale: 300/100 = 3 against 400/50 = 8 gives 150 x 300, and 95
  // percent of that is 142.5 x 285, centred at (128.75, 7.5). The extent's own origin plays no
  // part.
  vltest::expectRectNear(VLArrangement::fitToPageRect({0, 0, 50, 100}, {400, 300}), {128.75, 7.5, 142.5, 285}, 1e-9, "tall");
}

TEST(VLArrangementTest, ExtentPlacementLandsTheExtentAndRestoresTheLayer) {
  // Without stroke the extent is the rectangle; a stroke widens it by an
  // amount that grows with the layer, so the placement takes several passes.
  for (double strokeWidth : {0.0, 10.0}) {
    auto layer = rectangleLayer({30, 40, 100, 50});
    if (strokeWidth > 0) {
      layer->styleUnit2D()->strokeUnit()->setIsStroke(true);
      layer->styleUnit2D()->strokeUnit()->setWidthStroke(strokeWidth, 0);
    }
    const std::string what = "stroke " + std::to_string(strokeWidth);
    const vl::Rect target{0, 0, 500, 400};
    const VLArrangement::Placement placed = VLArrangement::placeExtentOnRect(*layer, target, 0.25);
    // The layer is passed by reference and may be resized while the placement is sought, so its
    // old rectangle has to be back afterwards.
    EXPECT_EQ(layer->bounds(), (vl::Rect{30, 40, 100, 50})) << "the layer is left as it was";
    // Without a stroke the placement is the target itself. With one, the layer must be more than 5
    // units narrower than the target's 500, because the stroke takes up the rest.
    if (strokeWidth == 0) vltest::expectRectNear({placed.origin, placed.size}, target, 1e-9, what);
    else EXPECT_LT(placed.size.width, 495) << what;
    layer->setBoundsWithoutBinding({placed.origin, placed.size});
    // The extent is measured from the layer's own origin, so the placed origin is added before
    // comparing it with the page rectangle. The tolerance is wider than for the plain case because
    // the stroked result is approached in passes.
    vltest::expectRectNear(layer->extentBoundForFittingToDoc().offsetBy(placed.origin.x, placed.origin.y), target, 0.5, what);
  }
}

TEST(VLArrangementTest, SheetOutcomes) {
  // The shape editor's square outline on a 100 x 50 layer.
  const vl::Rect square = VLArrangement::rectWithAreaAndProportionsOf({0, 0, 100, 50}, {3, 4, 20, 20});
  vltest::expectRectNear(square, {50 - 35.3553, 25 - 35.3553, 70.7107, 70.7107}, 1e-3, "square");
  // A height of 0 gives no usable proportions, so the first rectangle comes back unchanged.
  EXPECT_EQ(VLArrangement::rectWithAreaAndProportionsOf({1, 2, 3, 4}, {0, 0, 10, 0}), (vl::Rect{1, 2, 3, 4}));

  const struct {
    vl::Size from, to;
    bool resample;
    bool changed;
    // The smaller of the two side ratios, present only when the size changed and resampling was
    // asked for. From 400 x 300 to 200 x 600 the ratios are 0.5 and 2, so the scale is 0.5.
    std::optional<double> scale;
  } sizes[] = {
      {{400, 300}, {800, 300}, true, true, 1.0},
      {{400, 300}, {800, 300}, false, true, std::nullopt},
      {{400, 300}, {200, 600}, true, true, 0.5},
      {{400, 300}, {400.4, 299.6}, true, false, std::nullopt},
      {{400, 300}, {400, 300.6}, true, true, 1.0},
  };
  // A difference of 0.4 on both sides counts as the same size, while 0.6 on one side already
  // counts as a change.
  for (const auto& c : sizes) {
    const auto outcome = VLArrangement::documentSizeOutcome(c.from, c.to, c.resample);
    EXPECT_EQ(outcome.changed, c.changed) << c.to.width << " x " << c.to.height;
    EXPECT_EQ(outcome.scale, c.scale) << c.to.width << " x " << c.to.height;
  }
  // Both axes at once, unlike centerOffset: (800 - 100) / 2 - 10 = 340 and (300 - 50) / 2 - 20 =
  // 105.
  EXPECT_EQ(VLArrangement::recentreOffset({10, 20, 100, 50}, {800, 300}), (vl::Point{340, 105}));
}

TEST(VLArrangementTest, CombineCases) {
  using VLArrangement::CombineDifference;
  using VLArrangement::CombineExclusiveOr;
  using VLArrangement::CombineIntersection;
  using VLArrangement::CombineUnion;
  // Each call makes a new layer, so no two cases share one. The first two squares overlap in the
  // strip from x = 50 to 100, which has an area of 5000.
  auto a = [] { return rectangleLayer({0, 0, 100, 100}); };
  auto b = [] { return rectangleLayer({50, 0, 100, 100}); };
  auto far = [] { return rectangleLayer({300, 300, 50, 50}); };
  // The same rectangle as b, so only being 3D can explain why the union with it gives no outline.
  auto threeD = [] {
    auto l = rectangleLayer({50, 0, 100, 100});
    l->set3D(true);
    return l;
  };
  const struct {
    const char* name;
    LayerList layers;
    int operation;
    // Empty where no outline is expected at all, which is different from an outline with an area
    // of 0.
    std::optional<vl::Rect> bounds;
    // Union and exclusive or have the same bounds, 150 x 100, and only the area tells them apart:
    // 15000 against 15000 - 5000 = 10000. In the case of three, b leaves x from 0 to 50 and the
    // last layer removes 0 to 20, so 30 x 100 remains.
    double area;
  } cases[] = {
      {"union", {a(), b()}, CombineUnion, vl::Rect{0, 0, 150, 100}, 15000},
      {"intersection", {a(), b()}, CombineIntersection, vl::Rect{50, 0, 50, 100}, 5000},
      {"difference", {a(), b()}, CombineDifference, vl::Rect{0, 0, 50, 100}, 5000},
      {"exclusive or", {a(), b()}, CombineExclusiveOr, vl::Rect{0, 0, 150, 100}, 10000},
      {"difference of three in selection order",
       {a(), b(), rectangleLayer({0, 0, 20, 100})}, CombineDifference, vl::Rect{20, 0, 30, 100}, 3000},
      {"no overlap intersected", {a(), far()}, CombineIntersection, std::nullopt, 0},
      {"a 3D layer takes no part", {a(), threeD()}, CombineUnion, std::nullopt, 0},
      {"unknown operation keeps the first outline", {a(), b()}, 7, vl::Rect{0, 0, 100, 100}, 10000},
  };
  for (const auto& c : cases) {
    const auto result = VLArrangement::combinedOutline(c.layers, c.operation);
    ASSERT_EQ(result.has_value(), c.bounds.has_value()) << c.name;
    // Cases without an outline end here; the bounds and the area below need a result.
    if (!result) continue;
    vltest::expectRectNear(result->bounds(), *c.bounds, 1e-3, c.name);
    // The area, counted on a grid of cell centres.
    int inside = 0;
    // Each cell has an area of 1, so the count is the area. Sampling at half units keeps the
    // points off the outlines' edges, which lie on whole numbers, and 200 x 120 cells cover the
    // largest result.
    for (double x = 0.5; x < 200; x += 1)
      for (double y = 0.5; y < 120; y += 1) inside += result->containsPoint({x, y}) ? 1 : 0;
    EXPECT_NEAR(inside, c.area, 1) << c.name;
  }
}

TEST(VLArrangementTest, CombinedOutlinesAreTurnedAndMirroredLikeTheLayer) {
  // A bar 100 x 20 turned a quarter about its centre stands 20 x 100 about (150, 60).
  auto base = rectangleLayer({0, 0, 10, 10});
  // The bar is not square, so a quarter turn that was left out would show in its bounds.
  auto bar = rectangleLayer({100, 50, 100, 20});
  bar->setAngle(90);
  vltest::expectRectNear(VLArrangement::combineOutline(*bar, base.get()).bounds(), {140, 10, 20, 100}, 1e-6, "turned");

  // A triangle flipped while the base is not is mirrored inside its rectangle.
  auto triangle = triangleLayer({200, 0, 100, 100});
  const vl::BezierPath plain = VLArrangement::combineOutline(*triangle, base.get());
  // Both test points lie at half height, 5 units inside the left and right edges of x = 200 to
  // 300, so mirroring swaps their answers.
  EXPECT_TRUE(plain.containsPoint({205, 50}));
  EXPECT_FALSE(plain.containsPoint({295, 50}));
  triangle->setFlipX(true);
  const vl::BezierPath mirrored = VLArrangement::combineOutline(*triangle, base.get());
  EXPECT_FALSE(mirrored.containsPoint({205, 50}));
  EXPECT_TRUE(mirrored.containsPoint({295, 50}));
  // The triangle remains flipped; only the base changes. What counts is whether the two flips
  // differ, not the layer's flip alone.
  base->setFlipX(true);
  EXPECT_TRUE(VLArrangement::combineOutline(*triangle, base.get()).containsPoint({205, 50}))
      << "the same flip as the base's is not mirrored";
}

TEST(VLArrangementTest, MenuValidationTable) {
  namespace A = VLArrangement;
  using Act = VLArrangement::Actions;
  // Four kinds of layer serve the whole table: 2D text, a 2D shape, a locked shape and a 3D one.
  auto text = std::make_shared<VL3Layer>();
  text->init2D();
  text->setDataSource(VL3TextDataSource::initWithText(VL3Layer::defaultAttributedString("AB", 30)));
  text->setSize({100, 40});
  auto shape = rectangleLayer({0, 0, 10, 10});
  auto locked = rectangleLayer({0, 0, 10, 10});
  locked->setLocked(true);
  auto solid = rectangleLayer({0, 0, 10, 10});
  solid->set3D(true);

  struct Case {
    const char* action;
    // Its meaning depends on the action: a tab index for switchContentPanel, a section index for
    // inspectorComboViewIndexMenuItem.
    int tag;
    LayerList selected;
    // Changes the context beyond the selection; left empty where the defaults will do.
    std::function<void(A::ValidationContext&)> set;
    bool enabled;
    // Compared as an optional, so an empty entry requires that no title is returned, not merely
    // that any title will do.
    std::optional<std::string> title;
    // Empty means that no check mark is reported, which is not the same as false: a content tab
    // that is not showing expects false.
    std::optional<bool> checked;
  };
  // Paired rows show which layers count. Locked layers are passed over, so one unlocked layer is
  // enough for fitToDoc, while stretchToDoc also needs it to be 2D. Splitting into letters
  // requires the whole selection to be text, and combining shape with solid fails for want of a
  // second 2D layer. A content tab is checked only while its panel is visible. The last row
  // expects an action outside the table's named constants to stay enabled.
  const Case cases[] = {
      {Act::deleteLayers, 0, {}, {}, false, {}, {}},
      {Act::deleteLayers, 0, {shape}, {}, true, {}, {}},
      {Act::bringToFront, 1, {}, {}, false, {}, {}},
      {Act::copyStyle, 0, {shape}, {}, true, {}, {}},
      {Act::showBorders, 0, {}, [](auto& c) { c.showBorders = true; }, true, "Hide Object Handles", {}},
      {Act::showBorders, 0, {}, {}, true, "Show Object Handles", {}},
      {Act::convertLayer2D3D, 0, {shape}, {}, true, "Convert 3D", {}},
      {Act::convertLayer2D3D, 0, {solid}, {}, true, "Convert 2D", {}},
      {Act::convertLayer2D3D, 0, {}, {}, false, {}, {}},
      {Act::combineLayersAction, 0, {shape, text}, {}, true, {}, {}},
      {Act::combineLayersAction, 0, {shape, solid}, {}, false, {}, {}},
      {Act::splitIntoLetters, 0, {text}, {}, true, {}, {}},
      {Act::splitIntoLetters, 0, {shape, text}, {}, false, {}, {}},
      {Act::moveToCenter, 0, {locked}, {}, false, {}, {}},
      {Act::fitToDoc, 0, {locked, solid}, {}, true, {}, {}},
      {Act::stretchToDoc, 0, {locked, solid}, {}, false, {}, {}},
      {Act::stretchToDoc, 0, {locked, shape}, {}, true, {}, {}},
      {Act::switchContentPanel, 2, {}, [](auto& c) { c.contentPanelVisible = true, c.contentPanelTab = 2; }, true, {}, true},
      {Act::switchContentPanel, 1, {}, [](auto& c) { c.contentPanelVisible = true, c.contentPanelTab = 2; }, true, {}, false},
      {Act::switchContentPanel, 2, {}, [](auto& c) { c.contentPanelTab = 2; }, true, {}, false},
      {Act::toggleInspectorPanel, 0, {}, [](auto& c) { c.inspectorVisible = true; }, true, "Hide", {}},
      {Act::toggleInspectorHUDPanel, 0, {}, {}, true, "Float Panel", {}},
      {Act::toggleInspectorHUDPanel, 0, {}, [](auto& c) { c.inspectorFloating = true; }, true, "Dock", {}},
      {Act::toggleContentPanel, 0, {}, {}, true, "Show", {}},
      {Act::inspectorComboViewIndexMenuItem, 1, {shape},
       [](auto& c) { c.sectionTitles = {"Fill", "Stroke"}, c.visibleSectionIndex = 1; }, true, "Stroke", true},
      {Act::inspectorComboViewIndexMenuItem, 0, {shape},
       [](auto& c) { c.sectionTitles = {"Fill", "Stroke"}, c.visibleSectionIndex = 1; }, true, "Fill", false},
      {Act::inspectorComboViewIndexMenuItem, 2, {}, {}, false, "STROKE", {}},
      {Act::inspectorComboViewIndexMenuItem, 9, {solid}, {}, false, "Fill", {}},
      {Act::inspectorComboViewIndexMenuItem, 9, {shape}, {}, false, "Text", {}},
      {Act::applyStyle, 0, {solid},
       [](auto& c) { c.pasteboardHasLayer = true, c.pasteboardFirstLayerIs3D = false; }, false, {}, {}},
      {Act::applyStyle, 0, {shape},
       [](auto& c) { c.pasteboardHasLayer = true, c.pasteboardFirstLayerIs3D = false; }, true, {}, {}},
      {Act::applyStyle, 0, {solid}, [](auto& c) { c.pasteboardHasLayer = true; }, true, {}, {}},
      {Act::applyStyle, 0, {shape}, {}, false, {}, {}},
      {Act::addGroupSelection, 0, {shape}, {}, false, {}, {}},
      {Act::addGroupSelection, 0, {shape, text}, {}, true, {}, {}},
      {Act::clearGroupSelection, 0, {}, {}, false, {}, {}},
      {Act::clearGroupSelection, 0, {}, [](auto& c) { c.documentHasGroupSelections = true; }, true, {}, {}},
      {"zoomIn:", 0, {}, {}, true, {}, {}},
  };
  for (const Case& c : cases) {
    // A fresh context for each row keeps one row's settings from reaching the next.
    A::ValidationContext context;
    context.selected = c.selected;
    if (c.set) c.set(context);
    const A::MenuState state = A::validateAction(c.action, c.tag, context);
    const std::string what = std::string(c.action) + " tag " + std::to_string(c.tag);
    EXPECT_EQ(state.enabled, c.enabled) << what;
    EXPECT_EQ(state.title, c.title) << what;
    EXPECT_EQ(state.checked, c.checked) << what;
  }
}

}  // namespace
