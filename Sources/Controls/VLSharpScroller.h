#pragma once
// VLSharpScroller: the legacy-style scroller of the dark look, drawn from the
// bundle pictures: the slot stretched over the bounds and a three-part knob,
// blue while the window is active and grey otherwise. The pictures are drawn
// for a vertical scroller and turned by -90 degrees for a horizontal one.
#include <QScrollBar>

class VLSharpScroller : public QScrollBar {
  Q_OBJECT

 public:
  explicit VLSharpScroller(Qt::Orientation orientation, QWidget* parent = nullptr);

  bool isHorizontal() const { return width() > height(); }
  // The user default "AppleScrollBarVariant" is "Single".
  static bool scrollSingleButton();
  // The knob rectangle drawn: the platform's, shortened at its start by 3
  // points (2 with single buttons); a vertical one moved 1 point right.
  QRectF drawnKnobRect() const;
  // Whether the active (blue) knob pictures are used.
  bool usesActiveKnob() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
