#pragma once
// Boolean operations, overlap tests, offsetting and the integer-polygon
// conversion of paths, through the Clipper library. A point is 10000000
// integer units; coordinates are truncated toward zero.
#include <clipper.hpp>

#include <memory>
#include <vector>

#include "Platform/Graphics/BezierPath.h"

namespace PathClipper {

using Polygon = ClipperLib::Path;
using Polygons = ClipperLib::Paths;
// A polygon set, or none (null).
using PolygonSet = std::shared_ptr<Polygons>;

constexpr double kUnitsPerPoint = 10000000.0;
constexpr double kPointsPerUnit = 0.0000001;

// Library codes.
enum ClipTypeCode { kIntersection = 0, kUnion = 1, kDifference = 2, kExclusiveOr = 3 };
enum FillTypeCode { kEvenOdd = 0, kNonZero = 1 };

ClipperLib::cInt toUnits(double coordinate);
double toPoints(ClipperLib::cInt units);

// Flattens with the flatness in force and converts every sub-path of more than
// two elements to one polygon; none when a curve survives flattening.
PolygonSet clipperPolygons(const vl::BezierPath& path);
// One closed sub-path per polygon (move, lines, close), even-odd winding.
vl::BezierPath bezierPathWithClipperPolygons(const Polygons& polygons);

std::vector<size_t> subpathIndices(const vl::BezierPath& path);
size_t countSubPaths(const vl::BezierPath& path);
// Elements from `index` up to the next MoveTo (or the end).
size_t subPathCountStartingAtElement(const vl::BezierPath& path, size_t index);

// `clipType` is one of the library codes; the receiver's winding rule is the
// subject fill type and the other path's the clip fill type.
vl::BezierPath pathFromPath(const vl::BezierPath& path, const vl::BezierPath& other, int clipType);
vl::BezierPath pathFromUnionWithPath(const vl::BezierPath& path, const vl::BezierPath& other);
vl::BezierPath pathFromIntersectionWithPath(const vl::BezierPath& path, const vl::BezierPath& other);
vl::BezierPath pathFromDifferenceWithPath(const vl::BezierPath& path, const vl::BezierPath& other);
vl::BezierPath pathFromExclusiveOrWithPath(const vl::BezierPath& path, const vl::BezierPath& other);
bool intersectsPath(const vl::BezierPath& path, const vl::BezierPath& other);

int windingRuleToPolyFillType(int windingRule);
int compositeOperationToClipType(int compositeOperation);

// Folds the list with one clip type; none for an empty list. The default
// flatness is `flatness` while it runs and restored afterwards.
std::optional<vl::BezierPath> combineBezierPathes(const std::vector<vl::BezierPath>& paths, int compositeOperation,
                                                  double flatness);
std::optional<vl::BezierPath> combineBezierPathes(const std::vector<vl::BezierPath>& paths, int compositeOperation);

// The path's polygons made free of self-intersections by its fill rule, all
// contours combined by exclusive-or after positive orientation, so nested
// contours become holes; none when the path has no polygons.
PolygonSet nonIntersectableClipperPolygons(const vl::BezierPath& path);

// Offsetting of closed polygons (positive grows, negative shrinks), the
// distance in points. Round joins follow their arcs within arcTolerance points.
enum class OffsetJoin { Square = 0, Round = 1, Miter = 2 };
Polygons offsetPolygons(const Polygons& polygons, double distance, OffsetJoin join, double miterLimit = 2.0,
                        double arcTolerance = 0.02);
// The path's non-self-intersecting polygons offset by `distance`, as a path.
vl::BezierPath pathByOffsetting(const vl::BezierPath& path, double distance, OffsetJoin join,
                                double miterLimit = 2.0);

// Signed area in square points (positive for counter-clockwise, y up).
double signedArea(const Polygons& polygons);

}  // namespace PathClipper
