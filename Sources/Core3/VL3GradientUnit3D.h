#pragma once
// VL3GradientUnit3D: the gradient overlay of a 3D layer's material. Holds the
// gradient and its settings and draws the gradient, left to right, into a
// 1024 x 1 engine texture that the material's fragment program samples.
// Stored with the 2D gradient's keys and without "unit name".
#include <OGRE/OgreTexture.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core3/Protocols.h"
#include "Core3/VL3CachedObject.h"
#include "Platform/Graphics/Gradient.h"

namespace vl {
class BitmapImageRep;
}

class VL3GradientUnit3D : public VL3CachedObject, public ISerializable, public VL3DDependent {
  VL_OBJECT(VL3GradientUnit3D, VL3CachedObject)

 public:
  struct Keys : VL3CachedObject::Keys {
    VL_KEYS(gradient, showGradient, overlay, blendMode, opacity)
  };
  static constexpr int kTextureWidth = 1024;
  // Every rebuild makes a texture named this plus a unique suffix: the
  // engine refuses a second resource under a name in use.
  static constexpr const char* kTextureBaseName = "gradientTexture2";

  VL3GradientUnit3D();
  ~VL3GradientUnit3D() override;

  std::string name() const { return "gradientUnit3D"; }

  // Every setter stores and invalidates.
  const vl::Gradient& gradient() const { return gradient_; }
  void setGradient(const vl::Gradient& gradient);
  bool showGradient() const { return showGradient_; }
  void setShowGradient(bool on);
  // Blended over the lit result instead of into the surface colour.
  bool overlay() const { return overlay_; }
  void setOverlay(bool on);
  // 0 "Default", 1 colour, 2 multiply, 3 screen.
  int32_t blendMode() const { return blendMode_; }
  void setBlendMode(int32_t mode);
  double opacity() const { return opacity_; }
  void setOpacity(double opacity);

  // The texture of the gradient, rebuilt first when it is missing or the
  // unit is invalid; the replaced texture leaves the texture manager.
  Ogre::TexturePtr texture();
  // The premultiplied RGBA bytes of the gradient drawn across the 1024 x 1
  // bitmap at the unit's opacity.
  const std::vector<uint8_t>& rasterizedBitmap();
  static std::vector<uint8_t> rasterize(const vl::Gradient& gradient, double opacity);

  // The 3D style reads the unit directly; the render steps do nothing.
  void beginUpdateViewport(Ogre::Viewport*, Ogre::SceneManager*) override {}
  void updateViewport(Ogre::Viewport*, Ogre::SceneManager*) override {}
  void endUpdateViewport(Ogre::Viewport*, Ogre::SceneManager*) override {}

  vl::Value serialize() const override;
  bool deserialize(const vl::Value& dictionary, double buildVersion) override;

 private:
  void releaseTexture();

  vl::Gradient gradient_;
  bool showGradient_ = false;
  bool overlay_ = false;
  int32_t blendMode_ = 0;
  double opacity_ = 1.0;
  Ogre::TexturePtr texture_;
  std::vector<uint8_t> bitmap_;
};
