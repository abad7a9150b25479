#pragma once
// VLSwitchMatrix: the welcome window's two-way switch: "Tutorial" (tag 0)
// and "Templates" (tag 1), 62 x 23 each.
#include "Controls/VLRadioMatrix.h"

class VLFillModeCell;

class VLSwitchMatrix : public VLRadioMatrix {
  Q_OBJECT

 public:
  explicit VLSwitchMatrix(QWidget* parent = nullptr);
  VLFillModeCell* cellAt(int column) const;
};
