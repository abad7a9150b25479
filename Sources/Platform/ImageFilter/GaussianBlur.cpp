#include "Platform/ImageFilter/GaussianBlur.h"

#include <cmath>

#include "Platform/ImageFilter/ImageOperators.h"

// Vectors of eight floats pass between this file's inline functions only.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vl {

namespace {

// Box radii whose cascade has the variance sigma^2 as nearly as odd widths allow.
// Worked in floating point: sigma is at most kMaxSigma, so the widths fit an int.
std::array<int, 3> boxRadiiFor(double sigma) {
  const int n = 3;
  const double ideal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
  int wl = int(std::floor(ideal));
  if (wl % 2 == 0) --wl;
  if (wl < 1) wl = 1;
  int wu = wl + 2;
  const double w = wl;
  const double mIdeal = (12.0 * sigma * sigma - n * w * w - 4.0 * n * w - 3.0 * n) / (-4.0 * w - 4.0);
  int m = std::isfinite(mIdeal) ? int(std::clamp(std::round(mIdeal), 0.0, double(n))) : 0;
  std::array<int, 3> r{};
  for (int i = 0; i < n; ++i) r[size_t(i)] = ((i < m ? wl : wu) - 1) / 2;
  return r;
}

// The radius as the filter uses it: at least 1e-3 (also for NaN), at most kMaxSigma.
double usedSigma(double radius) {
  return std::isnan(radius) ? 1e-3 : std::clamp(radius, 1e-3, GaussianBlurOperator::kMaxSigma);
}

using detail::F4;
using detail::F8;
using detail::load4;
using detail::load8;
using detail::store4;
using detail::store8;

// dst[j] = sum over k <= 2r of w[k] * src(k)[j] for j < n, with symmetric
// weights (w[k] == w[2r - k]); src(k) is the k-th tap's line. Four vectors at
// a time keep four independent sums in flight.
template <class Tap>
[[gnu::always_inline]] inline void convolveTaps(Tap&& src, float* __restrict dst, int64_t n, const float* __restrict w, int64_t r) {
  const float wc = w[r];
  int64_t j = 0;
  for (; j + 32 <= n; j += 32) {
    const float* mid = src(r) + j;
    F8 a0 = wc * load8(mid), a1 = wc * load8(mid + 8), a2 = wc * load8(mid + 16), a3 = wc * load8(mid + 24);
    for (int64_t k = 0; k < r; ++k) {
      const float wk = w[k];
      const float* lo = src(k) + j;
      const float* hi = src(2 * r - k) + j;
      a0 += wk * (load8(lo) + load8(hi));
      a1 += wk * (load8(lo + 8) + load8(hi + 8));
      a2 += wk * (load8(lo + 16) + load8(hi + 16));
      a3 += wk * (load8(lo + 24) + load8(hi + 24));
    }
    store8(dst + j, a0), store8(dst + j + 8, a1), store8(dst + j + 16, a2), store8(dst + j + 24, a3);
  }
  for (; j + 8 <= n; j += 8) {
    F8 a = wc * load8(src(r) + j);
    for (int64_t k = 0; k < r; ++k) a += w[k] * (load8(src(k) + j) + load8(src(2 * r - k) + j));
    store8(dst + j, a);
  }
  for (; j < n; ++j) {
    float a = wc * src(r)[j];
    for (int64_t k = 0; k < r; ++k) a += w[k] * (src(k)[j] + src(2 * r - k)[j]);
    dst[j] = a;
  }
}

// One horizontal line of the direct convolution: n floats of dst from a line
// of n + 8r floats (r pixels of four floats more on each side).
VL_PIXEL_LOOPS void convolveLine(const float* line, float* dst, int64_t n, const float* w, int64_t r) {
  convolveTaps([line](int64_t k) __attribute__((always_inline)) { return line + 4 * k; }, dst, n, w, r);
}

// One row of the vertical direct convolution from the 2r + 1 rows around it.
VL_PIXEL_LOOPS void convolveRows(const float* const* rows, float* dst, int64_t n, const float* w, int64_t r) {
  convolveTaps([rows](int64_t k) __attribute__((always_inline)) { return rows[k]; }, dst, n, w, r);
}

// One box pass over count pixels of G lines at once (independent running
// sums side by side): dst[g] from count + 2r pixels of src[g].
template <int G>
[[gnu::always_inline]] inline void boxPasses(const float* const* src, float* const* dst, int64_t count, int64_t r) {
  const int64_t w = 2 * r + 1;
  const float inv = 1.0f / float(w);
  F4 s[G];
  for (int g = 0; g < G; ++g) {
    s[g] = F4{0, 0, 0, 0};
    for (int64_t i = 0; i < w; ++i) s[g] += load4(src[g] + i * 4);
    store4(dst[g], s[g] * inv);
  }
  for (int64_t i = 1; i < count; ++i) {
    for (int g = 0; g < G; ++g) {
      s[g] += load4(src[g] + (i + w - 1) * 4) - load4(src[g] + (i - 1) * 4);
      store4(dst[g] + i * 4, s[g] * inv);
    }
  }
}

VL_PIXEL_LOOPS void boxPasses4(const float* const* src, float* const* dst, int64_t count, int64_t r) {
  boxPasses<4>(src, dst, count, r);
}
VL_PIXEL_LOOPS void boxPasses1(const float* const* src, float* const* dst, int64_t count, int64_t r) {
  boxPasses<1>(src, dst, count, r);
}

// The rows one stage of the vertical pass has made, kept for as long as the
// next stage reads them: row z of the stage's rows [first, end) lives in slot
// z mod slots.
struct RowRing {
  std::vector<float> data;
  int64_t slots = 1, n = 0, first = 0, end = 0;
  void reset(int64_t rowFloats, int64_t f, int64_t e, int64_t wanted) {
    n = rowFloats, first = f, end = e;
    slots = std::max<int64_t>(1, std::min(wanted, e - f));
    data.resize(size_t(slots * n));
  }
  float* slot(int64_t z) { return data.data() + ((z % slots) + slots) % slots * n; }
  // Null for rows outside the stage's rows (they are zero).
  const float* row(int64_t z) { return z < first || z >= end ? nullptr : slot(z); }
};

// Element-wise row operations over n floats (n a multiple of 4), eight at a
// time with a last group of four.
template <class Op>
[[gnu::always_inline]] inline void eachVector(int64_t n, Op&& op) {
  int64_t j = 0;
  for (; j + 8 <= n; j += 8) op.template operator()<F8>(j, load8, store8);
  if (j < n) op.template operator()<F4>(j, load4, store4);
}

VL_PIXEL_LOOPS void addRow(float* __restrict acc, const float* __restrict p, int64_t n) {
  eachVector(n, [&]<class V>(int64_t j, auto load, auto store) __attribute__((always_inline)) { store(acc + j, V(load(acc + j) + load(p + j))); });
}
VL_PIXEL_LOOPS void addDifference(float* __restrict acc, const float* __restrict in, const float* __restrict out,
                                  int64_t n) {
  eachVector(n, [&]<class V>(int64_t j, auto load, auto store) __attribute__((always_inline)) {
    store(acc + j, V(load(acc + j) + (load(in + j) - load(out + j))));
  });
}
VL_PIXEL_LOOPS void subtractRow(float* __restrict acc, const float* __restrict p, int64_t n) {
  eachVector(n, [&]<class V>(int64_t j, auto load, auto store) __attribute__((always_inline)) { store(acc + j, V(load(acc + j) - load(p + j))); });
}
VL_PIXEL_LOOPS void scaleRow(float* __restrict d, const float* __restrict a, float k, int64_t n) {
  eachVector(n, [&]<class V>(int64_t j, auto load, auto store) __attribute__((always_inline)) { store(d + j, V(load(a + j) * k)); });
}
VL_PIXEL_LOOPS void scaleRowNonNegative(float* __restrict d, const float* __restrict a, float k, int64_t n) {
  eachVector(n, [&]<class V>(int64_t j, auto load, auto store) __attribute__((always_inline)) {
    V v = load(a + j) * k;
    store(d + j, v > 0 ? v : V{} );
  });
}

// One vertical box pass of radius r as a stage of a pipeline: the rows
// [first, end) of its output, made in order from the rows of its input; made()
// is the next row it will make.
struct BoxStage {
  int64_t r = 0, first = 0, next = 0, end = 0, n = 0;
  std::vector<float> acc;
  void reset(int64_t radius, int64_t f, int64_t e, int64_t rowFloats) {
    r = radius, first = next = f, end = e, n = rowFloats;
    acc.assign(size_t(n), 0.0f);
  }
  // Makes the rows up to z: input(z) answers the input row z (null: zero),
  // made for every row up to z + r first by upTo(z + r); store(y, acc, 1/w).
  template <class Input, class UpTo, class Store>
  void makeUpTo(int64_t z, Input&& input, UpTo&& upTo, Store&& store) {
    z = std::min(z, end - 1);
    const float inv = 1.0f / float(2 * r + 1);
    for (; next <= z; ++next) {
      const int64_t y = next;
      upTo(y + r);
      if (y == first) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (int64_t k = y - r; k <= y + r; ++k)
          if (const float* p = input(k)) addRow(acc.data(), p, n);
      } else {
        const float* in = input(y + r);
        const float* out = input(y - 1 - r);
        if (in && out)
          addDifference(acc.data(), in, out, n);
        else if (in)
          addRow(acc.data(), in, n);
        else if (out)
          subtractRow(acc.data(), out, n);
      }
      store(y, acc.data(), inv);
    }
  }
};

// Calls body(x0, n, offset) on the render threads for each strip of up to
// width columns of r: its first column, its floats per row and their offset
// in a row of r.
template <class Body>
void forEachStrip(const RenderInfo& info, const PixelRect& r, int64_t width, Body&& body) {
  const size_t strips = size_t((r.width + width - 1) / width);
  info.parallelFor(strips, [&](size_t s) {
    const int64_t x0 = r.x + int64_t(s) * width;
    body(x0, std::min(width, r.maxX() - x0) * 4, (x0 - r.x) * 4);
  });
}

}  // namespace

int GaussianBlurOperator::reachForRadius(double radius) {
  if (!(radius > 0)) return 0;
  radius = usedSigma(radius);
  if (radius <= kDirectMaxSigma) return int(std::ceil(3.0 * radius));
  auto r = boxRadiiFor(radius);
  return r[0] + r[1] + r[2];
}

GaussianBlurOperator::GaussianBlurOperator(double radius)
    : sigma_(usedSigma(radius)), direct_(sigma_ <= kDirectMaxSigma), reach_(reachForRadius(sigma_)) {
  if (direct_) {
    weights_.resize(size_t(2 * reach_ + 1));
    double sum = 0;
    for (int k = -reach_; k <= reach_; ++k) {
      double w = std::exp(-double(k) * k / (2.0 * sigma_ * sigma_));
      weights_[size_t(k + reach_)] = float(w);
      sum += w;
    }
    for (float& w : weights_) w = float(w / sum);
  } else {
    boxes_ = boxRadiiFor(sigma_);
  }
}

Rect GaussianBlurOperator::outputExtent(const std::vector<Rect>& in) const {
  if (in[0].isEmpty() || isInfiniteRect(in[0])) return in[0];
  return in[0].insetBy(-reach_, -reach_);
}

PixelRect GaussianBlurOperator::regionOfInterest(size_t, const PixelRect& dest) const {
  return dest.grownBy(reach_, reach_);
}

void GaussianBlurOperator::render(const std::vector<const PixelBuffer*>& inputs, PixelBuffer& out,
                                  const RenderInfo& info) const {
  const PixelBuffer& src = *inputs[0];
  const PixelRect D = out.rect();
  const int64_t R = reach_;
  if (D.isEmpty()) return;
  const PixelRect S = src.rect();
  // The input rows near D; the others are transparent.
  const int64_t ty0 = std::max(D.y - R, S.y), ty1 = std::min(D.maxY() + R, S.maxY());
  if (src.isEmpty() || ty1 <= ty0 || S.maxX() <= D.x - R || S.x >= D.maxX() + R) {
    info.parallelRows(D, [&](int64_t ya, int64_t yb) {
      std::fill(out.row(ya), out.row(ya) + (yb - ya) * D.width * 4, 0.0f);
    });
    return;
  }

  if (direct_) {
    renderDirect(src, out, info, ty0, ty1);
    return;
  }

  // Horizontal pass: every input row near D, filtered to D's columns. Rows
  // inside D go straight into out, which the vertical pass then rewrites in
  // place; the rows beyond D's top and bottom go into two margin buffers.
  PixelBuffer below, above;
  if (ty0 < D.y) below = PixelBuffer(PixelRect{D.x, ty0, D.width, D.y - ty0}, PixelBuffer::kUninitialized);
  if (ty1 > D.maxY()) above = PixelBuffer(PixelRect{D.x, D.maxY(), D.width, ty1 - D.maxY()}, PixelBuffer::kUninitialized);
  auto blurredRow = [&](int64_t y) -> float* {
    if (y < D.y) return below.row(y);
    if (y >= D.maxY()) return above.row(y);
    return out.row(y);
  };
  const int64_t lineLength = D.width + 2 * R;
  const PixelRect rowsToBlur{D.x, ty0, D.width, ty1 - ty0};
  info.parallelRows(rowsToBlur, [&](int64_t ya, int64_t yb) {
    // Scratch lines are kept per thread across calls: four input lines (made
    // of the source row with transparent pixels beyond it) and two for the
    // passes between.
    constexpr int G = 4;
    thread_local std::vector<float> scratch;
    const size_t lineFloats = size_t(lineLength) * 4;
    scratch.resize(lineFloats * 3 * G);
    float* lines[G];
    float* a[G];
    float* b[G];
    for (int g = 0; g < G; ++g) {
      lines[g] = scratch.data() + lineFloats * size_t(g);
      a[g] = scratch.data() + lineFloats * size_t(G + g);
      b[g] = scratch.data() + lineFloats * size_t(2 * G + g);
    }
    const int64_t lx0 = D.x - R;  // working-space column of line[0]
    const int64_t cx0 = std::max(lx0, S.x), cx1 = std::min(lx0 + lineLength, S.maxX());
    auto fillLine = [&](float* line, int64_t y) {
      float* inside = line + (cx0 - lx0) * 4;
      std::fill(line, inside, 0.0f);
      const float* s = src.row(y) + (cx0 - S.x) * 4;
      std::copy(s, s + (cx1 - cx0) * 4, inside);
      std::fill(inside + (cx1 - cx0) * 4, line + lineFloats, 0.0f);
    };
    for (int64_t y = ya; y < yb;) {
      const int rows = yb - y >= G ? G : 1;
      float* dst[G];
      for (int g = 0; g < rows; ++g) {
        fillLine(lines[g], y + g);
        dst[g] = blurredRow(y + g);
      }
      auto passes = rows == G ? boxPasses4 : boxPasses1;
      int64_t len = lineLength;
      passes(lines, a, len - 2 * boxes_[0], boxes_[0]);
      len -= 2 * boxes_[0];
      passes(a, b, len - 2 * boxes_[1], boxes_[1]);
      len -= 2 * boxes_[1];
      passes(b, dst, len - 2 * boxes_[2], boxes_[2]);
      y += rows;
    }
  });

  // Vertical pass down strips of columns, in place: each strip streams its
  // rows through rings that keep only the rows still to be read, and writes
  // out row y once nothing reads the blurred row y any more.
  auto inputRow = [&](int64_t y) -> const float* { return (y >= ty0 && y < ty1) ? blurredRow(y) : nullptr; };
  // Box cascade: three stages, each keeping only the rows that can be
  // non-zero (the input rows grown by the radii so far).
  const int64_t r0 = boxes_[0], r1 = boxes_[1], r2 = boxes_[2];
  const int64_t a0 = std::max(D.y - r2 - r1, ty0 - r0), a1 = std::min(D.maxY() + r2 + r1, ty1 + r0);
  const int64_t b0 = std::max(D.y - r2, a0 - r1), b1 = std::min(D.maxY() + r2, a1 + r1);
  forEachStrip(info, D, 32, [&](int64_t, int64_t n, int64_t off) {
    thread_local RowRing in, ra, rb;
    thread_local BoxStage sa, sb, sc;
    in.reset(n, ty0, ty1, 2 * r0 + 2);
    ra.reset(n, a0, std::max(a0, a1), 2 * r1 + 2);
    rb.reset(n, b0, std::max(b0, b1), 2 * r2 + 2);
    sa.reset(r0, a0, a1, n), sb.reset(r1, b0, b1, n), sc.reset(r2, D.y, D.maxY(), n);
    int64_t copied = ty0;
    auto copyUpTo = [&](int64_t z) {
      for (z = std::min(z, ty1 - 1); copied <= z; ++copied) {
        const float* p = inputRow(copied) + off;
        std::copy(p, p + n, in.slot(copied));
      }
    };
    auto makeA = [&](int64_t z) {
      sa.makeUpTo(z, [&](int64_t k) { return in.row(k); }, copyUpTo,
                  [&](int64_t y, const float* acc, float inv) { scaleRow(ra.slot(y), acc, inv, n); });
    };
    auto makeB = [&](int64_t z) {
      sb.makeUpTo(z, [&](int64_t k) { return ra.row(k); }, makeA,
                  [&](int64_t y, const float* acc, float inv) { scaleRow(rb.slot(y), acc, inv, n); });
    };
    sc.makeUpTo(D.maxY() - 1, [&](int64_t k) { return rb.row(k); }, makeB,
                [&](int64_t y, const float* acc, float inv) { scaleRowNonNegative(out.row(y) + off, acc, inv, n); });
    // Very large rings are not kept.
    if (in.data.capacity() > (size_t(1) << 20))
      for (RowRing* r : {&in, &ra, &rb}) std::vector<float>().swap(r->data);
  });
}

// The direct convolution in blocks of columns, each streamed down the rows:
// an input row is filtered horizontally into a ring that holds the 2R + 1
// rows the vertical taps read, and each output row is made from the ring as
// soon as its last row is in. A block's ring stays in the core's cache, and
// nothing larger than it is allocated.
void GaussianBlurOperator::renderDirect(const PixelBuffer& src, PixelBuffer& out, const RenderInfo& info, int64_t ty0,
                                        int64_t ty1) const {
  const PixelRect D = out.rect();
  const PixelRect S = src.rect();
  const int64_t R = reach_;
  forEachStrip(info, D, 64, [&](int64_t x0, int64_t n, int64_t off) {
    // The source columns the block's taps read, and those the source has.
    const int64_t lx0 = x0 - R, lx1 = x0 + n / 4 + R;
    const int64_t cx0 = std::max(lx0, S.x), cx1 = std::min(lx1, S.maxX());
    const bool inside = cx0 == lx0 && cx1 == lx1;
    thread_local std::vector<float> zeros, line;
    thread_local RowRing ring;
    thread_local std::vector<const float*> rows;
    if (zeros.size() < size_t(n)) zeros.assign(size_t(n), 0.0f);
    if (!inside) line.resize(size_t(lx1 - lx0) * 4);
    ring.reset(n, ty0, ty1, 2 * R + 1);
    rows.resize(size_t(2 * R + 1));
    int64_t made = ty0;  // the next input row to filter into the ring
    for (int64_t y = D.y; y < D.maxY(); ++y) {
      for (const int64_t last = std::min(y + R, ty1 - 1); made <= last; ++made) {
        const float* s = src.row(made);
        const float* l;
        if (inside) {
          l = s + (lx0 - S.x) * 4;
        } else {
          float* p = line.data();
          std::fill(line.begin(), line.end(), 0.0f);
          if (cx1 > cx0) std::copy(s + (cx0 - S.x) * 4, s + (cx1 - S.x) * 4, p + (cx0 - lx0) * 4);
          l = p;
        }
        convolveLine(l, ring.slot(made), n, weights_.data(), R);
      }
      for (int64_t k = 0; k <= 2 * R; ++k) {
        const float* t = ring.row(y - R + k);
        rows[size_t(k)] = t ? t : zeros.data();
      }
      convolveRows(rows.data(), out.row(y) + off, n, weights_.data(), R);
    }
  });
}

}  // namespace vl
