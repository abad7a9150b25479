/*
 * Builds the matrix from view coordinates to page points and puts the mask with its combined
 * matrix into a material.
 */
#include "Ogre/Listeners/VLCompositorMask.h"

#include "Ogre/Listeners/VLCompositorListenerSupport.h"

Ogre::Matrix4 VLCompositorMask::viewToPage(double left, double top, double width, double height, double scale) {
  // Written this way, the test also rejects NaN.
  if (!(scale > 0)) return Ogre::Matrix4::IDENTITY;
  Ogre::Matrix4 m = Ogre::Matrix4::IDENTITY;
  m[0][0] = static_cast<Ogre::Real>(width / scale);
  m[0][3] = static_cast<Ogre::Real>(left / scale);
  // Texture v runs down and page y runs up: with top 200, height 200 and scale 2, v = 0 gives 100
  // and v = 1 gives 0.
  m[1][1] = static_cast<Ogre::Real>(-height / scale);
  m[1][3] = static_cast<Ogre::Real>(top / scale);
  return m;
}

bool VLCompositorMask::applyMask(const Ogre::MaterialPtr& material) const {
  if (!mask_) return false;
  Ogre::TextureUnitState* unit = getTextureUnitState(material, "mask");
  if (!unit) return false;
  unit->setTexture(mask_);
  // The view applies first, then the placement.
  unit->setTextureTransform(placement_ * view_);
  return true;
}
