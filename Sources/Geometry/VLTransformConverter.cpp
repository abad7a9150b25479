/*
 * Bends vector outlines by rebuilding each path from its elements, with every point sent through
 * f_proc, which picks one formula by warp type. The simpler formulas shift a point by its relative
 * place in the bounds; the others describe a lower and an upper edge and let newPoint or
 * newFramePoint blend between them. Warping along a line first builds a separate four-corner
 * envelope for each path. Several formulas give points around the origin instead of around the
 * bounds, which is why processArrayPath can move the whole result at the end.
 */
#include "Geometry/VLTransformConverter.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "Geometry/VelloraAdditional.h"
#include "Platform/Foundation/Log.h"

using vl::BezierPath;
using vl::PathElement;
using vl::Point;
using vl::Rect;

namespace {

// Built on first use, so it can be set at any time during start-up. There is no lock: set it only
// while no other thread is warping.
VLTransformConverter::RandomSource& randomSource() {
  static VLTransformConverter::RandomSource source;
  return source;
}

int drawRandom() {
  const VLTransformConverter::RandomSource& s = randomSource();
  return s ? s() : std::rand();
}

// t is not limited to 0..1; values outside continue the line beyond a or b.
Point lerp(Point a, Point b, double t) { return {(1 - t) * a.x + t * b.x, (1 - t) * a.y + t * b.y}; }

// Warp-bounds notation: x0, y0, w, h, top, right, and the point relative to them.
struct Frame {
  // Members are initialised in this order and the later ones use the earlier, so top needs y0 and
  // h first, and u needs dx and w. With x0 = 10, w = 20 and p.x = 15, dx is 5 and u is 0.25. y
  // grows upwards: v is 0 at the bottom edge and 1 at the top. A zero width or height would divide
  // by zero; f_proc turns such bounds away beforehand.
  double x0, y0, w, h, top, right, dx, dy, u, v;
  Frame(Point p, const Rect& b)
      : x0(b.minX()),
        y0(b.minY()),
        w(b.width()),
        h(b.height()),
        top(y0 + h),
        right(x0 + w),
        dx(p.x - x0),
        dy(p.y - y0),
        u(dx / w),
        v(dy / h) {}
};

// Only logs; the caller still goes on and divides.
void checkBounds(const Rect& b) {
  // Widths and heights below one point; compared in floating point, as a
  // stored size may be far beyond the range of an integer.
  if (std::abs(b.width()) < 1 || std::abs(b.height()) < 1) VLLog("divide na null");
}

// The preset curved envelopes: control x at x0, x0 + w/3, x0 + 2w/3 and the right edge.
Point curved(Point p, const Rect& b, const double upY[4], const double downY[4]) {
  const double x0 = b.minX(), w = b.width();
  // With control points at even thirds the cubic is linear in x, so a point keeps its x and only
  // its y is bent.
  const double xs[4] = {x0, x0 + w / 3, x0 + 2 * w / 3, x0 + w};
  Point up[4], down[4];
  for (int i = 0; i < 4; ++i) {
    up[i] = {xs[i], upY[i]};
    down[i] = {xs[i], downY[i]};
  }
  return VLTransformConverter::newPoint(p, b, up, down);
}

Point add(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }

}  // namespace

void VLTransformConverter::setRandomSource(RandomSource source) { randomSource() = std::move(source); }

std::shared_ptr<VLBezierPathArray> VLTransformConverter::processArrayPath(
    const std::shared_ptr<VLBezierPathArray>& array, VLTransformType type, const std::shared_ptr<VLSplines>& splines,
    double factor1, double factor2) {
  return processArrayPath(array.get(), type, splines.get(), factor1, factor2);
}

std::shared_ptr<VLBezierPathArray> VLTransformConverter::processArrayPath(const VLBezierPathArray* array,
                                                                         VLTransformType type,
                                                                         const VLSplines* splines, double factor1,
                                                                         double factor2) {
  if (!array || array->count() == 0) return nullptr;
  auto result = std::make_shared<VLBezierPathArray>(array->count());
  const Rect fullBounds = array->bounds();
  std::shared_ptr<VLSplines> alongLine;  // keeps the per-path envelope of type 21 alive
  const VLSplines* lastUsed = splines;

  const auto count = static_cast<long long>(array->count());
  // Round -1 warps the stored bound path, the later rounds the paths, so both share the element
  // code below. The count is signed for this: against an unsigned 64-bit count, -1 would turn into
  // a huge number and the loop would not run at all.
  for (long long e = -1; e < count; ++e) {
    const BezierPath* source = nullptr;
    if (e < 0) {
      // Without a stored bound path source stays null, and the result is given an empty bound
      // path.
      if (array->hasStoredBoundPath()) source = const_cast<VLBezierPathArray*>(array)->boundPath().get();
    } else {
      source = array->objectAtIndex(static_cast<size_t>(e)).get();
    }
    Rect bounds = fullBounds;
    const VLSplines* envelope = splines;
    // Here each path is warped inside its own bounds with its own envelope, while the bound path
    // keeps the full bounds and the envelope passed in. Assigning alongLine frees the envelope of
    // the round before, so envelope has to be set anew right after it.
    if (type == VLTransformAlongLine && e >= 0) {
      bounds = source ? source->bounds() : Rect();
      alongLine = splinesForAlongLine(*array, fullBounds, static_cast<size_t>(e), splines);
      envelope = alongLine.get();
    }
    lastUsed = envelope;

    auto warped = std::make_shared<BezierPath>();
    if (source) {
      *warped = *source;  // keeps the winding rule and stroke attributes
      warped->removeAllPoints();
      for (const BezierPath::Element& el : source->elements()) {
        switch (el.type) {
          case PathElement::MoveTo:
            warped->moveTo(f_proc(type, envelope, bounds, el.points[0], factor1, factor2));
            break;
          case PathElement::LineTo:
            warped->lineTo(f_proc(type, envelope, bounds, el.points[0], factor1, factor2));
            break;
          case PathElement::CurveTo: {
            // Held in variables because the order in which call arguments are evaluated is not
            // fixed, and Free-Points draws random numbers for each point. Elements store the end
            // point last, whereas curveTo takes it first.
            const Point c1 = f_proc(type, envelope, bounds, el.points[0], factor1, factor2);
            const Point c2 = f_proc(type, envelope, bounds, el.points[1], factor1, factor2);
            const Point end = f_proc(type, envelope, bounds, el.points[2], factor1, factor2);
            warped->curveTo(end, c1, c2);
            break;
          }
          case PathElement::ClosePath:
            warped->closePath();
            break;
        }
      }
    }
    // A missing path still adds an empty one, so indexes in the result match those of the input.
    if (e < 0)
      result->setBoundPath(warped);
    else
      result->array().push_back(warped);
  }

  // An envelope with points already fixes where the result lies, so it is left there. Otherwise
  // the lower left corner of the bound path goes to the origin: a corner at (-30, 12) moves
  // everything by (30, -12).
  if (!lastUsed || lastUsed->countPoints() == 0) {
    const BezierPath& bound = *result->boundPath();
    const Rect b = bound.isEmpty() ? Rect() : bound.bounds();
    result->transformUsingAffineTransform(vl::AffineTransform::translation(-b.minX(), -b.minY()));
  }
  return result;
}

// Lines stay straight between warped points, so the frame needs a vertex wherever its type bends
// an edge. Each outline runs up the left side, along the top, down the right side and back along
// the bottom.
std::shared_ptr<BezierPath> VLTransformConverter::createBoundPath(const Rect& r, VLTransformType type) {
  auto path = std::make_shared<BezierPath>();
  const double x = r.minX(), y = r.minY(), w = r.width(), h = r.height(), t = y + h, right = x + w;
  switch (type) {
    // These formulas change at half the width, so one extra vertex in the middle of the top and
    // bottom is enough.
    case VLTransformRoof:
    case VLTransformAntiRoof:
    case VLTransformVShape:
      path->moveTo({x, y});
      path->lineTo({x, t});
      path->lineTo({x + w / 2, t});
      path->lineTo({right, t});
      path->lineTo({right, y});
      path->lineTo({x + w / 2, y});
      path->lineTo({x, y});
      path->closePath();
      break;
    // Top and bottom become curves and are cut into 50 equal pieces; the left and right sides stay
    // straight under these warps and need no cuts.
    case VLTransformConcave:
    case VLTransformConvex:
    case VLTransformBottomCurved:
    case VLTransformTopCurved:
    case VLTransformBow:
    case VLTransformRing:
    case VLTransformSemiRing:
    case VLTransformWave:
    case VLTransformFlippedRing:
    case VLTransformFlippedSemiRing:
      path->moveTo({x, y});
      path->lineTo({x, t});
      for (int i = 1; i < 50; ++i) path->lineTo({x + i * w / 50, t});
      path->lineTo({right, t});
      path->lineTo({right, y});
      for (int i = 1; i < 50; ++i) path->lineTo({right - i * w / 50, y});
      path->lineTo({x, y});
      break;
    // stopSignum leaves the middle third alone, so the bends lie at one and two thirds of the
    // width.
    case VLTransformChamfer:
      path->moveTo({x, y});
      path->lineTo({x, t});
      path->lineTo({x + w / 3, t});
      path->lineTo({x + 2 * w / 3, t});
      path->lineTo({right, t});
      path->lineTo({right, y});
      path->lineTo({x + 2 * w / 3, y});
      path->lineTo({x + w / 3, y});
      path->lineTo({x, y});
      path->closePath();
      break;
    default:
      path->appendRect(r);
      break;
  }
  return path;
}

// The numbers are values of VLTransformType and must follow any renumbering there.
bool VLTransformConverter::mustDividePath(VLTransformType type, double f1, double f2) {
  switch (type) {
    // At strength 0 these formulas keep the shape or merely shift it, so a small strength counts
    // as none: 0.04 gives false, 0.05 gives true.
    case 0: case 1: case 2: case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12: case 13: case 17:
      return std::abs(f1) >= 0.05;
    // These two scale with f1 + 1, so their neutral strength is -1, not 0. The negated comparison
    // also answers true for NaN.
    case 3: case 4:
      return !(f1 < -0.95);
    // The wave is flat when its height f1 is near 0 or when its frequency, which scales with f2 +
    // 1, is near 0.
    case 16:
      return std::abs(f1) >= 0.05 && !(f2 < -0.95);
    case 25: case 300: case 301:
      return false;
    default:
      return true;
  }
}

Point VLTransformConverter::f_proc(VLTransformType type, const VLSplines* splines, const Rect& bounds, Point p,
                                   double f1, double f2) {
  // The formulas divide by width and height, so an outline flat in either direction collapses to
  // the origin for every type. Only exact zero is caught.
  if (bounds.width() == 0 || bounds.height() == 0) return {0, 0};
  switch (type) {
    case VLTransformSlant: return diagSzhat(p, bounds, f1, f2);
    case VLTransformParallelogram: return rightLeft(p, bounds, f1, f2);
    case VLTransformTrapezium: return starWars(p, bounds, f1, f2);
    case VLTransformConcave: return szhatie(p, bounds, f1, f2);
    case VLTransformConvex: return vipukl(p, bounds, f1, f2);
    case VLTransformBottomCurved: return provis(p, bounds, f1, f2);
    case VLTransformTopCurved: return arka(p, bounds, f1, f2);
    case VLTransformBow: return izgib(p, bounds, f1, f2);
    case VLTransformAntiSlope: return antiZabor(p, bounds, f1, f2);
    case VLTransformSlope: return zabor(p, bounds, f1, f2);
    case VLTransformRoof: return domik(p, bounds, f1, f2);
    case VLTransformAntiRoof: return antiDomik(p, bounds, f1, f2);
    case VLTransformVShape: return ugolok(p, bounds, f1, f2);
    case VLTransformPerspective: return fade(p, bounds, f1, f2);
    case VLTransformRing: return circle(p, bounds, f1, f2);
    case VLTransformSemiRing: return semiCircle(p, bounds, f1, f2);
    case VLTransformWave: return sinus(p, bounds, f1, f2);
    case VLTransformChamfer: return stopSignum(p, bounds, f1, f2);
    case VLTransformFrame: return frame(p, bounds, splines);
    case VLTransformSplineCurve: return hvCurve(p, bounds, splines);
    case VLTransformOneLine: return oneLine(p, bounds, splines);
    case VLTransformAlongLine: return alongLine(p, bounds, splines);
    case VLTransformFreePoints: return freePoints(p, bounds, f1, f2);
    case VLTransformFlippedRing: return circleFlipped(p, bounds, f1, f2);
    case VLTransformFlippedSemiRing: return semiCircleFlipped(p, bounds, f1, f2);
    default: return p;
  }
}

Point VLTransformConverter::empty(Point p, const Rect&, double, double) { return p; }

Point VLTransformConverter::diagSzhat(Point p, const Rect& b, double f1, double) {
  const Frame f(p, b);
  // At f1 = 1 every point lands on the rising diagonal, at -1 on the falling one; values between
  // go part of the way. With h = 100 and f1 = 0.5, the bottom middle point rises by 25.
  const double y = f1 >= 0 ? p.y + f1 * (f.h * f.u - f.dy) : p.y + f1 * (f.h * f.u + f.dy - f.h);
  return {p.x, y};
}

Point VLTransformConverter::rightLeft(Point p, const Rect& b, double f1, double) {
  const Frame f(p, b);
  const double g = f1 / 2;
  // Narrows the shape by |g| and leans it. With w = 100, f1 = 1 leaves a width of 50 with the top
  // 50 further left than the bottom; f1 = -1 leans the top 50 to the right.
  const double x = g >= 0 ? p.x - g * (f.dx + f.w + f.w * f.v) : p.x + g * f.dx - g * f.w * f.v;
  return {x, p.y};
}

Point VLTransformConverter::starWars(Point p, const Rect& b, double f1, double) {
  const Frame f(p, b);
  // A positive f1 narrows the top and a negative one the bottom: 0.2 leaves the top at 80 percent
  // of its width. The resulting x is measured from the centre line, not from the left edge.
  const double s = f1 >= 0 ? 1 - f.v * f1 : 1 + (1 - f.v) * f1;
  return {(f.dx - f.w / 2) * s, p.y};
}

Point VLTransformConverter::szhatie(Point p, const Rect& b, double f1, double) {
  const Frame f(p, b);
  // The outer controls move away from the middle and the inner ones towards it. With h = 100 and
  // f1 = 0.2, a is 90: the top corners rise by 22.5 and the centre of the top sinks by about 28.
  const double a = 0.75 * (f1 + 1) * f.h;
  const double up[4] = {f.top + a / 4, f.top - a / 2, f.top - a / 2, f.top + a / 4};
  const double down[4] = {f.y0 - a / 4, f.y0 + a / 2, f.y0 + a / 2, f.y0 - a / 4};
  return curved(p, b, up, down);
}

Point VLTransformConverter::vipukl(Point p, const Rect& b, double f1, double) {
  const Frame f(p, b);
  // The corners stay put. A cubic reaches only three quarters of the way to its two inner
  // controls, so a = 90 lifts the centre of the top by 67.5.
  const double a = 0.75 * (f1 + 1) * f.h;
  const double up[4] = {f.top, f.top + a, f.top + a, f.top};
  const double down[4] = {f.y0, f.y0 - a, f.y0 - a, f.y0};
  return curved(p, b, up, down);
}

Point VLTransformConverter::provis(Point p, const Rect& b, double f1, double) {
  const Frame f(p, b);
  const double up[4] = {f.top, f.top, f.top, f.top};
  // Only the bottom edge bends: with h = 100 and f1 = 0.2 the controls drop by 20 and the curve by
  // 15 at its centre.
  const double down[4] = {f.y0, f.y0 - f1 * f.h, f.y0 - f1 * f.h, f.y0};
  return curved(p, b, up, down);
}

Point VLTransformConverter::arka(Point p, const Rect& b, double f1, double) {
  const Frame f(p, b);
  const double up[4] = {f.top, f.top + f1 * f.h, f.top + f1 * f.h, f.top};
  const double down[4] = {f.y0, f.y0, f.y0, f.y0};
  return curved(p, b, up, down);
}

Point VLTransformConverter::izgib(Point p, const Rect& b, double f1, double) {
  const Frame f(p, b);
  // Both edges get the same offset, so the vertical thickness is kept at every x. The centre moves
  // by 1.5 * f1 * h.
  const double a = 2 * f1 * f.h;
  const double up[4] = {f.top, f.top + a, f.top + a, f.top};
  const double down[4] = {f.y0, f.y0 + a, f.y0 + a, f.y0};
  return curved(p, b, up, down);
}

Point VLTransformConverter::antiZabor(Point p, const Rect& b, double f1, double) {
  const Frame f(p, b);
  // Zero at the top edge, which therefore stays in place. Points below are drawn up towards it,
  // most at the right edge for positive f1 and at the left for negative.
  const double k = f1 * (p.y - f.top);
  return {p.x, f1 >= 0 ? p.y - f.u * k : p.y + (1 - f.u) * k};
}

Point VLTransformConverter::zabor(Point p, const Rect& b, double f1, double) {
  const Frame f(p, b);
  // Mirror of antiZabor: the bottom edge stays, and f1 = 0.2 leaves the right edge at 80 percent
  // of its height.
  const double k = f1 * f.dy;
  return {p.x, f1 > 0 ? p.y - f.u * k : p.y + (1 - f.u) * k};
}

Point VLTransformConverter::domik(Point p, const Rect& b, double f1, double) {
  const Frame f(p, b);
  const bool rightHalf = p.x >= f.x0 + f.w / 2;
  // Both halves agree at u = 0.5, so no gap opens in the middle. With h = 100, f1 = 0.2 puts the
  // top at 80 at the sides and 90 in the middle; f1 = -0.2 gives 100 and 80.
  if (f1 >= 0) {
    const double a = f1 * f.dy;
    return {p.x, rightHalf ? p.y - f.u * a : p.y - (1 - f.u) * a};
  }
  const double a = 2 * f1 * f.dy;
  return {p.x, rightHalf ? p.y + (1 - f.u) * a : p.y + f.u * a};
}

Point VLTransformConverter::antiDomik(Point p, const Rect& b, double f1, double) {
  const Frame f(p, b);
  // Heights are taken from the top edge, which stays fixed. Positive f1 raises the bottom at the
  // sides, negative f1 raises it in the middle.
  const double d = 2 * f1 * (p.y - f.top);
  if (f1 >= 0) return {p.x, p.y - d * std::abs(f.u - 0.5)};
  const bool leftHalf = p.x < f.x0 + f.w / 2;
  return {p.x, leftHalf ? p.y + f.u * d : p.y + (1 - f.u) * d};
}

Point VLTransformConverter::ugolok(Point p, const Rect& b, double f1, double) {
  const Frame f(p, b);
  const double k = f1 * f.dx;
  const bool leftHalf = p.x < f.x0 + f.w / 2;
  // The shift depends on x alone, so a whole column moves together. With w = 100 and f1 = 0.2 the
  // middle drops by 10 and both sides stay.
  return {p.x, leftHalf ? p.y - k : p.y - f1 * f.w + k};
}

Point VLTransformConverter::fade(Point p, const Rect& b, double f1, double) {
  const Frame f(p, b);
  // Measured from half height, so top and bottom close in equally; the sign of f1 picks the side
  // that shrinks.
  const double k = f1 * (f.dy - f.h / 2);
  return {p.x, f1 >= 0 ? p.y - f.u * k : p.y + (1 - f.u) * k};
}

Point VLTransformConverter::circle(Point p, const Rect& b, double f1, double f2) {
  const Frame f(p, b);
  // s is the share of a full turn the outline covers, centred on the top: f1 = -0.5 gives 0.25, an
  // arc from 45 to 135 degrees. The lower limit on f1 keeps the arc from shrinking to nothing.
  const double s = (std::max(f1, -0.99) + 1) / 2;
  const double angle = std::numbers::pi / 2 + 2 * std::numbers::pi * s * f.u - std::numbers::pi * s;
  const double r = (f2 + 1) * f.w + f.dy;
  return {-r * std::cos(angle), r * std::sin(angle)};
}

Point VLTransformConverter::semiCircle(Point p, const Rect& b, double f1, double) {
  const Frame f(p, b);
  const double angle = std::numbers::pi * f.u;
  // The inner radius is in absolute units and does not grow with the width: f1 = -0.8 gives 20.
  const double r = 100 * (f1 + 1) + f.dy;
  return {-r * std::cos(angle), r * std::sin(angle)};
}

Point VLTransformConverter::sinus(Point p, const Rect& b, double f1, double f2) {
  const Frame f(p, b);
  // The phase runs from 0 to 5 * (f2 + 1) radians across the width, so f2 = 0 shows a little less
  // than one full wave. The height scales with the width, not with h.
  return {p.x, p.y + (f1 * f.w / 4) * std::sin(f.dx * 5 * (f2 + 1) / f.w)};
}

Point VLTransformConverter::stopSignum(Point p, const Rect& b, double f1, double) {
  const Frame f(p, b);
  const double a = f1 * (f.dy - f.h / 2);
  const double third = f.w / 3;
  // The pull towards half height fades from full at the outer edge to zero at the border of the
  // middle third, so the parts join without a step.
  if (p.x < f.x0 + third) return {p.x, p.y - a * (third - f.dx) / third};
  if (p.x > f.x0 + 2 * third) return {p.x, p.y - a * (p.x - (f.x0 + 2 * third)) / third};
  return p;
}

Point VLTransformConverter::frame(Point p, const Rect& b, const VLSplines* splines) {
  if (!splines) return p;
  // Points 0 and 1 are the lower left and right corners, 2 and 3 the upper ones;
  // splinesForAlongLine fills them in this order.
  const Point down[2] = {splines->numPoint(0), splines->numPoint(1)};
  const Point up[2] = {splines->numPoint(2), splines->numPoint(3)};
  return newFramePoint(p, b, up, down);
}

Point VLTransformConverter::hvCurve(Point p, const Rect& b, const VLSplines* splines) {
  // An envelope without segments leaves the outline as it is.
  if (!splines || splines->countSpline() == 0) return p;
  const uint32_t n = splines->countSpline();
  const double sw = b.width() / n;
  // With three segments over a width of 90, x = 65 falls in segment 2. x = 90 gives 3 and is cut
  // back to 2, so the right edge belongs to the last segment.
  const double q = std::trunc((p.x - b.minX()) / sw);
  // Clamped before the conversion, so that far-off or NaN points stay in range.
  const uint32_t k = q >= n - 1 ? n - 1 : q > 0 ? static_cast<uint32_t>(q) : 0;
  Point up[4], down[4];
  if (!splines->getPoints(up, down, k)) return p;
  // The bounds are narrowed to the one segment, so the relative x runs from 0 to 1 within it.
  return newPoint(p, Rect(b.minX() + k * sw, b.minY(), sw, b.height()), up, down);
}

Point VLTransformConverter::oneLine(Point p, const Rect& b, const VLSplines* splines) {
  if (!splines) return p;
  Point m[8];
  for (int i = 0; i < 8; ++i) m[i] = splines->numPoint(i);
  // The left handle l serves both edges, and so does the right handle r, which makes the upper and
  // lower curves start and end in parallel directions.
  const Point l = sub(m[3], m[1]);
  const Point r = sub(m[4], m[6]);
  const Point up[4] = {m[2], add(m[2], l), add(m[7], r), m[7]};
  const Point down[4] = {m[0], add(m[0], l), add(m[5], r), m[5]};
  return newPoint(p, b, up, down);
}

Point VLTransformConverter::alongLine(Point p, const Rect& b, const VLSplines* splines) {
  return frame(p, b, splines);
}

Point VLTransformConverter::freePoints(Point p, const Rect&, double f1, double) {
  // Draw for x first, then for y; each offset is -1, 0 or 1.
  const int rx = ((drawRandom() % 3) + 3) % 3 - 1;
  // The added 3 is for negative draws: -5 % 3 is -2, which becomes 1 and so offset 0. Separate
  // statements keep the order of the draws fixed.
  const int ry = ((drawRandom() % 3) + 3) % 3 - 1;
  return {p.x + rx / 5.0 * (f1 + 1) / 2, p.y + ry / 5.0 * (f1 + 1) / 2};
}

Point VLTransformConverter::circleFlipped(Point p, const Rect& b, double f1, double f2) {
  const Frame f(p, b);
  const double s = (std::max(f1, -0.99) + 1) / 2;
  const double angle = std::numbers::pi / 2 + 2 * std::numbers::pi * s * f.u - std::numbers::pi * s;
  // Here the radius grows towards the bottom, so the top edge becomes the inner one, and the
  // negated y hangs the arc below the centre.
  const double q = (f2 + 1) * f.w + (f.h - f.dy);
  return {-q * std::cos(angle), -q * std::sin(angle)};
}

Point VLTransformConverter::semiCircleFlipped(Point p, const Rect& b, double f1, double) {
  const Frame f(p, b);
  const double angle = std::numbers::pi * f.u;
  // The counterpart of semiCircle: the same inner radius, but counted from the top edge.
  const double q = 100 * (f1 + 1) + (f.h - f.dy);
  return {-q * std::cos(angle), -q * std::sin(angle)};
}

Point VLTransformConverter::newPoint(Point p, const Rect& b, const Point upSpline[4], const Point downSpline[4]) {
  checkBounds(b);
  const double u = (p.x - b.minX()) / b.width();
  const double v = (p.y - b.minY()) / b.height();
  Point c[4];
  for (int i = 0; i < 4; ++i)
    c[i] = {v * upSpline[i].x + (1 - v) * downSpline[i].x, v * upSpline[i].y + (1 - v) * downSpline[i].y};
  // Three rounds of halving the polygon's point count evaluate the cubic at u. Nothing is clamped,
  // so points outside the bounds follow the curve's extension.
  const Point a = lerp(c[0], c[1], u), bb = lerp(c[1], c[2], u), cc = lerp(c[2], c[3], u);
  return lerp(lerp(a, bb, u), lerp(bb, cc, u), u);
}

Point VLTransformConverter::newFramePoint(Point p, const Rect& b, const Point upSpline[2],
                                          const Point downSpline[2]) {
  checkBounds(b);
  const double u = (p.x - b.minX()) / b.width();
  const double v = (p.y - b.minY()) / b.height();
  // Finds the place on the left and right sides at height v, then goes across by u, so the four
  // corners of the bounds land exactly on the four given points.
  const Point left = {v * upSpline[0].x + (1 - v) * downSpline[0].x, v * upSpline[0].y + (1 - v) * downSpline[0].y};
  const Point right = {v * upSpline[1].x + (1 - v) * downSpline[1].x, v * upSpline[1].y + (1 - v) * downSpline[1].y};
  return {(1 - u) * left.x + u * right.x, (1 - u) * left.y + u * right.y};
}

std::shared_ptr<VLSplines> VLTransformConverter::splinesForAlongLine(const VLBezierPathArray& array,
                                                                      const Rect& full, size_t numLetter,
                                                                      const VLSplines* splines) {
  if (!splines) return nullptr;
  const Point p0 = splines->numPoint(0), p1 = splines->numPoint(1), p2 = splines->numPoint(2),
              p3 = splines->numPoint(3);
  BezierPath curve;
  curve.moveTo(p0);
  curve.curveTo(p3, p1, p2);
  const double length = VelloraAdditional::length(curve);
  // Scale that fits the full width to the curve's length: a curve of 300 for a width of 100 gives
  // 3, and a path 10 wide becomes 30 wide.
  const double k = length / full.width();

  Rect g;
  if (numLetter < array.count() && array.objectAtIndex(numLetter)) g = array.objectAtIndex(numLetter)->bounds();
  const double gw = g.width() * k, gh = g.height() * k;
  // A path starting 20 into a width of 100 starts at share 0.2 of the curve.
  const double t0 = (g.minX() - full.minX()) / full.width();
  const double t1 = (g.maxX() - full.minX()) / full.width();
  const Point a = VelloraAdditional::pointProportionalForPartSpline(t0, p0, p1, p2, p3);
  const Point b = VelloraAdditional::pointProportionalForPartSpline(t1, p0, p1, p2, p3);

  const Point m = {(a.x + b.x) / 2, (a.y + b.y) / 2};
  double d = std::hypot(b.x - a.x, b.y - a.y);
  // Avoids a division by zero. Both ends then coincide with m, so they stay there.
  if (d == 0) d = 0.001;
  // The straight distance between the two curve points generally differs from the scaled width, so
  // both ends are moved about their midpoint until they lie gw apart.
  const Point a2 = {m.x + (a.x - m.x) * gw / d, m.y + (a.y - m.y) * gw / d};
  const Point b2 = {m.x + (b.x - m.x) * gw / d, m.y + (b.y - m.y) * gw / d};
  const double chord = std::hypot(b2.x - a2.x, b2.y - a2.y);
  // A path without width has no chord direction: its height then stands upright.
  const Point n = chord > 0 ? Point{gh * -(b2.y - a2.y) / chord, gh * (b2.x - a2.x) / chord} : Point{0, gh};
  Point corners[4] = {a2, b2, add(a2, n), add(b2, n)};
  // Keeps the path's height above the lowest edge of the whole array: 5 units at scale 3 shift it
  // by 15 along the upright direction n. Without a height n has no direction, and the shift is
  // left out.
  const double o = k * (g.minY() - full.minY());
  const double nl = std::hypot(n.x, n.y);
  if (o != 0 && nl > 0) {
    const Point shift = {o * n.x / nl, o * n.y / nl};
    for (Point& c : corners) c = add(c, shift);
  }
  auto result = VLSplines::splinesWithTransform(VLTransformFrame, {100, 100});
  result->setOneSpline({corners[0], corners[1], corners[2], corners[3]}, 4);
  return result;
}
