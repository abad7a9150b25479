// Textures, masks, normal maps, environment maps and the pictures of the
// clip-art and watercolour folders, all computed from fixed recipes.
#include <QPainter>
#include <QRadialGradient>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "ContentGenerator.h"
#include "Procedural.h"

namespace content {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kTextureSide = 256;

struct Recipe {
  const char* folder;  // below Content/
  const char* file;
  std::function<QRgb(double, double)> pixel;
};

// The tileable textures of the 2D texture browser and the 3D materials.
std::vector<Recipe> textures() {
  return {
      {"Textures/Paper", "paper_cream.jpg",
       [](double u, double v) {
         const double grain = fbm(u, v, 32, 4, 11) * 0.6 + fbm(u, v, 4, 3, 12) * 0.4;
         return mix(qRgb(226, 214, 186), qRgb(250, 244, 228), grain);
       }},
      {"Textures/Paper", "paper_kraft.jpg",
       [](double u, double v) {
         const double fibres = fbm(u * 0.25, v * 4, 16, 4, 21);
         const double spots = fbm(u, v, 24, 2, 22);
         return mix(qRgb(150, 108, 66), qRgb(196, 152, 104), fibres * 0.7 + spots * 0.3);
       }},
      {"Textures/Paper", "canvas_linen.jpg",
       [](double u, double v) {
         const double warp = 0.5 + 0.5 * std::sin(u * kPi * 2 * 64);
         const double weft = 0.5 + 0.5 * std::sin(v * kPi * 2 * 64);
         const double n = fbm(u, v, 16, 3, 31);
         return mix(qRgb(188, 178, 156), qRgb(238, 230, 210), 0.45 * warp * weft + 0.35 * n + 0.2);
       }},
      {"Textures/Wood", "wood_oak.jpg",
       [](double u, double v) {
         const double n = fbm(u, v, 4, 4, 41);
         const double ring = 0.5 + 0.5 * std::sin((u * 18 + n * 5) * kPi * 2);
         const double grain = fbm(u * 8, v * 0.5, 8, 3, 42);
         return mix(qRgb(120, 76, 38), qRgb(196, 140, 82), ring * 0.75 + grain * 0.25);
       }},
      {"Textures/Wood", "wood_walnut.jpg",
       [](double u, double v) {
         const double n = fbm(u, v, 2, 5, 51);
         const double ring = std::pow(0.5 + 0.5 * std::sin((v * 10 + n * 6) * kPi * 2), 3.0);
         return mix(qRgb(62, 38, 22), qRgb(124, 82, 50), 0.2 + 0.6 * ring + 0.2 * fbm(u, v, 32, 2, 52));
       }},
      {"Textures/Stones", "marble_white.jpg",
       [](double u, double v) {
         const double n = fbm(u, v, 4, 6, 61);
         const double vein = std::pow(std::abs(std::sin((u + v + n * 2.5) * kPi * 3)), 0.35);
         return mix(qRgb(120, 124, 134), qRgb(246, 246, 244), vein);
       }},
      {"Textures/Stones", "granite_grey.jpg",
       [](double u, double v) {
         const double n = fbm(u, v, 64, 2, 71);
         const double speck = lattice(static_cast<int>(u * 128), static_cast<int>(v * 128), 72);
         QRgb base = mix(qRgb(88, 88, 92), qRgb(170, 168, 166), n);
         if (speck > 0.93) base = qRgb(30, 30, 34);
         if (speck < 0.04) base = qRgb(214, 200, 190);
         return base;
       }},
      {"Textures/Patterns", "stripes_candy.jpg",
       [](double u, double v) {
         const double s = std::fmod((u + v) * 8, 1.0);
         return s < 0.5 ? qRgb(214, 40, 60) : qRgb(250, 246, 240);
       }},
      {"Textures/Patterns", "dots_polka.jpg",
       [](double u, double v) {
         const double cx = std::fmod(u * 8, 1.0) - 0.5, cy = std::fmod(v * 8, 1.0) - 0.5;
         const double d = std::sqrt(cx * cx + cy * cy);
         return mix(qRgb(250, 214, 60), qRgb(30, 60, 150), clamp01((0.3 - d) * 40));
       }},
      {"Textures/Patterns", "checker_board.jpg",
       [](double u, double v) {
         return ((static_cast<int>(u * 8) + static_cast<int>(v * 8)) % 2) ? qRgb(30, 30, 30) : qRgb(236, 236, 236);
       }},
      {"Textures/Noise", "noise_grey.jpg", [](double u, double v) { return grey(fbm(u, v, 8, 5, 81)); }},
      {"Textures/Noise", "clouds_sky.jpg",
       [](double u, double v) {
         const double n = fbm(u, v, 4, 6, 91);
         return mix(qRgb(70, 130, 210), qRgb(250, 250, 255), clamp01((n - 0.4) * 2.5));
       }},
      {"Textures/Metal", "metal_brushed.jpg",
       [](double u, double v) {
         const double streak = fbm(u * 0.03, v, 128, 3, 101);
         return mix(qRgb(140, 144, 150), qRgb(214, 218, 224), 0.3 + 0.7 * streak);
       }},
  };
}

// Grey masks: white shows the layer, black hides it.
std::vector<Recipe> masks() {
  auto radial = [](double u, double v) { return std::sqrt((u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5)) * 2; };
  return {
      {"Textures/Masks", "Mask01.jpg", [=](double u, double v) { return grey(1 - radial(u, v)); }},
      {"Textures/Masks", "Mask02.jpg", [](double u, double) { return grey(u); }},
      {"Textures/Masks", "Mask03.jpg", [](double, double v) { return grey(1 - v); }},
      {"Textures/Masks", "Mask04.jpg", [](double u, double v) { return grey((u + v) / 2); }},
      {"Textures/Masks", "Mask05.jpg", [](double u, double v) { return grey(fbm(u, v, 6, 5, 201)); }},
      {"Textures/Masks", "Mask06.jpg", [](double u, double v) { return grey(fbm(u, v, 4, 6, 202) > 0.5 ? 1 : 0); }},
      {"Textures/Masks", "Mask07.jpg",
       [](double u, double) { return grey(0.5 + 0.5 * std::sin(u * kPi * 2 * 6)); }},
      {"Textures/Masks", "Mask08.jpg",
       [=](double u, double v) { return grey(0.5 + 0.5 * std::cos(radial(u, v) * kPi * 8)); }},
      {"Textures/Masks", "Mask09.jpg",
       [](double u, double v) {
         const double cx = std::fmod(u * 6, 1.0) - 0.5, cy = std::fmod(v * 6, 1.0) - 0.5;
         return grey(clamp01((0.35 - std::sqrt(cx * cx + cy * cy)) * 20));
       }},
      {"Textures/Masks", "Mask10.jpg",
       [](double u, double v) {
         const double a = std::atan2(v - 0.5, u - 0.5);
         return grey(0.5 + 0.5 * std::cos(a * 12));
       }},
      {"Textures/Masks", "Mask11.jpg",
       [](double u, double v) { return grey(0.5 + 0.5 * std::sin((u * 4 + 0.2 * std::sin(v * kPi * 6)) * kPi * 2)); }},
      {"Textures/Masks", "Mask12.jpg",
       [](double u, double v) {
         const double n = fbm(u, v, 8, 4, 212);
         return grey(clamp01((1 - v) * 1.6 - 0.3 + (n - 0.5) * 0.8));
       }},
      {"Textures/Masks", "Mask13.jpg",
       [](double u, double v) {
         const double edge = std::min(std::min(u, 1 - u), std::min(v, 1 - v));
         return grey(clamp01(edge * 8));
       }},
      // The mask of a new masked layer: a soft oval with a frayed edge.
      {"Textures/Masks", "Mask14.jpg",
       [=](double u, double v) {
         const double n = fbm(u, v, 8, 4, 214);
         return grey(clamp01((1 - radial(u, v)) * 2.2 - 0.35 + (n - 0.5) * 0.6));
       }},
  };
}

double luminance(QRgb c) { return (0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c)) / 255.0; }

// A tangent-space normal map of the picture's brightness as a height field
// (Sobel slopes, wrapping at the edges like the tiled texture).
QImage normalMap(const QImage& picture, double strength) {
  const int w = picture.width(), h = picture.height();
  std::vector<double> height(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) height[static_cast<size_t>(y) * w + x] = luminance(picture.pixel(x, y));
  auto at = [&](int x, int y) { return height[static_cast<size_t>((y + h) % h) * w + (x + w) % w]; };
  QImage out(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double dx = (at(x + 1, y - 1) + 2 * at(x + 1, y) + at(x + 1, y + 1)) -
                        (at(x - 1, y - 1) + 2 * at(x - 1, y) + at(x - 1, y + 1));
      const double dy = (at(x - 1, y + 1) + 2 * at(x, y + 1) + at(x + 1, y + 1)) -
                        (at(x - 1, y - 1) + 2 * at(x, y - 1) + at(x + 1, y - 1));
      double nx = -dx * strength, ny = dy * strength, nz = 1;
      const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
      nx /= len, ny /= len, nz /= len;
      auto enc = [](double n) { return static_cast<int>(std::lround((n * 0.5 + 0.5) * 255)); };
      out.setPixel(x, y, qRgb(enc(nx), enc(ny), enc(nz)));
    }
  return out;
}

// Environment maps (latitude-longitude): sky above, ground below, a sun.
QImage environment(QRgb zenith, QRgb horizon, QRgb ground, double sunU, double sunV, QRgb sun) {
  return paint(512, 256, [=](double u, double v) {
    QRgb c = v < 0.5 ? mix(zenith, horizon, std::pow(v * 2, 1.5)) : mix(horizon, ground, std::pow((v - 0.5) * 2, 0.5));
    const double du = std::min(std::abs(u - sunU), 1 - std::abs(u - sunU)) * 2, dv = v - sunV;
    const double d = std::sqrt(du * du + dv * dv);
    return mix(c, sun, clamp01(1 - d * 10));
  });
}

// A soft coloured light on a transparent ground (light effects, watercolour).
QImage blob(int side, QColor colour, uint32_t seed, double ragged) {
  return paint(side, side, [=](double u, double v) {
    const double a = std::atan2(v - 0.5, u - 0.5);
    const double r = std::sqrt((u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5)) * 2;
    const double edge = 0.75 + ragged * (fbm(0.5 + 0.5 * std::cos(a) * 0.25, 0.5 + 0.5 * std::sin(a) * 0.25, 4, 3, seed) - 0.5);
    const double inside = clamp01((edge - r) * 6);
    const double texture = 0.75 + 0.25 * fbm(u, v, 8, 4, seed + 7);
    return qRgba(colour.red(), colour.green(), colour.blue(),
                 static_cast<int>(std::lround(255 * inside * texture * colour.alphaF())));
  });
}

QImage flare(int side, QColor colour, int rays) {
  return paint(side, side, [=](double u, double v) {
    const double dx = u - 0.5, dy = v - 0.5;
    const double r = std::sqrt(dx * dx + dy * dy) * 2;
    const double a = std::atan2(dy, dx);
    const double core = std::exp(-r * r * 30);
    const double ray = std::pow(std::abs(std::cos(a * rays / 2.0)), 40) * clamp01(1 - r);
    const double halo = 0.35 * std::exp(-std::pow((r - 0.6) * 12, 2));
    const double alpha = clamp01(core + ray + halo);
    const QColor c = QColor::fromRgbF(std::min(1.0, colour.redF() + core), std::min(1.0, colour.greenF() + core),
                                      std::min(1.0, colour.blueF() + core));
    return qRgba(c.red(), c.green(), c.blue(), static_cast<int>(std::lround(alpha * 255)));
  });
}

}  // namespace

void writeImages(Library& library) {
  for (const Recipe& r : textures()) {
    const QImage picture = paint(kTextureSide, kTextureSide, r.pixel);
    library.writeImage(library.contentFile(std::string(r.folder) + "/" + r.file), picture);
    // The normal map a 3D material derives from the texture's name.
    library.writeImage(library.contentFile(std::string("Textures/Normals/normals_") + r.file), normalMap(picture, 2.0));
    library.addToSheet(r.file, picture);
  }
  for (const Recipe& r : masks()) {
    const QImage picture = paint(kTextureSide, kTextureSide, r.pixel).convertToFormat(QImage::Format_Grayscale8);
    library.writeImage(library.contentFile(std::string(r.folder) + "/" + r.file), picture);
    library.addToSheet(r.file, picture);
  }
  // Bump patterns that are only normal maps.
  library.writeImage(library.contentFile("Textures/Normals/normals_bumps.jpg"),
                     normalMap(paint(kTextureSide, kTextureSide, [](double u, double v) { return grey(fbm(u, v, 8, 3, 301)); }), 4));
  library.writeImage(library.contentFile("Textures/Normals/normals_tiles.jpg"),
                     normalMap(paint(kTextureSide, kTextureSide, [](double u, double v) {
                                 const double fx = std::fmod(u * 4, 1.0), fy = std::fmod(v * 4, 1.0);
                                 return grey(clamp01(std::min(std::min(fx, 1 - fx), std::min(fy, 1 - fy)) * 12));
                               }), 3));

  // The plain texture of a solid-colour 3D material and the reflection map.
  QImage white(64, 64, QImage::Format_RGB32);
  white.fill(Qt::white);
  library.writeImage(library.contentFile("Textures/WhiteTexture.jpg"), white);
  library.writeImage(library.contentFile("Textures/reflect_color.png"), paint(256, 256, [](double u, double v) {
                       const double dx = u - 0.5, dy = v - 0.5, r = std::sqrt(dx * dx + dy * dy) * 2;
                       const double a = std::atan2(dy, dx);
                       QRgb ring = mix(qRgb(40, 60, 110), qRgb(240, 236, 226), 0.5 + 0.5 * std::sin(a * 3 + r * 4));
                       return r > 1 ? qRgb(20, 20, 24) : mix(ring, qRgb(255, 255, 255), std::exp(-r * r * 8));
                     }));
  const struct {
    const char* file;
    QImage image;
  } environments[] = {
      {"env_studio.jpg", environment(qRgb(60, 60, 66), qRgb(210, 210, 214), qRgb(40, 40, 44), 0.3, 0.2, qRgb(255, 255, 255))},
      {"env_sky.jpg", environment(qRgb(40, 90, 190), qRgb(190, 220, 250), qRgb(90, 110, 70), 0.65, 0.15, qRgb(255, 250, 220))},
      {"env_sunset.jpg", environment(qRgb(40, 30, 90), qRgb(250, 150, 70), qRgb(50, 30, 30), 0.5, 0.45, qRgb(255, 230, 150))},
  };
  for (const auto& e : environments) {
    library.writeImage(library.contentFile(std::string("Textures/3DEnvironment/") + e.file), e.image);
    library.addToSheet(e.file, e.image);
  }

  // Clip-art pictures: backgrounds and light effects.
  const struct {
    const char* path;
    QImage image;
  } clipArt[] = {
      {"ClipArt/Backgrounds/bg_sunrise.jpg",
       paint(480, 320, [](double u, double v) {
         return mix(mix(qRgb(250, 120, 60), qRgb(250, 220, 120), v), qRgb(255, 250, 230),
                    std::exp(-((u - 0.5) * (u - 0.5) + (v - 0.9) * (v - 0.9)) * 20));
       })},
      {"ClipArt/Backgrounds/bg_ocean.jpg",
       paint(480, 320, [](double u, double v) {
         const double wave = 0.5 + 0.5 * std::sin((u * 6 + fbm(u, v, 4, 3, 401) * 2) * kPi * 2);
         return mix(qRgb(10, 60, 120), qRgb(60, 170, 200), v * 0.8 + wave * 0.2);
       })},
      {"ClipArt/Backgrounds/bg_confetti.jpg",
       paint(480, 320, [](double u, double v) {
         const int cx = static_cast<int>(u * 48), cy = static_cast<int>(v * 32);
         const double pick = lattice(cx, cy, 411);
         if (pick > 0.8) {
           const QColor c = QColor::fromHsvF(lattice(cx, cy, 412), 0.7, 0.95);
           return c.rgb();
         }
         return qRgb(248, 244, 236);
       })},
      {"ClipArt/Light_effects/flare_warm.png", flare(256, QColor(255, 170, 60), 6)},
      {"ClipArt/Light_effects/flare_cool.png", flare(256, QColor(90, 160, 255), 8)},
      {"ClipArt/Light_effects/glow_soft.png", blob(256, QColor(255, 240, 200, 200), 421, 0.0)},
      {"Shapes/Watercolor/wash_blue.png", blob(256, QColor(40, 110, 200), 431, 0.5)},
      {"Shapes/Watercolor/wash_rose.png", blob(256, QColor(220, 70, 110), 432, 0.6)},
      {"Shapes/Watercolor/wash_green.png", blob(256, QColor(60, 160, 80), 433, 0.7)},
  };
  for (const auto& c : clipArt) {
    library.writeImage(library.contentFile(c.path), c.image);
    library.addToSheet(std::filesystem::path(c.path).filename().string(), c.image);
  }
  for (const auto& [folder, title] : std::vector<std::pair<std::string, std::string>>{
           {"Paper", "Paper"}, {"Wood", "Wood"}, {"Stones", "Stones"}, {"Patterns", "Patterns"}, {"Noise", "Noise"},
           {"Metal", "Metal"}, {"Masks", "Masks"}, {"Backgrounds", "Backgrounds"}, {"Light_effects", "Light Effects"},
           {"Watercolor", "Watercolor"}})
    library.name("LocalizableIcons", folder, title);
}

}  // namespace content
