#pragma once
// Gradient: colour stops with locations in 0..1 (kept sorted) in a colour
// space, interpolated component-wise in that space's model, drawn linearly at
// an angle or radially through cairo, and archived in the platform's keyed
// form (class "NSGradient": "NSColors", "NSLocations", "NSColorSpace").
#include <cairo.h>

#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Graphics/Color.h"

namespace vl {

class Gradient {
 public:
  struct Stop {
    Color color;
    double location = 0;
    bool operator==(const Stop&) const = default;
  };
  using Space = Color::Space;

  Gradient() = default;
  // Colours spread evenly from 0 to 1.
  explicit Gradient(const std::vector<Color>& colors, Space colorSpace = Space::DeviceRGB);
  Gradient(std::vector<Stop> stops, Space colorSpace = Space::DeviceRGB);

  const std::vector<Stop>& stops() const { return stops_; }
  size_t numberOfColorStops() const { return stops_.size(); }
  Space colorSpace() const { return space_; }
  // The platform's name of the colour space ("NSDeviceRGBColorSpace", ...).
  std::string colorSpaceName() const;
  // Linear interpolation between the neighbouring stops, answered in the
  // gradient's colour space; the end colours beyond the first and last stop;
  // transparent black without stops.
  Color interpolatedColorAtLocation(double location) const;

  // Linear along the angle (degrees, counter-clockwise from the x axis)
  // across the whole rectangle, clipped to it.
  void drawInRect(cairo_t* cr, const Rect& rect, double angle) const;
  // Radial from the relative centre (-1..1 in each axis from the middle)
  // out to the rectangle's corners, clipped to it.
  void drawInRectRelativeCenter(cairo_t* cr, const Rect& rect, Point relativeCenter) const;

  // --- keyed archive ---
  // Registers "NSGradient" with the keyed archive (done by the two calls below
  // as well; safe to call any number of times, from any thread).
  static void registerArchiveClass();
  Data archivedData() const;
  // None (and a log line) when the data is no archive of a gradient.
  static std::optional<Gradient> gradientWithArchivedData(const Data& data);
  // The archive identifiers of colour spaces ("NSID"); 0 when it has none.
  static int archiveIDForSpace(Space space);
  static std::optional<Space> spaceForArchiveID(int64_t id);

  bool operator==(const Gradient&) const = default;

 private:
  void addStops(cairo_pattern_t* pattern) const;
  std::vector<Stop> stops_;
  Space space_ = Space::DeviceRGB;
};

// A gradient boxed as an object, so gradients pass through key-value coding
// and keyed archives.
class GradientObject : public Object {
  VL_OBJECT(GradientObject, Object)
 public:
  explicit GradientObject(Gradient g = Gradient()) : gradient_(std::move(g)) {}
  const Gradient& gradient() const { return gradient_; }
  bool isEqual(const Object& other) const override;

 private:
  Gradient gradient_;
};

}  // namespace vl
