#pragma once
// VLStereoSlider: a ball dragged inside a square or round pad; the value is
// the ball's offset from the pad's centre as a point (user property
// "objectValue", a vl::Value holding a point). Shift at the press snaps the
// direction to 45 degrees, Alt changes only the angle, Ctrl only the radius;
// a double click returns the ball to the centre. Arrow keys move the value by
// a hundredth of the largest offset (a tenth with Shift).
#include <QWidget>

#include "Controls/VLStereoSliderCell.h"
#include "Platform/AppKit/ValueBinding.h"

class VLStereoSlider : public QWidget {
  Q_OBJECT
  Q_PROPERTY(vl::Value objectValue READ objectValue WRITE setObjectValue NOTIFY objectValueChanged USER true)

 public:
  explicit VLStereoSlider(QWidget* parent = nullptr);

  vl::Value objectValue() const { return vl::Value(offset()); }
  // A value that holds no point is ignored.
  void setObjectValue(const vl::Value& value);
  vl::Point offset() const { return cell_.offset(); }
  void setOffset(vl::Point offset) { setOffsetXY(offset.x, offset.y); }
  void setOffsetXY(double x, double y);

  double angle() const { return cell_.angle(); }
  void setAngle(double angle);
  double radius() const { return cell_.radius(); }
  void setRadius(double radius);
  void setAngleAndRadius(double angle, double radius);
  double angleDegree() const;
  void setAngleDegree(double degrees);

  double maxRadius() const { return cell_.maxRadius(); }
  void setMaxRadius(double maxRadius);
  int32_t stereoSliderStyle() const { return cell_.style(); }
  void setStereoSliderStyle(int32_t style);

  // The ball's centre in widget coordinates as drawn.
  QPointF ballCenter() const;
  const VLStereoSliderCell& cell() const { return cell_; }
  QSize sizeHint() const override { return {60, 60}; }

 Q_SIGNALS:
  void objectValueChanged();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void track(QPointF point, bool isPress);
  void changed(bool didChange);
  double drawingRadius() const;

  VLStereoSliderCell cell_;
  VLStereoSliderCell::Constraint constraint_ = VLStereoSliderCell::Constraint::None;
};
