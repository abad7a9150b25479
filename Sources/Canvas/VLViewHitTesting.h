#pragma once
// VLViewHitTesting: which layer lies under a page point, which handle of the
// selection lies under a point of the selection's own space, and which cursor
// each part of the visible canvas shows. Works on the document model alone,
// so the canvas and its tests share it without a widget.
//
// The cursor regions decide the gesture a press starts (resize, rotate,
// envelope point), so they are part of the interaction's rules: a handle
// region wins over the canvas-wide background, and of two handle regions
// over the same point the one made first wins (a corner's resize square lies
// inside its rotate zone and keeps the resize cursor).
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Core3/VL3Document.h"
#include "Platform/Foundation/Geometry.h"
#include "Platform/Graphics/BezierPath.h"

class VL3Layer;
class VLDot;

class VLViewHitTesting {
 public:
  using LayerList = VL3Document::LayerList;
  using DotPtr = std::shared_ptr<VLDot>;
  using DotList = std::vector<DotPtr>;

  // Cursor kinds of the regions: 0 the arrow, 1 to 13 the cursor types of
  // VLEnvironment (1-4 resize, 5-12 rotate, 13 envelope point), and the open
  // hand of pan mode.
  static constexpr int64_t kArrowCursor = 0;
  static constexpr int64_t kOpenHandCursor = -1;
  // A handle's resize square is 1.8 and its rotate zone 2.8 times this many
  // screen points (the handle size less one).
  static constexpr double kCursorUnit = 5;
  // A layer box grows by half a handle for the fallback test (screen points).
  static constexpr double kPickGrowth = 3;

  // What the handles and the cursors depend on: the selection as the canvas's
  // selection facade answers it, and the canvas's state.
  struct Selection {
    VL3Document* document = nullptr;
    LayerList layers;          // selected, bottom first
    vl::Rect bounds;           // one layer: its box; several: the union of their outlines
    double angle = 0;          // one layer: its angle; else 0
    int mode = 2;              // the effective mode, 1 to 4
    double scale = 1;          // document units per screen point
    vl::Rect visibleRect;      // in document units
    bool panHandMode = false;
    // Aligns a cursor region to whole device pixels (the canvas's); none: unaligned.
    std::function<vl::Rect(const vl::Rect&)> alignRect;

    // The selection of these layers with the facade's bounds and angle.
    static Selection of(VL3Document* document, LayerList layers, int mode, double scale, const vl::Rect& visibleRect);
    std::shared_ptr<VL3Layer> currentLayer() const { return layers.empty() ? nullptr : layers.front(); }
    bool hasSplineCurrentLayer() const;
    bool hasAny3D() const;
  };
  // One layer: its box; several: the union of their outlines on the page.
  static vl::Rect selectedLayersBounds(const LayerList& layers);
  static double selectedLayersAngle(const LayerList& layers);

  // --- layers -------------------------------------------------------------
  // The topmost visible, unlocked layer whose outline holds the point; -1
  // for none. A layer without width or height is passed over. A 3D layer is
  // hit only on its rendered object, as the canvas shows it in the visible
  // rect; without a visible rect or while the engine does not run (the layer
  // is then not drawn in 3D), inside its turned box.
  static int64_t pickLayer(const VL3Document& document, vl::Point point, double scale,
                           const vl::Rect& visibleRect = {});
  // The topmost visible, unlocked layer whose turned box holds the point.
  static int64_t pickLayerBounds(const VL3Document& document, vl::Point point);
  // The test for a layer whose outline is empty: its hit area, else its box
  // grown by half a handle. The point is in page units, turned back.
  static bool isPickPointInLayer(const VL3Layer& layer, vl::Point point, double scale);
  // The layer's outline in its own space: the provider's, else its box.
  static std::shared_ptr<vl::BezierPath> outlineOfLayer(const VL3Layer& layer);

  // --- handles ------------------------------------------------------------
  // The handles offered for picking (forCursors false) or for cursors: one
  // layer's own (box handles or envelope points by the mode), several layers'
  // box handles for a rectangle of the selection's size at the origin.
  static DotList candidateDots(const Selection& selection, bool forCursors);
  // The handle under the point of the selection's local space; the hit
  // square has side 2 x sensitivity (4 x with rotateDot). Of several hits
  // the one on the side where the point lies outside the box wins.
  static DotPtr pickDot(const Selection& selection, vl::Point point, double sensitivity, bool rotateDot);

  // --- cursors ------------------------------------------------------------
  struct CursorRect {
    vl::Rect rect;
    int64_t cursor = kArrowCursor;
    DotPtr dot;
  };
  struct CursorRects {
    bool hasBackground = false;
    int64_t background = kArrowCursor;
    std::vector<CursorRect> regions;  // in the order they were made
    int64_t cursorAt(vl::Point point) const;
  };
  static CursorRects cursorRects(const Selection& selection);
};
