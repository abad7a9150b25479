/*
 * Decodes PNG, JPEG, TIFF and GIF bytes through libpng, libjpeg, libtiff and giflib into
 * four-channel pixels, and keeps facts of the stored format such as density, tags or palette
 * beside them. PNG and GIF pull their input through a shared read cursor, JPEG reads the memory
 * directly, and TIFF goes through a scratch file removed before returning. The readers fill the
 * caller's image as they go, so after a false answer it may hold part of a result.
 */
#include "Support/LibraryDecoders.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "Support/TestEnvironment.h"

namespace vltest {

namespace {

// A cursor over bytes it does not own. The offset stays within the data's size, because the PNG
// callback checks and the GIF callback clamps before advancing it.
struct ReadState {
  const vl::Data* data;
  size_t offset;
};

// The manager must stay the first member: the error handler receives a pointer to it and casts
// that back to JpegErr to reach the jump buffer.
struct JpegErr {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

// Divides the alpha out again, rounding to nearest: c 64 with a 128 gives (16320 + 64) / 128 =
// 128. A colour above its alpha is capped at 255, and zero alpha gives 0 instead of a division by
// zero.
uint8_t unpremultiplied(uint32_t c, uint8_t a) {
  return a ? static_cast<uint8_t>(std::min<uint32_t>(255, (c * 255 + a / 2) / a)) : 0;
}

// libtiff reads from a file; each call gets its own name in the private test folder.
std::string scratchTiffPath() {
  static int counter = 0;
  const std::filesystem::path dir = std::filesystem::path(sandboxRoot().empty() ? std::filesystem::temp_directory_path().string()
                                                                                : sandboxRoot()) /
                                    "decoders";
  std::filesystem::create_directories(dir);
  return (dir / ("read-" + std::to_string(++counter) + ".tiff")).string();
}

}  // namespace

bool readPNG(const vl::Data& data, DecodedImage& out) {
  ReadState st{&data, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, including the short read raised in the callback
  // below, so one place frees both structures.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &st, [](png_structp p, png_bytep bytes, png_size_t n) {
    auto* s = static_cast<ReadState*>(png_get_io_ptr(p));
    // png_error does not return, so the copy below never runs past the end of the data.
    if (s->offset + n > s->data->size()) png_error(p, "short read");
    std::memcpy(bytes, s->data->data() + s->offset, n);
    s->offset += n;
  });
  png_read_info(png, info);
  // Taken before the conversions below are applied, so these describe the file and not the RGBA
  // output.
  out.pngColorType = png_get_color_type(png, info);
  out.pngBitDepth = png_get_bit_depth(png, info);
  // Any PNG (other tools write their own kinds) as 8-bit RGBA.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  // Adds an opaque fourth byte only where the expanded image has no alpha of its own.
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  // Puts the conversions into effect; the row reads below rely on four bytes per pixel.
  png_read_update_info(png, info);
  out.width = static_cast<int>(png_get_image_width(png, info));
  out.height = static_cast<int>(png_get_image_height(png, info));
  out.channels = 4;
  png_uint_32 xppm = 0, yppm = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &xppm, &yppm, &unit) && unit == PNG_RESOLUTION_METER) {
    // Pixels per metre to pixels per inch: 2835 becomes about 72.01.
    out.xDpi = xppm * 0.0254;
    out.yDpi = yppm * 0.0254;
  }
  out.pixels.resize(static_cast<size_t>(out.width) * out.height * 4);
  for (int y = 0; y < out.height; ++y)
    png_read_row(png, out.pixels.data() + static_cast<size_t>(y) * out.width * 4, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool readJPEG(const vl::Data& data, DecodedImage& out) {
  jpeg_decompress_struct info;
  JpegErr err;
  info.err = jpeg_std_error(&err.mgr);
  // The library's default handler ends the process; this one returns control to the setjmp below.
  err.mgr.error_exit = [](j_common_ptr c) { longjmp(reinterpret_cast<JpegErr*>(c->err)->jump, 1); };
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&info, TRUE);
  // Must follow the header read, which sets a default output colour space, and precede the start
  // of decompression.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  out.width = static_cast<int>(info.output_width);
  out.height = static_cast<int>(info.output_height);
  out.channels = 4;
  out.jpegDensityUnit = info.density_unit;
  // Unit 1 means dots per inch; for other units the dpi fields keep the values they came with.
  if (info.density_unit == 1) {
    out.xDpi = info.X_density;
    out.yDpi = info.Y_density;
  }
  std::vector<uint8_t> line(static_cast<size_t>(out.width) * 3);
  out.pixels.resize(static_cast<size_t>(out.width) * out.height * 4);
  while (info.output_scanline < info.output_height) {
    // Taken before the read, which advances output_scanline.
    const int y = static_cast<int>(info.output_scanline);
    JSAMPROW row = line.data();
    jpeg_read_scanlines(&info, &row, 1);
    for (int x = 0; x < out.width; ++x) {
      uint8_t* p = out.pixels.data() + (static_cast<size_t>(y) * out.width + x) * 4;
      std::memcpy(p, &line[static_cast<size_t>(x) * 3], 3);
      p[3] = 255;
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// AsStored copies the scanlines untouched, so premultiplied colours stay premultiplied; otherwise
// libtiff converts the image to RGBA and the alpha is divided out here.
bool readTIFF(const vl::Data& data, DecodedImage& out, TiffPixels pixels) {
  const std::string path = scratchTiffPath();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) {
    std::filesystem::remove(path);
    return false;
  }
  uint32_t w = 0, h = 0;
  TiffTags& tags = out.tiff;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &tags.compression);
  TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &tags.samples);
  uint16_t* extras = nullptr;
  // The array belongs to libtiff and lives no longer than the open file, so its first entry is
  // copied out.
  if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &tags.extraCount, &extras) && tags.extraCount > 0) tags.extra = extras[0];
  TIFFGetField(tif, TIFFTAG_XRESOLUTION, &tags.xRes);
  TIFFGetField(tif, TIFFTAG_YRESOLUTION, &tags.yRes);
  // The defaulted call gives inches when the file has no unit tag.
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &tags.resolutionUnit);
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(h);
  out.xDpi = tags.xRes;
  out.yDpi = tags.yRes;
  bool ok = false;
  if (pixels == TiffPixels::AsStored) {
    // 8-bit RGBA scanlines only: other layouts answer false.
    out.channels = tags.samples;
    out.pixels.resize(static_cast<size_t>(w) * h * 4);
    ok = tags.samples == 4;
    for (uint32_t y = 0; ok && y < h; ++y)
      ok = TIFFReadScanline(tif, out.pixels.data() + static_cast<size_t>(y) * w * 4, y) == 1;
  } else {
    // libtiff's RGBA reader answers associated alpha as stored (premultiplied).
    std::vector<uint32_t> raster(static_cast<size_t>(w) * h);
    // Asks for the top row first, since the plain RGBA call would put the bottom row first.
    ok = TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0) == 1;
    out.channels = 4;
    out.pixels.resize(raster.size() * 4);
    for (size_t i = 0; i < raster.size(); ++i) {
      const uint32_t p = raster[i];
      const uint8_t a = static_cast<uint8_t>(TIFFGetA(p));
      out.pixels[i * 4 + 0] = unpremultiplied(TIFFGetR(p), a);
      out.pixels[i * 4 + 1] = unpremultiplied(TIFFGetG(p), a);
      out.pixels[i * 4 + 2] = unpremultiplied(TIFFGetB(p), a);
      out.pixels[i * 4 + 3] = a;
    }
  }
  TIFFClose(tif);
  std::filesystem::remove(path);
  return ok;
}

bool readGIF(const vl::Data& data, DecodedImage& out) {
  ReadState st{&data, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&st,
                              [](GifFileType* g, GifByteType* bytes, int n) {
                                auto* s = static_cast<ReadState*>(g->UserData);
                                // Hands over what is left when less remains than asked: 3 bytes
                                // for a request of 10, and 0 at the end.
                                const size_t k = std::min(static_cast<size_t>(n), s->data->size() - s->offset);
                                std::memcpy(bytes, s->data->data() + s->offset, k);
                                s->offset += k;
                                return static_cast<int>(k);
                              },
                              &error);
  if (!gif) return false;
  const bool slurped = DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1;
  const SavedImage* image = slurped ? &gif->SavedImages[0] : nullptr;
  // The image's own colour map takes precedence over the screen's; with neither, the file is
  // refused below.
  const ColorMapObject* map = !image ? nullptr : image->ImageDesc.ColorMap ? image->ImageDesc.ColorMap : gif->SColorMap;
  const size_t count = static_cast<size_t>(gif->SWidth) * gif->SHeight;
  // The first image must cover the whole screen for its raster to be the picture.
  if (!map || !image->RasterBits || static_cast<size_t>(image->ImageDesc.Width) * image->ImageDesc.Height < count) {
    DGifCloseFile(gif, &error);
    return false;
  }
  out.gifColorCount = map->ColorCount;
  out.gifColors.clear();
  for (int i = 0; i < map->ColorCount; ++i)
    out.gifColors.push_back({map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
  // No pixel index is negative, so -1 matches nothing and leaves the picture without a transparent
  // colour.
  out.gifTransparentIndex = -1;
  GraphicsControlBlock gcb;
  if (DGifSavedExtensionToGCB(gif, 0, &gcb) == GIF_OK) out.gifTransparentIndex = gcb.TransparentColor;
  out.width = gif->SWidth;
  out.height = gif->SHeight;
  out.channels = 4;
  // Copied because closing the file frees the raster.
  out.gifIndexes.assign(image->RasterBits, image->RasterBits + count);
  out.pixels.resize(count * 4);
  for (size_t i = 0; i < count; ++i) {
    const int index = out.gifIndexes[i];
    // An index past the palette, such as 7 with 4 colours, becomes transparent black instead of
    // reading beyond the map.
    const bool clear = index == out.gifTransparentIndex || index >= map->ColorCount;
    const GifColorType c = clear ? GifColorType{0, 0, 0} : map->Colors[index];
    out.pixels[i * 4 + 0] = c.Red;
    out.pixels[i * 4 + 1] = c.Green;
    out.pixels[i * 4 + 2] = c.Blue;
    out.pixels[i * 4 + 3] = clear ? 0 : 255;
  }
  DGifCloseFile(gif, &error);
  return true;
}

}  // namespace vltest
