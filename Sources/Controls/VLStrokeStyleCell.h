#pragma once
// VLStrokeStyleCell: the "style" column of the cell-based stroke table: the
// row's dash style as a thumbnail with a width knob over it and a small
// presets button at the right. Dragging across the cell edits the row
// dictionary's "width" (0..20 unless set otherwise) and the release hands the
// edited dictionary to the model (setData with Qt::EditRole, a vl::Value);
// a press on the presets button opens the style menu at the row's style. A
// row whose dictionary holds "image" shows that picture instead.
#include <QPointer>
#include <QStyledItemDelegate>

#include "Platform/Foundation/Value.h"

class QMenu;

class VLStrokeStyleCell : public QStyledItemDelegate {
 public:
  struct Keys {
    static constexpr const char* width = "width";
    static constexpr const char* style = "style";
    static constexpr const char* image = "image";
    static constexpr const char* alt_image = "alt_image";
  };
  explicit VLStrokeStyleCell(QObject* parent = nullptr);

  double minValue() const { return min_; }
  void setMinValue(double v) { min_ = v; }
  double maxValue() const { return max_; }
  void setMaxValue(double v) { max_ = v; }
  // Items carry the dash styles (0 solid, 1 long dash, 2 dots, 3 dash-dot) as data.
  void setPopUpMenu(QMenu* menu) { menu_ = menu; }
  double trackingValue() const { return trackingValue_; }

  // The width under an x position of the cell.
  double widthForX(double x, const QRectF& cell) const;
  // The knob's x for a width.
  double knobXForWidth(double width, const QRectF& cell) const;
  static QRectF presetsRect(const QRectF& cell);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

 private:
  double min_ = 0;
  double max_ = 20;
  double trackingValue_ = 0;
  bool tracking_ = false;
  vl::Dictionary editing_;
  QPointer<QMenu> menu_;
};
