#pragma once
// VLOpenGLLayer: the canvas's drawing layer of a 3D layer. When the
// compositor asks it to display, its delegate renders the 3D scene off-screen
// into the engine's render texture and the pixels are read back into this
// layer's contents (the engine keeps its own GL context; nothing is shared
// with the widgets). It offers the 2D drawing layer's interface
// (initializeWithLayer, updateSize, setZPosition, colorizeByLayer,
// removeFromSuperlayer) so the canvas stacks 2D and 3D layers alike.
//
// It covers the canvas's visible area (its grand-parent's frame); the delegate
// places the object inside by an off-centre projection of the model layer's
// rectangle. While the model layer is dragged and stays inside that area the
// picture is moved as a whole and the scene is not rendered again.
//
// A second VLOpenGLLayer, the glow layer made by the 3D glow unit, is the
// dependent layer at z + 0.5; it follows the place of this one. The look of
// both (opacity, colourise, blend, the glow's blend, strength and
// visibility) is the delegate's to set (VLOpenGLLayerDelegate::applyLook):
// the 3D style translates its effect chain as the 2D effects layer does.
//
// While an interactive gesture lasts (vl::InteractiveGesture: a camera orbit,
// a drag of a bound slider) a render is a gesture frame: the delegate draws
// at kGestureScale of the pixel size, the picture stretched over the layer.
// When the last gesture ends, a layer whose picture is a gesture frame
// renders its full picture once; one that did not render meanwhile keeps
// the picture it has.
//
// The model layer and the 3D style are observed by key name (this layer sits
// below the document model).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Compositor/CompositorLayer.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Object.h"

class VLOpenGLLayer;

// Premultiplied RGBA pixels, top row first, rows without gaps.
struct VLLayerPixels {
  std::vector<uint8_t> rgba;
  int width = 0;
  int height = 0;
  bool isEmpty() const { return width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4; }
};

// What the drawing layer asks of whoever renders it: the 3D style for the
// layer itself, the 3D glow unit for the glow layer.
class VLOpenGLLayerDelegate {
 public:
  virtual ~VLOpenGLLayerDelegate() = default;
  // Called before the layer draws: renders (or takes what was rendered) and
  // hands the layer its pixels with setTexturePixels; false when there is
  // nothing to show.
  virtual bool render3dLayer(VLOpenGLLayer& layer) = 0;
  // The model layer the drawing layer follows (observed: "angle", "flipX",
  // "flipY", "visible", "opacity", "originPoint", "size", "compositeOperation",
  // "hueAngle", "colorSaturation", "colorBrightness", "colorize"); null for
  // the glow unit.
  virtual vl::Object* modelLayer() const { return nullptr; }
  // The object whose "cacheValid" and "glowUnit.*" keys are observed; null for none.
  virtual vl::Object* styleObject() const { return nullptr; }
  // Sets the look of the layer and of its glow layer (opacity, compositing
  // filters, filters, the glow layer's visibility) from the delegate's
  // description of it; false when the delegate has none (the layer then
  // follows the model layer's keys itself).
  virtual bool applyLook(VLOpenGLLayer& layer) {
    (void)layer;
    return false;
  }
};

class VLOpenGLLayer : public vl::CompositorLayer {
  VL_OBJECT(VLOpenGLLayer, vl::CompositorLayer)

 public:
  // Keys of the model layer and of the 3D style this layer follows.
  struct ModelKeys {
    static constexpr const char* angle = "angle";
    static constexpr const char* flipX = "flipX";
    static constexpr const char* flipY = "flipY";
    static constexpr const char* visible = "visible";
    static constexpr const char* opacity = "opacity";
    static constexpr const char* originPoint = "originPoint";
    static constexpr const char* size = "size";
    static constexpr const char* compositeOperation = "compositeOperation";
    static constexpr const char* hueAngle = "hueAngle";
    static constexpr const char* colorSaturation = "colorSaturation";
    static constexpr const char* colorBrightness = "colorBrightness";
    static constexpr const char* colorize = "colorize";
    static constexpr const char* cacheValid = "cacheValid";
    static constexpr const char* showGlowEffect = "glowUnit.showGlowEffect";
    static constexpr const char* glowEffectOpacity = "glowUnit.glowEffectOpacity";
    static constexpr const char* glowEffectWidth = "glowUnit.glowEffectWidth";
    static constexpr const char* glowEffectBrightness = "glowUnit.glowEffectBrightness";
  };
  static constexpr const char* kColorizeFilter = "colorHSBAdjust";
  // The share of the pixel size a gesture frame is rendered at.
  static constexpr double kGestureScale = 0.5;

  VLOpenGLLayer();
  ~VLOpenGLLayer() override;

  // The drawing layer of a 3D style: anchor (0, 0), redrawn when its bounds
  // change, frame rect, contents scale of the parent, added to parent at z,
  // delegate and observations, the glow layer when one is given, size and
  // the delegate's look.
  static std::shared_ptr<VLOpenGLLayer> makeWithDelegate(const std::shared_ptr<VLOpenGLLayerDelegate>& delegate,
                                                         const vl::Rect& rect, vl::CompositorLayer* parent, double z,
                                                         const std::shared_ptr<VLOpenGLLayer>& glowLayer = nullptr);

  // --- delegate ---
  // Keeps the delegate; a 3D style's (one with a model layer) is observed.
  void setLayerDelegate(const std::shared_ptr<VLOpenGLLayerDelegate>& delegate);
  const std::shared_ptr<VLOpenGLLayerDelegate>& layerDelegate() const { return delegate_; }

  // --- the drawing-layer operations of the canvas ---
  // Hidden state from the model layer, then the delegate's look, for this
  // layer and the glow layer.
  void initializeWithLayer(vl::Object* layer);
  // Covers the visible area of the canvas (the grand-parent's frame), with
  // the glow layer; nothing without a grand-parent.
  void updateSize();
  // Own z; above 0 the glow layer goes to z + 0.5.
  void setZPosition(double z);
  // The delegate's look again (its colourise included; the layer given is
  // the model layer, answered by the delegate), on the main thread.
  void colorizeByLayer(vl::Object* layer);
  // Ends the observations and leaves the parent; the glow layer stays.
  void removeFromSuperlayer();

  // --- what the renderer hands over ---
  // The rendered picture; empty pixels show transparent black.
  void setTexturePixels(const VLLayerPixels& pixels);
  void setTexturePixels(VLLayerPixels&& pixels);
  bool hasTexture() const { return hasTexture_; }
  // The part of the texture that holds the picture (fractions of its size).
  vl::Rect actualRect() const { return actualRect_; }
  void setActualRect(const vl::Rect& r) { actualRect_ = r; }
  void setDependent(const std::shared_ptr<VLOpenGLLayer>& layer);
  const std::shared_ptr<VLOpenGLLayer>& dependentLayer() const { return dependentLayer_; }

  // Whether the model layer's rectangle lies inside this layer's frame.
  bool layerFitsInVisibleRect() const;
  bool layerFitsInView() const { return layerFitsInView_; }

  // Asks the delegate to render, then redraws the glow layer.
  void display() override;
  // True while the render under way is a gesture frame.
  bool isGestureFrame() const { return gestureFrame_; }
  // Whether the picture shown is a gesture frame (a full render follows
  // when the gestures end).
  bool showsGestureFrame() const { return showsGestureFrame_; }

  // Reacts to one observed change (exposed for the canvas's own calls).
  void observedChange(const std::string& key, const vl::Value& value);

 private:
  std::shared_ptr<VLOpenGLLayer> self();
  void observe(vl::Object& object, const std::string& key);
  void applyScaleTransform();
  void updateHidden();
  // The delegate's look on this layer and the glow layer.
  void applyLook();

  std::shared_ptr<VLOpenGLLayerDelegate> delegate_;
  std::shared_ptr<VLOpenGLLayer> dependentLayer_;
  std::vector<vl::Observation> observations_;
  vl::NotificationObservation gesturesEnded_;
  vl::Rect actualRect_{0, 0, 1, 1};
  vl::Point lastOrigin_;
  bool hasTexture_ = false;
  bool layerFitsInView_ = false;
  bool gestureFrame_ = false;
  bool showsGestureFrame_ = false;
};
