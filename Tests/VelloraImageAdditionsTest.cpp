/*
 * Checks the image helpers on small bitmaps built in memory: scaling, fading, flipping,
 * minimum-size bitmaps, the dominant colour and drawing with focus. filledImage makes an image
 * from a function of the pixel position and pixelOf reads single pixels back, both counting rows
 * from the top. The drawing helpers take no context argument and work on the current one, so
 * contexts have to be pushed before and popped after, as locking and unlocking focus on an image
 * also does.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "Platform/Foundation/Log.h"
#include "VelloraGraphicsContextAdditions.h"
#include "VelloraImageAdditions.h"

namespace I = VelloraImageAdditions;
namespace GC = VelloraGraphicsContextAdditions;

namespace {

// An image of one bitmap whose pixels are given row by row from the top.
std::shared_ptr<vl::Image> filledImage(int w, int h, const std::function<std::array<uint8_t, 4>(int, int)>& fn) {
  auto rep = std::make_shared<vl::BitmapImageRep>(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      auto p = fn(x, y);
      rep->setPixel(x, y, p.data());
    }
  return vl::Image::imageWithRepresentation(rep);
}

std::array<uint8_t, 4> pixelOf(const vl::BitmapImageRep& rep, int x, int y) {
  std::array<uint8_t, 4> p{};
  rep.getPixel(x, y, p.data());
  return p;
}

TEST(VelloraImageAdditionsTest, FileTypeLists) {
  auto ex = I::imageFileTypesEx();
  ASSERT_GE(ex.size(), 4u);
  // The vector types are appended after the others, in both cases and in this order, so the test
  // reads them from the end of the list.
  EXPECT_EQ(std::vector<std::string>(ex.end() - 4, ex.end()), (std::vector<std::string>{"ai", "AI", "svg", "SVG"}));
  for (const char* t : {"png", "jpg", "tiff", "gif", "pdf"})
    EXPECT_NE(std::find(ex.begin(), ex.end(), t), ex.end()) << t;
  auto raster = I::rasterImageFileTypes();
  // Each name is taken by value, since the upper-casing below would otherwise change the list that
  // is searched for "png" afterwards.
  for (std::string t : raster) {
    std::transform(t.begin(), t.end(), t.begin(), ::toupper);
    EXPECT_TRUE(t != "PDF" && t != "EPS" && t != "SVG" && t != "AI") << t;
  }
  EXPECT_NE(std::find(raster.begin(), raster.end(), "png"), raster.end());
}

TEST(VelloraImageAdditionsTest, ProportionalScaling) {
  struct Case {
    vl::Size own, target, expected;
  };
  // A 200 x 100 source in a 50 x 50 target is scaled by the smaller ratio, 0.25, to 50 x 25. The
  // square source takes the target size as given, 50 x 20.
  const Case cases[] = {{{200, 100}, {50, 50}, {50, 25}}, {{100, 200}, {50, 50}, {25, 50}},
                        {{100, 100}, {50, 20}, {50, 20}}};
  for (const Case& c : cases) {
    auto image = filledImage(int(c.own.width), int(c.own.height), [](int, int) {
      return std::array<uint8_t, 4>{0, 255, 0, 255};
    });
    auto scaled = I::imageByScalingToSize(image, c.target);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->size(), c.expected);
    auto bitmap = I::bitmap(*scaled);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->pixelsWide(), int(c.expected.width));
    // Pixel (10, 10) lies inside every expected size, the narrowest being 25 wide and the lowest
    // 20 high.
    EXPECT_EQ(pixelOf(*bitmap, 10, 10), (std::array<uint8_t, 4>{0, 255, 0, 255}));
  }
}

TEST(VelloraImageAdditionsTest, ScalingToTheOwnSizeCopiesAndFadingAndFlippingDraw) {
  auto image = filledImage(4, 2, [](int, int y) {
    return y == 0 ? std::array<uint8_t, 4>{255, 0, 0, 255} : std::array<uint8_t, 4>{0, 0, 255, 255};
  });
  auto same = I::imageByScalingToSize(image, {4, 2}, 1.0, false, true, true);
  ASSERT_TRUE(same);
  // Even when no scaling is needed the caller gets a new image with a representation of its own,
  // so drawing into the result leaves the source alone.
  EXPECT_NE(same, image);
  EXPECT_NE(same->representations()[0], image->representations()[0]);
  EXPECT_EQ(pixelOf(*I::bitmap(*same), 0, 0), pixelOf(*I::bitmap(*image), 0, 0));

  auto faded = I::imageByFadingToFraction(image, 0.5);
  EXPECT_NEAR(pixelOf(*I::bitmap(*faded), 1, 0)[3], 128, 1);
  // The colour drops along with the alpha because the pixels are premultiplied: half of 255 is
  // about 128 in both channels.
  EXPECT_NEAR(pixelOf(*I::bitmap(*faded), 1, 0)[0], 128, 1);

  auto flipped = I::imageByScalingToSize(image, {4, 2}, 1.0, true, false, true);
  EXPECT_TRUE(flipped->isFlipped());
  // The top row was red in the source, so blue here shows that the rows have changed places.
  EXPECT_EQ(pixelOf(*I::bitmap(*flipped), 1, 0), (std::array<uint8_t, 4>{0, 0, 255, 255}));
}

TEST(VelloraImageAdditionsTest, MinimumSizeBitmaps) {
  // An existing 100 x 50 bitmap asked for 80 x 80 is replaced by a 100 x 80 one.
  vl::Image image({100, 50});
  image.addRepresentation(std::make_shared<vl::BitmapImageRep>(100, 50));
  // Width and height grow independently: the larger of 100 and 80 is 100, the larger of 50 and 80
  // is 80. The image takes on the new size too, and the old representation is removed, not kept
  // beside the new one.
  auto rep = I::bitmapImageRepWithMinWidth(image, 80, 80);
  ASSERT_TRUE(rep);
  EXPECT_EQ(rep->pixelsWide(), 100);
  EXPECT_EQ(rep->pixelsHigh(), 80);
  EXPECT_EQ(image.size(), (vl::Size{100, 80}));
  EXPECT_EQ(image.representations().size(), 1u);
  EXPECT_EQ(rep->colorSpaceName(), "NSCalibratedRGBColorSpace");

  // A big enough premultiplied bitmap is kept, and the asked rectangle cleared.
  auto keep = filledImage(10, 10, [](int, int) { return std::array<uint8_t, 4>{9, 9, 9, 255}; });
  // The cleared 4 x 2 rectangle sits at the bottom left, which is columns 0 to 3 of rows 8 and 9
  // when counted from the top. Callers lose whatever was drawn there, while the rest of the bitmap
  // survives.
  auto kept = I::bitmapImageRepWithMinWidth(*keep, 4, 2);
  EXPECT_EQ(kept, keep->representations()[0]);
  EXPECT_EQ(pixelOf(*kept, 0, 9), (std::array<uint8_t, 4>{0, 0, 0, 0}));   // bottom-left, cleared
  EXPECT_EQ(pixelOf(*kept, 3, 8), (std::array<uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(pixelOf(*kept, 4, 9), (std::array<uint8_t, 4>{9, 9, 9, 255}));  // outside
  EXPECT_EQ(pixelOf(*kept, 0, 7), (std::array<uint8_t, 4>{9, 9, 9, 255}));

  // A premultiplication mismatch replaces it; two representations are warned about.
  vl::LogCapture log;
  keep->addRepresentation(std::make_shared<vl::BitmapImageRep>(2, 2));
  auto straight = I::bitmapImageRepWithMinWidth(*keep, 4, 2, false);
  EXPECT_FALSE(straight->isPremultiplied());
  // The replacement keeps the width of the old bitmap, as 10 is more than the 4 asked for.
  EXPECT_EQ(straight->pixelsWide(), 10);
  EXPECT_TRUE(log.contains("Warning! Image with multiple representations."));

  auto fresh = I::newBitmapImageRepWithMinSize({12.7, 3.2});
  ASSERT_TRUE(fresh);
  // Fractions are cut off, not rounded: 12.7 gives 12 pixels.
  EXPECT_EQ(fresh->pixelsWide(), 12);
  EXPECT_EQ(fresh->pixelsHigh(), 3);
}

TEST(VelloraImageAdditionsTest, DominantColour) {
  struct Case {
    const char* name;
    std::function<std::array<uint8_t, 4>(int, int)> fill;
    vl::RGBAColor expected;
  };
  const Case cases[] = {
      {"one colour", [](int, int) { return std::array<uint8_t, 4>{51, 102, 204, 255}; }, {0.2, 0.4, 0.8, 1}},
      {"transparent", [](int, int) { return std::array<uint8_t, 4>{0, 0, 0, 0}; }, {0, 0, 0, 1}},
      // three quarters transparent, one eighth red, one eighth blue: blue comes first in the scan
      {"red and blue",
       [](int x, int) {
         // Red and blue have one column of eight pixels each, so the counts tie and the scan order
         // has to decide.
         if (x < 6) return std::array<uint8_t, 4>{0, 0, 0, 0};
         return x == 6 ? std::array<uint8_t, 4>{255, 0, 0, 255} : std::array<uint8_t, 4>{0, 0, 255, 255};
       },
       {0, 0, 1, 1}},
      // mostly one shade: a bin with more than half of the pixels answers the pixel exactly
      {"majority",
       [](int x, int) { return x < 5 ? std::array<uint8_t, 4>{10, 200, 30, 255} : std::array<uint8_t, 4>{0, 0, 0, 255}; },
       {10 / 255.0, 200 / 255.0, 30 / 255.0, 1}},
      // no majority: the fullest bin's centre colour
      {"bins",
       [](int x, int) {
         // Yellow covers 24 of the 64 pixels, too few for the majority rule.
         return x < 3 ? std::array<uint8_t, 4>{255, 255, 0, 255} : std::array<uint8_t, 4>{0, 0, 0, 0};
       },
       {1, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = filledImage(8, 8, c.fill);
    vl::Color got = I::appropriateColor(*image);
    EXPECT_EQ(got.space(), vl::Color::Space::DeviceRGB);
    EXPECT_NEAR(got.red(), c.expected.red, 1e-9);
    EXPECT_NEAR(got.green(), c.expected.green, 1e-9);
    EXPECT_NEAR(got.blue(), c.expected.blue, 1e-9);
    // The answer is opaque even for a fully transparent image, which counts as black.
    EXPECT_EQ(got.alpha(), 1.0);
  }
}

TEST(VelloraImageAdditionsTest, FocusOnImagesAndRepresentationTests) {
  vl::Image empty({0, 10});
  // An image without width gets no context, and nothing may be left on the stack of current
  // contexts either.
  EXPECT_EQ(I::correctedLockFocus(empty), nullptr);
  EXPECT_EQ(GC::currentContext(), nullptr);

  vl::Image canvas({6, 4});
  // Locking makes the returned context current. The matching unlock has to follow, or later
  // drawing would still go to this image.
  vl::GraphicsContext* ctx = I::correctedLockFocus(canvas);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(GC::currentContext(), ctx);
  ctx->setFillColor({1, 0, 0, 1});
  ctx->fillRect(vl::Rect(0, 0, 3, 4));  // left half
  I::correctedUnlockFocus(canvas);
  EXPECT_EQ(GC::currentContext(), nullptr);
  auto rep = I::bitmapImageRep(canvas);
  ASSERT_TRUE(rep);
  EXPECT_EQ(pixelOf(*rep, 1, 1), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  // The fill covers columns 0 to 2 of 6, so column 4 must still be transparent.
  EXPECT_EQ(pixelOf(*rep, 4, 1)[3], 0);

  EXPECT_FALSE(I::hasVectorRep(canvas));
  EXPECT_TRUE(I::hasAlpha(canvas));
  EXPECT_FALSE(I::hasAlpha(vl::Image({5, 5})));
  EXPECT_EQ(I::repWithClassName(canvas, "NSBitmapImageRep"), rep);
  EXPECT_EQ(I::PDFRep(canvas), nullptr);
  // This one is wider than the 6 x 4 canvas but covers 8 pixels against 24, so choosing by width
  // would give a different answer from choosing by area.
  canvas.addRepresentation(std::make_shared<vl::BitmapImageRep>(8, 1));
  canvas.addRepresentation(std::make_shared<vl::BitmapImageRep>(4, 2));
  EXPECT_EQ(I::bestRepresentationSize(canvas), (vl::Size{6, 4}));  // 8 x 1 is smaller in area
  EXPECT_EQ(I::bestRepresentationSize(vl::Image()), (vl::Size{0, 0}));
  EXPECT_FALSE(I::writeToDesktop(canvas));
}

TEST(VelloraImageAdditionsTest, FlipAwareDrawingAndPrettyPoints) {
  auto image = filledImage(2, 2, [](int, int y) {
    return y == 0 ? std::array<uint8_t, 4>{255, 0, 0, 255} : std::array<uint8_t, 4>{0, 0, 255, 255};
  });
  for (bool respect : {false, true}) {
    auto ctx = vl::GraphicsContext::bitmap(4, 4, 1.0, /*flipped*/ true);
    ASSERT_TRUE(ctx);
    GC::pushCurrentContext(ctx.get());
    // y down: the point is the top-left corner of where the image goes
    I::drawAtPoint(*image, {0, 2}, vl::Rect(), CAIRO_OPERATOR_OVER, 1.0, respect);
    GC::popCurrentContext();
    QImage out = ctx->image();
    QRgb top = out.pixel(0, 0);  // row 0, upper pixel of the drawn image when respecting the flip
    // When the flip is respected, the image stands upright on the point and covers rows 0 and 1
    // with red on top. Otherwise it runs down from row 2 and is upside down, so its blue bottom
    // row comes first.
    if (respect) EXPECT_EQ(qRed(out.pixel(0, 0)), 255) << std::hex << top;
    else EXPECT_EQ(qBlue(out.pixel(0, 2)), 255) << std::hex << out.pixel(0, 2);
  }
  auto ctx = vl::GraphicsContext::bitmap(100, 100);
  GC::pushCurrentContext(ctx.get());
  vl::Point p = GC::prettyPoint({10.2, 20.9});
  GC::popCurrentContext();
  // Each coordinate goes to the middle of the pixel it falls in: 10.2 becomes 10.5, and 20.9 goes
  // back to 20.5 instead of on to 21.5.
  EXPECT_NEAR(p.x, 10.5, 1e-9);
  EXPECT_NEAR(p.y, 20.5, 1e-9);
}

}  // namespace
