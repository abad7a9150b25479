/*
 * Checks how a texture fill is stored, loaded, recoloured and placed, mostly by drawing small
 * layers into bitmaps and comparing single pixels. Typically a test writes its pictures to a
 * folder, gives a layer's texture unit the reference to one, and calls the style's draw while a
 * CurrentContext makes the canvas current; the pixels are read afterwards. Drawing counts y from
 * the bottom, while picture rows run from the top, so red, the top left quarter of the sample
 * picture, appears at high y. The main bundle is shared by the process and decides which tile
 * replaces a missing picture, so tests that depend on this replacement install their own bundle
 * before they touch a texture.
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
#include "Core3/VL3ImageDataSource.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextureUnit.h"
#include "Core3/VLShape.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Support/PictureFolder.h"
#include "Support/ScopedMainBundle.h"
#include "VLWorkspace.h"
#include "VelloraColorAdditions.h"
#include "VelloraGraphicsContextAdditions.h"

namespace fs = std::filesystem;

namespace {

using vl::Value;
using unittest::RGBA;

// Red, green, blue and alpha from 0 to 255, the colour not multiplied by alpha: a half-transparent
// blue is compared as 0, 0, 255, 128 further down.
constexpr RGBA kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kGreen{0, 255, 0, 255}, kWhite{255, 255, 255, 255};

// Pictures written for one test into a folder of its own, under new names,
// so no image registered by name in another test is reused.
// The main bundle an empty folder, one without a content library and so
// without the default tile a missing picture falls back to.
class BundleWithoutLibrary {
 public:
  // The folder is created while the argument is worked out, so it exists before the bundle is
  // pointed at it.
  BundleWithoutLibrary() : bundle_(made()) {}
  // Tests assert this first. It needs both that the bundle was really exchanged and that no
  // default tile is found; otherwise "draws nothing" would be checked under the wrong conditions.
  bool inUse() const {
    return vl::Bundle::mainBundle().resourcePath() == root().string() && VL3TextureUnit::defaultTilePath().empty();
  }

 private:
  static fs::path root() {
    // The process number keeps test programs running side by side apart, and repeated calls within
    // one process give the same path.
    return fs::temp_directory_path() / ("vl-bundle-without-library-" + std::to_string(::getpid()));
  }
  static std::string made() {
    // With an error code, a failure does not throw here; it shows up through inUse(). A folder
    // that already exists is no error.
    std::error_code ec;
    fs::create_directories(root(), ec);
    return root().string();
  }
  vltest::ScopedMainBundle bundle_;
};

class TexturePictures : public vltest::PictureFolder {
 public:
  // Tests that read a reference back from a dictionary pass the sandbox's resources folder as
  // parent, because such references are accepted only inside the program's folders.
  explicit TexturePictures(const std::string& parent = {}) : PictureFolder("vl-texture", parent) {}
  // 20 x 20 pixels: top left red, top right blue, bottom left green, bottom right white.
  std::string quadrants(const std::string& name = "quadrants.png") {
    // Four different quarters make a turn, a mirroring or a shift visible that a picture of one
    // colour would hide.
    QImage picture(20, 20, QImage::Format_ARGB32);
    QPainter painter(&picture);
    painter.fillRect(0, 0, 10, 10, Qt::red);
    painter.fillRect(10, 0, 10, 10, Qt::blue);
    painter.fillRect(0, 10, 10, 10, Qt::green);
    painter.fillRect(10, 10, 10, 10, Qt::white);
    // Painting has to be finished before the picture is saved.
    painter.end();
    return save(picture, name);
  }
  std::string plain(QColor colour, const std::string& name, int w = 16, int h = 16) {
    QImage picture(w, h, QImage::Format_ARGB32);
    picture.fill(colour);
    return save(picture, name);
  }
};

using unittest::CurrentContext;

// A rectangle layer of the size at the page origin, filled with the texture.
std::shared_ptr<VL3Layer> texturedLayer(vl::Size size, const std::string& ref) {
  auto layer = unittest::texturedRectangle(size);
  // The type stays at the unit's default, tile, so a test of another placement has to set it.
  layer->styleUnit2D()->textureUnit()->setDataRef(ref);
  return layer;
}

// A point and the colour wanted there, with y counted from the bottom. The placement test gives
// canvas pixels; the export test gives page units and multiplies them by its scale.
struct Probe {
  int x, y;
  RGBA colour;
};

TEST(VL3TextureUnitTest, StoredFormRoundTrips) {
  VL3TextureUnit unit;
  Value d = unit.serialize();
  EXPECT_EQ(d["unit name"], Value("textureUnit"));
  EXPECT_FALSE(d.contains("texture dataRef"));  // no reference: neither it nor the key colour
  EXPECT_FALSE(d.contains("texture key color"));
  // Type 4 is the tile placement, which a new unit starts with.
  EXPECT_EQ(d["texture type"].intValue(), 4);
  EXPECT_EQ(d["texture scale"].doubleValue(), 1.0);
  EXPECT_EQ(d["texture phase"], Value("{0, 0}"));
  EXPECT_EQ(d["texture apply effect"], Value(true));

  // An absolute path, chosen to show that writing shortens it: the folder must not appear in the
  // stored form.
  unit.setDataRef(std::string("/home/someone/Pictures/wood.jpg"));
  unit.setKeyColor(vl::Color::rgb(0.5, 0.25, 0, 1));
  unit.setType(VL3TextureUnit::kStretch);
  unit.setTextureAngle(30);
  unit.setPhase({0.25, 0.75});
  unit.setApplyPostEffect(false);
  unit.setPostEffectPath(Value(vl::Data{1, 2, 3}));
  d = unit.serialize();
  EXPECT_EQ(d["texture dataRef"], Value("wood.jpg"));  // only the file name of an absolute path
  EXPECT_EQ(d["composition in effect"], Value(vl::Data{1, 2, 3}));
  VL3TextureUnit back;
  // The build number selects the rules for reading. With 691 none of the conversions for older
  // files tested below applies to these values.
  ASSERT_TRUE(back.deserialize(d, 691));
  EXPECT_EQ(back.dataRef(), std::optional<std::string>("wood.jpg"));
  EXPECT_EQ(back.keyColor(), vl::Color::rgb(0.5, 0.25, 0, 1));
  EXPECT_EQ(back.type(), VL3TextureUnit::kStretch);
  EXPECT_EQ(back.textureAngle(), 30);
  EXPECT_EQ(back.phase(), (vl::Point{0.25, 0.75}));
  EXPECT_FALSE(back.applyPostEffect());
  // Writing what was read gives the same dictionary again: the reference is already a bare file
  // name and is not shortened further.
  EXPECT_EQ(back.serialize(), d);
}

TEST(VL3TextureUnitTest, ReadingAppliesTheOldFileRules) {
  const struct {
    int storedType;
    double build;
    // Without a value the entry is left out of the dictionary. Reading then gives 0.5, not the 1.0
    // a newly made unit has.
    std::optional<double> storedScale;
    // For a tile read with build 691 the factor goes into the scale, 0.8 x 2 = 1.6, and itself
    // returns to 1. With build 650 both stay as stored, 0.8 and 2, until a draw knows the sizes.
    double factor;
    int type;
    double scale;
    // YES when the tile scale still has to be converted at the first draw.
    bool needsSetup;
  } cases[] = {
      {2, 691, 0.8, 1, 1, 0.8, false},    // 2 places like fit
      {0, 691, 0.8, 1, 1, 0.8, false},
      {5, 691, 0.8, 1, 5, 0.8, false},    // kept; places like stretch
      {1, 690, 0.8, 1, 1, 0.5, false},    // fit up to 690: 0.5
      {4, 691, 0.8, 2, 4, 1.6, false},    // the factor folded into the tile scale
      {4, 650, 0.8, 2, 4, 0.8, true},     // calibrated at the first draw
      {4, 691, std::nullopt, 1, 4, 0.5, false},
  };
  for (const auto& c : cases) {
    vl::Dictionary d{{"unit name", Value("textureUnit")}, {"texture type", Value(c.storedType)},
                     {"effect scale factor", Value(c.factor)}};
    if (c.storedScale) d["texture scale"] = *c.storedScale;
    VL3TextureUnit unit;
    ASSERT_TRUE(unit.deserialize(Value(d), c.build));
    const std::string label = std::to_string(c.storedType) + " @" + std::to_string(c.build);
    EXPECT_EQ(unit.type(), c.type) << label;
    EXPECT_DOUBLE_EQ(unit.textureScale(), c.scale) << label;
    EXPECT_EQ(unit.scaleFactorNeedsSetup(), c.needsSetup) << label;
    // A pending conversion must keep the stored factor, as the first draw divides by it; otherwise
    // the factor has been used up and is 1.
    EXPECT_EQ(unit.scaleFactor(), c.needsSetup ? c.factor : 1.0) << label;
  }
  // Before build 602 absolute references keep only their file name.
  VL3TextureUnit old;
  old.deserialize(Value(vl::Dictionary{{"texture dataRef", Value("/Library/Textures/stone.png")}}), 600);
  EXPECT_EQ(old.dataRef(), std::optional<std::string>("stone.png"));
  VL3TextureUnit current;
  // The same absolute reference with a later build is taken over whole.
  current.deserialize(Value(vl::Dictionary{{"texture dataRef", Value("/Library/Textures/stone.png")}}), 691);
  EXPECT_EQ(current.dataRef(), std::optional<std::string>("/Library/Textures/stone.png"));
}

TEST(VL3TextureUnitTest, NewReferenceDropsTheKeyColour) {
  // The reference names no existing picture. With a library present, its default tile would step
  // in and supply a dominant colour, and the key colour at the end would not be empty.
  const BundleWithoutLibrary bundle;
  ASSERT_TRUE(bundle.inUse());
  VL3TextureUnit unit;
  unit.setDataRef(std::string("NoSuchTexture.png"));
  unit.setKeyColor(vl::Color::rgb(1, 0, 0, 1));
  EXPECT_TRUE(unit.hasOwnKeyColor());
  // Setting the same reference again is no change and must not cost the user's key colour.
  unit.setDataRef(std::string("NoSuchTexture.png"));
  EXPECT_TRUE(unit.hasOwnKeyColor());
  unit.setDataRef(std::string("Other.png"));
  EXPECT_FALSE(unit.hasOwnKeyColor());
  EXPECT_EQ(unit.keyColor(), std::nullopt);  // no texture to take the dominant colour from
}

}  // namespace

namespace {

// --- placement ------------------------------------------------------------------

TEST(VL3TextureUnitTest, PlacementsPutTheTextureWhereTheirSettingsSay) {
  TexturePictures pictures;
  const std::string quadrants = pictures.quadrants();
  constexpr RGBA kNone{0, 0, 0, 0};
  // The layer's 40 x 20 rectangle lies at (10, 10) of a 60 x 40 target.
  const struct {
    // Stretch makes each quarter 20 x 10: green covers x 10 to 30 and y 10 to 20, so (27, 12) is
    // still green and (33, 12) is white. Fit scales by the larger ratio, 40 / 20 = 2, to 40 x 40
    // about the centre (30, 20), and the rectangle cuts off what sticks out above and below. A
    // scale of 0.75 enlarges this by 0.75 / 0.5 = 1.5; values below 0.5 do not shrink it.
    const char* label;
    std::function<void(VL3TextureUnit&)> setup;
    // Pixels per unit. At 2 the canvas is 120 x 80 and the probes are canvas pixels: (30, 50) is
    // the point (15, 25), which is red at scale 1 too.
    float scale;
    // Tiles start at the rectangle's lower left corner. At scale 1, (35, 25) is 25 units to the
    // right, thus 5 into the second tile, and 15 up: red. A phase of 0.25 moves the pattern by a
    // quarter of the 40 units, 10, which is half a tile, so red and blue change places. For fit, a
    // phase of 1 or -1 moves the picture until its edge meets the rectangle's edge, and larger
    // values stop there.
    std::vector<Probe> probes;
  } cases[] = {
      {"stretch", [](VL3TextureUnit& u) { u.setType(VL3TextureUnit::kStretch); }, 1,
       {{12, 12, kGreen}, {27, 12, kGreen}, {33, 12, kWhite}, {47, 27, kBlue}, {12, 27, kRed}, {5, 20, kNone},
        {52, 20, kNone}, {30, 33, kNone}}},
      {"another type places like stretch", [](VL3TextureUnit& u) { u.setType(5); }, 1,
       {{27, 12, kGreen}, {33, 27, kBlue}}},
      {"tile at scale 1", [](VL3TextureUnit& u) { u.setTextureScale(1); }, 1,
       {{15, 15, kGreen}, {15, 25, kRed}, {25, 25, kBlue}, {35, 25, kRed}, {45, 25, kBlue}, {45, 15, kWhite},
        {5, 20, kNone}}},
      {"tile at half scale", [](VL3TextureUnit& u) { u.setTextureScale(0.5); }, 1,
       {{12, 27, kRed}, {17, 27, kBlue}, {22, 27, kRed}, {12, 22, kGreen}, {17, 12, kWhite}}},
      {"effect scale factor multiplies the tile scale",
       [](VL3TextureUnit& u) { u.setTextureScale(0.5); u.setScaleFactor(2); }, 1,
       {{15, 25, kRed}, {25, 25, kBlue}, {35, 25, kRed}}},
      {"phase counts in fractions of the area", [](VL3TextureUnit& u) { u.setTextureScale(1); u.setPhase({0.25, 0}); },
       1, {{15, 25, kBlue}, {25, 25, kRed}, {35, 25, kBlue}, {25, 15, kGreen}}},
      {"tile turned clockwise by 90 degrees",
       [](VL3TextureUnit& u) { u.setTextureScale(1); u.setTextureAngle(90); }, 1,
       {{22, 15, kGreen}, {32, 15, kRed}, {22, 25, kWhite}, {32, 25, kBlue}}},
      {"tile at contents scale 2", [](VL3TextureUnit& u) { u.setTextureScale(1); }, 2,
       {{30, 50, kRed}, {50, 50, kBlue}, {70, 30, kGreen}, {90, 50, kBlue}}},
      // Fit: 20 x 20 covers 40 x 20 at twice its size, centred.
      {"fit below 0.5 covers exactly", [](VL3TextureUnit& u) { u.setType(VL3TextureUnit::kFit); u.setTextureScale(0.3); },
       1, {{12, 12, kGreen}, {27, 17, kGreen}, {33, 12, kWhite}, {12, 27, kRed}, {47, 27, kBlue}}},
      {"fit with phase (0, 1) shows the bottom edge",
       [](VL3TextureUnit& u) { u.setType(VL3TextureUnit::kFit); u.setTextureScale(0.3); u.setPhase({0, 1}); }, 1,
       {{12, 27, kGreen}, {47, 27, kWhite}}},
      {"fit with phase (0, -1) shows the top edge",
       [](VL3TextureUnit& u) { u.setType(VL3TextureUnit::kFit); u.setTextureScale(0.3); u.setPhase({0, -1}); }, 1,
       {{12, 12, kRed}, {47, 12, kBlue}}},
      {"fit with a phase beyond 1 is clamped",
       [](VL3TextureUnit& u) { u.setType(VL3TextureUnit::kFit); u.setTextureScale(0.3); u.setPhase({0, 7}); }, 1,
       {{12, 27, kGreen}, {47, 27, kWhite}}},
      // 0.75: 1.5 times the covering size, 60 x 60 about the centre (30, 20).
      {"fit at 0.75 enlarges", [](VL3TextureUnit& u) { u.setType(VL3TextureUnit::kFit); u.setTextureScale(0.75); }, 1,
       {{27, 22, kRed}, {33, 22, kBlue}, {27, 17, kGreen}}},
      {"fit at 0.75, phase (1, 0): left edges meet",
       [](VL3TextureUnit& u) { u.setType(VL3TextureUnit::kFit); u.setTextureScale(0.75); u.setPhase({1, 0}); }, 1,
       {{37, 22, kRed}, {42, 22, kBlue}}},
      {"fit at 0.75, phase (-1, 0): right edges meet",
       [](VL3TextureUnit& u) { u.setType(VL3TextureUnit::kFit); u.setTextureScale(0.75); u.setPhase({-1, 0}); }, 1,
       {{17, 22, kRed}, {22, 22, kBlue}}},
  };
  for (const auto& c : cases) {
    auto layer = texturedLayer({40, 20}, quadrants);
    c.setup(*layer->styleUnit2D()->textureUnit());
    unittest::Canvas canvas(int(60 * c.scale), int(40 * c.scale));
    canvas.context->concat(vl::AffineTransform::scaling(c.scale, c.scale));
    {
      // The style draws into the current context, so the canvas is made current for this block and
      // released before its pixels are read.
      CurrentContext current(canvas.context.get());
      layer->styleUnit2D()->draw({10, 10, 40, 20}, c.scale, {10, 10, 40, 20});
    }
    for (const Probe& p : c.probes)
      EXPECT_TRUE(unittest::near(canvas.at(p.x, p.y), p.colour, 6))
          << c.label << " at (" << p.x << ", " << p.y << "): " << canvas.at(p.x, p.y)[0] << " "
          << canvas.at(p.x, p.y)[1] << " " << canvas.at(p.x, p.y)[2] << " " << canvas.at(p.x, p.y)[3];
    // A finished draw leaves the unit's cache marked as valid.
    EXPECT_TRUE(layer->styleUnit2D()->textureUnit()->isCacheValid()) << c.label;
  }
}

// A tile of a large picture (an export or a preview drawn region by region)
// draws the same pixels there as the whole picture does, on a plain and on a
// flipped context.
TEST(VL3TextureUnitTest, ATiledTextureDrawnRegionByRegionMatchesTheWholeDrawing) {
  TexturePictures pictures;
  const std::string quadrants = pictures.quadrants();
  // The 26 x 18 rectangle with a margin of 2 on each side is 30 x 22 units, which at scale 3 makes
  // 90 x 66 pixels.
  constexpr int kW = 90, kH = 66, kScale = 3;
  for (const bool flipped : {false, true}) {
    auto layer = texturedLayer({26, 18}, quadrants);
    auto& unit = *layer->styleUnit2D()->textureUnit();
    // Values that keep the pattern off the pixel grid. A tile is 20 x 0.35 x 3 = 21 pixels wide
    // but turned by 30 degrees, and the phase moves it by 0.1 x 26 x 3 = 7.8 pixels. An origin
    // rounded separately for each region would show as differing pixels.
    unit.setTextureScale(0.35);
    unit.setTextureAngle(30);
    unit.setPhase({0.1, 0.2});
    const vl::Rect rect{2, 2, 26, 18};
    auto drawInto = [&](vl::GraphicsContext& context, int x, int y) {
      // The shift is applied before the scaling is added, so x and y count in pixels. In the other
      // order they would be multiplied by 3.
      context.concat(vl::AffineTransform::translation(-x, -y));
      context.concat(vl::AffineTransform::scaling(kScale, kScale));
      CurrentContext current(&context);
      layer->styleUnit2D()->draw(rect, kScale, rect);
      return context.copyPixels(vl::PixelFormat::RGBA8888);
    };
    auto whole = vl::GraphicsContext::bitmap(kW, kH, 1.0, flipped);
    const std::vector<uint8_t> all = drawInto(*whole, 0, 0);
    // Rows of copied pixels run from the top of the bitmap.
    auto topRow = [&](int y, int h) { return flipped ? y : kH - y - h; };
    // The second counter guards the first: two empty drawings would also show no difference.
    int differing = 0, inked = 0;
    struct Tile {
      int tx, ty, tw, th;
    };
    // Four unequal regions that cover the picture once: 37 + 53 = 90 across and 29 + 37 = 66 up.
    for (const auto [tx, ty, tw, th] : {Tile{0, 0, 37, 29}, Tile{37, 0, 53, 29}, Tile{0, 29, 37, 37}, Tile{37, 29, 53, 37}}) {
      auto part = vl::GraphicsContext::bitmap(tw, th, 1.0, flipped);
      const std::vector<uint8_t> got = drawInto(*part, tx, ty);
      for (int row = 0; row < th; ++row)
        for (int x = 0; x < tw; ++x)
          for (int c = 0; c < 4; ++c) {
            const int a = got[(size_t(row) * tw + x) * 4 + c];
            // Finds the same pixel in the whole picture. On a plain context, region y 0 with
            // height 29 starts at row 66 - 0 - 29 = 37 from the top; on a flipped one it starts at
            // row 0.
            const int b = all[(size_t(topRow(ty, th) + row) * kW + tx + x) * 4 + c];
            // Counts pixels with some alpha, once each through the alpha channel. The rectangle
            // covers 78 x 54 = 4212 pixels, so more than 3000 means that most of it was drawn.
            if (c == 3 && b > 0) ++inked;
            // One step of 255 is allowed for rounding.
            if (std::abs(a - b) > 1) ++differing;
          }
    }
    EXPECT_GT(inked, 3000) << "flipped " << flipped;
    EXPECT_EQ(differing, 0) << "flipped " << flipped;
  }
}

TEST(VL3TextureUnitTest, TextureIsCutToTheOutlineAndReplacesWhatWasBelow) {
  TexturePictures pictures;
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithName("Circle")));
  layer->setSize({40, 40});
  layer->styleUnit2D()->setFillType(VL3FillTypeTexture);
  auto& unit = *layer->styleUnit2D()->textureUnit();
  // Half transparent on purpose: laid over the red it would give an opaque mixture, while copying
  // leaves alpha at 128.
  unit.setDataRef(pictures.plain(QColor(0, 0, 255, 128), "half-blue.png"));
  unit.setType(VL3TextureUnit::kStretch);
  unittest::Canvas canvas(40, 40);
  canvas.context->setFillColor({1, 0, 0, 1});
  canvas.context->fillRect({0, 0, 40, 40});
  {
    CurrentContext current(canvas.context.get());
    layer->styleUnit2D()->draw({0, 0, 40, 40}, 1, {0, 0, 40, 40});
  }
  // Copied, not laid over: the half-transparent blue replaces the red inside.
  EXPECT_TRUE(unittest::near(canvas.at(20, 20), {0, 0, 255, 128}, 3));
  // No tolerance here: outside the outline the earlier content must stay exactly as it was, even
  // though the copying replaces pixels inside.
  EXPECT_TRUE(unittest::near(canvas.at(1, 1), kRed, 0));  // outside the circle
  EXPECT_TRUE(unittest::near(canvas.at(38, 38), kRed, 0));
}

// --- recolouring ----------------------------------------------------------------

TEST(VL3TextureUnitTest, KeyColourMovesTheDominantColourAndIsRenderedOncePerImageAndColour) {
  TexturePictures pictures;
  // The picture has one colour, so its dominant colour is known and the recoloured result can be
  // worked out by hand.
  auto layer = texturedLayer({20, 20}, pictures.plain(QColor(255, 0, 0), "red.png"));
  auto& unit = *layer->styleUnit2D()->textureUnit();
  unit.setType(VL3TextureUnit::kStretch);
  EXPECT_EQ(unit.keyColor(), vl::Color::rgb(1, 0, 0, 1));  // the dominant colour
  const vl::ImagePtr texture = unit.texture();
  ASSERT_TRUE(texture);
  // The result for the unit's present key colour, here the picture's own. It is kept for the
  // comparisons with the recoloured results below.
  const vl::FilterImagePtr first = unit._imageAfterFilterForImage(texture);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->extent(), vl::Rect(0, 0, 16, 16));
  // The same object, not merely an equal picture, so the second call did not render again.
  EXPECT_EQ(unit._imageAfterFilterForImage(texture), first);

  const struct {
    // The change that takes the dominant colour to the key is applied to the picture. Red to (0.5,
    // 0, 0) halves the brightness, 255 to 128; red to (1, 0.5, 0.5) halves the saturation, so
    // green and blue rise to 128.
    vl::Color key;
    RGBA expected;
  } cases[] = {
      {vl::Color::rgb(0, 0, 1, 1), kBlue},
      {vl::Color::rgb(0, 1, 0, 1), kGreen},
      {vl::Color::rgb(0.5, 0, 0, 1), {128, 0, 0, 255}},  // brightness halved
      {vl::Color::rgb(1, 0.5, 0.5, 1), {255, 128, 128, 255}},  // saturation halved
  };
  for (const auto& c : cases) {
    unit.setKeyColor(c.key);
    const vl::FilterImagePtr keyed = unit._imageAfterFilterForImage(texture);
    // A new key colour must not get the result kept for the old one, while asking again with the
    // same key reuses the new result.
    EXPECT_NE(keyed, first);
    EXPECT_EQ(unit._imageAfterFilterForImage(texture), keyed);
    unittest::Canvas canvas(20, 20);
    {
      CurrentContext current(canvas.context.get());
      layer->styleUnit2D()->draw({0, 0, 20, 20}, 1, {0, 0, 20, 20});
    }
    EXPECT_TRUE(unittest::near(canvas.at(10, 10), c.expected, 3))
        << canvas.at(10, 10)[0] << " " << canvas.at(10, 10)[1] << " " << canvas.at(10, 10)[2];
  }
  // Another image object of the same picture makes a new result.
  EXPECT_NE(unit._imageAfterFilterForImage(texture->copy()), unit._imageAfterFilterForImage(texture));
  // Without a composition engine a post effect leaves the recolouring.
  unit.setPostEffectPath(Value(vl::Data{1, 2, 3}));
  // With the effect's data set, the wanted colour is still the plain recolouring, blue.
  unit.setKeyColor(vl::Color::rgb(0, 0, 1, 1));
  unittest::Canvas canvas(20, 20);
  {
    CurrentContext current(canvas.context.get());
    layer->styleUnit2D()->draw({0, 0, 20, 20}, 1, {0, 0, 20, 20});
  }
  EXPECT_TRUE(unittest::near(canvas.at(10, 10), kBlue, 3));
}

TEST(VL3TextureUnitTest, SettingAnImageInvalidatesOnlyWhenItIsNew) {
  TexturePictures pictures;
  VL3TextureUnit unit;
  int invalidations = 0;
  auto observation = unit.observe("cacheValid", [&](const Value& v) {
    if (!v.boolValue()) ++invalidations;
  });
  const vl::ImagePtr green = vl::Image::imageWithContentsOfFile(pictures.plain(QColor(0, 255, 0), "green.png"));
  ASSERT_TRUE(green);
  // The user's colour is set before the image arrives, to show that setting an image, unlike
  // setting a new reference, keeps it.
  unit.setKeyColor(vl::Color::rgb(1, 0, 0, 1));
  // Setting the colour may have sent notices of its own, so counting starts again here.
  invalidations = 0;
  unit.setTexture(green, std::string("green.png"));
  EXPECT_EQ(invalidations, 1);
  EXPECT_EQ(unit.dataRef(), std::optional<std::string>("green.png"));
  EXPECT_EQ(unit.texture(), green);
  EXPECT_EQ(unit.keyColor(), vl::Color::rgb(1, 0, 0, 1));  // kept
  // The name decides, not the object: the copy is dropped and the unit keeps the image it had.
  unit.setTexture(green->copy(), std::string("green.png"));  // same name: not new
  EXPECT_EQ(invalidations, 1);
  EXPECT_EQ(unit.texture(), green);
  unit.setTexture(green);  // unnamed: always new
  unit.setTexture(green);
  // One notice from the named image and one from each of the two unnamed calls, though both pass
  // the same object.
  EXPECT_EQ(invalidations, 3);
  EXPECT_EQ(unit.dataRef(), std::optional<std::string>("green.png"));
  // This filter input carries the picture's own dominant colour, green, not the red key colour,
  // whose green part is 0.
  EXPECT_EQ(unit.keyColorFilter()->colorInput("inputAppropriateColor")->green(), 1);
  // Nothing has been drawn yet, so there is no pattern cell and its size is empty.
  EXPECT_EQ(unit.patternCellSize(), vl::Size());
}

// --- old files --------------------------------------------------------------------

TEST(VL3TextureUnitTest, OldTileScaleIsCalibratedOnTheFirstDraw) {
  // The reference is read from a dictionary below, so the picture has to lie inside the program's
  // folders.
  TexturePictures pictures(VLWorkspace::getSandboxResourcesPath());
  const std::string ref = pictures.plain(QColor(10, 200, 30), "calibrate.png", 30, 40);  // diagonal 50
  // The expected scale is the ratio of the diagonals times the stored scale, divided by the
  // factor. With 100 / 50 = 2, factor 1 gives 2 x 0.8 = 1.6 and factor 2 gives 0.8.
  for (double factor : {1.0, 2.0}) {
    vl::Dictionary d{{"unit name", Value("textureUnit")}, {"texture type", Value(4)}, {"texture scale", Value(0.8)},
                     {"effect scale factor", Value(factor)}, {"texture dataRef", Value(ref)}};
    auto layer = texturedLayer({60, 80}, ref);  // diagonal 100
    auto& unit = *layer->styleUnit2D()->textureUnit();
    // A build of 650 leaves the conversion pending, since the layer's size is not known while
    // reading.
    ASSERT_TRUE(unit.deserialize(Value(d), 650));
    unit.setScaleFactor(factor);
    ASSERT_TRUE(unit.scaleFactorNeedsSetup());
    unittest::Canvas canvas(80, 100);
    CurrentContext current(canvas.context.get());
    layer->styleUnit2D()->draw({10, 10, 60, 80}, 1, {10, 10, 60, 80});
    EXPECT_FALSE(unit.scaleFactorNeedsSetup());
    EXPECT_DOUBLE_EQ(unit.textureScale(), 2 * 0.8 / factor) << factor;
    // A draw into a rectangle of another size must not convert the scale a second time.
    layer->styleUnit2D()->draw({0, 0, 20, 20}, 1, {0, 0, 20, 20});  // only once
    EXPECT_DOUBLE_EQ(unit.textureScale(), 2 * 0.8 / factor) << factor;
  }
}

// --- bad input ----------------------------------------------------------------------

TEST(VL3TextureUnitTest, MissingOrBrokenPicturesAreLoggedAndDrawNothing) {
  // Otherwise the library's default tile would be drawn in place of the missing picture and the
  // canvas would not stay empty.
  const BundleWithoutLibrary bundle;
  ASSERT_TRUE(bundle.inUse());
  TexturePictures pictures;
  const struct {
    const char* label;
    // The cut PNG contains zero bytes, so its length of 16 is given. Read as a C string it would
    // end after the 8 bytes of the signature.
    std::string ref;
  } cases[] = {
      {"missing file", pictures.path("absent.png")},
      {"not a picture", pictures.bytes("broken.png", "this is no PNG")},
      {"truncated PNG", pictures.bytes("cut.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16))},
      {"empty file", pictures.bytes("empty.jpg", "")},
  };
  for (const auto& c : cases) {
    // Each placement is tried, since each must cope with a texture of zero size.
    for (int type : {VL3TextureUnit::kTile, VL3TextureUnit::kFit, VL3TextureUnit::kStretch}) {
      auto layer = texturedLayer({30, 30}, c.ref);
      layer->styleUnit2D()->textureUnit()->setType(type);
      unittest::Canvas canvas(30, 30);
      // A new capture for each run, so that a message from an earlier placement cannot satisfy the
      // checks.
      vl::LogCapture log;
      {
        CurrentContext current(canvas.context.get());
        layer->styleUnit2D()->draw({0, 0, 30, 30}, 1, {0, 0, 30, 30});
      }
      EXPECT_TRUE(log.contains("Texture is not found:" + c.ref)) << c.label;
      EXPECT_TRUE(log.contains("zero size")) << c.label;
      // Nine points from edge to edge, so a texture drawn over just a part of the square would be
      // noticed too.
      for (int x : {2, 15, 28})
        for (int y : {2, 15, 28}) EXPECT_EQ(canvas.alphaAt(x, y), 0) << c.label << " " << x << "," << y;
    }
  }
}

// --- image layers and exports --------------------------------------------------------

TEST(VL3TextureUnitTest, ImageLayerKeepsTheTextureOnlyWhereItsPictureIsOpaque) {
  TexturePictures pictures;
  // The picture: opaque on its left half, transparent on its right half.
  QImage half(20, 20, QImage::Format_ARGB32);
  half.fill(Qt::transparent);
  // The painter is a temporary and ends with this statement, so the picture is complete when it is
  // saved.
  QPainter(&half).fillRect(0, 0, 10, 20, Qt::black);
  const std::string picture = pictures.path("half.png");
  ASSERT_TRUE(half.save(QString::fromStdString(picture)));
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3ImageDataSource::initWithSourceImagePath(picture));
  layer->setSize({40, 40});
  layer->setOriginPoint({0, 0});
  layer->styleUnit2D()->setFillType(VL3FillTypeTexture);
  auto& unit = *layer->styleUnit2D()->textureUnit();
  unit.setDataRef(pictures.plain(QColor(0, 255, 0), "green-tex.png"));
  for (int type : {VL3TextureUnit::kStretch, VL3TextureUnit::kTile, VL3TextureUnit::kFit}) {
    unit.setType(type);
    // For fit, 0.75 enlarges the texture to 60 x 60, from 0 to 60 on both axes, well beyond the
    // layer's square from 10 to 50. The points (5, 30) and (30, 55) lie in that surplus and must
    // stay empty.
    unit.setTextureScale(0.75);
    unittest::Canvas canvas(60, 60);
    {
      CurrentContext current(canvas.context.get());
      layer->styleUnit2D()->draw({10, 10, 40, 40}, 1, {10, 10, 40, 40});
    }
    // The picture's opaque half covers x from 10 to 30, so 15 and 25 show the texture and 35 and
    // 45 do not.
    EXPECT_TRUE(unittest::near(canvas.at(15, 30), kGreen, 3)) << type;
    EXPECT_TRUE(unittest::near(canvas.at(25, 12), kGreen, 3)) << type;
    EXPECT_EQ(canvas.alphaAt(35, 30), 0) << type;
    EXPECT_EQ(canvas.alphaAt(45, 45), 0) << type;
    EXPECT_EQ(canvas.alphaAt(5, 30), 0) << type;  // a fitted texture reaches no further than the picture
    EXPECT_EQ(canvas.alphaAt(30, 55), 0) << type;
  }
}

TEST(VL3TextureUnitTest, ExportedPageShowsTheTexture) {
  TexturePictures pictures;
  auto doc = std::make_shared<VL3Document>();
  doc->setSize({40, 20}, 3);
  auto layer = texturedLayer({40, 20}, pictures.quadrants("export.png"));
  // At scale 1 the 20 x 20 picture fits twice across the 40 x 20 page.
  layer->styleUnit2D()->textureUnit()->setTextureScale(1);
  doc->addLayer(layer);
  for (double scale : {1.0, 2.0}) {
    // The target grows with the scale while the page size stays, so the same page points are
    // checked at both resolutions.
    auto image = doc->renderImageWithSize(doc->size(), scale, {0, 0, 40 * scale, 20 * scale}, nullptr);
    ASSERT_TRUE(image) << scale;
    // The pixels are read from the bitmap itself; another kind of representation gives null and
    // stops the test.
    auto rep = std::dynamic_pointer_cast<vl::BitmapImageRep>(image->representations().at(0));
    ASSERT_TRUE(rep) << scale;
    ASSERT_EQ(rep->pixelsWide(), int(40 * scale));
    // getPixel counts rows from the top.
    auto colour = [&](double x, double y) {
      uint8_t px[4];
      // Turns a page point into a row from the top: y 15 at scale 2 is row (20 - 15) x 2 = 10, in
      // the upper half, where red and blue lie.
      rep->getPixel(int(x * scale), int((20 - y) * scale), px);
      return RGBA{px[0], px[1], px[2], px[3]};
    };
    // Centres of quarters, away from the edges between colours, where smoothing could change the
    // value. (25, 15) lies 5 units into the second tile and is red again.
    const std::vector<Probe> probes{{5, 15, kRed}, {15, 15, kBlue}, {25, 15, kRed}, {5, 5, kGreen}, {35, 5, kWhite}};
    for (const Probe& p : probes)
      EXPECT_TRUE(unittest::near(colour(p.x, p.y), p.colour, 8))
          << scale << " at " << p.x << "," << p.y << ": " << colour(p.x, p.y)[0] << " " << colour(p.x, p.y)[1] << " "
          << colour(p.x, p.y)[2];
  }
}

}  // namespace

namespace {

TEST(VL3TextureUnitTest, ReadingAnotherReferenceDropsTheTextureLoadedBefore) {
  // Stored references are read inside the program's folders only.
  TexturePictures pictures(VLWorkspace::getSandboxResourcesPath());
  const std::string red = pictures.plain(QColor(255, 0, 0), "first.png");
  const std::string blue = pictures.plain(QColor(0, 0, 255), "second.png");
  VL3TextureUnit unit;
  unit.setDataRef(red);
  ASSERT_TRUE(unit.texture());
  // Asking for the key colour without having set one gives the loaded picture's dominant colour.
  EXPECT_EQ(unit.keyColor(), vl::Color::rgb(1, 0, 0, 1));
  const vl::ImagePtr first = unit.texture();
  // The same reference keeps the loaded image.
  ASSERT_TRUE(unit.deserialize(Value(vl::Dictionary{{"texture dataRef", Value(red)}}), 691));
  // Compared as objects, so the picture was not loaded a second time.
  EXPECT_EQ(unit.texture(), first);
  ASSERT_TRUE(unit.deserialize(Value(vl::Dictionary{{"texture dataRef", Value(blue)}}), 691));
  EXPECT_EQ(unit.dataRef(), std::optional<std::string>(blue));
  // Blue shows that both the image and the colour taken from it were replaced; a leftover of the
  // first picture would give red.
  EXPECT_EQ(unit.keyColor(), vl::Color::rgb(0, 0, 1, 1));
}

TEST(VL3TextureUnitTest, MissingReferenceFallsBackToTheLibrarysDefaultTile) {
  const fs::path root = fs::temp_directory_path() / ("vl-texture-bundle-" + std::to_string(::getpid()));
  // The place inside the bundle where the default tile is looked for.
  const fs::path tiles = root / "Content/Textures/Vector_tile";
  fs::create_directories(tiles);
  // Declared after the folders exist and before the first texture is asked for, as the replacement
  // is looked up through the main bundle.
  const vltest::ScopedMainBundle bundle(root.string());
  ASSERT_EQ(vl::Bundle::mainBundle().resourcePath(), root.string());
  // Without "abstract_10.pdf" the first picture of the folder (listing order).
  QImage picture(8, 8, QImage::Format_ARGB32);
  picture.fill(QColor(0, 255, 0));
  // Saved first but later by name, so a choice by time of creation would give green and not the
  // blue wanted below.
  ASSERT_TRUE(picture.save(QString::fromStdString((tiles / "b-green.png").string())));
  picture.fill(QColor(0, 0, 255));
  ASSERT_TRUE(picture.save(QString::fromStdString((tiles / "a-blue.png").string())));
  // This name sorts before both pictures, which shows that files of other kinds are passed over.
  std::ofstream(tiles / "0-notes.txt") << "not a picture";
  EXPECT_EQ(VL3TextureUnit::defaultTilePath(), (tiles / "a-blue.png").string());

  // A reference that no folder can satisfy, so drawing has to take the default tile.
  auto layer = texturedLayer({20, 20}, "NoSuchTexture.png");
  auto& unit = *layer->styleUnit2D()->textureUnit();
  unit.setType(VL3TextureUnit::kStretch);
  vl::LogCapture log;
  unittest::Canvas canvas(20, 20);
  {
    CurrentContext current(canvas.context.get());
    layer->styleUnit2D()->draw({0, 0, 20, 20}, 1, {0, 0, 20, 20});
  }
  EXPECT_TRUE(log.contains("Texture is not found:NoSuchTexture.png"));
  EXPECT_TRUE(unittest::near(canvas.at(10, 10), kBlue, 2));
  EXPECT_EQ(unit.dataRef(), std::optional<std::string>("NoSuchTexture.png"));  // not changed by the fallback
  // The tile is shared under its full path: looking it up by that name gives the very image the
  // unit holds.
  EXPECT_EQ(vl::Image::imageNamed((tiles / "a-blue.png").string()), unit.texture());

  // "abstract_10.pdf" is preferred when it exists.
  auto pdf = vl::GraphicsContext::pdfFile((tiles / "abstract_10.pdf").string(), {0, 0, 10, 10});
  pdf->setFillColor({1, 0, 0, 1});
  pdf->fillRect({0, 0, 10, 10});
  // The file is complete only after this call, and the unit below has to be able to load it.
  pdf->finish();
  EXPECT_EQ(VL3TextureUnit::defaultTilePath(), (tiles / "abstract_10.pdf").string());
  // A new unit, since the first one already holds the blue tile. It has no reference at all and
  // must still get the default tile.
  VL3TextureUnit fresh;
  fresh.setType(VL3TextureUnit::kStretch);
  ASSERT_TRUE(fresh.texture());
  // The size of the PDF page, 10 x 10, while both PNG tiles are 8 x 8, so this tells which file
  // was loaded.
  EXPECT_EQ(fresh.texture()->size(), vl::Size(10, 10));
  EXPECT_EQ(fresh.keyColor(), vl::Color::rgb(1, 0, 0, 1));
  // With an error code, a folder that cannot be removed does not throw and fail the test.
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace

namespace {

TEST(VL3TextureUnitTest, ImageLayerWithoutItsPictureShowsNoTexture) {
  TexturePictures pictures;
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  // The path is made but no file is written there, so the layer has no picture whose shape could
  // let the texture through.
  layer->setDataSource(VL3ImageDataSource::initWithSourceImagePath(pictures.path("gone.png")));
  layer->setSize({20, 20});
  layer->styleUnit2D()->setFillType(VL3FillTypeTexture);
  // The texture itself is a valid picture. An empty canvas can therefore only come from the
  // layer's missing picture, not from a failed texture.
  layer->styleUnit2D()->textureUnit()->setDataRef(pictures.plain(QColor(0, 255, 0), "green-fill.png"));
  for (int type : {VL3TextureUnit::kStretch, VL3TextureUnit::kTile, VL3TextureUnit::kFit}) {
    layer->styleUnit2D()->textureUnit()->setType(type);
    unittest::Canvas canvas(20, 20);
    {
      CurrentContext current(canvas.context.get());
      layer->styleUnit2D()->draw({0, 0, 20, 20}, 1, {0, 0, 20, 20});
    }
    // The texture must not fall back to filling the layer's whole rectangle; points near both
    // edges and in the middle stay transparent.
    for (int x : {1, 10, 18}) EXPECT_EQ(canvas.alphaAt(x, 10), 0) << type << " at " << x;
  }
}

}  // namespace
