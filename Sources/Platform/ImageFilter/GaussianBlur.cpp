#include "Platform/ImageFilter/GaussianBlur.h"

#include <cmath>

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

// One box pass over count pixels of dst from count + 2r pixels of src.
inline void boxPass(const float* src, float* dst, int64_t count, int r) {
  const int64_t w = 2 * int64_t(r) + 1;
  const float inv = 1.0f / float(w);
  float s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  for (int64_t i = 0; i < w; ++i) s0 += src[i * 4], s1 += src[i * 4 + 1], s2 += src[i * 4 + 2], s3 += src[i * 4 + 3];
  dst[0] = s0 * inv, dst[1] = s1 * inv, dst[2] = s2 * inv, dst[3] = s3 * inv;
  for (int64_t i = 1; i < count; ++i) {
    const float* in = src + (i + w - 1) * 4;
    const float* outgoing = src + (i - 1) * 4;
    s0 += in[0] - outgoing[0], s1 += in[1] - outgoing[1], s2 += in[2] - outgoing[2], s3 += in[3] - outgoing[3];
    float* d = dst + i * 4;
    d[0] = s0 * inv, d[1] = s1 * inv, d[2] = s2 * inv, d[3] = s3 * inv;
  }
}

// dst[j] = sum over k of w[k] * src[j + k * step], for j < n, with symmetric
// weights (w[k] == w[2r - k]); worked in chunks that stay in the first-level cache.
inline void convolveLine(const float* src, float* dst, int64_t n, int64_t step, const float* w, int64_t r) {
  constexpr int64_t kChunk = 1024;
  for (int64_t c0 = 0; c0 < n; c0 += kChunk) {
    const int64_t c1 = std::min(n, c0 + kChunk);
    const float wc = w[r];
    const float* mid = src + r * step;
    for (int64_t j = c0; j < c1; ++j) dst[j] = wc * mid[j];
    for (int64_t k = 0; k < r; ++k) {
      const float wk = w[k];
      const float* lo = src + k * step;
      const float* hi = src + (2 * r - k) * step;
      for (int64_t j = c0; j < c1; ++j) dst[j] += wk * (lo[j] + hi[j]);
    }
  }
}

// The same down a column of rows: dst[j] = sum over k of w[k] * rows[k][j].
inline void convolveRows(const float* const* rows, float* dst, int64_t n, const float* w, int64_t r) {
  constexpr int64_t kChunk = 1024;
  for (int64_t c0 = 0; c0 < n; c0 += kChunk) {
    const int64_t c1 = std::min(n, c0 + kChunk);
    const float wc = w[r];
    const float* mid = rows[r];
    for (int64_t j = c0; j < c1; ++j) dst[j] = wc * mid[j];
    for (int64_t k = 0; k < r; ++k) {
      const float wk = w[k];
      const float* lo = rows[k];
      const float* hi = rows[2 * r - k];
      for (int64_t j = c0; j < c1; ++j) dst[j] += wk * (lo[j] + hi[j]);
    }
  }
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
  if (src.isEmpty() || D.isEmpty()) return;
  const PixelRect S = src.rect();

  // Horizontal pass: every input row near D, filtered to D's columns.
  const int64_t ty0 = std::max(D.y - R, S.y), ty1 = std::min(D.maxY() + R, S.maxY());
  if (ty1 <= ty0) return;
  PixelBuffer temp(PixelRect{D.x, ty0, D.width, ty1 - ty0});
  const int64_t lineLength = D.width + 2 * R;
  info.parallelRows(temp.rect(), [&](int64_t ya, int64_t yb) {
    // Scratch lines are kept per thread across calls.
    thread_local std::vector<float> line, a, b;
    line.resize(size_t(lineLength) * 4), a.resize(size_t(lineLength) * 4), b.resize(size_t(lineLength) * 4);
    const int64_t lx0 = D.x - R;  // working-space column of line[0]
    const int64_t cx0 = std::max(lx0, S.x), cx1 = std::min(lx0 + lineLength, S.maxX());
    for (int64_t y = ya; y < yb; ++y) {
      std::fill(line.begin(), line.end(), 0.0f);
      if (cx1 > cx0) {
        const float* s = src.row(y) + (cx0 - S.x) * 4;
        std::copy(s, s + (cx1 - cx0) * 4, line.data() + (cx0 - lx0) * 4);
      }
      float* dst = temp.row(y);
      if (direct_) {
        convolveLine(line.data(), dst, D.width * 4, 4, weights_.data(), R);
      } else {
        int64_t len = lineLength;
        boxPass(line.data(), a.data(), len - 2 * boxes_[0], boxes_[0]);
        len -= 2 * boxes_[0];
        boxPass(a.data(), b.data(), len - 2 * boxes_[1], boxes_[1]);
        len -= 2 * boxes_[1];
        boxPass(b.data(), dst, len - 2 * boxes_[2], boxes_[2]);
      }
    }
  });

  // Vertical pass from temp into out.
  auto tempRow = [&](int64_t y) -> const float* {
    return (y >= ty0 && y < ty1) ? temp.row(y) : nullptr;
  };
  if (direct_) {
    // Down strips of columns, so that the rows a tap reads stay in the cache.
    constexpr int64_t kDirectStrip = 64;
    const size_t strips = size_t((D.width + kDirectStrip - 1) / kDirectStrip);
    info.parallelFor(strips, [&](size_t s) {
      const int64_t x0 = D.x + int64_t(s) * kDirectStrip;
      const int64_t n = std::min(kDirectStrip, D.maxX() - x0) * 4;
      const int64_t off = (x0 - D.x) * 4;
      thread_local std::vector<float> zeros;
      if (zeros.size() < size_t(n)) zeros.assign(size_t(n), 0.0f);
      thread_local std::vector<const float*> rows;
      rows.resize(size_t(2 * R + 1));
      for (int64_t y = D.y; y < D.maxY(); ++y) {
        // Rows outside temp are transparent.
        for (int64_t k = 0; k <= 2 * R; ++k) {
          const float* t = tempRow(y - R + k);
          rows[size_t(k)] = t ? t + off : zeros.data();
        }
        convolveRows(rows.data(), out.row(y) + off, n, weights_.data(), R);
      }
    });
    return;
  }
  // Box cascade down columns, one strip of columns per task. Each pass keeps
  // only the rows that can be non-zero: the input rows grown by the radii so far.
  const int64_t r0 = boxes_[0], r1 = boxes_[1], r2 = boxes_[2];
  const int64_t a0 = std::max(D.y - r2 - r1, ty0 - r0), a1 = std::min(D.maxY() + r2 + r1, ty1 + r0);
  const int64_t b0 = std::max(D.y - r2, a0 - r1), b1 = std::min(D.maxY() + r2, a1 + r1);
  if (a1 <= a0 || b1 <= b0) return;
  constexpr int64_t kStrip = 32;
  const size_t strips = size_t((D.width + kStrip - 1) / kStrip);
  info.parallelFor(strips, [&](size_t s) {
    const int64_t x0 = D.x + int64_t(s) * kStrip;
    const int64_t sw = std::min(kStrip, D.maxX() - x0);
    const int64_t stride = sw * 4;
    thread_local std::vector<float> u1, u2, acc;
    u1.resize(size_t((a1 - a0) * stride));
    u2.resize(size_t((b1 - b0) * stride));
    acc.resize(size_t(stride));
    // One vertical box pass over absolute rows [o0, o1); rowAt answers null for zero rows.
    auto pass = [&](auto&& rowAt, int64_t o0, int64_t o1, int64_t r, auto&& store) {
      const float inv = 1.0f / float(2 * r + 1);
      std::fill(acc.begin(), acc.end(), 0.0f);
      for (int64_t y = o0 - r; y <= o0 + r; ++y) {
        if (const float* p = rowAt(y)) {
          for (int64_t j = 0; j < stride; ++j) acc[size_t(j)] += p[j];
        }
      }
      store(o0, acc.data(), inv);
      for (int64_t y = o0 + 1; y < o1; ++y) {
        if (const float* in = rowAt(y + r)) for (int64_t j = 0; j < stride; ++j) acc[size_t(j)] += in[j];
        if (const float* old = rowAt(y - 1 - r)) for (int64_t j = 0; j < stride; ++j) acc[size_t(j)] -= old[j];
        store(y, acc.data(), inv);
      }
    };
    auto rowsOf = [stride](std::vector<float>& u, int64_t first, int64_t end) {
      return [&u, stride, first, end](int64_t y) -> const float* {
        return (y >= first && y < end) ? u.data() + (y - first) * stride : nullptr;
      };
    };
    auto storeInto = [stride](std::vector<float>& u, int64_t first) {
      return [&u, stride, first](int64_t y, const float* a, float inv) {
        float* d = u.data() + (y - first) * stride;
        for (int64_t j = 0; j < stride; ++j) d[j] = a[j] * inv;
      };
    };
    pass([&](int64_t y) -> const float* {
           const float* t = tempRow(y);
           return t ? t + (x0 - D.x) * 4 : nullptr;
         },
         a0, a1, r0, storeInto(u1, a0));
    pass(rowsOf(u1, a0, a1), b0, b1, r1, storeInto(u2, b0));
    pass(rowsOf(u2, b0, b1), D.y, D.maxY(), r2, [&](int64_t y, const float* a, float inv) {
      float* d = out.row(y) + (x0 - D.x) * 4;
      for (int64_t j = 0; j < stride; ++j) d[j] = std::max(0.0f, a[j] * inv);
    });
    // Very tall strips do not keep their scratch memory.
    if (u1.capacity() > (size_t(4) << 20)) std::vector<float>().swap(u1), std::vector<float>().swap(u2);
  });
}

}  // namespace vl
