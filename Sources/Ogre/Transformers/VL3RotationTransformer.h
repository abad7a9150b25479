#pragma once
// Turns a mesh about the vertical line through the bottom centre of its box
// (centre x, lowest y, centre z). Normals turn with it.
#include <OGRE/OgreQuaternion.h>

#include "Ogre/Transformers/VL3Transformer.h"

class VL3RotationTransformer : public VL3Transformer {
 public:
  explicit VL3RotationTransformer(const Ogre::Quaternion& rotation) : _rotation(rotation) {}
  void transform(Procedural::TriangleBuffer& buffer) const override;

 private:
  Ogre::Quaternion _rotation;
};
