#pragma once
// An ordered list of shapes: one outline set (outer contours and holes).
#include "Ogre/Procedural/Shape.h"

#include <vector>

namespace Procedural {

class MultiShape {
 public:
  MultiShape() = default;
  explicit MultiShape(const Shape& shape) { mShapes.push_back(shape); }

  MultiShape& addShape(const Shape& shape) {
    mShapes.push_back(shape);
    return *this;
  }
  // Appends an empty shape and answers it.
  Shape& addNewShape() {
    mShapes.emplace_back();
    return mShapes.back();
  }
  const Shape& getShape(size_t i) const { return mShapes[i]; }
  Shape& getShape(size_t i) { return mShapes[i]; }
  size_t getShapeCount() const { return mShapes.size(); }
  const std::vector<Shape>& getShapes() const { return mShapes; }

  // Removes count shapes starting at first (clamped to the list).
  void eraseShapes(size_t first, size_t count);
  void clear() { mShapes.clear(); }

  // Switches the out side of every shape.
  MultiShape& switchSide() {
    for (auto& s : mShapes) s.switchSide();
    return *this;
  }

  size_t getPointCount() const;
  // All points of all shapes, shape after shape.
  std::vector<Ogre::Vector2> getPoints() const;

 private:
  std::vector<Shape> mShapes;
};

}  // namespace Procedural
