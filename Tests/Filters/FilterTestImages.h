#pragma once
// Small images and readers for the effect-filter tests.
#include <gtest/gtest.h>

#include <cmath>

#include "Filters/VLEffectFilters.h"
#include "Platform/ImageFilter/Filter.h"
#include "Platform/ImageFilter/FilterContext.h"

namespace filtertest {

// A filter made by name, after the program's filters are registered.
inline vl::FilterPtr makeFilter(const char* name) {
  VLEffectFilters::registerFilters();
  return vl::Filter::withName(name);
}

// A w x h image (lower-left corner at the origin), transparent except for the
// pixels of `shape`, which get the straight colour (r, g, b, a).
inline vl::FilterImagePtr rectShape(int w, int h, const vl::PixelRect& shape, float r = 1, float g = 1, float b = 1,
                                    float a = 1) {
  vl::PixelBuffer px(vl::PixelRect{0, 0, w, h});
  for (int64_t y = shape.y; y < shape.maxY(); ++y)
    for (int64_t x = shape.x; x < shape.maxX(); ++x) px.setPixel(x, y, vl::Pixel{r * a, g * a, b * a, a});
  return vl::FilterImage::imageWithPixelBuffer(std::move(px));
}

// An opaque w x h image whose pixel (x, y) is colour(x, y) (straight RGB).
template <class F>
inline vl::FilterImagePtr opaqueImage(int w, int h, F colour) {
  vl::PixelBuffer px(vl::PixelRect{0, 0, w, h});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::array<float, 3> c = colour(x, y);
      px.setPixel(x, y, vl::Pixel{c[0], c[1], c[2], 1});
    }
  return vl::FilterImage::imageWithPixelBuffer(std::move(px));
}

// Renders r (an integral rectangle) of the image.
inline vl::PixelBuffer render(const vl::FilterImagePtr& image, const vl::PixelRect& r) {
  EXPECT_TRUE(image != nullptr);
  if (!image) return vl::PixelBuffer(r);
  return vl::FilterContext::shared().renderToBuffer(image, r);
}

inline vl::PixelRect pixelRect(const vl::Rect& r) { return vl::PixelRect::covering(r); }

inline float maxAbsDifference(const vl::PixelBuffer& a, const vl::PixelBuffer& b) {
  EXPECT_EQ(a.rect(), b.rect());
  float d = 0;
  const vl::PixelRect r = a.rect();
  for (int64_t y = r.y; y < r.maxY(); ++y)
    for (int64_t x = r.x; x < r.maxX(); ++x) {
      vl::Pixel p = a.pixel(x, y), q = b.pixel(x, y);
      d = std::max({d, std::fabs(p.r - q.r), std::fabs(p.g - q.g), std::fabs(p.b - q.b), std::fabs(p.a - q.a)});
    }
  return d;
}

// Sum of alpha over a rectangle.
inline double alphaSum(const vl::PixelBuffer& b, const vl::PixelRect& r) {
  double s = 0;
  for (int64_t y = r.y; y < r.maxY(); ++y)
    for (int64_t x = r.x; x < r.maxX(); ++x) s += b.pixel(x, y).a;
  return s;
}

inline vl::FilterColorPtr color(double r, double g, double b, double a = 1) { return vl::FilterColor::make(r, g, b, a); }

}  // namespace filtertest
