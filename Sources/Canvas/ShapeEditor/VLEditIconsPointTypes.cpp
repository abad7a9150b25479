/*
 * Converts the segments on both sides of one main point into lines, curves along their chords, or
 * curves that meet smoothly. segmentsAtElement first finds the two neighbours, going round the
 * seam of a closed subpath where needed. The conversion turns them into a list of replacements,
 * and apply works these into a copy, so the path passed in stays as it was.
 */
#include "Canvas/ShapeEditor/VLEditIconsPointTypes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Geometry/VLToolBox.h"

using vl::Point;
using Kind = VLEditIconsPath::Kind;
using Segment = VLEditIconsPointTypes::Segment;

namespace {

constexpr double kPi = 3.14159265358979323846;

Point mix(Point a, double wa, Point b, double wb) { return {a.x * wa + b.x * wb, a.y * wa + b.y * wb}; }
Point third(Point a, Point b) { return mix(a, 2.0 / 3, b, 1.0 / 3); }  // a third of the way from a to b
Point mirror(Point p, Point center) { return {2 * center.x - p.x, 2 * center.y - p.y}; }

bool isSegment(Kind k) { return k == Kind::LineTo || k == Kind::CurveTo; }

struct Replacement {
  long index;
  std::vector<Point> curve;  // empty: a line to `end`
  Point end;
};

// Applied from the highest index down: replacing a closing stroke adds an
// element after it, which leaves the lower indexes where they were.
VLEditIconsPath apply(const VLEditIconsPath& path, std::vector<Replacement> replacements) {
  std::sort(replacements.begin(), replacements.end(),
            [](const Replacement& a, const Replacement& b) { return a.index > b.index; });
  VLEditIconsPath out = path;
  for (const Replacement& r : replacements)
    out = r.curve.empty() ? out.bezierPathByReplacingElementAtIndex(r.index, Kind::LineTo, {r.end})
                          : out.bezierPathByReplacingElementAtIndex(r.index, Kind::CurveTo, r.curve);
  return out;
}

Segment segment(const VLEditIconsPath& path, long index, Point from, Point to) {
  Segment s;
  s.index = index;
  s.isClosingStroke = path.kindAt(index) == Kind::ClosePath;
  // A closing stroke counts as a line, so the conversions don't read control points from it, while
  // index still names the close element to replace.
  s.kind = s.isClosingStroke ? Kind::LineTo : path.kindAt(index);
  s.from = from;
  s.to = to;
  return s;
}

// The rotated pair that makes the two points most nearly opposite about the centre.
std::pair<Point, Point> opposedPair(Point center, Point a, Point b) {
  // Turning both arms away from each other by theta opens the angle to 180. Arms 90 degrees apart
  // give theta 90 - 45 = 45, and 45 + 90 + 45 = 180. The measured angle has no sign, so both
  // directions are tried and the pair nearer to 180 wins.
  const double theta = 90 - VLEditIconsPointTypes::angleAtPoint(center, a, b) / 2;
  const Point a1 = VLToolBox::rotatePoint(a, theta, center), b1 = VLToolBox::rotatePoint(b, -theta, center);
  const Point a2 = VLToolBox::rotatePoint(a, -theta, center), b2 = VLToolBox::rotatePoint(b, theta, center);
  const double d1 = std::abs(VLEditIconsPointTypes::angleAtPoint(center, a1, b1) - 180);
  const double d2 = std::abs(VLEditIconsPointTypes::angleAtPoint(center, a2, b2) - 180);
  return d2 > d1 ? std::pair{a1, b1} : std::pair{a2, b2};
}

}  // namespace

double VLEditIconsPointTypes::angleAtPoint(Point c, Point a, Point b) {
  const double ax = a.x - c.x, ay = a.y - c.y, bx = b.x - c.x, by = b.y - c.y;
  const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
  if (la == 0 || lb == 0) return 0;
  // Rounding can push the quotient just past 1 or -1, where acos gives NaN, hence the clamp. The
  // result lies between 0 and 180.
  return std::acos(std::clamp((ax * bx + ay * by) / (la * lb), -1.0, 1.0)) * 180 / kPi;
}

VLEditIconsPointTypes::Sides VLEditIconsPointTypes::segmentsAtElement(const VLEditIconsPath& path, long a) {
  Sides sides;
  if (a < 0 || a >= path.elementCount()) return sides;
  const Kind kind = path.kindAt(a);
  const long next = a + 1 < path.elementCount() ? a + 1 : -1;
  if (isSegment(kind)) {
    if (a == 0) return sides;
    const Point p1 = path.mainPointForElementIndex(a);
    sides.incoming = segment(path, a, path.mainPointForElementIndex(a - 1), p1);
    if (next < 0) return sides;
    const Kind nextKind = path.kindAt(next);
    if (isSegment(nextKind)) {
      sides.outgoing = segment(path, next, p1, path.mainPointForElementIndex(next));
    } else if (nextKind == Kind::ClosePath) {
      const long move = path.indexOfPreviousMoveToPointForElementIndex(a);
      if (move < 0) return sides;
      const Point start = path.elementAt(move).points[0];
      if (p1 == start) {
        const long first = move + 1;
        if (first < a && isSegment(path.kindAt(first)))
          sides.outgoing = segment(path, first, p1, path.mainPointForElementIndex(first));
      } else {
        sides.outgoing = segment(path, next, p1, start);
      }
    }
    return sides;
  }
  if (kind != Kind::MoveTo || next < 0 || !isSegment(path.kindAt(next))) return sides;
  const Point p1 = path.elementAt(a).points[0];
  sides.outgoing = segment(path, next, p1, path.mainPointForElementIndex(next));
  const long r = path.indexOfElementBeforeNextClosePathForElementIndex(a);
  if (r <= a) return sides;
  for (long i = a + 1; i <= r; ++i)
    if (path.kindAt(i) == Kind::MoveTo) return sides;  // the close belongs to a later subpath
  const Point rMain = path.mainPointForElementIndex(r);
  if (rMain == p1) {
    if (isSegment(path.kindAt(r)) && r - 1 > a)
      sides.incoming = segment(path, r, path.mainPointForElementIndex(r - 1), p1);
  } else {
    sides.incoming = segment(path, r + 1, rMain, p1);
  }
  return sides;
}

std::optional<VLEditIconsPath> VLEditIconsPointTypes::makeCornerPoint(const VLEditIconsPath& path, long element) {
  const Sides sides = segmentsAtElement(path, element);
  if (!sides.incoming && !sides.outgoing) return std::nullopt;
  // Sides that are lines already need no replacement; with two lines the answer is an unchanged
  // copy, not an empty optional.
  std::vector<Replacement> list;
  for (const auto& side : {sides.incoming, sides.outgoing})
    if (side && side->kind == Kind::CurveTo) list.push_back({side->index, {}, side->to});
  return apply(path, list);
}

std::optional<VLEditIconsPath> VLEditIconsPointTypes::makeSharpPoint(const VLEditIconsPath& path, long element) {
  const Sides sides = segmentsAtElement(path, element);
  if (!sides.incoming && !sides.outgoing) return std::nullopt;
  // Handles on the thirds of the chord make a curve that still draws straight: from (0,0) to (9,0)
  // they are (3,0) and (6,0).
  std::vector<Replacement> list;
  for (const auto& side : {sides.incoming, sides.outgoing})
    if (side) list.push_back({side->index, {third(side->from, side->to), third(side->to, side->from), side->to}, {}});
  return apply(path, list);
}

std::optional<VLEditIconsPath> VLEditIconsPointTypes::makeSmoothPoint(const VLEditIconsPath& path, long element) {
  const Sides sides = segmentsAtElement(path, element);
  if (!sides.incoming || !sides.outgoing) return std::nullopt;
  const Segment& in = *sides.incoming;
  const Segment& out = *sides.outgoing;
  const Point p0 = in.from, p1 = in.to, p2 = out.to;
  std::vector<Replacement> list;
  if (in.kind == Kind::LineTo && out.kind == Kind::LineTo) {
    // Rotation keeps distances, so each new handle at p1 is a third as long as its chord.
    const auto [a, b] = opposedPair(p1, p0, p2);
    list.push_back({in.index, {third(p0, p1), third(p1, a), p1}, {}});
    list.push_back({out.index, {third(p1, b), third(p2, p1), p2}, {}});
  } else if (in.kind == Kind::LineTo) {
    // The existing handle stays and its mirror image becomes the new one: c at (12,3) around p1 at
    // (9,0) gives (6,-3).
    const Point c = path.elementAt(out.index).points[0];
    list.push_back({in.index, {third(p0, p1), mirror(c, p1), p1}, {}});
  } else if (out.kind == Kind::LineTo) {
    const Point d = path.elementAt(in.index).points[1];
    list.push_back({out.index, {mirror(d, p1), third(p2, p1), p2}, {}});
  } else {
    const auto& inCurve = path.elementAt(in.index);
    const auto& outCurve = path.elementAt(out.index);
    // Both handles at p1 turn by the same angle and keep their lengths; the far handles stay as
    // they are.
    const auto [d, c] = opposedPair(p1, inCurve.points[1], outCurve.points[0]);
    list.push_back({in.index, {inCurve.points[0], d, p1}, {}});
    list.push_back({out.index, {c, outCurve.points[1], p2}, {}});
  }
  return apply(path, list);
}
