/*
 * Resamples an image with weights computed once per output column and once per output row, instead
 * of once per pixel. render first filters the source rows sideways into a temporary buffer, then
 * sums that buffer's rows into the output, so the first pass has to be complete before the second
 * starts. regionOfInterest asks for a source margin wide enough for the same filter.
 */
#include "Platform/ImageFilter/LanczosScale.h"

#include <cmath>

namespace vl {

namespace {

constexpr double kLobes = 3.0;

// Near zero the quotient would become 0/0, so its limit, 1, is returned.
double lanczos(double t) {
  t = std::fabs(t);
  if (t < 1e-9) return 1.0;
  if (t >= kLobes) return 0.0;
  const double p = M_PI * t;
  return kLobes * std::sin(p) * std::sin(p / kLobes) / (p * p);
}

// Taps of one output position: source pixels first..first + weights.size() - 1.
struct Taps {
  int64_t first = 0;
  std::vector<float> weights;
};

// The taps of output pixels [d0, d0 + n) for scale s along one axis.
std::vector<Taps> tapsFor(int64_t d0, int64_t n, double s) {
  // Shrinking stretches the kernel over more source pixels: s = 0.5 gives widen 2 and support 6.
  // Enlarging keeps it at 1.
  const double widen = std::max(1.0, 1.0 / s);
  const double support = kLobes * widen;
  std::vector<Taps> out(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    // With s = 0.5, output pixel 0 has u = 1 and taps -5 to 7, the last weighing 0.
    const double u = (double(d0 + i) + 0.5) / s;  // source position of the output pixel's centre
    int64_t a = int64_t(std::floor(u - support)), b = int64_t(std::ceil(u + support));
    Taps& t = out[size_t(i)];
    t.first = a;
    double sum = 0;
    for (int64_t k = a; k <= b; ++k) {
      double w = lanczos((double(k) + 0.5 - u) / widen);
      t.weights.push_back(float(w));
      sum += w;
    }
    // Dividing by the sum keeps flat areas at their value despite the sampled kernel.
    if (sum != 0)
      for (float& w : t.weights) w = float(w / sum);
  }
  return out;
}

int64_t reach(double s) { return int64_t(std::ceil(kLobes * std::max(1.0, 1.0 / s))) + 2; }

}  // namespace

LanczosScaleOperator::LanczosScaleOperator(double scaleX, double scaleY) : sx_(scaleX), sy_(scaleY) {}

Rect LanczosScaleOperator::outputExtent(const std::vector<Rect>& in) const {
  // An infinite extent is passed through, as scaling its huge size could overflow.
  if (in[0].isEmpty() || isInfiniteRect(in[0])) return in[0];
  return Rect(in[0].minX() * sx_, in[0].minY() * sy_, in[0].width() * sx_, in[0].height() * sy_);
}

PixelRect LanczosScaleOperator::regionOfInterest(size_t, const PixelRect& d) const {
  Rect src(double(d.x) / sx_, double(d.y) / sy_, double(d.width) / sx_, double(d.height) / sy_);
  return PixelRect::covering(src).grownBy(reach(sx_), reach(sy_));
}

void LanczosScaleOperator::render(const std::vector<const PixelBuffer*>& inputs, PixelBuffer& out,
                                  const RenderInfo& info) const {
  const PixelBuffer& src = *inputs[0];
  if (src.isEmpty()) return;
  const PixelRect D = out.rect(), S = src.rect();
  const std::vector<Taps> hx = tapsFor(D.x, D.width, sx_);
  const std::vector<Taps> vy = tapsFor(D.y, D.height, sy_);
  // Horizontal pass over every source row, to D's columns.
  PixelBuffer temp(PixelRect{D.x, S.y, D.width, S.height});
  info.parallelRows(temp.rect(), [&](int64_t y0, int64_t y1) {
    for (int64_t y = y0; y < y1; ++y) {
      float* d = temp.row(y);
      for (int64_t i = 0; i < D.width; ++i) {
        const Taps& t = hx[size_t(i)];
        float acc[4] = {0, 0, 0, 0};
        for (size_t k = 0; k < t.weights.size(); ++k) {
          Pixel p = src.pixel(t.first + int64_t(k), y);
          const float w = t.weights[k];
          acc[0] += w * p.r, acc[1] += w * p.g, acc[2] += w * p.b, acc[3] += w * p.a;
        }
        std::copy(acc, acc + 4, d + i * 4);
      }
    }
  });
  // Vertical pass into out; the negative lobes can overshoot, so clamp.
  info.parallelRows(D, [&](int64_t y0, int64_t y1) {
    for (int64_t y = y0; y < y1; ++y) {
      const Taps& t = vy[size_t(y - D.y)];
      float* d = out.row(y);
      for (size_t k = 0; k < t.weights.size(); ++k) {
        const int64_t sy = t.first + int64_t(k);
        // Rows outside the source add nothing and the other weights aren't rescaled, so edges fade
        // towards transparent.
        if (sy < S.y || sy >= S.maxY()) continue;
        const float w = t.weights[k];
        const float* r = temp.row(sy);
        // This adds to what the row already holds, so out has to arrive zeroed.
        for (int64_t j = 0; j < D.width * 4; ++j) d[j] += w * r[j];
      }
      for (int64_t i = 0; i < D.width; ++i) {
        float* p = d + i * 4;
        // Alpha goes first because it is the upper bound for the premultiplied colours.
        p[3] = std::clamp(p[3], 0.0f, 1.0f);
        for (int c = 0; c < 3; ++c) p[c] = std::clamp(p[c], 0.0f, p[3]);
      }
    }
  });
}

}  // namespace vl
