#pragma once
// VLDarkVibrantContentView: a pop-over content view whose backdrop is a dark,
// translucent oval inscribed in the window (there is no vibrant blur
// material on this desktop; the oval is the area the blur would show).
#include "Controls/VLPopoverContentView.h"

class VLDarkVibrantContentView : public VLPopoverContentView {
  Q_OBJECT

 public:
  explicit VLDarkVibrantContentView(QWidget* parent = nullptr) : VLPopoverContentView(parent) {}

 protected:
  QWidget* makeBackdrop(QWidget* window) const override;
};
