// The live 3D drawing layer without an engine: a delegate that counts its
// renders stands in for the 3D scene; the model layer is a real 3D layer.
#include <gtest/gtest.h>

#include "Core3/VL3GlowUnit3D.h"
#include "Core3/VL3Layer.h"
#include "Ogre/VLOpenGLLayer.h"
#include "Platform/Compositor/CompositorLayer.h"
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
    VLLayerPixels p;
    p.width = 1;
    p.height = 1;
    p.rgba = {10, 20, 30, 255};
    layer.setTexturePixels(p);
    return true;
  }
  vl::Object* modelLayer() const override { return layer.get(); }
  vl::Object* styleObject() const override { return style.get(); }
  std::shared_ptr<VL3Layer> layer;
  std::shared_ptr<FakeStyle> style = std::make_shared<FakeStyle>();
  int renders = 0;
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
  // The blend mode by the model layer's index; outside the table the source-over filter.
  ASSERT_TRUE(layer->compositingFilter());
  EXPECT_EQ(layer->compositingFilter()->registeredName(), "CISourceOverCompositing");
  const vl::Array& filters = VLWorkspace::compositingFilters();
  ASSERT_GT(filters.size(), 3u);
  t.delegate->layer->setCompositeOperation(3);
  EXPECT_EQ(layer->compositingFilter()->registeredName(), filters[3].stringValue());
  t.delegate->layer->setCompositeOperation(int64_t(filters.size()) + 4);
  EXPECT_EQ(layer->compositingFilter()->registeredName(), filters[3].stringValue()) << "ignored";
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
