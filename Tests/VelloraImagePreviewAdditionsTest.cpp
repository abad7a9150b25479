/*
 * Checks how previews are made from files and how an image is chosen from pasteboard data. The
 * preview tests write real image, PDF and text files to a temporary folder, and compare both the
 * nominal size and the pixel size of the result with the requested box. A file that is not an
 * image goes on to an icon provider, for which a stub stands in here so that the outcome does not
 * depend on the desktop. The pasteboard tests offer several formats at once and tell from class
 * and size which one was used.
 */
#include <gtest/gtest.h>

#include <QAbstractFileIconProvider>
#include <QBuffer>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QMimeData>
#include <QPixmap>
#include <QTemporaryDir>

#include <cairo-pdf.h>

#include "Platform/Graphics/PDFImageRep.h"
#include "VelloraImagePreviewAdditions.h"

namespace {

QByteArray encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  // The buffer has to be open for writing before the image is saved into it, or nothing would be
  // encoded.
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

QImage solid(int w, int h, QColor color) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(color);
  return image;
}

// Answers one solid icon for every file.
class SolidIconProvider : public QAbstractFileIconProvider {
 public:
  explicit SolidIconProvider(bool empty = false) : empty_(empty) {}
  QIcon icon(const QFileInfo&) const override {
    // A null icon imitates a provider that has nothing to offer for the file.
    if (empty_) return QIcon();
    return QIcon(QPixmap::fromImage(solid(32, 32, Qt::green)));
  }
  QIcon icon(IconType) const override { return QIcon(); }

 private:
  bool empty_;
};

vl::Size pixelSize(const vl::Image& image) {
  // Pixel counts belong to the representation and can differ from the nominal size of the image,
  // so the tests check both.
  const auto& rep = image.representations().front();
  return vl::Size(rep->pixelsWide(), rep->pixelsHigh());
}

}  // namespace

TEST(VelloraImagePreview, ThumbnailsFitTheSize) {
  QTemporaryDir dir;
  const QString wide = dir.path() + "/wide.png", tall = dir.path() + "/tall.jpg", small = dir.path() + "/small.png";
  ASSERT_TRUE(solid(200, 100, Qt::red).save(wide));
  ASSERT_TRUE(solid(100, 200, Qt::blue).save(tall));
  ASSERT_TRUE(solid(10, 20, Qt::red).save(small));
  struct Case {
    QString path;
    vl::Size box;
    bool asIcon;
    vl::Size expected;
  };
  // The plain form scales by the smaller ratio: 200 x 100 in a 50 x 50 box gives 50 x 25. The icon
  // form is a square with the longer side of the box, so 64 x 32 gives 64 x 64.
  const Case cases[] = {
      {wide, {50, 50}, false, {50, 25}},
      {tall, {50, 50}, false, {25, 50}},
      {wide, {50, 50}, true, {50, 50}},
      {small, {64, 64}, false, {10, 20}},  // never enlarged
      {small, {64, 32}, true, {64, 64}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString() + (c.asIcon ? " icon" : ""));
    auto image = VelloraImageAdditions::imageWithPreviewOfFileAtPath(c.path.toStdString(), c.box, c.asIcon);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->representations().size(), 1u);
    EXPECT_EQ(image->size(), c.expected);
    EXPECT_EQ(pixelSize(*image), c.expected);
  }
  // The icon form keeps the thumbnail in the middle on transparency.
  auto icon = VelloraImageAdditions::imageWithPreviewOfFileAtPath(wide.toStdString(), {50, 50}, true);
  auto bitmap = std::dynamic_pointer_cast<vl::BitmapImageRep>(icon->representations().front());
  ASSERT_TRUE(bitmap);
  uint8_t px[4];
  // The 50 x 25 thumbnail is centred in the 50 x 50 square, leaving roughly 12 clear rows above
  // it. Row 2 is in that margin and row 25 is in the picture.
  bitmap->getPixel(25, 2, px);
  EXPECT_EQ(px[3], 0);
  bitmap->getPixel(25, 25, px);
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[3], 255);
}

TEST(VelloraImagePreview, PdfFilesGetAThumbnail) {
  QTemporaryDir dir;
  const std::string path = (dir.path() + "/page.pdf").toStdString();
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 300, 150);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0, 0, 1);
  cairo_paint(cr);
  // The context holds a reference to the surface, so both must be released before the PDF is
  // complete on disk and can be read.
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  auto image = VelloraImageAdditions::imageWithPreviewOfFileAtPath(path, {60, 60}, false);
  ASSERT_TRUE(image);
  // The page is 300 x 150 points, and the ratio 60 / 300 = 0.2 gives 60 x 30.
  EXPECT_EQ(image->size(), vl::Size(60, 30));
}

TEST(VelloraImagePreview, OtherFilesFallBackToTheirIcon) {
  QTemporaryDir dir;
  const QString text = dir.path() + "/notes.txt";
  QFile f(text);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not an image");
  // Closing writes out the buffered text before the preview code opens the file.
  f.close();

  const SolidIconProvider provider;
  auto image = VelloraImageAdditions::imageWithPreviewOfFileAtPath(text.toStdString(), {48, 40}, false, &provider);
  ASSERT_TRUE(image);
  // An icon fills the requested box as it is, here 48 x 40, though the provider's picture is 32 x
  // 32 and the icon form was not asked for.
  EXPECT_EQ(image->size(), vl::Size(48, 40));
  EXPECT_EQ(pixelSize(*image), vl::Size(48, 40));
  auto bitmap = std::dynamic_pointer_cast<vl::BitmapImageRep>(image->representations().front());
  uint8_t px[4];
  bitmap->getPixel(20, 20, px);
  EXPECT_EQ(px[1], 255);

  const SolidIconProvider none(true);
  // When the provider has no icon either, the answer is no image, not a blank one.
  EXPECT_FALSE(VelloraImageAdditions::imageWithPreviewOfFileAtPath(text.toStdString(), {48, 40}, false, &none));
  EXPECT_FALSE(VelloraImageAdditions::imageWithPreviewOfFileAtPath("", {48, 40}, false, &provider));
  // A missing file gets no preview, even though this provider would return an icon for any path.
  EXPECT_FALSE(VelloraImageAdditions::imageWithPreviewOfFileAtPath((dir.path() + "/missing.png").toStdString(),
                                                                   {48, 40}, false, &provider));
  // A box without width cannot hold a picture, so it is refused before the icon can be of use.
  EXPECT_FALSE(VelloraImageAdditions::imageWithPreviewOfFileAtPath(text.toStdString(), {0, 40}, false, &provider));
}

TEST(VelloraImagePasteboard, PdfBeforeTiffBeforeThePlainImage) {
  QMimeData none;
  none.setText("hello");
  EXPECT_FALSE(VelloraImageAdditions::bestImageFromPasteboard(&none));
  EXPECT_FALSE(VelloraImageAdditions::bestImageFromPasteboard(static_cast<const QMimeData*>(nullptr)));

  QTemporaryDir dir;
  const std::string pdfPath = (dir.path() + "/p.pdf").toStdString();
  cairo_surface_t* surface = cairo_pdf_surface_create(pdfPath.c_str(), 40, 30);
  // Nothing is drawn on the page, because the test needs just its size. Releasing the surface
  // finishes the file that is read next.
  cairo_surface_destroy(surface);
  QFile pdfFile(QString::fromStdString(pdfPath));
  ASSERT_TRUE(pdfFile.open(QIODevice::ReadOnly));
  const QByteArray pdf = pdfFile.readAll();

  // Every format carries a picture of another size, 40 x 30, 7 x 5 or 3 x 2, so the size of the
  // result shows which one was picked.
  struct Case {
    const char* what;
    bool withPdf, withTiff, withImage;
    const char* repClass;
    vl::Size size;
  };
  const Case cases[] = {
      {"all three", true, true, true, vl::PDFImageRep::kClassName, {40, 30}},
      {"tiff and image", false, true, true, vl::BitmapImageRep::kClassName, {7, 5}},
      {"image only", false, false, true, vl::BitmapImageRep::kClassName, {3, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QMimeData data;
    if (c.withPdf) data.setData("application/pdf", pdf);
    if (c.withTiff) data.setData("image/tiff", encoded(solid(7, 5, Qt::red), "tiff"));
    if (c.withImage) data.setImageData(solid(3, 2, Qt::blue));
    auto image = VelloraImageAdditions::bestImageFromPasteboard(&data);
    ASSERT_TRUE(image);
    EXPECT_STREQ(image->representations().front()->className(), c.repClass);
    EXPECT_EQ(image->size(), c.size);
  }

  // Broken data of an image type answers nothing instead of a broken image.
  QMimeData broken;
  broken.setData("image/png", "not a png");
  EXPECT_FALSE(VelloraImageAdditions::bestImageFromPasteboard(&broken));
  QMimeData png;
  // Encoded PNG bytes alone are enough, without a TIFF or a ready-made image beside them.
  png.setData("image/png", encoded(solid(4, 4, Qt::green), "png"));
  auto fromPng = VelloraImageAdditions::bestImageFromPasteboard(&png);
  ASSERT_TRUE(fromPng);
  EXPECT_EQ(fromPng->size(), vl::Size(4, 4));
}
