/*
 * Lays a backdrop behind the other widgets of each window the view enters and keeps it as large as
 * that window. event() notices the entry, enteredWindow() makes the backdrop and moves the event
 * filter over, and eventFilter() follows resizes. Subclasses choose the backdrop through
 * makeBackdrop().
 */
#include "Controls/VLPopoverContentView.h"

#include <QEvent>

#include "Controls/VLBackgroundView.h"
#include "Controls/VLSkin.h"

VLPopoverContentView::VLPopoverContentView(QWidget* parent) : QWidget(parent) {}

QList<QWidget*> VLPopoverContentView::backdrops() const {
  QList<QWidget*> out;
  // A backdrop destroyed along with its window leaves a null pointer here, which is skipped.
  for (const QPointer<QWidget>& b : backdrops_)
    if (b) out << b.data();
  return out;
}

QWidget* VLPopoverContentView::filledBackdrop(QWidget* window, const QColor& colour) const {
  auto* backdrop = new VLBackgroundView(window);
  backdrop->setBackgroundColor(colour);
  backdrop->setMouseDownCanMoveWindow(false);
  return backdrop;
}

QWidget* VLPopoverContentView::makeBackdrop(QWidget* window) const {
  return filledBackdrop(window, VLSkin::sharpContentViewColor());
}

// Entering a window: the first show in it, or a move into another one.
bool VLPopoverContentView::event(QEvent* event) {
  const bool result = QWidget::event(event);
  // A view without a parent is its own window, which is no entry. Comparing with window_ keeps
  // repeated shows in one window from adding more backdrops.
  if ((event->type() == QEvent::Show || event->type() == QEvent::ParentChange) && window() != this &&
      window() != window_.data())
    enteredWindow();
  // Forgetting the window makes a later return to it count as a new entry.
  if (event->type() == QEvent::ParentChange && window() == this) window_ = nullptr;
  return result;
}

void VLPopoverContentView::enteredWindow() {
  if (window_) window_->removeEventFilter(this);
  window_ = window();
  QWidget* backdrop = makeBackdrop(window_);
  backdrop->setGeometry(window_->rect());
  // Lowered before it is shown, so it does not cover its siblings even briefly.
  backdrop->lower();
  backdrop->show();
  backdrops_ << backdrop;
  window_->installEventFilter(this);
}

bool VLPopoverContentView::eventFilter(QObject* watched, QEvent* event) {
  // Backdrops left in earlier windows keep their size; those in the present window follow it.
  if (watched == window_ && event->type() == QEvent::Resize)
    for (QWidget* b : backdrops())
      if (b->parentWidget() == window_) b->setGeometry(window_->rect());
  return QWidget::eventFilter(watched, event);
}
