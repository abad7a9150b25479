#pragma once
// Building blocks of the program's own image filters: registration of a filter
// class with the engine, per-pixel kernels as image operators, and the
// hue/saturation/brightness model the filters compute in.
//
// Kernels are C++ functions compiled into the program. A kernel that reads its
// inputs at the output position is a point kernel; its output has an explicit
// extent (the "extent E" of a filter) or the extent of its first input (the
// "domain of the sampler"). A clamped sampler is the input clamped to its
// extent (FilterImage::imageByClampingToExtent), a plain sampler the input
// itself.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/ImageFilter/Filter.h"
#include "Platform/ImageFilter/ImageOperators.h"

namespace VLFilterKernels {

// Registers a filter class: its description (display name, categories, input
// attributes) and the factory that answers every request for the name with a
// new instance of the class.
void registerFilterClass(const char* name, const char* displayName, std::vector<std::string> categories,
                         std::vector<vl::FilterInputAttribute> inputs, std::function<vl::FilterPtr()> make);

// Attribute entries (scalar inputs have the scalar type and identity 0 unless given).
vl::FilterInputAttribute imageAttribute(const char* key);
vl::FilterInputAttribute scalarAttribute(const char* key, vl::Value def, vl::Value min, vl::Value max,
                                     vl::Value sliderMin = vl::Value(), vl::Value sliderMax = vl::Value(),
                                     const char* type = "CIAttributeTypeScalar");
vl::FilterInputAttribute colorAttribute(const char* key, vl::Value def);
vl::FilterInputAttribute vectorAttribute(const char* key, std::vector<double> def, const char* type = "");

// A point kernel over N inputs read at the output position. F is called as
// f(const vl::Pixel* in, vl::Point centre) and answers the premultiplied pixel.
template <size_t N, class F>
class PointKernelOperator final : public vl::ImageOperator {
 public:
  // extent null: the first input's extent (domain of the sampler).
  PointKernelOperator(const char* name, F f, const vl::Rect* extent)
      : name_(name), f_(std::move(f)), hasExtent_(extent != nullptr), extent_(extent ? *extent : vl::Rect()) {}
  const char* name() const override { return name_; }
  vl::Rect outputExtent(const std::vector<vl::Rect>& in) const override {
    if (hasExtent_) return extent_;
    return in.empty() ? vl::Rect() : in[0];
  }
  void render(const std::vector<const vl::PixelBuffer*>& in, vl::PixelBuffer& out,
              const vl::RenderInfo& info) const override {
    vl::detail::forEachPixel<N>(in, out, info, f_);
  }

 private:
  const char* name_;
  F f_;
  bool hasExtent_;
  vl::Rect extent_;
};

// Applies a point kernel with an explicit extent.
template <size_t N, class F>
vl::FilterImagePtr applyWithExtent(const char* name, F f, std::vector<vl::FilterImagePtr> inputs,
                                   const vl::Rect& extent) {
  return vl::FilterImage::imageWithOperator(std::make_shared<PointKernelOperator<N, F>>(name, std::move(f), &extent),
                                            std::move(inputs));
}

// Applies a point kernel whose output covers the first input's extent.
template <size_t N, class F>
vl::FilterImagePtr applyOverDomain(const char* name, F f, std::vector<vl::FilterImagePtr> inputs) {
  return vl::FilterImage::imageWithOperator(std::make_shared<PointKernelOperator<N, F>>(name, std::move(f), nullptr),
                                            std::move(inputs));
}

// Premultiplied pixel of an engine colour.
vl::Pixel premultipliedColor(const vl::FilterColor& c);

// Hue, saturation, brightness: the hexcone model with the hue as a fraction
// of a full turn (0 red, 1/3 green, 2/3 blue), saturation (max - min) / max and
// brightness max, all in 0..1; grey has hue 0 and saturation 0.
struct HSB {
  float h = 0, s = 0, b = 0;
};

inline HSB hsbFromRGB(float r, float g, float b) {
  const float mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
  HSB o{0.0f, mx > 0 ? d / mx : 0.0f, mx};
  if (d > 0) {
    float h;
    if (mx == r) {
      h = (g - b) / d;
    } else if (mx == g) {
      h = 2.0f + (b - r) / d;
    } else {
      h = 4.0f + (r - g) / d;
    }
    h /= 6.0f;
    if (h < 0) h += 1.0f;
    o.h = h;
  }
  return o;
}

// The hue is taken modulo 1; saturation and brightness are clamped to 0..1.
inline void rgbFromHSB(float h, float s, float v, float& r, float& g, float& b) {
  h -= std::floor(h);
  s = std::clamp(s, 0.0f, 1.0f);
  v = std::clamp(v, 0.0f, 1.0f);
  float x = h * 6.0f;
  int i = int(x);
  if (i > 5) i = 0;
  const float f = x - float(i), p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (i) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
  }
}

// Moves every pixel's hue, saturation and brightness, on its straight colour:
//   h' = (h + dh) mod 1,  s' = clamp(s * sScale + sAdd, 0, 1),  b' = clamp(b + db, 0, 1)
// alpha is kept.
inline vl::FilterImagePtr shiftHSB(const char* name, const vl::FilterImagePtr& image, float dh, float sScale,
                                   float sAdd, float db) {
  auto kernel = [=](const vl::Pixel* in, vl::Point) {
    const vl::Pixel& p = in[0];
    if (p.a <= 0) return vl::Pixel{};
    const auto c = vl::detail::unpremultiply(p);
    const HSB hsb = hsbFromRGB(c.r, c.g, c.b);
    float r, g, b;
    rgbFromHSB(hsb.h + dh, hsb.s * sScale + sAdd, hsb.b + db, r, g, b);
    return vl::detail::premultiply(r, g, b, c.a);
  };
  return applyOverDomain<1>(name, kernel, {image});
}

}  // namespace VLFilterKernels
