/*
 * Builds message boxes that are written to the log and then shown without a nested event loop;
 * both entry points share one helper and differ in modality and in who keeps the keyboard focus.
 */
#include "Platform/AppKit/Alert.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include "Platform/Foundation/Log.h"

namespace vl {

namespace {

QMessageBox* makeBox(QWidget* parent, const QString& text, const QString& informativeText, QMessageBox::Icon icon,
                     QMessageBox::StandardButtons buttons) {
  logMessage("%s %s", text.toUtf8().constData(), informativeText.toUtf8().constData());
  // A null window leaves the box without a parent, which showAlert reads back to pick application
  // modality.
  QWidget* window = parent ? parent->window() : nullptr;
  auto* box = new QMessageBox(icon, QStringLiteral("Vellora 3"), text, buttons, window);
  box->setInformativeText(informativeText);
  box->setObjectName(QString::fromLatin1(kAlertObjectName));
  box->setAccessibleName(text);
  // The box is deleted once it closes, so a caller that keeps the returned pointer has to guard
  // it.
  box->setAttribute(Qt::WA_DeleteOnClose);
  return box;
}

}  // namespace

QMessageBox* showAlert(QWidget* parent, const QString& text, const QString& informativeText, QMessageBox::Icon icon,
                       QMessageBox::StandardButtons buttons) {
  QMessageBox* box = makeBox(parent, text, informativeText, icon, buttons);
  box->setWindowModality(box->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
  box->open();
  return box;
}

QMessageBox* showNotice(QWidget* parent, const QString& text, const QString& informativeText) {
  QMessageBox* box = makeBox(parent, text, informativeText, QMessageBox::Warning, QMessageBox::Ok);
  box->setWindowModality(Qt::NonModal);
  box->setAttribute(Qt::WA_ShowWithoutActivating);
  // Platforms that activate every window they show give the keyboard back.
  const QPointer<QWidget> active = QApplication::activeWindow();
  box->show();
  // The active window was taken before show(), since afterwards it could be the box itself. The
  // QPointer turns null if that window is destroyed meanwhile.
  if (active && active != box) active->activateWindow();
  return box;
}

}  // namespace vl
