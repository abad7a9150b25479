/*
 * Draws a small arrow button in a table cell and makes it respond to the mouse. Painting, clicking
 * and the tool tip all depend on the same mark value in Qt::UserRole and on the row being
 * selected. Painting and hit testing share arrowRect, so the clickable area follows the drawn one.
 */
#include "Browsers/KWActionCell.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "Browsers/KWCatalogPictureView.h"
#include "Controls/VLSkin.h"

bool KWActionCell::showsArrow(const QModelIndex& index, const QStyleOptionViewItem& option) {
  return option.state.testFlag(QStyle::State_Selected) &&
         index.data(Qt::UserRole).toString() == QLatin1String(kGotoCustomFolder);
}

// A 24 by 20 frame at the origin puts the arrow at (6, 4). A frame smaller than the arrow gives a
// rectangle that sticks out on both sides.
QRect KWActionCell::arrowRect(const QRect& frame) {
  return {frame.x() + (frame.width() - kArrowSize) / 2, frame.y() + (frame.height() - kArrowSize) / 2, kArrowSize,
          kArrowSize};
}

void KWActionCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem panel = option;
  initStyleOption(&panel, index);
  panel.text.clear();
  if (const QStyle* style = option.widget ? option.widget->style() : nullptr)
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, option.widget);
  if (!showsArrow(index, option)) return;
  const QRect r = arrowRect(option.rect);
  const QImage image = VLSkin::image(QStringLiteral("my_templates_arrow"));
  // The painter is shared with the other cells, so the hint, pen and brush set below must be
  // undone.
  painter->save();
  if (!image.isNull()) {
    VLSkin::drawImage(*painter, QPointF(r.center()) - QPointF(VLSkin::size(image).width(), VLSkin::size(image).height()) / 2,
                      image);
  } else {
    // A round button with an arrow pointing right.
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(VLSkin::white(0.85));
    painter->drawEllipse(QRectF(r));
    QPainterPath arrow;
    const QPointF c = QRectF(r).center();
    arrow.moveTo(c + QPointF(-3.5, -3));
    arrow.lineTo(c + QPointF(3.5, 0));
    arrow.lineTo(c + QPointF(-3.5, 3));
    painter->setPen(QPen(VLSkin::sharpBackgroundViewColor(), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(arrow);
  }
  painter->restore();
}

bool KWActionCell::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                               const QModelIndex& index) {
  // Without a catalog there is nothing to open, and the event takes the base class's normal path.
  if (event->type() == QEvent::MouseButtonRelease && parentCatalog_) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    QStyleOptionViewItem shown = option;
    // showsArrow insists on the selected state, so it gets a copy with that flag set; the mark
    // value then decides. The hit area is 2 points wider on each side, 16 by 16 for the arrow of
    // 12.
    shown.state |= QStyle::State_Selected;
    // The press selected the row; the arrow is the button.
    if (mouse->button() == Qt::LeftButton && showsArrow(index, shown) &&
        arrowRect(option.rect).adjusted(-2, -2, 2, 2).contains(mouse->position().toPoint())) {
      parentCatalog_->openCustomFolderInFinder();
      return true;
    }
  }
  return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool KWActionCell::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                             const QModelIndex& index) {
  // The selection is asked of the view here, not read from option.state. Passing option.rect to
  // the tip makes it vanish once the mouse leaves the cell.
  if (event->type() == QEvent::ToolTip && view && view->selectionModel() &&
      view->selectionModel()->isRowSelected(index.row(), index.parent()) &&
      index.data(Qt::UserRole).toString() == QLatin1String(kGotoCustomFolder)) {
    QToolTip::showText(event->globalPos(), KWCatalogPictureView::customFolderToolTip(), view->viewport(), option.rect);
    return true;
  }
  QToolTip::hideText();
  event->ignore();
  return true;
}
