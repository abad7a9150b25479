/*
 * Turns text and PDF files into outlines, scales outlines, and does the point, rectangle, curve
 * and angle arithmetic behind hit tests and snapping. The functions keep no state of their own and
 * work from their arguments, so no order of calls is needed. The larger tests are built from the
 * small helpers: curve and rotated-rectangle tests reduce to bounding boxes, quads to triangles,
 * and cursor choice to a turning-order check on normalized angles. Units differ between functions:
 * rotatePoint and isIntersectRect take degrees, while sizeWithAngle and the free angle functions
 * take radians.
 */
#include "Geometry/VLToolBox.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "Geometry/VLPdfParser.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Text/TextLayout.h"

using vl::BezierPath;
using vl::Point;
using vl::Rect;
using vl::Size;

namespace {

constexpr double kPi = std::numbers::pi;

// Reads p[0] before looking at n, so the caller must pass at least one point.
Rect boundsOf(const Point* p, size_t n) {
  double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
  for (size_t i = 1; i < n; ++i) {
    x0 = std::min(x0, p[i].x);
    x1 = std::max(x1, p[i].x);
    y0 = std::min(y0, p[i].y);
    y1 = std::max(y1, p[i].y);
  }
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

double diagonal(const Rect& r) { return std::hypot(r.width(), r.height()); }
Point mid(Point a, Point b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

}  // namespace

std::shared_ptr<VLBezierPathArray> VLToolBox::bezierPathArrayWithAttributedString(const vl::AttributedString* text) {
  if (!text || text->length() == 0) return nullptr;
  const vl::TextLayoutResult layout = vl::layoutGlyphOutlines(*text);
  if (layout.glyphs.empty()) return nullptr;
  auto array = std::make_shared<VLBezierPathArray>(layout.glyphs.size());
  for (const vl::GlyphOutline& g : layout.glyphs) {
    const Rect b = g.path.bounds();
    // Glyphs without area, such as spaces, are dropped, so the array can be shorter than the text
    // and its indices don't match character positions.
    if (b.width() > 0 && b.height() > 0) array->addObject(g.path);
  }
  const Rect all = array->bounds();
  // Written as a negated comparison so that a NaN extent is refused as well as zero.
  if (!(all.width() > 0) || !(all.height() > 0)) return nullptr;
  return array;
}

std::shared_ptr<BezierPath> VLToolBox::bezierFromAttributedString(const vl::AttributedString* text) {
  auto array = bezierPathArrayWithAttributedString(text);
  return array ? array->unionPath() : nullptr;
}

Rect VLToolBox::boundingRectForAttributedString(const vl::AttributedString& text) {
  const Size s = vl::measureText(text);
  return Rect(0, 0, s.width, s.height);
}

std::shared_ptr<BezierPath> VLToolBox::bezierPathFromPDF(const std::string& path) {
  return VLPdfParser::parser()->bezierFromPDFPath(path);
}

std::shared_ptr<VLBezierPathArray> VLToolBox::bezierPathArrayFromPathToPDF(const std::string& path) {
  auto p = bezierPathFromPDF(path);
  if (!p || p->isEmpty()) return nullptr;
  return VLBezierPathArray::bezierPathArrayWithPath(p);
}

void VLToolBox::stretchPath(BezierPath* path, Size size) {
  if (!path) return;
  const Rect b = path->bounds();
  const double sx = size.width / b.width(), sy = size.height / b.height();
  // A flat or empty outline makes the division give infinity or NaN, and this stops such a factor
  // from reaching the points. The scaling is about the coordinate origin, so an outline that
  // doesn't start at (0, 0) also has its offset scaled.
  if (!std::isfinite(sx) || !std::isfinite(sy)) {
    VLLog("stretchPath: the outline has no width or height");
    return;
  }
  path->transform(vl::AffineTransform::scaling(sx, sy));
}

void VLToolBox::stretchPathArray(VLBezierPathArray* array, Size size) {
  if (!array || array->count() == 0) return;
  const Rect b = array->bounds();
  const double sx = size.width / b.width(), sy = size.height / b.height();
  if (!std::isfinite(sx) || !std::isfinite(sy)) {
    VLLog("stretchPathArray: the outlines have no width or height");
    return;
  }
  array->transformUsingAffineTransform(vl::AffineTransform::scaling(sx, sy));
}

double VLToolBox::distance(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

// A positive angle becomes a negative mathematical rotation: (1, 0) turned by 90 about (0, 0)
// gives t = 270 degrees and lands on (0, -1). Angles near zero return p untouched, which avoids
// rounding drift.
Point VLToolBox::rotatePoint(Point p, double angle, Point c) {
  if (std::abs(angle) < 0.0000001) return p;
  const double t = (360 - angle) * kPi / 180;
  const double dx = p.x - c.x, dy = p.y - c.y;
  return {c.x + dx * std::cos(t) - dy * std::sin(t), c.y + dy * std::cos(t) + dx * std::sin(t)};
}

// Gives the size of the upright box that encloses a rectangle of size s turned by a radians; the
// absolute values make it hold in every quadrant.
Size VLToolBox::sizeWithAngle(Size s, double a) {
  return {std::abs(s.width * std::cos(a)) + std::abs(s.height * std::sin(a)),
          std::abs(s.height * std::cos(a)) + std::abs(s.width * std::sin(a))};
}

// Keeps the aspect ratio and centres the result in r. The side that runs out first sets the scale:
// 200 x 100 in a 100 x 100 container has e = 2 against 1, so the width limits and the result is
// 100 x 50, moved down or up by 25 in y. Without `up`, content smaller than the container keeps
// its own size. Both heights must be non-zero.
Rect VLToolBox::fitRectForSize(Size s, const Rect& r, bool up) {
  const double e = s.width / s.height;
  Size out;
  if (r.width() / r.height() > e) {
    const double h = up ? r.height() : std::min(r.height(), s.height);
    out = {e * h, h};
  } else {
    const double w = up ? r.width() : std::min(r.width(), s.width);
    out = {w, w / e};
  }
  return Rect(r.minX() + (r.width() - out.width) / 2, r.minY() + (r.height() - out.height) / 2, out.width, out.height);
}

bool VLToolBox::isIntersectRect(const Rect& a, const Rect& b, double angle) {
  if (angle == 0) return a.intersects(b);
  const Point c{b.midX(), b.midY()};
  const Point corners[4] = {rotatePoint({b.minX(), b.minY()}, angle, c), rotatePoint({b.minX(), b.maxY()}, angle, c),
                            rotatePoint({b.maxX(), b.minY()}, angle, c), rotatePoint({b.maxX(), b.maxY()}, angle, c)};
  // Overlap needs both tests to pass. This one compares a with the upright box round the turned b,
  // which alone would also report hits in that box's empty corners.
  if (!a.intersects(boundsOf(corners, 4))) return false;
  // The second test works in b's own frame, with its turned minimum corner as origin. The inverse
  // carries a's corners there, where b is simply (0, 0, width, height). The angle is negated to
  // match the direction used by rotatePoint.
  vl::AffineTransform t = vl::AffineTransform::translation(corners[0].x, corners[0].y);
  t.rotateByDegrees(-angle);
  const auto inv = t.inverted();
  if (!inv) return false;
  const Point ac[4] = {inv->transformPoint({a.minX(), a.minY()}), inv->transformPoint({a.minX(), a.maxY()}),
                       inv->transformPoint({a.maxX(), a.minY()}), inv->transformPoint({a.maxX(), a.maxY()})};
  return boundsOf(ac, 4).intersects(Rect(0, 0, b.width(), b.height()));
}

Rect VLToolBox::snapRect(const Rect& r, double s) {
  const double x = r.minX(), y = r.minY();
  return Rect(std::floor((x + 0.5) * s) / s, std::floor((y + 0.5) * s) / s,
              std::floor((x + r.width() + 0.5) * s) / s - x, std::floor((y + r.height() + 0.5) * s) / s - y);
}

Rect VLToolBox::boundsFor4Points(const Point points[4]) { return boundsOf(points, 4); }

Rect VLToolBox::boundsForArrayPoints(const std::vector<Point>& points) {
  return points.empty() ? Rect() : boundsOf(points.data(), points.size());
}

// k is the wanted width divided by height, and the centre stays put. A 20 x 20 rectangle with k =
// 4 becomes 40 x 10, still 400 in area. k must be positive.
Rect VLToolBox::rectWithEqualAreasTo(const Rect& r, double k) {
  const double a = r.width() * r.height();
  const double w = std::sqrt(a * k), h = std::sqrt(a / k);
  return Rect(r.midX() - w / 2, r.midY() - h / 2, w, h);
}

// Packs the quadrant into bits: 4 or 8 for y above or not above c.y, plus 2 or 1 for x likewise.
// Equal coordinates fall to 8 and 1, so p == c gives 9.
int VLToolBox::orientationPoint(Point p, Point c) { return (p.y > c.y ? 4 : 8) + (p.x > c.x ? 2 : 1); }

// The absolute cross product, which is twice the triangle's area and doesn't depend on the winding
// of the points.
double VLToolBox::areaOfParallelogramWithPoint0(Point p0, Point p1, Point p2) {
  return std::abs((p2.x - p0.x) * (p1.y - p0.y) - (p2.y - p0.y) * (p1.x - p0.x));
}

// Splits the triangle at p: the three parts add up to the whole when p is inside or on the border,
// and to more when it is outside. For (0,0), (4,0), (0,4) the whole is 16; p = (1,1) gives 8 + 4 +
// 4 = 16, while (4,4) gives 48.
bool VLToolBox::containsTriangle(const Point t[3], Point p) {
  return areaOfParallelogramWithPoint0(t[0], t[1], t[2]) >=
         areaOfParallelogramWithPoint0(p, t[1], t[2]) + areaOfParallelogramWithPoint0(t[0], p, t[2]) +
             areaOfParallelogramWithPoint0(t[0], t[1], p);
}

// Cuts the quad along the diagonal q[1] to q[3], so the corners must be listed in order round the
// outline.
bool VLToolBox::containsFourangle(const Point q[4], Point p) {
  const Point a[3] = {q[0], q[1], q[3]};
  const Point b[3] = {q[1], q[2], q[3]};
  return containsTriangle(a, p) || containsTriangle(b, p);
}

bool VLToolBox::intersectsCurve(const Point curve[4], const Rect& r, double* t) {
  struct Seg {
    Point p[4];
    double tl, tr;
  };
  std::vector<Seg> list{{{curve[0], curve[1], curve[2], curve[3]}, 1.0, 0.0}};
  const double dr = diagonal(r);
  double dmax = diagonal(boundsOf(curve, 4));
  // Halves the curve until the pieces' control boxes are about as small as r. A cubic lies within
  // the hull of its control points, so a piece whose box misses r can be dropped for good; once
  // none remain there is no hit.
  while (dr < dmax && !list.empty()) {
    std::vector<Seg> next;
    for (size_t i = 0; i < list.size(); ++i) {
      const Seg& s = list[i];
      if (!boundsOf(s.p, 4).intersects(r)) continue;
      // De Casteljau's midpoint step: m lies on the curve, and the two halves share it as end and
      // start point, so together they trace the same curve.
      const Point p01 = mid(s.p[0], s.p[1]), p12 = mid(s.p[1], s.p[2]), p23 = mid(s.p[2], s.p[3]);
      const Point p012 = mid(p01, p12), p123 = mid(p12, p23), m = mid(p012, p123);
      const double tm = (s.tl + s.tr) / 2;
      const Seg a{{s.p[0], p01, p012, m}, s.tl, tm};
      const Seg b{{m, p123, p23, s.p[3]}, tm, s.tr};
      const double da = diagonal(boundsOf(a.p, 4)), db = diagonal(boundsOf(b.p, 4));
      dmax = i == 0 ? std::max(da, db) : std::max({dmax, da, db});
      next.push_back(a);
      next.push_back(b);
    }
    list = std::move(next);
  }
  if (list.empty()) return false;
  const Point rc{r.midX(), r.midY()};
  double best = 1000;
  const Seg* kept = nullptr;
  // Of the pieces still touching r, the one whose box centre is nearest r's centre supplies t,
  // taken as the middle of its range. On a tie the later piece stays, because the walk runs
  // backwards and the comparison is strict.
  for (size_t i = list.size(); i-- > 0;) {
    const Rect bb = boundsOf(list[i].p, 4);
    if (!bb.intersects(r)) continue;
    const double d = distance({bb.midX(), bb.midY()}, rc);
    if (d < best) {
      best = d;
      kept = &list[i];
    }
  }
  if (!kept) return false;
  if (t) *t = (kept->tl + kept->tr) / 2;
  return true;
}

// Projects p onto the segment and clamps to its ends. For a = (0,0), b = (10,0), p = (3,4), s = 30
// and l2 = 100 give (3,0). When a equals b, s is 0 and a returns before the division by zero.
Point VLToolBox::nearestPointToPoint(Point p, Point a, Point b) {
  const Point d{b.x - a.x, b.y - a.y};
  const double s = (p.x - a.x) * d.x + (p.y - a.y) * d.y;
  const double l2 = d.x * d.x + d.y * d.y;
  if (s <= 0) return a;
  if (s >= l2) return b;
  return {a.x + d.x * s / l2, a.y + d.y * s / l2};
}

double VLToolBox::distanceBetweenPoint(Point p, Point a, Point b) { return distance(p, nearestPointToPoint(p, a, b)); }

// Goes from c away from p by r, whatever the distance of p: p = (10,0), c = (0,0), r = 5 gives
// (-5,0). When p equals c the direction counts as 0 degrees, so the result lies at c.x - r.
Point VLToolBox::pointOppositeToPoint(Point p, Point c, double r) {
  double deg;
  if (p == c)
    deg = 0;
  else if (p.y == c.y)
    deg = c.x < p.x ? 0 : 180;
  else if (p.x == c.x)
    deg = p.y > c.y ? 90 : 270;
  else {
    deg = std::atan2(p.y - c.y, p.x - c.x) * 180 / kPi;
    if (deg < 0) deg += 360;
  }
  deg = std::fmod(deg + 180, 360);
  const double a = deg * kPi / 180;
  return {c.x + r * std::cos(a), c.y + r * std::sin(a)};
}

Point VLToolBox::snappedByShiftKeyPoint(Point p, Point s) {
  const double dx = p.x - s.x, dy = p.y - s.y;
  const double len = std::hypot(dx, dy);
  if (len == 0) return p;
  double a = std::acos(std::clamp(dx / len, -1.0, 1.0)) * 180 / kPi;
  // acos covers only 0 to 180 degrees, so points with smaller y than s are mirrored into 180 to
  // 360.
  if (p.y < s.y) a = 360 - a;
  // Each direction owns a 45 degree sector. On diagonals k is the perpendicular projection onto
  // the diagonal: an offset of (10, 6), about 31 degrees, gives k = 8 and snaps to (8, 8). Sectors
  // matched by no test are the horizontal ones and reach the last return.
  if (a > 22.5 && a <= 67.5) {
    const double k = (dx + dy) / 2;
    return {s.x + k, s.y + k};
  }
  if (a > 67.5 && a <= 112.5) return {s.x, p.y};
  if (a > 112.5 && a <= 157.5) {
    const double k = (dy - dx) / 2;
    return {s.x - k, s.y + k};
  }
  if (a > 202.5 && a <= 247.5) {
    const double k = (-dy - dx) / 2;
    return {s.x - k, s.y - k};
  }
  if (a > 247.5 && a <= 292.5) return {s.x, p.y};
  if (a > 292.5 && a <= 337.5) {
    const double k = (dx - dy) / 2;
    return {s.x + k, s.y - k};
  }
  return {p.x, s.y};
}

// Compares each source, shifted by dX, with each target; a later hit overwrites an earlier one.
// With x = 10, dX = 3, g = 12 and sensitivity 5 the gap is 1, so deltaX becomes 2, measured from
// the unshifted x, and 12 is returned. Without a hit the answer is 1000000, position is 0 and
// deltaX stays as it was; a missing list returns 0 and leaves both alone.
double VLToolBox::snapOccur(bool* occur, double* position, double* deltaX, double sensitivity, double dX,
                            const std::vector<double>* srcX, const std::vector<double>* targetX) {
  if (occur) *occur = false;
  if (!srcX || !targetX) return 0;
  double answer = 1000000, matched = 0;
  for (double x : *srcX)
    for (double g : *targetX)
      if (sensitivity > std::abs(x + dX - g)) {
        if (occur) *occur = true;
        if (deltaX) *deltaX = g - x;
        matched = x;
        answer = g;
      }
  if (position) *position = matched;
  return answer;
}

bool VLToolBox::isClockwiseForBezierPath(const BezierPath& path) {
  if (path.elementCount() < 3) return true;
  std::vector<Point> pts;
  for (const auto& e : path.elements())
    if (e.type != vl::PathElement::ClosePath) pts.push_back(e.endPoint());
  double sum = 0;
  for (size_t i = 0; i + 2 < pts.size(); ++i) {
    const Point a{pts[i + 1].x - pts[i].x, pts[i + 1].y - pts[i].y};
    const Point b{pts[i + 2].x - pts[i + 1].x, pts[i + 2].y - pts[i + 1].y};
    sum += a.x * b.y - a.y * b.x;
  }
  return sum == 0;
}

// Rows are the source unit and columns the target: 2 cm to mm reads m[4][0] = 10 and gives 20.
// Units 2 and 3 share the same factors, at 72 to the inch.
double SizeToSize(double value, int from, int to) {
  static const double m[5][5] = {
      {1.0, 1 / 25.4, 72 / 25.4, 72 / 25.4, 0.1},
      {25.4, 1.0, 72.0, 72.0, 2.54},
      {25.4 / 72, 1.0 / 72, 1.0, 1.0, 2.54 / 72},
      {25.4 / 72, 1.0 / 72, 1.0, 1.0, 2.54 / 72},
      {10.0, 1 / 2.54, 72 / 2.54, 72 / 2.54, 1.0},
  };
  if (from < 0 || from > 4 || to < 0 || to > 4) {
    VLLog("SizeToSize: unknown unit %d or %d", from, to);
    return value;
  }
  return value * m[from][to];
}

double YPNormalizeMathAngle(double x) {
  if (x == 0) return 0;
  if (x >= 0 && x < 2 * kPi) return x;
  double f = std::fmod(x / (2 * kPi), 1.0);
  // fmod keeps the sign, so negative angles need one more turn: -pi/2 gives -0.25, then 0.75,
  // hence 3 pi/2.
  if (f < 0) f += 1;
  return f * 2 * kPi;
}

bool anglesEqual(double a, double b) {
  a = YPNormalizeMathAngle(a);
  b = YPNormalizeMathAngle(b);
  // The tolerance is relative to the larger normalized angle, not a fixed width.
  return std::abs(a - b) <= 0.000000000001 * std::max(std::abs(a), std::abs(b));
}

bool YPCounterClockwiseAngels(double a, double b, double c) {
  if (anglesEqual(a, b) || anglesEqual(b, c) || anglesEqual(a, c)) throw YPCounterClockwiseAngelsTwoAngleEqualsException();
  const double A = YPNormalizeMathAngle(a);
  double B = YPNormalizeMathAngle(b), C = YPNormalizeMathAngle(c);
  // Lifts b and c to at least a, so the order survives crossing zero: -pi/8, 0, pi/8 become 15, 16
  // and 17 eighths of pi.
  if (B < A) B += 2 * kPi;
  if (C < A) C += 2 * kPi;
  return A < B && B < C;
}

// Finds the 45 degree sector, centred on a multiple of pi/4, that holds the angle in radians; pi/2
// falls in sector 2 and returns 9. The table order must follow the sectors.
int lookRotateCursorByAngle(double angle) {
  static const int cursors[8] = {7, 8, 9, 10, 11, 12, 5, 6};
  for (int i = 0; i < 8; ++i) {
    const double c = i * kPi / 4;
    if (YPCounterClockwiseAngels(c - kPi / 8, angle, c + kPi / 8)) return cursors[i];
  }
  return 15;
}
