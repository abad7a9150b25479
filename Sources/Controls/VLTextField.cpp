/*
 * Draws a line edit in two ways: while it is being edited, the base class paints it with the
 * palette; otherwise paintEvent draws the text itself, cut with an ellipsis. Both ways take the
 * text colour from textColor(), so updatePalette() has to run after a change of focus or
 * selectability to keep the palette in step.
 */
#include "Controls/VLTextField.h"

#include <QApplication>
#include <QPainter>

#include "Controls/VLSkin.h"

VLTextField::VLTextField(QWidget* parent) : QLineEdit(parent) {
  setFont(VLSkin::font(11));
  setFrame(false);
  setTextMargins(2, 0, 2, 0);
  updatePalette();
}

void VLTextField::setSelectable(bool selectable) {
  selectable_ = selectable;
  setReadOnly(!selectable);
  setFocusPolicy(selectable ? Qt::StrongFocus : Qt::NoFocus);
  updatePalette();
  update();
}

bool VLTextField::isBeingEdited() const {
  return selectable_ && hasFocus() && QApplication::applicationState() == Qt::ApplicationActive;
}

QColor VLTextField::textColor() const {
  if (!selectable_) return VLSkin::white(0.79, isEnabled() ? 1.0 : 0.5);
  return isBeingEdited() ? QColor(Qt::white) : VLSkin::sharpTextColor();
}

void VLTextField::updatePalette() {
  QPalette p = palette();
  p.setColor(QPalette::Base, VLSkin::sharpBackgroundViewColor());
  p.setColor(QPalette::Text, textColor());
  p.setColor(QPalette::Highlight, VLSkin::sharpSelectionColor());
  p.setColor(QPalette::HighlightedText, Qt::white);
  setPalette(p);
}

void VLTextField::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  updatePalette();
}

void VLTextField::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  updatePalette();
}

void VLTextField::paintEvent(QPaintEvent* event) {
  if (isBeingEdited()) {
    // The editor shows the text over the grey.
    QLineEdit::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.setFont(font());
  if (selectable_) painter.fillRect(rect(), VLSkin::sharpBackgroundViewColor());
  painter.setPen(textColor());
  // In a field 100 wide, editable text starts at 4 and gets 94, label text starts at 2 and gets
  // 96. The same width limits the elided text, so the ellipsis stays inside the field.
  const QRectF area = QRectF(rect()).adjusted(selectable_ ? 4 : 2, 0, -2, 0);
  const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
  painter.drawText(area, int(horizontal | Qt::AlignVCenter),
                   painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(area.width())));
}
