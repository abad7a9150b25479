/*
 * Keeps an outline as a flat list of elements and answers geometric questions about it. The
 * building methods hold one rule: a list starts with MoveTo, and a MoveTo stands between a
 * ClosePath and any later segment. The reading loops depend on that rule to know where a segment
 * starts. Rectangles, ovals and arcs are reduced to the basic move, line, curve and close calls.
 * Hit testing and length measuring work on a flattened copy, while bounds solves for the extrema
 * of the curves directly.
 */
#include "Platform/Graphics/BezierPath.h"

#include <atomic>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "Platform/Foundation/Log.h"

namespace vl {

namespace {

// Read by flatness() for a path with no value of its own, at the moment of flattening, so the same
// path can flatten differently on two threads.
thread_local double tDefaultFlatness = BezierPath::kStandardFlatness;

// Control distance, as a share of the radius, that makes one cubic follow a quarter circle: for
// radius 50 the controls lie about 27.6 from the end points.
constexpr double kKappa = 0.5522847498307936;  // 4/3 (sqrt 2 - 1)

Point lerp(Point a, Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
double dist(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Distance from p to the segment a-b.
double distanceToSegment(Point p, Point a, Point b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  // A chord of no length, as in a curve that returns to its start, would divide by zero below.
  if (len2 == 0) return dist(p, a);
  double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2;
  // Clamping makes the distance run to the nearer end when the foot of the perpendicular falls
  // outside the segment, so controls beyond the chord's ends are not taken for flat.
  t = std::clamp(t, 0.0, 1.0);
  return dist(p, {a.x + dx * t, a.y + dy * t});
}

void flattenRecursive(Point p0, Point c1, Point c2, Point p3, double tol, int depth, std::vector<Point>& out) {
  // The curve lies in the hull of its points, so it stays within the larger
  // distance of the controls from the chord.
  const double d = std::max(distanceToSegment(c1, p0, p3), distanceToSegment(c2, p0, p3));
  // The depth limit ends the halving for a tolerance that cannot be reached; it caps one curve at
  // 2^18 = 262144 points.
  if (d <= tol || depth >= 18) {
    out.push_back(p3);
    return;
  }
  // De Casteljau's halving: the midpoints of midpoints give two cubics that meet at mid and
  // together trace the same curve. The first half is handled first, so points come out in path
  // order, and p0 is left for the caller.
  const Point p01 = lerp(p0, c1, 0.5), p12 = lerp(c1, c2, 0.5), p23 = lerp(c2, p3, 0.5);
  const Point p012 = lerp(p01, p12, 0.5), p123 = lerp(p12, p23, 0.5);
  const Point mid = lerp(p012, p123, 0.5);
  flattenRecursive(p0, p01, p012, mid, tol, depth + 1, out);
  flattenRecursive(mid, p123, p23, p3, tol, depth + 1, out);
}

// Parameters in (0, 1) where one coordinate of a cubic has an extremum.
void cubicExtrema(double a, double b, double c, double d, std::vector<double>& ts) {
  // derivative: 3[(b-a)(1-t)^2 + 2(c-b)t(1-t) + (d-c)t^2]
  const double qa = (b - a) - 2 * (c - b) + (d - c);
  // Together with qa and qc this is a third of the derivative, written as qa t^2 + qb t + qc. For
  // the values 0, 1, 1, 0: qa = 0, qb = -2, qc = 1, so the linear case below gives t = 0.5, where
  // the curve reaches 0.75.
  const double qb = 2 * ((c - b) - (b - a));
  const double qc = b - a;
  auto add = [&](double t) {
    // Ends are left out because bounds adds the end points itself.
    if (t > 0 && t < 1) ts.push_back(t);
  };
  // With qa near zero the quadratic formula would divide by almost nothing, so the linear equation
  // is solved instead; when qb vanishes too there is no single turning point to report.
  if (std::abs(qa) < 1e-12) {
    if (std::abs(qb) > 1e-12) add(-qc / qb);
    return;
  }
  const double disc = qb * qb - 4 * qa * qc;
  if (disc < 0) return;
  const double sq = std::sqrt(disc);
  add((-qb + sq) / (2 * qa));
  add((-qb - sq) / (2 * qa));
}

Point cubicAt(Point p0, Point c1, Point c2, Point p3, double t) {
  const double u = 1 - t;
  const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  return {a * p0.x + b * c1.x + c * c2.x + d * p3.x, a * p0.y + b * c1.y + c * c2.y + d * p3.y};
}

struct BoundsAccumulator {
  double minX = std::numeric_limits<double>::infinity(), minY = minX;
  double maxX = -std::numeric_limits<double>::infinity(), maxY = maxX;
  // Tells an accumulator without points from a real box, so that an empty path gives Rect() and
  // not the infinite start values.
  bool any = false;
  void add(Point p) {
    any = true;
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
  }
  Rect rect() const { return any ? Rect(minX, minY, maxX - minX, maxY - minY) : Rect(); }
};

}  // namespace

namespace {
// Atomic so that reads and writes from different threads do not race; relaxed order is enough
// because no other data is published with it.
std::atomic<int> gDefaultLineJoin{static_cast<int>(LineJoinStyle::Miter)};
}  // namespace

// The default is copied at construction, so changing it later does not touch existing paths.
BezierPath::BezierPath() { stroke_.lineJoin = defaultLineJoinStyle(); }

LineJoinStyle BezierPath::defaultLineJoinStyle() {
  return static_cast<LineJoinStyle>(gDefaultLineJoin.load(std::memory_order_relaxed));
}

void BezierPath::setDefaultLineJoinStyle(LineJoinStyle style) {
  gDefaultLineJoin.store(static_cast<int>(style), std::memory_order_relaxed);
}

double BezierPath::defaultFlatness() { return tDefaultFlatness; }

void BezierPath::setDefaultFlatness(double flatness) {
  // Written as a negated comparison so that NaN is refused along with zero and negative values.
  if (!(flatness > 0) || !std::isfinite(flatness)) {
    VLLog("BezierPath: ignoring flatness %g", flatness);
    return;
  }
  tDefaultFlatness = flatness;
}

BezierPath BezierPath::withRect(const Rect& r) {
  BezierPath p;
  p.appendRect(r);
  return p;
}

BezierPath BezierPath::withOvalInRect(const Rect& r) {
  BezierPath p;
  p.appendOvalInRect(r);
  return p;
}

std::optional<Point> BezierPath::lastSubpathStart() const {
  // The decrement sits in the test because size_t cannot go below zero: the body sees size - 1
  // down to 0.
  for (size_t i = elements_.size(); i-- > 0;)
    if (elements_[i].type == PathElement::MoveTo) return elements_[i].points[0];
  return std::nullopt;
}

std::optional<Point> BezierPath::currentPoint() const {
  if (elements_.empty()) return std::nullopt;
  const Element& last = elements_.back();
  // A ClosePath holds no point of its own; the pen is back at the start of the sub-path it closed.
  if (last.type == PathElement::ClosePath) return lastSubpathStart();
  return last.endPoint();
}

// Makes the implied restart explicit in the list. A line added after a closed rectangle (elements
// 0 to 4) therefore appends two elements, a MoveTo at 5 and the LineTo at 6, and code that counts
// elements must expect that.
void BezierPath::ensureSubpathForSegment() {
  if (!elements_.empty() && elements_.back().type == PathElement::ClosePath) {
    if (auto start = lastSubpathStart()) moveTo(*start);
  }
}

void BezierPath::moveTo(Point p) {
  Element e;
  e.type = PathElement::MoveTo;
  e.points[0] = p;
  elements_.push_back(e);
}

void BezierPath::lineTo(Point p) {
  // The first point becomes a MoveTo and no LineTo is stored, which keeps the rule that a list
  // starts with a MoveTo.
  if (elements_.empty()) {
    VLLog("BezierPath: line without a current point; starting a sub-path there");
    moveTo(p);
    return;
  }
  ensureSubpathForSegment();
  Element e;
  e.type = PathElement::LineTo;
  e.points[0] = p;
  elements_.push_back(e);
}

void BezierPath::curveTo(Point end, Point control1, Point control2) {
  if (elements_.empty()) {
    VLLog("BezierPath: curve without a current point; starting a sub-path there");
    moveTo(end);
    return;
  }
  ensureSubpathForSegment();
  Element e;
  e.type = PathElement::CurveTo;
  // The end point comes first in the arguments but last in storage; endPoint() and the reading
  // loops expect it in points[2].
  e.points[0] = control1;
  e.points[1] = control2;
  e.points[2] = end;
  elements_.push_back(e);
}

void BezierPath::closePath() {
  // Closing twice, or closing an empty path, adds nothing, so a ClosePath has at least a MoveTo
  // before it.
  if (elements_.empty() || elements_.back().type == PathElement::ClosePath) return;
  Element e;
  e.type = PathElement::ClosePath;
  elements_.push_back(e);
}

void BezierPath::removeAllPoints() { elements_.clear(); }

void BezierPath::appendPath(const BezierPath& other) {
  if (&other == this) {
    // vector::insert may not take a range from the vector it grows, so appending a path to itself
    // goes through a copy. In both cases just the elements are added; this path keeps its own
    // winding rule, flatness and stroke.
    const std::vector<Element> copy = other.elements_;
    elements_.insert(elements_.end(), copy.begin(), copy.end());
    return;
  }
  elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end());
}

void BezierPath::appendRect(const Rect& r) {
  moveTo({r.minX(), r.minY()});
  lineTo({r.maxX(), r.minY()});
  lineTo({r.maxX(), r.maxY()});
  lineTo({r.minX(), r.maxY()});
  closePath();
}

void BezierPath::appendOvalInRect(const Rect& r) {
  const double cx = r.midX(), cy = r.midY();
  const double rx = r.width() / 2, ry = r.height() / 2;
  const double kx = rx * kKappa, ky = ry * kKappa;
  // Starts at the middle of the maxX side and goes first toward maxY, one cubic per quarter. Each
  // call lists the end point before its two controls.
  moveTo({cx + rx, cy});
  curveTo({cx, cy + ry}, {cx + rx, cy + ky}, {cx + kx, cy + ry});
  curveTo({cx - rx, cy}, {cx - kx, cy + ry}, {cx - rx, cy + ky});
  curveTo({cx, cy - ry}, {cx - rx, cy - ky}, {cx - kx, cy - ry});
  curveTo({cx + rx, cy}, {cx + kx, cy - ry}, {cx + rx, cy - ky});
  closePath();
}

void BezierPath::appendArcWithCenter(Point center, double radius, double startAngle, double endAngle, bool clockwise) {
  if (!std::isfinite(startAngle) || !std::isfinite(endAngle) || !std::isfinite(radius)) return;
  // Turns of 360 degrees are taken off by fmod: stepping by 360 never ends
  // for angles far from each other.
  double sweep = clockwise ? startAngle - endAngle : endAngle - startAngle;
  // A negative sweep is brought into 0 to 360. Counter-clockwise from 270 to 0 gives -270 and then
  // 90; clockwise from 0 to 90 gives -90 and then 270, negated further down.
  if (sweep < 0) {
    sweep = std::fmod(sweep, 360.0);
    if (sweep < 0) sweep += 360;
  }
  // Several turns draw one circle: 0 to 720 is cut to 360.
  sweep = std::min(sweep, 360.0);
  if (clockwise) sweep = -sweep;
  const double a0 = startAngle * std::numbers::pi / 180.0;
  const Point start{center.x + radius * std::cos(a0), center.y + radius * std::sin(a0)};
  if (elements_.empty())
    moveTo(start);
  else
    lineTo(start);
  if (sweep == 0) return;
  // One cubic covers at most a quarter turn, so a sweep of 270 takes 3 pieces. The small
  // subtraction keeps a rounding excess over 90 from costing an extra piece.
  const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / 90.0 - 1e-9)));
  const double step = sweep / pieces * std::numbers::pi / 180.0;
  // Control distance for an arc of this step; for 90 degrees it is about 0.5523, the constant used
  // for ovals. A clockwise step makes k negative, which turns the controls the other way with no
  // separate case.
  const double k = 4.0 / 3.0 * std::tan(step / 4.0);
  double a = a0;
  for (int i = 0; i < pieces; ++i) {
    const double b = a + step;
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    const Point p1{center.x + radius * (ca - k * sa), center.y + radius * (sa + k * ca)};
    const Point p2{center.x + radius * (cb + k * sb), center.y + radius * (sb - k * cb)};
    const Point p3{center.x + radius * cb, center.y + radius * sb};
    curveTo(p3, p1, p2);
    a = b;
  }
}

void BezierPath::appendArcFromPoint(Point corner, Point toward, double radius) {
  const auto cur = currentPoint();
  if (!cur) {
    VLLog("BezierPath: tangent arc without a current point");
    moveTo(corner);
    return;
  }
  const Point p0 = *cur;
  const double l1 = dist(p0, corner), l2 = dist(corner, toward);
  // Without a radius or with a side of no length there is no corner to round, and the divisions by
  // l1 and l2 would fail.
  if (radius <= 0 || l1 == 0 || l2 == 0) {
    lineTo(corner);
    return;
  }
  const Point u1{(p0.x - corner.x) / l1, (p0.y - corner.y) / l1};
  const Point u2{(toward.x - corner.x) / l2, (toward.y - corner.y) / l2};
  const double cosTheta = std::clamp(u1.x * u2.x + u1.y * u2.y, -1.0, 1.0);
  const double theta = std::acos(cosTheta);  // angle at the corner
  // A path that doubles back or runs straight on has no usable tangent circle: tan(theta / 2)
  // would be near zero, or the two directions would cancel and leave no bisector.
  if (theta < 1e-9 || std::abs(theta - std::numbers::pi) < 1e-9) {
    lineTo(corner);
    return;
  }
  // Distance from the corner to both tangent points. For a right angle and radius 5, d is 5 and
  // the centre lies 5 / sin 45 = 7.07 along the bisector: from (0,0) by (10,0) toward (10,10), the
  // arc runs from (5,0) to (10,5) about (5,5).
  const double d = radius / std::tan(theta / 2);
  const Point t1{corner.x + u1.x * d, corner.y + u1.y * d};
  const Point t2{corner.x + u2.x * d, corner.y + u2.y * d};
  Point bis{u1.x + u2.x, u1.y + u2.y};
  const double bl = std::hypot(bis.x, bis.y);
  bis = {bis.x / bl, bis.y / bl};
  const double h = radius / std::sin(theta / 2);
  const Point c{corner.x + bis.x * h, corner.y + bis.y * h};
  const double a1 = std::atan2(t1.y - c.y, t1.x - c.x) * 180.0 / std::numbers::pi;
  const double a2 = std::atan2(t2.y - c.y, t2.x - c.x) * 180.0 / std::numbers::pi;
  // Turning direction of the corner decides the arc's direction.
  const double cross = (corner.x - p0.x) * (toward.y - corner.y) - (corner.y - p0.y) * (toward.x - corner.x);
  if (dist(p0, t1) > 0) lineTo(t1);
  appendArcWithCenter(c, radius, a1, a2, cross < 0);
}

std::vector<size_t> BezierPath::subpathStarts() const {
  std::vector<size_t> out;
  for (size_t i = 0; i < elements_.size(); ++i)
    if (elements_[i].type == PathElement::MoveTo) out.push_back(i);
  return out;
}

Rect BezierPath::bounds() const {
  BoundsAccumulator acc;
  Point cur{0, 0};
  std::vector<double> ts;
  for (const Element& e : elements_) {
    switch (e.type) {
      case PathElement::MoveTo:
      case PathElement::LineTo:
        // A lone MoveTo counts toward the bounds as well.
        acc.add(e.points[0]);
        cur = e.points[0];
        break;
      case PathElement::CurveTo: {
        acc.add(e.points[2]);
        ts.clear();
        // Extrema of x and y are found separately, yet the whole curve point is added for each;
        // that is harmless because such a point lies on the outline anyway.
        cubicExtrema(cur.x, e.points[0].x, e.points[1].x, e.points[2].x, ts);
        cubicExtrema(cur.y, e.points[0].y, e.points[1].y, e.points[2].y, ts);
        for (double t : ts) acc.add(cubicAt(cur, e.points[0], e.points[1], e.points[2], t));
        cur = e.points[2];
        break;
      }
      case PathElement::ClosePath:
        // The closing line joins two points already counted. cur needs no reset since a MoveTo
        // comes before the next segment.
        break;
    }
  }
  return acc.rect();
}

Rect BezierPath::controlPointBounds() const {
  BoundsAccumulator acc;
  for (const Element& e : elements_) {
    const int n = e.type == PathElement::CurveTo ? 3 : (e.type == PathElement::ClosePath ? 0 : 1);
    for (int i = 0; i < n; ++i) acc.add(e.points[i]);
  }
  return acc.rect();
}

void BezierPath::flattenCubic(Point p0, Point c1, Point c2, Point p3, double flatness, std::vector<Point>& out) {
  // setFlatness stores its value unchecked, so zero, negative and NaN tolerances are replaced
  // here.
  if (!(flatness > 0)) flatness = kStandardFlatness;
  flattenRecursive(p0, c1, c2, p3, flatness, 0, out);
}

BezierPath BezierPath::flattened() const {
  BezierPath out;
  out.windingRule_ = windingRule_;
  out.flatness_ = flatness_;
  // Attributes go along with the outline, so the flattened copy can stand in for the original when
  // filling or stroking.
  out.stroke_ = stroke_;
  out.elements_.reserve(elements_.size());
  const double tol = flatness();
  Point cur{0, 0}, start{0, 0};
  std::vector<Point> pts;
  for (const Element& e : elements_) {
    switch (e.type) {
      case PathElement::MoveTo:
        out.elements_.push_back(e);
        cur = start = e.points[0];
        break;
      case PathElement::LineTo:
        out.elements_.push_back(e);
        cur = e.points[0];
        break;
      case PathElement::CurveTo: {
        pts.clear();
        flattenCubic(cur, e.points[0], e.points[1], e.points[2], tol, pts);
        for (Point p : pts) {
          Element l;
          l.type = PathElement::LineTo;
          l.points[0] = p;
          out.elements_.push_back(l);
        }
        cur = e.points[2];
        break;
      }
      case PathElement::ClosePath:
        out.elements_.push_back(e);
        cur = start;
        break;
    }
  }
  return out;
}

BezierPath BezierPath::reversed() const {
  BezierPath out;
  out.windingRule_ = windingRule_;
  out.flatness_ = flatness_;
  out.stroke_ = stroke_;
  size_t i = 0;
  while (i < elements_.size()) {
    if (elements_[i].type != PathElement::MoveTo) {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < elements_.size() && elements_[j].type != PathElement::MoveTo) ++j;
    // Sub-path [i, j).
    bool closed = false;
    size_t end = j;
    // The ClosePath is taken off and put back at the end. A, B, C, close becomes C, B, A, close,
    // and the closing line then runs from A to C in place of C to A.
    if (end > i + 1 && elements_[end - 1].type == PathElement::ClosePath) {
      closed = true;
      --end;
    }
    out.moveTo(elements_[end - 1].endPoint());
    for (size_t k = end - 1; k > i; --k) {
      const Element& e = elements_[k];
      // Going backwards, a segment ends where its predecessor ended; a curve also swaps its two
      // controls to keep its shape.
      const Point prev = elements_[k - 1].endPoint();
      if (e.type == PathElement::CurveTo)
        out.curveTo(prev, e.points[1], e.points[0]);
      else
        out.lineTo(prev);
    }
    if (closed) out.closePath();
    i = j;
  }
  return out;
}

void BezierPath::transform(const AffineTransform& t) {
  for (Element& e : elements_) {
    const int n = e.type == PathElement::CurveTo ? 3 : (e.type == PathElement::ClosePath ? 0 : 1);
    for (int i = 0; i < n; ++i) e.points[i] = t.transformPoint(e.points[i]);
  }
}

BezierPath BezierPath::transformed(const AffineTransform& t) const {
  BezierPath p = *this;
  p.transform(t);
  return p;
}

bool BezierPath::containsPoint(Point p) const {
  if (elements_.empty()) return false;
  const BezierPath flat = flattened();
  int winding = 0;
  Point start{0, 0}, cur{0, 0};
  bool open = false;
  // Counts edges crossing the horizontal line through p to its right, up as +1 and down as -1. The
  // lower end of an edge belongs to it and the upper does not, so a vertex shared by two edges is
  // not counted twice and horizontal edges count for nothing. In the rectangle (0,0) to (10,10)
  // the point (5,5) crosses just the right edge, giving 1.
  auto edge = [&](Point a, Point b) {
    if (a.y <= p.y) {
      if (b.y > p.y && (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y) > 0) ++winding;
    } else if (b.y <= p.y && (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y) < 0) {
      --winding;
    }
  };
  for (const Element& e : flat.elements_) {
    switch (e.type) {
      case PathElement::MoveTo:
        // An open sub-path is closed for the test, as filling needs a closed outline; the line
        // after the loop does the same for the last one.
        if (open) edge(cur, start);
        start = cur = e.points[0];
        open = true;
        break;
      case PathElement::LineTo:
        edge(cur, e.points[0]);
        cur = e.points[0];
        break;
      case PathElement::CurveTo:
        break;  // not present in a flattened path
      case PathElement::ClosePath:
        edge(cur, start);
        cur = start;
        open = false;
        break;
    }
  }
  if (open) edge(cur, start);
  // A crossing changes winding by one either way, so its parity equals that of the crossing count.
  // The remainder may be -1, hence the comparison with zero.
  return windingRule_ == WindingRule::EvenOdd ? (winding % 2) != 0 : winding != 0;
}

double BezierPath::arcLength() const {
  const BezierPath flat = flattened();
  double total = 0;
  Point cur{0, 0}, start{0, 0};
  for (const Element& e : flat.elements_) {
    switch (e.type) {
      case PathElement::MoveTo:
        cur = start = e.points[0];
        break;
      case PathElement::LineTo:
        total += dist(cur, e.points[0]);
        cur = e.points[0];
        break;
      case PathElement::CurveTo:
        break;
      case PathElement::ClosePath:
        // Just an explicit close adds its closing line; open sub-paths are measured as drawn,
        // unlike in containsPoint.
        total += dist(cur, start);
        cur = start;
        break;
    }
  }
  return total;
}

void BezierPath::setLineDash(std::vector<double> pattern, double phase) {
  stroke_.dashPattern = std::move(pattern);
  stroke_.dashPhase = phase;
}

bool BezierPath::isEqualElements(const BezierPath& other) const {
  if (&other == this) return true;
  if (elements_.size() != other.elements_.size()) return false;
  for (size_t i = 0; i < elements_.size(); ++i) {
    const Element& a = elements_[i];
    const Element& b = other.elements_[i];
    if (a.type != b.type) return false;
    // Compares the points this kind uses; the unused slots of an element do not affect equality.
    const int n = a.type == PathElement::CurveTo ? 3 : (a.type == PathElement::ClosePath ? 0 : 1);
    for (int k = 0; k < n; ++k)
      if (!(a.points[k] == b.points[k])) return false;
  }
  return true;
}

}  // namespace vl
