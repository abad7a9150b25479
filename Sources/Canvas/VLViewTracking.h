#pragma once
// VLViewTracking: the canvas's mouse gestures. A left press decides what the
// gesture is from the cursor the press point shows, the handle and the layer
// under it and the modifier keys (resize, rotate, envelope point, click
// selection and moving, rubber band, and with Option a drag of the selected
// layers out of the canvas); every move of the mouse and
// every change of a modifier key while the button is down applies one step
// computed from the press; the release registers one undo step and resets
// the gesture state. The state the overlay draws from (the gesture state,
// the snap guides, the dragging flag) lives in the canvas.
//
// Modifier keys: Command is Ctrl, Option is Alt, Control is Meta. A
// Meta-press (or a right press) selects the layer under the mouse as for a
// context menu. Panning with Space held is the canvas's own.
#include <QCursor>
#include <memory>
#include <optional>

#include "Canvas/VLView3DGestures.h"
#include "Canvas/VLViewEnvelope.h"
#include "Canvas/VLViewHandles.h"
#include "Canvas/VLViewHitTesting.h"
#include "Canvas/VLViewMouseHandler.h"
#include "Canvas/VLViewTrackingSteps.h"

class QMouseEvent;
class VLView;

class VLViewTracking : public VLViewMouseHandler {
 public:
  // The user default that turns snapping on (missing means off).
  static constexpr const char* snapLayersDefault = "VLSnapLayers";

  explicit VLViewTracking(VLView& view) : view_(view) {}

  void mouseDown(QMouseEvent& event, vl::Point point) override;
  void mouseDragged(QMouseEvent& event, vl::Point point) override;
  void mouseUp(QMouseEvent& event, vl::Point point) override;
  QCursor cursorAt(vl::Point point) const override;
  // m-photos: Option and the wheel over a 3D current layer move its camera.
  bool wheel(QWheelEvent& event, vl::Point point) override;
  // end m-photos

  bool isTracking() const { return tracking_; }
  // The cursor kind (VLViewHitTesting) over a document point.
  int64_t cursorKindAt(vl::Point point) const;
  static VLViewModifiers modifiersOf(Qt::KeyboardModifiers modifiers);
  static QCursor cursorOfKind(int64_t kind);

 private:
  enum class Gesture { None, Resize, Rotate, Envelope, Move, RubberBand, Orbit };
  void dragOut();

  VLViewHitTesting::Selection currentSelection() const;
  void contextPress(vl::Point point);
  void clickSelection(const VLViewModifiers& modifiers);
  void step(vl::Point m, const VLViewModifiers& modifiers);
  void finish();
  bool snapping() const;

  VLView& view_;
  bool tracking_ = false;
  Gesture gesture_ = Gesture::None;
  bool started_ = false;
  // Option at the press with a current layer: the first move or rubber-band
  // step drags the selected layers out of the canvas instead.
  bool dragOut_ = false;
  std::optional<VLViewPress> press_;
  int64_t hit_ = -1;
  int64_t boxHit_ = -1;
  std::weak_ptr<VL3Layer> clickedBackground_;
  VLViewHandles::Resize resize_;
  VLViewHandles::Rotate rotate_;
  std::shared_ptr<VLDot> rotateDot_;
  std::optional<VLViewEnvelope::Drag> envelope_;
  VLViewMove move_;
  VLViewGuides guides_;
  // m-photos: the camera orbit and the pointer at its last step.
  std::optional<VLView3DGestures::Orbit> orbit_;
  vl::Point lastPoint_;
  // end m-photos
};
