#pragma once
// The mask a compositor listener carries for the 2D mask of a 3D layer, and
// the step that puts it into a material's "mask" texture unit. The blur and
// the texture-preprocess listeners derive from it.
//
// The mask lies on the page: its placement maps page points (y up) to the
// mask texture's coordinates, and the view maps the rendered view's texture
// coordinates (from its top left) to page points. The style sets the
// placement once per render and the view for each picture it renders (the
// live view, each export tile), so the mask falls on the same points of the
// page whatever area is rendered, at whatever scale.
#include <OGRE/OgreMaterial.h>
#include <OGRE/OgreMatrix4.h>
#include <OGRE/OgreTexture.h>

class VLCompositorMask {
 public:
  void setMask(const Ogre::TexturePtr& mask) { mask_ = mask; }
  const Ogre::TexturePtr& getMask() const { return mask_; }
  void setMaskPlacement(const Ogre::Matrix4& pageToMask) { placement_ = pageToMask; }
  const Ogre::Matrix4& maskPlacement() const { return placement_; }
  void setMaskView(const Ogre::Matrix4& viewToPage) { view_ = viewToPage; }
  const Ogre::Matrix4& maskView() const { return view_; }

  // The view of a rendered picture whose top-left corner lies at (left, top)
  // in pixels of the page at `scale` pixels per point (y up), `width` x
  // `height` pixels: its texture coordinates to page points.
  static Ogre::Matrix4 viewToPage(double left, double top, double width, double height, double scale);

  // When a mask is held and the material has a "mask" unit: puts the mask
  // there with the placement times the view as its texture matrix and
  // answers true.
  bool applyMask(const Ogre::MaterialPtr& material) const;

 private:
  Ogre::TexturePtr mask_;
  Ogre::Matrix4 placement_ = Ogre::Matrix4::IDENTITY;
  Ogre::Matrix4 view_ = Ogre::Matrix4::IDENTITY;
};
