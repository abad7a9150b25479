#pragma once
// A 3D text layer of a pinned font for the effect tests: its 3D style (the
// scene with its shadow, glow and focus units) renders a picture of a given
// size with the object fitted to the picture inside a margin of a tenth.
#include <QImage>
#include <memory>
#include <string>

#include "Core3/VL3DataProvider3D.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Core3/VL3TextDataSource.h"

namespace vltest {

class EffectScene {
 public:
  explicit EffectScene(const std::string& text, double fontSize = 40);

  // Renders at width x height; the glow goes to *glow when given.
  QImage render(int width, int height, QImage* glow = nullptr);

  std::shared_ptr<VL3TextDataSource> source;
  std::shared_ptr<VL3Layer> layer;
  std::shared_ptr<VL3DataProvider3D> provider;
  std::shared_ptr<VL3StyleUnit3D> scene;

 private:
  // The picture size the layer was placed for.
  int placedWidth_ = 0, placedHeight_ = 0;
};

// Premultiplied pixels as an image, and the same put over opaque white.
QImage imageOfPixels(const VLLayerPixels& pixels);
QImage overWhite(const QImage& image);
// The engine log from `offset` on (the size before a test is its offset).
std::string engineLogSince(size_t offset);
size_t engineLogSize();

}  // namespace vltest
