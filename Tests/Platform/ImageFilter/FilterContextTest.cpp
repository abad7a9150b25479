#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "ImageFilterTestSupport.h"
#include "Platform/Foundation/Log.h"
#include "Platform/ImageFilter/PixelMemory.h"

using namespace vl;
using namespace iftest;

namespace {

// A graph using most kinds of node: tiling, transforms, crop, blurs of both
// kinds, clamping, colour filters, blends, a height field and a kernel.
FilterImagePtr busyGraph() {
  auto tile = makeImage({0, 0, 29, 17}, patternPixel);
  auto tiled = tile->imageByTiling(AffineTransform::rotationByDegrees(17))->imageByCroppingToRect(Rect(0, 0, 700, 500));
  auto soft = apply("CIGaussianBlur", {{"inputImage", Value(tiled)}, {"inputRadius", 2.5}});
  auto wide = apply("CIGaussianBlur", {{"inputImage", Value(tiled->imageByClampingToExtent())}, {"inputRadius", 25.0}});
  auto hue = apply("CIHueAdjust", {{"inputImage", Value(wide)}, {"inputAngle", 1.0}});
  auto blend = apply("CISoftLightBlendMode", {{"inputImage", Value(soft)}, {"inputBackgroundImage", Value(hue)}});
  auto hf = apply("CIHeightFieldFromMask", {{"inputImage", Value(soft)}, {"inputRadius", 6.0}});
  auto mixed = FilterImage::imageWithColorKernel(
      [](const Pixel* in, Point) {
        float k = in[1].r;
        return Pixel{in[0].r * k, in[0].g * k, in[0].b * k, in[0].a * k};
      },
      {blend, hf}, Rect(0, 0, 700, 500));
  auto scaled = apply("CILanczosScaleTransform", {{"inputImage", Value(mixed)}, {"inputScale", 0.7}});
  return scaled->imageByApplyingTransform(AffineTransform::translation(-3.25, 11.5))->imageByCompositingOverImage(
      FilterImage::imageWithColor(0.1, 0.2, 0.3, 1));
}

}  // namespace

TEST(FilterContext, ThreadCountAndTilingDoNotChangeThePixels) {
  auto image = busyGraph();
  const Rect area(-20, -10, 520, 390);
  FilterContextOptions single;
  single.threadCount = 1;
  FilterContextOptions banded;
  banded.maxTilePixels = 520 * 37;  // many bands of whole rows
  std::vector<uint8_t> a = FilterContext(single).createRGBA8(image, area);
  std::vector<uint8_t> b = FilterContext().createRGBA8(image, area);
  ASSERT_EQ(a.size(), size_t(520 * 390 * 4));
  EXPECT_EQ(a, b);
  std::vector<uint8_t> c = FilterContext(banded).createRGBA8(image, area);
  // Bands evaluate blurs from other starting rows; floating-point sums may differ by a level.
  ASSERT_EQ(c.size(), a.size());
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(c[i])));
  EXPECT_LE(worst, 1);
}

namespace {

// A pattern source that records the largest region it is asked to make.
class RecordingSource final : public ImageOperator {
 public:
  explicit RecordingSource(PixelRect extent) : extent_(extent) {}
  const char* name() const override { return "recording"; }
  Rect outputExtent(const std::vector<Rect>&) const override { return extent_.rect(); }
  bool writesEveryPixel() const override { return true; }
  void render(const std::vector<const PixelBuffer*>&, PixelBuffer& out, const RenderInfo&) const override {
    const PixelRect r = out.rect();
    int64_t seen = largest.load();
    while (r.area() > seen && !largest.compare_exchange_weak(seen, r.area())) {
    }
    for (int64_t y = r.y; y < r.maxY(); ++y)
      for (int64_t x = r.x; x < r.maxX(); ++x) {
        const Pixel p = extent_.contains(PixelRect{x, y, 1, 1}) ? patternPixel(x, y) : Pixel{};
        std::memcpy(out.row(y) + (x - r.x) * 4, &p, sizeof p);
      }
  }
  mutable std::atomic<int64_t> largest{0};

 private:
  PixelRect extent_;
};

}  // namespace

// Without a cache, a graph of small neighbourhoods is rendered in small tiles
// side by side; the pixels are those of one whole render, on any number of
// threads, also at the edges of the image and of the request.
TEST(FilterContext, SmallTilesWithoutACacheGiveThePixelsOfOneRender) {
  auto recording = std::make_shared<RecordingSource>(PixelRect{3, -2, 1111, 707});
  auto source = std::make_shared<FilterImage>(recording, std::vector<FilterImagePtr>{});
  auto soft = apply("CIGaussianBlur", {{"inputImage", Value(source)}, {"inputRadius", 2.0}});
  auto hue = apply("CIHueAdjust", {{"inputImage", Value(soft)}, {"inputAngle", 1.0}});
  auto image = hue->imageByCompositingOverImage(FilterImage::imageWithColor(0.1, 0.2, 0.3, 1));
  const Rect area(-20, -10, 1200, 733);
  FilterContextOptions whole;
  whole.cacheBytes = size_t(1) << 30;  // keeps one whole render's results: no tiles
  const std::vector<uint8_t> reference = FilterContext(whole).createRGBA8(image, area);
  EXPECT_GT(recording->largest.load(), 1000 * 700);
  for (int threads : {0, 1, 3}) {
    SCOPED_TRACE(threads);
    FilterContextOptions tiled;
    tiled.cacheBytes = 0;
    tiled.threadCount = threads;
    recording->largest = 0;
    EXPECT_EQ(FilterContext(tiled).createRGBA8(image, area), reference);
    EXPECT_LE(recording->largest.load(), 512 * 256 + 2 * 6 * (512 + 256) + 4 * 36);
  }
}

// In bands, tiles of later bands are made while the sink has an earlier one:
// the bands still arrive whole, in order from the top and one call at a
// time, with a slow sink too, and make the pixels of one render.
TEST(FilterContext, TiledBandsReachTheSinkInOrderOneAtATime) {
  auto source = std::make_shared<FilterImage>(std::make_shared<RecordingSource>(PixelRect{3, -2, 1111, 707}),
                                              std::vector<FilterImagePtr>{});
  auto soft = apply("CIGaussianBlur", {{"inputImage", Value(source)}, {"inputRadius", 2.0}});
  auto image = soft->imageByCompositingOverImage(FilterImage::imageWithColor(0.1, 0.2, 0.3, 1));
  const Rect area(-20, -10, 1200, 733);
  const size_t rowBytes = 1200 * 4;
  const std::vector<uint8_t> reference = FilterContext().createRGBA8(image, area);
  for (int threads : {0, 1, 3})
    for (bool slow : {false, true}) {
      SCOPED_TRACE(testing::Message() << threads << " threads" << (slow ? ", slow sink" : ""));
      FilterContextOptions options;
      options.cacheBytes = 0;
      options.threadCount = threads;
      std::vector<uint8_t> got;
      std::atomic<int> inSink{0};
      int overlaps = 0, calls = 0;
      ASSERT_TRUE(FilterContext(options).renderInBands(image, area, [&](const uint8_t* p, int64_t rows) {
        if (inSink.fetch_add(1) != 0) ++overlaps;
        ++calls;
        if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        got.insert(got.end(), p, p + size_t(rows) * rowBytes);
        inSink.fetch_sub(1);
      }));
      EXPECT_EQ(overlaps, 0);
      if (threads != 0) {
        EXPECT_GT(calls, 3);  // tiles of 128 rows: more bands than the ring holds
      }
      EXPECT_EQ(got, reference);
    }
}

// A sink that throws stops the render, tiled or streamed by the box blur:
// the exception reaches the caller and no band follows it.
TEST(FilterContext, AThrowingSinkStopsTheBands) {
  auto source = std::make_shared<FilterImage>(std::make_shared<RecordingSource>(PixelRect{0, 0, 1024, 1024}),
                                              std::vector<FilterImagePtr>{});
  for (double radius : {2.0, 25.0})
    for (int threads : {0, 1, 3}) {
      SCOPED_TRACE(testing::Message() << "radius " << radius << ", " << threads << " threads");
      auto image = apply("CIGaussianBlur", {{"inputImage", Value(source)}, {"inputRadius", radius}});
      FilterContextOptions options;
      options.cacheBytes = 0;
      options.threadCount = threads;
      int calls = 0;
      EXPECT_THROW(FilterContext(options).renderInBands(image, Rect(0, 0, 1024, 1024),
                                                        [&](const uint8_t*, int64_t) {
                                                          if (++calls == 2) throw std::runtime_error("disk full");
                                                        }),
                   std::runtime_error);
      EXPECT_EQ(calls, 2);
    }
}

TEST(FilterContext, ConcurrentRendersShareAContext) {
  auto image = busyGraph();
  FilterContext context;
  const Rect area(0, 0, 300, 200);
  std::vector<uint8_t> reference = FilterContext().createRGBA8(image, area);
  std::vector<std::vector<uint8_t>> results(6);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < results.size(); ++i) {
    threads.emplace_back([&, i] { results[i] = context.createRGBA8(image, area); });
  }
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_EQ(r, reference);
}

TEST(FilterContext, LanczosScaleKeepsFlatAreasAndAveragesDetail) {
  // A one-pixel checkerboard of opaque black and white, 64 x 64.
  auto board = makeImage({0, 0, 64, 64}, [](int64_t x, int64_t y) {
    float v = (x + y) % 2 ? 1.0f : 0.0f;
    return Pixel{v, v, v, 1};
  });
  auto half = apply("CILanczosScaleTransform", {{"inputImage", Value(board)}, {"inputScale", 0.5}});
  EXPECT_EQ(half->extent(), Rect(0, 0, 32, 32));
  PixelBuffer b = render(half, {0, 0, 32, 32});
  for (int64_t y = 4; y < 28; ++y)
    for (int64_t x = 4; x < 28; ++x) {
      ASSERT_NEAR(b.pixel(x, y).r, 0.5f, 0.02f) << x << "," << y;
      ASSERT_NEAR(b.pixel(x, y).a, 1.0f, 1e-4f);
    }
  // Aspect ratio scales x only; scale 1 answers the input itself.
  auto wide = apply("CILanczosScaleTransform", {{"inputImage", Value(board)}, {"inputScale", 2.0}, {"inputAspectRatio", 1.5}});
  EXPECT_EQ(wide->extent(), Rect(0, 0, 192, 128));
  EXPECT_EQ(apply("CILanczosScaleTransform", {{"inputImage", Value(board)}}), board);
  EXPECT_TRUE(apply("CILanczosScaleTransform", {{"inputImage", Value(board)}, {"inputScale", 0.0}})->extent().isEmpty());
}

TEST(FilterContext, LargeBuffersAreReusedAndCanBeTrimmed) {
  PixelBuffer::trimPool();
  const float* first;
  {
    PixelBuffer a(PixelRect{0, 0, 1024, 1024});
    first = a.data();
    a.setPixel(5, 5, {1, 1, 1, 1});
  }
  EXPECT_GE(PixelBuffer::pooledBytes(), size_t(1024) * 1024 * 16);
  PixelBuffer b(PixelRect{0, 0, 1000, 1024});
  EXPECT_EQ(b.data(), first);               // the same block again
  EXPECT_EQ(b.pixel(5, 5), Pixel{});        // and it arrives transparent
  PixelBuffer copy = b;
  EXPECT_NE(copy.data(), b.data());
  EXPECT_EQ(copy.rect(), b.rect());
  PixelBuffer moved = std::move(copy);
  EXPECT_TRUE(copy.isEmpty());
  EXPECT_EQ(moved.rect(), b.rect());
  PixelBuffer::trimPool();
  EXPECT_EQ(PixelBuffer::pooledBytes(), 0u);
}

TEST(FilterContext, RendersOverPooledMemoryAreTransparentWhereNothingIsDrawn) {
  // The bands of these renders are large enough to come from the buffer pool,
  // which first holds the opaque white of an earlier render.
  const Rect area(0, 0, 1024, 512);
  auto square = makeImage({400, 200, 60, 40}, [](int64_t, int64_t) { return Pixel{0.5f, 0.25f, 0, 1}; });
  const std::vector<std::pair<const char*, FilterImagePtr>> cases = {
      {"blur of a small square", apply("CIGaussianBlur", {{"inputImage", Value(square)}, {"inputRadius", 2.0}})},
      {"wide blur of a small square", apply("CIGaussianBlur", {{"inputImage", Value(square)}, {"inputRadius", 30.0}})},
      {"small square", square},
      {"square moved by whole pixels", square->imageByApplyingTransform(AffineTransform::translation(-3, 7))},
      {"empty image", FilterImage::emptyImage()},
      {"blur cropped inside the area",
       apply("CIGaussianBlur", {{"inputImage", Value(FilterImage::imageWithColor(1, 1, 1, 1))}, {"inputRadius", 5.0}})
           ->imageByCroppingToRect(Rect(100, 100, 300, 200))},
  };
  auto white = FilterImage::imageWithColor(1, 1, 1, 1);
  for (const auto& [name, image] : cases) {
    SCOPED_TRACE(name);
    PixelBuffer::trimPool();
    FilterContext fresh;
    std::vector<uint8_t> clean = fresh.createRGBA8(image, area);
    FilterContext context;
    ASSERT_EQ(context.createRGBA8(white, area), std::vector<uint8_t>(1024 * 512 * 4, 255));
    ASSERT_GT(PixelBuffer::pooledBytes(), 0u);
    std::vector<uint8_t> dirty = context.createRGBA8(image, area);
    EXPECT_EQ(dirty, clean);
    PixelBuffer floats = context.renderToBuffer(image, PixelRect{0, 0, 1024, 512});
    EXPECT_EQ(floats.pixel(5, 5), Pixel{});
    EXPECT_EQ(floats.pixel(1000, 500), Pixel{});
  }
}

TEST(FilterContext, EightBitPixelsRoundEachComponentToTheNearestLevel) {
  // Premultiplied float pixel, then the RGBA bytes premultiplied, swapped and straight.
  struct Case {
    Pixel in;
    std::array<uint8_t, 4> premultiplied, swapped, straight;
  };
  const float below = 0.5f / 255 - 1e-4f, above = 0.5f / 255 + 1e-4f;
  const std::vector<Case> cases = {
      {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {{1, 0.5f, 0.25f, 1}, {255, 128, 64, 255}, {64, 128, 255, 255}, {255, 128, 64, 255}},
      {{below, above, 0, above}, {0, 1, 0, 1}, {0, 1, 0, 1}, {0, 255, 0, 1}},
      {{1.5f, -0.25f, 0.2f, 2}, {255, 0, 51, 255}, {51, 0, 255, 255}, {255, 0, 51, 255}},
      {{0.8f, 0.3f, 0.5f, 0.5f}, {128, 77, 128, 128}, {128, 77, 128, 128}, {255, 153, 255, 128}},
      {{0.1f, 0.2f, 0.3f, -1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  // Seven pixels a row, so that rows end with an odd pixel, on three rows.
  const int64_t w = 7, h = 3;
  PixelBuffer src(PixelRect{0, 0, w, h});
  for (int64_t y = 0; y < h; ++y)
    for (int64_t x = 0; x < w; ++x) src.setPixel(x, y, cases[size_t(x + y * w) % cases.size()].in);
  auto image = FilterImage::imageWithPixelBuffer(src);
  FilterContext context;
  for (BitmapFormat format : {BitmapFormat::RGBA8Premultiplied, BitmapFormat::BGRA8Premultiplied, BitmapFormat::RGBA8}) {
    std::vector<uint8_t> out(size_t(w * h * 4), 0xAB);
    ASSERT_TRUE(context.render(image, Rect(0, 0, double(w), double(h)), out.data(), size_t(w) * 4, format));
    for (int64_t y = 0; y < h; ++y)
      for (int64_t x = 0; x < w; ++x) {
        const Case& c = cases[size_t(x + y * w) % cases.size()];
        const auto& want = format == BitmapFormat::RGBA8 ? c.straight
                           : format == BitmapFormat::BGRA8Premultiplied ? c.swapped
                                                                         : c.premultiplied;
        const uint8_t* got = out.data() + size_t((h - 1 - y) * w + x) * 4;  // top row first
        EXPECT_EQ((std::array<uint8_t, 4>{got[0], got[1], got[2], got[3]}), want)
            << "pixel " << x << "," << y << " format " << int(format);
      }
  }
}

// A buffer above the engine's limit is refused with a log line from any
// path: made directly, asked of a context, or needed inside a render.
TEST(FilterContext, BuffersAboveTheLimitAreRefusedWithALog) {
  EXPECT_TRUE(PixelBuffer::fits({0, 0, 16384, 16384}));
  EXPECT_FALSE(PixelBuffer::fits({0, 0, 16384, 16385}));
  EXPECT_FALSE(PixelBuffer::fits({-(int64_t(1) << 40), -(int64_t(1) << 40), int64_t(1) << 41, int64_t(1) << 41}));
  {
    LogCapture log;
    EXPECT_THROW(PixelBuffer({0, 0, int64_t(1) << 31, int64_t(1) << 31}), PixelBufferTooLarge);
    EXPECT_THROW(PixelBuffer({0, 0, int64_t(1) << 31, int64_t(1) << 31}, PixelBuffer::kUninitialized), PixelBufferTooLarge);
    EXPECT_TRUE(log.contains("above the limit"));
  }
  FilterImagePtr red = FilterImage::imageWithColor(1, 0, 0, 1);
  FilterContext context;
  {
    LogCapture log;
    PixelBuffer none = context.renderToBuffer(red, {0, 0, int64_t(1) << 31, int64_t(1) << 20});
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(context.createRGBA8(red, Rect(0, 0, 1 << 30, 1 << 30)).empty());
    EXPECT_GE(log.lines().size(), 2u);
  }
  // A small output whose input region is huge: a sampling kernel that asks
  // for its infinite input everywhere.
  FilterImagePtr wide = FilterImage::imageWithKernel(
      [](const KernelSamplers& s, Point p) { return s.pixel(0, p); }, {red}, Rect(0, 0, 8, 8),
      [](size_t, const Rect&) { return Rect(-1e12, -1e12, 2e12, 2e12); });
  {
    LogCapture log;
    PixelBuffer out = context.renderToBuffer(wide, {0, 0, 8, 8});
    EXPECT_EQ(out.rect(), (PixelRect{0, 0, 8, 8}));
    EXPECT_EQ(out.pixel(3, 3).a, 0.0f) << "the failed render leaves the output transparent";
    EXPECT_TRUE(log.contains("above the limit"));
    std::vector<uint8_t> px = context.createRGBA8(wide, Rect(0, 0, 2, 2));
    ASSERT_EQ(px.size(), 16u);
    EXPECT_EQ(px[3], 0);
  }
  // Ordinary renders are unaffected.
  std::vector<uint8_t> ok = context.createRGBA8(red, Rect(0, 0, 2, 2));
  ASSERT_EQ(ok.size(), 16u);
  EXPECT_EQ(ok[0], 255);
}

namespace {

// A page of 512 x 512 pixels with 120 squares of 128 x 128 pattern pixels
// composed over it one after the other, by source over, blend modes that
// keep the page where the square is clear, and addition (which may not).
struct LayeredPage {
  static constexpr int64_t kSide = 512, kSquare = 128;
  static constexpr int kLayers = 120;
  const PixelRect page{0, 0, kSide, kSide};

  FilterImagePtr square(int k) const {
    const PixelRect at{(k * 37) % (kSide - kSquare), (k * 91) % (kSide - kSquare), kSquare, kSquare};
    return std::make_shared<FilterImage>(std::make_shared<RecordingSource>(at), std::vector<FilterImagePtr>{});
  }
  FilterImagePtr over(int k, const FilterImagePtr& below) const {
    static const char* const kModes[] = {nullptr, "CIScreenBlendMode", "CIMultiplyBlendMode", "CIAdditionCompositing",
                                         "CISourceOverCompositing", "CIHueBlendMode"};
    const char* mode = kModes[k % 6];
    if (!mode) return square(k)->imageByCompositingOverImage(below);
    return apply(mode, {{"inputImage", Value(square(k))}, {"inputBackgroundImage", Value(below)}});
  }
  FilterImagePtr background() const {
    return FilterImage::imageWithColor(0.9, 0.8, 0.7, 1)->imageByCroppingToRect(page.rect());
  }
  FilterImagePtr composition() const {
    FilterImagePtr image = background();
    for (int k = 0; k < kLayers; ++k) image = over(k, image);
    return image;
  }
  // Each composite made on its own over the pixels of the one before.
  PixelBuffer stepByStep() const {
    PixelBuffer pixels = render(background(), page);
    for (int k = 0; k < kLayers; ++k) pixels = render(over(k, FilterImage::imageWithPixelBuffer(std::move(pixels))), page);
    return pixels;
  }
};

}  // namespace

// A page composed layer over layer is made bottom up in one page buffer: the
// layers' results are not all held at once, the composites cost each layer
// its own area rather than the page's, and the pixels are those of each
// composite made on its own.
TEST(FilterContext, APageComposedLayerOverLayerHoldsOnePageAndKeepsThePixels) {
  const LayeredPage layered;
  const PixelBuffer reference = layered.stepByStep();
  const size_t pageBytes = size_t(layered.page.area()) * 16;
  for (int threads : {0, 1}) {
    SCOPED_TRACE(threads);
    RenderStatistics statistics;
    PixelMemory::resetPeak();
    const size_t before = PixelMemory::bytesInUse();
    const PixelBuffer composed = render(layered.composition(), layered.page, threads, &statistics);
    const size_t peak = PixelMemory::peakBytesInUse() - before;
    EXPECT_EQ(maxDifference(composed, reference), 0.0);
    // The output, the page before and after a composite not made in its
    // background's buffer, and a square: the 120 squares held at once would
    // come to more than seven pages.
    const size_t squareBytes = size_t(LayeredPage::kSquare * LayeredPage::kSquare) * 16;
    EXPECT_LE(peak, 3 * pageBytes + 2 * squareBytes) << peak;
    // The addition composites (one in six) are made over the whole page;
    // the others over their square.
    const int64_t squares = LayeredPage::kLayers * LayeredPage::kSquare * LayeredPage::kSquare;
    EXPECT_LE(statistics.pixelsEvaluated, 2 * squares + (LayeredPage::kLayers / 6 + 3) * layered.page.area());
  }
}
