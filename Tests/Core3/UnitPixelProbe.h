#pragma once
// Reading pixels of the small bitmaps the unit drawing tests paint into.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/Graphics/GraphicsContext.h"

namespace unittest {

using RGBA = std::array<int, 4>;

// A bitmap of one pixel per point, y up.
struct Canvas {
  explicit Canvas(int w, int h) : width(w), height(h), context(vl::GraphicsContext::bitmap(w, h)) {}
  // Straight-alpha bytes of the pixel whose lower-left corner is (x, y).
  RGBA at(int x, int y) {
    if (pixels.empty()) pixels = context->copyPixels(vl::PixelFormat::RGBA8888);
    const size_t i = (static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
  }
  int alphaAt(int x, int y) { return at(x, y)[3]; }
  // Forgets the read pixels after more drawing.
  void refresh() { pixels.clear(); }

  int width, height;
  std::unique_ptr<vl::GraphicsContext> context;
  std::vector<uint8_t> pixels;
};

inline bool near(const RGBA& a, const RGBA& b, int tolerance) {
  for (size_t i = 0; i < 4; ++i)
    if (a[i] - b[i] > tolerance || b[i] - a[i] > tolerance) return false;
  return true;
}

}  // namespace unittest
