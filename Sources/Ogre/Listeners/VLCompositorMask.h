#pragma once
// The mask settings a compositor listener carries for the 2D mask of a 3D
// layer, and the step that puts them into a material's "mask" texture unit.
// The blur and the texture-preprocess listeners derive from it.
#include <OGRE/OgreMaterial.h>
#include <OGRE/OgreTexture.h>
#include <OGRE/OgreVector.h>

class VLCompositorMask {
 public:
  void setMask(const Ogre::TexturePtr& mask) { mask_ = mask; }
  const Ogre::TexturePtr& getMask() const { return mask_; }
  void setMaskScale(float s) { maskScale_ = s; }
  float maskScale() const { return maskScale_; }
  void setMaskPan(const Ogre::Vector2& p) { maskPan_ = p; }
  const Ogre::Vector2& maskPan() const { return maskPan_; }
  void setMaskOrigin(const Ogre::Vector2& p) { maskOrigin_ = p; }
  const Ogre::Vector2& maskOrigin() const { return maskOrigin_; }
  void setMaskAngle(float radians) { maskAngle_ = radians; }
  float maskAngle() const { return maskAngle_; }

  // When a mask is held and the material has a "mask" unit: puts the mask
  // there with its scale, scroll and rotation and answers true.
  bool applyMask(const Ogre::MaterialPtr& material, float blurScale, float exportMode) const;

 private:
  Ogre::TexturePtr mask_;
  float maskScale_ = 0;
  Ogre::Vector2 maskPan_{0, 0};
  Ogre::Vector2 maskOrigin_{0, 0};
  float maskAngle_ = 0;
};
