// A document with a 3D text layer (material, lights, shadow, glow) beside a
// 2D layer: every export type, read back by the formats' own decoders,
// pdftoppm and Ghostscript, shows the 3D text where the canvas's live render
// shows it, at the export resolution; the folder export writes it and its
// glow; the package reopens with the same dictionary and pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "ArchiveKeys.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3GlowUnit3D.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShadowUnit3D.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VLShape.h"
#include "Ogre/VL3Renderer3D.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/PropertyList.h"
#include "Support/LibraryDecoders.h"
#include "Support/PictureComparison.h"
#include "Support/Test3DLook.h"
#include "Support/TestEnvironment.h"
#include "Support/TestText.h"
#include "VLPreferencesController.h"
#include "VLWorkspace.h"

namespace fs = std::filesystem;

namespace {

// Builds a small page with a flat blue shape and a lit orange 3D text, exports it and judges the
// result mostly by colour rather than by exact bytes. The 3D style's own live render is the
// reference, and pictures are reduced to a pixel count and a centre of one colour. Centres are in
// points from the top, so pictures of different resolutions compare directly, while layer frames,
// whose y runs upward, are flipped with 160 - y. Export settings are static, so the fixture resets
// them before each test and a test sets its resolution before asking for data.
constexpr const char* kPNG = "public.png";
constexpr const char* kJPEG = "public.jpeg";
constexpr const char* kTIFF = "public.tiff";
constexpr const char* kGIF = "com.compuserve.gif";
constexpr const char* kPDF = "com.adobe.pdf";
constexpr const char* kEPS = "com.adobe.encapsulated-postscript";

using Picture = vltest::DecodedImage;

// Frames are in page points with y up. On the 160-point page this one spans y 40 to 130, which is
// 30 to 120 in a picture counted from the top.
const vl::Rect kTextFrame{{100, 40}, {180, 90}};
const vl::Rect kBoxFrame{{10, 10}, {60, 60}};

// The order of the addLayer calls matters: the tests take the text as layers()[1], and the folder
// export's file names carry the same indices. The box and the text do not overlap, so neither
// hides the other's colour.
std::shared_ptr<VL3Document> document3D() {
  VL3Renderer3D::sharedRenderer3D();
  auto doc = std::make_shared<VL3Document>();
  doc->setSize({300, 160}, 3);
  auto box = std::make_shared<VL3Layer>();
  box->init2D();
  box->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41)));
  box->setOriginPoint(kBoxFrame.origin);
  box->setSize(kBoxFrame.size);
  box->setTitle("Box");
  box->styleUnit2D()->gradientUnit()->setColor(vl::Color::rgb(0.1, 0.3, 0.9, 1));
  doc->addLayer(box);
  auto text = std::make_shared<VL3Layer>();
  text->init3D();
  text->setDataSource(VL3TextDataSource::initWithText(vltest::dejaVuText("Vella", 40)));
  text->setOriginPoint(kTextFrame.origin);
  text->setSize(kTextFrame.size);
  text->setTitle("Text");
  VL3StyleUnit3D& style = *text->styleUnit3D();
  vltest::warmLitLook(style);
  style.shadowUnit()->setShowShadow(true);
  style.glowUnit()->setShowGlowEffect(true);
  style.glowUnit()->setGlowEffectBrightness(0.5f);
  style.glowUnit()->setGlowEffectOpacity(0.7f);
  doc->addLayer(text);
  return doc;
}

// Creates the folder on demand and returns a path in it. Names are fixed, so a second run in the
// same sandbox reuses the same paths.
std::string scratch(const std::string& name) {
  const fs::path dir = fs::path(vltest::sandboxRoot()) / "export-3d";
  fs::create_directories(dir);
  return (dir / name).string();
}

using vltest::readFileBytes;
using vltest::writeFileBytes;

// Where the lit orange text shows: its pixel count and centre, in points of
// the page (y down from the top), for a picture of `scale` pixels a point.
struct Ink {
  int count = 0;
  double x = 0, y = 0;
};

// Asks for differences between channels instead of one exact colour, because lighting varies the
// shade over the text. White fails, since red does not exceed blue, and so does the box's blue of
// about (26, 77, 230). Pixels under half opacity are left out, which keeps faint glow and shadow
// from counting.
bool isOrange(const uint8_t* p) {
  const int a = p[3];
  if (a < 128) return false;
  return p[0] > p[2] + 60 && p[0] > 90 && p[1] > p[2] + 20;
}
bool isBlue(const uint8_t* p) { return p[3] > 128 && p[2] > p[0] + 100; }

// Averages the centres of the matching pixels, hence the + 0.5, and divides by the scale to get
// points: a lone pixel at x = 199 in a picture of 2 pixels a point gives 99.75. The count stays in
// pixels, so callers divide it by the scale squared.
Ink inkOf(const Picture& p, double scale, bool (*test)(const uint8_t*)) {
  Ink ink;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (test(p.at(x, y))) {
        ++ink.count;
        ink.x += x + 0.5;
        ink.y += y + 0.5;
      }
  // With no matching pixel the centre stays at 0, 0 and the division by zero is avoided.
  if (ink.count) {
    ink.x /= ink.count * scale;
    ink.y /= ink.count * scale;
  }
  return ink;
}

// What the canvas shows of the 3D layer at 100 %: the style's live render of
// the page, straight alpha.
Picture canvasPicture(VL3Layer& layer, vl::Size page) {
  VLLayerPixels live;
  EXPECT_TRUE(layer.styleUnit3D()->renderToTextureInRect({0, 0, page.width, page.height}, 1, nullptr, nullptr, &live));
  Picture p;
  p.width = live.width;
  p.height = live.height;
  p.pixels = live.rgba;
  // Turns premultiplied colour into straight colour, as in the decoded PNGs: a channel of 100 at
  // alpha 128 becomes 100 * 255 / 128 = 199. Alpha 0 is skipped because it would divide by zero,
  // and the cap at 255 keeps the cast from wrapping.
  for (size_t i = 0; i < p.pixels.size(); i += 4)
    if (const int a = p.pixels[i + 3])
      for (int k = 0; k < 3; ++k) p.pixels[i + k] = uint8_t(std::min(255, p.pixels[i + k] * 255 / a));
  return p;
}

class VL3Document3DExport : public ::testing::Test {
 protected:
  void SetUp() override {
    VLWorkspace::setExportTypesDictionary({});
    VLPreferencesController::setExportTransparentBackground(true);
    VLPreferencesController::setGifDitherTransparency(false);
    VLPreferencesController::setBackgroundColor(vl::Color::rgb(1, 1, 1, 1));
  }
};

TEST_F(VL3Document3DExport, EveryTypeShowsTheLayerWhereTheCanvasShowsIt) {
  auto doc = document3D();
  const std::shared_ptr<VL3Layer> text = doc->layers()[1];
  const Ink canvas = inkOf(canvasPicture(*text, doc->size()), 1, isOrange);
  // A floor for the reference itself. Without it an empty render would give a count of 0, and the
  // relative tolerances below would accept equally empty exports.
  ASSERT_GT(canvas.count, 2000);
  // The canvas shows it inside its frame.
  EXPECT_GT(canvas.x, kTextFrame.minX());
  EXPECT_LT(canvas.x, kTextFrame.maxX());
  EXPECT_GT(canvas.y, 160 - kTextFrame.maxY());
  EXPECT_LT(canvas.y, 160 - kTextFrame.minY());

  // Two pixels a point, so the 300 x 160 page must come out as 600 x 320.
  const double dpi = 144, k = dpi / 72;
  std::optional<vl::Data> pngData;
  Picture png;
  const struct {
    const char* type;
    bool (*read)(const vl::Data&, Picture&);
  } bitmaps[] = {{kPNG, vltest::readPNG}, {kJPEG, vltest::readJPEG}, {kGIF, vltest::readGIF},
                 {kTIFF, [](const vl::Data& d, Picture& p) { return vltest::readTIFF(d, p); }}};
  for (const auto& c : bitmaps) {
    SCOPED_TRACE(c.type);
    doc->setExportDocumentType(std::string(c.type));
    VLWorkspace::setExportResolution(dpi, c.type);
    std::optional<vl::Data> data = doc->dataOfType(c.type);
    ASSERT_TRUE(data.has_value());
    Picture picture;
    ASSERT_TRUE(c.read(*data, picture));
    EXPECT_EQ(picture.width, 600);
    EXPECT_EQ(picture.height, 320);
    const Ink ink = inkOf(picture, k, isOrange);
    // Dividing by k * k brings the count back to canvas pixels. For a canvas count of 4000,
    // between 13600 and 18400 pixels pass at 144 dpi.
    EXPECT_NEAR(ink.count / (k * k), canvas.count, canvas.count * 0.15);
    EXPECT_NEAR(ink.x, canvas.x, 1.5);
    EXPECT_NEAR(ink.y, canvas.y, 1.5);
    const Ink box = inkOf(picture, k, isBlue);
    EXPECT_NEAR(box.x, kBoxFrame.midX(), 1) << "the 2D layer stays where it is";
    // The box's middle is at y = 40 from the bottom, which is 120 from the top.
    EXPECT_NEAR(box.y, 160 - kBoxFrame.midY(), 1);
    // The PNG is kept as the reference for the PDF and EPS below. Going through std::string
    // compares the text; two const char pointers would compare addresses.
    if (std::string(c.type) == kPNG) {
      pngData = data;
      png = picture;
    }
  }
  ASSERT_TRUE(pngData);

  // PDF through pdftoppm and EPS through Ghostscript, against the PNG.
  VLWorkspace::setExportResolution(dpi, kPDF);
  VLWorkspace::setExportResolution(dpi, kEPS);
  std::optional<vl::Data> pdf = doc->dataOfType(kPDF);
  std::optional<vl::Data> eps = doc->dataOfType(kEPS);
  ASSERT_TRUE(pdf && eps);
  writeFileBytes(scratch("page.pdf"), *pdf);
  writeFileBytes(scratch("page.eps"), *eps);
  std::string output;
  // With -singlefile pdftoppm adds just ".png" to the given prefix and no page number, which is
  // the name read back below. Sending stderr to stdout puts the tool's complaint in the failure
  // message.
  ASSERT_EQ(vltest::runCommand("pdftoppm -r 144 -png -singlefile '" + scratch("page.pdf") + "' '" +
                                   scratch("page-pdf") + "' 2>&1",
                               &output),
            0)
      << output;
  // -dEPSCrop makes the picture as large as the EPS bounding box instead of a default sheet;
  // otherwise size and centres could not be compared. The pngalpha device leaves unpainted areas
  // transparent.
  ASSERT_EQ(vltest::runCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=pngalpha -r144 -sOutputFile='" +
                                   scratch("page-eps.png") + "' '" + scratch("page.eps") + "' 2>&1",
                               &output),
            0)
      << output;
  for (const char* file : {"page-pdf.png", "page-eps.png"}) {
    SCOPED_TRACE(file);
    Picture rendered;
    ASSERT_TRUE(vltest::readPNG(readFileBytes(scratch(file)), rendered));
    // Two pixels of slack, as the tools turn a page box into whole pixels themselves.
    EXPECT_NEAR(rendered.width, 600, 2);
    EXPECT_NEAR(rendered.height, 320, 2);
    const Ink ink = inkOf(rendered, k, isOrange);
    EXPECT_NEAR(ink.count / (k * k), canvas.count, canvas.count * 0.15);
    EXPECT_NEAR(ink.x, canvas.x, 1.5);
    EXPECT_NEAR(ink.y, canvas.y, 1.5);
    // Counts and centres would miss a wrong shadow, glow or box, so the whole picture is also
    // compared with the PNG. White serves as common ground, since pdftoppm paints an opaque page
    // while the PNG can be transparent.
    const vltest::PictureDifference d = vltest::compareOverWhite(rendered, png);
    EXPECT_LT(d.mean, 6.0);
    EXPECT_LT(d.farShare, 0.03);
  }
}

// Without a glow the PDF draws the page layer by layer: the 3D layer becomes
// a picture of its own in the PDF, where the canvas shows it.
TEST_F(VL3Document3DExport, PDFDrawnLayerByLayerShowsTheLayer) {
  auto doc = document3D();
  const std::shared_ptr<VL3Layer> text = doc->layers()[1];
  // Switched off before the reference render, so that canvas and PDF show the same look.
  text->styleUnit3D()->glowUnit()->setShowGlowEffect(false);
  const Ink canvas = inkOf(canvasPicture(*text, doc->size()), 1, isOrange);
  ASSERT_GT(canvas.count, 2000);
  VLWorkspace::setExportResolution(144, kPDF);
  std::optional<vl::Data> pdf = doc->dataOfType(kPDF);
  ASSERT_TRUE(pdf);
  writeFileBytes(scratch("layers.pdf"), *pdf);
  std::string output;
  ASSERT_EQ(vltest::runCommand("pdftoppm -r 144 -png -singlefile '" + scratch("layers.pdf") + "' '" +
                                   scratch("layers-pdf") + "' 2>&1",
                               &output),
            0)
      << output;
  Picture rendered;
  ASSERT_TRUE(vltest::readPNG(readFileBytes(scratch("layers-pdf.png")), rendered));
  const Ink ink = inkOf(rendered, 2, isOrange);
  // At 144 dpi one point covers 2 x 2 pixels, hence the 4.
  EXPECT_NEAR(ink.count / 4.0, canvas.count, canvas.count * 0.15);
  EXPECT_NEAR(ink.x, canvas.x, 1.5);
  EXPECT_NEAR(ink.y, canvas.y, 1.5);
  const Ink box = inkOf(rendered, 2, isBlue);
  EXPECT_NEAR(box.x, kBoxFrame.midX(), 1);
}

TEST_F(VL3Document3DExport, FolderExportWritesTheLayerAndItsGlow) {
  auto doc = document3D();
  doc->setExportFolderTypeName(kPNG);
  std::shared_ptr<vl::FileWrapper> folder = doc->folderExportFileWrapper();
  ASSERT_TRUE(folder && folder->isDirectory());
  std::set<std::string> names;
  for (const auto& [name, child] : folder->fileWrappers()) names.insert(name);
  // Names are the layer's title, its index and, for the glow, a suffix. Comparing the whole set
  // also fails on an extra file, such as a glow for the box.
  EXPECT_EQ(names, (std::set<std::string>{"Box-0.png", "Text-1.png", "Text-1-glow.png"}));
  Picture layer, glow;
  ASSERT_TRUE(vltest::readPNG(folder->childNamed("Text-1.png")->regularFileContents(), layer));
  ASSERT_TRUE(vltest::readPNG(folder->childNamed("Text-1-glow.png")->regularFileContents(), glow));
  // The file is cropped to the layer's frame at 72 dpi: the object fitted into the rectangle it was given.
  const vl::Rect frame = doc->layers()[1]->bounds();
  // The fitted object has to fill the given frame in one direction at least; the other side may be
  // shorter, so the file sizes are checked against the layer's bounds and not against kTextFrame.
  EXPECT_TRUE(std::abs(frame.width() - kTextFrame.width()) < 0.01 || std::abs(frame.height() - kTextFrame.height()) < 0.01);
  EXPECT_NEAR(layer.width, frame.width(), 2);
  EXPECT_NEAR(layer.height, frame.height(), 2);
  EXPECT_GT(inkOf(layer, 1, isOrange).count, 1500);
  EXPECT_EQ(glow.width, layer.width);
  int glowing = 0;
  // Starts at byte 3 and steps by 4, so it looks at alpha alone and counts the pixels that are not
  // fully transparent.
  for (size_t i = 3; i < glow.pixels.size(); i += 4) glowing += glow.pixels[i] > 0;
  EXPECT_GT(glowing, 1000) << "the glow pass alone";
  // The glow file must hold less orange than the layer's file, which a second copy of the text
  // would not.
  EXPECT_EQ(inkOf(glow, 1, isOrange).count < inkOf(layer, 1, isOrange).count, true);
}

TEST_F(VL3Document3DExport, PackageReopensWithTheSameDictionaryAndPixels) {
  auto doc = document3D();
  const std::string path = scratch("text3d.vel3");
  std::string error;
  ASSERT_TRUE(doc->writeToPath(path, VL3Document::nativeType, &error)) << error;
  auto reopened = VL3Document::initWithContentsOfURL(path, VL3Document::nativeType, &error);
  ASSERT_TRUE(reopened) << error;
  ASSERT_EQ(reopened->layers().size(), 2u);
  EXPECT_TRUE(reopened->layers()[1]->is3D());
  // Every render sets the camera's aspect ratio, which is stored: the
  // dictionary on disk is the one to compare with, before any render.
  const vl::Value written = vl::PropertyList::readFile(path + "/doc.thread");
  // Has to stay ahead of the dataOfType calls below, since those render and would change the
  // stored aspect ratio.
  const vl::Value reread = reopened->documentDictionaryWithLayers(reopened->layers(), 691);
  ASSERT_TRUE(written[key_documentLayers].isArray());
  EXPECT_EQ(reread[key_documentLayers].at(1), written[key_documentLayers].at(1));
  // Makes sure the equality above covers a 3D style, and not two dictionaries that both lack one.
  EXPECT_TRUE(written[key_documentLayers].at(1).contains(key_styleUnit3D));

  doc->setExportDocumentType(std::string(kPNG));
  reopened->setExportDocumentType(std::string(kPNG));
  VLWorkspace::setExportResolution(72, kPNG);
  std::optional<vl::Data> before = doc->dataOfType(kPNG);
  std::optional<vl::Data> after = reopened->dataOfType(kPNG);
  ASSERT_TRUE(before && after);
  Picture a, b;
  ASSERT_TRUE(vltest::readPNG(*before, a));
  ASSERT_TRUE(vltest::readPNG(*after, b));
  ASSERT_EQ(a.width, b.width);
  int differing = 0;
  // Counts channel bytes, not pixels, that are more than 2 levels apart. At 72 dpi the page has
  // 300 * 160 * 4 = 192000 bytes, so up to 192 may differ.
  for (size_t i = 0; i < a.pixels.size(); ++i) differing += std::abs(int(a.pixels[i]) - int(b.pixels[i])) > 2;
  EXPECT_LE(differing, int(a.pixels.size() / 1000));
  // Two blank pictures would agree as well, so the reopened one must show the text.
  EXPECT_GT(inkOf(b, 1, isOrange).count, 2000);
}

}  // namespace
