#include "Controls/VLGradientPanelController.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "Controls/VLControlsDrawing.h"
#include "Controls/VLGradientControl.h"
#include "VelloraColorAdditions.h"

namespace {

// The frame of the pop-over: a top-level pop-up that closes on a click outside.
QWidget* makePopoverWindow() {
  auto* w = new QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint);
  w->setAttribute(Qt::WA_DeleteOnClose, false);
  w->setAccessibleName(QObject::tr("Gradient"));
  return w;
}

// Tells the controller when its pop-over hides, however it closed.
class HideWatcher : public QObject {
 public:
  explicit HideWatcher(std::function<void()> hidden, QObject* parent) : QObject(parent), hidden_(std::move(hidden)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide && hidden_) hidden_();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> hidden_;
};

}  // namespace

VLGradientPanelController& VLGradientPanelController::sharedGradientPanelController() {
  static VLGradientPanelController controller;
  return controller;
}

bool VLGradientPanelController::load() {
  if (popover_ && control_) return true;
  QWidget* popover = makePopoverWindow();
  ++loads_;
  popover->setAutoFillBackground(true);
  QPalette palette = popover->palette();
  palette.setColor(QPalette::Window, VLControlsDrawing::toQColor(VelloraColorAdditions::sharpBackgroundViewColor()));
  popover->setPalette(palette);
  auto* layout = new QVBoxLayout(popover);
  layout->setContentsMargins(8, 8, 8, 8);
  auto* control = new VLGradientControl(popover);
  control->setObjectName("gradientControl");
  control->setFixedSize(60, 220);
  layout->addWidget(control);
  popover->installEventFilter(new HideWatcher(
      [this] {
        if (willClose_) willClose_();
      },
      popover));
  popover_ = popover;
  control_ = control;
  return true;
}

void VLGradientPanelController::showPanelWithGradient(QWidget* sender, const std::shared_ptr<vl::Object>& controller,
                                                      vl::ValueBinding::UndoManagerSource undo,
                                                      const std::string& keyPath) {
  if (!load()) return;
  binding_.reset();
  binding_ = std::make_unique<vl::ValueBinding>(control_.data(), controller, keyPath, std::move(undo));
  popover_->adjustSize();
  if (sender) {
    // At the sender's right edge, centred on it, kept on its screen.
    const QPoint anchor = sender->mapToGlobal(QPoint(sender->width(), sender->height() / 2));
    QPoint topLeft(anchor.x() + 4, anchor.y() - popover_->height() / 2);
    if (QScreen* screen = sender->screen()) {
      const QRect area = screen->availableGeometry();
      if (topLeft.x() + popover_->width() > area.right())
        topLeft.setX(sender->mapToGlobal(QPoint(0, 0)).x() - popover_->width() - 4);
      topLeft.setY(std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() - popover_->height())));
    }
    popover_->move(topLeft);
  }
  popover_->show();
}

void VLGradientPanelController::hidePanel() {
  if (popover_) popover_->hide();
}

bool VLGradientPanelController::isVisible() const { return popover_ && popover_->isVisible(); }
