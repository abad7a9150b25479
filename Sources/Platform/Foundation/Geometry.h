#pragma once
// Plain geometry records: points, sizes, rectangles and ranges, y pointing up,
// with the "{x, y}", "{w, h}" and "{{x, y}, {w, h}}" string forms.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vl {

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  Point origin;
  Size size;
  bool operator==(const Rect&) const = default;

  Rect() = default;
  Rect(Point o, Size s) : origin(o), size(s) {}
  Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}

  double minX() const { return origin.x; }
  double minY() const { return origin.y; }
  double maxX() const { return origin.x + size.width; }
  double maxY() const { return origin.y + size.height; }
  double midX() const { return origin.x + size.width / 2; }
  double midY() const { return origin.y + size.height / 2; }
  double width() const { return size.width; }
  double height() const { return size.height; }
  bool isEmpty() const { return !(size.width > 0) || !(size.height > 0); }
  bool containsPoint(Point p) const {
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
  }
  // Normalised copy: non-negative width and height.
  Rect standardized() const;
  Rect insetBy(double dx, double dy) const;
  Rect offsetBy(double dx, double dy) const;
  // Union of two rectangles; an empty rectangle contributes nothing.
  Rect unionWith(const Rect& other) const;
  // Intersection; the zero rectangle when they do not meet.
  Rect intersection(const Rect& other) const;
  bool intersects(const Rect& other) const;
  // Smallest rectangle with integral edges containing this one.
  Rect integral() const;
};

struct Range {
  uint64_t location = 0;
  uint64_t length = 0;
  bool operator==(const Range&) const = default;
  uint64_t max() const { return location + length; }
};

// Shortest text that reads back as exactly the same double.
std::string formatNumber(double v);

std::string stringFromPoint(Point p);
std::string stringFromSize(Size s);
std::string stringFromRect(const Rect& r);
std::string stringFromRange(Range r);

// Lenient readers in the platform's manner: missing numbers read as 0, a
// string without numbers gives the zero record.
Point pointFromString(std::string_view s);
Size sizeFromString(std::string_view s);
Rect rectFromString(std::string_view s);
Range rangeFromString(std::string_view s);

}  // namespace vl
