#pragma once
// VLSharpScrollView: a scroll area with the dark look's scrollers and two
// other wheel behaviours: passing wheel events on to the enclosing view, or
// turning vertical wheel motion into sideways scrolling (four points per
// wheel step).
#include <QScrollArea>

class QScrollBar;

class VLSharpScrollView : public QScrollArea {
  Q_OBJECT

 public:
  explicit VLSharpScrollView(QWidget* parent = nullptr);

  // The scroller to install: a VLScroller when overlay scrollers are the
  // style's preference, else a VLSharpScroller.
  QScrollBar* scrollerWithOrientation(Qt::Orientation orientation) const;
  // Replaces each scroller by a new one unless the new one is of the present
  // scroller's class (or derived from it): plain scrollers stay, and the two
  // skinned kinds replace each other.
  void scrollerInit();
  // Whether the style shows transient (overlay) scrollers.
  bool areScrollersOverlay() const;

  bool passThruScrolling() const { return passThruScrolling_; }
  void setPassThruScrolling(bool pass) { passThruScrolling_ = pass; }
  bool preferHorizontalScrolling() const { return preferHorizontalScrolling_; }
  void setPreferHorizontalScrolling(bool prefer) { preferHorizontalScrolling_ = prefer; }

  // Points scrolled for a wheel delta in wheel steps (4 per step, rounded).
  static int scrollDistance(double wheelSteps);

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  bool passThruScrolling_ = false;
  bool preferHorizontalScrolling_ = false;
};
