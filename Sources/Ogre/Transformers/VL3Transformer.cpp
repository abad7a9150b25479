/*
 * Measures and moves vertex positions for the deformations; centre combines the two helpers.
 */
#include "Ogre/Transformers/VL3Transformer.h"

Ogre::AxisAlignedBox VL3Transformer::boundingBox(const Procedural::TriangleBuffer& buffer) {
  Ogre::AxisAlignedBox box;
  for (const Procedural::TriangleBuffer::Vertex& v : buffer.getVertices()) box.merge(v.mPosition);
  return box;
}

void VL3Transformer::translate(Procedural::TriangleBuffer& buffer, const Ogre::Vector3& offset) {
  for (Procedural::TriangleBuffer::Vertex& v : buffer.getVertices()) v.mPosition += offset;
}

void VL3Transformer::centre(Procedural::TriangleBuffer& buffer) {
  // The null box of an empty buffer has no centre, and Ogre asserts when asked for one.
  if (buffer.getVertices().empty()) return;
  translate(buffer, -boundingBox(buffer).getCenter());
}
