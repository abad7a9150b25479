/*
 * Paints a row without the base delegate's drawing: text over an optional highlight, or just the
 * line from separatorRect.
 */
#include "Browsers/VLAssistantTableCell.h"

#include <QPainter>

QRectF VLAssistantTableCell::separatorRect(const QRectF& frame) {
  // A 200 x 20 frame at the origin gives a line at x 2, y 8.5, 197.5 wide.
  return QRectF(frame.x() + 2, frame.y() + frame.height() / 2 - 1.5, frame.width() - 2.5, 2);
}

void VLAssistantTableCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QString text = index.data(Qt::DisplayRole).toString();
  if (text.isEmpty()) {
    // Separators return before the selection test, so they never show a highlight.
    painter->fillRect(separatorRect(option.rect), QColor::fromRgbF(0.7f, 0.7f, 0.7f));
    return;
  }
  const QRectF textRect(option.rect.x() + 16, option.rect.y(), option.rect.width() - 16, option.rect.height());
  painter->save();
  if (option.state & QStyle::State_Selected) {
    painter->fillRect(option.rect, option.palette.highlight());
    painter->setPen(Qt::white);
  } else {
    painter->setPen(option.palette.text().color());
  }
  painter->setFont(option.font);
  painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
  painter->restore();
}
