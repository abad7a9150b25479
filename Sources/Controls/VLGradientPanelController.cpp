/*
 * Builds one pop-over window around a gradient editor on first use and keeps it for later
 * requests. Each show replaces the binding, so the editor follows the object and key path of the
 * latest caller, and then sizes and places the window. A hide by any route reaches the close
 * callback through an event filter on the window.
 */
#include "Controls/VLGradientPanelController.h"

#include <QEvent>
#include <QVBoxLayout>

#include "Controls/QEFBorderlessWindow.h"
#include "Controls/VLBackgroundView.h"
#include "Controls/VLSkin.h"
#include "Controls/VLGradientControl.h"
#include "VelloraColorAdditions.h"

namespace {

// The frame of the pop-over: a borderless top-level window that fades out and
// closes when it stops being active (a click outside it).
QEFBorderlessWindow* makePopoverWindow() {
  auto* w = new QEFBorderlessWindow();
  // Closing must leave the window alive, so that load() finds it again and the next show reuses it
  // with its editor.
  w->setAttribute(Qt::WA_DeleteOnClose, false);
  w->setAccessibleName(QObject::tr("Gradient"));
  w->setClosesWhenInactive(true);
  return w;
}

// Tells the controller when its pop-over hides, however it closed.
class HideWatcher : public QObject {
 public:
  explicit HideWatcher(std::function<void()> hidden, QObject* parent) : QObject(parent), hidden_(std::move(hidden)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The hide is only observed; the base class answer lets the window go on to handle it.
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
  // Both are QPointers, which turn null when their widget is destroyed, so losing either one leads
  // to a new build.
  if (popover_ && control_) return true;
  QEFBorderlessWindow* popover = makePopoverWindow();
  ++loads_;
  auto* frame = new QVBoxLayout(popover);
  frame->setContentsMargins(0, 0, 0, 0);
  auto* container = new VLBackgroundView(popover);
  container->setObjectName("gradientPanelContainerView");
  container->setBackgroundColor(VLSkin::qColor(VelloraColorAdditions::sharpBackgroundViewColor()));
  frame->addWidget(container);
  auto* layout = new QVBoxLayout(container);
  // With 8 on each side the layout asks for 76 x 236 around the 60 x 220 editor.
  layout->setContentsMargins(8, 8, 8, 8);
  auto* control = new VLGradientControl(container);
  control->setObjectName("gradientControl");
  control->setFixedSize(60, 220);
  layout->addWidget(control);
  // The watcher is a child of the window and goes away with it. willClose_ is read when the hide
  // happens, so a callback set after loading still counts.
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
  // The old binding is destroyed first; the assignment alone would build the new one while the old
  // one still held the same editor.
  binding_.reset();
  binding_ = std::make_unique<vl::ValueBinding>(control_.data(), controller, keyPath, std::move(undo));
  popover_->adjustSize();
  // The cast holds because load() stores nothing but a QEFBorderlessWindow in popover_.
  auto* window = static_cast<QEFBorderlessWindow*>(popover_.data());
  if (sender)
    // Beside the sender's right edge with the arrow pointing at it (the left edge when there is no room).
    window->showRelativeToRect(QRect(sender->mapToGlobal(QPoint(0, 0)), sender->size()), Qt::RightEdge);
  else
    window->show();
}

void VLGradientPanelController::hidePanel() {
  if (popover_) popover_->hide();
}

bool VLGradientPanelController::isVisible() const { return popover_ && popover_->isVisible(); }
