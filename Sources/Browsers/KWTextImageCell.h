#pragma once
// KWTextImageCell: draws the "name" column of the photo outline: the
// group's icon at its natural size 5 points from the left, then its name in
// the caption style (left aligned, shortened in the middle), in the theme's
// text colour or white on the selected row.
#include <QSize>
#include <QStyledItemDelegate>

// The caption style of the outline's names.
struct KWCaptionStyle {
  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
  Qt::TextElideMode elideMode = Qt::ElideMiddle;
};

class KWTextImageCell : public QStyledItemDelegate {
 public:
  // Space between the cell's left edge and the icon, and from the icon on.
  static constexpr int kImageInset = 5;
  static constexpr int kTextGap = 10;

  explicit KWTextImageCell(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

  // Not owned; without one no text is drawn.
  const KWCaptionStyle* paragraphStyle() const { return paragraphStyle_; }
  void setParagraphStyle(const KWCaptionStyle* style) { paragraphStyle_ = style; }

  // Where the icon and the text go in a cell frame (y down), for an icon of
  // that size (empty: none).
  static QRect imageRect(const QRect& frame, QSize image);
  static QRect textRect(const QRect& frame, QSize image);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  const KWCaptionStyle* paragraphStyle_ = nullptr;
};
