/*
 * Scores a rendering pixel by pixel against a stored reference, after bringing both to ARGB32 so
 * that their channel values compare directly. A reference that is missing or of another size ends
 * the work early, with loaded false and the counts at zero.
 */
#include "Support/GoldenImage.h"

#include <algorithm>
#include <cstdlib>

#include "Support/TestEnvironment.h"

namespace vltest {

GoldenComparison compareWithGolden(const QImage& rendered, const std::string& name, const char* writeVariable) {
  GoldenComparison result;
  const QImage image = rendered.convertToFormat(QImage::Format_ARGB32);
  if (const char* out = std::getenv(writeVariable)) image.save(out, "PNG");
  QImage reference(QString::fromStdString(fixturePath(name)));
  if (reference.isNull() || reference.size() != image.size()) return result;
  reference = reference.convertToFormat(QImage::Format_ARGB32);
  result.loaded = true;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb a = image.pixel(x, y), b = reference.pixel(x, y);
      // The worst channel decides: differences of 1, 2, 5 and 0 give 5.
      const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
      result.worst = std::max(result.worst, d);
      result.differing += d > 2 ? 1 : 0;
      result.inked += a != qRgb(255, 255, 255) ? 1 : 0;
    }
  return result;
}

}  // namespace vltest
