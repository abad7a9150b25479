#pragma once
// VLGradientControlCell: the value and the stop editing of the gradient bar
// editor, without widgets. Stops at even indexes are colour stops, those at
// odd indexes the midpoints between them; every edit answers a new gradient
// that keeps the order colour, midpoint, colour, ... and locations in 0..1.
//
// Added stops sit exactly where they are computed (at the click and halfway
// to the neighbouring colour stop); a click below the first colour stop or
// above the last one extends the gradient there with a new end colour stop
// and a midpoint halfway to the old end.
#include <cstdint>
#include <optional>

#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Gradient.h"

class VLGradientControlCell {
 public:
  VLGradientControlCell();

  const vl::Gradient& gradient() const { return gradient_; }
  // Also clears the active stop.
  void setGradient(const vl::Gradient& gradient);

  int32_t activeIndex() const { return activeIndex_; }
  void setActiveIndex(int32_t index) { activeIndex_ = index; }
  bool isColorStop(int32_t index) const;
  bool isMidpoint(int32_t index) const;
  int32_t count() const { return static_cast<int32_t>(gradient_.stops().size()); }
  double location(int32_t index) const;

  // The stop of any kind nearest to t among those closer than 0.1 (ties: the
  // lower index); -1 for none.
  int32_t nearestStopIndexForPos(double t) const;

  // A colour stop at x (clamped to 0..1) and a midpoint; answers the new
  // gradient and stores it; the new colour stop becomes active.
  const vl::Gradient& addColorWithLocation(double x);
  // Halfway between the active colour stop (the first one when none or a
  // midpoint is active, the one before when the last is) and the next.
  const vl::Gradient& add();
  // Removes the active inner colour stop; answers whether anything changed.
  bool remove();
  // Every location l becomes 1 - l.
  const vl::Gradient& swap();
  // The active colour stop gets the colour and its midpoints are recoloured
  // from the new neighbours. False (nothing changes) for a midpoint or none.
  bool changeColor(const vl::Color& color);

  // Dragging: the press at t picks the nearest stop and records the ratios
  // of the neighbouring midpoints; false when it picks none.
  bool startTracking(double t);
  // Moves the picked stop (and the midpoints that follow it) to t, clamped
  // between its neighbours; answers whether the gradient changed.
  bool continueTracking(double t);
  bool wasMouseDragged() const { return wasMouseDragged_; }
  void stopTracking() { wasMouseDragged_ = false; }

  double leftPartKoef() const { return leftPartKoef_; }
  double rightPartKoef() const { return rightPartKoef_; }

 private:
  vl::Gradient gradient_;
  int32_t activeIndex_ = -1;
  double leftPartKoef_ = 0;
  double rightPartKoef_ = 0;
  bool wasMouseDragged_ = false;
};
