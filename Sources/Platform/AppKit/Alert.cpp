#include "Platform/AppKit/Alert.h"

#include <QWidget>

#include "Platform/Foundation/Log.h"

namespace vl {

QMessageBox* showAlert(QWidget* parent, const QString& text, const QString& informativeText, QMessageBox::Icon icon,
                       QMessageBox::StandardButtons buttons) {
  logMessage("%s %s", text.toUtf8().constData(), informativeText.toUtf8().constData());
  QWidget* window = parent ? parent->window() : nullptr;
  auto* box = new QMessageBox(icon, QStringLiteral("Vellora 3"), text, buttons, window);
  box->setInformativeText(informativeText);
  box->setObjectName(QString::fromLatin1(kAlertObjectName));
  box->setAccessibleName(text);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
  box->open();
  return box;
}

}  // namespace vl
