/*
 * Extends the flat cell so that a click, too, gives it focus.
 */
#include "Controls/VLFlatButton.h"

VLFlatButton::VLFlatButton(const QString& imageName, QWidget* parent) : VLFlatButtonCell(parent) {
  setFocusPolicy(Qt::StrongFocus);
  if (!imageName.isEmpty()) setImageName(imageName);
}
