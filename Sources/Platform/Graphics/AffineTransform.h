#pragma once
// A 2D affine transform in the platform's convention: a point (x, y) maps to
// (m11 x + m21 y + tX, m12 x + m22 y + tY). translate/scale/rotate apply the
// new operation to points before the operations already in the transform;
// append adds a transform that applies after, prepend one that applies before.
#include <optional>

#include "Platform/Foundation/Geometry.h"

namespace vl {

struct AffineTransform {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, tX = 0, tY = 0;

  bool operator==(const AffineTransform&) const = default;

  static AffineTransform identity() { return {}; }
  static AffineTransform translation(double dx, double dy) { return {1, 0, 0, 1, dx, dy}; }
  static AffineTransform scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  static AffineTransform rotationByDegrees(double degrees);
  static AffineTransform rotationByRadians(double radians);

  bool isIdentity() const { return *this == AffineTransform{}; }

  // Each of these applies to points before the transform's current mapping.
  AffineTransform& translate(double dx, double dy);
  AffineTransform& scale(double s) { return scale(s, s); }
  AffineTransform& scale(double sx, double sy);
  AffineTransform& rotateByDegrees(double degrees);
  AffineTransform& rotateByRadians(double radians);

  // this first, then t.
  AffineTransform& append(const AffineTransform& t);
  // t first, then this.
  AffineTransform& prepend(const AffineTransform& t);

  // The inverse, or nothing for a singular transform.
  std::optional<AffineTransform> inverted() const;
  // Inverts in place; a singular transform is left as it is and answers false.
  bool invert();

  double determinant() const { return m11 * m22 - m12 * m21; }

  Point transformPoint(Point p) const { return {m11 * p.x + m21 * p.y + tX, m12 * p.x + m22 * p.y + tY}; }
  Size transformSize(Size s) const { return {m11 * s.width + m21 * s.height, m12 * s.width + m22 * s.height}; }
};

// a first, then b.
inline AffineTransform concat(const AffineTransform& a, const AffineTransform& b) {
  AffineTransform r = a;
  return r.append(b);
}

}  // namespace vl
