/*
 * Turns a text field into a label, looks up the part of the text before its colon in the main
 * bundle and sizes the field to the result.
 */
#include "Controls/VLUITextField.h"

#include "Platform/Foundation/Bundle.h"

VLUITextField::VLUITextField(const QString& text, QWidget* parent) : VLTextField(parent) {
  setSelectable(false);
  if (!text.isEmpty()) setLabel(text);
}

QString VLUITextField::labelText(const QString& text) {
  const QString key = text.section(QLatin1Char(':'), 0, 0);
  QString localized = QString::fromStdString(vl::Bundle::mainBundle().localizedString(key.toStdString()));
  if (!localized.endsWith(QLatin1Char(':'))) localized += QLatin1Char(':');
  return localized;
}

void VLUITextField::setLabel(const QString& text) {
  setText(labelText(text));
  setAccessibleName(this->text());
  // The width follows the text, but the height only grows.
  resize(fontMetrics().horizontalAdvance(this->text()) + 6, std::max(height(), fontMetrics().height() + 4));
}
