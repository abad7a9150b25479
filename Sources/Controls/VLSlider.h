#pragma once
// VLSlider: a horizontal QSlider in the dark look: a thin bar, filled in blue
// up to the knob and dark after it, and a round knob; no tick marks. At the
// minimum no filled part is drawn, at the maximum no unfilled part.
#include <QSlider>

class VLSlider : public QSlider {
 public:
  explicit VLSlider(QWidget* parent = nullptr);
  int numberOfTickMarks() const { return 0; }
  // The knob's and the bar's rectangles as last drawn.
  QRectF currentKnobRect() const;
  QRectF barRect() const;
  // The bar's filled (before the knob) and unfilled (after it) parts; empty
  // at the minimum and at the maximum respectively.
  QRectF beforeKnobRect() const;
  QRectF afterKnobRect() const;
  // The centre of the handle the mouse handling follows (the style's) when
  // the slider shows the value: where a press grabs it and a drag takes it.
  QPoint handleCenterForValue(int value) const;
  QSize sizeHint() const override { return {120, 21}; }

 protected:
  void paintEvent(QPaintEvent*) override;
};
