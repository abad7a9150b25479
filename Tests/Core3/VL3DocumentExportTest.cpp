// Export writers, read back by outside tools: libpng, libjpeg, libtiff and
// giflib for the bitmaps, qpdf and poppler's pdftoppm for PDF, Ghostscript for
// EPS.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <tiffio.h>

#include "Core3/VL3Document.h"
#include "Core3/VL3GlowUnit.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShadowUnit.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StrokeUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VLShape.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Text/TextLayout.h"
#include "Support/LibraryDecoders.h"
#include "Support/PictureComparison.h"
#include "Support/TestEnvironment.h"
#include "Support/TestText.h"
#include "VLEnvironment.h"
#include "VLPreferencesController.h"
#include "VLWorkspace.h"

namespace fs = std::filesystem;

namespace {

// The uniform type identifiers that the export calls take as type names. Folder export goes by
// "public.directory", and the tests use "public.bmp" as a type that is refused.
constexpr const char* kPNG = "public.png";
constexpr const char* kJPEG = "public.jpeg";
constexpr const char* kTIFF = "public.tiff";
constexpr const char* kGIF = "com.compuserve.gif";
constexpr const char* kPDF = "com.adobe.pdf";
constexpr const char* kEPS = "com.adobe.encapsulated-postscript";

// --- sample documents ---------------------------------------------------------

std::shared_ptr<VL3Layer> shapeLayer(const std::string& title, int type, vl::Rect frame, vl::Color color) {
  // The result is in no document yet. The frame is in page points with the origin at the bottom
  // left, while the decoded pictures count rows from the top.
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(type)));
  layer->setSize(frame.size);
  layer->setOriginPoint(frame.origin);
  layer->setTitle(title);
  // A plain fill colour is set through the gradient unit; the text layers below do the same.
  layer->styleUnit2D()->gradientUnit()->setColor(color);
  return layer;
}

// Same steps as shapeLayer, with text as the data source and one fixed blue for the fill.
std::shared_ptr<VL3Layer> textLayer(const std::string& title, const std::string& text, vl::Rect frame) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3TextDataSource::initWithText(vltest::dejaVuText(text, 40)));
  layer->setSize(frame.size);
  layer->setOriginPoint(frame.origin);
  layer->setTitle(title);
  layer->styleUnit2D()->gradientUnit()->setColor(vl::Color::rgb(0.1, 0.2, 0.7, 1));
  return layer;
}

// Besides changing the look, a glow changes folder exports: the layer gets a second file ending in
// "-glow" and is left out of group images.
void addGlow(VL3Layer& layer) {
  const auto& style = layer.styleUnit2D();
  style->setIsGlow(true);
  style->glowUnit()->setColor(vl::Color::rgb(1, 0.7, 0, 1));
  style->glowUnit()->setIsTint(false);
  style->glowUnit()->setWidth(4);
  style->glowUnit()->setBlur(6);
}

// A layer refers to its blend mode by position in the workspace's filter list, so the name has to
// be looked up. Entries that are not strings are skipped, and -1 means the name is not in the
// list.
int64_t blendModeIndex(const std::string& name) {
  const vl::Array& filters = VLWorkspace::compositingFilters();
  for (size_t i = 0; i < filters.size(); ++i)
    if (filters[i].isString() && filters[i].stringValue() == name) return static_cast<int64_t>(i);
  return -1;
}

// A 200 x 120 point page: text, a stroked box, a shape with glow and one
// drawn with a blend mode; the top-right corner stays empty.
std::shared_ptr<VL3Document> sampleDocument() {
  auto doc = std::make_shared<VL3Document>();
  doc->setSize({200, 120}, 3);
  auto box = shapeLayer("Box", 41, {{10, 10}, {90, 50}}, vl::Color::rgb(0.9, 0.2, 0.2, 1));
  box->styleUnit2D()->strokeUnit()->setIsStroke(true);
  box->styleUnit2D()->strokeUnit()->addStroke(VL3StrokeUnit::strokeWithColor(vl::Color::rgb(0, 0, 0, 1), 3));
  doc->addLayer(box);
  doc->addLayer(textLayer("Title", "Hi", {{20, 55}, {80, 45}}));
  auto star = shapeLayer("Star", 22, {{110, 15}, {50, 50}}, vl::Color::rgb(0.2, 0.7, 0.3, 1));
  addGlow(*star);
  doc->addLayer(star);
  // Covers x 60 to 130, over the right part of the box (up to 100) and the left part of the star
  // (from 110), so the blend mode has something to work on.
  auto blend = shapeLayer("Blend", 41, {{60, 20}, {70, 30}}, vl::Color::rgb(0.3, 0.3, 0.9, 1));
  const int64_t multiply = blendModeIndex("CIMultiplyBlendMode");
  // Stops a failed lookup, which gives -1, from being used unnoticed as a blend mode.
  EXPECT_GT(multiply, 1);
  blend->setCompositeOperation(multiply);
  doc->addLayer(blend);
  return doc;
}

// --- outside readers ------------------------------------------------------------

// Decoded pixels: 8-bit RGBA, straight alpha, top row first.
using Picture = vltest::DecodedImage;
using vltest::readGIF;
using vltest::readJPEG;
using vltest::readPNG;
using vltest::readTIFF;

// Gives a path in the tests' sandbox and creates the folder when needed. Files from an earlier run
// may still be there, so tests that depend on a fresh target remove it first.
std::string scratch(const std::string& name) {
  const fs::path dir = fs::path(vltest::sandboxRoot()) / "export-tests";
  fs::create_directories(dir);
  return (dir / name).string();
}

void writeFile(const std::string& path, const vl::Data& data) { vltest::writeFileBytes(path, data); }
vl::Data readFile(const std::string& path) { return vltest::readFileBytes(path); }
using Difference = vltest::PictureDifference;
using vltest::compareOverWhite;

// The page as the writers see it, un-premultiplied.
Picture pageRaster(VL3Document& doc, double dpi) {
  // Renders the page through the raster the document offers and converts it to the straight alpha
  // the decoders deliver, so that both can be compared. Failures are reported with EXPECT because
  // a function that returns a value cannot use ASSERT.
  Picture p;
  std::optional<VL3Document::PageRaster> raster = doc.pageRasterWithResolution(dpi);
  EXPECT_TRUE(raster.has_value());
  // Returns an empty picture, as there is nothing to read the size from.
  if (!raster) return p;
  p.width = raster->pixelsWide;
  p.height = raster->pixelsHigh;
  p.pixels.resize(static_cast<size_t>(p.width) * p.height * 4);
  // Fetches all rows in one call; the last argument is the length of a row in bytes, four per
  // pixel.
  EXPECT_TRUE(raster->renderRows(0, p.height, p.pixels.data(), static_cast<size_t>(p.width) * 4));
  // Divides colour by alpha with rounding: 64 at alpha 128 gives (64 * 255 + 64) / 128 = 128. The
  // minimum keeps a colour larger than its alpha from wrapping past 255, and alpha 0 gives 0
  // instead of a division by zero.
  for (size_t i = 0; i < p.pixels.size(); i += 4) {
    const uint8_t a = p.pixels[i + 3];
    for (int k = 0; k < 3; ++k)
      p.pixels[i + k] = a ? static_cast<uint8_t>(std::min(255, (p.pixels[i + k] * 255 + a / 2) / a)) : 0;
  }
  return p;
}

class VL3DocumentExportTest : public ::testing::Test {
 protected:
  // These settings are shared by the whole process, so a resolution or preference set in one test
  // would otherwise reach the next. Tests rely on the empty types dictionary for the default of 72
  // dpi.
  void SetUp() override {
    VLWorkspace::setExportTypesDictionary({});
    VLPreferencesController::setExportTransparentBackground(true);
    VLPreferencesController::setGifDitherTransparency(false);
    VLPreferencesController::setBackgroundColor(vl::Color::rgb(1, 1, 1, 1));
  }
};

// --- single files -------------------------------------------------------------------

TEST_F(VL3DocumentExportTest, BitmapTypesRecordResolutionAndTransparencyAndMatchThePage) {
  struct Case {
    const char* type;
    bool transparentCorner;  // with the transparent-background preference on
    // Strict for lossless PNG, wide for JPEG with its lossy compression and for GIF with its
    // limited palette.
    double tolerance;        // mean difference from the page over white
  };
  const Case cases[] = {
      {kPNG, true, 0.01}, {kTIFF, true, 0.6}, {kJPEG, false, 4}, {kGIF, false, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    auto doc = sampleDocument();
    doc->setExportDocumentType(std::string(c.type));
    // 144 dpi is two pixels per point, so the 200 x 120 page becomes the 400 x 240 pixels checked
    // below.
    VLWorkspace::setExportResolution(144, c.type);
    // 32773 is the TIFF code for PackBits, which libtiff calls COMPRESSION_PACKBITS; the decoded
    // file is checked against that name.
    VLWorkspace::setCompression(32773, kTIFF);
    std::optional<vl::Data> data = doc->dataOfType(c.type);
    ASSERT_TRUE(data.has_value());
    Picture picture;
    const std::string type = c.type;
    if (type == kPNG) { ASSERT_TRUE(readPNG(*data, picture)); }
    if (type == kJPEG) { ASSERT_TRUE(readJPEG(*data, picture)); }
    if (type == kTIFF) { ASSERT_TRUE(readTIFF(*data, picture)); }
    if (type == kGIF) { ASSERT_TRUE(readGIF(*data, picture)); }
    EXPECT_EQ(picture.width, 400);
    EXPECT_EQ(picture.height, 240);
    // GIF has no field for a resolution. The tolerance for the others allows for rounding in the
    // file: PNG counts whole pixels per metre, so 144 dpi is stored as 5669, which reads back as
    // 143.99.
    if (type != kGIF) {
      EXPECT_NEAR(picture.xDpi, 144, 0.05);
      EXPECT_NEAR(picture.yDpi, 144, 0.05);
    } else {
      EXPECT_LE(picture.gifColorCount, 256);
      EXPECT_EQ(picture.gifTransparentIndex, -1) << "GIF keeps the background colour unless dithered transparency is on";
    }
    if (type == kTIFF) { EXPECT_EQ(picture.tiff.compression, COMPRESSION_PACKBITS); }
    // Top-right corner: empty page.
    EXPECT_EQ(picture.at(395, 3)[3], c.transparentCorner ? 0 : 255);
    // The background is white. JPEG may shift it slightly, so a bright value is accepted rather
    // than exactly 255.
    if (!c.transparentCorner) { EXPECT_GT(picture.at(395, 3)[0], 240); }
    // Putting both pictures over white lets one measure serve files with a transparent page and
    // files with a filled one.
    const Difference d = compareOverWhite(picture, pageRaster(*doc, 144));
    EXPECT_LT(d.mean, c.tolerance);
  }
}

// With the preference on, the GIF must reserve a palette entry for transparent pixels, where the
// test above expects none.
TEST_F(VL3DocumentExportTest, GIFWithDitheredTransparencyHasATransparentIndex) {
  VLPreferencesController::setGifDitherTransparency(true);
  auto doc = sampleDocument();
  doc->setExportDocumentType(std::string(kGIF));
  std::optional<vl::Data> data = doc->dataOfType(kGIF);
  ASSERT_TRUE(data.has_value());
  Picture picture;
  ASSERT_TRUE(readGIF(*data, picture));
  EXPECT_EQ(picture.width, 200);  // default 72 dpi
  // The lower bound comes first, as -1 stands for no transparent entry and would pass the
  // comparison with the colour count.
  ASSERT_GE(picture.gifTransparentIndex, 0);
  EXPECT_LT(picture.gifTransparentIndex, picture.gifColorCount);
  // The empty top-right corner again, at one pixel per point this time.
  EXPECT_EQ(picture.at(197, 2)[3], 0);
  EXPECT_EQ(picture.at(40, 100)[3], 255) << "the text is opaque";
}

// Exports one document twice with nothing but the compression factor changed, so the difference in
// size comes from that factor.
TEST_F(VL3DocumentExportTest, JPEGFollowsTheCompressionFactorAndResolutionIsClamped) {
  auto doc = sampleDocument();
  doc->setExportDocumentType(std::string(kJPEG));
  // The requested 10 dpi is raised to 72, hence one pixel per point and a picture of 200 x 120.
  VLWorkspace::setExportResolution(10, kJPEG);  // below the range: 72 dpi
  VLPreferencesController::setCompressionFactor(0.95);
  std::optional<vl::Data> fine = doc->dataOfType(kJPEG);
  VLPreferencesController::setCompressionFactor(0.05);
  std::optional<vl::Data> coarse = doc->dataOfType(kJPEG);
  ASSERT_TRUE(fine && coarse);
  // The coarse file has to be less than half as large as the fine one, not just somewhat smaller.
  EXPECT_LT(coarse->size() * 2, fine->size());
  Picture picture;
  ASSERT_TRUE(readJPEG(*fine, picture));
  EXPECT_EQ(picture.width, 200);
  EXPECT_EQ(picture.height, 120);
  EXPECT_EQ(picture.xDpi, 72);
}

TEST_F(VL3DocumentExportTest, PDFPassesQpdfAndRendersLikeThePNG) {
  auto doc = sampleDocument();
  VLWorkspace::setExportResolution(144, kPDF);
  // The PNG is the reference picture. It needs the resolution passed to pdftoppm below, or the two
  // would differ in size.
  VLWorkspace::setExportResolution(144, kPNG);
  std::optional<vl::Data> pdf = doc->dataOfType(kPDF);
  ASSERT_TRUE(pdf.has_value());
  const std::string path = scratch("page.pdf");
  writeFile(path, *pdf);
  std::string output;
  // qpdf exits with a non-zero code for warnings as well as errors, so 0 demands a file it has no
  // complaint about. Joining stderr to the output puts its words into the failure message.
  EXPECT_EQ(vltest::runCommand("qpdf --check '" + path + "' 2>&1", &output), 0) << output;
  const std::string prefix = scratch("page-pdf");
  // With -singlefile the tool writes exactly prefix.png; otherwise it would add a page number to
  // the name.
  ASSERT_EQ(vltest::runCommand("pdftoppm -r 144 -png -singlefile '" + path + "' '" + prefix + "' 2>&1", &output), 0)
      << output;
  Picture rendered, png;
  ASSERT_TRUE(readPNG(readFile(prefix + ".png"), rendered));
  std::optional<vl::Data> pngData = doc->dataOfType(kPNG);
  ASSERT_TRUE(pngData && readPNG(*pngData, png));
  EXPECT_NEAR(rendered.width, png.width, 1);
  EXPECT_NEAR(rendered.height, png.height, 1);
  const Difference d = compareOverWhite(rendered, png);
  // Wider limits than for the bitmap types, because two renderers smooth edges and text
  // differently.
  EXPECT_LT(d.mean, 6.0);
  EXPECT_LT(d.farShare, 0.03);
}

// Takes the same route as the PDF test, with Ghostscript as the renderer and the PNG export as the
// reference.
TEST_F(VL3DocumentExportTest, EPSRendersInGhostscriptLikeThePNG) {
  auto doc = sampleDocument();
  VLWorkspace::setExportResolution(144, kEPS);
  VLWorkspace::setExportResolution(144, kPNG);
  std::optional<vl::Data> eps = doc->dataOfType(kEPS);
  ASSERT_TRUE(eps.has_value());
  const std::string path = scratch("page.eps");
  writeFile(path, *eps);
  const std::string out = scratch("page-eps.png");
  std::string output;
  // EPSCrop makes the picture as large as the file's bounding box instead of a default page, and
  // pngalpha leaves unpainted areas transparent. The -r144 has to match the PNG's resolution.
  ASSERT_EQ(vltest::runCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=pngalpha -r144 -sOutputFile='" +
                                   out + "' '" + path + "' 2>&1",
                               &output),
            0)
      << output;
  Picture rendered, png;
  ASSERT_TRUE(readPNG(readFile(out), rendered));
  std::optional<vl::Data> pngData = doc->dataOfType(kPNG);
  ASSERT_TRUE(pngData && readPNG(*pngData, png));
  // Two pixels at 144 dpi are one point, which leaves room for a bounding box rounded to whole
  // points.
  EXPECT_NEAR(rendered.width, png.width, 2);
  EXPECT_NEAR(rendered.height, png.height, 2);
  const Difference d = compareOverWhite(rendered, png);
  EXPECT_LT(d.mean, 6.0);
  EXPECT_LT(d.farShare, 0.03);
}

// The two entry points refuse differently: dataOfType gives no value and logs the type, while
// exportFileWrapperOfType gives null and fills in the error text. The same document must still
// export a supported type afterwards.
TEST_F(VL3DocumentExportTest, UnsupportedTypeLogsAndAnswersNone) {
  auto doc = sampleDocument();
  vl::LogCapture log;
  EXPECT_FALSE(doc->dataOfType("public.bmp").has_value());
  EXPECT_TRUE(log.contains("data type 'public.bmp' not supported"));
  std::string error;
  EXPECT_EQ(doc->exportFileWrapperOfType("public.bmp", &error), nullptr);
  EXPECT_FALSE(error.empty());

  std::shared_ptr<vl::FileWrapper> wrapper = doc->exportFileWrapperOfType(kPNG, &error);
  ASSERT_TRUE(wrapper);
  EXPECT_TRUE(wrapper->isRegularFile());
  // Compares the wrapper with a second export of the page, so it also requires two exports of an
  // unchanged document to give the same bytes.
  EXPECT_EQ(wrapper->regularFileContents(), *doc->dataOfType(kPNG));
}

// --- folder export ------------------------------------------------------------------

std::set<std::string> namesOf(const vl::FileWrapper& folder) {
  // Looks at the first level of the folder only. A set carries no order, so the order of export
  // shows in the numbers within the names.
  std::set<std::string> names;
  for (const auto& [name, child] : folder.fileWrappers()) names.insert(name);
  return names;
}

// A visible, B hidden, C visible with glow, D visible after C without glow.
std::shared_ptr<VL3Document> abcDocument() {
  // Returns three layers in the order A, B, C; the test that needs D adds it itself.
  auto doc = std::make_shared<VL3Document>();
  doc->setSize({300, 200}, 3);
  doc->addLayer(shapeLayer("A", 41, {{10, 10}, {40, 30}}, vl::Color::rgb(1, 0, 0, 1)));
  auto b = shapeLayer("B", 41, {{120, 120}, {50, 40}}, vl::Color::rgb(0, 1, 0, 1));
  // A hidden layer gets no file of its own, but it still counts towards the area of a group it
  // belongs to.
  b->setVisible(false);
  doc->addLayer(b);
  auto c = shapeLayer("C", 22, {{200, 20}, {60, 60}}, vl::Color::rgb(0, 0, 1, 1));
  addGlow(*c);
  doc->addLayer(c);
  return doc;
}

// The counter runs over the layers that are written: hidden B takes no number, so C follows A as
// 1. A glow file shares its layer's number, and D, added later, becomes 2.
TEST_F(VL3DocumentExportTest, FolderExportNamesLayersAndGlowPassesWithOneCounter) {
  auto doc = abcDocument();
  doc->setExportFolderTypeName(kPNG);
  std::shared_ptr<vl::FileWrapper> folder = doc->exportFileWrapperOfType("public.directory");
  ASSERT_TRUE(folder);
  ASSERT_TRUE(folder->isDirectory());
  EXPECT_EQ(namesOf(*folder), (std::set<std::string>{"A-0.png", "C-1.png", "C-1-glow.png"}));
  Picture a, c, glow;
  ASSERT_TRUE(readPNG(folder->childNamed("A-0.png")->regularFileContents(), a));
  ASSERT_TRUE(readPNG(folder->childNamed("C-1.png")->regularFileContents(), c));
  ASSERT_TRUE(readPNG(folder->childNamed("C-1-glow.png")->regularFileContents(), glow));
  // Each file is cropped to its layer: A is 40 x 30 points at 72 dpi.
  EXPECT_NEAR(a.width, 40, 2);
  EXPECT_NEAR(a.height, 30, 2);
  // The middle of A must be red, so the picture shows the layer itself and not an empty area of
  // the right size.
  EXPECT_GT(a.at(a.width / 2, a.height / 2)[0], 200);
  // The layer and its glow are different pictures of the same size.
  EXPECT_EQ(c.width, glow.width);
  // Equal pictures would mean that the glow was not separated from the layer.
  EXPECT_NE(c.pixels, glow.pixels);

  // A layer after the glowing one gets no glow file.
  doc->addLayer(shapeLayer("D", 41, {{5, 150}, {30, 30}}, vl::Color::rgb(0.5, 0.5, 0.5, 1)));
  // Calls the folder export directly; it follows the same naming as the call by type above.
  folder = doc->folderExportFileWrapper();
  ASSERT_TRUE(folder);
  EXPECT_EQ(namesOf(*folder), (std::set<std::string>{"A-0.png", "C-1.png", "C-1-glow.png", "D-2.png"}));
}

// A layer covered by a group gets no separate file, which is why there is no A file here. The
// glowing C is left out of the group image and written on its own, with the next number after the
// group.
TEST_F(VL3DocumentExportTest, GroupSelectionsComeFirstAndSkipGlowingLayers) {
  auto doc = abcDocument();
  doc->setExportFolderTypeName(kPNG);
  // The group holds A, hidden B and the glowing C; C is written on its own.
  doc->addGroupSelection({"A", "B", "C"});
  std::shared_ptr<vl::FileWrapper> folder = doc->folderExportFileWrapper();
  ASSERT_TRUE(folder);
  EXPECT_EQ(namesOf(*folder), (std::set<std::string>{"group-0.png", "C-1.png", "C-1-glow.png"}));
  Picture group;
  ASSERT_TRUE(readPNG(folder->childNamed("group-0.png")->regularFileContents(), group));
  // Hidden B is not drawn but widens the image to (10..170) x (10..160).
  EXPECT_NEAR(group.width, 160, 3);
  EXPECT_NEAR(group.height, 150, 3);
  // Ten pixels in from the top right is about (160, 150) on the page, inside hidden B, which spans
  // 120 to 170 and 120 to 160.
  EXPECT_EQ(group.at(group.width - 10, 10)[3], 0) << "B's area is empty";
  // Close to the bottom left, at about (25, 20) on the page, which is inside A.
  EXPECT_GT(group.at(15, group.height - 10)[3], 200) << "A is drawn";
}

// Titles are free text, while file names are not: separators, leading dots, control characters,
// empty titles and great length all have to be dealt with. The number after the title keeps the
// names apart.
TEST_F(VL3DocumentExportTest, FolderFileNamesFromTitlesAreSafe) {
  auto doc = std::make_shared<VL3Document>();
  doc->setSize({200, 100}, 3);
  // 200 characters of two bytes each make 400 bytes, well above the 255 that a name may have.
  const std::string longTitle = [] {
    std::string s;
    for (int i = 0; i < 200; ++i) s += "\xC3\xA9";  // é, two bytes each
    return s;
  }();
  // Only the first dot of a title is replaced, so ".." becomes "_." and ".hidden" becomes
  // "_hidden". An empty title is given the name "Layer".
  const std::vector<std::string> titles = {"a/b", "..", ".", "", ".hidden", std::string("x\ny\x01z"), longTitle};
  for (size_t i = 0; i < titles.size(); ++i) {
    auto layer = shapeLayer("", 41, {{5.0 + 10 * i, 5}, {8, 8}}, vl::Color::rgb(0, 0, 0, 1));
    layer->setTitle(titles[i]);
    // The title that consists of one dot also gets a glow, so the cleaned name is tried with the
    // "-glow" ending too.
    if (i == 2) addGlow(*layer);
    doc->addLayer(layer);
  }
  doc->setExportFolderTypeName(kJPEG);
  std::shared_ptr<vl::FileWrapper> folder = doc->folderExportFileWrapper();
  ASSERT_TRUE(folder);
  const std::set<std::string> names = namesOf(*folder);
  // Seven layers and one glow file make eight. A smaller number would mean that two names had
  // collided and one file was lost.
  EXPECT_EQ(names.size(), titles.size() + 1);
  for (const std::string expected : {"a_b-0.jpg", "_.-1.jpg", "_-2.jpg", "_-2-glow.jpg", "Layer-3.jpg",
                                     "_hidden-4.jpg", "x_y_z-5.jpg"})
    EXPECT_TRUE(names.count(expected)) << expected;
  bool sawLong = false;
  for (const std::string& name : names) {
    EXPECT_LE(name.size(), 255u) << name;
    EXPECT_TRUE(vl::FileWrapper::isValidFilename(name)) << name;
    // A search limited to position 0 tests whether the name begins with the character.
    if (name.rfind("\xC3\xA9", 0) == 0) {
      sawLong = true;
      // The title is what gets shortened; number and extension stay whole. With six bytes for
      // "-6.jpg", the stem can have at most 248 bytes, or 124 characters.
      EXPECT_TRUE(name.size() >= 6 && name.compare(name.size() - 6, 6, "-6.jpg") == 0) << name;
      // Cut between characters: the stem is whole two-byte sequences.
      EXPECT_EQ((name.size() - 6) % 2, 0u);
    }
  }
  EXPECT_TRUE(sawLong);
  // The folder writes to disk under those names.
  const std::string out = scratch("names-folder");
  // Removes the result of an earlier run, whose files would otherwise be counted below.
  fs::remove_all(out);
  ASSERT_TRUE(folder->writeToPath(out, true));
  size_t onDisk = 0;
  for (const auto& entry : fs::directory_iterator(out)) onDisk += entry.is_regular_file() ? 1 : 0;
  // Also catches names that differ in memory but fall together on disk.
  EXPECT_EQ(onDisk, names.size());
}

TEST_F(VL3DocumentExportTest, FolderKindsUseTheirExtensionsAndFormats) {
  struct Case {
    const char* type;
    const char* name;
    // The bytes a file of this kind starts with. "II*" is the start of a little-endian TIFF, whose
    // fourth byte is a NUL and is left out of the literal; "GIF8" fits both GIF versions.
    std::string magic;
  };
  const Case cases[] = {
      {kPNG, "A-0.png", "\x89PNG"},     {kJPEG, "A-0.jpg", "\xFF\xD8\xFF"}, {kTIFF, "A-0.tiff", "II*"},
      {kGIF, "A-0.gif", "GIF8"},        {kPDF, "A-0.pdf", "%PDF"},          {kEPS, "A-0.eps", "%!PS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    auto doc = abcDocument();
    doc->setExportFolderTypeName(c.type);
    std::shared_ptr<vl::FileWrapper> folder = doc->folderExportFileWrapper();
    ASSERT_TRUE(folder);
    // The files are A, C and the glow of C.
    EXPECT_EQ(folder->fileWrappers().size(), 3u);
    std::shared_ptr<vl::FileWrapper> a = folder->childNamed(c.name);
    ASSERT_TRUE(a);
    const vl::Data& bytes = a->regularFileContents();
    // Must hold before the next line, which reads that many bytes from the start of the data.
    ASSERT_GE(bytes.size(), c.magic.size());
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<long>(c.magic.size())), c.magic);
    if (std::string(c.type) == kTIFF) {
      Picture p;
      ASSERT_TRUE(readTIFF(bytes, p));
      // No compression is chosen in this test, and the file is expected to be uncompressed.
      EXPECT_EQ(p.tiff.compression, COMPRESSION_NONE);
    }
  }
  auto doc = abcDocument();
  doc->setExportFolderTypeName("public.bmp");
  vl::LogCapture log;
  // An unsupported kind makes the whole folder export fail, with the same log line as a single
  // file of that type.
  EXPECT_EQ(doc->exportFileWrapperOfType("public.directory"), nullptr);
  EXPECT_TRUE(log.contains("data type 'public.bmp' not supported"));
}

}  // namespace

namespace {

// A file that cannot be made is left out and the others are still written;
// when none can be made the export fails instead of answering an empty folder.
TEST_F(VL3DocumentExportTest, FolderExportLeavesOutFilesThatCannotBeMade) {
  auto doc = std::make_shared<VL3Document>();
  doc->setSize({300, 100}, 3);
  doc->addLayer(shapeLayer("Small", 41, {{5, 5}, {10, 10}}, vl::Color::rgb(1, 0, 0, 1)));
  // 5000 points at 1000 dpi: wider than a GIF can be.
  doc->addLayer(shapeLayer("Wide", 41, {{0, 50}, {5000, 3}}, vl::Color::rgb(0, 0, 1, 1)));
  doc->setExportFolderTypeName(kGIF);
  // 5000 points at 1000 dpi are 5000 / 72 * 1000, about 69444 pixels, and GIF stores its width in
  // 16 bits, up to 65535. The 10 points of the small layer come to about 139 pixels. The file
  // follows the layer and not the 300 point page, which would fit with about 4167 pixels.
  VLWorkspace::setExportResolution(1000, kGIF);
  vl::LogCapture log;
  std::shared_ptr<vl::FileWrapper> folder = doc->folderExportFileWrapper();
  ASSERT_TRUE(folder);
  EXPECT_EQ(namesOf(*folder), (std::set<std::string>{"Small-0.gif"}));
  // Two messages are expected: the reason from the GIF writer and the name of the file that was
  // left out.
  EXPECT_TRUE(log.contains("larger than GIF allows"));
  EXPECT_TRUE(log.contains("'Wide-1.gif' could not be made"));

  // Leaves the wide layer alone in the document, so no file at all can be made.
  doc->removeLayerAtIndex(0);
  std::string error;
  EXPECT_EQ(doc->exportFileWrapperOfType("public.directory", &error), nullptr);
  EXPECT_FALSE(error.empty());
}

}  // namespace

namespace {

// Writing an export type through the document's save path writes a copy:
// the document keeps its own file, type and unsaved changes; the file or
// folder replaces an earlier one whole, and a failed export keeps it.
TEST_F(VL3DocumentExportTest, WritingAnExportTypeSavesACopyAndKeepsTheDocumentsFile) {
  auto doc = abcDocument();
  const std::string package = scratch("copy-source.vel3");
  fs::remove_all(package);
  // Writing the native type gives the document the path and type that must survive the exports
  // below.
  ASSERT_TRUE(doc->writeToPath(package, VL3Document::nativeType));
  doc->updateChangeCount(vl::Document::ChangeDone);
  // A precondition: if the document did not count as edited here, the later checks that it still
  // does would prove nothing.
  ASSERT_TRUE(doc->isDocumentEdited());

  const std::string png = scratch("copy.png");
  fs::remove_all(png);
  std::string error;
  // The count belongs to the whole process and may include earlier exports, so it is compared with
  // its value just before the call.
  const uint64_t saves = VLEnvironment::experienceExportSaveCount();
  ASSERT_TRUE(doc->writeToPath(png, kPNG, &error)) << error;
  EXPECT_EQ(VLEnvironment::experienceExportSaveCount(), saves + 1) << "an export counts as a save";
  Picture page;
  ASSERT_TRUE(readPNG(readFile(png), page));
  // At the default of 72 dpi, the 300 x 200 point page gives as many pixels.
  EXPECT_EQ(page.width, 300);
  EXPECT_EQ(page.height, 200);
  EXPECT_EQ(doc->filePath(), package);
  EXPECT_EQ(doc->fileType(), VL3Document::nativeType);
  EXPECT_TRUE(doc->isDocumentEdited()) << "an exported copy does not save the document";

  // A folder export replaces an earlier folder of that name whole.
  const std::string folder = scratch("copy-folder");
  fs::remove_all(folder);
  fs::create_directories(folder);
  // A file the export does not produce. It has to be gone afterwards, which separates replacing
  // the folder from writing into it.
  writeFile(folder + "/stale.png", vl::Data{1, 2, 3});
  doc->setExportFolderTypeName(kPNG);
  ASSERT_TRUE(doc->writeToPath(folder, "public.directory", &error)) << error;
  std::set<std::string> onDisk;
  for (const auto& entry : fs::directory_iterator(folder)) onDisk.insert(entry.path().filename().string());
  EXPECT_EQ(onDisk, (std::set<std::string>{"A-0.png", "C-1.png", "C-1-glow.png"}));
  Picture a;
  ASSERT_TRUE(readPNG(readFile(folder + "/A-0.png"), a));
  EXPECT_NEAR(a.width, 40, 2);
  EXPECT_EQ(doc->filePath(), package);
  EXPECT_EQ(doc->fileType(), VL3Document::nativeType);

  // A folder export that cannot be made fails and leaves the folder as it was.
  doc->setExportFolderTypeName("public.bmp");
  // The result of the previous export must still be there, so the old folder may not be removed
  // until the new one has been made.
  EXPECT_FALSE(doc->writeToPath(folder, "public.directory", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(fs::exists(folder + "/A-0.png"));
  EXPECT_EQ(doc->filePath(), package);
  EXPECT_TRUE(doc->isDocumentEdited());

  // The package is still the document's own and reads back.
  auto reopened = std::make_shared<VL3Document>();
  ASSERT_TRUE(reopened->readFromPath(package, VL3Document::nativeType, &error)) << error;
  // Three layers, because the native package also keeps hidden B, which the exports left out.
  EXPECT_EQ(reopened->layers().size(), 3u);
}

}  // namespace

namespace {

// The vector kinds draw what the bitmaps show: a plain layer, and the glow
// pass of a glowing one alone.
TEST_F(VL3DocumentExportTest, FolderPDFsMatchTheBitmapFiles) {
  auto doc = abcDocument();
  // A group of A and the hidden B, which widens the page but is not drawn.
  doc->addGroupSelection({"A", "B"});
  // One document is exported twice with nothing but the folder type changed, so files with the
  // same stem show the same content.
  doc->setExportFolderTypeName(kPNG);
  std::shared_ptr<vl::FileWrapper> pngs = doc->folderExportFileWrapper();
  doc->setExportFolderTypeName(kPDF);
  std::shared_ptr<vl::FileWrapper> pdfs = doc->folderExportFileWrapper();
  ASSERT_TRUE(pngs && pdfs);
  EXPECT_EQ(namesOf(*pdfs), (std::set<std::string>{"group-0.pdf", "C-1.pdf", "C-1-glow.pdf"}));
  // Checks the two harder files: the group, whose size includes a layer that is not drawn, and the
  // glow drawn without its layer.
  for (const char* pass : {"group-0", "C-1-glow"}) {
    SCOPED_TRACE(pass);
    std::shared_ptr<vl::FileWrapper> pdf = pdfs->childNamed(std::string(pass) + ".pdf");
    std::shared_ptr<vl::FileWrapper> png = pngs->childNamed(std::string(pass) + ".png");
    ASSERT_TRUE(pdf && png);
    const std::string path = scratch(std::string(pass) + ".pdf");
    writeFile(path, pdf->regularFileContents());
    const std::string prefix = scratch(std::string(pass) + "-pdf");
    std::string output;
    // 72 dpi matches the bitmap files, which are exported at the default resolution.
    ASSERT_EQ(vltest::runCommand("pdftoppm -r 72 -png -singlefile '" + path + "' '" + prefix + "' 2>&1", &output), 0)
        << output;
    Picture rendered, bitmap;
    ASSERT_TRUE(readPNG(readFile(prefix + ".png"), rendered));
    ASSERT_TRUE(readPNG(png->regularFileContents(), bitmap));
    EXPECT_NEAR(rendered.width, bitmap.width, 1);
    EXPECT_NEAR(rendered.height, bitmap.height, 1);
    const Difference d = compareOverWhite(rendered, bitmap);
    EXPECT_LT(d.mean, 6.0);
    // A little more room than in the page test: these pictures are smaller, so edges make up more
    // of them.
    EXPECT_LT(d.farShare, 0.05);
  }
}

}  // namespace

namespace {

// Titles that are not UTF-8 (overlong forms, surrogates, code points past
// U+10FFFF, stray bytes) give names that are: each bad byte becomes "_".
TEST_F(VL3DocumentExportTest, FolderFileNamesAreValidUTF8) {
  auto doc = std::make_shared<VL3Document>();
  doc->setSize({100, 100}, 3);
  // Pairs of a title and the file name expected from it, with one "_" for each bad byte, so three
  // bad bytes give "___". The first literal is split because "e" is a hexadecimal digit and would
  // otherwise become part of the escape before it. The NUL title states its length, since the
  // string would otherwise end at that byte.
  const std::vector<std::pair<std::string, std::string>> titles = {
      {"\xC0\xAF" "etc", "__etc-0.png"},              // overlong "/"
      {"a\xED\xA0\x80z", "a___z-1.png"},               // a surrogate
      {"\xF4\x90\x80\x80", "____-2.png"},              // past U+10FFFF
      {"\xE0\x80\xAF", "___-3.png"},                   // overlong three-byte form
      {"x\xF8\x88\x80\x80\x80", "x_____-4.png"},       // five-byte form
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9-5.png"},  // valid text stays
      {"\xF0\x9F\x99\x82", "\xF0\x9F\x99\x82-6.png"},  // and so do four-byte characters
      {std::string("n\0ul", 4), "n_ul-7.png"},         // a NUL
  };
  // Steps of 10 points keep the eight layers apart and on the page: the last one covers x 75 to 83
  // of 100.
  for (size_t i = 0; i < titles.size(); ++i) {
    auto layer = shapeLayer(titles[i].first, 41, {{5.0 + 10 * i, 5}, {8, 8}}, vl::Color::rgb(0, 0, 0, 1));
    doc->addLayer(layer);
  }
  doc->setExportFolderTypeName(kPNG);
  std::shared_ptr<vl::FileWrapper> folder = doc->folderExportFileWrapper();
  ASSERT_TRUE(folder);
  std::set<std::string> expected;
  for (const auto& [title, name] : titles) expected.insert(name);
  // Compares the whole set, so a missing, extra or merged file fails as well as a wrong name.
  EXPECT_EQ(namesOf(*folder), expected);
}

}  // namespace

namespace {

// Group and layer files of a bitmap folder export record the export
// resolution, so they keep their printed sizes side by side.
TEST_F(VL3DocumentExportTest, GroupAndLayerFilesRecordTheExportResolution) {
  // The bitmap types whose files can state a resolution; GIF cannot and is absent.
  for (const char* type : {kPNG, kTIFF, kJPEG}) {
    SCOPED_TRACE(type);
    auto doc = abcDocument();
    doc->addGroupSelection({"A", "B"});
    doc->setExportFolderTypeName(type);
    VLWorkspace::setExportResolution(144, type);
    std::shared_ptr<vl::FileWrapper> folder = doc->folderExportFileWrapper();
    ASSERT_TRUE(folder);
    const std::string extension = std::string(type) == kPNG ? ".png" : std::string(type) == kTIFF ? ".tiff" : ".jpg";
    // Takes one file from each route: the group image and a layer written on its own.
    for (const std::string name : {"group-0", "C-1"}) {
      SCOPED_TRACE(name);
      std::shared_ptr<vl::FileWrapper> file = folder->childNamed(name + extension);
      ASSERT_TRUE(file);
      Picture p;
      const vl::Data& bytes = file->regularFileContents();
      // The decoder has to fit the type of this round, as each one reads a single format.
      const bool read = std::string(type) == kPNG    ? readPNG(bytes, p)
                        : std::string(type) == kTIFF ? readTIFF(bytes, p)
                                                     : readJPEG(bytes, p);
      ASSERT_TRUE(read);
      // Half a dot of tolerance covers formats that store the resolution in rounded units.
      EXPECT_NEAR(p.xDpi, 144, 0.5);
      EXPECT_NEAR(p.yDpi, 144, 0.5);
    }
  }
}

}  // namespace

namespace {

// A folder path given with a trailing "/" (as folder pickers may answer)
// names the same folder.
TEST_F(VL3DocumentExportTest, FolderExportToAPathEndingInASlash) {
  auto doc = abcDocument();
  doc->setExportFolderTypeName(kPNG);
  const std::string folder = scratch("slash-folder");
  fs::remove_all(folder);
  fs::create_directories(folder);
  // The folder already holds a file, so the export has to take the replacing route with the slash
  // in its path as well.
  writeFile(folder + "/stale.png", vl::Data{1, 2, 3});
  std::string error;
  // After a trailing slash the last path component is empty, so a replacement folder named after
  // that component would go wrong in name or place.
  ASSERT_TRUE(doc->writeToPath(folder + "/", "public.directory", &error)) << error;
  std::set<std::string> onDisk;
  for (const auto& entry : fs::directory_iterator(folder)) onDisk.insert(entry.path().filename().string());
  EXPECT_EQ(onDisk, (std::set<std::string>{"A-0.png", "C-1.png", "C-1-glow.png"}));
  std::set<std::string> beside;
  // Searches the parent folder for hidden names derived from the target, and for names beginning
  // with two dots. The iterator skips the "." and ".." entries itself, so a match is a real
  // leftover.
  for (const auto& entry : fs::directory_iterator(fs::path(folder).parent_path()))
    if (entry.path().filename().string().rfind(".slash-folder", 0) == 0 || entry.path().filename().string().rfind("..", 0) == 0)
      beside.insert(entry.path().filename().string());
  EXPECT_TRUE(beside.empty()) << "no temporary folder is left behind";
}

}  // namespace
