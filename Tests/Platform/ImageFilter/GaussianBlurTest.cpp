#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ImageFilterTestSupport.h"
#include "Platform/ImageFilter/GaussianBlur.h"

using namespace vl;
using namespace iftest;

namespace {

FilterImagePtr blur(const FilterImagePtr& in, double radius) {
  return apply("CIGaussianBlur", {{"inputImage", Value(in)}, {"inputRadius", radius}});
}

// Direct 2D convolution with the sampled Gaussian exp(-(i^2 + j^2) / 2 sigma^2)
// over |i|, |j| <= ceil(3 sigma), normalised; transparent outside the source.
PixelBuffer directBlur(const PixelBuffer& src, double sigma, const PixelRect& out) {
  const int reach = int(std::ceil(3 * sigma));
  std::vector<double> w;
  double sum = 0;
  for (int j = -reach; j <= reach; ++j)
    for (int i = -reach; i <= reach; ++i) {
      w.push_back(std::exp(-(i * i + j * j) / (2 * sigma * sigma)));
      sum += w.back();
    }
  PixelBuffer result(out);
  for (int64_t y = out.y; y < out.maxY(); ++y)
    for (int64_t x = out.x; x < out.maxX(); ++x) {
      double acc[4] = {0, 0, 0, 0};
      size_t k = 0;
      for (int j = -reach; j <= reach; ++j)
        for (int i = -reach; i <= reach; ++i, ++k) {
          Pixel p = src.pixel(x + i, y + j);
          acc[0] += w[k] * p.r, acc[1] += w[k] * p.g, acc[2] += w[k] * p.b, acc[3] += w[k] * p.a;
        }
      result.setPixel(x, y, {float(acc[0] / sum), float(acc[1] / sum), float(acc[2] / sum), float(acc[3] / sum)});
    }
  return result;
}

}  // namespace

TEST(GaussianBlur, SmallRadiiMatchADirectConvolution) {
  const PixelRect area{3, -5, 40, 30};
  PixelBuffer src(area);
  for (int64_t y = area.y; y < area.maxY(); ++y)
    for (int64_t x = area.x; x < area.maxX(); ++x) src.setPixel(x, y, patternPixel(x, y));
  auto image = FilterImage::imageWithPixelBuffer(src);
  for (double sigma : {0.4, 1.0, 2.0, 2.5, 3.0}) {
    SCOPED_TRACE(sigma);
    auto out = blur(image, sigma);
    ASSERT_TRUE(out);
    PixelRect all = PixelRect::covering(out->extent());
    PixelBuffer got = render(out, all);
    PixelBuffer want = directBlur(src, sigma, all);
    EXPECT_LE(maxDifference(got, want), 1.0 / 255);
  }
}

TEST(GaussianBlur, LargeRadiiStayCloseToTheGaussian) {
  // A filled square: the box cascade must reproduce the Gaussian's edge profile.
  const PixelRect area{0, 0, 64, 64};
  auto image = makeImage(area, [](int64_t x, int64_t y) {
    bool in = x >= 16 && x < 48 && y >= 16 && y < 48;
    return in ? Pixel{0.5f, 0.25f, 1, 1} : Pixel{};
  });
  PixelBuffer src = render(image, area);
  for (double sigma : {3.5, 6.0, 10.0}) {
    SCOPED_TRACE(sigma);
    PixelRect all = area.grownBy(int64_t(std::ceil(3 * sigma)), int64_t(std::ceil(3 * sigma)));
    PixelBuffer got = render(blur(image, sigma), all);
    PixelBuffer want = directBlur(src, sigma, all);
    EXPECT_LE(maxDifference(got, want), 4.0 / 255);
  }
}

TEST(GaussianBlur, PreservesTotalAlphaAndGrowsTheExtentByItsReach) {
  const PixelRect area{10, 20, 50, 37};
  auto image = makeImage(area, patternPixel);
  const double before = sumAlpha(render(image, area));
  for (double radius : {0.7, 2.0, 3.0, 5.0, 20.0, 64.0}) {
    SCOPED_TRACE(radius);
    auto out = blur(image, radius);
    const int reach = GaussianBlurOperator::reachForRadius(radius);
    EXPECT_GE(reach, 2.5 * radius);
    EXPECT_LE(reach, std::ceil(3 * radius) + 1);
    EXPECT_EQ(out->extent(), Rect(10 - reach, 20 - reach, 50 + 2 * reach, 37 + 2 * reach));
    // Everything the blur spreads lies inside its extent.
    PixelBuffer inside = render(out, PixelRect::covering(out->extent()));
    PixelBuffer wider = render(out, PixelRect::covering(out->extent()).grownBy(5, 5));
    EXPECT_NEAR(sumAlpha(inside), before, before * 1e-4);
    EXPECT_NEAR(sumAlpha(wider), before, before * 1e-4);
  }
}

TEST(GaussianBlur, ZeroRadiusAndMissingInput) {
  auto image = makeImage({0, 0, 4, 4}, patternPixel);
  EXPECT_EQ(blur(image, 0), image);
  EXPECT_EQ(blur(image, -3), image);
  auto f = Filter::withName("CIGaussianBlur");
  EXPECT_EQ(f->outputImage(), nullptr);
  // The default radius is 10.
  f->setInputImage(image);
  EXPECT_EQ(f->outputImage()->extent().size.width, 4 + 2 * GaussianBlurOperator::reachForRadius(10));
}

TEST(GaussianBlur, InfiniteImagesStayInfiniteAndConstant) {
  auto out = blur(FilterImage::imageWithColor(0.2, 0.4, 0.6, 0.5), 30);
  EXPECT_TRUE(out->isInfinite());
  PixelBuffer b = render(out, {-1000, 500, 16, 16});
  for (int64_t i = 0; i < 16 * 16; ++i) {
    ASSERT_NEAR(b.data()[i * 4 + 0], 0.1f, 1e-5);
    ASSERT_NEAR(b.data()[i * 4 + 3], 0.5f, 1e-5);
  }
}

TEST(GaussianBlur, SmallRegionOfAHugeBlurIsComputedLocallyAndMatchesTheFullRender) {
  // A 4096 x 4096 patterned image (a tile of 37 x 23 pixels, repeated and cropped).
  auto tile = makeImage({0, 0, 37, 23}, patternPixel);
  auto big = tile->imageByTiling(AffineTransform::identity())->imageByCroppingToRect(Rect(0, 0, 4096, 4096));
  for (double radius : {2.0, 40.0}) {
    SCOPED_TRACE(radius);
    auto out = blur(big, radius);
    const int64_t reach = GaussianBlurOperator::reachForRadius(radius);
    const PixelRect small{4000, 1000, 64, 48};
    RenderStatistics stats;
    PixelBuffer part = render(out, small, 0, &stats);
    // Only a neighbourhood of the small rectangle was evaluated.
    const int64_t neighbourhood = small.grownBy(reach, reach).area();
    EXPECT_LE(stats.pixelsEvaluated, 3 * neighbourhood + 37 * 23);
    PixelRect band{3900, 900, 300, 300};
    PixelBuffer whole = render(out, band);
    PixelBuffer cut(small);
    cut.copyFrom(whole);
    EXPECT_LE(maxDifference(part, cut), 1e-4);
  }
}

TEST(GaussianBlur, MultithreadedRenderEqualsSingleThreaded) {
  auto image = makeImage({-30, 7, 300, 211}, patternPixel);
  for (double radius : {1.5, 12.0, 70.0}) {
    SCOPED_TRACE(radius);
    auto out = blur(image, radius);
    PixelRect all = PixelRect::covering(out->extent());
    PixelBuffer one = render(out, all, 1);
    PixelBuffer many = render(out, all, 0);
    EXPECT_EQ(0, std::memcmp(one.data(), many.data(), size_t(all.area()) * 16));
  }
}

TEST(GaussianBlur, HugeRadiusOnASmallImageStaysLocalAndNormalised) {
  auto dot = makeImage({0, 0, 10, 10}, [](int64_t, int64_t) { return Pixel{1, 1, 1, 1}; });
  const double sigma = 5000;
  auto out = blur(dot, sigma);
  RenderStatistics stats;
  PixelBuffer centre = render(out, {-16, -16, 42, 42}, 0, &stats);
  // The centre of the spread: total alpha times the peak of the 2D Gaussian.
  // A cascade of three boxes peaks about 6% lower per axis than the Gaussian.
  const double expected = 100.0 / (2 * M_PI * sigma * sigma);
  EXPECT_NEAR(centre.pixel(5, 5).a, expected, expected * 0.15);
  EXPECT_NEAR(centre.pixel(-10, 20).a, centre.pixel(5, 5).a, expected * 0.01);  // flat this close to the centre
  EXPECT_LT(stats.pixelsEvaluated, 10000);
}

TEST(GaussianBlur, RegionsOfAnyShapeMatchTheWholeRender) {
  // Regions that start and end inside the image, beyond it, on odd columns
  // and rows, one pixel wide or tall, and wider than a strip of columns.
  auto image = makeImage({-13, 4, 171, 97}, patternPixel);
  const std::vector<PixelRect> regions = {
      {0, 10, 37, 1}, {-40, -30, 1, 80}, {5, 20, 33, 17}, {-60, -50, 300, 220}, {100, 90, 71, 29}, {-13, 4, 171, 97}};
  for (double radius : {0.7, 2.0, 3.0, 4.5, 17.0, 60.0}) {
    SCOPED_TRACE(radius);
    auto out = blur(image, radius);
    const PixelRect all = PixelRect::covering(out->extent());
    PixelBuffer whole = render(out, all);
    for (const PixelRect& r : regions) {
      SCOPED_TRACE(testing::Message() << r.x << "," << r.y << " " << r.width << "x" << r.height);
      PixelBuffer part = render(out, r);
      PixelBuffer cut(r);
      cut.copyFrom(whole);
      EXPECT_LE(maxDifference(part, cut), 1e-5);
      for (int64_t i = 0; i < r.area() * 4; ++i) ASSERT_GE(part.data()[i], 0.0f);
    }
  }
}

// The box cascade keeps the Gaussian's variance for large radii, also where
// the squared widths no longer fit an int; radii above the cap blur as the cap.
TEST(GaussianBlur, BoxRadiiKeepTheVarianceUpToTheCapAndHugeRadiiBlurAsTheCap) {
  for (double sigma : {4.0, 250.0, 12000.0, 16000.0, GaussianBlurOperator::kMaxSigma}) {
    SCOPED_TRACE(sigma);
    const GaussianBlurOperator op(sigma);
    ASSERT_FALSE(op.isDirect());
    double variance = 0;
    for (int r : op.boxRadii()) {
      ASSERT_GE(r, 0);
      variance += ((2.0 * r + 1) * (2.0 * r + 1) - 1) / 12.0;
    }
    // One box of the next odd width moves sigma by about 1/3: the best choice
    // of boxes lies within half of that.
    EXPECT_NEAR(std::sqrt(variance), sigma, 0.25);
    EXPECT_EQ(op.reach(), op.boxRadii()[0] + op.boxRadii()[1] + op.boxRadii()[2]);
    EXPECT_EQ(op.reach(), GaussianBlurOperator::reachForRadius(sigma));
  }
  const int capReach = GaussianBlurOperator::reachForRadius(GaussianBlurOperator::kMaxSigma);
  EXPECT_GT(capReach, 3 * 16000);
  for (double radius : {4294967296.0, 1e300, double(INFINITY)}) {
    SCOPED_TRACE(radius);
    EXPECT_EQ(GaussianBlurOperator::reachForRadius(radius), capReach);
    const GaussianBlurOperator op(radius);
    EXPECT_EQ(op.sigma(), GaussianBlurOperator::kMaxSigma);
    EXPECT_EQ(op.reach(), capReach);
  }
  auto square = makeImage({0, 0, 4, 4}, [](int64_t, int64_t) { return Pixel{1, 1, 1, 1}; });
  auto huge = FilterImage::imageWithOperator(std::make_shared<GaussianBlurOperator>(4294967296.0), {square});
  EXPECT_EQ(huge->extent(), Rect(-capReach, -capReach, 4 + 2 * capReach, 4 + 2 * capReach));
  // The filter's own limit on the radius is lower still.
  const double filterWidth = blur(square, 4294967296.0)->extent().size.width;
  EXPECT_GT(filterWidth, 4);
  EXPECT_LE(filterWidth, huge->extent().size.width);
}

namespace {

// 8-bit premultiplied RGBA of the pattern over width x height, top row first.
std::shared_ptr<const uint8_t> patternBytes(int width, int height) {
  std::shared_ptr<uint8_t> bytes(new uint8_t[size_t(width) * height * 4], std::default_delete<uint8_t[]>());
  for (int row = 0; row < height; ++row)
    for (int x = 0; x < width; ++x) {
      const Pixel p = patternPixel(x, height - 1 - row);
      uint8_t* d = bytes.get() + (size_t(row) * width + x) * 4;
      d[0] = uint8_t(p.r * 255 + 0.5f), d[1] = uint8_t(p.g * 255 + 0.5f), d[2] = uint8_t(p.b * 255 + 0.5f);
      d[3] = uint8_t(p.a * 255 + 0.5f);
    }
  return bytes;
}

// The largest difference in levels between 8-bit renders and the float render rounded.
int maxLevelDifference(const std::vector<uint8_t>& got, const PixelBuffer& want) {
  const PixelRect r = want.rect();
  int worst = 0;
  for (int64_t row = 0; row < r.height; ++row)
    for (int64_t x = 0; x < r.width; ++x) {
      const Pixel p = want.pixel(r.x + x, r.maxY() - 1 - row);
      const float c[4] = {p.r, p.g, p.b, p.a};
      for (int k = 0; k < 4; ++k) {
        const int level = int(std::clamp(c[k], 0.0f, 1.0f) * 255 + 0.5f);
        worst = std::max(worst, std::abs(level - int(got[size_t(row * r.width + x) * 4 + size_t(k)])));
      }
    }
  return worst;
}

}  // namespace

// Without a cache the blur renders 8-bit pixels in bands, reading an
// 8-bit source where it lies: the bytes match the float render of the same
// blur rounded (a component may round the other way, never by more), on
// one thread and on many alike, through render() and renderInBands().
TEST(GaussianBlur, BandsOfEightBitPixelsMatchTheFloatRender) {
  const int width = 203, height = 157;
  const auto bytes = patternBytes(width, height);
  struct Source {
    const char* name;
    FilterImagePtr image;
  };
  const std::vector<Source> sources = {
      {"bitmap read where it lies", FilterImage::imageWithBitmapData(bytes, width, height, size_t(width) * 4)},
      // Not row-readable: the blur's input is rendered into a buffer first.
      {"cropped bitmap", FilterImage::imageWithBitmap(bytes.get(), width, height, size_t(width) * 4)
                             ->imageByCroppingToRect(Rect(7, 3, 180, 150))},
  };
  const std::vector<PixelRect> regions = {{-40, -30, 290, 220}, {10, 20, 150, 1}, {150, -25, 1, 200}, {60, 140, 170, 90}};
  FilterContextOptions options;
  options.cacheBytes = 0;
  for (const Source& source : sources)
    for (double radius : {1.0, 2.5, 3.5, 9.0, 40.0}) {
      SCOPED_TRACE(testing::Message() << source.name << ", radius " << radius);
      auto out = blur(source.image, radius);
      for (const PixelRect& r : regions) {
        SCOPED_TRACE(testing::Message() << r.x << "," << r.y << " " << r.width << "x" << r.height);
        const PixelBuffer want = render(out, r);
        std::vector<uint8_t> one(size_t(r.area()) * 4, 0xab), many(size_t(r.area()) * 4, 0xcd), banded;
        options.threadCount = 1;
        ASSERT_TRUE(FilterContext(options).render(out, r.rect(), one.data(), size_t(r.width) * 4));
        options.threadCount = 0;
        FilterContext context(options);
        ASSERT_TRUE(context.render(out, r.rect(), many.data(), size_t(r.width) * 4));
        int64_t rows = 0;
        ASSERT_TRUE(context.renderInBands(out, r.rect(), [&](const uint8_t* p, int64_t n) {
          banded.insert(banded.end(), p, p + n * r.width * 4);
          rows += n;
        }));
        EXPECT_EQ(rows, r.height);
        EXPECT_LE(maxLevelDifference(one, want), 1);
        EXPECT_EQ(one, many);
        EXPECT_EQ(one, banded);
      }
    }
}

// The band renderer of the operator (both kinds), asked for rows in bands of a few rows
// with its rows handed on, gives the pixels of the whole render.
TEST(GaussianBlur, RowsHandedOnInBandsEqualTheBufferRender) {
  auto image = makeImage({-13, 4, 71, 47}, patternPixel);
  const PixelBuffer src = render(image, {-13, 4, 71, 47});
  for (double radius : {2.0, 4.5, 25.0}) {
    SCOPED_TRACE(radius);
    const GaussianBlurOperator op(radius);
    // The context streams the box cascade only; the direct one is asked here.
    EXPECT_EQ(op.rendersBands(), !op.isDirect());
    const PixelRect D{-20, -10, 90, 75};
    const PixelBuffer want = render(blur(image, radius), D);
    PixelBuffer got(D);
    std::vector<std::pair<int64_t, int64_t>> bands;
    int64_t lastRow = D.maxY();
    BandTarget target;
    target.bandRows = 7;
    target.rowMade = [&](int64_t y, const float* p) { std::copy(p, p + D.width * 4, got.row(y)); };
    target.bandMade = [&](int64_t y0, int64_t y1) {
      EXPECT_EQ(y1, lastRow);  // from the top down, without gaps
      lastRow = y0;
      bands.emplace_back(y0, y1);
    };
    op.renderBands({RowInput{&src, nullptr, src.rect()}}, D, RenderInfo{0}, target);
    EXPECT_EQ(lastRow, D.y);
    EXPECT_EQ(bands.size(), size_t((D.height + 6) / 7));
    for (const auto& [y0, y1] : bands) EXPECT_LE(y1 - y0, 7);
    EXPECT_LE(maxDifference(got, want), 1e-6);
  }
}
