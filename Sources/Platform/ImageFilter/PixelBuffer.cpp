#include "Platform/ImageFilter/PixelBuffer.h"

#include <limits>

namespace vl {

namespace {
constexpr int64_t kLimit = int64_t(1) << 40;
constexpr double kInfiniteOrigin = -8.988465674311579e307;
constexpr double kInfiniteSize = 1.7976931348623157e308;

int64_t clampCoordinate(double v) {
  if (!(v > -double(kLimit))) return -kLimit;
  if (!(v < double(kLimit))) return kLimit;
  return int64_t(v);
}
}  // namespace

PixelRect PixelRect::intersection(const PixelRect& o) const {
  int64_t x0 = std::max(x, o.x), y0 = std::max(y, o.y);
  int64_t x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

PixelRect PixelRect::unionWith(const PixelRect& o) const {
  if (o.isEmpty()) return *this;
  if (isEmpty()) return o;
  int64_t x0 = std::min(x, o.x), y0 = std::min(y, o.y);
  int64_t x1 = std::max(maxX(), o.maxX()), y1 = std::max(maxY(), o.maxY());
  return {x0, y0, x1 - x0, y1 - y0};
}

PixelRect PixelRect::covering(const Rect& r) {
  if (r.isEmpty()) return {};
  if (isInfiniteRect(r)) return {-kLimit, -kLimit, 2 * kLimit, 2 * kLimit};
  // A hair of tolerance so that rounding noise in a transformed extent does
  // not add a row of empty pixels.
  constexpr double eps = 1e-6;
  int64_t x0 = clampCoordinate(std::floor(r.minX() + eps));
  int64_t y0 = clampCoordinate(std::floor(r.minY() + eps));
  int64_t x1 = clampCoordinate(std::ceil(r.maxX() - eps));
  int64_t y1 = clampCoordinate(std::ceil(r.maxY() - eps));
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

PixelBuffer::PixelBuffer(const PixelRect& r) : rect_(r.isEmpty() ? PixelRect{} : r) {
  data_.assign(size_t(rect_.area()) * 4, 0.0f);
}

Pixel PixelBuffer::sample(double x, double y) const {
  double fx = x - 0.5, fy = y - 0.5;
  double ix = std::floor(fx), iy = std::floor(fy);
  float tx = float(fx - ix), ty = float(fy - iy);
  int64_t x0 = int64_t(ix), y0 = int64_t(iy);
  Pixel p00 = pixel(x0, y0), p10 = pixel(x0 + 1, y0), p01 = pixel(x0, y0 + 1), p11 = pixel(x0 + 1, y0 + 1);
  auto mix = [&](float a, float b, float c, float d) {
    return (a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty;
  };
  return {mix(p00.r, p10.r, p01.r, p11.r), mix(p00.g, p10.g, p01.g, p11.g), mix(p00.b, p10.b, p01.b, p11.b),
          mix(p00.a, p10.a, p01.a, p11.a)};
}

void PixelBuffer::copyFrom(const PixelBuffer& src) {
  PixelRect common = rect_.intersection(src.rect());
  if (common.isEmpty()) return;
  for (int64_t y = common.y; y < common.maxY(); ++y) {
    const float* s = src.row(y) + size_t(common.x - src.rect().x) * 4;
    float* d = row(y) + size_t(common.x - rect_.x) * 4;
    std::copy(s, s + size_t(common.width) * 4, d);
  }
}

Rect infiniteRect() { return Rect(kInfiniteOrigin, kInfiniteOrigin, kInfiniteSize, kInfiniteSize); }

bool isInfiniteRect(const Rect& r) { return r.size.width >= 1e300 || r.size.height >= 1e300; }

Rect intersectExtents(const Rect& a, const Rect& b) {
  if (isInfiniteRect(a)) return b;
  if (isInfiniteRect(b)) return a;
  return a.intersection(b);
}

Rect unionExtents(const Rect& a, const Rect& b) {
  if (a.isEmpty()) return b;
  if (b.isEmpty()) return a;
  if (isInfiniteRect(a) || isInfiniteRect(b)) return infiniteRect();
  return a.unionWith(b);
}

}  // namespace vl
