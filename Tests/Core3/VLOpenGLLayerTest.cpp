// The live 3D drawing layer without an engine: a delegate that counts its
// renders stands in for the 3D scene; the model layer is a real 3D layer.
#include <gtest/gtest.h>

#include <vector>

#include "Core3/VL3GlowUnit3D.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Ogre/VLOpenGLLayer.h"
#include "Platform/Compositor/CompositorLayer.h"
#include "Platform/ImageFilter/FilterValues.h"
#include "VLWorkspace.h"

namespace {

// A style with a glow unit, answered by key as the 3D style answers it.
class FakeStyle : public VL3CachedObject {
  VL_OBJECT(FakeStyle, VL3CachedObject)

 public:
  struct Keys : VL3CachedObject::Keys {
    VL_KEYS(glowUnit)
  };
  std::shared_ptr<VL3GlowUnit3D> glowUnit() const { return glow; }
  std::shared_ptr<VL3GlowUnit3D> glow = std::make_shared<VL3GlowUnit3D>();
};

VL_DEFINE_OBJECT(FakeStyle, VL3CachedObject)
void FakeStyle::registerProperties(vl::ClassInfo& info) { info.property(Keys::glowUnit, &FakeStyle::glowUnit); }

struct CountingDelegate : VLOpenGLLayerDelegate {
  bool render3dLayer(VLOpenGLLayer& layer) override {
    ++renders;
    frames.push_back(layer.frame());
    VLLayerPixels p;
    p.width = 1;
    p.height = 1;
    p.rgba = {10, 20, 30, 255};
    layer.setTexturePixels(p);
    return true;
  }
  vl::Object* modelLayer() const override { return layer.get(); }
  vl::Object* styleObject() const override { return style.get(); }
  // The look as the model layer's own 3D style sets it.
  bool applyLook(VLOpenGLLayer& drawing) override { return layer->styleUnit3D()->applyLook(drawing); }
  std::shared_ptr<VL3Layer> layer;
  std::shared_ptr<FakeStyle> style = std::make_shared<FakeStyle>();
  int renders = 0;
  std::vector<vl::Rect> frames;  // the layer's frame at each render
};

struct Tree {
  Tree() {
    root->setFrame({0, 0, 400, 300});
    root->addSublayer(canvas);
    canvas->setFrame({0, 0, 400, 300});
    delegate->layer = std::make_shared<VL3Layer>();
    delegate->layer->init3D();
    delegate->layer->setOriginPoint({50, 50});
    delegate->layer->setSize({100, 60});
  }
  std::shared_ptr<VLOpenGLLayer> make(double z) {
    glow = delegate->style->glow->makeGlowLayer({0, 0, 10, 10}, canvas.get(), z);
    return VLOpenGLLayer::makeWithDelegate(delegate, {0, 0, 10, 10}, canvas.get(), z, glow);
  }
  vl::CompositorLayerPtr root = vl::CompositorLayer::layer();
  vl::CompositorLayerPtr canvas = vl::CompositorLayer::layer();
  std::shared_ptr<CountingDelegate> delegate = std::make_shared<CountingDelegate>();
  std::shared_ptr<VLOpenGLLayer> glow;
};

}  // namespace

TEST(VLOpenGLLayerTest, StacksItsGlowHalfAboveAndCoversTheVisibleArea) {
  Tree t;
  auto layer = t.make(3);
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->frame(), vl::Rect(0, 0, 400, 300)) << "the canvas root's area";
  EXPECT_EQ(t.glow->frame(), layer->frame());
  EXPECT_EQ(t.glow->zPosition(), 3.5);
  struct Case {
    double z, glowZ;
  };
  for (const Case& c : {Case{0, 3.5}, Case{5, 5.5}, Case{-1, 5.5}, Case{2, 2.5}}) {
    layer->setZPosition(c.z);
    EXPECT_EQ(layer->zPosition(), c.z);
    EXPECT_EQ(t.glow->zPosition(), c.glowZ) << "z " << c.z << ": the glow moves only above 0";
  }
  // The blend mode by the model layer's index; outside the table the
  // source-over filter, as in 2D.
  ASSERT_TRUE(layer->compositingFilter());
  EXPECT_EQ(layer->compositingFilter()->registeredName(), "CISourceOverCompositing");
  const vl::Array& filters = VLWorkspace::compositingFilters();
  ASSERT_GT(filters.size(), 3u);
  t.delegate->layer->setCompositeOperation(3);
  EXPECT_EQ(layer->compositingFilter()->registeredName(), filters[3].stringValue());
  t.delegate->layer->setCompositeOperation(int64_t(filters.size()) + 4);
  EXPECT_EQ(layer->compositingFilter()->registeredName(), "CISourceOverCompositing");
  // Displaying renders once and shows the pixels.
  layer->display();
  EXPECT_EQ(t.delegate->renders, 1);
  EXPECT_TRUE(layer->hasTexture());
  // A style change asks for a new render; removal ends the observation.
  layer->displayIfNeeded();
  const int renders = t.delegate->renders;
  t.delegate->style->setCacheInvalidate();
  EXPECT_TRUE(layer->needsDisplay());
  layer->removeFromSuperlayer();
  EXPECT_FALSE(layer->superlayer());
  EXPECT_EQ(layer->layerDelegate(), nullptr);
  layer->displayIfNeeded();
  EXPECT_EQ(t.delegate->renders, renders) << "no delegate after removal";
  EXPECT_FALSE(layer->hasTexture());
}

namespace {

// Renders nothing itself and answers the look, the keys and the glow unit
// of the model layer's own 3D style.
struct StyleDelegate : VLOpenGLLayerDelegate {
  bool render3dLayer(VLOpenGLLayer&) override { return false; }
  vl::Object* modelLayer() const override { return layer.get(); }
  vl::Object* styleObject() const override { return layer->styleUnit3D().get(); }
  bool applyLook(VLOpenGLLayer& drawing) override { return layer->styleUnit3D()->applyLook(drawing); }
  std::shared_ptr<VL3Layer> layer;
};

}  // namespace

// The live layer and its glow layer show what the style's chain says (the
// rules export uses), whatever the order of the edits.
TEST(VLOpenGLLayerTest, TakesItsLookFromTheStylesChain) {
  Tree t;
  auto delegate = std::make_shared<StyleDelegate>();
  delegate->layer = t.delegate->layer;
  VL3Layer& model = *delegate->layer;
  VL3GlowUnit3D& glowUnit = *model.styleUnit3D()->glowUnit();
  glowUnit.setGlowEffectOpacity(0.5f);
  auto glow = glowUnit.makeGlowLayer({0, 0, 10, 10}, t.canvas.get(), 2);
  auto layer = VLOpenGLLayer::makeWithDelegate(delegate, {0, 0, 10, 10}, t.canvas.get(), 2, glow);
  ASSERT_TRUE(layer);
  EXPECT_TRUE(glow->isHidden()) << "the glow is off";
  glowUnit.setShowGlowEffect(true);
  EXPECT_FALSE(glow->isHidden());
  model.setOpacity(0.6);
  EXPECT_DOUBLE_EQ(layer->opacity(), 0.6);
  EXPECT_NEAR(glow->opacity(), 0.3, 1e-6) << "the layer's opacity times the glow's";
  glowUnit.setGlowEffectOpacity(0.25f);
  EXPECT_NEAR(glow->opacity(), 0.15, 1e-6);
  ASSERT_TRUE(glow->compositingFilter());
  EXPECT_EQ(glow->compositingFilter()->registeredName(), "CIScreenBlendMode");

  // Colourise: one filter while colourised, none after, and none for a
  // layer whose 2D style paints a solid colour.
  EXPECT_TRUE(layer->filters().empty());
  model.setHueAngle(0.3);
  ASSERT_EQ(layer->filters().size(), 1u);
  EXPECT_EQ(layer->filters()[0]->registeredName(), "VLColorHSBAdjustFilter");
  model.setColorSaturation(0.5);
  auto v = layer->valueForKeyPath("filters.colorHSBAdjust.inputHSBVector").objectAs<vl::FilterVector>();
  ASSERT_TRUE(v);
  EXPECT_DOUBLE_EQ(v->x(), 0.3);
  EXPECT_DOUBLE_EQ(v->y(), 0.5);
  model.setHueAngle(0);
  model.setColorSaturation(1);
  EXPECT_TRUE(layer->filters().empty());

  // Blend: a light-effects layer takes the screen blend outside the table.
  model.setTag(VL3LayerTagLightEffects);
  model.setCompositeOperation(0);
  ASSERT_TRUE(layer->compositingFilter());
  EXPECT_EQ(layer->compositingFilter()->registeredName(), "CIScreenBlendMode");

  // Hiding the layer hides its glow; showing it again gives both back.
  model.setVisible(false);
  EXPECT_TRUE(layer->isHidden());
  EXPECT_TRUE(glow->isHidden());
  model.setVisible(true);
  EXPECT_FALSE(glow->isHidden());
  glowUnit.setShowGlowEffect(false);
  EXPECT_TRUE(glow->isHidden());
}

// A move inside the visible area moves the picture as a whole, also by a
// part of a pixel; the next render covers the visible area from its own
// place again, so the new picture lies on the page's pixels.
TEST(VLOpenGLLayerTest, ARenderAfterAMoveAsAWholeCoversTheVisibleAreaAgain) {
  Tree t;
  auto layer = t.make(1);
  ASSERT_TRUE(layer);
  // The first move inside the area renders; from then on the picture moves.
  t.delegate->layer->setOriginPoint({51, 50});
  layer->displayIfNeeded();
  ASSERT_EQ(t.delegate->frames.size(), 1u);
  const vl::Rect area(0, 0, 400, 300);
  EXPECT_EQ(t.delegate->frames.back(), area);
  t.delegate->layer->setOriginPoint({51.4, 49.7});
  EXPECT_FALSE(layer->needsDisplay()) << "a move inside the area renders nothing";
  EXPECT_NEAR(layer->frame().minX(), 0.4, 1e-9) << "the picture moves with the layer";
  EXPECT_NEAR(t.glow->frame().minX(), 0.4, 1e-9) << "the glow moves with it";
  layer->display();
  ASSERT_EQ(t.delegate->frames.size(), 2u);
  EXPECT_EQ(t.delegate->frames.back(), area);
  EXPECT_EQ(layer->frame(), area);
  EXPECT_EQ(t.glow->frame(), area);
  EXPECT_FALSE(layer->needsDisplay()) << "putting the frame back asks for no further render";
}
