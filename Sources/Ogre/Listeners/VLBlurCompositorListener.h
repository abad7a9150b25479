/*
 * The setters only store values, and the class hands them over in notifyMaterialRender, which the
 * engine calls when a compositor pass is about to use its material. A value must therefore be set
 * before the render it is meant for. The mask for the final mix is held by the VLCompositorMask
 * base.
 */
#pragma once
// Steers the "ShadowBlur" compositor of the 3D shadow: blur sizes, the
// shadow colour and attenuation, and the 2D mask of the final mix.
#include <OGRE/OgreCompositorInstance.h>
#include <OGRE/OgreVector.h>

#include "Ogre/Listeners/VLCompositorMask.h"

class VLBlurCompositorListener : public Ogre::CompositorInstance::Listener, public VLCompositorMask {
 public:
  static constexpr const char* compositorName = "ShadowBlur";
  static VLBlurCompositorListener* sharedBlurCompositorListener();

  void notifyMaterialRender(Ogre::uint32 passId, Ogre::MaterialPtr& material) override;

  void setBlurEffectWidth(float w) { blurEffectWidth_ = w; }
  float getBlurEffectWidth() const { return blurEffectWidth_; }
  void setAttenuation(float a) { attenuation_ = a; }
  float getAttenuation() const { return attenuation_; }
  void setShadowColor(const Ogre::Vector4& c) { shadowColor_ = c; }
  const Ogre::Vector4& getShadowColor() const { return shadowColor_; }
  void setBlurScale(float s) { blurScale_ = s; }
  float getBlurScale() const { return blurScale_; }
  void setExportMode(float m) { exportMode_ = m; }
  float getExportMode() const { return exportMode_; }

 private:
  // These members start at zero, the blur scale included, whereas the focus blur listener starts
  // its scale at 1.
  float blurEffectWidth_ = 0;
  float attenuation_ = 0;
  Ogre::Vector4 shadowColor_{0, 0, 0, 0};
  float blurScale_ = 0;
  float exportMode_ = 0;
};
