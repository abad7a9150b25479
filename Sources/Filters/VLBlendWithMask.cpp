/*
 * Blends an image over transparency through a mask, working in a space enlarged by a scale factor
 * and shrinking the result back at the end. outputImage chains built-in crop, Lanczos and blend
 * filters, created anew on each call, so the inputs are the only state kept between calls. Without
 * an input image there is no result; without a mask an empty one is used.
 */
#include "Filters/VLBlendWithMask.h"

#include <cmath>

#include "Filters/VLFilterKernels.h"
#include "Platform/Foundation/Log.h"

VL_DEFINE_OBJECT(VLBlendWithMask, vl::Filter)

void VLBlendWithMask::registerProperties(vl::ClassInfo&) {}

void VLBlendWithMask::initialize() {
  static std::once_flag once;
  std::call_once(once, [] {
    using namespace VLFilterKernels;
    // The scale is declared with empty values instead of numbers, so outputImage brings its own
    // fallback of 1 and checks the value itself.
    registerFilterClass("VLBlendWithMask", "VLBlendWithMask", {vl::FilterCategory::kCompositeOperation},
                        {imageAttribute("inputImage"), imageAttribute("inputMaskImage"),
                         scalarAttribute("inputScale", vl::Value(), vl::Value(), vl::Value())},
                        [] { return std::make_shared<VLBlendWithMask>(); });
  });
}

VLBlendWithMask::VLBlendWithMask() { initialize(); }

// The requested name has no effect: the lookup is always for this class's own registered name.
vl::FilterPtr VLBlendWithMask::filterWithName(const std::string& name) const {
  (void)name;
  return vl::Filter::withName("VLBlendWithMask");
}

vl::Value VLBlendWithMask::inputScale() const { return inputValue("inputScale"); }

void VLBlendWithMask::setInputScale(const vl::Value& scale) { setInput("inputScale", scale); }

// With s = "inputScale" and T the scaling by s:
//   F = input through T,  K = transparent, cropped to the input's extent,
//   M = mask through T, then Lanczos-scaled by 1/s,
//   out = (blend of F over K with mask M) through T^-1.
vl::FilterImagePtr VLBlendWithMask::outputImage() const {
  vl::FilterImagePtr input = imageInput();
  if (!input) return nullptr;
  vl::FilterImagePtr maskImage = imageInput("inputMaskImage");
  float s = float(numberInput("inputScale", 1));
  // Written as a negated comparison so that NaN is caught along with zero and negatives; this
  // keeps the 1/s divisions below finite for ordinary scales.
  if (!(s > 0) || !std::isfinite(s)) {
    VLLog("VLBlendWithMask: scale %g is not a positive number; 1 is used", double(s));
    s = 1;
  }
  const vl::AffineTransform t = vl::AffineTransform::scaling(s, s);
  vl::FilterImagePtr foreground = input->imageByApplyingTransform(t);

  auto crop = vl::Filter::withName("CICrop");
  // A constant colour image has no bounds, so it is cropped to give the blend a finite background.
  crop->setInputImage(vl::FilterImage::imageWithColor(0, 0, 0, 0));
  crop->setInput("inputRectangle", vl::Value(vl::FilterVector::withRect(input->extent())));
  vl::FilterImagePtr background = crop->outputImage();

  vl::FilterImagePtr scaledMask;
  if (maskImage) {
    auto lanczos = vl::Filter::withName("CILanczosScaleTransform");
    // The two scalings cancel in size: with s = 2, a 100-wide mask grows to 200 and returns to
    // about 100, resampled, while the foreground stays 200 wide. After the final shrink the mask
    // therefore spans about 50 of the picture's 100.
    lanczos->setInputImage(maskImage->imageByApplyingTransform(t));
    lanczos->setInput("inputScale", 1.0 / double(s));
    scaledMask = lanczos->outputImage();
  }

  auto blend = vl::Filter::withName("CIBlendWithMask");
  blend->setInputImage(foreground);
  blend->setInput("inputBackgroundImage", vl::Value(background));
  blend->setInput("inputMaskImage", vl::Value(scaledMask ? scaledMask : vl::FilterImage::emptyImage()));
  vl::FilterImagePtr blended = blend->outputImage();
  if (!blended) return nullptr;
  return blended->imageByApplyingTransform(vl::AffineTransform::scaling(1.0 / double(s), 1.0 / double(s)));
}
