/*
 * Keeps a row's selected flag and, while it is set, fills the selection rectangle; setting it
 * schedules a repaint.
 */
#include "Controls/VLSharpTableRowView.h"

#include <QPainter>

#include "Controls/VLSkin.h"

void VLSharpTableRowView::setSelected(bool selected) {
  selected_ = selected;
  update();
}

void VLSharpTableRowView::paintEvent(QPaintEvent*) {
  if (!selected_) return;
  QPainter painter(this);
  painter.fillRect(selectionRect(), VLSkin::sharpSelectionColor());
}
