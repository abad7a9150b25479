// The engine hands premultiplied pixels in every mode: an exported 3D layer
// has no colour channel above its alpha (no light fringe on the edges of 3D
// text), with and without shadow, glow and focus blur, and its export over
// black shows what the canvas's live render shows over black; both renders
// are anti-aliased alike.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Core3/VL3FocusUnit3D.h"
#include "Core3/VL3GlowUnit3D.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Core3/VL3ShadowUnit3D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Core3/VL3TextDataSource.h"
#include "Ogre/VL3Renderer3D.h"
#include "Platform/ImageFilter/FilterContext.h"
#include "Platform/ImageFilter/FilterImage.h"
#include "Support/Test3DLook.h"
#include "Support/TestText.h"

namespace {

const vl::Size kPage{240, 120};
const vl::Rect kFrame{{30, 20}, {180, 80}};

// A lit 3D text in the warm test look, or in a material preset (whose
// lighting turns on compositors before the texture preprocessing).
std::shared_ptr<VL3Layer> textLayer3D(const char* preset = nullptr) {
  VL3Renderer3D::sharedRenderer3D();
  auto layer = std::make_shared<VL3Layer>();
  layer->init3D();
  layer->setDataSource(VL3TextDataSource::initWithText(vltest::dejaVuText("Sale", 40)));
  layer->setOriginPoint(kFrame.origin);
  layer->setSize(kFrame.size);
  VL3StyleUnit3D& style = *layer->styleUnit3D();
  if (preset) {
    EXPECT_TRUE(style.materialUnit()->loadFromFile(preset)) << preset;
    vltest::lightSpots(*style.materialUnit()->lightingUnit(), {"Spot1", "Spot3"});
  } else {
    vltest::warmLitLook(style);
  }
  return layer;
}

const char* lookName(const char* preset) { return preset ? preset : "warm look"; }

// Export compositing of the layer over a page of one colour: premultiplied
// RGBA rows from the top.
std::vector<uint8_t> exported(VL3Layer& layer, double scale, float grey, float alpha) {
  const vl::Rect page(0, 0, kPage.width * scale, kPage.height * scale);
  vl::FilterImagePtr B = vl::FilterImage::imageWithColor(grey, grey, grey, alpha)->imageByCroppingToRect(page);
  B = layer.exportImageWithRect(page, scale, B);
  return B ? vl::FilterContext::shared().createRGBA8(B, page) : std::vector<uint8_t>{};
}

struct Fringe {
  size_t inked = 0;     // pixels with alpha
  size_t over = 0;      // pixels with a colour channel above alpha
  int worstOver = 0;
};

Fringe fringeOf(const std::vector<uint8_t>& rgba) {
  Fringe f;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const int a = rgba[i + 3];
    if (a) ++f.inked;
    const int top = std::max({int(rgba[i]), int(rgba[i + 1]), int(rgba[i + 2])});
    if (top > a) {
      ++f.over;
      f.worstOver = std::max(f.worstOver, top - a);
    }
  }
  return f;
}

TEST(VL3PixelFormat, ExportedPixelsHaveNoColourAboveAlpha) {
  const struct {
    const char* name;
    bool shadow, glow, focus;
  } cases[] = {
      {"plain", false, false, false},
      {"shadow", true, false, false},
      {"glow", false, true, false},
      {"focus blur", false, false, true},
      {"shadow, glow and focus blur", true, true, true},
  };
  for (const auto& c : cases)
    for (const double scale : {1.0, 2.0}) {
      SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(scale));
      auto layer = textLayer3D();
      VL3StyleUnit3D& style = *layer->styleUnit3D();
      style.shadowUnit()->setShowShadow(c.shadow);
      style.glowUnit()->setShowGlowEffect(c.glow);
      style.focusUnit()->setFocusBlurEffect(c.focus);
      const Fringe f = fringeOf(exported(*layer, scale, 0, 0));
      EXPECT_GT(f.inked, size_t(800 * scale * scale));
      EXPECT_EQ(f.over, 0u) << "by up to " << f.worstOver << " levels";
    }
}

// The canvas's live render over black against the export over black. Inside
// the letters (every neighbour fully covered on the canvas) the two agree
// within a few levels. On the edges the anti-aliasing of the two renders may
// differ, but no exported edge pixel is lighter than the canvas shows around
// it: straight colours read as premultiplied would light every edge. The
// glow is left out (the canvas shows it on a layer of its own), and so is the
// focus blur, whose radius the export takes at its own resolution.
TEST(VL3PixelFormat, ExportOverBlackMatchesTheCanvas) {
  const struct {
    const char* name;
    bool shadow;
  } cases[] = {{"plain", false}, {"shadow", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto layer = textLayer3D();
    layer->styleUnit3D()->shadowUnit()->setShowShadow(c.shadow);
    VLLayerPixels live;
    ASSERT_TRUE(
        layer->styleUnit3D()->renderToTextureInRect({0, 0, kPage.width, kPage.height}, 1, nullptr, nullptr, &live));
    const std::vector<uint8_t> out = exported(*layer, 1, 0, 1);
    const int w = live.width, h = live.height;
    ASSERT_EQ(w, int(kPage.width));
    ASSERT_EQ(h, int(kPage.height));
    ASSERT_EQ(out.size(), live.rgba.size());
    if (const char* dump = std::getenv("PIXEL_FORMAT_DUMP")) {
      const QString base = QString(dump) + "/" + c.name;
      QImage(live.rgba.data(), w, h, w * 4, QImage::Format_RGBA8888_Premultiplied).save(base + "-live.png");
      QImage(out.data(), w, h, w * 4, QImage::Format_RGBA8888_Premultiplied).save(base + "-export.png");
    }
    // Premultiplied over black: the colour channels themselves.
    const auto at = [&](const std::vector<uint8_t>& p, int x, int y, int k) {
      return int(p[(size_t(y) * w + x) * 4 + k]);
    };
    size_t interior = 0, interiorFar = 0, lighter = 0;
    double interiorSum = 0;
    int worstLighter = 0;
    for (int y = 1; y + 1 < h; ++y)
      for (int x = 1; x + 1 < w; ++x) {
        bool covered = true;
        int around[3] = {0, 0, 0};
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            covered = covered && at(live.rgba, x + dx, y + dy, 3) == 255;
            for (int k = 0; k < 3; ++k) around[k] = std::max(around[k], at(live.rgba, x + dx, y + dy, k));
          }
        int d = 0, over = 0;
        for (int k = 0; k < 3; ++k) {
          d = std::max(d, std::abs(at(out, x, y, k) - at(live.rgba, x, y, k)));
          over = std::max(over, at(out, x, y, k) - around[k]);
        }
        if (covered) {
          ++interior;
          interiorSum += d;
          interiorFar += d > 24;
        } else if (over > 12) {
          ++lighter;
          worstLighter = std::max(worstLighter, over);
        }
      }
    ASSERT_GT(interior, 1500u);
    EXPECT_LT(interiorSum / double(interior), 3.0);
    EXPECT_LT(double(interiorFar), 0.01 * double(interior));
    EXPECT_LE(lighter, 4u) << lighter << " edge pixels lighter than the canvas around them, by up to " << worstLighter
                          << " levels";
  }
}

// One anti-aliasing rule for every 3D picture: the live render and the
// export smooth the edges of 3D text alike, and the canvas's live render
// agrees with the export on every pixel within the 3D tolerance.

// The live render of the whole page at `scale` and `margin` pixels around
// it (one more on the right: a canvas of odd width), premultiplied RGBA rows
// from the top.
VLLayerPixels live(VL3Layer& layer, double scale, int margin = 0) {
  VLLayerPixels pixels;
  layer.styleUnit3D()->renderToTextureInRect(
      {-double(margin), -double(margin), kPage.width * scale + 2 * margin + (margin ? 1 : 0),
       kPage.height * scale + 2 * margin},
      float(scale), nullptr, nullptr, &pixels);
  return pixels;
}

// Pixels on the outline (alpha differs from a 4-neighbour's) and how many of
// them are partly covered.
struct Outline {
  size_t edge = 0;
  size_t partial = 0;
};

Outline outlineOf(const std::vector<uint8_t>& rgba, int w, int h) {
  Outline o;
  const auto a = [&](int x, int y) { return int(rgba[(size_t(y) * w + x) * 4 + 3]); };
  for (int y = 1; y + 1 < h; ++y)
    for (int x = 1; x + 1 < w; ++x) {
      const int c = a(x, y);
      if (c == a(x - 1, y) && c == a(x + 1, y) && c == a(x, y - 1) && c == a(x, y + 1)) continue;
      ++o.edge;
      o.partial += c > 0 && c < 255;
    }
  return o;
}

TEST(VL3AntiAliasing, LiveAndExportedEdgesAreSmoothed) {
  for (const char* preset : {static_cast<const char*>(nullptr), "Simple/Simple_02"})
    for (const double scale : {1.0, 2.0}) {
      SCOPED_TRACE(std::string(lookName(preset)) + " at scale " + std::to_string(scale));
      auto layer = textLayer3D(preset);
      const VLLayerPixels shown = live(*layer, scale);
      ASSERT_FALSE(shown.isEmpty());
      const Outline onCanvas = outlineOf(shown.rgba, shown.width, shown.height);
      const std::vector<uint8_t> out = exported(*layer, scale, 0, 0);
      ASSERT_EQ(out.size(), size_t(kPage.width * scale) * size_t(kPage.height * scale) * 4);
      const Outline inExport = outlineOf(out, int(kPage.width * scale), int(kPage.height * scale));
      if (const char* dump = std::getenv("PIXEL_FORMAT_DUMP")) {
        const QString base =
            QString(dump) + "/" + QString(lookName(preset)).replace('/', '-') + "-" + QString::number(scale);
        QImage(shown.rgba.data(), shown.width, shown.height, shown.width * 4, QImage::Format_RGBA8888_Premultiplied)
            .save(base + "-live.png");
        QImage(out.data(), int(kPage.width * scale), int(kPage.height * scale), int(kPage.width * scale) * 4,
               QImage::Format_RGBA8888_Premultiplied)
            .save(base + "-export.png");
      }
      ASSERT_GT(onCanvas.edge, size_t(200 * scale));
      ASSERT_GT(inExport.edge, size_t(200 * scale));
      // Of the pixels where alpha steps, a smoothed outline has a good share
      // partly covered (about a quarter at four samples); a hard one none.
      EXPECT_GT(double(onCanvas.partial), 0.15 * double(onCanvas.edge))
          << onCanvas.partial << " of " << onCanvas.edge << " outline pixels partly covered on the canvas";
      EXPECT_GT(double(inExport.partial), 0.15 * double(inExport.edge))
          << inExport.partial << " of " << inExport.edge << " outline pixels partly covered in the export";
    }
}

// The live render over black against the export over black, every pixel:
// within 48 levels on all but 0.2% of the pixels, and close on average.
TEST(VL3AntiAliasing, CanvasMatchesTheExportOnEveryPixel) {
  const struct {
    const char* preset;
    bool shadow;
    double scale;
    int margin;  // the canvas shows this much around the page
  } cases[] = {{nullptr, false, 1, 0}, {nullptr, false, 2, 0},          {nullptr, true, 1, 0},
               {nullptr, false, 1, 35}, {"Simple/Simple_02", false, 1, 0}, {"Simple/Simple_02", false, 2, 0},
               {"Simple/Simple_02", true, 1, 0}, {"Simple/Simple_02", true, 1, 35}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(lookName(c.preset)) + (c.shadow ? " with its shadow" : "") + " at scale " +
                 std::to_string(c.scale) + ", margin " + std::to_string(c.margin));
    auto layer = textLayer3D(c.preset);
    layer->styleUnit3D()->shadowUnit()->setShowShadow(c.shadow);
    const VLLayerPixels wide = live(*layer, c.scale, c.margin);
    const std::vector<uint8_t> out = exported(*layer, c.scale, 0, 1);
    const int w = int(kPage.width * c.scale), h = int(kPage.height * c.scale);
    ASSERT_EQ(wide.width, w + 2 * c.margin + (c.margin ? 1 : 0));
    ASSERT_EQ(wide.height, h + 2 * c.margin);
    ASSERT_EQ(out.size(), size_t(w) * size_t(h) * 4);
    // The page's part of the canvas.
    VLLayerPixels shown{std::vector<uint8_t>(out.size()), w, h};
    for (int y = 0; y < h; ++y)
      std::copy_n(&wide.rgba[(size_t(y + c.margin) * wide.width + c.margin) * 4], size_t(w) * 4,
                  &shown.rgba[size_t(y) * w * 4]);
    if (const char* dump = std::getenv("PIXEL_FORMAT_DUMP")) {
      const QString base = QString(dump) + "/" + QString(lookName(c.preset)).replace('/', '-') +
                           (c.shadow ? "-shadow" : "") + "-" + QString::number(c.scale) +
                           (c.margin ? "-margin" : "");
      QImage(shown.rgba.data(), shown.width, shown.height, shown.width * 4, QImage::Format_RGBA8888_Premultiplied)
          .save(base + "-live.png");
      QImage(out.data(), shown.width, shown.height, shown.width * 4, QImage::Format_RGBA8888_Premultiplied)
          .save(base + "-export.png");
    }
    size_t far = 0, inked = 0;
    double sum = 0;
    for (size_t i = 0; i < out.size(); i += 4) {
      int d = 0;
      for (size_t k = 0; k < 3; ++k) d = std::max(d, std::abs(int(out[i + k]) - int(shown.rgba[i + k])));
      far += d > 48;
      sum += d;
      inked += shown.rgba[i + 3] > 0;
    }
    const double pixels = double(out.size() / 4);
    ASSERT_GT(inked, size_t(1500 * c.scale * c.scale));
    EXPECT_LE(double(far), 0.002 * pixels) << far << " pixels differ by more than 48 levels";
    EXPECT_LT(sum / double(inked), 4.0) << "mean difference over the inked pixels";
  }
}

}  // namespace

namespace {

// The live render target is multisampled as the export's is, and stays
// within its 4096 x 2048 cap for a canvas larger than that.
TEST(VL3AntiAliasing, LiveTargetIsMultisampledWithinItsCap) {
  auto layer = textLayer3D();
  VLLayerPixels pixels;
  ASSERT_TRUE(layer->styleUnit3D()->renderToTextureInRect({0, 0, 5000, 2600}, 1, nullptr, nullptr, &pixels));
  const Ogre::TexturePtr texture = layer->styleUnit3D()->liveTexture();
  ASSERT_TRUE(texture);
  EXPECT_LE(texture->getWidth(), 4096u);
  EXPECT_LE(texture->getHeight(), 2048u);
  EXPECT_EQ(pixels.width, int(texture->getWidth()));
  EXPECT_EQ(pixels.height, int(texture->getHeight()));
  EXPECT_EQ(texture->getFSAA(), VL3Renderer3D::supportedFSAA(4));
  EXPECT_GT(texture->getFSAA(), 0u) << "the GL offers no multisampled render textures";
}

}  // namespace
