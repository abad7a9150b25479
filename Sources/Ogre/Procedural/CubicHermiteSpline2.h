#pragma once
// A 2D cubic Hermite spline through control points; each control point gets
// its tangents from an automatic rule or from explicit values.
#include "Ogre/Procedural/Shape.h"

#include <vector>

namespace Procedural {

enum CubicHermiteSplineAutoTangentMode {
  AT_NONE,         // tangents as given
  AT_STRAIGHT,     // tangents along the segments: straight lines between points
  AT_CATMULL,      // half the difference of the neighbours
};

class CubicHermiteSpline2 {
 public:
  struct ControlPoint {
    Ogre::Vector2 position;
    Ogre::Vector2 tangentBefore;
    Ogre::Vector2 tangentAfter;
    CubicHermiteSplineAutoTangentMode mode;
  };

  CubicHermiteSpline2& addPoint(const Ogre::Vector2& p, CubicHermiteSplineAutoTangentMode mode = AT_CATMULL);
  CubicHermiteSpline2& addPoint(const Ogre::Vector2& p, const Ogre::Vector2& before, const Ogre::Vector2& after);
  CubicHermiteSpline2& setNumSeg(unsigned n) {
    mNumSeg = n < 1 ? 1 : n;
    return *this;
  }
  CubicHermiteSpline2& close() {
    mClosed = true;
    return *this;
  }

  // Samples the spline: numSeg segments per span, numSeg + 1 points for a
  // single open span (the last point of a span is the first of the next).
  Shape realizeShape() const;

 private:
  std::vector<ControlPoint> computedPoints() const;

  std::vector<ControlPoint> mPoints;
  unsigned mNumSeg = 4;
  bool mClosed = false;
};

}  // namespace Procedural
