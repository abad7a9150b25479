#pragma once
// VLGradientControl: the vertical gradient-bar editor. The bar shows the
// gradient from the bottom (location 0) to the top (1) with a dot per colour
// stop and a tick per midpoint. Dragging a dot or tick moves it, a click on a
// dot opens the shared colour panel for that stop, a double click adds a
// stop. Keyboard: Up/Down choose the active stop, Plus adds, Delete removes.
// Every edit sets a new value and emits objectValueChanged, so a binding on
// the value writes each intermediate gradient while the user drags.
#include <QWidget>

#include "Controls/VLGradientControlCell.h"
#include "Platform/AppKit/ValueBinding.h"

class VLGradientControl : public QWidget {
  Q_OBJECT
  Q_PROPERTY(vl::Value objectValue READ objectValue WRITE setObjectValue NOTIFY objectValueChanged USER true)

 public:
  static constexpr int kTag = 200;
  explicit VLGradientControl(QWidget* parent = nullptr);
  ~VLGradientControl() override;

  // The value as a gradient object; a value that holds no gradient is ignored.
  vl::Value objectValue() const;
  void setObjectValue(const vl::Value& value);
  const vl::Gradient& gradient() const { return cell_.gradient(); }
  void setGradient(const vl::Gradient& gradient);

  int32_t activeIndex() const { return cell_.activeIndex(); }
  void setActiveIndex(int32_t index);
  // The bar: the bounds inset 14 left and right, 18 top and bottom, fixed at
  // its first use.
  QRectF gradientRect() const;
  int32_t nearestStopIndexForPos(double location) const { return cell_.nearestStopIndexForPos(location); }
  // Widget y of a location and back (clamped to 0..1).
  double yForLocation(double location) const;
  double locationForY(double y) const;

  // Adds a colour stop and a midpoint; the colour is ignored; answers -1.
  int addColorWithLocation(const QColor& color, double location);
  void add();
  void remove();
  void swap();
  // A colour from the panel; ignored unless this control owns the panel.
  void changeColor(const QColor& color);

  const VLGradientControlCell& cell() const { return cell_; }

 Q_SIGNALS:
  void objectValueChanged();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void edited();
  void showColorPanel();
  void pressed();

  VLGradientControlCell cell_;
  mutable QRectF gradientRect_;
  bool tracking_ = false;
};
