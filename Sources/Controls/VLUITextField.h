#pragma once
// VLUITextField: a label of the dark look whose text is localized and ends
// in one colon ("Size:" shows the localized "Size" and a colon).
#include "Controls/VLTextField.h"

class VLUITextField : public VLTextField {
  Q_OBJECT

 public:
  explicit VLUITextField(const QString& text = QString(), QWidget* parent = nullptr);

  // The label for a text: the part before its first colon, localized (it is
  // the key), followed by a colon unless the localized text ends with one.
  static QString labelText(const QString& text);
  // Shows labelText(text) and fits the field to it.
  void setLabel(const QString& text);
};
