/*
 * Draws an underlined title and opens its address on a left press, Space or Return. Painting, hit
 * testing, the cursor and the size hint all start from titleRect(), so they agree on where the
 * text lies.
 */
#include "Controls/VLLinkView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "Controls/VLSkin.h"
#include "Controls/VLURLOpener.h"

VLLinkView::VLLinkView(QWidget* parent) : QWidget(parent) {
  // Without tracking, move events come only while a button is held, and the cursor would not
  // change on hover.
  setMouseTracking(true);
  setFocusPolicy(Qt::TabFocus);
}

void VLLinkView::setTitle(const QString& title) {
  if (title == title_) return;
  title_ = title;
  setAccessibleName(title);
  // The size hint depends on the title's width, so the layout has to ask for it again.
  updateGeometry();
  update();
}

QFont VLLinkView::titleFont() const {
  QFont f = VLSkin::font(11);
  f.setUnderline(true);
  return f;
}

QRectF VLLinkView::titleRect() const {
  const QFontMetricsF fm(titleFont());
  return {3, 3, fm.horizontalAdvance(title_), fm.height()};
}

Qt::CursorShape VLLinkView::cursorAt(QPointF point) const {
  return titleRect().contains(point) ? Qt::PointingHandCursor : Qt::ArrowCursor;
}

// Adds the margin of 3 on both sides: a title of 50 x 14 gives 56 x 20.
QSize VLLinkView::sizeHint() const { return (titleRect().size() + QSizeF(6, 6)).toSize(); }

void VLLinkView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(titleFont());
  painter.setPen(palette().color(QPalette::Link));
  const QRectF t = titleRect();
  const QRectF shown(t.left(), t.top(), std::min<double>(width(), t.width()), t.height());
  painter.drawText(shown, Qt::AlignLeft | Qt::AlignTop,
                   painter.fontMetrics().elidedText(title_, Qt::ElideRight, int(shown.width())));
  // The ring surrounds the text as shown, not the full width of a shortened title.
  if (hasFocus()) VLSkin::drawFocusRing(painter, shown.adjusted(-2, -1, 2, 1), 2);
}

void VLLinkView::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  // The press counts on the title alone, not on the empty rest of the view, and an invalid address
  // makes it inert.
  if (event->button() == Qt::LeftButton && url_.isValid() && titleRect().contains(event->position()))
    VLURLOpener::open(url_);
}

void VLLinkView::mouseMoveEvent(QMouseEvent* event) {
  setCursor(cursorAt(event->position()));
  QWidget::mouseMoveEvent(event);
}

void VLLinkView::keyPressEvent(QKeyEvent* event) {
  // With an invalid address the keys go to the base class, which leaves them for the parent
  // widget.
  if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) && url_.isValid()) {
    VLURLOpener::open(url_);
    return;
  }
  QWidget::keyPressEvent(event);
}
