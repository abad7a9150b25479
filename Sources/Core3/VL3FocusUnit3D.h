#pragma once
// VL3FocusUnit3D: the depth-of-field blur of a 3D layer. Parts of the object
// away from the focus depth are blurred by the compositor "FocusBlur" with
// the process-wide focus listener, on the viewport the layer renders into.
// What the compositor does comes from the style's effect chain (its focus
// blur pass), the same for the live and the export render. Stored with the
// 3D style only while the blur is on.
#include <OGRE/OgreAxisAlignedBox.h>
#include <OGRE/OgreVector.h>

#include <string>

#include "ArchiveKeys.h"
#include "Core3/Protocols.h"
#include "Core3/VL3CachedObject.h"
#include "Ogre/VL3ViewportCompositor.h"

struct VLEffectPass;

class VL3FocusUnit3D : public VL3CachedObject, public ISerializable, public VL3DDependent {
  VL_OBJECT(VL3FocusUnit3D, VL3CachedObject)

 public:
  struct Keys : VL3CachedObject::Keys {
    VL_KEYS(focusBlurEffect, blurEffectWidth, focusDepth)
  };
  static constexpr const char* kCompositor = "FocusBlur";
  // The scheme in which every object draws its depth, and the material that serves it.
  static constexpr const char* kDepthScheme = "FocusDepth";
  static constexpr const char* kDepthMaterial = "DOF/Depth";

  VL3FocusUnit3D();
  ~VL3FocusUnit3D() override = default;

  std::string name() const { return "focusUnit"; }

  bool focusBlurEffect() const { return focusBlurEffect_; }
  void setFocusBlurEffect(bool on);
  float blurEffectWidth() const { return blurEffectWidth_; }
  void setBlurEffectWidth(float width);
  // The depth that stays sharp, 0 (nearest) to 1 (farthest part of the object).
  float focusDepth() const { return focusDepth_; }
  void setFocusDepth(float depth);

  // Moves "FocusBlur" to the viewport (once per viewport).
  void setupFocusBlur(Ogre::SceneManager* scene, Ogre::Viewport* viewport);

  // VL3DDependent, under the engine lock. The begin puts "FocusBlur" on the
  // viewport; the style then switches it by its chain's pass (applyPass).
  void beginUpdateViewport(Ogre::Viewport* viewport, Ogre::SceneManager* scene) override;
  // Switches "FocusBlur" on the remembered viewport by a chain's focus-blur
  // pass (off without one) and hands the listener its blur width and depth.
  // Under the engine lock, after the begin.
  void applyPass(const VLEffectPass* pass, Ogre::SceneManager* scene);
  // The unit as a chain's pass.
  VLEffectPass focusPass() const;
  void updateViewport(Ogre::Viewport*, Ogre::SceneManager*) override {}
  void endUpdateViewport(Ogre::Viewport*, Ogre::SceneManager*) override {}

  Ogre::Viewport* viewport() const { return compositor_.viewport(); }

  // The nearest and farthest distance of the box's corners along the view
  // direction from the eye: depth 0 and 1 of the focus; (0, 1) for an
  // infinite or null box.
  static Ogre::Vector2 depthRange(const Ogre::AxisAlignedBox& box, const Ogre::Vector3& eye,
                                  const Ogre::Vector3& direction);

  // Null while the blur is off.
  vl::Value serialize() const override;
  bool deserialize(const vl::Value& dictionary, double buildVersion) override;

 private:
  // Gives the depth material the range of the scene's object seen from the viewport's camera.
  void updateDepthRange(Ogre::Viewport* viewport, Ogre::SceneManager* scene);

  bool focusBlurEffect_ = false;
  float blurEffectWidth_ = 5.0f;
  float focusDepth_ = 0.5f;
  VL3ViewportCompositor compositor_;
};
