/*
 * Replaces the style's drawing of a check box with skin pictures, and mirrors the toggled signal
 * as a 0 or 1 for bindings.
 */
#include "Controls/VLCheckBox.h"

#include <QPainter>

#include "Controls/VLSkin.h"

VLCheckBox::VLCheckBox(const QString& title, QWidget* parent) : QCheckBox(title, parent) {
  setFont(VLSkin::font(11));
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QCheckBox::toggled, this, [this](bool on) { Q_EMIT stateValueChanged(on ? 1 : 0); });
}

QImage VLCheckBox::markImage() const {
  QImage mark = VLSkin::image(isChecked() ? "VL_checkbox_checked" : "VL_checkbox_unchecked");
  if (!isEnabled() || isDown()) mark = VLSkin::tinted(mark, VLSkin::white(0.3, 0.5));
  return mark;
}

QSize VLCheckBox::sizeHint() const {
  // Measured with the unchecked picture in either state, so toggling does not change the hint.
  return VLSkin::markAndTitleSize(VLSkin::sizeOf("VL_checkbox_unchecked"), font(), text());
}

// Makes the whole widget clickable, including space beside the title.
bool VLCheckBox::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void VLCheckBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  VLSkin::drawMarkAndTitle(painter, *this, markImage(), text(), 4);
}
