#include "Platform/ImageFilter/GaussianBlur.h"

#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>

#include "Platform/ImageFilter/ImageOperators.h"
#include "Platform/ImageFilter/ThreadPool.h"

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
// sums side by side): dst[g] from count + 2r pixels of src[g]; the last pass
// of a cascade keeps the sums non-negative (rounding may leave a slightly
// negative remainder where the input ends).
template <int G, bool NonNegative>
[[gnu::always_inline]] inline void boxPasses(const float* const* src, float* const* dst, int64_t count, int64_t r) {
  const int64_t w = 2 * r + 1;
  const float inv = 1.0f / float(w);
  auto put = [inv](float* d, F4 v) __attribute__((always_inline)) {
    v *= inv;
    if constexpr (NonNegative) v = v > 0 ? v : F4{};
    store4(d, v);
  };
  F4 s[G];
  for (int g = 0; g < G; ++g) {
    s[g] = F4{0, 0, 0, 0};
    for (int64_t i = 0; i < w; ++i) s[g] += load4(src[g] + i * 4);
    put(dst[g], s[g]);
  }
  for (int64_t i = 1; i < count; ++i) {
    for (int g = 0; g < G; ++g) {
      s[g] += load4(src[g] + (i + w - 1) * 4) - load4(src[g] + (i - 1) * 4);
      put(dst[g] + i * 4, s[g]);
    }
  }
}

VL_PIXEL_LOOPS void boxPasses4(const float* const* src, float* const* dst, int64_t count, int64_t r) {
  boxPasses<4, false>(src, dst, count, r);
}
VL_PIXEL_LOOPS void boxPasses1(const float* const* src, float* const* dst, int64_t count, int64_t r) {
  boxPasses<1, false>(src, dst, count, r);
}
VL_PIXEL_LOOPS void lastBoxPasses4(const float* const* src, float* const* dst, int64_t count, int64_t r) {
  boxPasses<4, true>(src, dst, count, r);
}
VL_PIXEL_LOOPS void lastBoxPasses1(const float* const* src, float* const* dst, int64_t count, int64_t r) {
  boxPasses<1, true>(src, dst, count, r);
}

// Rows made for the taps of the direct convolution, kept for as long as
// they are read: row z of the rows [first, end) lives in slot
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
VL_PIXEL_LOOPS void addScaledDifference(float* __restrict acc, const float* __restrict in, const float* __restrict out,
                                        float k, int64_t n) {
  eachVector(n, [&]<class V>(int64_t j, auto load, auto store) __attribute__((always_inline)) {
    store(acc + j, V(load(acc + j) + (load(in + j) - load(out + j)) * k));
  });
}

// The vertical box cascade over one chunk of columns, run down the rows
// without storing any: a node holds the running sum over its window of
// 2 r + 1 values of the level below, centred on its row. Stepping down one
// row adds the value entering below the window and drops the one leaving
// above it; for the upper levels each of these is a node of the level below,
// centred where it enters or leaves and stepped along. Seven sums of a row
// each: the last box (0), its entering and leaving nodes (1, 2) and theirs
// (3, 4 for node 1; 5, 6 for node 2), whose values are input rows.
struct VerticalCascade {
  static constexpr int kSums = 7;
  int64_t r0 = 0, r1 = 0, r2 = 0;
  float inv0 = 1, inv1 = 1;
  // sums[k]: n floats of node k.
  float* sums[kSums] = {};
  int64_t n = 0;

  // Steps from the row y to y - 1; input(z) answers the input row z (null:
  // transparent), valid until the next call.
  template <class Input>
  [[gnu::always_inline]] void stepDown(int64_t y, Input&& input) {
    // Each level uses the values below it before those step.
    addScaledDifference(sums[0], sums[1], sums[2], inv1, n);
    const int64_t b[2] = {y - 1 - r2, y + r2};  // centres of nodes 1 and 2
    for (int i = 0; i < 2; ++i) addScaledDifference(sums[1 + i], sums[3 + 2 * i], sums[4 + 2 * i], inv0, n);
    for (int i = 0; i < 2; ++i) {
      const int64_t a[2] = {b[i] - 1 - r1, b[i] + r1};  // centres of its two nodes
      for (int j = 0; j < 2; ++j) {
        float* acc = sums[3 + 2 * i + j];
        if (const float* in = input(a[j] - 1 - r0, 0)) {
          if (const float* out = input(a[j] + r0, 1))
            addDifference(acc, in, out, n);
          else
            addRow(acc, in, n);
        } else if (const float* out = input(a[j] + r0, 1)) {
          subtractRow(acc, out, n);
        }
      }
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

  BandTarget target;
  target.row = [&out](int64_t y) { return out.row(y); };
  // Rows written in place need no band buffer: the direct convolution then
  // makes every row in one pass.
  if (direct_) target.bandRows = D.height;
  renderBands({RowInput{&src, nullptr, S}}, D, info, target);
}

// The box cascade in bands of rows from the top: the vertical pass first,
// straight from the input rows (VerticalCascade, in chunks of 64 columns on
// the render threads), into a band of rows of the input's columns; then the
// horizontal pass of each row of the band into the target. Nothing but the
// band and the running sums (seven rows) is kept, and no input row is copied.
void GaussianBlurOperator::renderBands(const std::vector<RowInput>& inputs, const PixelRect& D,
                                       const RenderInfo& info, const BandTarget& target) const {
  if (D.isEmpty()) return;
  const RowInput& in = inputs[0];
  if (direct_) {
    renderDirectBands(in, D, info, target);
    return;
  }
  const PixelRect S = in.rect;
  const int64_t R = reach_;
  // The input rows and columns near D; the others are transparent.
  const int64_t ty0 = std::max(D.y - R, S.y), ty1 = std::min(D.maxY() + R, S.maxY());
  const int64_t cx0 = std::max(D.x - R, S.x), cx1 = std::min(D.maxX() + R, S.maxX());
  const int64_t columns = S.isEmpty() || ty1 <= ty0 ? 0 : std::max<int64_t>(0, cx1 - cx0);
  constexpr int64_t kChunk = 64;
  const size_t chunks = size_t((columns + kChunk - 1) / kChunk);
  const int64_t rowFloats = columns * 4;
  // The working rows come from the pixel buffers' pool: a render in bands
  // asks for the same sizes again and again, and fresh memory would be
  // faulted in by every render thread at once.
  PixelBuffer sumRows(PixelRect{0, 0, columns, VerticalCascade::kSums});
  float* const sums = sumRows.data();
  const int64_t bandRows = std::clamp<int64_t>(target.bandRows, 1, D.height);
  // Two bands take turns: one parallel loop runs the vertical pass of a band
  // beside the horizontal pass of the band before it.
  PixelBuffer bandRowsBuffer(PixelRect{0, 0, columns, 2 * bandRows}, PixelBuffer::kUninitialized);
  float* const bands = bandRowsBuffer.data();
  const float inv2 = 1.0f / float(2 * boxes_[2] + 1);
  // The sums start at zero at a row whose every window lies above the input.
  const int64_t yTop = D.maxY() - 1, yStart = std::max(yTop, ty1 + R + 2);
  const int64_t lx0 = D.x - R, lineLength = D.width + 2 * R;
  const int64_t bandCount = (D.height + bandRows - 1) / bandRows;
  auto topOf = [&](int64_t k) { return yTop - k * bandRows; };
  auto rowsOf = [&](int64_t k) { return std::min(bandRows, topOf(k) - D.y + 1); };
  auto bandOf = [&](int64_t k) { return bands + (k % 2) * bandRows * rowFloats; };
  // The vertical pass of band k over chunk c.
  auto vertical = [&](int64_t k, size_t c) {
    const int64_t top = topOf(k), rows = rowsOf(k);
    float* band = bandOf(k);
    const int64_t from = k == 0 ? yStart : top;  // the row the sums are at
    const int64_t x = cx0 + int64_t(c) * kChunk, n = std::min(kChunk, cx1 - x) * 4, off = (x - cx0) * 4;
    VerticalCascade v;
    v.r0 = boxes_[0], v.r1 = boxes_[1], v.r2 = boxes_[2];
    v.inv0 = 1.0f / float(2 * v.r0 + 1), v.inv1 = 1.0f / float(2 * v.r1 + 1);
    v.n = n;
    for (int j = 0; j < VerticalCascade::kSums; ++j) v.sums[j] = sums + j * rowFloats + off;
    thread_local std::vector<float> scratch;
    scratch.resize(size_t(2 * kChunk * 4));
    auto input = [&](int64_t z, int slot) -> const float* {
      return z < ty0 || z >= ty1 ? nullptr : in.row(z, x, n / 4, scratch.data() + slot * kChunk * 4);
    };
    int64_t y = from;
    for (; y > top; --y) v.stepDown(y, input);
    for (int64_t t = 0; t < rows; ++t, --y) {
      scaleRow(band + t * rowFloats + off, v.sums[0], inv2, n);
      if (y > D.y) v.stepDown(y, input);
    }
  };
  // The horizontal pass of rows [4 g, 4 g + 4) of band k, each band row placed
  // in a line of D's columns and the reach on each side, transparent beyond
  // the input.
  constexpr int G = 4;
  auto horizontal = [&](int64_t k, size_t group) {
    const int64_t top = topOf(k), rows = rowsOf(k);
    const float* band = bandOf(k);
    const int64_t t0 = int64_t(group) * G, count = std::min<int64_t>(G, rows - t0);
    const size_t lineFloats = size_t(lineLength) * 4, outFloats = size_t(D.width) * 4;
    thread_local std::vector<float> scratch;
    scratch.resize((lineFloats * 2 + (target.row ? 0 : outFloats)) * G);
    float* lines[G];
    float* a[G];
    float* dst[G];
    for (int g = 0; g < G; ++g) {
      lines[g] = scratch.data() + lineFloats * size_t(g);
      a[g] = scratch.data() + lineFloats * size_t(G + g);
      dst[g] = target.row ? nullptr : scratch.data() + lineFloats * 2 * G + outFloats * size_t(g);
    }
    for (int64_t g = 0; g < count; ++g) {
      float* line = lines[g];
      float* inside = line + (cx0 - lx0) * 4;
      std::fill(line, inside, 0.0f);
      const float* b = band + (t0 + g) * rowFloats;
      std::copy(b, b + rowFloats, inside);
      std::fill(inside + rowFloats, line + lineFloats, 0.0f);
      if (target.row) dst[g] = target.row(top - t0 - g);
    }
    auto passes = [&](float* const* l, float* const* m, float* const* d, bool four) {
      (four ? boxPasses4 : boxPasses1)(l, m, lineLength - 2 * boxes_[0], boxes_[0]);
      (four ? boxPasses4 : boxPasses1)(m, l, lineLength - 2 * (boxes_[0] + boxes_[1]), boxes_[1]);
      (four ? lastBoxPasses4 : lastBoxPasses1)(l, d, D.width, boxes_[2]);
    };
    if (count == G)
      passes(lines, a, dst, true);
    else
      for (int64_t g = 0; g < count; ++g) passes(lines + g, a + g, dst + g, false);
    if (target.rowMade)
      for (int64_t g = 0; g < count; ++g) target.rowMade(top - t0 - g, dst[g]);
  };
  // The tasks in order: the vertical pass of band k over each chunk, then the
  // horizontal pass of band k - 1 in groups of rows. Each waits only for what
  // it reads: a chunk for its own chunk of the band before and for the band
  // buffer it fills to be free again (band k - 2 handed on), a group for the
  // vertical pass of its band and for the band before it to be handed on. So
  // no thread waits at the end of a band for the slowest piece. Every wait is
  // for an earlier task, and tasks are taken in order, so the earliest
  // unfinished one always runs.
  auto groupsOf = [&](int64_t k) { return size_t((rowsOf(k) + G - 1) / G); };
  struct Task {
    bool across;
    int64_t band;
    size_t index;
  };
  std::vector<Task> tasks;
  for (int64_t k = 0; k <= bandCount; ++k) {
    if (k < bandCount)
      for (size_t c = 0; c < chunks; ++c) tasks.push_back({false, k, c});
    if (k > 0)
      for (size_t g = 0; g < groupsOf(k - 1); ++g) tasks.push_back({true, k - 1, g});
  }
  std::unique_ptr<std::atomic<int64_t>[]> chunkBands(new std::atomic<int64_t>[chunks]);
  for (size_t c = 0; c < chunks; ++c) chunkBands[c] = 0;
  std::unique_ptr<std::atomic<size_t>[]> downDone(new std::atomic<size_t>[size_t(bandCount)]);
  std::unique_ptr<std::atomic<size_t>[]> acrossDone(new std::atomic<size_t>[size_t(bandCount)]);
  std::unique_ptr<std::atomic<bool>[]> handed(new std::atomic<bool>[size_t(bandCount)]);
  for (int64_t k = 0; k < bandCount; ++k) downDone[k] = 0, acrossDone[k] = 0, handed[k] = false;
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr error;
  std::mutex errorLock;
  // Counts finished tasks (and a failure): a task whose inputs are not ready
  // spins briefly, then sleeps until another task finishes.
  std::atomic<uint32_t> progress{0};
  auto advance = [&] {
    progress.fetch_add(1);
    progress.notify_all();
  };
  auto waitFor = [&](auto&& ready) {
    for (int spins = 0; !ready() && !failed.load(); ++spins) {
      if (spins < 64) continue;
      const uint32_t seen = progress.load();
      if (ready() || failed.load()) break;
      progress.wait(seen);
    }
    return !failed.load();
  };
  auto work = [&](size_t) {
    for (size_t i; (i = next.fetch_add(1)) < tasks.size();) {
      const Task t = tasks[i];
      try {
        if (!t.across) {
          if (!waitFor([&] { return chunkBands[t.index].load() >= t.band && (t.band < 2 || handed[t.band - 2].load()); }))
            return;
          vertical(t.band, t.index);
          chunkBands[t.index].store(t.band + 1);
          downDone[t.band].fetch_add(1);
          advance();
        } else {
          if (!waitFor([&] { return downDone[t.band].load() == chunks && (t.band == 0 || handed[t.band - 1].load()); }))
            return;
          horizontal(t.band, t.index);
          if (acrossDone[t.band].fetch_add(1) + 1 == groupsOf(t.band)) {
            if (target.bandMade) target.bandMade(topOf(t.band) - rowsOf(t.band) + 1, topOf(t.band) + 1);
            handed[t.band].store(true);
          }
          advance();
        }
      } catch (...) {
        std::lock_guard<std::mutex> lock(errorLock);
        if (!error) error = std::current_exception();
        failed = true;
        advance();
        return;
      }
    }
  };
  const int threads = info.threadCount > 0 ? std::min(info.threadCount, ThreadPool::shared().concurrency())
                                           : ThreadPool::shared().concurrency();
  info.parallelFor(size_t(std::max(1, threads)), work);
  if (error) std::rethrow_exception(error);
}

// The direct convolution in blocks of columns, each streamed down the rows:
// an input row is filtered horizontally into the block's ring, which holds
// the 2R + 1 rows the vertical taps read, and each output row is made from
// the ring as soon as its last row is in. A block's ring stays in the core's
// cache and lasts from band to band; bands of rows are made from the top,
// all blocks of a band side by side on the render threads.
void GaussianBlurOperator::renderDirectBands(const RowInput& in, const PixelRect& D, const RenderInfo& info,
                                             const BandTarget& target) const {
  const PixelRect S = in.rect;
  const int64_t R = reach_;
  const int64_t ty0 = S.isEmpty() ? 0 : std::max(D.y - R, S.y), ty1 = S.isEmpty() ? 0 : std::min(D.maxY() + R, S.maxY());
  constexpr int64_t kBlock = 64;
  const size_t blocks = size_t((D.width + kBlock - 1) / kBlock);
  struct Block {
    RowRing ring;
    int64_t made = 0;  // the next input row to filter into the ring (going down)
  };
  std::vector<Block> state(blocks);
  const int64_t bandRows = std::clamp<int64_t>(target.bandRows, 1, D.height);
  const int64_t rowFloats = D.width * 4;
  PixelBuffer bandBuffer(target.row ? PixelRect{} : PixelRect{0, 0, D.width, bandRows}, PixelBuffer::kUninitialized);
  float* const band = bandBuffer.data();
  const int64_t yTop = D.maxY() - 1;
  for (int64_t top = yTop; top >= D.y; top -= bandRows) {
    const int64_t rows = std::min(bandRows, top - D.y + 1);
    info.parallelFor(blocks, [&](size_t b) {
      const int64_t x0 = D.x + int64_t(b) * kBlock, n = std::min(kBlock, D.maxX() - x0) * 4, off = (x0 - D.x) * 4;
      // The input columns the block's taps read, and those the input has.
      const int64_t lx0 = x0 - R, lx1 = x0 + n / 4 + R;
      const int64_t cx0 = std::max(lx0, S.x), cx1 = std::min(lx1, S.maxX());
      const bool inside = in.buffer && cx0 == lx0 && cx1 == lx1;
      thread_local std::vector<float> zeros, line;
      thread_local std::vector<const float*> taps;
      if (zeros.size() < size_t(n)) zeros.assign(size_t(n), 0.0f);
      line.resize(size_t(lx1 - lx0) * 4);
      taps.resize(size_t(2 * R + 1));
      Block& block = state[b];
      if (top == yTop) {
        block.ring.reset(n, ty0, ty1, 2 * R + 1);
        block.made = ty1 - 1;
      }
      for (int64_t t = 0; t < rows; ++t) {
        const int64_t y = top - t;
        for (const int64_t last = std::max(y - R, ty0); block.made >= last; --block.made) {
          const float* l;
          if (inside) {
            l = in.buffer->row(block.made) + (lx0 - S.x) * 4;
          } else if (!in.buffer) {
            l = in.row(block.made, lx0, lx1 - lx0, line.data());
          } else {
            std::fill(line.begin(), line.end(), 0.0f);
            if (cx1 > cx0) {
              const float* s = in.buffer->row(block.made);
              std::copy(s + (cx0 - S.x) * 4, s + (cx1 - S.x) * 4, line.data() + (cx0 - lx0) * 4);
            }
            l = line.data();
          }
          convolveLine(l, block.ring.slot(block.made), n, weights_.data(), R);
        }
        for (int64_t k = 0; k <= 2 * R; ++k) {
          const float* row = block.ring.row(y - R + k);
          taps[size_t(k)] = row ? row : zeros.data();
        }
        float* dst = target.row ? target.row(y) + off : band + t * rowFloats + off;
        convolveRows(taps.data(), dst, n, weights_.data(), R);
      }
    });
    if (target.rowMade)
      info.parallelFor(size_t(rows), [&](size_t t) {
        const int64_t y = top - int64_t(t);
        target.rowMade(y, target.row ? target.row(y) : band + int64_t(t) * rowFloats);
      });
    if (target.bandMade) target.bandMade(top - rows + 1, top + 1);
  }
}

}  // namespace vl
