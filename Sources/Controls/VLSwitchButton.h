#pragma once
// VLSwitchButton: the on/off slide switch of the dark look. Its value is the
// integer "state" (0 or 1), a user property with a change signal, so a
// ValueBinding of it carries 0 or 1. A click (or Space) toggles the state and
// animates the knob; a press while the knob is still moving is ignored.
#include <QAbstractButton>
#include <QTimer>

#include "Controls/VLSwitchButtonCell.h"

class VLSwitchButton : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(int state READ state WRITE setState NOTIFY stateChanged USER true)

 public:
  explicit VLSwitchButton(QWidget* parent = nullptr);

  int state() const { return cell_.state(); }
  void setState(int state);
  // The stored form of the state: a number.
  double objectValue() const { return state(); }
  // On when the number's integer part is not 0; what is not a finite number is off.
  void setObjectValue(double value);

  const VLSwitchButtonCell& cell() const { return cell_; }
  // Milliseconds between two steps of the knob.
  static constexpr int kTickInterval = 5;

  QSize sizeHint() const override;

 Q_SIGNALS:
  void stateChanged(int state);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void nextCheckState() override;

 private:
  // A click (mouse or keyboard) toggles with the knob animated.
  void toggleAnimated();

  VLSwitchButtonCell cell_;
  QTimer animationTimer_;
};
