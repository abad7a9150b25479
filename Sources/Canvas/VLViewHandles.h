#pragma once
// VLViewHandles: resizing and rotating the selection by its handles. A
// gesture takes a snapshot of the selection at the press (VLViewPress); every
// step computes the layers' placement afresh from that snapshot and the mouse
// point, and the release registers the press values for undo as one step.
//
// One layer is resized in its own turned frame, several on their common
// bounding box, carrying every layer along (turned layers are refitted so
// that they stay rectangles). Locked layers are never changed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Canvas/VLViewHitTesting.h"
#include "Platform/Foundation/Geometry.h"

class VL3Document;
class VL3Layer;
class VLDot;
class VLSplines;

// Modifier keys as the gestures read them: Command is Ctrl here, Option is
// Alt, Control is Meta.
struct VLViewModifiers {
  bool shift = false;
  bool command = false;
  bool option = false;
  bool control = false;
};

// The snap guides shown while dragging: end points of the vertical guide
// (x) and of the horizontal guide (y), each empty or two points.
struct VLViewGuides {
  std::vector<vl::Point> x;
  std::vector<vl::Point> y;
  void clear() {
    x.clear();
    y.clear();
  }
};

// The selection at the press of a gesture.
struct VLViewPress {
  struct Layer {
    std::shared_ptr<VL3Layer> layer;
    vl::Rect bounds;
    double angle = 0;
    vl::Rect related;  // bounds as fractions of the selection bounds
    bool flipX = false;
    bool flipY = false;
    std::shared_ptr<VLSplines> splines;  // a copy of a spline envelope
  };

  VLViewHitTesting::Selection selection;
  vl::Point pV;  // the press in document units
  vl::Point pL;  // the press in the selection's local space
  vl::Point C;   // centre of the selection bounds
  vl::Rect U;    // union of the selected layers' outlines on the page
  std::vector<Layer> layers;

  static VLViewPress take(const VLViewHitTesting::Selection& selection, vl::Point pV);
  const vl::Rect& B() const { return selection.bounds; }
  double a0() const { return selection.angle; }
  double sc() const { return selection.scale; }
  std::shared_ptr<VL3Layer> current() const { return selection.currentLayer(); }
  // A document point turned back by the selection angle about C, relative to
  // the selection bounds' origin.
  vl::Point toLocal(vl::Point m) const;
  // The selected layers a gesture may change, in selection order.
  std::vector<const Layer*> unlocked() const;
};

class VLViewHandles {
 public:
  // An angle brought into [0, 360).
  static double normalizedAngle(double angle);
  // The correction that snaps the first of the sources lying within the
  // tolerance of a target; *target is where it snapped. False for none.
  static bool snapEdge(const std::vector<double>& sources, const std::vector<double>& targets, double tolerance,
                       double* correction, double* target);
  // Snapping tolerance in screen points.
  static constexpr double kSnapTolerance = 5;
  // The localized undo action name of the key ("?" without a translation).
  static std::string actionName(const char* key);

  // --- resize ---------------------------------------------------------------
  struct Resize {
    std::shared_ptr<VLDot> startDot;
    bool isFlipX = false;  // the current layer's flips at the press
    bool isFlipY = false;
    std::vector<double> targetsX;  // edge snap targets
    std::vector<double> targetsY;
  };
  static Resize beginResize(const VLViewPress& press, const std::shared_ptr<VLDot>& dot, const VL3Document& document);
  // The box of the selection for the mouse point, in document units (one
  // layer: its new bounds; several: the new selection box). Crossing the
  // opposite edge mirrors the handle; *mirroredX and *mirroredY say so.
  static vl::Rect resizedBox(const VLViewPress& press, const Resize& resize, vl::Point m,
                             const VLViewModifiers& modifiers, bool snapping, vl::Size page, VLViewGuides& guides,
                             int64_t* orientation, bool* mirroredX, bool* mirroredY);
  // One step: computes the box and places every unlocked selected layer.
  static void resizeStep(const VLViewPress& press, const Resize& resize, vl::Point m, const VLViewModifiers& modifiers,
                         bool snapping, vl::Size page, VLViewGuides& guides);
  // The release after at least one step: one undo step "CHANGE_SIZE".
  static void endResize(const VLViewPress& press, const Resize& resize, VL3Document& document);

  // --- rotate ---------------------------------------------------------------
  struct Rotate {
    bool started = false;
    double shiftedAngle = 0;  // the mouse angle at the first step
  };
  // The clockwise angle of the mouse about the centre, in [0, 360); NaN at the centre.
  static double mouseAngle(vl::Point m, vl::Point centre);
  // One step; answers the new angle (NaN when the mouse is at the centre and
  // nothing changed). *cursorAngle is the angle the rotate cursor shows.
  static double rotateStep(const VLViewPress& press, Rotate& rotate, vl::Point m, const VLViewModifiers& modifiers,
                           VLViewGuides& guides, double* cursorAngle);
  // The release after at least one step: one undo step "CHANGE_ANGLE".
  static void endRotate(const VLViewPress& press, VL3Document& document);

  // Registers the press splines of the spline-envelope layers for undo, so
  // that undo gives back their envelopes as they were.
  static void registerUndoOfEnvelopes(const VLViewPress& press, VL3Document& document);

 private:
  static void refitTurnedLayer(const VLViewPress::Layer& pressed, const vl::Rect& box, const vl::Rect& B,
                               bool proportional);
};
