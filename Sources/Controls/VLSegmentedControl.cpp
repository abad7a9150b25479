/*
 * Lays out segments of equal width and keeps one selected index, -1 for none. Mouse and keys both
 * end in setSelectedSegment, which clamps the index and repaints and signals only when it really
 * changes. Painting and hit testing divide the width by the same count, so a click selects the
 * segment drawn under it.
 */
#include "Controls/VLSegmentedControl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "Controls/VLSkin.h"

VLSegmentedControl::VLSegmentedControl(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }

void VLSegmentedControl::setLabels(const QStringList& labels) {
  labels_ = labels;
  setAccessibleName(labels.join(QStringLiteral(" / ")));
  // The new labels are already stored, so the count is the new one: with segment 4 selected, a cut
  // to 3 labels selects 2, and an empty list selects -1.
  if (selected_ >= segmentCount()) setSelectedSegment(segmentCount() - 1);
  updateGeometry();
  update();
}

void VLSegmentedControl::setSelectedSegment(int segment) {
  const int s = segment < 0 || labels_.isEmpty() ? -1 : std::min(segment, segmentCount() - 1);
  if (s == selected_) return;
  selected_ = s;
  update();
  // Sent after the index is stored, so a slot that reads selectedSegment() gets the new value.
  Q_EMIT selectedSegmentChanged(selected_);
}

QRectF VLSegmentedControl::segmentRect(int segment) const {
  if (labels_.isEmpty()) return {};
  const double w = double(width()) / segmentCount();
  return {segment * w, 0, w, double(height())};
}

int VLSegmentedControl::segmentAt(QPointF point) const {
  if (labels_.isEmpty() || !rect().contains(point.toPoint())) return -1;
  // A width of 90 with 3 segments gives 30 each, so x = 65 falls in segment 2; the clamp keeps
  // rounding at the edges inside the row.
  return std::clamp(int(point.x() / (double(width()) / segmentCount())), 0, segmentCount() - 1);
}

QSize VLSegmentedControl::sizeHint() const {
  const QFontMetrics fm(VLSkin::font(11));
  int widest = 30;
  for (const QString& l : labels_) widest = std::max(widest, fm.horizontalAdvance(l) + 16);
  return {widest * std::max(1, segmentCount()), 25};
}

void VLSegmentedControl::paintEvent(QPaintEvent*) {
  if (labels_.isEmpty()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setFont(VLSkin::font(11));
  const int n = segmentCount();
  for (int i = 0; i < n; ++i) {
    const QString suffix = i == selected_ ? "_on" : "";
    const QImage cap = VLSkin::image("VL_fill_left" + suffix), centre = VLSkin::image("VL_fill_center" + suffix);
    const QRectF slot = segmentRect(i);
    // A single segment is first and last at once and gets both rounded ends.
    VLSkin::drawThreePart(painter, slot, i == 0 ? cap : centre, centre, i == n - 1 ? VLSkin::mirrored(cap) : centre);
    // A dividing line is drawn only between two unselected neighbours: of 4 segments with 1
    // selected, only segment 3 has one at its left.
    if (i > 0 && i != selected_ && i - 1 != selected_) painter.fillRect(QRectF(slot.left(), 4, 1, height() - 8), VLSkin::white(0.18));
    painter.setPen(VLSkin::white(0.76));  // the caption colour, selected or not
    painter.drawText(slot, Qt::AlignCenter,
                     painter.fontMetrics().elidedText(labels_[i], Qt::ElideRight, int(slot.width()) - 4));
  }
  if (hasFocus()) VLSkin::drawFocusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 4);
}

void VLSegmentedControl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !isEnabled()) return QWidget::mousePressEvent(event);
  if (const int s = segmentAt(event->position()); s >= 0) setSelectedSegment(s);
}

void VLSegmentedControl::keyPressEvent(QKeyEvent* event) {
  // At either end the key goes on to the base class. With nothing selected, Right picks segment 0
  // (-1 + 1) and Left is passed on.
  if (event->key() == Qt::Key_Left && selected_ > 0) return setSelectedSegment(selected_ - 1);
  if (event->key() == Qt::Key_Right && selected_ + 1 < segmentCount()) return setSelectedSegment(selected_ + 1);
  QWidget::keyPressEvent(event);
}
