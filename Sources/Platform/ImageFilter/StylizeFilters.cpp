// Blend with mask, height field from mask and shaded material.
#include <cmath>
#include <limits>

#include "Platform/ImageFilter/BuiltinFilters.h"
#include "Platform/ImageFilter/ImageOperators.h"

namespace vl::builtin {

namespace {

using detail::forEachPixel;

// Foreground where the mask is white, background where it is black.
class BlendWithMaskOperator final : public ImageOperator {
 public:
  const char* name() const override { return "blendWithMask"; }
  bool writesEveryPixel() const override { return true; }
  // Only foreground and background set the extent; the mask, in[2], never enlarges it.
  Rect outputExtent(const std::vector<Rect>& in) const override { return unionExtents(in[0], in[1]); }
  void render(const std::vector<const PixelBuffer*>& in, PixelBuffer& out, const RenderInfo& info) const override {
    forEachPixel<3>(in, out, info, [](const Pixel* p, Point) {
      float m = std::clamp(luminance(p[2]), 0.0f, 1.0f);
      const Pixel& f = p[0];
      const Pixel& b = p[1];
      // A linear mix of premultiplied components, alpha included, so no division by alpha is
      // needed: with m = 0.25, background 0.8 and foreground 0.4 give 0.8 - 0.4 * 0.25 = 0.7.
      return Pixel{b.r + (f.r - b.r) * m, b.g + (f.g - b.g) * m, b.b + (f.b - b.b) * m, b.a + (f.a - b.a) * m};
    });
  }
};

// Squared distance transform of one line (Felzenszwalb and Huttenlocher).
void distanceTransform1D(const float* f, float* d, int n, std::vector<int>& v, std::vector<float>& z) {
  const float inf = std::numeric_limits<float>::infinity();
  v.resize(size_t(n));
  // One more than n, because z[k + 1] is written as the closing bound even when all n points stay
  // in the envelope.
  z.resize(size_t(n) + 1);
  // Builds the lower envelope of the parabolas (x - p)^2 + f[p]. v[0..k] holds their positions
  // from left to right, and parabola k is the lowest between z[k] and z[k + 1].
  int k = -1;
  for (int q = 0; q < n; ++q) {
    if (f[q] == inf) continue;  // only finite points carry parabolas
    if (k < 0) {
      k = 0, v[0] = q, z[0] = -inf, z[1] = inf;
      continue;
    }
    // The x at which the parabolas of p and q cross; q is the lower one to its right. For f = 0 at
    // both 0 and 4 this is 16 / 8 = 2. A crossing at or before the start of the last parabola's
    // stretch means that parabola is nowhere lowest, so it is dropped and the cut is taken again
    // with the one before it.
    auto cut = [&](int p) { return ((f[q] + float(q) * q) - (f[p] + float(p) * p)) / (2.0f * float(q - p)); };
    float s = cut(v[size_t(k)]);
    while (s <= z[size_t(k)]) s = cut(v[size_t(--k)]);  // z[0] is -inf, so k stays >= 0
    ++k;
    v[size_t(k)] = q, z[size_t(k)] = s, z[size_t(k) + 1] = inf;
  }
  // A line without a finite point has no envelope to read; it stays infinite, and the next pass
  // skips those points.
  if (k < 0) {
    for (int q = 0; q < n; ++q) d[q] = inf;
    return;
  }
  // Reads the envelope from left to right; k only moves forward, so the whole transform takes
  // linear time. The final bound of +inf stops the search. Zeros at 0 and 4 with infinity between
  // them give 0, 1, 4, 1, 0.
  k = 0;
  for (int q = 0; q < n; ++q) {
    while (z[size_t(k) + 1] < float(q)) ++k;
    int p = v[size_t(k)];
    d[q] = float(q - p) * float(q - p) + f[p];
  }
}

// Height 0 at the mask's edge rising along a quarter circle to 1 at the
// radius inside it; opaque grey over the mask's extent.
class HeightFieldOperator final : public ImageOperator {
 public:
  // The lower limit keeps the division by radius_ finite: at radius 0 each pixel inside the mask
  // gets height 1, a hard step.
  explicit HeightFieldOperator(double radius) : radius_(std::max(radius, 1e-3)), reach_(int64_t(std::ceil(radius_)) + 1) {}
  const char* name() const override { return "heightField"; }
  Rect outputExtent(const std::vector<Rect>& in) const override { return in[0]; }
  // A pixel outside the mask but beyond this margin is farther away than the radius, where the
  // height is already 1, so missing it changes nothing.
  PixelRect regionOfInterest(size_t, const PixelRect& d) const override { return d.grownBy(reach_, reach_); }
  bool isExpensive() const override { return true; }
  void render(const std::vector<const PixelBuffer*>& in, PixelBuffer& out, const RenderInfo& info) const override {
    const PixelBuffer& src = *in[0];
    // Work over the output grown by the reach; everything outside the input's pixels is outside the mask.
    const PixelRect W = out.rect().grownBy(reach_, reach_);
    const int w = int(W.width), h = int(W.height);
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> g(static_cast<size_t>(w) * size_t(h));
    // First of two passes: each row gets the squared distance to the nearest outside pixel in that
    // row. The column pass adds the vertical part, which makes the result the exact
    // two-dimensional distance. It reads g across all rows, so every row must be written before it
    // starts.
    info.parallelFor(size_t(h), [&](size_t j) {
      std::vector<float> f(static_cast<size_t>(w));
      std::vector<int> v;
      std::vector<float> z;
      for (int i = 0; i < w; ++i) {
        Pixel p = src.pixel(W.x + i, W.y + int64_t(j));
        // Outside pixels are the sources at distance 0; inside ones are infinite, to be filled in
        // by the transform.
        f[size_t(i)] = luminance(p) > 0.5f ? inf : 0.0f;
      }
      distanceTransform1D(f.data(), g.data() + j * size_t(w), w, v, z);
    });
    const PixelRect D = out.rect();
    info.parallelFor(size_t(D.width), [&](size_t c) {
      // D starts reach_ pixels inside W, so output column c lies at a shifted column of g. Each
      // task writes only its own output column.
      const int col = int(D.x - W.x) + int(c);
      std::vector<float> f(static_cast<size_t>(h)), d(static_cast<size_t>(h));
      std::vector<int> v;
      std::vector<float> z;
      for (int j = 0; j < h; ++j) f[size_t(j)] = g[size_t(j) * size_t(w) + size_t(col)];
      distanceTransform1D(f.data(), d.data(), h, v, z);
      for (int64_t y = D.y; y < D.maxY(); ++y) {
        // Distances run between pixel centres, while the edge lies half a pixel from the outside
        // centre. An inside pixel next to the edge has d = 1, so dist = 0.5; at radius 10, t =
        // 0.05 and the height is sqrt(1 - 0.9025), about 0.31. An infinite d clamps to t = 1.
        float dist = std::sqrt(d[size_t(y - W.y)]) - 0.5f;
        float t = std::clamp(float(dist / radius_), 0.0f, 1.0f);
        float hgt = std::sqrt(std::max(0.0f, 1 - (1 - t) * (1 - t)));
        if (dist <= 0) hgt = 0;
        out.setPixel(D.x + int64_t(c), y, Pixel{hgt, hgt, hgt, 1});
      }
    });
  }

 private:
  // Declared before reach_, which the constructor computes from it.
  double radius_;
  int64_t reach_;
};

// Each pixel takes the colour of the shading image (a lit ball) where the
// ball's surface faces the same way as the height field there.
class ShadedMaterialOperator final : public ImageOperator {
 public:
  ShadedMaterialOperator(double scale, const Rect& ball) : scale_(scale), ball_(ball) {}
  const char* name() const override { return "shadedMaterial"; }
  bool writesEveryPixel() const override { return true; }
  Rect outputExtent(const std::vector<Rect>& in) const override { return in[0]; }
  PixelRect regionOfInterest(size_t i, const PixelRect& d) const override {
    // The slope reads one neighbour on each side. The ball is needed whole whatever the output
    // region, since a normal can point to any part of it.
    return i == 0 ? d.grownBy(1, 1) : PixelRect::covering(ball_);
  }
  void render(const std::vector<const PixelBuffer*>& in, PixelBuffer& out, const RenderInfo& info) const override {
    const PixelBuffer& hf = *in[0];
    const PixelBuffer& ball = *in[1];
    const double cx = ball_.midX(), cy = ball_.midY(), r = std::min(ball_.width(), ball_.height()) / 2;
    const Rect e = outExtent_(hf);
    // No inputs are handed to the loop, because the body reads neighbours of the field and
    // scattered points of the ball itself.
    forEachPixel<0>({}, out, info, [&](const Pixel*, Point p) {
      auto height = [&](double x, double y) {
        // Clamped to the field's own pixels at its border.
        x = std::clamp(x, e.minX() + 0.5, e.maxX() - 0.5);
        y = std::clamp(y, e.minY() + 0.5, e.maxY() - 0.5);
        return double(luminance(hf.nearest(x, y)));
      };
      // Central differences: heights 0.2 and 0.4 on either side with scale 10 give dx = 1.
      double dx = (height(p.x + 1, p.y) - height(p.x - 1, p.y)) * 0.5 * scale_;
      double dy = (height(p.x, p.y + 1) - height(p.x, p.y - 1)) * 0.5 * scale_;
      double len = std::sqrt(dx * dx + dy * dy + 1);
      // The x and y parts of the unit normal (-dx, -dy, 1) / len. A flat spot samples the ball's
      // centre; dx = 1 alone gives nx = -0.71, a point left of it. The factor 0.999 keeps steep
      // slopes just inside the rim.
      double nx = -dx / len, ny = -dy / len;
      Pixel s = ball.sample(cx + nx * r * 0.999, cy + ny * r * 0.999);
      float a = hf.nearest(p.x, p.y).a;
      // All four components are scaled, as the sample is premultiplied.
      return Pixel{s.r * a, s.g * a, s.b * a, s.a * a};
    });
  }

 private:
  static Rect outExtent_(const PixelBuffer& b) { return b.rect().rect(); }
  double scale_;
  Rect ball_;
};

}  // namespace

void registerStylizeFilters() {
  using namespace FilterCategory;
  add("CIBlendWithMask", "Blend With Mask", {kCompositeOperation, kStillImage, kVideo},
      {image(), image("inputBackgroundImage"), image("inputMaskImage")}, [](const Filter& f) -> FilterImagePtr {
        // The operator has no state, so one instance serves every image; the other two filters
        // carry parameters and make one per call.
        static const auto op = std::make_shared<BlendWithMaskOperator>();
        auto in = f.imageInput();
        if (!in) return nullptr;
        return FilterImage::imageWithOperator(op, {in, f.imageInput("inputBackgroundImage"),
                                                   f.imageInput("inputMaskImage")});
      });

  add("CIHeightFieldFromMask", "Height Field From Mask", {kStylize, kStillImage, kVideo},
      {image(), scalar("inputRadius", 10, 0.0, Value(), 0.0, 300.0, 0.0, "CIAttributeTypeDistance")},
      [](const Filter& f) -> FilterImagePtr {
        auto in = f.imageInput();
        if (!in) return nullptr;
        if (in->isInfinite()) return FilterImage::imageWithColor(0, 0, 0, 1);
        // The cap bounds the margin around each rendered region to 4097 pixels a side.
        double r = std::clamp(f.numberInput("inputRadius", 10), 0.0, 4096.0);
        return FilterImage::imageWithOperator(std::make_shared<HeightFieldOperator>(r), {in});
      });

  add("CIShadedMaterial", "Shaded Material", {kStylize, kStillImage, kVideo},
      {image(), image("inputShadingImage"),
       scalar("inputScale", 10, 0.0, Value(), 0.0, 200.0, 0.0, "CIAttributeTypeDistance")},
      [](const Filter& f) -> FilterImagePtr {
        auto in = f.imageInput();
        auto shading = f.imageInput("inputShadingImage");
        // The ball's centre and radius come from the shading extent, so it must be finite.
        if (!in || !shading || shading->isInfinite()) return in ? FilterImage::emptyImage() : nullptr;
        return FilterImage::imageWithOperator(
            std::make_shared<ShadedMaterialOperator>(f.numberInput("inputScale", 10), shading->extent()),
            {in, shading});
      });
}

}  // namespace vl::builtin
