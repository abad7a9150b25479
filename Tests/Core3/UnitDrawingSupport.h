#pragma once
// Small pieces the drawing tests share.
#include <memory>

#include "Core3/VL3DataProvider2D.h"
#include "Core3/VL3DataSource.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StrokeUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VLShape.h"
#include "Geometry/VLBezierPathArray.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "VelloraGraphicsContextAdditions.h"

namespace unittest {

// Makes the context current for the scope.
struct CurrentContext {
  explicit CurrentContext(vl::GraphicsContext* c) { VelloraGraphicsContextAdditions::pushCurrentContext(c); }
  ~CurrentContext() { VelloraGraphicsContextAdditions::popCurrentContext(); }
  CurrentContext(const CurrentContext&) = delete;
  CurrentContext& operator=(const CurrentContext&) = delete;
};

// A provider whose outline is a square, stretched to the size asked.
struct SquareProvider {
  SquareProvider() {
    source = VL3DataSource::initWithBezierPathArray(
        VLBezierPathArray::bezierPathArrayWithPath(vl::BezierPath::withRect(vl::Rect(0, 0, 10, 10))));
    provider = std::make_shared<VL3DataProvider2D>();
    provider->assignDataSource(source.get());
  }
  std::shared_ptr<VL3DataSource> source;
  std::shared_ptr<VL3DataProvider2D> provider;
};

// Fills with the one colour, without gradient or stroke.
inline void fillWithColour(VL3StyleUnit2D& style, const vl::Color& colour) {
  style.setFillType(VL3FillTypeColor);
  style.gradientUnit()->setIsGradient(false);
  style.gradientUnit()->setColor(colour);
  style.strokeUnit()->setIsStroke(false);
}

// A rectangle layer of the size at the page origin, filled with a texture.
inline std::shared_ptr<VL3Layer> texturedRectangle(vl::Size size) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41)));
  layer->setSize(size);
  layer->setOriginPoint({0, 0});
  layer->styleUnit2D()->setFillType(VL3FillTypeTexture);
  return layer;
}

}  // namespace unittest
