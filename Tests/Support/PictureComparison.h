#pragma once
// Comparing decoded export pictures, and the bytes of the files the export
// tests hand to outside tools.
#include <string>

#include "Platform/Foundation/Value.h"
#include "Support/LibraryDecoders.h"

namespace vltest {

// Mean absolute difference per channel of the two pictures composited over
// white, over their common area; also the share of pixels off by more than 64.
struct PictureDifference {
  double mean = 1e9;
  double farShare = 1;
};
PictureDifference compareOverWhite(const DecodedImage& a, const DecodedImage& b);

void writeFileBytes(const std::string& path, const vl::Data& data);
vl::Data readFileBytes(const std::string& path);

}  // namespace vltest
