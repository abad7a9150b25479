#pragma once
// VLCheckBox: the check box of the dark look: the mark from the bundle
// pictures ("VL_checkbox_unchecked" / "VL_checkbox_checked"), tinted while
// disabled or pressed, and the title in the caption colour beside it.
#include <QCheckBox>

class VLCheckBox : public QCheckBox {
  Q_OBJECT
  // The value a binding carries: 0 or 1.
  Q_PROPERTY(int state READ state WRITE setState NOTIFY stateValueChanged USER true)

 public:
  explicit VLCheckBox(const QString& title = QString(), QWidget* parent = nullptr);

  int state() const { return isChecked() ? 1 : 0; }
  void setState(int state) { setChecked(state != 0); }
  // The mark for the current state.
  QImage markImage() const;

  QSize sizeHint() const override;

 Q_SIGNALS:
  void stateValueChanged(int state);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
};
