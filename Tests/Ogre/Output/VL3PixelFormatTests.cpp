// The engine hands premultiplied pixels in every mode: an exported 3D layer
// has no colour channel above its alpha (no light fringe on the edges of 3D
// text), with and without shadow, glow and focus blur, and its export over
// black shows what the canvas's live render shows over black.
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

std::shared_ptr<VL3Layer> textLayer3D() {
  VL3Renderer3D::sharedRenderer3D();
  auto layer = std::make_shared<VL3Layer>();
  layer->init3D();
  layer->setDataSource(VL3TextDataSource::initWithText(vltest::dejaVuText("Sale", 40)));
  layer->setOriginPoint(kFrame.origin);
  layer->setSize(kFrame.size);
  vltest::warmLitLook(*layer->styleUnit3D());
  return layer;
}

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

}  // namespace
