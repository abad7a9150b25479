#include "Filters/VLColorHSBAdjustFilter.h"

#include <OGRE/OgreColourValue.h>

#include "Filters/VLFilterKernels.h"

namespace {

using vl::Pixel;
using vl::Point;

// HSB adjust kernel. On the straight colour of each pixel, with (h, s, b) its
// hue, saturation and brightness:
//   h' = (h + X) mod 1,  s' = clamp(s * Y, 0, 1),  b' = clamp(b + Z, 0, 1)
// alpha is kept; (0, 1, 0) leaves the colour as it is.
vl::FilterImagePtr hsbAdjust(const vl::FilterImagePtr& image, float x, float y, float z) {
  return VLFilterKernels::shiftHSB("hsbAdjust", image, x, y, 0, z);
}

}  // namespace

VL_DEFINE_OBJECT(VLColorHSBAdjustFilter, vl::Filter)

void VLColorHSBAdjustFilter::registerProperties(vl::ClassInfo&) {}

void VLColorHSBAdjustFilter::initialize() {
  static std::once_flag once;
  std::call_once(once, [] {
    using namespace VLFilterKernels;
    registerFilterClass("VLColorHSBAdjustFilter", "VLColorHSBAdjustFilter", {vl::FilterCategory::kNonSquarePixels},
                        {imageAttribute("inputImage"), vectorAttribute("inputHSBVector", {0, 0, 0, 0}),
                         vectorAttribute("inputRectangle", {0, 0, 0, 0}, "CIAttributeTypeRectangle")},
                        [] { return std::make_shared<VLColorHSBAdjustFilter>(); });
  });
}

VLColorHSBAdjustFilter::VLColorHSBAdjustFilter() { initialize(); }

vl::FilterPtr VLColorHSBAdjustFilter::filterWithName(const std::string& name) const {
  (void)name;
  return vl::Filter::withName("VLColorHSBAdjustFilter");
}

void VLColorHSBAdjustFilter::setDefaults() {
  setInput("inputHSBVector", vl::Value(vl::FilterVector::make({0, 1, 0, 0})));
  setInput("inputRectangle", vl::Value(vl::FilterVector::make({0, 0, 0, 0})));
}

vl::FilterImagePtr VLColorHSBAdjustFilter::outputImage() const {
  vl::FilterImagePtr input = imageInput();
  if (!input) return nullptr;
  std::vector<double> v = vectorInput("inputHSBVector");
  v.resize(4, 0.0);
  for (double& d : v) {
    if (!std::isfinite(d)) d = 0;
  }
  if (v[3] > 0) {
    // Colourise: the colour of hue X at saturation 0.5 and brightness 1 in the
    // 3D engine's colour model, as a monochrome tone, then saturation and brightness.
    Ogre::ColourValue tone(1, 1, 1, 1);
    tone.setHSB(Ogre::Real(v[0]), 0.5f, 1.0f);
    auto mono = vl::Filter::withName("CIColorMonochrome");
    auto controls = vl::Filter::withName("CIColorControls");
    if (!mono || !controls) return input;
    mono->setInputImage(input);
    mono->setInput("inputColor", vl::Value(vl::FilterColor::make(tone.r, tone.g, tone.b, 1.0)));
    controls->setInputImage(mono->outputImage());
    controls->setInput("inputSaturation", v[1]);
    controls->setInput("inputBrightness", v[2]);
    controls->setInput("inputContrast", 1.0);
    return controls->outputImage();
  }
  return hsbAdjust(input, float(v[0]), float(v[1]), float(v[2]));
}
