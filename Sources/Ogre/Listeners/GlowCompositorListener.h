#pragma once
// Steers the "Glow" compositor of the 3D glow: the mask brightness, the
// glow radius and blur, and the final glow brightness.
#include <OGRE/OgreCompositorInstance.h>

class GlowCompositorListener : public Ogre::CompositorInstance::Listener {
 public:
  static constexpr const char* compositorName = "Glow";
  static GlowCompositorListener* sharedGlowCompositorListener();

  // Runs without taking the engine lock: it is only called inside a render
  // that holds it.
  void notifyMaterialRender(Ogre::uint32 passId, Ogre::MaterialPtr& material) override;

  void setGlowEffectBrightness(float b) { glowEffectBrightness_ = b; }
  float getGlowEffectBrightness() const { return glowEffectBrightness_; }
  void setGlowEffectWidth(float w) { glowEffectWidth_ = w; }
  float getGlowEffectWidth() const { return glowEffectWidth_; }
  void setBlurScale(float s) { blurScale_ = s; }
  float getBlurScale() const { return blurScale_; }
  void setExportMode(float m) { exportMode_ = m; }
  float getExportMode() const { return exportMode_; }

 private:
  float glowEffectBrightness_ = 0.5f;
  float glowEffectWidth_ = 2.0f;
  float blurScale_ = 0;
  float exportMode_ = 0;
};
