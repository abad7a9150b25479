/*
 * Checks how a picture is divided into overlapping tiles, how rendered tiles are joined again, and
 * how a matrix enlarges one tile's part to the whole clip space. The tile list drives the other
 * steps: each entry gives a rectangle in picture pixels plus the leading columns and rows that
 * copying skips. Tiles are copied in list order, so where two overlap the later one decides the
 * final pixel. The tests share no state, and the copy tests use plain byte buffers in place of
 * rendered images.
 */
#include <OGRE/OgreVector.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Core3/VL3ExportTiles.h"

namespace {

struct TilingCase {
  const char* name;
  int width;
  int height;
  std::vector<VL3ExportTile> tiles;  // {x0, y0, width, height, padX, padY}
};

TEST(VL3ExportTiles, TilesOfExportSizes) {
  // Neighbouring tiles start 824 pixels apart, so full tiles of 1024 share 200. The later tile
  // skips its first 100: at width 1025 the second tile spans 824 to 1024 but copies from 924 on.
  // Tiles run row by row, and a side of zero or less gives an empty list.
  const std::vector<TilingCase> cases = {
      {"one tile", 1024, 700, {{0, 0, 1024, 700, 0, 0}}},
      {"three columns", 2000, 700, {{0, 0, 1024, 700, 0, 0}, {824, 0, 1024, 700, 100, 0}, {1648, 0, 352, 700, 100, 0}}},
      {"one column more", 1025, 700, {{0, 0, 1024, 700, 0, 0}, {824, 0, 201, 700, 100, 0}}},
      {"two rows", 600, 1500, {{0, 0, 600, 1024, 0, 0}, {0, 824, 600, 676, 0, 100}}},
      {"grid",
       1300,
       1100,
       {{0, 0, 1024, 1024, 0, 0},
        {824, 0, 476, 1024, 100, 0},
        {0, 824, 1024, 276, 0, 100},
        {824, 824, 476, 276, 100, 100}}},
      {"one pixel", 1, 1, {{0, 0, 1, 1, 0, 0}}},
      {"no width", 0, 700, {}},
      {"no height", 700, 0, {}},
      {"negative", -5, 700, {}},
  };
  for (const TilingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<VL3ExportTile> tiles = VL3ExportTiles::tiles(c.width, c.height);
    // A wrong count must end the test here, since the loop indexes both lists with the same i.
    ASSERT_EQ(tiles.size(), c.tiles.size());
    for (size_t i = 0; i < tiles.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(tiles[i].x0, c.tiles[i].x0);
      EXPECT_EQ(tiles[i].y0, c.tiles[i].y0);
      EXPECT_EQ(tiles[i].width, c.tiles[i].width);
      EXPECT_EQ(tiles[i].height, c.tiles[i].height);
      EXPECT_EQ(tiles[i].padX, c.tiles[i].padX);
      EXPECT_EQ(tiles[i].padY, c.tiles[i].padY);
    }
  }
}

// Every pixel is copied, and the tile that writes it last rendered at least
// the overlap's half on both sides of it (except at the picture's edges), so
// no seam lies at a tile's border.
TEST(VL3ExportTiles, CopiedTilesCoverThePictureWithRoomAroundEachPixel) {
  const struct {
    int width, height, maxSide;
  } sizes[] = {{2000, 700, 1024}, {1025, 1025, 1024}, {3100, 2300, 1024}, {700, 500, 256}, {999, 203, 300}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height) + " / " + std::to_string(s.maxSide));
    const std::vector<VL3ExportTile> tiles = VL3ExportTiles::tiles(s.width, s.height, s.maxSide);
    // The texture's width is also the row stride handed to copyTile, even for an edge tile that is
    // narrower than the texture.
    const int tw = VL3ExportTiles::textureSide(s.width, s.maxSide);
    const int th = VL3ExportTiles::textureSide(s.height, s.maxSide);
    // Zero marks a pixel that no tile has written, which is why the tiles' own numbers start at 1.
    // They are stored in one byte, so a size added to the list must give at most 255 tiles.
    std::vector<uint8_t> picture(size_t(s.width) * s.height * 4, 0);
    std::vector<uint8_t> rendered(size_t(tw) * th * 4);
    for (size_t i = 0; i < tiles.size(); ++i) {
      // A tile larger than the texture would make copyTile read past the end of the rendered
      // buffer, so the test stops first.
      ASSERT_LE(tiles[i].width, tw);
      ASSERT_LE(tiles[i].height, th);
      // The tile's own pixels name it: index + 1 in red.
      for (size_t p = 0; p < rendered.size(); p += 4) rendered[p] = uint8_t(i + 1);
      VL3ExportTiles::copyTile(rendered.data(), tw, tiles[i], picture.data(), s.width, s.height);
    }
    int uncovered = 0;
    int cramped = 0;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        const uint8_t owner = picture[(size_t(y) * s.width + x) * 4];
        // Without this branch an unwritten pixel would index tiles with -1.
        if (owner == 0) {
          ++uncovered;
          continue;
        }
        const VL3ExportTile& t = tiles[owner - 1];
        const bool roomLeft = t.x0 == 0 || x - t.x0 >= VL3ExportTiles::kPad;
        // The right edge is exclusive, hence the strict comparison here against >= on the left.
        // With width 2000, column 923 of the first tile has 1024 - 923 = 101, which leaves 100
        // columns beyond it; column 924 would fail, but there the second tile has taken over with
        // 924 - 824 = 100.
        const bool roomRight = t.x0 + t.width == s.width || t.x0 + t.width - x > VL3ExportTiles::kPad;
        const bool roomTop = t.y0 == 0 || y - t.y0 >= VL3ExportTiles::kPad;
        const bool roomBottom = t.y0 + t.height == s.height || t.y0 + t.height - y > VL3ExportTiles::kPad;
        if (!(roomLeft && roomRight && roomTop && roomBottom)) ++cramped;
      }
    EXPECT_EQ(uncovered, 0);
    EXPECT_EQ(cramped, 0);
  }
}

TEST(VL3ExportTiles, ExportsUpToTheTextureSideAreOneTileWithTheIdentity) {
  for (const auto& [w, h] : {std::pair{1024, 700}, std::pair{1024, 1024}, std::pair{10, 1024}}) {
    const std::vector<VL3ExportTile> tiles = VL3ExportTiles::tiles(w, h);
    ASSERT_EQ(tiles.size(), 1u);
    // A single tile must leave clip coordinates as they are, so that a small export renders just
    // as it would without tiling.
    const Ogre::Matrix4 t = VL3ExportTiles::tileMatrix(w, h, tiles[0]);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(t[r][c], r == c ? 1.f : 0.f) << w << "x" << h << " " << r << c;
  }
}

// The tile matrix maps the tile's corners in the picture's clip space
// (x right, y up; the first row at the top) onto the clip space's corners.
TEST(VL3ExportTiles, TileMatrixMapsTheTilesPartOntoTheWholeClipSpace) {
  const int w = 2000, h = 1500;
  for (const VL3ExportTile& tile : VL3ExportTiles::tiles(w, h)) {
    SCOPED_TRACE(std::to_string(tile.x0) + "," + std::to_string(tile.y0));
    const Ogre::Matrix4 t = VL3ExportTiles::tileMatrix(w, h, tile);
    // Columns and rows are pixel edges, not centres: column 0 gives x = -1 and column w gives x =
    // 1, while y is flipped. The double parameters keep the division from truncating. For the tile
    // at column 824, the left edge is 2 * 824 / 2000 - 1 = -0.176, which the matrix has to move to
    // -1.
    auto clip = [&](double column, double row) {
      return t * Ogre::Vector4(float(2 * column / w - 1), float(1 - 2 * row / h), 0.5f, 1.f);
    };
    const Ogre::Vector4 topLeft = clip(tile.x0, tile.y0);
    const Ogre::Vector4 bottomRight = clip(tile.x0 + tile.width, tile.y0 + tile.height);
    EXPECT_NEAR(topLeft.x, -1, 1e-5);
    EXPECT_NEAR(topLeft.y, 1, 1e-5);
    EXPECT_NEAR(bottomRight.x, 1, 1e-5);
    EXPECT_NEAR(bottomRight.y, -1, 1e-5);
    // Depth and w must come through unchanged, or tiles would differ in depth order or perspective
    // division.
    EXPECT_FLOAT_EQ(topLeft.z, 0.5f);
    EXPECT_FLOAT_EQ(topLeft.w, 1.f);
  }
}

TEST(VL3ExportTiles, CopyLeavesTheOverlapAndTheRestOfThePictureAlone) {
  // A 6 x 4 picture, a tile at (2, 1) of 3 x 3 with one column and row of pad
  // (a scaled-down overlap) taken from a source 5 pixels wide.
  const VL3ExportTile tile{2, 1, 3, 3, 1, 1};
  std::vector<uint8_t> source(5 * 3 * 4);
  // Values run from 10 to 24 and so never equal the picture's fill of 7, which makes a copied
  // pixel recognisable.
  for (size_t i = 0; i < source.size(); i += 4) source[i] = uint8_t(10 + i / 4);  // pixel index in red
  std::vector<uint8_t> picture(6 * 4 * 4, 7);
  VL3ExportTiles::copyTile(source.data(), 5, tile, picture.data(), 6, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      const uint8_t* p = &picture[(size_t(y) * 6 + x) * 4];
      // The copied part starts at 2 + 1 = 3 and 1 + 1 = 2 because of the pad, and ends before 2 +
      // 3 = 5 and 1 + 3 = 4.
      const bool copied = x >= 3 && x <= 4 && y >= 2 && y <= 3;
      const int sx = x - 2, sy = y - 1;
      // The source is addressed from the tile's corner with the pad included: picture pixel (3, 2)
      // is source pixel (1, 1), so its red is 10 + 5 + 1 = 16. A row step of 3, the tile's width,
      // would give 14.
      EXPECT_EQ(int(p[0]), copied ? 10 + sy * 5 + sx : 7) << x << "," << y;
      EXPECT_EQ(int(p[1]), copied ? 0 : 7) << x << "," << y;
    }
}

}  // namespace
