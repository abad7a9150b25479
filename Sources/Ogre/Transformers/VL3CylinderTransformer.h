#pragma once
// Bends a mesh around a line parallel to the axis. The offset, taken
// perpendicular to the axis, places the line relative to the centre of the
// mesh's box; its length is the radius. A flat vertex at distance s across
// the mesh lands on the circle at arc length |s| from the point nearest the
// centre; positions along the axis stay, normals turn with the surface.
#include "Ogre/Transformers/VL3Transformer.h"

class VL3CylinderTransformer : public VL3Transformer {
 public:
  // The axis is expected to be a unit vector.
  VL3CylinderTransformer(const Ogre::Vector3& axis, const Ogre::Vector3& offset) : _axis(axis), _offset(offset) {}
  void transform(Procedural::TriangleBuffer& buffer) const override;

 private:
  Ogre::Vector3 _axis;
  Ogre::Vector3 _offset;
};
