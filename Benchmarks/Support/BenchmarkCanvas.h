#pragma once
// A canvas showing a document in a scroll area of the given size, as the
// window hosts it.
#include <QApplication>
#include <QScrollArea>
#include <memory>

#include "Canvas/VLView.h"
#include "Core3/VL3Document.h"
#include "Core3/VLLayersController.h"

namespace bench {

inline VLView* hostCanvas(QScrollArea& scroll, VLLayersController& controller,
                          const std::shared_ptr<VL3Document>& document, QSize size) {
  scroll.setFrameShape(QFrame::NoFrame);
  scroll.resize(size);
  auto* view = new VLView();
  scroll.setWidget(view);
  view->setLayersController(&controller);
  controller.bindContentToDocument(document);
  view->setDocument(document.get());
  controller.setView(view);
  scroll.show();
  QApplication::processEvents();
  return view;
}

}  // namespace bench
