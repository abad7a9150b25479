#pragma once
// VLPopoverDarkContentView: a pop-over content view whose backdrop is the
// darker background grey.
#include "Controls/VLPopoverContentView.h"

class VLPopoverDarkContentView : public VLPopoverContentView {
  Q_OBJECT

 public:
  explicit VLPopoverDarkContentView(QWidget* parent = nullptr) : VLPopoverContentView(parent) {}

 protected:
  QWidget* makeBackdrop(QWidget* window) const override;
};
