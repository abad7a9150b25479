#pragma once
// Layers with plain outlines for the canvas tests.
#include <memory>

#include "Core3/VL3DataSource.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3TransformUnit2D.h"
#include "Geometry/VLBezierPathArray.h"
#include "Platform/Graphics/BezierPath.h"

namespace vltest {

// A 2D layer drawing the path (in its own 0..w x 0..h space) in the box.
inline std::shared_ptr<VL3Layer> outlineLayer(const vl::BezierPath& path, const vl::Rect& box, double angle = 0) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  auto array = std::make_shared<VLBezierPathArray>();
  array->addObject(path);
  layer->setDataSource(VL3DataSource::initWithBezierPathArray(array));
  layer->setBoundsWithoutBinding(box);
  layer->setAngle(angle);
  return layer;
}

inline std::shared_ptr<VL3Layer> rectLayer(const vl::Rect& box, double angle = 0) {
  return outlineLayer(vl::BezierPath::withRect({{0, 0}, box.size}), box, angle);
}

// A square ring: the outline of a letter "O" with a square hole.
inline std::shared_ptr<VL3Layer> ringLayer(const vl::Rect& box, double hole) {
  vl::BezierPath ring = vl::BezierPath::withRect({{0, 0}, box.size});
  const double hx = (box.width() - hole) / 2, hy = (box.height() - hole) / 2;
  ring.appendPath(vl::BezierPath::withRect({hx, hy, hole, hole}).reversed());
  return outlineLayer(ring, box);
}

// A layer whose warp is the spline envelope of the type, with its points made.
inline std::shared_ptr<VL3Layer> envelopeLayer(const vl::Rect& box, int32_t type) {
  std::shared_ptr<VL3Layer> layer = rectLayer(box);
  layer->transformUnit()->setTransformType(type);
  (void)layer->transformUnit()->splines();
  return layer;
}

}  // namespace vltest
