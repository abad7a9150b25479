/*
 * Holds the gradient being edited and computes its stops for each kind of edit. Stops alternate
 * colour, midpoint, colour, so inserting into a filled gradient adds two at once to keep the
 * pattern. A drag begins in startTracking(), which finds the stop and stores how the midpoints
 * beside it divide their segments; continueTracking() then reuses those ratios for each move.
 * Edits that renumber stops also set the active index.
 */
#include "Controls/VLGradientControlCell.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "VelloraGradientAdditions.h"

using namespace GradientControlAdditions;
using Stop = vl::Gradient::Stop;

namespace {

// The upper bound first, the lower bound last: a lower bound above the upper wins.
double clampUpperFirst(double v, double lower, double upper) { return std::max(std::min(v, upper), lower); }

// Halfway is the answer for a segment of no length or with locations that are not finite.
double ratio(double num, double den) { return den != 0 && std::isfinite(num / den) ? num / den : 0.5; }

}  // namespace

VLGradientControlCell::VLGradientControlCell() : gradient_(VelloraGradientAdditions::defaultGradient()) {}

void VLGradientControlCell::setGradient(const vl::Gradient& gradient) {
  gradient_ = gradient;
  // The old index would point into the previous gradient's stops.
  activeIndex_ = -1;
}

bool VLGradientControlCell::isColorStop(int32_t index) const { return index >= 0 && index < count() && index % 2 == 0; }
bool VLGradientControlCell::isMidpoint(int32_t index) const { return index >= 0 && index < count() && index % 2 == 1; }

double VLGradientControlCell::location(int32_t index) const {
  return index >= 0 ? locationAtIndex(gradient_, static_cast<size_t>(index)) : 0.0;
}

int32_t VLGradientControlCell::nearestStopIndexForPos(double t) const {
  int32_t best = -1;
  // Only stops closer than 0.1 count. The comparison is strict, so the lower index wins a tie:
  // with stops at 0 and 0.125, position 0.0625 finds the first.
  double bestDistance = 0.1;
  for (int32_t i = 0; i < count(); ++i) {
    const double d = std::abs(location(i) - t);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

const vl::Gradient& VLGradientControlCell::addColorWithLocation(double x) {
  x = std::isfinite(x) ? std::clamp(x, 0.0, 1.0) : 0.5;
  const std::vector<Stop>& stops = gradient_.stops();
  // Samples gradient_, which stays unchanged until the new stops in the copy are complete, so each
  // new colour comes from the gradient as it was.
  const auto colorAt = [this](double l) { return gradient_.interpolatedColorAtLocation(l); };
  if (stops.empty()) {
    gradient_ = VelloraGradientAdditions::defaultGradient();
    activeIndex_ = -1;
    return gradient_;
  }
  int32_t i = -1;
  // Finds the first colour stop above x; -1 means there is none.
  for (int32_t c = 0; c < count(); c += 2)
    if (location(c) > x) {
      i = c;
      break;
    }
  std::vector<Stop> next = stops;
  int32_t added = 0;
  if (i == 0) {
    // Below the first colour stop: a new first colour stop and a midpoint.
    const double l = (x + location(0)) / 2;
    next.insert(next.begin(), {Stop{colorAt(x), x}, Stop{colorAt(l), l}});
    added = 0;
  } else if (i < 0) {
    // At or above the last colour stop: a midpoint and a new last colour stop.
    const int32_t last = count() - 1;
    const double l = (location(last) + x) / 2;
    next.push_back(Stop{colorAt(l), l});
    next.push_back(Stop{colorAt(x), x});
    added = last + 2;
  } else {
    // With stops at 0, 0.5 and 1 and x = 0.7, i is 2 and d is 0.5, so 0.7 and 0.85 go in at index
    // 2. The old midpoint keeps its place.
    const double d = location(i - 1);
    if (x > d) {
      // ... C(i-2), M(i-1), new C at x, new M, C(i) ...
      const double l = (x + location(i)) / 2;
      next.insert(next.begin() + i, {Stop{colorAt(x), x}, Stop{colorAt(l), l}});
    } else if (x < d) {
      // ... C(i-2), new M, new C at x, M(i-1), C(i) ...
      const double l = (location(i - 2) + x) / 2;
      next.insert(next.begin() + (i - 1), {Stop{colorAt(l), l}, Stop{colorAt(x), x}});
    } else {
      // A click on the midpoint: stops go halfway below and above it, and in
      // location order the old midpoint is the colour stop between them.
      const double below = (location(i - 2) + d) / 2;
      const double above = (location(i) + d) / 2;
      // The upper stop goes in first, because inserting at i does not shift position i - 1.
      next.insert(next.begin() + i, Stop{colorAt(above), above});
      next.insert(next.begin() + (i - 1), Stop{colorAt(below), below});
    }
    // In all three branches the colour stop at x ends up at index i.
    added = i;
  }
  gradient_ = vl::Gradient(std::move(next), gradient_.colorSpace());
  activeIndex_ = added;
  return gradient_;
}

const vl::Gradient& VLGradientControlCell::add() {
  int32_t a = activeIndex_;
  // No active stop or a midpoint counts as the first colour stop, and the last one steps back to
  // the segment before it. With fewer than three stops that can go below 0, hence the fixed 0.5.
  // Stops 0, 0.5, 1 get a click on their midpoint and become 0, 0.25, 0.5, 0.75, 1.
  if (a < 0 || a % 2 == 1) a = 0;
  if (a >= count() - 1) a = count() - 3;
  if (a < 0) return addColorWithLocation(0.5);
  return addColorWithLocation((location(a) + location(a + 2)) / 2);
}

bool VLGradientControlCell::remove() {
  const int32_t a = activeIndex_;
  // Midpoints and both end stops stay. The index -1 is refused as well, since -1 % 2 is -1 in C++.
  if (a % 2 != 0 || a <= 1 || a >= count() - 1) return false;
  gradient_ = gradientWithRemoveIndex(gradient_, static_cast<size_t>(a));
  activeIndex_ = -1;
  return true;
}

const vl::Gradient& VLGradientControlCell::swap() {
  std::vector<Stop> stops;
  const auto& source = gradient_.stops();
  // Reversing the order and mirroring the locations together keeps them ascending: 0, 0.3, 1
  // becomes 0, 0.7, 1.
  for (auto it = source.rbegin(); it != source.rend(); ++it) stops.push_back({it->color, 1.0 - it->location});
  gradient_ = vl::Gradient(std::move(stops), gradient_.colorSpace());
  activeIndex_ = -1;
  return gradient_;
}

bool VLGradientControlCell::changeColor(const vl::Color& color) {
  const int32_t a = activeIndex_;
  if (!isColorStop(a)) return false;
  vl::Gradient g = gradientWithChangeColor(gradient_, color, static_cast<size_t>(a));
  for (int32_t m : {a - 1, a + 1}) {
    if (m < 0 || m >= count()) continue;
    const size_t mi = static_cast<size_t>(m);
    // The midpoint is taken out before sampling, since its old colour would otherwise be the
    // answer at its own location. An end stop has a single midpoint to update.
    const vl::Color blend = gradientWithoutIndex(g, mi).interpolatedColorAtLocation(locationAtIndex(g, mi));
    g = gradientWithChangeColor(g, blend, mi);
  }
  gradient_ = g;
  return true;
}

bool VLGradientControlCell::startTracking(double t) {
  wasMouseDragged_ = false;
  activeIndex_ = nearestStopIndexForPos(t);
  const int32_t a = activeIndex_;
  if (a < 0) return false;
  const int32_t n = count();
  if (a % 2 == 0) {
    // Both ratios are measured outwards from the dragged stop: stops 0, 0.25, 1 with index 0
    // dragged give 0.25 on the right. Taken once per drag, they do not pick up rounding from move
    // to move.
    if (a + 2 < n) rightPartKoef_ = ratio(location(a + 1) - location(a), location(a + 2) - location(a));
    if (a >= 2) leftPartKoef_ = ratio(location(a) - location(a - 1), location(a) - location(a - 2));
  }
  return true;
}

bool VLGradientControlCell::continueTracking(double t) {
  const int32_t a = activeIndex_;
  const int32_t n = count();
  if (a < 0 || a >= n) return false;
  wasMouseDragged_ = true;
  t = std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : location(a);
  const vl::Gradient before = gradient_;
  if (a % 2 == 1) {
    // Keeps a midpoint at least 0.01 from the colour stops on both sides when the gap has room for
    // it.
    t = clampUpperFirst(t, location(a - 1) + 0.01, location(a + 1) - 0.01);
    gradient_ = gradientWithMoveIndex(gradient_, static_cast<size_t>(a), t);
  } else if (n < 3) {
    gradient_ = gradientWithMoveIndex(gradient_, static_cast<size_t>(a), t);
  } else if (a == 0) {
    t = clampUpperFirst(t, 0, location(2) - 0.01);
    gradient_ = gradientWithMoveIndexes(gradient_, 0, {t, t + (location(2) - t) * rightPartKoef_});
  } else if (a == n - 1) {
    t = clampUpperFirst(t, location(n - 3) + 0.01, 1);
    gradient_ = gradientWithMoveIndexes(gradient_, static_cast<size_t>(n - 2),
                                        {t - (t - location(n - 3)) * leftPartKoef_, t});
  } else {
    // An inner stop carries both midpoints along. For stops 0, 0.25, 0.5, 0.75, 1, both ratios are
    // 0.5; dragging index 2 to 0.6 puts the midpoints at 0.3 and 0.8.
    t = clampUpperFirst(t, location(a - 2) + 0.02, location(a + 2) - 0.02);
    gradient_ = gradientWithMoveIndexes(
        gradient_, static_cast<size_t>(a - 1),
        {t - (t - location(a - 2)) * leftPartKoef_, t, t + (location(a + 2) - t) * rightPartKoef_});
  }
  return !(gradient_ == before);
}
