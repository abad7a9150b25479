#include "Canvas/VLView.h"

#include <QPaintEvent>
#include <QPainter>

#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Core3/VLLayersController.h"

VLView::VLView(QWidget* parent) : QWidget(parent) {
  setMinimumSize(200, 150);
  setAutoFillBackground(false);
}

void VLView::setDocument(VL3Document* document) {
  document_ = document;
  update();
}

void VLView::drawingLayersCheck() { update(); }

void VLView::updateServiceLayer() { update(); }

VLIndexSet VLView::selectedLayerIndexes() const {
  return layersController_ ? layersController_->selectionIndexes() : VLIndexSet{};
}

void VLView::setSelectedLayerIndexes(const VLIndexSet& indexes) {
  if (layersController_) layersController_->setSelectionIndexes(indexes);
  update();
}

QRectF VLView::pageRect() const {
  const vl::Size size = document_ ? document_->size() : vl::Size{};
  const double w = size.width * scale_;
  const double h = size.height * scale_;
  return QRectF((width() - w) / 2, (height() - h) / 2, w, h);
}

void VLView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0x3a, 0x3a, 0x3c));
  if (!document_) return;
  const QRectF page = pageRect();
  painter.fillRect(page, Qt::white);
  const VLIndexSet selected = selectedLayerIndexes();
  const auto& layers = document_->layers();
  for (size_t i = 0; i < layers.size(); ++i) {
    const VL3Layer& layer = *layers[i];
    if (!layer.isVisible()) continue;
    // Document points are y up from the page's lower-left corner.
    const vl::Point o = layer.originPoint();
    const vl::Size s = layer.size();
    const QRectF frame(page.left() + o.x * scale_, page.bottom() - (o.y + s.height) * scale_, s.width * scale_,
                       s.height * scale_);
    painter.setPen(QPen(selected.count(i) ? QColor(0x2f, 0x7c, 0xf6) : QColor(0xb0, 0xb0, 0xb0), 1, Qt::DashLine));
    painter.drawRect(frame);
  }
}
