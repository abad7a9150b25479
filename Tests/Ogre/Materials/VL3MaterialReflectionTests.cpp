// Environment and reflection maps are looked up by the reflected view
// direction: the picture follows the environment's content and not the
// placement of the texture; one preset of each category matches its golden
// image. The environment and reflection pictures are the test's own, so the
// content library's pictures can change without changing these.
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Ogre/Listeners/VLCompositorListenerSupport.h"
#include "Ogre/Materials/MaterialScene.h"
#include "Support/GoldenImage.h"
#include "Support/TestEnvironment.h"

namespace {

constexpr const char* kEnvironment = "3DEnvironment/fixture_env.png";
constexpr const char* kSwappedEnvironment = "3DEnvironment/fixture_env_swapped.png";
constexpr const char* kReflection = "fixture_reflection.png";

// A sphere-map picture: warm ground below, a blue sky above with a bright
// sun high on the left; `swapped` exchanges red and blue.
QImage environmentPicture(bool swapped) {
  QImage image(128, 128, QImage::Format_RGB32);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      const double u = (x + 0.5) / 128 - 0.5, v = (y + 0.5) / 128 - 0.5;
      double r = 0.85, g = 0.45, b = 0.15;  // ground
      if (v < 0.02) r = 0.2, g = 0.45, b = 0.95;  // sky
      const double sun = std::exp(-((u + 0.15) * (u + 0.15) + (v + 0.2) * (v + 0.2)) * 150);
      r += sun, g += sun, b += sun;
      if (swapped) std::swap(r, b);
      image.setPixel(x, y, QColor::fromRgbF(std::min(r, 1.0), std::min(g, 1.0), std::min(b, 1.0)).rgb());
    }
  return image;
}

// A round reflection map: full reflection in the middle of the sphere map,
// none towards its rim.
QImage reflectionPicture() {
  QImage image(128, 128, QImage::Format_RGB32);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      const double r = std::hypot((x + 0.5) / 64 - 1, (y + 0.5) / 64 - 1);
      const int level = int(std::lround(255 * std::clamp(1.6 - 2 * r, 0.0, 1.0)));
      image.setPixel(x, y, qRgb(level, level, level));
    }
  return image;
}

// The pictures, in a folder the engine searches for 3D images.
void provideFixturePictures() {
  static bool done = false;
  if (done) return;
  const QString folder = QString::fromStdString(vltest::sandboxRoot()) + "/reflection-fixtures";
  ASSERT_TRUE(QDir().mkpath(folder + "/3DEnvironment"));
  ASSERT_TRUE(environmentPicture(false).save(folder + "/" + kEnvironment));
  ASSERT_TRUE(environmentPicture(true).save(folder + "/" + kSwappedEnvironment));
  ASSERT_TRUE(reflectionPicture().save(folder + "/" + kReflection));
  VLCompositorListenerSupport::addTextureSearchFolder(folder.toStdString());
  done = true;
}

// A preset with the test's environment and, where it has one, reflection map.
void loadReflectingPreset(vltest::MaterialScene& s, const std::string& preset,
                          const char* environment = kEnvironment) {
  provideFixturePictures();
  vltest::loadPreset(s, preset);
  ASSERT_TRUE(s.material.hasEnvironment()) << preset;
  s.material.setTextureEnvFileName(std::string(environment));
  // The environment shown in its own colours: the offset colour is the
  // picture's own (the reading fills it in).
  s.material.environmentOffsetColor();
  if (s.material.hasReflectionMap()) s.material.setReflectionMapFileName(std::string(kReflection));
}

// The text's pixels (those that differ from the background) and their mean colour.
struct Face {
  int pixels = 0;
  double red = 0, green = 0, blue = 0;
};

Face faceOf(const QImage& image) {
  const QRgb background = image.pixel(0, 0);
  Face f;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background)) +
              std::abs(qBlue(p) - qBlue(background)) < 30)
        continue;
      ++f.pixels;
      f.red += qRed(p), f.green += qGreen(p), f.blue += qBlue(p);
    }
  if (f.pixels) f.red /= f.pixels, f.green /= f.pixels, f.blue /= f.pixels;
  return f;
}

// Pixels with a channel more than 12 levels apart.
int differing(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      n += std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))}) > 12;
    }
  return n;
}

QImage rendered(const std::function<void(vltest::MaterialScene&)>& setup) {
  vltest::MaterialScene s;
  setup(s);
  return s.render();
}

}  // namespace

TEST(VL3MaterialReflectionTest, MetalAndGlassReflectTheEnvironmentWhereverTheTextureLies) {
  for (const char* preset : {"Metal/Chrome", "Glass/Clear_Glass"}) {
    SCOPED_TRACE(preset);
    const QImage plain = rendered([&](vltest::MaterialScene& s) { loadReflectingPreset(s, preset); });
    const Face face = faceOf(plain);
    ASSERT_GT(face.pixels, 2000);

    // The environment's content makes the picture: red and blue exchanged
    // in the environment exchange their weight in the text.
    const Face swapped = faceOf(
        rendered([&](vltest::MaterialScene& s) { loadReflectingPreset(s, preset, kSwappedEnvironment); }));
    EXPECT_GT(face.red - face.blue, 8) << "the warm ground reflected: " << face.red << " " << face.blue;
    EXPECT_GT(swapped.blue - swapped.red, 8) << "the swapped ground reflected: " << swapped.red << " " << swapped.blue;

    // A reflection does not move with the texture: another texture scale and
    // pan leave the (untextured) metal and glass as they were.
    const QImage moved = rendered([&](vltest::MaterialScene& s) {
      loadReflectingPreset(s, preset);
      s.material.setTextureScale(6);
      s.material.setTexturePan({90, -40});
    });
    EXPECT_LE(differing(plain, moved), face.pixels / 200) << "of " << face.pixels;

    // Turning the environment turns what the text reflects.
    const QImage turned = rendered([&](vltest::MaterialScene& s) {
      loadReflectingPreset(s, preset);
      s.material.setEvironmentAngle(2.5f);
    });
    // (the bevel's rim and the faces that catch the sky: one in twenty of the
    // text's pixels at least)
    EXPECT_GT(differing(plain, turned), face.pixels / 20);
  }
}

TEST(VL3MaterialReflectionTest, OnePresetOfEachCategoryMatchesItsGoldenImage) {
  struct Look {
    const char* golden;
    std::function<void(vltest::MaterialScene&)> setup;
  };
  const std::vector<Look> looks{
      {"ogre/preset-bump-mapping.png", [](vltest::MaterialScene& s) { vltest::loadPreset(s, "Bump Mapping/default"); }},
      {"ogre/preset-glass.png", [](vltest::MaterialScene& s) { loadReflectingPreset(s, "Glass/Clear_Glass"); }},
      {"ogre/preset-metal.png", [](vltest::MaterialScene& s) { loadReflectingPreset(s, "Metal/Chrome"); }},
      {"ogre/preset-simple.png", [](vltest::MaterialScene& s) { vltest::loadPreset(s, "Simple/Simple_02"); }},
      {"ogre/preset-toon.png", [](vltest::MaterialScene& s) { vltest::loadPreset(s, "Toon/Toon_Teal"); }},
  };
  for (const Look& look : looks) {
    const QImage image = rendered(look.setup);
    // VELLORA_WRITE_GOLDEN_MATERIALS names a folder to save the renderings to.
    if (const char* folder = std::getenv("VELLORA_WRITE_GOLDEN_MATERIALS"))
      image.save(QString::fromStdString(std::string(folder) + "/" + look.golden).replace("ogre/", ""));
    // Tolerance: at most 0.1 % of the pixels more than 2 levels off in a channel.
    const vltest::GoldenComparison golden = vltest::compareWithGolden(image, look.golden, "VELLORA_WRITE_GOLDEN_PRESET_FILE");
    EXPECT_TRUE(golden.loaded) << "missing or resized " << look.golden;
    EXPECT_LE(golden.differing, image.width() * image.height() / 1000)
        << look.golden << " worst channel difference " << golden.worst;
  }
}

// A picked environment has no tint of its own until one is read or chosen
// (the inspector clears it with the pick): the first render after the pick
// already shows the picture in its own colours, as every later render and
// the export do once the tint has been read.
TEST(VL3MaterialReflectionTest, APickedEnvironmentShowsInItsOwnColoursFromTheFirstRender) {
  for (const char* preset : {"Metal/Chrome", "Glass/Clear_Glass"}) {
    SCOPED_TRACE(preset);
    const QImage read = rendered([&](vltest::MaterialScene& s) { loadReflectingPreset(s, preset); });
    const Face face = faceOf(read);
    ASSERT_GT(face.pixels, 2000);
    vltest::MaterialScene s;
    provideFixturePictures();
    vltest::loadPreset(s, preset);
    s.material.setEnvironmentOffsetColor(std::nullopt);
    s.material.setTextureEnvFileName(std::string(kEnvironment));
    if (s.material.hasReflectionMap()) s.material.setReflectionMapFileName(std::string(kReflection));
    const QImage first = s.render();
    EXPECT_LE(differing(read, first), face.pixels / 200) << "of " << face.pixels;
    const Face shown = faceOf(first);
    EXPECT_GT(shown.red - shown.blue, 8) << "the warm ground reflected: " << shown.red << " " << shown.blue;
    // Reading the tint answers the picture's own colour and changes nothing shown.
    EXPECT_EQ(s.material.environmentOffsetColor(), s.material.environmentOriginColor());
    EXPECT_LE(differing(first, s.render()), face.pixels / 200);
  }
}
