/*
 * Acts as a simple picture button: a left release inside the view, Space or Return emits
 * clicked().
 */
#include "Controls/VLClickImageView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "Controls/VLSkin.h"

// Focus comes by the Tab key and not by a click, so clicking leaves the keyboard focus where it
// was.
VLClickImageView::VLClickImageView(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::TabFocus); }

void VLClickImageView::setImage(const QImage& image) {
  image_ = image;
  update();
}

void VLClickImageView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (!image_.isNull()) painter.drawImage(VLSkin::fitRect(VLSkin::size(image_), QRectF(rect()), false), image_);
  if (hasFocus()) VLSkin::drawFocusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 3);
}

void VLClickImageView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // Accepting the press keeps it from the parent and makes this view receive the matching
    // release.
    event->accept();  // nothing happens on the press
    return;
  }
  QWidget::mousePressEvent(event);
}

void VLClickImageView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // Dragging out before letting go cancels the click.
    if (rect().contains(event->position().toPoint())) Q_EMIT clicked();
    event->accept();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void VLClickImageView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) {
    Q_EMIT clicked();
    return;
  }
  QWidget::keyPressEvent(event);
}
