#include <gtest/gtest.h>

#include <QImage>
#include <cmath>

#include "ImageFilterTestSupport.h"
#include "Platform/Foundation/Log.h"

using namespace vl;
using namespace iftest;

TEST(FilterImage, ConstantColourIsInfiniteAndPremultiplied) {
  auto gen = apply("CIConstantColorGenerator", {{"inputColor", Value(FilterColor::make(1, 0.5, 0, 0.5))}});
  ASSERT_TRUE(gen);
  EXPECT_TRUE(gen->isInfinite());
  for (PixelRect r : {PixelRect{0, 0, 3, 3}, PixelRect{-1000000, 5000000, 2, 2}}) {
    PixelBuffer b = render(gen, r);
    EXPECT_EQ(b.pixel(r.x + 1, r.y + 1), (Pixel{0.5f, 0.25f, 0, 0.5f}));
  }
  // A fully transparent colour is infinite too: cropped, it spans the crop, and
  // an image composited over it covers at least that rectangle.
  auto clear = FilterImage::imageWithColor(0, 0, 0, 0);
  EXPECT_TRUE(clear->isInfinite());
  auto cleared = clear->imageByCroppingToRect(Rect(-5, -5, 30, 20));
  EXPECT_EQ(cleared->extent(), Rect(-5, -5, 30, 20));
  auto small = makeImage({0, 0, 4, 4}, patternPixel);
  EXPECT_EQ(small->imageByCompositingOverImage(cleared)->extent(), Rect(-5, -5, 30, 20));
  EXPECT_EQ(render(cleared, {0, 0, 2, 2}).pixel(1, 1), Pixel{});
}

TEST(FilterImage, CropLimitsTheExtentAndThePixels) {
  auto gen = FilterImage::imageWithColor(0, 0, 1, 1);
  auto crop = apply("CICrop", {{"inputImage", Value(gen)}, {"inputRectangle", Value(FilterVector::make({2, 3, 4, 5}))}});
  ASSERT_TRUE(crop);
  EXPECT_EQ(crop->extent(), Rect(2, 3, 4, 5));
  PixelBuffer b = render(crop, {0, 0, 10, 10});
  for (int64_t y = 0; y < 10; ++y)
    for (int64_t x = 0; x < 10; ++x) {
      bool inside = x >= 2 && x < 6 && y >= 3 && y < 8;
      ASSERT_EQ(b.pixel(x, y).a, inside ? 1.0f : 0.0f) << x << "," << y;
    }
  // A crop of a finite image to a larger rectangle keeps the image's extent;
  // a crop outside it is empty; the default rectangle crops nothing.
  auto small = makeImage({0, 0, 4, 4}, patternPixel);
  EXPECT_EQ(small->imageByCroppingToRect(Rect(-5, -5, 50, 50))->extent(), Rect(0, 0, 4, 4));
  EXPECT_TRUE(small->imageByCroppingToRect(Rect(10, 10, 5, 5))->extent().isEmpty());
  EXPECT_EQ(apply("CICrop", {{"inputImage", Value(small)}}), small);
}

TEST(FilterImage, AffineTileIsInfiniteAndRepeatsTheImage) {
  auto tile = makeImage({0, 0, 3, 2}, patternPixel);
  for (AffineTransform t : {AffineTransform::identity(), AffineTransform::translation(5, -7)}) {
    auto tiled = apply("CIAffineTile", {{"inputImage", Value(tile)}, {"inputTransform", Value(FilterTransform::make(t))}});
    ASSERT_TRUE(tiled);
    EXPECT_TRUE(tiled->isInfinite());
    PixelBuffer b = render(tiled, {-20, -20, 60, 50});
    for (int64_t y = -20; y < 30; ++y)
      for (int64_t x = -20; x < 40; ++x) {
        int64_t sx = ((x - int64_t(t.tX)) % 3 + 3) % 3, sy = ((y - int64_t(t.tY)) % 2 + 2) % 2;
        ASSERT_EQ(b.pixel(x, y), patternPixel(sx, sy)) << x << "," << y;
      }
  }
  // A scaled tiling repeats with the scaled period.
  auto scaled = tile->imageByTiling(AffineTransform::scaling(2, 2));
  PixelBuffer b = render(scaled, {0, 0, 24, 8});
  for (int64_t y = 0; y < 8; ++y)
    for (int64_t x = 0; x < 18; ++x) ASSERT_NEAR(b.pixel(x, y).a, b.pixel(x + 6, y).a, 1e-5);
}

TEST(FilterImage, TransformsMoveExactlyAndResampleOtherwise) {
  auto img = makeImage({0, 0, 8, 8}, patternPixel);
  auto moved = img->imageByApplyingTransform(AffineTransform::translation(3, -2));
  EXPECT_EQ(moved->extent(), Rect(3, -2, 8, 8));
  PixelBuffer b = render(moved, {3, -2, 8, 8});
  EXPECT_EQ(b.pixel(3, -2), patternPixel(0, 0));
  EXPECT_EQ(b.pixel(10, 5), patternPixel(7, 7));
  // Scaling by two: the extent doubles, total alpha grows fourfold.
  auto big = apply("CIAffineTransform", {{"inputImage", Value(img)},
                                         {"inputTransform", Value(FilterTransform::make(AffineTransform::scaling(2, 2)))}});
  EXPECT_EQ(big->extent(), Rect(0, 0, 16, 16));
  double a = sumAlpha(render(img, {0, 0, 8, 8})), a2 = sumAlpha(render(big, {0, 0, 16, 16}));
  EXPECT_NEAR(a2 / a, 4.0, 0.35);
  // A singular transform gives the empty image; two moves compose into one.
  EXPECT_TRUE(img->imageByApplyingTransform(AffineTransform::scaling(0, 1))->extent().isEmpty());
  auto twice = moved->imageByApplyingTransform(AffineTransform::translation(-3, 2));
  EXPECT_EQ(render(twice, {0, 0, 8, 8}).pixel(4, 4), patternPixel(4, 4));
}

// A move by a fraction of a pixel gives at every pixel the bilinear sample of
// the source at the moved pixel centre, transparent beyond the source, over
// the whole moved extent and beyond it.
TEST(FilterImage, FractionalMovesGiveTheBilinearSampleOfEveryPixel) {
  const PixelRect sourceRect{-3, 2, 23, 17};
  PixelBuffer source(sourceRect);
  for (int64_t y = sourceRect.y; y < sourceRect.maxY(); ++y)
    for (int64_t x = sourceRect.x; x < sourceRect.maxX(); ++x) source.setPixel(x, y, patternPixel(x, y));
  auto img = FilterImage::imageWithPixelBuffer(PixelBuffer(source));
  const struct {
    double dx, dy;
  } moves[] = {{0.5, 0}, {0, 0.25}, {3.37, -2.81}, {-0.999, 0.001}, {6.4951905283832891, 3.75}, {-7.5, -4.125}};
  for (const auto& m : moves) {
    SCOPED_TRACE(testing::Message() << "moved by " << m.dx << ", " << m.dy);
    auto moved = img->imageByApplyingTransform(AffineTransform::translation(m.dx, m.dy));
    const PixelRect area = PixelRect::covering(moved->extent()).grownBy(2, 2);
    for (int threads : {1, 0}) {
      const PixelBuffer b = render(moved, area, threads);
      float worst = 0;
      for (int64_t y = area.y; y < area.maxY(); ++y)
        for (int64_t x = area.x; x < area.maxX(); ++x) {
          const Pixel want = source.sample(double(x) + 0.5 - m.dx, double(y) + 0.5 - m.dy), got = b.pixel(x, y);
          for (float d : {want.r - got.r, want.g - got.g, want.b - got.b, want.a - got.a})
            worst = std::max(worst, std::fabs(d));
        }
      EXPECT_LT(worst, 1e-6f) << threads << " threads";
    }
  }
}

// Cropping keeps the pixels whose centre lies inside the rectangle; a
// rectangle holding every pixel the image covers leaves the image as it is.
TEST(FilterImage, CropsKeepPixelCentresInsideAndSkipRectanglesHoldingTheImage) {
  auto img = makeImage({0, 0, 8, 8}, patternPixel);
  // Moved by half a pixel the image covers columns 0 to 8, the outer two in
  // part (laid over nothing, so that the move is no longer the last operation).
  auto moved = img->imageByApplyingTransform(AffineTransform::translation(0.5, 0))
                   ->imageByCompositingOverImage(FilterImage::emptyImage());
  ASSERT_EQ(PixelRect::covering(moved->extent()), (PixelRect{0, 0, 9, 8}));
  const struct {
    Rect crop;
    bool same;                 // the image itself is answered
    int64_t firstX, lastX;     // the columns kept (others transparent)
  } cases[] = {{Rect(0, 0, 9, 8), true, 0, 8},         {Rect(-2, -2, 12, 12), true, 0, 8},
               {Rect(0.5, 0, 8, 8), false, 0, 7},      {Rect(0.6, 0, 8, 8), false, 1, 8},
               {Rect(9, 8, -9, -8), true, 0, 8},       {Rect(2, 0, 3, 8), false, 2, 4}};
  const PixelBuffer whole = render(moved, {-1, 0, 11, 8});
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "crop " << c.crop.origin.x << ", " << c.crop.origin.y << ", "
                                    << c.crop.size.width << " x " << c.crop.size.height);
    auto cropped = moved->imageByCroppingToRect(c.crop);
    EXPECT_EQ(cropped == moved, c.same);
    const PixelBuffer b = render(cropped, {-1, 0, 11, 8});
    for (int64_t x = -1; x < 10; ++x) {
      const Pixel want = x >= c.firstX && x <= c.lastX ? whole.pixel(x, 3) : Pixel{};
      EXPECT_EQ(b.pixel(x, 3), want) << "column " << x;
    }
  }
  EXPECT_GT(whole.pixel(0, 3).a + whole.pixel(8, 3).a, 0);
  // A resampled image stays cropped, so a second move resamples the crop
  // instead of folding into the first.
  auto shifted = img->imageByApplyingTransform(AffineTransform::translation(0.5, 0));
  EXPECT_NE(shifted->imageByCroppingToRect(Rect(-2, -2, 12, 12)), shifted);
  EXPECT_EQ(img->imageByApplyingTransform(AffineTransform::translation(2, 1))->imageByCroppingToRect(Rect(0, 0, 12, 12))
                ->extent(),
            Rect(2, 1, 8, 8));
}

TEST(FilterImage, BitmapsInAndOutRoundTripWithTopRowFirst) {
  // 3 x 2 straight RGBA, top row first.
  const uint8_t px[] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0,  //
                        10, 20, 30, 40, 200, 100, 50, 255, 1, 2, 3, 4};
  auto img = FilterImage::imageWithBitmap(px, 3, 2, 12, BitmapFormat::RGBA8, {5, 7});
  EXPECT_EQ(img->extent(), Rect(5, 7, 3, 2));
  FilterContext ctx;
  std::vector<uint8_t> straight(3 * 2 * 4);
  ASSERT_TRUE(ctx.render(img, Rect(5, 7, 3, 2), straight.data(), 12, BitmapFormat::RGBA8));
  // Opaque and half-transparent pixels come back; fully transparent ones lose their colour.
  for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19}) EXPECT_NEAR(straight[size_t(i)], px[i], 1) << i;
  EXPECT_EQ(straight[11], 0);
  auto premul = ctx.createRGBA8(img, Rect(5, 7, 3, 2));
  EXPECT_EQ(premul[5], 128);  // 255 * 128 / 255, premultiplied, rounded
  EXPECT_EQ(premul[7], 128);
  QImage q = ctx.createQImage(img, Rect(5, 8, 1, 1));  // the top-left pixel
  ASSERT_FALSE(q.isNull());
  EXPECT_EQ(q.pixelColor(0, 0).red(), 255);
  // Bad bitmap parameters give the empty image and a log line.
  LogCapture log;
  EXPECT_TRUE(FilterImage::imageWithBitmap(px, 3, 2, 4)->extent().isEmpty());
  EXPECT_FALSE(log.lines().empty());
  EXPECT_EQ(FilterImage::imageWithData({1, 2, 3, 4}), nullptr);
  EXPECT_FALSE(ctx.render(img, Rect(0, 0, 3, 2), premul.data(), 4));
}

// A bitmap read where it lies renders as its copy does, in every format and
// row order (colour above alpha clamped alike), and keeps its pixels alive
// exactly as long as it exists.
TEST(FilterImage, WrappedBitmapsRenderAsCopiesAndHoldTheirPixels) {
  const int w = 37, h = 5;
  const size_t rowBytes = w * 4 + 12;
  std::vector<uint8_t> px(rowBytes * h);
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t((i * 2654435761u) >> 24);
  for (BitmapFormat format : {BitmapFormat::RGBA8Premultiplied, BitmapFormat::RGBA8, BitmapFormat::BGRA8Premultiplied})
    for (bool topRowFirst : {true, false})
      for (Point origin : {Point{0, 0}, Point{-3, 2}, Point{1.5, 0.25}}) {
        SCOPED_TRACE(::testing::Message() << int(format) << " " << topRowFirst << " " << origin.x << "," << origin.y);
        auto copy = FilterImage::imageWithBitmap(px.data(), w, h, rowBytes, format, origin, topRowFirst);
        bool released = false;
        auto* held = new std::vector<uint8_t>(px);
        std::shared_ptr<const uint8_t> pixels(held->data(), [held, &released](const uint8_t*) {
          released = true;
          delete held;
        });
        auto wrapped = FilterImage::imageWithBitmapData(std::move(pixels), w, h, rowBytes, format, origin, topRowFirst);
        EXPECT_EQ(wrapped->extent(), copy->extent());
        FilterContext ctx;
        const Rect around(-5, -1, w + 10, h + 4);
        EXPECT_EQ(ctx.createRGBA8(wrapped, around), ctx.createRGBA8(copy, around));
        auto blurred = [](const FilterImagePtr& image) {
          auto blur = Filter::withName("CIGaussianBlur");
          blur->setInputImage(image);
          blur->setInput("inputRadius", 2.0);
          return blur->outputImage();
        };
        EXPECT_EQ(ctx.createRGBA8(blurred(wrapped), around), ctx.createRGBA8(blurred(copy), around));
        EXPECT_FALSE(released);
        wrapped.reset();
        EXPECT_TRUE(released);
      }
  LogCapture log;
  EXPECT_TRUE(FilterImage::imageWithBitmapData(nullptr, w, h, rowBytes)->extent().isEmpty());
  auto shortRows = std::make_shared<std::vector<uint8_t>>(px);
  EXPECT_TRUE(FilterImage::imageWithBitmapData(std::shared_ptr<const uint8_t>(shortRows, shortRows->data()), w, h, 8)
                  ->extent()
                  .isEmpty());
  EXPECT_EQ(log.lines().size(), 2u);  // one line for each
}

// Straight-alpha bytes are premultiplied to the nearest level, c * a / 255
// rounded half up, for every colour and alpha (and in the pixels left over
// after groups of four).
TEST(FilterImage, StraightAlphaBitmapsPremultiplyEveryLevelExactly) {
  const int w = 259, h = 256;  // colour c = x % 256, alpha a = y
  std::vector<uint8_t> px(size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = px.data() + (size_t(y) * w + x) * 4;
      p[0] = uint8_t(x), p[1] = uint8_t(255 - x), p[2] = uint8_t(x * 7), p[3] = uint8_t(y);
    }
  auto image = FilterImage::imageWithBitmap(px.data(), w, h, size_t(w) * 4, BitmapFormat::RGBA8, Point{0, 0}, true);
  const std::vector<uint8_t> out = FilterContext().createRGBA8(image, Rect(0, 0, w, h));
  ASSERT_EQ(out.size(), px.size());
  int wrong = 0;
  for (size_t i = 0; i < px.size(); i += 4) {
    const unsigned a = px[i + 3];
    for (size_t k = 0; k < 3; ++k)
      if (out[i + k] != (px[i + k] * a + 127) / 255 && ++wrong < 5)
        ADD_FAILURE() << "pixel " << i / 4 << " component " << k << ": " << int(out[i + k]);
    if (out[i + 3] != a && ++wrong < 5) ADD_FAILURE() << "alpha of pixel " << i / 4 << ": " << int(out[i + 3]);
  }
  EXPECT_EQ(wrong, 0);
}

TEST(FilterImage, EightBitOutputRoundsToTheNearestLevel) {
  auto img = makeImage({0, 0, 4, 1}, [](int64_t x, int64_t) {
    const float v[] = {0.52f / 255, 0.48f / 255, 127.55f / 255, 1.2f};
    return Pixel{v[x], v[x], v[x], 1};
  });
  auto out = FilterContext().createRGBA8(img, Rect(0, 0, 4, 1));
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[4], 0);
  EXPECT_EQ(out[8], 128);
  EXPECT_EQ(out[12], 255);
}

TEST(FilterImage, KernelsOfOurOwn) {
  auto a = makeImage({0, 0, 16, 16}, patternPixel);
  // A colour kernel over two inputs.
  auto sum = FilterImage::imageWithColorKernel(
      [](const Pixel* in, Point) { return Pixel{in[0].r * 0.5f, in[1].g, 0, 1}; },
      {a, FilterImage::imageWithColor(0, 0.25, 0, 1)}, Rect(0, 0, 16, 16));
  PixelBuffer s = render(sum, {0, 0, 16, 16});
  EXPECT_FLOAT_EQ(s.pixel(3, 4).r, patternPixel(3, 4).r * 0.5f);
  EXPECT_FLOAT_EQ(s.pixel(3, 4).g, 0.25f);
  // A sampling kernel reading its input one pixel to the left, with its region of interest.
  auto shifted = FilterImage::imageWithKernel(
      [](const KernelSamplers& k, Point p) { return k.pixel(0, {p.x - 1, p.y}); }, {a}, Rect(1, 0, 16, 16),
      [](size_t, const Rect& d) { return d.offsetBy(-1, 0); });
  PixelBuffer k = render(shifted, {1, 0, 16, 16});
  EXPECT_EQ(k.pixel(9, 5), patternPixel(8, 5));
  EXPECT_EQ(k.pixel(16, 15), patternPixel(15, 15));
}

TEST(FilterImage, ContextCacheReusesExpensiveResults) {
  auto img = makeImage({0, 0, 64, 64}, patternPixel);
  auto out = apply("CIGaussianBlur", {{"inputImage", Value(img)}, {"inputRadius", 12.0}});
  FilterContext ctx;
  RenderStatistics first, second;
  PixelBuffer a = ctx.renderToBuffer(out, {0, 0, 64, 64}, &first);
  PixelBuffer b = ctx.renderToBuffer(out, {8, 8, 32, 32}, &second);
  EXPECT_EQ(first.cacheHits, 0);
  EXPECT_EQ(second.cacheHits, 1);
  EXPECT_EQ(second.nodesEvaluated, 0);
  EXPECT_EQ(b.pixel(20, 30), a.pixel(20, 30));
  EXPECT_GT(ctx.cachedBytes(), 0u);
  ctx.clearCache();
  EXPECT_EQ(ctx.cachedBytes(), 0u);
}

// A chain far deeper than the stack allows recursion for is released, and
// an input still held elsewhere keeps its own inputs.
TEST(FilterImage, DeepChainsAreReleasedWithoutRecursion) {
  FilterImagePtr base = FilterImage::imageWithColor(0.5, 0.25, 0, 1)->imageByCroppingToRect(Rect(0, 0, 4, 4));
  std::weak_ptr<FilterImage> baseWatch = base;
  FilterImagePtr kept;
  {
    FilterImagePtr image = base;
    base.reset();
    for (int i = 0; i < 1000000; ++i) {
      image = image->imageByCroppingToRect(Rect(0, 0, 4, 4));
      if (i == 10) kept = image;
    }
    ASSERT_EQ(image->extent(), Rect(0, 0, 4, 4));
  }
  ASSERT_TRUE(kept);
  EXPECT_FALSE(baseWatch.expired()) << "the image kept still holds the chain below it";
  FilterContext context;
  const std::vector<uint8_t> px = context.createRGBA8(kept, Rect(1, 1, 1, 1));
  ASSERT_EQ(px.size(), 4u);
  EXPECT_EQ(px[0], 128);
  EXPECT_EQ(px[3], 255);
  kept.reset();
  EXPECT_TRUE(baseWatch.expired());
}

// Clamping repeats the nearest pixel of the extent everywhere outside it, for
// regions beside, around, across and inside the extent.
TEST(FilterImage, ClampingToTheExtentRepeatsTheNearestEdgePixel) {
  const PixelRect area{-7, 12, 23, 17};
  auto image = makeImage(area, patternPixel);
  auto clamped = image->imageByClampingToExtent();
  EXPECT_TRUE(clamped->isInfinite());
  const std::vector<PixelRect> regions = {{-40, 0, 20, 50}, {30, 5, 9, 40},   {-3, 40, 10, 6}, {-9, -20, 4, 3},
                                          {-50, -50, 120, 120}, {-5, 14, 11, 9}, {15, 28, 1, 1}};
  for (const PixelRect& r : regions) {
    SCOPED_TRACE(testing::Message() << r.x << "," << r.y << " " << r.width << "x" << r.height);
    const PixelBuffer got = render(clamped, r);
    for (int64_t y = r.y; y < r.maxY(); ++y)
      for (int64_t x = r.x; x < r.maxX(); ++x) {
        const Pixel want = patternPixel(std::clamp(x, area.x, area.maxX() - 1), std::clamp(y, area.y, area.maxY() - 1));
        ASSERT_EQ(got.pixel(x, y), want) << x << "," << y;
      }
  }
}
