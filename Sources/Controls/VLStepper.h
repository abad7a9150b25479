#pragma once
// VLStepper: an up/down stepper always 25 points high. Pressing the upper
// half steps the value up by the increment, the lower half down, repeating
// while held; Up/Down and the wheel step too. The value (user property
// "doubleValue") is kept within minValue..maxValue.
#include <QTimer>
#include <QWidget>

class VLStepper : public QWidget {
  Q_OBJECT
  Q_PROPERTY(double doubleValue READ doubleValue WRITE setDoubleValue NOTIFY valueChanged USER true)

 public:
  static constexpr int kHeight = 25;
  explicit VLStepper(QWidget* parent = nullptr);

  double doubleValue() const { return value_; }
  // Clamped to the range; a value that is not a number is ignored.
  void setDoubleValue(double value);
  double minValue() const { return min_; }
  void setMinValue(double v);
  double maxValue() const { return max_; }
  void setMaxValue(double v);
  double increment() const { return increment_; }
  void setIncrement(double v) { increment_ = v; }

  // Whatever height is asked, the stepper is 25 high.
  void setFrame(const QRect& frame);
  bool isUp() const { return up_; }
  bool isDown() const { return down_; }
  QSize sizeHint() const override { return {15, kHeight}; }

 Q_SIGNALS:
  void valueChanged(double value);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void trackPoint(QPointF point);
  void step();

  double value_ = 0;
  double min_ = 0;
  double max_ = 100;
  double increment_ = 1;
  bool up_ = false;
  bool down_ = false;
  QTimer repeat_;
};
