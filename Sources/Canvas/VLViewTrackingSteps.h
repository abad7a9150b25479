#pragma once
// The steps of the canvas gestures that need no handle: moving the selected
// layers (snapping their edges or centres to the page and to the other
// visible layers) and selecting by rubber band. Each step computes from the
// press, so snapping never accumulates error.
#include <cstdint>
#include <vector>

#include "Canvas/VLViewHandles.h"
#include "Core3/VLCanvasInterfaces.h"

class VL3Document;

class VLViewMove {
 public:
  std::vector<double> edgesX, edgesY, centresX, centresY;  // snap targets

  // The snap targets for the selected layers, fetched once at the press.
  static VLViewMove begin(const VLViewPress& press, const VL3Document& document);
  // The offset from the press for the mouse point, snapped when asked and
  // Command is not held; fills the guides of the axes that snapped.
  vl::Point offset(const VLViewPress& press, vl::Point m, const VLViewModifiers& modifiers, bool snapping,
                   vl::Size page, VLViewGuides& guides) const;
  // Every unlocked selected layer goes to its press origin plus the offset.
  static void apply(const VLViewPress& press, vl::Point offset);
  // After a move: one undo step that puts every moved layer back (no name).
  static void end(const VLViewPress& press, VL3Document& document);
};

class VLViewRubberBand {
 public:
  // The band from its corners, each side at least 0.1.
  static vl::Rect band(vl::Point begin, vl::Point end);
  // The visible, unlocked, non-background layers the band meets, bottom
  // first: the layer whose box held the press (boxHit) by its outline, the
  // others by their turned boxes; members of a group selection bring the
  // rest of their group.
  static VLIndexSet layersInBand(const VL3Document& document, const vl::Rect& band, int64_t boxHit);
};
