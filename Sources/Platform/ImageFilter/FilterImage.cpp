/*
 * Describes images as graphs: a FilterImage holds one operator and the images it reads, and its
 * extent is worked out from theirs once, at construction. Rendering goes the other way: an
 * operator is asked through regionOfInterest which pixels of an input it needs for a wanted
 * rectangle, then fills the output from those input buffers in render. Pixels travel as four
 * premultiplied floats, with y growing upward and pixel centres at half coordinates. Operators are
 * const and their bands of rows run side by side, so render may write only to the rows it was
 * handed. The image methods build new nodes and skip those that would change nothing.
 */
#include "Platform/ImageFilter/FilterImage.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Platform/Foundation/Log.h"
#include "Platform/ImageFilter/BackgroundKeepingComposite.h"
#include "Platform/ImageFilter/FilterValues.h"
#include "Platform/ImageFilter/ImageOperators.h"
#include "Platform/ImageFilter/ThreadPool.h"

// Vectors of eight floats pass between this file's inline functions only.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vl {

VL_DEFINE_OBJECT(FilterImage, Object)

void FilterImage::registerProperties(ClassInfo& info) { info.property(Keys::extent, &FilterImage::extentValue); }

// --- RenderInfo ---

void RenderInfo::parallelFor(size_t count, const std::function<void(size_t)>& body) const {
  ThreadPool::shared().parallelFor(count, body, threadCount);
}

// Calls body with half-open row ranges [y0, y1) in the coordinates of r, none of them empty. Bands
// may run at the same time and in any order, so a body must not write outside its own rows or to
// shared state.
void RenderInfo::parallelRows(const PixelRect& r, const std::function<void(int64_t, int64_t)>& body) const {
  if (r.isEmpty()) return;
  // Bands of about 16k pixels keep the tasks small enough to balance.
  int64_t band = std::max<int64_t>(1, 16384 / std::max<int64_t>(1, r.width));
  // Rounded up so that a partial band still counts. A rectangle 1000 wide and 100 high has bands
  // of 16 rows, which makes 7 bands, the last one holding rows 96 to 99.
  size_t bands = size_t((r.height + band - 1) / band);
  parallelFor(bands, [&](size_t i) {
    int64_t y0 = r.y + int64_t(i) * band;
    // The end is cut at maxY because the last band may be shorter than the others.
    body(y0, std::min(r.maxY(), y0 + band));
  });
}

// Right for an operator whose output pixel depends only on the input pixels at the same place. An
// operator that moves pixels or looks at neighbours has to override this, or its inputs will lack
// pixels it reads.
PixelRect ImageOperator::regionOfInterest(size_t, const PixelRect& dest) const { return dest; }

// The default gives a transparent row; BitmapOperator overrides it together with readsRows.
void ImageOperator::readRow(int64_t, int64_t, int64_t width, float* dst) const {
  std::fill(dst, dst + width * 4, 0.0f);
}

void ImageOperator::renderBands(const std::vector<RowInput>&, const PixelRect&, const RenderInfo&,
                                const BandTarget&) const {}

// With a buffer the result points straight into it and scratch stays untouched, so callers must
// use the returned pointer and not scratch. That path checks no bounds: y and [x, x + n) have to
// lie inside the buffer. Without a buffer, scratch needs room for n * 4 floats.
const float* RowInput::row(int64_t y, int64_t x, int64_t n, float* scratch) const {
  if (buffer) return buffer->row(y) + (x - buffer->rect().x) * 4;
  reader->readRow(y, x, n, scratch);
  return scratch;
}

namespace {

using detail::forEachPixel;

// One row of 8-bit pixels in the given format into premultiplied RGBA.
VL_PIXEL_LOOPS void convertBitmapRow(const uint8_t* __restrict s, uint8_t* __restrict d, int width,
                                     BitmapFormat format) {
  // The loops below take 16 bytes, or four pixels, per step. Both pointers advance with x, so the
  // loop at the end carries on exactly where the vector loop stopped.
  typedef uint8_t U16 __attribute__((vector_size(16)));
  int x = 0;
  if (format == BitmapFormat::RGBA8) {
    // Four pixels at a time in 16-bit lanes: c * a / 255 rounded as below,
    // (t + (t >> 8)) >> 8 with t = c * a + 128 being exactly that quotient;
    // alpha is multiplied by 255 and so comes back as it was.
    typedef uint16_t W16 __attribute__((vector_size(32)));
    // Copies the alpha byte of each pixel over all four of its lanes, so every channel is paired
    // with its own pixel's alpha.
    const U16 alpha{3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15};
    const W16 isAlpha{0, 0, 0, 0xffff, 0, 0, 0, 0xffff, 0, 0, 0, 0xffff, 0, 0, 0, 0xffff};
    for (; x + 4 <= width; x += 4, s += 16, d += 16) {
      U16 v;
      __builtin_memcpy(&v, s, sizeof v);
      const W16 c = __builtin_convertvector(v, W16);
      const W16 a = __builtin_convertvector(__builtin_shuffle(v, alpha), W16);
      // Sixteen bits are enough: the largest t is 255 * 255 + 128 = 65153, and adding t >> 8 gives
      // 65407. For c = 200 and a = 128, t is 25728, t + (t >> 8) is 25828, and the shift leaves
      // 100, the rounded value of 100.39.
      const W16 t = c * ((a & ~isAlpha) | ((W16{} + 255) & isAlpha)) + 128;
      const U16 out = __builtin_convertvector((t + (t >> 8)) >> 8, U16);
      __builtin_memcpy(d, &out, sizeof out);
    }
  } else {
    // Four pixels at a time; premultiplied colour never exceeds its alpha.
    const U16 alpha{3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15};
    // BGRA input has bytes 0 and 2 of each pixel swapped; otherwise the order is left as it is.
    // Alpha is byte 3 either way, so the alpha shuffle works after both.
    const U16 order = format == BitmapFormat::BGRA8Premultiplied
                          ? U16{2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15}
                          : U16{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    for (; x + 4 <= width; x += 4, s += 16, d += 16) {
      U16 v;
      __builtin_memcpy(&v, s, sizeof v);
      v = __builtin_shuffle(v, order);
      const U16 a = __builtin_shuffle(v, alpha);
      // A lane by lane minimum: colour 200 with alpha 128 becomes 128. The alpha lane is compared
      // with itself and does not change.
      v = v < a ? v : a;
      __builtin_memcpy(d, &v, sizeof v);
    }
  }
  // Handles the last width % 4 pixels, or the whole row when it is shorter than four. It has to
  // agree with the vector loops, or the right edge of a bitmap would differ from the rest.
  for (; x < width; ++x, s += 4, d += 4) {
    uint8_t r = s[0], g = s[1], b = s[2], a = s[3];
    if (format == BitmapFormat::BGRA8Premultiplied) std::swap(r, b);
    if (format == BitmapFormat::RGBA8) {
      // Rounds to the nearest value as the vector form does: 200 * 128 + 127 = 25727, divided by
      // 255, is 100 again. No tie can occur because 255 is odd.
      auto mul = [a](uint8_t c) { return uint8_t((unsigned(c) * a + 127) / 255); };
      r = mul(r), g = mul(g), b = mul(b);
    } else {
      r = std::min(r, a), g = std::min(g, a), b = std::min(b, a);
    }
    d[0] = r, d[1] = g, d[2] = b, d[3] = a;
  }
}

// Bytes into floats from 0 to 1.
VL_PIXEL_LOOPS void bytesToFloats(const uint8_t* __restrict s, float* __restrict d, int64_t n) {
  // The count n is in bytes, not pixels, and need not be a multiple of any vector size.
  typedef uint8_t U8 __attribute__((vector_size(8)));
  constexpr float k = 1.0f / 255.0f;
  int64_t i = 0;
  // 32 bytes at a time, each group of eight widened by a byte shuffle (a
  // conversion of the byte vector would be done one lane at a time).
  const detail::U8x32 zero{};
  for (; i + 32 <= n; i += 32) {
    detail::U8x32 v;
    __builtin_memcpy(&v, s + i, sizeof v);
// Index 32 picks a byte of the zero vector, so each source byte is followed by three zero bytes.
// Read as a little-endian 32-bit integer, the group is the byte's own value.
#define VL_WIDEN(b)                                                                                              \
  __builtin_shufflevector(v, zero, b, 32, 32, 32, b + 1, 32, 32, 32, b + 2, 32, 32, 32, b + 3, 32, 32, 32, b + 4, \
                          32, 32, 32, b + 5, 32, 32, 32, b + 6, 32, 32, 32, b + 7, 32, 32, 32)
    detail::store8(d + i, __builtin_convertvector((detail::I8)VL_WIDEN(0), detail::F8) * k);
    detail::store8(d + i + 8, __builtin_convertvector((detail::I8)VL_WIDEN(8), detail::F8) * k);
    detail::store8(d + i + 16, __builtin_convertvector((detail::I8)VL_WIDEN(16), detail::F8) * k);
    detail::store8(d + i + 24, __builtin_convertvector((detail::I8)VL_WIDEN(24), detail::F8) * k);
#undef VL_WIDEN
  }
  // Takes what the wide loop left. A row of 11 pixels is 44 bytes: one group of 32, one of 8 here,
  // and four single bytes below.
  for (; i + 8 <= n; i += 8) {
    U8 v;
    __builtin_memcpy(&v, s + i, sizeof v);
    detail::store8(d + i, __builtin_convertvector(v, detail::F8) * k);
  }
  for (; i < n; ++i) d[i] = float(s[i]) * k;
}


// Its render leaves the output as it finds it, which is why it does not override writesEveryPixel
// as most of its neighbours do.
class EmptyOperator final : public ImageOperator {
 public:
  const char* name() const override { return "empty"; }
  Rect outputExtent(const std::vector<Rect>&) const override { return Rect(); }
  void render(const std::vector<const PixelBuffer*>&, PixelBuffer&, const RenderInfo&) const override {}
};

class ConstantOperator final : public ImageOperator {
 public:
  // The colour must already be premultiplied; imageWithColor sees to that before it builds the
  // operator.
  explicit ConstantOperator(Pixel p) : p_(p) {}
  const char* name() const override { return "constant"; }
  bool writesEveryPixel() const override { return true; }
  // Infinite even when transparent: a crop of it then has the crop's extent,
  // as callers that composite over a cleared rectangle expect.
  Rect outputExtent(const std::vector<Rect>&) const override { return infiniteRect(); }
  void render(const std::vector<const PixelBuffer*>&, PixelBuffer& out, const RenderInfo& info) const override {
    forEachPixel<0>({}, out, info, [&](const Pixel*, Point) { return p_; });
  }

 private:
  Pixel p_;
};

// 8-bit pixels, lower-left pixel at (x0, y0), rowBytes apart. Pixels the
// image owns are premultiplied RGBA, bottom row first, and read as they are;
// pixels it only reads where they are (wrapped) are in their own format and
// row order and converted row by row as they are read.
struct FreeBytes {
  // Suits only memory that std::free accepts. A shared_ptr runs its deleter for a null pointer
  // too, which std::free allows, so a failed allocation needs no extra care.
  void operator()(const uint8_t* p) const { std::free(const_cast<uint8_t*>(p)); }
};

class BitmapOperator final : public ImageOperator {
 public:
  // The defaults describe pixels the image owns, so imageWithBitmap sets just the size and the row
  // length. imageWithBitmapData sets the other fields as well and clears converted.
  struct Layout {
    int64_t w = 0, h = 0;
    size_t rowBytes = 0;
    BitmapFormat format = BitmapFormat::RGBA8Premultiplied;
    bool topRowFirst = false;
    bool converted = true;  // premultiplied RGBA with colour no more than alpha
  };
  BitmapOperator(std::shared_ptr<const uint8_t> pixels, Layout layout, int64_t x0, int64_t y0)
      : px_(std::move(pixels)), layout_(layout), x0_(x0), y0_(y0) {}
  const char* name() const override { return "bitmap"; }
  bool writesEveryPixel() const override { return true; }
  Rect outputExtent(const std::vector<Rect>&) const override {
    return Rect(double(x0_), double(y0_), double(layout_.w), double(layout_.h));
  }
  void render(const std::vector<const PixelBuffer*>&, PixelBuffer& out, const RenderInfo& info) const override {
    PixelRect common = out.rect().intersection({x0_, y0_, layout_.w, layout_.h});
    if (common.isEmpty()) return;
    info.parallelRows(common, [&](int64_t ya, int64_t yb) {
      // out.row(y) starts at the left edge of the output, so the first shared pixel lies (common.x
      // - out.rect().x) * 4 floats further on.
      for (int64_t y = ya; y < yb; ++y) readInside(y, common.x, common.width, out.row(y) + (common.x - out.rect().x) * 4);
    });
  }
  bool readsRows() const override { return true; }
  // Accepts any span, even one wholly outside the bitmap, and fills what the bitmap lacks with
  // transparent pixels. For a bitmap 100 wide at x = 0, asking for 50 pixels from x = -10 clears
  // 10 pixels and then reads columns 0 to 39.
  void readRow(int64_t y, int64_t x, int64_t width, float* dst) const override {
    const int64_t x0 = std::max(x, x0_), x1 = std::min(x + width, x0_ + layout_.w);
    if (y < y0_ || y >= y0_ + layout_.h || x1 <= x0) {
      std::fill(dst, dst + width * 4, 0.0f);
      return;
    }
    std::fill(dst, dst + (x0 - x) * 4, 0.0f);
    readInside(y, x0, x1 - x0, dst + (x0 - x) * 4);
    std::fill(dst + (x1 - x) * 4, dst + width * 4, 0.0f);
  }

 private:
  // Pixels [x, x + width) of row y, all inside the bitmap, as floats.
  void readInside(int64_t y, int64_t x, int64_t width, float* dst) const {
    const int64_t line = layout_.topRowFirst ? layout_.h - 1 - (y - y0_) : y - y0_;
    const uint8_t* s = px_.get() + size_t(line) * layout_.rowBytes + size_t(x - x0_) * 4;
    if (!layout_.converted) {
      // Several bands read the same operator at once, so the scratch row belongs to the thread. It
      // grows to the widest row seen and is reused, which avoids an allocation per row.
      thread_local std::vector<uint8_t> row;
      if (row.size() < size_t(width) * 4) row.resize(size_t(width) * 4);
      convertBitmapRow(s, row.data(), int(width), layout_.format);
      s = row.data();
    }
    bytesToFloats(s, dst, width * 4);
  }

 private:
  std::shared_ptr<const uint8_t> px_;
  Layout layout_;
  int64_t x0_, y0_;
};

// Checks the parameters of an 8-bit bitmap (logged when bad).
bool validBitmap(const uint8_t* pixels, int width, int height, size_t bytesPerRow) {
  // Rows may be padded, so bytesPerRow can exceed width * 4. The sign of width is tested before
  // the cast, which would turn a negative width into a huge number.
  if (pixels && width > 0 && height > 0 && bytesPerRow >= size_t(width) * 4) return true;
  // A bitmap of 0 x 0 is refused without a log entry, as it is merely empty.
  if (width != 0 || height != 0)
    VLLog("FilterImage: bitmap of %d x %d with %zu bytes per row rejected", width, height, bytesPerRow);
  return false;
}

// The bitmap image at origin: at a whole pixel, moved by the rest.
FilterImagePtr placedBitmap(std::shared_ptr<const uint8_t> pixels, const BitmapOperator::Layout& layout,
                            Point origin) {
  // Rounds down for negative origins too, so the rest lies in [0, 1). An origin of (2.25, -0.5)
  // puts the bitmap at (2, -1) and moves it by (0.25, 0.5); a whole origin needs no resampling at
  // all.
  const double fx = std::floor(origin.x), fy = std::floor(origin.y);
  auto image = std::make_shared<FilterImage>(
      std::make_shared<BitmapOperator>(std::move(pixels), layout, int64_t(fx), int64_t(fy)),
      std::vector<FilterImagePtr>{});
  if (origin.x != fx || origin.y != fy)
    return image->imageByApplyingTransform(AffineTransform::translation(origin.x - fx, origin.y - fy));
  return image;
}

class FloatBufferOperator final : public ImageOperator {
 public:
  explicit FloatBufferOperator(PixelBuffer b) : b_(std::move(b)) {}
  const char* name() const override { return "buffer"; }
  Rect outputExtent(const std::vector<Rect>&) const override { return b_.rect().rect(); }
  void render(const std::vector<const PixelBuffer*>&, PixelBuffer& out, const RenderInfo&) const override {
    out.copyFrom(b_);
  }

 private:
  PixelBuffer b_;
};

// Tells whether pixels can be copied instead of resampled. The limit of 1e12 keeps the later casts
// to int64_t in range and also turns away infinite offsets, which would pass the floor test.
bool isIntegerTranslation(const AffineTransform& t) {
  return t.m11 == 1 && t.m12 == 0 && t.m21 == 0 && t.m22 == 1 && t.tX == std::floor(t.tX) &&
         t.tY == std::floor(t.tY) && std::fabs(t.tX) < 1e12 && std::fabs(t.tY) < 1e12;
}

// Gives the upright box around the four moved corners, which for a rotation is larger than the
// shape itself: a unit square turned by 45 degrees gets a box about 1.41 wide. An infinite
// rectangle comes back unchanged, since arithmetic on its corners would make it finite or
// meaningless.
Rect transformedBounds(const AffineTransform& t, const Rect& r) {
  if (r.isEmpty()) return Rect();
  if (isInfiniteRect(r)) return r;
  Point c[4] = {t.transformPoint(r.origin), t.transformPoint({r.maxX(), r.minY()}),
                t.transformPoint({r.minX(), r.maxY()}), t.transformPoint({r.maxX(), r.maxY()})};
  double x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
  for (const Point& p : c) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

// Finds each output pixel by mapping its position back through the inverse. The constructor picks
// one of three ways to render: a copy of rows for whole-pixel moves, a fixed two by two mix for
// fractional moves, and a sample per pixel for everything else.
class TransformOperator final : public ImageOperator {
 public:
  // The second argument has to be the inverse of the first: the extent comes from t, while the
  // source positions of resampled pixels come from the inverse. shift_ is tested on the inverse
  // because that is what renderShift uses.
  TransformOperator(const AffineTransform& t, const AffineTransform& inverse)
      : t_(t),
        inv_(inverse),
        integer_(isIntegerTranslation(t)),
        shift_(!integer_ && inverse.m11 == 1 && inverse.m12 == 0 && inverse.m21 == 0 && inverse.m22 == 1 &&
               std::fabs(inverse.tX) < 1e12 && std::fabs(inverse.tY) < 1e12) {}
  const char* name() const override { return "transform"; }
  bool writesEveryPixel() const override { return true; }
  const AffineTransform& transform() const { return t_; }
  Rect outputExtent(const std::vector<Rect>& in) const override { return transformedBounds(t_, in[0]); }
  PixelRect regionOfInterest(size_t, const PixelRect& dest) const override {
    // A move by (3, 0) fills output column 10 from source column 7, so the offset is subtracted.
    // render subtracts the same offset, and the two must stay in step.
    if (integer_) return {dest.x - int64_t(t_.tX), dest.y - int64_t(t_.tY), dest.width, dest.height};
    // The margin of one pixel holds the neighbours that bilinear sampling mixes in beyond the
    // mapped rectangle.
    return PixelRect::covering(transformedBounds(inv_, dest.rect())).grownBy(1, 1);
  }
  void render(const std::vector<const PixelBuffer*>& in, PixelBuffer& out, const RenderInfo& info) const override {
    const PixelBuffer& src = *in[0];
    if (integer_) {
      const int64_t dx = int64_t(t_.tX), dy = int64_t(t_.tY);
      const PixelRect r = out.rect();
      info.parallelRows(r, [&](int64_t ya, int64_t yb) {
        for (int64_t y = ya; y < yb; ++y) detail::readRowSpan(src, y - dy, r.x - dx, r.width, out.row(y));
      });
      return;
    }
    if (shift_) {
      renderShift(src, out, info);
      return;
    }
    forEachPixel<0>({}, out, info, [&](const Pixel*, Point p) {
      Point q = inv_.transformPoint(p);
      return src.sample(q.x, q.y);
    });
  }

 private:
  // A move by a fraction of a pixel: the bilinear sample of every pixel
  // mixes the same two source columns and rows with the same weights, so a
  // row is two source rows mixed, each of them two columns mixed.
  void renderShift(const PixelBuffer& src, PixelBuffer& out, const RenderInfo& info) const {
    const PixelRect r = out.rect();
    // Where the sample of a pixel centre falls, less half a pixel (as PixelBuffer::sample).
    const double fx = double(r.x) + 0.5 + inv_.tX - 0.5, ix = std::floor(fx);
    // With r.x = 10 and inv_.tX = -0.25, fx is 9.75: the first column is 9 and tx is 0.75, so
    // output column 10 takes a quarter of column 9 and three quarters of column 10.
    const float tx = float(fx - ix);
    const int64_t sx = int64_t(ix), n = r.width;
    info.parallelRows(r, [&](int64_t ya, int64_t yb) {
      thread_local std::vector<float> lo, hi;
      // One pixel more than the output is wide, because the last output pixel also mixes in the
      // column to its right.
      lo.resize(size_t(n + 1) * 4), hi.resize(size_t(n + 1) * 4);
      for (int64_t y = ya; y < yb; ++y) {
        const double fy = double(y) + 0.5 + inv_.tY - 0.5, iy = std::floor(fy);
        const float ty = float(fy - iy);
        const int64_t sy = int64_t(iy);
        detail::readRowSpan(src, sy, sx, n + 1, lo.data());
        detail::readRowSpan(src, sy + 1, sx, n + 1, hi.data());
        const float* a = lo.data();
        const float* b = hi.data();
        float* d = out.row(y);
        // i counts floats, so i + 4 is the same channel of the next pixel. The highest index read
        // is n * 4 + 3, the last float of the n + 1 pixels.
        for (int64_t i = 0; i < n * 4; ++i)
          d[i] = (a[i] * (1 - tx) + a[i + 4] * tx) * (1 - ty) + (b[i] * (1 - tx) + b[i + 4] * tx) * ty;
      }
    });
  }

  AffineTransform t_, inv_;
  bool integer_;
  bool shift_;  // a translation by a fraction of a pixel
};

// Pixels whose centre lies inside the rectangle.
class CropOperator final : public ImageOperator {
 public:
  explicit CropOperator(const Rect& r) : r_(r) {}
  const char* name() const override { return "crop"; }
  bool writesEveryPixel() const override { return true; }
  Rect outputExtent(const std::vector<Rect>& in) const override { return intersectExtents(in[0], r_); }
  void render(const std::vector<const PixelBuffer*>& in, PixelBuffer& out, const RenderInfo& info) const override {
    forEachPixel<1>(in, out, info, [&](const Pixel* p, Point c) {
      // Half-open on both axes, so two crops that share an edge never both keep a pixel. Pixels
      // are kept whole or dropped: from 0.4 to 2.6 the centres 0.5, 1.5 and 2.5 stay, from 0.6 to
      // 2.4 only 1.5 does.
      bool inside = c.x >= r_.minX() && c.x < r_.maxX() && c.y >= r_.minY() && c.y < r_.maxY();
      return inside ? p[0] : Pixel{};
    });
  }

 private:
  Rect r_;
};

// Repeats the border pixels of e_ outward without end. An empty e_ has no border to repeat, so the
// extent is then empty and render writes transparent pixels.
class ClampOperator final : public ImageOperator {
 public:
  explicit ClampOperator(const PixelRect& e) : e_(e) {}
  const char* name() const override { return "clamp"; }
  bool writesEveryPixel() const override { return true; }
  Rect outputExtent(const std::vector<Rect>&) const override { return e_.isEmpty() ? Rect() : infiniteRect(); }
  PixelRect regionOfInterest(size_t, const PixelRect& d) const override {
    // This test has to come first: std::clamp needs its lower bound to be no greater than its
    // upper one, which fails for an empty extent.
    if (e_.isEmpty() || d.isEmpty()) return {};
    // maxX is exclusive, hence the - 1 here and the + 1 below. With an extent of columns 0 to 99
    // and a wanted rectangle from 150 to 199, both ends clamp to 99 and a single column is asked
    // for.
    int64_t x0 = std::clamp(d.x, e_.x, e_.maxX() - 1), x1 = std::clamp(d.maxX() - 1, e_.x, e_.maxX() - 1);
    int64_t y0 = std::clamp(d.y, e_.y, e_.maxY() - 1), y1 = std::clamp(d.maxY() - 1, e_.y, e_.maxY() - 1);
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
  }
  void render(const std::vector<const PixelBuffer*>& in, PixelBuffer& out, const RenderInfo& info) const override {
    const PixelBuffer& src = *in[0];
    const PixelRect r = out.rect();
    if (e_.isEmpty()) {
      // Clears a whole band in one run, which relies on the rows of the buffer following each
      // other without gaps. yb - 1 is a valid row because bands are not empty.
      info.parallelRows(r, [&](int64_t ya, int64_t yb) { std::fill(out.row(ya), out.row(yb - 1) + r.width * 4, 0.0f); });
      return;
    }
    // Row by row: the nearest row of the extent, its first and last pixels
    // repeated beyond its sides. Pixels the input lacks are transparent.
    info.parallelRows(r, [&](int64_t ya, int64_t yb) {
      // Splits the row into repeated first pixels up to x0, copied pixels up to x1, and repeated
      // last pixels after it. With an extent of 0 to 10 and an output from 15 to 20, both x0 and
      // x1 are 10, so only the last loop runs.
      const int64_t x0 = std::clamp(r.x, e_.x, e_.maxX()), x1 = std::clamp(r.maxX(), x0, e_.maxX());
      for (int64_t y = ya; y < yb; ++y) {
        const int64_t sy = std::clamp(y, e_.y, e_.maxY() - 1);
        float* d = out.row(y);
        // Each of these is used only where the output reaches past that side, and there
        // regionOfInterest has already asked for its column.
        const Pixel first = src.pixel(e_.x, sy), last = src.pixel(e_.maxX() - 1, sy);
        // The min stops at the end of the row when the output lies wholly to the left of the
        // extent; the max in the last loop does the same job on the right.
        for (int64_t x = r.x; x < std::min(x0, r.maxX()); ++x) detail::storePixel(d + (x - r.x) * 4, first);
        if (x1 > x0) detail::readRowSpan(src, sy, x0, x1 - x0, d + (x0 - r.x) * 4);
        for (int64_t x = std::max(x1, r.x); x < r.maxX(); ++x) detail::storePixel(d + (x - r.x) * 4, last);
      }
    });
  }

 private:
  PixelRect e_;
};

// Repeats the input's extent over the whole plane. Output positions go back through the inverse
// and are then wrapped into the tile, so the transform moves the pattern as a whole.
class TileOperator final : public ImageOperator {
 public:
  // The tile must not be empty, since its size is used as a divisor when wrapping; imageByTiling
  // returns early in that case.
  TileOperator(const Rect& tile, const AffineTransform& inverse, bool exact)
      : tile_(tile), pixels_(PixelRect::covering(tile)), inv_(inverse), exact_(exact) {}
  const char* name() const override { return "tile"; }
  bool writesEveryPixel() const override { return true; }
  Rect outputExtent(const std::vector<Rect>&) const override { return infiniteRect(); }
  // Wrapping can lead from a small output rectangle to opposite edges of the tile, so the whole
  // tile is asked for whatever the destination.
  PixelRect regionOfInterest(size_t, const PixelRect&) const override { return pixels_; }
  void render(const std::vector<const PixelBuffer*>& in, PixelBuffer& out, const RenderInfo& info) const override {
    const PixelBuffer& src = *in[0];
    const double w = tile_.width(), h = tile_.height();
    auto wrap = [](double v, double origin, double period) {
      // fmod keeps the sign of its first argument, so negative results are raised by one period:
      // for origin 0 and period 10, v = -3 gives -3 and then 7.
      double t = std::fmod(v - origin, period);
      if (t < 0) t += period;
      return origin + t;
    };
    // The remainder is taken twice because % also keeps the sign: with a width of 10, column -1
    // gives -1, then 9, and the outer % brings positive values back into range.
    auto wrappedPixel = [&](int64_t x, int64_t y) {
      // Integer positions wrap within the pixel grid of the tile.
      int64_t px = pixels_.x + ((x - pixels_.x) % pixels_.width + pixels_.width) % pixels_.width;
      int64_t py = pixels_.y + ((y - pixels_.y) % pixels_.height + pixels_.height) % pixels_.height;
      return src.pixel(px, py);
    };
    forEachPixel<0>({}, out, info, [&](const Pixel*, Point p) {
      Point q = inv_.transformPoint(p);
      // Each centre falls on exactly one source pixel here, so the floor names it and nothing is
      // blended.
      if (exact_) return wrappedPixel(int64_t(std::floor(q.x)), int64_t(std::floor(q.y)));
      // The position wraps by the tile's true size, which may be fractional, and the neighbours
      // wrap by whole pixels. In a tile from 0 to 10, q.x = 0.25 gives fx = -0.25: a quarter of
      // column 9 and three quarters of column 0, which joins the edges smoothly.
      double fx = wrap(q.x, tile_.minX(), w) - 0.5, fy = wrap(q.y, tile_.minY(), h) - 0.5;
      double ix = std::floor(fx), iy = std::floor(fy);
      float tx = float(fx - ix), ty = float(fy - iy);
      Pixel a = wrappedPixel(int64_t(ix), int64_t(iy)), b = wrappedPixel(int64_t(ix) + 1, int64_t(iy));
      Pixel c = wrappedPixel(int64_t(ix), int64_t(iy) + 1), d = wrappedPixel(int64_t(ix) + 1, int64_t(iy) + 1);
      auto mix = [&](float p00, float p10, float p01, float p11) {
        return (p00 * (1 - tx) + p10 * tx) * (1 - ty) + (p01 * (1 - tx) + p11 * tx) * ty;
      };
      return Pixel{mix(a.r, b.r, c.r, d.r), mix(a.g, b.g, c.g, d.g), mix(a.b, b.b, c.b, d.b), mix(a.a, b.a, c.a, d.a)};
    });
  }

 private:
  Rect tile_;
  PixelRect pixels_;
  AffineTransform inv_;
  bool exact_;
};

// Input 0 is the source and input 1 the background. render works on whole buffers and compositeRow
// on bare rows; both go through over, so they give the same pixels.
class SourceOverOperator final : public BackgroundKeepingComposite {
 public:
  const char* name() const override { return "sourceOver"; }
  bool writesEveryPixel() const override { return true; }
  Rect outputExtent(const std::vector<Rect>& in) const override { return unionExtents(in[0], in[1]); }
  void render(const std::vector<const PixelBuffer*>& in, PixelBuffer& out, const RenderInfo& info) const override {
    forEachPixel<2>(in, out, info, [](const Pixel* p, Point) { return over(p[0], p[1]); });
  }
  void compositeRow(const float* source, const float* background, float* out, int64_t n) const override {
    for (int64_t i = 0; i < n; ++i, source += 4, background += 4, out += 4)
      detail::storePixel(out, over(detail::loadPixel(source), detail::loadPixel(background)));
  }

 private:
  static Pixel over(const Pixel& s, const Pixel& d) {
    // Holds for premultiplied colour only. Half-transparent red (0.5, 0, 0, 0.5) over opaque blue
    // (0, 0, 1, 1) has k = 0.5 and gives (0.5, 0, 0.5, 1).
    const float k = 1 - s.a;
    return Pixel{s.r + d.r * k, s.g + d.g * k, s.b + d.b * k, s.a + d.a * k};
  }
};

// Hands the kernel one pixel per input, all from the same position, so the default
// regionOfInterest is enough. Bands call the same kernel object concurrently, so it must not
// change shared state.
class ColorKernelOperator final : public ImageOperator {
 public:
  ColorKernelOperator(ColorKernel k, const Rect& e) : k_(std::move(k)), e_(e) {}
  const char* name() const override { return "colorKernel"; }
  bool writesEveryPixel() const override { return true; }
  Rect outputExtent(const std::vector<Rect>&) const override { return e_; }
  void render(const std::vector<const PixelBuffer*>& in, PixelBuffer& out, const RenderInfo& info) const override {
    const PixelRect r = out.rect();
    info.parallelRows(r, [&](int64_t y0, int64_t y1) {
      // One array per band keeps threads apart. It has at least one element, so the kernel gets a
      // valid pointer even when there are no inputs.
      std::vector<Pixel> px(std::max<size_t>(1, in.size()));
      for (int64_t y = y0; y < y1; ++y) {
        float* dst = out.row(y);
        for (int64_t x = r.x; x < r.maxX(); ++x) {
          for (size_t i = 0; i < in.size(); ++i) px[i] = in[i]->pixel(x, y);
          detail::storePixel(dst + (x - r.x) * 4, k_(px.data(), Point{double(x) + 0.5, double(y) + 0.5}));
        }
      }
    });
  }

 private:
  ColorKernel k_;
  Rect e_;
};

// Lets the kernel read its inputs at positions of its own choosing. extents_ follows the order of
// the inputs.
class SamplingKernelOperator final : public ImageOperator {
 public:
  SamplingKernelOperator(SamplingKernel k, const Rect& e, RegionOfInterestFunction roi, std::vector<Rect> extents)
      : k_(std::move(k)), e_(e), roi_(std::move(roi)), extents_(std::move(extents)) {}
  const char* name() const override { return "samplingKernel"; }
  bool writesEveryPixel() const override { return true; }
  Rect outputExtent(const std::vector<Rect>&) const override { return e_; }
  PixelRect regionOfInterest(size_t i, const PixelRect& dest) const override {
    // Without a function the kernel gets a margin of one pixel, enough for a bilinear sample near
    // its own position. A kernel that reaches further has to supply a region.
    if (!roi_) return dest.grownBy(1, 1);
    return PixelRect::covering(roi_(i, dest.rect()));
  }
  void render(const std::vector<const PixelBuffer*>& in, PixelBuffer& out, const RenderInfo& info) const override {
    KernelSamplers samplers(in, extents_);
    forEachPixel<0>({}, out, info, [&](const Pixel*, Point p) { return k_(samplers, p); });
  }

 private:
  SamplingKernel k_;
  Rect e_;
  RegionOfInterestFunction roi_;
  std::vector<Rect> extents_;
};

Pixel premultipliedColor(const FilterColor& c) {
  return detail::premultiply(float(c.red()), float(c.green()), float(c.blue()), float(c.alpha()));
}

}  // namespace

// --- FilterImage ---

FilterImage::FilterImage(std::shared_ptr<const ImageOperator> op, std::vector<FilterImagePtr> inputs)
    : op_(std::move(op)), inputs_(std::move(inputs)) {
  std::vector<Rect> extents;
  for (auto& i : inputs_) {
    // A null input becomes an empty image, so operators can index their inputs and extents without
    // testing for null.
    if (!i) i = emptyImage();
    extents.push_back(i->extent());
  }
  extent_ = op_->outputExtent(extents);
  // Gives all empty extents the same form, whatever position or size the operator reported.
  if (extent_.isEmpty()) extent_ = Rect();
}

FilterImage::~FilterImage() {
  // Inputs held only here would be destroyed inside this destructor, their
  // inputs inside theirs and so on down the chain; they are taken over one
  // level at a time instead.
  std::vector<FilterImagePtr> pending;
  // A use count of one means this list is the sole owner. Images that are also held elsewhere stay
  // behind, and clear merely drops this reference to them.
  auto takeSoleInputs = [&pending](std::vector<FilterImagePtr>& inputs) {
    for (FilterImagePtr& in : inputs)
      if (in && in.use_count() == 1) pending.push_back(std::move(in));
    inputs.clear();
  };
  takeSoleInputs(inputs_);
  while (!pending.empty()) {
    FilterImagePtr image = std::move(pending.back());
    pending.pop_back();
    // The inputs are taken out before image goes out of scope, so its own destructor finds an
    // empty list and does not descend.
    takeSoleInputs(image->inputs_);
  }
}

// Needs an image that a shared_ptr already owns, so it cannot be called from the constructor. The
// factories here use make_shared for that reason.
FilterImagePtr FilterImage::self() {
  return std::static_pointer_cast<FilterImage>(shared_from_this());
}

FilterImagePtr FilterImage::emptyImage() {
  static const auto op = std::make_shared<EmptyOperator>();
  return std::make_shared<FilterImage>(op, std::vector<FilterImagePtr>{});
}

FilterImagePtr FilterImage::imageWithColor(const FilterColor& c) {
  return std::make_shared<FilterImage>(std::make_shared<ConstantOperator>(premultipliedColor(c)),
                                       std::vector<FilterImagePtr>{});
}

FilterImagePtr FilterImage::imageWithColor(double r, double g, double b, double a) {
  return imageWithColor(FilterColor(r, g, b, a));
}

// Copies and converts the pixels before returning, so the caller may release its memory
// afterwards.
FilterImagePtr FilterImage::imageWithBitmap(const uint8_t* pixels, int width, int height, size_t bytesPerRow,
                                            BitmapFormat format, Point origin, bool topRowFirst) {
  if (!validBitmap(pixels, width, height, bytesPerRow)) return emptyImage();
  // Every byte is written below.
  size_t bytes = size_t(width) * size_t(height) * 4;
  std::shared_ptr<uint8_t> px(static_cast<uint8_t*>(allocateHugePages(bytes)), FreeBytes{});
  if (!px) {
    VLLog("FilterImage: no memory for a bitmap of %d x %d", width, height);
    return emptyImage();
  }
  // Bands of about 64k pixels converted side by side.
  const int band = std::max(1, 65536 / width);
  // A width of 1000 gives bands of 65 rows. Each band writes its own rows of px and only reads the
  // source, so the bands need no locking.
  ThreadPool::shared().parallelFor(size_t((height + band - 1) / band), [&](size_t i) {
    const int end = std::min(height, int(i + 1) * band);
    for (int row = int(i) * band; row < end; ++row) {
      // Stored rows run from the bottom up. For a source of three rows with the top one first,
      // stored row 0 comes from source row 2.
      const uint8_t* s = pixels + size_t(topRowFirst ? height - 1 - row : row) * bytesPerRow;
      uint8_t* d = px.get() + size_t(row) * size_t(width) * 4;
      convertBitmapRow(s, d, width, format);
    }
  });
  BitmapOperator::Layout layout;
  layout.w = width, layout.h = height, layout.rowBytes = size_t(width) * 4;
  return placedBitmap(std::move(px), layout, origin);
}

// Wraps the pixels without copying them. The shared pointer keeps them alive, but they must also
// stay unchanged for as long as the image may be rendered, since rows are converted again whenever
// they are read.
FilterImagePtr FilterImage::imageWithBitmapData(std::shared_ptr<const uint8_t> pixels, int width, int height,
                                                size_t bytesPerRow, BitmapFormat format, Point origin,
                                                bool topRowFirst) {
  if (!validBitmap(pixels.get(), width, height, bytesPerRow)) return emptyImage();
  BitmapOperator::Layout layout;
  layout.w = width, layout.h = height, layout.rowBytes = bytesPerRow;
  layout.format = format, layout.topRowFirst = topRowFirst, layout.converted = false;
  return placedBitmap(std::move(pixels), layout, origin);
}

FilterImagePtr FilterImage::imageWithPixelBuffer(PixelBuffer pixels) {
  return std::make_shared<FilterImage>(std::make_shared<FloatBufferOperator>(std::move(pixels)),
                                       std::vector<FilterImagePtr>{});
}

FilterImagePtr FilterImage::imageWithQImage(const QImage& image, Point origin) {
  // A null result marks a missing picture, unlike the empty image that a rejected bitmap gives, so
  // callers have to test for it.
  if (image.isNull()) return nullptr;
  // Brings any QImage format to one byte order. The copy is local, which is fine because
  // imageWithBitmap does not keep the pointer.
  QImage rgba = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  return imageWithBitmap(rgba.constBits(), rgba.width(), rgba.height(), size_t(rgba.bytesPerLine()),
                         BitmapFormat::RGBA8Premultiplied, origin, true);
}

// Returns null when the data cannot be decoded. The byte array and the buffer are declared before
// the reader because it reads through them and they must outlive it.
FilterImagePtr FilterImage::imageWithData(const std::vector<uint8_t>& data) {
  QByteArray bytes(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  QImage image = reader.read();
  if (image.isNull()) {
    VLLog("FilterImage: cannot decode image data (%zu bytes): %s", data.size(),
          reader.errorString().toUtf8().constData());
    return nullptr;
  }
  return imageWithQImage(image);
}

FilterImagePtr FilterImage::imageByApplyingTransform(const AffineTransform& t) {
  if (t.isIdentity()) return self();
  auto inv = t.inverted();
  // A transform without an inverse flattens the image to a line or a point, which covers no area.
  if (!inv) return emptyImage();
  // Successive transforms compose into one resampling.
  if (auto* inner = dynamic_cast<const TransformOperator*>(op_.get())) {
    // Starts again from the untransformed input, so the combined transform goes through the same
    // checks: two moves by 0.5 become a plain copy moved by one pixel, and a move followed by its
    // opposite returns the input itself.
    return inputs_[0]->imageByApplyingTransform(concat(inner->transform(), t));
  }
  return std::make_shared<FilterImage>(std::make_shared<TransformOperator>(t, *inv), std::vector{self()});
}

FilterImagePtr FilterImage::imageByCroppingToRect(const Rect& r) {
  const Rect crop = r.standardized();
  // Every pixel the image may cover keeps its centre inside: nothing to crop.
  // (A resampled image stays cropped: a later transform would otherwise
  // fold into its resampling and change the pixels.)
  const auto* resampled = dynamic_cast<const TransformOperator*>(op_.get());
  if (!extent_.isEmpty() && !isInfinite() && !(resampled && !isIntegerTranslation(resampled->transform()))) {
    // Compares whole pixels, not the exact extent: an extent from 0.5 to 9.5 touches pixels 0 to
    // 9, so the crop must span 0 to 10 before it can be left out.
    const Rect covered = PixelRect::covering(extent_).rect();
    if (covered.minX() >= crop.minX() && covered.maxX() <= crop.maxX() && covered.minY() >= crop.minY() &&
        covered.maxY() <= crop.maxY())
      return self();
  }
  return std::make_shared<FilterImage>(std::make_shared<CropOperator>(crop), std::vector{self()});
}

FilterImagePtr FilterImage::imageByClampingToExtent() {
  // An infinite image has no edge to repeat.
  if (isInfinite()) return self();
  return std::make_shared<FilterImage>(std::make_shared<ClampOperator>(PixelRect::covering(extent_)),
                                       std::vector{self()});
}

FilterImagePtr FilterImage::imageByCompositingOverImage(const FilterImagePtr& background) {
  static const auto op = std::make_shared<SourceOverOperator>();
  // A missing background counts as an empty image, which leaves the extent of the source.
  return std::make_shared<FilterImage>(op, std::vector{self(), background ? background : emptyImage()});
}

FilterImagePtr FilterImage::imageByTiling(const AffineTransform& t) {
  if (extent_.isEmpty()) return emptyImage();
  // An infinite image has no finite tile to repeat, so only the transform is left to apply.
  if (isInfinite()) return imageByApplyingTransform(t);
  auto inv = t.inverted();
  if (!inv) return emptyImage();
  // Copying pixels needs both a whole-pixel move and an extent on pixel edges. A tile 10.5 wide
  // repeats at half pixels and so has to be blended even without a move.
  bool exact = isIntegerTranslation(t) && extent_ == PixelRect::covering(extent_).rect();
  return std::make_shared<FilterImage>(std::make_shared<TileOperator>(extent_, *inv, exact), std::vector{self()});
}

FilterImagePtr FilterImage::imageWithColorKernel(ColorKernel kernel, std::vector<FilterImagePtr> inputs,
                                                 const Rect& extent) {
  return std::make_shared<FilterImage>(std::make_shared<ColorKernelOperator>(std::move(kernel), extent),
                                       std::move(inputs));
}

FilterImagePtr FilterImage::imageWithKernel(SamplingKernel kernel, std::vector<FilterImagePtr> inputs,
                                            const Rect& extent, RegionOfInterestFunction roi) {
  std::vector<Rect> extents;
  // Null inputs count as empty here, matching what the constructor puts in their place. The
  // extents are gathered first because inputs is moved away below.
  for (auto& i : inputs) extents.push_back(i ? i->extent() : Rect());
  return std::make_shared<FilterImage>(
      std::make_shared<SamplingKernelOperator>(std::move(kernel), extent, std::move(roi), std::move(extents)),
      std::move(inputs));
}

FilterImagePtr FilterImage::imageWithOperator(std::shared_ptr<const ImageOperator> op,
                                              std::vector<FilterImagePtr> inputs) {
  // The constructor calls the operator at once for its extent, so a null one has to be caught
  // here.
  if (!op) return emptyImage();
  return std::make_shared<FilterImage>(std::move(op), std::move(inputs));
}

}  // namespace vl
