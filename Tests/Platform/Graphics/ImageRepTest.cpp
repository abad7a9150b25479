/*
 * Feeds encoded bitmaps, PDF bytes and broken data to the image loader and checks which
 * representation comes out, its point size and its pixels. The helpers build the input in memory
 * with Qt and cairo, so apart from one missing path no file is involved. Pixels are read with row
 * 0 at the top, while the rectangles used for drawing are y-up. One test adds its own class to the
 * shared registry and has to take it out again before it ends.
 */
#include <cairo-pdf.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <cstring>

#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Graphics/PDFImageRep.h"

namespace {

using vl::BitmapImageRep;
using vl::Data;
using vl::Image;

// Top half opaque red, bottom half half-transparent blue (4 x 2 by default).
QImage twoRowImage(int w = 4, int h = 2) {
  QImage image(w, h, QImage::Format_ARGB32);
  // The integer h / 2 splits the rows: with h = 2, row 0 is red and row 1 is blue. The colours are
  // stored straight, since ARGB32 is not premultiplied.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, y < h / 2 ? qRgba(255, 0, 0, 255) : qRgba(0, 0, 255, 128));
  return image;
}

Data encode(const QImage& image, const char* format, int dpi = 0) {
  QImage copy = image;
  // With dpi 0 the resolution QImage already carries is kept.
  if (dpi > 0) {
    // Qt wants whole dots per metre, hence the rounding: 144 dpi is 5669.3 and becomes 5669.
    copy.setDotsPerMeterX(static_cast<int>(dpi / 0.0254 + 0.5));
    copy.setDotsPerMeterY(static_cast<int>(dpi / 0.0254 + 0.5));
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  // A gtest ASSERT needs a void function, so a failed write is recorded here and the bytes are
  // still returned.
  EXPECT_TRUE(writer.write(copy)) << format;
  return Data(bytes.begin(), bytes.end());
}

std::array<uint8_t, 4> pixel(const BitmapImageRep& rep, int x, int y) {
  std::array<uint8_t, 4> p{};
  // The bytes come in the representation's own form, so colour may be premultiplied or straight
  // depending on how it was made.
  rep.getPixel(x, y, p.data());
  return p;
}

// The size is in points. Only the left half is painted; the rest stays without ink so that
// transparency can be tested.
Data pdfWithRedSquare(double w, double h) {
  Data out;
  // Cairo hands over the PDF in pieces, and the callback appends each one to the buffer passed as
  // the closure.
  cairo_surface_t* s = cairo_pdf_surface_create_for_stream(
      [](void* closure, const unsigned char* data, unsigned int length) {
        auto* d = static_cast<Data*>(closure);
        d->insert(d->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
      },
      &out, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 0, 0);
  // Left half red (PDF drawing space is y-down in cairo).
  cairo_rectangle(cr, 0, 0, w / 2, h);
  cairo_fill(cr);
  cairo_destroy(cr);
  // Finishing writes the remaining PDF output through the callback, so it has to happen while the
  // buffer is alive and before it is returned.
  cairo_surface_finish(s);
  cairo_surface_destroy(s);
  return out;
}

TEST(ImageRepTest, ReadsBitmapFormatsThroughTheRegistry) {
  struct Case {
    const char* format;
    bool lossless;
    bool alpha;
  };
  const Case cases[] = {{"png", true, true}, {"tiff", true, true}, {"jpeg", false, false}, {"bmp", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    QImage source = twoRowImage(16, 8);
    // RGB32 drops the alpha for formats tested without it, which is why their bottom row is
    // expected as opaque blue. At 72 dpi one pixel is one point, so the size should equal 16 x 8.
    Data data = encode(c.alpha ? source : source.convertToFormat(QImage::Format_RGB32), c.format, 72);
    auto image = Image::imageWithData(data);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->representations().size(), 1u);
    auto rep = std::dynamic_pointer_cast<BitmapImageRep>(image->representations()[0]);
    ASSERT_TRUE(rep);
    EXPECT_STREQ(rep->className(), "NSBitmapImageRep");
    EXPECT_EQ(rep->pixelsWide(), 16);
    EXPECT_EQ(rep->pixelsHigh(), 8);
    EXPECT_NEAR(image->size().width, 16, 1e-3);
    EXPECT_NEAR(image->size().height, 8, 1e-3);
    EXPECT_EQ(rep->hasAlpha(), c.alpha);
    EXPECT_TRUE(rep->isPremultiplied());
    auto top = pixel(*rep, 0, 0);
    if (c.lossless) {
      EXPECT_EQ(top, (std::array<uint8_t, 4>{255, 0, 0, 255}));
      auto bottom = pixel(*rep, 15, 7);
      // Blue 255 at alpha 128 is stored as 255 * 128 / 255 = 128.
      if (c.alpha) EXPECT_EQ(bottom, (std::array<uint8_t, 4>{0, 0, 128, 128}));  // premultiplied
      else EXPECT_EQ(bottom, (std::array<uint8_t, 4>{0, 0, 255, 255}));
    } else {
      // JPEG alters colours slightly, so only a clearly red pixel is required.
      EXPECT_GT(top[0], 200);
      EXPECT_LT(top[2], 80);
    }
  }
}

TEST(ImageRepTest, PointSizeFollowsTheFileResolution) {
  QImage big(144, 72, QImage::Format_ARGB32);
  big.fill(Qt::white);
  struct Case {
    int dpi;
    vl::Size points;
  };
  // Points are pixels * 72 / dpi: 144 pixels at 300 dpi give 34.56. Without a set resolution one
  // pixel counts as one point. The tolerance absorbs the rounding to whole dots per metre.
  for (const Case& c : {Case{0, {144, 72}}, Case{144, {72, 36}}, Case{300, {144 * 72 / 300.0, 72 * 72 / 300.0}}}) {
    SCOPED_TRACE(c.dpi);
    auto image = Image::imageWithData(encode(big, "png", c.dpi));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->representations()[0]->pixelsWide(), 144);
    EXPECT_NEAR(image->size().width, c.points.width, 0.05);
    EXPECT_NEAR(image->size().height, c.points.height, 0.05);
  }
}

TEST(ImageRepTest, BrokenDataGivesNoImageAndALogLine) {
  Data png = encode(twoRowImage(), "png");
  // Twenty bytes hold the PNG signature and then stop inside the header chunk, so the type is
  // recognisable but the image is not readable.
  Data truncated(png.begin(), png.begin() + 20);
  const Data cases[] = {Data{}, Data{'n', 'o', 'p', 'e'}, truncated, Data{'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n'}};
  for (const Data& d : cases) {
    vl::LogCapture log;
    EXPECT_FALSE(Image::imageWithData(d)) << d.size();
  }
  vl::LogCapture log;
  EXPECT_FALSE(Image::imageWithContentsOfFile("/nonexistent/file.png"));
  // The message has to name the path that could not be read.
  EXPECT_TRUE(log.contains("/nonexistent/file.png"));
}

TEST(ImageRepTest, DrawingKeepsTheTopRowOnTopInYUpSpace) {
  auto source = BitmapImageRep::fromQImage(twoRowImage());
  ASSERT_TRUE(source);
  auto image = Image::imageWithRepresentation(source);
  // Each source pixel becomes 2 x 2, so rows 0 and 1 are red and rows 2 and 3 are blue,
  // premultiplied to 128.
  auto rendered = image->renderedBitmap(8, 4);
  ASSERT_TRUE(rendered);
  EXPECT_EQ(pixel(*rendered, 4, 0), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(*rendered, 4, 3)[2], 128);
  EXPECT_EQ(pixel(*rendered, 4, 3)[0], 0);

  // A source part: only the bottom row (y 0..1 in y-up points) stretched over everything.
  auto part = std::make_shared<BitmapImageRep>(4, 4);
  // The source image is 4 x 2 points, so a height of 1 from y = 0 selects the blue row.
  part->drawWithCairo([&](cairo_t* cr) { image->drawInRect(cr, vl::Rect(0, 0, 4, 4), vl::Rect(0, 0, 4, 1)); });
  EXPECT_EQ(pixel(*part, 2, 3)[2], 128);
  EXPECT_EQ(pixel(*part, 2, 3)[0], 0);
}

TEST(ImageRepTest, NonPremultipliedBitmapsRoundTripThroughDrawing) {
  BitmapImageRep rep(2, 1, /*premultiplied*/ false);
  const uint8_t half[4] = {200, 100, 50, 128};
  rep.setPixel(0, 0, half);
  // Even an empty drawing may pass the pixels through cairo's premultiplied form. 200 at alpha 128
  // becomes 100 and returns as 199, hence the tolerance of 2 on colour and none on alpha.
  ASSERT_TRUE(rep.drawWithCairo([](cairo_t*) {}));
  auto p = pixel(rep, 0, 0);
  EXPECT_NEAR(p[0], 200, 2);
  EXPECT_NEAR(p[1], 100, 2);
  EXPECT_NEAR(p[2], 50, 2);
  EXPECT_EQ(p[3], 128);
}

TEST(ImageRepTest, PDFDataBecomesAPDFRepresentationDrawnWithPoppler) {
  Data pdf = pdfWithRedSquare(200, 100);
  auto image = Image::imageWithData(pdf);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->representations().size(), 1u);
  EXPECT_STREQ(image->representations()[0]->className(), "NSPDFImageRep");
  EXPECT_EQ(image->size(), (vl::Size{200, 100}));
  auto bitmap = image->renderedBitmap(400, 200);  // twice the point size
  ASSERT_TRUE(bitmap);
  // At two pixels per point the red half ends at column 200, so column 50 is inside it and column
  // 350 is outside.
  EXPECT_EQ(pixel(*bitmap, 50, 100), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(*bitmap, 350, 100)[3], 0);  // transparent paper
  // TIFF data of a vector-only image is a rendering at one pixel per point.
  auto again = Image::imageWithData(image->TIFFRepresentation());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->representations()[0]->pixelsWide(), 200);
}

TEST(ImageRepTest, RegisteredClassesAreAskedBeforeTheBuiltInOnes) {
  // The smallest usable representation: it draws nothing and only has to be recognisable by its
  // class name.
  struct TestRep : vl::ImageRep {
    const char* className() const override { return "VLTestRep"; }
    std::shared_ptr<vl::ImageRep> copy() const override { return std::make_shared<TestRep>(*this); }
    bool drawInRect(cairo_t*, const vl::Rect&, cairo_operator_t, double) const override { return true; }
  };
  // The length test comes first so that memcmp never reads past short data. The 3 x 5 size shows
  // that the image takes its size from the representation.
  vl::ImageRep::registerImageRepClass(
      {"VLTestRep", {"TST"}, [](const Data& d) { return d.size() >= 4 && std::memcmp(d.data(), "TEST", 4) == 0; },
       [](const Data&) {
         auto r = std::make_shared<TestRep>();
         r->setSize({3, 5});
         return std::vector<vl::ImageRepPtr>{r};
       }});
  auto image = Image::imageWithData(Data{'T', 'E', 'S', 'T'});
  ASSERT_TRUE(image);
  EXPECT_STREQ(image->representations()[0]->className(), "VLTestRep");
  EXPECT_EQ(image->size(), (vl::Size{3, 5}));
  auto types = vl::ImageRep::imageFileTypes();
  // Registered as "TST" but looked up as "tst": the list offers the other letter case too, as the
  // built-in types show.
  EXPECT_NE(std::find(types.begin(), types.end(), "tst"), types.end());
  EXPECT_NE(std::find(types.begin(), types.end(), "PNG"), types.end());
  EXPECT_NE(std::find(types.begin(), types.end(), "pdf"), types.end());
  // The registry outlives this test, so the class is removed; the same bytes must then be refused
  // again.
  vl::ImageRep::unregisterImageRepClass("VLTestRep");
  EXPECT_FALSE(Image::imageWithData(Data{'T', 'E', 'S', 'T'}));
}

TEST(ImageRepTest, BestRepresentationPrefersVectorsThenTheSmallestCoveringBitmap) {
  Image image({10, 10});
  auto small = std::make_shared<BitmapImageRep>(10, 10);
  auto large = std::make_shared<BitmapImageRep>(40, 40);
  auto medium = std::make_shared<BitmapImageRep>(20, 20);
  // Added out of size order, so neither the first nor the last one added can win by position
  // alone.
  image.addRepresentation(small);
  image.addRepresentation(large);
  image.addRepresentation(medium);
  EXPECT_EQ(image.bestRepresentationForRect(vl::Rect(0, 0, 10, 10)), small);
  // Scale 2 asks for 20 x 20 pixels: 10 is too small, and 20 is closer than 40. For 100 x 100
  // below nothing is big enough, so the largest is taken.
  EXPECT_EQ(image.bestRepresentationForRect(vl::Rect(0, 0, 10, 10), 2.0), medium);
  EXPECT_EQ(image.bestRepresentationForRect(vl::Rect(0, 0, 100, 100)), large);
  // The vector wins although the 10 x 10 bitmap fits the request exactly.
  image.addRepresentation(vl::PDFImageRep::imageRepWithData(pdfWithRedSquare(10, 10)));
  EXPECT_STREQ(image.bestRepresentationForRect(vl::Rect(0, 0, 10, 10))->className(), "NSPDFImageRep");
}

}  // namespace
