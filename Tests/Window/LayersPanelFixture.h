/*
 * Builds a document of plain shape layers, binds a selection controller to it and puts a layers
 * panel over both, so that a test can click cells and read back the layer order. The constructor
 * binds the controller before it makes the panel, and the destructor drops the panel before it
 * unbinds. The panel stays hidden until show() runs. Clicks go to the table, while stack() reads
 * the result from the document.
 */
#pragma once
// A document of five plain shape layers "L0" (bottom) to "L4" (top) with its
// selection controller, and the layers panel over them, shown offscreen.
#include <QApplication>
#include <QTest>
#include <memory>
#include <string>

#include "Core3/VL3Document.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VLLayersController.h"
#include "Core3/VLShape.h"
#include "Platform/Graphics/Color.h"
#include "Window/VLLayersPanelController.h"
#include "Window/VLLayersPanelModel.h"
#include "Window/VLLayersPanelTableView.h"

namespace vltest {

inline std::shared_ptr<VL3Layer> plainShapeLayer(const std::string& title, const vl::Rect& box,
                                                 const vl::Color& colour) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41)));
  layer->setOriginPoint(box.origin);
  layer->setSize(box.size);
  layer->setTitle(title);
  layer->styleUnit2D()->gradientUnit()->setColor(colour);
  return layer;
}

struct LayersPanelFixture {
  explicit LayersPanelFixture(int layers = 5) {
    document = std::make_shared<VL3Document>();
    document->setSize({400, 300});
    // Layer i lies 30 right and 20 down from the one before: L0 starts at (20, 20), L4 at (140,
    // 100) and ends at (260, 180), inside the 400 by 300 page. Up to six layers keep the colour
    // parts between 0 and 1.
    for (int i = 0; i < layers; ++i)
      document->addLayer(plainShapeLayer("L" + std::to_string(i), {20.0 + 30 * i, 20.0 + 20 * i, 120, 80},
                                         vl::Color::rgb(0.2 * i, 0.5, 1 - 0.2 * i, 1)));
    controller.bindContentToDocument(document);
    panel = std::make_unique<VLLayersPanelController>(document.get(), &controller, nullptr);
    panel->resize(240, 260);
  }
  ~LayersPanelFixture() {
    // The panel was given raw pointers to the document and the controller, so it goes while both
    // are still bound.
    panel.reset();
    controller.bindContentToDocument(nullptr);
  }
  void show() {
    panel->show();
    QApplication::processEvents();
  }
  VLLayersTableView* table() const { return panel->tableView(); }
  // visualRect answers in viewport coordinates, which is why click() sends its event to the
  // viewport and not to the table.
  QRect cell(int row, int column) const { return table()->visualRect(panel->model()->index(row, column)); }
  void click(int row, int column, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, modifiers, cell(row, column).center());
    QApplication::processEvents();  // closes the undo manager's event group
  }
  // Titles from the bottom of the stack up.
  std::string stack() const {
    std::string s;
    for (const auto& layer : document->layers()) s += (s.empty() ? "" : " ") + layer->title();
    return s;
  }

  std::shared_ptr<VL3Document> document;
  VLLayersController controller;
  std::unique_ptr<VLLayersPanelController> panel;
};

}  // namespace vltest
