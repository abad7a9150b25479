// Shader-ball presets of the shading fill ("Shaders/<category>/<title>.xml")
// and the bundle resource "DefaultBall.xml" that holds a new ball's values.
// Each file is written by the preset writer the editor uses; its miniature is
// the ball rendered by our shading calculator from the file itself.
#include <filesystem>
#include <string>
#include <vector>

#include "ContentGenerator.h"
#include "Filters/VLShaderCalculator.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/Color.h"
#include "VelloraImageAdditions.h"

namespace content {
namespace {

struct Light {
  double azimuth, elevation, shine, spot, border;
  vl::Color color;
};

struct Ball {
  const char* category;
  const char* file;  // without ".xml"
  const char* title;
  vl::Color ball, diffuse, specular;
  double azimuth, elevation, specShine, specSpot, specBorder, diffuseShine, diffuseSpot, diffuseBorder;
  std::vector<Light> extra;
};

vl::Value colour(const vl::Color& c) { return vl::Value(vl::KeyedArchive::archivedColor(c)); }

vl::Dictionary ballDictionary(const Ball& b) {
  vl::Array lights;
  for (const Light& l : b.extra)
    lights.push_back(vl::dict({{"azimuth", l.azimuth},
                               {"elevation", l.elevation},
                               {"shine", l.shine},
                               {"spot", l.spot},
                               {"border", l.border},
                               {"color", colour(l.color)},
                               {"enabled", 1}}));
  return vl::dict({{"version", 3},
                   {"azimuth", b.azimuth},
                   {"elevation", b.elevation},
                   {"specShine", b.specShine},
                   {"specSpot", b.specSpot},
                   {"specBorder", b.specBorder},
                   {"diffiseShine", b.diffuseShine},
                   {"diffuseSpot", b.diffuseSpot},
                   {"diffuseBorder", b.diffuseBorder},
                   {"colorBall", colour(b.ball)},
                   {"colorDiffuse", colour(b.diffuse)},
                   {"colorSpec", colour(b.specular)},
                   {"rotate", 0.0},
                   {"miniSpecular", vl::Value(lights)}})
      .dictionaryValue();
}

// Writes the ball, renders it from the written file and writes it again with
// its miniature; the miniature as a picture, or a null image on failure.
QImage writeBall(Library& library, const Ball& b, const std::string& path) {
  vl::Dictionary d = ballDictionary(b);
  if (!VLShaderCalculator::saveShaderDictionary(d, path)) {
    library.fail("cannot write the shader ball " + path);
    return {};
  }
  VLShaderCalculator calculator;
  vl::ImagePtr rendered = VLShaderCalculator::createNSImageForCIImage(calculator.getImageForXmlFile(path));
  vl::ImagePtr mini = rendered ? calculator.createMiniature(*rendered) : nullptr;
  if (!mini) {
    library.fail("cannot render the shader ball " + path);
    return {};
  }
  d["miniature"] = vl::Value(VLShaderCalculator::imageToString(*mini));
  if (!VLShaderCalculator::saveShaderDictionary(d, path)) {
    library.fail("cannot write the shader ball " + path);
    return {};
  }
  std::shared_ptr<vl::BitmapImageRep> bitmap = VelloraImageAdditions::bitmap(*mini);
  return bitmap ? bitmap->toQImage() : QImage();
}

}  // namespace

void writeShaders(Library& library) {
  using vl::Color;
  const Color white = Color::rgb(1, 1, 1);
  const std::vector<Ball> balls = {
      {"Plastic", "Red_Plastic", "Red Plastic", Color::rgb(0.75, 0.05, 0.05), Color::rgb(1, 0.3, 0.25), white,
       0.7, 1.1, 14, 0.25, 0.1, 4, 0.7, 0.2, {}},
      {"Plastic", "Blue_Plastic", "Blue Plastic", Color::rgb(0.05, 0.15, 0.6), Color::rgb(0.3, 0.5, 1), white,
       0.7, 1.1, 14, 0.25, 0.1, 4, 0.7, 0.2, {}},
      {"Plastic", "Green_Plastic", "Green Plastic", Color::rgb(0.05, 0.45, 0.1), Color::rgb(0.4, 0.9, 0.3), white,
       5.6, 1.2, 12, 0.3, 0.1, 4, 0.7, 0.2, {}},
      {"Metal", "Gold", "Gold", Color::rgb(0.45, 0.3, 0.02), Color::rgb(1, 0.8, 0.25), Color::rgb(1, 0.97, 0.8),
       0.6, 1.0, 18, 0.5, 0.3, 8, 0.9, 0.4, {{3.6, 1.7, 20, 0.4, 0, Color::rgb(1, 0.9, 0.6)}}},
      {"Metal", "Silver", "Silver", Color::rgb(0.3, 0.32, 0.35), Color::rgb(0.85, 0.88, 0.92), white,
       0.6, 1.0, 18, 0.5, 0.3, 8, 0.9, 0.4, {{3.6, 1.7, 20, 0.4, 0, white}, {1.6, 2.3, 20, 0.3, 0, white}}},
      {"Metal", "Copper", "Copper", Color::rgb(0.4, 0.15, 0.05), Color::rgb(0.95, 0.5, 0.3), Color::rgb(1, 0.85, 0.7),
       0.9, 1.0, 16, 0.45, 0.2, 7, 0.85, 0.3, {{4.0, 1.7, 20, 0.5, 0, Color::rgb(1, 0.8, 0.6)}}},
      {"Matte", "Clay", "Clay", Color::rgb(0.55, 0.3, 0.2), Color::rgb(0.9, 0.6, 0.45), Color::rgb(0.6, 0.5, 0.45),
       0.8, 1.3, 2, 0.8, 0.5, 2, 0.9, 0.6, {}},
      {"Matte", "Chalk", "Chalk", Color::rgb(0.7, 0.7, 0.68), Color::rgb(1, 1, 0.97), Color::rgb(0.7, 0.7, 0.7),
       0.8, 1.3, 2, 0.8, 0.5, 2, 0.9, 0.6, {}},
      {"Glossy", "Candy", "Candy", Color::rgb(0.8, 0.1, 0.5), Color::rgb(1, 0.5, 0.8), white,
       0.5, 1.0, 20, 0.2, 0, 5, 0.6, 0.1, {{3.9, 1.7, 20, 0.5, 0, white}, {2.2, 2.0, 20, 0.3, 0, white}}},
      {"Glossy", "Pearl", "Pearl", Color::rgb(0.75, 0.72, 0.7), Color::rgb(1, 0.97, 0.95), Color::rgb(0.9, 0.95, 1),
       0.4, 1.2, 10, 0.6, 0.4, 6, 0.8, 0.5, {{2.5, 1.9, 14, 0.6, 0.2, Color::rgb(0.9, 0.85, 1)}}},
  };
  for (const Ball& b : balls) {
    const std::string relative = std::string("Shaders/") + b.category + "/" + b.file + ".xml";
    const QImage mini = writeBall(library, b, library.contentFile(relative));
    library.addToSheet(b.title, mini);
    library.name("LocalizableShaders", b.file, b.title);
    library.name("LocalizableShaders", b.category, b.category);
  }
  // A new ball: a neutral plastic that shows every light.
  const Ball defaultBall{"", "DefaultBall", "Default Ball", Color::rgb(0.2, 0.6, 0.2), Color::rgb(0.3, 0.4, 1), white,
                         0.6, 1.5, 10, 0.5, 0, 5, 0.7, 0, {}};
  library.addToSheet("DefaultBall.xml", writeBall(library, defaultBall, library.bundle() + "/DefaultBall.xml"));
  library.name("LocalizableShaders", "Default", "Default");
}

}  // namespace content
