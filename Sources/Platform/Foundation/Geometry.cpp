/*
 * Computes new rectangles from old ones and converts geometry records to and from brace text.
 * Writing goes through formatNumber, so a finite coordinate reads back as the same number. Reading
 * goes through scanNumbers, which takes numbers purely by position and ignores braces and commas,
 * so bad text yields zeros, not an error.
 */
#include "Platform/Foundation/Geometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace vl {

Rect Rect::standardized() const {
  // The origin moves with the sign change, so the covered area stays put: x 10 with width -4
  // becomes x 6 with width 4.
  Rect r = *this;
  if (r.size.width < 0) {
    r.origin.x += r.size.width;
    r.size.width = -r.size.width;
  }
  if (r.size.height < 0) {
    r.origin.y += r.size.height;
    r.size.height = -r.size.height;
  }
  return r;
}

Rect Rect::insetBy(double dx, double dy) const {
  // Both edges move, so the centre stays. An inset above half the size leaves a negative size,
  // which isEmpty() reports as empty; negative insets enlarge.
  return Rect(origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy);
}

Rect Rect::offsetBy(double dx, double dy) const {
  return Rect(origin.x + dx, origin.y + dy, size.width, size.height);
}

Rect Rect::unionWith(const Rect& other) const {
  // Tested before the min/max, since the origin of an empty rectangle would otherwise stretch the
  // result.
  if (isEmpty()) return other;
  if (other.isEmpty()) return *this;
  double x0 = std::min(minX(), other.minX());
  double y0 = std::min(minY(), other.minY());
  double x1 = std::max(maxX(), other.maxX());
  double y1 = std::max(maxY(), other.maxY());
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect Rect::intersection(const Rect& other) const {
  double x0 = std::max(minX(), other.minX());
  double y0 = std::max(minY(), other.minY());
  double x1 = std::min(maxX(), other.maxX());
  double y1 = std::min(maxY(), other.maxY());
  // Rectangles that merely share an edge do not meet, hence <= and not <.
  if (x1 <= x0 || y1 <= y0) return Rect();
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

bool Rect::intersects(const Rect& other) const { return !intersection(other).isEmpty(); }

Rect Rect::integral() const {
  if (isEmpty()) return Rect();
  // Edges are rounded, not the size: x 0.5 with width 1 covers 0.5 to 1.5 and becomes 0 to 2.
  double x0 = std::floor(minX()), y0 = std::floor(minY());
  double x1 = std::ceil(maxX()), y1 = std::ceil(maxY());
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

std::string formatNumber(double v) {
  if (v == 0) return "0";  // also folds -0
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[64];
  // The shortest form of a double needs at most 24 characters, so the buffer suffices and the
  // error code is not looked at.
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

std::string stringFromPoint(Point p) { return "{" + formatNumber(p.x) + ", " + formatNumber(p.y) + "}"; }
std::string stringFromSize(Size s) { return "{" + formatNumber(s.width) + ", " + formatNumber(s.height) + "}"; }
std::string stringFromRect(const Rect& r) {
  return "{" + stringFromPoint(r.origin) + ", " + stringFromSize(r.size) + "}";
}
std::string stringFromRange(Range r) { return "{" + std::to_string(r.location) + ", " + std::to_string(r.length) + "}"; }

namespace {
// The numbers of a geometry string in order of appearance.
std::vector<double> scanNumbers(std::string_view s, size_t want) {
  std::vector<double> out;
  size_t i = 0;
  while (i < s.size() && out.size() < want) {
    char c = s[i];
    bool start = (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
    if (!start) {
      ++i;
      continue;
    }
    std::string token;
    size_t j = i;
    while (j < s.size()) {
      char d = s[j];
      if ((d >= '0' && d <= '9') || d == '-' || d == '+' || d == '.' || d == 'e' || d == 'E')
        token.push_back(d);
      else
        break;
      ++j;
    }
    // strtod reads the longest valid start of the token and the rest is dropped: "1-2" gives just
    // 1. A lone "-" gives no number and is skipped.
    char* end = nullptr;
    double v = std::strtod(token.c_str(), &end);
    if (end == token.c_str()) {
      i = j;
      continue;
    }
    out.push_back(v);
    i = j;
  }
  while (out.size() < want) out.push_back(0);
  return out;
}
}  // namespace

Point pointFromString(std::string_view s) {
  auto n = scanNumbers(s, 2);
  return Point{n[0], n[1]};
}
Size sizeFromString(std::string_view s) {
  auto n = scanNumbers(s, 2);
  return Size{n[0], n[1]};
}
Rect rectFromString(std::string_view s) {
  auto n = scanNumbers(s, 4);
  return Rect(n[0], n[1], n[2], n[3]);
}
Range rangeFromString(std::string_view s) {
  auto n = scanNumbers(s, 2);
  // Clamped into uint64_t: converting a larger double is undefined.
  static constexpr double kLargest = 18446744073709549568.0;  // the largest double below 2^64
  // NaN passes through clamp unchanged, so it is mapped to 0 first. -3 becomes 0 and 2.9 is cut to
  // 2.
  const auto toCount = [](double v) {
    return std::isnan(v) ? uint64_t{0} : static_cast<uint64_t>(std::clamp(v, 0.0, kLargest));
  };
  return Range{toCount(n[0]), toCount(n[1])};
}

}  // namespace vl
