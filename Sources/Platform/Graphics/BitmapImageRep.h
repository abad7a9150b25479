#pragma once
// BitmapImageRep: 8 bits per sample, 4 samples per pixel (red, green, blue,
// alpha in that byte order), not planar, rows from the top, alpha stored
// premultiplied or not. The pixel size and the point size are independent
// (their ratio is the resolution: 72 dpi when they are equal). PNG, JPEG, GIF
// and TIFF files are read through Qt's image readers.
#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Platform/Graphics/BitmapEncoders.h"
#include "Platform/Graphics/ImageRep.h"

namespace vl {

class BitmapImageRep : public ImageRep {
 public:
  static constexpr const char* kClassName = "NSBitmapImageRep";

  // A cleared bitmap of w x h pixels whose point size is (w, h).
  BitmapImageRep(int pixelsWide, int pixelsHigh, bool premultiplied = true, bool hasAlpha = true);
  // From a Qt image (any format); the point size follows its resolution.
  static std::shared_ptr<BitmapImageRep> fromQImage(const QImage& image);
  // The frames of encoded image data (PNG, JPEG, GIF, TIFF, ...); the first is
  // the image, the frame count is kept. Null when the data do not decode.
  static std::shared_ptr<BitmapImageRep> imageRepWithData(const Data& data);
  static bool canInitWithData(const Data& data);
  static std::vector<std::string> readableFileTypes();

  const char* className() const override { return kClassName; }
  std::shared_ptr<ImageRep> copy() const override;

  int bitsPerSample() const { return 8; }
  int samplesPerPixel() const { return 4; }
  int bitsPerPixel() const { return 32; }
  int bytesPerRow() const { return pixelsWide() * 4; }
  bool isPremultiplied() const { return premultiplied_; }
  bool isPlanar() const { return false; }
  uint8_t* bitmapData() { return pixels_.data(); }
  const uint8_t* bitmapData() const { return pixels_.data(); }
  size_t byteCount() const { return pixels_.size(); }

  // "NSDeviceRGBColorSpace" on creation; retagging changes only the tag.
  const std::string& colorSpaceName() const { return colorSpaceName_; }
  void retagWithColorSpaceName(std::string name) { colorSpaceName_ = std::move(name); }

  // Number of frames of an animated source (1 otherwise), the frame shown, and
  // changing it (false when out of range or the source is gone).
  int frameCount() const { return frameCount_; }
  int currentFrame() const { return currentFrame_; }
  bool setCurrentFrame(int frame);

  // Pixel (x from the left, y from the top row): red, green, blue, alpha as stored.
  void getPixel(int x, int y, uint8_t rgba[4]) const;
  void setPixel(int x, int y, const uint8_t rgba[4]);

  // Qt image of the pixels (ARGB32 premultiplied or not, as stored), with the
  // resolution of the point size.
  QImage toQImage() const;
  // Encoded data: "png", "jpeg", "tiff", "gif"... through Qt's writers; empty
  // on failure. quality -1 is the writer's default.
  Data representationUsingType(const std::string& format, int quality = -1) const;
  // Encoded data through the bitmap encoders with their properties, the
  // resolution taken from the point size; empty on failure.
  Data representationUsingType(BitmapFileType type, const BitmapEncodingProperties& properties) const;
  Data TIFFRepresentation() const { return representationUsingType("tiff"); }
  Data PNGRepresentation() const { return representationUsingType("png"); }

  // A premultiplied cairo surface with a copy of the pixels (the caller
  // destroys it).
  cairo_surface_t* createCairoSurface() const;
  // Replaces the pixels by those of a cairo ARGB32 surface of the same pixel size.
  bool readFromCairoSurface(cairo_surface_t* surface);

  // Draws into the pixels: fn gets a cairo context whose user space is the
  // representation's point space, y up (the origin at the bottom-left).
  // False when no context could be made.
  bool drawWithCairo(const std::function<void(cairo_t*)>& fn);

  using ImageRep::drawInRect;
  bool drawInRect(cairo_t* cr, const Rect& rect, cairo_operator_t op = CAIRO_OPERATOR_OVER,
                  double fraction = 1.0) const override;

 private:
  bool loadFrame(int frame);

  std::vector<uint8_t> pixels_;
  bool premultiplied_ = true;
  std::string colorSpaceName_ = "NSDeviceRGBColorSpace";
  int frameCount_ = 1;
  int currentFrame_ = 0;
  std::shared_ptr<const Data> source_;  // encoded data of a multi-frame source
};

using BitmapImageRepPtr = std::shared_ptr<BitmapImageRep>;

}  // namespace vl
