/*
 * Shows message boxes that do not block the caller and finds the window each should belong to.
 * show() logs the text, picks an owner through frontWindowFor() and returns the open box. A box
 * asked for without a widget also gets a FrontKeeper, which moves it onto newer windows as they
 * appear.
 */
#include "Controls/VLAlert.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <QWidget>

#include "Platform/Foundation/Log.h"

namespace {

bool isCandidate(const QWidget* window) {
  if (!window || !window->isWindow() || !window->isVisible() || qobject_cast<const QMessageBox*>(window)) return false;
  const Qt::WindowType type = window->windowType();
  return type != Qt::ToolTip && type != Qt::Popup && type != Qt::SplashScreen;
}

// Keeps a box without a window of its own in front of every window shown
// after it, until it closes.
class FrontKeeper : public QObject {
 public:
  // The box owns the keeper, so both go together and the application-wide filter ends with them.
  explicit FrontKeeper(QMessageBox* box) : QObject(box), box_(box) { qApp->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || !box_) return false;
    auto* window = qobject_cast<QWidget*>(watched);
    if (!window || window == box_ || !window->isWindow() || !isCandidate(window)) return false;
    // A window opened from the box itself must not become its parent, which would make a loop.
    if (window->parentWidget() && window->parentWidget()->window() == box_) return false;
    if (box_->parentWidget() == window) return false;
    // Transient for the newer window; shown again, since reparenting hides it.
    const bool shown = box_->isVisible();
    // Passing the flags keeps it a window; setParent alone would turn it into an embedded child.
    box_->setParent(window, box_->windowFlags());
    if (shown) {
      box_->show();
      box_->raise();
      box_->activateWindow();
    }
    return false;
  }

 private:
  QPointer<QMessageBox> box_;
};

}  // namespace

namespace VLAlert {

QWidget* frontWindowFor(QWidget* widget) {
  if (widget && widget->window()) return widget->window();
  if (QWidget* active = QApplication::activeWindow(); isCandidate(active)) return active;
  // The last visible main window, else the last visible other window.
  QWidget* found = nullptr;
  // A main window found earlier gives way only to a later main window, any other find to any later
  // candidate.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (isCandidate(top) && (qobject_cast<QMainWindow*>(top) || !qobject_cast<QMainWindow*>(found))) found = top;
  return found;
}

QMessageBox* show(QWidget* widget, QMessageBox::Icon icon, const QString& title, const QString& message,
                  const QString& objectName) {
  VLLog("%s: %s", title.toUtf8().constData(), message.toUtf8().constData());
  QWidget* owner = frontWindowFor(widget);
  auto* box = new QMessageBox(icon, title, message, QMessageBox::Ok, owner);
  // The box deletes itself on closing, so the returned pointer is valid only until then.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setObjectName(objectName);
  box->setAccessibleName(title);
  box->setWindowModality(widget ? Qt::WindowModal : Qt::ApplicationModal);
  if (!widget) new FrontKeeper(box);
  box->show();
  box->raise();
  box->activateWindow();
  return box;
}

}  // namespace VLAlert
