/*
 * Turns Bézier paths into integer polygons, runs Clipper on them and turns the result back into
 * paths. Each boolean operation goes through pathFromPath or combineBezierPathes: clipperPolygons
 * flattens and converts, execute clips, and bezierPathWithClipperPolygons rebuilds. Offsetting
 * first passes through nonIntersectableClipperPolygons, so that the offsetter receives resolved
 * contours. Library exceptions are caught here and logged, so callers see an empty or reduced
 * result instead. The flattening accuracy is a process-wide default of BezierPath, which
 * combineBezierPathes swaps while it works.
 */
#include "Geometry/PathClipper.h"

#include <cmath>

#include "Platform/Foundation/Log.h"

namespace PathClipper {

using ClipperLib::cInt;
using vl::BezierPath;
using vl::PathElement;

cInt toUnits(double coordinate) {
  const double v = coordinate / kPointsPerUnit;
  // Clipper's range; out-of-range or non-finite coordinates are clamped.
  constexpr double kLimit = 4.0e18;
  // NaN has to be caught before the comparisons, which it would pass, because casting it to an
  // integer is undefined. Infinities also become 0 here, not the limit.
  if (!std::isfinite(v)) return 0;
  if (v > kLimit) return static_cast<cInt>(kLimit);
  if (v < -kLimit) return static_cast<cInt>(-kLimit);
  // The limit of 4.0e18 units corresponds to 4.0e11 points, so ordinary drawings stay far below
  // it.
  return static_cast<cInt>(v);  // truncation toward zero
}

double toPoints(cInt units) { return static_cast<double>(units) * kPointsPerUnit; }

std::vector<size_t> subpathIndices(const BezierPath& path) { return path.subpathStarts(); }

size_t countSubPaths(const BezierPath& path) { return path.subpathStarts().size(); }

// The element at index counts even when it is a MoveTo. For move, line, line, close, move, line,
// index 0 gives 4 and index 4 gives 2; an index past the end gives 0.
size_t subPathCountStartingAtElement(const BezierPath& path, size_t index) {
  size_t n = 0;
  for (size_t i = index; i < path.elementCount(); ++i) {
    if (i > index && path.elementTypeAt(i) == PathElement::MoveTo) break;
    ++n;
  }
  return n;
}

// A path without usable sub-paths gives an empty set, not null; callers have to tell the two apart
// or treat them alike.
PolygonSet clipperPolygons(const BezierPath& path) {
  const BezierPath flat = path.flattened();
  auto out = std::make_shared<Polygons>();
  const std::vector<size_t> starts = flat.subpathStarts();
  for (size_t s = 0; s < starts.size(); ++s) {
    const size_t begin = starts[s];
    const size_t end = s + 1 < starts.size() ? starts[s + 1] : flat.elementCount();
    // A move with a single line encloses nothing. A move, line and close has three elements and is
    // kept.
    if (end - begin <= 2) continue;
    Polygon poly;
    poly.reserve(end - begin);
    for (size_t i = begin; i < end; ++i) {
      const auto& e = flat.elementAt(i);
      switch (e.type) {
        case PathElement::MoveTo:
        case PathElement::LineTo:
          poly.emplace_back(toUnits(e.points[0].x), toUnits(e.points[0].y));
          break;
        case PathElement::ClosePath:
          // Repeats the first vertex. Clipper drops such a closing duplicate from closed paths,
          // and the zero-length edge adds nothing to an area.
          if (!poly.empty()) poly.push_back(poly.front());
          break;
        case PathElement::CurveTo:
          VLLog("Curve path element detected in flattened path");
          // One surviving curve discards the whole path, including the sub-paths already
          // converted.
          return nullptr;
      }
    }
    out->push_back(std::move(poly));
  }
  return out;
}

BezierPath bezierPathWithClipperPolygons(const Polygons& polygons) {
  BezierPath path;
  for (const Polygon& poly : polygons) {
    if (poly.empty()) continue;
    path.moveTo({toPoints(poly[0].X), toPoints(poly[0].Y)});
    for (size_t i = 1; i < poly.size(); ++i) path.lineTo({toPoints(poly[i].X), toPoints(poly[i].Y)});
    path.closePath();
  }
  // Clipper returns holes as separate contours, and even-odd filling leaves them open whichever
  // way they are wound.
  path.setWindingRule(vl::WindingRule::EvenOdd);
  return path;
}

// The numbering is swapped between the two sides: winding rule 0 is non-zero, whose fill code is
// 1. A plain cast would invert the rule.
int windingRuleToPolyFillType(int windingRule) { return windingRule == 0 ? kNonZero : kEvenOdd; }

// Composite numbers differ from the clip codes, so they must pass through here: 1 becomes
// exclusive-or (code 3) and 3 becomes intersection (code 0). Unlisted numbers mean union.
int compositeOperationToClipType(int compositeOperation) {
  switch (compositeOperation) {
    case 1: return kExclusiveOr;
    case 2: return kDifference;
    case 3: return kIntersection;
    default: return kUnion;
  }
}

namespace {

ClipperLib::PolyFillType fillType(int code) { return code == kNonZero ? ClipperLib::pftNonZero : ClipperLib::pftEvenOdd; }

ClipperLib::ClipType clipType(int code) {
  switch (code) {
    case kIntersection: return ClipperLib::ctIntersection;
    case kDifference: return ClipperLib::ctDifference;
    case kExclusiveOr: return ClipperLib::ctXor;
    default: return ClipperLib::ctUnion;
  }
}

int fillCode(const BezierPath& p) { return windingRuleToPolyFillType(static_cast<int>(p.windingRule())); }

// Runs one clipping step; a library error is logged and gives an empty result.
bool execute(ClipperLib::Clipper& c, int ct, Polygons& solution, int subjectFill, int clipFill) {
  try {
    return c.Execute(clipType(ct), solution, fillType(subjectFill), fillType(clipFill));
  } catch (const std::exception& e) {
    VLLog("Clipper: %s", e.what());
    // A step that threw may have left partial output, and callers use the solution without looking
    // at the returned flag.
    solution.clear();
    return false;
  }
}

void addPolygons(ClipperLib::Clipper& c, const Polygons& p, ClipperLib::PolyType role) {
  try {
    // The final argument marks the polygons as closed. After an exception the clipping step still
    // runs, with whatever was added.
    c.AddPaths(p, role, true);
  } catch (const std::exception& e) {
    VLLog("Clipper: %s", e.what());
  }
}

}  // namespace

// A null operand is left out and so behaves like an empty one: a union then returns the other
// shape, an intersection nothing.
BezierPath pathFromPath(const BezierPath& path, const BezierPath& other, int ct) {
  const PolygonSet a = clipperPolygons(path);
  const PolygonSet b = clipperPolygons(other);
  ClipperLib::Clipper c;
  if (a) addPolygons(c, *a, ClipperLib::ptSubject);
  if (b) addPolygons(c, *b, ClipperLib::ptClip);
  Polygons solution;
  execute(c, ct, solution, fillCode(path), fillCode(other));
  return bezierPathWithClipperPolygons(solution);
}

BezierPath pathFromUnionWithPath(const BezierPath& p, const BezierPath& o) { return pathFromPath(p, o, kUnion); }
BezierPath pathFromIntersectionWithPath(const BezierPath& p, const BezierPath& o) {
  return pathFromPath(p, o, kIntersection);
}
BezierPath pathFromDifferenceWithPath(const BezierPath& p, const BezierPath& o) {
  return pathFromPath(p, o, kDifference);
}
BezierPath pathFromExclusiveOrWithPath(const BezierPath& p, const BezierPath& o) {
  return pathFromPath(p, o, kExclusiveOr);
}

bool intersectsPath(const BezierPath& path, const BezierPath& other) {
  // Comparing boxes is cheap and spares distant paths the flattening and clipping.
  if (!path.bounds().intersects(other.bounds())) return false;
  return pathFromIntersectionWithPath(path, other).elementCount() > 0;
}

// Works from left to right, so a difference is the first path minus all later ones. A single path
// is only flattened and rebuilt, without a clipping step.
std::optional<BezierPath> combineBezierPathes(const std::vector<BezierPath>& paths, int compositeOperation,
                                              double flatness) {
  if (paths.empty()) return std::nullopt;
  const double saved = BezierPath::defaultFlatness();
  // Must come before the first clipperPolygons call, which flattens with this default.
  BezierPath::setDefaultFlatness(flatness);
  const int ct = compositeOperationToClipType(compositeOperation);
  Polygons acc;
  if (auto first = clipperPolygons(paths[0])) acc = *first;
  // The first path's rule serves as subject rule in every step. That holds for later steps because
  // Clipper's output has no overlaps and winds holes against their outlines, so both rules read it
  // alike.
  const int accFill = fillCode(paths[0]);
  for (size_t i = 1; i < paths.size(); ++i) {
    ClipperLib::Clipper c;
    addPolygons(c, acc, ClipperLib::ptSubject);
    if (auto p = clipperPolygons(paths[i])) addPolygons(c, *p, ClipperLib::ptClip);
    Polygons next;
    execute(c, ct, next, accFill, fillCode(paths[i]));
    acc = std::move(next);
  }
  BezierPath::setDefaultFlatness(saved);
  return bezierPathWithClipperPolygons(acc);
}

std::optional<BezierPath> combineBezierPathes(const std::vector<BezierPath>& paths, int compositeOperation) {
  return combineBezierPathes(paths, compositeOperation, 0.08);
}

PolygonSet nonIntersectableClipperPolygons(const BezierPath& path) {
  const PolygonSet p = clipperPolygons(path);
  if (!p || p->empty()) return nullptr;
  int fill = kEvenOdd;
  const int rule = static_cast<int>(path.windingRule());
  if (rule == 0)
    fill = kNonZero;
  else if (rule != 1)
    VLLog("Unknown winding rule");
  auto r = std::make_shared<Polygons>();
  Polygon first = (*p)[0];
  // Positive orientation makes the direction in which a contour was drawn irrelevant.
  if (!ClipperLib::Orientation(first)) ClipperLib::ReversePath(first);
  r->push_back(std::move(first));
  {
    ClipperLib::Clipper c;
    addPolygons(c, *r, ClipperLib::ptSubject);
    Polygons out;
    // With no clip polygons, exclusive-or just resolves the first contour's self-intersections
    // under the path's fill rule.
    execute(c, kExclusiveOr, out, fill, kEvenOdd);
    *r = std::move(out);
  }
  // Each further contour toggles the area it covers: a 4 by 4 square inside a 10 by 10 one leaves
  // 100 - 16 = 84, even if both were drawn in the same direction.
  for (size_t i = 1; i < p->size(); ++i) {
    ClipperLib::Clipper c;
    addPolygons(c, *r, ClipperLib::ptSubject);
    Polygon q = (*p)[i];
    if (!ClipperLib::Orientation(q)) ClipperLib::ReversePath(q);
    Polygons clip{std::move(q)};
    addPolygons(c, clip, ClipperLib::ptClip);
    Polygons out;
    execute(c, kExclusiveOr, out, fill, kEvenOdd);
    *r = std::move(out);
  }
  return r;
}

// Returns the input unchanged for a non-finite distance, but an empty set when the library fails.
Polygons offsetPolygons(const Polygons& polygons, double distance, OffsetJoin join, double miterLimit,
                        double arcTolerance) {
  Polygons out;
  if (!std::isfinite(distance)) {
    VLLog("Clipper: offset distance %g ignored", distance);
    return polygons;
  }
  const ClipperLib::JoinType jt = join == OffsetJoin::Round   ? ClipperLib::jtRound
                                  : join == OffsetJoin::Miter ? ClipperLib::jtMiter
                                                              : ClipperLib::jtSquare;
  // Miter limits below 2 are raised to 2. The tolerance is converted to integer units, so 0.02
  // points become 200000; the floor of 0.001 keeps it above zero.
  ClipperLib::ClipperOffset off(std::max(miterLimit, 2.0), std::max(arcTolerance, 0.001) * kUnitsPerPoint);
  try {
    off.AddPaths(polygons, jt, ClipperLib::etClosedPolygon);
    off.Execute(out, distance * kUnitsPerPoint);
  } catch (const std::exception& e) {
    VLLog("Clipper: %s", e.what());
    out.clear();
  }
  return out;
}

BezierPath pathByOffsetting(const BezierPath& path, double distance, OffsetJoin join, double miterLimit) {
  // Offsetting relies on holes being wound against their outlines, so that holes shrink while
  // outlines grow. Clipper's output from this call has that winding.
  const PolygonSet p = nonIntersectableClipperPolygons(path);
  if (!p) return BezierPath();
  return bezierPathWithClipperPolygons(offsetPolygons(*p, distance, join, miterLimit));
}

double signedArea(const Polygons& polygons) {
  double a = 0;
  for (const Polygon& p : polygons) a += ClipperLib::Area(p);
  // The scale applies once per axis. Oppositely wound holes subtract, so a 10 by 10 outline with a
  // 4 by 4 hole gives 84.
  return a * kPointsPerUnit * kPointsPerUnit;
}

}  // namespace PathClipper
