#pragma once
// Engine images rendered once into PNG-backed images, turned and cropped
// squares, and the cached 1 x 1 white engine image.
#include <memory>

#include "Platform/Foundation/Geometry.h"
#include "Platform/Graphics/Image.h"
#include "Platform/ImageFilter/FilterImage.h"

namespace VelloraFilterImageAdditions {

// toNSImageFromRect rendered once and read back from PNG data (so it no longer
// refers to the engine image); null when the image cannot be rendered.
std::shared_ptr<vl::Image> toNSImagePNGFromRect(const vl::FilterImagePtr& image, const vl::Rect& rect);
std::shared_ptr<vl::Image> toNSImagePNG(const vl::FilterImagePtr& image);
// An engine image of the pixels of toNSImagePNG.
vl::FilterImagePtr renderedImage(const vl::FilterImagePtr& image);
// The square (0, 0, s, s), s the extent's smaller side, of the image turned
// clockwise by the degrees about (s/2, s/2); the extent's origin is not used.
vl::FilterImagePtr imageAfterRotate(const vl::FilterImagePtr& image, double degrees);
// An opaque white 1 x 1 image, made once.
vl::FilterImagePtr image1x1();

}  // namespace VelloraFilterImageAdditions
