/*
 * Feeds small striped or grey pictures to a mask unit and reads back single pixels of the tiled
 * alpha mask, of the drawn or exported layer, and of the 3D texture bitmap. Control runs from a
 * picture path through the unit's reference to its mask, and from there through a layer's style to
 * a canvas, a bitmap or a PDF page. The unit keeps the decoded picture and a cached mask between
 * calls, so several tests call it twice. The reference must be set before scale, phase,
 * brightness, contrast and inversion, because a new reference resets them.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "Core3/UnitDrawingSupport.h"
#include "Core3/UnitPixelProbe.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3MaskUnit.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VLShape.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/ImageFilter/Filter.h"
#include "Platform/ImageFilter/FilterContext.h"
#include "Support/PictureFolder.h"
#include "Support/TestEnvironment.h"
#include "VLWorkspace.h"
#include "VelloraGraphicsContextAdditions.h"

namespace fs = std::filesystem;

namespace {

using vl::Value;

// Pictures written for one test into a folder of its own; every file name
// is new, so no image registered by name from another test is reused.
class MaskPictures : public vltest::PictureFolder {
 public:
  // Two tests pass the sandbox Resources folder as parent, so that their pictures lie below it;
  // the others leave it empty.
  explicit MaskPictures(const std::string& parent = {}) : PictureFolder("vl-mask", parent) {}
  // 20 x 20 pixels: the left ten columns white, the right ten black.
  std::string stripes(const std::string& name = "stripes.png") { return saveStripes(path(name)); }
  // Static, so that a test can also write stripes outside its own folder, as the sandbox case
  // does. A failed save is reported but the path is still returned.
  static std::string saveStripes(const std::string& path) {
    QImage picture(20, 20, QImage::Format_ARGB32);
    picture.fill(Qt::black);
    // The temporary painter is destroyed at the end of this statement, which ends the painting
    // before the picture is saved.
    QPainter(&picture).fillRect(0, 0, 10, 20, Qt::white);
    // Names may contain folders, such as "unpacked/Masks/own.png", and saving an image does not
    // create them.
    fs::create_directories(fs::path(path).parent_path());
    EXPECT_TRUE(picture.save(QString::fromStdString(path)));
    return path;
  }
  // The same stripes as a vector page of 20 x 20 points.
  std::string pdfStripes(const std::string& name) {
    const std::string file = path(name);
    auto pdf = vl::GraphicsContext::pdfFile(file, {0, 0, 20, 20});
    // Black covers the whole page first and white then covers x from 0 to 10; in the other order
    // the black would hide the white half.
    pdf->setFillColor({0, 0, 0, 1});
    pdf->fillRect({0, 0, 20, 20});
    pdf->setFillColor({1, 1, 1, 1});
    pdf->fillRect({0, 0, 10, 20});
    pdf->finish();
    return file;
  }
  // Callers need only the size: 1000 x 1000 for the calibration and 4 x 4 to tell a second picture
  // from the first.
  std::string grey(int width, int height, const std::string& name) {
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(QColor(128, 128, 128));
    return save(picture, name);
  }
};

// The alpha of the mask pixel whose lower-left corner is (x, y).
struct AlphaProbe {
  // Renders the whole extent once, so that each later probe is a plain buffer read.
  explicit AlphaProbe(const vl::FilterImagePtr& image) : extent(image->extent()) {
    pixels = vl::FilterContext::shared().createRGBA8(image, extent);
  }
  // The buffer starts with the top row while y counts from the bottom, so the row is flipped. In a
  // 40 x 20 mask, (5, 10) is row 9 and byte (9 * 40 + 5) * 4 + 3 = 1463. The point must lie inside
  // the extent, as the index is not checked.
  int at(int x, int y) const {
    const int w = static_cast<int>(extent.width()), h = static_cast<int>(extent.height());
    return pixels[(static_cast<size_t>(h - 1 - y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4 + 3];
  }
  vl::Rect extent;
  std::vector<uint8_t> pixels;
};

// A point in mask pixels, not in drawing points, with the alpha expected there. At contents scale
// 2 a 40 x 20 rectangle reaches up to (79, 39).
struct Probe {
  int x, y, alpha;
};

using unittest::CurrentContext;

TEST(VL3MaskUnitTest, NewUnitStoresItsDefaultsAndReadsThemBack) {
  VL3MaskUnit unit;
  const Value d = unit.serialize();
  EXPECT_EQ(d["unit name"], Value("maskUnit"));
  EXPECT_EQ(d["effect scale factor"], Value(1.0));
  EXPECT_EQ(d["mask data ref"], Value("Masks/Mask14.jpg"));
  EXPECT_EQ(d["mask scale"].doubleValue(), 0.5);
  EXPECT_EQ(d["mask contrast"].doubleValue(), 1);
  EXPECT_EQ(d["mask brightness"].doubleValue(), 0);
  EXPECT_EQ(d["mask angle"].doubleValue(), 0);
  EXPECT_EQ(d["mask offset"], Value("{0, 0}"));
  EXPECT_EQ(d["isMask"], Value(false));
  EXPECT_EQ(d["mask is inverse"], Value(false));

  VL3MaskUnit edited;
  // Each value set here differs from the default checked above, so an entry lost on the way would
  // show as a difference between the two dictionaries.
  edited.setIsMask(true);
  edited.setIsInverse(true);
  edited.setContrast(2);
  edited.setBrightness(-0.25);
  edited.setTextureAngle(30);
  edited.setPhase({0.5, -1});
  VL3MaskUnit back;
  ASSERT_TRUE(back.deserialize(edited.serialize(), 691));
  EXPECT_EQ(back.serialize(), edited.serialize());
  // A null value is refused, unlike in the material unit, where it is accepted and clears one
  // name.
  EXPECT_FALSE(back.deserialize(Value(), 691));
}

TEST(VL3MaskUnitTest, NewReferenceResetsTilingButKeepsAngleAndSwitch) {
  VL3MaskUnit unit;
  unit.setIsMask(true);
  unit.setTextureAngle(40);
  unit.setIsInverse(true);
  unit.setTextureScale(2);
  unit.setPhase({1, 1});
  unit.setBrightness(0.5);
  unit.setContrast(3);
  // This is the reference a new unit starts with, so setting it is no change although the test
  // never set it before.
  unit.setDataRef("Masks/Mask14.jpg");  // the same reference: nothing
  EXPECT_TRUE(unit.isInverse());
  // Inversion, scale, phase, brightness and contrast return to the values of a new unit. A caller
  // that wants a new picture with its own tiling must therefore set the reference first and the
  // tiling after it.
  unit.setDataRef("Masks/Mask2.jpg");
  EXPECT_FALSE(unit.isInverse());
  EXPECT_EQ(unit.textureScale(), 0.5);
  EXPECT_EQ(unit.phase(), (vl::Point{0, 0}));
  EXPECT_EQ(unit.brightness(), 0);
  EXPECT_EQ(unit.contrast(), 1);
  EXPECT_EQ(unit.textureAngle(), 40);
  EXPECT_TRUE(unit.isMask());
}

TEST(VL3MaskUnitTest, ScaleFactorIsFoldedFromBuild690AndCalibratedBefore) {
  VL3MaskUnit unit;
  unit.setScaleFactor(2);
  unit.setTextureScale(0.5);
  // The stored scale is the visible one divided by the factor, 0.5 / 2 = 0.25, and the getter
  // multiplies it back to 0.5.
  EXPECT_EQ(unit.storedTextureScale(), 0.25);
  EXPECT_EQ(unit.textureScale(), 0.5);

  Value d = VL3MaskUnit().serialize();
  d.mutableDictionary()["mask scale"] = 0.5;
  d.mutableDictionary()["effect scale factor"] = 3.0;
  VL3MaskUnit current;
  current.deserialize(d, 691);
  // At build 691 the factor is multiplied into the scale while reading, 0.5 * 3 = 1.5, and then
  // becomes 1, so it cannot be applied a second time.
  EXPECT_DOUBLE_EQ(current.textureScale(), 1.5);
  EXPECT_EQ(current.scaleFactor(), 1);
  EXPECT_FALSE(current.scaleFactorNeedsSetup());
  VL3MaskUnit old;
  // The same dictionary at build 600 keeps its 0.5 untouched and only raises the flag, because the
  // calibration needs the sizes of the picture and the drawing, which are not known while reading.
  old.deserialize(d, 600);
  EXPECT_TRUE(old.scaleFactorNeedsSetup());
  EXPECT_DOUBLE_EQ(old.storedTextureScale(), 0.5);

  // Missing numbers read as 0 and a missing reference as none.
  VL3MaskUnit sparse;
  sparse.deserialize(Value(vl::Dictionary{{"unit name", Value("maskUnit")}}), 691);
  EXPECT_EQ(sparse.dataRef(), "");
  // The initial contrast of 1 and scale of 0.5 are overwritten with 0 instead of being kept; a
  // tile scale of 0 later yields no mask at all.
  EXPECT_EQ(sparse.contrast(), 0);
  EXPECT_EQ(sparse.textureScale(), 0);
}

TEST(VL3MaskUnitTest, FilterIsOneBlendWithMaskNamedAfterTheUnit) {
  VL3MaskUnit unit;
  auto filter = unit.filter();
  ASSERT_TRUE(filter);
  EXPECT_EQ(filter->name(), "maskUnit");
  // Two calls in a row give the same object, not an equal new one.
  EXPECT_EQ(unit.filter(), filter);
}

// --- tiling geometry ----------------------------------------------------------

TEST(VL3MaskUnitTest, TilesFollowScalePhaseAngleAndDrawingRectangle) {
  MaskPictures pictures;
  const std::string stripes = pictures.stripes();
  // The plain tile is 20 points wide and white in its left half: x = 25 lies 5 into the second
  // tile and gives 255, x = 35 lies 15 into it and gives 0. With the drawing origin at x = 5 the
  // tiles start there, so x = 3 is still in the black half of the tile before.
  const struct {
    const char* label;
    // Runs after the common values are set, so it needs to name only what differs. A phase of 10
    // at tile scale 0.5 moves the tiles by 5 points, half of their 10, and x = 2 turns from white
    // to black.
    std::function<void(VL3MaskUnit&)> setup;
    vl::Rect rect;  // drawing origin, target size
    // Mask pixels per point. At 2 the tile is 40 pixels wide, so x = 25 is black where at scale 1
    // it was white.
    float scale;
    std::vector<Probe> probes;
  } cases[] = {
      {"one tile per 20 points", [](VL3MaskUnit&) {}, {0, 0, 40, 20}, 1, {{5, 10, 255}, {15, 10, 0}, {25, 3, 255}, {35, 17, 0}}},
      {"half scale", [](VL3MaskUnit& u) { u.setTextureScale(0.5); }, {0, 0, 40, 20}, 1,
       {{2, 5, 255}, {7, 5, 0}, {12, 5, 255}, {17, 5, 0}}},
      {"effect scale factor doubles the tile", [](VL3MaskUnit& u) { u.setTextureScale(0.5); u.setScaleFactor(2); },
       {0, 0, 40, 20}, 1, {{5, 10, 255}, {15, 10, 0}, {25, 10, 255}}},
      {"contents scale 2", [](VL3MaskUnit&) {}, {0, 0, 40, 20}, 2, {{15, 10, 255}, {25, 10, 0}, {45, 30, 255}, {65, 30, 0}}},
      // The phase counts in points of the picture at the tile scale.
      {"phase of half a tile", [](VL3MaskUnit& u) { u.setPhase({10, 0}); }, {0, 0, 40, 20}, 1,
       {{5, 10, 0}, {15, 10, 255}}},
      {"phase at half scale", [](VL3MaskUnit& u) { u.setTextureScale(0.5); u.setPhase({10, 0}); }, {0, 0, 40, 20}, 1,
       {{2, 10, 0}, {7, 10, 255}, {12, 10, 0}}},
      {"phase at contents scale 2", [](VL3MaskUnit& u) { u.setPhase({10, 0}); }, {0, 0, 40, 20}, 2,
       {{15, 10, 0}, {25, 10, 255}}},
      {"tiling starts at the drawing origin", [](VL3MaskUnit&) {}, {5, 0, 40, 20}, 1, {{3, 10, 0}, {7, 10, 255}, {17, 10, 0}}},
      // Turned clockwise about the centre (20, 20): the stripes lie across.
      {"angle 90", [](VL3MaskUnit& u) { u.setTextureAngle(90); }, {0, 0, 40, 40}, 1,
       {{3, 35, 255}, {30, 35, 255}, {3, 25, 0}, {30, 25, 0}, {17, 15, 255}}},
      {"inverse", [](VL3MaskUnit& u) { u.setIsInverse(true); }, {0, 0, 40, 20}, 1, {{5, 10, 0}, {15, 10, 255}}},
      {"brightness -1 hides all", [](VL3MaskUnit& u) { u.setBrightness(-1); }, {0, 0, 40, 20}, 1, {{5, 10, 0}, {15, 10, 0}}},
      {"brightness 0.5 lifts black to half", [](VL3MaskUnit& u) { u.setBrightness(0.5); }, {0, 0, 40, 20}, 1,
       {{5, 10, 255}, {15, 10, 128}}},
      {"contrast 0 is mid grey", [](VL3MaskUnit& u) { u.setContrast(0); }, {0, 0, 40, 20}, 1, {{5, 10, 128}, {15, 10, 128}}},
  };
  for (const auto& c : cases) {
    VL3MaskUnit unit;
    // The reference comes first, since setting it after the scale would put the scale back to 0.5.
    unit.setDataRef(stripes);
    unit.setTextureScale(1);
    unit.setIsMask(true);
    c.setup(unit);
    vl::FilterImagePtr mask = unit.maskImageForRect(c.rect, c.scale);
    ASSERT_TRUE(mask) << c.label;
    // The mask starts at (0, 0) whatever the origin of the rectangle; that origin only moves the
    // tiles inside it.
    EXPECT_EQ(mask->extent(), vl::Rect(0, 0, c.rect.width() * c.scale, c.rect.height() * c.scale)) << c.label;
    const AlphaProbe probe(mask);
    // The tolerance of 3 leaves room for rounding, for example of a half that lands on 127 or 128.
    for (const Probe& p : c.probes)
      EXPECT_NEAR(probe.at(p.x, p.y), p.alpha, 3) << c.label << " at (" << p.x << ", " << p.y << ")";
    // Making the mask leaves the cache valid and records the contents scale it was made for.
    EXPECT_TRUE(unit.isCacheValid()) << c.label;
    EXPECT_EQ(unit.cacheScale(), c.scale) << c.label;
  }
}

TEST(VL3MaskUnitTest, PicturesAreFoundByPathInTheirFoldersAndInEveryFormat) {
  MaskPictures pictures;
  // The sandbox folder is shared, unlike the folder of the test, so the process number keeps test
  // programs running side by side from using the same file.
  const std::string sandboxName = "Masks/sandbox-" + std::to_string(::getpid()) + ".png";
  MaskPictures::saveStripes(VLWorkspace::getSandboxResourcesPath() + "/" + sandboxName);
  const std::string jpeg = pictures.stripes("stripes.jpg");
  const std::string pdf = pictures.pdfStripes("stripes.pdf");
  pictures.stripes("unpacked/Masks/own.png");
  const struct {
    const char* label;
    // The last case names a folder "Elsewhere" that the test never creates; the picture is found
    // because its bare file name is also tried in the search folder.
    std::string ref;
    std::string searchFolder;
    // JPEG compression loses detail and shifts the values near the edge of the stripes, so that
    // case gets a wider tolerance.
    int tolerance;
  } cases[] = {
      {"JPEG by absolute path", jpeg, "", 12},
      {"PDF by absolute path", pdf, "", 3},
      {"relative, in the sandbox Resources folder", sandboxName, "", 3},
      {"relative, in the document's folder", "Masks/own.png", pictures.path("unpacked"), 3},
      {"only the file name in the document's folder", "Elsewhere/own.png", pictures.path("unpacked/Masks"), 3},
  };
  for (const auto& c : cases) {
    VL3MaskUnit unit;
    unit.setSearchFolder(c.searchFolder);
    unit.setDataRef(c.ref);
    unit.setTextureScale(1);
    vl::FilterImagePtr mask = unit.maskImageForRect({0, 0, 40, 20}, 1);
    ASSERT_TRUE(mask) << c.label;
    const AlphaProbe probe(mask);
    for (const Probe& p : std::vector<Probe>{{4, 10, 255}, {16, 10, 0}, {24, 4, 255}, {36, 16, 0}})
      EXPECT_NEAR(probe.at(p.x, p.y), p.alpha, c.tolerance) << c.label << " at " << p.x;
  }
  // This file lies outside the test's own folder and is removed by hand. The error code form does
  // not throw if the removal fails.
  std::error_code ec;
  fs::remove(VLWorkspace::getSandboxResourcesPath() + "/" + sandboxName, ec);
}

TEST(VL3MaskUnitTest, PlainMaskKeepsTheGreysAndTheFileIsDecodedOncePerReference) {
  MaskPictures pictures;
  VL3MaskUnit unit;
  unit.setDataRef(pictures.stripes());
  unit.setTextureScale(1);
  // Inversion is switched on to show that the plain mask ignores it.
  unit.setIsInverse(true);
  vl::FilterImagePtr plain = unit.plainMaskImageForRect({0, 0, 40, 20}, 1);
  ASSERT_TRUE(plain);
  const std::vector<uint8_t> rgba = vl::FilterContext::shared().createRGBA8(plain, plain->extent());
  // Not inverted and not turned into alpha: white and opaque black.
  const size_t row = 10 * 40 * 4;
  // Row 10 of the 40-pixel-wide buffer starts at byte 1600; pixel 5 has its red at 1620 and its
  // alpha at 1623. The black pixel 15 must be opaque too, where the normal mask would have alpha
  // 0.
  EXPECT_EQ(rgba[row + 5 * 4], 255);
  EXPECT_EQ(rgba[row + 5 * 4 + 3], 255);
  EXPECT_EQ(rgba[row + 15 * 4], 0);
  EXPECT_EQ(rgba[row + 15 * 4 + 3], 255);

  const vl::FilterImagePtr file = unit.maskFileImage();
  ASSERT_TRUE(file);
  EXPECT_EQ(file->extent(), vl::Rect(0, 0, 20, 20));
  unit.setTextureAngle(30);
  unit.setPhase({0.25, 0.25});
  // A new angle, phase, size and scale call for a new mask, yet the decoded file behind it must
  // stay the same object.
  unit.maskImageForRect({0, 0, 60, 60}, 2);
  EXPECT_EQ(unit.maskFileImage(), file);
  unit.setDataRef(pictures.grey(4, 4, "other.png"));
  ASSERT_TRUE(unit.maskFileImage());
  EXPECT_NE(unit.maskFileImage(), file);
  EXPECT_EQ(unit.maskFileImage()->extent(), vl::Rect(0, 0, 4, 4));
}

TEST(VL3MaskUnitTest, OldFilesCalibrateTheTileScaleOnTheFirstMask) {
  MaskPictures pictures(VLWorkspace::getSandboxResourcesPath());
  const std::string big = pictures.grey(1000, 1000, "big.png");
  // The diagonal of the drawing, 500 for 300 x 400, is divided by that of the picture, the root of
  // 1000² + 1000² or about 1414.2, and multiplied by the stored scale of 0.5. The result is about
  // 0.1768.
  const double expected = 500 / std::sqrt(2000000.0) * 0.5;
  // The expected scale is the same for both factors, so the stored effect scale factor does not
  // enter the calibration.
  for (double factor : {1.0, 2.0}) {
    Value d = VL3MaskUnit().serialize();
    d.mutableDictionary()["mask data ref"] = big;
    d.mutableDictionary()["mask scale"] = 0.5;
    d.mutableDictionary()["effect scale factor"] = factor;
    VL3MaskUnit unit;
    ASSERT_TRUE(unit.deserialize(d, 600));
    ASSERT_TRUE(unit.scaleFactorNeedsSetup());
    // A 300 x 400 drawing with margins of 10 and 20.
    ASSERT_TRUE(unit.maskImageForRect({10, 20, 320, 440}, 1));
    EXPECT_FALSE(unit.scaleFactorNeedsSetup()) << factor;
    EXPECT_NEAR(unit.textureScale(), expected, 1e-7) << factor;
    // A second calibration would multiply the scale by the ratio of this smaller rectangle, about
    // 70.7 / 1414.2 = 0.05, and so be noticed.
    unit.maskImageForRect({0, 0, 50, 50}, 1);  // only once
    EXPECT_NEAR(unit.textureScale(), expected, 1e-7) << factor;
  }
  // Without a picture nothing is calibrated; the flag waits for one.
  Value d = VL3MaskUnit().serialize();
  d.mutableDictionary()["mask data ref"] = pictures.path("absent.png");
  VL3MaskUnit waiting;
  waiting.deserialize(d, 600);
  // The failed request changes neither the flag nor the stored 0.5, so a later request with a
  // picture can still calibrate.
  EXPECT_FALSE(waiting.maskImageForRect({0, 0, 30, 40}, 1));
  EXPECT_TRUE(waiting.scaleFactorNeedsSetup());
  EXPECT_EQ(waiting.textureScale(), 0.5);
}

// --- drawing through the style and the export ----------------------------------

// A red rectangle layer of the size at the page origin, its mask on with the
// picture at tile scale 1.
std::shared_ptr<VL3Layer> maskedLayer(vl::Size size, const std::string& ref) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41)));
  layer->setSize(size);
  layer->setOriginPoint({0, 0});
  layer->styleUnit2D()->gradientUnit()->setColor(vl::Color::rgb(1, 0, 0, 1));
  const auto& mask = layer->styleUnit2D()->maskUnit();
  // The reference goes in before the scale, which it would reset to 0.5.
  mask->setDataRef(ref);
  mask->setTextureScale(1);
  mask->setIsMask(true);
  return layer;
}

TEST(VL3MaskUnitTest, StyleCutsItsFillWhereTheMaskIsDark) {
  MaskPictures pictures;
  auto layer = maskedLayer({40, 40}, pictures.stripes());
  // The square (10, 10, 40, 40) in a 60 x 60 target: tiles start at x = 10.
  unittest::Canvas canvas(60, 60);
  {
    // The canvas is the current context only within this block; the pixels are read after it has
    // ended.
    CurrentContext current(canvas.context.get());
    layer->styleUnit2D()->draw({10, 10, 40, 40}, 1, {10, 10, 40, 40});
  }
  for (int y : {12, 30, 48}) {
    // Relative to the square's left edge, x = 15 and 35 lie 5 into the first and second tile,
    // where it is white; 25 and 45 lie 15 into them, where it is black.
    EXPECT_TRUE(unittest::near(canvas.at(15, y), {255, 0, 0, 255}, 2)) << y;
    EXPECT_EQ(canvas.alphaAt(25, y), 0) << y;
    EXPECT_TRUE(unittest::near(canvas.at(35, y), {255, 0, 0, 255}, 2)) << y;
    EXPECT_EQ(canvas.alphaAt(45, y), 0) << y;
  }
  EXPECT_EQ(canvas.alphaAt(5, 30), 0);  // outside the square: nothing
}

TEST(VL3MaskUnitTest, ExportedLayerIsMaskedAtEveryScale) {
  MaskPictures pictures;
  auto doc = std::make_shared<VL3Document>();
  doc->setSize({40, 20}, 3);
  doc->addLayer(maskedLayer({40, 20}, pictures.stripes()));
  for (double scale : {1.0, 2.0}) {
    auto image = doc->renderImageWithSize(doc->size(), scale, {0, 0, 40 * scale, 20 * scale}, nullptr);
    ASSERT_TRUE(image) << scale;
    auto rep = std::dynamic_pointer_cast<vl::BitmapImageRep>(image->representations().at(0));
    ASSERT_TRUE(rep) << scale;
    ASSERT_EQ(rep->pixelsWide(), int(40 * scale));
    // Gives red and alpha of the pixel at x points on the middle row. At scale 2, x = 15 reads
    // pixel (30, 20).
    auto alpha = [&](double x) {
      uint8_t px[4];
      rep->getPixel(int(x * scale), int(10 * scale), px);
      return std::pair<int, int>(px[0], px[3]);
    };
    for (double x : {5.0, 25.0}) {
      EXPECT_EQ(alpha(x).second, 255) << scale << " x " << x;
      EXPECT_GT(alpha(x).first, 240) << scale << " x " << x;
    }
    for (double x : {15.0, 35.0}) EXPECT_EQ(alpha(x).second, 0) << scale << " x " << x;
  }
}

// The PDF export, rendered back by poppler: the fill shows only where the
// mask is light; the paper shows through elsewhere.
TEST(VL3MaskUnitTest, PDFExportOfAMaskedLayerReadsBackMasked) {
  MaskPictures pictures;
  auto doc = std::make_shared<VL3Document>();
  doc->setSize({40, 20}, 3);
  doc->addLayer(maskedLayer({40, 20}, pictures.stripes()));
  // At 72 dots per inch one point is one pixel, so the page must come back as 40 x 20.
  auto pdf = doc->PDFDataWithResolution(72);
  ASSERT_TRUE(pdf);
  const std::string in = pictures.bytes("masked.pdf", std::string(pdf->begin(), pdf->end()));
  const std::string out = pictures.path("masked");
  // With -singlefile the tool adds only ".png" to the output name and no page number, which is why
  // the name is passed without an ending.
  ASSERT_EQ(vltest::runCommand("pdftoppm -r 72 -png -singlefile '" + in + "' '" + out + "' 2>&1"), 0);
  const QImage page(QString::fromStdString(out + ".png"));
  ASSERT_EQ(page.size(), QSize(40, 20));
  for (int x : {5, 25}) {
    const QColor c = page.pixelColor(x, 10);
    EXPECT_GT(c.red(), 240) << x;
    EXPECT_LT(c.green(), 15) << x;
  }
  // Red is high both in the fill and on white paper, so green and blue tell the two apart.
  for (int x : {15, 35}) {
    const QColor c = page.pixelColor(x, 10);
    EXPECT_GT(c.green(), 240) << x;
    EXPECT_GT(c.blue(), 240) << x;
  }
}

// --- bad input -----------------------------------------------------------------

TEST(VL3MaskUnitTest, MissingOrBrokenPicturesLogAndLeaveTheFillUnmasked) {
  MaskPictures pictures;
  const struct {
    const char* label;
    std::string ref;
    const char* logged;
  } cases[] = {
      {"missing file", pictures.path("nowhere.png"), "Mask is not found:"},
      {"no reference", "", "Mask is not found:"},
      {"reference above the folders", "../../etc/passwd", "Mask is not found:"},
      {"not a picture", pictures.bytes("broken.png", "this is not a PNG file at all"), "Mask picture cannot be read:"},
      {"empty file", pictures.bytes("empty.jpg", ""), "Mask picture cannot be read:"},
      {"broken PDF", pictures.bytes("broken.pdf", "%PDF-1.4 nothing follows"), "Mask picture cannot be read:"},
  };
  for (const auto& c : cases) {
    // The capture starts before the unit first looks for its picture, so the line logged then is
    // not missed.
    vl::LogCapture log;
    auto layer = maskedLayer({40, 40}, c.ref);
    VL3StyleUnit2D& style = *layer->styleUnit2D();
    EXPECT_TRUE(style.maskUnit()->isMask());
    EXPECT_FALSE(style.maskUnit()->maskImageForRect({0, 0, 40, 40}, 1)) << c.label;
    EXPECT_TRUE(log.contains(c.logged)) << c.label;
    unittest::Canvas canvas(40, 40);
    {
      CurrentContext current(canvas.context.get());
      style.draw({0, 0, 40, 40}, 1, {0, 0, 40, 40});
    }
    // With working stripes x = 5 would be kept and x = 15 cut out. Both being red shows that the
    // whole fill was drawn without a mask.
    EXPECT_TRUE(unittest::near(canvas.at(5, 20), {255, 0, 0, 255}, 2)) << c.label;
    EXPECT_TRUE(unittest::near(canvas.at(15, 20), {255, 0, 0, 255}, 2)) << c.label;
    // Repeated draws do not repeat the line.
    EXPECT_EQ(std::count_if(log.lines().begin(), log.lines().end(),
                            [&](const std::string& l) { return l.find(c.logged) != std::string::npos; }),
              1)
        << c.label;
  }
}

TEST(VL3MaskUnitTest, EmptyTargetsAndZeroScalesGiveNoMask) {
  MaskPictures pictures(VLWorkspace::getSandboxResourcesPath());
  const std::string stripes = pictures.stripes();
  VL3MaskUnit unit;
  unit.setDataRef(stripes);
  // The picture is good, so only the rectangle can be the reason for no mask. NaN is listed
  // because it compares false with everything and slips past a plain test for width <= 0.
  for (const vl::Rect& rect : {vl::Rect(0, 0, 0, 20), vl::Rect(0, 0, 20, -5), vl::Rect(0, 0, NAN, 20)})
    EXPECT_FALSE(unit.maskImageForRect(rect, 1));
  EXPECT_FALSE(unit.maskImageForRect({0, 0, 20, 20}, 0));
  // A dictionary without numbers reads the tile scale as 0.
  vl::LogCapture log;
  VL3MaskUnit sparse;
  sparse.deserialize(Value(vl::Dictionary{{"unit name", Value("maskUnit")}, {"mask data ref", Value(stripes)}}), 691);
  EXPECT_FALSE(sparse.maskImageForRect({0, 0, 20, 20}, 1));
  EXPECT_TRUE(log.contains("leaves no tile"));
}

// --- 3D texture pixels ---------------------------------------------------------

TEST(VL3MaskUnitTest, TextureBitmapStretchesTheAdjustedPictureOnce) {
  MaskPictures pictures;
  VL3MaskUnit unit;
  unit.setDataRef(pictures.stripes("texture-stripes.png"));
  // The picture fills the bitmap once, whatever the tile scale of 0.5 says: x = 100 falls at about
  // 2 of the 20 picture columns and is white, x = 900 at about 17.6 and is black. A row has 1024 *
  // 4 = 4096 bytes.
  auto bitmap = unit.textureBitmap();
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->pixelsWide(), 1024);
  EXPECT_EQ(bitmap->pixelsHigh(), 1024);
  EXPECT_EQ(bitmap->bytesPerRow(), 4096);
  EXPECT_TRUE(unit.isCacheValid());
  auto pixel = [&](int x, int y) {
    uint8_t p[4];
    bitmap->getPixel(x, y, p);
    return unittest::RGBA{p[0], p[1], p[2], p[3]};
  };
  EXPECT_TRUE(unittest::near(pixel(100, 100), {255, 255, 255, 255}, 1));
  EXPECT_TRUE(unittest::near(pixel(900, 1000), {0, 0, 0, 255}, 1));
  // Colour controls and inversion apply; no luminance-to-alpha step.
  unit.setIsInverse(true);
  EXPECT_EQ(unit.textureBitmap(), bitmap);  // the same bitmap, repainted
  EXPECT_TRUE(unittest::near(pixel(100, 500), {0, 0, 0, 255}, 1));
  EXPECT_TRUE(unittest::near(pixel(900, 500), {255, 255, 255, 255}, 1));
  unit.setBrightness(0.5);
  unit.setIsInverse(true);
  unit.textureBitmap();
  // Inversion comes before brightness: white becomes 0 and is then lifted by 0.5 to 128. In the
  // other order white would stay at full and be inverted to 0.
  EXPECT_TRUE(unittest::near(pixel(100, 500), {128, 128, 128, 255}, 2));

  // A missing picture is logged and leaves the earlier pixels.
  vl::LogCapture log;
  unit.setDataRef(pictures.path("gone.png"));
  unit.textureBitmap();
  EXPECT_TRUE(log.contains("Mask is not found:"));
  // The new reference has switched inversion off, so repainting the old stripes would have made
  // this pixel black; white means nothing was painted.
  EXPECT_TRUE(unittest::near(pixel(900, 500), {255, 255, 255, 255}, 1));
  VL3MaskUnit fresh;
  fresh.setDataRef(pictures.path("gone.png"));
  // A unit that never had a picture still hands out a bitmap, with transparent pixels.
  auto empty = fresh.textureBitmap();
  ASSERT_TRUE(empty);
  uint8_t p[4];
  empty->getPixel(512, 512, p);
  EXPECT_EQ(unittest::RGBA({p[0], p[1], p[2], p[3]}), (unittest::RGBA{0, 0, 0, 0}));
}

}  // namespace
