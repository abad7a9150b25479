/*
 * Builds images from per-pixel functions, renders them without a cache and reduces float buffers
 * to single numbers, so that tests can compare results with a tolerance. The pixels are
 * premultiplied RGBA, four floats each.
 */
#pragma once
// Small helpers shared by the image-filter tests.
#include <cstdint>
#include <functional>

#include "Platform/ImageFilter/Filter.h"
#include "Platform/ImageFilter/FilterContext.h"

namespace iftest {

// An image over rect whose pixel (x, y) is f(x, y) (premultiplied).
inline vl::FilterImagePtr makeImage(const vl::PixelRect& rect, const std::function<vl::Pixel(int64_t, int64_t)>& f) {
  vl::PixelBuffer b(rect);
  for (int64_t y = rect.y; y < rect.maxY(); ++y)
    for (int64_t x = rect.x; x < rect.maxX(); ++x) b.setPixel(x, y, f(x, y));
  return vl::FilterImage::imageWithPixelBuffer(std::move(b));
}

// A deterministic pattern of premultiplied pixels with varying alpha.
inline vl::Pixel patternPixel(int64_t x, int64_t y) {
  // The conversion to 32 bits wraps, so negative coordinates are as well defined as positive ones.
  uint32_t h = uint32_t(x * 73856093) ^ uint32_t(y * 19349663);
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  float a = float(h & 0xff) / 255.0f;
  float r = float((h >> 8) & 0xff) / 255.0f, g = float((h >> 16) & 0xff) / 255.0f, b = float(h >> 24) / 255.0f;
  return {r * a, g * a, b * a, a};
}

inline vl::PixelBuffer render(const vl::FilterImagePtr& image, const vl::PixelRect& r, int threads = 0,
                              vl::RenderStatistics* stats = nullptr) {
  vl::FilterContextOptions o;
  o.threadCount = threads;
  // With no cache and a new context per call, the statistics count this render's work alone.
  o.cacheBytes = 0;
  vl::FilterContext context(o);
  return context.renderToBuffer(image, r, stats);
}

inline double sumAlpha(const vl::PixelBuffer& b) {
  double s = 0;
  for (int64_t i = 0; i < b.rect().area(); ++i) s += b.data()[i * 4 + 3];
  return s;
}

// Compares by index, not by coordinate: both buffers should cover the same rectangle, and b must
// hold at least as many pixels as a.
inline double maxDifference(const vl::PixelBuffer& a, const vl::PixelBuffer& b) {
  double m = 0;
  for (int64_t i = 0; i < a.rect().area() * 4; ++i) m = std::max(m, double(std::fabs(a.data()[i] - b.data()[i])));
  return m;
}

inline vl::FilterImagePtr apply(const std::string& name, const vl::Dictionary& inputs) {
  auto f = vl::Filter::withName(name, inputs);
  return f ? f->outputImage() : nullptr;
}

}  // namespace iftest
