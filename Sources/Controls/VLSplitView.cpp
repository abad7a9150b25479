/*
 * Paints splitter dividers in one colour, held by the split view and read by each handle as it
 * paints, so a change of colour only needs the handles repainted.
 */
#include "Controls/VLSplitView.h"

#include <QPainter>

#include "Controls/VLSkin.h"
#include "Controls/VLWindowDrag.h"

namespace {

class DividerHandle : public QSplitterHandle {
 public:
  DividerHandle(Qt::Orientation orientation, VLSplitView* parent) : QSplitterHandle(orientation, parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The cast holds because createHandle() passes a VLSplitView as the parent.
    const QColor colour = static_cast<VLSplitView*>(splitter())->colorOfDivider();
    // An invalid colour leaves the divider unpainted.
    if (colour.isValid()) painter.fillRect(rect(), colour);
  }
};

}  // namespace

VLSplitView::VLSplitView(Qt::Orientation orientation, QWidget* parent)
    : QSplitter(orientation, parent), colorOfDivider_(VLSkin::sharpBackgroundViewColor()) {
  setHandleWidth(1);
  new VLWindowDrag(this);
}

void VLSplitView::setColorOfDivider(const QColor& color) {
  colorOfDivider_ = color;
  for (int i = 0; i < count(); ++i)
    if (QSplitterHandle* h = handle(i)) h->update();
}

QSplitterHandle* VLSplitView::createHandle() { return new DividerHandle(orientation(), this); }
