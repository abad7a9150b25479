#pragma once
// Alerts: a message about something that went wrong, logged and shown in
// front of its window without blocking the event loop (the box closes and
// deletes itself when answered).
#include <QMessageBox>
#include <QString>

class QWidget;

namespace vl {

// The object name of every alert box, for finding it among a window's children.
inline constexpr const char* kAlertObjectName = "alert";

// Logs the text and the informative text, shows them in a box over the
// parent's window (application-modal when there is no parent) with the
// buttons, and answers the box for the caller to connect to.
QMessageBox* showAlert(QWidget* parent, const QString& text, const QString& informativeText = {},
                       QMessageBox::Icon icon = QMessageBox::Warning,
                       QMessageBox::StandardButtons buttons = QMessageBox::Ok);

}  // namespace vl
