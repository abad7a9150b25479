/*
 * Moves a frameless window by mouse, and shows it as a pop-up with an arrow that can fade itself
 * away. A press stores the mouse position and the window frame; each later move computes the frame
 * afresh from that pair through draggedFrame, which clamps and then docks. showRelativeToRect gets
 * its place from popUpFrame, then sets the arrow edge, the arrow tip and the contents margins,
 * which paintEvent reads to draw the bubble. fade_ is non-null while a fade runs, so
 * fadeOutAndClose and showEvent both test it first.
 */
#include "Controls/QEFBorderlessWindow.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>
#include <QShortcut>
#include <algorithm>
#include <cmath>

#include "Controls/VLSkin.h"
#include "Platform/Foundation/NotificationCenter.h"

namespace {

constexpr double kDockThreshold = 11;
constexpr double kKeepVisible = 10;
constexpr int kFadeOutMilliseconds = 150;

// Ctrl stands where a Mac would use Command.
bool commandHeld(const QMouseEvent* event) { return event->modifiers() & Qt::ControlModifier; }

}  // namespace

QEFBorderlessWindow::QEFBorderlessWindow(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  auto* close = new QShortcut(QKeySequence::Close, this);
  close->setContext(Qt::WindowShortcut);
  connect(close, &QShortcut::activated, this, &QEFBorderlessWindow::performClose);
}

QEFBorderlessWindow::~QEFBorderlessWindow() = default;

void QEFBorderlessWindow::performClose() {
  std::optional<bool> answer;
  if (delegateShouldClose_)
    answer = delegateShouldClose_(this);
  else
    answer = windowShouldClose();
  // No answer counts as yes, so the default windowShouldClose lets the window close.
  if (answer.has_value() && !*answer) return;
  close();
}

bool QEFBorderlessWindow::dockWindowFrame(QRectF& frame, const QRectF& screen) {
  bool docked = false;
  // Truncation widens the reach to just under 12: a gap of 11.9 becomes 11 and docks, a gap of 12
  // does not.
  auto near = [](double difference) { return std::fabs(std::trunc(difference)) <= kDockThreshold; };
  if (near(frame.left() - screen.left())) {
    docked = docked || frame.left() != screen.left();
    frame.moveLeft(screen.left());
  }
  if (near(frame.bottom() - screen.bottom())) {
    docked = docked || frame.bottom() != screen.bottom();
    frame.moveBottom(screen.bottom());
  }
  const double right = std::trunc(frame.right() - screen.right());
  if (std::fabs(right) <= kDockThreshold) {
    docked = docked || right != 0;
    // Shifts by the truncated distance, so a fraction stays: right edges 1910.6 and 1920 give -9,
    // and the frame ends at 1919.6.
    frame.moveLeft(frame.left() - right);
  }
  const double top = std::trunc(frame.top() - screen.top());
  if (std::fabs(top) <= kDockThreshold) {
    docked = docked || top != 0;
    frame.moveTop(frame.top() - top);
  }
  return docked;
}

QRectF QEFBorderlessWindow::draggedFrame(const QRectF& startFrame, QPointF delta, const QRectF& available,
                                         const QRectF& whole, bool primary, bool free) {
  QRectF frame = startFrame.translated(delta);
  if (primary && frame.top() < available.top()) frame.moveTop(available.top());
  if (available.bottom() - frame.top() < kKeepVisible) frame.moveTop(available.bottom() - kKeepVisible);
  if (!free) {
    dockWindowFrame(frame, available);
    // The second pass starts from the first one's result, so where both areas have an edge within
    // reach the whole screen's edge wins.
    dockWindowFrame(frame, whole);
  }
  return frame;
}

// Both values stay fixed for the drag. Since moves are measured from here and not from the last
// position, a docked window comes free once the mouse has gone far enough: a left edge starting at
// 0 stays there for an offset of 11 and goes to 12 for an offset of 12.
void QEFBorderlessWindow::beginDrag(QPointF globalPosition) {
  originalMouseLocation_ = globalPosition;
  windowFrame_ = QRectF(frameGeometry());
  inLeftMouseEvent_ = true;
}

void QEFBorderlessWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && !commandHeld(event) && moveable_) {
    beginDrag(event->globalPosition());
    event->accept();
    return;
  }
  // Leaves no old drag running, so a later plain left move starts a new one from where the mouse
  // then is.
  inLeftMouseEvent_ = false;
  QWidget::mousePressEvent(event);
}

void QEFBorderlessWindow::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton) || commandHeld(event) || !moveable_) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  // A drag can start without its press, as when Ctrl was held at the press and let go later;
  // starting here makes the first offset zero, so the window does not jump.
  if (!inLeftMouseEvent_) beginDrag(event->globalPosition());
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRectF frame = draggedFrame(windowFrame_, event->globalPosition() - originalMouseLocation_,
                                    QRectF(screen->availableGeometry()), QRectF(screen->geometry()),
                                    screen == QGuiApplication::primaryScreen(),
                                    event->modifiers() & Qt::ShiftModifier);
  auto& center = vl::NotificationCenter::defaultCenter();
  center.postNotification(NSWindowWillMoveNotification, this);
  move(QPointF(frame.topLeft()).toPoint());
  center.postNotification(NSWindowDidMoveNotification, this);
  event->accept();
}

void QEFBorderlessWindow::mouseReleaseEvent(QMouseEvent* event) {
  inLeftMouseEvent_ = false;
  QWidget::mouseReleaseEvent(event);
}

void QEFBorderlessWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && closesWhenInactive_ && isVisible() && !isActiveWindow())
    fadeOutAndClose();
}

void QEFBorderlessWindow::showEvent(QShowEvent* event) {
  // Showing again during a fade cancels it. Stopping early does not emit finished, so the close
  // waiting there does not run, and the half-faded opacity is put back to full.
  if (fade_) {
    fade_->stop();
    delete fade_;
    fade_ = nullptr;
  }
  setWindowOpacity(1.0);
  QWidget::showEvent(event);
}

void QEFBorderlessWindow::fadeOutAndClose() {
  // A running fade is left to finish, so repeated loss of activation neither restarts it nor
  // closes twice.
  if (fade_ || !isVisible()) return;
  fade_ = new QPropertyAnimation(this, "windowOpacity", this);
  fade_->setDuration(kFadeOutMilliseconds);
  fade_->setStartValue(windowOpacity());
  fade_->setEndValue(0.0);
  // Deletion is deferred because the animation is still emitting this signal. Opacity returns to
  // full only after close(), so the window does not flash up and starts opaque if reused. The
  // delegate is not asked, as this bypasses performClose().
  connect(fade_, &QPropertyAnimation::finished, this, [this] {
    fade_->deleteLater();
    fade_ = nullptr;
    close();
    setWindowOpacity(1.0);
  });
  fade_->start();
}

QRect QEFBorderlessWindow::popUpFrame(QSize size, const QRect& anchor, const QRect& available, Qt::Edge preferred,
                                      Qt::Edge* side) {
  auto place = [&](Qt::Edge edge) {
    QRect frame(QPoint(0, 0), size);
    switch (edge) {
      case Qt::RightEdge:
        // QRect::right() is the last column inside, hence the 1: an anchor at x 100, 20 wide, has
        // right() 119 and the pop-up starts at 120.
        frame.moveLeft(anchor.right() + 1);
        frame.moveTop(anchor.top() + (anchor.height() - size.height()) / 2);
        break;
      case Qt::LeftEdge:
        frame.moveRight(anchor.left() - 1);
        frame.moveTop(anchor.top() + (anchor.height() - size.height()) / 2);
        break;
      case Qt::BottomEdge:
        frame.moveTop(anchor.bottom() + 1);
        frame.moveLeft(anchor.left() + (anchor.width() - size.width()) / 2);
        break;
      case Qt::TopEdge:
        frame.moveBottom(anchor.top() - 1);
        frame.moveLeft(anchor.left() + (anchor.width() - size.width()) / 2);
        break;
    }
    return frame;
  };
  auto opposite = [](Qt::Edge e) {
    switch (e) {
      case Qt::RightEdge:
        return Qt::LeftEdge;
      case Qt::LeftEdge:
        return Qt::RightEdge;
      case Qt::TopEdge:
        return Qt::BottomEdge;
      default:
        return Qt::TopEdge;
    }
  };
  auto fits = [&](const QRect& f, Qt::Edge e) {
    const bool horizontal = e == Qt::LeftEdge || e == Qt::RightEdge;
    return horizontal ? f.left() >= available.left() && f.right() <= available.right()
                      : f.top() >= available.top() && f.bottom() <= available.bottom();
  };
  Qt::Edge edge = preferred;
  QRect frame = place(edge);
  // Switches only when the opposite side has room. With room on neither, the preferred side stays
  // and the shifts below may push the frame over the anchor.
  if (!fits(frame, edge) && fits(place(opposite(edge)), opposite(edge))) {
    edge = opposite(edge);
    frame = place(edge);
  }
  // Along the side: kept inside the available area.
  if (frame.bottom() > available.bottom()) frame.moveBottom(available.bottom());
  // Top and left come after bottom and right so that they win when the frame is larger than the
  // area: 900 high in rows 0 to 799 goes to top -100, then to 0.
  if (frame.top() < available.top()) frame.moveTop(available.top());
  if (frame.right() > available.right()) frame.moveRight(available.right());
  if (frame.left() < available.left()) frame.moveLeft(available.left());
  if (side) *side = edge;
  return frame;
}

void QEFBorderlessWindow::showRelativeToRect(const QRect& anchor, Qt::Edge preferred) {
  QScreen* screen = QGuiApplication::screenAt(anchor.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect available = screen ? screen->availableGeometry() : QRect(anchor.center() - QPoint(2000, 2000), QSize(4000, 4000));
  Qt::Edge side = preferred;
  const QRect frame = popUpFrame(size(), anchor, available, preferred, &side);
  // The window's edge that faces the anchor carries the arrow.
  Qt::Edge arrow = side == Qt::RightEdge ? Qt::LeftEdge
                   : side == Qt::LeftEdge ? Qt::RightEdge
                   : side == Qt::BottomEdge ? Qt::TopEdge
                                            : Qt::BottomEdge;
  arrowEdge_ = arrow;
  const QPointF centre = QPointF(anchor.center()) - QPointF(frame.topLeft());
  // Keeps the tip 12 from either end when shifting has moved the frame off the anchor's centre: a
  // centre at 5 becomes 12. The side must be at least 24 long, as std::clamp needs ordered bounds.
  const double along = arrow == Qt::LeftEdge || arrow == Qt::RightEdge
                           ? std::clamp(centre.y(), double(kArrowHalfWidth + 4), double(frame.height() - kArrowHalfWidth - 4))
                           : std::clamp(centre.x(), double(kArrowHalfWidth + 4), double(frame.width() - kArrowHalfWidth - 4));
  switch (arrow) {
    case Qt::LeftEdge:
      arrowTip_ = {0, along};
      setContentsMargins(kArrowDepth, 0, 0, 0);
      break;
    case Qt::RightEdge:
      arrowTip_ = {double(frame.width()), along};
      setContentsMargins(0, 0, kArrowDepth, 0);
      break;
    case Qt::TopEdge:
      arrowTip_ = {along, 0};
      setContentsMargins(0, kArrowDepth, 0, 0);
      break;
    case Qt::BottomEdge:
      arrowTip_ = {along, double(frame.height())};
      setContentsMargins(0, 0, 0, kArrowDepth);
      break;
  }
  setGeometry(frame);
  show();
  raise();
  activateWindow();
  update();
}

void QEFBorderlessWindow::paintEvent(QPaintEvent* event) {
  if (!arrowEdge_) return QWidget::paintEvent(event);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF body = QRectF(contentsRect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath bubble;
  bubble.addRoundedRect(body, 6, 6);
  QPolygonF arrow;
  const QPointF t = arrowTip_;
  // One more than the depth makes the arrow overlap the body: with the arrow on the left, the body
  // starts at 8.5 and the arrow's base lies at 9. United then yields a single outline with no line
  // across the base.
  const double w = kArrowHalfWidth, d = kArrowDepth + 1;
  switch (*arrowEdge_) {
    case Qt::LeftEdge:
      arrow << t << t + QPointF(d, -w) << t + QPointF(d, w);
      break;
    case Qt::RightEdge:
      arrow << t << t + QPointF(-d, -w) << t + QPointF(-d, w);
      break;
    case Qt::TopEdge:
      arrow << t << t + QPointF(-w, d) << t + QPointF(w, d);
      break;
    case Qt::BottomEdge:
      arrow << t << t + QPointF(-w, -d) << t + QPointF(w, -d);
      break;
  }
  QPainterPath tip;
  tip.addPolygon(arrow);
  tip.closeSubpath();
  bubble = bubble.united(tip);
  painter.setPen(QPen(VLSkin::white(0.1), 1));
  painter.setBrush(VLSkin::sharpBackgroundViewColor());
  painter.drawPath(bubble);
}
