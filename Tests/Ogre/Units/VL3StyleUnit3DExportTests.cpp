// The 3D style's export render: tiles of at most 1024 pixels a side that
// join without seams into the picture a single pass renders, the export
// texture released after each call, the glow buffer, and mirrored layers.
#include <gtest/gtest.h>

#include <OGRE/OgreRenderSystem.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreTextureManager.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Core3/VL3ExportTiles.h"
#include "Core3/VL3GlowUnit3D.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3MaskUnit.h"
#include "Core3/VL3ShadowUnit3D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Core3/VL3TextDataSource.h"
#include "Ogre/Core/QJOgreLock.h"
#include "Ogre/VL3Renderer3D.h"
#include "Support/Test3DLook.h"
#include "Support/TestText.h"
#include "VLWorkspace.h"

namespace fs = std::filesystem;

namespace {

std::shared_ptr<VL3Layer> textLayer3D(const vl::Rect& frame, bool shadow = false, bool glow = false,
                                      const std::string& text = "Vella") {
  VL3Renderer3D::sharedRenderer3D();
  auto layer = std::make_shared<VL3Layer>();
  layer->init3D();
  layer->setDataSource(VL3TextDataSource::initWithText(vltest::dejaVuText(text, 40)));
  layer->setOriginPoint(frame.origin);
  layer->setSize(frame.size);
  vltest::warmLitLook(*layer->styleUnit3D());
  if (shadow) layer->styleUnit3D()->shadowUnit()->setShowShadow(true);
  if (glow) {
    VL3GlowUnit3D& unit = *layer->styleUnit3D()->glowUnit();
    unit.setShowGlowEffect(true);
    unit.setGlowEffectBrightness(0.9f);
  }
  return layer;
}

struct Rendered {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba, glow;
  QImage image() const {
    return QImage(rgba.data(), width, height, width * 4, QImage::Format_RGBA8888_Premultiplied).copy();
  }
};

// The export of the rect (pixels of the page at the scale) with tiles of at
// most `side` pixels.
Rendered exportRender(VL3Layer& layer, const vl::Rect& rect, float scale, int side, uint8_t fill = 0) {
  VL3ExportTiles::setMaxTextureSide(side);
  Rendered r;
  r.width = int(rect.width());
  r.height = int(rect.height());
  r.rgba.assign(size_t(r.width) * r.height * 4, fill);
  r.glow.assign(size_t(r.width + 1) * (r.height + 1) * 4, fill);
  EXPECT_TRUE(layer.styleUnit3D()->renderToTextureInRect(rect, scale, r.rgba.data(), r.glow.data()));
  VL3ExportTiles::setMaxTextureSide(VL3ExportTiles::kMaxTextureSide);
  return r;
}

struct Seams {
  int differing = 0;  // pixels off by more than 24 in a channel
  int worst = 0;
  int inked = 0;      // pixels of the reference with alpha
};

Seams compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t pixels) {
  Seams s;
  for (size_t i = 0; i < pixels; ++i) {
    int d = 0;
    for (int k = 0; k < 4; ++k) d = std::max(d, std::abs(int(a[i * 4 + k]) - int(b[i * 4 + k])));
    s.worst = std::max(s.worst, d);
    if (d > 24) ++s.differing;
    if (b[i * 4 + 3]) ++s.inked;
  }
  return s;
}

int exportTextures() {
  QJOgreLocker lock;
  int n = 0;
  auto it = Ogre::TextureManager::getSingleton().getResourceIterator();
  while (it.hasMoreElements())
    if (it.getNext()->getName().rfind("LayerTextureExport_", 0) == 0) ++n;
  return n;
}

TEST(VL3StyleUnit3DExport, TiledExportsMatchASinglePassRender) {
  const struct {
    const char* name;
    vl::Rect rect;
    float scale;
    bool shadow, glow, mask = false;
  } cases[] = {
      {"2000 x 700, three tiles", {0, 0, 2000, 700}, 5, false, false},
      {"2100 x 1300 from (150, 200), six tiles, shadow and glow", {150, 200, 2100, 1300}, 5.5f, true, true},
      // Each tile lays the mask on the page where the single pass does.
      {"2000 x 700, three tiles, masked", {0, 0, 2000, 700}, 5, false, false, true},
      {"2100 x 1300 from (150, 200), six tiles, masked with a shadow", {150, 200, 2100, 1300}, 5.5f, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto layer = textLayer3D({20, 30, 360, 300}, c.shadow, c.glow);
    if (c.mask) {
      VL3MaskUnit& mask = *layer->styleUnit3D()->maskUnit();
      mask.setDataRef("Masks/Mask05.jpg");
      mask.setTextureScale(0.2);
      mask.setTextureAngle(20);
      mask.setIsMask(true);
    }
    const Rendered single = exportRender(*layer, c.rect, c.scale, 4096);
    const Rendered tiled = exportRender(*layer, c.rect, c.scale, VL3ExportTiles::kMaxTextureSide);
    if (const char* dir = std::getenv("VELLORA_WRITE_EXPORT_TILES")) {
      single.image().save(QString(dir) + "/single-" + QString::number(c.rect.width()) + ".png");
      tiled.image().save(QString(dir) + "/tiled-" + QString::number(c.rect.width()) + ".png");
      QImage(tiled.glow.data(), tiled.width, tiled.height, tiled.width * 4, QImage::Format_RGBA8888_Premultiplied)
          .save(QString(dir) + "/glow-" + QString::number(c.rect.width()) + ".png");
    }
    const size_t n = size_t(single.width) * single.height;
    const Seams s = compare(tiled.rgba, single.rgba, n);
    EXPECT_GT(s.inked, int(n / 20)) << "the text fills part of the picture";
    EXPECT_LE(s.differing, int(n / 2000)) << "worst channel difference " << s.worst;
    if (c.glow) {
      const Seams g = compare(tiled.glow, single.glow, n);
      EXPECT_GT(g.inked, int(n / 50));
      EXPECT_LE(g.differing, int(n / 2000)) << "glow: worst channel difference " << g.worst;
    }
    EXPECT_EQ(exportTextures(), 0) << "every export texture is released";
  }
}

}  // namespace

namespace {

// Columns of the picture holding any alpha.
std::pair<int, int> inkedColumns(const Rendered& r) {
  int first = r.width, last = -1;
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x)
      if (r.rgba[(size_t(y) * r.width + x) * 4 + 3]) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
  return {first, last};
}

TEST(VL3StyleUnit3DExport, GlowBufferIsLeftAloneWithoutTheGlow) {
  auto layer = textLayer3D({0, 0, 200, 80});
  const Rendered r = exportRender(*layer, {0, 0, 400, 160}, 2, VL3ExportTiles::kMaxTextureSide, 0x5a);
  EXPECT_TRUE(std::all_of(r.glow.begin(), r.glow.end(), [](uint8_t v) { return v == 0x5a; }));
  EXPECT_GT(std::count_if(r.rgba.begin(), r.rgba.end(), [](uint8_t v) { return v != 0x5a; }), 10000)
      << "the picture itself was written";
}

// Wider than any GL texture: the tiles go on past the GL's largest side.
TEST(VL3StyleUnit3DExport, ExportsWiderThanTheLargestGLTexture) {
  auto layer = textLayer3D({0, 0, 1200, 40}, false, false, "Vella Vella Vella Vella Vella Vella Vella");
  const Rendered r = exportRender(*layer, {0, 0, 20400, 680}, 17, VL3ExportTiles::kMaxTextureSide);
  const auto [first, last] = inkedColumns(r);
  EXPECT_LT(first, 2500);
  EXPECT_GT(last, 16500) << "the text reaches the far end";
  EXPECT_EQ(exportTextures(), 0);
}

// A mirrored layer is drawn with the inverted winding (otherwise its front
// faces are culled) and gives the mirror image; the winding is restored.
TEST(VL3StyleUnit3DExport, MirroredLayerGivesTheMirrorImage) {
  auto plain = textLayer3D({0, 0, 300, 100});
  auto mirrored = textLayer3D({0, 0, 300, 100});
  mirrored->setFlipX(true);
  const Rendered a = exportRender(*plain, {0, 0, 600, 200}, 2, VL3ExportTiles::kMaxTextureSide);
  const Rendered b = exportRender(*mirrored, {0, 0, 600, 200}, 2, VL3ExportTiles::kMaxTextureSide);
  {
    QJOgreLocker lock;
    EXPECT_FALSE(Ogre::Root::getSingleton().getRenderSystem()->getInvertVertexWinding());
  }
  std::vector<uint8_t> flipped(b.rgba.size());
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x)
      std::copy_n(&b.rgba[(size_t(y) * b.width + (b.width - 1 - x)) * 4], 4, &flipped[(size_t(y) * b.width + x) * 4]);
  int coverA = 0, coverB = 0, apart = 0;
  for (size_t i = 0; i < a.rgba.size(); i += 4) {
    coverA += a.rgba[i + 3] > 128;
    coverB += flipped[i + 3] > 128;
    apart += (a.rgba[i + 3] > 128) != (flipped[i + 3] > 128);
  }
  EXPECT_GT(coverA, 8000);
  EXPECT_NEAR(coverB, coverA, coverA / 50) << "as much of the object shows";
  EXPECT_LT(apart, coverA / 20) << "in the mirrored place";
}

}  // namespace

namespace {

// The style hands its mask to the compositions: a dark mask hides the
// object, a light one keeps it.
TEST(VL3StyleUnit3DExport, MaskCutsTheObject) {
  const fs::path masks = fs::path(VLWorkspace::getSandboxResourcesPath()) / "Masks";
  fs::create_directories(masks);
  auto count = [](const Rendered& r) {
    int n = 0;
    for (size_t i = 3; i < r.rgba.size(); i += 4) n += r.rgba[i] > 128;
    return n;
  };
  auto plain = textLayer3D({0, 0, 300, 100});
  const int shown = count(exportRender(*plain, {0, 0, 600, 200}, 2, VL3ExportTiles::kMaxTextureSide));
  ASSERT_GT(shown, 8000);
  const struct {
    const char* file;
    QColor colour;
    bool hides;
  } cases[] = {{"export-dark.png", QColor(0, 0, 0), true}, {"export-light.png", QColor(255, 255, 255), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(c.colour);
    ASSERT_TRUE(picture.save(QString::fromStdString((masks / c.file).string()), "PNG"));
    auto layer = textLayer3D({0, 0, 300, 100});
    layer->styleUnit3D()->maskUnit()->setDataRef(std::string("Masks/") + c.file);
    layer->styleUnit3D()->maskUnit()->setIsMask(true);
    const int masked = count(exportRender(*layer, {0, 0, 600, 200}, 2, VL3ExportTiles::kMaxTextureSide));
    if (c.hides)
      EXPECT_LT(masked, shown / 10);
    else
      EXPECT_NEAR(masked, shown, shown / 20);
  }
}

// The mask lies upright on the layer, tiled from its lower-left corner as the
// 2D mask is: a picture light only in its top-left quarter keeps the object
// only in the top-left quarter of every tile.
TEST(VL3StyleUnit3DExport, TheMaskLiesUprightOnTheLayer) {
  const fs::path masks = fs::path(VLWorkspace::getSandboxResourcesPath()) / "Masks";
  fs::create_directories(masks);
  QImage picture(64, 64, QImage::Format_RGB32);
  picture.fill(QColor(0, 0, 0));
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) picture.setPixel(x, y, qRgb(255, 255, 255));
  ASSERT_TRUE(picture.save(QString::fromStdString((masks / "export-quarter.png").string()), "PNG"));
  auto layer = textLayer3D({0, 0, 300, 100}, false, false, "MMMMM");
  const vl::Rect b = layer->bounds();
  // One tile is as high as the layer.
  const double tile = b.height();
  VL3MaskUnit& mask = *layer->styleUnit3D()->maskUnit();
  mask.setDataRef("Masks/export-quarter.png");
  mask.setTextureScale(tile / 64);
  mask.setIsMask(true);
  const float scale = 2;
  const vl::Rect rect(0, 0, 600, 200);
  const Rendered r = exportRender(*layer, rect, scale, VL3ExportTiles::kMaxTextureSide);
  int kept = 0, hidden = 0;
  for (int row = 0; row < r.height; ++row)
    for (int column = 0; column < r.width; ++column) {
      if (r.rgba[(size_t(row) * r.width + column) * 4 + 3] <= 128) continue;
      // The pixel's place in its tile, in tiles from the layer's lower-left corner.
      const double u = ((column + 0.5) / scale - b.minX()) / tile;
      const double v = ((rect.height() - row - 0.5) / scale - b.minY()) / tile;
      const double fu = u - std::floor(u), fv = v - std::floor(v);
      const auto near = [](double f) { return std::fabs(f - 0.5) < 0.05 || f < 0.05 || f > 0.95; };
      if (near(fu) || near(fv)) continue;  // the mask's edges, filtered
      (fu < 0.5 && fv > 0.5 ? kept : hidden) += 1;
    }
  EXPECT_GT(kept, 1000);
  EXPECT_LT(hidden, kept / 50) << kept << " kept";
}

}  // namespace
