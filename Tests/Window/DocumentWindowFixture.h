/*
 * Builds layers and a complete, visible document window for tests that need a real canvas. The
 * layer functions return layers that are in no document yet; add puts one in, validates the layers
 * and lets pending events run before the test goes on. The window closes its document when it goes
 * out of scope.
 */
#pragma once
// A document with its window, shown on the offscreen platform, and the
// layers the window tests put into it.
#include <QApplication>
#include <QMainWindow>
#include <memory>

#include "Canvas/VLView.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VLLayersController.h"
#include "Core3/VLShape.h"
#include "Support/TestText.h"
#include "Window/VLWindowController.h"

namespace vltest {

// The layer starts as 2D and gets its content and frame first; only then is it switched to 3D if
// asked.
inline std::shared_ptr<VL3Layer> shapeLayer(vl::Rect frame, bool is3D = false, long long tag = 0) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41)));
  layer->setOriginPoint(frame.origin);
  layer->setSize(frame.size);
  layer->setTag(tag);
  if (is3D) layer->set3D(true);
  return layer;
}

inline std::shared_ptr<VL3Layer> textLayer(const std::string& text, vl::Rect frame, bool is3D = false) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3TextDataSource::initWithText(dejaVuText(text)));
  layer->setOriginPoint(frame.origin);
  layer->setSize(frame.size);
  if (is3D) layer->set3D(true);
  return layer;
}

struct DocumentWindow {
  explicit DocumentWindow(vl::Size page = {600, 400}, QSize windowSize = QSize(1100, 720)) {
    VLWindowController::registerInterface();
    document = std::make_shared<VL3Document>();
    document->setSize(page);
    document->makeWindowControllers();
    window = dynamic_cast<VLWindowController*>(document->windowController());
    // With any other controller the window stays null and nothing is shown, so a test has to check
    // it before calling canvas, which dereferences it.
    if (!window) return;
    // Resized before it is shown, so the window first appears at the requested size.
    window->mainWindow()->resize(windowSize);
    window->showWindow();
    QApplication::processEvents();
  }
  ~DocumentWindow() {
    if (document) document->close();
  }
  VLView* canvas() const { return window->canvas(); }
  void add(const std::shared_ptr<VL3Layer>& layer) {
    document->addLayer(layer);
    document->validateLayers();
    QApplication::processEvents();
  }

  std::shared_ptr<VL3Document> document;
  // A plain pointer to the document's own controller: do not delete it, or use it once the
  // document is closed.
  VLWindowController* window = nullptr;
};

}  // namespace vltest
