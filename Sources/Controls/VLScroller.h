#pragma once
// VLScroller: the overlay-style scroller of the dark look: a darkened slot
// and a light knob, drawn over nothing else.
#include <QScrollBar>

class VLScroller : public QScrollBar {
  Q_OBJECT

 public:
  explicit VLScroller(Qt::Orientation orientation, QWidget* parent = nullptr);

  // The knob's rectangle in the scroller.
  QRect knobRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
