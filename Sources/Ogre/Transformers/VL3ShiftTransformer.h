#pragma once
// Shear of the front against the back: a vertex moves along the direction
// angle by the distance times its relative depth (0 at the back, 1 at the
// front). Normals stay.
#include "Ogre/Transformers/VL3Transformer.h"

class VL3ShiftTransformer : public VL3Transformer {
 public:
  // Angle in radians.
  VL3ShiftTransformer(double angle, double distance) : _angle(angle), _distance(distance) {}
  void transform(Procedural::TriangleBuffer& buffer) const override;

 private:
  double _angle;
  double _distance;
};
