#pragma once
// VLCircularSliderCell: the angle maths of the dial. Directions are taken
// with y upwards from the dial's centre; angle 0 lies at the top, right,
// bottom or left (orientation 0 to 3) and grows clockwise unless told
// otherwise. The angle is kept in 0..2 pi.
#include <cstdint>

#include "Platform/Foundation/Geometry.h"

class VLCircularSliderCell {
 public:
  double angle() const { return angle_; }
  // Wrapped into 0..2 pi; a value that is not a number reads as 0.
  void setAngle(double radians);

  int32_t originOrientation() const { return originOrientation_; }
  void setOriginOrientation(int32_t orientation) { originOrientation_ = orientation; }
  bool isClockwise() const { return clockwise_; }
  void setClockwise(bool clockwise) { clockwise_ = clockwise; }

  double maxRadius() const { return maxRadius_; }
  double ballRadius() const { return ballRadius_; }
  // From the dial's diameter: the knob is a sixth of it across.
  void layoutForDiameter(double diameter);

  double angleShift() const;
  double angleSignum() const { return clockwise_ ? 1.0 : -1.0; }
  // The knob's offset from the centre for the current angle.
  vl::Point offset() const;
  // The angle of the direction (x, y); (0, 0) gives the angle of no offset
  // (0 less the shift, wrapped), never NaN. With `snap`, the angle goes down
  // to a multiple of 45 degrees before it is wrapped.
  void setOffset(double x, double y, bool snap = false);
  // Adds 2 pi while negative, subtracts it while above 2 pi; answers whether it changed.
  static bool validateAngle(double& angle);

 private:
  double angle_ = 0;
  int32_t originOrientation_ = 0;
  bool clockwise_ = true;
  double maxRadius_ = 0;
  double ballRadius_ = 0;
};
