#pragma once
// Image: a size in points and an ordered list of representations (bitmaps,
// PDF pages, SVG documents...). Images are shared objects; copy() makes an
// independent image with copies of the representations.
#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/Object.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/ImageRep.h"

namespace vl {

class Image : public Object {
  VL_OBJECT(Image, Object)

  struct Keys : Object::Keys {
    VL_KEYS(size, isFlipped, isValid)
  };

 public:
  Image() = default;
  explicit Image(Size size) : size_(size) {}
  Image(const Image& other);
  Image& operator=(const Image&) = delete;

  // Null (and logged by the readers) when nothing could be read.
  static std::shared_ptr<Image> imageWithContentsOfFile(const std::string& path);
  static std::shared_ptr<Image> imageWithData(const Data& data);
  static std::shared_ptr<Image> imageWithRepresentation(std::shared_ptr<ImageRep> rep);

  // The image registered under a name, null when none; registering
  // replaces an earlier image of that name (an empty image unregisters it).
  static std::shared_ptr<Image> imageNamed(const std::string& name);
  static void registerImage(const std::string& name, std::shared_ptr<Image> image);

  std::shared_ptr<Image> copy() const;

  Size size() const { return size_; }
  void setSize(Size s) { size_ = s; }
  bool isFlipped() const { return flipped_; }
  void setFlipped(bool f) { flipped_ = f; }
  Rect alignmentRect() const { return alignmentRect_; }
  void setAlignmentRect(const Rect& r) { alignmentRect_ = r; }
  // Whether the image has at least one representation.
  bool isValid() const { return !reps_.empty(); }

  const std::vector<std::shared_ptr<ImageRep>>& representations() const { return reps_; }
  void addRepresentation(std::shared_ptr<ImageRep> rep);
  void removeRepresentation(const std::shared_ptr<ImageRep>& rep);
  void removeAllRepresentations() { reps_.clear(); }
  void replaceRepresentation(size_t index, std::shared_ptr<ImageRep> rep);

  // A vector representation when there is one; otherwise the bitmap whose
  // pixel size is the smallest that covers the rectangle's device size
  // (scaled by deviceScale), else the largest bitmap.
  std::shared_ptr<ImageRep> bestRepresentationForRect(const Rect& rect, double deviceScale = 1.0) const;

  // Draws the part src of the image (image points, y up; an empty src means
  // the whole image) into dst of cr's y-up user space. False when the image
  // has nothing to draw.
  bool drawInRect(cairo_t* cr, const Rect& dst, const Rect& src = Rect(), cairo_operator_t op = CAIRO_OPERATOR_OVER,
                  double fraction = 1.0) const;

  // A new premultiplied bitmap of the given pixel size with the whole image
  // drawn stretched into it (point size = the pixel size). Null when the
  // size is empty.
  std::shared_ptr<BitmapImageRep> renderedBitmap(int pixelsWide, int pixelsHigh) const;

  // TIFF data: the first bitmap's pixels, else a rendering at one pixel per
  // point. Empty when the image has nothing to draw.
  Data TIFFRepresentation() const;

 private:
  Size size_;
  bool flipped_ = false;
  Rect alignmentRect_;
  std::vector<std::shared_ptr<ImageRep>> reps_;
};

using ImagePtr = std::shared_ptr<Image>;

}  // namespace vl
