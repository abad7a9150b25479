#pragma once
// VLCALayer: the compositor layer that shows one 2D layer on the canvas. The
// layer's 2D style draws fill, strokes and mask into it; the effects layer
// adds the rest of the look around that content:
//   - the drop shadow as its own compositor shadow,
//   - the glow as a sibling layer (z - 0.5) with "VLGlowFilter",
//   - the inner shadow as a second sibling (z + 0.2) with "VLInnerShadowFilter",
//   - the layer's colourise as the filter "colorHSBAdjust",
//   - the layer's blend mode as its compositing filter.
// Both siblings live in the same parent as the content layer and take its
// drawn content as their own. What each part shows comes from the style's
// effect chain (VLEffectChain) for its layer, which export compositing uses
// too: the chain is made afresh from the model at every change and its
// passes set the look (VLEffectChain::applyToContentLayer, applyToSibling,
// applyShadowTo, shared with the live 3D layer) and the placement. Everything
// is kept current by observing the style, its units, the model layer, the
// parent and the parent's parent (the canvas root, whose bounds are the
// visible part of the canvas).
#include <memory>
#include <string>
#include <vector>

#include "Core3/VLEffectChain.h"
#include "Platform/Compositor/CompositorLayer.h"
#include "Platform/Foundation/Object.h"

class VL3Layer;
class VL3StyleUnit2D;

// Implemented by the delegate of the canvas's own layer (the canvas view):
// aligns a rectangle of that layer to whole device pixels.
class VLScanRectAligning {
 public:
  virtual ~VLScanRectAligning() = default;
  virtual vl::Rect centerScanRect(const vl::Rect& rect) const = 0;
};

class VLCALayer : public vl::CompositorLayer, public vl::CompositorLayerDelegate {
  VL_OBJECT(VLCALayer, vl::CompositorLayer)

 public:
  VLCALayer();
  // Clears the siblings' delegate and lets them go.
  ~VLCALayer() override;

  // The drawing layer of a style for the layer rectangle rect: frame, contents
  // scale of parent, added to parent at z, anchor (0, 0), the style as
  // delegate, the siblings of the style's glow and inner shadow (hidden unless
  // their effect is on), size and colourise; the style is invalidated so that
  // the new layer draws. Null without a style or a parent.
  static std::shared_ptr<VLCALayer> makeWithStyle(const std::shared_ptr<VL3StyleUnit2D>& style, const vl::Rect& rect,
                                                  vl::CompositorLayer* parent, double z);

  // --- delegate ----------------------------------------------------------------
  using vl::CompositorLayer::setDelegate;
  // Sets the drawing style (not owned): observes it, its units, its layer,
  // the parent and the canvas root, applies the drop shadow and initialises
  // from the style's layer. Null ends every observation.
  void setDelegate(const std::shared_ptr<VL3StyleUnit2D>& style);
  std::shared_ptr<VL3StyleUnit2D> style() const { return style_.lock(); }

  // --- the drawing-layer operations of the canvas -------------------------------
  // Hidden state from the layer, the look from its chain; the shown siblings
  // follow the content layer.
  void initializeWithLayer(VL3Layer* layer);
  // The look of the style's chain: opacity, colourise, blend, the drop
  // shadow and the siblings' opacity, blend and visibility.
  void applyLook();
  // Frame from the style's drawing bounds, transform and siblings.
  void updateSize();
  // Flips and angle of the chain's placement, about the centre of the frame.
  void updateTransform();
  // The content layer's transform onto both siblings.
  void updateDependentTransform();
  // z of the content; above 0 also the siblings (glow z - 0.5, inner shadow z + 0.2).
  void setZPosition(double z);
  // Applies the colourise of the style's chain for the layer (from another
  // thread on the main thread later).
  void colorizeByLayer(VL3Layer* layer);
  // The compositor shadow from the style's shadow unit.
  void updateShadow();
  // Leaves the parent after ending every observation; the siblings stay.
  void removeFromSuperlayer();
  // Marks the content layer and both siblings.
  void setNeedsDisplay();

  // --- siblings ------------------------------------------------------------------
  // A new glow / inner-shadow sibling (a sibling made before is let go first).
  vl::CompositorLayerPtr makeDependentLayer();
  vl::CompositorLayerPtr makeDependentLayer2();
  const vl::CompositorLayerPtr& dependentLayer() const { return dependentLayer_; }
  const vl::CompositorLayerPtr& dependentLayer2() const { return dependentLayer2_; }

  // Draws a sibling: it takes the content layer's content and its filter inputs.
  bool displayLayer(vl::CompositorLayer& layer) override;

  // Reacts to one observed change (key of object) for the model layer.
  void updateLayer(VL3Layer* layer, const std::string& key, vl::Object* object);
  // Ends the observations of the style's layer, units and data provider.
  void removeObservers();

  // The colourise vector of a layer: hue angle, saturation, brightness, 1
  // with the colourise switch on else 0.
  static std::vector<double> colorizeVector(const VL3Layer& layer);

 private:
  std::shared_ptr<VLCALayer> self();
  void observe(vl::Object& object, const char* key, std::vector<vl::Observation>& into);
  void drawContent(vl::GraphicsContext& context);
  vl::CompositorLayerPtr makeSibling(const VLEffectPass& pass);
  // The style's pass of that kind, or a bare one with the filter alone.
  VLEffectPass siblingPass(VLEffectPassKind kind) const;
  // The chain of the style for its layer; empty without a style.
  VLEffectChain effectChain() const;
  // The frame for the style's layer: its drawing bounds, aligned to device
  // pixels and grown by one device pixel when the parent's delegate aligns.
  vl::Rect drawingFrame() const;
  // After a change that leaves the drawing as it is (glow, inner shadow):
  // the new frame, with the drawn pixels moved into it when it lies on the
  // same pixel grid and nothing drawn touches an edge it moves out; else the
  // layer is drawn again (updateSize).
  void reframeKeepingDrawing();
  bool moveDrawingInto(const vl::Rect& frame);
  void moveToOrigin(VL3Layer* layer);
  void redisplayAfterMove();
  // The canvas root's visible rectangle in this layer's coordinates; empty
  // without a canvas root.
  vl::Rect visibleRect() const;
  std::vector<vl::CompositorLayerPtr> shownSiblings() const;

  std::weak_ptr<VL3StyleUnit2D> style_;
  vl::CompositorLayerPtr dependentLayer_;
  vl::CompositorLayerPtr dependentLayer2_;
  // The style, the parent and the canvas root.
  std::vector<vl::Observation> delegateObservations_;
  // The style's layer, units and data provider.
  std::vector<vl::Observation> modelObservations_;
};
