/*
 * Blurs a 3D object by its distance from a focus depth, using a compositor on the layer's viewport
 * and a depth material fitted to the object. beginUpdateViewport() prepares the depth scheme and
 * moves the compositor; applyPass() must follow, as it switches the blur and passes on its
 * numbers. Those numbers come from the pass it is given, which focusPass() can build from the
 * unit's members. The listener and the depth material are shared by the process, so their values
 * hold only until another unit sets them.
 */
#include "Core3/VL3FocusUnit3D.h"

#include <OGRE/OgreCamera.h>
#include <OGRE/OgreEntity.h>
#include <OGRE/OgreMaterialManager.h>
#include <OGRE/OgrePass.h>
#include <OGRE/OgreSceneManager.h>
#include <OGRE/OgreTechnique.h>
#include <OGRE/OgreViewport.h>

#include <algorithm>
#include <limits>

#include "Core3/VL3ObjectUnit3D.h"
#include "Core3/VLEffectChain.h"
#include "Ogre/Listeners/VLFocusBlurCompositorListener.h"
#include "VLNumberRange.h"

namespace {

// Every material without a technique of the depth scheme draws with the one
// of "DOF/Depth".
class VLFocusDepthScheme : public Ogre::MaterialManager::Listener {
 public:
  Ogre::Technique* handleSchemeNotFound(unsigned short, const Ogre::String& scheme, Ogre::Material*, unsigned short,
                                        const Ogre::Renderable*) override {
    // Null leaves the choice of technique to the engine, both for other schemes and when the depth
    // material is missing.
    if (scheme != VL3FocusUnit3D::kDepthScheme) return nullptr;
    Ogre::MaterialPtr depth = Ogre::MaterialManager::getSingleton().getByName(VL3FocusUnit3D::kDepthMaterial,
                                                                              Ogre::RGN_AUTODETECT);
    if (!depth) return nullptr;
    // Loading compiles the material, and getBestTechnique() can only choose among techniques found
    // to be supported by then.
    depth->load();
    return depth->getBestTechnique();
  }
};

void installDepthScheme() {
  // The static's initialiser runs once, so the call from each beginUpdateViewport() does not
  // register a second listener.
  static VLFocusDepthScheme* scheme = [] {
    auto* s = new VLFocusDepthScheme;  // kept for the life of the engine
    Ogre::MaterialManager::getSingleton().addListener(s, VL3FocusUnit3D::kDepthScheme);
    return s;
  }();
  (void)scheme;
}

}  // namespace

VL_DEFINE_OBJECT(VL3FocusUnit3D, VL3CachedObject)

void VL3FocusUnit3D::registerProperties(vl::ClassInfo& info) {
  // Access by key goes through the same setters, so it also invalidates the cache and reports the
  // change.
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

// Projects the eight corners onto the normalised view direction. An eye at z = 10 looking along -z
// at a box from -1 to 1 gets (9, 11). Corners behind the eye give negative values.
Ogre::Vector2 VL3FocusUnit3D::depthRange(const Ogre::AxisAlignedBox& box, const Ogre::Vector3& eye,
                                          const Ogre::Vector3& direction) {
  if (!box.isFinite() || direction.isZeroLength()) return {0, 1};
  const Ogre::Vector3 d = direction.normalisedCopy();
  // Starts from the negated maximum because the float type's min() is the smallest positive value,
  // which would be wrong for negative distances.
  float nearest = std::numeric_limits<float>::max(), farthest = -std::numeric_limits<float>::max();
  for (const Ogre::Vector3& corner : box.getAllCorners()) {
    const float along = (corner - eye).dotProduct(d);
    nearest = std::min(nearest, along);
    farthest = std::max(farthest, along);
  }
  // A flat box seen face on has all its corners at one distance; at 5 the result is (5, 5.0001)
  // rather than an empty range.
  return {nearest, std::max(farthest, nearest + 0.0001f)};
}

void VL3FocusUnit3D::updateDepthRange(Ogre::Viewport* viewport, Ogre::SceneManager* scene) {
  Ogre::Camera* camera = viewport ? viewport->getCamera() : nullptr;
  // The entity is looked up only after hasEntity(), because getEntity() throws for an unknown
  // name.
  if (!camera || !scene || !scene->hasEntity(VL3ObjectUnit3D::kEntityName)) return;
  // True makes the engine derive the box afresh from the current transform instead of returning
  // the cached one.
  const Ogre::AxisAlignedBox box = scene->getEntity(VL3ObjectUnit3D::kEntityName)->getWorldBoundingBox(true);
  const Ogre::Vector2 range = depthRange(box, camera->getDerivedPosition(), camera->getDerivedDirection());
  Ogre::MaterialPtr depth = Ogre::MaterialManager::getSingleton().getByName(kDepthMaterial, Ogre::RGN_AUTODETECT);
  if (!depth) return;
  depth->load();
  Ogre::Technique* technique = depth->getBestTechnique();
  // Asking a pass without a vertex program for its parameters throws, hence the check. Pass 0 of
  // the best technique is also what the depth scheme draws with.
  if (!technique || technique->getNumPasses() == 0 || !technique->getPass(0)->hasVertexProgram()) return;
  technique->getPass(0)->getVertexProgramParameters()->setNamedConstant("depthRange", range);
}

VLEffectPass VL3FocusUnit3D::focusPass() const {
  VLEffectPass p;
  p.kind = VLEffectPassKind::FocusBlur;
  p.on = focusBlurEffect_;
  // Drawn by the engine inside the render; the width is in the render's pixels.
  p.inContent = true;
  // The width is marked as a length; the focus depth has no unit, being a share of the object's
  // depth.
  p.inputs = {{VLEffectKeys::kBlurEffectWidth, double(blurEffectWidth_), VLEffectInputUnit::Length},
              {VLEffectKeys::kFocusDepth, double(focusDepth_)}};
  return p;
}

void VL3FocusUnit3D::beginUpdateViewport(Ogre::Viewport* viewport, Ogre::SceneManager* scene) {
  installDepthScheme();
  // Only places the compositor; whether it is enabled is decided in applyPass().
  setupFocusBlur(scene, viewport);
  markCacheValid();
}

void VL3FocusUnit3D::applyPass(const VLEffectPass* pass, Ogre::SceneManager* scene) {
  // A missing pass counts as off. The listener and the depth material then keep their last values,
  // which are set again before the blur is next used.
  const bool on = pass && pass->on;
  if (compositor_.viewport()) compositor_.setEnabled(on);
  if (!on) return;
  compositor_.markDirty();
  // The listener scales the width by the render's blur scale.
  VLFocusBlurCompositorListener* listener = VLFocusBlurCompositorListener::sharedFocusBlurCompositorListener();
  listener->setBlurEffectWidth(static_cast<float>(pass->number(VLEffectKeys::kBlurEffectWidth)));
  listener->setCurrentDepth(static_cast<float>(pass->number(VLEffectKeys::kFocusDepth)));
  // The range depends on the camera and the object's position, so it is worked out at each applied
  // pass, not when a setter runs.
  updateDepthRange(compositor_.viewport(), scene);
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
  // An entry that reads as null leaves its member as it is; the others go through the setters, so
  // observers are told of each.
  if (!on.isNull()) setFocusBlurEffect(on.boolValue());
  const vl::Value& width = dictionary[key_focus3DBlurEffectWidth];
  if (!width.isNull()) setBlurEffectWidth(static_cast<float>(width.doubleValue()));
  const vl::Value& depth = dictionary[key_focus3DDepth];
  if (!depth.isNull()) setFocusDepth(static_cast<float>(depth.doubleValue()));
  setCacheInvalidate();
  return true;
}
