/*
 * Shows a row of named images and opens one shared URL on a left press over any of them that has a
 * picture. Painting and hit testing both use cellRect, so they agree on where a cell lies. The
 * hand cursor and the press test the same conditions.
 */
#include "Controls/VLTagImageMatrix.h"

#include <QMouseEvent>
#include <QPainter>

#include "Controls/VLSkin.h"
#include "Controls/VLURLOpener.h"

// Without mouse tracking, moves arrive only while a button is held, and the cursor would not
// change on hover.
VLTagImageMatrix::VLTagImageMatrix(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

void VLTagImageMatrix::setTagList(const QStringList& names) {
  names_ = names;
  // Cells repeat every 21 points with no gap after the last: three names give 3 * 21 - 3 = 60.
  setFixedSize(names.isEmpty() ? 0 : int(names.size()) * 21 - 3, 18);
  update();
}

void VLTagImageMatrix::setURLString(const QString& url) { urlString_ = url; }

int VLTagImageMatrix::cellAt(QPoint point) const {
  for (int i = 0; i < names_.size(); ++i)
    if (cellRect(i).contains(point)) return i;
  // A point in no cell gives -1, which cellHasImage turns down.
  return -1;
}

bool VLTagImageMatrix::cellHasImage(int index) const {
  return index >= 0 && index < names_.size() && VLSkin::hasImage(names_[index]);
}

Qt::CursorShape VLTagImageMatrix::cursorAt(QPoint point) const {
  return !urlString_.isEmpty() && cellHasImage(cellAt(point)) ? Qt::PointingHandCursor : Qt::ArrowCursor;
}

void VLTagImageMatrix::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  for (int i = 0; i < names_.size(); ++i) {
    const QImage picture = VLSkin::image(names_[i]);
    if (!picture.isNull()) painter.drawImage(VLSkin::fitRect(VLSkin::size(picture), cellRect(i), true), picture);
  }
}

void VLTagImageMatrix::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  if (event->button() == Qt::LeftButton && !urlString_.isEmpty() && cellHasImage(cellAt(event->position().toPoint())))
    VLURLOpener::open(QUrl(urlString_));
}

void VLTagImageMatrix::mouseMoveEvent(QMouseEvent* event) {
  setCursor(cursorAt(event->position().toPoint()));
  QWidget::mouseMoveEvent(event);
}
