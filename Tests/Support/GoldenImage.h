#pragma once
// Comparison of a rendered image with a reference PNG in Tests/Fixtures.
#include <QImage>
#include <string>

namespace vltest {

struct GoldenComparison {
  bool loaded = false;    // the reference exists and has the image's size
  int worst = 0;          // largest channel difference
  int differing = 0;      // pixels with a channel difference above 2
  int inked = 0;          // pixels of the image that are not opaque white
};

// Compares `image` with the fixture `name`. When the environment variable
// `writeVariable` names a file, the image is first saved there (to make a new
// reference, which is then looked at before it is committed).
GoldenComparison compareWithGolden(const QImage& image, const std::string& name, const char* writeVariable);

}  // namespace vltest
