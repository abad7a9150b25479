#include "Controls/VLCheckBox.h"

#include <QPainter>

#include "Controls/VLSkin.h"

namespace {
constexpr double kMarkGap = 4;
}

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
  const QSizeF mark = VLSkin::sizeOf("VL_checkbox_unchecked");
  const int textWidth = text().isEmpty() ? 0 : QFontMetrics(font()).horizontalAdvance(text()) + int(kMarkGap);
  return {int(mark.width()) + textWidth + 2, std::max(18, int(mark.height()) + 2)};
}

bool VLCheckBox::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void VLCheckBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QImage mark = markImage();
  const QSizeF ms = VLSkin::size(mark);
  const QPointF markAt(1, std::round((height() - ms.height()) / 2));
  VLSkin::drawImage(painter, markAt, mark);
  if (hasFocus()) VLSkin::drawFocusRing(painter, QRectF(markAt, ms).adjusted(-1, -1, 1, 1), 4);
  if (text().isEmpty()) return;
  painter.setFont(font());
  // The caption colour, or the disabled grey.
  painter.setPen(isEnabled() ? VLSkin::white(0.76) : VLSkin::sharpDisabledTextColor());
  const QRectF titleRect(markAt.x() + ms.width() + kMarkGap, 0, width() - ms.width() - kMarkGap - 1, height());
  painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                   painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(titleRect.width())));
}
