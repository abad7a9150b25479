/*
 * Paints a table cell from a dictionary value, either as a colour well or as a named picture, and
 * lets go of the active colour wells when a cell is pressed. The delegate keeps no state of its
 * own: what it draws comes from the index's edit role and the option's state flags.
 */
#include "Controls/VLColorWellCell.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "VLNotifications.h"
#include "Controls/VLControlsDrawing.h"
#include "Controls/VLSkin.h"
#include "Platform/AppKit/ValueBinding.h"
#include "Platform/Foundation/NotificationCenter.h"

void VLColorWellCell::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QVariant v = index.data(Qt::EditRole);
  if (v.metaType() != QMetaType::fromType<vl::Value>()) return;
  const vl::Value value = v.value<vl::Value>();
  if (!value.isDictionary()) return;
  const QRectF cell = option.rect;
  p->save();
  // A colour takes precedence; the picture names are looked at only when there is none.
  if (auto color = value[Keys::color].objectAs<vl::ColorObject>()) {
    // Rounding puts the 22 wide square on whole pixels: a centre at 25.5 gives a left edge of 15,
    // not 14.5.
    const QRectF square(std::round(cell.center().x() - 11), std::round(cell.center().y() - 11), 22, 22);
    if (option.state & QStyle::State_Enabled) {
      VLControlsDrawing::drawWell(*p, square, {}, [&](const QRectF& swatch) {
        p->fillRect(swatch, VLSkin::qColor(color->color()));
      });
      p->setPen(QPen(VLSkin::white(0.68), 1));
      p->setBrush(Qt::NoBrush);
      p->drawRect(square.adjusted(0.5, 0.5, -0.5, -0.5));
    } else {
      p->fillRect(square, VLSkin::white(0.55));
    }
  } else {
    const bool hoverSelected = (option.state & QStyle::State_MouseOver) && (option.state & QStyle::State_Selected);
    vl::Value name = value[hoverSelected ? Keys::alt_image : Keys::image];
    // Falls back to the normal picture when the hovered, selected cell has no alternative name.
    if (!name.isString()) name = value[Keys::image];
    if (name.isString()) {
      const QImage picture = VLSkin::image(QString::fromStdString(name.stringValue()));
      const QSizeF size = VLSkin::size(picture);
      if (!picture.isNull())
        VLSkin::drawImage(*p, QPointF(std::round(cell.center().x() - size.width() / 2),
                                      std::round(cell.center().y() - size.height() / 2)), picture);
    }
  }
  p->restore();
}

bool VLColorWellCell::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
  // Posted before the base class handles the press, so observing wells have already released the
  // panel by then.
  if (event->type() == QEvent::MouseButtonPress)
    vl::NotificationCenter::defaultCenter().postNotification(
        VLDiacivateAllColorWellsNotification);
  return QStyledItemDelegate::editorEvent(event, model, option, index);
}
