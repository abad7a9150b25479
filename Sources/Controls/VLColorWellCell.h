#pragma once
// VLColorWellCell: the "color" column of the cell-based stroke table. A row
// whose value (Qt::EditRole, a vl::Value dictionary) holds "color" shows a
// 22-point swatch; one holding "image" / "alt_image" (picture names) shows
// the picture ("alt_image" while hovered in the selected row). A press posts
// "VLDiacivateAllColorWells" (no object) before anything else, so no colour
// well keeps feeding from the colour panel.
#include <QStyledItemDelegate>

class VLColorWellCell : public QStyledItemDelegate {
 public:
  struct Keys {
    static constexpr const char* color = "color";
    static constexpr const char* image = "image";
    static constexpr const char* alt_image = "alt_image";
  };
  explicit VLColorWellCell(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}
  bool isEditable() const { return true; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};
