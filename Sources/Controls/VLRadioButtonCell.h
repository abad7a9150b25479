#pragma once
// VLRadioButtonCell: a transparent, borderless radio cell that draws
// nothing; it serves as a hit area with a tool tip.
#include <QAbstractButton>

class VLRadioButtonCell : public QAbstractButton {
  Q_OBJECT

 public:
  explicit VLRadioButtonCell(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
