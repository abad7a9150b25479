// Textures, masks, normal maps, environment maps and the pictures of the
// clip-art and watercolour folders, all computed from fixed recipes.
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "ContentGenerator.h"
#include "Procedural.h"

namespace content {
namespace {

// Every picture here starts as a function from a position (u across, v down) to a colour, which
// paint() samples over the pixel grid. Recipe tables pair such functions with a folder and file
// name, and writeImages() walks the tables in turn, painting, saving and adding most results to
// the library's sheet. Normal maps take a second pass, in which normalMap() reads a painted
// picture back as heights. Environments are functions of a viewing direction instead, and
// sphereMap() and panorama() turn each pixel into a direction before asking the scene for its
// colour. Randomness comes from the seeds written into the calls, so changing a seed changes that
// picture.
constexpr double kPi = 3.14159265358979323846;
// At 256 pixels a pattern with 8 repeats has 32-pixel cells and one with 64 repeats has 4-pixel
// threads. The edge softness factors below are tuned to such sizes, so changing the side also
// changes how sharp edges look.
constexpr int kTextureSide = 256;

// One picture to make. The two names are joined with a slash to form the path below the content
// folder, and they point at string literals, so nothing has to be freed.
struct Recipe {
  const char* folder;  // below Content/
  const char* file;
  // Receives u and v as fractions of the width and height. The lambdas stored here outlive the
  // function that builds the table, so they must capture by value.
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
         // Scaling u by 0.25 and v by 4 stretches the noise along u and squeezes it along v,
         // making each feature 16 times longer in proportion, which reads as fibres.
         const double fibres = fbm(u * 0.25, v * 4, 16, 4, 21);
         const double spots = fbm(u, v, 24, 2, 22);
         return mix(qRgb(150, 108, 66), qRgb(196, 152, 104), fibres * 0.7 + spots * 0.3);
       }},
      {"Textures/Paper", "canvas_linen.jpg",
       [](double u, double v) {
         const double warp = 0.5 + 0.5 * std::sin(u * kPi * 2 * 64);
         const double weft = 0.5 + 0.5 * std::sin(v * kPi * 2 * 64);
         const double n = fbm(u, v, 16, 3, 31);
         // The factors 0.45, 0.35 and 0.2 add up to 1. The constant 0.2 keeps the darkest gaps
         // between threads from falling to the plain first colour.
         return mix(qRgb(188, 178, 156), qRgb(238, 230, 210), 0.45 * warp * weft + 0.35 * n + 0.2);
       }},
      {"Textures/Wood", "wood_oak.jpg",
       [](double u, double v) {
         const double n = fbm(u, v, 4, 4, 41);
         // The noise is added to the phase, not to the colour, so it bends the rings. With n at
         // 0.2 the phase moves by one whole ring (0.2 * 5 = 1).
         const double ring = 0.5 + 0.5 * std::sin((u * 18 + n * 5) * kPi * 2);
         const double grain = fbm(u * 8, v * 0.5, 8, 3, 42);
         return mix(qRgb(120, 76, 38), qRgb(196, 140, 82), ring * 0.75 + grain * 0.25);
       }},
      {"Textures/Wood", "wood_walnut.jpg",
       [](double u, double v) {
         const double n = fbm(u, v, 2, 5, 51);
         // Cubing the wave narrows its bright bands: a midpoint of 0.5 becomes 0.125, so dark wood
         // dominates.
         const double ring = std::pow(0.5 + 0.5 * std::sin((v * 10 + n * 6) * kPi * 2), 3.0);
         return mix(qRgb(62, 38, 22), qRgb(124, 82, 50), 0.2 + 0.6 * ring + 0.2 * fbm(u, v, 32, 2, 52));
       }},
      {"Textures/Stones", "marble_white.jpg",
       [](double u, double v) {
         const double n = fbm(u, v, 4, 6, 61);
         // The veins lie where the sine crosses zero. The small exponent lifts everything else
         // towards white: a sine of 0.1 already gives about 0.45, so the dark lines stay thin.
         const double vein = std::pow(std::abs(std::sin((u + v + n * 2.5) * kPi * 3)), 0.35);
         return mix(qRgb(120, 124, 134), qRgb(246, 246, 244), vein);
       }},
      {"Textures/Stones", "granite_grey.jpg",
       [](double u, double v) {
         const double n = fbm(u, v, 64, 2, 71);
         // The casts turn the position into whole cell numbers, so all pixels of a cell get the
         // same value. With 128 cells on 256 pixels, each speck is a 2 x 2 square.
         const double speck = lattice(static_cast<int>(u * 128), static_cast<int>(v * 128), 72);
         QRgb base = mix(qRgb(88, 88, 92), qRgb(170, 168, 166), n);
         if (speck > 0.93) base = qRgb(30, 30, 34);
         if (speck < 0.04) base = qRgb(214, 200, 190);
         return base;
       }},
      {"Textures/Patterns", "stripes_candy.jpg",
       [](double u, double v) {
         // Adding u and v makes the stripes diagonal. Crossing the picture adds exactly 8 to the
         // sum, so the stripes meet at opposite edges; a fractional multiplier would break the
         // join.
         const double s = std::fmod((u + v) * 8, 1.0);
         return s < 0.5 ? qRgb(214, 40, 60) : qRgb(250, 246, 240);
       }},
      {"Textures/Patterns", "dots_polka.jpg",
       [](double u, double v) {
         const double cx = std::fmod(u * 8, 1.0) - 0.5, cy = std::fmod(v * 8, 1.0) - 0.5;
         const double d = std::sqrt(cx * cx + cy * cy);
         // The factor 40 spreads the dot's edge over 0.025 of a cell: at d = 0.3 the result is
         // background, at 0.275 full dot colour. That is about 0.8 pixel, enough to smooth the
         // outline.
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
         // Noise up to 0.4 leaves clear blue and noise from 0.8 gives full white; only values
         // between them form soft cloud edges.
         return mix(qRgb(70, 130, 210), qRgb(250, 250, 255), clamp01((n - 0.4) * 2.5));
       }},
      {"Textures/Metal", "metal_brushed.jpg",
       [](double u, double v) {
         const double streak = fbm(u * 0.03, v, 128, 3, 101);
         return mix(qRgb(140, 144, 150), qRgb(214, 218, 224), 0.3 + 0.7 * streak);
       }},
      {"Textures/Paper", "paper_rice.jpg",
       [](double u, double v) {
         const double fibres = std::pow(fbm(u * 0.5, v * 2, 32, 3, 111), 2.0);
         return mix(qRgb(236, 232, 220), qRgb(255, 253, 246), 0.35 + 0.65 * fibres + 0.1 * fbm(u, v, 8, 2, 112));
       }},
      {"Textures/Paper", "paper_recycled.jpg",
       [](double u, double v) {
         const double speck = lattice(static_cast<int>(u * 160), static_cast<int>(v * 160), 121);
         const QRgb base = mix(qRgb(190, 186, 176), qRgb(222, 218, 208), fbm(u, v, 16, 4, 122));
         return speck > 0.96 ? mix(base, qRgb(90, 84, 78), 0.6) : base;
       }},
      {"Textures/Paper", "paper_parchment.jpg",
       [](double u, double v) {
         const double blotch = fbm(u, v, 3, 5, 131);
         return mix(qRgb(196, 160, 104), qRgb(244, 226, 180), clamp01(blotch * 1.4 - 0.1));
       }},
      {"Textures/Wood", "wood_pine.jpg",
       [](double u, double v) {
         const double n = fbm(u, v, 2, 4, 141);
         // The sixth power leaves only thin rings, since 0.5 becomes about 0.016. The second
         // colour is the darker one here, so the rings are dark on pale wood.
         const double ring = std::pow(0.5 + 0.5 * std::sin((u * 6 + n * 3) * kPi * 2), 6.0);
         return mix(qRgb(232, 196, 138), qRgb(186, 128, 70), 0.75 * ring + 0.25 * fbm(u * 4, v * 0.25, 8, 3, 142));
       }},
      {"Textures/Wood", "wood_cherry.jpg",
       [](double u, double v) {
         const double n = fbm(u, v, 4, 5, 151);
         const double ring = 0.5 + 0.5 * std::sin((v * 12 + n * 4) * kPi * 2);
         return mix(qRgb(110, 44, 26), qRgb(176, 86, 52), 0.6 * ring + 0.4 * fbm(u * 0.5, v * 8, 8, 3, 152));
       }},
      {"Textures/Wood", "wood_planks.jpg",
       [](double u, double v) {
         // v runs through four planks, numbered 0 to 3. The number selects the plank's sideways
         // shift and, added to the seed, its own noise, so that grain does not run on across a
         // joint.
         const int plank = static_cast<int>(v * 4);
         const double shift = lattice(plank, 0, 161);
         const double grain = fbm(std::fmod(u + shift, 1.0), v, 4, 4, 162 + plank);
         const double ring = 0.5 + 0.5 * std::sin((v * 24 + grain * 4) * kPi * 2);
         // Distance to the nearer long edge of the plank, in plank heights: 0 on the joint and 0.5
         // in the middle. Times 60 below, it reaches full wood after 1/60 of a plank, about one
         // pixel.
         const double seam = std::min(std::fmod(v * 4, 1.0), 1 - std::fmod(v * 4, 1.0));
         // The shift is used a second time as a brightness offset, giving each plank a tone of its
         // own.
         const QRgb wood = mix(qRgb(150, 98, 54), qRgb(204, 154, 96), 0.6 * ring + 0.4 * shift);
         return mix(qRgb(60, 36, 20), wood, clamp01(seam * 60));
       }},
      {"Textures/Wood", "wood_driftwood.jpg",
       [](double u, double v) {
         const double grain = fbm(u * 8, v * 0.5, 8, 4, 171);
         return mix(qRgb(116, 110, 100), qRgb(196, 190, 176), 0.2 + 0.8 * grain);
       }},
      {"Textures/Stones", "slate_dark.jpg",
       [](double u, double v) {
         const double layers = fbm(u * 0.5, v * 2, 8, 5, 181);
         return mix(qRgb(40, 44, 52), qRgb(96, 102, 112), layers);
       }},
      {"Textures/Stones", "sandstone.jpg",
       [](double u, double v) {
         const double bands = 0.5 + 0.5 * std::sin((v * 6 + fbm(u, v, 4, 4, 191) * 2) * kPi * 2);
         return mix(qRgb(184, 132, 84), qRgb(226, 188, 138), 0.6 * bands + 0.4 * fbm(u, v, 32, 2, 192));
       }},
      {"Textures/Stones", "cobbles.jpg",
       [](double u, double v) {
         const Cell c = cellular(u, v, 6, 201);
         const QRgb stone = mix(qRgb(110, 104, 96), qRgb(176, 168, 156), lattice(c.id, 0, 202));
         // The gap between the two distances closes where two cells are equally near, so the joint
         // colour follows the cell borders. Full stone colour is reached once the gap is 1/18,
         // about 0.056.
         return mix(qRgb(50, 46, 42), stone, clamp01((c.f2 - c.f1) * 18)) ;
       }},
      {"Textures/Stones", "terrazzo.jpg",
       [](double u, double v) {
         const Cell c = cellular(u, v, 16, 211);
         const double pick = lattice(c.id, 1, 212);
         // One random number both decides whether a cell holds a chip and sets its hue. Chips
         // therefore only get hues above 0.45; a wider range of colours needs a second lattice
         // value.
         if (c.f1 < 0.25 && pick > 0.45) return QColor::fromHsvF(pick, 0.35, 0.75).rgb();
         return mix(qRgb(226, 222, 214), qRgb(244, 242, 236), fbm(u, v, 16, 2, 213));
       }},
      {"Textures/Patterns", "stripes_pinstripe.jpg",
       [](double u, double) {
         return std::fmod(u * 16, 1.0) < 0.08 ? qRgb(200, 200, 210) : qRgb(30, 34, 52);
       }},
      {"Textures/Patterns", "zigzag.jpg",
       [](double u, double v) {
         // Falls from 0.5 at a column's edges to 0 in its middle. Added to the row phase below, it
         // shifts the stripes up and down, and because both axes are scaled by 8 the slopes run at
         // 45 degrees.
         const double z = std::abs(std::fmod(u * 8, 1.0) - 0.5);
         return std::fmod(v * 8 + z, 1.0) < 0.5 ? qRgb(20, 130, 140) : qRgb(250, 236, 200);
       }},
      {"Textures/Patterns", "plaid.jpg",
       [](double u, double v) {
         // Returns 1 in the wide stripe, 0.5 in a thin one and 0 elsewhere. Four thin stripes
         // start in each wide period, at 0, 0.25, 0.5 and 0.75, but the first two fall inside the
         // wide stripe's 0.3 and are swallowed, so two remain visible.
         auto band = [](double t) { return std::fmod(t * 4, 1.0) < 0.3 ? 1.0 : (std::fmod(t * 16, 1.0) < 0.15 ? 0.5 : 0.0); };
         const double a = band(u), b = band(v);
         return mix(mix(qRgb(170, 30, 40), qRgb(30, 60, 40), a * 0.7), qRgb(20, 24, 40), b * 0.6);
       }},
      {"Textures/Noise", "noise_cells.jpg",
       [](double u, double v) { return grey(clamp01(cellular(u, v, 8, 221).f1 * 1.6)); }},
      {"Textures/Noise", "noise_turbulence.jpg",
       [](double u, double v) {
         // Folding each octave around its midpoint with abs makes creases where the noise passes
         // 0.5. The amplitudes 1, 0.5, 0.25, 0.125 and 0.0625 add up to 1.9375, which is why the
         // sum is divided by 1.9. The cell count doubles along with the coordinates, giving 4, 8,
         // 16, 32 and 64 cells.
         double sum = 0, amplitude = 1;
         for (int o = 0, cells = 4; o < 5; ++o, cells *= 2, amplitude *= 0.5)
           sum += amplitude * std::abs(valueNoise(u * cells, v * cells, cells, 231 + o) * 2 - 1);
         return mix(qRgb(30, 20, 60), qRgb(250, 180, 90), sum / 1.9);
       }},
      {"Textures/Noise", "noise_grain.jpg",
       [](double u, double v) { return grey(0.35 + 0.3 * lattice(static_cast<int>(u * 256), static_cast<int>(v * 256), 241)); }},
      {"Textures/Noise", "noise_ridges.jpg",
       [](double u, double v) {
         // Highest where the noise is 0.5 and falling to both sides, so a level line of the noise
         // becomes a ridge. The cube below sharpens it: 0.9 drops to about 0.73.
         const double n = 1 - std::abs(fbm(u, v, 4, 5, 251) * 2 - 1);
         return mix(qRgb(20, 50, 40), qRgb(200, 240, 210), std::pow(n, 3.0));
       }},
      {"Textures/Metal", "metal_rust.jpg",
       [](double u, double v) {
         const double rust = fbm(u, v, 4, 6, 261);
         const QRgb steel = mix(qRgb(110, 112, 116), qRgb(160, 162, 166), fbm(u * 0.05, v, 64, 2, 262));
         // Bare steel shows up to a noise of 0.45 and solid rust from 0.65, with a blend between.
         // The rust has its own finer noise so that patches are not flat.
         return mix(steel, mix(qRgb(120, 50, 20), qRgb(190, 100, 40), fbm(u, v, 32, 3, 263)), clamp01((rust - 0.45) * 5));
       }},
      {"Textures/Metal", "metal_diamond_plate.jpg",
       [](double u, double v) {
         const double fx = std::fmod(u * 8, 1.0) - 0.5, fy = std::fmod(v * 8, 1.0) - 0.5;
         // Neighbouring cells alternate like a chess board. Swapping the two diagonals in odd
         // cells turns their tread by a right angle.
         const bool odd = (static_cast<int>(u * 8) + static_cast<int>(v * 8)) % 2;
         const double along = odd ? fx + fy : fx - fy, across = odd ? fx - fy : fx + fy;
         // The product of two soft limits cuts a short bar out of a diagonal. Across it the tread
         // is full within about 0.047 and gone at 0.08; along it, full within 0.3 and gone at
         // 0.35. At the cell's centre both factors are 1.
         const double tread = clamp01((0.08 - std::abs(across)) * 30) * clamp01((0.35 - std::abs(along)) * 20);
         return mix(qRgb(128, 132, 138), qRgb(220, 224, 230), 0.25 * fbm(u * 0.05, v, 64, 2, 271) + 0.75 * tread);
       }},
      {"Textures/Metal", "metal_gold_foil.jpg",
       [](double u, double v) {
         const double crinkle = fbm(u, v, 8, 5, 281);
         // The noise drives a sine through up to 14 radians, a little over two turns, so equal
         // noise levels become alternating light and dark bands like creases in foil.
         return mix(qRgb(150, 100, 20), qRgb(255, 226, 130), 0.5 + 0.5 * std::sin(crinkle * 14));
       }},
      {"Textures/Metal", "metal_patina.jpg",
       [](double u, double v) {
         const double n = fbm(u, v, 4, 5, 291);
         return mix(qRgb(170, 96, 56), qRgb(90, 170, 150), clamp01((n - 0.35) * 3));
       }},
      {"Textures/Metal", "metal_hammered.jpg",
       [](double u, double v) {
         const Cell c = cellular(u, v, 10, 301);
         return mix(qRgb(120, 124, 130), qRgb(216, 220, 226), 1 - clamp01(c.f1 * 2.2));
       }},
  };
}

// Grey masks: white shows the layer, black hides it.
std::vector<Recipe> masks() {
  // Distance from the centre, scaled to 1 at the middle of each side; the corners reach about
  // 1.41. The masks that use it copy it with [=], because they are called after this function has
  // returned.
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
         // A whole number of spokes, 12, lets the pattern join up where the angle jumps from pi to
         // -pi.
         return grey(0.5 + 0.5 * std::cos(a * 12));
       }},
      {"Textures/Masks", "Mask11.jpg",
       [](double u, double v) { return grey(0.5 + 0.5 * std::sin((u * 4 + 0.2 * std::sin(v * kPi * 6)) * kPi * 2)); }},
      {"Textures/Masks", "Mask12.jpg",
       [](double u, double v) {
         const double n = fbm(u, v, 8, 4, 212);
         // With noise at its middle value 0.5 the mask is white down to v = 0.19 and black from v
         // = 0.81. A noise change of 0.1 moves this border by 0.05 of the height, which makes it
         // ragged.
         return grey(clamp01((1 - v) * 1.6 - 0.3 + (n - 0.5) * 0.8));
       }},
      {"Textures/Masks", "Mask13.jpg",
       [](double u, double v) {
         // Distance to the nearest side of the picture. Times 8, the mask reaches white at 1/8 of
         // the side, which is 32 pixels in from the border.
         const double edge = std::min(std::min(u, 1 - u), std::min(v, 1 - v));
         return grey(clamp01(edge * 8));
       }},
      // The mask of a new masked layer: a soft oval with a frayed edge.
      {"Textures/Masks", "Mask14.jpg",
       [=](double u, double v) {
         const double n = fbm(u, v, 8, 4, 214);
         // At middle noise the mask is white up to a radius of about 0.39 and black from about
         // 0.84. At radius 1 the first terms give -0.35, and noise of at most 1 adds no more than
         // 0.3, so the sides stay black and the layer has no cut edge.
         return grey(clamp01((1 - radial(u, v)) * 2.2 - 0.35 + (n - 0.5) * 0.6));
       }},
  };
}

// The weights add up to 1, so black gives 0 and white gives 1. Green counts most because the eye
// is most sensitive to it.
double luminance(QRgb c) { return (0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c)) / 255.0; }

// A tangent-space normal map of the picture's brightness as a height field
// (Sobel slopes, wrapping at the edges like the tiled texture).
QImage normalMap(const QImage& picture, double strength) {
  const int w = picture.width(), h = picture.height();
  // Heights are computed once up front because each is needed by the eight pixels around it. The
  // cast widens the product before it is taken, so a large picture does not overflow int.
  std::vector<double> height(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) height[static_cast<size_t>(y) * w + x] = luminance(picture.pixel(x, y));
  // Adding the size before the remainder matters, because in C++ -1 % 256 is -1, not 255. It
  // covers steps of up to one picture size beyond the border.
  auto at = [&](int x, int y) { return height[static_cast<size_t>((y + h) % h) * w + (x + w) % w]; };
  QImage out(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The right column minus the left one, with the middle row counted twice. Heights lie in 0
      // to 1, so both slopes lie between -4 and 4.
      const double dx = (at(x + 1, y - 1) + 2 * at(x + 1, y) + at(x + 1, y + 1)) -
                        (at(x - 1, y - 1) + 2 * at(x - 1, y) + at(x - 1, y + 1));
      const double dy = (at(x - 1, y + 1) + 2 * at(x, y + 1) + at(x + 1, y + 1)) -
                        (at(x - 1, y - 1) + 2 * at(x, y - 1) + at(x + 1, y - 1));
      // The normal leans away from rising ground, hence the minus on x. Rows count downwards while
      // the map's green axis points up, so the y slope needs no minus. With nz at 1 the length
      // cannot be 0, and flat ground needs no special case.
      double nx = -dx * strength, ny = dy * strength, nz = 1;
      const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
      nx /= len, ny /= len, nz /= len;
      // Maps -1 to 1 onto 0 to 255. Flat ground becomes (128, 128, 255). A slope dx of 0.5 at
      // strength 2 gives nx = -1 before scaling and -0.707 after, stored as red 37 and blue 218.
      auto enc = [](double n) { return static_cast<int>(std::lround((n * 0.5 + 0.5) * 255)); };
      out.setPixel(x, y, qRgb(enc(nx), enc(ny), enc(nz)));
    }
  return out;
}

// --- environments -------------------------------------------------------------------
// A scene is the colour seen in a direction (x right, y up, z towards the
// viewer); it is written as a sphere map (the mirrored ball the engine's
// "3DEnvironment" lookup expects) and as a latitude-longitude panorama
// ("3DPanoramas").
struct Direction {
  // Must have length 1: the scenes use y directly as the sine of the elevation and take dot
  // products as cosines. Both projections below deliver unit vectors.
  double x, y, z;
};
using Scene = std::function<QRgb(const Direction&)>;

// An S-shaped step from 0 at edge0 to 1 at edge1, flat at both ends. The edges may be given in
// falling order, which reverses the step, as the bokeh picture does, but they must differ or the
// division is by zero.
double smooth(double edge0, double edge1, double t) {
  const double k = clamp01((t - edge0) / (edge1 - edge0));
  return k * k * (3 - 2 * k);
}

// A soft rectangle in azimuth (about the vertical, 0 straight ahead) and
// elevation, both in radians, with feathered edges.
double softBox(const Direction& d, double azimuth, double elevation, double width, double height, double feather) {
  // The clamp guards asin against a y that rounding has pushed just past 1, which would yield NaN
  // and spread into the colour.
  const double a = std::atan2(d.x, -d.z), e = std::asin(std::clamp(d.y, -1.0, 1.0));
  double da = std::abs(a - azimuth);
  // Takes the shorter way round the circle. Azimuths 2.7 and -3.1 differ by 5.8 on paper, but by
  // only about 0.48 across the line straight behind.
  if (da > kPi) da = 2 * kPi - da;
  const double de = std::abs(e - elevation);
  // The feather is laid half inside and half outside the nominal size, so the light is at half
  // strength on the edge itself. A width of 0.9 with feather 0.06 is full up to 0.39 from the
  // centre and gone at 0.51.
  return (1 - smooth(width / 2 - feather, width / 2 + feather, da)) * (1 - smooth(height / 2 - feather, height / 2 + feather, de));
}

// Sky over ground: a gradient from the zenith to a hazy horizon, clouds on
// the dome, a sun, and a ground that darkens towards the nadir.
Scene skyScene(QRgb zenith, QRgb horizon, QRgb ground, QRgb sun, double sunAzimuth, double sunElevation, uint32_t seed) {
  // Captures the colours, angles and seed by value, as the scene is called long after this
  // function has returned.
  return [=](const Direction& d) {
    if (d.y < 0) {
      // The exponent below 1 brings most of the change close to the horizon: at y = -0.1 the value
      // is already about 0.35, and the ground colour has a weight of 0.71.
      const double far = std::pow(clamp01(-d.y), 0.45);
      // Dividing by the downward part projects the noise onto a flat floor, so it crowds together
      // towards the horizon. Because d.y is negative here, the divisor never falls below 0.3 and
      // the pattern stays finite.
      const double field = fbm(0.5 + d.x / (0.3 - d.y) * 0.25, 0.5 + d.z / (0.3 - d.y) * 0.25, 8, 4, seed + 5);
      return mix(mix(horizon, ground, 0.55 + 0.45 * far), qRgb(0, 0, 0), 0.25 * field);
    }
    QRgb c = mix(horizon, zenith, std::pow(clamp01(d.y), 0.55));
    // The same projection onto a flat cloud layer overhead. The added 0.25 keeps it finite at the
    // horizon, where x = 1 gives cu = 0.5 + 4 * 0.2 = 1.3.
    const double cu = 0.5 + d.x / (d.y + 0.25) * 0.2, cv = 0.5 + d.z / (d.y + 0.25) * 0.2;
    // Subtracting the floor brings the coordinates back into 0 to 1, for negative values too: -0.3
    // becomes 0.7, where fmod would leave -0.3.
    const double cloud = smooth(0.52, 0.75, fbm(cu - std::floor(cu), cv - std::floor(cv), 4, 5, seed));
    // Clouds cover at most 80 percent and fade out below y = 0.2, which hides the strongly
    // squeezed pattern near the horizon.
    c = mix(c, qRgb(250, 250, 252), cloud * 0.8 * smooth(0.02, 0.2, d.y));
    // Uses the same angles as softBox(): azimuth 0 is straight ahead along -z and positive values
    // lie to the right.
    const Direction s{std::sin(sunAzimuth) * std::cos(sunElevation), std::sin(sunElevation), -std::cos(sunAzimuth) * std::cos(sunElevation)};
    const double facing = d.x * s.x + d.y * s.y + d.z * s.z;
    // The power of 300 makes the disc, at half strength about 4 degrees from the sun; the power of
    // 12 makes the glow, at half about 19 degrees away. Clamping first is essential: even powers
    // of a negative cosine are positive and would light a second sun on the opposite side.
    c = mix(c, sun, std::pow(clamp01(facing), 300) + 0.35 * std::pow(clamp01(facing), 12));
    return c;
  };
}

// A photo studio: a dark cyclorama and floor lit by a large key soft box,
// a strip light on the other side and a wide overhead box.
QRgb studio(const Direction& d) {
  // Each half gets its own gradient, and y is negated below the horizon because pow of a negative
  // base with a fractional exponent is NaN.
  QRgb c = d.y >= 0 ? mix(qRgb(58, 58, 64), qRgb(22, 22, 26), std::pow(d.y, 0.7))
                    : mix(qRgb(70, 70, 74), qRgb(36, 36, 38), std::pow(-d.y, 0.6));
  // Azimuths are negative to the left, so the key box stands at the left, the strip at the right
  // and the rim light behind on the right. Even with their feathers the four boxes do not overlap,
  // so the order in which they are mixed in does not matter.
  const double key = softBox(d, -0.9, 0.35, 0.9, 0.7, 0.06);
  const double strip = softBox(d, 1.2, 0.2, 0.25, 0.9, 0.04);
  const double top = softBox(d, 0.0, 1.25, 1.6, 0.45, 0.08);
  const double rim = softBox(d, 2.7, 0.15, 0.5, 0.5, 0.05);
  c = mix(c, qRgb(255, 255, 255), key);
  c = mix(c, qRgb(236, 240, 255), strip);
  c = mix(c, qRgb(248, 248, 246), top * 0.9);
  return mix(c, qRgb(255, 236, 210), rim * 0.8);
}

// A room: a plank floor, warm walls, a white ceiling with a lamp and two
// windows with their crossbars on the wall ahead and one on the left.
QRgb interior(const Direction& d) {
  // The ray from the middle of a 4 x 2.6 x 4 room, eyes 1.1 above the floor.
  const double half = 2.0, floor = -1.1, ceiling = 1.5;
  // Stands for no hit yet. Any direction of length 1 meets a surface well before this distance.
  double t = 1e9;
  int face = 0;  // 0 floor, 1 ceiling, 2 ahead (-z), 3 behind, 4 left (-x), 5 right
  // Keeps the nearest surface in front of the eye. As the eye is inside the box, the nearest plane
  // along the ray is the one it really hits.
  auto consider = [&](double distance, int f) {
    if (distance > 0 && distance < t) t = distance, face = f;
  };
  // The sign of each component picks the one plane of a pair that the ray can reach and also rules
  // out division by zero. Looking straight ahead, (0, 0, -1), only the test for the wall ahead
  // runs: t = -2 / -1 = 2, and the hit is (0, 0, -2).
  if (d.y < 0) consider(floor / d.y, 0);
  if (d.y > 0) consider(ceiling / d.y, 1);
  if (d.z < 0) consider(-half / d.z, 2);
  if (d.z > 0) consider(half / d.z, 3);
  if (d.x < 0) consider(-half / d.x, 4);
  if (d.x > 0) consider(half / d.x, 5);
  const double px = d.x * t, py = d.y * t, pz = d.z * t;
  // Three results: -1 outside the window, 0 on its frame or bars, 1 on the glass. The centre and
  // size are in room units, measured along the wall and upwards from eye level.
  auto window = [](double a, double b, double ca, double cb, double w, double h) {
    const double ia = std::abs(a - ca), ib = std::abs(b - cb);
    if (ia > w / 2 || ib > h / 2) return -1.0;  // not in the window
    if (ia < 0.03 || ib < 0.03 || ia > w / 2 - 0.06 || ib > h / 2 - 0.06) return 0.0;  // frame and bars
    return 1.0;
  };
  switch (face) {
    case 0: {
      // Planks are a third of a unit wide and run away from the viewer. Floor is used because a
      // cast would round towards zero and merge the two planks either side of px = 0 into one
      // number.
      const double plank = std::floor(px * 3);
      // The absolute values keep fmod from returning negatives, and the per-plank lattice value
      // slides the grain so neighbours differ.
      const double grain = fbm(std::fmod(std::abs(pz) * 0.25 + lattice(static_cast<int>(plank), 0, 311), 1.0),
                               std::fmod(std::abs(px) * 0.25, 1.0), 4, 3, 312);
      // Distance to the nearest plank joint, which lies wherever px * 3 is a whole number. The
      // dark line fades out after 1/40 of a plank.
      const double seam = std::abs(px * 3 - std::round(px * 3));
      return mix(qRgb(70, 40, 22), mix(qRgb(140, 90, 50), qRgb(180, 124, 74), grain), clamp01(seam * 40));
    }
    case 1: {
      // A round glow straight above the eye, at half strength about 0.34 units from its centre.
      const double lamp = std::exp(-(px * px + pz * pz) * 6);
      return mix(qRgb(236, 232, 224), qRgb(255, 252, 236), lamp);
    }
    default: {
      // The horizontal coordinate on the wall that was hit: x for the walls ahead and behind, z
      // for the side walls.
      const double along = face == 2 || face == 3 ? px : pz;
      QRgb wall = mix(qRgb(214, 192, 160), qRgb(182, 158, 128), clamp01((py - floor) / (ceiling - floor)) * 0.4);
      if (py < floor + 0.12) wall = qRgb(240, 236, 228);  // skirting
      double pane = -1;
      // Since outside counts as -1, the larger value lets whichever window contains the point
      // decide. The two reach from 0.35 to 1.45 on either side of the middle, so they never
      // overlap.
      if (face == 2) pane = std::max(window(along, py, -0.9, 0.25, 1.1, 1.4), window(along, py, 0.9, 0.25, 1.1, 1.4));
      if (face == 4) pane = window(along, py, 0.0, 0.25, 1.6, 1.4);
      if (pane < 0) return wall;
      // The exact comparison is sound because window() returns the literals -1, 0 and 1, not
      // computed values.
      if (pane == 0) return qRgb(248, 248, 246);
      // Outside: a bright sky over a green band.
      return py < -0.1 ? qRgb(170, 200, 150) : mix(qRgb(200, 224, 250), qRgb(250, 252, 255), clamp01(0.6 - py * 0.4));
    }
  }
}

QImage sphereMap(const Scene& scene, int side) {
  return paint(side, side, [&](double u, double v) {
    // Puts the origin in the middle of the picture and turns y upwards, as v grows downwards.
    const double x = u * 2 - 1, y = 1 - v * 2, rr = std::min(1.0, x * x + y * y);
    const double k = std::sqrt(rr > 0 ? rr : 1), sx = rr >= 1 ? x / k : x, sy = rr >= 1 ? y / k : y;
    // Outside the ball the square root is held at 0, so the corners get the direction (0, 0, -1),
    // the same as the rim, and no seam shows. The centre has nz = 1 and reflects (0, 0, 1), behind
    // the viewer; a point 0.707 to the right reflects (1, 0, 0).
    const double nz = std::sqrt(std::max(0.0, 1 - sx * sx - sy * sy));
    // The view direction (0, 0, -1) mirrored about the ball's normal.
    return scene({2 * nz * sx, 2 * nz * sy, 2 * nz * nz - 1});
  });
}

// The height is half the width because the picture covers a full turn across but only half a turn
// down, which gives a pixel the same angle both ways.
QImage panorama(const Scene& scene, int width) {
  return paint(width, width / 2, [&](double u, double v) {
    // The middle column looks straight ahead and u = 0.75 looks right. The polar angle starts at
    // the zenith in the top row and ends at the nadir.
    const double longitude = (u - 0.5) * 2 * kPi, polar = v * kPi;
    return scene({std::sin(polar) * std::sin(longitude), std::cos(polar), -std::sin(polar) * std::cos(longitude)});
  });
}

// --- relief ---------------------------------------------------------------------------
// Height fields in [0, 1] whose normal maps read as relief.
std::vector<Recipe> reliefs() {
  return {
      {"Textures/Normals/Stones", "cobblestones.jpg",
       [](double u, double v) {
         const Cell c = cellular(u, v, 5, 321);
         // The square root makes the stones rise steeply from the joint and flatten towards the
         // top, so the normal map shows rounded shoulders instead of cones.
         return grey(std::sqrt(clamp01((c.f2 - c.f1) * 2.2)) * (0.85 + 0.15 * fbm(u, v, 16, 3, 322)));
       }},
      {"Textures/Normals/Stones", "pebbles.jpg",
       [](double u, double v) {
         const Cell c = cellular(u, v, 12, 331);
         return grey(std::sqrt(clamp01(1 - c.f1 * 1.6)));
       }},
      {"Textures/Normals/Stones", "slate.jpg",
       [](double u, double v) {
         // Rounds the noise down to sevenths to form terraces: 0.5 becomes 3/7, about 0.43. Only
         // the jumps between levels have a slope, so they show up as split edges.
         const double steps = std::floor(fbm(u, v, 3, 4, 341) * 7) / 7;
         return grey(steps * 0.8 + 0.2 * fbm(u, v, 32, 2, 342));
       }},
      {"Textures/Normals/Stones", "rock.jpg", [](double u, double v) { return grey(fbm(u, v, 4, 6, 351, 0.6)); }},
      {"Textures/Normals/Bricks", "bricks.jpg",
       [](double u, double v) {
         const int row = static_cast<int>(v * 8);
         // Odd rows move by half a brick to form the bond; fmod then brings the position back into
         // one brick.
         const double bu = std::fmod(u * 4 + (row % 2) * 0.5, 1.0), bv = std::fmod(v * 8, 1.0);
         // Bricks are 64 x 32 pixels, so the factors 4 and 2 turn both distances into the same
         // unit of 16 pixels. Without them the upright joints would be twice as wide as the level
         // ones.
         const double mortar = std::min(std::min(bu, 1 - bu) * 4, std::min(bv, 1 - bv) * 2);
         return grey(clamp01(mortar * 10) * (0.8 + 0.2 * fbm(u, v, 16, 3, 361)));
       }},
      {"Textures/Normals/Bricks", "tiles_square.jpg",
       [](double u, double v) {
         const double fu = std::fmod(u * 6, 1.0), fv = std::fmod(v * 6, 1.0);
         const double edge = std::min(std::min(fu, 1 - fu), std::min(fv, 1 - fv));
         return grey(smooth(0.0, 0.08, edge));
       }},
      {"Textures/Normals/Patterns", "rivets.jpg",
       [](double u, double v) {
         const double fu = std::fmod(u * 8, 1.0) - 0.5, fv = std::fmod(v * 8, 1.0) - 0.5;
         const double r = std::sqrt(fu * fu + fv * fv);
         // The profile of a half ball: 1 at the centre, falling to 0 at radius 0.22. The test
         // beside it also keeps the root's argument from going negative.
         return grey(r < 0.22 ? std::sqrt(1 - (r / 0.22) * (r / 0.22)) : 0);
       }},
      {"Textures/Normals/Patterns", "waves.jpg",
       [](double u, double v) { return grey(0.5 + 0.5 * std::sin((v * 6 + 0.15 * std::sin(u * kPi * 4)) * kPi * 2)); }},
      {"Textures/Normals/Patterns", "hammered.jpg",
       [](double u, double v) {
         const Cell c = cellular(u, v, 9, 371);
         return grey(c.f1 * c.f1);
       }},
  };
}

// Reflection maps: grey masks of where a surface reflects (white) and
// where it is dull (black), tiled over the surface like its texture.
std::vector<Recipe> reflectionMaps() {
  return {
      {"Textures/ReflectionMaps", "smudges.jpg",
       [](double u, double v) { return grey(0.55 + 0.45 * smooth(0.3, 0.6, fbm(u, v, 4, 5, 381))); }},
      {"Textures/ReflectionMaps", "scratches.jpg",
       [](double u, double v) {
         double dull = 0;
         for (int i = 0; i < 24; ++i) {
           // An angle within half a turn covers every orientation of a line; the second value
           // slides the line sideways.
           const double a = lattice(i, 0, 391) * kPi, o = lattice(i, 1, 391);
           // Projects the point onto the line's normal and measures how far it is from the nearest
           // repeat. The projection can go down to -1, so adding 4 keeps the argument of fmod
           // positive.
           const double dist = std::abs(std::fmod(u * std::cos(a) + v * std::sin(a) + o + 4, 1.0) - 0.5);
           // A scratch fades to nothing 1/400 of the side from its middle, and the noise test
           // breaks it into pieces. Taking the maximum keeps crossings from becoming darker than a
           // single scratch.
           dull = std::max(dull, clamp01(1 - dist * 400) * (fbm(u, v, 4, 2, 392 + i) > 0.5 ? 1 : 0));
         }
         return grey(1 - 0.7 * dull);
       }},
      {"Textures/ReflectionMaps", "streaks.jpg",
       [](double u, double v) { return grey(0.4 + 0.6 * fbm(u * 0.03, v, 128, 3, 401)); }},
      {"Textures/ReflectionMaps", "spots.jpg",
       [](double u, double v) { return grey(0.3 + 0.7 * smooth(0.15, 0.3, cellular(u, v, 10, 411).f1)); }},
      {"Textures/ReflectionMaps", "fade_down.jpg", [](double, double v) { return grey(1 - 0.8 * v); }},
      {"Textures/ReflectionMaps", "grid.jpg",
       [](double u, double v) {
         const double fu = std::fmod(u * 6, 1.0), fv = std::fmod(v * 6, 1.0);
         return grey(std::min(std::min(fu, 1 - fu), std::min(fv, 1 - fv)) < 0.05 ? 0.2 : 1);
       }},
  };
}

// A soft coloured light on a transparent ground (light effects, watercolour).
QImage blob(int side, QColor colour, uint32_t seed, double ragged) {
  return paint(side, side, [=](double u, double v) {
    const double a = std::atan2(v - 0.5, u - 0.5);
    const double r = std::sqrt((u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5)) * 2;
    // The noise is read along a circle of radius 0.125 and not by the angle itself, so the outline
    // closes without a jump where the angle wraps. A ragged value of 0 gives a plain circle.
    const double edge = 0.75 + ragged * (fbm(0.5 + 0.5 * std::cos(a) * 0.25, 0.5 + 0.5 * std::sin(a) * 0.25, 4, 3, seed) - 0.5);
    // Without raggedness the blob is solid up to a radius of about 0.58 and gone at 0.75.
    const double inside = clamp01((edge - r) * 6);
    const double texture = 0.75 + 0.25 * fbm(u, v, 8, 4, seed + 7);
    // Shape and texture go into alpha only, while the colour stays constant, so the soft edge
    // picks up no dark fringe of its own. The colour's own alpha sets the greatest strength.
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
    // Taking the absolute value doubles the peaks of the cosine, hence the halved count: 6 rays
    // give cos(3a), with six peaks in a turn. The power of 40 thins them, and the last factor ends
    // them at the picture's sides.
    const double ray = std::pow(std::abs(std::cos(a * rays / 2.0)), 40) * clamp01(1 - r);
    // A faint ring at radius 0.6, down to about a third of its strength 1/12 to either side.
    const double halo = 0.35 * std::exp(-std::pow((r - 0.6) * 12, 2));
    const double alpha = clamp01(core + ray + halo);
    // Adding the core to all channels bleaches the centre to white. The limits are needed because
    // fromRgbF expects components between 0 and 1.
    const QColor c = QColor::fromRgbF(std::min(1.0, colour.redF() + core), std::min(1.0, colour.greenF() + core),
                                      std::min(1.0, colour.blueF() + core));
    return qRgba(c.red(), c.green(), c.blue(), static_cast<int>(std::lround(alpha * 255)));
  });
}

}  // namespace

void writeImages(Library& library) {
  // Normal maps of all textures share one folder and the sheet gets the bare file name, so a
  // texture's file name must be unique across folders. A second one of the same name would
  // overwrite the first normal map.
  for (const Recipe& r : textures()) {
    const QImage picture = paint(kTextureSide, kTextureSide, r.pixel);
    library.writeImage(library.contentFile(std::string(r.folder) + "/" + r.file), picture);
    // The normal map a 3D material derives from the texture's name.
    library.writeImage(library.contentFile(std::string("Textures/Normals/normals_") + r.file), normalMap(picture, 2.0));
    library.addToSheet(r.file, picture);
  }
  for (const Recipe& r : masks()) {
    // The recipes already produce grey; the conversion reduces the picture to one 8-bit channel.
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

  // The plain texture of a solid-colour 3D material.
  QImage white(64, 64, QImage::Format_RGB32);
  // A new QImage has undefined contents, so it has to be filled before it is written.
  white.fill(Qt::white);
  library.writeImage(library.contentFile("Textures/WhiteTexture.jpg"), white);
  // Relief normal maps in the categories of the normal-map pop-over.
  for (const Recipe& r : reliefs()) {
    // The height picture is only an intermediate step: what is saved and shown on the sheet is the
    // normal map made from it.
    const QImage height = paint(kTextureSide, kTextureSide, r.pixel);
    const QImage normals = normalMap(height, 3.0);
    library.writeImage(library.contentFile(std::string(r.folder) + "/" + r.file), normals);
    library.addToSheet(r.file, normals);
  }
  for (const Recipe& r : reflectionMaps()) {
    const QImage picture = paint(kTextureSide, kTextureSide, r.pixel).convertToFormat(QImage::Format_Grayscale8);
    library.writeImage(library.contentFile(std::string(r.folder) + "/" + r.file), picture);
    library.addToSheet(r.file, picture);
  }
  const struct {
    const char* name;
    Scene scene;
  } environments[] = {
      {"studio", studio},
      {"sky", skyScene(qRgb(36, 92, 190), qRgb(200, 222, 244), qRgb(88, 104, 64), qRgb(255, 252, 230), 0.7, 0.6, 421)},
      {"sunset", skyScene(qRgb(40, 34, 100), qRgb(252, 160, 80), qRgb(54, 36, 40), qRgb(255, 236, 170), -0.4, 0.08, 431)},
      {"interior", interior},
  };
  for (const auto& e : environments) {
    // Both projections show the same scene. The ball is 256 x 256 and the panorama 512 x 256.
    const QImage sphere = sphereMap(e.scene, 256), wide = panorama(e.scene, 512);
    library.writeImage(library.contentFile(std::string("Textures/3DEnvironment/env_") + e.name + ".jpg"), sphere);
    library.writeImage(library.contentFile(std::string("Textures/3DPanoramas/pano_") + e.name + ".jpg"), wide);
    library.addToSheet(std::string("env_") + e.name, sphere);
    library.addToSheet(std::string("pano_") + e.name, wide);
  }
  // "Reflect colour": a coloured studio, offered among the environments.
  const Scene coloured = [](const Direction& d) {
    const QRgb base = studio(d);
    // Turns the azimuth into a hue, one round of the colour circle per turn. The angle gives -0.5
    // to 0.5, so 1 is added before fmod to meet the range that fromHsvF accepts; straight ahead
    // gives 0, which is red.
    const double hue = std::fmod((std::atan2(d.x, -d.z) / (2 * kPi) + 1.0), 1.0);
    // The tint grows with height: none from y = -0.5 down, 0.225 at the horizon and the full 0.45
    // from y = 0.5 up.
    return mix(base, QColor::fromHsvF(hue, 0.55, 0.95).rgb(), 0.45 * clamp01(0.5 + d.y));
  };
  const QImage reflectColour = sphereMap(coloured, 256);
  library.writeImage(library.contentFile("Textures/reflect_color.png"), reflectColour);
  library.writeImage(library.contentFile("Textures/3DEnvironment/reflect_color.png"), reflectColour);
  library.addToSheet("reflect_color.png", reflectColour);

  // Clip-art pictures: backgrounds and light effects.
  const struct {
    const char* path;
    // All these pictures are painted while the array is being built and stay in memory together
    // until the function ends; the loop below only writes them.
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
         // A separate seed for the hue below keeps it independent of this value, so confetti
         // pieces can take any hue although only picks above 0.8 are drawn. Each piece is 10 x 10
         // pixels.
         const double pick = lattice(cx, cy, 411);
         if (pick > 0.8) {
           const QColor c = QColor::fromHsvF(lattice(cx, cy, 412), 0.7, 0.95);
           return c.rgb();
         }
         return qRgb(248, 244, 236);
       })},
      {"ClipArt/Backgrounds/bg_night_sky.jpg",
       paint(480, 320, [](double u, double v) {
         const QRgb sky = mix(qRgb(8, 10, 40), qRgb(40, 50, 110), v);
         const double star = lattice(static_cast<int>(u * 240), static_cast<int>(v * 160), 441);
         const double hill = 0.82 + 0.06 * std::sin(u * kPi * 3 + 1) + 0.03 * fbm(u, 0.5, 8, 3, 442);
         // Tested before the stars so that none shines through the hill.
         if (v > hill) return qRgb(10, 14, 20);
         return star > 0.992 ? mix(sky, qRgb(255, 255, 240), 0.4 + 0.6 * lattice(static_cast<int>(u * 240), 7, 443)) : sky;
       })},
      {"ClipArt/Backgrounds/bg_paper_craft.jpg",
       paint(480, 320, [](double u, double v) {
         // Overlapping paper hills, each with a soft shadow on the next.
         const QRgb layers[] = {qRgb(250, 226, 170), qRgb(244, 176, 120), qRgb(226, 120, 100), qRgb(150, 80, 110), qRgb(70, 50, 100)};
         QRgb c = qRgb(255, 244, 220);
         // Painted from back to front, each layer replacing what lies below its edge. Edges are
         // 0.16 apart and swing by 0.06 each, so two neighbours stay at least 0.04 apart and never
         // cross.
         for (int i = 0; i < 5; ++i) {
           const double edge = 0.25 + i * 0.16 + 0.06 * std::sin(u * kPi * (2 + i) + i * 1.7);
           if (v > edge) c = mix(layers[i], qRgb(0, 0, 0), 0.18 * std::exp(-(v - edge) * 60));
         }
         return c;
       })},
      {"ClipArt/Backgrounds/bg_bokeh.jpg",
       paint(480, 320, [](double u, double v) {
         QRgb c = mix(qRgb(30, 20, 60), qRgb(120, 40, 90), u * 0.6 + v * 0.4);
         for (int i = 0; i < 40; ++i) {
           const double x = lattice(i, 0, 451), y = lattice(i, 1, 451), r = 0.03 + 0.06 * lattice(i, 2, 451);
           // The factor 2.25 is the square of 480 / 320, so distances across count in the same
           // unit as those down and the discs come out round.
           const double d = std::sqrt((u - x) * (u - x) * 2.25 + (v - y) * (v - y));
           // The falling edges make the disc full inside 85 percent of its radius and clear
           // outside it. At 35 percent per disc, overlapping ones add up.
           c = mix(c, QColor::fromHsvF(0.08 + 0.15 * lattice(i, 3, 451), 0.5, 1.0).rgb(), 0.35 * smooth(r, r * 0.85, d));
         }
         return c;
       })},
      {"ClipArt/Light_effects/flare_warm.png", flare(256, QColor(255, 170, 60), 6)},
      {"ClipArt/Light_effects/sparkle_white.png", flare(256, QColor(255, 255, 255), 4)},
      {"ClipArt/Light_effects/glow_rose.png", blob(256, QColor(255, 120, 170, 190), 461, 0.0)},
      {"ClipArt/Light_effects/light_rays.png",
       paint(256, 256, [](double u, double v) {
         // The rays start from a point above the picture, at v = -0.2, so they spread downwards
         // and their origin stays out of sight.
         const double a = std::atan2(v + 0.2, u - 0.5), r = std::sqrt((u - 0.5) * (u - 0.5) + (v + 0.2) * (v + 0.2));
         const double ray = std::pow(0.5 + 0.5 * std::sin(a * 23 + 2 * fbm(a / kPi + 0.5, 0.5, 8, 2, 471)), 3);
         const double fade = clamp01(1.3 - r) * clamp01(r * 3);
         return qRgba(255, 246, 210, static_cast<int>(std::lround(255 * ray * fade * 0.8)));
       })},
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
  // Keys are bare folder names, so Textures/Stones and Textures/Normals/Stones share one entry.
  // Only Light_effects gets a title that differs from its key.
  for (const auto& [folder, title] : std::vector<std::pair<std::string, std::string>>{
           {"Paper", "Paper"}, {"Wood", "Wood"}, {"Stones", "Stones"}, {"Patterns", "Patterns"}, {"Noise", "Noise"},
           {"Metal", "Metal"}, {"Masks", "Masks"}, {"Backgrounds", "Backgrounds"}, {"Light_effects", "Light Effects"},
           {"Watercolor", "Watercolor"}, {"Normals", "Normals"}, {"Bricks", "Bricks"}})
    library.name("LocalizableIcons", folder, title);
}

}  // namespace content
