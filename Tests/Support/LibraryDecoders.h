#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/Foundation/Value.h"

// Readers of PNG, JPEG, TIFF and GIF built on the formats' own libraries
// (libpng, libjpeg, libtiff, giflib), for checking what our writers produce.
namespace vltest {

struct TiffTags {
  uint16_t compression = 0, samples = 0, extraCount = 0, extra = 0, resolutionUnit = 0;
  float xRes = 0, yRes = 0;
};

struct PaletteColor {
  uint8_t red = 0, green = 0, blue = 0;
};

struct DecodedImage {
  int width = 0, height = 0;
  // Samples per pixel in `pixels`: 4 (8-bit RGBA, straight alpha) unless a
  // reader was asked for the file's own samples.
  int channels = 4;
  std::vector<uint8_t> pixels;  // top row first
  double xDpi = 0, yDpi = 0;    // 0 when the file records none in inches or metres

  int jpegDensityUnit = -1;  // JPEG: 0 none, 1 per inch, 2 per centimetre
  int pngColorType = -1;     // PNG: the colour type and bit depth as stored
  int pngBitDepth = 0;
  TiffTags tiff;
  int gifColorCount = 0;  // GIF: the palette of the first image and its transparent index (-1: none)
  int gifTransparentIndex = -1;
  std::vector<PaletteColor> gifColors;
  std::vector<uint8_t> gifIndexes;  // palette index of each pixel, top row first

  const uint8_t* at(int x, int y) const {
    return pixels.data() + (static_cast<size_t>(y) * width + x) * static_cast<size_t>(channels);
  }
  int gifIndex(int x, int y) const { return gifIndexes[static_cast<size_t>(y) * width + x]; }
};

// Any PNG, expanded to 8-bit RGBA.
bool readPNG(const vl::Data& data, DecodedImage& out);

// Any JPEG as RGB, with opaque alpha.
bool readJPEG(const vl::Data& data, DecodedImage& out);

enum class TiffPixels {
  StraightRGBA,  // through libtiff's RGBA reader, associated alpha undone
  AsStored,      // the scanlines exactly as written (channels = samples per pixel)
};
bool readTIFF(const vl::Data& data, DecodedImage& out, TiffPixels pixels = TiffPixels::StraightRGBA);

// The first image of a GIF: its indexes and palette, and as RGBA with the
// transparent index clear.
bool readGIF(const vl::Data& data, DecodedImage& out);

}  // namespace vltest
