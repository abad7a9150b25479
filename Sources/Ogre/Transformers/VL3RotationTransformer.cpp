/*
 * Applies one matrix, built from the box before any vertex moves, to the positions and its linear
 * part to the normals.
 */
#include "Ogre/Transformers/VL3RotationTransformer.h"

#include <OGRE/OgreMatrix4.h>

void VL3RotationTransformer::transform(Procedural::TriangleBuffer& buffer) const {
  auto& vertices = buffer.getVertices();
  if (vertices.empty()) return;
  const Ogre::AxisAlignedBox box = boundingBox(buffer);
  const Ogre::Vector3 centre = box.getCenter();
  const Ogre::Vector3 pivot(centre.x, box.getMinimum().y, centre.z);
  Ogre::Matrix4 toPivot, fromPivot;
  toPivot.makeTrans(pivot);
  fromPivot.makeTrans(-pivot);
  // Read right to left: pivot to origin, turn, back.
  const Ogre::Matrix4 m = toPivot * Ogre::Matrix4(_rotation) * fromPivot;
  const Ogre::Matrix3 turn = m.linear();
  for (auto& v : vertices) {
    v.mPosition = m * v.mPosition;
    Ogre::Vector3 n = turn * v.mNormal;
    // Zero normals stay zero.
    if (n.length() > 0.f) n.normalise();
    v.mNormal = n;
  }
}
