#pragma once
// VLView: the canvas of one document window, the document widget of a
// QScrollArea. It shows the page and one drawing layer per document layer
// through the compositor, draws the editing overlay (selection outlines,
// handles, snap guides, rubber band, drop highlight) above them, and turns
// keyboard input into undoable edits; mouse gestures go to the installed
// VLViewMouseHandler.
//
// Coordinates: the canvas's bounds are in document units (points, y up, the
// page at 0..width x 0..height). The zoom z is screen points per document
// unit; currentScale() is 1 / z. Widget coordinates are Qt's (y down, in
// device-independent pixels); the conversions below map between the two.
//
// Compositor tree (the scroll view's layer is `scrollLayer`, covering the
// visible part of the canvas in document units):
//   scrollLayer
//     pageLayer      z -1       page background, checkerboard and outline
//     canvasLayer    z 0        the drawing layers, document layer i at z i + 1
//     glassLayer     z 100000   frosted backdrop around the page, masked by maskLayer
//     overlayLayer   z 100001   the editing overlay
// The renderer draws the tree at the device-pixel ratio times the zoom and
// repaints only the damaged region of the widget.
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Canvas/VLViewDragInfo.h"
#include "Canvas/VLViewMouseHandler.h"
#include "Core3/VLCanvasInterfaces.h"
#include "Platform/Compositor/CompositorRenderer.h"
#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/AffineTransform.h"

class QScrollArea;
class VL3Layer;
class VLDot;
class VLViewLayerDelegate;
class VLLayersController;
namespace vl {
class BezierPath;
class CompositorLayer;
class GraphicsContext;
}  // namespace vl

class VLView : public QWidget, public VLViewInterface {
 public:
  using LayerList = std::vector<std::shared_ptr<VL3Layer>>;

  // Editing modes (mode()).
  enum Mode : int32_t {
    ModeAutomatic = 0,  // stored only: answers ModeHandles with borders shown, else ModeNoHandles
    ModeNoHandles = 1,
    ModeHandles = 2,
    ModeTransformHandles = 3,
    ModeEnvelope = 4,
  };

  // On-screen sizes in screen points (multiply by currentScale()).
  static constexpr double kMargin = 20;
  static constexpr double kHandleSize = 6;
  static constexpr double kSnapTolerance = 5;
  static constexpr double kHotSpot3D = 27;
  static constexpr double kCheckerCell = 15;
  static constexpr double kNudge = 1;
  static constexpr double kNudgeLarge = 5;

  // Z positions of the service layers in the scroll layer.
  static constexpr double kGlassZ = 100000;
  static constexpr double kOverlayZ = 100001;
  static constexpr double kPageZ = -1;

  // User default: blur behind the glass backdrop around the page.
  static constexpr const char* kSharpViewGlassOverlayKey = "VLSharpViewGlassOverlay";

  // What the canvas asks of its window beyond VLWindowControllerInterface;
  // each hook may be empty.
  struct WindowHooks {
    std::function<void()> deactivateColor;
    std::function<bool()> isTransformActive;
    std::function<bool()> isLeftPanelVisible;
    std::function<bool()> isRightPanelVisible;
    std::function<void(bool wide)> setWideViewMode;
    // Carries out a context menu command (action name, item tag); answers
    // whether the window handled it.
    std::function<bool(const std::string& action, int tag)> performAction;
    // Names the inspector section of 2D layers ("FILL", "MISC", "EFFECTS")
    // to show next, after a paste made a layer.
    std::function<void(const std::string& section)> showInspectorSection;
    // Fills the image placeholder layer with the image file dropped on it;
    // answers whether it did.
    std::function<bool(const std::shared_ptr<VL3Layer>& placeholder, const std::string& path)> fillPlaceholder;
  };

  explicit VLView(QWidget* parent = nullptr);
  ~VLView() override;

  // --- surroundings ------------------------------------------------------------
  VL3Document* document() const override { return document_; }
  void setDocument(VL3Document* document);
  // The selection lives in the window's selection controller.
  void setLayersController(VLLayersController* controller) { layersController_ = controller; }
  VLLayersController* layersController() const { return layersController_; }
  void setWindowController(VLWindowControllerInterface* controller) { windowController_ = controller; }
  VLWindowControllerInterface* windowController() const { return windowController_; }
  void setWindowHooks(WindowHooks hooks) { hooks_ = std::move(hooks); }
  void showInspectorSection(const std::string& section) const {
    if (hooks_.showInspectorSection) hooks_.showInspectorSection(section);
  }
  // False without a window to fill it.
  bool fillPlaceholder(const std::shared_ptr<VL3Layer>& placeholder, const std::string& path) const {
    return hooks_.fillPlaceholder && hooks_.fillPlaceholder(placeholder, path);
  }
  // Asks the window to carry out a command (action name, item tag); false
  // without a window or when it does not answer the action.
  bool performWindowAction(const std::string& action, int tag) const {
    return hooks_.performAction && hooks_.performAction(action, tag);
  }
  // The page size of the document (zero without one).
  vl::Size documentSize() const;
  // The scroll area whose document widget this canvas is, or null.
  QScrollArea* scrollArea() const;

  // --- fields --------------------------------------------------------------------
  // End points of the vertical (X) and horizontal (Y) snap guide: empty or two points.
  const std::vector<vl::Point>& snapGuidelinesXAxisArray() const { return snapGuidelinesXAxis_; }
  const std::vector<vl::Point>& snapGuidelinesYAxisArray() const { return snapGuidelinesYAxis_; }
  void setSnapGuidelinesXAxisArray(std::vector<vl::Point> points) { snapGuidelinesXAxis_ = std::move(points); }
  void setSnapGuidelinesYAxisArray(std::vector<vl::Point> points) { snapGuidelinesYAxis_ = std::move(points); }
  void clearSnapGuidelines() {
    snapGuidelinesXAxis_.clear();
    snapGuidelinesYAxis_.clear();
  }
  bool isMouseDragging() const { return isMouseDragging_; }
  void setMouseDragging(bool dragging);
  VLViewDragInfo& dragInfo() { return dragInfo_; }
  const VLViewDragInfo& dragInfo() const { return dragInfo_; }
  // Pasteboard caches of copies made on request.
  const std::optional<vl::Data>& cachedPBoardData() const { return cachedPBoardData_; }
  void setCachedPBoardData(std::optional<vl::Data> data) { cachedPBoardData_ = std::move(data); }
  const std::optional<vl::Data>& cachedLayerPBoardData() const { return cachedLayerPBoardData_; }
  void setCachedLayerPBoardData(std::optional<vl::Data> data) { cachedLayerPBoardData_ = std::move(data); }
  vl::Size cachedDocumentSize() const { return cachedDocumentSize_; }
  void setCachedDocumentSize(vl::Size size) { cachedDocumentSize_ = size; }
  // The image placeholder layer under a drag (not owned), or null.
  std::shared_ptr<VL3Layer> placeholderLayer() const { return placeholderLayer_.lock(); }
  void setPlaceholderLayer(const std::shared_ptr<VL3Layer>& layer);
  const std::shared_ptr<vl::BezierPath>& cachedPlaceholderBezierPath() const { return cachedPlaceholderBezierPath_; }

  // --- selection facade ------------------------------------------------------------
  // Empty when nothing is selected.
  VLIndexSet selectedLayerIndexes() const override;
  // Two or more indexes first deactivate the window's colour wells.
  void setSelectedLayerIndexes(const VLIndexSet& indexes) override;
  void setCurrentLayerIndex(size_t index);
  // Bottom first; empty without selection or layers.
  LayerList selectedLayers() const;
  std::shared_ptr<VL3Layer> selectedLayer() const;
  // The lowest selected layer.
  std::shared_ptr<VL3Layer> currentLayer() const { return selectedLayer(); }
  LayerList selectedUnlockedLayers() const;
  size_t selectedLayersCount() const;
  // -1 without selection; the lowest selected unlocked index, else the lowest selected.
  int64_t currentLayerIndex() const;
  bool isSelectedLayersHas3D() const;
  // Group-aware: a member of a group selection selects the group's resolvable members.
  void selectLayerAtIndex(int64_t index);
  // One layer: its bounds; several: the union of their outlines on the page; none: zero.
  vl::Rect selectedLayersBounds() const;
  double selectedLayersAngle() const;
  bool hasSelectedLayersZeroAngle() const;
  // Walks from the first selected index towards the top (forward) or the
  // bottom, wrapping round, and selects the first visible layer it meets;
  // nothing happens without layers or selection.
  void selectLayerNextToCurrent(bool forward);
  void selectNextLayer() { selectLayerNextToCurrent(true); }
  void selectPreviousLayer() { selectLayerNextToCurrent(false); }

  // --- geometry and zoom ----------------------------------------------------------
  // Lays the canvas out for zoom z > 0 (frame, bounds, scrollers).
  void setCurrentScale(double zoom);
  // Document units per screen point (1 / zoom).
  double currentScale() const override { return 1.0 / zoom_; }
  double zoom() const { return zoom_; }
  double marginSize() const { return kMargin * currentScale(); }
  // The canvas's bounds in document units.
  vl::Rect bounds() const { return bounds_; }
  // The visible part of the canvas in document units.
  vl::Rect visibleRect() const;
  // The centre of the visible area in document units.
  vl::Point viewingCenter() const;
  // Widget <-> document.
  vl::Point convertPointFromView(QPointF point) const;
  QPointF convertPointToView(vl::Point point) const;
  vl::Rect convertRectFromView(const QRectF& rect) const;
  QRectF convertRectToView(const vl::Rect& rect) const;
  // A document rectangle aligned to whole device pixels.
  vl::Rect centerScanRect(const vl::Rect& rect) const;
  // An origin of the canvas's bounds on whole device pixels.
  double onDevicePixels(double origin) const;
  // The widget's device-pixel ratio, unless an override above 0 is set (for
  // rendering the canvas's backing store at another ratio).
  double devicePixelScale() const;
  void setDevicePixelScaleOverride(double scale);
  // Zoom commands, each keeping the centre of the visible area. zoomToValue
  // accepts 0.1 to 7.5, and below 0.1 down to the zoom that fits a page too
  // large for 0.1; zoom in and out step by 1.25 while the page stays between
  // 32 and 20000 screen points; zoom to fit shows the page with 10 percent
  // room.
  static constexpr double kMinZoom = 0.1;
  static constexpr double kMaxZoom = 7.5;
  // The smallest zoom accepted: 0.1, or the fitting zoom when it is smaller.
  double minimumZoom() const;
  // The zoom that shows the page with 10 percent room; none without a page
  // or a scroll view.
  std::optional<double> fitZoom() const;
  void zoomToValue(double zoom);
  void zoomToLimitedValue(double zoom);
  void zoomIn();
  void zoomOut();
  void zoomToFit();
  void actualSize() { zoomToValue(1); }
  // Puts the page in the middle of the canvas's bounds where there is room.
  void centerView();
  // Redraws the page, the glass and the overlay (after a preferences change).
  void redisplay();
  void startTrackingSlider() {}
  void stopTrackingSlider();
  // The selection's drawing space: layer space of one selected layer, else
  // a translation to the origin of the selection's outline union.
  vl::AffineTransform selectionTransform() const;
  void setTransfromToCurrentLayers(vl::GraphicsContext& context) const;
  // The handles the overlay draws, in the selection's drawing space: one
  // layer's box handles, or its envelope points in ModeEnvelope when its warp
  // is a spline envelope; several layers' box handles (corners only with a 3D
  // layer, none with an Along_Line warp among them).
  std::vector<std::shared_ptr<VLDot>> displayedHandles() const;
  void restoreTransform(vl::GraphicsContext& context) const;

  // --- modes and display switches -----------------------------------------------------
  void setMode(int32_t mode);
  int32_t mode() const;
  int32_t storedMode() const { return mode_; }
  void setShowBorders(bool show);
  bool isShowBorders() const;
  void setShowEffects(bool show);
  bool showEffects() const;

  // --- keyboard -----------------------------------------------------------------
  void setPanHandMode(bool on);
  bool isPanHandMode() const { return panHandMode_; }
  void moveLeft() { nudge(-kNudge, 0); }
  void moveRight() { nudge(kNudge, 0); }
  void moveUp() { nudge(0, kNudge); }
  void moveDown() { nudge(0, -kNudge); }
  void moveLeftAndModifySelection() { nudge(-kNudgeLarge, 0); }
  void moveRightAndModifySelection() { nudge(kNudgeLarge, 0); }
  void moveUpAndModifySelection() { nudge(0, kNudgeLarge); }
  void moveDownAndModifySelection() { nudge(0, -kNudgeLarge); }
  // Removes the selected unlocked layers, one undo step.
  void deleteSelectedLayers();
  // A context menu command: the window's performAction hook, else the canvas
  // removes the selected layers for "removeLayerFromMenu:" and logs the rest.
  void performContextAction(const std::string& action, int tag);

  // --- mouse -------------------------------------------------------------------------
  void setMouseHandler(std::unique_ptr<VLViewMouseHandler> handler);
  VLViewMouseHandler* mouseHandler() const { return mouseHandler_.get(); }
  // Shows the cursor for the pointer's last position again (the open hand
  // in pan mode, the arrow in ModeNoHandles, else the handler's cursorAt).
  void invalidateCursor() { updateCursor(); }

  // --- service layers and drawing layers -----------------------------------------------
  void drawingLayersCheck() override;
  // Redraws the editing overlay.
  void updateServiceLayer() override;
  void updateGlassLayer();
  void resizeServiceLayers();
  bool isSharpViewGlassOverlay() const { return isSharpViewGlassOverlay_; }
  void updateSharpViewGlassOverlayByCondition(bool onlyWhenChanged);
  std::shared_ptr<vl::CompositorLayer> findDrawingLayerForVLLayer(const VL3Layer& layer) const;
  // False for "cut:" without a selection; true for every other action.
  bool validateMenuItem(const std::string& action) const;

  const std::shared_ptr<vl::CompositorLayer>& scrollLayer() const { return scrollLayer_; }
  const std::shared_ptr<vl::CompositorLayer>& pageLayer() const { return pageLayer_; }
  const std::shared_ptr<vl::CompositorLayer>& canvasLayer() const { return canvasLayer_; }
  const std::shared_ptr<vl::CompositorLayer>& overlayLayer() const { return overlayLayer_; }
  const std::shared_ptr<vl::CompositorLayer>& glassLayer() const { return glassLayer_; }
  const std::shared_ptr<vl::CompositorLayer>& maskLayer() const { return maskLayer_; }

  // --- Touch Bar layer scrubber (a data model; there is no bar on this platform) --------
  size_t numberOfItemsForScrubber() const;
  // The layer shown by item i, null past the end.
  std::shared_ptr<VL3Layer> scrubberLayerForItemAtIndex(size_t index) const;
  vl::Size scrubberSizeForItemAtIndex(size_t index) const;
  void scrubberDidSelectItemAtIndex(size_t index);
  static constexpr const char* touchBarLayerItemIdentifier = "com.quenmark.Vellora3.Layers.scrubber";

  // --- rendering -----------------------------------------------------------------------
  // Brings the compositor image up to date and repaints the damaged part of
  // the widget; answers the render's statistics.
  const vl::CompositorRenderStatistics& renderNow();
  const vl::CompositorRenderer& renderer() const { return renderer_; }
  // The bytes the layers' rasters may hold together.
  void setRasterMemoryLimit(int64_t bytes) { renderer_.setRasterMemoryLimit(bytes); }
  // Whether a layer of the canvas's tree waits to be drawn.
  bool hasPendingDisplay() const;
  const vl::CompositorRenderStatistics& lastRenderStatistics() const { return lastStatistics_; }
  // The widget region the last render asked to repaint.
  const QRegion& lastDamageRegion() const { return lastDamageRegion_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  friend class VLViewLayerDelegate;

  static void removeCanvasSublayer(const std::shared_ptr<vl::CompositorLayer>& sublayer);
  void nudge(double dx, double dy);
  void makeCALayers();
  void makeLayerOverlay(const vl::Rect& rect);
  void makeSharpGlassOverlay(const vl::Rect& rect);
  void attachToScrollArea();
  void relayout();
  void scrollToCenter(vl::Point center);
  void updateScrollLayerGeometry();
  void scheduleRender();
  void modifiersChangedDuringGesture(QKeyEvent* event);
  // Keys pressed while a gesture runs wait until it has ended, then are
  // handled in their order (a shortcut among them triggers its command).
  void queueKeyDuringGesture(const QKeyEvent& event);
  void handleQueuedKeys();
  void updateCursor();
  vl::Rect pageRect() const;
  void drawPage(vl::GraphicsContext& context) const;
  void drawMask(vl::GraphicsContext& context) const;
  void drawOverlayMarks(vl::GraphicsContext& context);
  void drawGuide(vl::GraphicsContext& context, const std::vector<vl::Point>& guide) const;
  vl::Rect overlayMarksExtent() const;

  VL3Document* document_ = nullptr;
  VLLayersController* layersController_ = nullptr;
  VLWindowControllerInterface* windowController_ = nullptr;
  WindowHooks hooks_;

  // Fields of the canvas.
  std::vector<vl::Point> snapGuidelinesXAxis_;
  std::vector<vl::Point> snapGuidelinesYAxis_;
  bool showEffects_ = true;
  bool showBorders_ = true;
  int32_t mode_ = ModeAutomatic;
  bool isMouseDragging_ = false;
  std::optional<vl::Data> cachedPBoardData_;
  std::optional<vl::Data> cachedLayerPBoardData_;
  vl::Size cachedDocumentSize_;
  VLViewDragInfo dragInfo_;
  bool panHandMode_ = false;
  std::weak_ptr<VL3Layer> placeholderLayer_;
  std::shared_ptr<vl::BezierPath> cachedPlaceholderBezierPath_;
  bool isSharpViewGlassOverlay_ = false;
  std::shared_ptr<vl::CompositorLayer> overlayLayer_;
  std::shared_ptr<vl::CompositorLayer> maskLayer_;
  std::shared_ptr<vl::CompositorLayer> glassLayer_;

  // Geometry.
  double zoom_ = 1.0;
  vl::Rect bounds_;
  double devicePixelScaleOverride_ = 0;

  // Compositor.
  std::shared_ptr<VLViewLayerDelegate> delegate_;
  std::shared_ptr<vl::CompositorLayer> scrollLayer_;
  std::shared_ptr<vl::CompositorLayer> pageLayer_;
  std::shared_ptr<vl::CompositorLayer> canvasLayer_;
  std::shared_ptr<vl::CompositorLayer> overlayMarksLayer_;
  std::shared_ptr<vl::CompositorLayer> overlayGuideXLayer_;
  std::shared_ptr<vl::CompositorLayer> overlayGuideYLayer_;
  vl::CompositorRenderer renderer_;
  vl::CompositorRenderStatistics lastStatistics_;
  QRegion lastDamageRegion_;
  uint64_t commitObserver_ = 0;
  uint64_t displayObserver_ = 0;
  // What the page, mask and glass were last asked to draw from (redisplay).
  struct PageLook {
    vl::Size size;
    std::string background;
    std::array<double, 4> color{};
    vl::Rect bounds, visible;
    double scale = 0;
    bool operator==(const PageLook&) const = default;
  };
  PageLook shownPageLook_;
  bool renderScheduled_ = false;
  int pollTimer_ = 0;
  QPointer<QScrollArea> scrollArea_;

  // Input.
  std::unique_ptr<VLViewMouseHandler> mouseHandler_;
  QPointF lastMousePosition_;
  bool mouseGestureActive_ = false;
  Qt::MouseButtons gestureButtons_;
  bool panning_ = false;
  QPointF panStart_;
  QPoint panScrollStart_;
  bool panReleasePending_ = false;
  struct QueuedKey {
    QEvent::Type type;
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    bool autoRepeat;
  };
  std::vector<QueuedKey> queuedKeys_;
};
