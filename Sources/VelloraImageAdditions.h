#pragma once
// Operations on images: representation tests, accepted file types, loading,
// flip-aware and rotated drawing, focus on an image's own bitmap, scaling,
// tinting, bitmaps of a minimum size and the dominant colour.
#include <memory>
#include <string>
#include <vector>

#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/Graphics/Image.h"

namespace VelloraImageAdditions {

// The platform's image file types followed by "ai", "AI", "svg", "SVG".
std::vector<std::string> imageFileTypesEx();
// The platform's image file types without PDF, EPS, SVG and AI (any case).
std::vector<std::string> rasterImageFileTypes();

std::shared_ptr<vl::ImageRep> repWithClassName(const vl::Image& image, const std::string& className);
std::shared_ptr<vl::ImageRep> PDFRep(const vl::Image& image);
std::shared_ptr<vl::ImageRep> SVGRep(const vl::Image& image);
bool hasVectorRep(const vl::Image& image);
bool hasAlpha(const vl::Image& image);
vl::Size bestRepresentationSize(const vl::Image& image);

// The image registered under the name; else the application bundle's image
// resource of that name (any image file type), else its resource of exactly
// that name, loaded and registered under the name. Null when nothing loads.
std::shared_ptr<vl::Image> imageNamedEx(const std::string& name);

// TIFF data of the image at one pixel per point of its size (empty when the
// image has nothing to draw).
vl::Data correctedTIFFRepresentation(const vl::Image& image);

// The first image of the paths that loads; null when none does.
std::shared_ptr<vl::Image> imageFromPathArray(const std::vector<std::string>& paths);

// Drawing into the current context (VelloraGraphicsContextAdditions). With
// respectContextFlipped in a flipped context the image shows upright with its
// bottom-left corner at the point. An empty fromRect means the whole image.
void drawAtPoint(const vl::Image& image, vl::Point point, const vl::Rect& fromRect, cairo_operator_t op,
                 double fraction, bool respectContextFlipped);
// The image centred on the point, turned clockwise by angle radians about its centre.
void drawCenterAtPoint(const vl::Image& image, vl::Point point, double angle, double fraction = 1.0);

// Makes the image's first bitmap (added at the image's size in whole pixels
// when it has none) the current drawing target at one pixel per point.
// Null for an image without representations whose width or height is 0.
vl::GraphicsContext* correctedLockFocus(vl::Image& image);
void correctedUnlockFocus(vl::Image& image);

std::shared_ptr<vl::Image> imageByScalingToSize(const std::shared_ptr<vl::Image>& image, vl::Size size,
                                                double fraction, bool flipImage, bool proportionally,
                                                bool allowAnimation);
std::shared_ptr<vl::Image> imageByScalingToSize(const std::shared_ptr<vl::Image>& image, vl::Size size);
std::shared_ptr<vl::Image> imageByScalingToSize(const std::shared_ptr<vl::Image>& image, vl::Size size,
                                                double fraction);
std::shared_ptr<vl::Image> imageByFadingToFraction(const std::shared_ptr<vl::Image>& image, double fraction);
// The image's shape and alpha filled with the colour (source-atop).
std::shared_ptr<vl::Image> imageWithTintColor(const vl::Image& image, const vl::Color& color);

std::shared_ptr<vl::BitmapImageRep> bitmapImageRepWithMinWidth(vl::Image& image, int minWidth, int minHeight,
                                                               bool premultipliedAlpha = true);
std::shared_ptr<vl::BitmapImageRep> bitmapImageRepWithMinSize(vl::Image& image, vl::Size size);
// A new bitmap of at least the size, made through an empty image.
std::shared_ptr<vl::BitmapImageRep> newBitmapImageRepWithMinSize(vl::Size size);
// The last bitmap representation, null when none.
std::shared_ptr<vl::BitmapImageRep> bitmapImageRep(const vl::Image& image);
// The first bitmap representation, else a rendering at one pixel per point
// (the image itself is left as it was); null when the image is empty.
std::shared_ptr<vl::BitmapImageRep> bitmap(const vl::Image& image);

// Writing debug images to the desktop is switched off: answers false.
bool writeToDesktop(const vl::Image& image, const std::string& name = "");

// The dominant colour: the colour of the 64 x 64 x 64 colour-cube bin that
// holds the most pixels of the image stretched to 256 x 256 (opaque), or the
// exact colour of a pixel whose bin reaches half of all pixels; opaque black
// when no bin holds two pixels. Not re-entrant (its buffers are shared).
vl::Color appropriateColor(const vl::Image& image);

}  // namespace VelloraImageAdditions
