/*
 * Turns a gradient into a one-pixel-high Ogre texture and keeps it until a setting changes. The
 * setters and deserialize only mark the cache invalid; the work waits for texture(), which draws
 * the gradient with cairo into bitmap_, uploads those bytes and swaps the new texture for the old
 * one. Calls to the texture manager are made under QJOgreLocker.
 */
#include "Core3/VL3GradientUnit3D.h"

#include <OGRE/OgreDataStream.h>
#include <OGRE/OgreException.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreTextureManager.h>

#include <cmath>

#include "ArchiveKeys.h"
#include "Ogre/Core/QJOgreLock.h"
#include "Ogre/Core/VL3CoreUtils.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "VelloraGradientAdditions.h"

VL_DEFINE_OBJECT(VL3GradientUnit3D, VL3CachedObject)

void VL3GradientUnit3D::registerProperties(vl::ClassInfo& info) {
  info.add(
      Keys::gradient,
      [](const vl::Object& o) {
        return vl::Value(std::make_shared<vl::GradientObject>(static_cast<const VL3GradientUnit3D&>(o).gradient()));
      },
      [](vl::Object& o, const vl::Value& v) {
        if (auto box = v.objectAs<vl::GradientObject>()) static_cast<VL3GradientUnit3D&>(o).setGradient(box->gradient());
      });
  info.property(Keys::showGradient, &VL3GradientUnit3D::showGradient, &VL3GradientUnit3D::setShowGradient);
  info.property(Keys::overlay, &VL3GradientUnit3D::overlay, &VL3GradientUnit3D::setOverlay);
  info.property(Keys::blendMode, &VL3GradientUnit3D::blendMode, &VL3GradientUnit3D::setBlendMode);
  info.property(Keys::opacity, &VL3GradientUnit3D::opacity, &VL3GradientUnit3D::setOpacity);
}

VL3GradientUnit3D::VL3GradientUnit3D() : gradient_(VelloraGradientAdditions::defaultGradient()) {}

VL3GradientUnit3D::~VL3GradientUnit3D() { releaseTexture(); }

void VL3GradientUnit3D::setGradient(const vl::Gradient& gradient) {
  gradient_ = gradient;
  setCacheInvalidate();
  didChangeValueForKey(Keys::gradient);
}

void VL3GradientUnit3D::setShowGradient(bool on) {
  showGradient_ = on;
  setCacheInvalidate();
  didChangeValueForKey(Keys::showGradient);
}

void VL3GradientUnit3D::setOverlay(bool on) {
  overlay_ = on;
  setCacheInvalidate();
  didChangeValueForKey(Keys::overlay);
}

void VL3GradientUnit3D::setBlendMode(int32_t mode) {
  blendMode_ = mode;
  setCacheInvalidate();
  didChangeValueForKey(Keys::blendMode);
}

void VL3GradientUnit3D::setOpacity(double opacity) {
  opacity_ = opacity;
  setCacheInvalidate();
  didChangeValueForKey(Keys::opacity);
}

std::vector<uint8_t> VL3GradientUnit3D::rasterize(const vl::Gradient& gradient, double opacity) {
  vl::BitmapImageRep rep(kTextureWidth, 1);
  rep.retagWithColorSpaceName("NSCalibratedRGBColorSpace");  // sRGB
  // Opacity is worked into the gradient itself; at 1 or above it is drawn unchanged.
  const vl::Gradient drawn = opacity < 1 ? VelloraGradientAdditions::gradientWithOpacity(gradient, opacity) : gradient;
  rep.drawWithCairo([&](cairo_t* cr) {
    cairo_save(cr);
    // The row is cleared first, so translucent stops blend onto transparent pixels; OVER must be
    // set again before the gradient is drawn.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    drawn.drawInRect(cr, vl::Rect{{0, 0}, {double(kTextureWidth), 1}}, 0);
    cairo_restore(cr);
  });
  // Copied out because the bitmap ends with this function.
  return std::vector<uint8_t>(rep.bitmapData(), rep.bitmapData() + rep.byteCount());
}

const std::vector<uint8_t>& VL3GradientUnit3D::rasterizedBitmap() {
  // Redrawn on each call, whether the cache is valid or not. The returned reference is to bitmap_,
  // which the next call overwrites.
  bitmap_ = rasterize(gradient_, opacity_);
  return bitmap_;
}

void VL3GradientUnit3D::releaseTexture() {
  if (!texture_) return;
  // texture() calls this while it already holds the lock, so the lock must allow nesting on one
  // thread.
  QJOgreLocker lock;
  // The manager can be gone when the engine has shut down; then just the reference held here is
  // dropped.
  if (Ogre::TextureManager* manager = Ogre::TextureManager::getSingletonPtr()) manager->remove(texture_);
  texture_.reset();
}

Ogre::TexturePtr VL3GradientUnit3D::texture() {
  if (texture_ && isCacheValid()) return texture_;
  rasterizedBitmap();
  {
    QJOgreLocker lock;
    Ogre::TextureManager* manager = Ogre::TextureManager::getSingletonPtr();
    if (!manager) {
      VLLog("VL3GradientUnit3D: no engine to hold the gradient texture");
      // This and the other failure exits return the previous texture, which may be null, and leave
      // the cache invalid, so the next call tries again.
      return texture_;
    }
    try {
      // The stream reads bitmap_ in place and does not free it, so bitmap_ must not change before
      // loadRawData returns.
      Ogre::DataStreamPtr stream =
          std::make_shared<Ogre::MemoryDataStream>(bitmap_.data(), bitmap_.size(), false, true);
      // The numbers after the texture type ask for no mipmaps and an unchanged gamma.
      Ogre::TexturePtr made = manager->loadRawData(std::string(kTextureBaseName) + "_" + VL3CoreUtils::stringWithUUID(),
                                                   Ogre::RGN_DEFAULT, stream, kTextureWidth, 1, Ogre::PF_BYTE_RGBA,
                                                   Ogre::TEX_TYPE_2D, 0, 1.0f, false);
      if (!made) {
        VLLog("VL3GradientUnit3D: the engine made no gradient texture");
        return texture_;
      }
      // The old texture goes only once the new one exists, so a failed upload leaves something to
      // show.
      releaseTexture();
      texture_ = made;
    } catch (const Ogre::Exception& e) {
      QJLogOgreException(e);
      return texture_;
    }
  }
  markCacheValid();
  return texture_;
}

vl::Value VL3GradientUnit3D::serialize() const {
  vl::Dictionary d;
  d[key_styleGradientControl] = vl::Value(gradient_.archivedData());
  d[key_styleGradientIsEnabled] = vl::Value(showGradient_);
  d[key_styleGradientCompositeOperation] = vl::Value(static_cast<int64_t>(blendMode_));
  d[key_styleGradientOverlay] = vl::Value(overlay_);
  // Rounded to float precision: 0.1 is stored as about 0.100000001.
  d[key_styleGradientOpacity] = vl::Value(static_cast<double>(static_cast<float>(opacity_)));
  return vl::Value(std::move(d));
}

bool VL3GradientUnit3D::deserialize(const vl::Value& dictionary, double) {
  // Without this key the present gradient stays, and likewise the opacity below; the two flags and
  // the blend mode are read in any case.
  if (dictionary.contains(key_styleGradientControl))
    gradient_ = VelloraGradientAdditions::gradientWithArchivedData(dictionary[key_styleGradientControl]);
  showGradient_ = dictionary[key_styleGradientIsEnabled].boolValue();
  blendMode_ = static_cast<int32_t>(dictionary[key_styleGradientCompositeOperation].integerValue());
  overlay_ = dictionary[key_styleGradientOverlay].boolValue();
  if (dictionary.contains(key_styleGradientOpacity)) opacity_ = dictionary[key_styleGradientOpacity].doubleValue();
  // The fields were set without their setters, so this one call makes texture() rebuild.
  setCacheInvalidate();
  return true;
}
