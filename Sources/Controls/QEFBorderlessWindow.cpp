#include "Controls/QEFBorderlessWindow.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QShortcut>
#include <cmath>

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
  if (answer.has_value() && !*answer) return;
  close();
}

bool QEFBorderlessWindow::dockWindowFrame(QRectF& frame, const QRectF& screen) {
  bool docked = false;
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
    dockWindowFrame(frame, whole);
  }
  return frame;
}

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
  inLeftMouseEvent_ = false;
  QWidget::mousePressEvent(event);
}

void QEFBorderlessWindow::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton) || commandHeld(event) || !moveable_) {
    QWidget::mouseMoveEvent(event);
    return;
  }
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
  if (fade_) {
    fade_->stop();
    delete fade_;
    fade_ = nullptr;
  }
  setWindowOpacity(1.0);
  QWidget::showEvent(event);
}

void QEFBorderlessWindow::fadeOutAndClose() {
  if (fade_ || !isVisible()) return;
  fade_ = new QPropertyAnimation(this, "windowOpacity", this);
  fade_->setDuration(kFadeOutMilliseconds);
  fade_->setStartValue(windowOpacity());
  fade_->setEndValue(0.0);
  connect(fade_, &QPropertyAnimation::finished, this, [this] {
    fade_->deleteLater();
    fade_ = nullptr;
    close();
    setWindowOpacity(1.0);
  });
  fade_->start();
}
