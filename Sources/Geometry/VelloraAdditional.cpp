/*
 * Builds, moves, measures, cuts, stores and hit-tests bezier paths with free functions that keep
 * no state between calls. Subdivision takes two passes: the first picks a piece length from the
 * total straight length, the second copies the elements with extra points in long straight
 * segments, and the copy is then flattened. Subdivision and arc-length work set the thread's
 * default flatness through a scoped guard, so the caller's setting neither affects the result nor
 * is lost. The property-list writer and reader share element names and keys, so a change to one
 * needs the same change in the other.
 */
#include "Geometry/VelloraAdditional.h"

#include <algorithm>
#include <cmath>

#include "Geometry/PathClipper.h"
#include "Geometry/VLGeometryLimits.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/GraphicsContext.h"

namespace VelloraAdditional {

using vl::AffineTransform;
using vl::BezierPath;
using vl::PathElement;
using vl::Point;
using vl::Rect;

namespace {

double distance(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }
Point lerp(Point a, Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

// Length of a straight segment worth cutting: 0 for one shorter than two
// pieces or of no finite length.
double cutLength(Point c, Point p, double piece) {
  // At piece 1 a segment 1.9 long answers 0 and one 2.5 long answers 2.5. A NaN or infinite length
  // also answers 0, which keeps it out of the total and out of the cutting loop.
  const double len = distance(c, p);
  return std::isfinite(len) && len / piece >= 2 ? len : 0;
}

// Calls `segment(from, to)` for each straight segment, closing ones included.
template <typename F>
void forEachStraightSegment(const BezierPath& path, F&& segment) {
  // Curves are not reported but still move the current point, since the next line starts at their
  // end. A close returns to the subpath's start, so a line that follows it without a move is
  // measured from there.
  Point cur{0, 0}, start{0, 0};
  for (const auto& e : path.elements()) {
    switch (e.type) {
      case PathElement::MoveTo:
        cur = start = e.points[0];
        break;
      case PathElement::LineTo:
        segment(cur, e.points[0]);
        cur = e.points[0];
        break;
      case PathElement::CurveTo:
        cur = e.points[2];
        break;
      case PathElement::ClosePath:
        segment(cur, start);
        cur = start;
        break;
    }
  }
}

// The piece length: one point, or longer when one-point pieces would add more
// than kMaxDivisionCuts points to the path (the count per segment is then
// bounded by the same total).
double pieceLength(const BezierPath& path) {
  // The total is taken with pieces of one point. If it is three times the cap, the piece becomes
  // 3, and a segment 5 long is then left whole because 5 / 3 is below 2.
  double total = 0;
  forEachStraightSegment(path, [&](Point c, Point p) { total += cutLength(c, p, 1); });
  const double cap = static_cast<double>(VLGeometryLimits::kMaxDivisionCuts);
  if (!(total > cap)) return 1;
  VLLog("divide: straight segments %g points long are cut into %g pieces", total, cap);
  return total / cap;
}

// Lines to the points that cut c -> p into pieces of about `piece` (p itself
// excluded). The count is computed in floating point and is at most
// kMaxDivisionCuts by the choice of `piece`.
void addCuts(BezierPath& out, Point c, Point p, double piece) {
  // Dividing by the whole number n spreads the remainder evenly: a length of 3.7 at piece 1 gives
  // n = 3 and cuts at 1/3 and 2/3, so the pieces are about 1.23 long. The caller adds p itself, by
  // a line or by closing the path.
  const double len = cutLength(c, p, piece);
  if (len == 0) return;
  const double n = std::min(std::floor(len / piece), static_cast<double>(VLGeometryLimits::kMaxDivisionCuts));
  for (double k = 1; k < n; ++k) out.lineTo(lerp(c, p, k / n));
}

// Restores the calling thread's default flatness on leaving.
class StandardFlatness {
 public:
  // The old value is read before the new one is set; members are initialised before the
  // constructor body runs.
  StandardFlatness() : saved_(BezierPath::defaultFlatness()) {
    BezierPath::setDefaultFlatness(BezierPath::kStandardFlatness);
  }
  ~StandardFlatness() { BezierPath::setDefaultFlatness(saved_); }

 private:
  double saved_;
};

}  // namespace

// An empty rectangle adds nothing. A radius that is zero, negative or NaN fails the test below and
// adds a plain rectangle.
void appendBezierPathWithRoundedRect(BezierPath& path, const Rect& r, double radius) {
  if (r.width() <= 0 || r.height() <= 0) return;
  if (!(radius > 0)) {
    path.appendRect(r);
    return;
  }
  // Two corners share each side, so the radius may be at most half the shorter side: a 10 by 4
  // rectangle asked for radius 5 gets 2.
  radius = std::min(radius, std::min(r.width(), r.height()) / 2);
  // The outline starts in the middle of the maxY side, not at a corner, so that the four corners
  // can all be made the same way, each from the corner point and the next one along.
  path.moveTo({r.minX() + r.width() / 2, r.maxY()});
  path.appendArcFromPoint({r.minX(), r.maxY()}, {r.minX(), r.minY()}, radius);
  path.appendArcFromPoint({r.minX(), r.minY()}, {r.maxX(), r.minY()}, radius);
  path.appendArcFromPoint({r.maxX(), r.minY()}, {r.maxX(), r.maxY()}, radius);
  path.appendArcFromPoint({r.maxX(), r.maxY()}, {r.minX(), r.maxY()}, radius);
  path.closePath();
}

BezierPath bezierPathWithRoundedRect(const Rect& rect, double cornerRadius) {
  BezierPath p;
  appendBezierPathWithRoundedRect(p, rect, cornerRadius);
  return p;
}

// With both controls on the corner, the curve runs closer to it than a circular arc would. For
// radius 8 the middle of the turn lies 1 unit from both sides, against about 2.34 for a circle.
// The last curve ends on the starting point and no close element is added.
BezierPath bezierPathWithRect(const Rect& r, double radius) {
  BezierPath p;
  const double x0 = r.minX(), x1 = r.maxX(), y0 = r.minY(), y1 = r.maxY();
  p.moveTo({x0 + radius, y1});
  p.lineTo({x1 - radius, y1});
  p.curveTo({x1, y1 - radius}, {x1, y1}, {x1, y1});
  p.lineTo({x1, y0 + radius});
  p.curveTo({x1 - radius, y0}, {x1, y0}, {x1, y0});
  p.lineTo({x0 + radius, y0});
  p.curveTo({x0, y0 + radius}, {x0, y0}, {x0, y0});
  p.lineTo({x0, y1 - radius});
  p.curveTo({x0 + radius, y1}, {x0, y1}, {x0, y1});
  return p;
}

void translateToZero(BezierPath& path) {
  const Rect b = path.bounds();
  path.transform(AffineTransform::translation(-b.minX(), -b.minY()));
}

void translateForScale(BezierPath& path, double factor) { path.transform(AffineTransform::scaling(factor, factor)); }

// Scales evenly and then centres, so the proportions stay and the spare room is split between two
// sides.
void transformToFitInRect(BezierPath& path, const Rect& r) {
  if (r.width() * r.height() <= 0) {
    VLLog("empty fitting rect");
    return;
  }
  const Rect b = path.bounds();
  // The smaller ratio wins: a 20 by 10 path in a 100 by 100 rectangle is scaled by 5 to 100 by 50.
  // A path with no height gives an infinite second ratio and is fitted by width alone; with
  // neither width nor height the scale is infinite and the path is left as it was.
  const double s = std::min(r.width() / b.width(), r.height() / b.height());
  if (!std::isfinite(s)) {
    VLLog("transformToFitInRect: the path has no extent to fit");
    return;
  }
  path.transform(AffineTransform::scaling(s, s));
  // Scaling about the origin also moves the path, so its bounds are measured again before the
  // centring shift is worked out.
  const Rect nb = path.bounds();
  path.transform(AffineTransform::translation(r.midX() - nb.midX(), r.midY() - nb.midY()));
}

// Tracks the current point and the subpath start in the same way as the measuring pass, so that
// both see the same segments and the cap on added points holds.
BezierPath divide(const BezierPath& path) {
  BezierPath out;
  const double piece = pieceLength(path);
  Point cur{0, 0}, start{0, 0};
  for (const auto& e : path.elements()) {
    switch (e.type) {
      case PathElement::MoveTo:
        out.moveTo(e.points[0]);
        cur = start = e.points[0];
        break;
      case PathElement::LineTo:
        addCuts(out, cur, e.points[0], piece);
        out.lineTo(e.points[0]);
        cur = e.points[0];
        break;
      case PathElement::CurveTo:
        // Elements store the two controls first and the end point last, while curveTo takes the
        // end point first.
        out.curveTo(e.points[2], e.points[0], e.points[1]);
        cur = e.points[2];
        break;
      case PathElement::ClosePath:
        // The closing segment is cut like a line, so that warps bend it too.
        addCuts(out, cur, start, piece);
        out.closePath();
        cur = start;
        break;
    }
  }
  // The guard has to be in place before flattening and lasts until the return. The winding rule is
  // carried over by hand because out began as a new path.
  StandardFlatness standard;
  out.setWindingRule(path.windingRule());
  BezierPath flat = out.flattened();
  flat.setLineCapStyle(vl::LineCapStyle::Round);
  return flat;
}

// A null or empty path, or one whose bounds lack width or height, comes back as the same pointer,
// not a copy. A single horizontal line is such a case and stays uncut. A caller that changes the
// result may therefore be changing its own input.
std::shared_ptr<BezierPath> divide(const std::shared_ptr<BezierPath>& path) {
  if (!path || path->isEmpty()) return path;
  const Rect b = path->bounds();
  if (b.width() <= 0 || b.height() <= 0) return path;
  return std::make_shared<BezierPath>(divide(*path));
}

// Once flattened, the elements other than closes carry their end in the first point. A move only
// resets the previous point, so gaps between subpaths add nothing.
double length(const BezierPath& path) {
  StandardFlatness standard;
  const BezierPath flat = path.flattened();
  double total = 0;
  Point prev{0, 0};
  bool havePrev = false;
  for (const auto& e : flat.elements()) {
    if (e.type == PathElement::LineTo && havePrev) total += distance(prev, e.points[0]);
    if (e.type != PathElement::ClosePath) {
      prev = e.points[0];
      havePrev = true;
    }
  }
  return total;
}

// Repeated interpolation between neighbouring points, three rounds in all. At t = 0.5 it gives (p0
// + 3 p1 + 3 p2 + p3) / 8. Equal steps of t are in general not equal distances along the curve.
Point pointForPartSpline(double t, Point p0, Point p1, Point p2, Point p3) {
  const Point a = lerp(p0, p1, t), b = lerp(p1, p2, t), c = lerp(p2, p3, t);
  const Point d = lerp(a, b, t), e = lerp(b, c, t);
  return lerp(d, e, t);
}

// Finds the point at a fraction of the arc length by walking the flattened curve until the target
// length is reached.
Point pointProportionalForPartSpline(double fraction, Point p0, Point p1, Point p2, Point p3) {
  BezierPath curve;
  curve.moveTo(p0);
  curve.curveTo(p3, p1, p2);
  StandardFlatness standard;
  const BezierPath flat = curve.flattened();
  const double target = fraction * length(flat);
  double acc = 0;
  Point a = p0, lastEnd = p0;
  for (const auto& e : flat.elements()) {
    if (e.type == PathElement::MoveTo) {
      a = e.points[0];
      continue;
    }
    if (e.type != PathElement::LineTo) continue;
    const Point b = e.points[0];
    const double d = distance(a, b);
    if (acc + d == target) return b;
    // With pieces 3 and 4 long and fraction 0.5 the target is 3.5, so the answer lies (3.5 - 3) /
    // 4 = 0.125 of the way along the second piece. The test on d avoids a division by zero.
    if (acc + d > target) return d > 0 ? lerp(a, b, (target - acc) / d) : b;
    acc += d;
    a = lastEnd = b;
  }
  // Reached when the sum stays below the target, through rounding or a fraction above 1; the
  // answer is then the curve's end, or p0 if there were no pieces.
  return lastEnd;
}

bool isEqual(const BezierPath& a, const BezierPath& b) { return a.isEqualElements(b); }

bool containsCurveElement(const BezierPath& path) {
  for (const auto& e : path.elements())
    if (e.type == PathElement::CurveTo) return true;
  return false;
}

// Only the elements are written, in path order; winding rule and line style are not part of this
// form.
vl::Value propertyListRepresentation(const BezierPath& path) {
  vl::Array elements;
  elements.reserve(path.elementCount());
  for (const auto& e : path.elements()) {
    vl::Dictionary d;
    switch (e.type) {
      case PathElement::MoveTo:
        d["element"] = vl::Value("MOVETO");
        d["point"] = vl::Value(vl::stringFromPoint(e.points[0]));
        break;
      case PathElement::LineTo:
        d["element"] = vl::Value("LINETO");
        d["point"] = vl::Value(vl::stringFromPoint(e.points[0]));
        break;
      case PathElement::CurveTo:
        d["element"] = vl::Value("CURVETO");
        d["point"] = vl::Value(vl::stringFromPoint(e.points[2]));
        d["control1"] = vl::Value(vl::stringFromPoint(e.points[0]));
        d["control2"] = vl::Value(vl::stringFromPoint(e.points[1]));
        break;
      case PathElement::ClosePath:
        d["element"] = vl::Value("CLOSE");
        break;
    }
    elements.emplace_back(std::move(d));
  }
  vl::Dictionary root;
  root["elements"] = vl::Value(std::move(elements));
  return vl::Value(std::move(root));
}

void loadPropertyListRepresentation(BezierPath& path, const vl::Value& plist) {
  if (plist.type() != vl::Value::Type::Dictionary) return;
  const vl::Dictionary& root = plist.dictionaryValue();
  const auto it = root.find("elements");
  if (it == root.end() || it->second.type() != vl::Value::Type::Array) return;
  for (const vl::Value& entry : it->second.arrayValue()) {
    if (entry.type() != vl::Value::Type::Dictionary) continue;
    const vl::Dictionary& d = entry.dictionaryValue();
    // A missing key and a value that is not a string both give nothing, so the branches below need
    // to test only the result.
    auto point = [&](const char* key) -> std::optional<Point> {
      const auto p = d.find(key);
      if (p == d.end() || p->second.type() != vl::Value::Type::String) return std::nullopt;
      return vl::pointFromString(p->second.stringValue());
    };
    const auto kind = d.find("element");
    if (kind == d.end() || kind->second.type() != vl::Value::Type::String) continue;
    const std::string& k = kind->second.stringValue();
    if (k == "CURVETO") {
      const auto p = point("point"), c1 = point("control1"), c2 = point("control2");
      // A curve needs all three points; with one missing it is dropped whole, and the next element
      // continues from the point before it.
      if (p && c1 && c2) path.curveTo(*p, *c1, *c2);
    } else if (k == "LINETO") {
      if (auto p = point("point")) path.lineTo(*p);
    } else if (k == "MOVETO") {
      if (auto p = point("point")) path.moveTo(*p);
    } else if (k == "CLOSE") {
      path.closePath();
    }
  }
}

// Goes from cheap to costly: bounds first, then nine sample points of the rectangle, then the
// clipper. The samples settle a rectangle lying wholly inside the filled area; the clipper decides
// what they miss.
bool intersectsRect(const BezierPath& path, const Rect& r) {
  if (!r.intersects(path.bounds())) return false;
  const double xs[] = {r.minX(), r.midX(), r.maxX()};
  const double ys[] = {r.minY(), r.midY(), r.maxY()};
  for (double x : xs)
    for (double y : ys)
      if (path.containsPoint({x, y})) return true;
  return PathClipper::intersectsPath(path, BezierPath::withRect(r));
}

vl::Data pdfData(const BezierPath& path) {
  // The page box is the path's bounds made integral, so the page is as large as the path and keeps
  // its coordinates.
  const Rect box = path.bounds().integral();
  auto ctx = vl::GraphicsContext::pdfData(box);
  if (!ctx) return {};
  ctx->setFillColor({0, 0, 0, 1});
  ctx->fill(path);
  // The document has to be finished before its bytes are taken.
  ctx->finish();
  vl::Data data = ctx->data();
  return data;
}

}  // namespace VelloraAdditional
