#include "Core3/VL3FocusUnit3D.h"

#include "Ogre/Listeners/VLFocusBlurCompositorListener.h"
#include "VLNumberRange.h"

VL_DEFINE_OBJECT(VL3FocusUnit3D, VL3CachedObject)

void VL3FocusUnit3D::registerProperties(vl::ClassInfo& info) {
  info.property(Keys::focusBlurEffect, &VL3FocusUnit3D::focusBlurEffect, &VL3FocusUnit3D::setFocusBlurEffect);
  info.property(Keys::blurEffectWidth, &VL3FocusUnit3D::blurEffectWidth, &VL3FocusUnit3D::setBlurEffectWidth);
  info.property(Keys::focusDepth, &VL3FocusUnit3D::focusDepth, &VL3FocusUnit3D::setFocusDepth);
}

VL3FocusUnit3D::VL3FocusUnit3D()
    : compositor_(kCompositor, VLFocusBlurCompositorListener::sharedFocusBlurCompositorListener()) {}

void VL3FocusUnit3D::setFocusBlurEffect(bool on) {
  focusBlurEffect_ = on;
  setCacheInvalidate();
  didChangeValueForKey(Keys::focusBlurEffect);
}

void VL3FocusUnit3D::setBlurEffectWidth(float width) {
  blurEffectWidth_ = static_cast<float>(VLNumberRange::finite(width, blurEffectWidth_, "Focus blur width"));
  setCacheInvalidate();
  didChangeValueForKey(Keys::blurEffectWidth);
}

void VL3FocusUnit3D::setFocusDepth(float depth) {
  focusDepth_ = static_cast<float>(VLNumberRange::finite(depth, focusDepth_, "Focus depth"));
  setCacheInvalidate();
  didChangeValueForKey(Keys::focusDepth);
}

void VL3FocusUnit3D::setupFocusBlur(Ogre::SceneManager*, Ogre::Viewport* viewport) { compositor_.moveTo(viewport); }

void VL3FocusUnit3D::beginUpdateViewport(Ogre::Viewport* viewport, Ogre::SceneManager* scene) {
  setupFocusBlur(scene, viewport);
  if (compositor_.viewport()) compositor_.setEnabled(focusBlurEffect_);
  if (focusBlurEffect_) {
    compositor_.markDirty();
    VLFocusBlurCompositorListener* listener = VLFocusBlurCompositorListener::sharedFocusBlurCompositorListener();
    listener->setBlurEffectWidth(blurEffectWidth_);
    listener->setCurrentDepth(focusDepth_);
  }
  markCacheValid();
}

vl::Value VL3FocusUnit3D::serialize() const {
  if (!focusBlurEffect_) return vl::Value();
  vl::Dictionary d;
  d[key_focus3DBlurEffect] = true;
  d[key_focus3DBlurEffectWidth] = static_cast<double>(blurEffectWidth_);
  d[key_focus3DDepth] = static_cast<double>(focusDepth_);
  return vl::Value(d);
}

bool VL3FocusUnit3D::deserialize(const vl::Value& dictionary, double) {
  const vl::Value& on = dictionary[key_focus3DBlurEffect];
  if (!on.isNull()) setFocusBlurEffect(on.boolValue());
  const vl::Value& width = dictionary[key_focus3DBlurEffectWidth];
  if (!width.isNull()) setBlurEffectWidth(static_cast<float>(width.doubleValue()));
  const vl::Value& depth = dictionary[key_focus3DDepth];
  if (!depth.isNull()) setFocusDepth(static_cast<float>(depth.doubleValue()));
  setCacheInvalidate();
  return true;
}
