/*
 * Splits a picture into overlapping tiles, gives the matrix that renders each one and copies the
 * finished pixels back. tiles() sets the rectangles and pads, tileMatrix() turns a rectangle into
 * a clip space change, and copyTile() skips the pads. A later tile overwrites the end of what its
 * predecessor copied, so copying must follow the order of the list. The only state is the largest
 * texture side, shared by the whole process.
 */
#include "Core3/VL3ExportTiles.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {
std::atomic<int> g_maxTextureSide{VL3ExportTiles::kMaxTextureSide};
}

int VL3ExportTiles::maxTextureSide() { return g_maxTextureSide; }

// A side of 200 or less restores 1024.
void VL3ExportTiles::setMaxTextureSide(int side) { g_maxTextureSide = side > kOverlap ? side : kMaxTextureSide; }

// The floor of 201 makes the loops in tiles() advance by at least one pixel per tile.
int VL3ExportTiles::textureSide(int side, int maxSide) { return std::min(side, std::max(maxSide, kOverlap + 1)); }

int VL3ExportTiles::roundPixels(double v) { return static_cast<int>(std::round(v)); }

std::vector<VL3ExportTile> VL3ExportTiles::tiles(int width, int height, int maxSide) {
  std::vector<VL3ExportTile> out;
  if (width <= 0 || height <= 0) return out;
  const int tw = textureSide(width, maxSide);
  const int th = textureSide(height, maxSide);
  int y = 0;
  do {
    VL3ExportTile row;
    row.y0 = y > kOverlap ? y - kOverlap : y;
    row.padY = y > kOverlap ? kPad : 0;
    row.height = std::min(th, height - row.y0);
    int x = 0;
    // Width 2000 with maxSide 1024 gives starts 0, 824 and 1648, widths 1024, 1024 and 352, and
    // first copied columns 0, 924 and 1748.
    do {
      VL3ExportTile tile = row;
      tile.x0 = x > kOverlap ? x - kOverlap : x;
      tile.padX = x > kOverlap ? kPad : 0;
      tile.width = std::min(tw, width - tile.x0);
      out.push_back(tile);
      x = tile.x0 + tw;
    } while (x < width);
    y = row.y0 + th;
  } while (y < height);
  return out;
}

Ogre::Matrix4 VL3ExportTiles::tileMatrix(int width, int height, const VL3ExportTile& t) {
  Ogre::Matrix4 m = Ogre::Matrix4::IDENTITY;
  if (t.width <= 0 || t.height <= 0) return m;
  const double tw = t.width;
  const double th = t.height;
  m[0][0] = static_cast<float>(width / tw);
  m[0][3] = static_cast<float>((width - 2.0 * t.x0 - tw) / tw);
  m[1][1] = static_cast<float>(height / th);
  // The sign is opposite to the x shift because rows count downwards while clip space y points up.
  m[1][3] = static_cast<float>((2.0 * t.y0 + th - height) / th);
  return m;
}

Ogre::Matrix4 VL3ExportTiles::offCentreProjection(int x, int y, int width, int height) {
  Ogre::Matrix4 c = Ogre::Matrix4::IDENTITY;
  if (width <= 0 || height <= 0) return c;
  const double w = width;
  const double h = height;
  c[0][0] = static_cast<float>(768.0 / h);
  c[0][3] = static_cast<float>(-(x / (w / 2) + 1));
  c[1][1] = static_cast<float>(768.0 / h);
  c[1][3] = static_cast<float>(-(y / (h / 2) + 1));
  return c;
}

void VL3ExportTiles::copyTile(const uint8_t* source, int sourceWidth, const VL3ExportTile& t, uint8_t* destination,
                              int destinationWidth, int destinationHeight) {
  if (!source || !destination || sourceWidth < t.width) return;
  const int columns = std::min(t.width, destinationWidth - t.x0) - t.padX;
  // Still includes padY, since the loop starts there; columns is already the length to copy.
  const int rows = std::min(t.height, destinationHeight - t.y0);
  if (columns <= 0 || t.x0 < 0 || t.y0 < 0) return;
  for (int r = t.padY; r < rows; ++r) {
    const uint8_t* from = source + (size_t(r) * size_t(sourceWidth) + size_t(t.padX)) * 4;
    uint8_t* to = destination + ((size_t(t.y0) + size_t(r)) * size_t(destinationWidth) + size_t(t.x0 + t.padX)) * 4;
    std::memcpy(to, from, size_t(columns) * 4);
  }
}
