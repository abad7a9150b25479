#pragma once
// Gradient: colour stops with locations in 0..1 (kept sorted), interpolated
// component-wise in the gradient's colour space, drawn linearly at an angle or
// radially through cairo.
#include <cairo.h>

#include <string>
#include <vector>

#include "Platform/Graphics/GraphicsContext.h"

namespace vl {

class Gradient {
 public:
  struct Stop {
    RGBAColor color;
    double location = 0;
    bool operator==(const Stop&) const = default;
  };

  Gradient() = default;
  // Colours spread evenly from 0 to 1.
  explicit Gradient(const std::vector<RGBAColor>& colors, std::string colorSpaceName = "NSDeviceRGBColorSpace");
  Gradient(std::vector<Stop> stops, std::string colorSpaceName = "NSDeviceRGBColorSpace");

  const std::vector<Stop>& stops() const { return stops_; }
  size_t numberOfColorStops() const { return stops_.size(); }
  const std::string& colorSpaceName() const { return colorSpaceName_; }
  // Linear interpolation between the neighbouring stops; the end colours
  // beyond the first and last stop; transparent black without stops.
  RGBAColor interpolatedColorAtLocation(double location) const;

  // Linear along the angle (degrees, counter-clockwise from the x axis)
  // across the whole rectangle, clipped to it.
  void drawInRect(cairo_t* cr, const Rect& rect, double angle) const;
  // Radial from the relative centre (-1..1 in each axis from the middle)
  // out to the rectangle's corners, clipped to it.
  void drawInRectRelativeCenter(cairo_t* cr, const Rect& rect, Point relativeCenter) const;

  bool operator==(const Gradient&) const = default;

 private:
  void addStops(cairo_pattern_t* pattern) const;
  std::vector<Stop> stops_;
  std::string colorSpaceName_ = "NSDeviceRGBColorSpace";
};

}  // namespace vl
