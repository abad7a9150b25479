/*
 * Follows a single red pixel through rotation, PNG conversion and rendering, so that its place in
 * the result proves both the geometry and the pixel order. markedImage builds the source and
 * reddest reads the answer back, and both count y from the bottom row although the bitmap stores
 * its rows from the top. The tests also pin what null, empty and unsized images give, and that the
 * one-pixel image is a shared object.
 */
#include <gtest/gtest.h>

#include "VelloraFilterImageAdditions.h"
#include "VelloraFilterImageRendering.h"

namespace {

// A w x h engine image, transparent but for one opaque red pixel at (px, py)
// (x from the left, y from the bottom row).
vl::FilterImagePtr markedImage(int w, int h, int px, int py) {
  vl::BitmapImageRep bitmap(w, h);
  const uint8_t red[4] = {255, 0, 0, 255};
  // Bitmap rows count from the top, so y is turned over here: in an image 10 high, py = 5 is
  // stored in row 4.
  bitmap.setPixel(px, h - 1 - py, red);
  return vl::FilterImage::imageWithBitmap(bitmap.bitmapData(), w, h, size_t(bitmap.bytesPerRow()),
                                          vl::BitmapFormat::RGBA8Premultiplied, {}, true);
}

// The position (x, y from the bottom) of the reddest pixel.
std::pair<int, int> reddest(const vl::BitmapImageRep& bitmap) {
  std::pair<int, int> best{-1, -1};
  int value = 0;
  for (int y = 0; y < bitmap.pixelsHigh(); ++y)
    for (int x = 0; x < bitmap.pixelsWide(); ++x) {
      uint8_t px[4];
      bitmap.getPixel(x, y, px);
      // The strict comparison keeps the first of equally red pixels, and a bitmap without any red
      // leaves best at (-1, -1), which matches no expected place.
      if (px[0] > value) {
        value = px[0];
        best = {x, bitmap.pixelsHigh() - 1 - y};
      }
    }
  return best;
}

}  // namespace

TEST(VelloraFilterImageRendering, RotationTurnsClockwiseAboutTheSquaresCentre) {
  struct Case {
    double degrees;
    std::pair<int, int> expected;  // where the pixel at (8, 5) of a 10 x 10 square goes
  };
  // Pixel centre (8.5, 5.5) is (3.5, 0.5) from the centre (5, 5).
  const Case cases[] = {{0, {8, 5}}, {90, {5, 1}}, {180, {1, 4}}, {270, {4, 8}}, {-90, {4, 8}}, {360, {8, 5}}};
  // Worked for 90 degrees: clockwise, the offset (3.5, 0.5) becomes (0.5, -3.5), so the pixel
  // centre lands on (5.5, 1.5), which is pixel (5, 1). A turn of -90 must agree with 270.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    // The 16 x 10 source is cut to a square of its shorter side, taken from the left edge: at 0
    // degrees the pixel stays at x = 8, where a centred cut would move it to 5.
    auto turned = VelloraFilterImageAdditions::imageAfterRotate(markedImage(16, 10, 8, 5), c.degrees);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->extent(), vl::Rect(0, 0, 10, 10));
    auto bitmap = VelloraFilterImageAdditions::RGBABitmapImageRep(turned);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(reddest(*bitmap), c.expected);
  }
  EXPECT_FALSE(VelloraFilterImageAdditions::imageAfterRotate(nullptr, 90));
  EXPECT_FALSE(VelloraFilterImageAdditions::imageAfterRotate(vl::FilterImage::emptyImage(), 90));
}

TEST(VelloraFilterImageRendering, PngRoundTripKeepsPixelsAndSize) {
  auto source = markedImage(12, 7, 3, 2);
  auto image = VelloraFilterImageAdditions::toNSImagePNG(source);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), vl::Size(12, 7));
  ASSERT_EQ(image->representations().size(), 1u);
  auto bitmap = std::dynamic_pointer_cast<vl::BitmapImageRep>(image->representations().front());
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(reddest(*bitmap), (std::pair<int, int>{3, 2}));

  // The rectangle lies wholly outside the 12 x 7 source, and the result still has the size that
  // was asked for.
  auto part = VelloraFilterImageAdditions::toNSImagePNGFromRect(source, vl::Rect(50, 50, 5, 4));
  ASSERT_TRUE(part);
  EXPECT_EQ(part->size(), vl::Size(5, 4));

  auto rendered = VelloraFilterImageAdditions::renderedImage(source);
  ASSERT_TRUE(rendered);
  EXPECT_EQ(rendered->extent(), vl::Rect(0, 0, 12, 7));
  auto back = VelloraFilterImageAdditions::RGBABitmapImageRep(rendered);
  ASSERT_TRUE(back);
  EXPECT_EQ(reddest(*back), (std::pair<int, int>{3, 2}));

  EXPECT_FALSE(VelloraFilterImageAdditions::toNSImagePNG(nullptr));
  EXPECT_FALSE(VelloraFilterImageAdditions::toNSImagePNG(vl::FilterImage::imageWithColor(1, 0, 0, 1)));
}

TEST(VelloraFilterImageRendering, OneByOneIsOpaqueWhiteAndCached) {
  auto one = VelloraFilterImageAdditions::image1x1();
  ASSERT_TRUE(one);
  EXPECT_EQ(one, VelloraFilterImageAdditions::image1x1());
  EXPECT_EQ(one->extent(), vl::Rect(0, 0, 1, 1));
  auto bitmap = VelloraFilterImageAdditions::RGBABitmapImageRep(one);
  ASSERT_TRUE(bitmap);
  uint8_t px[4];
  bitmap->getPixel(0, 0, px);
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[1], 255);
  EXPECT_EQ(px[2], 255);
  EXPECT_EQ(px[3], 255);
}
