/*
 * Produces outlines for rectangles in two ways, chosen by the type number. A smart shape computes
 * its path afresh from the type, rectangle and two parameters, and keeps the result and the
 * rectangle as its latest state. A free shape holds a fixed outline and answers a stretched copy,
 * leaving its own untouched. Archiving stores just the type number.
 */
#include "Core3/VLShape.h"

#include <cstdio>
#include <mutex>

#include "Geometry/BasicShapes.h"
#include "Geometry/VLGeometryLimits.h"
#include "Platform/Graphics/AffineTransform.h"

VL_DEFINE_OBJECT(VLShape, vl::Object)

void VLShape::registerProperties(vl::ClassInfo& info) {
  info.property(Keys::type, &VLShape::type);
  info.property(Keys::isSmartShape, &VLShape::isSmartShape);
  info.property(Keys::size, &VLShape::size);
}

VLShape::VLShape(std::shared_ptr<VLBezierPathArray> array)
    : bezierPathArray_(std::move(array)), shapeType_(kFreeShapeType) {
  // Without paths there are no bounds to take, so cachedRect_ keeps its default value.
  if (bezierPathArray_ && bezierPathArray_->count()) cachedRect_ = bezierPathArray_->bounds();
}

std::shared_ptr<VLShape> VLShape::shapeWithType(int type) { return std::make_shared<VLShape>(type); }

std::shared_ptr<VLShape> VLShape::shapeWithName(const std::string& name) { return shapeWithType(typeFromString(name)); }

std::shared_ptr<VLShape> VLShape::shapeWithBezierPathArray(std::shared_ptr<VLBezierPathArray> array) {
  return std::make_shared<VLShape>(std::move(array));
}

void VLShape::encodeWithCoder(vl::KeyedArchive::Encoder& coder) const { coder.encodeInt(shapeType_, "shape type"); }

std::shared_ptr<VLShape> VLShape::initWithCoder(vl::KeyedArchive::Decoder& coder) {
  // A decoded free shape comes back with type 1 and no array, so its size is zero and its outline
  // requests answer an empty array.
  return shapeWithType(static_cast<int>(coder.decodeInt("shape type")));
}

void VLShape::registerArchiveClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    vl::KeyedArchive::registerClass(
        "VLShape", {"VLShape"},
        [](vl::KeyedArchive::Decoder& d) { return vl::Value(std::static_pointer_cast<vl::Object>(initWithCoder(d))); },
        [](const vl::Value& v, vl::KeyedArchive::Encoder& e) {
          if (auto shape = v.objectAs<VLShape>()) shape->encodeWithCoder(e);
        },
        &VLShape::staticClassInfo());
  });
}

vl::Size VLShape::size() const {
  if (isSmartShape()) return {128, 128};
  if (!bezierPathArray_ || bezierPathArray_->count() == 0) return {};
  return bezierPathArray_->bounds().size;
}

std::shared_ptr<VLBezierPathArray> VLShape::bezierPathArrayWithRect(const vl::Rect& rect) {
  // Both start as the missing marker, so a parameter that gets no default is passed on as missing.
  float p1 = kMissingShapeParameter, p2 = kMissingShapeParameter;
  defaultParamForPathType(shapeType_, rect, &p1, &p2);
  return bezierPathArrayWithRect(rect, p1, p2);
}

std::shared_ptr<VLBezierPathArray> VLShape::bezierPathArrayWithRect(const vl::Rect& r, double param1, double param2) {
  if (!isSmartShape()) {
    if (!bezierPathArray_) return VLBezierPathArray::emptyBezierArray();
    std::shared_ptr<VLBezierPathArray> out = bezierPathArray_->copy();
    if (out->count() == 0) return out;
    const vl::Rect b = bezierPathArray_->bounds();
    const vl::Rect b2 = out->bounds();
    if (!(b2.width() > 0) || !(b2.height() > 0)) return out;  // a line or a point cannot be stretched
    // The outline's corner is moved to the origin before scaling, otherwise its offset would be
    // scaled too. Example: bounds from (10, 20), 50 wide and 40 high, into 100 x 100 at (0, 0):
    // the scales are 2 and 2.5, and the corner (60, 60) goes to (50, 40), then to (100, 100).
    vl::AffineTransform t = vl::AffineTransform::translation(-b.minX(), -b.minY());
    t.append(vl::AffineTransform::scaling(r.width() / b2.width(), r.height() / b2.height()));
    if (r.origin.x != 0 || r.origin.y != 0) t.append(vl::AffineTransform::translation(r.minX(), r.minY()));
    out->transformUsingAffineTransform(t);
    return out;
  }
  // Even a request for a different rectangle replaces the kept state, so bezierPathArray() and
  // cachedRect() describe the latest request. If no path is made for the type, the kept array is
  // empty, not null.
  cachedRect_ = r;
  std::shared_ptr<VLBezierPathArray> array = std::make_shared<VLBezierPathArray>();
  if (PathPtr path = pathFlippedByTypeRect(shapeType_, r, VLGeometryLimits::shapeParameterAsFloat(param1),
                                            VLGeometryLimits::shapeParameterAsFloat(param2)))
    array->addObject(path);
  bezierPathArray_ = array;
  return array;
}

std::shared_ptr<vl::BezierPath> VLShape::bezierPathWithRect(const vl::Rect& rect) {
  std::shared_ptr<VLBezierPathArray> a = bezierPathArrayWithRect(rect);
  return a ? a->unionPath() : nullptr;
}

std::shared_ptr<VLShape> VLShape::copy() const {
  if (isSmartShape()) return shapeWithType(shapeType_);
  // Sharing works because stretching acts on a copy; changing the shared array directly would
  // alter both shapes.
  return shapeWithBezierPathArray(bezierPathArray_);
}

std::string VLShape::description() const {
  char head[64];
  std::snprintf(head, sizeof head, "<VLShape: %p>", static_cast<const void*>(this));
  std::string name = stringFromType(shapeType_);
  if (name.empty()) name = "general";
  return std::string(head) + "\ntype: " + name + "\nrect: " + vl::stringFromRect(cachedRect_) + "\n";
}
