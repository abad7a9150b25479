/*
 * Replaces the style's drawing of a radio button with a skin picture and a title; the checked
 * state and the exclusion stay QRadioButton's own.
 */
#include "Controls/VLSharpRadioButtonCell.h"

#include <QPainter>

#include "Controls/VLSkin.h"

VLSharpRadioButtonCell::VLSharpRadioButtonCell(const QString& title, QWidget* parent) : QRadioButton(title, parent) {
  setFont(VLSkin::font(11));
  setFocusPolicy(Qt::StrongFocus);
}

QImage VLSharpRadioButtonCell::markImage() const { return VLSkin::image(isChecked() ? "VL_radio_on" : "VL_radio_off"); }

QSize VLSharpRadioButtonCell::sizeHint() const {
  // Measured with the off mark in either state, so toggling the button does not change the hint.
  return VLSkin::markAndTitleSize(VLSkin::sizeOf("VL_radio_off"), font(), text());
}

// The whole widget takes clicks, since the style's own hit area need not match a mark and title it
// did not draw.
bool VLSharpRadioButtonCell::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void VLSharpRadioButtonCell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QImage mark = markImage();
  // The mark is the same whether enabled or not; the title greys.
  VLSkin::drawMarkAndTitle(painter, *this, mark, text(), VLSkin::size(mark).height() / 2 + 1);
}
