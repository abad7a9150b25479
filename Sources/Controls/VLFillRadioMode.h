#pragma once
// VLFillRadioMode: the fill-type switch of the style inspector: "Color"
// (tag 3), "Texture" (tag 1) and "Shading" (tag 2), 66 x 25 each.
#include "Controls/VLRadioMatrix.h"

class VLFillModeCell;

class VLFillRadioMode : public VLRadioMatrix {
  Q_OBJECT

 public:
  explicit VLFillRadioMode(QWidget* parent = nullptr);

  double fontSize() const { return fontSize_; }
  // Sets the size on the three cells (9 for German, 8 for Japanese).
  void setFontSize(double size);
  VLFillModeCell* cellAt(int column) const;

 private:
  double fontSize_ = 11;
};
