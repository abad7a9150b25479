/*
 * Turns control points into a sampled outline. addPoint stores positions and tangents or a rule,
 * computedPoints resolves the rules into tangents, and realizeShape evaluates each span with them.
 */
#include "Ogre/Procedural/CubicHermiteSpline2.h"

namespace Procedural {

CubicHermiteSpline2& CubicHermiteSpline2::addPoint(const Ogre::Vector2& p, CubicHermiteSplineAutoTangentMode mode) {
  // The zero tangents are placeholders that computedPoints replaces, unless the mode is AT_NONE.
  mPoints.push_back({p, Ogre::Vector2::ZERO, Ogre::Vector2::ZERO, mode});
  return *this;
}

CubicHermiteSpline2& CubicHermiteSpline2::addPoint(const Ogre::Vector2& p, const Ogre::Vector2& before,
                                                   const Ogre::Vector2& after) {
  mPoints.push_back({p, before, after, AT_NONE});
  return *this;
}

std::vector<CubicHermiteSpline2::ControlPoint> CubicHermiteSpline2::computedPoints() const {
  std::vector<ControlPoint> pts = mPoints;
  const size_t n = pts.size();
  // Neighbours past the ends wrap when closed and clamp when open. With 4 points, index -1 gives
  // point 3 or point 0, and index 4 gives point 0 or point 3.
  auto at = [&](long i) -> const Ogre::Vector2& {
    const long c = static_cast<long>(n);
    if (mClosed) return mPoints[static_cast<size_t>(((i % c) + c) % c)].position;
    return mPoints[static_cast<size_t>(i < 0 ? 0 : (i >= c ? c - 1 : i))].position;
  };
  for (size_t k = 0; k < n; ++k) {
    const long i = static_cast<long>(k);
    switch (pts[k].mode) {
      case AT_STRAIGHT:
        pts[k].tangentBefore = at(i) - at(i - 1);
        pts[k].tangentAfter = at(i + 1) - at(i);
        // Clamping makes the missing neighbour equal to the end point itself and its tangent zero,
        // so an open end copies the tangent of its one real segment.
        if (!mClosed && k == 0) pts[k].tangentBefore = pts[k].tangentAfter;
        if (!mClosed && k + 1 == n) pts[k].tangentAfter = pts[k].tangentBefore;
        break;
      case AT_CATMULL:
        // For x values 0, 2, 6 the middle tangent is 3; the first, in an open spline, is 1.
        pts[k].tangentBefore = pts[k].tangentAfter = 0.5f * (at(i + 1) - at(i - 1));
        break;
      case AT_NONE:
        break;
    }
  }
  return pts;
}

Shape CubicHermiteSpline2::realizeShape() const {
  Shape shape;
  if (mPoints.empty()) return shape;
  if (mPoints.size() == 1) {
    shape.addPoint(mPoints[0].position);
    return shape;
  }
  const auto pts = computedPoints();
  const size_t spans = mClosed ? pts.size() : pts.size() - 1;
  for (size_t s = 0; s < spans; ++s) {
    const ControlPoint& a = pts[s];
    const ControlPoint& b = pts[(s + 1) % pts.size()];
    // Stopping before t = 1 keeps the point shared by two spans from being added twice.
    for (unsigned j = 0; j < mNumSeg; ++j) {
      const float t = static_cast<float>(j) / static_cast<float>(mNumSeg);
      const float t2 = t * t, t3 = t2 * t;
      const float h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t, h01 = -2 * t3 + 3 * t2, h11 = t3 - t2;
      shape.addPoint(h00 * a.position + h10 * a.tangentAfter + h01 * b.position + h11 * b.tangentBefore);
    }
  }
  // An open spline still lacks its last point: 4 points at 4 segments give 3 * 4 + 1 = 13, while a
  // closed one gives 16.
  if (mClosed)
    shape.close();
  else
    shape.addPoint(pts.back().position);
  return shape;
}

}  // namespace Procedural
