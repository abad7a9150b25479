/*
 * Moves one spline point of a single unlocked layer between press and release. begin picks the
 * point and measures its offset from the mouse, step turns each mouse position into a new place
 * for it, and end registers the press state for undo. The Drag links them through that offset and
 * its started flag.
 */
#include "Canvas/VLViewEnvelope.h"

#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Platform/Foundation/UndoManager.h"
#include "VLDot.h"

std::optional<VLViewEnvelope::Drag> VLViewEnvelope::begin(const VLViewPress& press) {
  const std::shared_ptr<VL3Layer> layer = press.current();
  if (!layer || layer->isLocked() || press.layers.size() != 1) return std::nullopt;
  const std::shared_ptr<VLDot> dot =
      VLViewHitTesting::pickDot(press.selection, press.pL, VLDot::dotSize() * press.sc(), false);
  if (!dot || !dot->isSplineDot()) return std::nullopt;
  Drag drag;
  drag.dot = std::make_shared<VLDot>(*dot);
  // The press in the envelope's stored (unflipped) space.
  const vl::Size s = layer->size();
  // On a flipped axis the press is mirrored within the layer: with width 100, a press at 30
  // becomes 70.
  const vl::Point stored{layer->isFlipX() ? s.width - press.pL.x : press.pL.x,
                         layer->isFlipY() ? s.height - press.pL.y : press.pL.y};
  drag.mouseToDotVector = {dot->point().x - stored.x, dot->point().y - stored.y};
  return drag;
}

void VLViewEnvelope::step(const VLViewPress& press, Drag& drag, vl::Point m) {
  const std::shared_ptr<VL3Layer> layer = press.current();
  if (!layer || layer->isLocked() || !drag.dot) return;
  drag.started = true;
  // Converted afresh at each step, since normalizeBounds may have changed the box after the last
  // one.
  const vl::Point local = layer->convertFromDocPoint(m);
  layer->placeDot(*drag.dot, {local.x + drag.mouseToDotVector.x, local.y + drag.mouseToDotVector.y});
  layer->normalizeBounds();
}

void VLViewEnvelope::end(const VLViewPress& press, const Drag& drag, VL3Document& document) {
  const std::shared_ptr<VL3Layer> layer = press.current();
  // A press released without a step leaves no undo entry.
  if (!drag.started || !layer || press.layers.empty()) return;
  const VLViewPress::Layer& pressed = press.layers.front();
  const VL3Document::TargetList targets{layer};
  document.undoValidateView();
  VLViewHandles::registerUndoOfEnvelopes(press, document);
  document.setUndoForValues({vl::Value(pressed.bounds.origin)}, VL3Layer::Keys::originPoint, targets);
  document.setUndoForValues({vl::Value(pressed.bounds.size)}, VL3Layer::Keys::size, targets);
  document.undoManager().setActionName(VLViewHandles::actionName("CHANGE_TRANSFORM_DOT"));
}
