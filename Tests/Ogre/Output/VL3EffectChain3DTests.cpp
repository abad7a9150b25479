// The effect chain of a 3D style and its two consumers: the live 3D layer on
// a canvas's compositor tree and the 3D export both translate the same
// passes, focus blur included, so each 3D look of the output tests shows the
// same on the canvas as in its export at the same scale.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Core3/OutputLooks.h"
#include "Core3/VL3FocusUnit3D.h"
#include "Core3/VL3TransformUnit3D.h"
#include "Core3/VLCALayer.h"
#include "Core3/VLEffectChain.h"
#include "Ogre/Core/QJOgreLock.h"
#include "Ogre/Listeners/VLFocusBlurCompositorListener.h"
#include "Ogre/VL3Renderer3D.h"
#include "Ogre/VLOpenGLLayer.h"
#include "Platform/Compositor/CompositorRenderer.h"

namespace {

using namespace outputlooks;
using Kind = VLEffectPassKind;
namespace K = VLEffectKeys;

TEST(VL3EffectChain3D, PassesComeInOrderWithTheFocusBlurDrawnByTheRender) {
  VL3Renderer3D::sharedRenderer3D();
  auto layer = textLayer3D("Ag", kFrame);
  VL3FocusUnit3D& focus = *layer->styleUnit3D()->focusUnit();
  focus.setBlurEffectWidth(7);
  focus.setFocusDepth(0.25f);
  VLEffectChain chain = layer->styleUnit3D()->effectChainForLayer(layer.get());
  std::vector<Kind> kinds;
  for (const VLEffectPass& p : chain.passes()) kinds.push_back(p.kind);
  EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Content, Kind::Mask, Kind::FocusBlur, Kind::Glow, Kind::DropShadow,
                                      Kind::Colorize, Kind::Blend, Kind::Placement}));
  const VLEffectPass* blur = chain.pass(Kind::FocusBlur);
  ASSERT_TRUE(blur);
  EXPECT_FALSE(blur->on);
  EXPECT_TRUE(blur->inContent);
  EXPECT_DOUBLE_EQ(blur->number(K::kFocusDepth), 0.25);
  // The width is a length: the render takes it in its own pixels.
  for (const VLEffectInput& in : blur->inputs)
    if (in.key == K::kBlurEffectWidth) {
      EXPECT_DOUBLE_EQ(blur->scaledInput(in, 2).doubleValue(), 14);
    }
  focus.setFocusBlurEffect(true);
  EXPECT_TRUE(layer->styleUnit3D()->effectChainForLayer(layer.get()).isOn(Kind::FocusBlur));
}

// A 3D style whose chain blurs while its focus unit does not: what the
// engine draws comes from the chain, live and in export.
class ChainFocusStyle : public VL3StyleUnit3D {
 public:
  bool blur = false;
  VLEffectChain effectChainForLayer(const VL3Layer* layer) const override {
    const VLEffectChain own = VL3StyleUnit3D::effectChainForLayer(layer);
    VLEffectChain chain;
    for (VLEffectPass pass : own.passes()) {
      if (pass.kind == Kind::FocusBlur && blur) {
        pass.on = true;
        pass.inputs = {{K::kBlurEffectWidth, 6.0, VLEffectInputUnit::Length}, {K::kFocusDepth, 0.0}};
      }
      chain.append(std::move(pass));
    }
    return chain;
  }
};

// Premultiplied RGBA of a live render and of an export (made premultiplied)
// of one rectangle.
std::vector<uint8_t> liveRender(VL3StyleUnit3D& style, const vl::Rect& rect, float scale) {
  VLLayerPixels pixels;
  EXPECT_TRUE(style.renderToTextureInRect(rect, scale, nullptr, nullptr, &pixels));
  pixels.rgba.resize(size_t(rect.width()) * size_t(rect.height()) * 4, 0);
  return pixels.rgba;
}

std::vector<uint8_t> exportRender(VL3StyleUnit3D& style, const vl::Rect& rect, float scale) {
  std::vector<uint8_t> rgba(size_t(rect.width()) * size_t(rect.height()) * 4, 0);
  EXPECT_TRUE(style.renderToTextureInRect(rect, scale, rgba.data(), nullptr));
  return rgba;
}

// Pixels whose channels differ by more than the level.
size_t differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int level) {
  size_t n = 0;
  for (size_t i = 0; i + 3 < std::min(a.size(), b.size()); i += 4) {
    int d = 0;
    for (int k = 0; k < 4; ++k) d = std::max(d, std::abs(int(a[i + k]) - int(b[i + k])));
    n += d > level;
  }
  return n;
}

TEST(VL3EffectChain3D, TheLiveRenderAndTheExportBlurAsTheChainsFocusPassSays) {
  VL3Renderer3D::sharedRenderer3D();
  auto layer = textLayer3D("Ag", kFrame);
  layer->transformUnit3D()->setTransformType(100);
  layer->transformUnit3D()->setFactor1(0.8);
  auto style = std::make_shared<ChainFocusStyle>();
  vltest::warmLitLook(*style);
  layer->setStyleUnit3D(style);
  const vl::Rect rect(0, 0, kPage.width * 2, kPage.height * 2);
  const std::vector<uint8_t> sharpLive = liveRender(*style, rect, 2);
  const std::vector<uint8_t> sharpExport = exportRender(*style, rect, 2);
  style->blur = true;
  ASSERT_FALSE(style->focusUnit()->focusBlurEffect());
  const std::vector<uint8_t> live = liveRender(*style, rect, 2);
  {
    QJOgreLocker lock;
    auto* listener = VLFocusBlurCompositorListener::sharedFocusBlurCompositorListener();
    EXPECT_FLOAT_EQ(listener->getBlurEffectWidth(), 6.f);
    EXPECT_FLOAT_EQ(listener->getBlurScale(), 2.f);
    EXPECT_FLOAT_EQ(listener->getCurrentDepth(), 0.f);
  }
  const std::vector<uint8_t> exported = exportRender(*style, rect, 2);
  const size_t pixels = size_t(rect.width() * rect.height());
  EXPECT_GT(differing(live, sharpLive, 8), pixels / 100) << "the live render is blurred";
  EXPECT_GT(differing(exported, sharpExport, 8), pixels / 100) << "the export is blurred";
  EXPECT_LT(differing(live, exported, 24), pixels / 100) << "live and export blur alike";
}

// --- canvas and export -------------------------------------------------------------

// The 3D tolerance: both pictures averaged over 3 x 3 pixels agree within 24
// levels per channel on all but 1 % of the inked pixels. The average evens
// out how an edge is anti-aliased (the live layer and the export anti-alias
// the outline and the bevel's inner edges differently); a look drawn
// otherwise (a colour, a blend, a shadow or a glow missing or moved)
// differs over whole areas.
struct Agreement3D {
  size_t inked = 0, far = 0;
  int worst = 0;
};

Agreement3D agreement(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w, int h) {
  Agreement3D r;
  const auto mean = [&](const std::vector<uint8_t>& p, int x, int y, int k) {
    int sum = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) sum += p[(size_t(y + dy) * w + (x + dx)) * 4 + k];
    return sum / 9;
  };
  for (int y = 1; y + 1 < h; ++y)
    for (int x = 1; x + 1 < w; ++x) {
      if (a[(size_t(y) * w + x) * 4 + 3] == 0 && b[(size_t(y) * w + x) * 4 + 3] == 0) continue;
      ++r.inked;
      int d = 0;
      for (int k = 0; k < 4; ++k) d = std::max(d, std::abs(mean(a, x, y, k) - mean(b, x, y, k)));
      r.worst = std::max(r.worst, d);
      r.far += d > 24;
    }
  return r;
}

QImage toQImage(const std::vector<uint8_t>& pixels, int w, int h) {
  return QImage(pixels.data(), w, h, w * 4, QImage::Format_RGBA8888_Premultiplied).convertToFormat(QImage::Format_ARGB32);
}

TEST(VL3EffectChain3D, CanvasCompositingEqualsExportPer3DLook) {
  VL3Renderer3D::sharedRenderer3D();
  const std::vector<Look> table = looks3D();
  size_t edited = 0;
  for (const double scale : {1.0, 2.0})
    for (size_t i = 0; i < table.size(); ++i) {
      const Look& look = table[i];
      SCOPED_TRACE(std::string(look.name) + " at scale " + std::to_string(scale));
      edited += look.edit != nullptr;
      const Layers layers = look.edit ? look.before() : look.make();
      std::vector<vl::CompositorLayerPtr> keep;
      std::shared_ptr<CanvasView> view;
      const vl::CompositorImage canvas = canvasPicture(layers, scale, keep, view, look.edit);
      const std::vector<uint8_t> exported = exportedPicture(layers, scale);
      const int w = int(kPage.width * scale), h = int(kPage.height * scale);
      ASSERT_EQ(canvas.width, w);
      ASSERT_EQ(canvas.height, h);
      ASSERT_EQ(exported.size(), canvas.pixels.size());
      if (const char* dump = std::getenv("EFFECT_CHAIN_DUMP")) {
        const std::string base = std::string(dump) + "/look3d" + std::to_string(i) + "-" + std::to_string(int(scale));
        toQImage(canvas.pixels, w, h).save(QString::fromStdString(base + "-canvas.png"));
        toQImage(exported, w, h).save(QString::fromStdString(base + "-export.png"));
      }
      const Agreement3D a = agreement(canvas.pixels, exported, w, h);
      EXPECT_GT(a.inked, size_t(w) * size_t(h) / 5) << "the band and the title are drawn";
      EXPECT_LE(a.far, a.inked / 100) << "of " << a.inked << " inked pixels, by up to " << a.worst << " levels";
    }
  EXPECT_EQ(edited, 4u) << "the table holds 3D looks edited after they were shown";
}

}  // namespace
