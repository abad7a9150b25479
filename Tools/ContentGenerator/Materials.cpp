// 3D material presets: property lists {"material unit 3D": material
// dictionary} in the category folders of "3DMaterials", named without an
// extension as the material template path names them ("Simple/Simple_02").
// The preview is a lit sphere rendered here from the same values (textures,
// environment and normal map read from the library written before).
#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "ArchiveKeys.h"
#include "ContentGenerator.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Image.h"
#include "Procedural.h"
#include "VLEnvironment.h"
#include "VelloraColorAdditions.h"
#include "VelloraImageAdditions.h"

namespace content {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Material {
  const char* category;
  const char* file;
  const char* title;
  vl::Color ambient, diffuse, specular;
  double glossiness;        // "ModelGlossiness", 0 (dull) to 1 (sharp highlight)
  const char* texture;      // below Textures/, or null
  const char* environment;  // below Textures/, or null
  double environmentPower;
  const char* normalMap;    // below Textures/ ("Normals/..."), or null
  double bumpPower;
  double glass;             // "GlassTransparency"
  bool toon;
  bool reflection;
};

vl::Value colour(const vl::Color& c) { return vl::Value(vl::KeyedArchive::archivedColor(c)); }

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

vl::Value lighting() {
  return vl::dict({{"Brightness", 1.0},
                   {"AmbientLightColor", colour(vl::Color::rgb(0.25, 0.25, 0.25))},
                   {"LightDictionary",
                    vl::dict({{"Spotlights", vl::dict({{"Spot1", spot(-0.6, 0.7, 0.8, vl::Color::rgb(1, 1, 1), true)},
                                                        {"Spot2", spot(0.8, 0.2, 0.6, vl::Color::rgb(0.45, 0.45, 0.5), false)}})}})}});
}

QImage load(Library& library, const char* relative) {
  if (!relative) return {};
  QImage image(QString::fromStdString(library.contentFile(std::string("Textures/") + relative)));
  if (image.isNull()) library.fail(std::string("a material names the missing picture ") + relative);
  return image.convertToFormat(QImage::Format_RGB32);
}

QRgb sample(const QImage& image, double u, double v) {
  const int x = static_cast<int>(std::floor(u * image.width())) % image.width();
  const int y = static_cast<int>(std::floor(v * image.height())) % image.height();
  return image.pixel(x < 0 ? x + image.width() : x, y < 0 ? y + image.height() : y);
}

// A sphere lit from the upper left, Blinn-Phong with optional texture,
// normal map, environment reflection, glass and toon banding.
QImage preview(Library& library, const Material& m, int side) {
  const QImage tex = load(library, m.texture), env = load(library, m.environment), nrm = load(library, m.normalMap);
  const double lx = -0.5, ly = 0.6, lz = 0.62;
  const double shininess = 4 + m.glossiness * 120;
  const vl::RGBAColor a = VelloraColorAdditions::toRGBAColor(m.ambient), d = VelloraColorAdditions::toRGBAColor(m.diffuse),
                      s = VelloraColorAdditions::toRGBAColor(m.specular);
  return paint(side, side, [&](double u, double v) {
    const double x = u * 2 - 1, y = 1 - v * 2, rr = x * x + y * y;
    if (rr > 1) return qRgba(0, 0, 0, 0);
    double nx = x, ny = y, nz = std::sqrt(1 - rr);
    const double tu = 0.5 + std::atan2(nx, nz) / (2 * kPi), tv = 0.5 - std::asin(ny) / kPi;
    if (!nrm.isNull()) {
      const QRgb n = sample(nrm, tu * 2, tv * 2);
      const double bx = (qRed(n) / 255.0 * 2 - 1) * m.bumpPower, by = (qGreen(n) / 255.0 * 2 - 1) * m.bumpPower;
      nx += bx * 0.5, ny += by * 0.5;
      const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
      nx /= len, ny /= len, nz /= len;
    }
    double lambert = std::max(0.0, nx * lx + ny * ly + nz * lz);
    const double hx = lx, hy = ly, hz = lz + 1, hl = std::sqrt(hx * hx + hy * hy + hz * hz);
    double spec = std::pow(std::max(0.0, (nx * hx + ny * hy + nz * hz) / hl), shininess);
    if (m.toon) {
      lambert = lambert > 0.6 ? 1 : (lambert > 0.25 ? 0.6 : 0.3);
      spec = spec > 0.5 ? 1 : 0;
    }
    double r = d.red, g = d.green, b = d.blue;
    if (!tex.isNull()) {
      const QRgb t = sample(tex, tu * 2, tv * 2);
      r *= qRed(t) / 255.0, g *= qGreen(t) / 255.0, b *= qBlue(t) / 255.0;
    }
    r = a.red * 0.4 + r * lambert + s.red * spec;
    g = a.green * 0.4 + g * lambert + s.green * spec;
    b = a.blue * 0.4 + b * lambert + s.blue * spec;
    if (!env.isNull()) {
      // Reflection of the view ray about the normal, looked up in the
      // latitude-longitude map.
      const double rx = 2 * nz * nx, ry = 2 * nz * ny, rz = 2 * nz * nz - 1;
      const QRgb e = sample(env, 0.5 + std::atan2(rx, -rz) / (2 * kPi), 0.5 - std::asin(std::clamp(ry, -1.0, 1.0)) / kPi);
      const double k = m.environmentPower;
      r = r * (1 - k) + qRed(e) / 255.0 * k, g = g * (1 - k) + qGreen(e) / 255.0 * k, b = b * (1 - k) + qBlue(e) / 255.0 * k;
    }
    const double alpha = 1 - m.glass * (1 - std::pow(1 - nz, 2)) * 0.8;
    auto c = [](double v) { return static_cast<int>(std::lround(clamp01(v) * 255)); };
    return qRgba(c(r), c(g), c(b), c(alpha));
  });
}

vl::Data png(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return vl::Data(bytes.begin(), bytes.end());
}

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
  vl::Color ambient, diffuse;
  std::optional<vl::Color> tint;
};

PassColours passColours(Library& library, const Material& m) {
  if (m.texture) {
    const std::string file = library.contentFile(std::string("Textures/") + m.texture);
    const vl::ImagePtr image = vl::Image::imageWithContentsOfFile(file);
    if (!image) library.fail(std::string("a material names the missing picture ") + m.texture);
    return {m.ambient, m.diffuse, image ? std::optional<vl::Color>(VelloraImageAdditions::appropriateColor(*image))
                                        : std::nullopt};
  }
  const double colour = maxComponent(m.diffuse);
  const double ambient = colour > 0 ? clamp01(0.4 * maxComponent(m.ambient) / colour) : 0.0;
  return {vl::Color::rgb(ambient, ambient, ambient), vl::Color::rgb(0.8, 0.8, 0.8), m.diffuse};
}

vl::Value materialDictionary(Library& library, const Material& m, const QImage& previewImage) {
  const PassColours pass = passColours(library, m);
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
                               {"HasReflectionMap", m.reflection},
                               {"PreviewImageData", vl::Value(png(previewImage))}})
                        .dictionaryValue();
  d["TextureFileName"] = vl::Value(m.texture ? std::string(m.texture) : std::string("WhiteTexture.jpg"));
  if (pass.tint) d["TextureOffsetColorData"] = colour(*pass.tint);
  if (m.environment) d["EnvironmentFileName"] = vl::Value(std::string(m.environment));
  if (m.normalMap) d["NormalMapFileName"] = vl::Value(std::string(m.normalMap));
  if (m.reflection) d["ReflectionMapFileName"] = vl::Value(std::string("reflect_color.png"));
  return vl::Value(std::move(d));
}

}  // namespace

void writeMaterials(Library& library) {
  using vl::Color;
  const Color white = Color::rgb(1, 1, 1);
  const std::vector<Material> materials = {
      {"Simple", "Simple_01", "White Plastic", Color::rgb(0.9, 0.9, 0.9), Color::rgb(0.92, 0.92, 0.92), white, 0.6,
       nullptr, nullptr, 0, nullptr, 0, 0, false, false},
      // The material of a new 3D layer.
      {"Simple", "Simple_02", "Red Plastic", Color::rgb(0.6, 0.1, 0.1), Color::rgb(0.85, 0.12, 0.1), white, 0.6,
       nullptr, nullptr, 0, nullptr, 0, 0, false, false},
      {"Simple", "Simple_03", "Blue Plastic", Color::rgb(0.1, 0.15, 0.5), Color::rgb(0.12, 0.3, 0.85), white, 0.6,
       nullptr, nullptr, 0, nullptr, 0, 0, false, false},
      {"Simple", "Simple_04", "Rubber", Color::rgb(0.15, 0.15, 0.15), Color::rgb(0.2, 0.2, 0.2), Color::rgb(0.3, 0.3, 0.3), 0.1,
       nullptr, nullptr, 0, nullptr, 0, 0, false, false},
      {"Metal", "Chrome", "Chrome", Color::rgb(0.3, 0.3, 0.32), Color::rgb(0.5, 0.5, 0.52), white, 0.95,
       nullptr, "3DEnvironment/env_studio.jpg", 0.75, nullptr, 0, 0, false, true},
      {"Metal", "Gold", "Gold", Color::rgb(0.4, 0.26, 0.02), Color::rgb(0.9, 0.65, 0.15), Color::rgb(1, 0.92, 0.6), 0.9,
       nullptr, "3DEnvironment/env_sunset.jpg", 0.45, nullptr, 0, 0, false, true},
      {"Metal", "Brushed_Steel", "Brushed Steel", Color::rgb(0.35, 0.36, 0.38), Color::rgb(0.7, 0.72, 0.75), white, 0.7,
       "Metal/metal_brushed.jpg", "3DEnvironment/env_studio.jpg", 0.3, "Normals/normals_metal_brushed.jpg", 0.4, 0, false, true},
      {"Metal", "Copper", "Copper", Color::rgb(0.35, 0.15, 0.06), Color::rgb(0.85, 0.45, 0.25), Color::rgb(1, 0.8, 0.65), 0.85,
       nullptr, "3DEnvironment/env_sky.jpg", 0.35, nullptr, 0, 0, false, true},
      {"Glass", "Clear_Glass", "Clear Glass", Color::rgb(0.7, 0.8, 0.85), Color::rgb(0.8, 0.9, 0.95), white, 0.95,
       nullptr, "3DEnvironment/env_sky.jpg", 0.5, nullptr, 0, 0.8, false, true},
      {"Glass", "Green_Glass", "Green Glass", Color::rgb(0.1, 0.4, 0.2), Color::rgb(0.2, 0.7, 0.35), white, 0.95,
       nullptr, "3DEnvironment/env_studio.jpg", 0.35, nullptr, 0, 0.6, false, true},
      {"Toon", "Toon_Orange", "Toon Orange", Color::rgb(0.6, 0.3, 0.05), Color::rgb(1, 0.55, 0.1), white, 0.5,
       nullptr, nullptr, 0, nullptr, 0, 0, true, false},
      {"Toon", "Toon_Teal", "Toon Teal", Color::rgb(0.05, 0.35, 0.35), Color::rgb(0.1, 0.7, 0.7), white, 0.5,
       nullptr, nullptr, 0, nullptr, 0, 0, true, false},
      {"Bump Mapping", "default", "Bumps", Color::rgb(0.5, 0.5, 0.5), Color::rgb(0.8, 0.8, 0.8), white, 0.5,
       nullptr, nullptr, 0, "Normals/normals_bumps.jpg", 1, 0, false, false},
      {"Bump Mapping", "Oak", "Oak", Color::rgb(0.4, 0.25, 0.12), white, Color::rgb(0.5, 0.45, 0.4), 0.3,
       "Wood/wood_oak.jpg", nullptr, 0, "Normals/normals_wood_oak.jpg", 0.6, 0, false, false},
      {"Bump Mapping", "Marble", "Marble", Color::rgb(0.6, 0.6, 0.6), white, white, 0.8,
       "Stones/marble_white.jpg", "3DEnvironment/env_studio.jpg", 0.15, "Normals/normals_marble_white.jpg", 0.3, 0, false, true},
      {"Bump Mapping", "Tiles", "Tiles", Color::rgb(0.5, 0.45, 0.4), Color::rgb(0.85, 0.8, 0.72), white, 0.6,
       nullptr, nullptr, 0, "Normals/normals_tiles.jpg", 1, 0, false, false},
  };
  for (const Material& m : materials) {
    const QImage picture = preview(library, m, 128);
    const std::string path = library.contentFile(std::string("3DMaterials/") + m.category + "/" + m.file);
    library.writePropertyList(path, vl::dict({{key_materialUnit3D, materialDictionary(library, m, picture)}}));
    library.addToSheet(m.title, picture);
    library.name("LocalizableIcons", m.category, m.category);
  }
  library.name("LocalizableIcons", "Custom", "Custom");
  // The picture of a preset without a preview of its own.
  Material blank{"", "", "", Color::rgb(0.4, 0.4, 0.4), Color::rgb(0.6, 0.6, 0.6), white, 0.5,
                 nullptr, nullptr, 0, nullptr, 0, 0, false, false};
  library.writeImage(library.contentFile("3DMaterials/preview.png"), preview(library, blank, 128));
}

}  // namespace content
