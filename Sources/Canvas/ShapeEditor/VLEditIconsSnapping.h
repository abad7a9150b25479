#pragma once
// VLEditIconsSnapping: guide snapping of the shape editor. Moved points
// (sources) snap to the main points of the rest of the path and the grid
// lines (targets) within 10 points, separately in x and y; each snap shows
// a guideline across the view at the target.
#include <optional>
#include <vector>

#include "Canvas/ShapeEditor/VLEditIconsPath.h"

struct VLEditIconsSnapArrays {
  std::vector<double> x, y;
};

struct VLEditIconsGuidelines {
  // End points of the vertical (x) and of the horizontal (y) guideline;
  // fewer than two points show nothing.
  std::vector<vl::Point> xAxis, yAxis;
  void clear() {
    xAxis.clear();
    yAxis.clear();
  }
};

class VLEditIconsSnapping {
 public:
  VLEditIconsSnapping() = delete;
  static constexpr double kSensitivity = 10;

  // With an offset: the main points of the selected elements shifted by it
  // (sources). Without: the main points of the elements not selected, the
  // path's last element left out (targets).
  static VLEditIconsSnapArrays fillSnapArray(const VLEditIconsPath& path, const VLEditIconsPath::IndexSet& selected,
                                             const std::optional<vl::Point>& sourceShift);
  // Corrects the offset where a source lies within the sensitivity of a
  // target (the last matching pair decides) and records the guidelines
  // across a view of the given size.
  static void snapWithSourceArrays(const VLEditIconsSnapArrays& sources, const VLEditIconsSnapArrays& targets,
                                   vl::Point* sourceShift, vl::Size viewSize, VLEditIconsGuidelines* guidelines);
  // Grid lines from a ruler's origin offset: the first at the offset less its
  // whole multiples of the step, then every step across the length.
  static std::vector<double> gridLines(double originOffset, double step, double length);
};
