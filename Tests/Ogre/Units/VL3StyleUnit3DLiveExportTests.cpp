// One lighting for the live layer and the export: a lit 3D text rendered
// live (the canvas's read-back, premultiplied) and for export (straight
// alpha) at the same rectangle and scale shows the same face, highlights
// included.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Core3/VL3Layer.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Core3/VL3TextDataSource.h"
#include "Ogre/VL3Renderer3D.h"
#include "Ogre/VLOpenGLLayer.h"
#include "Support/Test3DLook.h"
#include "Support/TestText.h"

namespace {

std::shared_ptr<VL3Layer> litTextLayer(const std::string& preset) {
  VL3Renderer3D::sharedRenderer3D();
  auto layer = std::make_shared<VL3Layer>();
  layer->init3D();
  layer->setDataSource(VL3TextDataSource::initWithText(vltest::dejaVuText("Vella", 40)));
  layer->setOriginPoint({20, 30});
  layer->setSize({300, 120});
  VL3MaterialUnit3D& material = *layer->styleUnit3D()->materialUnit();
  EXPECT_TRUE(material.loadFromFile(preset)) << preset;
  vltest::lightSpots(*material.lightingUnit(), {"Spot1", "Spot3"});
  return layer;
}

// Premultiplied RGBA of the live render and of the export of one rectangle.
struct LiveAndExport {
  int width = 0, height = 0;
  std::vector<uint8_t> live, exported;
};

LiveAndExport renderBoth(VL3Layer& layer, const vl::Rect& rect, float scale) {
  LiveAndExport r;
  r.width = int(rect.width());
  r.height = int(rect.height());
  VLLayerPixels pixels;
  EXPECT_TRUE(layer.styleUnit3D()->renderToTextureInRect(rect, scale, nullptr, nullptr, &pixels));
  EXPECT_EQ(pixels.width, r.width);
  EXPECT_EQ(pixels.height, r.height);
  r.live = pixels.rgba;
  r.live.resize(size_t(r.width) * r.height * 4, 0);
  r.exported.assign(size_t(r.width) * r.height * 4, 0);
  EXPECT_TRUE(layer.styleUnit3D()->renderToTextureInRect(rect, scale, r.exported.data(), nullptr));
  // The export is straight alpha: premultiplied here, as the live pixels are.
  for (size_t i = 0; i < r.exported.size(); i += 4)
    for (int k = 0; k < 3; ++k) r.exported[i + k] = uint8_t((r.exported[i + k] * r.exported[i + 3] + 127) / 255);
  return r;
}

QImage image(const std::vector<uint8_t>& rgba, int w, int h) {
  return QImage(rgba.data(), w, h, w * 4, QImage::Format_RGBA8888_Premultiplied).copy();
}

struct Agreement {
  int face = 0;       // opaque pixels of both pictures
  int differing = 0;  // of them, a colour channel more than 6 levels apart
  int worst = 0;
  int bright = 0;     // face pixels of the export above 220 in a channel (highlights)
  int brightLive = 0;
};

Agreement agreement(const LiveAndExport& r) {
  Agreement a;
  for (size_t i = 0; i < r.live.size(); i += 4) {
    if (r.live[i + 3] < 255 || r.exported[i + 3] < 255) continue;
    ++a.face;
    int d = 0;
    for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(int(r.live[i + k]) - int(r.exported[i + k])));
    a.worst = std::max(a.worst, d);
    if (d > 6) ++a.differing;
    if (std::max({r.exported[i], r.exported[i + 1], r.exported[i + 2]}) > 220) ++a.bright;
    if (std::max({r.live[i], r.live[i + 1], r.live[i + 2]}) > 220) ++a.brightLive;
  }
  return a;
}

}  // namespace

TEST(VL3StyleUnit3DLiveExport, LiveAndExportShowTheSameLitFaceAtTheSameScale) {
  // Tolerance: at most 1 % of the face pixels more than 6 levels apart in a
  // channel, and as many highlights within the same share; the edges
  // (partly covered pixels) are left out.
  const struct {
    const char* preset;
    float scale;
  } cases[] = {{"Simple/Simple_02", 1}, {"Simple/Simple_02", 2}, {"Metal/Chrome", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.preset) + " at scale " + std::to_string(c.scale));
    auto layer = litTextLayer(c.preset);
    const vl::Rect rect(0, 0, 360 * c.scale, 200 * c.scale);
    const LiveAndExport r = renderBoth(*layer, rect, c.scale);
    if (const char* dir = std::getenv("VELLORA_WRITE_LIVE_EXPORT")) {
      const QString stem = QString(dir) + "/" + QString(c.preset).replace('/', '-') + "-" + QString::number(c.scale);
      image(r.live, r.width, r.height).save(stem + "-live.png");
      image(r.exported, r.width, r.height).save(stem + "-export.png");
    }
    const Agreement a = agreement(r);
    EXPECT_GT(a.face, r.width * r.height / 20) << "the text fills part of the picture";
    EXPECT_LE(a.differing, a.face / 100) << "worst channel difference " << a.worst;
    EXPECT_NEAR(a.brightLive, a.bright, a.face / 100 + 2) << "the highlights of the export show live";
  }
}
