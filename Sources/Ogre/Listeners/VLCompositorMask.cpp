#include "Ogre/Listeners/VLCompositorMask.h"

#include "Ogre/Listeners/VLCompositorListenerSupport.h"

bool VLCompositorMask::applyMask(const Ogre::MaterialPtr& material, float blurScale, float exportMode) const {
  if (!mask_) return false;
  Ogre::TextureUnitState* unit = getTextureUnitState(material, "mask");
  if (!unit) return false;
  unit->setTexture(mask_);
  float s = maskScale_ * blurScale;
  if (exportMode > 0) s *= static_cast<float>(VLCompositorListenerSupport::mainScreenBackingScaleFactor());
  unit->setTextureScale(s, s);
  const double u = maskOrigin_.x / s - static_cast<double>(maskPan_.x) / 400.0;
  const double v = maskOrigin_.y / s + static_cast<double>(maskPan_.y) / 400.0;
  unit->setTextureScroll(static_cast<Ogre::Real>(u), static_cast<Ogre::Real>(v));
  unit->setTextureRotate(Ogre::Radian(-maskAngle_));
  return true;
}
