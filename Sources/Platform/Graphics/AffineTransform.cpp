/*
 * Builds rotation matrices and combines or inverts transforms with plain matrix arithmetic.
 * Combination goes through append, which computes the product; prepend swaps the operands and
 * calls it, and translate, scale and the rotate methods prepend a newly built transform. The
 * combining methods change the object and return it, so calls can be chained and their order
 * affects the result.
 */
#include "Platform/Graphics/AffineTransform.h"

#include <cmath>
#include <numbers>

namespace vl {

AffineTransform AffineTransform::rotationByRadians(double radians) {
  const double c = std::cos(radians), s = std::sin(radians);
  return {c, s, -s, c, 0, 0};
}

AffineTransform AffineTransform::rotationByDegrees(double degrees) {
  // Exact values for the quarter turns, so that turned rectangles stay exact.
  double d = std::fmod(degrees, 360.0);
  // fmod keeps the sign of its input, so -90 becomes 270 here and still meets the exact cases
  // below.
  if (d < 0) d += 360.0;
  if (d == 0) return {};
  if (d == 90) return {0, 1, -1, 0, 0, 0};
  if (d == 180) return {-1, 0, 0, -1, 0, 0};
  if (d == 270) return {0, -1, 1, 0, 0, 0};
  return rotationByRadians(degrees * std::numbers::pi / 180.0);
}

AffineTransform& AffineTransform::append(const AffineTransform& t) {
  // p -> t(this(p))
  AffineTransform r;
  // Built in r because t may be this same object and the later lines still read the old members.
  r.m11 = m11 * t.m11 + m12 * t.m21;
  r.m12 = m11 * t.m12 + m12 * t.m22;
  r.m21 = m21 * t.m11 + m22 * t.m21;
  r.m22 = m21 * t.m12 + m22 * t.m22;
  r.tX = tX * t.m11 + tY * t.m21 + t.tX;
  r.tY = tX * t.m12 + tY * t.m22 + t.tY;
  *this = r;
  return *this;
}

AffineTransform& AffineTransform::prepend(const AffineTransform& t) {
  AffineTransform r = t;
  r.append(*this);
  *this = r;
  return *this;
}

AffineTransform& AffineTransform::translate(double dx, double dy) { return prepend(translation(dx, dy)); }
AffineTransform& AffineTransform::scale(double sx, double sy) { return prepend(scaling(sx, sy)); }
AffineTransform& AffineTransform::rotateByDegrees(double degrees) { return prepend(rotationByDegrees(degrees)); }
AffineTransform& AffineTransform::rotateByRadians(double radians) { return prepend(rotationByRadians(radians)); }

std::optional<AffineTransform> AffineTransform::inverted() const {
  const double det = determinant();
  // An infinite or NaN determinant is refused like zero, so the divisions below get a finite,
  // non-zero divisor.
  if (det == 0 || !std::isfinite(det)) return std::nullopt;
  AffineTransform r;
  r.m11 = m22 / det;
  r.m12 = -m12 / det;
  r.m21 = -m21 / det;
  r.m22 = m11 / det;
  r.tX = (m21 * tY - m22 * tX) / det;
  r.tY = (m12 * tX - m11 * tY) / det;
  return r;
}

bool AffineTransform::invert() {
  auto r = inverted();
  if (!r) return false;
  *this = *r;
  return true;
}

}  // namespace vl
