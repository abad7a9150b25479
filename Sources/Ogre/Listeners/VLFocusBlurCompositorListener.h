/*
 * Keeps the blur width, scale and focus depth between renders. The setters touch no material; the
 * values are read afresh in each notifyMaterialRender call, so a change takes effect from the next
 * notified pass.
 */
#pragma once
// Steers the "FocusBlur" compositor of the depth-of-field effect.
#include <OGRE/OgreCompositorInstance.h>

class VLFocusBlurCompositorListener : public Ogre::CompositorInstance::Listener {
 public:
  static constexpr const char* compositorName = "FocusBlur";
  static VLFocusBlurCompositorListener* sharedFocusBlurCompositorListener();

  void notifyMaterialRender(Ogre::uint32 passId, Ogre::MaterialPtr& material) override;

  void setBlurEffectWidth(float w) { blurEffectWidth_ = w; }
  float getBlurEffectWidth() const { return blurEffectWidth_; }
  void setCurrentDepth(float d) { currentDepth_ = d; }
  float getCurrentDepth() const { return currentDepth_; }
  void setBlurScale(float s) { blurScale_ = s; }
  float getBlurScale() const { return blurScale_; }
  void setExportMode(float m) { exportMode_ = m; }
  float getExportMode() const { return exportMode_; }

 private:
  // Width and scale both start at 1, so their product is a usable blur size of 1 before a setter
  // is called.
  float blurEffectWidth_ = 1.0f;
  float currentDepth_ = 0.5f;
  float blurScale_ = 1.0f;
  float exportMode_ = 0;
};
