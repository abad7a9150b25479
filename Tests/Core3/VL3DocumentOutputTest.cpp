// Output rendering: the page background rule, bitmaps and their resolution,
// banded page rasters against the whole render, PDF read back by qpdf and
// pdfinfo, EPS rendered by Ghostscript, and sub-documents of some layers.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <QImage>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "Core3/VL3Document.h"
#include "Core3/VL3GlowUnit.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3RenderingView.h"
#include "Core3/VL3ShadowUnit.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StrokeUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VLShape.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/Image.h"
#include "Platform/ImageFilter/PixelMemory.h"
#include "Platform/Text/TextLayout.h"
#include "Support/TestEnvironment.h"
#include "Support/TestText.h"
#include "VLPreferencesController.h"
#include "VLWorkspace.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRectangleShape = 41;

// The frame is in page coordinates with y pointing up. On a page 60 high, a frame at y 30 with
// height 30 fills the upper half, so it lands in the first rows of a raster, which run from the
// top down.
std::shared_ptr<VL3Layer> shapeLayer(vl::Rect frame, vl::Color color) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(kRectangleShape)));
  layer->setSize(frame.size);
  layer->setOriginPoint(frame.origin);
  layer->styleUnit2D()->gradientUnit()->setColor(color);
  return layer;
}

// The tests use the glyph outlines of these layers as their source of curve operators: curves in
// the PDF or EPS mean the text stayed vector, and none mean it went into a bitmap.
std::shared_ptr<VL3Layer> textLayer(const std::string& text, vl::Rect frame) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3TextDataSource::initWithText(vltest::dejaVuText(text, 40)));
  layer->setSize(frame.size);
  layer->setOriginPoint(frame.origin);
  layer->styleUnit2D()->gradientUnit()->setColor(vl::Color::rgb(0.1, 0.2, 0.7, 1));
  return layer;
}

// With the default units of 3 the size counts in points, so a width of 100 gives 200 pixels at 144
// dpi. With units of 2 it counts in pixels and stays 100 whatever the resolution.
std::shared_ptr<VL3Document> documentOfSize(vl::Size size, int32_t units = 3) {
  auto doc = std::make_shared<VL3Document>();
  doc->setSize(size, units);
  return doc;
}

// The position in the workspace's filter list is itself the value that setCompositeOperation
// takes. Entries that are not strings are passed over but still count towards the index. An
// unknown name gives -1, so callers check the result before using it.
int64_t blendModeIndex(const std::string& name) {
  const vl::Array& filters = VLWorkspace::compositingFilters();
  for (size_t i = 0; i < filters.size(); ++i)
    if (filters[i].isString() && filters[i].stringValue() == name) return static_cast<int64_t>(i);
  return -1;
}

// The stream is a temporary, so it is flushed and closed at the end of its statement, before the
// path goes to an external program. A second call with the same name replaces the earlier file.
std::string writeTemp(const vl::Data& data, const std::string& name) {
  const std::string path = vltest::sandboxRoot() + "/" + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  return path;
}

// A file that cannot be opened reads as an empty string, so a failed tool run shows up in the
// searches and counts made on the text.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Counts matches that do not overlap: "aa" occurs once in "aaa". The needle must not be empty,
// because the search moves on by its length.
size_t countOf(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

// The PDF rewritten by qpdf with every stream uncompressed and every object
// on its own.
std::string qdfText(const vl::Data& pdf, const std::string& name) {
  // The name is the stem of both files in the sandbox, the input and its "-qdf" rewrite, so tests
  // choose different stems to keep their output apart.
  const std::string in = writeTemp(pdf, name + ".pdf");
  const std::string out = vltest::sandboxRoot() + "/" + name + "-qdf.pdf";
  std::string log;
  // EXPECT is used because ASSERT cannot return from a function with a result. qpdf also exits
  // with a code other than 0 for mere warnings, so a PDF it has to repair fails here, with its
  // messages in the log.
  EXPECT_EQ(vltest::runCommand("qpdf --qdf --object-streams=disable '" + in + "' '" + out + "' 2>&1", &log), 0) << log;
  return readText(out);
}

// Curve operators of the content streams.
size_t curveCount(const std::string& qdf) { return countOf(qdf, " c\n") + countOf(qdf, " c "); }

// Image XObjects that are not soft masks of another image.
size_t pictureCount(const std::string& qdf) { return countOf(qdf, "/Subtype /Image") - countOf(qdf, "/SMask "); }

// Plain ints, so that failures print numbers instead of characters and the tolerance checks do
// signed arithmetic.
struct RGBA {
  int r, g, b, a;
};
// Row 0 is the top of the page. The channels come back as stored, so in a premultiplied bitmap the
// colours are already scaled by alpha.
RGBA pixelOf(const vl::BitmapImageRep& rep, int x, int y) {
  uint8_t p[4];
  rep.getPixel(x, y, p);
  return {p[0], p[1], p[2], p[3]};
}

// The preferences and the stored background colour are shared by the whole process. Tests
// overwrite them freely and restore nothing, relying on this SetUp to put the same starting values
// back before the next test.
class VL3DocumentOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VLPreferencesController::setExportTransparentBackground(true);
    VLPreferencesController::setGifDitherTransparency(false);
    // The default holds an archived colour, not bare components. On the 0 to 255 scale this one is
    // 51, 102, 153, the numbers the background checks look for.
    vl::UserDefaults::standardUserDefaults().setObjectForKey(
        vl::KeyedArchive::archivedColor(vl::Color::rgb(0.2, 0.4, 0.6, 1)), "VLBackgroundColor");
  }
};

// --- background ----------------------------------------------------------------

struct BackgroundCase {
  // Empty stands for a document on which no export type has been set.
  std::optional<std::string> exportType;
  bool transparentExport;
  bool gifDither;
  // The expected outcome: true for an alpha of 0, false for the opaque background colour.
  bool transparent;
};

// The table spells out the rule for bitmaps. Without an export type the page stays transparent
// whatever the preferences say. JPEG is opaque even when transparency is asked for, GIF needs both
// preferences, and PNG and TIFF need just the transparency one. The upper and mixed case rows show
// that the type is compared without regard to case.
TEST_F(VL3DocumentOutputTest, BackgroundFollowsExportTypeAndPreferences) {
  const BackgroundCase cases[] = {
      {std::nullopt, false, false, true},
      {std::nullopt, true, true, true},
      {"public.png", true, false, true},
      {"public.png", false, false, false},
      {"public.jpeg", true, false, false},
      {"PUBLIC.JPEG", true, true, false},
      {"com.compuserve.gif", true, false, false},
      {"com.compuserve.gif", true, true, true},
      {"Com.CompuServe.GIF", true, true, true},
      {"com.compuserve.gif", false, true, false},
      {"public.tiff", true, false, true},
  };
  for (const BackgroundCase& c : cases) {
    SCOPED_TRACE(c.exportType.value_or("(none)") + (c.transparentExport ? " transparent" : " opaque") +
                 (c.gifDither ? " dither" : ""));
    VLPreferencesController::setExportTransparentBackground(c.transparentExport);
    VLPreferencesController::setGifDitherTransparency(c.gifDither);
    // The page has no layers, so the pixel sampled below shows nothing but the background. At 72
    // dpi its 4 by 4 points become 4 by 4 pixels.
    auto doc = documentOfSize({4, 4});
    doc->setExportDocumentType(c.exportType);
    auto rep = doc->bitmapDocumentDataWithResolution(72);
    ASSERT_TRUE(rep);
    const RGBA p = pixelOf(*rep, 2, 1);
    if (c.transparent) {
      EXPECT_EQ(p.a, 0);
    } else {
      EXPECT_EQ(p.a, 255);
      EXPECT_NEAR(p.r, 51, 1);
      EXPECT_NEAR(p.g, 102, 1);
      EXPECT_NEAR(p.b, 153, 1);
    }
  }
}

TEST_F(VL3DocumentOutputTest, TranslucentBackgroundIsStoredPremultiplied) {
  VLPreferencesController::setExportTransparentBackground(false);
  // Replaces the fixture's opaque colour with one of alpha 0.5, which is needed to tell
  // premultiplied from plain storage: at full alpha both look the same.
  vl::UserDefaults::standardUserDefaults().setObjectForKey(
      vl::KeyedArchive::archivedColor(vl::Color::rgb(0.8, 0.4, 0.2, 0.5)), "VLBackgroundColor");
  auto doc = documentOfSize({4, 4});
  doc->setExportDocumentType(std::string("public.png"));
  auto rep = doc->bitmapDocumentDataWithResolution(72);
  ASSERT_TRUE(rep);
  ASSERT_TRUE(rep->isPremultiplied());
  const RGBA p = pixelOf(*rep, 1, 1);
  // Alpha is 0.5 × 255 = 127.5, rounded to 128. Each colour is scaled by the same half: 0.8 gives
  // 102, 0.4 gives 51 and 0.2 gives 25.5, rounded to 26. Stored without premultiplying, red would
  // be 204.
  EXPECT_NEAR(p.a, 128, 1);
  EXPECT_NEAR(p.r, 102, 1);
  EXPECT_NEAR(p.g, 51, 1);
  EXPECT_NEAR(p.b, 26, 1);
}

// --- bitmaps ---------------------------------------------------------------------

TEST_F(VL3DocumentOutputTest, BitmapSizeRecordsResolution) {
  // 144 dpi is two pixels per point, so 100 by 50 points become 200 by 100 pixels, while the size
  // kept in the bitmap stays in points.
  auto doc = documentOfSize({100, 50});
  auto rep = doc->bitmapDocumentDataWithResolution(144);
  ASSERT_TRUE(rep);
  EXPECT_EQ(rep->pixelsWide(), 200);
  EXPECT_EQ(rep->pixelsHigh(), 100);
  EXPECT_EQ(rep->size(), (vl::Size{100, 50}));

  // For a page measured in pixels the resolution changes the recorded size instead of the pixel
  // count: 100 pixels at 144 dpi are 100 × 72 / 144 = 50 points.
  auto pixels = documentOfSize({100, 50}, 2);
  auto pixelRep = pixels->bitmapDocumentDataWithResolution(144);
  ASSERT_TRUE(pixelRep);
  EXPECT_EQ(pixelRep->pixelsWide(), 100);
  EXPECT_EQ(pixelRep->pixelsHigh(), 50);
  EXPECT_EQ(pixelRep->size(), (vl::Size{50, 25}));

  // The banded raster has to report the same pixel and point sizes as the whole bitmap, since both
  // describe one page.
  auto raster = pixels->pageRasterWithResolution(144);
  ASSERT_TRUE(raster);
  EXPECT_EQ(raster->pixelsWide, 100);
  EXPECT_EQ(raster->pixelsHigh, 50);
  EXPECT_EQ(raster->pointSize, (vl::Size{50, 25}));
}

TEST_F(VL3DocumentOutputTest, UnusableResolutionsAndPagesAnswerNothing) {
  auto doc = documentOfSize({100, 50});
  // NaN is listed apart from the negative value because every ordered comparison with it is false:
  // a check for dpi <= 0 alone would let it through.
  for (double dpi : {0.0, -72.0, double(NAN), double(INFINITY)}) {
    SCOPED_TRACE(dpi);
    EXPECT_FALSE(doc->bitmapDocumentDataWithResolution(dpi));
    EXPECT_FALSE(doc->pageRasterWithResolution(dpi));
    EXPECT_FALSE(doc->PDFDataWithResolution(dpi));
    EXPECT_FALSE(doc->EPSDataWithResolution(dpi));
  }
  EXPECT_FALSE(documentOfSize({0, 0})->bitmapDocumentDataWithResolution(72));
  EXPECT_FALSE(documentOfSize({0, 0})->pageRasterWithResolution(72));
  EXPECT_FALSE(documentOfSize({0, 0})->PDFDataWithResolution(72));
  // A page far too large to hold at once is refused, and still rasterises in bands.
  auto huge = documentOfSize({200000, 200000});
  // At 72 dpi this is 200000 by 200000 pixels, 160 GB at four bytes each.
  EXPECT_FALSE(huge->bitmapDocumentDataWithResolution(72));
  auto raster = huge->pageRasterWithResolution(72);
  ASSERT_TRUE(raster);
  // A band of one row needs just 800000 bytes, which is why the same page can still be rendered in
  // pieces.
  std::vector<uint8_t> row(size_t(raster->pixelsWide) * 4);
  EXPECT_TRUE(raster->renderRows(100000, 1, row.data(), row.size()));
  // Rows count from 0, so pixelsHigh is the first index past the end. The next calls cover a
  // negative start, a row stride one pixel too short and a null buffer; each must be refused by
  // the return value.
  EXPECT_FALSE(raster->renderRows(raster->pixelsHigh, 1, row.data(), row.size()));
  EXPECT_FALSE(raster->renderRows(-1, 1, row.data(), row.size()));
  EXPECT_FALSE(raster->renderRows(0, 1, row.data(), row.size() - 4));
  EXPECT_FALSE(raster->renderRows(0, 1, nullptr, row.size()));
}

TEST_F(VL3DocumentOutputTest, ImageForLayersCoversTheirExtent) {
  auto doc = documentOfSize({200, 100});
  // An empty list has no extent to draw, so no image comes back.
  EXPECT_FALSE(doc->imageForLayers({}, 2));
  auto layer = shapeLayer({{30, 20}, {40, 30}}, vl::Color::rgb(1, 0, 0, 1));
  doc->addLayer(layer);
  // The expected size comes from the extent and not from the 40 by 30 frame, because the extent
  // may include an edge around the shape.
  const vl::Rect extent = VL3Document::extentBoundsForLayers({layer});
  auto image = doc->imageForLayers({layer}, 2);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->representations().size(), 1u);
  auto rep = std::dynamic_pointer_cast<vl::BitmapImageRep>(image->representations()[0]);
  ASSERT_TRUE(rep);
  EXPECT_EQ(rep->pixelsWide(), int(std::round(extent.size.width * 2)));
  EXPECT_EQ(rep->pixelsHigh(), int(std::round(extent.size.height * 2)));
  const RGBA centre = pixelOf(*rep, rep->pixelsWide() / 2, rep->pixelsHigh() / 2);
  EXPECT_GT(centre.r, 240);
  EXPECT_LT(centre.g, 15);
  EXPECT_EQ(centre.a, 255);
}

// The top-left quarter holds a red box: rows come top first.
TEST_F(VL3DocumentOutputTest, RenderImageIsUpright) {
  auto doc = documentOfSize({100, 60});
  doc->addLayer(shapeLayer({{0, 30}, {50, 30}}, vl::Color::rgb(1, 0, 0, 1)));
  // The scale of 0.5 turns the 100 by 60 page into 50 by 30 pixels, and the rectangle is given in
  // those scaled pixels.
  auto image = doc->renderImageWithSize(doc->size(), 0.5, {0, 0, 50, 30}, nullptr);
  ASSERT_TRUE(image);
  auto rep = std::dynamic_pointer_cast<vl::BitmapImageRep>(image->representations().at(0));
  ASSERT_TRUE(rep);
  EXPECT_EQ(rep->pixelsWide(), 50);
  EXPECT_EQ(rep->pixelsHigh(), 30);
  EXPECT_EQ(image->size(), (vl::Size{50, 30}));
  // At half scale the box covers columns 0 to 24 and rows 0 to 14. The three sample points lie
  // inside it, below it and to its right, so a flipped image would fail both the first and the
  // third check.
  EXPECT_GT(pixelOf(*rep, 10, 5).r, 240);
  EXPECT_EQ(pixelOf(*rep, 10, 5).a, 255);
  EXPECT_EQ(pixelOf(*rep, 10, 25).a, 0);
  EXPECT_EQ(pixelOf(*rep, 40, 5).a, 0);
}

TEST_F(VL3DocumentOutputTest, BandsEqualTheWholeRender) {
  auto doc = documentOfSize({120, 80});
  doc->addLayer(shapeLayer({{10, 45}, {60, 30}}, vl::Color::rgb(0.9, 0.2, 0.2, 1)));
  doc->addLayer(textLayer("Ab", {{50, 5}, {60, 40}}));
  // One point is 100 / 72, about 1.39 pixels, so layer edges and band cuts fall between whole
  // points. A band that rounded its own offset differently from the whole render would show up
  // here.
  const double dpi = 100;  // not a whole number of pixels per point
  auto whole = doc->bitmapDocumentDataWithResolution(dpi);
  auto raster = doc->pageRasterWithResolution(dpi);
  ASSERT_TRUE(whole);
  ASSERT_TRUE(raster);
  ASSERT_EQ(raster->pixelsWide, whole->pixelsWide());
  ASSERT_EQ(raster->pixelsHigh, whole->pixelsHigh());
  EXPECT_EQ(raster->pointSize, (vl::Size{120, 80}));
  const int w = raster->pixelsWide, h = raster->pixelsHigh;
  // The extra 12 bytes make the stride differ from the width, so a renderer that ignored the
  // stride it is given would put later rows in the wrong place. The comparison leaves the padding
  // out.
  const size_t rowBytes = size_t(w) * 4 + 12;  // padded rows
  // The first set cuts the page in two, the second into three uneven bands whose cuts do not
  // follow any layer edge.
  for (const std::vector<int>& cuts : {std::vector<int>{0, h / 2, h}, std::vector<int>{0, 37, 61, h}}) {
    // The filler differs from a transparent pixel, so a row that was never written cannot pass as
    // an empty one.
    std::vector<uint8_t> banded(rowBytes * size_t(h), 0xAB);
    for (size_t i = 0; i + 1 < cuts.size(); ++i)
      ASSERT_TRUE(raster->renderRows(cuts[i], cuts[i + 1] - cuts[i], banded.data() + rowBytes * size_t(cuts[i]), rowBytes));
    for (int y = 0; y < h; ++y)
      ASSERT_EQ(0, std::memcmp(banded.data() + rowBytes * size_t(y), whole->bitmapData() + size_t(y) * whole->bytesPerRow(),
                               size_t(w) * 4))
          << "row " << y;
  }
  // The box is in the upper half of the page, the text in the lower right.
  EXPECT_EQ(pixelOf(*whole, int(40 * dpi / 72), int(20 * dpi / 72)).a, 255);
  // Still in the box's columns, but 70 points from the top is 10 from the bottom, below the box,
  // which starts at 45. The text starts at x 50, so nothing covers this spot.
  EXPECT_EQ(pixelOf(*whole, int(40 * dpi / 72), int(70 * dpi / 72)).a, 0);
  int textPixels = 0;
  for (int y = h / 2; y < h; ++y)
    for (int x = w / 2; x < w; ++x) textPixels += pixelOf(*whole, x, y).a > 128;
  EXPECT_GT(textPixels, 100);
}

// A page of many layers with effects is composed layer after layer, for the
// page bitmap and the saved preview alike: the pixel buffers alive at once
// come to a few pages, where one set of effect results per layer held until
// the end would be about two dozen.
TEST_F(VL3DocumentOutputTest, ManyLayersAreComposedWithinAFewPageBuffers) {
  auto doc = documentOfSize({300, 200});
  // Eight columns and ten rows of overlapping frames. The last origin is (210, 135), so with 60 by
  // 40 frames they all stay within the 300 by 200 page.
  for (int i = 0; i < 80; ++i) {
    auto layer = textLayer("Ab", {{(i % 8) * 30.0, (i / 8) * 15.0}, {60, 40}});
    const auto& style = layer->styleUnit2D();
    style->strokeUnit()->setIsStroke(true);
    style->strokeUnit()->addStroke(VL3StrokeUnit::strokeWithColor(vl::Color::rgb(0.1, 0.1, 0.1, 1), 3));
    style->setIsGlow(true);
    style->glowUnit()->setBlur(6);
    style->setIsShadow(true);
    style->shadowUnit()->setBlur(4);
    style->shadowUnit()->setOffset(5);
    doc->addLayer(layer);
  }
  const double scale = 2;
  // 600 by 400 pixels at 16 bytes each make 3,840,000 bytes, so the limit of four pages is
  // 15,360,000.
  const size_t pageBytes = size_t(300 * scale) * size_t(200 * scale) * 16;
  // Measures what one render adds at its height. The peak is reset first and the bytes already in
  // use are subtracted, so buffers left from earlier work do not count against the limit.
  auto peakOf = [](const std::function<bool()>& render) {
    vl::PixelMemory::resetPeak();
    const size_t before = vl::PixelMemory::bytesInUse();
    EXPECT_TRUE(render());
    return vl::PixelMemory::peakBytesInUse() - before;
  };
  // Declared outside the measured function so that the picture outlives it and can be checked for
  // coverage below.
  std::shared_ptr<vl::Image> page;
  const size_t pagePeak = peakOf([&] {
    page = doc->renderImageWithSize(doc->size(), scale, {0, 0, 300 * scale, 200 * scale}, nullptr);
    return page != nullptr;
  });
  EXPECT_LE(pagePeak, 4 * pageBytes) << pagePeak;
  const size_t previewPeak = peakOf([&] { return doc->previewImageWithFitSize(300 * scale, 1).has_value(); });
  EXPECT_LE(previewPeak, 4 * pageBytes) << previewPeak;
  // Every layer is on the page: the last row's text and the first's glow.
  auto bitmap = std::dynamic_pointer_cast<vl::BitmapImageRep>(page->representations().front());
  ASSERT_TRUE(bitmap);
  // Every fourth pixel in both directions gives 150 by 100 samples. More than 7500 must have some
  // coverage, which guards against meeting the memory limit by leaving layers out.
  int covered = 0;
  for (int y = 0; y < bitmap->pixelsHigh(); y += 4)
    for (int x = 0; x < bitmap->pixelsWide(); x += 4) covered += pixelOf(*bitmap, x, y).a > 0;
  EXPECT_GT(covered, (bitmap->pixelsHigh() / 4) * (bitmap->pixelsWide() / 4) / 2);
}

// --- PDF and EPS -----------------------------------------------------------------

TEST_F(VL3DocumentOutputTest, PDFKeepsTextAsVectors) {
  auto doc = documentOfSize({200, 100});
  doc->addLayer(textLayer("Hi", {{10, 10}, {80, 50}}));
  doc->addLayer(textLayer("Yo", {{100, 30}, {80, 50}}));
  VL3RenderingView view(doc);
  // The view makes the decision that the PDF should reflect: layers that can be drawn separately
  // are written as vectors, otherwise the page becomes one bitmap.
  view.setTargetExportFormat("PDF");
  EXPECT_TRUE(view.canDrawLayersSeparately());
  auto pdf = doc->PDFDataWithResolution(144);
  ASSERT_TRUE(pdf);
  const std::string qdf = qdfText(*pdf, "text");
  EXPECT_EQ(pictureCount(qdf), 0u);
  // pictureCount subtracts one for each soft mask entry, so this plain count also rules out images
  // that the subtraction would cancel.
  EXPECT_EQ(countOf(qdf, "/Subtype /Image"), 0u);
  EXPECT_GT(curveCount(qdf), 10u);  // curve segments of the glyph outlines
}

TEST_F(VL3DocumentOutputTest, PDFOfBlendModePageIsOneComposite) {
  auto doc = documentOfSize({200, 100});
  doc->addLayer(textLayer("Hi", {{10, 10}, {80, 50}}));
  auto blend = shapeLayer({{60, 20}, {70, 30}}, vl::Color::rgb(0.3, 0.3, 0.9, 1));
  const int64_t multiply = blendModeIndex("CIMultiplyBlendMode");
  // Stops the test if the filter is not in the list, where the index would be -1, and also if it
  // sits in one of the first two places.
  ASSERT_GT(multiply, 1);
  blend->setCompositeOperation(multiply);
  doc->addLayer(blend);
  VL3RenderingView view(doc);
  view.setTargetExportFormat("PDF");
  EXPECT_FALSE(view.canDrawLayersSeparately());
  EXPECT_TRUE(VL3RenderingView::isNeedComposeLayers(doc->layers()));
  auto pdf = doc->PDFDataWithResolution(144);
  ASSERT_TRUE(pdf);
  const std::string qdf = qdfText(*pdf, "blend");
  EXPECT_EQ(pictureCount(qdf), 1u);
  // The composite spans the whole page at the requested resolution: 200 by 100 points at 144 dpi
  // are 400 by 200 pixels.
  EXPECT_NE(qdf.find("/Width 400"), std::string::npos);
  EXPECT_NE(qdf.find("/Height 200"), std::string::npos);
  // The text layer lies under the blended one and has to go into the bitmap with it, so no glyph
  // curves may be left.
  EXPECT_EQ(curveCount(qdf), 0u);
}

// Gradient fills are composited for EPS (and printing) but drawn for PDF;
// colourised layers are composited for both; the rest stays vector.
TEST_F(VL3DocumentOutputTest, LayersCompositedOneByOneWhereTheirLookNeedsIt) {
  auto doc = documentOfSize({200, 100});
  doc->addLayer(textLayer("Go", {{10, 10}, {80, 50}}));
  auto gradient = shapeLayer({{100, 10}, {40, 40}}, vl::Color::rgb(0, 0.6, 0, 1));
  gradient->styleUnit2D()->setFillType(VL3FillTypeGradient);
  doc->addLayer(gradient);
  VL3RenderingView view(doc);
  view.setTargetExportFormat("PDF");
  EXPECT_TRUE(view.canDrawLayersSeparately());
  view.setTargetExportFormat(std::nullopt);
  EXPECT_FALSE(view.canDrawLayersSeparately());  // printing composites the page

  auto pdf = doc->PDFDataWithResolution(72);
  ASSERT_TRUE(pdf);
  EXPECT_EQ(pictureCount(qdfText(*pdf, "gradient")), 0u);
  auto eps = doc->EPSDataWithResolution(72);
  ASSERT_TRUE(eps);
  const std::string epsText(eps->begin(), eps->end());
  // One masked image: its colour data and its mask.
  EXPECT_EQ(countOf(epsText, "/ImageType 3"), 1u);
  // The masked image's own dictionary and the two nested ones, for data and mask, each carry an
  // ImageType, and this needle matches all three.
  EXPECT_EQ(countOf(epsText, "/ImageType"), 3u);
  // The layer's area (40 points and its edge), not the page's 200.
  const size_t widthAt = epsText.find("/Width ");
  ASSERT_NE(widthAt, std::string::npos);
  // Skips the seven characters of "/Width "; atoi then reads up to the first character that is not
  // a digit. At 72 dpi a pixel is a point, so the width compares directly with the layer's 40
  // points.
  const int width = std::atoi(epsText.c_str() + widthAt + 7);
  EXPECT_GE(width, 40);
  EXPECT_LE(width, 50);
  EXPECT_GT(countOf(epsText, " c\n") + countOf(epsText, " c "), 10u);  // the text stays vector

  // A hue angle other than the default makes the layer colourised. The page can still be drawn
  // layer by layer, so the PDF gains exactly one picture for this layer while the gradient and the
  // text stay as they were.
  auto colourised = shapeLayer({{150, 60}, {30, 30}}, vl::Color::rgb(0.8, 0.1, 0.1, 1));
  colourised->setHueAngle(90);
  ASSERT_TRUE(colourised->isColorized());
  doc->addLayer(colourised);
  view.setTargetExportFormat("PDF");
  EXPECT_TRUE(view.canDrawLayersSeparately());
  auto pdf2 = doc->PDFDataWithResolution(72);
  ASSERT_TRUE(pdf2);
  const std::string qdf = qdfText(*pdf2, "colourised");
  EXPECT_EQ(pictureCount(qdf), 1u);
  EXPECT_GT(curveCount(qdf), 10u);
}

// The PDF rasterised by poppler at 72 dpi.
QImage pdfAt72(const vl::Data& pdf, const std::string& name) {
  const std::string in = writeTemp(pdf, name + ".pdf");
  // No extension here, because pdftoppm adds ".png" itself. One pixel is one point, so callers
  // sample at page positions counted from the top left. If no file appears the image is null and
  // fails their size check.
  const std::string out = vltest::sandboxRoot() + "/" + name;
  EXPECT_EQ(vltest::runCommand("pdftoppm -r 72 -png -singlefile '" + in + "' '" + out + "'"), 0);
  return QImage(QString::fromStdString(out + ".png"));
}

// The background colour the fixture sets (0.2, 0.4, 0.6).
void expectBackground(const QColor& c) {
  // The tolerance of 2 leaves room for rounding on the way through the PDF and the rasteriser.
  EXPECT_NEAR(c.red(), 51, 2);
  EXPECT_NEAR(c.green(), 102, 2);
  EXPECT_NEAR(c.blue(), 153, 2);
}

TEST_F(VL3DocumentOutputTest, OpaqueExportFillsThePageWithTheBackground) {
  VLPreferencesController::setExportTransparentBackground(false);
  auto doc = documentOfSize({60, 40});
  // The text starts at x 30, which leaves the corner sampled below to the background. Without a
  // filled background that corner would show the rasteriser's white paper.
  doc->addLayer(textLayer("a", {{30, 5}, {25, 30}}));
  auto pdf = doc->PDFDataWithResolution(72);
  ASSERT_TRUE(pdf);
  const QImage image = pdfAt72(*pdf, "opaque");
  ASSERT_EQ(image.size(), QSize(60, 40));
  expectBackground(image.pixelColor(3, 3));
  // The background must be painted as a vector fill: a picture here would mean the page had been
  // turned into a bitmap.
  EXPECT_EQ(pictureCount(qdfText(*pdf, "opaque")), 0u);
}

// Whether the page is drawn layer by layer or composited as one bitmap, an
// opaque export puts the background behind it, also for a document that has
// no export type of its own (the folder export's sub-documents).
TEST_F(VL3DocumentOutputTest, OpaqueExportHasTheBackgroundOnBothRoads) {
  VLPreferencesController::setExportTransparentBackground(false);
  // Opacity picks the road: at 1 the layer is drawn as vector, at 0.5 the page is composited.
  const struct {
    const char* what;
    double opacity;
    std::optional<std::string> exportType;
  } cases[] = {{"vector, no type", 1, std::nullopt},
               {"composited, no type", 0.5, std::nullopt},
               {"composited, PDF type", 0.5, std::string("com.adobe.pdf")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto doc = documentOfSize({60, 40});
    doc->setExportDocumentType(c.exportType);
    auto layer = shapeLayer({{30, 5}, {25, 30}}, vl::Color::rgb(1, 0, 0, 1));
    layer->setOpacity(c.opacity);
    doc->addLayer(layer);
    auto pdf = doc->PDFDataWithResolution(72);
    ASSERT_TRUE(pdf);
    const QImage image = pdfAt72(*pdf, "both-roads");
    ASSERT_EQ(image.size(), QSize(60, 40));
    expectBackground(image.pixelColor(3, 3));
    // The layer over the background: full red, or red half over the blue-grey.
    const QColor box = image.pixelColor(40, 20);
    // Half red over the background gives 0.5 × 255 + 0.5 × 51 = 153 for red and 0.5 × 153 = 76.5
    // for blue. Over white paper blue would be near 128, so this also proves what lies behind the
    // layer.
    EXPECT_NEAR(box.red(), c.opacity == 1 ? 255 : 153, 3);
    EXPECT_NEAR(box.blue(), c.opacity == 1 ? 0 : 77, 3);
  }
}

TEST_F(VL3DocumentOutputTest, PDFNamesCreatorAndAuthor) {
  // The application's own Info dictionary.
  const fs::path resources = fs::path(vltest::fixturePath("x")).parent_path().parent_path().parent_path() / "Resources";
  ::setenv("VELLORA_RESOURCES", resources.c_str(), 0);
  // Checked before any PDF is made, so that a wrong resource folder fails here and prints its
  // path, instead of appearing later as a wrong Creator.
  const vl::Value name = vl::Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleName");
  ASSERT_TRUE(name.isString()) << vl::Bundle::mainBundle().resourcePath();
  ASSERT_EQ(name.stringValue(), "Vellora 3");
  std::string fullName;
  if (passwd* user = getpwuid(getuid()); user && user->pw_gecos) fullName = user->pw_gecos;
  // The account field holds comma-separated parts with the full name first, as in "Full
  // Name,Office,Phone". Without a comma, find gives npos and substr keeps the whole text.
  fullName = fullName.substr(0, fullName.find(','));

  auto doc = documentOfSize({50, 40});
  doc->addLayer(shapeLayer({{5, 5}, {20, 20}}, vl::Color::rgb(0, 0.5, 0, 1)));
  auto pdf = doc->PDFDataWithResolution(72);
  ASSERT_TRUE(pdf);
  std::string info;
  ASSERT_EQ(vltest::runCommand("pdfinfo '" + writeTemp(*pdf, "meta.pdf") + "'", &info), 0);
  EXPECT_NE(info.find("Creator:         Vellora 3\n"), std::string::npos) << info;
  // An account without a full name must leave the Author entry out altogether, not write an empty
  // one.
  if (fullName.empty())
    EXPECT_EQ(info.find("Author:"), std::string::npos) << info;
  else
    EXPECT_NE(info.find("Author:          " + fullName + "\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Page size:       50 x 40 pts"), std::string::npos) << info;
}

TEST_F(VL3DocumentOutputTest, EPSRendersInGhostscript) {
  auto doc = documentOfSize({100, 60});
  doc->addLayer(shapeLayer({{0, 30}, {50, 30}}, vl::Color::rgb(1, 0, 0, 1)));
  auto eps = doc->EPSDataWithResolution(144);
  ASSERT_TRUE(eps);
  const std::string text(eps->begin(), eps->end());
  // Searching backwards from position 0 can match nowhere but at the very start, so this is a
  // prefix test.
  EXPECT_EQ(text.rfind("%!PS-Adobe-3.0 EPSF-3.0", 0), 0u);
  // The bounding box is in points and does not grow with the 144 dpi asked for.
  EXPECT_NE(text.find("%%BoundingBox: 0 0 100 60"), std::string::npos);
  const std::string in = writeTemp(*eps, "page.eps");
  const std::string png = vltest::sandboxRoot() + "/page.png";
  std::string log;
  // EPSCrop makes the page the size of the bounding box, and at 72 dpi that gives the 100 by 60
  // pixels checked below.
  ASSERT_EQ(vltest::runCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -r72 -sDEVICE=png16m -sOutputFile='" + png +
                                   "' '" + in + "' 2>&1",
                               &log),
            0)
      << log;
  QImage image(QString::fromStdString(png));
  ASSERT_FALSE(image.isNull());
  ASSERT_EQ(image.width(), 100);
  ASSERT_EQ(image.height(), 60);
  const QColor box = image.pixelColor(20, 10), empty = image.pixelColor(80, 45);
  // White paper has full red as well, so the low green value is what shows that the box was really
  // painted.
  EXPECT_GT(box.red(), 240);
  EXPECT_LT(box.green(), 20);
  EXPECT_GT(empty.green(), 240);  // paper white
}

// --- sub-documents ---------------------------------------------------------------

TEST_F(VL3DocumentOutputTest, DocumentWithLayersCropsToTheirExtent) {
  for (bool copy : {true, false}) {
    SCOPED_TRACE(copy ? "copy" : "same layers");
    // Units of 1 differ from the helper's default, so the check on the sub-document proves they
    // are carried over.
    auto doc = documentOfSize({300, 200}, 1);
    auto a = shapeLayer({{40, 30}, {50, 20}}, vl::Color::rgb(1, 0, 0, 1));
    auto b = shapeLayer({{120, 90}, {30, 40}}, vl::Color::rgb(0, 0, 1, 1));
    doc->addLayer(a);
    doc->addLayer(shapeLayer({{200, 150}, {10, 10}}, vl::Color::rgb(0, 1, 0, 1)));
    doc->addLayer(b);
    // The green layer between the two is left out, so the sub-document has to pick by the list and
    // keep its order.
    const VL3Document::LayerList chosen{a, b};
    const vl::Rect extent = VL3Document::extentBoundsForLayers(chosen);
    ASSERT_FALSE(extent.isEmpty());
    auto sub = doc->documentWithLayers(chosen, copy);
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->units(), 1);
    EXPECT_EQ(sub->size(), extent.size);
    ASSERT_EQ(sub->layers().size(), 2u);
    // Compares pointers: copies must be new objects, and without copying the sub-document shares
    // the very same layers.
    EXPECT_EQ(sub->layers()[0] == a, !copy);
    EXPECT_EQ(sub->layers()[1] == b, !copy);
    // The expected position is the old origin less the extent's, worked out beforehand because
    // without copying the move changes the original layers.
    const vl::Point aOrigin{40 - extent.origin.x, 30 - extent.origin.y};
    EXPECT_NEAR(sub->layers()[0]->originPoint().x, aOrigin.x, 1e-9);
    EXPECT_NEAR(sub->layers()[0]->originPoint().y, aOrigin.y, 1e-9);
    EXPECT_NEAR(sub->layers()[1]->originPoint().x, 120 - extent.origin.x, 1e-9);
    // The originals move only when they are the sub-document's own layers.
    EXPECT_NEAR(a->originPoint().x, copy ? 40 : aOrigin.x, 1e-9);
    // Measured again on the moved layers, the extent must start at the page corner, so that the
    // cropped page holds them exactly.
    const vl::Rect subExtent = VL3Document::extentBoundsForLayers(sub->layers());
    EXPECT_NEAR(subExtent.origin.x, 0, 1e-9);
    EXPECT_NEAR(subExtent.origin.y, 0, 1e-9);
  }
}

}  // namespace
