/*
 * Checks how a model layer and its style appear as compositor layers: one that carries the drawn
 * content, with a glow sibling and an inner shadow sibling in the same parent. Canvas.show builds
 * the model, the style and the drawing layer. The tests then edit the model or the style and read
 * frames, filters and transforms, or render the tree and compare pixels. Most edits must show
 * without any update call; contents appear only by rendering, and a colorize call from another
 * thread waits for the event loop.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <string>
#include <thread>

#include "Core3/OutputLooks.h"
#include "Core3/VL3GlowUnit.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3InnerShadowUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShadowUnit.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StrokeUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VLCALayer.h"
#include "Core3/VLShape.h"
#include "Platform/Compositor/CompositorRenderer.h"
#include "Platform/ImageFilter/FilterValues.h"
#include "Platform/Text/TextLayout.h"
#include "Support/GoldenImage.h"
#include "Support/TestEnvironment.h"
#include "Support/TestText.h"
#include "VLWorkspace.h"

namespace {

using vl::Color;
using vl::Value;

// A model layer with its style, shown through the effects layer in a canvas
// layer P under a canvas root R (the scrolling area).
struct Shown {
  // The style is given a bare pointer to the model layer, so this struct keeps the layer alive.
  // Members are released in reverse order: the drawing, then the style, then the layer they
  // describe.
  std::shared_ptr<VL3Layer> layer;
  std::shared_ptr<VL3StyleUnit2D> style;
  std::shared_ptr<VLCALayer> drawing;
};

struct Canvas {
  explicit Canvas(vl::Size size) {
    // With the anchor at the corner, a layer's position equals its frame's origin, so rectangles
    // handed to show can be read as parent coordinates.
    root->setAnchorPoint({0, 0});
    root->setFrame(vl::Rect({0, 0}, size));
    root->setBackgroundColor({1, 1, 1, 1});
    parent->setAnchorPoint({0, 0});
    parent->setFrame(vl::Rect({0, 0}, size));
    root->addSublayer(parent);
  }

  // A rectangle shape layer (or text, when text is given) at rect.
  Shown show(const vl::Rect& rect, double z, const std::string& text = "",
             const std::function<void(VL3StyleUnit2D&)>& configure = {}) {
    // The order matters: the layer gets its data source and rectangle before the style takes the
    // layer's provider, so the style has something to draw when the drawing layer is made.
    Shown s;
    s.layer = std::make_shared<VL3Layer>();
    s.layer->init2D();
    if (text.empty())
      s.layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41)));
    else
      s.layer->setDataSource(VL3TextDataSource::initWithText(vltest::dejaVuText(text, 60)));
    s.layer->setOriginPoint(rect.origin);
    s.layer->setSize(rect.size);
    s.style = std::make_shared<VL3StyleUnit2D>();
    s.style->assignLayer(s.layer.get());
    s.style->assignDataProvider(s.layer->dataProvider2D());
    s.style->gradientUnit()->setColor(Color::rgb(0.2, 0.4, 0.8, 1));
    // Settings made here are already in place when the drawing layer is created, so they test
    // creation. Edits a test makes after show returns test that the layer follows changes.
    if (configure) configure(*s.style);
    s.drawing = VLCALayer::makeWithStyle(s.style, rect, parent.get(), z);
    return s;
  }

  vl::CompositorLayerPtr root = vl::CompositorLayer::layer();
  vl::CompositorLayerPtr parent = vl::CompositorLayer::layer();
};

// Drop shadow, glow and inner shadow all on.
void allEffects(VL3StyleUnit2D& style) {
  style.setIsShadow(true);
  style.shadowUnit()->setColor(Color::rgb(0, 0, 0, 0.7));
  style.shadowUnit()->setBlur(4);
  style.shadowUnit()->setOffset(6);
  style.shadowUnit()->setAzimuth(0.375);
  style.glowUnit()->setIsGlow(true);
  style.glowUnit()->setColor(Color::rgb(1, 0.8, 0.1, 1));
  style.glowUnit()->setIsTint(false);
  style.glowUnit()->setWidth(4);
  style.glowUnit()->setBlur(6);
  style.innerShadowUnit()->setIsInnerShadow(true);
  style.innerShadowUnit()->setColor(Color::rgb(0.1, 0, 0.2, 1));
  style.innerShadowUnit()->setBlur(3);
  style.innerShadowUnit()->setOffset(3);
  style.innerShadowUnit()->setAzimuth(0.1);
}

std::string blendName(const vl::CompositorLayer& layer) {
  // A layer without a blend filter gives an empty name, so a missing filter shows up as a failed
  // comparison and not as a null access.
  const vl::FilterPtr f = layer.compositingFilter();
  return f ? f->registeredName() : std::string();
}

double floatInput(const vl::CompositorLayer& layer, const std::string& path) {
  return layer.valueForKeyPath(path).doubleValue();
}

// Turning goes through sines and cosines, so exact equality would fail on rounding alone.
bool near(vl::Point a, vl::Point b) { return std::abs(a.x - b.x) < 1e-9 && std::abs(a.y - b.y) < 1e-9; }

// --- making ---------------------------------------------------------------------

TEST(VLCALayerTest, MakingPutsBothSiblingsIntoTheParentAroundTheContent) {
  Canvas canvas({300, 200});
  Shown s = canvas.show(vl::Rect(40, 30, 120, 80), 3, "", [](VL3StyleUnit2D& style) {
    style.glowUnit()->setIsGlow(true);
    style.glowUnit()->setBlur(5);
  });
  ASSERT_TRUE(s.drawing);
  const auto glow = s.drawing->dependentLayer(), inner = s.drawing->dependentLayer2();
  ASSERT_TRUE(glow && inner);
  EXPECT_EQ(glow->superlayer(), canvas.parent);
  EXPECT_EQ(inner->superlayer(), canvas.parent);
  EXPECT_EQ(s.drawing->superlayer(), canvas.parent);
  EXPECT_EQ(s.drawing->anchorPoint(), (vl::Point{0, 0}));
  // The glow lies 0.5 below the content and the inner shadow 0.2 above it. Layers at neighbouring
  // whole z values therefore stay apart: the inner shadow of a layer at 2 is at 2.2, still under
  // the glow at 2.5 of a layer at 3.
  EXPECT_DOUBLE_EQ(glow->zPosition(), 2.5);
  EXPECT_DOUBLE_EQ(inner->zPosition(), 3.2);
  EXPECT_FALSE(glow->isHidden());
  EXPECT_TRUE(inner->isHidden());
  ASSERT_TRUE(glow->filterNamed("GlowFilter"));
  EXPECT_EQ(glow->filterNamed("GlowFilter")->registeredName(), "VLGlowFilter");
  ASSERT_TRUE(inner->filterNamed("InnerShadowFilter"));
  EXPECT_EQ(inner->filterNamed("InnerShadowFilter")->registeredName(), "VLInnerShadowFilter");
  // The frame reaches as far as the glow, and the shown glow sibling shares it.
  const vl::Rect expected = s.style->drawingBounds(vl::Rect(40, 30, 120, 80));
  EXPECT_EQ(s.drawing->frame(), expected);
  EXPECT_GT(expected.width(), 120);
  EXPECT_EQ(glow->frame(), expected);

  // A z of 0 moves the content alone, and the siblings stay at 2.5 and 3.2. The next value, 7,
  // takes them along again with the same distances, to 6.5 and 7.2.
  s.drawing->setZPosition(0);
  EXPECT_DOUBLE_EQ(s.drawing->zPosition(), 0);
  EXPECT_DOUBLE_EQ(glow->zPosition(), 2.5);
  EXPECT_DOUBLE_EQ(inner->zPosition(), 3.2);
  s.drawing->setZPosition(7);
  EXPECT_DOUBLE_EQ(glow->zPosition(), 6.5);
  EXPECT_DOUBLE_EQ(inner->zPosition(), 7.2);
}

TEST(VLCALayerTest, StyleMakesItsDrawingLayerUnderTheParent) {
  Canvas canvas({200, 200});
  Shown s = canvas.show(vl::Rect(10, 10, 50, 50), 1);
  const vl::CompositorLayerPtr made = s.style->makeCALayer(vl::Rect(20, 30, 40, 40), canvas.parent.get(), 4);
  auto drawing = std::dynamic_pointer_cast<VLCALayer>(made);
  ASSERT_TRUE(drawing);
  EXPECT_EQ(drawing->style(), s.style);
  EXPECT_EQ(drawing->superlayer(), canvas.parent);
  EXPECT_DOUBLE_EQ(drawing->zPosition(), 4);
  // The style's own layer places it, not the rectangle asked for.
  EXPECT_EQ(drawing->frame(), s.style->drawingBounds(vl::Rect(10, 10, 50, 50)));
  // A style on the stack cannot be the delegate of a layer that outlives it.
  VL3StyleUnit2D loose;
  EXPECT_FALSE(loose.makeCALayer(vl::Rect(0, 0, 10, 10), canvas.parent.get(), 1));
}

TEST(VLCALayerTest, BlendModeFollowsTheCompositeOperationAndTheTag) {
  // The index of the multiply entry is looked up, so the test does not depend on its place in the
  // table. It must be above 1, because the cases use 0 and 1 as operations that select no filter;
  // a name that is not found leaves -1 and stops the test too.
  const vl::Array& table = VLWorkspace::compositingFilters();
  long multiply = -1;
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i].stringValue() == "CIMultiplyBlendMode") multiply = static_cast<long>(i);
  ASSERT_GT(multiply, 1);
  // Tag 101 makes screen the default blend and tag 0 makes it source-over. The operations -3 and
  // 9999 name no usable entry and fall back to that default, just as 0 and the empty entry do.
  const struct {
    int64_t tag, operation;
    const char* expected;
  } cases[] = {
      {0, 0, "CISourceOverCompositing"},   {101, 0, "CIScreenBlendMode"},
      {101, 9999, "CIScreenBlendMode"},    {0, -3, "CISourceOverCompositing"},
      {0, multiply, "CIMultiplyBlendMode"}, {101, multiply, "CIMultiplyBlendMode"},
      {0, 1, "CISourceOverCompositing"},  // the empty entry names no filter: the tag's default
      {101, 1, "CIScreenBlendMode"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "tag " << c.tag << " operation " << c.operation);
    Canvas canvas({200, 200});
    Shown s = canvas.show(vl::Rect(10, 10, 50, 50), 1);
    // The layer is already on show when the tag and the operation change, so this part checks the
    // update path. The fresh layer below starts with both set and checks creation.
    s.layer->setTag(c.tag);
    s.layer->setCompositeOperation(c.operation);
    EXPECT_EQ(blendName(*s.drawing), c.expected);
    // A new drawing layer for the same model layer starts the same way ...
    Canvas again({200, 200});
    auto fresh = VLCALayer::makeWithStyle(s.style, vl::Rect(10, 10, 50, 50), again.parent.get(), 1);
    EXPECT_EQ(blendName(*fresh), c.expected);
    // ... and setting the operation back to 0 gives the tag's default.
    s.layer->setCompositeOperation(c.operation == 0 ? multiply : 0);
    s.layer->setCompositeOperation(0);
    EXPECT_EQ(blendName(*fresh), c.tag == 101 ? "CIScreenBlendMode" : "CISourceOverCompositing");
  }
}

TEST(VLCALayerTest, GlowAndInnerShadowBlendModesComeFromTheirTables) {
  Canvas canvas({200, 200});
  Shown s = canvas.show(vl::Rect(10, 10, 50, 50), 1, "", [](VL3StyleUnit2D& style) {
    style.glowUnit()->setIsGlow(true);
    style.innerShadowUnit()->setIsInnerShadow(true);
  });
  // Entries that name no filter ("Default", "Separator", outside the
  // table) take the layer's blend, at once and after any change alike.
  const auto glow = s.drawing->dependentLayer(), inner = s.drawing->dependentLayer2();
  EXPECT_EQ(blendName(*glow), "CISourceOverCompositing");  // "Default"
  EXPECT_EQ(blendName(*inner), "CISourceOverCompositing");
  s.style->glowUnit()->setCompositeOperationIndex(4);
  EXPECT_EQ(blendName(*glow), "CIMultiplyBlendMode");
  s.style->glowUnit()->setCompositeOperationIndex(1);  // "Separator"
  EXPECT_EQ(blendName(*glow), "CISourceOverCompositing");
  s.style->glowUnit()->setCompositeOperationIndex(0);
  EXPECT_EQ(blendName(*glow), "CISourceOverCompositing");
  s.style->glowUnit()->setCompositeOperationIndex(77);
  EXPECT_EQ(blendName(*glow), "CISourceOverCompositing");
  // The two units number their blends separately: 4 is multiply for the glow, while 2 is screen
  // for the inner shadow.
  s.style->innerShadowUnit()->setCompositeOperationIndex(2);
  EXPECT_EQ(blendName(*inner), "CIScreenBlendMode");
  s.style->innerShadowUnit()->setCompositeOperationIndex(5);
  EXPECT_EQ(blendName(*inner), "CISourceOverCompositing");
  // On a light-effects layer they take its screen blend; a glow entry of its own wins.
  s.layer->setTag(VL3LayerTagLightEffects);
  EXPECT_EQ(blendName(*inner), "CIScreenBlendMode");
  EXPECT_EQ(blendName(*glow), "CIScreenBlendMode");
  s.style->glowUnit()->setCompositeOperationIndex(4);
  EXPECT_EQ(blendName(*glow), "CIMultiplyBlendMode");
}

// --- geometry --------------------------------------------------------------------

TEST(VLCALayerTest, AngleAndFlipsTurnContentAndSiblingsAboutTheCentre) {
  Canvas canvas({300, 300});
  Shown s = canvas.show(vl::Rect(50, 60, 100, 40), 1, "", [](VL3StyleUnit2D& style) {
    style.glowUnit()->setIsGlow(true);
    style.innerShadowUnit()->setIsInnerShadow(true);
  });
  // The size is read from the drawing layer because the glow makes it larger than the 100 by 40
  // model rectangle, and the turn is about the centre of this larger box.
  const vl::Size size = s.drawing->bounds().size;
  const double w = size.width, h = size.height;
  // The anchor is the corner, so the transform itself has to keep the centre in place. With w =
  // 120 and h = 60 the centre is (60, 30), and a quarter turn takes the top middle (60, 60) to
  // (90, 30).
  const vl::Point c{w / 2, h / 2};
  s.layer->setAngle(90);
  for (const vl::CompositorLayerPtr& l : {vl::CompositorLayerPtr(s.drawing), s.drawing->dependentLayer(),
                                          s.drawing->dependentLayer2()}) {
    const vl::AffineTransform t = l->transform();
    // A quarter turn clockwise: the top middle goes to the right middle of the turned box.
    EXPECT_TRUE(near(t.transformPoint({c.x, h}), {c.x + h / 2, c.y}));
    EXPECT_TRUE(near(t.transformPoint(c), c));
  }
  // The angle goes back to 0 first, so the corners below show the flips alone. One flip swaps left
  // and right; both together take the corner (0, 0) to (w, h).
  s.layer->setAngle(0);
  s.layer->setFlipX(true);
  EXPECT_TRUE(near(s.drawing->transform().transformPoint({0, 0}), {w, 0}));
  EXPECT_TRUE(near(s.drawing->dependentLayer()->transform().transformPoint({0, h}), {w, h}));
  s.layer->setFlipY(true);
  EXPECT_TRUE(near(s.drawing->transform().transformPoint({0, 0}), {w, h}));
}

// A style whose chain places its layer elsewhere than the layer's own
// rectangle: the chain is the one description of the look.
class ShiftedPlacementStyle : public VL3StyleUnit2D {
 public:
  vl::Size shift;
  VLEffectChain effectChainForLayer(const VL3Layer* layer) const override {
    const VLEffectChain own = VL3StyleUnit2D::effectChainForLayer(layer);
    VLEffectChain chain;
    // Each pass is taken by value because the base chain is const. The copy is edited and then
    // moved into the new chain in the same order, so only the placement's origin differs from what
    // the base describes.
    for (VLEffectPass pass : own.passes()) {
      if (pass.kind == VLEffectPassKind::Placement)
        for (VLEffectInput& in : pass.inputs)
          if (in.key == VLEffectKeys::kOrigin) {
            const vl::Point o = in.value.pointValue();
            in.value = vl::Point{o.x + shift.width, o.y + shift.height};
          }
      chain.append(std::move(pass));
    }
    return chain;
  }
};

// The ink's box of a picture over white, in points with y up.
vl::Rect inkBox(const vl::CompositorImage& picture) {
  // The starting values are the reverse of any real box, so the first dark pixel sets all four,
  // and maxX stays at -1 when there is none. Dark means that the first channel is under half,
  // which white paper never is.
  int minX = picture.width, maxX = -1, minY = picture.height, maxY = -1;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      if (picture.pixelAt(x, y)[0] < 128) {
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
  if (maxX < 0) return {};
  // Picture rows count downward, so the lowest ink row gives the smallest y. In a picture 200
  // high, rows 60 to 139 become y = 200 - 1 - 139 = 60 with a height of 80.
  return vl::Rect(minX, picture.height - 1 - maxY, maxX - minX + 1, maxY - minY + 1);
}

TEST(VLCALayerTest, ContentIsDrawnWhereTheChainsPlacementPutsIt) {
  Canvas canvas({300, 200});
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41)));
  const vl::Rect rect(60, 50, 120, 80);
  layer->setOriginPoint(rect.origin);
  layer->setSize(rect.size);
  auto style = std::make_shared<ShiftedPlacementStyle>();
  style->shift = {40, 10};
  style->assignLayer(layer.get());
  style->assignDataProvider(layer->dataProvider2D());
  style->gradientUnit()->setColor(Color::rgb(0.1, 0.2, 0.6, 1));
  auto drawing = VLCALayer::makeWithStyle(style, rect, canvas.parent.get(), 1);
  ASSERT_TRUE(drawing);
  const vl::Rect ink = inkBox(vl::CompositorRenderer::renderLayerTree(canvas.root));
  // The rectangle passed in and the model layer both say (60, 50). The shift of (40, 10) exists
  // only in the chain, so ink from 100 to 220 and from 60 to 140 proves that the chain was used.
  // The tolerance of 1 allows for soft edge pixels.
  EXPECT_NEAR(ink.minX(), 100, 1);
  EXPECT_NEAR(ink.maxX(), 220, 1);
  EXPECT_NEAR(ink.minY(), 60, 1);
  EXPECT_NEAR(ink.maxY(), 140, 1);
}

TEST(VLCALayerTest, EffectChangesResizeAndMovesReposition) {
  Canvas canvas({400, 300});
  Shown s = canvas.show(vl::Rect(50, 60, 100, 40), 1, "", [](VL3StyleUnit2D& style) {
    style.glowUnit()->setIsGlow(true);
    style.glowUnit()->setBlur(2);
  });
  const vl::Rect before = s.drawing->frame();
  // The blur changes after the layer was made, and the frame must grow with it. A frame that
  // stayed at its old size would cut off the wider glow.
  s.style->glowUnit()->setBlur(12);
  const vl::Rect after = s.drawing->frame();
  EXPECT_EQ(after, s.style->drawingBounds(vl::Rect(50, 60, 100, 40)));
  EXPECT_GT(after.width(), before.width());
  EXPECT_EQ(s.drawing->dependentLayer()->frame(), after);

  // The expected origin comes from drawingBounds, not from (80, 100) directly, because the glow's
  // reach puts the frame's corner outside the model rectangle.
  s.layer->setOriginPoint({80, 100});
  const vl::Point moved = s.style->drawingBounds(vl::Rect(80, 100, 100, 40)).origin;
  EXPECT_EQ(s.drawing->position(), moved);
  EXPECT_EQ(s.drawing->dependentLayer()->position(), moved);

  s.layer->setSize({160, 50});
  EXPECT_EQ(s.drawing->frame(), s.style->drawingBounds(vl::Rect(80, 100, 160, 50)));

  // The siblings hang in the parent and not under the drawing layer, so they inherit nothing from
  // it. Opacity, like position, transform and visibility, has to be set on each of them.
  s.layer->setOpacity(0.4);
  EXPECT_DOUBLE_EQ(s.drawing->opacity(), 0.4);
  EXPECT_DOUBLE_EQ(s.drawing->dependentLayer()->opacity(), 0.4);
}

// --- effects ---------------------------------------------------------------------

TEST(VLCALayerTest, DropShadowFollowsTheShadowUnit) {
  Canvas canvas({200, 200});
  Shown s = canvas.show(vl::Rect(10, 10, 50, 50), 1);
  EXPECT_DOUBLE_EQ(s.drawing->shadowOpacity(), 0);
  s.style->setIsShadow(true);
  // The azimuth counts in turns, starting from straight up. An offset of 10 gives (0, 10) at
  // azimuth 0 and (10, 0) at 0.25, a quarter turn clockwise. The small tolerance is there because
  // the sine or cosine of such an angle may miss 0 by a rounding error.
  s.style->shadowUnit()->setAzimuth(0);
  s.style->shadowUnit()->setOffset(10);
  s.style->shadowUnit()->setBlur(5);
  s.style->shadowUnit()->setColor(Color::rgb(1, 0, 0, 1));
  EXPECT_DOUBLE_EQ(s.drawing->shadowOpacity(), 1);
  EXPECT_NEAR(s.drawing->shadowOffset().width, 0, 1e-12);
  EXPECT_NEAR(s.drawing->shadowOffset().height, 10, 1e-12);
  EXPECT_DOUBLE_EQ(s.drawing->shadowRadius(), s.style->shadowUnit()->blur());
  EXPECT_EQ(s.drawing->shadowColor(), (vl::RGBAColor{1, 0, 0, 1}));
  s.style->shadowUnit()->setAzimuth(0.25);
  EXPECT_NEAR(s.drawing->shadowOffset().width, 10, 1e-12);
  EXPECT_NEAR(s.drawing->shadowOffset().height, 0, 1e-12);
  s.style->setIsShadow(false);
  EXPECT_DOUBLE_EQ(s.drawing->shadowOpacity(), 0);
}

TEST(VLCALayerTest, SiblingsTakeTheDrawnContentAndTheirFilterInputs) {
  Canvas canvas({300, 200});
  Shown s = canvas.show(vl::Rect(60, 50, 120, 80), 1, "", [](VL3StyleUnit2D& style) {
    style.glowUnit()->setIsGlow(true);
    style.glowUnit()->setWidth(3);
    style.glowUnit()->setBlur(7);
    style.glowUnit()->setIsTint(true);
    style.innerShadowUnit()->setIsInnerShadow(true);
    style.innerShadowUnit()->setAzimuth(0.25);
    style.innerShadowUnit()->setOffset(4);
    style.innerShadowUnit()->setBlur(2);
  });
  // Contents do not exist until something renders the tree, so the comparisons below need this
  // pass first.
  vl::CompositorRenderer renderer(canvas.root);
  ASSERT_TRUE(renderer.render());
  const auto glow = s.drawing->dependentLayer(), inner = s.drawing->dependentLayer2();
  // Without this check the two comparisons below would also pass if all three layers were empty.
  ASSERT_TRUE(s.drawing->contents());
  EXPECT_EQ(glow->contents(), s.drawing->contents());
  EXPECT_EQ(inner->contents(), s.drawing->contents());
  EXPECT_NEAR(floatInput(*glow, "filters.GlowFilter.inputWidth"), 3, 1e-6);
  EXPECT_NEAR(floatInput(*glow, "filters.GlowFilter.inputBlur"), s.style->glowUnit()->blur(), 1e-5);
  EXPECT_TRUE(glow->valueForKeyPath("filters.GlowFilter.inputIsTint").boolValue());
  // The filter takes radians on another zero line: 0.25 of a turn is pi/2 by plain scaling, but
  // the input must come out as -pi.
  EXPECT_NEAR(floatInput(*inner, "filters.InnerShadowFilter.inputAzimuth"), -std::numbers::pi, 1e-6);
  EXPECT_NEAR(floatInput(*inner, "filters.InnerShadowFilter.inputOffset"), s.style->innerShadowUnit()->offset(),
              1e-5);

  // The glow off: its sibling stays hidden when the layer is shown again
  // (the look, not the order of the edits, decides), the inner shadow shows.
  s.style->glowUnit()->setIsGlow(false);
  s.layer->setVisible(false);
  EXPECT_TRUE(s.drawing->isHidden());
  EXPECT_TRUE(glow->isHidden());
  EXPECT_TRUE(inner->isHidden());
  s.layer->setVisible(true);
  EXPECT_TRUE(glow->isHidden());
  EXPECT_FALSE(inner->isHidden());
  // Invalidating the style makes the next render draw new contents, and the inner shadow must
  // receive them too instead of keeping the earlier picture.
  s.style->setCacheInvalidate();
  ASSERT_TRUE(renderer.render());
  EXPECT_EQ(inner->contents(), s.drawing->contents());
  s.style->glowUnit()->setIsGlow(true);
  EXPECT_FALSE(glow->isHidden());
  // The glow was hidden during the last redraw, so after this render it must have the current
  // contents and not the ones it held before it was switched off.
  ASSERT_TRUE(renderer.render());
  EXPECT_EQ(glow->contents(), s.drawing->contents());
}

TEST(VLCALayerTest, ColorizeMakesOneFilterAndLaterUpdatesIt) {
  Canvas canvas({200, 200});
  Shown s = canvas.show(vl::Rect(10, 10, 50, 50), 1);
  EXPECT_TRUE(s.drawing->filters().empty());
  s.layer->setHueAngle(0.3);
  ASSERT_EQ(s.drawing->filters().size(), 1u);
  EXPECT_EQ(s.drawing->filters()[0]->name(), "colorHSBAdjust");
  EXPECT_EQ(s.drawing->filters()[0]->registeredName(), "VLColorHSBAdjustFilter");
  // These edits must change the filter that the hue already made. A second filter in the list
  // would adjust the colours twice.
  s.layer->setColorSaturation(0.5);
  s.layer->setColorize(true);
  ASSERT_EQ(s.drawing->filters().size(), 1u);
  auto v = s.drawing->valueForKeyPath("filters.colorHSBAdjust.inputHSBVector").objectAs<vl::FilterVector>();
  ASSERT_TRUE(v);
  // The vector holds hue, saturation, brightness and the colorize flag in that order. Brightness
  // was not touched and is 0; the flag is 1 because colorize is on.
  EXPECT_EQ((std::vector<double>{v->x(), v->y(), v->z(), v->w()}), (std::vector<double>{0.3, 0.5, 0, 1}));

  // From another thread the update waits for the main event loop.
  VL3Layer other;
  // This layer is declared outside the thread, so it is still alive when the event loop applies
  // the update. Its hue of 0.6 and its colorize flag of 0 then replace 0.3 and 1. Joining the
  // thread first makes the check for the old 0.3 free of timing.
  other.setHueAngle(0.6);
  std::thread([&] { s.drawing->colorizeByLayer(&other); }).join();
  v = s.drawing->valueForKeyPath("filters.colorHSBAdjust.inputHSBVector").objectAs<vl::FilterVector>();
  ASSERT_TRUE(v);
  EXPECT_DOUBLE_EQ(v->x(), 0.3);
  QCoreApplication::processEvents();
  v = s.drawing->valueForKeyPath("filters.colorHSBAdjust.inputHSBVector").objectAs<vl::FilterVector>();
  ASSERT_TRUE(v);
  EXPECT_DOUBLE_EQ(v->x(), 0.6);
  EXPECT_DOUBLE_EQ(v->w(), 0);

  // With a solid colour in use, the next colour edit must take the filter away altogether, not
  // just change its values.
  s.style->setColorizeWithSolidColor(true);
  s.layer->setColorBrightness(0.2);
  EXPECT_TRUE(s.drawing->filters().empty());
}

TEST(VLCALayerTest, RemovedLayerStopsFollowingAndLeavesItsSiblings) {
  Canvas canvas({200, 200});
  Shown s = canvas.show(vl::Rect(10, 10, 50, 50), 1);
  s.drawing->removeFromSuperlayer();
  EXPECT_FALSE(s.drawing->superlayer());
  EXPECT_EQ(s.drawing->dependentLayer()->superlayer(), canvas.parent);
  EXPECT_EQ(s.drawing->dependentLayer2()->superlayer(), canvas.parent);
  EXPECT_FALSE(s.drawing->style());
  // Before the removal these two edits would have turned and hidden the layer. An identity
  // transform and a visible layer show that it no longer listens to the model.
  s.layer->setAngle(45);
  s.layer->setVisible(false);
  EXPECT_TRUE(s.drawing->transform().isIdentity());
  EXPECT_FALSE(s.drawing->isHidden());
}

// --- composing ---------------------------------------------------------------------

// Two layers: a turned rectangle and, above it, a text layer with glow, drop
// shadow and inner shadow.
struct Document {
  Document() : canvas({420, 200}) {
    back = canvas.show(vl::Rect(300, 40, 90, 110), 1, "", [](VL3StyleUnit2D& style) {
      style.gradientUnit()->setColor(Color::rgb(0.3, 0.7, 0.4, 1));
    });
    // The angle is set after the layer is on show, so the reference picture also covers a followed
    // change.
    back.layer->setAngle(15);
    text = canvas.show(vl::Rect(30, 60, 220, 80), 2, "Vella", [](VL3StyleUnit2D& style) {
      style.gradientUnit()->setColor(Color::rgb(0.85, 0.2, 0.25, 1));
      allEffects(style);
    });
  }
  // The canvas is declared first because the constructor needs it to show both layers, and it
  // outlives them on destruction.
  Canvas canvas;
  Shown back, text;
};

QImage toQImage(const vl::CompositorImage& image) {
  // This QImage only borrows the pixel buffer. The conversion to another format makes a picture
  // with its own memory, so the result stays valid after the argument is gone.
  QImage q(image.pixels.data(), image.width, image.height, image.width * 4, QImage::Format_RGBA8888_Premultiplied);
  return q.convertToFormat(QImage::Format_ARGB32);
}

TEST(VLCALayerTest, TwoLayerDocumentMatchesTheReference) {
  Document doc;
  vl::CompositorRenderer renderer(doc.canvas.root);
  ASSERT_TRUE(renderer.render());
  const QImage image = toQImage(renderer.image());
  const vltest::GoldenComparison c =
      vltest::compareWithGolden(image, "effects/two-layers-glow-shadows.png", "VELLORA_WRITE_EFFECTS_GOLDEN");
  ASSERT_TRUE(c.loaded) << "missing reference image";
  // A lower limit on the ink keeps an almost blank picture from passing against an equally blank
  // reference.
  EXPECT_GT(c.inked, 10000);
  EXPECT_LE(c.worst, 8);
  EXPECT_LE(c.differing, 40);
}

TEST(VLCALayerTest, MovingALayerRedrawsOnlyWhereItWasAndWhereItGoes) {
  Document doc;
  vl::CompositorRenderer renderer(doc.canvas.root);
  ASSERT_TRUE(renderer.render());
  const int64_t all = int64_t(renderer.width()) * renderer.height();
  // The old frame has to be read before the move, since the layer's frame changes as soon as the
  // origin is set.
  const vl::Rect oldFrame = doc.text.drawing->frame();

  doc.text.layer->setOriginPoint({20, 50});
  vl::CompositorRenderStatistics stats;
  ASSERT_TRUE(renderer.render(&stats));
  EXPECT_FALSE(stats.fullRedraw);
  EXPECT_EQ(stats.rastersRendered, 0);  // the drawn content and effects are reused
  EXPECT_GT(stats.pixelsDrawn, 0);
  // For a picture of 420 by 200 pixels the whole is 84000, so a partial redraw may paint fewer
  // than 63000.
  EXPECT_LT(stats.pixelsDrawn, all * 3 / 4);
  // Every damaged rectangle lies around the old or the new place of the text
  // (shadow and glow reach included), none on the other layer.
  const vl::Rect around = oldFrame.unionWith(doc.text.drawing->frame()).insetBy(-30, -30);
  const vl::Rect other = doc.back.drawing->frame().insetBy(8, 8);
  int64_t damaged = 0;
  for (const vl::PixelRect& r : stats.damage) {
    const vl::Rect d(r.x, r.y, r.width, r.height);
    EXPECT_EQ(d.unionWith(around), around) << d.minX() << "," << d.minY() << " " << d.width() << "x" << d.height();
    EXPECT_FALSE(d.intersects(other));
    damaged += int64_t(r.width) * r.height;
  }
  // The damaged area is an upper limit for the painted pixels; painting more would mean drawing
  // outside the damage.
  EXPECT_LE(stats.pixelsDrawn, damaged);

  // What was redrawn in part equals a render from scratch.
  const vl::CompositorImage fresh = vl::CompositorRenderer::renderLayerTree(doc.canvas.root);
  ASSERT_EQ(fresh.width, renderer.width());
  ASSERT_EQ(fresh.height, renderer.height());
  int worst = 0;
  for (size_t i = 0; i < fresh.pixels.size(); ++i)
    worst = std::max(worst, std::abs(int(fresh.pixels[i]) - int(renderer.image().pixels[i])));
  EXPECT_LE(worst, 1);
}

}  // namespace

namespace {

// The most any channel of two pictures differs by (256 for pictures of other sizes).
int largestDifference(const vl::CompositorImage& a, const vl::CompositorImage& b) {
  // Two 8-bit channels differ by at most 255, so 256 fails whatever limit a caller sets.
  if (a.width != b.width || a.height != b.height) return 256;
  return outputlooks::worstChannelDifference(a.pixels, b.pixels);
}

}  // namespace

// A change of the glow or the inner shadow moves the drawn pixels into the
// new frame instead of drawing them again; what the canvas shows equals the
// layer drawn afresh after every such change and after each change of what
// it draws that follows (fill, stroke, size, text), at scales 1 and 2.
TEST(VLCALayerTest, GlowChangesMoveTheDrawingAndLaterChangesDrawItAgain) {
  struct Case {
    const char* what;
    std::function<void(Shown&)> edit;
  };
  // Each edit runs after the glow loop has left the drawing moved to a frame of width 2 and blur
  // 3. The empty first case checks that state by itself, and the last one returns to the starting
  // glow of 4 and 6 before it forces a redraw. Six cases at two scales make 12 runs.
  const Case cases[] = {
      {"glow only", [](Shown&) {}},
      {"fill colour", [](Shown& s) { s.style->gradientUnit()->setColor(Color::rgb(0.9, 0.1, 0.3, 1)); }},
      {"stroke width", [](Shown& s) { s.style->strokeUnit()->setWidthStroke(7, 0); }},
      {"size", [](Shown& s) { s.layer->setSize({230, 70}); }},
      {"text", [](Shown& s) { s.layer->setDataSource(VL3TextDataSource::initWithText(vltest::dejaVuText("Mo", 60))); }},
      {"glow back, then fill", [](Shown& s) {
         s.style->glowUnit()->setWidth(4);
         s.style->glowUnit()->setBlur(6);
         s.style->gradientUnit()->setColor(Color::rgb(0.1, 0.7, 0.2, 1));
       }},
  };
  for (const double scale : {1.0, 2.0})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " at scale " + std::to_string(scale));
      Canvas canvas({360, 220});
      auto aligner = std::make_shared<outputlooks::CanvasView>(scale);
      // The delegate and the scale are set on the parent before show, so the drawing layer is made
      // under a parent that already has the scale being tested.
      canvas.parent->setDelegate(aligner);
      canvas.parent->setContentsScale(scale);
      // The origin is off the pixel grid at both scales: 40.3 becomes 80.6 at scale 2. Moved
      // pixels would look shifted or blurred if the fraction were handled differently from a fresh
      // drawing.
      Shown s = canvas.show(vl::Rect(40.3, 50.6, 200, 80), 1, "Vel", [](VL3StyleUnit2D& style) {
        allEffects(style);
        style.strokeUnit()->setIsStroke(true);
        // The stroke width case edits stroke 0, so the list must have at least one entry.
        if (style.strokeUnit()->countStroke() < 1) style.strokeUnit()->addStroke(VL3StrokeUnit::defaultStrokeDesc1(1.0));
      });
      ASSERT_TRUE(s.drawing);
      vl::CompositorRenderer renderer(canvas.root, scale);
      ASSERT_TRUE(renderer.render());
      // This has a side effect: it marks the drawing layer as needing display and so replaces the
      // moved pixels with new ones. It may only run once the picture to be judged has been taken.
      const auto drawnAfresh = [&] {
        s.drawing->setNeedsDisplay();
        return vl::CompositorRenderer::renderLayerTree(canvas.root, scale);
      };
      // Wider, blurrier, narrower: the frame grows and shrinks, the drawing is moved.
      for (const auto& [width, blur] : {std::pair{9.0, 6.0}, std::pair{9.0, 11.0}, std::pair{2.0, 3.0}}) {
        s.style->glowUnit()->setWidth(width);
        s.style->glowUnit()->setBlur(blur);
        // No request to draw means that the glow change reused the existing pixels. This has to be
        // checked before drawnAfresh, which asks for a redraw itself.
        EXPECT_FALSE(s.drawing->needsDisplay());
        EXPECT_EQ(s.drawing->dependentLayer()->frame(), s.drawing->frame());
        const vl::Rect bounds = s.style->drawingBounds(vl::Rect(40.3, 50.6, 200, 80));
        // The frame has to contain the style's bounds but may be larger, so this tests containment
        // and not equality.
        EXPECT_EQ(s.drawing->frame().unionWith(bounds), s.drawing->frame());
        ASSERT_TRUE(renderer.render());
        const vl::CompositorImage shown = renderer.image();
        EXPECT_LE(largestDifference(shown, drawnAfresh()), 1);
        // The comparison has just redrawn the layer. Rendering again brings this renderer up to
        // date, so the next glow change starts from contents both sides agree on.
        ASSERT_TRUE(renderer.render());
      }
      s.style->innerShadowUnit()->setOffset(5);
      EXPECT_FALSE(s.drawing->needsDisplay());
      // The edit comes straight after an inner shadow change that only moved the drawing. Contents
      // drawn for an older frame must not survive it, which the comparison with a fresh drawing
      // would reveal.
      c.edit(s);
      ASSERT_TRUE(renderer.render());
      const vl::CompositorImage shown = renderer.image();
      EXPECT_LE(largestDifference(shown, drawnAfresh()), 1);
    }
}
