#pragma once
// Helpers for writing operators: per-pixel loops over the rows of a region,
// in parallel, with the inputs read at the same position.
#include <array>

#include "Platform/ImageFilter/FilterImage.h"

// Pixel loops that work on vectors of floats are built twice, for plain
// x86-64 and for x86-64-v3 (AVX2, FMA); the better one is chosen when the
// program starts.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VL_PIXEL_LOOPS __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define VL_PIXEL_LOOPS
#endif

namespace vl::detail {

// Eight and four floats (two pixels, one pixel), loaded and stored unaligned.
// They only pass between inline functions of one build, never across a
// library interface, so the ABI note about 32-byte vectors does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
typedef float F8 __attribute__((vector_size(32)));
typedef float F4 __attribute__((vector_size(16)));
typedef int32_t I8 __attribute__((vector_size(32)));
typedef int32_t I4 __attribute__((vector_size(16)));
[[gnu::always_inline]] inline F8 load8(const float* p) {
  F8 v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
[[gnu::always_inline]] inline void store8(float* p, F8 v) { __builtin_memcpy(p, &v, sizeof v); }
[[gnu::always_inline]] inline F4 load4(const float* p) {
  F4 v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
[[gnu::always_inline]] inline void store4(float* p, F4 v) { __builtin_memcpy(p, &v, sizeof v); }
typedef uint8_t U8x8 __attribute__((vector_size(8)));
typedef uint8_t U8x16 __attribute__((vector_size(16)));
typedef uint8_t U8x32 __attribute__((vector_size(32)));
// The low byte of each of eight integers (a byte shuffle, where a conversion
// of the vector would be done one lane at a time).
[[gnu::always_inline]] inline U8x8 lowBytes(I8 v) {
  const U8x32 b = (U8x32)v;
  return __builtin_shufflevector(b, b, 0, 4, 8, 12, 16, 20, 24, 28);
}
#pragma GCC diagnostic pop

inline Pixel loadPixel(const float* p) { return {p[0], p[1], p[2], p[3]}; }
inline void storePixel(float* p, const Pixel& v) { p[0] = v.r, p[1] = v.g, p[2] = v.b, p[3] = v.a; }

// Calls f(const Pixel* in, Pixel& out, Point centre) for every pixel of out,
// with in[i] input i's pixel there (transparent outside its buffer).
template <size_t N, class F>
void forEachPixel(const std::vector<const PixelBuffer*>& inputs, PixelBuffer& out, const RenderInfo& info, F f) {
  const PixelRect r = out.rect();
  info.parallelRows(r, [&](int64_t y0, int64_t y1) {
    std::array<Pixel, N == 0 ? 1 : N> in{};
    for (int64_t y = y0; y < y1; ++y) {
      float* dst = out.row(y);
      std::array<const float*, N == 0 ? 1 : N> rows{};
      std::array<int64_t, N == 0 ? 1 : N> x0{}, x1{};
      for (size_t i = 0; i < N; ++i) {
        const PixelBuffer* b = inputs[i];
        const PixelRect& br = b->rect();
        if (b->isEmpty() || y < br.y || y >= br.maxY()) {
          rows[i] = nullptr;
          continue;
        }
        rows[i] = b->row(y);
        x0[i] = br.x, x1[i] = br.maxX();
      }
      for (int64_t x = r.x; x < r.maxX(); ++x) {
        for (size_t i = 0; i < N; ++i) {
          in[i] = (rows[i] && x >= x0[i] && x < x1[i]) ? loadPixel(rows[i] + (x - x0[i]) * 4) : Pixel{};
        }
        Pixel o = f(in.data(), Point{double(x) + 0.5, double(y) + 0.5});
        storePixel(dst + (x - r.x) * 4, o);
      }
    }
  });
}

// Pixels [x, x + width) of row y of b into dst, transparent outside b.
inline void readRowSpan(const PixelBuffer& b, int64_t y, int64_t x, int64_t width, float* dst) {
  const PixelRect& br = b.rect();
  const int64_t x0 = std::clamp(br.x, x, x + width), x1 = std::clamp(br.maxX(), x0, x + width);
  if (b.isEmpty() || y < br.y || y >= br.maxY() || x1 <= x0) {
    std::fill(dst, dst + width * 4, 0.0f);
    return;
  }
  std::fill(dst, dst + (x0 - x) * 4, 0.0f);
  const float* s = b.row(y) + (x0 - br.x) * 4;
  std::copy(s, s + (x1 - x0) * 4, dst + (x0 - x) * 4);
  std::fill(dst + (x1 - x) * 4, dst + width * 4, 0.0f);
}

// Pixels [x, x + width) of row y of b: where b has them all, its own row;
// otherwise read into scratch (transparent outside b), which is answered.
inline const float* rowSpan(const PixelBuffer& b, int64_t y, int64_t x, int64_t width, float* scratch) {
  const PixelRect& br = b.rect();
  if (!b.isEmpty() && y >= br.y && y < br.maxY() && x >= br.x && x + width <= br.maxX())
    return b.row(y) + (x - br.x) * 4;
  readRowSpan(b, y, x, width, scratch);
  return scratch;
}

// Straight (unpremultiplied) colour of a premultiplied pixel.
struct Straight {
  float r, g, b, a;
};
inline Straight unpremultiply(const Pixel& p) {
  if (p.a <= 0) return {0, 0, 0, 0};
  float k = 1.0f / p.a;
  return {std::clamp(p.r * k, 0.0f, 1.0f), std::clamp(p.g * k, 0.0f, 1.0f), std::clamp(p.b * k, 0.0f, 1.0f), p.a};
}
inline Pixel premultiply(float r, float g, float b, float a) {
  a = std::clamp(a, 0.0f, 1.0f);
  return {std::clamp(r, 0.0f, 1.0f) * a, std::clamp(g, 0.0f, 1.0f) * a, std::clamp(b, 0.0f, 1.0f) * a, a};
}

}  // namespace vl::detail
