#pragma once
// A canvas as the document window holds it: a VLView as the document widget
// of a frameless QScrollArea, over a document whose selection controller the
// canvas reads and sets.
#include <QApplication>
#include <QScrollArea>
#include <memory>

#include "Canvas/VLView.h"
#include "Core3/VL3Document.h"
#include "Core3/VLLayersController.h"

namespace vltest {

struct CanvasFixture {
  CanvasFixture(vl::Size page, QSize area) {
    document = std::make_shared<VL3Document>();
    document->setSize(page);
    document->undoManager().setGroupsByEvent(false);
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

  std::shared_ptr<VL3Document> document;
  VLLayersController controller;
  std::unique_ptr<QScrollArea> scroll;
  VLView* view = nullptr;  // owned by the scroll area
};

}  // namespace vltest
