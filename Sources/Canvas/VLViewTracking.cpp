/*
 * Keeps one gesture going at a time, from a press to its release. mouseDown takes a snapshot of
 * the selection into press_, picks a single Gesture value from what lies under the pointer and
 * sets tracking_; without that flag, moves and releases are ignored. mouseDragged hands each move
 * to step, which passes the press, the pointer and the modifiers to the helper for that gesture
 * and then refreshes the overlay. finish closes the gesture, and hit_, started_ and the drag
 * info's wasChangedSelection tell it whether to register a change, alter the selection or leave it
 * alone.
 */
#include "Canvas/VLViewTracking.h"

#include <QMouseEvent>
#include <algorithm>
#include <cmath>

#include "Canvas/VLView.h"
#include "Canvas/VLViewPasteboard.h"
#include "Core3/VL3DataSource.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "VLDot.h"
#include "VLEnvironment.h"

namespace {

// The ranges do not overlap, so a cursor kind leads to one gesture: 4 resizes, 5 and 12 rotate, 13
// drags an envelope point.
bool isResizeKind(int64_t kind) { return kind >= 1 && kind <= 4; }
bool isRotateKind(int64_t kind) { return kind >= 5 && kind <= 12; }
constexpr int64_t kSplineKind = 13;

// Double-click editing: a text layer opens the text inspector, a shape or a
// plain outline the shape editor; an image has no editor here.
void editPickForLayer(const VLView& view, const std::shared_ptr<VL3Layer>& layer) {
  if (!layer || !layer->dataSource()) return;
  switch (layer->dataSource()->sourceType()) {
    case VL3DataSource::Text:
      view.performWindowAction("editText:", 0);
      break;
    case VL3DataSource::Shape:
    case VL3DataSource::Plain:
      view.performWindowAction("editIcons:", 0);
      break;
    default:
      break;
  }
}

}  // namespace

// On macOS Qt reports the Command key as ControlModifier and the Control key as MetaModifier
// unless the application turns that swap off, so this mapping also fits a Mac keyboard.
VLViewModifiers VLViewTracking::modifiersOf(Qt::KeyboardModifiers m) {
  VLViewModifiers out;
  out.shift = m.testFlag(Qt::ShiftModifier);
  out.command = m.testFlag(Qt::ControlModifier);
  out.option = m.testFlag(Qt::AltModifier);
  out.control = m.testFlag(Qt::MetaModifier);
  return out;
}

QCursor VLViewTracking::cursorOfKind(int64_t kind) {
  if (kind == VLViewHitTesting::kOpenHandCursor) return QCursor(Qt::OpenHandCursor);
  if (kind == VLViewHitTesting::kArrowCursor) return QCursor(Qt::ArrowCursor);
  return VLEnvironment::cursorWithType(kind);
}

// Read again on each resize or move step, so changing the default takes effect in the middle of a
// drag.
bool VLViewTracking::snapping() const {
  return vl::UserDefaults::standardUserDefaults().boolForKey(snapLayersDefault);
}

// Layers, bounds, angle, mode and scale are those at the moment of the call. VLViewPress keeps the
// result for the length of a gesture, so a later change of selection needs a new press. The
// alignRect callback captures this, so a Selection must not outlive the tracker.
VLViewHitTesting::Selection VLViewTracking::currentSelection() const {
  VLViewHitTesting::Selection s;
  s.document = view_.document();
  s.layers = view_.selectedLayers();
  s.bounds = view_.selectedLayersBounds();
  s.angle = view_.selectedLayersAngle();
  s.mode = view_.mode();
  s.scale = view_.currentScale();
  s.visibleRect = view_.visibleRect();
  s.panHandMode = view_.isPanHandMode();
  s.alignRect = [this](const vl::Rect& r) { return view_.centerScanRect(r); };
  return s;
}

int64_t VLViewTracking::cursorKindAt(vl::Point point) const {
  if (!view_.document()) return VLViewHitTesting::kArrowCursor;
  return VLViewHitTesting::cursorRects(currentSelection()).cursorAt(point);
}

QCursor VLViewTracking::cursorAt(vl::Point point) const { return cursorOfKind(cursorKindAt(point)); }

// --- press ---------------------------------------------------------------------------------

void VLViewTracking::contextPress(vl::Point point) {
  VL3Document* document = view_.document();
  if (!document) return;
  const int64_t index = VLViewHitTesting::pickLayer(*document, point, view_.currentScale(), view_.visibleRect());
  // A miss clears the selection. A press on a layer already selected keeps the whole selection, so
  // a menu can act on several layers; only an unselected layer replaces it.
  if (index < 0) {
    view_.setSelectedLayerIndexes({});
  } else if (!view_.selectedLayerIndexes().count(static_cast<size_t>(index))) {
    view_.setCurrentLayerIndex(static_cast<size_t>(index));
  }
  view_.updateServiceLayer();
}

void VLViewTracking::mouseDown(QMouseEvent& event, vl::Point pV) {
  // A gesture whose release never came ends before the next one starts.
  if (tracking_) finish();
  VL3Document* document = view_.document();
  if (!document) return;
  const VLViewModifiers modifiers = modifiersOf(event.modifiers());
  if (event.button() == Qt::RightButton || (event.button() == Qt::LeftButton && modifiers.control)) {
    contextPress(pV);
    return;
  }
  if (event.button() != Qt::LeftButton) return;

  // Everything a former gesture may have left is reset here, because several early returns below
  // end the press without reaching finish. started_ turns true only once a step has really been
  // applied.
  gesture_ = Gesture::None;
  started_ = false;
  envelope_.reset();
  orbit_.reset();
  rotateDot_.reset();
  clickedBackground_.reset();
  VLViewDragInfo& info = view_.dragInfo();
  info.clear();
  const double sc = view_.currentScale();
  // The kind is read before any click changes the selection, so the gesture matches the cursor the
  // user saw when pressing.
  const int64_t cursor = cursorKindAt(pV);
  press_ = VLViewPress::take(currentSelection(), pV);
  dragOut_ = modifiers.option && press_->current();

  hit_ = VLViewHitTesting::pickLayer(*document, pV, sc, view_.visibleRect());
  const std::shared_ptr<VL3Layer> current = press_->current();
  if (hit_ >= 0) {
    const std::shared_ptr<VL3Layer> layer = document->layerAtIndex(hit_);
    // A background layer counts as empty canvas unless it is already the current layer, so a
    // rubber band can start on top of it. It is remembered, and finish selects it if the press
    // turns out to be a plain click.
    if (layer && layer->tag() == VL3LayerTagBackground && !(current && current->tag() == VL3LayerTagBackground)) {
      clickedBackground_ = layer;
      hit_ = -1;
    }
  }
  // Kept apart from hit_ for the rubber band, which tests this layer by its outline instead of its
  // box.
  boxHit_ = VLViewHitTesting::pickLayerBounds(*document, pV);
  // With two or more layers selected, a press in a gap inside their common bounds counts as a hit
  // on the current layer, so the group can be dragged from there instead of being deselected.
  if (hit_ < 0 && press_->layers.size() >= 2 && press_->B().containsPoint(pV)) hit_ = view_.currentLayerIndex();

  std::shared_ptr<VLDot> dot;
  // Dot size times scale gives a pick distance in document units, so the handles stay equally easy
  // to hit at any zoom. Rotation and spline presses are left out because their own branches do the
  // picking.
  if (!isRotateKind(cursor) && cursor != kSplineKind)
    dot = VLViewHitTesting::pickDot(press_->selection, press_->pL, VLDot::dotSize() * sc, false);
  const bool anyUnlocked = !press_->unlocked().empty();

  // A double click starts no gesture: on a layer it is the content editor's,
  // elsewhere it ends like a click on empty canvas.
  if (event.type() == QEvent::MouseButtonDblClick) {
    if (hit_ >= 0) {
      editPickForLayer(view_, document->layerAtIndex(hit_));
      return;
    }
    // No gesture is set, so step does nothing, but tracking_ lets the release through to finish.
    tracking_ = true;
    view_.setMouseDragging(true);
    return;
  }

  if (dot || isResizeKind(cursor)) {
    // With only locked layers selected, or no handle found, the press ends here. tracking_ is
    // still false, so the moves and the release that follow have no effect.
    if (!anyUnlocked || !dot) return;
    gesture_ = Gesture::Resize;
    resize_ = VLViewHandles::beginResize(*press_, dot, *document);
    info.type = VLViewDragInfo::typeResize;
    info.status = VLViewDragInfo::statusStart;
    info.startDot = dot;
    info.isFlipX = resize_.isFlipX;
    info.isFlipY = resize_.isFlipY;
  } else if (cursor == kSplineKind) {
    if (!anyUnlocked) return;
    envelope_ = VLViewEnvelope::begin(*press_);
    if (!envelope_) return;
    gesture_ = Gesture::Envelope;
    info.type = VLViewDragInfo::typeDragSpline;
    info.status = VLViewDragInfo::statusStart;
    info.mouseToDotVector = envelope_->mouseToDotVector;
  } else if (isRotateKind(cursor)) {
    if (!anyUnlocked) return;
    gesture_ = Gesture::Rotate;
    rotate_ = {};
    // Used only to turn the cursor along with the layer during the rotation; it may be null, and
    // then the cursor stays as it is.
    rotateDot_ = VLViewHitTesting::pickDot(press_->selection, press_->pL, VLDot::dotSize() * sc, true);
    info.type = VLViewDragInfo::typeDragRotate;
    info.status = VLViewDragInfo::statusStart;
    info.rotateCenter = press_->C;
    view_.updateServiceLayer();
    // m-photos: a press near the 3D rotation icon orbits the camera.
  } else if (current && current->is3D() &&
             VLView3DGestures::isNearRotationIcon(
                 press_->pL, press_->layers.size() == 1 ? current->size().width : press_->U.width(), sc)) {
    gesture_ = Gesture::Orbit;
    orbit_ = VLView3DGestures::Orbit::begin(*press_);
    lastPoint_ = pV;
    info.type = VLViewDragInfo::typeDragRotate3D;
    info.status = VLViewDragInfo::statusStart;
    // end m-photos
  } else if (cursor == VLViewHitTesting::kArrowCursor) {
    if (hit_ >= 0) {
      // This may leave gesture_ at None, for instance after an Option press. Tracking starts all
      // the same, so that a step can drag the layers out and finish can settle the selection.
      clickSelection(modifiers);
    } else {
      gesture_ = Gesture::RubberBand;
      info.type = VLViewDragInfo::typeDragSelection;
      info.status = VLViewDragInfo::statusStart;
      info.beginPoint = pV;
    }
  } else {
    return;
  }
  tracking_ = true;
  view_.setMouseDragging(true);
}

// Applies the selection rules of a click, then prepares a move if the layer ends up selected. With
// {2, 5} selected, a Shift press on 5 leaves {2}, sets wasChangedSelection and puts hit_ at -1;
// the release then sees the flag and does not clear the selection. A plain press on a selected
// layer changes nothing, so all selected layers move together.
void VLViewTracking::clickSelection(const VLViewModifiers& modifiers) {
  VL3Document* document = view_.document();
  VLViewDragInfo& info = view_.dragInfo();
  info.type = VLViewDragInfo::typeDragLayer;
  info.status = VLViewDragInfo::statusStart;
  bool& wasChangedSelection = info.wasChangedSelection;
  const std::shared_ptr<VL3Layer> layer = document->layerAtIndex(hit_);
  const size_t index = static_cast<size_t>(hit_);
  if (!modifiers.option && layer && !layer->isLocked()) {
    VLIndexSet selection = view_.selectedLayerIndexes();
    const bool extend = modifiers.command || modifiers.shift;
    if (selection.count(index)) {
      // The last selected layer cannot be taken out this way: with only {5} selected, a Shift
      // press on 5 keeps it selected and starts a move.
      if (extend && selection.size() >= 2) {
        selection.erase(index);
        view_.setSelectedLayerIndexes(selection);
        wasChangedSelection = true;
      }
    } else if (extend) {
      selection.insert(index);
      view_.setSelectedLayerIndexes(selection);
      wasChangedSelection = true;
    } else {
      // The comparison has to come before selectLayerAtIndex, which would make the two layers
      // equal.
      if (view_.currentLayer() != layer) wasChangedSelection = true;
      view_.selectLayerAtIndex(hit_);
    }
  }
  // The selection may have changed: the press is taken again.
  press_ = VLViewPress::take(currentSelection(), press_->pV);
  const bool selected = view_.selectedLayerIndexes().count(index) > 0;
  if (modifiers.option || !selected) {
    // Just taken out of the selection, or an Option press (its first step
    // drags the selection out of the canvas): nothing moves.
    if (!modifiers.option) hit_ = -1;
    gesture_ = Gesture::None;
    return;
  }
  gesture_ = Gesture::Move;
  move_ = VLViewMove::begin(*press_, *document);
}

// --- steps ---------------------------------------------------------------------------------

void VLViewTracking::mouseDragged(QMouseEvent& event, vl::Point m) {
  if (tracking_) step(m, modifiersOf(event.modifiers()));
}

void VLViewTracking::step(vl::Point m, const VLViewModifiers& modifiers) {
  VL3Document* document = view_.document();
  if (!document || !press_) return;
  const vl::Size page = document->size();
  VLViewDragInfo& info = view_.dragInfo();
  // Gesture None with a hit is how an Option press on a layer arrives here. Resizing, rotating and
  // the other handle gestures are not in the list, so for them Option stays a plain modifier.
  const bool layerOrBand = gesture_ == Gesture::Move || gesture_ == Gesture::RubberBand ||
                           (gesture_ == Gesture::None && hit_ >= 0);
  if (dragOut_ && layerOrBand) return dragOut();
  switch (gesture_) {
    case Gesture::Resize:
      started_ = true;
      info.type = VLViewDragInfo::typeResize;
      info.status = VLViewDragInfo::statusContinue;
      VLViewHandles::resizeStep(*press_, resize_, m, modifiers, snapping(), page, guides_);
      break;
    case Gesture::Rotate: {
      double cursorAngle = 0;
      const double angle = VLViewHandles::rotateStep(*press_, rotate_, m, modifiers, guides_, &cursorAngle);
      // NaN means the helper found no angle for this pointer position; the layers, the guides and
      // started_ stay as they were.
      if (std::isnan(angle)) return;
      started_ = true;
      info.status = VLViewDragInfo::statusContinue;
      info.shiftedAngle = rotate_.shiftedAngle;
      if (rotateDot_ && press_->current())
        view_.setCursor(VLEnvironment::cursorWithType(
            VLEnvironment::cursorTypeForDot(*rotateDot_, *press_->current(), 1, cursorAngle)));
      break;
    }
    case Gesture::Envelope:
      started_ = true;
      info.status = VLViewDragInfo::statusContinue;
      VLViewEnvelope::step(*press_, *envelope_, m);
      break;
    case Gesture::Move: {
      if (press_->unlocked().empty()) return;
      started_ = true;
      info.status = VLViewDragInfo::statusContinue;
      // offset refills guides_ as it computes the distance, so the guides handed to the view below
      // belong to this step.
      VLViewMove::apply(*press_, move_.offset(*press_, m, modifiers, snapping(), page, guides_));
      break;
    }
    case Gesture::RubberBand: {
      started_ = true;
      info.status = VLViewDragInfo::statusContinue;
      info.endPoint = m;
      // The band is rebuilt from the press point on each step and its result replaces the
      // selection, so a layer drops out again when the band shrinks away from it.
      const VLIndexSet taken =
          VLViewRubberBand::layersInBand(*document, VLViewRubberBand::band(press_->pV, m), boxHit_);
      view_.setSelectedLayerIndexes(taken);
      break;
    }
    // m-photos: one orbit step for the travel since the last step, in screen points.
    case Gesture::Orbit: {
      // Orbiting adds up small steps instead of computing from the press, hence lastPoint_.
      // Dividing by the scale gives screen points, and y is negated: at scale 2, going from (100,
      // 100) to (110, 96) gives dx 5 and dy 2.
      const double sc = press_->sc();
      const double dx = (m.x - lastPoint_.x) / sc;
      const double dy = -(m.y - lastPoint_.y) / sc;
      lastPoint_ = m;
      if (!orbit_ || orbit_->isEmpty()) return;
      started_ = true;
      info.status = VLViewDragInfo::statusContinue;
      orbit_->step(dx, dy, modifiers.shift);
      break;
    }
    // end m-photos
    case Gesture::None:
      return;
  }
  view_.setSnapGuidelinesXAxisArray(guides_.x);
  view_.setSnapGuidelinesYAxisArray(guides_.y);
  view_.updateServiceLayer();
}

// The drag runs to its end inside; the gesture then ends without the
// release's rules: no undo, no change of selection or mode.
void VLViewTracking::dragOut() {
  // tracking_ is cleared before the nested drag starts, so mouse moves or a release delivered
  // while it runs are ignored here.
  const vl::Point pV = press_->pV;
  dragOut_ = false;
  tracking_ = false;
  view_.setMouseDragging(false);
  VLViewPasteboard::dragLayersOut(view_, pV);
  gesture_ = Gesture::None;
  press_.reset();
  envelope_.reset();
  orbit_.reset();
  view_.dragInfo().clear();
  view_.invalidateCursor();
}

// --- release -------------------------------------------------------------------------------

void VLViewTracking::mouseUp(QMouseEvent& event, vl::Point m) {
  if (!tracking_ || event.button() != Qt::LeftButton) return;
  (void)m;
  finish();
}

void VLViewTracking::finish() {
  VL3Document* document = view_.document();
  tracking_ = false;
  view_.setMouseDragging(false);
  guides_.clear();
  view_.clearSnapGuidelines();
  view_.updateServiceLayer();
  const bool wasChangedSelection = view_.dragInfo().wasChangedSelection;
  if (document && press_) {
    // Everything the release registers is one undo step.
    vl::UndoManager& undo = document->undoManager();
    undo.beginUndoGrouping();
    switch (gesture_) {
      case Gesture::Resize:
        // Without a step nothing has changed, so a mere click on a handle registers no undo
        // values.
        if (started_) VLViewHandles::endResize(*press_, resize_, *document);
        view_.updateServiceLayer();
        break;
      case Gesture::Rotate:
        if (started_) VLViewHandles::endRotate(*press_, *document);
        break;
      case Gesture::Envelope:
        if (started_ && envelope_) VLViewEnvelope::end(*press_, *envelope_, *document);
        break;
      // m-photos: the orbit's press values are its undo step.
      case Gesture::Orbit:
        if (orbit_) orbit_->end(*document);
        if (hit_ < 0) {
          view_.setMode(0);
          view_.updateServiceLayer();
        }
        break;
      // end m-photos
      default:
        if (hit_ >= 0) {
          if (gesture_ == Gesture::Move && started_) VLViewMove::end(*press_, *document);
          if (wasChangedSelection) {
            view_.setMode(0);
            view_.updateServiceLayer();
          }
        } else if (const std::shared_ptr<VL3Layer> background = clickedBackground_.lock()) {
          if (gesture_ == Gesture::RubberBand && !started_) {
            const int64_t index = document->indexOfLayer(background.get());
            if (index >= 0) view_.selectLayerAtIndex(index);
          }
        } else {
          // The selection is cleared only by a click that neither drew a band nor changed the
          // selection at the press.
          const bool keptBand = gesture_ == Gesture::RubberBand && started_;
          if (!keptBand && !wasChangedSelection) view_.setSelectedLayerIndexes({});
          view_.setMode(0);
          view_.updateServiceLayer();
        }
        break;
    }
    undo.endUndoGrouping();
  }
  // The drag info is cleared last, after the release rules have used its flag, and the cursor is
  // then worked out again for the new selection.
  gesture_ = Gesture::None;
  press_.reset();
  envelope_.reset();
  orbit_.reset();
  view_.dragInfo().clear();
  view_.invalidateCursor();
}

// m-photos: the camera dolly.
bool VLViewTracking::wheel(QWheelEvent& event, vl::Point point) {
  (void)point;
  VL3Document* document = view_.document();
  if (!document || !event.modifiers().testFlag(Qt::AltModifier)) return false;
  const std::shared_ptr<VL3Layer> current = view_.currentLayer();
  if (!current || !current->is3D()) return false;
  // One notch is 120; with Alt some platforms turn the wheel sideways.
  const QPoint angle = event.angleDelta();
  // A vertical delta of 240 gives 2 notches; a vertical 0 with a horizontal -60 gives -0.5. With
  // both at zero the camera stays put, but the event still counts as handled.
  const double notches = (angle.y() != 0 ? angle.y() : angle.x()) / 120.0;
  if (notches != 0) VLView3DGestures::dolly(*document, current, notches);
  view_.updateServiceLayer();
  return true;
}
// end m-photos
