#pragma once
// KWActionCell: the "mark" column of the photo outline. On the row of the
// custom-folder group, while that row is selected, it shows a go-to arrow
// that works as a button: a click on it (or Return on the cell) asks the
// photo browser to show the custom folder in the file manager; its tool tip
// says so. Other rows show nothing.
#include <QStyledItemDelegate>

class KWCatalogPictureView;

class KWActionCell : public QStyledItemDelegate {
 public:
  // The value of the mark column on the custom-folder row.
  static constexpr const char* kGotoCustomFolder = "Draw Goto Custom Folder";
  // The arrow's size in points.
  static constexpr int kArrowSize = 12;

  explicit KWActionCell(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

  // Not owned.
  KWCatalogPictureView* parentCatalog() const { return parentCatalog_; }
  void setParentCatalog(KWCatalogPictureView* catalog) { parentCatalog_ = catalog; }

  // Whether the arrow shows in the cell: its value is the go-to mark and its
  // row is the selected custom-folder row.
  static bool showsArrow(const QModelIndex& index, const QStyleOptionViewItem& option);
  // The arrow centred in a cell frame.
  static QRect arrowRect(const QRect& frame);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

 private:
  KWCatalogPictureView* parentCatalog_ = nullptr;
};
