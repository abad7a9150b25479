#pragma once
// VLSwitchButtonCell: the state, knob animation and drawing of the on/off
// slide switch (VLSwitchButton). The knob rests at the left (off) or right
// (on); after a click it travels one point per tick towards the new side.
#include <QImage>
#include <QRectF>

class QPainter;

class VLSwitchButtonCell {
 public:
  static constexpr double margin() { return 3; }
  static QImage leftPieceImage();
  static QImage rightPieceImage();
  static QImage knobImageHighlight(bool highlighted);

  int state() const { return state_; }
  // Sets the state; outside an animation the knob rests at the state's side.
  void setState(int state, double width);

  bool isTracking() const { return isTracking_; }
  void setTracking(bool tracking) { isTracking_ = tracking; }
  bool isAnimation() const { return isAnimation_; }
  double knobPosition() const { return knobPosition_; }

  // The knob's left edge in a switch of width W.
  double knobLeft(double width) const;

  // Starts the knob's travel away from the side of stateBefore.
  void startAnimation(int stateBefore);
  // One tick of the travel; answers false once the knob has arrived.
  bool tick(double width);

  void draw(QPainter& painter, const QRectF& frame) const;

 private:
  int state_ = 0;
  bool isTracking_ = false;
  bool isAnimation_ = false;
  double knobPosition_ = 0;
  int animatedFrom_ = 0;
};
