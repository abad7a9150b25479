#pragma once
// The tiles of a 3D export: an export of W x H pixels is rendered through a
// render texture of at most 1024 pixels a side, tile by tile. Tiles after the
// first of a row (or column) start 200 pixels before the end of the one
// before, and their first 100 columns (rows) are not copied, so the seam
// between two tiles lies 100 pixels inside both renders.
#include <OGRE/OgreMatrix4.h>

#include <cstddef>
#include <cstdint>
#include <vector>

struct VL3ExportTile {
  int x0 = 0;      // the tile's first column in the whole picture
  int y0 = 0;      // its first row (rows from the top)
  int width = 0;   // columns rendered
  int height = 0;  // rows rendered
  int padX = 0;    // leading columns not copied (overlap)
  int padY = 0;    // leading rows not copied

  bool operator==(const VL3ExportTile&) const = default;
};

class VL3ExportTiles {
 public:
  static constexpr int kMaxTextureSide = 1024;
  static constexpr int kOverlap = 200;
  static constexpr int kPad = 100;

  // The largest side of the export's render texture: 1024 unless set (a
  // single-pass reference render sets it to the picture's size).
  static int maxTextureSide();
  static void setMaxTextureSide(int side);

  // The render texture's side for an export side: min(side, maxSide).
  static int textureSide(int side, int maxSide);
  // The tiles of a W x H export, row by row, each row left to right; none
  // for an empty size. maxSide (the texture's largest side) is kept above
  // the overlap.
  static std::vector<VL3ExportTile> tiles(int width, int height, int maxSide);
  static std::vector<VL3ExportTile> tiles(int width, int height) { return tiles(width, height, maxTextureSide()); }

  // The matrix that maps the tile's part of the whole clip space onto the
  // whole clip space (the identity for a tile covering the picture).
  static Ogre::Matrix4 tileMatrix(int width, int height, const VL3ExportTile& tile);
  // The off-centre projection that places the rect (x, y, W, H) in pixels of
  // a view 768 units high: both scale entries use the height.
  static Ogre::Matrix4 offCentreProjection(int x, int y, int width, int height);
  // Rounds to the nearest whole number, halves away from zero.
  static int roundPixels(double v);

  // Copies the tile's rendered pixels (a source of sourceWidth pixels a row,
  // 4 bytes each, the tile in its top-left part) without its overlap into
  // the destination picture of destinationWidth x destinationHeight pixels.
  static void copyTile(const uint8_t* source, int sourceWidth, const VL3ExportTile& tile, uint8_t* destination,
                       int destinationWidth, int destinationHeight);
};
