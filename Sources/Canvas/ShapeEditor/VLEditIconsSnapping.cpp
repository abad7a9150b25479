/*
 * Collects the coordinates that take part in snapping and corrects a movement so that a moved
 * point lands on a target. fillSnapArray makes sources or targets depending on whether it gets an
 * offset, and snapWithSourceArrays compares them in x and then in y, so one movement can snap on
 * both axes.
 */
#include "Canvas/ShapeEditor/VLEditIconsSnapping.h"

#include <cmath>

#include "Geometry/VLToolBox.h"

using Kind = VLEditIconsPath::Kind;

VLEditIconsSnapArrays VLEditIconsSnapping::fillSnapArray(const VLEditIconsPath& path,
                                                         const VLEditIconsPath::IndexSet& selected,
                                                         const std::optional<vl::Point>& sourceShift) {
  VLEditIconsSnapArrays out;
  if (sourceShift) {
    for (long i : selected) {
      if (i < 0 || i >= path.elementCount() || path.kindAt(i) == Kind::ClosePath) continue;
      const vl::Point p = path.mainPointForElementIndex(i);
      out.x.push_back(p.x + sourceShift->x);
      out.y.push_back(p.y + sourceShift->y);
    }
    return out;
  }
  if (path.elementCount() < 2) return out;
  for (long i = 0; i + 1 < path.elementCount(); ++i) {
    if (selected.count(i)) continue;
    if (path.kindAt(i) == Kind::ClosePath) {
      // A close repeats the coordinates collected just before it and so adds no new target
      // position. Nothing is collected yet when the elements before it are all selected.
      if (!out.x.empty()) {
        out.x.push_back(out.x.back());
        out.y.push_back(out.y.back());
      }
      continue;
    }
    const vl::Point p = path.mainPointForElementIndex(i);
    out.x.push_back(p.x);
    out.y.push_back(p.y);
  }
  return out;
}

void VLEditIconsSnapping::snapWithSourceArrays(const VLEditIconsSnapArrays& sources,
                                               const VLEditIconsSnapArrays& targets, vl::Point* shift,
                                               vl::Size viewSize, VLEditIconsGuidelines* guidelines) {
  if (!shift) return;
  if (guidelines) guidelines->clear();
  bool occur = false;
  double delta = 0;
  double target = VLToolBox::snapOccur(&occur, nullptr, &delta, kSensitivity, 0, &sources.x, &targets.x);
  if (occur) {
    shift->x += delta;
    if (guidelines && target != 1000000) guidelines->xAxis = {{target, 0}, {target, viewSize.height}};
  }
  // Both passes share these variables; without the reset an x match could pass for a y match.
  occur = false;
  delta = 0;
  target = VLToolBox::snapOccur(&occur, nullptr, &delta, kSensitivity, 0, &sources.y, &targets.y);
  if (occur) {
    shift->y += delta;
    if (guidelines && target != 1000000) guidelines->yAxis = {{0, target}, {viewSize.width, target}};
  }
}

std::vector<double> VLEditIconsSnapping::gridLines(double originOffset, double step, double length) {
  std::vector<double> out;
  // Written as negations so that NaN is refused along with a zero or negative step.
  if (!(step > 0) || !(length >= 0)) return out;
  // fmod keeps the sign of the offset. With step 10, an offset of 25 starts at 5 and one of -25 at
  // -5; a length of 100 then gives 11 lines, up to 105 or 95.
  const double first = std::fmod(originOffset, step);
  const long count = static_cast<long>(length / step) + 1;
  for (long i = 0; i < count; ++i) out.push_back(first + static_cast<double>(i) * step);
  return out;
}
