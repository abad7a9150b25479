/*
 * Scores how far two decoded pictures differ once both are laid over white, and moves whole files
 * between memory and disk in binary mode.
 */
#include "Support/PictureComparison.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace vltest {

PictureDifference compareOverWhite(const DecodedImage& a, const DecodedImage& b) {
  PictureDifference d;
  const int w = std::min(a.width, b.width), h = std::min(a.height, b.height);
  // Without a common area the defaults stay (mean 1e9, share 1), so an empty picture cannot pass
  // for a match.
  if (w <= 0 || h <= 0) return d;
  double total = 0;
  size_t far = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int worst = 0;
      for (int k = 0; k < 3; ++k) {
        // Needs four channels with alpha last: colour 100 at alpha 128 gives (12800 + 32385) / 255
        // = 177.
        auto over = [k](const uint8_t* p) { return (p[k] * p[3] + 255 * (255 - p[3])) / 255; };
        const int e = std::abs(over(a.at(x, y)) - over(b.at(x, y)));
        total += e;
        worst = std::max(worst, e);
      }
      if (worst > 64) ++far;
    }
  d.mean = total / (3.0 * w * h);
  d.farShare = static_cast<double>(far) / (static_cast<double>(w) * h);
  return d;
}

void writeFileBytes(const std::string& path, const vl::Data& data) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                              static_cast<std::streamsize>(data.size()));
}

vl::Data readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return vl::Data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace vltest
