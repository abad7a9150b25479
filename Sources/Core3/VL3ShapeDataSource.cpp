/*
 * Builds the outline of a shape layer from a VLShape and two numbers. The setters store a value,
 * announce its key and invalidate the cache; updateCache later asks the shape for paths at
 * cacheSize_. Taking a new shape also resets both parameters, so parameters have to be set after
 * the shape. deserialize writes the fields directly and sends no notifications of its own.
 */
#include "Core3/VL3ShapeDataSource.h"

#include "ArchiveKeys.h"
#include "Geometry/BasicShapes.h"
#include "Geometry/VLGeometryLimits.h"

VL_DEFINE_OBJECT(VL3ShapeDataSource, VL3DataSource)

void VL3ShapeDataSource::registerProperties(vl::ClassInfo& info) {
  info.property(Keys::shape, &VL3ShapeDataSource::shape, &VL3ShapeDataSource::setShape);
}

std::shared_ptr<VL3ShapeDataSource> VL3ShapeDataSource::initWithShape(std::shared_ptr<VLShape> shape) {
  return std::make_shared<VL3ShapeDataSource>(std::move(shape));
}

// Both numbers start as the missing marker, so a parameter that defaultParamForPathType leaves
// unwritten counts as disabled.
void VL3ShapeDataSource::setDefaultParameters(int type) {
  float p1 = kMissingShapeParameter, p2 = kMissingShapeParameter;
  defaultParamForPathType(type, vl::Rect(), &p1, &p2);
  param1_ = p1;
  param2_ = p2;
}

void VL3ShapeDataSource::setShape(std::shared_ptr<VLShape> shape) {
  // Compares pointers, not types: the same object keeps its edited parameters, while another
  // object of the same type resets them.
  if (shape == shape_) return;
  shape_ = std::move(shape);
  setDefaultParameters(shape_ ? shape_->type() : 0);
  didChangeValueForKey(Keys::shape);
  didChangeValueForKey(Keys::param1);
  didChangeValueForKey(Keys::param2);
  setCacheInvalidate();
}

void VL3ShapeDataSource::setParam1(double value) {
  param1_ = VLGeometryLimits::shapeParameter(value, param1_, "shape param 1");
  didChangeValueForKey(Keys::param1);
  setCacheInvalidate();
}

void VL3ShapeDataSource::setParam2(double value) {
  param2_ = VLGeometryLimits::shapeParameter(value, param2_, "shape param 2");
  didChangeValueForKey(Keys::param2);
  setCacheInvalidate();
}

// The marker is a float and widens to double exactly, so the equality test is reliable.
bool VL3ShapeDataSource::isParam1Enabled() const { return param1_ != static_cast<double>(kMissingShapeParameter); }

bool VL3ShapeDataSource::isParam2Enabled() const { return param2_ != static_cast<double>(kMissingShapeParameter); }

void VL3ShapeDataSource::updateCache() {
  if (isPlaceholderForBezierPath_) return;
  // Returning here leaves the cached paths as they are.
  if (!shape_ || shape_->type() == VLShape::kFreeShapeType || shape_->type() == 0) return;
  bezierPathArrayCache_ =
      shape_->bezierPathArrayWithRect(vl::Rect(0, 0, cacheSize_.width, cacheSize_.height), param1_, param2_);
}

vl::Value VL3ShapeDataSource::serialize() const {
  vl::Value d = VL3DataSource::serialize();
  vl::Dictionary& m = d.mutableDictionary();
  m[key_shape] = vl::Value(static_cast<long long>(shape_ ? shape_->type() : 0));
  m[key_shapeParam1] = param1_;
  m[key_shapeParam2] = param2_;
  return d;
}

bool VL3ShapeDataSource::deserialize(const vl::Value& dictionary, double buildVersion) {
  if (!VL3DataSource::deserialize(dictionary, buildVersion)) return false;
  const vl::Value& stored = dictionary[key_shape];
  const double t = stored.isNumber() ? stored.doubleValue() : 0;
  // Out-of-range numbers read as no shape rather than wrapping into a valid type.
  const int type = t >= 0 && t <= 1000 ? static_cast<int>(t) : 0;
  // Defaults go in before the stored numbers, since they remain when an entry is missing and serve
  // as the fallback passed to shapeParameter.
  setDefaultParameters(type);
  // Type 1 gives no shape either, so a stored 1 is written back as 0.
  shape_ = type > 1 ? VLShape::shapeWithType(type) : nullptr;
  // Numbers outside the shapes' range are clamped; not a number keeps the default.
  if (dictionary[key_shapeParam1].isNumber())
    param1_ = VLGeometryLimits::shapeParameter(dictionary[key_shapeParam1].doubleValue(), param1_, key_shapeParam1);
  if (dictionary[key_shapeParam2].isNumber())
    param2_ = VLGeometryLimits::shapeParameter(dictionary[key_shapeParam2].doubleValue(), param2_, key_shapeParam2);
  return true;
}
