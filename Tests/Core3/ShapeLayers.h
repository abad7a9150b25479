#pragma once
// Documents of plain 2D shape layers for the edit and binding tests.
#include <memory>
#include <string>
#include <vector>

#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VLShape.h"

namespace vltest {

// Adds `count` 2D shape layers of 100 x 50 titled "L0", "L1", ... on top of the
// document's stack and answers them, lowest first.
inline std::vector<std::shared_ptr<VL3Layer>> addShapeLayers(VL3Document& document, int count) {
  std::vector<std::shared_ptr<VL3Layer>> layers;
  for (int i = 0; i < count; ++i) {
    auto layer = std::make_shared<VL3Layer>();
    layer->init2D();
    layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41)));
    layer->setSize({100, 50});
    layer->setTitle("L" + std::to_string(i));
    layers.push_back(layer);
    document.addLayer(layer);
  }
  return layers;
}

}  // namespace vltest
