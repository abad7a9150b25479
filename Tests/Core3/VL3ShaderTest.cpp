/*
 * Exercises the shader presets that light a ball: property lists and PNG files are written to a
 * temporary folder, loaded through VLShaderCalculator or VL3Shader, and the resulting image is
 * checked by extent, pass count and rendered pixels. The helpers at the top build preset
 * dictionaries, and the fixture turns them into files and reads pixels back. Tests of the
 * calculator cover lighting, profiles, picture presets, limits and saving, while those of
 * VL3Shader cover when a rendered ball is kept or dropped. The filters have to be registered
 * before a ball is rendered, which the fixture does in its set-up.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "Core3/VL3Shader.h"
#include "Filters/VLEffectFilters.h"
#include "Filters/VLShaderCalculator.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/ImageFilter/FilterContext.h"
#include "VLWorkspace.h"
#include "VelloraFilterImageAdditions.h"

namespace {

using vl::Value;
namespace fs = std::filesystem;

vl::Array rgba(double r, double g, double b, double a = 1) { return {Value(r), Value(g), Value(b), Value(a)}; }

// One entry for a preset's miniSpecular array. With enabled left out the key is missing
// altogether, and such a light still counts as on; 0 switches it off.
vl::Dictionary light(double azimuth, const vl::Array& color, std::optional<int> enabled = std::nullopt) {
  vl::Dictionary d{{"azimuth", Value(azimuth)}, {"elevation", Value(1.2)}, {"shine", Value(8.0)},
                   {"spot", Value(0.4)},        {"border", Value(0.3)},    {"color", Value(color)}};
  if (enabled) d["enabled"] = Value(*enabled);
  return d;
}

// A lit ball of version 3: a ball colour, a diffuse and a main specular light.
vl::Dictionary ball(const vl::Array& ballColor, double azimuth, double rotate, vl::Array lights = {}) {
  // The azimuth given here is the main one and is separate from those of the extra lights, which
  // carry their own. rotate is added on top of both kinds when the ball is rendered.
  return vl::Dictionary{{"version", Value(3)},
                        {"azimuth", Value(azimuth)},
                        {"elevation", Value(1.1)},
                        {"specShine", Value(10.0)},
                        {"specSpot", Value(0.3)},
                        {"specBorder", Value(0.5)},
                        {"diffiseShine", Value(2.0)},
                        {"diffuseSpot", Value(0.8)},
                        {"diffuseBorder", Value(0.5)},
                        {"colorBall", Value(ballColor)},
                        {"colorDiffuse", Value(rgba(0.3, 0.3, 0.3))},
                        {"colorSpec", Value(rgba(1, 1, 1))},
                        {"rotate", Value(rotate)},
                        {"miniSpecular", Value(std::move(lights))}};
}

// Gives each test a folder of its own for preset files, plus helpers to write them and to read
// rendered pixels as bytes.
class VL3ShaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VLEffectFilters::registerFilters();
    // The process id keeps test processes that run at the same time out of each other's folder,
    // which TearDown deletes with all its contents.
    folder_ = fs::temp_directory_path() / ("vl3shader-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Uses EXPECT rather than ASSERT because a fatal assertion returns without a value and so cannot
  // stand in a function that returns one. After a failed write the path still comes back and the
  // test goes on.
  std::string write(const std::string& name, const vl::Dictionary& d) {
    const std::string path = (folder_ / name).string();
    EXPECT_TRUE(vl::PropertyList::writeFile(Value(d), path, vl::PropertyList::Format::XML));
    return path;
  }
  std::string writePNG(const std::string& name, int w, int h, QColor color) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    const std::string path = (folder_ / name).string();
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    return path;
  }
  // The encoded PNG bytes, not the decoded pixels, for embedding in a preset as its image or
  // miniature. The picture goes through a file and is read back in binary mode so that no byte is
  // altered.
  static vl::Data pngData(int w, int h, QColor color) {
    const std::string path = (fs::temp_directory_path() / "vl3shader-mini.png").string();
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    image.save(QString::fromStdString(path), "PNG");
    std::ifstream in(path, std::ios::binary);
    return vl::Data(std::istreambuf_iterator<char>(in), {});
  }
  // Straight RGBA of the pixel whose lower-left corner is (x, y).
  static std::array<int, 4> pixel(const vl::FilterImagePtr& image, int x, int y) {
    std::vector<uint8_t> p = vl::FilterContext::shared().createRGBA8(image, vl::Rect(x, y, 1, 1));
    // A fully transparent pixel has no colour to recover, and dividing by its alpha would be a
    // division by zero, so it is answered as four zeros.
    if (p.size() < 4 || p[3] == 0) return {0, 0, 0, 0};
    // The rendered bytes are premultiplied by alpha, so each colour is divided by it again: a
    // stored 100 at alpha 128 gives 100 * 255 / 128, rounded to 199.
    auto un = [&](int c) { return int(std::lround(p[size_t(c)] * 255.0 / p[3])); };
    return {un(0), un(1), un(2), p[3]};
  }
  // Reads a fixed 1024 by 1024 area, the full extent of a lit ball, so two results have the same
  // length and can be compared byte for byte.
  static std::vector<uint8_t> pixels(const vl::FilterImagePtr& image) {
    return vl::FilterContext::shared().createRGBA8(image, vl::Rect(0, 0, 1024, 1024));
  }
  fs::path folder_;
};

TEST_F(VL3ShaderTest, LitBallIsADiscOfTheBallColourLitByEveryEnabledLight) {
  // Lights in black leave the ball's own colour.
  vl::Dictionary red = ball(rgba(1, 0, 0), 0.5, 0, {Value(light(0.2, rgba(0, 0, 0))), Value(light(1, rgba(0, 0, 0), 0))});
  // The helper's grey diffuse and white specular colours would tint the red, so both are set to
  // black before the colour is measured.
  red["colorDiffuse"] = Value(rgba(0, 0, 0));
  red["colorSpec"] = Value(rgba(0, 0, 0));
  VLShaderCalculator calculator;
  bool isImage = true;
  vl::FilterImagePtr image = calculator.getImage(write("Red.xml", red), 0, &isImage);
  ASSERT_TRUE(image);
  EXPECT_FALSE(isImage);
  EXPECT_EQ(calculator.lastPassCount(), 3);  // diffuse, main specular, the one enabled extra light
  EXPECT_EQ(image->extent(), vl::Rect(0, 0, 1024, 1024));
  const auto centre = pixel(image, 512, 512);
  EXPECT_GT(centre[0], 200);
  EXPECT_LT(centre[1], 40);
  EXPECT_LT(centre[2], 40);
  EXPECT_EQ(centre[3], 255);
  // The corners are about 721 from the centre at (512, 512), well beyond the 512 that a disc
  // inside this square can reach.
  EXPECT_EQ(pixel(image, 2, 2)[3], 0);  // outside the disc
  EXPECT_EQ(pixel(image, 1020, 1020)[3], 0);
}

TEST_F(VL3ShaderTest, PresetRotationTurnsEveryLightExtraLightsIncluded) {
  const vl::Array white = rgba(1, 1, 1);
  VLShaderCalculator calculator;
  vl::FilterImagePtr turned = calculator.getImage(write("A.xml", ball(rgba(0.2, 0.3, 0.8), 0.5, 1.0, {Value(light(0.2, white))})), 0);
  ASSERT_TRUE(turned);
  EXPECT_DOUBLE_EQ(calculator.rotateDefault(), 1.0);
  const std::vector<uint8_t> a = pixels(turned);
  VLShaderCalculator other;
  // The rotation is written into the azimuths instead: 0.5 + 1 = 1.5 for the main light and 0.2 +
  // 1 = 1.2 for the extra one. Leaving out either would make this ball differ from the rotated
  // one.
  const std::vector<uint8_t> b =
      pixels(other.getImage(write("B.xml", ball(rgba(0.2, 0.3, 0.8), 1.5, 0, {Value(light(1.2, white))})), 0));
  const std::vector<uint8_t> c =
      pixels(other.getImage(write("C.xml", ball(rgba(0.2, 0.3, 0.8), 0.5, 0, {Value(light(0.2, white))})), 0));
  ASSERT_EQ(a.size(), b.size());
  EXPECT_TRUE(a == b) << "rotate 1 must equal azimuths moved by 1";
  EXPECT_FALSE(a == c) << "without the rotation the lights stand elsewhere";
}

TEST_F(VL3ShaderTest, ProfilesChooseTheLightKernel) {
  const std::string path = write("Blue.xml", ball(rgba(0.1, 0.2, 0.9), 0.7, 0));
  // Shapes 0, 1 and 2 select the kernel of the same number; 5 and -1 fall back to kernel 0, though
  // numShape still reports the number that was asked for.
  const struct {
    int32_t shape, kernel;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {5, 0}, {-1, 0}};
  VLShaderCalculator calculator;
  for (const auto& c : cases) {
    // The same calculator and path are used throughout, so a new shape must take effect even when
    // the preset has not changed.
    ASSERT_TRUE(calculator.getImage(path, c.shape)) << c.shape;
    EXPECT_EQ(calculator.numShape(), c.shape);
    EXPECT_EQ(calculator.kernelNumber(), c.kernel) << c.shape;
  }
  const auto sphere = pixels(calculator.getImage(path, 0));
  EXPECT_TRUE(pixels(calculator.getImage(path, 5)) == sphere);
  EXPECT_FALSE(pixels(calculator.getImage(path, 1)) == sphere);
}

TEST_F(VL3ShaderTest, ImagePresetsAreSquaredToAtMost1024) {
  // The expected side is the smaller of width, height and 1024: 400 by 300 gives 300, and 2048 by
  // 2048 gives 1024. A smaller picture is not enlarged.
  const struct {
    int w, h;
    double side;
  } cases[] = {{300, 300, 300}, {400, 300, 300}, {2048, 2048, 1024}};
  for (const auto& c : cases) {
    VLShaderCalculator calculator;
    bool isImage = false;
    const std::string path = writePNG("env" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".png", c.w, c.h,
                                      QColor(0, 200, 0));
    vl::FilterImagePtr image = calculator.getImage(path, 0, &isImage);
    ASSERT_TRUE(image) << c.w;
    EXPECT_TRUE(isImage);
    EXPECT_EQ(image->extent(), vl::Rect(0, 0, c.side, c.side)) << c.w << "x" << c.h;
    const auto centre = pixel(image, int(c.side / 2), int(c.side / 2));
    EXPECT_NEAR(centre[1], 200, 2);
    EXPECT_EQ(centre[3], 255);
  }
  // An image preset file carries its picture inside (here as Base64 text).
  vl::Dictionary preset{{"isImage", Value(true)},
                        {"image", Value(VLShaderCalculator::imageToString(*vl::Image::imageWithData(
                                      pngData(64, 64, QColor(255, 0, 0)))))}};
  VLShaderCalculator calculator;
  bool isImage = false;
  vl::FilterImagePtr image = calculator.getImage(write("Picture.xml", preset), 0, &isImage);
  ASSERT_TRUE(image);
  EXPECT_TRUE(isImage);
  EXPECT_EQ(image->extent(), vl::Rect(0, 0, 64, 64));
  EXPECT_NEAR(pixel(image, 30, 30)[0], 255, 2);
}

TEST_F(VL3ShaderTest, UnreadablePresetsAnswerNothing) {
  // The unnamed streams are destroyed at the end of their statements, which flushes and closes the
  // files before they are read below.
  std::ofstream(folder_ / "Broken.xml") << "<plist><dict><key>azimuth";
  std::ofstream(folder_ / "Broken.png") << "not a picture";
  vl::Dictionary noPicture{{"isImage", Value(true)}, {"image", Value(vl::Data{1, 2, 3})}};
  // In order: no file, a property list cut off in the middle, a PNG that does not decode, a
  // well-formed preset whose picture bytes do not decode, and an empty path.
  const std::string cases[] = {(folder_ / "Missing.xml").string(), (folder_ / "Broken.xml").string(),
                               (folder_ / "Broken.png").string(), write("NoPicture.xml", noPicture), ""};
  for (const std::string& path : cases) {
    VLShaderCalculator calculator;
    EXPECT_FALSE(calculator.getImage(path, 0)) << path;
    EXPECT_FALSE(calculator.getMiniImageForXmlFile(path)) << path;
  }
  VLShaderCalculator calculator;
  EXPECT_FALSE(calculator.getImage(std::nullopt, 0));
  EXPECT_FALSE(calculator.cimage());
}

// A preset with 100,000 extra lights is read with the first lights up to the
// limit (logged) and its ball renders; values outside the editor's ranges
// are brought into them.
TEST_F(VL3ShaderTest, PresetsWithTooManyLightsUseTheFirstOnesUpToTheLimit) {
  vl::Array lights;
  for (int i = 0; i < 100000; ++i) {
    vl::Dictionary l = light(0.001 * i, rgba(1, 1, 1));
    // Light 1 gets a value above the range, one below it and one that is not a number. They are
    // expected back as shine 20, spot 0 and azimuth 0.
    if (i == 1) l["shine"] = Value(1e308), l["spot"] = Value(-5.0), l["azimuth"] = Value(std::nan(""));
    lights.push_back(Value(l));
  }
  const std::string path = (folder_ / "Crowded.xml").string();
  // XML: in the binary form this many values pass the reader's own limit on
  // decoded values and the file is refused before the light count matters.
  ASSERT_TRUE(vl::PropertyList::writeFile(Value(ball(rgba(0.2, 0.3, 0.8), 0.5, 0, lights)), path,
                                          vl::PropertyList::Format::XML));
  VLShaderCalculator calculator;
  // The capture has to exist before the preset is loaded, since the message about the cut is
  // logged during getImage.
  vl::LogCapture log;
  vl::FilterImagePtr image = calculator.getImage(path, 0);
  ASSERT_TRUE(image);
  EXPECT_TRUE(log.contains("100000 extra lights")) << "the cut is logged";
  ASSERT_EQ(calculator.valuesArray().size(), VLShaderCalculator::kMaxExtraLights);
  // The diffuse and main specular passes come on top of the extra lights, and the limit applies to
  // the extra lights alone.
  EXPECT_EQ(calculator.lastPassCount(), int(2 + VLShaderCalculator::kMaxExtraLights));
  const vl::Value& second = calculator.valuesArray()[1];
  EXPECT_EQ(second["shine"].doubleValue(), 20);
  EXPECT_EQ(second["spot"].doubleValue(), 0);
  EXPECT_EQ(second["azimuth"].doubleValue(), 0);
  EXPECT_EQ(calculator.valuesArray()[5]["shine"].doubleValue(), 8.0) << "values in range are kept";
  EXPECT_EQ(pixel(image, 512, 512)[3], 255);
  EXPECT_EQ(pixel(image, 2, 2)[3], 0);
}

TEST_F(VL3ShaderTest, PresetsAreFoundUnderTheSandboxResourcesButMiniaturesOnlyWhereGiven) {
  const fs::path resources = VLWorkspace::getSandboxResourcesPath();
  fs::create_directories(resources / "Shaders");
  vl::Dictionary preset = ball(rgba(0.9, 0.8, 0.1), 0.3, 0);
  preset["miniature"] = Value(pngData(65, 65, QColor(0, 0, 255)));
  ASSERT_TRUE(vl::PropertyList::writeFile(Value(preset), (resources / "Shaders" / "Sand.xml").string(),
                                          vl::PropertyList::Format::XML));
  VLShaderCalculator calculator;
  EXPECT_TRUE(calculator.getImage("Shaders/Sand.xml", 0));
  // The relative path that getImage has just resolved gives no miniature; the full path to the
  // same file does.
  EXPECT_FALSE(calculator.getMiniImageForXmlFile("Shaders/Sand.xml"));
  vl::ImagePtr mini = calculator.getMiniImageForXmlFile((resources / "Shaders" / "Sand.xml").string());
  ASSERT_TRUE(mini);
  EXPECT_EQ(mini->size(), vl::Size(65, 65));
  EXPECT_FALSE(VLShaderCalculator::isCustomImageForXmlFile((resources / "Shaders" / "Sand.xml").string()));
}

TEST_F(VL3ShaderTest, ShaderKeepsItsBallUntilAnInvalidatingChange) {
  auto shader = VL3Shader::shaderWithPath(write("Gold.xml", ball(rgba(0.9, 0.7, 0.1), 0.4, 0)));
  EXPECT_FALSE(shader->cacheValid());
  vl::FilterImagePtr first = shader->shaderImage();
  ASSERT_TRUE(first);
  EXPECT_TRUE(shader->cacheValid());
  // Compares the pointers, not the pixels: the second call must hand back the very same image
  // instead of rendering an equal one.
  EXPECT_EQ(shader->shaderImage(), first);
  shader->setPath(shader->path());  // the path alone keeps the cache
  EXPECT_EQ(shader->shaderImage(), first);
  shader->setAzimuth(2);
  EXPECT_FALSE(shader->cacheValid());
  // Rendering here also matters for the next check. Without it the cache would still be invalid
  // from setAzimuth, and addSpecular could not be shown to invalidate it.
  vl::FilterImagePtr second = shader->shaderImage();
  EXPECT_NE(second, first);
  shader->addSpecular(VL3Shader::specularWithAzimuth(1, 1.7, vl::Color::rgb(1, 1, 1), 20, 0.5, 0));
  EXPECT_FALSE(shader->cacheValid());
  EXPECT_EQ(shader->speculars().size(), 1u);
  EXPECT_EQ(shader->specularForIndex(0)["shine"].doubleValue(), 20);
  // An index past the end answers a null value rather than failing.
  EXPECT_TRUE(shader->specularForIndex(3).isNull());
  shader->removeSpecularAtIndex(7);  // ignored
  EXPECT_EQ(shader->speculars().size(), 1u);
}

TEST_F(VL3ShaderTest, ShaderFallsBackToTheMiniatureAndOtherwiseHasNoBall) {
  // The three image bytes do not decode, which leaves the miniature as the only usable picture. It
  // is used at its own size of 65 by 65.
  vl::Dictionary broken{{"isImage", Value(true)},
                        {"image", Value(vl::Data{9, 9, 9})},
                        {"miniature", Value(pngData(65, 65, QColor(0, 0, 255)))}};
  auto withMiniature = VL3Shader::shaderWithPath(write("Mini.xml", broken));
  vl::FilterImagePtr image = withMiniature->shaderImage();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->extent(), vl::Rect(0, 0, 65, 65));
  EXPECT_NEAR(pixel(image, 30, 30)[2], 255, 2);
  auto missing = VL3Shader::shaderWithPath((folder_ / "Nowhere.xml").string());
  EXPECT_FALSE(missing->shaderImage());
  // Having no ball is a result that is kept too, so the cache counts as valid after a failed load.
  EXPECT_TRUE(missing->cacheValid());
  vl::FilterImagePtr standIn = VL3Shader::testShadingImage();
  ASSERT_TRUE(standIn);
  EXPECT_EQ(VL3Shader::testShadingImage(), standIn);
  EXPECT_GT(pixel(standIn, standIn->extent().width() / 2, standIn->extent().height() / 2)[3], 0);
}

TEST_F(VL3ShaderTest, PortableCopyKeepsTheBallAndRoundsTheMiniature) {
  vl::Dictionary preset = ball(Value(vl::KeyedArchive::archivedColor(vl::Color::rgb(0.2, 0.7, 0.3))).arrayValue(),
                               0.9, 0.4, {Value(light(1.0, rgba(1, 1, 0.5)))});
  // Stores the ball colour in archived form, unlike the plain number arrays of the other presets,
  // so that saving has something to convert.
  preset["colorBall"] = Value(vl::KeyedArchive::archivedColor(vl::Color::rgb(0.2, 0.7, 0.3)));
  preset["miniature"] = Value(pngData(65, 65, QColor(255, 0, 0)));
  const std::string original = write("Original.xml", preset);
  // Neither "new" nor "folder" exists yet, so saving has to create both on the way.
  const std::string copy = (folder_ / "new" / "folder" / "Copy.xml").string();
  ASSERT_TRUE(VLShaderCalculator::saveShaderDictionary(preset, copy));
  const Value written = vl::PropertyList::readFile(copy);
  ASSERT_TRUE(written.isDictionary());
  EXPECT_EQ(written["colorBall"].arrayValue().size(), 4u);
  // Element 1 is green, 0.7 in the archived colour, so the conversion keeps both the order and the
  // value of the components.
  EXPECT_NEAR(written["colorBall"].arrayValue()[1].doubleValue(), 0.7, 1e-6);
  EXPECT_TRUE(written["miniSpecular"].arrayValue()[0]["color"].isArray());
  ASSERT_TRUE(written["miniature"].isString());
  vl::ImagePtr mini = VLShaderCalculator::presetImage(written["miniature"]);
  ASSERT_TRUE(mini);
  vl::FilterImagePtr miniImage = VelloraFilterImageAdditions::CIImage(*mini);
  EXPECT_EQ(pixel(miniImage, 0, 0)[3], 0);  // outside the oval
  EXPECT_NEAR(pixel(miniImage, 32, 32)[0], 255, 2);
  VLShaderCalculator a, b;
  // The original holds an archived colour and the copy four numbers, yet both must render to
  // identical bytes, extra light and rotation included.
  EXPECT_TRUE(pixels(a.getImage(original, 0)) == pixels(b.getImage(copy, 0)));
  // A destination that cannot be created is reported by a false result.
  EXPECT_FALSE(VLShaderCalculator::saveShaderDictionary(preset, "/proc/no/such/place.xml"));
}

}  // namespace
