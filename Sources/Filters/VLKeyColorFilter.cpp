#include "Filters/VLKeyColorFilter.h"

#include <OGRE/OgreColourValue.h>

#include <array>

#include "Filters/VLFilterKernels.h"

namespace {

using vl::Pixel;
using vl::Point;

// Key-colour kernel. On the straight colour of each pixel, with (h, s, b) its
// hue, saturation and brightness and (dH, dS, dB) the shift:
//   h' = (h + dH) mod 1,  s' = clamp(s + dS, 0, 1),  b' = clamp(b + dB, 0, 1)
// alpha is kept. A pixel of the appropriate colour becomes the key colour.
vl::FilterImagePtr keyColor(const vl::FilterImagePtr& image, float dh, float ds, float db) {
  return VLFilterKernels::shiftHSB("keyColor", image, dh, 1, ds, db);
}

// The class's colour of both colour keys (given directly, not as a default).
const vl::FilterColor kClassColor(0, 1, 1, 1);

}  // namespace

VL_DEFINE_OBJECT(VLKeyColorFilter, vl::Filter)

void VLKeyColorFilter::registerProperties(vl::ClassInfo&) {}

void VLKeyColorFilter::initialize() {
  static std::once_flag once;
  std::call_once(once, [] {
    using namespace VLFilterKernels;
    registerFilterClass("VLKeyColorFilter", "VLKeyColorFilter", {vl::FilterCategory::kNonSquarePixels},
                        {imageAttribute("inputImage"), colorAttribute("inputAppropriateColor", vl::Value()),
                         colorAttribute("inputKeyColor", vl::Value())},
                        [] { return std::make_shared<VLKeyColorFilter>(); });
  });
}

VLKeyColorFilter::VLKeyColorFilter() { initialize(); }

vl::FilterPtr VLKeyColorFilter::filterWithName(const std::string& name) const {
  (void)name;
  return vl::Filter::withName("VLKeyColorFilter");
}

std::vector<double> VLKeyColorFilter::shiftVector() const {
  auto hsb = [](const vl::FilterColorPtr& c) {
    const vl::FilterColor& k = c ? *c : kClassColor;
    Ogre::ColourValue v(Ogre::Real(k.red()), Ogre::Real(k.green()), Ogre::Real(k.blue()), Ogre::Real(k.alpha()));
    Ogre::Real h = 0, s = 0, b = 0;
    v.getHSB(h, s, b);
    return std::array<double, 3>{h, s, b};
  };
  const auto key = hsb(colorInput("inputKeyColor"));
  const auto appropriate = hsb(colorInput("inputAppropriateColor"));
  std::vector<double> d(3);
  for (size_t i = 0; i < 3; ++i) {
    const double x = key[i] - appropriate[i];
    d[i] = std::isfinite(x) ? std::clamp(x, -1.0, 1.0) : 0.0;
  }
  return d;
}

vl::FilterImagePtr VLKeyColorFilter::outputImage() const {
  vl::FilterImagePtr input = imageInput();
  if (!input) return nullptr;
  const std::vector<double> d = shiftVector();
  return keyColor(input, float(d[0]), float(d[1]), float(d[2]));
}
