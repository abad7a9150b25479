#pragma once
// VLCircularSlider: the angle dial. Its value is an angle in radians (0..2 pi)
// exposed as the user property "angle"; pressing or dragging points the knob
// at the pointer (Shift snaps down to 45 degrees), the arrow keys and the
// wheel turn it by a degree (15 with Shift). Set from outside, an angle is
// wrapped into 0..2 pi.
#include <QWidget>

#include "Controls/VLCircularSliderCell.h"

class VLCircularSlider : public QWidget {
  Q_OBJECT
  Q_PROPERTY(double angle READ angle WRITE setAngle NOTIFY angleChanged USER true)

 public:
  explicit VLCircularSlider(QWidget* parent = nullptr);

  double angle() const { return cell_.angle(); }
  void setAngle(double radians);
  double angleDegree() const;
  void setAngleDegree(double degrees);
  double objectValue() const { return angle(); }
  void setObjectValue(double radians) { setAngle(radians); }

  int32_t originOrientation() const { return cell_.originOrientation(); }
  void setOriginOrientation(int32_t orientation);
  bool isClockwise() const { return cell_.isClockwise(); }
  void setClockwise(bool clockwise);

  vl::Point offset() const { return cell_.offset(); }
  void setOffset(vl::Point offset) { setOffsetXY(offset.x, offset.y); }
  void setOffsetXY(double x, double y, bool snap = false);

  // The dial's centre and the knob's rectangle in widget coordinates.
  QPointF dialCenter() const;
  QRectF knobRect() const;
  const VLCircularSliderCell& cell() const { return cell_; }
  QSize sizeHint() const override { return {40, 40}; }

 Q_SIGNALS:
  void angleChanged(double radians);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void trackingWithPoint(QPointF point, Qt::KeyboardModifiers modifiers);
  void changed(double before);

  VLCircularSliderCell cell_;
};
