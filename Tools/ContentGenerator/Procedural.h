#pragma once
// Deterministic procedural patterns: integer-hash value noise that tiles with
// a given period, fractal sums of it, and small colour helpers. No library
// random generator is used, so the values are the same on every platform.
#include <QColor>
#include <QImage>

#include <cmath>
#include <cstdint>
#include <functional>

namespace content {

inline uint32_t hash3(int32_t x, int32_t y, uint32_t seed) {
  uint32_t h = seed * 0x9E3779B9u ^ static_cast<uint32_t>(x) * 0x85EBCA6Bu ^ static_cast<uint32_t>(y) * 0xC2B2AE35u;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

// A value in [0, 1) for the lattice point.
inline double lattice(int32_t x, int32_t y, uint32_t seed) { return (hash3(x, y, seed) >> 8) * (1.0 / 16777216.0); }

// Smooth value noise in [0, 1] that repeats every `period` lattice cells.
inline double valueNoise(double x, double y, int period, uint32_t seed) {
  const double fx = std::floor(x), fy = std::floor(y);
  const double tx = x - fx, ty = y - fy;
  const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  auto wrap = [period](double v) {
    const int i = static_cast<int>(v) % period;
    return i < 0 ? i + period : i;
  };
  const int x0 = wrap(fx), y0 = wrap(fy), x1 = (x0 + 1) % period, y1 = (y0 + 1) % period;
  const double a = lattice(x0, y0, seed), b = lattice(x1, y0, seed);
  const double c = lattice(x0, y1, seed), d = lattice(x1, y1, seed);
  return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// Fractal sum of `octaves` noises over the unit square (u, v in [0, 1)),
// tiling at the square's edges; in [0, 1].
inline double fbm(double u, double v, int baseCells, int octaves, uint32_t seed, double gain = 0.5) {
  double sum = 0, amplitude = 1, total = 0;
  int cells = baseCells;
  for (int o = 0; o < octaves; ++o) {
    sum += amplitude * valueNoise(u * cells, v * cells, cells, seed + o * 101u);
    total += amplitude;
    amplitude *= gain;
    cells *= 2;
  }
  return sum / total;
}

// Cellular (Worley) noise over the unit square with `cells` jittered points
// per side, tiling at the edges: the distances to the nearest and the second
// nearest point in cell widths, and an id of the nearest point's cell.
struct Cell {
  double f1, f2;
  int id;
};

inline Cell cellular(double u, double v, int cells, uint32_t seed) {
  const double x = u * cells, y = v * cells;
  const int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
  Cell c{1e9, 1e9, 0};
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int gx = cx + dx, gy = cy + dy;
      const int wx = ((gx % cells) + cells) % cells, wy = ((gy % cells) + cells) % cells;
      const double px = gx + 0.15 + 0.7 * lattice(wx, wy, seed), py = gy + 0.15 + 0.7 * lattice(wx, wy, seed + 1);
      const double d = std::sqrt((px - x) * (px - x) + (py - y) * (py - y));
      if (d < c.f1) {
        c.f2 = c.f1;
        c.f1 = d;
        c.id = wy * cells + wx;
      } else if (d < c.f2) {
        c.f2 = d;
      }
    }
  return c;
}

inline double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

inline QRgb mix(QRgb a, QRgb b, double t) {
  t = clamp01(t);
  auto channel = [t](int p, int q) { return static_cast<int>(std::lround(p + (q - p) * t)); };
  return qRgba(channel(qRed(a), qRed(b)), channel(qGreen(a), qGreen(b)), channel(qBlue(a), qBlue(b)),
               channel(qAlpha(a), qAlpha(b)));
}

// An image of the size whose pixel (x, y) is f(u, v) with u, v the pixel
// centre in [0, 1) from the top-left corner.
inline QImage paint(int width, int height, const std::function<QRgb(double u, double v)>& f) {
  QImage image(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) row[x] = f((x + 0.5) / width, (y + 0.5) / height);
  }
  return image;
}

inline QRgb grey(double v) {
  const int g = static_cast<int>(std::lround(clamp01(v) * 255));
  return qRgb(g, g, g);
}

}  // namespace content
