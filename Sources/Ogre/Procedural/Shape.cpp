/*
 * Answers questions about a polyline's points, directions, normals and length. The direction
 * methods go through getPoint, which handles indices outside the list.
 */
#include "Ogre/Procedural/Shape.h"

#include <algorithm>

namespace Procedural {

namespace {
Ogre::Vector2 unitOrZero(const Ogre::Vector2& v) {
  const float len = v.length();
  return len > 0.f ? v / len : Ogre::Vector2::ZERO;
}
}  // namespace

// Needs at least one point.
const Ogre::Vector2& Shape::getPoint(long i) const {
  const long n = static_cast<long>(mPoints.size());
  if (mClosed) {
    i %= n;
    // The remainder keeps the sign of i: with 4 points, -1 becomes 3.
    if (i < 0) i += n;
  } else {
    i = std::clamp(i, 0L, n - 1);
  }
  return mPoints[static_cast<size_t>(i)];
}

Ogre::Vector2 Shape::getDirectionAfter(long i) const {
  if (mPoints.size() < 2) return Ogre::Vector2::ZERO;
  // The last point of an open shape borrows the direction before it, and the first borrows the one
  // after. With two or more points no index meets both conditions, so the calls cannot loop.
  if (!mClosed && i >= static_cast<long>(mPoints.size()) - 1) return getDirectionBefore(i);
  return unitOrZero(getPoint(i + 1) - getPoint(i));
}

Ogre::Vector2 Shape::getDirectionBefore(long i) const {
  if (mPoints.size() < 2) return Ogre::Vector2::ZERO;
  if (!mClosed && i <= 0) return getDirectionAfter(i);
  return unitOrZero(getPoint(i) - getPoint(i - 1));
}

Ogre::Vector2 Shape::getAvgDirection(long i) const {
  const Ogre::Vector2 sum = getDirectionAfter(i) + getDirectionBefore(i);
  // Opposite directions cancel out, which makes the normal zero too.
  return sum == Ogre::Vector2::ZERO ? sum : unitOrZero(sum);
}

Ogre::Vector2 Shape::getAvgNormal(long i) const {
  const Ogre::Vector2 d = getAvgDirection(i);
  // For direction (1, 0) the right side gives (0, -1) and the left (0, 1).
  return mOutSide == SIDE_RIGHT ? Ogre::Vector2(d.y, -d.x) : Ogre::Vector2(-d.y, d.x);
}

Shape& Shape::reverse() {
  // The out side is kept, so the normals flip.
  std::reverse(mPoints.begin(), mPoints.end());
  return *this;
}

float Shape::getTotalLength() const {
  float total = 0.f;
  for (size_t i = 0; i < getSegCount(); ++i)
    total += (getPoint(static_cast<long>(i) + 1) - getPoint(static_cast<long>(i))).length();
  return total;
}

}  // namespace Procedural
