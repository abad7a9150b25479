#pragma once
// A 3D text layer's live scene for the effect tests: the provider of a pinned
// font and the scene with its shadow, glow and focus units, rendered into a
// picture of a given size with the object over the whole picture.
#include <QImage>
#include <memory>
#include <string>

#include "Core3/VL3DataProvider3D.h"
#include "Core3/VL3LiveScene3D.h"
#include "Core3/VL3TextDataSource.h"

namespace vltest {

class EffectScene {
 public:
  explicit EffectScene(const std::string& text, double fontSize = 40);

  // Renders at width x height; the glow goes to *glow when given.
  QImage render(int width, int height, QImage* glow = nullptr);

  std::shared_ptr<VL3TextDataSource> source;
  std::shared_ptr<VL3DataProvider3D> provider = std::make_shared<VL3DataProvider3D>();
  std::shared_ptr<VL3LiveScene3D> scene;
};

// Premultiplied pixels as an image, and the same put over opaque white.
QImage imageOfPixels(const VLLayerPixels& pixels);
QImage overWhite(const QImage& image);
// The engine log from `offset` on (the size before a test is its offset).
std::string engineLogSince(size_t offset);
size_t engineLogSize();

}  // namespace vltest
