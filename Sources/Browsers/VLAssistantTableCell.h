#pragma once
// VLAssistantTableCell: the cell of the welcome window's category table. A
// row without text is drawn as a 2-point separator line; a highlighted row
// draws its text in white.
#include <QStyledItemDelegate>

class VLAssistantTableCell : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // The separator line of an empty row in the cell frame.
  static QRectF separatorRect(const QRectF& frame);
};
