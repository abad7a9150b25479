#pragma once
// Streaming bitmap encoders: PNG (zlib, deflated on the thread pool), JPEG
// (libjpeg), TIFF (libtiff) and GIF (giflib, palette and dithering by
// libimagequant). An encoder pulls the rows of its source in bands, top row
// first, so an image is never held whole (GIF keeps one index byte per pixel
// of a band and reads the rows twice: once for the palette, once to remap).
// The output is the same for any band height. Failures are logged and answer none or false.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"

namespace vl {

enum class BitmapFileType { TIFF, GIF, JPEG, PNG };

// "png", "jpeg"/"jpg", "tiff"/"tif", "gif" (any case); none for other names.
std::optional<BitmapFileType> bitmapFileTypeForName(const std::string& name);

struct BitmapRowSource {
  int pixelsWide = 0;
  int pixelsHigh = 0;
  // Dots per inch along each axis.
  double xResolution = 72;
  double yResolution = 72;
  // Renders rows [y, y + rows), top row first, as premultiplied RGBA with 8
  // bits per component into rgba (rowBytes apart); false on failure. Rows
  // may be asked again.
  std::function<bool(int y, int rows, uint8_t* rgba, size_t rowBytes)> renderRows;
};

struct BitmapEncodingProperties {
  // 0 (smallest) to 1 (best): JPEG quality, and the quality of JPEG-compressed
  // TIFF. None: the library's default.
  std::optional<double> compressionFactor;
  // TIFF compression in the platform's numbering: 1 none, 5 LZW, 6 JPEG,
  // 32773 PackBits (8 and 32946 Deflate). Codes that cannot compress colour
  // pixels (2 to 4 fax, 32766 NeXT) and unknown codes are logged and written
  // with LZW.
  uint64_t tiffCompression = 1;
  // Rows pulled from the source at a time; 0 chooses bands of a few
  // megabytes.
  int bandRows = 0;
};

// PNG keeps alpha (un-premultiplied) and records the resolution (pHYs); JPEG
// flattens alpha over white and records the JFIF density; TIFF writes
// strips with the alpha as an associated-alpha extra sample and the
// resolution tags; GIF uses at most 256 colours, one of them transparent when
// the image has pixels below half opacity, and refuses sides above 65535.
std::optional<Data> encodeBitmap(BitmapFileType type, const BitmapRowSource& source,
                                 const BitmapEncodingProperties& properties = {});
// The same written to a file, atomically: into a temporary file beside the
// target, then renamed over it. False (logged) on failure, the old file kept.
bool writeBitmapToFile(BitmapFileType type, const BitmapRowSource& source,
                       const BitmapEncodingProperties& properties, const std::string& path);

}  // namespace vl
