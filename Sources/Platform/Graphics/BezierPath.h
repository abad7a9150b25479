#pragma once
// BezierPath: our path type. An ordered list of elements (move, line, cubic
// curve, close) with a winding rule, stroke attributes and a flatness used when
// curves are replaced by straight segments. Paths are plain values: a copy is
// deep.
//
// Flatness: every path flattens with its own flatness when one was set, else
// with the default flatness in force on the calling thread (0.02 unless
// changed there). The default is per thread, so two threads can flatten at
// once without racing on it.
#include <cstddef>
#include <optional>
#include <vector>

#include "Platform/Foundation/Geometry.h"
#include "Platform/Graphics/AffineTransform.h"

namespace vl {

enum class PathElement : int { MoveTo = 0, LineTo = 1, CurveTo = 2, ClosePath = 3 };
enum class WindingRule : int { NonZero = 0, EvenOdd = 1 };
enum class LineCapStyle : int { Butt = 0, Round = 1, Square = 2 };
enum class LineJoinStyle : int { Miter = 0, Round = 1, Bevel = 2 };

struct StrokeStyle {
  double lineWidth = 1.0;
  LineCapStyle lineCap = LineCapStyle::Butt;
  LineJoinStyle lineJoin = LineJoinStyle::Miter;
  double miterLimit = 10.0;
  std::vector<double> dashPattern;  // empty: solid
  double dashPhase = 0.0;
  bool operator==(const StrokeStyle&) const = default;
};

class BezierPath {
 public:
  // For MoveTo and LineTo points[0] is the point; for CurveTo points are
  // control1, control2 and the end point; ClosePath has none.
  struct Element {
    PathElement type = PathElement::MoveTo;
    Point points[3];
    Point endPoint() const { return type == PathElement::CurveTo ? points[2] : points[0]; }
  };

  static constexpr double kStandardFlatness = 0.02;
  static double defaultFlatness();
  static void setDefaultFlatness(double flatness);
  // The line join new paths start with (miter unless changed; the application
  // makes it round at launch). Process-wide: it is set once, before drawing.
  static LineJoinStyle defaultLineJoinStyle();
  static void setDefaultLineJoinStyle(LineJoinStyle style);

  BezierPath();
  static BezierPath withRect(const Rect& r);
  static BezierPath withOvalInRect(const Rect& r);

  // Construction.
  void moveTo(Point p);
  void lineTo(Point p);
  void curveTo(Point end, Point control1, Point control2);
  void closePath();
  void removeAllPoints();
  void appendPath(const BezierPath& other);
  void appendRect(const Rect& r);
  void appendOvalInRect(const Rect& r);
  // From the current point toward `corner`, rounding the corner with `radius`
  // and ending on the line from `corner` toward `toward`.
  void appendArcFromPoint(Point corner, Point toward, double radius);
  // Arc about a centre, angles in degrees, counter-clockwise unless asked
  // otherwise; joined to the current point by a line when there is one.
  void appendArcWithCenter(Point center, double radius, double startAngle, double endAngle, bool clockwise = false);

  // Element access.
  size_t elementCount() const { return elements_.size(); }
  const Element& elementAt(size_t index) const { return elements_.at(index); }
  PathElement elementTypeAt(size_t index) const { return elements_.at(index).type; }
  const std::vector<Element>& elements() const { return elements_; }
  bool isEmpty() const { return elements_.empty(); }
  std::optional<Point> currentPoint() const;
  // Index of each MoveTo element.
  std::vector<size_t> subpathStarts() const;

  // Geometry.
  Rect bounds() const;              // tight bounds of the outline
  Rect controlPointBounds() const;  // bounds of every point, controls included
  bool containsPoint(Point p) const;
  void transform(const AffineTransform& t);
  BezierPath transformed(const AffineTransform& t) const;
  BezierPath flattened() const;
  BezierPath reversed() const;
  // Sum of the lengths of the flattened segments, closing segments included.
  double arcLength() const;

  // Attributes.
  WindingRule windingRule() const { return windingRule_; }
  void setWindingRule(WindingRule r) { windingRule_ = r; }
  double flatness() const { return flatness_ ? *flatness_ : defaultFlatness(); }
  void setFlatness(double f) { flatness_ = f; }
  const StrokeStyle& strokeStyle() const { return stroke_; }
  void setStrokeStyle(const StrokeStyle& s) { stroke_ = s; }
  double lineWidth() const { return stroke_.lineWidth; }
  void setLineWidth(double w) { stroke_.lineWidth = w; }
  LineCapStyle lineCapStyle() const { return stroke_.lineCap; }
  void setLineCapStyle(LineCapStyle c) { stroke_.lineCap = c; }
  LineJoinStyle lineJoinStyle() const { return stroke_.lineJoin; }
  void setLineJoinStyle(LineJoinStyle j) { stroke_.lineJoin = j; }
  double miterLimit() const { return stroke_.miterLimit; }
  void setMiterLimit(double m) { stroke_.miterLimit = m; }
  void setLineDash(std::vector<double> pattern, double phase);

  // Same element kinds and exactly the same points; attributes are not compared.
  bool isEqualElements(const BezierPath& other) const;
  bool operator==(const BezierPath& other) const { return isEqualElements(other); }

  // Flattens one cubic segment within `flatness`, appending the points after
  // p0 (the end point last).
  static void flattenCubic(Point p0, Point c1, Point c2, Point p3, double flatness, std::vector<Point>& out);

 private:
  // A segment after CLOSE starts a new sub-path at the closed one's start.
  void ensureSubpathForSegment();
  std::optional<Point> lastSubpathStart() const;

  std::vector<Element> elements_;
  WindingRule windingRule_ = WindingRule::NonZero;
  std::optional<double> flatness_;
  StrokeStyle stroke_;
};

}  // namespace vl
