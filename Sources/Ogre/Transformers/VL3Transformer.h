#pragma once
// VL3Transformer: the base of the mesh deformations of the 3D warps. A
// transformer keeps only its parameters and changes the vertex positions and
// normals of a finished triangle buffer in place; indices, texture
// coordinates and colours stay. An empty buffer passes unchanged.
#include <OGRE/OgreAxisAlignedBox.h>
#include <OGRE/OgreVector.h>

#include "Ogre/Procedural/TriangleBuffer.h"

class VL3Transformer {
 public:
  virtual ~VL3Transformer() = default;
  virtual void transform(Procedural::TriangleBuffer& buffer) const = 0;

  // The axis-aligned box of all vertex positions; the null box for no vertices.
  static Ogre::AxisAlignedBox boundingBox(const Procedural::TriangleBuffer& buffer);
  // Moves every vertex by the offset.
  static void translate(Procedural::TriangleBuffer& buffer, const Ogre::Vector3& offset);
  // Moves the buffer so that the centre of its box is the origin; nothing for
  // an empty buffer.
  static void centre(Procedural::TriangleBuffer& buffer);
};
