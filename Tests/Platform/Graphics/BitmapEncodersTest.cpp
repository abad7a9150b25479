// The encoders' files read back by each format's own library.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/BitmapEncoders.h"
#include "Platform/Graphics/BitmapImageRep.h"

namespace {

using vl::BitmapEncodingProperties;
using vl::BitmapFileType;
using vl::BitmapRowSource;
using vl::Data;

struct Rgba {
  int r, g, b, a;
};

// Straight colour of the test picture: columns 0-4 transparent, 5-9 half
// opaque, the rest opaque; red follows x, green follows y.
Rgba pictureColor(int x, int y) {
  const int a = x < 5 ? 0 : x < 10 ? 128 : 255;
  return {(x * 7) % 256, (y * 11) % 256, 128, a};
}

int premultiplied(int c, int a) { return (c * a + 127) / 255; }

BitmapRowSource picture(int w = 37, int h = 23, double dpi = 144, int* calls = nullptr) {
  BitmapRowSource s;
  s.pixelsWide = w;
  s.pixelsHigh = h;
  s.xResolution = dpi;
  s.yResolution = dpi;
  s.renderRows = [w, h, calls](int y, int rows, uint8_t* rgba, size_t rowBytes) {
    EXPECT_GE(y, 0);
    EXPECT_LE(y + rows, h);
    if (calls) ++*calls;
    for (int r = 0; r < rows; ++r)
      for (int x = 0; x < w; ++x) {
        const Rgba c = pictureColor(x, y + r);
        uint8_t* p = rgba + r * rowBytes + x * 4;
        p[0] = static_cast<uint8_t>(premultiplied(c.r, c.a));
        p[1] = static_cast<uint8_t>(premultiplied(c.g, c.a));
        p[2] = static_cast<uint8_t>(premultiplied(c.b, c.a));
        p[3] = static_cast<uint8_t>(c.a);
      }
    return true;
  };
  return s;
}

// A picture without transparency.
BitmapRowSource opaquePicture(int w, int h) {
  BitmapRowSource s = picture(w, h);
  s.renderRows = [w](int y, int rows, uint8_t* rgba, size_t rowBytes) {
    for (int r = 0; r < rows; ++r)
      for (int x = 0; x < w; ++x) {
        uint8_t* p = rgba + r * rowBytes + x * 4;
        p[0] = static_cast<uint8_t>(x * 5);
        p[1] = static_cast<uint8_t>((y + r) * 3);
        p[2] = 200;
        p[3] = 255;
      }
    return true;
  };
  return s;
}

// --- readers -----------------------------------------------------------------

struct Decoded {
  int width = 0, height = 0;
  double xDpi = 0, yDpi = 0;
  std::vector<uint8_t> rgba;  // as stored (TIFF: premultiplied)
  int channels = 4;
  const uint8_t* at(int x, int y) const { return rgba.data() + (static_cast<size_t>(y) * width + x) * channels; }
};

struct PngReadState {
  const Data* data;
  size_t offset;
};

void pngReadFn(png_structp png, png_bytep out, png_size_t count) {
  auto* st = static_cast<PngReadState*>(png_get_io_ptr(png));
  if (st->offset + count > st->data->size()) png_error(png, "short read");
  std::memcpy(out, st->data->data() + st->offset, count);
  st->offset += count;
}

bool readPNG(const Data& data, Decoded& out, int& colorType) {
  PngReadState state{&data, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &state, pngReadFn);
  png_read_info(png, info);
  out.width = static_cast<int>(png_get_image_width(png, info));
  out.height = static_cast<int>(png_get_image_height(png, info));
  colorType = png_get_color_type(png, info);
  png_uint_32 xppm = 0, yppm = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &xppm, &yppm, &unit) && unit == PNG_RESOLUTION_METER) {
    out.xDpi = xppm * 0.0254;
    out.yDpi = yppm * 0.0254;
  }
  out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);
  for (int y = 0; y < out.height; ++y) png_read_row(png, out.rgba.data() + static_cast<size_t>(y) * out.width * 4, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

struct JpegErr {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

bool readJPEG(const Data& data, Decoded& out, int& densityUnit) {
  jpeg_decompress_struct info;
  JpegErr err;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = [](j_common_ptr c) { longjmp(reinterpret_cast<JpegErr*>(c->err)->jump, 1); };
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  out.width = static_cast<int>(info.output_width);
  out.height = static_cast<int>(info.output_height);
  out.channels = 3;
  densityUnit = info.density_unit;
  out.xDpi = info.X_density;
  out.yDpi = info.Y_density;
  out.rgba.resize(static_cast<size_t>(out.width) * out.height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.rgba.data() + static_cast<size_t>(info.output_scanline) * out.width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

std::string writeTemp(const Data& data, const std::string& name) {
  const std::string path = (std::filesystem::temp_directory_path() / name).string();
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  return path;
}

struct TiffInfo {
  uint16_t compression = 0, samples = 0, extraCount = 0, extra = 0, resolutionUnit = 0;
  float xRes = 0, yRes = 0;
};

bool readTIFF(const Data& data, Decoded& out, TiffInfo& tags) {
  const std::string path = writeTemp(data, "vl-encoder-test.tiff");
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return false;
  uint32_t w = 0, h = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &tags.compression);
  TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &tags.samples);
  uint16_t* extras = nullptr;
  if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &tags.extraCount, &extras) && tags.extraCount > 0) tags.extra = extras[0];
  TIFFGetField(tif, TIFFTAG_XRESOLUTION, &tags.xRes);
  TIFFGetField(tif, TIFFTAG_YRESOLUTION, &tags.yRes);
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &tags.resolutionUnit);
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(h);
  out.rgba.resize(static_cast<size_t>(w) * h * 4);
  bool ok = tags.samples == 4;
  for (uint32_t y = 0; ok && y < h; ++y) ok = TIFFReadScanline(tif, out.rgba.data() + static_cast<size_t>(y) * w * 4, y) == 1;
  TIFFClose(tif);
  std::filesystem::remove(path);
  return ok;
}

struct GifInfo {
  int colorCount = 0;
  int transparentIndex = -1;
  std::vector<GifColorType> colors;
};

struct GifReadState {
  const Data* data;
  size_t offset;
};

bool readGIF(const Data& data, Decoded& indexes, GifInfo& info) {
  GifReadState st{&data, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&st,
                              [](GifFileType* g, GifByteType* out, int n) {
                                auto* s = static_cast<GifReadState*>(g->UserData);
                                const size_t k = std::min(static_cast<size_t>(n), s->data->size() - s->offset);
                                std::memcpy(out, s->data->data() + s->offset, k);
                                s->offset += k;
                                return static_cast<int>(k);
                              },
                              &error);
  if (!gif) return false;
  if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
    DGifCloseFile(gif, &error);
    return false;
  }
  const SavedImage& image = gif->SavedImages[0];
  const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
  info.colorCount = map ? map->ColorCount : 0;
  if (map) info.colors.assign(map->Colors, map->Colors + map->ColorCount);
  GraphicsControlBlock gcb;
  if (DGifSavedExtensionToGCB(gif, 0, &gcb) == GIF_OK) info.transparentIndex = gcb.TransparentColor;
  indexes.width = gif->SWidth;
  indexes.height = gif->SHeight;
  indexes.channels = 1;
  indexes.rgba.assign(image.RasterBits, image.RasterBits + static_cast<size_t>(indexes.width) * indexes.height);
  DGifCloseFile(gif, &error);
  return true;
}

Data encodeOrFail(BitmapFileType type, const BitmapRowSource& s, const BitmapEncodingProperties& p = {}) {
  std::optional<Data> d = vl::encodeBitmap(type, s, p);
  EXPECT_TRUE(d.has_value());
  return d ? *d : Data();
}

// --- PNG ---------------------------------------------------------------------

TEST(BitmapEncoders, PNGKeepsSizeResolutionAndStraightAlpha) {
  const Data png = encodeOrFail(BitmapFileType::PNG, picture(37, 23, 144));
  Decoded d;
  int colorType = -1;
  ASSERT_TRUE(readPNG(png, d, colorType));
  EXPECT_EQ(d.width, 37);
  EXPECT_EQ(d.height, 23);
  EXPECT_EQ(colorType, PNG_COLOR_TYPE_RGBA);
  EXPECT_NEAR(d.xDpi, 144, 0.05);
  EXPECT_NEAR(d.yDpi, 144, 0.05);
  for (int y = 0; y < d.height; ++y)
    for (int x = 0; x < d.width; ++x) {
      const Rgba c = pictureColor(x, y);
      const uint8_t* p = d.at(x, y);
      ASSERT_EQ(p[3], c.a) << x << "," << y;
      if (c.a == 0) continue;
      // Straight colour back from premultiplied 8-bit values.
      const int tol = c.a == 255 ? 0 : 2;
      EXPECT_NEAR(p[0], c.r, tol) << x << "," << y;
      EXPECT_NEAR(p[1], c.g, tol) << x << "," << y;
      EXPECT_NEAR(p[2], c.b, tol) << x << "," << y;
    }
}

// --- JPEG --------------------------------------------------------------------

TEST(BitmapEncoders, JPEGFlattensOverWhiteRecordsDensityAndFollowsQuality) {
  BitmapEncodingProperties best;
  best.compressionFactor = 1.0;
  const Data jpeg = encodeOrFail(BitmapFileType::JPEG, picture(64, 48, 300), best);
  Decoded d;
  int unit = -1;
  ASSERT_TRUE(readJPEG(jpeg, d, unit));
  EXPECT_EQ(d.width, 64);
  EXPECT_EQ(d.height, 48);
  EXPECT_EQ(unit, 1);
  EXPECT_EQ(d.xDpi, 300);
  EXPECT_EQ(d.yDpi, 300);
  double totalError = 0;
  int maxError = 0;
  for (int y = 0; y < d.height; ++y)
    for (int x = 0; x < d.width; ++x) {
      const Rgba c = pictureColor(x, y);
      const int expected[3] = {premultiplied(c.r, c.a) + 255 - c.a, premultiplied(c.g, c.a) + 255 - c.a,
                               premultiplied(c.b, c.a) + 255 - c.a};
      for (int k = 0; k < 3; ++k) {
        const int e = std::abs(d.at(x, y)[k] - std::min(255, expected[k]));
        totalError += e;
        maxError = std::max(maxError, e);
      }
    }
  // Chroma subsampling blurs the sharp column edges; on average it is close.
  EXPECT_LT(totalError / (d.width * d.height * 3), 8.0);
  EXPECT_LT(maxError, 160);
  // Transparent columns became white.
  EXPECT_GT(d.at(1, 10)[0], 235);
  EXPECT_GT(d.at(1, 10)[1], 235);

  BitmapEncodingProperties small;
  small.compressionFactor = 0.1;
  const Data smaller = encodeOrFail(BitmapFileType::JPEG, picture(64, 48, 300), small);
  EXPECT_LT(smaller.size() * 2, jpeg.size());
}

// --- TIFF --------------------------------------------------------------------

TEST(BitmapEncoders, TIFFWritesCompressionResolutionAndAssociatedAlpha) {
  struct Case {
    uint64_t code;
    uint16_t tag;
    bool lossless;
    bool logsFallback;
  };
  const Case cases[] = {
      {1, COMPRESSION_NONE, true, false},       {5, COMPRESSION_LZW, true, false},
      {32773, COMPRESSION_PACKBITS, true, false}, {6, COMPRESSION_JPEG, false, false},
      {3, COMPRESSION_LZW, true, true},          {32766, COMPRESSION_LZW, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    BitmapEncodingProperties p;
    p.tiffCompression = c.code;
    p.compressionFactor = 1.0;
    vl::LogCapture log;
    const Data tiff = encodeOrFail(BitmapFileType::TIFF, picture(37, 23, 200), p);
    EXPECT_EQ(log.contains("writing LZW instead"), c.logsFallback);
    Decoded d;
    TiffInfo tags;
    ASSERT_TRUE(readTIFF(tiff, d, tags));
    EXPECT_EQ(d.width, 37);
    EXPECT_EQ(d.height, 23);
    EXPECT_EQ(tags.compression, c.tag);
    EXPECT_EQ(tags.samples, 4);
    EXPECT_EQ(tags.extraCount, 1);
    EXPECT_EQ(tags.extra, EXTRASAMPLE_ASSOCALPHA);
    EXPECT_EQ(tags.resolutionUnit, RESUNIT_INCH);
    EXPECT_FLOAT_EQ(tags.xRes, 200);
    EXPECT_FLOAT_EQ(tags.yRes, 200);
    int maxError = 0;
    for (int y = 0; y < d.height; ++y)
      for (int x = 0; x < d.width; ++x) {
        const Rgba col = pictureColor(x, y);
        const int expected[4] = {premultiplied(col.r, col.a), premultiplied(col.g, col.a),
                                 premultiplied(col.b, col.a), col.a};
        for (int k = 0; k < 4; ++k) maxError = std::max(maxError, std::abs(d.at(x, y)[k] - expected[k]));
      }
    if (c.lossless) EXPECT_EQ(maxError, 0);
    else EXPECT_LT(maxError, 24);
  }
}

// --- GIF ---------------------------------------------------------------------

TEST(BitmapEncoders, GIFHasAPaletteAndOneTransparentIndexWhenNeeded) {
  const Data gif = encodeOrFail(BitmapFileType::GIF, picture(37, 23));
  Decoded d;
  GifInfo info;
  ASSERT_TRUE(readGIF(gif, d, info));
  EXPECT_EQ(d.width, 37);
  EXPECT_EQ(d.height, 23);
  EXPECT_GT(info.colorCount, 0);
  EXPECT_LE(info.colorCount, 256);
  ASSERT_GE(info.transparentIndex, 0);
  ASSERT_LT(info.transparentIndex, info.colorCount);
  double error = 0;
  int opaque = 0;
  for (int y = 0; y < d.height; ++y)
    for (int x = 0; x < d.width; ++x) {
      const int index = d.at(x, y)[0];
      ASSERT_LT(index, info.colorCount);
      const Rgba c = pictureColor(x, y);
      if (c.a < 128) {
        EXPECT_EQ(index, info.transparentIndex) << x << "," << y;
        continue;
      }
      EXPECT_NE(index, info.transparentIndex) << x << "," << y;
      const GifColorType& g = info.colors[index];
      error += std::abs(g.Red - c.r) + std::abs(g.Green - c.g) + std::abs(g.Blue - c.b);
      ++opaque;
    }
  // Few enough colours to be near-exact after quantisation.
  EXPECT_LT(error / (opaque * 3), 6.0);

  const Data solid = encodeOrFail(BitmapFileType::GIF, opaquePicture(300, 260));
  Decoded d2;
  GifInfo info2;
  ASSERT_TRUE(readGIF(solid, d2, info2));
  EXPECT_EQ(info2.transparentIndex, -1);
  EXPECT_LE(info2.colorCount, 256);
  double error2 = 0;
  for (int y = 0; y < d2.height; ++y)
    for (int x = 0; x < d2.width; ++x) {
      const GifColorType& g = info2.colors[d2.at(x, y)[0]];
      error2 += std::abs(g.Red - (x * 5) % 256) + std::abs(g.Green - (y * 3) % 256) + std::abs(g.Blue - 200);
    }
  EXPECT_LT(error2 / (d2.width * d2.height * 3), 12.0);
}

TEST(BitmapEncoders, GIFRefusesSidesAbove65535) {
  int calls = 0;
  vl::LogCapture log;
  EXPECT_FALSE(vl::encodeBitmap(BitmapFileType::GIF, picture(65536, 2, 72, &calls)).has_value());
  EXPECT_TRUE(log.contains("larger than GIF allows"));
  EXPECT_EQ(calls, 0);
}

// --- streaming ---------------------------------------------------------------

TEST(BitmapEncoders, BandHeightsDoNotChangeTheFile) {
  for (BitmapFileType type : {BitmapFileType::PNG, BitmapFileType::JPEG, BitmapFileType::TIFF, BitmapFileType::GIF}) {
    SCOPED_TRACE(static_cast<int>(type));
    std::vector<Data> files;
    std::vector<int> calls;
    for (int band : {0, 1, 7, 23, 100}) {
      BitmapEncodingProperties p;
      p.bandRows = band;
      p.tiffCompression = 5;
      int n = 0;
      files.push_back(encodeOrFail(type, picture(300, 61, 72, &n), p));
      calls.push_back(n);
    }
    for (size_t i = 1; i < files.size(); ++i) EXPECT_EQ(files[i], files[0]) << "band case " << i;
    // One row at a time means one call per row (per pass for GIF).
    const int passes = type == BitmapFileType::GIF ? 2 : 1;
    EXPECT_EQ(calls[1], 61 * passes);
    EXPECT_EQ(calls[2], 9 * passes);
  }
}

TEST(BitmapEncoders, FailingSourceOrBadSizeAnswersNone) {
  for (BitmapFileType type : {BitmapFileType::PNG, BitmapFileType::JPEG, BitmapFileType::TIFF, BitmapFileType::GIF}) {
    SCOPED_TRACE(static_cast<int>(type));
    BitmapRowSource s = picture(20, 40);
    auto good = s.renderRows;
    s.renderRows = [good](int y, int rows, uint8_t* rgba, size_t rowBytes) {
      return y < 20 && good(y, rows, rgba, rowBytes);
    };
    BitmapEncodingProperties p;
    p.bandRows = 10;
    vl::LogCapture log;
    EXPECT_FALSE(vl::encodeBitmap(type, s, p).has_value());
    EXPECT_TRUE(log.contains("Cannot render image rows 20 to 30"));

    BitmapRowSource empty = picture(0, 10);
    EXPECT_FALSE(vl::encodeBitmap(type, empty).has_value());
    BitmapRowSource noResolution = picture(4, 4, 0);
    EXPECT_FALSE(vl::encodeBitmap(type, noResolution).has_value());
  }
}

TEST(BitmapEncoders, FileOutputMatchesMemoryAndFailureKeepsTheOldFile) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vl-encoders-files";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  for (BitmapFileType type : {BitmapFileType::PNG, BitmapFileType::JPEG, BitmapFileType::TIFF, BitmapFileType::GIF}) {
    SCOPED_TRACE(static_cast<int>(type));
    const std::string path = (dir / "out.img").string();
    BitmapEncodingProperties p;
    ASSERT_TRUE(vl::writeBitmapToFile(type, picture(), p, path));
    std::ifstream f(path, std::ios::binary);
    const Data onDisk((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(onDisk, encodeOrFail(type, picture(), p));

    BitmapRowSource failing = picture();
    failing.renderRows = [](int, int, uint8_t*, size_t) { return false; };
    vl::LogCapture log;
    EXPECT_FALSE(vl::writeBitmapToFile(type, failing, p, path));
    std::ifstream again(path, std::ios::binary);
    const Data kept((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, onDisk);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
    EXPECT_FALSE(vl::writeBitmapToFile(type, picture(), p, (dir / "missing" / "x.img").string()));
  }
  std::filesystem::remove_all(dir);
}

// --- whole bitmaps -----------------------------------------------------------

TEST(BitmapEncoders, BitmapImageRepRepresentationWithProperties) {
  // 4 x 2 pixels at 144 dpi: point size 2 x 1.
  vl::BitmapImageRep rep(4, 2, /*premultiplied=*/false);
  rep.setSize({2, 1});
  const uint8_t red[4] = {255, 0, 0, 255};
  const uint8_t halfBlue[4] = {0, 0, 255, 128};
  for (int x = 0; x < 4; ++x) {
    rep.setPixel(x, 0, red);
    rep.setPixel(x, 1, halfBlue);
  }
  BitmapEncodingProperties p;
  p.tiffCompression = 32773;
  const Data tiff = rep.representationUsingType(BitmapFileType::TIFF, p);
  Decoded d;
  TiffInfo tags;
  ASSERT_TRUE(readTIFF(tiff, d, tags));
  EXPECT_EQ(tags.compression, COMPRESSION_PACKBITS);
  EXPECT_FLOAT_EQ(tags.xRes, 144);
  // Stored premultiplied as associated alpha.
  EXPECT_EQ(d.at(0, 1)[2], 128);
  EXPECT_EQ(d.at(0, 1)[3], 128);
  EXPECT_EQ(d.at(3, 0)[0], 255);

  const Data png = rep.representationUsingType(BitmapFileType::PNG, {});
  Decoded dp;
  int colorType = 0;
  ASSERT_TRUE(readPNG(png, dp, colorType));
  EXPECT_NEAR(dp.xDpi, 144, 0.05);
  EXPECT_EQ(dp.at(2, 1)[2], 255);
  EXPECT_EQ(dp.at(2, 1)[3], 128);
  // A bitmap shorter than the remapping chunks.
  Decoded dg;
  GifInfo gi;
  ASSERT_TRUE(readGIF(rep.representationUsingType(BitmapFileType::GIF, {}), dg, gi));
  EXPECT_EQ(dg.width, 4);
  EXPECT_EQ(dg.height, 2);
  EXPECT_EQ(gi.transparentIndex, -1);
  EXPECT_EQ(gi.colors[dg.at(0, 0)[0]].Red, 255);
  EXPECT_EQ(gi.colors[dg.at(0, 1)[0]].Blue, 255);
  // A single colour.
  vl::BitmapImageRep plain(3, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) plain.setPixel(x, y, red);
  Decoded ds;
  GifInfo gs;
  ASSERT_TRUE(readGIF(plain.representationUsingType(BitmapFileType::GIF, {}), ds, gs));
  EXPECT_EQ(gs.colors[ds.at(1, 1)[0]].Red, 255);
  EXPECT_EQ(gs.colors[ds.at(1, 1)[0]].Green, 0);
  // The older form is unchanged.
  EXPECT_FALSE(rep.representationUsingType("png").empty());
}

}  // namespace
