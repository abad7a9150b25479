#pragma once
// Triangulates the solid that a multi-shape bounds: the region that lies on
// the inner side (opposite the out side) of its shapes, so that a shape whose
// side is switched acts as a hole. Runs on the GLU tessellator.
#include "Ogre/Procedural/MultiShape.h"

#include <array>
#include <vector>

namespace Procedural {

using PointList = std::vector<Ogre::Vector2>;

class Triangulator {
 public:
  // A point the tessellator had to add where outlines cross or touch: a
  // weighted sum of up to four earlier points (index -1 for an unused slot).
  struct CombinedPoint {
    std::array<int, 4> source{{-1, -1, -1, -1}};
    std::array<float, 4> weight{{0.f, 0.f, 0.f, 0.f}};
  };

  Triangulator& setMultiShape(const MultiShape* multiShape) {
    mMultiShape = multiShape;
    return *this;
  }

  // Fills points with the points of the shapes in order (followed by any
  // combined points) and indices with counter-clockwise triangles (seen from
  // +z) into that list. Throws std::runtime_error when the tessellator fails.
  void triangulate(std::vector<int>& indices, PointList& points) const;

  // The combined points of the last run, in the order they follow the shapes'
  // points.
  const std::vector<CombinedPoint>& combinedPoints() const { return mCombined; }

 private:
  const MultiShape* mMultiShape = nullptr;
  mutable std::vector<CombinedPoint> mCombined;
};

}  // namespace Procedural
