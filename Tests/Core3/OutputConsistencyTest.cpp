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

#include "Core3/UnitDrawingSupport.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3GlowUnit.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3InnerShadowUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3MaskUnit.h"
#include "Core3/VL3RenderingView.h"
#include "Core3/VL3ShaderUnit.h"
#include "Core3/VL3ShadowUnit.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StrokeUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VL3TextureUnit.h"
#include "Core3/VL3TransformUnit2D.h"
#include "Core3/VLShape.h"
#include "Geometry/VLTransformType.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/Gradient.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/Text/TextLayout.h"
#include "Support/TestEnvironment.h"
#include "Support/TestText.h"
#include "VLPreferencesController.h"
#include "VLWorkspace.h"

namespace {

using vl::Color;

constexpr double kDpi = 144;
constexpr vl::Size kPage{160, 110};
const vl::Rect kFrame{{25, 20}, {110, 70}};

// The layer at the frame, filled with one colour, without stroke.
std::shared_ptr<VL3Layer> placedWithColour(std::shared_ptr<VL3Layer> layer, const vl::Rect& frame, const Color& colour) {
  layer->setSize(frame.size);
  layer->setOriginPoint(frame.origin);
  unittest::fillWithColour(*layer->styleUnit2D(), colour);
  return layer;
}

std::shared_ptr<VL3Layer> rectangleLayer(const vl::Rect& frame, const Color& colour) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41)));
  return placedWithColour(layer, frame, colour);
}

std::shared_ptr<VL3Layer> textLayer(const std::string& text, const vl::Rect& frame, const Color& colour) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3TextDataSource::initWithText(vltest::dejaVuText(text, 40)));
  return placedWithColour(layer, frame, colour);
}

void gradientFill(VL3Layer& layer, int32_t type) {
  VL3StyleUnit2D& style = *layer.styleUnit2D();
  style.setFillType(VL3FillTypeGradient);
  style.gradientUnit()->setType(type);
  style.gradientUnit()->setAngle(30);
  style.gradientUnit()->setGradient(
      vl::Gradient(std::vector<Color>{Color::rgb(1, 0.1, 0, 1), Color::rgb(0.1, 0.9, 0.2, 1), Color::rgb(0, 0, 1, 1)}));
}

// A small picture file in the sandbox: a 4 x 4 checkerboard of two colours,
// or a left-to-right grey ramp.
std::string pictureFile(const std::string& name, bool ramp) {
  QImage image(64, 64, QImage::Format_ARGB32);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      if (ramp) {
        const int v = x * 255 / 63;
        image.setPixel(x, y, qRgba(v, v, v, 255));
      } else {
        image.setPixel(x, y, ((x / 16 + y / 16) % 2) ? qRgba(230, 180, 20, 255) : qRgba(20, 60, 200, 255));
      }
    }
  const std::string path = vltest::sandboxRoot() + "/" + name;
  EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
  return path;
}

struct Look {
  const char* name;
  std::function<std::vector<std::shared_ptr<VL3Layer>>()> make;
  // The PDF keeps the fill as a vector shading rather than a picture.
  bool pdfShading = false;
};

std::vector<Look> looks() {
  const Color red = Color::rgb(0.9, 0.15, 0.1, 1);
  return {
      {"plain colour", [=] { return std::vector{textLayer("Ag", kFrame, red)}; }},
      {"linear gradient",
       [] {
         auto layer = rectangleLayer(kFrame, Color::rgb(0, 0, 0, 1));
         gradientFill(*layer, VL3GradientUnit::kLinear);
         return std::vector{layer};
       },
       true},
      {"radial gradient",
       [] {
         auto layer = textLayer("Og", kFrame, Color::rgb(0, 0, 0, 1));
         gradientFill(*layer, VL3GradientUnit::kRadial);
         return std::vector{layer};
       },
       true},
      {"oval gradient, moved centre",
       [] {
         auto layer = rectangleLayer(kFrame, Color::rgb(0, 0, 0, 1));
         gradientFill(*layer, VL3GradientUnit::kInverseOval);
         layer->styleUnit2D()->gradientUnit()->setOffset({30, -20});
         return std::vector{layer};
       },
       true},
      {"inverse linear gradient",
       [] {
         auto layer = textLayer("Wd", kFrame, Color::rgb(0, 0, 0, 1));
         gradientFill(*layer, VL3GradientUnit::kInverseLinear);
         return std::vector{layer};
       },
       true},
      {"texture fill",
       [] {
         auto layer = rectangleLayer(kFrame, Color::rgb(0, 0, 0, 1));
         layer->styleUnit2D()->setFillType(VL3FillTypeTexture);
         layer->styleUnit2D()->textureUnit()->setType(VL3TextureUnit::kStretch);
         layer->styleUnit2D()->textureUnit()->setDataRef(pictureFile("checkers.png", false));
         return std::vector{layer};
       }},
      {"shading fill",
       [] {
         auto layer = textLayer("Ag", kFrame, Color::rgb(0, 0, 0, 1));
         layer->styleUnit2D()->setFillType(VL3FillTypeShading);
         return std::vector{layer};
       }},
      {"mask",
       [=] {
         auto layer = rectangleLayer(kFrame, red);
         layer->styleUnit2D()->maskUnit()->setDataRef(pictureFile("ramp.png", true));
         layer->styleUnit2D()->maskUnit()->setIsMask(true);
         return std::vector{layer};
       }},
      {"two strokes, one dashed",
       [] {
         auto layer = textLayer("Ag", kFrame, Color::rgb(1, 0.9, 0.2, 1));
         VL3StrokeUnit& stroke = *layer->styleUnit2D()->strokeUnit();
         stroke.setStrokeList(vl::Array{vl::Value(VL3StrokeUnit::strokeWithColor(Color::rgb(0, 0, 0.6, 1), 3)),
                                        vl::Value(VL3StrokeUnit::strokeWithColor(Color::rgb(0.9, 0, 0.4, 1), 4))});
         stroke.setStrokeStyle(1, 1);
         stroke.setIsStroke(true);
         return std::vector{layer};
       }},
      {"shadow",
       [=] {
         auto layer = textLayer("Ag", kFrame, red);
         VL3ShadowUnit& shadow = *layer->styleUnit2D()->shadowUnit();
         shadow.setColor(Color::rgb(0, 0, 0, 0.8));
         shadow.setBlur(3);
         shadow.setOffset(6);
         shadow.setAzimuth(0.375);
         layer->styleUnit2D()->setIsShadow(true);
         return std::vector{layer};
       }},
      {"inner shadow",
       [=] {
         auto layer = rectangleLayer(kFrame, Color::rgb(1, 0.85, 0.3, 1));
         VL3InnerShadowUnit& inner = *layer->styleUnit2D()->innerShadowUnit();
         inner.setColor(Color::rgb(0.3, 0, 0, 1));
         inner.setWidth(4);
         inner.setBlur(3);
         inner.setOffset(4);
         inner.setIsInnerShadow(true);
         return std::vector{layer};
       }},
      {"glow",
       [=] {
         auto layer = textLayer("Ag", kFrame, red);
         VL3GlowUnit& glow = *layer->styleUnit2D()->glowUnit();
         glow.setColor(Color::rgb(0.1, 0.4, 1, 1));
         glow.setIsTint(false);
         glow.setWidth(5);
         glow.setBlur(3);
         layer->styleUnit2D()->setIsGlow(true);
         return std::vector{layer};
       }},
      {"opacity 0.5",
       [=] {
         auto layer = textLayer("Ag", kFrame, red);
         layer->setOpacity(0.5);
         return std::vector{layer};
       }},
      {"blend mode",
       [] {
         auto base = rectangleLayer({{20, 15}, {80, 80}}, Color::rgb(0.2, 0.8, 0.9, 1));
         auto top = rectangleLayer({{60, 30}, {80, 60}}, Color::rgb(0.9, 0.7, 0.1, 1));
         const vl::Array& filters = VLWorkspace::compositingFilters();
         for (size_t i = 0; i < filters.size(); ++i)
           if (filters[i].stringValue() == "CIMultiplyBlendMode") top->setCompositeOperation(int64_t(i));
         EXPECT_GT(top->compositeOperation(), 1);
         return std::vector{base, top};
       }},
      {"warp",
       [] {
         auto layer = textLayer("Wave", kFrame, Color::rgb(0.1, 0.5, 0.2, 1));
         layer->transformUnit2D()->setTransformType(VLTransformWave);
         return std::vector{layer};
       }},
      {"colourised",
       [=] {
         auto layer = textLayer("Ag", kFrame, red);
         layer->setHueAngle(0.3);  // in turns
         layer->setColorSaturation(0.8);
         return std::vector{layer};
       }},
      {"flips and an angle",
       [] {
         auto layer = textLayer("Fp", {{40, 20}, {80, 70}}, Color::rgb(0.5, 0.1, 0.7, 1));
         layer->setFlipX(true);
         layer->setFlipY(true);
         layer->setAngle(25);
         return std::vector{layer};
       }},
      {"shadow, inner shadow and glow, turned and mirrored",
       [] {
         auto layer = textLayer("Rk", {{35, 20}, {90, 70}}, Color::rgb(0.95, 0.6, 0.1, 1));
         VL3StyleUnit2D& style = *layer->styleUnit2D();
         style.shadowUnit()->setColor(Color::rgb(0, 0, 0, 0.8));
         style.shadowUnit()->setBlur(2);
         style.shadowUnit()->setOffset(5);
         style.shadowUnit()->setAzimuth(0.125);
         style.setIsShadow(true);
         style.innerShadowUnit()->setColor(Color::rgb(0.2, 0, 0.4, 1));
         style.innerShadowUnit()->setWidth(3);
         style.innerShadowUnit()->setOffset(3);
         style.innerShadowUnit()->setIsInnerShadow(true);
         layer->setFlipX(true);
         layer->setAngle(-20);
         return std::vector{layer};
       }},
      {"gradient with a stroke, turned, beside a plain layer",
       [] {
         auto plain = textLayer("x", {{5, 5}, {40, 40}}, Color::rgb(0.1, 0.1, 0.8, 1));
         auto layer = textLayer("Og", {{45, 25}, {100, 70}}, Color::rgb(0, 0, 0, 1));
         gradientFill(*layer, VL3GradientUnit::kLinear);
         VL3StrokeUnit& stroke = *layer->styleUnit2D()->strokeUnit();
         stroke.setStrokeList(vl::Array{vl::Value(VL3StrokeUnit::strokeWithColor(Color::rgb(0.1, 0.1, 0.1, 1), 3))});
         stroke.setIsStroke(true);
         layer->setAngle(15);
         layer->setFlipY(true);
         return std::vector{plain, layer};
       }},
      {"colourised gradient with a wide glow and a far shadow",
       [] {
         auto layer = textLayer("Mo", {{30, 30}, {90, 55}}, Color::rgb(0, 0, 0, 1));
         gradientFill(*layer, VL3GradientUnit::kLinear);
         VL3StyleUnit2D& style = *layer->styleUnit2D();
         style.glowUnit()->setColor(Color::rgb(1, 0.8, 0, 1));
         style.glowUnit()->setIsTint(false);
         style.glowUnit()->setWidth(8);
         style.glowUnit()->setBlur(6);
         style.setIsGlow(true);
         style.shadowUnit()->setColor(Color::rgb(0, 0, 0, 1));
         style.shadowUnit()->setBlur(4);
         style.shadowUnit()->setOffset(14);
         style.shadowUnit()->setAzimuth(0.6);
         style.setIsShadow(true);
         layer->setHueAngle(0.25);
         layer->setAngle(10);
         return std::vector{layer};
       }},
      {"small layer of a fractional size, with glow",
       [] {
         auto layer = rectangleLayer({{30.3, 30.6}, {20.2, 12.1}}, Color::rgb(0.2, 0.3, 0.9, 1));
         layer->styleUnit2D()->glowUnit()->setColor(Color::rgb(1, 0.8, 0, 1));
         layer->styleUnit2D()->glowUnit()->setIsTint(false);
         layer->styleUnit2D()->glowUnit()->setWidth(3);
         layer->styleUnit2D()->glowUnit()->setBlur(1);
         layer->styleUnit2D()->setIsGlow(true);
         return std::vector{layer};
       }},
  };
}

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
