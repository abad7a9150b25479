/*
 * Paints and operates the cells of the layers table through a delegate of its own, while the
 * view's constructor fixes selection, drag and colour settings. The delegate asks the model for a
 * check state, a picture or a text by role, and sends toggles back through setData(). Both flag
 * columns place their mark with checkRect(), so the two line up.
 */
#include "Window/VLLayersPanelTableView.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

#include "Controls/VLSkin.h"
#include "Window/VLLayersPanelModel.h"

namespace {

void drawCheckBox(QPainter& p, const QRectF& r, bool on) {
  p.setPen(QPen(VLSkin::sharpTextColor(), 1.2));
  p.setBrush(Qt::NoBrush);
  // The half-pixel inset puts the outline on pixel centres when r has whole coordinates.
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 2.5, 2.5);
  if (!on) return;
  QPainterPath mark;
  mark.moveTo(r.left() + r.width() * 0.22, r.top() + r.height() * 0.52);
  mark.lineTo(r.left() + r.width() * 0.43, r.top() + r.height() * 0.74);
  mark.lineTo(r.left() + r.width() * 0.80, r.top() + r.height() * 0.26);
  p.setPen(QPen(VLSkin::sharpTextColor(), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(mark);
}

// A padlock: closed when locked, the shackle swung open otherwise.
void drawLock(QPainter& p, const QRectF& r, bool locked) {
  const QColor colour = locked ? VLSkin::sharpTextColor() : VLSkin::white(0.62);
  const QRectF body(r.left() + r.width() * 0.18, r.top() + r.height() * 0.45, r.width() * 0.64, r.height() * 0.5);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawRoundedRect(body, 1.5, 1.5);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(colour, 1.6));
  const double w = body.width() * 0.62, h = r.height() * 0.5;
  // Opening shifts the shackle right by 55% of its width: in a 16-point mark the body is 10.24
  // wide, the shackle about 6.35 and the shift about 3.5.
  const double left = locked ? body.center().x() - w / 2 : body.center().x() - w / 2 + w * 0.55;
  QPainterPath shackle;
  shackle.moveTo(left, body.top());
  shackle.lineTo(left, body.top() - h * 0.45);
  // The arc's box is centred at h * 0.45 above the body (0.85 - 0.8 / 2), exactly where the left
  // leg ends, so the curve continues without a gap. Starting at 180 degrees with a sweep of -180
  // runs clockwise over the top to the right side.
  shackle.arcTo(QRectF(left, body.top() - h * 0.85, w, h * 0.8), 180, -180);
  shackle.lineTo(left + w, locked ? body.top() : body.top() - h * 0.3);
  p.drawPath(shackle);
}

class VLLayersCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The painter is shared between cells, so its pen, font and render hint must be put back by
    // the restore() at the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const bool selected = option.state & QStyle::State_Selected;
    // The base class paint is not called, so this fill is the only background and the only sign of
    // selection.
    p->fillRect(option.rect, selected ? VLSkin::sharpSelectionColor() : VLSkin::sharpBackgroundViewColor());
    const int column = index.column();
    if (column == VLLayersPanelModel::VisibilityColumn || column == VLLayersPanelModel::LockedColumn) {
      const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
      const QRectF mark = VLLayersTableView::checkRect(option.rect);
      if (column == VLLayersPanelModel::VisibilityColumn)
        drawCheckBox(*p, mark.adjusted(2, 2, -2, -2), on);
      else
        drawLock(*p, mark, on);
    } else if (column == VLLayersPanelModel::TitleColumn) {
      const QVariant picture = index.data(Qt::DecorationRole);
      // A layer without a preview supplies a null image and takes the text branch, where preview
      // mode has no display text, so the cell stays blank.
      if (picture.canConvert<QImage>() && !picture.value<QImage>().isNull()) {
        const QImage image = picture.value<QImage>();
        const QRectF box = QRectF(option.rect).adjusted(3, 3, -3, -3);
        // Pixels are converted to points first: an image 106 pixels high at ratio 2 counts as 53.
        const QSizeF points(image.width() / image.devicePixelRatio(), image.height() / image.devicePixelRatio());
        p->drawImage(VLSkin::fitRect(points, box, true), image);
      } else {
        p->setPen(VLSkin::sharpTextColor());
        p->setFont(VLSkin::font(12));
        const QRect text = option.rect.adjusted(4, 0, -4, 0);
        p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                    p->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
      }
    }
    p->restore();
  }

  // A click released inside the mark toggles the flag.
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
    const int column = index.column();
    if (column != VLLayersPanelModel::VisibilityColumn && column != VLLayersPanelModel::LockedColumn)
      return QStyledItemDelegate::editorEvent(event, model, option, index);
    // The flag changes on release; a press returns false at the end, which leaves the view free to
    // handle selection and dragging.
    if (event->type() == QEvent::MouseButtonRelease) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // The hit area is the entire cell rather than the 16-point mark, and releasing outside it
      // changes nothing.
      if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint())) return false;
      const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
      return model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
    // Space is the keyboard equivalent of the click; other keys return false and remain with the
    // view.
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() != Qt::Key_Space) return false;
      const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
      return model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
    return event->type() == QEvent::MouseButtonDblClick;  // no editing of the marks
  }
};

}  // namespace

VLLayersTableView::VLLayersTableView(QWidget* parent) : QTableView(parent) {
  setObjectName("layersTable");
  setAccessibleName(tr("Layers"));
  // A view does not own its delegate, so the parent given here is what deletes it.
  setItemDelegate(new VLLayersCellDelegate(this));
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::MoveAction);
  // QTableView starts in overwrite mode, where drops replace cells and a finished move clears the
  // source; turning it off makes drops land between rows.
  setDragDropOverwriteMode(false);
  setDropIndicatorShown(true);
  setShowGrid(false);
  setWordWrap(false);
  setFocusPolicy(Qt::TabFocus);
  horizontalHeader()->hide();
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setMinimumSectionSize(8);
  // The title is the last column, so it takes all the width the flag columns leave.
  horizontalHeader()->setStretchLastSection(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QPalette pal = palette();
  // Base colours the area below the last row, which the delegate never paints.
  pal.setColor(QPalette::Base, VLSkin::sharpBackgroundViewColor());
  pal.setColor(QPalette::Window, VLSkin::sharpBackgroundViewColor());
  pal.setColor(QPalette::Text, VLSkin::sharpTextColor());
  setPalette(pal);
}

QRect VLLayersTableView::checkRect(const QRect& cell) {
  const int side = 16;
  // QRect::center() rounds down for even sizes, hence the + 1: a 32-point cell at 0 has centre 15,
  // so the mark starts at 8 and leaves 8 points on both sides.
  return QRect(cell.center().x() - side / 2 + 1, cell.center().y() - side / 2 + 1, side, side);
}
