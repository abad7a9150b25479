/*
 * Removes ranges of shapes and gathers their points into one flat list.
 */
#include "Ogre/Procedural/MultiShape.h"

#include <algorithm>

namespace Procedural {

void MultiShape::eraseShapes(size_t first, size_t count) {
  // `first` is clamped before `count`, so the unsigned subtraction cannot wrap. With 5 shapes,
  // first 3 and count 10 remove 2.
  first = std::min(first, mShapes.size());
  count = std::min(count, mShapes.size() - first);
  mShapes.erase(mShapes.begin() + static_cast<long>(first), mShapes.begin() + static_cast<long>(first + count));
}

size_t MultiShape::getPointCount() const {
  size_t n = 0;
  for (const auto& s : mShapes) n += s.getPointCount();
  return n;
}

std::vector<Ogre::Vector2> MultiShape::getPoints() const {
  std::vector<Ogre::Vector2> out;
  out.reserve(getPointCount());
  for (const auto& s : mShapes) out.insert(out.end(), s.getPoints().begin(), s.getPoints().end());
  return out;
}

}  // namespace Procedural
