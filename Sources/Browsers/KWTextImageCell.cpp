/*
 * Paints one item: the style's selection and hover panel first, then a 16 by 16 icon, then one
 * line of text cut to fit. An item with neither text nor icon draws nothing, and text needs a
 * paragraph style to be set. The rectangle helpers take an empty size as no icon.
 */
#include "Browsers/KWTextImageCell.h"

#include <QIcon>
#include <QPainter>
#include <QStyle>
#include <QWidget>

#include "Controls/VLSkin.h"
#include "VLEnvironment.h"

// In a frame 20 high, a 16 high image starts at 20 - 1 - 16 = 3, leaving row 19 free.
QRect KWTextImageCell::imageRect(const QRect& frame, QSize image) {
  if (image.isEmpty()) return {};
  // The bottom edge 1 point above the cell's bottom edge.
  return {frame.x() + kImageInset, frame.y() + frame.height() - 1 - image.height(), image.width(), image.height()};
}

QRect KWTextImageCell::textRect(const QRect& frame, QSize image) {
  const int imageWidth = image.isEmpty() ? 0 : image.width();
  const int shift = image.isEmpty() ? 0 : imageWidth + kTextGap;
  // With an image the text ends at the frame's right edge; without one it starts at the left edge
  // and ends kTextGap short.
  return {frame.x() + shift, frame.y() + 1, frame.width() - imageWidth - kTextGap, frame.height() - 1};
}

void KWTextImageCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QString text = index.data(Qt::DisplayRole).toString();
  const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
  if (text.isEmpty() && icon.isNull()) return;
  const QRect frame = option.rect;
  const QSize size = icon.isNull() ? QSize() : QSize(16, 16);
  painter->save();
  // The row's selection and hover background.
  QStyleOptionViewItem panel = option;
  initStyleOption(&panel, index);
  const QStyle* style = option.widget ? option.widget->style() : nullptr;
  if (style) style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, option.widget);
  if (!icon.isNull()) icon.paint(painter, imageRect(frame, size));
  if (paragraphStyle_) {
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QFont font = VLEnvironment::defaultFont();
    painter->setFont(font);
    painter->setPen(selected ? QColor(Qt::white) : VLSkin::sharpTextColor());
    const QRect area = textRect(frame, size);
    painter->drawText(area, int(paragraphStyle_->alignment),
                      QFontMetrics(font).elidedText(text, paragraphStyle_->elideMode, area.width()));
  }
  painter->restore();
}
