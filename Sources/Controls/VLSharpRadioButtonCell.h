#pragma once
// VLSharpRadioButtonCell: the radio button of the dark look: the mark
// "VL_radio_on" or "VL_radio_off" and the title in the caption colour at 11
// points, left-aligned beside it. Radio buttons of one parent exclude each
// other.
#include <QRadioButton>

class VLSharpRadioButtonCell : public QRadioButton {
  Q_OBJECT

 public:
  explicit VLSharpRadioButtonCell(const QString& title = QString(), QWidget* parent = nullptr);

  // The mark for the current state.
  QImage markImage() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
};
