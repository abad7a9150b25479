/*
 * Paints a window's frame, moves or resizes that window by mouse, and tells it when the mouse is
 * over the head buttons. changeTrackingRect() lays out the hover rectangles; trackMouse() tests
 * points against them, fed by the view's own moves and by those its event filter sees on children,
 * and reports changes only. A left press stores the start frame, the mouse position and the mode;
 * the moves work from these until the release clears them.
 */
#include "Controls/VLSharpView.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "Controls/VLBackgroundView.h"
#include "Controls/VLSharpHeadButtonCell.h"
#include "Controls/VLSharpPanel.h"
#include "Controls/VLSharpWindow.h"
#include "Controls/VLSkin.h"

namespace {
constexpr int kResizeCorner = 16;
}

VLSharpView::VLSharpView(QWidget* parent) : QWidget(parent) {
  // Without tracking, moves arrive only while a button is held, and hovering would go unnoticed.
  setMouseTracking(true);
  // paintEvent() writes transparent pixels at the corners, which show as such only on a
  // translucent background.
  setAttribute(Qt::WA_TranslucentBackground);
}

void VLSharpView::setResizeble(bool resizable) {
  bResizeble_ = resizable;
  update();
}

int VLSharpView::tagOf(const QWidget* view) {
  if (auto* background = qobject_cast<const VLBackgroundView*>(view)) return background->tag();
  // A widget without the property gives 0, so it is not taken for the docked child. The view must
  // not be null.
  return view->property("tag").toInt();
}

QWidget* VLSharpView::taggedSubview() const {
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (tagOf(child) == 12) return child;
  return nullptr;
}

void VLSharpView::changeTrackingRect() {
  // Both are emptied first: an empty rectangle contains no point, so a panel has no full-screen
  // area and other windows have no hover area.
  headRect_ = fullScreenRect_ = QRectF();
  if (qobject_cast<VLSharpWindow*>(window())) {
    const QSizeF s = VLSharpHeadButtonCell::buttonSize();
    const QPointF c0 = VLSharpWindow::headButtonCenterByIndex(0), c2 = VLSharpWindow::headButtonCenterByIndex(2);
    // One rectangle spans the buttons from the first to the third: with centres at x 20 and 60 and
    // a width of 14 it runs from 13 to 67.
    headRect_ = QRectF(c0.x() - s.width() / 2, c0.y() - s.height() / 2, c2.x() - c0.x() + s.width(), s.height());
    const QSizeF l = VLSharpHeadButtonCell::largeButtonSize();
    const QPointF f = VLSharpWindow::fullScreenButtonCenterWithContentRect(QRectF(rect()));
    fullScreenRect_ = QRectF(f - QPointF(l.width() / 2, l.height() / 2), l);
  } else if (qobject_cast<VLSharpPanel*>(window())) {
    const QSizeF s = VLSharpHeadButtonCell::smallButtonSize();
    headRect_ = QRectF(VLSharpPanel::headButtonCenterByIndex(0) - QPointF(s.width() / 2, s.height() / 2), s);
  }
}

void VLSharpView::tellWindow(bool over) {
  if (auto* w = qobject_cast<VLSharpWindow*>(window())) w->mouseOnHeadButtons(over);
  if (auto* p = qobject_cast<VLSharpPanel*>(window())) p->mouseOnHeadButtons(over);
}

void VLSharpView::trackMouse(QPointF local) {
  const bool inside = headRect_.contains(local) || fullScreenRect_.contains(local);
  // The window hears only of crossings, not of each move inside or outside.
  if (inside == mouseInside_) return;
  mouseInside_ = inside;
  tellWindow(inside);
}

void VLSharpView::leaveEvent(QEvent* event) {
  // A leave that arrives while the cursor is still within the view's bounds keeps the hover state.
  if (mouseInside_ && !rect().contains(mapFromGlobal(QCursor::pos()))) {
    mouseInside_ = false;
    tellWindow(false);
  }
  QWidget::leaveEvent(event);
}

void VLSharpView::childEvent(QChildEvent* event) {
  if (event->added() && event->child()->isWidgetType()) {
    auto* child = static_cast<QWidget*>(event->child());
    // The child may still be under construction when it is added, so only plain QWidget calls are
    // made on it here.
    child->installEventFilter(this);
    child->setMouseTracking(true);
  }
  QWidget::childEvent(event);
}

// Mouse moves over the head buttons reach the buttons; the view follows them too.
bool VLSharpView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseMove && watched->isWidgetType()) {
    auto* w = static_cast<QWidget*>(watched);
    // The event holds the child's coordinates, while the hover rectangles are in the view's. The
    // event is not consumed, so the child still handles it.
    trackMouse(w->mapTo(this, static_cast<QMouseEvent*>(event)->position()));
  }
  return QWidget::eventFilter(watched, event);
}

void VLSharpView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The hover state is dropped before the rectangles are rebuilt, since it was found with the old
  // ones; the next mouse move sets it again.
  mouseInside_ = false;
  tellWindow(false);
  changeTrackingRect();
  if (auto* w = qobject_cast<VLSharpWindow*>(window())) w->placeAutosaveView();
}

void VLSharpView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QWidget* tagged = taggedSubview();
  const double W = width() - (tagged ? tagged->width() : 0), H = height();
  const double T = tagged ? tagged->height() : 0;
  const QRectF dirty = event->rect();
  auto image = [](const char* name) { return VLSkin::image(name); };
  const QImage LB = image("sharpLB"), LM = image("sharpLM"), LT = image("sharpLT"), MB = image("sharpMB"),
               MM = image("sharpMM"), MT = image("sharpMT"), RB = image("sharpRB"), RM = image("sharpRM"),
               RT = image("sharpRT");
  auto sz = [](const QImage& i) { return VLSkin::size(i); };
  // Rectangles are given with y up from the bottom, as the pieces are named.
  auto draw = [&](const QImage& piece, QRectF up, QPainter::CompositionMode mode, QRectF meets = QRectF()) {
    if (piece.isNull() || up.width() <= 0 || up.height() <= 0) return;
    // Turns y upwards into Qt's y downwards: in a view 300 high, a piece 20 high at y 0 is drawn
    // at 280.
    const QRectF r(up.x(), H - up.y() - up.height(), up.width(), up.height());
    // When a second rectangle is given, it decides in place of the piece's own whether the piece
    // is redrawn.
    const QRectF test = meets.isNull() ? r : QRectF(meets.x(), H - meets.y() - meets.height(), meets.width(), meets.height());
    if (!test.intersects(dirty)) return;
    painter.setCompositionMode(mode);
    painter.drawImage(r, piece);
  };
  using M = QPainter::CompositionMode;
  // The order matters: the centre replaces what was there, the side pieces are blended over it,
  // and the top right mask comes last.
  draw(MM, {0, sz(MB).height(), W, H - sz(MB).height() - sz(MT).height()}, M::CompositionMode_Source);
  draw(LB, {0, 0, sz(LB).width(), sz(LB).height()}, M::CompositionMode_Source);
  draw(LM, {0, sz(LB).height(), sz(LM).width(), H - sz(LB).height() - sz(LT).height()}, M::CompositionMode_SourceOver);
  draw(LT, {0, H - sz(LT).height(), sz(LT).width(), sz(LT).height()}, M::CompositionMode_Source);
  draw(MB, {sz(LB).width(), 0, W - sz(LB).width(), sz(MB).height()}, M::CompositionMode_Source);
  draw(MT, {sz(LT).width(), H - sz(MT).height(), W - sz(LT).width(), sz(MT).height()}, M::CompositionMode_Source);
  // The lower right corner is the left one mirrored; RB is laid over it only while the view is
  // resizable.
  draw(VLSkin::mirrored(LB), {W - sz(LB).width(), 0, sz(LB).width(), sz(LB).height()}, M::CompositionMode_Source,
       {W - sz(RB).width(), 0, sz(RB).width(), sz(RB).height()});
  if (bResizeble_)
    draw(RB, {W - sz(RB).width(), 0, sz(RB).width(), sz(RB).height()}, M::CompositionMode_SourceOver);
  // With H 300, LB and RB 20 high and a docked child 40 high, this edge runs from 20 up to 260 and
  // leaves the top 40 to the child.
  draw(RM, {W - sz(RM).width(), sz(LB).height(), sz(RM).width(), H - sz(RB).height() - T},
       M::CompositionMode_SourceOver);
  // DestinationIn keeps the pixels already drawn only as far as RT is opaque, which cuts the
  // corner out of the top piece. It must therefore follow MT.
  if (!tagged)
    draw(RT, {W - sz(RT).width(), H - sz(RT).height(), sz(RT).width(), sz(RT).height()},
         M::CompositionMode_DestinationIn);
}

void VLSharpView::takeSubviewsOf(QWidget* from, const QList<QWidget*>& keep) {
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!keep.contains(child)) {
      // Hidden at once but destroyed later from the event loop, so a child whose own handler led
      // here is not deleted while it runs.
      child->hide();
      child->deleteLater();
    }
  if (from) {
    for (QWidget* child : from->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      // setParent() moves a widget to (0, 0) and hides it, so the geometry is saved and put back
      // and the child shown again.
      const QRect g = child->geometry();
      child->setParent(this);
      child->setGeometry(g);
      child->show();
    }
    // Safe to delete only now that its children have moved out; a parent deletes the children it
    // still has.
    delete from;
  }
  // Null entries are allowed. Each raise goes on top of the last, so later entries lie above
  // earlier ones.
  for (QWidget* kept : keep)
    if (kept) {
      if (kept->parentWidget() != this) kept->setParent(this);
      kept->raise();
    }
}

QRect VLSharpView::frameBelowScreenTop(const QRect& frame) {
  QRect f = frame;
  // Only the top edge is checked, and moveTop() keeps the size: with the available area starting
  // at 25, a frame at 10 moves to 25 and one at 40 stays.
  if (QScreen* main = QGuiApplication::primaryScreen(); main && f.top() < main->availableGeometry().top())
    f.moveTop(main->availableGeometry().top());
  return f;
}

// A limit of zero means none, and the maximum wins over a larger minimum because it is applied
// last. From 400 x 300 with a minimum of 200 x 150, an offset of (-250, 20) gives 200 x 320: the
// width of 150 is raised, the height is free.
QRect VLSharpView::resizedFrame(const QRect& start, QPoint delta, QSize minimum, QSize maximum) {
  QRect frame(start.x(), start.y(), start.width() + delta.x(), start.height() + delta.y());
  if (minimum.width() > 0) frame.setWidth(std::max(frame.width(), minimum.width()));
  if (maximum.width() > 0) frame.setWidth(std::min(frame.width(), maximum.width()));
  if (minimum.height() > 0 && minimum.height() > frame.height()) frame.setHeight(minimum.height());
  if (maximum.height() > 0 && maximum.height() < frame.height()) frame.setHeight(maximum.height());
  return frame;
}

void VLSharpView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  QWidget* w = window();
  startWindowFrame_ = w->geometry();
  // Global coordinates, because the window moves under the mouse and local ones would shift with
  // it.
  startLocation_ = event->globalPosition().toPoint();
  QWidget* tagged = taggedSubview();
  const int right = width() - (tagged ? tagged->width() : 0);
  const QPointF p = event->position();
  // The corner is measured from the frame's right edge, left of a docked child: a view 500 wide
  // with a child of 100 has it begin at x 384. A press there on a view that is not resizable
  // starts neither mode.
  if (p.x() >= right - kResizeCorner && p.y() >= height() - kResizeCorner)
    isResizing_ = bResizeble_;
  else
    isDragging_ = true;
  event->accept();
}

void VLSharpView::mouseMoveEvent(QMouseEvent* event) {
  trackMouse(event->position());
  if (!(event->buttons() & Qt::LeftButton) || (!isResizing_ && !isDragging_)) return QWidget::mouseMoveEvent(event);
  QWidget* w = window();
  const QPoint delta = event->globalPosition().toPoint() - startLocation_;
  // Each move is computed from the start frame, not the last one, so after the size has stopped at
  // a limit the edge meets the mouse again on the way back.
  QRect frame = isResizing_ ? resizedFrame(startWindowFrame_, delta, w->minimumSize(), w->maximumSize())
                            : startWindowFrame_.translated(delta);
  if (frame == w->geometry()) return;
  if (auto* sharp = qobject_cast<VLSharpWindow*>(w))
    sharp->setFrame(frame);
  else if (auto* panel = qobject_cast<VLSharpPanel*>(w))
    panel->setFrame(frame);
  else
    w->setGeometry(frame);
  event->accept();
}

void VLSharpView::mouseReleaseEvent(QMouseEvent* event) {
  startWindowFrame_ = QRect();
  startLocation_ = QPoint();
  // A press sets at most one of the two flags, so clearing one is enough.
  if (isResizing_)
    isResizing_ = false;
  else
    isDragging_ = false;
  QWidget::mouseReleaseEvent(event);
}
