#pragma once
// Extrudes a glyph's outlines into a closed solid with a bevelled front: a
// front cap, side rings that follow a profile contour (bevel, then the
// straight wall) and a back cap. Offsetting the outline for each ring goes
// through Clipper, so steps that change the outline's topology still close.
#include <memory>

#include "Ogre/Procedural/MeshGenerator.h"
#include "Ogre/Procedural/MultiShape.h"

class VL3ChamferGenerator : public Procedural::MeshGenerator<VL3ChamferGenerator> {
 public:
  // Appends front cap, side and back cap as three parts of the buffer.
  // Failures of the geometry libraries propagate as exceptions.
  void addToTriangleBuffer(Procedural::TriangleBuffer& buffer) const;
  // Builds the profile contour when it does not exist yet.
  void _generateChamferContour() const;
  // The profile contour: x lateral offset (outward positive), y height; from
  // the top of the bevel down to the back of the wall.
  const Procedural::Shape* chamferContour() const { return _chamferContour.get(); }

  const Procedural::Shape* _shape = nullptr;
  const Procedural::MultiShape* _multiShape = nullptr;
  double _chamferSize = 0.25;
  double _chamferInset = 0.25;
  double _wallDepth = 1.0;
  int32_t _chamferShape = 0;
  double _thickness = 0.2;
  mutable std::shared_ptr<Procedural::Shape> _chamferContour;
};
