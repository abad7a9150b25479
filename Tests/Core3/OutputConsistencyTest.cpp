// One page per 2D look rendered four ways: the bitmap at 144 dpi, the PDF
// rasterised by poppler (pdftoppm -r 144), the EPS rasterised by Ghostscript
// (pngalpha, 144 dpi) and the page as the print command draws it. All four,
// laid over white, must show the same picture within a small tolerance.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Core3/OutputLooks.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3RenderingView.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Support/TestEnvironment.h"
#include "VLPreferencesController.h"

namespace {

using namespace outputlooks;

constexpr double kDpi = 144;

// An image of straight ARGB laid over white.
QImage overWhite(const QImage& image) {
  QImage out(image.size(), QImage::Format_RGB32);
  out.fill(Qt::white);
  QPainter painter(&out);
  painter.drawImage(0, 0, image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  painter.end();
  return out;
}

QImage bitmapPicture(VL3Document& doc, double dpi = kDpi) {
  std::shared_ptr<vl::BitmapImageRep> rep = doc.bitmapDocumentDataWithResolution(dpi);
  if (!rep) return {};
  const QImage image = rep->toQImage();
  return overWhite(image);
}

// The page as the print command draws it: the rendering view without a
// target format, into a bitmap at the resolution.
QImage printedPicture(const std::shared_ptr<VL3Document>& doc) {
  VL3RenderingView view(doc);
  view.setBounds({0, 0, kPage.width * kDpi / 72, kPage.height * kDpi / 72});
  view.setScaleFactor(kDpi / 72);
  std::unique_ptr<vl::GraphicsContext> context = view.bitmapContextOfBounds();
  if (!context || !context->pixelData()) return {};
  const QImage image(context->pixelData(), int(view.bounds().width()), int(view.bounds().height()),
                     context->bytesPerRow(), QImage::Format_ARGB32_Premultiplied);
  return overWhite(image.copy());
}

std::string writeFile(const vl::Data& data, const std::string& name) {
  const std::string path = vltest::sandboxRoot() + "/" + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  return path;
}

QImage pdfPicture(VL3Document& doc, const std::string& stem) {
  const std::optional<vl::Data> pdf = doc.PDFDataWithResolution(kDpi);
  if (!pdf) return {};
  const std::string in = writeFile(*pdf, stem + ".pdf");
  const std::string out = vltest::sandboxRoot() + "/" + stem + "-pdf";
  std::string log;
  if (vltest::runCommand("pdftoppm -r 144 -png -singlefile '" + in + "' '" + out + "' 2>&1", &log) != 0) {
    ADD_FAILURE() << log;
    return {};
  }
  return QImage(QString::fromStdString(out + ".png")).convertToFormat(QImage::Format_RGB32);
}

QImage epsPicture(VL3Document& doc, const std::string& stem) {
  const std::optional<vl::Data> eps = doc.EPSDataWithResolution(kDpi);
  if (!eps) return {};
  const std::string in = writeFile(*eps, stem + ".eps");
  const std::string out = vltest::sandboxRoot() + "/" + stem + "-eps.png";
  std::string log;
  if (vltest::runCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=pngalpha -r144 -sOutputFile='" + out +
                             "' '" + in + "' 2>&1",
                         &log) != 0) {
    ADD_FAILURE() << log;
    return {};
  }
  return overWhite(QImage(QString::fromStdString(out)).convertToFormat(QImage::Format_ARGB32));
}

struct Difference {
  double mean = 0;          // mean of the per-pixel differences
  double badShare = 0;      // share of pixels differing by more than kBadPixel
  bool comparable = false;
};

constexpr int kBadPixel = 48;

int channelDistance(QRgb p, QRgb q) {
  return std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
}

// The three rasterisers smooth and grow edges differently (Ghostscript
// fills without smoothing and rounds outward), so each pixel is compared
// with the closest of the other picture's pixels within one pixel, both
// ways round: what is left are differences of the picture itself.
Difference compare(const QImage& a, const QImage& b) {
  Difference d;
  if (a.isNull() || b.isNull() || a.size() != b.size()) return d;
  d.comparable = true;
  const int w = a.width(), h = a.height();
  double sum = 0;
  size_t bad = 0;
  for (const auto& [from, to] : {std::pair{&a, &b}, std::pair{&b, &a}})
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int best = 255;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int u = x + dx, v = y + dy;
            if (u < 0 || v < 0 || u >= w || v >= h) continue;
            best = std::min(best, channelDistance(from->pixel(x, y), to->pixel(u, v)));
          }
        sum += best;
        bad += best > kBadPixel;
      }
  d.mean = sum / (2.0 * w * h);
  d.badShare = double(bad) / (2.0 * w * h);
  return d;
}

// How much of the picture is ink: the share of pixels that are not white.
double inkShare(const QImage& image) {
  if (image.isNull()) return 0;
  size_t ink = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      ink += qRed(p) < 245 || qGreen(p) < 245 || qBlue(p) < 245;
    }
  return double(ink) / (double(image.width()) * image.height());
}

class OutputConsistencyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VLPreferencesController::setExportTransparentBackground(true);
    VLPreferencesController::setGifDitherTransparency(false);
    vl::UserDefaults::standardUserDefaults().setObjectForKey(
        vl::KeyedArchive::archivedColor(Color::rgb(0.8, 0.6, 0.4, 1)), "VLBackgroundColor");
  }
};

// Transparent, and over an opaque background (which PostScript, having no
// transparency, gets by the writer's own fallback pictures).
TEST_F(OutputConsistencyTest, BitmapPDFAndEPSShowTheSamePicturePerLook) {
  const std::vector<Look> table = looks();
  for (const bool opaque : {false, true})
  for (size_t i = 0; i < table.size(); ++i) {
    const Look& look = table[i];
    SCOPED_TRACE(std::string(look.name) + (opaque ? ", opaque background" : ""));
    VLPreferencesController::setExportTransparentBackground(!opaque);
    auto doc = std::make_shared<VL3Document>();
    doc->setSize(kPage, 1);
    // The bitmap takes its background by the export type.
    if (opaque) doc->setExportDocumentType(std::string("public.png"));
    for (auto& layer : look.make()) doc->addLayer(layer);
    const std::string stem = std::string(opaque ? "opaque" : "look") + std::to_string(i);

    const QImage bitmap = bitmapPicture(*doc);
    const QImage pdf = pdfPicture(*doc, stem);
    const QImage eps = epsPicture(*doc, stem);
    const QImage printed = printedPicture(doc);
    ASSERT_EQ(bitmap.size(), QSize(320, 220));
    if (const char* dump = std::getenv("OUTPUT_CONSISTENCY_DUMP")) {
      const std::string base = std::string(dump) + "/" + stem;
      bitmap.save(QString::fromStdString(base + "-bitmap.png"));
      pdf.save(QString::fromStdString(base + "-pdf.png"));
      printed.save(QString::fromStdString(base + "-print.png"));
      eps.save(QString::fromStdString(base + "-eps.png"));
      for (const char* ext : {".pdf", ".eps"})
        std::filesystem::copy_file(vltest::sandboxRoot() + "/" + stem + ext, base + ext,
                                   std::filesystem::copy_options::overwrite_existing);
    }

    const Difference toPDF = compare(bitmap, pdf), toEPS = compare(bitmap, eps), toPrint = compare(bitmap, printed);
    ASSERT_TRUE(toPDF.comparable) << "PDF picture " << pdf.width() << " x " << pdf.height();
    ASSERT_TRUE(toEPS.comparable) << "EPS picture " << eps.width() << " x " << eps.height();
    EXPECT_LT(toPDF.mean, 1.5) << "PDF, differing share " << toPDF.badShare;
    EXPECT_LT(toPDF.badShare, 0.015) << "PDF, mean " << toPDF.mean;
    EXPECT_LT(toEPS.mean, 1.5) << "EPS, differing share " << toEPS.badShare;
    EXPECT_LT(toEPS.badShare, 0.015) << "EPS, mean " << toEPS.mean;
    ASSERT_TRUE(toPrint.comparable) << "printed picture " << printed.width() << " x " << printed.height();
    EXPECT_LT(toPrint.mean, 1.5) << "print, differing share " << toPrint.badShare;
    EXPECT_LT(toPrint.badShare, 0.015) << "print, mean " << toPrint.mean;
    EXPECT_GT(inkShare(bitmap), 0.01);
    if (look.pdfShading) {
      const std::string qdf = vltest::sandboxRoot() + "/" + stem + "-qdf.pdf";
      ASSERT_EQ(vltest::runCommand("qpdf --qdf --object-streams=disable '" + vltest::sandboxRoot() + "/" + stem +
                                   ".pdf' '" + qdf + "'"),
                0);
      std::ifstream in(qdf, std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_NE(text.find("/ShadingType"), std::string::npos);
      EXPECT_EQ(text.find("/Subtype /Image"), std::string::npos);
    }
  }
}

// The same look at 144 dpi and at 288 dpi halved: effects follow the
// resolution, so the two pictures agree.
TEST_F(OutputConsistencyTest, BitmapsAtTwoResolutionsAgreePerLook) {
  const std::vector<Look> table = looks();
  for (const Look& look : table) {
    SCOPED_TRACE(look.name);
    auto doc = std::make_shared<VL3Document>();
    doc->setSize(kPage, 1);
    for (auto& layer : look.make()) doc->addLayer(layer);
    const QImage low = bitmapPicture(*doc, 144);
    const QImage high = bitmapPicture(*doc, 288);
    ASSERT_EQ(low.size(), QSize(320, 220));
    ASSERT_EQ(high.size(), QSize(640, 440));
    const QImage halved = high.scaled(low.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (const char* dump = std::getenv("OUTPUT_CONSISTENCY_DUMP")) {
      low.save(QString::fromStdString(std::string(dump) + "/" + look.name + "-144.png"));
      halved.save(QString::fromStdString(std::string(dump) + "/" + look.name + "-288-halved.png"));
    }
    const Difference d = compare(low, halved);
    ASSERT_TRUE(d.comparable);
    EXPECT_LT(d.mean, 2.0) << "differing share " << d.badShare;
    EXPECT_LT(d.badShare, 0.02) << "mean " << d.mean;
  }
}

}  // namespace
