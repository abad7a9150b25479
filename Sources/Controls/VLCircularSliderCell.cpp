/*
 * Converts between an angle and a knob offset: setOffset() reads the direction of a point and
 * offset() places the knob from the angle, both through the same shift and sign.
 * layoutForDiameter() has to run first, as the radii start at 0.
 */
#include "Controls/VLCircularSliderCell.h"

#include <cmath>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;
}

void VLCircularSliderCell::setAngle(double radians) {
  if (!std::isfinite(radians)) radians = 0;
  // fmod keeps the sign, so -450 degrees becomes -90 here and validateAngle() then makes it 270.
  radians = std::fmod(radians, 2 * kPi);
  validateAngle(radians);
  angle_ = radians;
}

void VLCircularSliderCell::layoutForDiameter(double diameter) {
  ballRadius_ = diameter / 12;
  maxRadius_ = (diameter / 2 - 2 * ballRadius_) * 0.8;
}

double VLCircularSliderCell::angleShift() const {
  switch (originOrientation_) {
    case 1: return kPi / 2;
    case 2: return kPi;
    case 3: return 3 * kPi / 2;
    default: return 0;
  }
}

vl::Point VLCircularSliderCell::offset() const {
  const double a = angleShift() + angleSignum() * angle_;
  return {maxRadius_ * std::sin(a), maxRadius_ * std::cos(a)};
}

void VLCircularSliderCell::setOffset(double x, double y, bool snap) {
  const double sigma = angleSignum();
  double a = (x == 0 && y == 0) || !std::isfinite(x) || !std::isfinite(y) ? 0.0 : sigma * std::atan2(x, y);
  a -= angleShift() * sigma;
  // Rounds towards the lower multiple, also below zero: 100 degrees gives 90, and -10 gives -45,
  // later wrapped to 315.
  if (snap) a = std::floor(a / (kPi / 4)) * (kPi / 4);
  validateAngle(a);
  // The value passes as a single-precision number.
  angle_ = static_cast<double>(static_cast<float>(a));
}

bool VLCircularSliderCell::validateAngle(double& angle) {
  bool changed = false;
  while (angle < 0) {
    angle += 2 * kPi;
    changed = true;
  }
  while (angle > 2 * kPi) {
    angle -= 2 * kPi;
    changed = true;
  }
  return changed;
}
