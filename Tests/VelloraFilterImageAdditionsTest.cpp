/*
 * Checks the way from an image to a filter image and back to a bitmap, then image lookup by name
 * and the TIFF form. A small two-coloured picture is the source: its pixels are compared after
 * conversion, and its PNG bytes become the files of a temporary bundle. Conversions need a finite,
 * non-empty extent and answer null without one. The lookup test must write its files and put its
 * own bundle in place before it asks for names.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Platform/Foundation/Bundle.h"
#include "Platform/ImageFilter/FilterValues.h"
#include "Support/ScopedMainBundle.h"
#include "Support/TestEnvironment.h"
#include "VelloraFilterImageAdditions.h"
#include "VelloraImageAdditions.h"

namespace {

namespace F = VelloraFilterImageAdditions;
namespace I = VelloraImageAdditions;

// A 4 x 2 pixel image: left half opaque red, right half half-transparent blue
// (stored unpremultiplied, so the conversion must premultiply).
std::shared_ptr<vl::Image> twoColours() {
  auto bitmap = std::make_shared<vl::BitmapImageRep>(4, 2, false, true);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      const uint8_t red[4] = {255, 0, 0, 255}, blue[4] = {0, 0, 255, 128};
      // Columns 0 and 1 are red, columns 2 and 3 blue, the same in both rows.
      bitmap->setPixel(x, y, x < 2 ? red : blue);
    }
  return vl::Image::imageWithRepresentation(bitmap);
}

TEST(VelloraFilterImageAdditionsTest, ImagesGoThereAndBack) {
  auto image = twoColours();
  vl::FilterImagePtr f = F::CIImage(*image);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->extent(), vl::Rect(0, 0, 4, 2));

  auto bitmap = F::RGBABitmapImageRep(f);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->pixelsWide(), 4);
  EXPECT_EQ(bitmap->pixelsHigh(), 2);
  EXPECT_TRUE(bitmap->isPremultiplied());
  uint8_t px[4];
  bitmap->getPixel(0, 0, px);
  EXPECT_EQ((std::vector<int>{px[0], px[1], px[2], px[3]}), (std::vector<int>{255, 0, 0, 255}));
  bitmap->getPixel(3, 1, px);
  // Premultiplying scales the blue by its alpha: 255 * 128 / 255 = 128. The opaque red above keeps
  // its 255.
  EXPECT_EQ((std::vector<int>{px[0], px[1], px[2], px[3]}), (std::vector<int>{0, 0, 128, 128}));

  auto back = F::toNSImage(f);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->size(), vl::Size(4, 2));
  auto again = I::bitmap(*back);
  ASSERT_TRUE(again);
  // This pixel lies in the opaque red half, where premultiplied and plain values are the same, so
  // the check does not depend on the form of the bitmap.
  again->getPixel(1, 1, px);
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[3], 255);
  EXPECT_EQ(F::toBitmapNSImage(f)->size(), vl::Size(4, 2));
}

TEST(VelloraFilterImageAdditionsTest, ExtentOriginAndRefusals) {
  // a crop of an infinite colour, away from the origin
  auto green = vl::FilterImage::imageWithColor(0, 1, 0, 1)->imageByCroppingToRect(vl::Rect(10, 20, 3, 5));
  auto bitmap = F::RGBABitmapImageRep(green);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->pixelsWide(), 3);
  EXPECT_EQ(bitmap->pixelsHigh(), 5);
  uint8_t px[4];
  // The last pixel of the 3 x 5 bitmap. If the crop's origin (10, 20) were ignored, drawing would
  // miss the green area and this pixel would be empty.
  bitmap->getPixel(2, 4, px);
  EXPECT_EQ(px[1], 255);
  EXPECT_EQ(px[3], 255);
  // the rectangle gives the size, not the origin
  auto image = F::toNSImageFromRect(green, vl::Rect(500, 500, 2, 2));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), vl::Size(2, 2));
  // The rectangle at (500, 500) lies far outside the crop, yet the pixel is green, so its origin
  // cannot have been used for drawing.
  I::bitmap(*image)->getPixel(0, 0, px);
  EXPECT_EQ(px[1], 255);

  // An uncropped colour has no edges and therefore no pixel size to allocate.
  EXPECT_EQ(F::RGBABitmapImageRep(vl::FilterImage::imageWithColor(1, 0, 0, 1)), nullptr);  // infinite
  EXPECT_EQ(F::RGBABitmapImageRep(vl::FilterImage::emptyImage()), nullptr);
  EXPECT_EQ(F::toNSImage(nullptr), nullptr);
  vl::Image empty(vl::Size(0, 0));
  EXPECT_EQ(F::CIImage(empty), nullptr);
}

TEST(VelloraFilterImageAdditionsTest, ImagesByNameAndOnePixelPerPointTIFF) {
  // a bundle of our own: one image with an extension, one without
  const std::string root = vltest::sandboxRoot() + "/bundle-b3";
  std::filesystem::create_directories(root);
  // The class name is checked before the static cast, which does no check of its own. Another kind
  // of representation gives empty data and stops at the assertion below.
  vl::Data png = twoColours()->representations()[0]->className() == std::string("NSBitmapImageRep")
                     ? std::static_pointer_cast<vl::BitmapImageRep>(twoColours()->representations()[0])
                           ->PNGRepresentation()
                     : vl::Data();
  ASSERT_FALSE(png.empty());
  for (const char* name : {"/swatch.png", "/plainfile"}) {
    // The stream closes at the end of each pass, so both files are complete before the lookups
    // start.
    std::ofstream out(root + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  // A named object and not a temporary, since the replacement has to last through the lookups
  // below.
  const vltest::ScopedMainBundle bundle(root);
  ASSERT_EQ(vl::Bundle::mainBundle().resourcePath(), root);

  struct Case {
    const char* name;
    bool found;
  };
  // "swatch" is found without its extension. The path with ".." would lead to that same existing
  // file if it were simply joined to the folder, and still it has to be refused.
  for (const Case& c : {Case{"swatch", true}, Case{"plainfile", true}, Case{"missing", false},
                        Case{"../bundle-b3/swatch", false}, Case{"", false}}) {
    SCOPED_TRACE(c.name);
    auto image = I::imageNamedEx(c.name);
    EXPECT_EQ(image != nullptr, c.found);
    if (c.found) {
      EXPECT_EQ(image->size(), vl::Size(4, 2));
      // The same pointer is expected, so this must follow the lookup that registers the image.
      EXPECT_EQ(vl::Image::imageNamed(c.name), image);  // registered under the name
    }
  }

  // a bitmap of two pixels per point: the TIFF holds one pixel per point
  auto dense = std::make_shared<vl::BitmapImageRep>(20, 10);
  // 20 x 10 pixels over 10 x 5 points make two pixels per point.
  dense->setSize(vl::Size(10, 5));
  auto image = vl::Image::imageWithRepresentation(dense);
  image->setSize(vl::Size(10, 5));
  auto tiff = vl::BitmapImageRep::imageRepWithData(I::correctedTIFFRepresentation(*image));
  ASSERT_TRUE(tiff);
  EXPECT_EQ(tiff->pixelsWide(), 10);
  EXPECT_EQ(tiff->pixelsHigh(), 5);
  // One side of zero is enough to give empty data, even with a height of 3.
  EXPECT_TRUE(I::correctedTIFFRepresentation(vl::Image(vl::Size(0, 3))).empty());
}

}  // namespace
