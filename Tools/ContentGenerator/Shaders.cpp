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

// Writes a table of shading balls as XML presets, each with a small picture of itself inside.
// ballDictionary turns a Ball and its extra Lights into the stored keys; writeBall saves that
// dictionary, lets the calculator render the saved file, adds the miniature and saves again. The
// first save has to succeed before the render, which reads from the path. writeShaders runs this
// for the table, passing pictures and names to the library, and then for the default ball, which
// goes to the bundle instead.
struct Light {
  // The table fills these by position, so {5.4, 0.5, 20, 0.05, 1, colour} is azimuth 5.4,
  // elevation 0.5, shine 20, spot 0.05 and border 1.
  double azimuth, elevation, shine, spot, border;
  vl::Color color;
};

struct Ball {
  const char* category;
  const char* file;  // without ".xml"
  const char* title;
  vl::Color ball, diffuse, specular;
  // Also filled by position, the specular three before the diffuse three: "20, 0.06, 1, 1.5, 0, 0"
  // gives specShine 20, specSpot 0.06, specBorder 1 and diffuseShine 1.5. Azimuth and elevation
  // are stored once for the ball, while an extra light carries its own.
  double azimuth, elevation, specShine, specSpot, specBorder, diffuseShine, diffuseSpot, diffuseBorder;
  std::vector<Light> extra;
};

vl::Value colour(const vl::Color& c) { return vl::Value(vl::KeyedArchive::archivedColor(c)); }

// Holds everything but the miniature, which writeBall adds later. Extra lights keep their table
// order and are all enabled; a ball without them gets an empty "miniSpecular" list, not a missing
// key.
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
  // The key strings are the file format, including the spelling "diffiseShine"; changing one
  // changes what a reader of the files finds.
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
  // Kept for both saves, so the second file differs from the rendered one by the miniature alone.
  vl::Dictionary d = ballDictionary(b);
  if (!VLShaderCalculator::saveShaderDictionary(d, path)) {
    library.fail("cannot write the shader ball " + path);
    return {};
  }
  VLShaderCalculator calculator;
  // Works from the path and not from the dictionary, so a preset that does not survive being
  // written and read back shows up here.
  vl::ImagePtr rendered = VLShaderCalculator::createNSImageForCIImage(calculator.getImageForXmlFile(path));
  vl::ImagePtr mini = rendered ? calculator.createMiniature(*rendered) : nullptr;
  // Covers a failed render and a failed reduction alike. The file of the first save stays in
  // place, without a miniature.
  if (!mini) {
    library.fail("cannot render the shader ball " + path);
    return {};
  }
  d["miniature"] = vl::Value(VLShaderCalculator::imageToString(*mini));
  if (!VLShaderCalculator::saveShaderDictionary(d, path)) {
    library.fail("cannot write the shader ball " + path);
    return {};
  }
  // The sheet gets the same reduced picture that was stored, not the full render.
  std::shared_ptr<vl::BitmapImageRep> bitmap = VelloraImageAdditions::bitmap(*mini);
  return bitmap ? bitmap->toQImage() : QImage();
}

}  // namespace

void writeShaders(Library& library) {
  using vl::Color;
  const Color white = Color::rgb(1, 1, 1);
  // Diffuse light: a broad falloff without a spot; main light: a sharper
  // highlight with a small soft spot; extra lights: small rim spots.
  const double az = 5.5, el = 0.8;
  // Metal rows use a lower specShine and a higher diffuseShine than plastic ones (12 and 3 against
  // 20 and 1.5) and add one or two extra lights; matte rows set specSpot and specBorder to 0.
  const std::vector<Ball> balls = {
      {"Plastic", "Red_Plastic", "Red Plastic", Color::rgb(0.35, 0.02, 0.02), Color::rgb(0.95, 0.15, 0.1), white,
       az, el, 20, 0.06, 1, 1.5, 0, 0, {}},
      {"Plastic", "Blue_Plastic", "Blue Plastic", Color::rgb(0.02, 0.05, 0.3), Color::rgb(0.2, 0.4, 1), white,
       az, el, 20, 0.06, 1, 1.5, 0, 0, {}},
      {"Plastic", "Green_Plastic", "Green Plastic", Color::rgb(0.02, 0.25, 0.05), Color::rgb(0.3, 0.85, 0.25), white,
       az, el, 20, 0.06, 1, 1.5, 0, 0, {}},
      {"Metal", "Gold", "Gold", Color::rgb(0.3, 0.17, 0.0), Color::rgb(0.95, 0.7, 0.2), Color::rgb(1, 0.95, 0.75),
       az, el, 12, 0.1, 0.8, 3, 0, 0, {{5.4, 0.5, 20, 0.05, 1, Color::rgb(1, 0.85, 0.5)}}},
      {"Metal", "Silver", "Silver", Color::rgb(0.15, 0.16, 0.18), Color::rgb(0.75, 0.78, 0.82), white,
       az, el, 12, 0.1, 0.8, 3, 0, 0, {{5.4, 0.5, 20, 0.05, 1, white}, {0.8, 0.4, 20, 0.04, 1, Color::rgb(0.7, 0.8, 1)}}},
      {"Metal", "Copper", "Copper", Color::rgb(0.25, 0.08, 0.02), Color::rgb(0.9, 0.45, 0.25), Color::rgb(1, 0.8, 0.65),
       az, el, 12, 0.1, 0.8, 3, 0, 0, {{5.4, 0.5, 20, 0.05, 1, Color::rgb(1, 0.75, 0.55)}}},
      {"Matte", "Clay", "Clay", Color::rgb(0.3, 0.14, 0.08), Color::rgb(0.85, 0.5, 0.35), Color::rgb(0.35, 0.3, 0.28),
       az, el, 4, 0, 0, 1, 0, 0, {}},
      {"Matte", "Chalk", "Chalk", Color::rgb(0.4, 0.4, 0.38), Color::rgb(0.97, 0.97, 0.94), Color::rgb(0.3, 0.3, 0.3),
       az, el, 4, 0, 0, 1, 0, 0, {}},
      {"Glossy", "Candy", "Candy", Color::rgb(0.4, 0.02, 0.2), Color::rgb(1, 0.3, 0.65), white,
       az, el, 20, 0.05, 1, 2, 0, 0, {{5.5, 0.6, 20, 0.04, 1, white}, {4.0, 0.3, 20, 0.03, 1, white}}},
      {"Glossy", "Pearl", "Pearl", Color::rgb(0.45, 0.43, 0.42), Color::rgb(0.98, 0.95, 0.92), Color::rgb(0.9, 0.95, 1),
       az, el, 8, 0.12, 1, 1.2, 0, 0, {{5.4, 0.5, 14, 0.08, 1, Color::rgb(0.9, 0.8, 1)}}},
  };
  for (const Ball& b : balls) {
    // Built from the file name, not the title, for example "Shaders/Plastic/Red_Plastic.xml".
    const std::string relative = std::string("Shaders/") + b.category + "/" + b.file + ".xml";
    // A null picture after a failure does not end the loop; the ball's names are registered all
    // the same.
    const QImage mini = writeBall(library, b, library.contentFile(relative));
    library.addToSheet(b.title, mini);
    // Maps the name without its extension to the title, "Red_Plastic" to "Red Plastic". The
    // category below maps to itself and is repeated for each ball in it.
    library.name("LocalizableShaders", b.file, b.title);
    library.name("LocalizableShaders", b.category, b.category);
  }
  // A new ball: a neutral plastic that shows every light.
  const Ball defaultBall{"", "DefaultBall", "Default Ball", Color::rgb(0.1, 0.35, 0.1), Color::rgb(0.3, 0.8, 0.3), white,
                         az, el, 16, 0.08, 1, 1.5, 0, 0, {}};
  // The category is empty because this path is built from the bundle folder and never uses it.
  library.addToSheet("DefaultBall.xml", writeBall(library, defaultBall, library.bundle() + "/DefaultBall.xml"));
  library.name("LocalizableShaders", "Default", "Default");
}

}  // namespace content
