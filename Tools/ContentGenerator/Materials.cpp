// 3D material presets: property lists {"material unit 3D": material
// dictionary} in the category folders of "3DMaterials", named without an
// extension as the material template path names them ("Simple/Simple_02").
// The preview is the engine's own material preview of the written preset
// (the sample letter lit by the preset's lights), as the material inspector
// would make it.
#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <filesystem>

#include "ArchiveKeys.h"
#include "Core3/VL3MaterialPreviewMaker.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "ContentGenerator.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Image.h"
#include "Procedural.h"
#include "VLEnvironment.h"
#include "VelloraColorAdditions.h"
#include "VelloraImageAdditions.h"

namespace content {
namespace {

// Turns a table of 3D material presets into property lists and gives them a picture drawn by the
// engine itself. writeMaterials walks the table; for a row, materialDictionary builds the
// contents, with colours from passColours and lights from lighting. The list has to be on disk
// before enginePreview can load it by its template path, so a row is written without a picture,
// rendered, then written again with the PNG inside. The Library object gathers failures, sheet
// pictures and names on the way. A last grey preset takes the same path just for its picture.
struct Material {
  const char* category;
  const char* file;
  const char* title;
  // Specular is stored as given. Ambient and diffuse are stored as given only with a texture;
  // without one, passColours turns diffuse into the tint and reduces ambient to a grey.
  vl::Color ambient, diffuse, specular;
  double glossiness;        // "ModelGlossiness", 0 (dull) to 1 (sharp highlight)
  // Null also selects the tinting path in passColours and "WhiteTexture.jpg" as the stored texture
  // name.
  const char* texture;      // below Textures/, or null
  const char* environment;  // below Textures/, or null
  // Stored even when environment is null; the table uses 0 there.
  double environmentPower;
  const char* normalMap;    // below Textures/ ("Normals/..."), or null
  double bumpPower;
  double glass;             // "GlassTransparency"
  // True switches the gradient on and stores "ToonGradient" as 0.5; false stores 0.
  bool toon;
  const char* reflectionMap;  // below Textures/ (a grey mask of where it reflects), or null
};

vl::Value colour(const vl::Color& c) { return vl::Value(vl::KeyedArchive::archivedColor(c)); }

// The light's colour serves for both its diffuse and its specular part. "OppositeSide" follows
// from the sign of z, so a light at z = 0.8 gets false, one at z = -0.2 would get true, and z = 0
// counts as the front.
vl::Value spot(double x, double y, double z, const vl::Color& c, bool shadow) {
  return vl::dict({{"state", true},
                   {"DiffuseColor", colour(c)},
                   {"SpecularColor", colour(c)},
                   {"X", x},
                   {"Y", y},
                   {"Z", z},
                   {"OppositeSide", z < 0},
                   {"Shadow", shadow}});
}

// Every preset gets this same rig, so previews differ by material and not by light. The full white
// spot casts the shadow; the dimmer, slightly blue one on the other side of x = 0 fills in without
// a second shadow.
vl::Value lighting() {
  return vl::dict({{"Brightness", 1.0},
                   {"AmbientLightColor", colour(vl::Color::rgb(0.25, 0.25, 0.25))},
                   {"LightDictionary",
                    vl::dict({{"Spotlights", vl::dict({{"Spot1", spot(-0.6, 0.7, 0.8, vl::Color::rgb(1, 1, 1), true)},
                                                        {"Spot2", spot(0.8, 0.2, 0.6, vl::Color::rgb(0.45, 0.45, 0.5), false)}})}})}});
}

// Encodes in memory: the buffer writes into bytes and has to be open before save. The result is a
// copy, so it outlives both locals.
vl::Data png(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return vl::Data(bytes.begin(), bytes.end());
}

// The largest of red, green and blue, with alpha left out; (0.85, 0.12, 0.1) gives 0.85.
// passColours uses it as the strength of a colour regardless of hue.
double maxComponent(const vl::Color& c) {
  const vl::RGBAColor v = VelloraColorAdditions::toRGBAColor(c);
  return std::max({v.red, v.green, v.blue});
}

// The program multiplies the (tinted) texture by the pass colours. A preset
// without a texture keeps its colour in the white texture's tint alone, with
// neutral pass colours, so that a solid colour or a tint chosen later shows
// as chosen; the ambient grey keeps the preview's share of ambient light. A
// textured preset keeps its pass colours and tints nothing: its tint is the
// texture's own dominant colour.
struct PassColours {
  // These two become the ambient and diffuse colours of the preset; an empty tint leaves
  // "TextureOffsetColorData" out of the dictionary.
  vl::Color ambient, diffuse;
  std::optional<vl::Color> tint;
};

// Chooses the colours for materialDictionary by whether the preset names a texture. It runs again
// each time the dictionary is built, so a textured preset has its picture read once per write.
PassColours passColours(Library& library, const Material& m) {
  if (m.texture) {
    const std::string file = library.contentFile(std::string("Textures/") + m.texture);
    const vl::ImagePtr image = vl::Image::imageWithContentsOfFile(file);
    // A missing picture is reported but does not stop the preset: it is still built with its own
    // pass colours and no tint.
    if (!image) library.fail(std::string("a material names the missing picture ") + m.texture);
    return {m.ambient, m.diffuse, image ? std::optional<vl::Color>(VelloraImageAdditions::appropriateColor(*image))
                                        : std::nullopt};
  }
  const double colour = maxComponent(m.diffuse);
  // Keeps the ratio of ambient to diffuse strength, scaled by 0.4. Red Plastic has 0.6 and 0.85,
  // so 0.4 * 0.6 / 0.85 gives about 0.28. Against the fixed diffuse of 0.8 that is half the
  // original ratio. A black diffuse colour would divide by zero and gets 0 instead, and the clamp
  // holds an ambient much stronger than the diffuse at 1.
  const double ambient = colour > 0 ? clamp01(0.4 * maxComponent(m.ambient) / colour) : 0.0;
  // The preset's diffuse colour moves into the tint whole, hue and strength, which is why the
  // diffuse pass can be the same grey for all untextured presets.
  return {vl::Color::rgb(ambient, ambient, ambient), vl::Color::rgb(0.8, 0.8, 0.8), m.diffuse};
}

// Builds the whole preset, whether or not a picture exists yet. The two writes of a preset pass
// the same material and differ in previewPNG alone, so what the engine rendered is what the final
// file describes.
vl::Value materialDictionary(Library& library, const Material& m, const vl::Data& previewPNG) {
  const PassColours pass = passColours(library, m);
  // The "Has..." flags test the same pointers as the file names added further down, so a flag and
  // its name agree; a new map needs both. "MaterialTemplate" is the path below "3DMaterials", such
  // as "Metal/Gold", and must match the string enginePreview loads by.
  vl::Dictionary d = vl::dict({{key_unitName, "materialUnit"},
                               {"BuildVersion", VLEnvironment::buildVersion()},
                               {"MaterialTemplate", std::string(m.category) + "/" + m.file},
                               {"AmbientColorData", colour(pass.ambient)},
                               {"DiffuseColorData", colour(pass.diffuse)},
                               {"SpecularColorData", colour(m.specular)},
                               {"lighting unit 3D", lighting()},
                               {"TexturePan", "{0, 0}"},
                               {"TextureScale", 1.0},
                               {"TextureAngle", 0.0},
                               {"HasEnvironment", m.environment != nullptr},
                               {"EnvironmentPower", m.environmentPower},
                               {"EnvironmentAngle", 0.0},
                               {"EnvironmentOffsetColorData", colour(vl::Color::rgb(1, 1, 1))},
                               {"EnvironmentBlendMode", 0},
                               {"BumpPower", m.bumpPower},
                               {"NormalMapScale", 1.0},
                               {"ShowToonGradient", m.toon},
                               {"ToonGradient", m.toon ? 0.5 : 0.0},
                               {"ModelGlossiness", m.glossiness},
                               {"GlassTransparency", m.glass},
                               {"EnvironmentGlossiness", m.environment ? 0.8 : 0.0},
                               {"HasBumpMap", m.normalMap != nullptr},
                               {"NormalGlossiness", 0.5},
                               {"Material3DDisplayName", m.title},
                               {"HasReflectionMap", m.reflectionMap != nullptr}})
                        .dictionaryValue();
  // With no picture the key is left out rather than stored empty; this is the state of the first
  // write and of a preset whose preview failed.
  if (!previewPNG.empty()) d["PreviewImageData"] = vl::Value(previewPNG);
  // A texture name is present in every preset, since the tint needs a texture to act on; the white
  // one lets the tint show unchanged.
  d["TextureFileName"] = vl::Value(m.texture ? std::string(m.texture) : std::string("WhiteTexture.jpg"));
  if (pass.tint) d["TextureOffsetColorData"] = colour(*pass.tint);
  // Environment, normal and reflection maps are stored by name without being opened here; the base
  // texture alone is looked up, in passColours.
  if (m.environment) d["EnvironmentFileName"] = vl::Value(std::string(m.environment));
  if (m.normalMap) d["NormalMapFileName"] = vl::Value(std::string(m.normalMap));
  if (m.reflectionMap) d["ReflectionMapFileName"] = vl::Value(std::string(m.reflectionMap));
  return vl::Value(std::move(d));
}

// The engine's preview of the preset at the template path, as PNG; empty
// (a failure) when the preset does not load or nothing is drawn.
vl::Data enginePreview(Library& library, const std::string& templatePath) {
  VL3MaterialUnit3D unit;
  // Loads by template path, not by file path, so the preset must already be written to its place
  // under "3DMaterials".
  if (!unit.loadFromFile(templatePath)) {
    library.fail("the material preset " + templatePath + " does not load");
    return {};
  }
  // Capturing starts after the load, so the lines reported below come from making the preview.
  vl::LogCapture log;
  const vl::ImagePtr image = VL3MaterialPreviewMaker::makePreviewOfMaterialUnit(unit);
  // A logged line counts as a failure but does not end the preview; the picture is still examined
  // and may be returned. The lines are copied first, so reporting cannot change the list being
  // walked.
  for (const std::string& line : std::vector<std::string>(log.lines())) library.fail("the preview of " + templatePath + " logs: " + line);
  // A missing image or bitmap ends up as an empty QImage. Its height is 0, the scan below never
  // runs, and the case joins that of a fully transparent picture.
  std::shared_ptr<vl::BitmapImageRep> bitmap = image ? VelloraImageAdditions::bitmap(*image) : nullptr;
  const QImage pixels = bitmap ? bitmap->toQImage() : QImage();
  bool drawn = false;
  // Tests every second pixel in both directions and stops at the first that is not fully
  // transparent; in a 4 by 4 picture it looks at x and y of 0 and 2. One hit is enough to count as
  // drawn.
  for (int y = 0; y < pixels.height() && !drawn; y += 2)
    for (int x = 0; x < pixels.width() && !drawn; x += 2) drawn = qAlpha(pixels.pixel(x, y)) > 0;
  if (!drawn) {
    library.fail("the engine draws nothing for the material preset " + templatePath);
    return {};
  }
  // A preset with an empty title, like the blank one at the end of writeMaterials, is labelled by
  // its path.
  library.addToSheet(unit.displayName().empty() ? templatePath : unit.displayName(), pixels);
  return png(pixels);
}

}  // namespace

// Writes the presets in table order, then the shared fallback picture. A failure is reported to
// the library and the remaining presets still follow.
void writeMaterials(Library& library) {
  using vl::Color;
  const Color white = Color::rgb(1, 1, 1);
  const char* studio = "3DEnvironment/env_studio.jpg";
  const char* sky = "3DEnvironment/env_sky.jpg";
  const char* sunset = "3DEnvironment/env_sunset.jpg";
  const char* room = "3DEnvironment/env_interior.jpg";
  // Rows are positional: after the three colours come glossiness, texture, environment and its
  // power, normal map and bump power, glass, toon, reflection map. Category and file together form
  // the path, so the pair has to be unique or a later row overwrites an earlier one.
  const std::vector<Material> materials = {
      {"Simple", "Simple_01", "White Plastic", Color::rgb(0.9, 0.9, 0.9), Color::rgb(0.92, 0.92, 0.92), white, 0.6,
       nullptr, nullptr, 0, nullptr, 0, 0, false, nullptr},
      // The material of a new 3D layer.
      {"Simple", "Simple_02", "Red Plastic", Color::rgb(0.6, 0.1, 0.1), Color::rgb(0.85, 0.12, 0.1), white, 0.6,
       nullptr, nullptr, 0, nullptr, 0, 0, false, nullptr},
      {"Simple", "Simple_03", "Blue Plastic", Color::rgb(0.1, 0.15, 0.5), Color::rgb(0.12, 0.3, 0.85), white, 0.6,
       nullptr, nullptr, 0, nullptr, 0, 0, false, nullptr},
      {"Simple", "Simple_04", "Rubber", Color::rgb(0.15, 0.15, 0.15), Color::rgb(0.2, 0.2, 0.2), Color::rgb(0.3, 0.3, 0.3), 0.1,
       nullptr, nullptr, 0, nullptr, 0, 0, false, nullptr},
      {"Simple", "Simple_05", "Yellow Enamel", Color::rgb(0.55, 0.45, 0.05), Color::rgb(0.98, 0.8, 0.1), white, 0.8,
       nullptr, room, 0.12, nullptr, 0, 0, false, nullptr},
      {"Metal", "Chrome", "Chrome", Color::rgb(0.3, 0.3, 0.32), Color::rgb(0.5, 0.5, 0.52), white, 0.95,
       nullptr, studio, 0.75, nullptr, 0, 0, false, nullptr},
      {"Metal", "Gold", "Gold", Color::rgb(0.4, 0.26, 0.02), Color::rgb(0.9, 0.65, 0.15), Color::rgb(1, 0.92, 0.6), 0.9,
       nullptr, sunset, 0.45, nullptr, 0, 0, false, nullptr},
      {"Metal", "Brushed_Steel", "Brushed Steel", Color::rgb(0.35, 0.36, 0.38), Color::rgb(0.7, 0.72, 0.75), white, 0.7,
       "Metal/metal_brushed.jpg", studio, 0.3, "Normals/normals_metal_brushed.jpg", 0.4, 0, false, "ReflectionMaps/streaks.jpg"},
      {"Metal", "Copper", "Copper", Color::rgb(0.35, 0.15, 0.06), Color::rgb(0.85, 0.45, 0.25), Color::rgb(1, 0.8, 0.65), 0.85,
       nullptr, sky, 0.35, nullptr, 0, 0, false, nullptr},
      {"Metal", "Hammered_Silver", "Hammered Silver", Color::rgb(0.32, 0.33, 0.36), Color::rgb(0.75, 0.77, 0.8), white, 0.85,
       nullptr, room, 0.55, "Normals/Patterns/hammered.jpg", 0.55, 0, false, nullptr},
      {"Glass", "Clear_Glass", "Clear Glass", Color::rgb(0.7, 0.8, 0.85), Color::rgb(0.8, 0.9, 0.95), white, 0.95,
       nullptr, sky, 0.5, nullptr, 0, 0.8, false, nullptr},
      {"Glass", "Green_Glass", "Green Glass", Color::rgb(0.1, 0.4, 0.2), Color::rgb(0.2, 0.7, 0.35), white, 0.95,
       nullptr, studio, 0.35, nullptr, 0, 0.6, false, nullptr},
      {"Glass", "Blue_Glass", "Blue Glass", Color::rgb(0.05, 0.15, 0.45), Color::rgb(0.2, 0.45, 0.95), white, 0.95,
       nullptr, room, 0.4, nullptr, 0, 0.65, false, nullptr},
      {"Glass", "Frosted_Glass", "Frosted Glass", Color::rgb(0.7, 0.72, 0.75), Color::rgb(0.88, 0.9, 0.92), white, 0.5,
       nullptr, studio, 0.25, "Normals/normals_bumps.jpg", 0.6, 0.5, false, "ReflectionMaps/smudges.jpg"},
      {"Toon", "Toon_Orange", "Toon Orange", Color::rgb(0.6, 0.3, 0.05), Color::rgb(1, 0.55, 0.1), white, 0.5,
       nullptr, nullptr, 0, nullptr, 0, 0, true, nullptr},
      {"Toon", "Toon_Teal", "Toon Teal", Color::rgb(0.05, 0.35, 0.35), Color::rgb(0.1, 0.7, 0.7), white, 0.5,
       nullptr, nullptr, 0, nullptr, 0, 0, true, nullptr},
      {"Toon", "Toon_Red", "Toon Red", Color::rgb(0.45, 0.05, 0.08), Color::rgb(0.95, 0.15, 0.2), white, 0.6,
       nullptr, nullptr, 0, nullptr, 0, 0, true, nullptr},
      {"Toon", "Toon_Lime", "Toon Lime", Color::rgb(0.25, 0.4, 0.05), Color::rgb(0.6, 0.9, 0.2), white, 0.4,
       nullptr, nullptr, 0, nullptr, 0, 0, true, nullptr},
      {"Bump Mapping", "default", "Bumps", Color::rgb(0.5, 0.5, 0.5), Color::rgb(0.8, 0.8, 0.8), white, 0.5,
       nullptr, nullptr, 0, "Normals/normals_bumps.jpg", 1, 0, false, nullptr},
      {"Bump Mapping", "Oak", "Oak", Color::rgb(0.4, 0.25, 0.12), white, Color::rgb(0.5, 0.45, 0.4), 0.3,
       "Wood/wood_oak.jpg", nullptr, 0, "Normals/normals_wood_oak.jpg", 0.6, 0, false, nullptr},
      {"Bump Mapping", "Marble", "Marble", Color::rgb(0.6, 0.6, 0.6), white, white, 0.8,
       "Stones/marble_white.jpg", studio, 0.15, "Normals/normals_marble_white.jpg", 0.3, 0, false, "ReflectionMaps/smudges.jpg"},
      {"Bump Mapping", "Tiles", "Tiles", Color::rgb(0.5, 0.45, 0.4), Color::rgb(0.85, 0.8, 0.72), white, 0.6,
       nullptr, nullptr, 0, "Normals/normals_tiles.jpg", 1, 0, false, nullptr},
      {"Bump Mapping", "Cobblestones", "Cobblestones", Color::rgb(0.4, 0.38, 0.35), white, Color::rgb(0.4, 0.4, 0.4), 0.3,
       "Stones/cobbles.jpg", nullptr, 0, "Normals/Stones/cobblestones.jpg", 0.8, 0, false, nullptr},
      {"Bump Mapping", "Bricks", "Bricks", Color::rgb(0.45, 0.18, 0.12), Color::rgb(0.75, 0.32, 0.22), Color::rgb(0.3, 0.3, 0.3), 0.2,
       nullptr, nullptr, 0, "Normals/Bricks/bricks.jpg", 0.9, 0, false, nullptr},
      // "Custom" starts with these; the user's own presets join them from the user folder.
      {"Custom", "Pearl", "Pearl", Color::rgb(0.72, 0.68, 0.7), Color::rgb(0.96, 0.9, 0.92), white, 0.85,
       nullptr, room, 0.2, nullptr, 0, 0, false, nullptr},
      {"Custom", "Gilded_Marble", "Gilded Marble", Color::rgb(0.6, 0.58, 0.55), white, Color::rgb(1, 0.85, 0.45), 0.8,
       "Stones/marble_white.jpg", sunset, 0.2, "Normals/normals_marble_white.jpg", 0.3, 0, false, nullptr},
      {"Custom", "Smoked_Glass", "Smoked Glass", Color::rgb(0.1, 0.1, 0.12), Color::rgb(0.28, 0.28, 0.32), white, 0.95,
       nullptr, studio, 0.45, nullptr, 0, 0.55, false, nullptr},
      {"Custom", "Comic_Violet", "Comic Violet", Color::rgb(0.3, 0.1, 0.45), Color::rgb(0.6, 0.25, 0.95), white, 0.5,
       nullptr, nullptr, 0, nullptr, 0, 0, true, nullptr},
  };
  for (const Material& m : materials) {
    const std::string templatePath = std::string(m.category) + "/" + m.file;
    // If the first write fails, the row is skipped: there would be nothing for the engine to load.
    const std::string path = library.contentFile("3DMaterials/" + templatePath);
    // Written once to be read by the engine's preview, then with the preview.
    if (!library.writePropertyList(path, vl::dict({{key_materialUnit3D, materialDictionary(library, m, {})}}))) continue;
    // Empty after a failed preview, in which case the second write yields the same preset without
    // a picture.
    const vl::Data preview = enginePreview(library, templatePath);
    library.writePropertyList(path, vl::dict({{key_materialUnit3D, materialDictionary(library, m, preview)}}));
    // Registered once per preset, so "Simple" is passed five times with the same value. The
    // preset's own title travels inside its file instead.
    library.name("LocalizableIcons", m.category, m.category);
  }
  // The picture of a preset without a preview of its own: a neutral grey
  // preset, rendered and not kept.
  const Material blank{"Simple", "preview_blank", "", Color::rgb(0.4, 0.4, 0.4), Color::rgb(0.6, 0.6, 0.6), white, 0.5,
                       nullptr, nullptr, 0, nullptr, 0, 0, false, nullptr};
  // The blank preset needs a real place among the templates for as long as the preview takes,
  // because enginePreview finds it by template path.
  const std::string blankPath = library.contentFile("3DMaterials/Simple/preview_blank");
  if (library.writePropertyList(blankPath, vl::dict({{key_materialUnit3D, materialDictionary(library, blank, {})}}))) {
    const vl::Data preview = enginePreview(library, "Simple/preview_blank");
    std::error_code ec;
    // Must come after the rendering and must not be dropped, or the blank would stay in the folder
    // beside the real "Simple" presets. The error code form keeps a failed removal from throwing.
    std::filesystem::remove(blankPath, ec);
    library.writeBytes(library.contentFile("3DMaterials/preview.png"), preview);
  }
}

}  // namespace content
