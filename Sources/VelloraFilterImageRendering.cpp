/*
 * Turns engine images into finished pixels and builds rotated square crops. The PNG functions
 * render through toNSImageFromRect and pass the result through TIFF and PNG data; renderedImage
 * feeds that back into the engine, so its output rests on encoded pixels and not on the input's
 * filter chain. imageAfterRotate only chains a transform and a crop, making no bitmap itself.
 */
#include "VelloraFilterImageRendering.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Platform/Foundation/Log.h"
#include "Platform/ImageFilter/Filter.h"
#include "Platform/ImageFilter/FilterValues.h"
#include "VelloraFilterImageAdditions.h"

namespace VelloraFilterImageAdditions {

std::shared_ptr<vl::Image> toNSImagePNGFromRect(const vl::FilterImagePtr& image, const vl::Rect& rect) {
  auto rendered = toNSImageFromRect(image, rect);
  if (!rendered) return nullptr;
  const vl::Data tiff = rendered->TIFFRepresentation();
  // Each step passes on null or empty data when the one before gave nothing, so the single test of
  // result covers the whole chain.
  auto bitmap = tiff.empty() ? nullptr : vl::BitmapImageRep::imageRepWithData(tiff);
  const vl::Data png = bitmap ? bitmap->PNGRepresentation() : vl::Data();
  auto result = png.empty() ? nullptr : vl::Image::imageWithData(png);
  if (!result) {
    vl::logMessage("FilterImage: the rendering could not be read back as PNG");
    return nullptr;
  }
  // The size comes from the rendering and not from the PNG: 11 pixels made for a 10.5 wide
  // rectangle must still draw 10.5 wide.
  result->setSize(rendered->size());
  return result;
}

std::shared_ptr<vl::Image> toNSImagePNG(const vl::FilterImagePtr& image) {
  if (!image) return nullptr;
  return toNSImagePNGFromRect(image, image->extent());
}

vl::FilterImagePtr renderedImage(const vl::FilterImagePtr& image) {
  auto png = toNSImagePNG(image);
  if (!png) return nullptr;
  const vl::Data tiff = png->TIFFRepresentation();
  return tiff.empty() ? nullptr : vl::FilterImage::imageWithData(tiff);
}

vl::FilterImagePtr imageAfterRotate(const vl::FilterImagePtr& image, double degrees) {
  if (!image) return nullptr;
  const vl::Rect e = image->extent();
  const double s = std::min(e.width(), e.height());
  // Only the smaller side is tested, so an extent of infinite width and height 100 still yields a
  // 100 x 100 square.
  if (!std::isfinite(s) || !(s > 0) || !std::isfinite(degrees)) {
    vl::logMessage("FilterImage: cannot turn an image of extent %gx%g by %g degrees", e.width(), e.height(), degrees);
    return nullptr;
  }
  // The square's centre moves to the origin, the turn happens there, and the centre moves back, so
  // the order of the appends matters. Subtracting from a full turn makes the degrees clockwise: 90
  // becomes 0.75 of a turn counter-clockwise.
  vl::AffineTransform t = vl::AffineTransform::translation(-s / 2, -s / 2);
  t.append(vl::AffineTransform::rotationByRadians(2 * std::numbers::pi * (1 - degrees / 360)));
  t.append(vl::AffineTransform::translation(s / 2, s / 2));
  auto crop = vl::Filter::withName("CICrop");
  if (!crop) return nullptr;
  crop->setInputImage(image->imageByApplyingTransform(t));
  crop->setInput("inputRectangle", vl::Value(vl::FilterVector::withRect(vl::Rect(0, 0, s, s))));
  return crop->outputImage();
}

vl::FilterImagePtr image1x1() {
  static const vl::FilterImagePtr one = [] {
    auto bitmap = std::make_shared<vl::BitmapImageRep>(1, 1);
    const uint8_t white[4] = {255, 255, 255, 255};
    bitmap->setPixel(0, 0, white);
    vl::Image image(vl::Size(1, 1));
    image.addRepresentation(bitmap);
    return vl::FilterImage::imageWithData(image.TIFFRepresentation());
  }();
  return one;
}

}  // namespace VelloraFilterImageAdditions
