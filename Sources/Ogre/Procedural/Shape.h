#pragma once
// A 2D outline of single-precision points with a closed flag and an out side
// (the side of the direction of travel that faces away from the solid).
#include <OGRE/OgreVector.h>

#include <vector>

namespace Procedural {

enum Side { SIDE_LEFT, SIDE_RIGHT };

class Shape {
 public:
  Shape() = default;

  Shape& addPoint(const Ogre::Vector2& p) {
    mPoints.push_back(p);
    return *this;
  }
  Shape& addPoint(float x, float y) { return addPoint(Ogre::Vector2(x, y)); }

  Shape& close() {
    mClosed = true;
    return *this;
  }
  Shape& setOutSide(Side side) {
    mOutSide = side;
    return *this;
  }
  Side getOutSide() const { return mOutSide; }
  Shape& switchSide() {
    mOutSide = mOutSide == SIDE_LEFT ? SIDE_RIGHT : SIDE_LEFT;
    return *this;
  }
  bool isClosed() const { return mClosed; }

  const std::vector<Ogre::Vector2>& getPoints() const { return mPoints; }
  std::vector<Ogre::Vector2>& getPointsReference() { return mPoints; }
  size_t getPointCount() const { return mPoints.size(); }
  // Segments: one per point for a closed shape, one less for an open one.
  size_t getSegCount() const {
    if (mPoints.empty()) return 0;
    return mClosed ? mPoints.size() : mPoints.size() - 1;
  }

  // The point at an index; a closed shape wraps around, an open one clamps.
  const Ogre::Vector2& getPoint(long i) const;

  // Unit direction of the segment after (before) point i; zero for a
  // degenerate segment or at the open end.
  Ogre::Vector2 getDirectionAfter(long i) const;
  Ogre::Vector2 getDirectionBefore(long i) const;
  // Normalised sum of the directions before and after point i (left as it is
  // when the sum is zero).
  Ogre::Vector2 getAvgDirection(long i) const;
  // The average direction turned to the out side.
  Ogre::Vector2 getAvgNormal(long i) const;

  Shape& reverse();
  float getTotalLength() const;

 private:
  std::vector<Ogre::Vector2> mPoints;
  Side mOutSide = SIDE_RIGHT;
  bool mClosed = false;
};

}  // namespace Procedural
