/*
 * Exercises a shader unit in two ways: settings go through setters, serialize and deserialize, and
 * drawings go into small canvases whose pixels are read back. A drawing needs a data provider,
 * registered filters and a current graphics context. Draw keeps a mask picture between calls, so
 * the outcome of one draw can depend on the scale and rectangle of the one before it. The last
 * case reaches the shading through a document and layer instead of calling the unit.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "Core3/UnitDrawingSupport.h"
#include "Core3/UnitPixelProbe.h"
#include "Core3/VL3DataProvider2D.h"
#include "Core3/VL3DataSource.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3MaskUnit.h"
#include "Core3/VL3Shader.h"
#include "Core3/VL3ShaderUnit.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VLShape.h"
#include "Filters/VLEffectFilters.h"
#include "Geometry/VLBezierPathArray.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "VLPreferencesController.h"
#include "VLWorkspace.h"
#include "VelloraGraphicsContextAdditions.h"

namespace {

using vl::Value;

// Settings left alone write no entry, which is why a new unit gives just two keys. On writing, the
// path is split into the folder below the content folder and the file name; reading joins them
// again, so the absolute path set here comes back as a relative one.
TEST(VL3ShaderUnitTest, StoresPresetCategoryTitleAndValues) {
  VL3ShaderUnit unit;
  const Value bare = unit.serialize();
  EXPECT_EQ(bare.dictionaryValue().size(), 2u);  // only "unit name" and "effect scale factor"
  EXPECT_EQ(bare["unit name"], Value("shaderUnit"));

  unit.setPathToShaderFile(VLWorkspace::contentPath() + "/Shaders/Metal/Steel.xml");
  unit.setRotate(400);
  unit.setAngleHue(0.5);
  unit.setRadiusHFFM(6);
  unit.setShaderShape(2);
  const Value d = unit.serialize();
  EXPECT_EQ(d["shader category"], Value("Shaders/Metal"));
  EXPECT_EQ(d["shader title"], Value("Steel.xml"));
  EXPECT_EQ(d["shader rotate"].doubleValue(), 40);
  EXPECT_EQ(d["shader shape"].intValue(), 2);
  VL3ShaderUnit back;
  ASSERT_TRUE(back.deserialize(d, 691));
  EXPECT_EQ(back.pathToShaderFile(), std::optional<std::string>("Shaders/Metal/Steel.xml"));
  EXPECT_EQ(back.rotate(), 40);
  EXPECT_DOUBLE_EQ(back.angleHue(), 0.5);
  EXPECT_EQ(back.radiusHFFM(), 6);
  EXPECT_EQ(back.shaderShape(), 2);
}

// The remainder keeps the sign of the input: -725 loses two whole turns and gives -5, not 355.
// Code that uses the angle has to accept negative degrees.
TEST(VL3ShaderUnitTest, RotationKeepsItsSignModulo360) {
  const struct {
    double in, out;
  } cases[] = {{400, 40}, {-30, -30}, {-725, -5}, {360, 0}};
  VL3ShaderUnit unit;
  for (const auto& c : cases) {
    unit.setRotate(c.in);
    EXPECT_DOUBLE_EQ(unit.rotate(), c.out) << c.in;
  }
}

TEST(VL3ShaderUnitTest, ReadsOldProfilesTurnsAndPresetPaths) {
  // The same number means different shapes in different builds. At build 500 a stored 0 becomes 1,
  // while at 691 it stays 0, so the build has to decide how the value is read.
  const struct {
    int stored;
    double build;
    int shape;
  } shapes[] = {{4, 500, 2}, {0, 500, 1}, {3, 500, 0}, {0, 691, 0}, {1, 691, 1}};
  for (const auto& c : shapes) {
    VL3ShaderUnit unit;
    unit.deserialize(Value(vl::Dictionary{{"shader shape", Value(c.stored)}}), c.build);
    EXPECT_EQ(unit.shaderShape(), c.shape) << c.stored << " @" << c.build;
  }
  // At build 500 the angle is a fraction of a turn: 0.25 x 360 = 90 degrees.
  VL3ShaderUnit turns;
  turns.deserialize(Value(vl::Dictionary{{"shader rotate", Value(0.25)}}), 500);
  EXPECT_DOUBLE_EQ(turns.rotate(), 90);

  VL3ShaderUnit custom;
  // The category Custom maps to the custom preset folder, not to a folder below the content, and a
  // title without an extension gains .xml.
  custom.deserialize(Value(vl::Dictionary{{"shader category", Value("Custom")}, {"shader title", Value("Gold")}}), 691);
  ASSERT_TRUE(custom.pathToShaderFile());
  EXPECT_EQ(std::filesystem::path(*custom.pathToShaderFile()),
            std::filesystem::path(VLPreferencesController::folderCustomShaders()) / "Gold.xml");
  VL3ShaderUnit bundle;
  bundle.deserialize(
      Value(vl::Dictionary{{"shader category", Value("Content/Shaders/Metal")}, {"shader title", Value("Steel.xml")}}),
      691);
  EXPECT_EQ(bundle.pathToShaderFile(), std::optional<std::string>("Shaders/Metal/Steel.xml"));
}

// The dictionary under "shader file" is the preset itself. Deserialize writes it as a property
// list into the custom preset folder and points the unit at that file instead of the stored
// category, so reading such a document has an effect on disk.
TEST(VL3ShaderUnitTest, PresetCarriedByVeryOldDocumentsBecomesAUserPreset) {
  vl::Dictionary preset{{"version", Value(3)}, {"title", Value("Copper")}};
  vl::Dictionary d{{"shader category", Value("Shaders/Metal")},
                   {"shader title", Value("Copper.xml")},
                   {"shader file", Value(preset)}};
  VL3ShaderUnit unit;
  ASSERT_TRUE(unit.deserialize(Value(d), 500));
  const std::string written =
      (std::filesystem::path(VLPreferencesController::folderCustomShaders()) / "Copper.xml").string();
  ASSERT_TRUE(std::filesystem::exists(written));
  EXPECT_EQ(vl::PropertyList::readFile(written), Value(preset));
  ASSERT_TRUE(unit.pathToShaderFile());
  // Joining to an absolute right-hand path yields that path, so the check holds whether the unit
  // keeps a full path or one relative to the sandbox data folder.
  EXPECT_EQ((std::filesystem::path(VLWorkspace::getSandboxDataPath()) / *unit.pathToShaderFile()).lexically_normal(),
            std::filesystem::path(written).lexically_normal());
}

TEST(VL3ShaderUnitTest, MaskAssignmentAndClipRect) {
  VL3ShaderUnit unit;
  auto mask = std::make_shared<VL3MaskUnit>();
  unit.setCacheValid(true);
  unit.assignMaskUnit(mask);
  EXPECT_EQ(unit.maskUnit(), mask);
  EXPECT_FALSE(unit.isCacheValid());
  EXPECT_FALSE(unit.clipRectUsed(vl::Rect(0, 0, 10, 10)));  // nothing left out by a draw
}

using unittest::CurrentContext;
using unittest::SquareProvider;

// Filters are registered before the first draw, and square is declared ahead of unit so that it is
// destroyed after it. Each test gets a new fixture, so no kept mask picture passes from one test
// to another.
class VL3ShaderUnitDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VLEffectFilters::registerFilters();
    unit.assignDataProvider(square.provider);
  }
  // Draw has no context argument and paints into the current one, so the canvas is made current
  // first, then refreshed before its pixels are read.
  void drawInto(unittest::Canvas& canvas, const vl::Rect& r, float scale, const vl::Rect& clip) {
    CurrentContext current(canvas.context.get());
    unit.draw(r, scale, clip);
    canvas.refresh();
  }
  SquareProvider square;
  VL3ShaderUnit unit;
};

TEST_F(VL3ShaderUnitDrawTest, ShadesTheShapeAndNothingOutsideIt) {
  unittest::Canvas canvas(140, 140);
  const vl::Rect r(20, 20, 100, 100);
  drawInto(canvas, r, 1, r);
  for (auto [x, y] : {std::pair{70, 70}, {25, 25}, {115, 60}, {60, 118}}) {
    EXPECT_EQ(canvas.alphaAt(x, y), 255) << x << "," << y;
    const unittest::RGBA p = canvas.at(x, y);
    EXPECT_GT(p[0] + p[1] + p[2], 30) << x << "," << y;  // coloured by the ball, not black
  }
  for (auto [x, y] : {std::pair{10, 10}, {130, 70}, {70, 5}, {70, 135}})
    EXPECT_EQ(canvas.alphaAt(x, y), 0) << x << "," << y;
  // The flat middle faces the viewer; the rim takes other parts of the ball.
  EXPECT_FALSE(unittest::near(canvas.at(70, 70), canvas.at(118, 70), 8));
  EXPECT_FALSE(unittest::near(canvas.at(70, 70), canvas.at(70, 21), 8));
}

TEST_F(VL3ShaderUnitDrawTest, RotationAndHueChangeTheColours) {
  const vl::Rect r(10, 10, 60, 60);
  unittest::Canvas plain(80, 80), turned(80, 80), hued(80, 80);
  drawInto(plain, r, 1, r);
  unit.setRotate(180);
  drawInto(turned, r, 1, r);
  // The rotation is taken back so that the third picture differs from the plain one in hue alone.
  unit.setRotate(0);
  unit.setAngleHue(2.0);
  drawInto(hued, r, 1, r);
  EXPECT_FALSE(unittest::near(plain.at(11, 40), turned.at(11, 40), 8));
  EXPECT_FALSE(unittest::near(plain.at(68, 40), turned.at(68, 40), 8));
  EXPECT_FALSE(unittest::near(plain.at(40, 40), hued.at(40, 40), 8));
}

TEST_F(VL3ShaderUnitDrawTest, MaskPictureIsKeptUntilScaleOrRectangleChange) {
  unittest::Canvas canvas(300, 300);
  const vl::Rect r(20, 20, 100, 100);
  drawInto(canvas, r, 1, r);
  const auto first = unit.cache();
  ASSERT_TRUE(first);
  ASSERT_TRUE(unit.ciCacheImage());
  // The picture reaches 20 points beyond the shape on each side: 100 + 2 x 20 = 140 at scale 1,
  // and 280 at scale 2.
  EXPECT_EQ(unit.ciCacheImage()->extent(), vl::Rect(0, 0, 140, 140));
  unit.setCacheInvalidate();
  drawInto(canvas, r, 1, r);
  EXPECT_EQ(unit.cache(), first);  // reused even after invalidation
  drawInto(canvas, r, 2, r);
  EXPECT_NE(unit.cache(), first);
  EXPECT_EQ(unit.cacheScale(), 2);
  EXPECT_EQ(unit.ciCacheImage()->extent(), vl::Rect(0, 0, 280, 280));
  const auto second = unit.cache();
  // Size and scale stay the same here; a move by 10 points is enough to rebuild the picture.
  drawInto(canvas, vl::Rect(10, 20, 100, 100), 2, r);
  EXPECT_NE(unit.cache(), second);
  unit.cleanMaskCache();
  EXPECT_FALSE(unit.cache());
}

TEST_F(VL3ShaderUnitDrawTest, CompositesOnlyNearTheClipRectangle) {
  const vl::Rect r(20, 20, 100, 100);
  // The expected area is the clip grown by 30 on each side, cut to the shape's rectangle grown by
  // 20, which is 0 to 140. A clip from x 70 to 120 gives 70 - 30 = 40 up to min(150, 140) = 140, a
  // width of 100.
  const struct {
    vl::Rect clip, composited;
    bool used;
  } cases[] = {
      {r, {0, 0, 140, 140}, false},
      {{70, 20, 50, 100}, {40, 0, 100, 140}, true},
      {{20, 20, 50, 100}, {0, 0, 100, 140}, true},
      {{20, 70, 100, 30}, {0, 40, 140, 90}, true},
  };
  for (const auto& c : cases) {
    unittest::Canvas canvas(140, 140);
    drawInto(canvas, r, 1, c.clip);
    EXPECT_EQ(unit.lastCompositedRect(), c.composited) << c.clip.minX() << "," << c.clip.minY();
    EXPECT_EQ(unit.clipRectUsed(vl::Rect(90, 20, 30, 100)), c.used);
  }
  unittest::Canvas canvas(140, 140);
  drawInto(canvas, r, 1, vl::Rect(70, 20, 50, 100));
  // After a partial draw, the clip it was made with answers false. The rectangle from x 90 to 120
  // lies inside that clip and still answers true, so being contained is not enough.
  EXPECT_FALSE(unit.clipRectUsed(vl::Rect(70, 20, 50, 100)));
  EXPECT_TRUE(unit.clipRectUsed(vl::Rect(90, 20, 30, 100)));
  EXPECT_EQ(canvas.alphaAt(30, 60), 0);    // left out
  EXPECT_EQ(canvas.alphaAt(60, 60), 255);  // within 10 points of the clip
}

// A mask opaque over the left half of the target only.
class HalfMask : public VL3MaskUnit {
 public:
  // The rectangle is in points and the image in pixels, so the width is multiplied by the scale
  // before it is halved. The counter lets a test see whether the masked picture was rebuilt.
  vl::FilterImagePtr maskImageForRect(const vl::Rect& rect, float scale) override {
    ++requests;
    return vl::FilterImage::imageWithColor(1, 1, 1, 1)->imageByCroppingToRect(
        vl::Rect(0, 0, rect.width() * scale / 2, rect.height() * scale));
  }
  int requests = 0;
};

TEST_F(VL3ShaderUnitDrawTest, MaskUnitCutsTheShadingAndClearsTheShapeBelow) {
  auto mask = std::make_shared<HalfMask>();
  mask->setIsMask(true);
  unit.assignMaskUnit(mask);
  unittest::Canvas canvas(140, 140);
  // Green underneath tells three outcomes apart: shaded, cleared to transparent, and untouched.
  canvas.context->setFillColor({0, 1, 0, 1});
  canvas.context->fillRect(vl::Rect(0, 0, 140, 140));
  const vl::Rect r(20, 20, 100, 100);
  drawInto(canvas, r, 2, r);
  EXPECT_EQ(mask->requests, 1);
  // The opaque half of the mask ends at x = 70, the middle of the shape, so 40 is shaded and 100
  // is hidden.
  EXPECT_EQ(canvas.alphaAt(40, 70), 255);
  EXPECT_FALSE(unittest::near(canvas.at(40, 70), (unittest::RGBA{0, 255, 0, 255}), 20));  // shaded
  EXPECT_EQ(canvas.alphaAt(100, 70), 0);  // the shape's area cleared, the mask hides the shading
  EXPECT_EQ(canvas.at(10, 70), (unittest::RGBA{0, 255, 0, 255}));  // outside the shape untouched
  drawInto(canvas, r, 2, r);
  EXPECT_EQ(mask->requests, 1);  // the masked picture is kept
}

// A preset that cannot be read does not fall back to the default ball; that ball is for a unit
// whose path is unset. The second preset breaks off inside a key so that parsing fails.
TEST_F(VL3ShaderUnitDrawTest, MissingOrBrokenPresetsDrawNothing) {
  const std::string broken = (std::filesystem::temp_directory_path() / "vl3shaderunit-broken.xml").string();
  std::ofstream(broken) << "<?xml version=\"1.0\"?><plist><dict><key>colorBall";
  for (const std::string& path : {std::string("Shaders/Nowhere/None.xml"), broken}) {
    unit.setPathToShaderFile(path);
    unittest::Canvas canvas(60, 60);
    const vl::Rect r(10, 10, 40, 40);
    drawInto(canvas, r, 1, r);
    for (int x : {12, 30, 48}) EXPECT_EQ(canvas.alphaAt(x, 30), 0) << path;
  }
  std::filesystem::remove(broken);
  // Without a path the default ball shades again.
  unit.setPathToShaderFile(std::nullopt);
  unittest::Canvas shaded(60, 60);
  drawInto(shaded, vl::Rect(10, 10, 40, 40), 1, vl::Rect(10, 10, 40, 40));
  EXPECT_EQ(shaded.alphaAt(30, 30), 255);
  // No provider or no context: nothing, no crash.
  VL3ShaderUnit bare;
  unittest::Canvas canvas(60, 60);
  bare.draw(vl::Rect(10, 10, 40, 40), 1, vl::Rect(10, 10, 40, 40));
  {
    CurrentContext current(canvas.context.get());
    bare.draw(vl::Rect(10, 10, 40, 40), 1, vl::Rect(10, 10, 40, 40));
    unit.draw(vl::Rect(10, 10, 40, 40), 0, vl::Rect(10, 10, 40, 40));
  }
  canvas.refresh();
  EXPECT_EQ(canvas.alphaAt(30, 30), 0);
}

// The unit is shared, but each canvas belongs to one thread: thread 0 draws canvases 0 and 2 at
// scale 1, thread 1 draws 1 and 3 at scale 2. Canvases are created before the threads start and
// read after the join, so neither step races with a draw.
TEST_F(VL3ShaderUnitDrawTest, DrawsFromTwoThreadsAlike) {
  const vl::Rect r(10, 10, 60, 60);
  unittest::Canvas reference(80, 80);
  drawInto(reference, r, 1, r);
  std::vector<std::unique_ptr<unittest::Canvas>> canvases;
  for (int i = 0; i < 4; ++i) canvases.push_back(std::make_unique<unittest::Canvas>(80, 80));
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([&, t] {
      for (int i = t; i < 4; i += 2) {
        CurrentContext current(canvases[size_t(i)]->context.get());
        unit.draw(r, i % 2 ? 2.0f : 1.0f, r);  // alternating scales rebuild the mask picture
      }
    });
  for (auto& thread : threads) thread.join();
  for (auto& canvas : canvases) {
    canvas->refresh();
    EXPECT_EQ(canvas->alphaAt(40, 40), 255);
    // Scale changes the resolution of the mask picture and not the place on the canvas, so one
    // reference at scale 1 serves both threads.
    EXPECT_TRUE(unittest::near(canvas->at(40, 40), reference.at(40, 40), 4));
  }
}

TEST_F(VL3ShaderUnitDrawTest, ProfileAndPresetReachThePresetObject) {
  unit.setPathToShaderFile("Shaders/Metal/Steel.xml");
  const auto first = unit.shader();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->path(), std::optional<std::string>("Shaders/Metal/Steel.xml"));
  unit.setShaderShape(2);
  EXPECT_EQ(first->shaderShape(), 2);
  unit.setPathToShaderFile("Shaders/Metal/Steel.xml");
  EXPECT_NE(unit.shader(), first);  // a new preset object for every call
  // The new preset object takes over the unit's shape 2, so changing the preset does not lose it.
  EXPECT_EQ(unit.shader()->shaderShape(), 2);
  VL3ShaderUnit read;
  read.deserialize(Value(vl::Dictionary{{"shader category", Value("Shaders/Metal")},
                                        {"shader title", Value("Steel.xml")},
                                        {"shader shape", Value(1)}}),
                   691);
  ASSERT_TRUE(read.shader());
  EXPECT_EQ(read.shader()->shaderShape(), 1);
}

// The layer covers x 20 to 80 and y 10 to 50 of the page. The margins above and below are both 10,
// so row 55 is outside it from whichever edge rows are counted.
TEST(VL3ShaderUnitExportTest, ShadingLayerShowsInTheRenderedPage) {
  auto doc = std::make_shared<VL3Document>();
  doc->setSize({100, 60}, 3);
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41 /* rectangle */)));
  layer->setSize({60, 40});
  layer->setOriginPoint({20, 10});
  layer->styleUnit2D()->setFillType(VL3FillTypeShading);
  doc->addLayer(layer);
  auto image = doc->renderImageWithSize(doc->size(), 1, vl::Rect(), nullptr);
  ASSERT_TRUE(image);
  auto rep = std::dynamic_pointer_cast<vl::BitmapImageRep>(image->representations().at(0));
  ASSERT_TRUE(rep);
  ASSERT_EQ(rep->pixelsWide(), 100);
  uint8_t p[4];
  rep->getPixel(50, 30, p);  // the layer's middle (rows from the top)
  EXPECT_EQ(p[3], 255);
  EXPECT_GT(p[0] + p[1] + p[2], 30);
  rep->getPixel(5, 30, p);
  EXPECT_EQ(p[3], 0);
  rep->getPixel(50, 55, p);
  EXPECT_EQ(p[3], 0);
}

}  // namespace
