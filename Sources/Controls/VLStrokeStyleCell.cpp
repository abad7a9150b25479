/*
 * Draws a table cell from a row dictionary, either as a picture or as a dashed line with a width
 * knob and a menu arrow, and edits the width by mouse. A left press copies the row into editing_,
 * moves change only that copy, and the release writes it back through setData. editing_,
 * trackingValue_ and tracking_ belong to the delegate and not to a row, so they serve one drag at
 * a time. widthForX serves the drag and knobXForWidth the drawing.
 */
#include "Controls/VLStrokeStyleCell.h"

#include <QAbstractItemView>
#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "Controls/VLControlsDrawing.h"
#include "Controls/VLSkin.h"
#include "Core3/VL3StrokeUnit.h"
#include "Platform/AppKit/ValueBinding.h"

namespace {

// Data of another type, or a value that is no dictionary, gives an empty dictionary, which paint
// and editorEvent take as nothing to show or edit.
vl::Dictionary rowDictionary(const QModelIndex& index) {
  const QVariant v = index.data(Qt::EditRole);
  if (v.metaType() != QMetaType::fromType<vl::Value>()) return {};
  const vl::Value value = v.value<vl::Value>();
  return value.isDictionary() ? value.dictionaryValue() : vl::Dictionary{};
}

// The fallback covers a missing key, a value that is not a number, and NaN or infinity.
double number(const vl::Dictionary& d, const char* key, double fallback) {
  auto it = d.find(key);
  return it != d.end() && it->second.isNumber() && std::isfinite(it->second.doubleValue()) ? it->second.doubleValue()
                                                                                            : fallback;
}

}  // namespace

VLStrokeStyleCell::VLStrokeStyleCell(QObject* parent) : QStyledItemDelegate(parent) {}

// With limits 0 and 20 and a cell 160 wide at x 0, x = 40 gives 40 / (160 / 20) = 5. An empty span
// or cell answers min_ instead of dividing by zero, and the result is not clamped.
double VLStrokeStyleCell::widthForX(double x, const QRectF& cell) const {
  const double span = std::abs(max_ - min_);
  if (span <= 0 || cell.width() <= 0) return min_;
  return (x - cell.x()) / (cell.width() / span);
}

double VLStrokeStyleCell::knobXForWidth(double width, const QRectF& cell) const {
  // Equal limits would divide by zero below, so the knob goes to the left edge.
  if (max_ == min_) return cell.x();
  return (width - min_) * cell.width() / (max_ - min_) + cell.x();
}

// Used by both paint and editorEvent, so the arrow and the area that reacts to a press stay
// together.
QRectF VLStrokeStyleCell::presetsRect(const QRectF& cell) {
  return QRectF(cell.right() - 16, cell.center().y() - 8, 16, 16);
}

QSize VLStrokeStyleCell::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return {160, 36}; }

void VLStrokeStyleCell::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const vl::Dictionary row = rowDictionary(index);
  if (row.empty()) return;
  const QRectF cell = option.rect;
  p->save();
  p->setRenderHint(QPainter::Antialiasing, true);
  const bool hoverSelected = (option.state & QStyle::State_MouseOver) && (option.state & QStyle::State_Selected);
  const char* imageKey = hoverSelected ? Keys::alt_image : Keys::image;
  auto image = row.find(imageKey);
  // A row without an alternate picture keeps its normal one while hovered and selected.
  if (image == row.end() && hoverSelected) image = row.find(Keys::image);
  // A string under the image key ends the painting here even when no picture is found, so the
  // line, knob and arrow are not drawn for such a row.
  if (image != row.end() && image->second.isString()) {
    const QImage picture = VLSkin::image(QString::fromStdString(image->second.stringValue()));
    if (!picture.isNull()) VLSkin::drawImage(*p, QPointF(cell.x() + 4, cell.center().y() - VLSkin::size(picture).height() / 2), picture);
    p->restore();
    return;
  }
  // The dash style's thumbnail: a line of the style across the cell, less the presets area.
  const int style = static_cast<int>(number(row, Keys::style, 0));
  if (auto dash = VL3StrokeUnit::lineDashAtIndex(style)) {
    QPen pen(VLSkin::sharpTextColor(), 2, Qt::CustomDashLine, Qt::FlatCap);
    QList<qreal> pattern;
    bool any = false;
    for (double d : *dash) {
      // QPen counts dash lengths in pen widths, and the pen is 2 wide, so a length of 8 becomes 4
      // units. The floor of 0.5 keeps a zero entry visible as a length of 1.
      pattern << std::max(0.5, d / 2);
      any = any || d > 0;
    }
    // Without this test a pattern of nothing but zeros would come out as tiny dashes because of
    // the floor above.
    if (any)
      pen.setDashPattern(pattern);
    else
      pen.setStyle(Qt::SolidLine);
    p->setPen(pen);
    const double y = cell.center().y();
    p->drawLine(QPointF(cell.x() + 2, y), QPointF(cell.right() - 24, y));
  }
  // The width knob.
  const double width = std::clamp(number(row, Keys::width, min_), std::min(min_, max_), std::max(min_, max_));
  // Keeps the 13 wide knob off the left edge and the presets button: in a cell 160 wide at x 0 its
  // centre stays within 6 to 130. std::clamp needs ordered limits, so the cell must be at least 36
  // wide.
  const double kx = std::clamp(knobXForWidth(width, cell), cell.x() + 6, cell.right() - 30);
  VLControlsDrawing::drawKnob(*p, QRectF(kx - 6.5, cell.center().y() - 6.5, 13, 13), true);
  // The presets button: a small down arrow.
  const QRectF presets = presetsRect(cell);
  p->setPen(Qt::NoPen);
  p->setBrush(VLSkin::sharpTextColor());
  QPolygonF arrow;
  arrow << QPointF(presets.left() + 4, presets.top() + 6) << QPointF(presets.right() - 4, presets.top() + 6)
        << QPointF(presets.center().x(), presets.bottom() - 5);
  p->drawPolygon(arrow);
  p->restore();
}

bool VLStrokeStyleCell::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
  const QRectF cell = option.rect;
  auto commit = [&] { model->setData(index, QVariant::fromValue(vl::Value(editing_)), Qt::EditRole); };
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) return false;
      // The whole dictionary is copied, so the row's other keys return unchanged to the model on
      // release.
      editing_ = rowDictionary(index);
      if (editing_.empty() || editing_.count(Keys::image)) return false;
      // The row under the press becomes the only selected row.
      if (auto* view = qobject_cast<QAbstractItemView*>(const_cast<QWidget*>(option.widget)))
        view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      const QPointF at = mouse->position();
      if (presetsRect(cell).contains(at)) {
        // Makes the moves and the release that follow a press on the button pass without writing a
        // width.
        tracking_ = false;
        if (menu_) {
          const int style = static_cast<int>(number(editing_, Keys::style, 0));
          QAction* current = nullptr;
          for (QAction* a : menu_->actions())
            if (a->data().toInt() == style) current = a;
          // Passing the matching action places the menu with that item at the pointer; with no
          // match, current is null and the menu just opens there. popup returns at once, without
          // waiting for a choice.
          menu_->popup(mouse->globalPosition().toPoint(), current);
        }
        return true;
      }
      // The press itself picks a width, so a click without a move also changes the row on release.
      trackingValue_ = widthForX(at.x(), cell);
      tracking_ = true;
      return true;
    }
    case QEvent::MouseMove: {
      if (!tracking_) return false;
      const double x = static_cast<QMouseEvent*>(event)->position().x();
      // Moves outside this range are ignored, not clamped, so the last width from inside it stays.
      if (cell.x() < x && x < cell.right() - 24) {
        trackingValue_ = widthForX(x, cell);
        editing_[Keys::width] = vl::Value(trackingValue_);
      }
      return true;
    }
    case QEvent::MouseButtonRelease: {
      if (!tracking_) return false;
      tracking_ = false;
      // Needed for a click without a move, where trackingValue_ has been set but editing_ still
      // holds the old width.
      editing_[Keys::width] = vl::Value(trackingValue_);
      commit();
      return true;
    }
    default:
      return false;
  }
}
