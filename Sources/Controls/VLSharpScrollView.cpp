/*
 * Keeps a scroll area's two scroll bars in line with the style's wish for overlay or plain
 * scrollers, and sends wheel events one of three ways. The constructor installs the plain kind and
 * lets scrollerInit() swap it where overlay is wanted; a later style change runs the same swap.
 * The wheel flags are read at each event, and pass-through wins over sideways scrolling.
 */
#include "Controls/VLSharpScrollView.h"

#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <cmath>

#include "Controls/VLScroller.h"
#include "Controls/VLSharpScroller.h"

VLSharpScrollView::VLSharpScrollView(QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBar(new VLSharpScroller(Qt::Vertical));
  setHorizontalScrollBar(new VLSharpScroller(Qt::Horizontal));
  if (areScrollersOverlay()) scrollerInit();
}

bool VLSharpScrollView::areScrollersOverlay() const {
  return style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this) != 0;
}

QScrollBar* VLSharpScrollView::scrollerWithOrientation(Qt::Orientation orientation) const {
  if (areScrollersOverlay()) return new VLScroller(orientation);
  return new VLSharpScroller(orientation);
}

void VLSharpScrollView::scrollerInit() {
  for (Qt::Orientation o : {Qt::Vertical, Qt::Horizontal}) {
    QScrollBar* present = o == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
    QScrollBar* replacement = scrollerWithOrientation(o);
    // inherits() also holds for the same class. The new bar has no parent yet, so it must be
    // deleted here; an installed one belongs to the scroll area, which deletes the bar it
    // replaces.
    if (present && replacement->metaObject()->inherits(present->metaObject())) {
      delete replacement;
      continue;
    }
    if (o == Qt::Vertical)
      setVerticalScrollBar(replacement);
    else
      setHorizontalScrollBar(replacement);
  }
}

int VLSharpScrollView::scrollDistance(double wheelSteps) {
  // Halves round away from zero: a wheel delta of 15 is 0.125 step, or 0.5 point, and scrolls by
  // 1.
  return static_cast<int>(std::lround(static_cast<float>(4 * wheelSteps)));
}

void VLSharpScrollView::wheelEvent(QWheelEvent* event) {
  if (passThruScrolling_) {
    event->ignore();  // the enclosing view scrolls
    return;
  }
  if (!preferHorizontalScrolling_) {
    QScrollArea::wheelEvent(event);
    return;
  }
  // Qt reports 120 per wheel step, so a y delta of 120 lowers the horizontal value by 4.
  const double dy = event->angleDelta().y() / 120.0, dx = event->angleDelta().x() / 120.0;
  horizontalScrollBar()->setValue(horizontalScrollBar()->value() - scrollDistance(dy));
  verticalScrollBar()->setValue(verticalScrollBar()->value() + scrollDistance(dx));
  event->accept();
}

void VLSharpScrollView::changeEvent(QEvent* event) {
  QScrollArea::changeEvent(event);
  if (event->type() == QEvent::StyleChange) {
    scrollerInit();
    update();
  }
}
