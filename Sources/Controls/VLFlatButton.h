#pragma once
// VLFlatButton: a stand-alone flat picture button (the shape editor's
// tools), drawn by its VLFlatButtonCell behaviour without bezel or border.
#include "Controls/VLFlatButtonCell.h"

class VLFlatButton : public VLFlatButtonCell {
  Q_OBJECT

 public:
  explicit VLFlatButton(const QString& imageName = QString(), QWidget* parent = nullptr);
};
