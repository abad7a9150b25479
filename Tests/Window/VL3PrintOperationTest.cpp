// The print command: the fit of the page to the paper, the settings it
// prints with, and a page printed to a PDF file read back by poppler.
#include <gtest/gtest.h>

#include <QImage>
#include <QPageSize>
#include <QPrinter>

#include <cmath>

#include "Core3/VL3Document.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VLShape.h"
#include "Support/TestEnvironment.h"
#include "VLPreferencesController.h"
#include "Window/VL3PrintOperation.h"

namespace {

constexpr vl::Size kA4Portrait{595, 842};
constexpr vl::Size kA4Landscape{842, 595};

// The limits leave some room for small colour shifts on the way through the PDF and the
// rasteriser. A pixel on the edge of the page, where red and white mix, can fail both tests, so
// the samples have to keep a few pixels away from that edge.
bool isRed(const QColor& c) { return c.red() > 240 && c.green() < 15 && c.blue() < 15; }
bool isWhite(const QColor& c) { return c.red() > 245 && c.green() > 245 && c.blue() > 245; }

struct FitCase {
  const char* name;
  vl::Size page, paper;
  // Goes into the scale factor of the layout only. The last case doubles it and still expects the
  // printed size and origin of the first.
  double scaling;
  vl::Size printed;
  vl::Point origin;
};

TEST(VL3PrintOperationTest, PageFitsThePaperAndIsCentred) {
  // Landscape paper is 595 points high, so the 842-point page shrinks by 595 / 842, about 0.707.
  // Its width becomes about 420.5, which leaves about 210.8 points of paper on either side.
  const double a4w = 595.0 * 595.0 / 842.0;
  const FitCase cases[] = {
      {"A4 portrait on landscape paper", kA4Portrait, kA4Landscape, 1, {a4w, 595}, {(842 - a4w) / 2, 0}},
      {"A4 portrait on A4 portrait", kA4Portrait, kA4Portrait, 1, kA4Portrait, {0, 0}},
      {"wide page on portrait paper", {200, 100}, kA4Portrait, 1, {595, 297.5}, {0, (842 - 297.5) / 2}},
      {"small page grows to the paper", {100, 100}, {600, 300}, 1, {300, 300}, {150, 0}},
      {"scaling factor kept", kA4Portrait, kA4Landscape, 2, {a4w, 595}, {(842 - a4w) / 2, 0}},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const VL3PrintOperation::Layout l = VL3PrintOperation::layoutForPage(c.page, c.paper, c.scaling);
    EXPECT_NEAR(l.printedSize.width, c.printed.width, 1e-9);
    EXPECT_NEAR(l.printedSize.height, c.printed.height, 1e-9);
    EXPECT_NEAR(l.paperOrigin.x, c.origin.x, 1e-9);
    EXPECT_NEAR(l.paperOrigin.y, c.origin.y, 1e-9);
    EXPECT_EQ(l.frame, (vl::Rect{{0, 0}, l.printedSize}));
    // The bounds hold three units for each printed point, and the scale factor carries the same 3:
    // in the first case 1 * 420.5 / 595 * 3, about 2.12, and twice that where the scaling is 2.
    // The two have to change together, or the page no longer fills its frame.
    EXPECT_NEAR(l.bounds.size.width, 3 * c.printed.width, 1e-9);
    EXPECT_NEAR(l.bounds.size.height, 3 * c.printed.height, 1e-9);
    EXPECT_NEAR(l.scaleFactor, c.scaling * c.printed.width / c.page.width * 3, 1e-12);
  }
  // Nothing to fit.
  EXPECT_EQ(VL3PrintOperation::layoutForPage({0, 0}, kA4Portrait, 1).printedSize, (vl::Size{0, 0}));
  EXPECT_EQ(VL3PrintOperation::layoutForPage(kA4Portrait, {0, 0}, 1).printedSize, (vl::Size{0, 0}));
}

TEST(VL3PrintOperationTest, SettingsScaleOneFittedWithoutMargins) {
  EXPECT_EQ(VL3PrintOperation::scalingFactorOfSettings({}), 1.0);
  EXPECT_EQ(VL3PrintOperation::scalingFactorOfSettings({{"NSScalingFactor", vl::Value(0.5)}}), 0.5);
  // A negative factor is refused and gives 1, as an empty dictionary does.
  EXPECT_EQ(VL3PrintOperation::scalingFactorOfSettings({{"NSScalingFactor", vl::Value(-2.0)}}), 1.0);
  const vl::Dictionary fit = VL3PrintOperation::fitToPageSettings(
      {{"NSScalingFactor", vl::Value(0.5)}, {"NSLeftMargin", vl::Value(36.0)}, {"NSJobName", vl::Value("Page")}});
  EXPECT_EQ(fit.at("NSScalingFactor").doubleValue(), 1.0);
  EXPECT_EQ(fit.at("NSJobName").stringValue(), "Page");
  // The input has a left margin only, so the other three keys show that margins are added as well
  // as overwritten.
  for (const char* key : {"NSLeftMargin", "NSRightMargin", "NSTopMargin", "NSBottomMargin"})
    EXPECT_EQ(fit.at(key).doubleValue(), 0.0) << key;
  EXPECT_TRUE(fit.at("NSHorizontallyCentered").boolValue());
  EXPECT_TRUE(fit.at("NSVerticallyCentered").boolValue());
  EXPECT_EQ(fit.at("NSHorizontalPagination").integerValue(), 1);
  EXPECT_EQ(fit.at("NSVerticalPagination").integerValue(), 1);
}

// A red A4-portrait page printed onto landscape A4 paper: red in the middle
// third, the paper white at both sides.
TEST(VL3PrintOperationTest, PrintsTheFittedPageCentred) {
  VLPreferencesController::setExportTransparentBackground(true);
  auto doc = std::make_shared<VL3Document>();
  doc->setSize(kA4Portrait, 3);
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41)));
  layer->setSize(kA4Portrait);
  layer->setOriginPoint({0, 0});
  layer->styleUnit2D()->gradientUnit()->setColor(vl::Color::rgb(1, 0, 0, 1));
  doc->addLayer(layer);

  const std::string pdf = vltest::sandboxRoot() + "/printed.pdf";
  {
    // The printer lives in a scope of its own, so it is destroyed and done with the file before
    // pdftoppm reads it.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Landscape);
    VL3PrintOperation::preparePrinter(printer);
    ASSERT_TRUE(VL3PrintOperation::printDocument(*doc, printer, 1.0));
  }
  const std::string png = vltest::sandboxRoot() + "/printed";
  std::string log;
  // At 36 dots per inch a pixel covers two points, so the 842 x 595 paper gives about 421 x 298
  // pixels. With -singlefile the tool appends just .png to the given name, without a page number,
  // and that is the name opened below.
  ASSERT_EQ(vltest::runCommand("pdftoppm -r 36 -png -singlefile '" + pdf + "' '" + png + "' 2>&1", &log), 0) << log;
  QImage image(QString::fromStdString(png + ".png"));
  ASSERT_FALSE(image.isNull());
  EXPECT_GT(image.width(), image.height());
  const int w = image.width(), h = image.height();
  // The white strip beside the page in pixels: about 210.8 of 842 points, or 105 of 421 pixels.
  const int left = int(std::round(w * (842 - 595.0 * 595 / 842) / 2 / 842));
  // The page takes the full height of the paper, so the rows next to the top and bottom edges must
  // show the same pattern as the middle one.
  for (int y : {2, h / 2, h - 3}) {
    SCOPED_TRACE(y);
    EXPECT_TRUE(isRed(image.pixelColor(w / 2, y)));
    EXPECT_TRUE(isRed(image.pixelColor(left + 3, y)));
    EXPECT_TRUE(isRed(image.pixelColor(w - left - 4, y)));
    EXPECT_TRUE(isWhite(image.pixelColor(left - 3, y)));
    EXPECT_TRUE(isWhite(image.pixelColor(w - left + 2, y)));
  }
}

TEST(VL3PrintOperationTest, DocumentPrintsThroughTheInstalledHandler) {
  // The handler is static and shared by all documents. Without one, printing reports false.
  VL3Document::setPrintHandler(nullptr);
  VL3Document doc;
  EXPECT_FALSE(doc.printDocumentWithSettings({}, true));
  int calls = 0;
  VL3Document::setPrintHandler([&](VL3Document& d) {
    EXPECT_EQ(&d, &doc);
    ++calls;
    return true;
  });
  EXPECT_TRUE(doc.printDocumentWithSettings({}, false));
  EXPECT_EQ(calls, 1);
  // The handler refers to local variables of this test, so it must not stay installed after they
  // are gone.
  VL3Document::setPrintHandler(nullptr);
}

}  // namespace
