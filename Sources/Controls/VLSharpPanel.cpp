/*
 * Sets up a frameless tool window filled by a frame view, which holds both the content and the
 * close button. An event filter on the application catches left presses in the top strip over the
 * panel's child widgets and sends them to the frame view instead. From that press to the release,
 * mouseOn_ keeps the drag going there, even when the pointer leaves the strip. The flag set by
 * mouseOnHeadButtons keeps the strip from taking presses while the pointer is over the close
 * button.
 */
#include "Controls/VLSharpPanel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QShortcut>

#include "Controls/VLSharpHeadButton.h"
#include "Controls/VLSharpView.h"

// The frame view must be built before the close button, which takes it as its parent; the order of
// the members in the class ensures this.
VLSharpPanel::VLSharpPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint),
      lightContentView_(new VLSharpView(this)),
      headCloseButton_(VLSharpHeadButton::smallButtonWithCentralPoint(headButtonCenterByIndex(0), lightContentView_)) {
  setAttribute(Qt::WA_TranslucentBackground);
  headCloseButton_->setButtonType(VLSharpHeadButtonCell::SmallClose);
  headCloseButton_->setAccessibleName(tr("Close"));
  connect(headCloseButton_, &QAbstractButton::clicked, this, &VLSharpPanel::performClose);
  for (QKeySequence keys : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)}) {
    auto* shortcut = new QShortcut(keys, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &VLSharpPanel::performClose);
  }
  // On the application rather than on single widgets, so content moved in later is covered as
  // well. Qt removes the filter when the panel is destroyed.
  qApp->installEventFilter(this);
}

VLSharpPanel::~VLSharpPanel() = default;

void VLSharpPanel::performClose() {
  // The panel is hidden, not deleted, and is already hidden when the signal's receivers run.
  hide();
  Q_EMIT closedByUser();
}

void VLSharpPanel::setContentView(QWidget* view) {
  lightContentView_->takeSubviewsOf(view, {headCloseButton_});
  // Above the content, which may cover the panel's top left corner.
  headCloseButton_->raise();
  headCloseButton_->show();
}

void VLSharpPanel::mouseOnHeadButtons(bool over) {
  mouseInTrackingRect_ = over;
  headCloseButton_->setMOver(over);
}

void VLSharpPanel::setFrame(const QRect& frame) {
  setGeometry(VLSharpView::frameBelowScreenTop(frame));
  lightContentView_->changeTrackingRect();
}

void VLSharpPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  lightContentView_->setGeometry(rect());
}

// A press in the top strip drags the frame, whatever lies under it.
bool VLSharpPanel::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
    return QWidget::eventFilter(watched, event);
  // sendEvent passes through this filter again, and forwarding_ lets that copy through. Presses on
  // the frame view itself need no forwarding. The filter also sees objects that are not widgets,
  // which the cast below must not get.
  if (forwarding_ || watched == lightContentView_ || watched == this || !watched->isWidgetType())
    return QWidget::eventFilter(watched, event);
  auto* target = static_cast<QWidget*>(watched);
  if (target->window() != this) return QWidget::eventFilter(watched, event);
  auto* mouse = static_cast<QMouseEvent*>(event);
  const QPointF inPanel = mapFromGlobal(mouse->globalPosition());
  auto forward = [&] {
    const QPointF local = lightContentView_->mapFromGlobal(mouse->globalPosition());
    // The original position is relative to the widget under the pointer, so the copy carries one
    // relative to the frame view.
    QMouseEvent copy(type, local, local, mouse->globalPosition(), mouse->button(), mouse->buttons(),
                     mouse->modifiers());
    forwarding_ = true;
    QApplication::sendEvent(lightContentView_, &copy);
    forwarding_ = false;
    return true;
  };
  // A press at y = 17 starts a drag and one at 18 goes to the content. Returning true keeps the
  // widget underneath from seeing the press.
  if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton && inPanel.y() < kTitleStrip &&
      !mouseInTrackingRect_ && target != headCloseButton_) {
    mouseOn_ = true;
    return forward();
  }
  if (mouseOn_ && type == QEvent::MouseMove) return forward();
  if (mouseOn_ && type == QEvent::MouseButtonRelease) {
    // Forwarded before the flag is cleared, so isFrameDragFromTopStrip() is still true while the
    // frame view handles the release.
    forward();
    mouseOn_ = false;
    return true;
  }
  return QWidget::eventFilter(watched, event);
}
