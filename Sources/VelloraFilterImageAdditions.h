#pragma once
// Conversions between platform images and the image-filter engine's images:
// an image's bitmap as an engine image, and an engine image rendered back
// into a bitmap or an image (in software, with the shared filter context).
#include <initializer_list>
#include <memory>
#include <utility>

#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/Image.h"
#include "Platform/ImageFilter/FilterImage.h"

namespace VelloraFilterImageAdditions {

// The output of the named filter, set to its defaults, on the image with the
// inputs; null without the filter or the image.
vl::FilterImagePtr applyFilter(const char* name, vl::FilterImagePtr image,
                               std::initializer_list<std::pair<const char*, vl::Value>> inputs = {});

// The engine image of the image's bitmap (VelloraImageAdditions::bitmap),
// its lower-left corner at the origin, one pixel per unit; null for an image
// with nothing to draw.
vl::FilterImagePtr CIImage(const vl::Image& image);

// A premultiplied bitmap of the extent's width and height (truncated to whole
// pixels), tagged sRGB, with the image rendered into it from its extent. Null
// (and logged) for an infinite or empty extent.
std::shared_ptr<vl::BitmapImageRep> RGBABitmapImageRep(const vl::FilterImagePtr& image);
// An image of the rectangle's size showing the engine image from its extent's
// lower-left corner (the rectangle's origin is not used); null as above.
std::shared_ptr<vl::Image> toNSImageFromRect(const vl::FilterImagePtr& image, const vl::Rect& rect);
// The same over the whole extent.
std::shared_ptr<vl::Image> toNSImage(const vl::FilterImagePtr& image);
// An image holding RGBABitmapImageRep.
std::shared_ptr<vl::Image> toBitmapNSImage(const vl::FilterImagePtr& image);

}  // namespace VelloraFilterImageAdditions
