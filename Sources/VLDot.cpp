/*
 * Keeps a handle's position, tag and orientation mask, and derives mirrored handles from the mask
 * by bit arithmetic. The static makers build new handles, while the convert methods change one in
 * place through the same arithmetic. Hit testing answers the handle itself, so a caller can keep
 * what it found.
 */
#include "VLDot.h"

#include <cstdio>

VL_DEFINE_OBJECT(VLDot, vl::Object)

void VLDot::registerProperties(vl::ClassInfo& info) {
  // Orientation and tag are registered with a getter alone; the point also gets its setter, so a
  // write by key passes through setPoint and its notification.
  info.property(Keys::orientation, &VLDot::orientation);
  info.property(Keys::point, &VLDot::point, &VLDot::setPoint);
  info.property(Keys::tag, &VLDot::tag);
}

std::shared_ptr<VLDot> VLDot::dot(int64_t orientation) { return std::make_shared<VLDot>(orientation, vl::Point()); }

std::shared_ptr<VLDot> VLDot::dot(int64_t orientation, vl::Point point, int64_t tag) {
  return std::make_shared<VLDot>(orientation, point, tag);
}

std::shared_ptr<VLDot> VLDot::dotXConvertedOrientationByDot(const VLDot& dot) {
  return std::make_shared<VLDot>(dot.dotXConvertOrientation(), dot.point(), dot.tag());
}

std::shared_ptr<VLDot> VLDot::dotYConvertedOrientationByDot(const VLDot& dot) {
  return std::make_shared<VLDot>(dot.dotYConvertOrientation(), dot.point(), dot.tag());
}

void VLDot::setPoint(vl::Point point) {
  point_ = point;
  // Sent after the new point is stored, so an observer that reads the handle back sees the new
  // position.
  didChangeValueForKey(Keys::point);
}

bool VLDot::isCornerDot() const {
  return (orientation_ & (DT_LEFT | DT_RIGHT)) != 0 && (orientation_ & (DT_TOP | DT_BOTTOM)) != 0;
}

int64_t VLDot::dotXConvertOrientation() const {
  // Clears both side bits, then adds 1 to what was the left bit: left becomes 1 + 1 = DT_RIGHT,
  // right becomes 0 + 1 = DT_LEFT. A top-left handle, 5, becomes 4 + 1 + 1 = 6.
  return (orientation_ & ~int64_t(DT_LEFT | DT_RIGHT)) + (orientation_ & DT_LEFT) + 1;
}

int64_t VLDot::dotYConvertOrientation() const {
  // The same trick with a step of 4: top becomes 4 + 4 = DT_BOTTOM, bottom becomes 0 + 4 = DT_TOP.
  return (orientation_ & ~int64_t(DT_TOP | DT_BOTTOM)) + (orientation_ & DT_TOP) + 4;
}

void VLDot::convertDotX() { orientation_ = dotXConvertOrientation(); }

void VLDot::convertDotY() { orientation_ = dotYConvertOrientation(); }

std::shared_ptr<VLDot> VLDot::locatedInsideRect(const vl::Rect& r) {
  // Half-open on both axes, so two rectangles that share an edge cannot both claim a handle lying
  // on it.
  const bool inside = point_.x >= r.minX() && point_.x < r.maxX() && point_.y >= r.minY() && point_.y < r.maxY();
  if (!inside) return nullptr;
  // Shares the existing ownership, so the handle must already be held by a shared_ptr.
  return std::static_pointer_cast<VLDot>(shared_from_this());
}

std::string VLDot::description() const {
  char head[64];
  std::snprintf(head, sizeof head, "<VLDot: %p>", static_cast<const void*>(this));
  std::string names;
  const struct {
    int64_t mask;
    const char* name;
  } bits[] = {{DT_LEFT, "DT_LEFT"},
              {DT_RIGHT, "DT_RIGHT"},
              {DT_TOP, "DT_TOP"},
              {DT_BOTTOM, "DT_BOTTOM"},
              {DT_VCENTER, "DT_VCENTER"},
              {DT_HCENTER, "DT_HCENTER"},
              {DT_SPLINE, "DT_SPLINE"},
              {DT_SPLINEUP, "DT_SPLINEUP"},
              {DT_SPLINEDOWN, "DT_SPLINEDOWN"},
              {DT_SPLINEDOPUP, "DT_SPLINEDOPUP"},
              {DT_SPLINEDOPDOWN, "DT_SPLINEDOPDOWN"}};
  // A name is listed when all bits of its mask are set, so a combined mask also lists its parts:
  // DT_SPLINEUP prints DT_TOP, DT_SPLINE and DT_SPLINEUP.
  for (const auto& b : bits)
    if ((orientation_ & b.mask) == b.mask) names += std::string(" ") + b.name;
  return std::string(head) + "; point=" + vl::stringFromPoint(point_) + "; tag=" + std::to_string(tag_) +
         "; orientation=" + names + ";";
}
