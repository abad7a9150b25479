// The 3D side of the mask unit: its engine texture and the hand-over to the
// compositor listeners of a 3D render.
#include <OGRE/OgreCompositorChain.h>
#include <OGRE/OgreCompositorInstance.h>
#include <OGRE/OgreCompositorManager.h>
#include <OGRE/OgreHardwarePixelBuffer.h>
#include <OGRE/OgreTextureManager.h>
#include <OGRE/OgreViewport.h>

#include <cmath>
#include <optional>

#include "Core3/VL3MaskUnit.h"
#include "Ogre/Core/QJOgreLock.h"
#include "Ogre/Core/VL3CoreUtils.h"
#include "Ogre/Listeners/VLBlurCompositorListener.h"
#include "Ogre/Listeners/VLTexturePreprocessCompositorListener.h"
#include "Platform/Foundation/Log.h"

// The texture manager keeps its own reference to a texture made with createManual, so dropping the
// member alone would leave it registered. A unit that never made one returns before taking the
// engine lock, and a manager already gone is skipped.
VL3MaskUnit::~VL3MaskUnit() {
  if (!ogreTexture_) return;
  QJOgreLocker lock;
  if (Ogre::TextureManager* textures = Ogre::TextureManager::getSingletonPtr()) textures->remove(ogreTexture_);
  ogreTexture_.reset();
}

Ogre::TexturePtr VL3MaskUnit::ogreTexture() {
  Ogre::TextureManager* textures = Ogre::TextureManager::getSingletonPtr();
  if (!textures) return ogreTexture_;
  // Comes before the comparison because it may repaint and so move bitmapGeneration_ on.
  // uploadedGeneration_ starts at -1 and the repaint count at 0, so the first call finds them
  // different and uploads.
  const std::shared_ptr<vl::BitmapImageRep> bitmap = textureBitmap();
  if (ogreTexture_ && uploadedGeneration_ == bitmapGeneration_) return ogreTexture_;
  QJOgreLocker lock;
  try {
    if (!ogreTexture_)
      ogreTexture_ = textures->createManual(std::string(kTextureName) + "_" + VL3CoreUtils::stringWithUUID(),
                                            Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D, kTextureSize, kTextureSize, 1, 0,
                                            Ogre::PF_BYTE_RGBA, Ogre::TU_DEFAULT, nullptr, false, 0, "");
    const Ogre::PixelBox box(kTextureSize, kTextureSize, 1, Ogre::PF_BYTE_RGBA, bitmap->bitmapData());
    ogreTexture_->getBuffer()->blitFromMemory(box);
    // Recorded only after the blit: if creation or the copy throws, the generations still differ
    // and the next call tries again.
    uploadedGeneration_ = bitmapGeneration_;
    ++textureUploads_;
  } catch (const Ogre::Exception& e) {
    QJLogOgreException(e);
  }
  return ogreTexture_;
}

std::optional<Ogre::Matrix4> VL3MaskUnit::pagePlacement(const VLEffectPass& pass, vl::Size picture) {
  const double k = pass.number(VLEffectKeys::kMaskScale);
  // The negated comparisons refuse NaN along with zero; a negative scale passes, since only its
  // magnitude is tested.
  if (!(std::fabs(k) > 0) || !std::isfinite(k) || !(picture.width > 0) || !(picture.height > 0)) return std::nullopt;
  const vl::Point origin = pass.input(VLEffectKeys::kOrigin).pointValue();
  const vl::Size size = pass.input(VLEffectKeys::kSize).sizeValue();
  const vl::Point centre{origin.x + size.width / 2, origin.y + size.height / 2};
  // At 1 pixel per point the tiling takes picture pixels straight to page points, so its inverse
  // takes a page point back to a picture pixel.
  const vl::AffineTransform tile = tiling(k, pass.input(VLEffectKeys::kMaskPhase).pointValue(),
                                          pass.number(VLEffectKeys::kMaskAngle), origin, centre, 1);
  const std::optional<vl::AffineTransform> toPicture = tile.inverted();
  if (!toPicture) return std::nullopt;
  // Page points to the layer's own (unturned, unmirrored: the render turns
  // the object the other way about the centre, then mirrors it), to picture
  // pixels (y up), then to the texture's coordinates.
  vl::AffineTransform t = vl::AffineTransform::translation(-centre.x, -centre.y);
  t.append(vl::AffineTransform::rotationByDegrees(pass.number(VLEffectKeys::kAngle)));
  t.append(vl::AffineTransform::scaling(pass.input(VLEffectKeys::kFlipX).boolValue() ? -1 : 1,
                                        pass.input(VLEffectKeys::kFlipY).boolValue() ? -1 : 1));
  t.append(vl::AffineTransform::translation(centre.x, centre.y));
  t.append(*toPicture);
  // Pixels become fractions of the picture, with y turned over because texture rows run from the
  // top. In a 200 x 100 picture the point (50, 25) gives (0.25, -0.25), and the shift by 1 below
  // makes it (0.25, 0.75).
  t.append(vl::AffineTransform::scaling(1 / picture.width, -1 / picture.height));
  t.append(vl::AffineTransform::translation(0, 1));
  Ogre::Matrix4 m = Ogre::Matrix4::IDENTITY;
  // The affine transform computes x' = m11 x + m21 y + tX, while Ogre multiplies column vectors,
  // so m21 goes to row 0 and m12 to row 1.
  m[0][0] = static_cast<Ogre::Real>(t.m11);
  m[0][1] = static_cast<Ogre::Real>(t.m21);
  m[0][3] = static_cast<Ogre::Real>(t.tX);
  m[1][0] = static_cast<Ogre::Real>(t.m12);
  m[1][1] = static_cast<Ogre::Real>(t.m22);
  m[1][3] = static_cast<Ogre::Real>(t.tY);
  return m;
}

void VL3MaskUnit::applyPass(const VLEffectPass* pass, Ogre::Viewport* viewport) {
  QJOgreLocker lock;
  auto* blur = VLBlurCompositorListener::sharedBlurCompositorListener();
  auto* preprocess = VLTexturePreprocessCompositorListener::sharedTexturePreprocessCompositorListener();
  const Ogre::TexturePtr none;
  // Both are cleared before any test, so each early return below leaves neither listener with the
  // mask of an earlier pass.
  blur->setMask(none);
  preprocess->setMask(none);
  if (!pass || !pass->on) return;
  const Ogre::TexturePtr texture = ogreTexture();
  // Painted now: a picture that could not be read leaves the texture's whole extent.
  const vl::Size picture = pictureSize_.width > 0 ? pictureSize_ : vl::Size{double(kTextureSize), double(kTextureSize)};
  const std::optional<Ogre::Matrix4> placement = pagePlacement(*pass, picture);
  if (!texture || !placement) return;
  bool shadowBlur = false;
  Ogre::CompositorManager& compositors = Ogre::CompositorManager::getSingleton();
  // getCompositorChain() creates a chain for a viewport that has none, so hasCompositorChain() is
  // asked first and such a viewport stays without one.
  if (viewport && compositors.hasCompositorChain(viewport))
    if (Ogre::CompositorChain* chain = compositors.getCompositorChain(viewport))
      if (Ogre::CompositorInstance* instance = chain->getCompositor(VLBlurCompositorListener::compositorName))
        shadowBlur = instance->getEnabled();
  VLCompositorMask* receiver = shadowBlur ? static_cast<VLCompositorMask*>(blur) : preprocess;
  receiver->setMask(texture);
  receiver->setMaskPlacement(*placement);
}
