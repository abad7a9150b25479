/*
 * Translates light inputs in preset units into those of a wrapped specular filter and returns that
 * filter's picture. The wrapped filter belongs to the instance and keeps its values between calls,
 * so outputImage writes the forwarded inputs anew each time before asking for the result. The ball
 * profile is separate: it starts at 0 and stays as setShapeNumber leaves it.
 */
#include "Filters/CustomShaderFilter.h"

#include <cmath>

#include "Filters/VLFilterKernels.h"
#include "Filters/VLSpecularFilterNew.h"

VL_DEFINE_OBJECT(CustomShaderFilter, vl::Filter)

void CustomShaderFilter::registerProperties(vl::ClassInfo&) {}

void CustomShaderFilter::initialize() {
  static std::once_flag once;
  std::call_once(once, [] {
    using namespace VLFilterKernels;
    using namespace vl::FilterCategory;
    std::vector<vl::FilterInputAttribute> inputs{imageAttribute("inputImage"), imageAttribute("smpImage")};
    for (auto& a : VLSpecularFilterNew::lightAttributes("inputColor")) inputs.push_back(std::move(a));
    registerFilterClass("CustomShaderFilter", "Custom Shader Filter",
                        {kColorAdjustment, kStillImage, kInterlaced, kNonSquarePixels}, std::move(inputs),
                        [] { return std::make_shared<CustomShaderFilter>(); });
  });
}

CustomShaderFilter::CustomShaderFilter() {
  initialize();
  // The cast gives null when the lookup finds nothing or an object of another class; building the
  // filter directly then keeps specular_ usable by the calls below.
  specular_ = std::dynamic_pointer_cast<VLSpecularFilterNew>(vl::Filter::withName("VLSpecularFilterNew"));
  if (!specular_) specular_ = std::make_shared<VLSpecularFilterNew>();
  specular_->setDefaults();
  specular_->setKernelNumber(0);
}

void CustomShaderFilter::setShapeNumber(long number) { specular_->setKernelNumber(number); }

vl::FilterImagePtr CustomShaderFilter::outputImage() const {
  vl::FilterImagePtr input = imageInput("inputImage");
  // The specular filter's inputs, from this filter's:
  //   size = width of the input's extent, specColor = inputColor,
  //   azimuth = pi/2 - azimuth, elevation unchanged, specShine = specShine * 10,
  //   spot and border unchanged.
  const float size = input ? float(input->extent().width()) : 0.0f;
  // Mirrors the angle as well as shifting it: 0 becomes pi/2, and the fallback 0.2 becomes about
  // 1.37.
  const float azimuth = float(M_PI / 2) - float(numberInput("azimuth", 0.2));
  const float shine = float(numberInput("specShine", 100)) * 10.0f;
  // Held until the result is obtained, since concurrent renders share specular_ and could
  // otherwise mix their inputs.
  std::lock_guard<std::mutex> lock(specularMutex_);
  specular_->setInputImage(input);
  specular_->setInput("size", vl::Value(double(size)));
  specular_->setInput("specColor", inputOrDefault("inputColor"));
  specular_->setInput("azimuth", vl::Value(double(azimuth)));
  specular_->setInput("elevation", inputOrDefault("elevation"));
  specular_->setInput("specShine", vl::Value(double(shine)));
  specular_->setInput("spot", inputOrDefault("spot"));
  specular_->setInput("border", inputOrDefault("border"));
  return specular_->outputImage();
}
