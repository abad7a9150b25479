/*
 * Keeps a two-dimensional value as an angle and a radius, and converts between pointer offsets in
 * points, value units and the drawn ball position. Each write of the value ends in
 * setAngleAndRadius, whose result tells the caller whether anything changed. track scales points
 * to value units by maxRadius_ over the pad's half width, and ballOffset scales value units to
 * points by the drawing radius over maxRadius_.
 */
#include "Controls/VLStereoSliderCell.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Platform/Foundation/Log.h"

namespace {
constexpr double kPi = std::numbers::pi;
// Within this many points of the centre a drag snaps the ball to the centre.
constexpr double kCentreSnap = 1.413;
}  // namespace

bool VLStereoSliderCell::setAngleAndRadius(double angle, double radius) {
  if (!std::isfinite(angle)) angle = 0;
  if (!std::isfinite(radius)) radius = 0;
  if (angle < 0) angle += 2 * kPi;
  if (angle == angle_ && radius == radius_) return false;
  angle_ = angle;
  radius_ = radius;
  return true;
}

bool VLStereoSliderCell::setOffset(double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y) || (x == 0 && y == 0)) return setAngleAndRadius(0, 0);
  // x goes first in atan2, so the angle starts at the y axis: offset (1, 0) gives pi/2, and (-1,
  // 0) gives -pi/2, stored as 3 pi/2.
  return setAngleAndRadius(std::atan2(x, y), std::hypot(x, y));
}

vl::Point VLStereoSliderCell::offset() const { return {radius_ * std::sin(angle_), radius_ * std::cos(angle_)}; }

void VLStereoSliderCell::setMaxRadius(double maxRadius) {
  // Written as a negated test so that NaN is refused too; maxRadius < 0 would let it through.
  if (!(maxRadius >= 0)) {
    VLLog("Stereo slider: refused largest offset %g", maxRadius);
    return;
  }
  maxRadius_ = maxRadius;
}

bool VLStereoSliderCell::track(vl::Point d, double padHalfWidth, Constraint constraint, bool isPress) {
  const double k = padHalfWidth > 0 ? maxRadius_ / padHalfWidth : 0;
  const double length = std::hypot(d.x, d.y);
  const bool nearCentre = length < kCentreSnap;
  // The exact centre has no direction, so the present angle is kept there.
  const double direction = length > 0 ? std::atan2(d.x, d.y) : angle_;
  switch (constraint) {
    case Constraint::SnapDirection:
      // Rounds to the nearest eighth of a turn: 0.9 / (pi/4) is about 1.15, which becomes 1 and so
      // pi/4.
      return setAngleAndRadius(std::round(direction / (kPi / 4)) * (kPi / 4), nearCentre ? 0 : k * length);
    case Constraint::AngleOnly:
      return setAngle(direction);
    case Constraint::RadiusOnly:
      return setRadius(!isPress && nearCentre ? 0 : k * length);
    case Constraint::None:
      if (!isPress && nearCentre) return setAngleAndRadius(0, 0);
      return setOffset(k * d.x, k * d.y);
  }
  return false;
}

vl::Point VLStereoSliderCell::ballOffset(double drawingRadius, double padHalfWidth, double padHalfHeight) const {
  const double scale = maxRadius_ > 0 ? drawingRadius / maxRadius_ : 0;
  const double s = std::sin(angle_), c = std::cos(angle_);
  if (style_ == kRound) {
    // The radius may exceed maxRadius_, so only the drawn ball is held at the rim; the value stays
    // as it is.
    const double r = std::min(scale * radius_, drawingRadius);
    return {r * s, r * c};
  }
  const vl::Point v{scale * radius_ * s, scale * radius_ * c};
  if (std::abs(v.x) <= padHalfWidth && std::abs(v.y) <= padHalfHeight) return v;
  // Where the ray along v leaves the pad rectangle.
  if (std::abs(v.y) > std::abs(v.x))
    return {v.x * padHalfHeight / std::abs(v.y), std::copysign(padHalfHeight, v.y)};
  // With half sizes of 20, v = (40, 10) becomes (20, 5): x is cut to the edge and y shrinks in the
  // same ratio.
  return {std::copysign(padHalfWidth, v.x), v.y * padHalfWidth / std::abs(v.x)};
}
