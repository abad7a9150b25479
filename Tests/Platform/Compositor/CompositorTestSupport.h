#pragma once
// Small helpers shared by the compositor tests.
#include <array>
#include <cstdint>

#include "Platform/Compositor/CompositorLayer.h"
#include "Platform/Compositor/CompositorRenderer.h"

namespace cmptest {

using RGBA = std::array<int, 4>;

// A layer covering (x, y, w, h) of its superlayer, filled with one colour.
inline vl::CompositorLayerPtr solid(double x, double y, double w, double h, vl::RGBAColor color) {
  auto l = vl::CompositorLayer::layer();
  l->setAnchorPoint({0, 0});
  l->setBounds(vl::Rect(0, 0, w, h));
  l->setPosition({x, y});
  l->setBackgroundColor(color);
  return l;
}

// The pixel at (x, y) of the y-up image space (row 0 is the bottom row).
inline RGBA pixel(const vl::CompositorImage& image, int x, int y) {
  const uint8_t* p = image.pixelAt(x, image.height - 1 - y);
  return {p[0], p[1], p[2], p[3]};
}

inline bool near(const RGBA& a, const RGBA& b, int tolerance) {
  for (size_t i = 0; i < 4; ++i)
    if (std::abs(a[i] - b[i]) > tolerance) return false;
  return true;
}

}  // namespace cmptest
