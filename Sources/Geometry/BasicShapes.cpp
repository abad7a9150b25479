/*
 * Turns a numeric shape type and a rectangle into a vector outline. pathByTypeRect is the hub: it
 * checks which of the two parameters the type needs, converts param1 from eighths to a ratio and
 * param2 to a corner count, then calls one generator. The overloads without parameters first fetch
 * defaults from kShapes, and the flipped variants mirror a finished path vertically. A null result
 * means a type that is not drawn or a missing parameter, while an empty path means a rectangle the
 * generator could not divide by.
 */
#include "Geometry/BasicShapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Geometry/VLGeometryLimits.h"
#include "Platform/Foundation/Log.h"

using vl::AffineTransform;
using vl::BezierPath;
using vl::Point;

namespace {

constexpr double kPi = std::numbers::pi;
// In the table below, M marks a parameter the shape does not take; pathByTypeRect treats any value
// at or above it as missing.
constexpr float M = kMissingShapeParameter;

// One row per type. param1 is in eighths (4 gives the ratio 0.5) and param2 is the corner count
// less 3 (2 gives a pentagon's 5).
struct ShapeInfo {
  int type;
  const char* name;
  float param1, param2;
};

// Rows must stay in type order without gaps, since info() finds type t at index t - 8; a new type
// also needs the upper bound there raised.
const ShapeInfo kShapes[] = {
    {8, "Rectangular Triangle Left", M, M}, {9, "Rectangular Triangle Right", M, M},
    {10, "Rectangular Triangle Up", M, M},  {11, "Rectangular Triangle Down", M, M},
    {12, "Triangle Left", M, M},            {13, "Triangle Right", M, M},
    {14, "Triangle Up", M, M},              {15, "Triangle Down", M, M},
    {16, "Polygon", M, 6},                  {17, "Circle", 0, M},
    {18, "Diamond", M, 1},                  {19, "Pentagon", M, 2},
    {20, "Hexagon", M, M},                  {21, "Octagon", M, M},
    {22, "Rounded Rectangle", 4, M},        {23, "Squashed Rectangle", 8, M},
    {24, "Cross", M, M},                    {25, "Arrow", M, M},
    {26, "Two-way Arrow", M, M},            {27, "Donut", 4, M},
    {28, "Trapezoid", 4, M},                {29, "Moon", 4, M},
    {30, "5-Point Star", 4, 2},             {31, "8-Point Star", 4, 5},
    {32, "32-Point Star", 4, 12},           {33, "New Star", 6.4f, 15},
    {34, "Cloud", M, M},                    {35, "Callout", M, M},
    {36, "Wave", M, M},                     {37, "Horizontal Line", M, M},
    {38, "Vertical Line", M, M},            {39, "Left Diagonal Line", M, M},
    {40, "Right Diagonal Line", M, M},      {41, "Rectangle", M, M},
    {42, "Rounded Rectangle 2", 1.5f, M},
};

const ShapeInfo* info(int type) {
  if (type < 8 || type > 42) return nullptr;
  return &kShapes[type - 8];
}

// Needs at least one point, because the first one is read again to draw the last edge explicitly
// before the path is closed.
BezierPath polygon(std::initializer_list<Point> pts) {
  BezierPath p;
  bool first = true;
  for (Point q : pts) {
    if (first)
      p.moveTo(q);
    else
      p.lineTo(q);
    first = false;
  }
  p.lineTo(*pts.begin());
  p.closePath();
  return p;
}

// Scales a local outline about the origin and moves it to (x, y).
void place(BezierPath& p, double sx, double sy, double x, double y) {
  AffineTransform t = AffineTransform::translation(x, y);
  t.scale(sx, sy);
  p.transform(t);
}

// Rotates p about c by a radians, from the x axis towards the y axis.
Point turn(Point p, Point c, double a) {
  const double dx = p.x - c.x, dy = p.y - c.y;
  return {c.x + dx * std::cos(a) - dy * std::sin(a), c.y + dy * std::cos(a) + dx * std::sin(a)};
}

// Scales only x, about the vertical line at xm. Round shapes are computed on a circle of diameter
// h and widened by f = w / h as each point is emitted.
Point stretch(Point p, double xm, double f) { return {xm + (p.x - xm) * f, p.y}; }

// The corner or point count of a second parameter, kept below the cap.
int cornerCount(double param2) {
  constexpr int kMax = VLGeometryLimits::kMaxShapeCorners;
  // The sum stays a double until it has been limited, so a huge parameter cannot overflow the int.
  // Parameters of -3 or less give a count of zero or below, which the generators accept.
  const double asked = param2 + 3;
  if (std::abs(asked) >= kMax + 1) VLLog("Basic shape: %g corners asked for, at most %d are drawn", asked, kMax);
  return static_cast<int>(VLGeometryLimits::integerPart(asked, -kMax, kMax));
}

// Height used as a divisor: a zero or invalid height gives no outline.
bool usable(double w, double h) { return w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h); }

}  // namespace

// An exact, case-sensitive match. The four line types 37 to 40 have names but yield 0, the same
// answer as an unknown name.
int typeFromString(const std::string& name) {
  for (const ShapeInfo& s : kShapes)
    if (name == s.name) return (s.type >= 37 && s.type <= 40) ? 0 : s.type;
  return 0;
}

std::string stringFromType(int type) {
  const ShapeInfo* s = info(type);
  return s ? s->name : "";
}

// Either pointer may be null. Types below 16 and types outside the table get M for both values.
void defaultParamForPathType(int type, const vl::Rect&, float* param1, float* param2) {
  const ShapeInfo* s = type >= 16 ? info(type) : nullptr;
  if (param1) *param1 = s ? s->param1 : M;
  if (param2) *param2 = s ? s->param2 : M;
}

// The type picks which corners are joined. "Triangle Up" has its apex at y0, so the names fit
// coordinates where y grows downwards. Any type other than 8 to 14 draws the downward triangle.
BezierPath PathTriangle(double x, double y, double w, double h, int type) {
  const double x0 = x, x1 = x + w, xm = x + w / 2, y0 = y, y1 = y + h, ym = y + h / 2;
  switch (type) {
    case 8: return polygon({{x0, y0}, {x0, y1}, {x1, y1}});
    case 9: return polygon({{x0, y0}, {x1, y0}, {x1, y1}});
    case 10: return polygon({{x1, y0}, {x0, y1}, {x0, y0}});
    case 11: return polygon({{x1, y0}, {x1, y1}, {x0, y1}});
    case 12: return polygon({{x0, ym}, {x1, y1}, {x1, y0}});
    case 13: return polygon({{x1, ym}, {x0, y0}, {x0, y1}});
    case 14: return polygon({{xm, y0}, {x0, y1}, {x1, y1}});
    default: return polygon({{xm, y1}, {x1, y0}, {x0, y0}});
  }
}

// Needs a non-zero h for the ratio f. With w = 200 and h = 100, corners lie on a circle of radius
// 50 and f = 2 spreads them to 100 either side of xm.
BezierPath PathPolygon(double x, double y, double w, double h, int n) {
  n = std::min(n, VLGeometryLimits::kMaxShapeCorners);
  BezierPath p;
  const double xm = x + w / 2, ym = y + h / 2, f = w / h;
  const Point c{xm, ym};
  Point corner{xm, y};
  // Half a step of turn puts a flat edge, not a corner, at y for even counts from 6 up. Four
  // corners are left alone so that the diamond stands on its tip.
  if (n >= 6 && n % 2 == 0) corner = turn(corner, c, kPi / n);
  p.moveTo(stretch(corner, xm, f));
  if (n > 0) {
    for (int i = 0; i < n; ++i) {
      // The unstretched corner is carried from step to step; turning a stretched one would leave
      // the circle and skew the shape.
      corner = turn(corner, c, 2 * kPi / n);
      p.lineTo(stretch(corner, xm, f));
    }
  }
  p.closePath();
  return p;
}

// e is the hole's size relative to the outer oval: at e = 0.5 and w = 100 the hole is 50 wide and
// starts 25 in. Zero draws no hole.
BezierPath PathCircle(double x, double y, double w, double h, double e) {
  BezierPath p = BezierPath::withOvalInRect(vl::Rect(x, y, w, h));
  if (e != 0) {
    // A hole as large as the oval would leave no ring at all, so a thin one is kept.
    if (e == 1) e = 0.995;
    const double iw = e * w, ih = e * h;
    // The inner oval runs in the opposite direction, so that the non-zero winding rule also leaves
    // it unfilled.
    p.appendPath(BezierPath::withOvalInRect(vl::Rect(x + (w - iw) / 2, y + (h - ih) / 2, iw, ih)).reversed());
  }
  p.closePath();
  return p;
}

BezierPath PathRoundedRectangle(double x, double y, double w, double h, double e) {
  // e = 1 rounds the shorter side completely; a 100 by 40 rectangle with e = 0.5 gets r = 20 * 0.5
  // = 10.
  const double r = std::min(w, h) * 0.5 * e;
  const double x0 = x, x1 = x + w, y0 = y, y1 = y + h;
  BezierPath p;
  p.moveTo({x0, y1 - r});
  p.appendArcFromPoint({x0, y0}, {x0 + r, y0}, r);
  p.appendArcFromPoint({x1, y0}, {x1, y0 + r}, r);
  p.appendArcFromPoint({x1, y1}, {x1 - r, y1}, r);
  p.appendArcFromPoint({x0, y1}, {x0, y1 - r}, r);
  p.closePath();
  return p;
}

BezierPath PathHexagon(double x, double y, double w, double h) {
  const double x0 = x, x1 = x + w, xq = x + w / 4, xQ = x + 3 * w / 4, y0 = y, y1 = y + h, ym = y + h / 2;
  return polygon({{xq, y0}, {xQ, y0}, {x1, ym}, {xQ, y1}, {xq, y1}, {x0, ym}});
}

BezierPath PathOctagon(double x, double y, double w, double h) {
  const double x0 = x, x1 = x + w, xq = x + w / 4, xQ = x + 3 * w / 4;
  const double y0 = y, y1 = y + h, yq = y + h / 4, yQ = y + 3 * h / 4;
  return polygon({{xq, y0}, {xQ, y0}, {x1, yq}, {x1, yQ}, {xQ, y1}, {xq, y1}, {x0, yQ}, {x0, yq}});
}

BezierPath PathCross(double x, double y, double w, double h) {
  const double x0 = x, x1 = x + w, xq = x + w / 4, xQ = x + 3 * w / 4;
  const double y0 = y, y1 = y + h, yq = y + h / 4, yQ = y + 3 * h / 4;
  return polygon({{xq, y0}, {xQ, y0}, {xQ, yq}, {x1, yq}, {x1, yQ}, {xQ, yQ}, {xQ, y1}, {xq, y1}, {xq, yQ}, {x0, yQ},
                  {x0, yq}, {xq, yq}});
}

BezierPath PathArrow(double x, double y, double w, double h) {
  const double x0 = x, x1 = x + w, xQ = x + 3 * w / 4, y0 = y, y1 = y + h, ym = y + h / 2, yq = y + h / 4,
               yQ = y + 3 * h / 4;
  return polygon({{x0, yq}, {xQ, yq}, {xQ, y0}, {x1, ym}, {xQ, y1}, {xQ, yQ}, {x0, yQ}});
}

BezierPath PathTwoWayArrow(double x, double y, double w, double h) {
  const double x0 = x, x1 = x + w, xq = x + w / 4, xQ = x + 3 * w / 4;
  const double y0 = y, y1 = y + h, ym = y + h / 2, yq = y + h / 4, yQ = y + 3 * h / 4;
  return polygon({{x0, ym}, {xq, y0}, {xq, yq}, {xQ, yq}, {xQ, y0}, {x1, ym}, {xQ, y1}, {xQ, yQ}, {xq, yQ}, {xq, y1}});
}

// Each corner on the y + h side moves inwards by e * w / 2. With w = 100, e = 0.5 leaves that side
// 50 long, and e = 1 makes a triangle.
BezierPath PathTrapezoid(double x, double y, double w, double h, double e) {
  return polygon({{x, y}, {x + w, y}, {x + w - e * w / 2, y + h}, {x + e * w / 2, y + h}});
}

BezierPath PathMoon(double x, double y, double w, double h, double e) {
  BezierPath p;
  // The outer edge is the left half of a circle of diameter h, so the local outline is h / 2 wide;
  // the 2 * w / h scale in place() brings it to w.
  p.appendArcWithCenter({h / 2, h / 2}, h / 2, 90, 270, false);
  double v = e == 1 ? 0.995 : e;
  // Below 0.1 the inner radius would grow very large, so the arc is dropped and closing the path
  // leaves a straight edge.
  if (v >= 0.1) {
    const double v3 = 1 - std::pow(1 - v, 3);
    // The inner circle must pass through both tips of the half circle: R * sin(theta) = h / 2, and
    // its centre lies R * cos(theta) to the right of them. For h = 100 and e = 0.5, v3 = 0.875, R
    // is about 57.1 and theta about 61 degrees.
    const float R = static_cast<float>(h / v3 * 0.5);
    const float theta = std::asin(static_cast<float>(v3));
    const double deg = theta * 180 / kPi;
    p.appendArcWithCenter({std::cos(theta) * R + h / 2, h / 2}, R, deg + 180, 180 - deg, true);
  }
  p.closePath();
  place(p, 2 * w / h, 1, x, y);
  if (e == 0) p.lineTo({x + w, y});
  return p;
}

BezierPath PathStar(double x, double y, double w, double h, double e, int n) {
  n = std::min(n, VLGeometryLimits::kMaxShapeCorners);
  // Keeps the inner points slightly off the centre instead of letting them all coincide there.
  if (e == 0) e = 0.005;
  const double xm = x + w / 2, ym = y + h / 2, f = w / h;
  const Point c{xm, ym};
  BezierPath p;
  Point outer{xm, y};
  // Inner points lie at e times the outer radius, half a step past their outer point. The test on
  // n avoids dividing by zero.
  Point inner = turn({xm, ym - h / 2 * e}, c, n > 0 ? kPi / n : 0);
  p.moveTo(stretch(outer, xm, f));
  p.lineTo(stretch(inner, xm, f));
  for (int i = 0; i < n; ++i) {
    outer = turn(outer, c, 2 * kPi / n);
    inner = turn(inner, c, 2 * kPi / n);
    p.lineTo(stretch(outer, xm, f));
    // The last outer point is back at the start, so a further inner point would repeat the first
    // one.
    if (i < n - 1) p.lineTo(stretch(inner, xm, f));
  }
  p.closePath();
  return p;
}

BezierPath PathCloud(double x, double y, double w, double h) {
  BezierPath p;
  const double r = h / 4;
  const double a0 = 210 * kPi / 180;
  // The path starts exactly where the first arc does, at 210 degrees on its circle.
  p.moveTo({h / 2 + r * std::cos(a0), h / 4 + r * std::sin(a0)});
  p.appendArcWithCenter({h / 2, h / 4}, r, 210, 330, false);
  p.appendArcWithCenter({3 * h / 4, h / 4}, r, 270 - std::acos(-0.09375), 30, false);
  p.closePath();
  place(p, w / h, 1, x, y);
  return p;
}

BezierPath PathCallout(double x, double y, double w, double h) {
  BezierPath p;
  // The arc runs 339 degrees and leaves a gap from 125 to 146 degrees, which the two lines through
  // the tip at (0, h) fill.
  p.appendArcWithCenter({h / 2, h / 2}, h / 2, 146, 125, false);
  p.lineTo({0, h});
  // Element 0 is the arc's starting point, so the arc must be the first thing appended to the
  // path.
  p.lineTo(p.elementAt(0).points[0]);
  p.closePath();
  place(p, w / h, 1, x, y);
  return p;
}

BezierPath PathWave(double x, double y, double w, double h) {
  // The ends are inset by a because the control points pull the curve outwards: at about a fifth
  // of its length the first curve just reaches y0. The second curve is the first one turned half
  // round the centre.
  const double a = 0.099 * h, b = 0.15 * w, c = 0.245 * h, d = 0.44 * h;
  const double x0 = x, x1 = x + w, xm = x + w / 2, y0 = y, y1 = y + h;
  BezierPath p;
  p.moveTo({x0, y0 + a});
  p.curveTo({x1, y0 + a}, {xm - b, y0 - c}, {xm + b, y0 + d});
  p.lineTo({x1, y1 - a});
  p.curveTo({x0, y1 - a}, {xm + b, y1 + c}, {xm - b, y1 - d});
  p.lineTo({x0, y0 + a});
  p.closePath();
  return p;
}

BezierPath PathLine(double x, double y, double w, double h) {
  BezierPath p;
  p.moveTo({x, y});
  p.lineTo({x + w, y + h});
  return p;
}

BezierPath PathRect(double x, double y, double w, double h) { return BezierPath::withRect(vl::Rect(x, y, w, h)); }

PathPtr pathByTypeRect(int type, const vl::Rect& r, float param1, float param2) {
  const double x = r.minX(), y = r.minY(), w = r.width(), h = r.height();
  // Types using param1: 17, 22, 23, 27 to 33 and 42.
  const bool needsE = (type >= 17 && type <= 33 && type != 18 && type != 19 && type != 20 && type != 21 && type != 24 &&
                       type != 25 && type != 26) ||
                      type == 42;
  const bool needsN = type == 16 || type == 18 || type == 19 || (type >= 30 && type <= 33);
  // Infinities and not-a-number count as missing too.
  const auto present = [](float p) { return std::isfinite(p) && p < M; };
  if ((needsE && !present(param1)) || (needsN && !present(param2))) {
    VLLog("Basic shape %d: missing parameter", type);
    return nullptr;
  }
  const double e = needsE ? static_cast<double>(param1) * 0.125 : 0;
  const int n = needsN ? cornerCount(param2) : 0;
  // Generators that divide by the height.
  const bool dividesByHeight = type == 16 || (type >= 18 && type <= 19) || (type >= 29 && type <= 35);
  // Checked after the parameters, so a missing parameter still returns null even for an empty
  // rectangle.
  if (dividesByHeight && !usable(w, h)) return std::make_shared<BezierPath>();
  auto make = [](BezierPath p) { return std::make_shared<BezierPath>(std::move(p)); };
  switch (type) {
    case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 15: return make(PathTriangle(x, y, w, h, type));
    case 16: case 18: case 19: return make(PathPolygon(x, y, w, h, n));
    case 17: case 27: return make(PathCircle(x, y, w, h, e));
    case 20: return make(PathHexagon(x, y, w, h));
    case 21: return make(PathOctagon(x, y, w, h));
    case 22: case 23: case 42: return make(PathRoundedRectangle(x, y, w, h, e));
    case 24: return make(PathCross(x, y, w, h));
    case 25: return make(PathArrow(x, y, w, h));
    case 26: return make(PathTwoWayArrow(x, y, w, h));
    case 28: return make(PathTrapezoid(x, y, w, h, e));
    case 29: return make(PathMoon(x, y, w, h, e));
    case 30: case 31: case 32: case 33: return make(PathStar(x, y, w, h, e, n));
    case 34: return make(PathCloud(x, y, w, h));
    case 35: return make(PathCallout(x, y, w, h));
    case 36: return make(PathWave(x, y, w, h));
    case 39: case 40: return make(PathLine(x, y, w, h));
    case 41: return make(PathRect(x, y, w, h));
    // Types 37 and 38 also end here: they are in the table but have no generator.
    default: return nullptr;
  }
}

PathPtr pathByTypeRect(int type, const vl::Rect& rect) {
  float p1, p2;
  defaultParamForPathType(type, rect, &p1, &p2);
  return pathByTypeRect(type, rect, p1, p2);
}

// Built at y = 0, mirrored to negative y, then moved so that its bounds start at rect.minY(). For
// a rectangle shape of height 40 and minY 10, the span 0..40 becomes -40..0, by is -40 and the
// shift of 50 gives 10..50.
PathPtr pathFlippedByTypeRect(int type, const vl::Rect& rect, float param1, float param2) {
  PathPtr p = pathByTypeRect(type, vl::Rect(rect.minX(), 0, rect.width(), rect.height()), param1, param2);
  if (!p) return p;
  p->transform(AffineTransform::scaling(1, -1));
  // An empty path has no meaningful bounds, so they are not asked for.
  const double by = p->isEmpty() ? 0 : p->bounds().minY();
  p->transform(AffineTransform::translation(0, rect.minY() - by));
  return p;
}

PathPtr pathFlippedByTypeRect(int type, const vl::Rect& rect) {
  float p1, p2;
  defaultParamForPathType(type, rect, &p1, &p2);
  return pathFlippedByTypeRect(type, rect, p1, p2);
}

// Names in display order, not type order. They must match kShapes letter for letter for
// typeFromString to find them; "Cloud" and the four lines are in the table but not here.
const std::vector<std::string>& shapes() {
  static const std::vector<std::string> names = {
      "Arrow", "Two-way Arrow", "Circle", "Donut", "Moon", "Callout", "Cross", "Wave", "Diamond", "Hexagon",
      "Octagon", "Pentagon", "Polygon", "Rectangle", "Rounded Rectangle 2", "Rounded Rectangle",
      "Squashed Rectangle", "Trapezoid", "Rectangular Triangle Down", "Rectangular Triangle Left",
      "Rectangular Triangle Right", "Rectangular Triangle Up", "32-Point Star", "5-Point Star", "8-Point Star",
      "New Star", "Triangle Down", "Triangle Left", "Triangle Right", "Triangle Up"};
  return names;
}

// The largest rectangle with the proportions of s, centred in c, with c's corner taken as the
// origin. Both heights must be non-zero. For s = 200 by 100 in c = 100 by 100, a = 2 and the
// result is 100 by 50 at y = 25.
vl::Rect getFitRect(vl::Size s, vl::Size c) {
  const double a = s.width / s.height;
  vl::Size out = c.width / c.height > a ? vl::Size{a * c.height, c.height} : vl::Size{c.width, c.width / a};
  return vl::Rect((c.width - out.width) / 2, (c.height - out.height) / 2, out.width, out.height);
}

void rotatePoint(double* x, double* y, double angle, Point c) {
  if (!x || !y) return;
  // Both offsets are taken before *x is overwritten, since the new y depends on the old x.
  const double dx = *x - c.x, dy = *y - c.y;
  *x = c.x + dx * std::cos(angle) - dy * std::sin(angle);
  *y = c.y + dy * std::cos(angle) + dx * std::sin(angle);
}

// Compares squares to avoid a root. Points on the circle count as inside, and the sign of r has no
// effect.
bool pointInCircle(Point p, Point c, double r) {
  const double dx = p.x - c.x, dy = p.y - c.y;
  return dx * dx + dy * dy <= r * r;
}
