#pragma once
// A canvas as the document window holds it: a VLView as the document widget
// of a frameless QScrollArea, over a document whose selection controller the
// canvas reads and sets.
#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <functional>
#include <memory>
#include <string>

#include "Canvas/VLView.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3GlowUnit.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3InnerShadowUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShadowUnit.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VLLayersController.h"
#include "Core3/VLShape.h"
#include "Platform/Graphics/Color.h"

namespace vltest {

struct CanvasFixture {
  CanvasFixture(vl::Size page, QSize area) {
    document = std::make_shared<VL3Document>();
    document->setSize(page);
    scroll = std::make_unique<QScrollArea>();
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->resize(area);
    view = new VLView();
    scroll->setWidget(view);
    view->setLayersController(&controller);
    controller.bindContentToDocument(document);
    view->setDocument(document.get());
    controller.setView(view);
  }
  ~CanvasFixture() {
    controller.setView(nullptr);
    controller.bindContentToDocument(nullptr);
  }
  void show() {
    scroll->show();
    QApplication::processEvents();
  }
  // Brings the canvas up to date and answers what it shows.
  QImage picture() {
    QApplication::processEvents();
    view->renderNow();
    return view->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  }

  // A 2D shape layer (type 41: rectangle) filled with the colour, placed at
  // the rectangle and added on top.
  std::shared_ptr<VL3Layer> addShape(const vl::Rect& rect, const vl::Color& color, int shapeType = 41,
                                     const std::function<void(VL3StyleUnit2D&)>& configure = {}) {
    auto layer = std::make_shared<VL3Layer>();
    layer->init2D();
    layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(shapeType)));
    layer->setOriginPoint(rect.origin);
    layer->setSize(rect.size);
    layer->setTitle("L" + std::to_string(document->layers().size()));
    layer->styleUnit2D()->gradientUnit()->setColor(color);
    if (configure) configure(*layer->styleUnit2D());
    document->addLayer(layer);
    return layer;
  }

  std::shared_ptr<VL3Document> document;
  VLLayersController controller;
  std::unique_ptr<QScrollArea> scroll;
  VLView* view = nullptr;  // owned by the scroll area
};

// Drop shadow, glow and inner shadow all on.
inline void allEffects(VL3StyleUnit2D& style) {
  style.setIsShadow(true);
  style.shadowUnit()->setColor(vl::Color::rgb(0, 0, 0, 0.7));
  style.shadowUnit()->setBlur(4);
  style.shadowUnit()->setOffset(6);
  style.shadowUnit()->setAzimuth(0.375);
  style.glowUnit()->setIsGlow(true);
  style.glowUnit()->setColor(vl::Color::rgb(1, 0.8, 0.1, 1));
  style.glowUnit()->setIsTint(false);
  style.glowUnit()->setWidth(4);
  style.glowUnit()->setBlur(6);
  style.innerShadowUnit()->setIsInnerShadow(true);
  style.innerShadowUnit()->setColor(vl::Color::rgb(0.1, 0, 0.2, 1));
  style.innerShadowUnit()->setBlur(3);
  style.innerShadowUnit()->setOffset(3);
  style.innerShadowUnit()->setAzimuth(0.1);
}

}  // namespace vltest
