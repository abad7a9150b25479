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

// The same box for what the program found out on its own rather than in
// answer to a command (an engine that did not start): in front of the
// parent's window, but neither blocking it nor taking the keyboard focus.
QMessageBox* showNotice(QWidget* parent, const QString& text, const QString& informativeText = {});

}  // namespace vl
