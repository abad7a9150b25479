#include "Filters/VLShadingFilter.h"

#include <algorithm>
#include <cmath>

#include "Filters/VLFilterKernels.h"

namespace {

using vl::Pixel;
using vl::Point;
using vl::Rect;

// A normal n (unit, nz >= 0) is kept in a pixel as
//   (nx / 2 + 1/2, ny / 2 + 1/2, nz, a)
// with a the height field's alpha, so the blur can average it component-wise.
Pixel encodeNormal(double nx, double ny, double nz, float a) {
  return Pixel{float(nx * 0.5 + 0.5), float(ny * 0.5 + 0.5), float(nz), a};
}

// Position clamped to the centres of the extent's border pixels.
Point clampToExtent(Point p, const Rect& e) {
  return Point{std::clamp(p.x, e.minX() + 0.5, std::max(e.minX() + 0.5, e.maxX() - 0.5)),
               std::clamp(p.y, e.minY() + 0.5, std::max(e.minY() + 0.5, e.maxY() - 0.5))};
}

float height(const Pixel& p) {
  if (p.a <= 0) return 0;
  return std::clamp((p.r + p.g + p.b) / (3 * p.a), 0.0f, 1.0f);
}

// Normals: central differences of the height h over the 1-pixel neighbourhood,
// reads clamped to the field's extent E:
//   gx = (h(x+1, y) - h(x-1, y)) / 2 * scale,  gy = (h(x, y+1) - h(x, y-1)) / 2 * scale
//   n = normalize(-gx, -gy, 1)
vl::FilterImagePtr normals(const vl::FilterImagePtr& field, double scale, const Rect& e) {
  auto f = [scale, e](const vl::KernelSamplers& s, Point p) {
    auto h = [&](double dx, double dy) { return double(height(s.pixel(0, clampToExtent({p.x + dx, p.y + dy}, e)))); };
    const double gx = (h(1, 0) - h(-1, 0)) * 0.5 * scale, gy = (h(0, 1) - h(0, -1)) * 0.5 * scale;
    const double len = std::sqrt(gx * gx + gy * gy + 1);
    return encodeNormal(-gx / len, -gy / len, 1 / len, s.pixel(0, p).a);
  };
  return vl::FilterImage::imageWithKernel(f, {field}, e, [](size_t i, const Rect& d) {
    return VLShadingFilter::regionOfInset1(i, d, Rect());
  });
}

// Blur: the binomial weights (1 4 6 4 1) / 16 along x and y over the 2-pixel
// neighbourhood (25 taps), reads clamped to E.
vl::FilterImagePtr blur(const vl::FilterImagePtr& in, const Rect& e) {
  auto f = [e](const vl::KernelSamplers& s, Point p) {
    static constexpr float w[5] = {1, 4, 6, 4, 1};
    Pixel sum{};
    for (int j = -2; j <= 2; ++j)
      for (int i = -2; i <= 2; ++i) {
        const Pixel q = s.pixel(0, clampToExtent({p.x + i, p.y + j}, e));
        const float k = w[i + 2] * w[j + 2] / 256.0f;
        sum.r += q.r * k, sum.g += q.g * k, sum.b += q.b * k, sum.a += q.a * k;
      }
    return sum;
  };
  return vl::FilterImage::imageWithKernel(f, {in}, e, [](size_t i, const Rect& d) {
    return VLShadingFilter::regionOfInset2(i, d, Rect());
  });
}

// Shader: the decoded normal n (renormalized after the blur) is turned by the
// angle and looked up on the ball, taken as the view of a sphere, whose
// surface at (x, y) faces (x, y) / radius from its centre:
//   (nx', ny') = rotate((nx, ny), angle) / |n|
//   out = ball(centre + (nx', ny') * 0.999 * width / 2) * a
// with a the field's alpha; outside the ball's extent the sample is transparent.
vl::FilterImagePtr shade(const vl::FilterImagePtr& normalsImage, const vl::FilterImagePtr& ball, double angle,
                         float width, const Rect& e, const Rect& ballRect) {
  const double c = std::cos(angle), sn = std::sin(angle);
  const double cx = ballRect.midX(), cy = ballRect.midY(), radius = double(width) / 2 * 0.999;
  auto f = [c, sn, cx, cy, radius](const vl::KernelSamplers& s, Point p) {
    const Pixel q = s.pixel(0, p);
    if (q.a <= 0) return Pixel{};
    double nx = q.r * 2.0 - 1, ny = q.g * 2.0 - 1;
    const double nz = q.b;
    const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (len > 1e-9) nx /= len, ny /= len;
    const double rx = nx * c - ny * sn, ry = nx * sn + ny * c;
    const Pixel b = s.count() > 1 ? s.sample(1, {cx + rx * radius, cy + ry * radius}) : Pixel{};
    const float a = std::clamp(q.a, 0.0f, 1.0f);
    return Pixel{b.r * a, b.g * a, b.b * a, b.a * a};
  };
  return vl::FilterImage::imageWithKernel(f, {normalsImage, ball}, e, [ballRect](size_t i, const Rect& d) {
    return VLShadingFilter::regionOfShader(i, d, ballRect);
  });
}

}  // namespace

VL_DEFINE_OBJECT(VLShadingFilter, vl::Filter)

void VLShadingFilter::registerProperties(vl::ClassInfo&) {}

void VLShadingFilter::initialize() {
  static std::once_flag once;
  std::call_once(once, [] {
    using namespace VLFilterKernels;
    using namespace vl::FilterCategory;
    registerFilterClass("VLShadingFilter", "VLShadingFilter", {kCompositeOperation},
                        {scalarAttribute("inputScale", 5.0, 0.0, 100.0)},
                        [] { return std::make_shared<VLShadingFilter>(); });
  });
}

VLShadingFilter::VLShadingFilter() { initialize(); }

Rect VLShadingFilter::regionOfInset1(size_t, const Rect& destRect, const Rect&) { return destRect.insetBy(-1, -1); }

Rect VLShadingFilter::regionOfInset2(size_t, const Rect& destRect, const Rect&) { return destRect.insetBy(-2, -2); }

Rect VLShadingFilter::regionOfShader(size_t sampler, const Rect& destRect, const Rect& userInfo) {
  return sampler == 0 ? destRect : userInfo;
}

vl::FilterImagePtr VLShadingFilter::outputImage() const {
  vl::FilterImagePtr field = imageInput("inputImage");
  vl::FilterImagePtr ball = imageInput("inputShadingImage");
  if (!field) return nullptr;
  const Rect e = field->extent();
  if (field->isInfinite() || e.isEmpty()) return vl::FilterImage::emptyImage();
  if (!ball) ball = vl::FilterImage::emptyImage();
  // An unbounded ball has no width to look up by.
  const Rect r = ball->isInfinite() ? Rect() : ball->extent();
  double scale = numberInput("inputScale", 5);
  if (!std::isfinite(scale)) scale = 0;
  double angle = numberInput("inputAngle", 0);
  if (!std::isfinite(angle)) angle = 0;
  vl::FilterImagePtr n = normals(field, scale, e);
  vl::FilterImagePtr b2 = blur(blur(n, e), e);
  return shade(b2, ball, angle, float(r.width()), e, r);
}
