#pragma once
// VLStereoSliderCell: the value of the ball-in-a-pad control in polar form.
// The angle is measured from the positive y axis towards the positive x
// axis (y upwards) and kept in 0..2 pi; the radius is in value units and is
// not limited by maxRadius (the offset of the pad's edge).
#include <cstdint>

#include "Platform/Foundation/Geometry.h"

class VLStereoSliderCell {
 public:
  enum Style : int32_t { kSquare = 0, kRound = 1 };
  // How a drag is constrained, from the modifier keys at the press.
  enum class Constraint { None, SnapDirection, AngleOnly, RadiusOnly };

  double angle() const { return angle_; }
  double radius() const { return radius_; }
  // A negative angle is brought into range by adding 2 pi once; values that
  // are not numbers read as 0. Answers whether anything changed.
  bool setAngleAndRadius(double angle, double radius);
  bool setAngle(double angle) { return setAngleAndRadius(angle, radius_); }
  bool setRadius(double radius) { return setAngleAndRadius(angle_, radius); }
  bool setOffset(double x, double y);
  vl::Point offset() const;

  double maxRadius() const { return maxRadius_; }
  // Negative values are refused.
  void setMaxRadius(double maxRadius);
  int32_t style() const { return style_; }
  void setStyle(int32_t style) { style_ = style; }
  double borderWidth() const { return borderWidth_; }
  void setBorderWidth(double width) { borderWidth_ = width; }
  double ballRadius() const { return ballRadius_; }
  void setBallRadius(double radius) { ballRadius_ = radius; }

  // One step of a drag: d is the pointer's offset from the pad's centre in
  // points (y upwards), padHalfWidth half the pad's width; `isPress` tells
  // the press from the moves. Answers whether the value changed.
  bool track(vl::Point d, double padHalfWidth, Constraint constraint, bool isPress);

  // Where the ball is drawn, as an offset from the centre in points, for a
  // drawing radius R and a pad rectangle of the given half sizes.
  vl::Point ballOffset(double drawingRadius, double padHalfWidth, double padHalfHeight) const;

 private:
  double angle_ = 0;
  double radius_ = 0;
  double maxRadius_ = 100;
  int32_t style_ = kRound;
  double borderWidth_ = 1.5;
  double ballRadius_ = 3;
};
