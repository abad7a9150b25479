#pragma once
// VLShape: a basic shape by type number (compType; 41 the rectangle) that
// makes its outline for a rectangle, or, for type 1, a free outline of its
// own that is stretched to fill the rectangle.
#include <memory>
#include <string>

#include "Geometry/VLBezierPathArray.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/Object.h"

class VLShape : public vl::Object {
  VL_OBJECT(VLShape, vl::Object)

  struct Keys : vl::Object::Keys {
    VL_KEYS(type, isSmartShape, size)
  };

 public:
  static constexpr int kFreeShapeType = 1;
  static constexpr int kRectangleType = 41;

  VLShape() = default;
  explicit VLShape(int shapeType) : shapeType_(shapeType) {}
  // A free shape that keeps the array itself (not a copy).
  explicit VLShape(std::shared_ptr<VLBezierPathArray> array);

  static std::shared_ptr<VLShape> shapeWithType(int type);
  // shapeWithType of typeFromString(name).
  static std::shared_ptr<VLShape> shapeWithName(const std::string& name);
  static std::shared_ptr<VLShape> shapeWithBezierPathArray(std::shared_ptr<VLBezierPathArray> array);

  // Keyed coding: one entry "shape type"; the free outline is not part of it.
  void encodeWithCoder(vl::KeyedArchive::Encoder& coder) const;
  static std::shared_ptr<VLShape> initWithCoder(vl::KeyedArchive::Decoder& coder);
  // Registers "VLShape" with the keyed-archive registry (once; thread-safe).
  static void registerArchiveClass();

  int type() const { return shapeType_; }
  bool isSmartShape() const { return shapeType_ != kFreeShapeType; }
  // 128 x 128 for a smart shape; a free shape's outline bounds.
  vl::Size size() const;
  const std::shared_ptr<VLBezierPathArray>& bezierPathArray() const { return bezierPathArray_; }
  vl::Rect cachedRect() const { return cachedRect_; }

  // The outline with the type's default parameters.
  std::shared_ptr<VLBezierPathArray> bezierPathArrayWithRect(const vl::Rect& rect);
  // A smart shape answers its own new array (kept until the next request);
  // a free shape answers a stretched deep copy of its outline.
  std::shared_ptr<VLBezierPathArray> bezierPathArrayWithRect(const vl::Rect& rect, double param1, double param2);
  std::shared_ptr<vl::BezierPath> bezierPathWithRect(const vl::Rect& rect);

  // A smart shape copies without outline; a free shape shares its outline.
  std::shared_ptr<VLShape> copy() const;
  std::string description() const;

 private:
  std::shared_ptr<VLBezierPathArray> bezierPathArray_;
  int shapeType_ = 0;
  vl::Rect cachedRect_;
};
