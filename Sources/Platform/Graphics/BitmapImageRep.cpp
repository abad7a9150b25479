/*
 * Holds an image as one block of RGBA bytes and converts it to and from Qt images, encoded data
 * and cairo surfaces. Decoding goes through a Qt reader into fromQImage, which fills the pixel
 * block and derives the point size from the resolution; encoding and drawing start from that block
 * and turn the ratio of pixels to points back into a resolution or scale. Drawing works on a cairo
 * copy whose pixels are then read back. Sources with several frames keep their encoded bytes, so
 * that changing the frame decodes again into the same block.
 */
#include "Platform/Graphics/BitmapImageRep.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Foundation/Log.h"

namespace vl {

namespace {

// The result points into data without copying, so data must outlive it and any buffer or reader
// built on it.
QByteArray asByteArray(const Data& data) {
  return QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
}

// Resolution of a Qt image in dots per inch; 72 when the file named none
// (Qt then leaves its own screen default in the image).
double resolutionOf(const QImage& image, bool horizontal) {
  static const int defaultX = QImage(1, 1, QImage::Format_ARGB32).dotsPerMeterX();
  static const int defaultY = QImage(1, 1, QImage::Format_ARGB32).dotsPerMeterY();
  int dpm = horizontal ? image.dotsPerMeterX() : image.dotsPerMeterY();
  if (dpm <= 0 || dpm == (horizontal ? defaultX : defaultY)) return 72.0;
  // Dots per metre are whole numbers: undo their rounding for whole dpi values
  // (72 dpi is stored as 2835 or 2834, which read back as 72.009 or 71.98).
  double dpi = dpm * 0.0254;
  // One dot per metre is 0.0254 dpi, so the tolerance covers one full step of rounding. 11811
  // reads as 299.9994 and becomes 300, while 2854 reads as 72.49 and stays fractional.
  double whole = std::round(dpi);
  return std::fabs(dpi - whole) < 0.026 ? whole : dpi;
}

// Adding 127 rounds to the nearest value: 200 at alpha 128 gives 25727 / 255 = 100. Alpha 255
// returns c unchanged.
uint8_t premultiply(uint8_t c, uint8_t a) { return static_cast<uint8_t>((c * a + 127) / 255); }
// Approximate inverse of premultiply: 100 at alpha 128 gives 25564 / 128 = 199, not the 200 it
// came from. Alpha 0 answers 0, as the colour cannot be recovered, and min caps inputs where c
// exceeds a.
uint8_t unpremultiply(uint8_t c, uint8_t a) {
  if (a == 0) return 0;
  return static_cast<uint8_t>(std::min(255, (c * 255 + a / 2) / a));
}

}  // namespace

BitmapImageRep::BitmapImageRep(int pixelsWide, int pixelsHigh, bool premultiplied, bool hasAlpha)
    : premultiplied_(premultiplied) {
  pixelsWide = std::max(0, pixelsWide);
  pixelsHigh = std::max(0, pixelsHigh);
  setPixels(pixelsWide, pixelsHigh);
  setSize(Size{static_cast<double>(pixelsWide), static_cast<double>(pixelsHigh)});
  setAlpha(hasAlpha);
  // The other methods index this block by the pixel size without checking its length, so it must
  // stay width * height * 4 bytes. The cast comes first so that the product is not computed in
  // int.
  pixels_.assign(static_cast<size_t>(pixelsWide) * pixelsHigh * 4, 0);
}

// The copy gets its own pixels but shares the encoded source, which is const, so the two can
// change frames independently.
std::shared_ptr<ImageRep> BitmapImageRep::copy() const { return std::make_shared<BitmapImageRep>(*this); }

std::shared_ptr<BitmapImageRep> BitmapImageRep::fromQImage(const QImage& image) {
  if (image.isNull()) return nullptr;
  QImage rgba = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  // Whether there is alpha is asked of the original image, because the converted format has an
  // alpha channel in any case.
  auto rep = std::make_shared<BitmapImageRep>(rgba.width(), rgba.height(), true, image.hasAlphaChannel());
  for (int y = 0; y < rgba.height(); ++y)
    std::memcpy(rep->pixels_.data() + static_cast<size_t>(y) * rep->bytesPerRow(), rgba.constScanLine(y),
                static_cast<size_t>(rep->bytesPerRow()));
  // 600 pixels at 300 dpi become 144 points. Each axis uses its own resolution.
  rep->setSize(Size{rgba.width() * 72.0 / resolutionOf(image, true), rgba.height() * 72.0 / resolutionOf(image, false)});
  return rep;
}

bool BitmapImageRep::canInitWithData(const Data& data) {
  if (data.empty()) return false;
  QByteArray bytes = asByteArray(data);
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  return reader.canRead();
}

std::vector<std::string> BitmapImageRep::readableFileTypes() {
  std::vector<std::string> types;
  for (const QByteArray& f : QImageReader::supportedImageFormats()) {
    std::string t = f.toLower().toStdString();
    // PDF and SVG have representations of their own.
    if (t == "pdf" || t == "svg" || t == "svgz") continue;
    types.push_back(t);
  }
  return types;
}

std::shared_ptr<BitmapImageRep> BitmapImageRep::imageRepWithData(const Data& data) {
  if (data.empty()) return nullptr;
  // This copy keeps the bytes alive for the reader below and, with several frames, for later calls
  // of loadFrame.
  auto source = std::make_shared<const Data>(data);
  QByteArray bytes = asByteArray(*source);
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  // Qt answers 0 for formats without animation and -1 on error; both count as a single frame.
  int frames = std::max(1, reader.imageCount());
  QImage first = reader.read();
  if (first.isNull()) {
    VLLog("Cannot decode image data: %s", reader.errorString().toUtf8().constData());
    return nullptr;
  }
  auto rep = fromQImage(first);
  if (!rep) return nullptr;
  rep->frameCount_ = frames;
  if (frames > 1) rep->source_ = std::move(source);
  return rep;
}

// Decodes one frame over the current pixels, discarding anything drawn into them. The pixels are
// written after decoding has succeeded, so a failure leaves the previous frame in place.
bool BitmapImageRep::loadFrame(int frame) {
  if (!source_) return false;
  QByteArray bytes = asByteArray(*source_);
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // When the reader cannot jump, the earlier frames are read and dropped: for frame 2, two reads
  // are discarded and the next one is kept.
  if (!reader.jumpToImage(frame)) {
    for (int i = 0; i < frame; ++i)
      if (reader.read().isNull()) return false;
  }
  QImage image = reader.read();
  if (image.isNull()) return false;
  QImage rgba = image.convertToFormat(premultiplied_ ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBA8888);
  // The pixel block is not resized here, so a frame of another size must be scaled to fit before
  // its rows are copied.
  if (rgba.width() != pixelsWide() || rgba.height() != pixelsHigh()) rgba = rgba.scaled(pixelsWide(), pixelsHigh());
  for (int y = 0; y < rgba.height(); ++y)
    std::memcpy(pixels_.data() + static_cast<size_t>(y) * bytesPerRow(), rgba.constScanLine(y),
                static_cast<size_t>(bytesPerRow()));
  return true;
}

bool BitmapImageRep::setCurrentFrame(int frame) {
  if (frame < 0 || frame >= frameCount_) return false;
  // Asking for the current frame does not decode again, so drawing done on it survives. This also
  // answers frame 0 of single-frame images, which have no source to load from.
  if (frame == currentFrame_) return true;
  if (!loadFrame(frame)) return false;
  currentFrame_ = frame;
  return true;
}

// Outside the bitmap this gives transparent black, whereas setPixel ignores such coordinates.
void BitmapImageRep::getPixel(int x, int y, uint8_t rgba[4]) const {
  if (x < 0 || y < 0 || x >= pixelsWide() || y >= pixelsHigh()) {
    std::memset(rgba, 0, 4);
    return;
  }
  std::memcpy(rgba, pixels_.data() + (static_cast<size_t>(y) * pixelsWide() + x) * 4, 4);
}

void BitmapImageRep::setPixel(int x, int y, const uint8_t rgba[4]) {
  if (x < 0 || y < 0 || x >= pixelsWide() || y >= pixelsHigh()) return;
  std::memcpy(pixels_.data() + (static_cast<size_t>(y) * pixelsWide() + x) * 4, rgba, 4);
}

QImage BitmapImageRep::toQImage() const {
  if (pixelsWide() == 0 || pixelsHigh() == 0) return QImage();
  QImage image(pixelsWide(), pixelsHigh(),
               premultiplied_ ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBA8888);
  for (int y = 0; y < pixelsHigh(); ++y)
    std::memcpy(image.scanLine(y), pixels_.data() + static_cast<size_t>(y) * bytesPerRow(),
                static_cast<size_t>(bytesPerRow()));
  if (size().width > 0 && size().height > 0) {
    // Points are 1/72 inch and an inch is 0.0254 m: 600 pixels over 144 points are 300 dpi, stored
    // as 11811, which resolutionOf turns back into 300.
    image.setDotsPerMeterX(static_cast<int>(std::lround(pixelsWide() * 72.0 / size().width / 0.0254)));
    image.setDotsPerMeterY(static_cast<int>(std::lround(pixelsHigh() * 72.0 / size().height / 0.0254)));
  }
  return image;
}

Data BitmapImageRep::representationUsingType(const std::string& format, int quality) const {
  QImage image = toQImage();
  if (image.isNull()) return {};
  if (!hasAlpha() || format == "jpeg" || format == "jpg") image = image.convertToFormat(QImage::Format_RGB888);
  else image = image.convertToFormat(QImage::Format_RGBA8888);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, QByteArray::fromStdString(format));
  // A negative quality leaves the writer's own default in force.
  if (quality >= 0) writer.setQuality(quality);
  if (!writer.write(image)) {
    VLLog("Cannot encode image as %s: %s", format.c_str(), writer.errorString().toUtf8().constData());
    return {};
  }
  return Data(bytes.begin(), bytes.end());
}

Data BitmapImageRep::representationUsingType(BitmapFileType type, const BitmapEncodingProperties& properties) const {
  BitmapRowSource source;
  source.pixelsWide = pixelsWide();
  source.pixelsHigh = pixelsHigh();
  source.xResolution = size().width > 0 ? pixelsWide() * 72.0 / size().width : 72.0;
  source.yResolution = size().height > 0 ? pixelsHigh() * 72.0 / size().height : 72.0;
  // Rows are handed over premultiplied, as the encoders expect, whatever the storage. Without
  // alpha the stored fourth byte is ignored and 255 is sent.
  source.renderRows = [this](int y, int rows, uint8_t* rgba, size_t rowBytes) {
    for (int r = 0; r < rows; ++r) {
      const uint8_t* src = pixels_.data() + static_cast<size_t>(y + r) * bytesPerRow();
      uint8_t* dst = rgba + static_cast<size_t>(r) * rowBytes;
      for (int x = 0; x < pixelsWide(); ++x, src += 4, dst += 4) {
        const uint8_t a = hasAlpha() ? src[3] : 255;
        const bool straight = !premultiplied_ && hasAlpha();
        dst[0] = straight ? premultiply(src[0], a) : src[0];
        dst[1] = straight ? premultiply(src[1], a) : src[1];
        dst[2] = straight ? premultiply(src[2], a) : src[2];
        dst[3] = a;
      }
    }
    return true;
  };
  BitmapEncodingProperties wholeBitmap = properties;
  // The pixels are already in memory, so one band covers the whole image.
  wholeBitmap.bandRows = pixelsHigh();
  std::optional<Data> data = encodeBitmap(type, source, wholeBitmap);
  return data ? std::move(*data) : Data();
}

// On failure the surface is returned in its error state rather than as null, so callers check its
// status and still destroy it.
cairo_surface_t* BitmapImageRep::createCairoSurface() const {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelsWide(), pixelsHigh());
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return surface;
  cairo_surface_flush(surface);
  unsigned char* dst = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < pixelsHigh(); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * stride);
    const uint8_t* src = pixels_.data() + static_cast<size_t>(y) * bytesPerRow();
    for (int x = 0; x < pixelsWide(); ++x, src += 4) {
      uint8_t a = hasAlpha() ? src[3] : 255;
      uint8_t r = src[0], g = src[1], b = src[2];
      if (!premultiplied_ || !hasAlpha()) {
        r = premultiply(r, a);
        g = premultiply(g, a);
        b = premultiply(b, a);
      }
      // Cairo's ARGB32 is a 32-bit word in native byte order, so the word is built by shifts
      // instead of copying bytes. Straight red (255, 0, 0, 128) becomes 0x80800000.
      row[x] = (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
    }
  }
  // Tells cairo that the memory was changed behind its back; the flush above is the matching step
  // before direct access.
  cairo_surface_mark_dirty(surface);
  return surface;
}

// Requires an image surface of exactly this pixel size, since the rows are written into the
// existing block. A mismatch answers false and leaves the pixels alone.
bool BitmapImageRep::readFromCairoSurface(cairo_surface_t* surface) {
  if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32 ||
      cairo_image_surface_get_width(surface) != pixelsWide() || cairo_image_surface_get_height(surface) != pixelsHigh())
    return false;
  cairo_surface_flush(surface);
  const unsigned char* src = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < pixelsHigh(); ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(y) * stride);
    uint8_t* dst = pixels_.data() + static_cast<size_t>(y) * bytesPerRow();
    for (int x = 0; x < pixelsWide(); ++x, dst += 4) {
      uint32_t p = row[x];
      uint8_t a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      // For straight storage the division loses precision, so a round trip through cairo can shift
      // translucent colours even where nothing was drawn: 200 at alpha 128 returns as 199.
      if (!premultiplied_) {
        r = unpremultiply(r, a);
        g = unpremultiply(g, a);
        b = unpremultiply(b, a);
      }
      dst[0] = r;
      dst[1] = g;
      dst[2] = b;
      dst[3] = a;
    }
  }
  return true;
}

bool BitmapImageRep::drawWithCairo(const std::function<void(cairo_t*)>& fn) {
  if (pixelsWide() == 0 || pixelsHigh() == 0) return false;
  cairo_surface_t* surface = createCairoSurface();
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return false;
  }
  cairo_t* cr = cairo_create(surface);
  cairo_translate(cr, 0, pixelsHigh());
  double sw = size().width > 0 ? size().width : pixelsWide();
  double sh = size().height > 0 ? size().height : pixelsHigh();
  // Together with the translation this puts the origin at the bottom-left. For 200 x 100 pixels
  // over 100 x 50 points the scale is (2, -2): point (0, 0) lands on pixel row 100 and point (0,
  // 50) on row 0.
  cairo_scale(cr, pixelsWide() / sw, -pixelsHigh() / sh);
  fn(cr);
  cairo_destroy(cr);
  // Drawing reaches the representation here; until then fn has changed the temporary surface
  // alone.
  bool ok = readFromCairoSurface(surface);
  cairo_surface_destroy(surface);
  return ok;
}

bool BitmapImageRep::drawInRect(cairo_t* cr, const Rect& rect, cairo_operator_t op, double fraction) const {
  if (!cr || pixelsWide() == 0 || pixelsHigh() == 0 || rect.isEmpty()) return false;
  // The surface is built anew on each call, so every draw costs a pass over all pixels.
  cairo_surface_t* surface = createCairoSurface();
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return false;
  }
  return paintSurfaceInRect(cr, surface, pixelsWide(), pixelsHigh(), rect, op, fraction);
}

}  // namespace vl
