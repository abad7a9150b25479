/*
 * Takes shading ball presets through their full round trip: ball values or a picture become a
 * property list dictionary, the dictionary is written to a file, and the file is read back through
 * VLWorkspace and VLShaderCalculator and compared with the start values. Helpers build pictures
 * and lights with known contents, so a lost or swapped value shows as a difference. Other tests
 * feed in an old file version, damaged files, refused destinations and awkward names. The last
 * test follows a written file through the shading unit down to rendered pixels.
 */
#include "VLShaderBallFile.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "Core3/VL3Shader.h"
#include "Core3/VL3ShaderUnit.h"
#include "Filters/VLEffectFilters.h"
#include "Filters/VLShaderCalculator.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/ImageFilter/FilterContext.h"
#include "VLWorkspace.h"

namespace {

using Ball = VLShaderBallFile;
using Keys = VLShaderBallFile::Keys;
using vl::Value;
namespace fs = std::filesystem;

vl::ImagePtr imageFrom(const QImage& q) {
  return vl::Image::imageWithRepresentation(vl::BitmapImageRep::fromQImage(q));
}

// A picture with distinct pixels everywhere, so any resampling shows.
QImage pattern(int w, int h) {
  QImage q(w, h, QImage::Format_ARGB32);
  // Because 7 and 11 are odd, red repeats only after 256 columns and green only after 256 rows, so
  // no two pixels are equal in pictures up to 256 by 256. Pixel (40, 30) gets red 280 % 256 = 24,
  // green 330 % 256 = 74 and blue 70. Alpha stays 255, so premultiplying cannot change the
  // colours.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) q.setPixel(x, y, qRgba((x * 7) % 256, (y * 11) % 256, (x + y) % 256, 255));
  return q;
}

// Reads only the first representation, so the image must be non-null and have at least one. A
// representation that is no bitmap gives a null QImage. The conversion to ARGB32 matters because
// QImage's comparison treats pictures of different formats as unequal, and pattern() makes ARGB32.
QImage qimageOf(const vl::ImagePtr& image) {
  auto rep = std::dynamic_pointer_cast<vl::BitmapImageRep>(image->representations().front());
  return rep ? rep->toQImage().convertToFormat(QImage::Format_ARGB32) : QImage();
}

// Leaves out the "enabled" entry so that the caller decides whether it is 0 or absent. The colour
// goes in as a ColorObject, the form a light has in memory, not the form it has in a file.
vl::Dictionary lightValues(double azimuth, const vl::Color& color) {
  return {{Keys::azimuth, Value(azimuth)}, {Keys::elevation, Value(1.7)}, {Keys::shine, Value(12.5)},
          {Keys::spot, Value(0.25)},       {Keys::border, Value(0.3)},    {Keys::color, Value(std::make_shared<vl::ColorObject>(color))}};
}

// The nine numbers all differ, so a writer or reader that mixes up two fields cannot pass the
// comparison by chance. Keep them different when changing one.
Ball::LitBall sampleBall() {
  Ball::LitBall b;
  b.azimuth = 0.6;
  b.elevation = 1.3;
  b.specShine = 11.25;
  b.specSpot = 0.35;
  b.specBorder = 0.2;
  b.diffiseShine = 4.5;
  b.diffuseSpot = 0.75;
  b.diffuseBorder = 0.1;
  b.rotate = 2.5;
  b.colorBall = vl::Color::rgb(0.1, 0.7, 0.3, 0.8);
  b.colorDiffuse = vl::Color::rgb(0.2, 0.25, 0.9);
  b.colorSpec = vl::Color::rgb(1, 0.95, 0.5);
  vl::Dictionary off = lightValues(0.4, vl::Color::rgb(1, 0, 0));
  // This light is switched off but must still survive writing and reading; being off is a stored
  // value, not a reason to drop it.
  off[Keys::enabled] = Value(0);
  vl::Dictionary kept = lightValues(0.8, vl::Color::rgb(0, 1, 0));
  kept["note"] = Value("kept as it is");  // no "enabled": applied
  b.miniSpecular = {off, kept};
  // Made at exactly the miniature's side length, so no scaling is needed and the pixels can be
  // compared one by one after reading.
  b.miniature = imageFrom(pattern(Ball::kMiniatureSide, Ball::kMiniatureSide));
  return b;
}

// GoogleTest builds a new fixture object for each test, so dir_ is a new folder every time and
// file names cannot clash between tests. QTemporaryDir removes the folder when the fixture is
// destroyed.
class VLShaderBallFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VLEffectFilters::registerFilters();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to write
    // below an invalid folder.
    ASSERT_TRUE(dir_.isValid());
  }
  std::string path(const std::string& name) const { return dir_.path().toStdString() + "/" + name; }
  // Goes straight to PropertyList and not through writeBall, so a test can store contents that
  // writeBall's callers would not produce, such as an old version or an array at the root. A
  // failed write is reported, but the path is still returned.
  std::string writePlist(const std::string& name, const vl::Value& v) {
    EXPECT_TRUE(vl::PropertyList::writeFile(v, path(name), vl::PropertyList::Format::XML));
    return path(name);
  }
  QTemporaryDir dir_;
};

TEST_F(VLShaderBallFileTest, LitBallReadsBackEqualThroughTheReaders) {
  const Ball::LitBall ball = sampleBall();
  const vl::Dictionary written = Ball::litBallDictionary(ball);
  // Every key is there, in the written types.
  for (const char* key : {Keys::version, Keys::azimuth, Keys::elevation, Keys::specShine, Keys::specSpot,
                          Keys::specBorder, Keys::diffiseShine, Keys::diffuseSpot, Keys::diffuseBorder,
                          Keys::colorBall, Keys::colorDiffuse, Keys::colorSpec, Keys::rotate, Keys::miniature,
                          Keys::miniSpecular})
    EXPECT_TRUE(written.count(key)) << key;
  EXPECT_EQ(written.at(Keys::version), Value(3));
  // Colours and the miniature have to be raw data in the dictionary, since a property list has no
  // type of its own for them.
  for (const char* key : {Keys::colorBall, Keys::colorDiffuse, Keys::colorSpec, Keys::miniature})
    EXPECT_TRUE(written.at(key).isData()) << key;

  // The extension becomes ".xml".
  const std::optional<std::string> file = Ball::writeBall(written, path("Lit Ball.tiff"));
  ASSERT_TRUE(file);
  EXPECT_EQ(*file, path("Lit Ball.xml"));

  const std::optional<vl::Dictionary> read = VLWorkspace::readCustomShaderDictionaryFromFile(*file);
  ASSERT_TRUE(read);
  // Compares the two dictionaries whole, so an added or missing key or a changed value type fails
  // here even if the single checks below do not look at it.
  EXPECT_EQ(Value(*read), Value(written));

  // The colours and pictures decode to what was written.
  EXPECT_EQ(VLShaderCalculator::presetColor(read->at(Keys::colorBall)), ball.colorBall);
  EXPECT_EQ(VLShaderCalculator::presetColor(read->at(Keys::colorDiffuse)), ball.colorDiffuse);
  EXPECT_EQ(VLShaderCalculator::presetColor(read->at(Keys::colorSpec)), ball.colorSpec);
  const vl::Array& lights = read->at(Keys::miniSpecular).arrayValue();
  ASSERT_EQ(lights.size(), 2u);
  EXPECT_EQ(lights[0][Keys::enabled], Value(0));
  // sampleBall() gave this light no "enabled" entry; writing fills in 1, so a light without the
  // entry counts as switched on.
  EXPECT_EQ(lights[1][Keys::enabled], Value(1));
  // An entry the ball format does not know is carried through and not dropped.
  EXPECT_EQ(lights[1]["note"], Value("kept as it is"));
  EXPECT_EQ(VLShaderCalculator::presetColor(lights[1][Keys::color]), vl::Color::rgb(0, 1, 0));
  VLShaderCalculator calculator;
  const vl::ImagePtr mini = calculator.getMiniImageForXmlFile(*file);
  ASSERT_TRUE(mini);
  EXPECT_EQ(qimageOf(mini), pattern(Ball::kMiniatureSide, Ball::kMiniatureSide));
  // Having a miniature does not make a preset an image preset; this ball was written without being
  // marked as one.
  EXPECT_FALSE(VLShaderCalculator::isCustomImageForXmlFile(*file));

  // And back into values.
  const Ball::LitBall again = Ball::litBallFromDictionary(*read);
  // These are exact comparisons of doubles, without a tolerance, so the file must keep enough
  // digits to restore the same value.
  EXPECT_EQ(again.azimuth, ball.azimuth);
  EXPECT_EQ(again.elevation, ball.elevation);
  EXPECT_EQ(again.specShine, ball.specShine);
  EXPECT_EQ(again.specSpot, ball.specSpot);
  EXPECT_EQ(again.specBorder, ball.specBorder);
  EXPECT_EQ(again.diffiseShine, ball.diffiseShine);
  EXPECT_EQ(again.diffuseSpot, ball.diffuseSpot);
  EXPECT_EQ(again.diffuseBorder, ball.diffuseBorder);
  EXPECT_EQ(again.rotate, ball.rotate);
  EXPECT_EQ(again.colorBall, ball.colorBall);
  ASSERT_EQ(again.miniSpecular.size(), 2u);
  // On the way back a light's colour is a ColorObject again, as lightValues() made it, so the
  // result can be passed to litBallDictionary() once more.
  EXPECT_EQ(again.miniSpecular[0].at(Keys::color).objectAs<vl::ColorObject>()->color(), vl::Color::rgb(1, 0, 0));
  EXPECT_EQ(again.miniSpecular[1].at(Keys::shine), Value(12.5));
}

TEST_F(VLShaderBallFileTest, ImagePresetReadsBackUnchanged) {
  // No picture gives no preset, rather than a dictionary with an empty picture in it.
  EXPECT_FALSE(Ball::imagePresetDictionary(nullptr));
  // Deliberately not square: the stored picture has to keep 130 by 97 while the miniature made
  // from it has to come out square.
  const QImage picture = pattern(130, 97);
  const std::optional<vl::Dictionary> preset = Ball::imagePresetDictionary(imageFrom(picture));
  ASSERT_TRUE(preset);
  EXPECT_EQ(preset->size(), 3u);
  EXPECT_EQ(preset->at(Keys::isImage), Value(true));
  const std::optional<std::string> file = Ball::writeBall(*preset, path("Picture.xml"));
  ASSERT_TRUE(file);
  const std::optional<vl::Dictionary> read = VLWorkspace::readCustomShaderDictionaryFromFile(*file);
  ASSERT_TRUE(read);
  EXPECT_EQ(Value(*read), Value(*preset));
  EXPECT_TRUE(VLShaderCalculator::isCustomImageForXmlFile(*file));
  const vl::ImagePtr image = VLShaderCalculator::presetImage(read->at(Keys::image));
  ASSERT_TRUE(image);
  // The preset holds the picture at full size; only the miniature is scaled.
  EXPECT_EQ(qimageOf(image), picture);
  VLShaderCalculator calculator;
  const vl::ImagePtr mini = calculator.getMiniImageForXmlFile(*file);
  ASSERT_TRUE(mini);
  EXPECT_EQ(qimageOf(mini).size(), QSize(Ball::kMiniatureSide, Ball::kMiniatureSide));
  // The picture is drawn scaled into the whole miniature.
  EXPECT_EQ(qAlpha(qimageOf(mini).pixel(0, 0)), 255);
  EXPECT_EQ(qAlpha(qimageOf(mini).pixel(64, 64)), 255);
}

// A file of the first version is upgraded on reading; written again it is
// version 3 and reads with the same values, not converted a second time.
TEST_F(VLShaderBallFileTest, FirstVersionFileIsUpgradedAndWrittenAsVersion3) {
  const std::string old = writePlist("Old.xml", vl::dict({{"version", 1},
                                                          {"azimuth", 0.25},
                                                          {"rotate", 0.5},
                                                          {"specBorder", 4},
                                                          {"diffuseBorder", 2},
                                                          {"elevation", 1.5},
                                                          {"specShine", 6},
                                                          {"specSpot", 0.4},
                                                          {"diffiseShine", 3},
                                                          {"diffuseSpot", 0.2}}));
  const std::optional<vl::Dictionary> upgraded = VLWorkspace::readCustomShaderDictionaryFromFile(old);
  ASSERT_TRUE(upgraded);
  // The upgrade converts the values but leaves the version entry at 1. Writing this dictionary out
  // as it stands would therefore mark converted values as old ones; going through
  // litBallFromDictionary() and litBallDictionary() sets version 3.
  EXPECT_EQ(upgraded->at(Keys::version), Value(1));
  // The old file has no list of extra lights, and reading adds an empty one, so later code finds
  // the key.
  EXPECT_EQ(upgraded->at(Keys::miniSpecular), Value(vl::Array()));
  const Ball::LitBall ball = Ball::litBallFromDictionary(*upgraded);
  // Version 1 stores angles as parts of a full turn: 0.25 * 2 pi = pi / 2 here, and rotate 0.5
  // becomes pi. The borders change scale too, 4 to about 0.1 and 2 to about 0.05.
  EXPECT_NEAR(ball.azimuth, std::numbers::pi / 2, 1e-12);
  EXPECT_NEAR(ball.rotate, std::numbers::pi, 1e-12);
  EXPECT_NEAR(ball.specBorder, 0.1, 1e-8);
  EXPECT_NEAR(ball.diffuseBorder, 0.05, 1e-8);
  // The file itself was not touched.
  EXPECT_EQ(vl::PropertyList::readFile(old)[Keys::azimuth], Value(0.25));

  // Writes over the old file, so the next read shows whether the version decides about converting.
  // A second conversion would turn azimuth pi / 2 into pi * pi, about 9.87, and the equality
  // checks below would fail.
  ASSERT_TRUE(Ball::writeBall(Ball::litBallDictionary(ball), old));
  const std::optional<vl::Dictionary> saved = VLWorkspace::readCustomShaderDictionaryFromFile(old);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->at(Keys::version), Value(3));
  for (const char* key : {Keys::azimuth, Keys::elevation, Keys::specShine, Keys::specSpot, Keys::specBorder,
                          Keys::diffiseShine, Keys::diffuseSpot, Keys::diffuseBorder, Keys::rotate})
    EXPECT_EQ(saved->at(key), upgraded->at(key)) << key;
}

// Broken files and payloads give a logged error and a safe result.
TEST_F(VLShaderBallFileTest, BrokenFilesAndPayloadsAreLoggedAndReadSafely) {
  // The stream is a temporary that closes at the end of this statement, so the cut-off text is on
  // disk before the loop reads it.
  std::ofstream(path("Garbage.xml")) << "<plist><dict><key>azimuth";
  const std::string notDictionary = writePlist("Array.xml", vl::array({1, 2}));
  // Three different failures: text that does not parse, a valid property list with an array at its
  // root, and no file at all.
  for (const std::string& file : {path("Garbage.xml"), notDictionary, path("Missing.xml")}) {
    // A new capture for each file, so that a message about one file cannot satisfy the check for
    // the next.
    vl::LogCapture log;
    EXPECT_FALSE(VLWorkspace::readCustomShaderDictionaryFromFile(file)) << file;
    EXPECT_FALSE(log.lines().empty()) << file;
  }

  // A version 3 file with broken values: colours that do not decode read
  // white, lights that are no dictionaries are left out, numbers of another
  // type read 0, a picture that does not decode is none.
  const std::string broken = writePlist(
      "Broken.xml",
      vl::dict({{"version", 3},
                {"azimuth", "north"},
                {"elevation", 1.0},
                {"colorBall", vl::Data{1, 2, 3, 4}},
                {"colorSpec", vl::array({1, "x", 3})},
                {"miniature", vl::Data{9, 9, 9}},
                {"miniSpecular", vl::array({7, vl::dict({{"azimuth", 0.5}, {"color", vl::Data{0}}})})}}));
  vl::LogCapture log;
  const std::optional<vl::Dictionary> read = VLWorkspace::readCustomShaderDictionaryFromFile(broken);
  // Wrong values inside a dictionary do not make the read fail; only the file's overall shape
  // does. litBallFromDictionary() then puts defaults in their place.
  ASSERT_TRUE(read);
  const Ball::LitBall ball = Ball::litBallFromDictionary(*read);
  EXPECT_EQ(ball.azimuth, 0);
  EXPECT_EQ(ball.elevation, 1.0);
  EXPECT_EQ(ball.colorBall, vl::Color::rgb(1, 1, 1));
  EXPECT_EQ(ball.colorSpec, vl::Color::rgb(1, 1, 1));
  EXPECT_FALSE(ball.miniature);
  // The list held two entries; the number 7 is dropped, and the dictionary stays even though its
  // colour cannot be decoded.
  ASSERT_EQ(ball.miniSpecular.size(), 1u);
  EXPECT_EQ(ball.miniSpecular[0].at(Keys::color).objectAs<vl::ColorObject>()->color(), vl::Color::rgb(1, 1, 1));
  EXPECT_TRUE(log.contains("colour cannot be read"));
  EXPECT_TRUE(log.contains("picture cannot be read"));
  EXPECT_TRUE(log.contains("not a dictionary"));
  // A ball with very many lights keeps the first ones up to the limit.
  vl::Array many(1000, vl::Value(vl::Dictionary{{Keys::shine, Value(3.0)}}));
  // The dictionary has only the list of lights, so this also relies on the other keys being
  // allowed to be absent.
  const Ball::LitBall crowded = Ball::litBallFromDictionary({{Keys::miniSpecular, Value(many)}});
  EXPECT_EQ(crowded.miniSpecular.size(), Ball::kMaxExtraLights);
  EXPECT_TRUE(log.contains("more than 64 extra lights"));
  // Written again, the broken payloads are replaced by readable ones.
  const std::optional<std::string> again = Ball::writeBall(Ball::litBallDictionary(ball), broken);
  ASSERT_TRUE(again);
  const auto reread = VLWorkspace::readCustomShaderDictionaryFromFile(*again);
  ASSERT_TRUE(reread);
  EXPECT_EQ(VLShaderCalculator::presetColor(reread->at(Keys::colorBall)), vl::Color::rgb(1, 1, 1));
}

TEST_F(VLShaderBallFileTest, WritingRefusesTheProgramsPresetsAndUnwritablePlaces) {
  const vl::Dictionary ball = Ball::litBallDictionary(sampleBall());
  vl::LogCapture log;
  EXPECT_FALSE(Ball::writeBall(ball, VLWorkspace::shadersPath() + "/Default/DefaultBall.xml"));
  EXPECT_TRUE(log.contains("error in saving file"));
  // Without clearing, the message from the first refusal would satisfy the next check as well.
  log.clear();
  // Linux does not let folders be created under /proc, so this write fails even when the tests run
  // as root.
  EXPECT_FALSE(Ball::writeBall(ball, "/proc/no/such/place/Ball.xml"));
  EXPECT_TRUE(log.contains("error in saving file"));
  EXPECT_FALSE(Ball::writeBall(ball, ""));
  // A file where the folder should be: nothing is written, the file stays.
  const std::string blocker = writePlist("Blocker.xml", vl::dict({{"version", 3}, {"azimuth", 1.0}}));
  EXPECT_FALSE(Ball::writeBall(ball, blocker + "/Ball.xml"));
  EXPECT_EQ(vl::PropertyList::readFile(blocker)[Keys::azimuth], Value(1.0));
}

// Slashes and control characters become dashes, and leading dots and spaces go, so a title can
// name neither a hidden file nor a parent folder. In "../../etc/passwd" the first dots vanish and
// the inner ".." comes out as a single dot, giving "-.-etc-passwd". A title with nothing left
// gives no name, which callers must handle.
TEST(VLShaderBallNames, TitlesBecomePlainNamesInsideTheFolder) {
  const struct {
    const char* title;
    std::optional<std::string> name;
  } cases[] = {{"Custom 001", "Custom 001"},
               {"a/b", "a-b"},
               {"../../etc/passwd", "-.-etc-passwd"},
               {"..", std::nullopt},
               {".hidden", "hidden"},
               {"  . x ", "x"},
               {"", std::nullopt},
               {"...", std::nullopt},
               {"tab\there", "tab-here"},
               {"Ball\xC3\xA9", "Ball\xC3\xA9"}};
  for (const auto& c : cases) EXPECT_EQ(VLShaderBallFile::sanitizedBallName(c.title), c.name) << c.title;
  const std::string longName(500, 'x');
  EXPECT_EQ(VLShaderBallFile::sanitizedBallName(longName)->size(), VLShaderBallFile::kMaxNameLength);
  // A cut never ends inside a UTF-8 sequence.
  const std::string accents = std::string(199, 'x') + "\xC3\xA9\xC3\xA9";
  // The name is 199 letters plus two characters of two bytes, 203 bytes in all. A cut after 200
  // bytes would keep half of the first accent, so the whole character goes and 199 remain.
  EXPECT_EQ(*VLShaderBallFile::sanitizedBallName(accents), std::string(199, 'x'));

  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString() + "/Custom/";
  fs::create_directories(folder);
  EXPECT_EQ(VLShaderBallFile::pathForBallNamed(folder, "My Ball"), folder + "My Ball.xml");
  // A title that already ends in ".xml" does not get the extension twice.
  EXPECT_EQ(VLShaderBallFile::pathForBallNamed(folder, "My Ball.xml"), folder + "My Ball.xml");
  EXPECT_EQ(VLShaderBallFile::pathForBallNamed(folder, "../Out"), folder + "-Out.xml");
  EXPECT_EQ(VLShaderBallFile::pathForBallNamed(folder, "/"), folder + "-.xml");
  // Without its extension the title is only a dot and a space, which leaves no name, so there is
  // no path either.
  EXPECT_FALSE(VLShaderBallFile::pathForBallNamed(folder, ". .xml"));
  // A link in the folder that leads out is refused.
  fs::create_symlink(dir.path().toStdString(), folder + "Link.xml");
  // The name itself is harmless; the refusal comes from where the existing link points, the parent
  // of the folder. The check therefore has to look at the file system and not just at the text.
  EXPECT_FALSE(VLShaderBallFile::pathForBallNamed(folder, "Link"));
}

// A written ball is what the shading fill uses: the shader of the shading
// unit renders it as a disc of the ball colour lit by its lights.
TEST_F(VLShaderBallFileTest, WrittenBallRendersInTheShadingUnit) {
  Ball::LitBall ball = sampleBall();
  ball.colorBall = vl::Color::rgb(0.9, 0.1, 0.1);
  // Black for the diffuse, specular and extra lights means they add no colour, so the centre pixel
  // can be judged by the ball colour alone.
  ball.colorDiffuse = vl::Color::rgb(0, 0, 0);
  ball.colorSpec = vl::Color::rgb(0, 0, 0);
  for (vl::Dictionary& light : ball.miniSpecular) light[Keys::color] = Value(std::make_shared<vl::ColorObject>(vl::Color::rgb(0, 0, 0)));
  const std::optional<std::string> file = Ball::writeBall(Ball::litBallDictionary(ball), path("Red.xml"));
  ASSERT_TRUE(file);

  VL3ShaderUnit unit;
  unit.setPathToShaderFile(*file);
  ASSERT_TRUE(unit.shader());
  const vl::FilterImagePtr image = unit.shader()->shaderImage();
  ASSERT_TRUE(image);
  const vl::Rect extent = image->extent();
  EXPECT_GT(extent.size.width, 0);
  const vl::Point centre(extent.origin.x + extent.size.width / 2, extent.origin.y + extent.size.height / 2);
  std::vector<uint8_t> p = vl::FilterContext::shared().createRGBA8(image, vl::Rect(centre.x, centre.y, 1, 1));
  ASSERT_EQ(p.size(), 4u);
  // Alpha is the divisor in the next two checks, so the test must stop here if it is zero.
  ASSERT_GT(p[3], 0);
  // Multiplying by 255 and dividing by alpha undoes premultiplication, so a partly transparent
  // pixel is judged fairly: red 115 at alpha 128 gives 229. The ball's 0.9 red is about 230 and
  // its 0.1 green about 26, so the limits 200 and 50 leave room for shading and rounding.
  EXPECT_GT(p[0] * 255 / p[3], 200);
  EXPECT_LT(p[1] * 255 / p[3], 50);
  // Outside the disc nothing is drawn.
  std::vector<uint8_t> corner = vl::FilterContext::shared().createRGBA8(image, vl::Rect(extent.origin.x + 1, extent.origin.y + 1, 1, 1));
  ASSERT_EQ(corner.size(), 4u);
  EXPECT_EQ(corner[3], 0);
  // Both extra lights were read, the switched-off one too (it is not applied).
  ASSERT_TRUE(unit.shader()->calculator());
  EXPECT_EQ(unit.shader()->calculator()->valuesArray().size(), 2u);
  EXPECT_EQ(unit.shader()->calculator()->lastPassCount(), 3);
}

}  // namespace
