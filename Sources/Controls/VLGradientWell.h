#pragma once
// VLGradientWell: a small swatch showing a gradient left to right; shown
// selected while its pop-over is open. A click (or Space) emits clicked();
// the owner opens the gradient pop-over on it. The gradient is the user
// property "objectValue" (any value that holds no gradient draws the empty
// swatch).
#include <QWidget>

#include "Platform/AppKit/ValueBinding.h"

class VLGradientWell : public QWidget {
  Q_OBJECT
  Q_PROPERTY(vl::Value objectValue READ objectValue WRITE setObjectValue NOTIFY objectValueChanged USER true)

 public:
  explicit VLGradientWell(QWidget* parent = nullptr);

  vl::Value objectValue() const { return value_; }
  void setObjectValue(const vl::Value& value);
  bool hasGradient() const;

  bool isSelected() const { return selected_; }
  void setSelected(bool selected);
  void activate(bool) { setSelected(true); }
  void deactivate() {}
  bool isActive() const { return selected_; }
  double colorSwatchInset() const { return inset_; }
  void setColorSwatchInset(double inset);
  QSize sizeHint() const override { return {60, 24}; }

 Q_SIGNALS:
  void objectValueChanged();
  void clicked();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  vl::Value value_;
  double inset_ = 0;
  bool selected_ = false;
};
