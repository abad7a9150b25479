/*
 * Routes the colours of one dialog to whichever object holds it. The dialog, the owner and the
 * receiver live in one static state; the dialog's signal is connected once and looks up the
 * current receiver on each change, so a new owner needs no new connection.
 */
#include "Controls/VLColorPanel.h"

#include <QColorDialog>
#include <QSignalBlocker>
#include <QWidget>

namespace {

struct PanelState {
  QPointer<QColorDialog> dialog;
  QPointer<QObject> owner;
  VLColorPanel::Receiver receiver;
};

PanelState& state() {
  static PanelState s;
  return s;
}

}  // namespace

QColorDialog* VLColorPanel::sharedColorPanel() {
  PanelState& s = state();
  // The dialog can be destroyed along with a window that became its parent; the QPointer then
  // reads null and a new one is made.
  if (!s.dialog) {
    s.dialog = new QColorDialog();
    s.dialog->setOption(QColorDialog::ShowAlphaChannel, true);
    s.dialog->setOption(QColorDialog::NoButtons, true);
    s.dialog->setWindowTitle(QObject::tr("Colors"));
    s.dialog->setAccessibleName(QObject::tr("Colors"));
    QObject::connect(s.dialog, &QColorDialog::currentColorChanged, s.dialog, [](const QColor& color) {
      PanelState& st = state();
      if (st.owner && st.receiver) st.receiver(color);
    });
  }
  return s.dialog;
}

void VLColorPanel::takePanel(QObject* owner, const QColor& color, Receiver receiver, bool show) {
  PanelState& s = state();
  QColorDialog* dialog = sharedColorPanel();
  s.owner = nullptr;
  s.receiver = nullptr;
  {
    // Loading the new owner's colour is not a user's pick, so the signal is held back.
    const QSignalBlocker blocker(dialog);
    dialog->setCurrentColor(color);
  }
  s.owner = owner;
  s.receiver = std::move(receiver);
  // The panel stays in front of the window of the control that holds it.
  auto* widget = qobject_cast<QWidget*>(owner);
  QWidget* window = widget ? widget->window() : nullptr;
  if (window && window != dialog && dialog->parentWidget() != window) {
    const bool visible = dialog->isVisible();
    const QPoint at = dialog->pos();
    // setParent() hides a widget, and passing the old flags keeps it a window. Position and
    // visibility are therefore noted before and restored after.
    dialog->setParent(window, dialog->windowFlags());
    if (visible) {
      dialog->move(at);
      dialog->show();
    }
  }
  if (show) {
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
  }
}

void VLColorPanel::releasePanel(const QObject* owner) {
  if (isOwner(owner)) clearOwner();
}

void VLColorPanel::clearOwner() {
  PanelState& s = state();
  s.owner = nullptr;
  s.receiver = nullptr;
}

QObject* VLColorPanel::owner() { return state().owner.data(); }
