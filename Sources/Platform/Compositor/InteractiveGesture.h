#pragma once
// InteractiveGesture: one mouse gesture that changes what a live layer shows
// at every move (a drag of a bound slider, a camera orbit), held for as long
// as the object lives. While any is alive, layers whose drawing is expensive
// (the live 3D layer) draw a cheaper picture; when the last one ends,
// kDidEndNotification is posted so that they draw their full picture once.
// Move-only; main thread only.
namespace vl {

class InteractiveGesture {
 public:
  static constexpr const char* kDidEndNotification = "VLInteractiveGestureDidEnd";

  InteractiveGesture();
  ~InteractiveGesture();
  InteractiveGesture(InteractiveGesture&& other) noexcept;
  InteractiveGesture& operator=(InteractiveGesture&& other) noexcept;
  InteractiveGesture(const InteractiveGesture&) = delete;
  InteractiveGesture& operator=(const InteractiveGesture&) = delete;

  // Ends this gesture now (nothing when it has ended already).
  void end();
  bool isActive() const { return active_; }

  // Whether any gesture is alive.
  static bool isAnyActive();

 private:
  bool active_ = true;
};

}  // namespace vl
