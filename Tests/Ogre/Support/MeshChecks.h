#pragma once
// Geometric checks on triangle buffers shared by the mesh tests.
#include <OGRE/OgreVector.h>

#include <map>
#include <string>
#include <tuple>

#include "Ogre/Procedural/TriangleBuffer.h"

namespace vltest {

// Positions rounded to a grid of 1e-4 so that vertices of caps and side that
// lie at the same place compare equal.
using PosKey = std::tuple<long, long, long>;
inline PosKey posKey(const Ogre::Vector3& p) {
  auto r = [](float v) { return static_cast<long>(std::lround(static_cast<double>(v) * 1e4)); };
  return {r(p.x), r(p.y), r(p.z)};
}

// Describes why the mesh is not a closed, consistently oriented surface, or
// answers an empty string: every undirected edge (by position) must be used
// as often in one direction as in the other. Triangles with two corners at
// the same place are ignored; collinear ones count (they cover their edges).
std::string closedSurfaceProblem(const Procedural::TriangleBuffer& tb);

// Signed volume enclosed by the triangles (positive for outward normals).
double signedVolume(const Procedural::TriangleBuffer& tb);

// Geometric normal of triangle t (index into triangles, not into indices).
Ogre::Vector3 triangleNormal(const Procedural::TriangleBuffer& tb, size_t t);

}  // namespace vltest
