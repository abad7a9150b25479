/*
 * Counts the active gestures and posts the end notification when the count falls to zero.
 */
#include "Platform/Compositor/InteractiveGesture.h"

#include "Platform/Foundation/NotificationCenter.h"

namespace vl {

namespace {
int liveGestures = 0;
}  // namespace

InteractiveGesture::InteractiveGesture() { ++liveGestures; }

InteractiveGesture::~InteractiveGesture() { end(); }

// The count stays unchanged because the moved-from object turns inactive and its destructor does
// nothing.
InteractiveGesture::InteractiveGesture(InteractiveGesture&& other) noexcept : active_(other.active_) {
  other.active_ = false;
}

InteractiveGesture& InteractiveGesture::operator=(InteractiveGesture&& other) noexcept {
  if (this != &other) {
    // Gives up this object's own gesture first; if both are active the count goes from 2 to 1 and
    // nothing is posted.
    end();
    active_ = other.active_;
    other.active_ = false;
  }
  return *this;
}

void InteractiveGesture::end() {
  if (!active_) return;
  active_ = false;
  if (--liveGestures == 0) NotificationCenter::defaultCenter().postNotification(kDidEndNotification);
}

bool InteractiveGesture::isAnyActive() { return liveGestures > 0; }

}  // namespace vl
