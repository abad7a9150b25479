#pragma once
// VLRadioButtons: the content panel's three-way category switch: "Shapes"
// (tag 0), "Icons" (tag 1) and "Finder" (tag 2), 58 x 28 each, shown only by
// what lies behind it.
#include "Controls/VLRadioMatrix.h"

class VLRadioButtons : public VLRadioMatrix {
  Q_OBJECT

 public:
  explicit VLRadioButtons(QWidget* parent = nullptr);
};
