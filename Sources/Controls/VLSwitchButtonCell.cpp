/*
 * Holds a switch's state, moves its knob and draws both from skin images. At rest, setState places
 * knobPosition_, the knob's centre; startAnimation then hands that position to tick, which shifts
 * it by one per call until it passes an edge. The cell stores no width, so callers pass the
 * current one each time.
 */
#include "Controls/VLSwitchButtonCell.h"

#include <QPainter>
#include <algorithm>

#include "Controls/VLSkin.h"

QImage VLSwitchButtonCell::leftPieceImage() { return VLSkin::image("VLSwitchButtonSlotLeft"); }
QImage VLSwitchButtonCell::rightPieceImage() { return VLSkin::image("VLSwitchButtonSlotRight"); }
QImage VLSwitchButtonCell::knobImageHighlight(bool highlighted) {
  return VLSkin::image(highlighted ? "VLSwitchButtonKnob_s" : "VLSwitchButtonKnob");
}

void VLSwitchButtonCell::setState(int state, double width) {
  state_ = state ? 1 : 0;
  // During a travel only the state changes; tick owns the position until it ends.
  if (isAnimation_) return;
  // The next travel starts where the knob is seen resting.
  const double k = VLSkin::size(knobImageHighlight(false)).width();
  // For a knob 20 wide in a switch 43 wide, the centre rests at 33 when on and 10 when off.
  knobPosition_ = state_ ? width - k / 2 : k / 2;
}

double VLSwitchButtonCell::knobLeft(double width) const {
  const double k = VLSkin::size(knobImageHighlight(isTracking_)).width();
  const double centre = isAnimation_ ? knobPosition_ : (state_ ? width - k / 2 : 0);
  // With the same sizes, on gives min(23, 20) = 20, which keeps the margin at the right, and off
  // gives -10, raised to 0. The limits also hold the drawn knob still while a travelling centre
  // runs on to the edge.
  return std::max(0.0, std::min(centre - k / 2, width - k - margin()));
}

void VLSwitchButtonCell::startAnimation(int stateBefore) {
  animatedFrom_ = stateBefore ? 1 : 0;
  isAnimation_ = true;
}

bool VLSwitchButtonCell::tick(double width) {
  if (!isAnimation_) return false;
  const double k = VLSkin::size(knobImageHighlight(false)).width();
  knobPosition_ += animatedFrom_ ? -1 : 1;
  // The travel ends past the edge, not at the resting place: from 10 in a width of 43 the centre
  // reaches 44 after 34 ticks and is then set back to 33.
  if (knobPosition_ < 0 || knobPosition_ > width) {
    knobPosition_ = knobPosition_ < 0 ? k / 2 : width - k / 2;
    isAnimation_ = false;
  }
  return isAnimation_;
}

void VLSwitchButtonCell::draw(QPainter& painter, const QRectF& frame) const {
  const double W = frame.width(), H = frame.height(), m = margin();
  const QImage left = leftPieceImage(), right = rightPieceImage();
  const QImage fill = VLSkin::image("VLSwitchButtonSlotCenterFill");
  const QImage empty = VLSkin::image("VLSwitchButtonSlotCenterEmpty");
  const QImage knob = knobImageHighlight(isTracking_);
  const double K = knobLeft(W);
  const double fh = VLSkin::size(fill).height();
  const double cy = frame.top() + std::round((H - fh) / 2);
  const double lw = VLSkin::size(left).width(), rw = VLSkin::size(right).width();
  VLSkin::drawImage(painter, QPointF(frame.left() + m, cy), left);
  VLSkin::drawImage(painter, QPointF(frame.left() + W - 2 * m - rw, cy), right);
  // The filled part runs from the left cap and is K - 1 wide, so it is left out when the knob is
  // at the far left.
  if (!fill.isNull() && K - 1 > 0) painter.drawImage(QRectF(frame.left() + m + lw, cy, K - 1, fh), fill);
  // What remains after both margins, both caps and the knob offset; it can reach zero or less in a
  // narrow frame.
  const double emptyWidth = W - 2 * m - K - rw - lw;
  if (!empty.isNull() && emptyWidth > 0)
    painter.drawImage(QRectF(frame.left() + m + lw + K, cy, emptyWidth, fh), empty);
  // Drawn last so that the knob covers the joint between the two parts.
  VLSkin::drawImage(painter, QPointF(frame.left() + K, frame.top()), knob);
}
