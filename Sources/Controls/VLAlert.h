#pragma once
// VLAlert: error and warning boxes that open in front of the window they are
// about. A box given a widget belongs to that widget's window and is modal to
// it; a box given none belongs to the window in front (the active window,
// else the last document or other window shown) and is modal to the whole
// application. While no window is there yet (an error at launch), or when a
// window is shown later while the box is still open, the box moves in front
// of that newer window, so it is never left behind. The boxes do not block:
// they answer at once and close themselves when dismissed.
#include <QMessageBox>
#include <QString>

class QWidget;

namespace VLAlert {

// The window a box about `widget` belongs in front of; null when no window
// is visible.
QWidget* frontWindowFor(QWidget* widget);

// Logs "title: message" and shows the box; answers it (it deletes itself on
// closing).
QMessageBox* show(QWidget* widget, QMessageBox::Icon icon, const QString& title, const QString& message,
                  const QString& objectName);

}  // namespace VLAlert
