#include "Filters/VLSpecularFilterNew.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "Filters/VLFilterKernels.h"

namespace {

using vl::Pixel;
using vl::Point;

struct Light {
  Pixel color;            // premultiplied light colour
  double lx, ly, lz;      // unit direction towards the light
  double hx, hy, hz;      // unit half vector between the light and the viewer (0, 0, 1)
  double shine;           // exponent of the highlight
  double spotInner;       // spot angle where the soft edge begins
  double spotOuter;       // spot angle where the spot ends
};

// Surface normal of the ball at u = (p - centre) / radius, |u| = d <= 1:
//   sphere:  n = (ux, uy, sqrt(1 - d^2))
//   cone:    height 1 - d, slope 1:            n = normalize(ux / d, uy / d, 1)
//   cosine:  height (1 + cos(pi d)) / 2, slope s = pi/2 sin(pi d):
//                                               n = normalize(s ux / d, s uy / d, 1)
using NormalFunction = void (*)(double ux, double uy, double d, double& nx, double& ny, double& nz);

void sphereNormal(double ux, double uy, double d, double& nx, double& ny, double& nz) {
  nx = ux, ny = uy, nz = std::sqrt(std::max(0.0, 1 - d * d));
}

void slopedNormal(double ux, double uy, double d, double slope, double& nx, double& ny, double& nz) {
  if (d <= 1e-9) {
    nx = ny = 0, nz = 1;
    return;
  }
  const double gx = slope * ux / d, gy = slope * uy / d, len = std::sqrt(gx * gx + gy * gy + 1);
  nx = gx / len, ny = gy / len, nz = 1 / len;
}

void coneNormal(double ux, double uy, double d, double& nx, double& ny, double& nz) {
  slopedNormal(ux, uy, d, 1.0, nx, ny, nz);
}

void cosineNormal(double ux, double uy, double d, double& nx, double& ny, double& nz) {
  slopedNormal(ux, uy, d, M_PI / 2 * std::sin(M_PI * d), nx, ny, nz);
}

// The kernels of the ball profiles, in profile order.
const std::array<NormalFunction, 3>& sharedKernels() {
  static const std::array<NormalFunction, 3> kernels{sphereNormal, coneNormal, cosineNormal};
  return kernels;
}

// Light intensity at a surface normal n:
//   highlight = max(0, n.H)^shine                       (H the half vector)
//   spot      = 1 - smoothstep(inner, outer, acos(n.H))  (0 without a spot)
//   I = max(highlight, spot) * smoothstep(0, 0.2, n.L)
// (no light on the far side, faded in over a soft terminator)
// and the light is added to the ball, staying on it:
//   out.rgb = min(in.a, in.rgb + I * light.rgb * in.a),  out.a = in.a
Pixel addLight(const Pixel& in, double nx, double ny, double nz, const Light& l) {
  const double nl = nx * l.lx + ny * l.ly + nz * l.lz;
  if (nl <= 0 || in.a <= 0) return in;
  const double nh = std::clamp(nx * l.hx + ny * l.hy + nz * l.hz, -1.0, 1.0);
  double intensity = nh > 0 ? std::pow(nh, std::max(0.0, l.shine)) : 0.0;
  if (l.spotOuter > 0) {
    const double angle = std::acos(nh);
    double spot;
    if (angle <= l.spotInner) {
      spot = 1;
    } else if (angle >= l.spotOuter) {
      spot = 0;
    } else {
      const double t = (angle - l.spotInner) / (l.spotOuter - l.spotInner);
      spot = 1 - t * t * (3 - 2 * t);
    }
    intensity = std::max(intensity, spot);
  }
  const double t = std::min(1.0, nl / 0.2);
  intensity *= t * t * (3 - 2 * t);
  const float k = float(intensity) * in.a;
  return Pixel{std::min(in.a, in.r + k * l.color.r), std::min(in.a, in.g + k * l.color.g),
               std::min(in.a, in.b + k * l.color.b), in.a};
}

}  // namespace

VL_DEFINE_OBJECT(VLSpecularFilterNew, vl::Filter)

void VLSpecularFilterNew::registerProperties(vl::ClassInfo&) {}

void VLSpecularFilterNew::initialize() {
  static std::once_flag once;
  std::call_once(once, [] {
    using namespace VLFilterKernels;
    using namespace vl::FilterCategory;
    std::vector<vl::FilterInputAttribute> inputs{imageAttribute("inputImage"),
                                                 scalarAttribute("size", 256.0, 0.0, 1024.0, 0.0, 1024.0)};
    for (auto& a : lightAttributes("specColor")) inputs.push_back(std::move(a));
    registerFilterClass("VLSpecularFilterNew", "Specular Filter New",
                        {kColorAdjustment, kStillImage, kInterlaced, kNonSquarePixels}, std::move(inputs),
                        [] { return std::make_shared<VLSpecularFilterNew>(); });
  });
}

std::vector<vl::FilterInputAttribute> VLSpecularFilterNew::lightAttributes(const char* colorKey) {
  using namespace VLFilterKernels;
  return {colorAttribute(colorKey, vl::Value(vl::FilterColor::make(1, 1, 1, 1))),
          scalarAttribute("azimuth", 0.2, 0.0, 1.0, 0.0, 0.7),
          scalarAttribute("elevation", 0.2, 1.0, 2.25, 1.0, 2.25),
          scalarAttribute("specShine", 100.0, 10.0, 1000.0, 10.0, 1000.0),
          scalarAttribute("spot", 0.5, 0.0, 10.0, 0.0, 10.0),
          scalarAttribute("border", 1.0, 0.1, 3.0, 0.1, 3.0)};
}

size_t VLSpecularFilterNew::kernelCount() { return sharedKernels().size(); }

VLSpecularFilterNew::VLSpecularFilterNew() { initialize(); }

void VLSpecularFilterNew::setKernelNumber(long number) {
  if (number >= 0 && size_t(number) < kernelCount()) activeKernel_.store(number);
}

vl::FilterImagePtr VLSpecularFilterNew::outputImage() const {
  vl::FilterImagePtr input = imageInput("inputImage");
  if (!input) return nullptr;
  auto finite = [](double v, double fallback) { return std::isfinite(v) ? v : fallback; };
  const double size = std::max(0.0, finite(numberInput("size", 256), 0));
  const double azimuth = finite(numberInput("azimuth", 0.2), 0);
  const double elevation = finite(numberInput("elevation", 0.2), M_PI / 2);
  auto color = colorInput("specColor");

  Light l{};
  l.color = VLFilterKernels::premultipliedColor(color ? *color : vl::FilterColor(1, 1, 1, 1));
  // Direction to the light: azimuth around the view axis, elevation from the
  // horizon on the azimuth's side over the viewer to the opposite horizon.
  l.lx = std::cos(azimuth) * std::cos(elevation);
  l.ly = std::sin(azimuth) * std::cos(elevation);
  l.lz = std::sin(elevation);
  const double hlen = std::sqrt(l.lx * l.lx + l.ly * l.ly + (l.lz + 1) * (l.lz + 1));
  if (hlen > 1e-9) {
    l.hx = l.lx / hlen, l.hy = l.ly / hlen, l.hz = (l.lz + 1) / hlen;
  } else {
    l.hz = 1;
  }
  l.shine = finite(numberInput("specShine", 100), 100);
  // Spot of angular radius spot * pi/2; its outer border part softens the edge.
  const double spot = std::clamp(finite(numberInput("spot", 0.5), 0), 0.0, 1.0);
  const double border = std::clamp(finite(numberInput("border", 1), 0), 0.0, 1.0);
  l.spotOuter = spot * M_PI / 2;
  l.spotInner = l.spotOuter * (1 - border);

  const NormalFunction normal = sharedKernels()[size_t(activeKernel_.load())];
  const double r = size / 2;
  auto kernel = [l, r, normal](const Pixel* in, Point p) {
    if (r <= 0) return in[0];
    const double ux = (p.x - r) / r, uy = (p.y - r) / r, d = std::sqrt(ux * ux + uy * uy);
    if (d > 1) return in[0];
    double nx, ny, nz;
    normal(ux, uy, d, nx, ny, nz);
    return addLight(in[0], nx, ny, nz, l);
  };
  return VLFilterKernels::applyOverDomain<1>("specularNew", kernel, {input});
}
