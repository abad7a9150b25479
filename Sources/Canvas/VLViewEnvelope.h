#pragma once
// VLViewEnvelope: dragging a point of a layer's spline envelope. The point
// keeps its offset from the mouse; after every step the layer's box is fitted
// to the warped outline again. The release registers one undo step that
// gives back the envelope and the box as they were at the press.
#include <memory>
#include <optional>

#include "Canvas/VLViewHandles.h"

class VL3Document;
class VLDot;

class VLViewEnvelope {
 public:
  struct Drag {
    std::shared_ptr<VLDot> dot;  // the point as it was at the press
    vl::Point mouseToDotVector;
    bool started = false;
  };
  // The envelope point under the press (sensitivity 6 screen points), none
  // when there is none or the current layer is locked.
  static std::optional<Drag> begin(const VLViewPress& press);
  static void step(const VLViewPress& press, Drag& drag, vl::Point m);
  // After at least one step: one undo step "CHANGE_TRANSFORM_DOT".
  static void end(const VLViewPress& press, const Drag& drag, VL3Document& document);
};
