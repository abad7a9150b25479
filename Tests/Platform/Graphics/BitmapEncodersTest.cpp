// The encoders' files read back by each format's own library.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include <png.h>
#include <tiffio.h>

#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/BitmapEncoders.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Support/LibraryDecoders.h"
#include "Support/TestEnvironment.h"

namespace {

using vl::BitmapEncodingProperties;
using vl::BitmapFileType;
using vl::BitmapRowSource;
using vl::Data;

// Channels are int rather than bytes so that the tests can subtract and sum them without wrapping.
struct Rgba {
  int r, g, b, a;
};

// Straight colour of the test picture: columns 0-4 transparent, 5-9 half
// opaque, the rest opaque; red follows x, green follows y.
Rgba pictureColor(int x, int y) {
  // Pixel (7, 2) is (49, 22, 128) with alpha 128. At the default 37 x 23 neither ramp wraps, since
  // 36 * 7 = 252 and 22 * 11 = 242; in wider or taller pictures the modulo adds sharp edges, the
  // first in red between columns 36 and 37.
  const int a = x < 5 ? 0 : x < 10 ? 128 : 255;
  return {(x * 7) % 256, (y * 11) % 256, 128, a};
}

// Integer premultiplication, with 127 added so that the division rounds to the nearest value.
// Alpha 255 gives c back unchanged and alpha 0 gives 0; c = 49 at alpha 128 gives 6399 / 255 = 25.
// Tests that demand exact equality depend on the encoders' input being rounded this way.
int premultiplied(int c, int a) { return (c * a + 127) / 255; }

// Source of premultiplied rows computed on demand from pictureColor(), so any band can be asked
// for in any order and as often as an encoder likes. When calls is given, each request adds one to
// it; only the pointer is captured, so the counter has to outlive the source.
BitmapRowSource picture(int w = 37, int h = 23, double dpi = 144, int* calls = nullptr) {
  BitmapRowSource s;
  s.pixelsWide = w;
  s.pixelsHigh = h;
  s.xResolution = dpi;
  s.yResolution = dpi;
  s.renderRows = [w, h, calls](int y, int rows, uint8_t* rgba, size_t rowBytes) {
    // These two checks run inside the encoder's own calls: a band may never start above the
    // picture or reach past its last row, so a short last band must be asked for with its true
    // height.
    EXPECT_GE(y, 0);
    EXPECT_LE(y + rows, h);
    if (calls) ++*calls;
    for (int r = 0; r < rows; ++r)
      for (int x = 0; x < w; ++x) {
        const Rgba c = pictureColor(x, y + r);
        // Rows are placed by rowBytes and not by w * 4, so a caller's buffer may have padding at
        // the end of a row.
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
  // Size and resolution come from picture(), but the callback is replaced, so the band checks and
  // the call count do not apply here.
  BitmapRowSource s = picture(w, h);
  s.renderRows = [w](int y, int rows, uint8_t* rgba, size_t rowBytes) {
    for (int r = 0; r < rows; ++r)
      for (int x = 0; x < w; ++x) {
        uint8_t* p = rgba + r * rowBytes + x * 4;
        // The casts wrap at 256: column 52 gives 260, stored as 4. Readers of this picture have to
        // apply the same modulo.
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

using Decoded = vltest::DecodedImage;

// Encodes to memory and reports a failure without stopping the test, because a gtest ASSERT cannot
// be used in a function that returns a value. The caller then gets empty Data, and its own ASSERT
// on the reader ends the test.
Data encodeOrFail(BitmapFileType type, const BitmapRowSource& s, const BitmapEncodingProperties& p = {}) {
  std::optional<Data> d = vl::encodeBitmap(type, s, p);
  EXPECT_TRUE(d.has_value());
  return d ? *d : Data();
}

// --- PNG ---------------------------------------------------------------------

TEST(BitmapEncoders, PNGKeepsSizeResolutionAndStraightAlpha) {
  const Data png = encodeOrFail(BitmapFileType::PNG, picture(37, 23, 144));
  Decoded d;
  ASSERT_TRUE(vltest::readPNG(png, d));
  EXPECT_EQ(d.width, 37);
  EXPECT_EQ(d.height, 23);
  EXPECT_EQ(d.pngColorType, PNG_COLOR_TYPE_RGBA);
  EXPECT_EQ(d.pngBitDepth, 8);
  // PNG stores whole pixels per metre, so 144 dpi becomes 5669 and reads back as about 143.99; an
  // exact comparison would fail.
  EXPECT_NEAR(d.xDpi, 144, 0.05);
  EXPECT_NEAR(d.yDpi, 144, 0.05);
  for (int y = 0; y < d.height; ++y)
    for (int x = 0; x < d.width; ++x) {
      const Rgba c = pictureColor(x, y);
      const uint8_t* p = d.at(x, y);
      // Alpha is not altered by premultiplication, so it must match exactly even where colour gets
      // a tolerance.
      ASSERT_EQ(p[3], c.a) << x << "," << y;
      // Premultiplying by zero has erased the colour of these pixels, so there is nothing left to
      // compare.
      if (c.a == 0) continue;
      // Straight colour back from premultiplied 8-bit values.
      const int tol = c.a == 255 ? 0 : 2;
      // At alpha 128 one premultiplied step spans about two straight levels: 49 is stored as 25,
      // which divides back to 49.8 and not 49. Opaque pixels lose nothing and get no tolerance.
      EXPECT_NEAR(p[0], c.r, tol) << x << "," << y;
      EXPECT_NEAR(p[1], c.g, tol) << x << "," << y;
      EXPECT_NEAR(p[2], c.b, tol) << x << "," << y;
    }
}

// Straight RGBA rows of seven kinds in turn, most made so that one filter
// predicts them best: clear rows (none), horizontal ramps (sub), the row
// above plus one (up), rows built from the mean of the left and upper bytes
// (average), noise, rows built by the Paeth predictor over the noise (paeth),
// and noise with partial alpha (read by no other kind: its straight bytes
// change on the way through premultiplied values).
std::vector<uint8_t> filterPictureRows(int w, int h) {
  // Rows are built from top to bottom and bytes from left to right, because later kinds are
  // computed from bytes already written to this row and the one above.
  const size_t stride = static_cast<size_t>(w) * 4;
  std::vector<uint8_t> px(stride * h, 0);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = px.data() + y * stride;
    const uint8_t* up = y > 0 ? row - stride : nullptr;
    for (size_t i = 0; i < stride; ++i) {
      const int channel = static_cast<int>(i % 4);
      // The neighbours a PNG filter sees: the same channel one pixel to the left, above, and above
      // left. Outside the picture they count as 0, as the format defines, so the first row and
      // first pixel need no special case.
      const int a = i >= 4 ? row[i - 4] : 0, b = up ? up[i] : 0, c = up && i >= 4 ? up[i - 4] : 0;
      // A fixed hash of position instead of a random generator, so that each run encodes the same
      // picture.
      const int noise = static_cast<int>((i * 2654435761u + y * 40503u) >> 13) & 255;
      int v = 0;
      switch (y % 7) {
        case 0: v = 0; break;
        // Neighbouring pixels differ by a constant 3 per colour channel: in row 1, channel 1 is 81
        // at x = 10 and 84 at x = 11. Subtracting the left pixel thus leaves a run of equal bytes.
        case 1: v = channel == 3 ? 255 : static_cast<int>(i / 4 * 3 + channel * 50 + y) & 255; break;
        case 2: v = channel == 3 ? 255 : (b + 1) & 255; break;
        // This is exactly the average filter's prediction, so that filter leaves 0 for the colour
        // bytes.
        case 3: v = channel == 3 ? 255 : (a + b) >> 1; break;
        case 4: v = channel == 3 ? 255 : noise; break;
        case 5: {
          // Distances of the Paeth estimate a + b - c from each neighbour. With a = 10, b = 20 and
          // c = 12 the estimate is 18, the distances are 8, 2 and 6, and b is chosen. Ties go to
          // a, then b, then c, and must do so for the prediction to match the filter's.
          const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
          v = channel == 3 ? 255 : (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
          break;
        }
        default: v = channel == 3 ? 160 : noise; break;
      }
      row[i] = static_cast<uint8_t>(v);
    }
  }
  return px;
}

// Serves stored straight pixels as premultiplied rows. The lambda shares ownership of the vector,
// so the pixels live as long as any copy of the source, and the caller may pass a temporary.
BitmapRowSource premultipliedRows(std::shared_ptr<const std::vector<uint8_t>> straight, int w, int h) {
  BitmapRowSource s;
  s.pixelsWide = w;
  s.pixelsHigh = h;
  s.renderRows = [straight, w](int y, int rows, uint8_t* rgba, size_t rowBytes) {
    for (int r = 0; r < rows; ++r)
      for (int x = 0; x < w; ++x) {
        const uint8_t* q = straight->data() + (static_cast<size_t>(y + r) * w + x) * 4;
        uint8_t* p = rgba + r * rowBytes + x * 4;
        for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(premultiplied(q[c], q[3]));
        p[3] = q[3];
      }
    return true;
  };
  return s;
}

// A picture wide enough that its pixel data is deflated in many pieces and
// several rounds: libpng reads it back, and Python's zlib (an independent
// inflater) checks every chunk's CRC, the stream's Adler-32 and end, and
// undoes the filters to the same pixels.
TEST(BitmapEncoders, LargePNGIsOneValidStreamReadBackByTwoDecoders) {
  // Rows of more than 128 KiB, so that every row is deflated on its own.
  const int w = 33000, h = 42;
  const BitmapRowSource source =
      premultipliedRows(std::make_shared<const std::vector<uint8_t>>(filterPictureRows(w, h)), w, h);
  BitmapEncodingProperties banded;
  // Bands of 7 split the 42 rows into six requests, the last one starting at row 35.
  banded.bandRows = 7;
  const Data png = encodeOrFail(BitmapFileType::PNG, source);
  // The band height may affect only how rows are fetched, so both files must agree byte for byte.
  EXPECT_EQ(encodeOrFail(BitmapFileType::PNG, source, banded), png);
  // A source failing near the end, while earlier rows are being deflated.
  BitmapRowSource failing = source;
  // With bands of 7 the first five requests pass, the fifth ending exactly at row 35; the sixth
  // would end at 42 and is refused before anything is rendered. The original callback is copied
  // into the lambda, so source itself still works below.
  failing.renderRows = [good = source.renderRows](int y, int rows, uint8_t* rgba, size_t rowBytes) {
    return y + rows <= 35 && good(y, rows, rgba, rowBytes);
  };
  {
    vl::LogCapture log;
    EXPECT_FALSE(vl::encodeBitmap(BitmapFileType::PNG, failing, banded).has_value());
    // The message names the first row of the band and the row after its last one.
    EXPECT_TRUE(log.contains("Cannot render image rows 35 to 42"));
  }
  Decoded d;
  ASSERT_TRUE(vltest::readPNG(png, d));
  ASSERT_EQ(d.width, w);
  ASSERT_EQ(d.height, h);
  std::vector<uint8_t> expected(static_cast<size_t>(w) * 4);
  for (int y = 0; y < h; ++y) {
    // The expected row is rendered afresh, one row at a time, in the premultiplied form that the
    // encoder received.
    source.renderRows(y, 1, expected.data(), expected.size());
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = d.at(x, y);
      const uint8_t* e = expected.data() + x * 4;
      ASSERT_EQ(p[3], e[3]) << x << "," << y;
      if (e[3] == 0) continue;
      // Straight values cannot be compared exactly at alpha 160: 101 premultiplies to 63, which
      // reads back as 100. Premultiplying the decoded value again gives 63 once more, so equality
      // holds in this form.
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(premultiplied(p[c], p[3]), e[c]) << x << "," << y << " channel " << c;
    }
  }

  const std::string pngPath = vltest::sandboxRoot() + "/large.png";
  const std::string rawPath = vltest::sandboxRoot() + "/large.rgba";
  // The stream is a temporary, closed at the end of the statement, so the whole file is on disk
  // before Python opens it. The same holds for the other two files.
  std::ofstream(pngPath, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  std::ofstream(rawPath, std::ios::binary)
      .write(reinterpret_cast<const char*>(d.pixels.data()), std::streamsize(d.pixels.size()));
  // The script walks the chunks (length, kind, body, CRC: 12 bytes plus the body), joins the IDAT
  // bodies and inflates them as one stream, which must end once with no bytes left over. It then
  // undoes each row's filter using the rows already restored and compares the result with the
  // pixels libpng decoded, so the two decoders are checked against each other.
  const std::string script =
      "import struct, sys, zlib\n"
      "data = open(sys.argv[1], 'rb').read()\n"
      "assert data[:8] == b'\\x89PNG\\r\\n\\x1a\\n'\n"
      "pos, kinds, idat = 8, [], b''\n"
      "while pos < len(data):\n"
      "    n, = struct.unpack('>I', data[pos:pos + 4])\n"
      "    kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + n]\n"
      "    crc, = struct.unpack('>I', data[pos + 8 + n:pos + 12 + n])\n"
      "    assert zlib.crc32(kind + body) == crc, kind\n"
      "    kinds.append(kind.decode())\n"
      "    if kind == b'IDAT': idat += body\n"
      "    pos += 12 + n\n"
      "assert pos == len(data) and kinds[0] == 'IHDR' and kinds[-1] == 'IEND'\n"
      "w, h, depth, colour, _, _, lace = struct.unpack('>IIBBBBB', data[16:29])\n"
      "z = zlib.decompressobj()\n"
      "raw = z.decompress(idat)\n"
      "assert z.eof and not z.unused_data, 'stream not ended once'\n"
      "stride = w * 4\n"
      "assert len(raw) == h * (stride + 1)\n"
      "out, prior, used = bytearray(), bytearray(stride), set()\n"
      "for y in range(h):\n"
      "    f = raw[y * (stride + 1)]\n"
      "    used.add(f)\n"
      "    row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])\n"
      "    for i in range(stride):\n"
      "        a = row[i - 4] if i >= 4 else 0\n"
      "        b = prior[i]\n"
      "        c = prior[i - 4] if i >= 4 else 0\n"
      "        if f == 1: row[i] = (row[i] + a) & 255\n"
      "        elif f == 2: row[i] = (row[i] + b) & 255\n"
      "        elif f == 3: row[i] = (row[i] + (a + b) // 2) & 255\n"
      "        elif f == 4:\n"
      "            pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)\n"
      "            row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255\n"
      "        else: assert f == 0, f\n"
      "    out += row\n"
      "    prior = row\n"
      "assert bytes(out) == open(sys.argv[2], 'rb').read(), 'pixels differ'\n"
      "print(w, h, depth, colour, lace, kinds.count('IDAT') > 1, sorted(used))\n";
  const std::string scriptPath = vltest::sandboxRoot() + "/png_check.py";
  std::ofstream(scriptPath) << script;
  std::string output;
  // A failed assert in the script gives a nonzero exit status. On success it prints size, bit
  // depth 8, colour type 6 (RGBA), interlacing 0, whether there are several IDAT chunks, and the
  // filter kinds in use.
  ASSERT_EQ(vltest::runCommand("python3 '" + scriptPath + "' '" + pngPath + "' '" + rawPath + "'", &output), 0)
      << output;
  // Every filter kind was chosen for some row.
  EXPECT_EQ(output, "33000 42 8 6 0 True [0, 1, 2, 3, 4]\n");
}

// --- JPEG --------------------------------------------------------------------

TEST(BitmapEncoders, JPEGFlattensOverWhiteRecordsDensityAndFollowsQuality) {
  BitmapEncodingProperties best;
  best.compressionFactor = 1.0;
  const Data jpeg = encodeOrFail(BitmapFileType::JPEG, picture(64, 48, 300), best);
  Decoded d;
  ASSERT_TRUE(vltest::readJPEG(jpeg, d));
  EXPECT_EQ(d.width, 64);
  EXPECT_EQ(d.height, 48);
  // Unit 1 in the JFIF header means dots per inch. The density is a whole number in that unit, so
  // 300 is compared exactly, unlike the PNG resolution.
  EXPECT_EQ(d.jpegDensityUnit, 1);
  EXPECT_EQ(d.xDpi, 300);
  EXPECT_EQ(d.yDpi, 300);
  double totalError = 0;
  int maxError = 0;
  for (int y = 0; y < d.height; ++y)
    for (int x = 0; x < d.width; ++x) {
      const Rgba c = pictureColor(x, y);
      // Premultiplied colour over white is the colour plus the uncovered share of 255. Column 7
      // has red 25 at alpha 128 and gives 25 + 127 = 152; a transparent pixel gives 255.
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
  // Single pixels can be far off beside the alpha steps at columns 5 and 10 and where red falls
  // from 252 to 3 between columns 36 and 37, so this bound is much looser than the mean.
  EXPECT_LT(maxError, 160);
  // Transparent columns became white.
  EXPECT_GT(d.at(1, 10)[0], 235);
  // Column 1 is well inside the transparent columns 0 to 4, away from the blur at column 5.
  EXPECT_GT(d.at(1, 10)[1], 235);

  BitmapEncodingProperties small;
  small.compressionFactor = 0.1;
  const Data smaller = encodeOrFail(BitmapFileType::JPEG, picture(64, 48, 300), small);
  // Picture and size are the same as before, so only the quality can account for a file less than
  // half as large.
  EXPECT_LT(smaller.size() * 2, jpeg.size());
}

// --- TIFF --------------------------------------------------------------------

TEST(BitmapEncoders, TIFFWritesCompressionResolutionAndAssociatedAlpha) {
  // The compression code asked for, the tag the file must then carry, whether pixels survive
  // exactly, and whether the encoder has to log that it chose LZW instead. Codes 3 and 32766 are
  // the two that fall back.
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
    // A new capture for each case, so that one case's fallback message is not counted for the
    // next.
    vl::LogCapture log;
    const Data tiff = encodeOrFail(BitmapFileType::TIFF, picture(37, 23, 200), p);
    EXPECT_EQ(log.contains("writing LZW instead"), c.logsFallback);
    Decoded d;
    ASSERT_TRUE(vltest::readTIFF(tiff, d, vltest::TiffPixels::AsStored));
    const vltest::TiffTags& tags = d.tiff;
    EXPECT_EQ(d.width, 37);
    EXPECT_EQ(d.height, 23);
    EXPECT_EQ(tags.compression, c.tag);
    EXPECT_EQ(tags.samples, 4);
    EXPECT_EQ(tags.extraCount, 1);
    // Associated alpha tells readers that the colours are already premultiplied; the pixel loop
    // below therefore compares with premultiplied values.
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
    // Lossless schemes must return each byte as rendered; only the JPEG case gets a margin, at the
    // highest quality.
    if (c.lossless) EXPECT_EQ(maxError, 0);
    else EXPECT_LT(maxError, 24);
  }
}

// --- GIF ---------------------------------------------------------------------

TEST(BitmapEncoders, GIFHasAPaletteAndOneTransparentIndexWhenNeeded) {
  const Data gif = encodeOrFail(BitmapFileType::GIF, picture(37, 23));
  Decoded d;
  ASSERT_TRUE(vltest::readGIF(gif, d));
  EXPECT_EQ(d.width, 37);
  EXPECT_EQ(d.height, 23);
  EXPECT_GT(d.gifColorCount, 0);
  EXPECT_LE(d.gifColorCount, 256);
  // These two stop the test at once, because the pixel loop below relies on a valid transparent
  // index.
  ASSERT_GE(d.gifTransparentIndex, 0);
  ASSERT_LT(d.gifTransparentIndex, d.gifColorCount);
  double error = 0;
  int opaque = 0;
  for (int y = 0; y < d.height; ++y)
    for (int x = 0; x < d.width; ++x) {
      const int index = d.gifIndex(x, y);
      // Checked before the palette lookup further down, which would otherwise read past the
      // colours.
      ASSERT_LT(index, d.gifColorCount);
      const Rgba c = pictureColor(x, y);
      // A GIF pixel is either drawn or clear. The cut lies at 128, so the half opaque columns 5 to
      // 9 count as opaque and only columns 0 to 4 must use the transparent index.
      if (c.a < 128) {
        EXPECT_EQ(index, d.gifTransparentIndex) << x << "," << y;
        continue;
      }
      EXPECT_NE(index, d.gifTransparentIndex) << x << "," << y;
      const vltest::PaletteColor& g = d.gifColors[index];
      // The palette is compared with straight colour, so half opaque pixels must have been divided
      // by their alpha: red 49 is expected at column 7, not the premultiplied 25.
      error += std::abs(g.red - c.r) + std::abs(g.green - c.g) + std::abs(g.blue - c.b);
      ++opaque;
    }
  // Few enough colours to be near-exact after quantisation.
  EXPECT_LT(error / (opaque * 3), 6.0);

  // Both ramps run through all 256 values, since 5 and 3 are odd and each side is longer than 256.
  // That makes 65536 different colours for at most 256 palette entries, hence the wider error
  // bound below. Without transparency the index must be -1.
  const Data solid = encodeOrFail(BitmapFileType::GIF, opaquePicture(300, 260));
  Decoded d2;
  ASSERT_TRUE(vltest::readGIF(solid, d2));
  EXPECT_EQ(d2.gifTransparentIndex, -1);
  EXPECT_LE(d2.gifColorCount, 256);
  double error2 = 0;
  for (int y = 0; y < d2.height; ++y)
    for (int x = 0; x < d2.width; ++x) {
      const vltest::PaletteColor& g = d2.gifColors[d2.gifIndex(x, y)];
      error2 += std::abs(g.red - (x * 5) % 256) + std::abs(g.green - (y * 3) % 256) + std::abs(g.blue - 200);
    }
  EXPECT_LT(error2 / (d2.width * d2.height * 3), 12.0);
}

// GIF stores each side in 16 bits, so 65536 is the first width that does not fit. The call count
// of 0 shows that the size is refused before any row is rendered.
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
    // 0 sets no band height, 1 is the smallest, 7 leaves a short last band in 61 rows, and 100 is
    // more than the picture has. The checks after the loop use positions in this list, so its
    // order matters.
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
    // 61 rows in bands of 7 make eight full bands and one of 5 rows, nine calls for each pass.
    EXPECT_EQ(calls[2], 9 * passes);
  }
}

// The bands starting at rows 0 and 10 succeed and the one at row 20 fails, so the encoder has
// output under way when it must give up. A width of zero and a resolution of zero are refused as
// well, for each format.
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
  // A failed ASSERT leaves the test before its final cleanup, so files from such a run are removed
  // here; they would upset the directory count below.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  for (BitmapFileType type : {BitmapFileType::PNG, BitmapFileType::JPEG, BitmapFileType::TIFF, BitmapFileType::GIF}) {
    SCOPED_TRACE(static_cast<int>(type));
    const std::string path = (dir / "out.img").string();
    BitmapEncodingProperties p;
    ASSERT_TRUE(vl::writeBitmapToFile(type, picture(), p, path));
    std::ifstream f(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const Data onDisk((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(onDisk, encodeOrFail(type, picture(), p));

    BitmapRowSource failing = picture();
    // Refuses the first band already, with a complete file from the successful write at the same
    // path.
    failing.renderRows = [](int, int, uint8_t*, size_t) { return false; };
    vl::LogCapture log;
    EXPECT_FALSE(vl::writeBitmapToFile(type, failing, p, path));
    std::ifstream again(path, std::ios::binary);
    const Data kept((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, onDisk);
    // Only out.img may remain, so a failed write must not leave a partial or temporary file beside
    // it. All four formats reuse the one path, which keeps the count at 1.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
    // The parent directory does not exist, and the write must fail rather than create it.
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
  ASSERT_TRUE(vltest::readTIFF(tiff, d, vltest::TiffPixels::AsStored));
  const vltest::TiffTags& tags = d.tiff;
  EXPECT_EQ(tags.compression, COMPRESSION_PACKBITS);
  EXPECT_FLOAT_EQ(tags.xRes, 144);
  // Stored premultiplied as associated alpha.
  EXPECT_EQ(d.at(0, 1)[2], 128);
  EXPECT_EQ(d.at(0, 1)[3], 128);
  EXPECT_EQ(d.at(3, 0)[0], 255);

  const Data png = rep.representationUsingType(BitmapFileType::PNG, {});
  Decoded dp;
  ASSERT_TRUE(vltest::readPNG(png, dp));
  EXPECT_EQ(dp.pngColorType, PNG_COLOR_TYPE_RGBA);
  EXPECT_EQ(dp.pngBitDepth, 8);
  EXPECT_NEAR(dp.xDpi, 144, 0.05);
  // PNG keeps straight colour, so blue is 255 here, while the TIFF above holds 128 for the same
  // pixel.
  EXPECT_EQ(dp.at(2, 1)[2], 255);
  EXPECT_EQ(dp.at(2, 1)[3], 128);
  // A bitmap shorter than the remapping chunks.
  Decoded dg;
  ASSERT_TRUE(vltest::readGIF(rep.representationUsingType(BitmapFileType::GIF, {}), dg));
  EXPECT_EQ(dg.width, 4);
  EXPECT_EQ(dg.height, 2);
  // The lowest alpha in this bitmap is 128, which counts as opaque, so no transparent index is
  // expected and blue keeps its full 255.
  EXPECT_EQ(dg.gifTransparentIndex, -1);
  EXPECT_EQ(dg.gifColors[dg.gifIndex(0, 0)].red, 255);
  EXPECT_EQ(dg.gifColors[dg.gifIndex(0, 1)].blue, 255);
  // A single colour.
  vl::BitmapImageRep plain(3, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) plain.setPixel(x, y, red);
  Decoded ds;
  ASSERT_TRUE(vltest::readGIF(plain.representationUsingType(BitmapFileType::GIF, {}), ds));
  EXPECT_EQ(ds.gifColors[ds.gifIndex(1, 1)].red, 255);
  EXPECT_EQ(ds.gifColors[ds.gifIndex(1, 1)].green, 0);
  // The older form is unchanged.
  EXPECT_FALSE(rep.representationUsingType("png").empty());
}

}  // namespace
