#pragma once
// VL3GlowUnit3D: the soft glow around a 3D layer's object. The compositor
// "Glow" with the process-wide glow listener makes it during the layer's
// render ("rt01" holds the glow); the pixels read back from it are shown by
// the glow's own drawing layer, screen-blended at the 3D layer's z + 0.5 with
// the glow opacity. Stored with the 3D style only while the glow is on.
#include <memory>
#include <string>

#include "ArchiveKeys.h"
#include "Core3/Protocols.h"
#include "Core3/VL3CachedObject.h"
#include "Ogre/VL3ViewportCompositor.h"
#include "Ogre/VLOpenGLLayer.h"

class VL3GlowUnit3D : public VL3CachedObject,
                      public ISerializable,
                      public VL3DDependent,
                      public ICASupport,
                      public VLOpenGLLayerDelegate {
  VL_OBJECT(VL3GlowUnit3D, VL3CachedObject)

 public:
  struct Keys : VL3CachedObject::Keys {
    VL_KEYS(showGlowEffect, glowEffectWidth, glowEffectBrightness, glowEffectOpacity)
  };
  static constexpr const char* kCompositor = "Glow";
  // The compositor texture that holds the finished glow.
  static constexpr const char* kGlowTexture = "rt01";
  static constexpr const char* kBlendFilter = "CIScreenBlendMode";

  VL3GlowUnit3D();
  ~VL3GlowUnit3D() override = default;

  std::string name() const { return "glowUnit"; }
  // The four parameters at their defaults (glow off), invalidated.
  void initMembers();

  bool showGlowEffect() const { return showGlowEffect_; }
  // Invalidates only when the glow is switched on.
  void setShowGlowEffect(bool on);
  // 0 to 1 (clamped).
  float glowEffectWidth() const { return glowEffectWidth_; }
  void setGlowEffectWidth(float width);
  float glowEffectBrightness() const { return glowEffectBrightness_; }
  void setGlowEffectBrightness(float brightness);
  // Read by the glow's drawing layer; stores only.
  float glowEffectOpacity() const { return glowEffectOpacity_; }
  void setGlowEffectOpacity(float opacity);

  // The width the glow listener receives: width x 20 + 1.
  static float listenerWidth(float width) { return static_cast<float>(double(width) * 20 + 1); }

  // The glow pixels of the last live render (empty: none).
  void setRenderPixels(VLLayerPixels pixels);
  const VLLayerPixels& renderPixels() const { return renderPixels_; }

  // ICASupport: the glow's drawing layer, screen-blended at position + 0.5,
  // hidden while the glow is off.
  std::shared_ptr<vl::CompositorLayer> makeCALayer(const vl::Rect& rect, vl::CompositorLayer* parent,
                                                   double position) override;
  std::shared_ptr<VLOpenGLLayer> makeGlowLayer(const vl::Rect& rect, vl::CompositorLayer* parent, double position);
  // VLOpenGLLayerDelegate: hands the glow pixels to the layer; false (and an
  // empty texture) without them or with the glow off.
  bool render3dLayer(VLOpenGLLayer& layer) override;

  // Moves "Glow" to the viewport and invalidates.
  void setupGlow(Ogre::SceneManager* scene, Ogre::Viewport* viewport);

  // VL3DDependent, under the engine lock.
  void beginUpdateViewport(Ogre::Viewport* viewport, Ogre::SceneManager* scene) override;
  void updateViewport(Ogre::Viewport*, Ogre::SceneManager*) override {}
  void endUpdateViewport(Ogre::Viewport*, Ogre::SceneManager*) override {}

  Ogre::Viewport* viewport() const { return compositor_.viewport(); }

  // Null while the glow is off.
  vl::Value serialize() const override;
  bool deserialize(const vl::Value& dictionary, double buildVersion) override;

 private:
  bool showGlowEffect_ = false;
  float glowEffectWidth_ = 0.37f;
  float glowEffectBrightness_ = 0.2f;
  float glowEffectOpacity_ = 0.6f;
  VL3ViewportCompositor compositor_;
  VLLayerPixels renderPixels_;
};
