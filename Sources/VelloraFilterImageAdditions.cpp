/*
 * Moves pixels between platform images and filter-engine images, and runs single named filters.
 * Going in, an image becomes a bitmap whose bytes the engine image is built from. Coming back, the
 * conversions share one path: render draws into a fresh premultiplied bitmap, and imageOf wraps
 * that in an image. They differ in how they round the extent to pixels and in the size they give
 * the result. Failure travels as null from stage to stage.
 */
#include "VelloraFilterImageAdditions.h"

#include <cmath>

#include "Platform/Foundation/Log.h"
#include "Platform/ImageFilter/Filter.h"
#include "Platform/ImageFilter/FilterContext.h"
#include "VelloraImageAdditions.h"

namespace VelloraFilterImageAdditions {

vl::FilterImagePtr applyFilter(const char* name, vl::FilterImagePtr image,
                               std::initializer_list<std::pair<const char*, vl::Value>> inputs) {
  vl::FilterPtr filter = vl::Filter::withName(name);
  if (!filter || !image) return nullptr;
  // Defaults go in first, so that they cannot replace the image or the caller's inputs.
  filter->setDefaults();
  filter->setInputImage(image);
  for (const auto& [key, value] : inputs) filter->setInput(key, value);
  return filter->outputImage();
}

namespace {

// The largest side rendered back (a guard against absurd extents).
constexpr double kMaxSide = 32768;

// A bitmap of w x h pixels with the engine image rendered from origin.
std::shared_ptr<vl::BitmapImageRep> render(const vl::FilterImagePtr& image, vl::Point origin, double width,
                                           double height) {
  if (!image) return nullptr;
  // Tested before the casts below, since converting an infinite or NaN double to int is undefined.
  if (image->isInfinite() || !std::isfinite(width) || !std::isfinite(height)) {
    vl::logMessage("FilterImage: an infinite image cannot become a bitmap");
    return nullptr;
  }
  // Each side is limited on its own, so an oversized image is cropped and not scaled: 40000 x 100
  // gives 32768 x 100.
  const int w = static_cast<int>(std::min(width, kMaxSide)), h = static_cast<int>(std::min(height, kMaxSide));
  if (w < 1 || h < 1) {
    vl::logMessage("FilterImage: an empty image cannot become a bitmap");
    return nullptr;
  }
  auto bitmap = std::make_shared<vl::BitmapImageRep>(w, h, true, true);
  bitmap->retagWithColorSpaceName("NSCalibratedRGBColorSpace");  // sRGB
  // The window starts on a whole pixel at or below the origin: -0.5 becomes -1, where truncating
  // would start at 0, inside the image.
  const vl::Rect bounds(std::floor(origin.x), std::floor(origin.y), w, h);
  if (!vl::FilterContext::shared().render(image, bounds, bitmap->bitmapData(),
                                          static_cast<size_t>(bitmap->bytesPerRow()),
                                          vl::BitmapFormat::RGBA8Premultiplied)) {
    vl::logMessage("FilterImage: rendering into a bitmap failed");
    return nullptr;
  }
  return bitmap;
}

// The size is in drawing units and may differ from the pixel count: a rectangle 10.5 wide has 11
// pixels shown across 10.5 units.
std::shared_ptr<vl::Image> imageOf(std::shared_ptr<vl::BitmapImageRep> bitmap, vl::Size size) {
  if (!bitmap) return nullptr;
  bitmap->setSize(size);
  auto result = std::make_shared<vl::Image>(size);
  result->addRepresentation(std::move(bitmap));
  return result;
}

}  // namespace

vl::FilterImagePtr CIImage(const vl::Image& image) {
  auto bitmap = VelloraImageAdditions::bitmap(image);
  if (!bitmap || bitmap->pixelsWide() < 1 || bitmap->pixelsHigh() < 1) return nullptr;
  return vl::FilterImage::imageWithBitmap(
      bitmap->bitmapData(), bitmap->pixelsWide(), bitmap->pixelsHigh(), static_cast<size_t>(bitmap->bytesPerRow()),
      bitmap->isPremultiplied() ? vl::BitmapFormat::RGBA8Premultiplied : vl::BitmapFormat::RGBA8, {}, true);
}

std::shared_ptr<vl::BitmapImageRep> RGBABitmapImageRep(const vl::FilterImagePtr& image) {
  if (!image) return nullptr;
  const vl::Rect e = image->extent();
  // A partial pixel is dropped here, so a width of 10.7 gives 10, while toNSImageFromRect rounds
  // up to 11.
  return render(image, e.origin, std::trunc(e.width()), std::trunc(e.height()));
}

std::shared_ptr<vl::Image> toNSImageFromRect(const vl::FilterImagePtr& image, const vl::Rect& rect) {
  if (!image) return nullptr;
  const vl::Rect e = image->extent();
  auto bitmap = render(image, e.origin, std::ceil(rect.width()), std::ceil(rect.height()));
  return imageOf(std::move(bitmap), rect.size);
}

std::shared_ptr<vl::Image> toNSImage(const vl::FilterImagePtr& image) {
  if (!image) return nullptr;
  return toNSImageFromRect(image, image->extent());
}

std::shared_ptr<vl::Image> toBitmapNSImage(const vl::FilterImagePtr& image) {
  auto bitmap = RGBABitmapImageRep(image);
  if (!bitmap) return nullptr;
  // Read before the bitmap is moved from; one unit per pixel.
  const vl::Size size(bitmap->pixelsWide(), bitmap->pixelsHigh());
  return imageOf(std::move(bitmap), size);
}

}  // namespace VelloraFilterImageAdditions
