// The effect chain of a 2D style, and its two consumers: each look of the
// output tests composited by the compositor as the canvas shows it equals
// its export compositing at the same scale.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "Core3/OutputLooks.h"
#include "Core3/VLCALayer.h"
#include "Core3/VLEffectChain.h"
#include "Filters/VLEffectFilters.h"
#include "Platform/Compositor/CompositorRenderer.h"
#include "Platform/ImageFilter/FilterContext.h"
#include "Platform/ImageFilter/FilterValues.h"

namespace {

using namespace outputlooks;
using Kind = VLEffectPassKind;
namespace K = VLEffectKeys;

// --- the chain -------------------------------------------------------------------

std::shared_ptr<VL3Layer> layerWithEffects() {
  auto layer = rectangleLayer(kFrame, Color::rgb(0.2, 0.4, 0.8, 1));
  VL3StyleUnit2D& style = *layer->styleUnit2D();
  style.glowUnit()->setWidth(5);
  style.glowUnit()->setBlur(3);
  style.setIsGlow(true);
  style.innerShadowUnit()->setBlur(2);
  style.innerShadowUnit()->setOffset(4);
  style.innerShadowUnit()->setAzimuth(0.25);
  style.shadowUnit()->setOffset(10);
  style.shadowUnit()->setBlur(6);
  style.shadowUnit()->setAzimuth(0.25);
  return layer;
}

TEST(VLEffectChainTest, PassesComeInOrderAndSayWhatShows) {
  auto layer = layerWithEffects();
  VL3StyleUnit2D& style = *layer->styleUnit2D();
  layer->setHueAngle(0.2);
  const VLEffectChain chain = style.effectChainForLayer(layer.get());
  std::vector<Kind> kinds;
  for (const VLEffectPass& p : chain.passes()) kinds.push_back(p.kind);
  EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Content, Kind::Glow, Kind::InnerShadow, Kind::DropShadow, Kind::Colorize,
                                      Kind::Blend, Kind::Placement}));
  EXPECT_TRUE(chain.isOn(Kind::Glow));
  EXPECT_FALSE(chain.isOn(Kind::InnerShadow));  // present: its sibling exists, hidden
  EXPECT_FALSE(chain.isOn(Kind::DropShadow));
  EXPECT_TRUE(chain.isOn(Kind::Colorize));
  EXPECT_EQ(chain.pass(Kind::Glow)->filterLabel, "GlowFilter");
  EXPECT_EQ(chain.pass(Kind::InnerShadow)->filterName, "VLInnerShadowFilter");
  EXPECT_LT(chain.pass(Kind::Glow)->zOffset, 0);
  EXPECT_GT(chain.pass(Kind::InnerShadow)->zOffset, 0);

  // A solid colourise is painted by the style: no colourise pass at all.
  style.setColorizeWithSolidColor(true);
  EXPECT_FALSE(style.effectChainForLayer(layer.get()).pass(Kind::Colorize));
  // Without a layer only the style's own passes remain.
  const VLEffectChain bare = style.effectChainForLayer(nullptr);
  EXPECT_TRUE(bare.pass(Kind::Glow));
  EXPECT_FALSE(bare.pass(Kind::Blend));
  EXPECT_FALSE(bare.pass(Kind::Placement));
}

TEST(VLEffectChainTest, BlendPassFollowsTheOperationAndTheLightEffectsTag) {
  auto layer = layerWithEffects();
  const vl::Array& table = VLWorkspace::compositingFilters();
  int64_t multiply = -1;
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i].stringValue() == "CIMultiplyBlendMode") multiply = int64_t(i);
  ASSERT_GT(multiply, 1);
  const struct {
    int64_t tag, operation;
    const char* name;
    bool inTable;
    const char* fallback;
  } cases[] = {
      {VL3LayerTagOrdinary, 0, "Default", false, "CISourceOverCompositing"},
      {VL3LayerTagLightEffects, 0, "Default", false, "CIScreenBlendMode"},
      {VL3LayerTagLightEffects, multiply, "CIMultiplyBlendMode", true, "CIScreenBlendMode"},
      {VL3LayerTagOrdinary, 9999, "", false, "CISourceOverCompositing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "tag " << c.tag << " operation " << c.operation);
    layer->setTag(c.tag);
    layer->setCompositeOperation(c.operation);
    const VLEffectChain chain = layer->styleUnit2D()->effectChainForLayer(layer.get());
    const VLEffectPass* blend = chain.pass(Kind::Blend);
    ASSERT_TRUE(blend);
    EXPECT_EQ(blend->blendName, c.name);
    EXPECT_EQ(blend->blendInTable, c.inTable);
    EXPECT_EQ(blend->defaultBlendName, c.fallback);
  }
}

// Lengths are in layer units and scale with the output; ratios, angles and
// colours do not.
TEST(VLEffectChainTest, FiltersTakeLengthsInTheOutputsPixels) {
  VLEffectFilters::registerFilters();
  auto layer = layerWithEffects();
  const VLEffectChain chain = layer->styleUnit2D()->effectChainForLayer(layer.get());
  for (const double s : {1.0, 2.5}) {
    SCOPED_TRACE(s);
    const vl::FilterPtr glow = chain.pass(Kind::Glow)->makeFilter(s);
    ASSERT_TRUE(glow);
    EXPECT_EQ(glow->name(), "GlowFilter");
    EXPECT_DOUBLE_EQ(glow->valueForKey("inputBlur").doubleValue(), 3 * s);
    EXPECT_DOUBLE_EQ(glow->valueForKey("inputWidth").doubleValue(), 5);
    const vl::FilterPtr inner = chain.pass(Kind::InnerShadow)->makeFilter(s);
    ASSERT_TRUE(inner);
    EXPECT_DOUBLE_EQ(inner->valueForKey("inputOffset").doubleValue(), 4 * s);
    EXPECT_DOUBLE_EQ(inner->valueForKey("inputBlur").doubleValue(), 2 * s);
    EXPECT_NEAR(inner->valueForKey("inputAzimuth").doubleValue(), -std::numbers::pi, 1e-6);
  }
  const VLEffectPass& shadow = *chain.pass(Kind::DropShadow);
  for (const VLEffectInput& in : shadow.inputs)
    if (in.key == K::kShadowOffset) {
      const vl::Size moved = shadow.scaledInput(in, 3).sizeValue();
      EXPECT_NEAR(moved.width, 30, 1e-9);
      EXPECT_NEAR(moved.height, 0, 1e-9);
    }
}

// --- the two consumers -------------------------------------------------------------

// A drawing layer made for a half-transparent layer at contents scale 2: the
// siblings start with the layer's opacity, and their filters take lengths in
// the layer's pixels.
TEST(VLEffectChainTest, SiblingsStartWithTheLayersOpacityAndTakeLengthsInPixels) {
  auto layer = layerWithEffects();
  layer->styleUnit2D()->setIsInnerShadow(true);
  layer->setOpacity(0.5);
  auto root = vl::CompositorLayer::layer();
  auto canvas = vl::CompositorLayer::layer();
  for (const auto& l : {root, canvas}) {
    l->setAnchorPoint({0, 0});
    l->setFrame(vl::Rect({0, 0}, kPage));
  }
  canvas->setContentsScale(2);
  root->addSublayer(canvas);
  auto drawing = std::dynamic_pointer_cast<VLCALayer>(layer->makeCALayer(layer->bounds(), canvas.get(), 1));
  ASSERT_TRUE(drawing);
  EXPECT_DOUBLE_EQ(drawing->opacity(), 0.5);
  EXPECT_DOUBLE_EQ(drawing->dependentLayer()->opacity(), 0.5);
  EXPECT_DOUBLE_EQ(drawing->dependentLayer2()->opacity(), 0.5);
  vl::CompositorRenderer renderer(root, 2);
  ASSERT_TRUE(renderer.render());
  EXPECT_NEAR(drawing->dependentLayer()->valueForKeyPath("filters.GlowFilter.inputBlur").doubleValue(), 6, 1e-6);
  EXPECT_NEAR(drawing->dependentLayer()->valueForKeyPath("filters.GlowFilter.inputWidth").doubleValue(), 5, 1e-6);
  EXPECT_NEAR(drawing->dependentLayer2()->valueForKeyPath("filters.InnerShadowFilter.inputOffset").doubleValue(), 8,
              1e-6);
}

// The inner shadow of an exported layer does not change when a drop shadow
// (here an invisible one) widens the sampled area.
TEST(VLEffectChainTest, ExportedInnerShadowDoesNotDependOnTheDropShadow) {
  auto layer = rectangleLayer(kFrame, Color::rgb(1, 0.85, 0.3, 1));
  VL3StyleUnit2D& style = *layer->styleUnit2D();
  style.innerShadowUnit()->setColor(Color::rgb(0.3, 0, 0, 1));
  style.innerShadowUnit()->setWidth(4);
  style.innerShadowUnit()->setBlur(3);
  style.innerShadowUnit()->setOffset(4);
  style.innerShadowUnit()->setIsInnerShadow(true);
  style.shadowUnit()->setColor(Color::rgb(0, 0, 0, 0));
  style.shadowUnit()->setBlur(8);
  style.shadowUnit()->setOffset(12);
  std::vector<uint8_t> pictures[2];
  for (const bool shadow : {false, true}) {
    style.setIsShadow(shadow);
    pictures[shadow] = exportedPicture({layer}, 1);
  }
  ASSERT_EQ(pictures[0].size(), pictures[1].size());
  int worst = 0;
  for (size_t k = 0; k < pictures[0].size(); ++k) worst = std::max(worst, std::abs(int(pictures[0][k]) - int(pictures[1][k])));
  EXPECT_LE(worst, 1);
  // The inner shadow is there: some edge of the rectangle is darker than its middle.
  const size_t w = size_t(kPage.width);
  const auto red = [&](double x, double yFromTop) { return int(pictures[0][(size_t(yFromTop) * w + size_t(x)) * 4]); };
  const double midX = kFrame.minX() + kFrame.width() / 2, midY = kPage.height - kFrame.minY() - kFrame.height() / 2;
  const int edge = std::min({red(kFrame.minX() + 1, midY), red(kFrame.maxX() - 2, midY),
                             red(midX, kPage.height - kFrame.maxY() + 1), red(midX, kPage.height - kFrame.minY() - 2)});
  EXPECT_LT(edge, red(midX, midY) - 20);
}

// --- canvas and export -------------------------------------------------------------

QImage toQImage(const uint8_t* pixels, int w, int h) {
  return QImage(pixels, w, h, w * 4, QImage::Format_RGBA8888_Premultiplied).convertToFormat(QImage::Format_ARGB32);
}

TEST(VLEffectChainTest, CanvasCompositingEqualsExportPerLook) {
  const std::vector<Look> table = looks();
  for (const double scale : {1.0, 2.0})
    for (size_t i = 0; i < table.size(); ++i) {
      const Look& look = table[i];
      SCOPED_TRACE(std::string(look.name) + " at scale " + std::to_string(scale));
      // A look set while shown is edited on the canvas; the export sees the result.
      const std::vector<std::shared_ptr<VL3Layer>> layers = look.edit ? look.before() : look.make();
      std::vector<vl::CompositorLayerPtr> keep;
      std::shared_ptr<CanvasView> view;
      const vl::CompositorImage canvas = canvasPicture(layers, scale, keep, view, look.edit);
      const std::vector<uint8_t> exported = exportedPicture(layers, scale);
      const int w = int(kPage.width * scale), h = int(kPage.height * scale);
      ASSERT_EQ(canvas.width, w);
      ASSERT_EQ(canvas.height, h);
      ASSERT_EQ(exported.size(), canvas.pixels.size());
      int worst = 0;
      size_t differing = 0, inked = 0;
      for (size_t k = 0; k < exported.size(); ++k) {
        const int d = std::abs(int(exported[k]) - int(canvas.pixels[k]));
        worst = std::max(worst, d);
        differing += d > 1;
        inked += k % 4 == 3 && exported[k] > 0;
      }
      if (const char* dump = std::getenv("EFFECT_CHAIN_DUMP")) {
        const std::string base = std::string(dump) + "/look" + std::to_string(i) + "-" + std::to_string(int(scale));
        toQImage(canvas.pixels.data(), w, h).save(QString::fromStdString(base + "-canvas.png"));
        toQImage(exported.data(), w, h).save(QString::fromStdString(base + "-export.png"));
      }
      EXPECT_GT(inked, size_t(w) * size_t(h) / 100);
      EXPECT_LE(worst, 1) << differing << " channel values differ by more than one level";
    }
}

// A look set while its layers are shown shows what the same look made before
// it was shown does: the canvas does not depend on the order of the edits.
TEST(VLEffectChainTest, LooksEditedWhileShownEqualTheLooksShownMade) {
  size_t checked = 0;
  for (const Look& look : looks()) {
    if (!look.edit) continue;
    ++checked;
    for (const double scale : {1.0, 2.0}) {
      SCOPED_TRACE(std::string(look.name) + " at scale " + std::to_string(scale));
      std::vector<vl::CompositorLayerPtr> keep;
      std::shared_ptr<CanvasView> view;
      const vl::CompositorImage edited = canvasPicture(look.before(), scale, keep, view, look.edit);
      const vl::CompositorImage made = canvasPicture(look.make(), scale, keep, view);
      EXPECT_LE(worstChannelDifference(edited.pixels, made.pixels), 1);
    }
  }
  EXPECT_GE(checked, 4u);
}

// The export reads nothing of the display: under a display scaling factor
// (QT_SCALE_FACTOR, as ctest runs this program a second time) the pixels
// are those of the export at the same scale on a display of factor 1, which
// the per-look comparison above checks against the canvas.
TEST(VLEffectChainTest, TheDisplayScalingFactorIsTheEnvironmentsOne) {
  const char* factor = std::getenv("QT_SCALE_FACTOR");
  EXPECT_DOUBLE_EQ(VLWorkspace::displayScalingFactor(), factor ? std::atof(factor) : 1.0);
}

// Lengths that follow the layer's size: a layer given its effects small and
// then grown shows what the same layer made at that size with the lengths it
// shows does, on the canvas and in the export.
TEST(VLEffectChainTest, GrownLooksEqualTheLooksMadeAtTheirSize) {
  size_t checked = 0;
  for (const Look& look : looks()) {
    if (!look.reference) continue;
    ++checked;
    for (const double scale : {1.0, 2.0}) {
      SCOPED_TRACE(std::string(look.name) + " at scale " + std::to_string(scale));
      const std::vector<uint8_t> grown = exportedPicture(look.make(), scale);
      const std::vector<uint8_t> made = exportedPicture(look.reference(), scale);
      std::vector<vl::CompositorLayerPtr> keep;
      std::shared_ptr<CanvasView> view;
      const vl::CompositorImage canvas = canvasPicture(look.make(), scale, keep, view);
      if (const char* dump = std::getenv("EFFECT_CHAIN_DUMP")) {
        const int w = int(kPage.width * scale), h = int(kPage.height * scale);
        const std::string base = std::string(dump) + "/grown" + std::to_string(checked) + "-" + std::to_string(int(scale));
        toQImage(grown.data(), w, h).save(QString::fromStdString(base + "-export.png"));
        toQImage(made.data(), w, h).save(QString::fromStdString(base + "-made.png"));
        toQImage(canvas.pixels.data(), w, h).save(QString::fromStdString(base + "-canvas.png"));
      }
      EXPECT_LE(worstChannelDifference(grown, made), 2);
      EXPECT_LE(worstChannelDifference(canvas.pixels, made), 2);
    }
  }
  EXPECT_EQ(checked, 2u);
}

}  // namespace
