#pragma once
// VLDot: one draggable handle of a selected layer: a corner or side centre of
// the layer rectangle, or a control point of a spline envelope. The
// orientation bit mask says where it sits; spline handles carry the index of
// their spline point in the tag.
#include <cstdint>
#include <memory>
#include <string>

#include "Platform/Foundation/Object.h"

enum VLDotOrientation : int64_t {
  DT_LEFT = 1,
  DT_RIGHT = 2,
  DT_TOP = 4,
  DT_BOTTOM = 8,
  DT_HCENTER = 0x10,
  DT_VCENTER = 0x20,
  DT_SPLINE = 0x40,
  DT_SPLINEUP = DT_SPLINE | DT_TOP,
  DT_SPLINEDOWN = DT_SPLINE | DT_BOTTOM,
  DT_SPLINEDOPUP = DT_SPLINE | DT_HCENTER | DT_TOP,
  DT_SPLINEDOPDOWN = DT_SPLINE | DT_HCENTER | DT_BOTTOM,
};

class VLDot : public vl::Object {
  VL_OBJECT(VLDot, vl::Object)

  struct Keys : vl::Object::Keys {
    VL_KEYS(orientation, point, tag)
  };

 public:
  VLDot() = default;
  VLDot(int64_t orientation, vl::Point point, int64_t tag = 0) : orientation_(orientation), point_(point), tag_(tag) {}
  VLDot(const VLDot& other) : vl::Object(), orientation_(other.orientation_), point_(other.point_), tag_(other.tag_) {}

  static std::shared_ptr<VLDot> dot(int64_t orientation);
  static std::shared_ptr<VLDot> dot(int64_t orientation, vl::Point point, int64_t tag);
  static std::shared_ptr<VLDot> dotXConvertedOrientationByDot(const VLDot& dot);
  static std::shared_ptr<VLDot> dotYConvertedOrientationByDot(const VLDot& dot);
  // Side of the square in which the canvas draws and hit-tests a handle, in view points.
  static constexpr double dotSize() { return 6; }

  int64_t orientation() const { return orientation_; }
  vl::Point point() const { return point_; }
  void setPoint(vl::Point point);
  int64_t tag() const { return tag_; }

  // A horizontal side bit together with a vertical side bit.
  bool isCornerDot() const;
  bool isSplineDot() const { return (orientation_ & DT_SPLINE) != 0; }
  bool isAllowedRotateDot() const { return isCornerDot() && !isSplineDot(); }

  // The orientation mirrored left-right (a handle with neither side bit gains
  // DT_LEFT) or top-bottom (neither bit gains DT_TOP).
  int64_t dotXConvertOrientation() const;
  int64_t dotYConvertOrientation() const;
  void convertDotX();
  void convertDotY();

  // The handle itself when its point lies inside the rectangle (left and
  // bottom edges inside, right and top edges outside), else null.
  std::shared_ptr<VLDot> locatedInsideRect(const vl::Rect& rect);

  std::string description() const;

 private:
  int64_t orientation_ = 0;
  vl::Point point_;
  int64_t tag_ = 0;
};
