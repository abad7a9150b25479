/*
 * Slides vertices in x and y in proportion to their depth between the lowest and highest z.
 */
#include "Ogre/Transformers/VL3ShiftTransformer.h"

#include <algorithm>
#include <cmath>

void VL3ShiftTransformer::transform(Procedural::TriangleBuffer& buffer) const {
  auto& vertices = buffer.getVertices();
  if (vertices.empty()) return;
  float z0 = vertices.front().mPosition.z, z1 = z0;
  for (const auto& v : vertices) {
    z0 = std::min(z0, v.mPosition.z);
    z1 = std::max(z1, v.mPosition.z);
  }
  // A flat mesh has no depth to divide by.
  if (!(z1 > z0)) return;
  const auto dx = static_cast<float>(std::cos(_angle) * _distance);
  const auto dy = static_cast<float>(std::sin(_angle) * _distance);
  const float depth = z1 - z0;
  for (auto& v : vertices) {
    // With z from -1 to 3, z = 1 moves half the distance.
    const float f = (v.mPosition.z - z0) / depth;
    v.mPosition.x += f * dx;
    v.mPosition.y += f * dy;
  }
}
