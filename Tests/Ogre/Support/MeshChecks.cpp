/*
 * Checks meshes through their index buffer, three indices to a triangle. Closedness is judged by
 * counting directed edges between rounded positions, volume by summing signed tetrahedra.
 */
#include "Ogre/Support/MeshChecks.h"

#include <sstream>

namespace vltest {

namespace {
// Here i counts indices, not vertices or triangles.
const Ogre::Vector3& pos(const Procedural::TriangleBuffer& tb, size_t i) {
  return tb.getVertices()[static_cast<size_t>(tb.getIndices()[i])].mPosition;
}
}  // namespace

Ogre::Vector3 triangleNormal(const Procedural::TriangleBuffer& tb, size_t t) {
  const auto& a = pos(tb, 3 * t);
  const auto& b = pos(tb, 3 * t + 1);
  const auto& c = pos(tb, 3 * t + 2);
  // Not normalised: its length is twice the triangle's area.
  return (b - a).crossProduct(c - a);
}

std::string closedSurfaceProblem(const Procedural::TriangleBuffer& tb) {
  std::map<std::pair<PosKey, PosKey>, int> directed;
  const size_t triangles = tb.getIndices().size() / 3;
  for (size_t t = 0; t < triangles; ++t) {
    PosKey k[3] = {posKey(pos(tb, 3 * t)), posKey(pos(tb, 3 * t + 1)), posKey(pos(tb, 3 * t + 2))};
    if (k[0] == k[1] || k[1] == k[2] || k[0] == k[2]) continue;
    // Neighbours with the same orientation run along their shared edge in opposite directions, so
    // the two counts balance.
    for (int e = 0; e < 3; ++e) ++directed[{k[e], k[(e + 1) % 3]}];
  }
  size_t bad = 0;
  std::ostringstream out;
  for (const auto& [edge, count] : directed) {
    auto reverse = directed.find({edge.second, edge.first});
    const int back = reverse == directed.end() ? 0 : reverse->second;
    // An edge used 2 times forward and once back is reported from both sides, adding 2 to the
    // total; one with no reverse adds 1.
    if (count != back) {
      // Only the first five are spelled out; the rest are just counted.
      if (bad < 5)
        out << "edge (" << std::get<0>(edge.first) << "," << std::get<1>(edge.first) << ","
            << std::get<2>(edge.first) << ")->(" << std::get<0>(edge.second) << "," << std::get<1>(edge.second)
            << "," << std::get<2>(edge.second) << ") used " << count << " times, reverse " << back << "; ";
      ++bad;
    }
  }
  if (bad) out << bad << " unmatched edges";
  return out.str();
}

double signedVolume(const Procedural::TriangleBuffer& tb) {
  double v = 0;
  for (size_t t = 0; t < tb.getIndices().size() / 3; ++t) {
    const auto& a = pos(tb, 3 * t);
    const auto& b = pos(tb, 3 * t + 1);
    const auto& c = pos(tb, 3 * t + 2);
    // Volume of the tetrahedron from the origin to the triangle. In a closed mesh the parts
    // outside the surface cancel, wherever the origin lies.
    v += static_cast<double>(a.dotProduct(b.crossProduct(c))) / 6.0;
  }
  return v;
}

}  // namespace vltest
