#pragma once
// CompositorLayer: one node of the layer tree that the canvas and the effects
// layer draw into.
//
// Geometry (y up, like the rest of the platform): a layer's own coordinate
// space is its bounds; the point anchorPoint (unit coordinates of the bounds)
// sits at `position` in the superlayer's space, and `transform` turns and
// scales the layer about that point. Sublayers are drawn above the layer's own
// content in z order (zPosition, then sublayer order for equal z).
//
// Every visual property has two copies: the model value that the getters read
// and the setters write, and the committed value that the renderer draws. A
// change is committed when the outermost open CompositorTransaction of the
// thread commits, or at once when no transaction is open. Nothing is animated.
//
// Filters are copied when they are set; change their inputs through the layer
// ("filters.<name>.<input>" with setValueForKeyPath, or setFilterInput), so
// that the change is committed and redrawn like any other.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Foundation/Object.h"
#include "Platform/Graphics/AffineTransform.h"
#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/ImageFilter/Filter.h"
#include "Platform/ImageFilter/FilterImage.h"

namespace vl {

class CompositorLayer;
using CompositorLayerPtr = std::shared_ptr<CompositorLayer>;

// What a layer asks of its delegate. Every call has a default that does
// nothing, so a delegate implements only what it needs.
class CompositorLayerDelegate {
 public:
  virtual ~CompositorLayerDelegate() = default;
  // Makes the layer's contents itself (for example with setContents);
  // answers false to have the layer draw through drawLayer instead.
  virtual bool displayLayer(CompositorLayer& layer);
  // Draws the layer's contents; the context's user space is the layer's bounds.
  virtual void drawLayer(CompositorLayer& layer, GraphicsContext& context);
  // Places the sublayers after the layer's bounds changed.
  virtual void layoutSublayersOfLayer(CompositorLayer& layer);
};

class CompositorLayer : public Object {
  VL_OBJECT(CompositorLayer, Object)

  struct Keys : Object::Keys {
    VL_KEYS(bounds, position, anchorPoint, zPosition, frame, opacity, hidden, masksToBounds, geometryFlipped, mask,
            contentsScale, needsDisplayOnBoundsChange, shadowOpacity, shadowRadius, shadowOffset, borderWidth, name,
            actions, backgroundColor, borderColor, shadowColor, transform, contents, filters, backgroundFilters,
            compositingFilter, sublayers, superlayer)
  };

 public:
  using DrawCallback = std::function<void(GraphicsContext&)>;

  CompositorLayer();
  ~CompositorLayer() override;
  static CompositorLayerPtr layer() { return std::make_shared<CompositorLayer>(); }

  // A number that names this layer for the life of the process.
  uint64_t layerID() const { return id_; }

  // --- geometry ---
  Rect bounds() const;
  void setBounds(const Rect& r);
  Point position() const;
  void setPosition(Point p);
  Point anchorPoint() const;
  void setAnchorPoint(Point p);
  double zPosition() const;
  void setZPosition(double z);
  // The bounds as the superlayer sees them (the box of the transformed bounds).
  Rect frame() const;
  // Sets bounds size and position so that the untransformed layer covers r.
  void setFrame(const Rect& r);
  AffineTransform transform() const;
  void setTransform(const AffineTransform& t);
  // Sublayer coordinates and drawn contents run y down from the top.
  bool isGeometryFlipped() const;
  void setGeometryFlipped(bool flipped);
  // The mapping from this layer's coordinates to its superlayer's.
  AffineTransform affineTransformToSuperlayer() const;
  Point convertPointToLayer(Point p, const CompositorLayer* layer) const;
  Rect convertRectToLayer(const Rect& r, const CompositorLayer* layer) const;
  Rect convertRectFromLayer(const Rect& r, const CompositorLayer* layer) const;

  // --- tree ---
  std::vector<CompositorLayerPtr> sublayers() const;
  CompositorLayerPtr superlayer() const;
  void addSublayer(const CompositorLayerPtr& layer);
  void insertSublayer(const CompositorLayerPtr& layer, size_t index);
  void removeFromSuperlayer();
  // The sublayers in the order they are drawn (z, then sublayer order).
  std::vector<CompositorLayerPtr> sublayersInDrawingOrder() const;
  // A layer whose alpha masks this layer (drawn in this layer's coordinates).
  CompositorLayerPtr mask() const;
  void setMask(const CompositorLayerPtr& mask);

  // --- contents ---
  // Contents as an image of the filter engine, stretched over the bounds.
  FilterImagePtr contents() const;
  void setContents(const FilterImagePtr& image);
  // Contents from premultiplied 8-bit RGBA pixels, top row first; the part
  // of them that is not transparent black is noted (contentsCoverage), and
  // only that part is composited. Contents drawn by display() note none.
  void setContentsPixels(const uint8_t* rgba, int width, int height, size_t bytesPerRow);
  // Where the contents may differ from transparent black, in the contents'
  // own coordinates (empty: nowhere); unknown for contents set as an image.
  std::optional<Rect> contentsCoverage() const;
  // The box of the pixels with any byte other than 0, in the y-up
  // coordinates of an image of the pixels (width x height at the origin).
  static Rect nonZeroBox(const uint8_t* rgba, int width, int height, size_t bytesPerRow);
  double contentsScale() const;
  void setContentsScale(double scale);
  void setDrawCallback(DrawCallback callback);
  std::shared_ptr<CompositorLayerDelegate> delegate() const;
  void setDelegate(const std::shared_ptr<CompositorLayerDelegate>& delegate);
  void setNeedsDisplay();
  bool needsDisplay() const;
  void displayIfNeeded();
  // Makes the contents: the delegate's displayLayer, else drawInContext into
  // a new bitmap of bounds size x contentsScale that becomes the contents.
  virtual void display();
  // Draws the contents: the draw callback, else the delegate's drawLayer.
  virtual void drawInContext(GraphicsContext& context);
  bool needsDisplayOnBoundsChange() const;
  void setNeedsDisplayOnBoundsChange(bool on);
  void setNeedsLayout();
  bool needsLayout() const;
  void layoutIfNeeded();
  virtual void layoutSublayers();

  // --- look ---
  bool isHidden() const;
  void setHidden(bool hidden);
  double opacity() const;
  void setOpacity(double opacity);
  bool masksToBounds() const;
  void setMasksToBounds(bool on);
  RGBAColor backgroundColor() const;
  void setBackgroundColor(const RGBAColor& c);
  double borderWidth() const;
  void setBorderWidth(double w);
  RGBAColor borderColor() const;
  void setBorderColor(const RGBAColor& c);
  RGBAColor shadowColor() const;
  void setShadowColor(const RGBAColor& c);
  void setShadowColor(const Color& c);
  double shadowOpacity() const;
  void setShadowOpacity(double opacity);
  Size shadowOffset() const;
  void setShadowOffset(Size offset);
  double shadowRadius() const;
  void setShadowRadius(double radius);
  std::string name() const;
  void setName(const std::string& name);
  // Per-key actions; kept for callers that switch implicit animations off
  // (this compositor never animates).
  Dictionary actions() const;
  void setActions(const Dictionary& actions);

  // --- filters ---
  // Copies of the filters, applied in order to the layer and its sublayers.
  std::vector<FilterPtr> filters() const;
  void setFilters(const std::vector<FilterPtr>& filters);
  // The filter of that instance name, or null.
  FilterPtr filterNamed(const std::string& name) const;
  // Sets an input of the named filter; false when the layer has no such filter.
  bool setFilterInput(const std::string& filterName, const std::string& inputKey, const Value& value);
  // Filters applied to what lies beneath the layer, inside its bounds (and
  // its mask), before the layer itself is drawn over the result.
  std::vector<FilterPtr> backgroundFilters() const;
  void setBackgroundFilters(const std::vector<FilterPtr>& filters);
  bool setBackgroundFilterInput(const std::string& filterName, const std::string& inputKey, const Value& value);
  // The blend filter that puts this layer onto what lies beneath (null:
  // source over). A filter name that is no registered filter gives none.
  FilterPtr compositingFilter() const;
  void setCompositingFilter(const FilterPtr& filter);
  void setCompositingFilterName(const std::string& name);

  // Key paths "filters.<name>" (a copy of that filter) and
  // "filters.<name>.<input>" reach the layer's filters, and the same with
  // "backgroundFilters."; other key paths go through the ordinary key-value
  // coding.
  Value valueForKeyPath(std::string_view keyPath) const;
  void setValueForKeyPath(const Value& value, std::string_view keyPath);

  // The committed state the renderer draws.
  struct State {
    Rect bounds;
    Point position;
    Point anchorPoint{0.5, 0.5};
    double zPosition = 0;
    AffineTransform transform;
    bool geometryFlipped = false;
    std::vector<CompositorLayerPtr> sublayers;
    std::weak_ptr<CompositorLayer> superlayer;
    CompositorLayerPtr mask;
    FilterImagePtr contents;
    // Where the contents are not transparent black (unknown: anywhere).
    std::optional<Rect> contentsCoverage;
    double contentsScale = 1;
    bool hidden = false;
    double opacity = 1;
    bool masksToBounds = false;
    RGBAColor backgroundColor{0, 0, 0, 0};
    double borderWidth = 0;
    RGBAColor borderColor{0, 0, 0, 1};
    RGBAColor shadowColor{0, 0, 0, 1};
    double shadowOpacity = 0;
    Size shadowOffset{0, -3};
    double shadowRadius = 3;
    std::vector<FilterPtr> filters;
    std::vector<FilterPtr> backgroundFilters;
    FilterPtr compositingFilter;
    // Bumped by changes of what the layer's own pixels look like.
    uint64_t contentVersion = 0;
    // Bumped by changes of where and how those pixels are put down.
    uint64_t placementVersion = 0;
    // Bumped by z and tree changes (stacking order).
    uint64_t stackVersion = 0;
  };
  // A copy of the committed state (taken under the compositor lock).
  State committedState() const;
  // Copies the model state to the committed state (called by transactions).
  void commitChanges();

 private:
  enum class Change { Content, Placement, Stack, Sublayers };
  template <class F>
  void change(Change kind, const char* key, F&& edit);
  void changed(Change kind);
  void insertSublayerLocked(const CompositorLayerPtr& layer, size_t index);
  void removeFromSuperlayerLocked();
  static std::vector<FilterPtr> copyFilters(const std::vector<FilterPtr>& filters);
  void assignFilters(const std::vector<FilterPtr>& filters, bool background);
  bool setInput(bool background, const std::string& filterName, const std::string& inputKey, const Value& value);

  const uint64_t id_;
  State model_;
  State committed_;
  bool pending_ = false;
  std::atomic<bool> needsDisplay_{false};
  std::atomic<bool> needsLayout_{false};
  bool needsDisplayOnBoundsChange_ = false;
  std::string name_;
  Dictionary actions_;
  DrawCallback draw_;
  std::weak_ptr<CompositorLayerDelegate> delegate_;
};

// A copy of a filter (null for null) with the same registered name, instance name and inputs.
FilterPtr copyFilter(const FilterPtr& filter);

}  // namespace vl
