// Outline sets for the 3D mesher and simplified outlines.
#include "Geometry/PathClipper.h"
#include "Geometry/VLBezierPathArray.h"
#include "Geometry/VelloraAdditional.h"
#include "Ogre/Core/VL3CoreUtils.h"
#include "Ogre/Procedural/MultiShape.h"

Procedural::MultiShape VelloraAdditional::multiShape(const vl::BezierPath& path) {
  Procedural::MultiShape set;
  if (auto polygons = PathClipper::nonIntersectableClipperPolygons(path))
    VL3CoreUtils::addPolygonsToMultiShape(polygons.get(), &set, 0);
  return set;
}

// Merges the polygons of all paths with one Clipper union, so overlapping outlines give one joined
// set; multiShapes() keeps the paths apart instead. Missing paths, and those for which no polygons
// come back, are skipped, and if none is left the set stays empty and no union runs.
Procedural::MultiShape VLBezierPathArray::multiShape() const {
  Procedural::MultiShape set;
  ClipperLib::Clipper clipper;
  bool any = false;
  for (const PathPtr& p : mainArray_) {
    if (!p) continue;
    if (auto polygons = PathClipper::nonIntersectableClipperPolygons(*p)) {
      clipper.AddPaths(*polygons, ClipperLib::ptSubject, true);
      any = true;
    }
  }
  if (!any) return set;
  PathClipper::Polygons solution;
  clipper.Execute(ClipperLib::ctUnion, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  VL3CoreUtils::addPolygonsToMultiShape(&solution, &set, 0);
  return set;
}

// Entry i belongs to path i: a missing path, or one without polygons, leaves its entry empty, so
// callers can match sets to paths by index.
std::vector<Procedural::MultiShape> VLBezierPathArray::multiShapes() const {
  std::vector<Procedural::MultiShape> sets(mainArray_.size());
  for (size_t i = 0; i < mainArray_.size(); ++i) {
    if (!mainArray_[i]) continue;
    if (auto polygons = PathClipper::nonIntersectableClipperPolygons(*mainArray_[i]))
      VL3CoreUtils::addPolygonsToMultiShape(polygons.get(), &sets[i], 0);
  }
  return sets;
}

// Skips paths that give no polygons, so the result can be shorter than this array and its indices
// need not match; the bound path is not carried over.
std::shared_ptr<VLBezierPathArray> VLBezierPathArray::simplify() const {
  auto out = std::make_shared<VLBezierPathArray>(mainArray_.size());
  for (const PathPtr& p : mainArray_) {
    if (!p) continue;
    auto polygons = PathClipper::nonIntersectableClipperPolygons(*p);
    if (!polygons) continue;
    VL3CoreUtils::removeDuplicatePoints(polygons.get());
    out->addObject(PathClipper::bezierPathWithClipperPolygons(*polygons));
  }
  return out;
}
