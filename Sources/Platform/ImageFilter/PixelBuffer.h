#pragma once
// Pixel storage of the image-filter renderer: premultiplied RGBA floats in
// device RGB (no colour management; component values 0 to 1), laid out in the
// y-up working space: row 0 of a buffer is its lowest row.
//
// The pixel (x, y) covers the unit square [x, x + 1] x [y, y + 1]; its centre is
// (x + 0.5, y + 0.5).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "Platform/Foundation/Geometry.h"

namespace vl {

// A premultiplied RGBA sample.
struct Pixel {
  float r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Pixel&) const = default;
};

// An integral rectangle of pixels.
struct PixelRect {
  int64_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PixelRect&) const = default;

  int64_t maxX() const { return x + width; }
  int64_t maxY() const { return y + height; }
  bool isEmpty() const { return width <= 0 || height <= 0; }
  int64_t area() const { return isEmpty() ? 0 : width * height; }
  bool contains(const PixelRect& o) const {
    return o.isEmpty() || (!isEmpty() && o.x >= x && o.y >= y && o.maxX() <= maxX() && o.maxY() <= maxY());
  }
  PixelRect intersection(const PixelRect& o) const;
  // Bounding box; empty rectangles contribute nothing.
  PixelRect unionWith(const PixelRect& o) const;
  PixelRect grownBy(int64_t dx, int64_t dy) const { return {x - dx, y - dy, width + 2 * dx, height + 2 * dy}; }
  Rect rect() const { return Rect(double(x), double(y), double(width), double(height)); }
  // The smallest pixel rectangle covering r (infinite edges are limited to
  // +/- 2^40, far beyond any buffer).
  static PixelRect covering(const Rect& r);
};

// A request for more pixels than PixelBuffer::kMaxBytes allows.
class PixelBufferTooLarge : public std::bad_alloc {
 public:
  const char* what() const noexcept override { return "pixel buffer above the engine's limit"; }
};

// Storage comes from a process-wide pool of large blocks (backed by huge
// pages where the system offers them), so that repeated renders do not pay
// for fresh memory each time.
class PixelBuffer {
 public:
  // The largest buffer made (4 GiB: 268 megapixels); a larger one is refused
  // with a log line and PixelBufferTooLarge, whatever asks for it.
  static constexpr size_t kMaxBytes = size_t(4) << 30;
  // Whether a buffer over r stays within kMaxBytes.
  static bool fits(const PixelRect& r);

  PixelBuffer() = default;
  // Zero-filled (transparent) pixels over r; throws PixelBufferTooLarge
  // (logged) when r does not fit.
  explicit PixelBuffer(const PixelRect& r);
  // Pixels over r left as the memory holds them, for a caller that writes every one.
  enum UninitializedTag { kUninitialized };
  PixelBuffer(const PixelRect& r, UninitializedTag);
  ~PixelBuffer();
  PixelBuffer(const PixelBuffer& other);
  PixelBuffer& operator=(const PixelBuffer& other);
  PixelBuffer(PixelBuffer&& other) noexcept;
  PixelBuffer& operator=(PixelBuffer&& other) noexcept;

  const PixelRect& rect() const { return rect_; }
  bool isEmpty() const { return rect_.isEmpty(); }
  // The first float of row y (working-space row), which holds pixel rect().x.
  float* row(int64_t y) { return data_ + size_t(y - rect_.y) * size_t(rect_.width) * 4; }
  const float* row(int64_t y) const { return data_ + size_t(y - rect_.y) * size_t(rect_.width) * 4; }
  float* data() { return data_; }
  const float* data() const { return data_; }

  // The pixel at integer position; transparent outside the buffer.
  Pixel pixel(int64_t x, int64_t y) const {
    if (x < rect_.x || y < rect_.y || x >= rect_.maxX() || y >= rect_.maxY()) return {};
    const float* p = row(y) + size_t(x - rect_.x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
  void setPixel(int64_t x, int64_t y, const Pixel& v) {
    float* p = row(y) + size_t(x - rect_.x) * 4;
    p[0] = v.r, p[1] = v.g, p[2] = v.b, p[3] = v.a;
  }
  // Bilinear sample at a working-space position; transparent outside.
  Pixel sample(double x, double y) const;
  // The pixel whose square holds the position.
  Pixel nearest(double x, double y) const {
    return pixel(int64_t(std::floor(x)), int64_t(std::floor(y)));
  }
  // Copies the overlapping part of src into this buffer.
  void copyFrom(const PixelBuffer& src);

  // Gives the pooled free blocks back to the system; answers the bytes freed.
  static size_t trimPool();
  static size_t pooledBytes();

 private:
  void release();
  PixelRect rect_;
  float* data_ = nullptr;
  size_t capacity_ = 0;  // floats
};

// Memory for a block: from 4 MB on aligned to and asking for huge pages
// (fewer page faults on first touch), bytes rounded up to whole huge pages;
// smaller blocks 64-byte aligned. Null when there is no memory; released
// with std::free.
void* allocateHugePages(size_t& bytes);

// The rectangle the engine uses for images without bounds.
Rect infiniteRect();
bool isInfiniteRect(const Rect& r);
// Intersection and union that keep infinite rectangles infinite.
Rect intersectExtents(const Rect& a, const Rect& b);
Rect unionExtents(const Rect& a, const Rect& b);

}  // namespace vl
