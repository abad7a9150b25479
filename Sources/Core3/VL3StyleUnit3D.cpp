/*
 * Renders a layer's 3D look with Ogre into an off-screen texture and hands the pixels to the
 * layer's drawing layer or to an export's buffers. The style owns its units and a scene manager;
 * an observed unit that turns invalid invalidates the style, except while a render is running. A
 * render first sets the scale and mode of the shared listeners, then computes the placement
 * matrix, takes the units through begin, update and end in a fixed order, and reads the pixels
 * back. Methods nest while holding the Ogre lock, so that lock must allow re-entry on one thread.
 */
#include "Core3/VL3StyleUnit3D.h"

#include <OGRE/OgreCamera.h>
#include <OGRE/OgreCompositorChain.h>
#include <OGRE/OgreCompositorInstance.h>
#include <OGRE/OgreCompositorManager.h>
#include <OGRE/OgreEntity.h>
#include <OGRE/OgreException.h>
#include <OGRE/OgreHardwarePixelBuffer.h>
#include <OGRE/OgreRenderSystem.h>
#include <OGRE/OgreRenderTexture.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreSceneManager.h>
#include <OGRE/OgreTextureManager.h>
#include <OGRE/OgreViewport.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "ArchiveKeys.h"
#include "Core3/VL3CameraUnit3D.h"
#include "Core3/VL3DataProvider3D.h"
#include "Core3/VL3FocusUnit3D.h"
#include "Core3/VL3GlowUnit3D.h"
#include "Core3/VL3GradientUnit3D.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3LightingUnit3D.h"
#include "Core3/VL3MaskUnit.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Core3/VL3ObjectUnit3D.h"
#include "Core3/VL3Picking.h"
#include "Core3/VL3ShadowUnit3D.h"
#include "Ogre/CPickHelper.h"
#include "Ogre/CVLSceneManager.h"
#include "Ogre/Core/QJOgreLock.h"
#include "Ogre/Core/VL3CoreUtils.h"
#include "Ogre/Listeners/GlowCompositorListener.h"
#include "Ogre/Listeners/VLBlurCompositorListener.h"
#include "Ogre/Listeners/VLFocusBlurCompositorListener.h"
#include "Ogre/Listeners/VLTexturePreprocessCompositorListener.h"
#include "Ogre/VL3Renderer3D.h"
#include "Platform/Foundation/Log.h"
#include "VLEnvironment.h"

VL_DEFINE_OBJECT(VL3StyleUnit3D, vl::Object)

void VL3StyleUnit3D::registerProperties(vl::ClassInfo& info) {
  info.property(Keys::materialUnit, &VL3StyleUnit3D::materialUnit, &VL3StyleUnit3D::setMaterialUnit);
  info.property(Keys::maskUnit, &VL3StyleUnit3D::maskUnit, &VL3StyleUnit3D::setMaskUnit);
  info.property(Keys::focusUnit, &VL3StyleUnit3D::focusUnit, &VL3StyleUnit3D::setFocusUnit);
  info.property(Keys::gradientUnit3D, &VL3StyleUnit3D::gradientUnit3D, &VL3StyleUnit3D::setGradientUnit3D);
  // These four units have no setter. The constructor makes them once, and the observations and the
  // shadow unit's link to the object unit rest on their staying the same objects.
  info.property(Keys::shadowUnit, &VL3StyleUnit3D::shadowUnit);
  info.property(Keys::glowUnit, &VL3StyleUnit3D::glowUnit);
  info.property(Keys::cameraUnit, &VL3StyleUnit3D::cameraUnit);
  info.property(Keys::objectUnit, &VL3StyleUnit3D::objectUnit);
  info.property(Keys::layer, &VL3StyleUnit3D::layer);
  // The available flags record which effects were on when a stored style was read by
  // deserialize(). They differ from isShadow, isGlow and isFocusBlur below, which ask the units at
  // each call.
  info.property(Keys::isShadowAvailable, &VL3StyleUnit3D::isShadowAvailable);
  info.property(Keys::isGlowAvailable, &VL3StyleUnit3D::isGlowAvailable);
  info.property(Keys::isFocusBlurAvailable, &VL3StyleUnit3D::isFocusBlurAvailable);
  info.property(Keys::isMaskAvailable, &VL3StyleUnit3D::isMaskAvailable);
  info.property(Keys::drawingLayer, &VL3StyleUnit3D::drawingLayer);
  info.property(Keys::settingsPermitGeometryDepth, &VL3StyleUnit3D::settingsPermitGeometryDepth,
                &VL3StyleUnit3D::setSettingsPermitGeometryDepth);
  info.property(Keys::settingsPermitGeometryThickness, &VL3StyleUnit3D::settingsPermitGeometryThickness,
                &VL3StyleUnit3D::setSettingsPermitGeometryThickness);
  info.property(Keys::settingsPermitGeometryChamfer, &VL3StyleUnit3D::settingsPermitGeometryChamfer,
                &VL3StyleUnit3D::setSettingsPermitGeometryChamfer);
  info.property(Keys::settingsPermitTexture, &VL3StyleUnit3D::settingsPermitTexture,
                &VL3StyleUnit3D::setSettingsPermitTexture);
  info.property(Keys::settingsPermitMask, &VL3StyleUnit3D::settingsPermitMask, &VL3StyleUnit3D::setSettingsPermitMask);
  info.property(Keys::settingsPermitBumpMap, &VL3StyleUnit3D::settingsPermitBumpMap,
                &VL3StyleUnit3D::setSettingsPermitBumpMap);
  info.property(Keys::settingsPermitLights, &VL3StyleUnit3D::settingsPermitLights,
                &VL3StyleUnit3D::setSettingsPermitLights);
  info.property(Keys::cacheValid, &VL3StyleUnit3D::cacheValid, &VL3StyleUnit3D::setCacheValid);
  info.property(Keys::isShadow, &VL3StyleUnit3D::isShadow);
  info.property(Keys::isGlow, &VL3StyleUnit3D::isGlow);
  info.property(Keys::isFocusBlur, &VL3StyleUnit3D::isFocusBlur);
  info.property(Keys::isOverlayEffect, &VL3StyleUnit3D::isOverlayEffect);
  info.property(Keys::showGlowEffect, &VL3StyleUnit3D::showGlowEffect, &VL3StyleUnit3D::setShowGlowEffect);
  info.property(Keys::compositeOperation, &VL3StyleUnit3D::compositeOperation, &VL3StyleUnit3D::setCompositeOperation);
}

namespace {

// The seven permission flags in their stored order.
constexpr const char* kPermitKeys[] = {
    VL3StyleUnit3D::Keys::settingsPermitGeometryDepth,   VL3StyleUnit3D::Keys::settingsPermitGeometryThickness,
    VL3StyleUnit3D::Keys::settingsPermitGeometryChamfer, VL3StyleUnit3D::Keys::settingsPermitTexture,
    VL3StyleUnit3D::Keys::settingsPermitMask,            VL3StyleUnit3D::Keys::settingsPermitBumpMap,
    VL3StyleUnit3D::Keys::settingsPermitLights};

// Tests the pointer before taking the reference, because Ogre's getSingleton() needs an existing
// root. A root without a render system counts as not running, since a scene could not be drawn
// yet.
bool engineRuns() { return Ogre::Root::getSingletonPtr() && Ogre::Root::getSingleton().getRenderSystem(); }

}  // namespace

// --- creation -------------------------------------------------------------------------------

VL3StyleUnit3D::VL3StyleUnit3D() {
  // A style can be made, read and stored before the engine runs; the scene is then left null and
  // is created later by makeCALayer() or by the first render.
  if (engineRuns()) createScene();
  materialUnit_ = std::make_shared<VL3MaterialUnit3D>();
  // The default spots are given by angle; reading the stored form places
  // them, so a new style shows its lights where a saved one will have them.
  if (const std::shared_ptr<VL3LightingUnit3D>& lights = materialUnit_->lightingUnit())
    lights->deserialize(lights->serialize(), VLEnvironment::buildVersion());
  shadowUnit_ = std::make_shared<VL3ShadowUnit3D>();
  glowUnit_ = std::make_shared<VL3GlowUnit3D>();
  cameraUnit_ = std::make_shared<VL3CameraUnit3D>();
  objectUnit_ = std::make_shared<VL3ObjectUnit3D>();
  focusUnit_ = std::make_shared<VL3FocusUnit3D>();
  gradientUnit3D_ = std::make_shared<VL3GradientUnit3D>();
  maskUnit_ = std::make_shared<VL3MaskUnit>();
  // Needs all the units above to exist, because it takes observations on them without testing for
  // null.
  observeUnits();
  shadowUnit_->assignObjectUnit(objectUnit_);
}

// Creates the scene once and returns at once when there is one, so each entry point may call it
// freely. After an Ogre exception the pointer stays null, and the next call tries again.
void VL3StyleUnit3D::createScene() {
  if (sceneManager_) return;
  QJOgreLocker lock;
  // Ogre refuses two scene managers of one name, so each style adds a fresh UUID to the prefix.
  sceneName_ = kScenePrefix + VL3CoreUtils::stringWithUUID();
  try {
    sceneManager_ = Ogre::Root::getSingleton().createSceneManager(kSceneManagerType, sceneName_);
  } catch (const Ogre::Exception& e) {
    VLLog("The 3D style has no scene: %s", e.getDescription().c_str());
    sceneManager_ = nullptr;
  }
  // The cast yields null both for a failed creation and for a manager of another type, so the
  // shadow settings are skipped in either case.
  if (auto* ours = dynamic_cast<CVLSceneManager*>(sceneManager_)) {
    // With an integrated technique Ogre leaves it to the materials' own passes to sample the
    // shadow textures; it adds no receiver pass of its own.
    ours->setShadowTechnique(Ogre::SHADOWTYPE_TEXTURE_ADDITIVE_INTEGRATED);
    ours->setShadowTextureSelfShadow(true);
    ours->setShadowColour(Ogre::ColourValue(0, 0, 0, 1));
    ours->setShadowCasterRenderBackFaces(false);
  }
  pickHelper_ = CPickHelper::create(sceneManager_);
}

// The order matters. The observations end first, so that a unit changing during teardown cannot
// call back into a style that is going away. The live textures follow while the units still exist,
// then the units and the pick helper, and the scene manager they worked with goes last.
VL3StyleUnit3D::~VL3StyleUnit3D() {
  unitObservations_.clear();
  depthObservation_.reset();
  materialObservation_.reset();
  maskObservation_.reset();
  focusObservation_.reset();
  gradientObservation_.reset();
  // Live textures are made only with a scene, so without one there is nothing to take apart and
  // the members go by themselves.
  if (!sceneManager_) return;
  QJOgreLocker lock;
  // Must come before the units are reset: releasing a texture calls the shadow, glow and focus
  // units to detach them from the viewport.
  releaseLiveTexture();
  // The units leave the scene before it goes.
  materialUnit_.reset();
  shadowUnit_.reset();
  glowUnit_.reset();
  cameraUnit_.reset();
  objectUnit_.reset();
  focusUnit_.reset();
  gradientUnit3D_.reset();
  pickHelper_.reset();
  Ogre::Root::getSingleton().destroySceneManager(sceneManager_);
  sceneManager_ = nullptr;
}

// Returns null for whatever deserialize() refuses, which is a null value or anything else that is
// not a dictionary. The style is made as a shared pointer because makeCALayer() passes a shared
// pointer to itself on.
std::shared_ptr<VL3StyleUnit3D> VL3StyleUnit3D::initWithDictionary(const vl::Value& dictionary) {
  auto style = std::make_shared<VL3StyleUnit3D>();
  if (!style->deserialize(dictionary, VLEnvironment::buildVersion())) return nullptr;
  return style;
}

// --- observation ---------------------------------------------------------------------------

void VL3StyleUnit3D::unitCacheChanged(bool valid, bool isObject) {
  // A change to valid needs no action. Changes during a render come from the units' own
  // preparation; passing them on would mark the style invalid because of the very render that is
  // bringing it up to date.
  if (valid || rendering_) return;
  // The shadow unit hears of a changed object before the style's observers do, so an observer that
  // reacts at once finds the shadow already informed.
  if (isObject && shadowUnit_) shadowUnit_->objectUnitChanged();
  setCacheInvalidate();
}

// For units that stay for the style's whole life: the observation goes into a common list and ends
// only with the style. The callback holds a bare pointer to the style, so the list must be cleared
// before the style's members go.
void VL3StyleUnit3D::observeUnit(vl::Object* unit, bool isObject) {
  unitObservations_.push_back(unit->observe(
      VL3CachedObject::Keys::cacheValid, [this, isObject](const vl::Value& v) { unitCacheChanged(v.boolValue(), isObject); }));
}

void VL3StyleUnit3D::observeUnits() {
  // The exchangeable units have their own observations; the glow is not observed.
  auto follow = [this](vl::Object* unit) {
    return unit->observe(VL3CachedObject::Keys::cacheValid,
                         [this](const vl::Value& v) { unitCacheChanged(v.boolValue(), false); });
  };
  materialObservation_ = follow(materialUnit_.get());
  observeUnit(shadowUnit_.get(), false);
  observeUnit(cameraUnit_.get(), false);
  // The one unit observed with the object flag set, which makes unitCacheChanged() tell the shadow
  // unit as well.
  observeUnit(objectUnit_.get(), true);
  focusObservation_ = follow(focusUnit_.get());
  gradientObservation_ = follow(gradientUnit3D_.get());
  maskObservation_ = follow(maskUnit_.get());
}

// --- owner --------------------------------------------------------------------------------

void VL3StyleUnit3D::assignLayer(const std::shared_ptr<VL3Layer>& layer) {
  // The style holds the layer weakly, so users of layer_ lock it and must be ready for null.
  layer_ = layer;
  if (!layer) return;
  // The camera goes on the z axis at half the layer's longer side, but no nearer than the minimum.
  // An 800 by 600 layer asks for 400. This replaces whatever position the camera had, so a
  // position that is to last must be set after the layer is assigned.
  const double half = std::max(layer->width(), layer->height()) / 2.0;
  cameraUnit_->setPosition(Ogre::Vector3(0, 0, static_cast<float>(std::max(kMinimumCameraDistance, half))));
}

// Ends the old provider's observation before switching, so its depth changes no longer reach this
// style. A null provider is handed to the object unit too and leaves no depth observation.
void VL3StyleUnit3D::assignDataProvider(const std::shared_ptr<VL3DataProvider3D>& provider) {
  depthObservation_.reset();
  provider_ = provider;
  objectUnit_->assignDataProvider(provider);
  if (provider)
    depthObservation_ = provider->observe(VL3DataProvider3D::Keys::depth, [this](const vl::Value&) {
      // A new depth changes the object's shape, so the shadow is marked invalid; the observation
      // of the shadow unit is the path from there to the style.
      if (shadowUnit_) shadowUnit_->setCacheInvalidate();
    });
}

// The bare pointer does not keep the layer alive. It is null once the layer has gone, and a caller
// that keeps it longer must hold the layer in some other way.
vl::Object* VL3StyleUnit3D::modelLayer() const { return layer_.lock().get(); }

// --- units ----------------------------------------------------------------------------------

void VL3StyleUnit3D::setMaterialUnit(std::shared_ptr<VL3MaterialUnit3D> unit) {
  // A null unit is refused because other methods use the material without a test. Unlike
  // exchangeUnit(), this setter does not skip the unit already in place: setting it again renews
  // the observation, invalidates its lights and notifies.
  if (!unit) {
    VLLog("A 3D style's material cannot be removed");
    return;
  }
  materialObservation_.reset();
  materialUnit_ = std::move(unit);
  materialObservation_ = materialUnit_->observe(VL3CachedObject::Keys::cacheValid, [this](const vl::Value& v) {
    unitCacheChanged(v.boolValue(), false);
  });
  // The incoming unit may carry lights still marked valid from earlier use, so they are marked
  // invalid here.
  if (materialUnit_->lightingUnit()) materialUnit_->lightingUnit()->setCacheInvalidate();
  didChangeValueForKey(Keys::materialUnit);
  setCacheInvalidate();
}

// Common path of the mask, focus and gradient setters. A null unit is refused, and the unit
// already in place changes nothing. Otherwise the old observation ends, the new unit is stored and
// observed, the key is published and the style invalidates, so observers of the key already read
// the new unit.
template <class Unit>
void VL3StyleUnit3D::exchangeUnit(std::shared_ptr<Unit>& field, std::shared_ptr<Unit>&& unit,
                                  vl::Observation& observation, const char* key) {
  if (!unit) {
    VLLog("A 3D style's %s cannot be removed", key);
    return;
  }
  if (unit == field) return;
  // Ended before the assignment, which may release the last reference to the old unit.
  observation.reset();
  field = std::move(unit);
  observation = field->observe(VL3CachedObject::Keys::cacheValid,
                               [this](const vl::Value& v) { unitCacheChanged(v.boolValue(), false); });
  didChangeValueForKey(key);
  setCacheInvalidate();
}

void VL3StyleUnit3D::setMaskUnit(std::shared_ptr<VL3MaskUnit> unit) {
  exchangeUnit(maskUnit_, std::move(unit), maskObservation_, Keys::maskUnit);
}

void VL3StyleUnit3D::setFocusUnit(std::shared_ptr<VL3FocusUnit3D> unit) {
  exchangeUnit(focusUnit_, std::move(unit), focusObservation_, Keys::focusUnit);
}

void VL3StyleUnit3D::setGradientUnit3D(std::shared_ptr<VL3GradientUnit3D> unit) {
  exchangeUnit(gradientUnit3D_, std::move(unit), gradientObservation_, Keys::gradientUnit3D);
}

// Gives copies in the order material, focus, gradient, mask; the shadow, glow, camera and object
// units are not included. Callers that tell the copies apart by position depend on this order.
std::vector<std::shared_ptr<vl::Object>> VL3StyleUnit3D::copyEssentialUnits() const {
  const double build = VLEnvironment::buildVersion();
  std::vector<std::shared_ptr<vl::Object>> copies;
  if (materialUnit_) copies.push_back(materialUnit_->copy());
  if (focusUnit_) {
    // The focus and gradient units are copied by storing them and reading the result into a new
    // unit. What their stored form leaves out therefore starts at its default in the copy.
    auto focus = std::make_shared<VL3FocusUnit3D>();
    focus->deserialize(focusUnit_->serialize(), build);
    copies.push_back(focus);
  }
  if (gradientUnit3D_) {
    auto gradient = std::make_shared<VL3GradientUnit3D>();
    gradient->deserialize(gradientUnit3D_->serialize(), build);
    copies.push_back(gradient);
  }
  if (maskUnit_) copies.push_back(maskUnit_->copy());
  return copies;
}

// Stores and publishes on each call, even for an unchanged value. The permissions do not touch the
// cache flag, so changing one does not ask for a redraw.
void VL3StyleUnit3D::setPermit(bool& field, bool on, const char* key) {
  field = on;
  didChangeValueForKey(key);
}

// --- cache ----------------------------------------------------------------------------------

void VL3StyleUnit3D::setCacheValid(bool valid) {
  // Notifies even when the value stays the same, so each new invalidation reaches the observers
  // although the style was invalid already.
  cacheValid_ = valid;
  didChangeValueForKey(Keys::cacheValid);
}

// Goes further than setCacheValid(false): the layer's Touch Bar preview is discarded too. Without
// a living layer only the flag and its notification remain.
void VL3StyleUnit3D::setCacheInvalidate() {
  setCacheValid(false);
  if (std::shared_ptr<VL3Layer> layer = layer_.lock()) layer->invalidateTouchBarPreviewImage();
}

void VL3StyleUnit3D::setCompositeOperation(int64_t operation) {
  compositeOperation_ = operation;
  setCacheInvalidate();
}

// --- effects ----------------------------------------------------------------------------------

bool VL3StyleUnit3D::isShadow() const { return shadowUnit_ && shadowUnit_->showShadow(); }
bool VL3StyleUnit3D::isGlow() const { return glowUnit_ && glowUnit_->showGlowEffect(); }
bool VL3StyleUnit3D::isFocusBlur() const { return focusUnit_ && focusUnit_->focusBlurEffect(); }

// The glow unit is not observed, so the key has to be published here. The call does not mark the
// style's cache invalid.
void VL3StyleUnit3D::setShowGlowEffect(bool on) {
  if (glowUnit_) glowUnit_->setShowGlowEffect(on);
  didChangeValueForKey(Keys::showGlowEffect);
}

// --- camera distance ------------------------------------------------------------------------

void VL3StyleUnit3D::setCameraDistance(float k) {
  // k is the camera's distance in multiples of the object's bounding-box diagonal. Above 10 the
  // camera changes to parallel projection and keeps its position; exactly 10 is still perspective.
  if (k > 10) {
    if (!cameraUnit_->parallelProjection()) cameraUnit_->setParallelProjection(true);
    return;
  }
  if (cameraUnit_->parallelProjection()) cameraUnit_->setParallelProjection(false);
  QJOgreLocker lock;
  const Ogre::AxisAlignedBox box = objectUnit_->getWorldAABB();
  // A null or infinite box has no usable diagonal. The projection has been switched by then, but
  // the camera stays where it is.
  if (!box.isFinite()) return;
  // Steps back from the origin against the viewing direction, so the camera looks at the origin.
  // With a diagonal of 50 and k of 2, a unit direction puts it 100 away.
  cameraUnit_->setPosition(-cameraUnit_->direction() * (k * box.getSize().length()));
}

// Inverse of setCameraDistance(). Parallel projection answers 11, which lies above the limit of
// 10, so passing the answer back to the setter selects parallel projection again.
float VL3StyleUnit3D::cameraDistance() const {
  if (cameraUnit_->parallelProjection()) return 11;
  QJOgreLocker lock;
  const Ogre::AxisAlignedBox box = objectUnit_->getWorldAABB();
  if (!box.isFinite()) return 0;
  const float diagonal = box.getSize().length();
  // Measured from the origin, as the setter places it: a camera 100 away with a diagonal of 50
  // gives 2. A box without extent answers 0 instead of dividing by zero.
  return diagonal > 0 ? cameraUnit_->position().length() / diagonal : 0;
}

// --- the fixed order of the units ---------------------------------------------------------------

void VL3StyleUnit3D::beginUpdateViewport(Ogre::Viewport* viewport) {
  // Prepares the units for one viewport. Camera and object come first, and the remaining units are
  // skipped when there is no object. The caller goes on with updateViewport() and
  // endUpdateViewport() on the same viewport.
  QJOgreLocker lock;
  if (sceneManager_) sceneManager_->setShadowUseInfiniteFarPlane(false);
  cameraUnit_->beginUpdateViewport(viewport, sceneManager_);
  objectUnit_->beginUpdateViewport(viewport, sceneManager_);
  if (!objectUnit_->object()) return;
  // The gradient's texture and overlay are handed to the material before the material's own begin,
  // so that it prepares with this frame's values.
  const bool gradient = gradientUnit3D_->showGradient();
  if (gradient) {
    materialUnit_->setGradientTexture(gradientUnit3D_->texture());
    materialUnit_->setGradientOverlay(gradientUnit3D_->overlay());
  }
  // Zero stands for no gradient, so the blend modes move up by one: mode 0 arrives as 1 and stays
  // distinct from a gradient that is switched off.
  materialUnit_->setGradientBlendMode(gradient ? gradientUnit3D_->blendMode() + 1 : 0);
  materialUnit_->beginUpdateViewport(viewport, sceneManager_, nullptr);
  glowUnit_->beginUpdateViewport(viewport, sceneManager_);
  shadowUnit_->beginUpdateViewport(viewport, sceneManager_);
  focusUnit_->beginUpdateViewport(viewport, sceneManager_);
  // The focus blur is the chain's pass, for the live render and the export alike.
  const VLEffectChain chain = effectChainForLayer(layer_.lock().get());
  // Runs after the focus unit's begin, and the chain is built afresh for each viewport from the
  // style's present settings.
  focusUnit_->applyPass(chain.pass(VLEffectPassKind::FocusBlur), sceneManager_);
  // The mask is the chain's pass too; it goes to the composition that is on
  // once the shadow's is set.
  maskUnit_->applyPass(chain.pass(VLEffectPassKind::Mask), viewport);
}

// Takes no lock itself: renderToTextureInRect() already holds it. The focus and mask units have no
// step here, as their passes were applied in beginUpdateViewport().
void VL3StyleUnit3D::updateViewport(Ogre::Viewport* viewport) {
  cameraUnit_->updateViewport(viewport, sceneManager_);
  objectUnit_->updateViewport(viewport, sceneManager_);
  materialUnit_->updateViewport(viewport, sceneManager_);
  glowUnit_->updateViewport(viewport, sceneManager_);
  shadowUnit_->updateViewport(viewport, sceneManager_);
}

// Closes what beginUpdateViewport() opened. The glow ends before the material here, whereas it
// follows the material in the other two steps. The live render calls this even after an Ogre
// exception was caught.
void VL3StyleUnit3D::endUpdateViewport(Ogre::Viewport* viewport) {
  cameraUnit_->endUpdateViewport(viewport, sceneManager_);
  objectUnit_->endUpdateViewport(viewport, sceneManager_);
  glowUnit_->endUpdateViewport(viewport, sceneManager_);
  materialUnit_->endUpdateViewport(viewport, sceneManager_);
  shadowUnit_->endUpdateViewport(viewport, sceneManager_);
}

// --- stored form -----------------------------------------------------------------------------

vl::Value VL3StyleUnit3D::serialize() const {
  vl::Dictionary d;
  d[key_cameraUnit3D] = cameraUnit_->serialize();
  d[key_materialUnit3D] = materialUnit_->serialize();
  // Camera and material are stored in any case. The other units are left out when they serialize
  // to null, so the absence of a key is a normal form that deserialize() has to accept.
  auto optional = [&d](const char* key, const vl::Value& value) {
    if (!value.isNull()) d[key] = value;
  };
  optional(key_glowUnit3D, glowUnit_->serialize());
  optional(key_shadowUnit3D, shadowUnit_->serialize());
  optional(key_focusUnit3D, focusUnit_->serialize());
  optional(key_gradientUnit3D, gradientUnit3D_->serialize());
  optional(key_maskUnit, maskUnit_->serialize());
  if (VLEnvironment::useKovashEdition()) {
    vl::Dictionary permit;
    // Must keep the order of kPermitKeys, since flag and key are paired by index alone: index 3 is
    // the texture permission in both. A new permission needs the same position here, in the key
    // list and in deserialize().
    const bool flags[] = {settingsPermitGeometryDepth_, settingsPermitGeometryThickness_,
                          settingsPermitGeometryChamfer_, settingsPermitTexture_,
                          settingsPermitMask_,          settingsPermitBumpMap_,
                          settingsPermitLights_};
    for (size_t i = 0; i < std::size(kPermitKeys); ++i) permit[kPermitKeys[i]] = flags[i];
    d[kSettingsPermit] = vl::Value(permit);
  }
  return vl::Value(d);
}

// Reads into the existing units, so their observations and links stay in place. A null value is
// refused silently and any other non-dictionary with a log line; in both cases nothing has been
// changed.
bool VL3StyleUnit3D::deserialize(const vl::Value& dictionary, double buildVersion) {
  if (!dictionary.isDictionary()) {
    if (!dictionary.isNull()) VLLog("A 3D style dictionary is not a dictionary; the style keeps its values");
    return false;
  }
  const vl::Value& d = dictionary;
  cameraUnit_->deserialize(d[key_cameraUnit3D], buildVersion);
  materialUnit_->deserialize(d[key_materialUnit3D], buildVersion);
  // Glow and shadow are read only when their key is present; otherwise the unit and its available
  // flag keep their values. The focus, gradient and mask units are handed their entry in any case,
  // even when it is absent.
  if (d.contains(key_glowUnit3D)) {
    glowUnit_->deserialize(d[key_glowUnit3D], buildVersion);
    isGlowAvailable_ = isGlow();
  }
  if (d.contains(key_shadowUnit3D)) {
    shadowUnit_->deserialize(d[key_shadowUnit3D], buildVersion);
    isShadowAvailable_ = isShadow();
  }
  focusUnit_->deserialize(d[key_focusUnit3D], buildVersion);
  isFocusBlurAvailable_ = isFocusBlur();
  gradientUnit3D_->deserialize(d[key_gradientUnit3D], buildVersion);
  maskUnit_->deserialize(d[key_maskUnit], buildVersion);
  isMaskAvailable_ = maskUnit_->isMask();
  // A dictionary without permissions, as stored outside the edition that writes them, leaves all
  // seven flags alone.
  if (const vl::Value& permit = d[kSettingsPermit]; permit.isDictionary()) {
    bool* flags[] = {&settingsPermitGeometryDepth_, &settingsPermitGeometryThickness_,
                     &settingsPermitGeometryChamfer_, &settingsPermitTexture_,
                     &settingsPermitMask_,          &settingsPermitBumpMap_,
                     &settingsPermitLights_};
    for (size_t i = 0; i < std::size(kPermitKeys); ++i) *flags[i] = permit[kPermitKeys[i]].boolValue();
  }
  // Comes last, so observers that react to the invalidation see the style completely read.
  setCacheInvalidate();
  return true;
}

// --- drawing layer ---------------------------------------------------------------------------

std::shared_ptr<vl::CompositorLayer> VL3StyleUnit3D::makeCALayer(const vl::Rect& rect, vl::CompositorLayer* parent,
                                                                 double position) {
  if (!parent) return nullptr;
  // Without OpenGL the engine does not start (said once where it starts):
  // no live layer; the layer draws its placeholder (VL3Layer::makeCALayer).
  if (!VL3Renderer3D::sharedRenderer3D()) return nullptr;
  // Covers a style that was constructed before the engine started and so has no scene yet.
  createScene();
  // The drawing layer takes the style as its delegate through a shared pointer, so the style must
  // itself be held by one.
  auto self = std::static_pointer_cast<VL3StyleUnit3D>(shared_from_this());
  // The glow layer is made first because the main layer receives it as its dependent layer;
  // applyLook() later reaches it through that link.
  std::shared_ptr<VLOpenGLLayer> glow = glowUnit_->makeGlowLayer(rect, parent, position);
  std::shared_ptr<VLOpenGLLayer> made = VLOpenGLLayer::makeWithDelegate(self, rect, parent, position, glow);
  drawingLayer_ = made;
  return made;
}

// --- placement ---------------------------------------------------------------------------------

Ogre::Matrix4 VL3StyleUnit3D::offCentreProjection(double x, double y, double w, double h) {
  // Maps the view that layerPlacement() works in, kReferenceHeight high, onto the given page
  // rectangle. For x 100, y 50, width 400 and height 200 both offsets are -1.5, so page x 100
  // lands on -1 and page x 500 on 1. An empty rectangle gives the identity and avoids a division
  // by zero.
  Ogre::Matrix4 c = Ogre::Matrix4::IDENTITY;
  if (w <= 0 || h <= 0) return c;
  // Both axes are scaled by the height alone, because layerPlacement() has already divided x by
  // the aspect.
  c[0][0] = static_cast<float>(kReferenceHeight / h);
  c[1][1] = static_cast<float>(kReferenceHeight / h);
  c[0][3] = static_cast<float>(-(x / (w / 2) + 1));
  c[1][3] = static_cast<float>(-(y / (h / 2) + 1));
  return c;
}

// Measures the object as the camera sees it, in units where the view is kReferenceHeight high. The
// result is a null box without a scene, an object box or a camera, and also when the object's
// centre is not in front of the camera.
Ogre::AxisAlignedBox VL3StyleUnit3D::objectBounds2D() {
  if (!objectUnit_ || !cameraUnit_ || !sceneManager_) return Ogre::AxisAlignedBox::BOX_NULL;
  QJOgreLocker lock;
  // The flag may be on already, since a running render gets here through layerPlacement(). It is
  // therefore restored rather than cleared. While it is on, the units' preparation cannot
  // invalidate the style.
  const bool wasRendering = rendering_;
  rendering_ = true;
  cameraUnit_->beginUpdateViewport(nullptr, sceneManager_);
  objectUnit_->beginUpdateViewport(nullptr, sceneManager_);
  rendering_ = wasRendering;
  const Ogre::AxisAlignedBox box = objectUnit_->getWorldAABB();
  Ogre::Camera* camera = cameraUnit_->camera();
  if (box.isNull() || !camera) return Ogre::AxisAlignedBox::BOX_NULL;
  // The bounds do not depend on the view's aspect (the projection divides
  // x by it, S multiplies it back); measured at one aspect they come out the
  // same to the last bit whichever view rendered last, and so does the
  // layer's size.
  cameraUnit_->showViewAspectRatio(kBoundsAspect);
  // The plane passes through the camera and faces along its direction. A centre on or behind it
  // gives no bounds, because a perspective division would mirror such points into the view.
  const Ogre::Plane front(cameraUnit_->direction(), cameraUnit_->position());
  if (front.getSide(box.getCenter()) != Ogre::Plane::POSITIVE_SIDE) return Ogre::AxisAlignedBox::BOX_NULL;
  Ogre::Matrix4 s = Ogre::Matrix4::IDENTITY;
  // Turns clip coordinates from -1 to 1 into reference units: y of 1 becomes half the reference
  // height, and x is multiplied by the aspect that the projection divided out. Depth is flattened
  // to zero.
  s[0][0] = static_cast<float>(camera->getAspectRatio() * kReferenceHeight * 0.5);
  s[1][1] = static_cast<float>(kReferenceHeight / 2);
  s[2][2] = 0;
  // What lies nearer than the near clip is not drawn, nor measured: a camera
  // turned close past the object would otherwise blow the bounds up.
  const double nearW = camera->getProjectionType() == Ogre::PT_PERSPECTIVE
                           ? double(camera->getNearClipDistance())
                           : -std::numeric_limits<double>::infinity();
  // Parallel projection passes minus infinity as the near limit, so nothing is cut off there. The
  // result is also kept in the member; the early returns above leave the last measured box in it.
  bounds2DAABB_ = objectUnit_->cameraBounds(s * camera->getProjectionMatrix() * camera->getViewMatrix(), nearW);
  return bounds2DAABB_;
}

double VL3StyleUnit3D::objectScale() {
  std::shared_ptr<VL3Layer> layer = layer_.lock();
  return layer ? layer->size3DScale() : 1;
}

// Sets the caller's aspect on the camera first, because objectBounds2D() and the renders leave
// their own aspect there. Without a scene nothing is hit.
bool VL3StyleUnit3D::pickPoint(double x, double y, const Ogre::Matrix4& transform, double viewAspect) {
  if (!sceneManager_) return false;
  QJOgreLocker lock;
  cameraUnit_->showViewAspectRatio(viewAspect);
  return VL3Picking::pickPoint(pickHelper_.get(), objectUnit_.get(), cameraUnit_.get(), x, y, transform);
}

Ogre::Matrix4 VL3StyleUnit3D::layerPlacement(double aspect, float scale) {
  // The matrix acts on clip coordinates, after the camera's projection. Read from right to left,
  // the product goes to reference units, scales, moves the bounds' centre to the origin, flips,
  // rotates, moves to the layer's middle and returns to clip coordinates. Without a layer or a
  // positive aspect the answer is the zero matrix.
  std::shared_ptr<VL3Layer> layer = layer_.lock();
  if (!layer || aspect <= 0) return Ogre::Matrix4::ZERO;
  QJOgreLocker lock;
  const double fit = objectScale();
  const Ogre::AxisAlignedBox b = objectBounds2D();
  // An object without measurable bounds is placed by the origin instead of by its centre.
  const Ogre::Vector3 centre = b.isFinite() ? b.getCenter() : Ogre::Vector3::ZERO;
  // Joins the layer's own scale with the pixel scale: a fit of 0.5 at scale 2 gives 1.
  const double g = fit * scale;
  const double half = kReferenceHeight / 2;
  const vl::Rect r = layer->bounds();
  auto diag = [](double x, double y) {
    Ogre::Matrix4 m = Ogre::Matrix4::IDENTITY;
    m[0][0] = static_cast<float>(x);
    m[1][1] = static_cast<float>(y);
    return m;
  };
  Ogre::Matrix4 toLayer = Ogre::Matrix4::IDENTITY;
  toLayer.makeTrans(static_cast<float>(r.midX() * scale), static_cast<float>(r.midY() * scale),
                    static_cast<float>(-centre.z * g));
  // The angle is in degrees and negated, so a layer angle of 90 turns the picture clockwise as
  // seen from the positive z axis.
  const Ogre::Matrix4 rotation(
      Ogre::Quaternion(Ogre::Radian(static_cast<float>(-layer->angle() * M_PI / 180)), Ogre::Vector3::UNIT_Z));
  Ogre::Matrix4 toCentre = Ogre::Matrix4::IDENTITY;
  toCentre.makeTrans(-centre * static_cast<float>(g));
  // The flip stands to the right of the rotation, so the picture is mirrored about its own axes
  // and then turned. One flip makes the determinant negative, which the render tests for; two
  // flips cancel out.
  return diag(1 / (half * aspect), 1 / half) * toLayer * rotation * diag(layer->flipX() ? -1 : 1, layer->flipY() ? -1 : 1) *
         toCentre * diag(g, g) * diag(half * aspect, half);
}

// --- live render ------------------------------------------------------------------------------

std::pair<int, int> VL3StyleUnit3D::liveTextureSize(int currentWidth, int currentHeight, int width, int height) {
  // Sizes are capped at the maximum, do not shrink, and grow in steps of 256, so that a slowly
  // widening canvas does not need a new texture at every pixel. A wanted 300 becomes 512. A 512 by
  // 512 texture asked for 600 by 400 becomes 768 by 512, limits permitting.
  width = std::min(width, kMaxLiveTextureWidth);
  height = std::min(height, kMaxLiveTextureHeight);
  if (currentWidth >= width && currentHeight >= height) return {currentWidth, currentHeight};
  auto grow = [](int current, int wanted, int most) {
    if (current >= wanted) return current;
    return std::min((wanted + 255) / 256 * 256, most);
  };
  return {grow(currentWidth, width, kMaxLiveTextureWidth), grow(currentHeight, height, kMaxLiveTextureHeight)};
}

// Both sides must lie within the slack, the limit itself included. Small size changes then leave
// the viewport alone, and readers must use its actual size instead of the size they asked for.
bool VL3StyleUnit3D::keepsViewport(int currentWidth, int currentHeight, int width, int height) {
  return std::abs(currentWidth - width) <= kViewportSlack && std::abs(currentHeight - height) <= kViewportSlack;
}

void VL3StyleUnit3D::releaseLiveTexture() {
  releaseTexture(liveTexture_);
  releaseTexture(gestureTexture_);
}

// Does nothing for a null texture, so liveViewport() can call it before the first one is made. The
// reference is to the style's own field, which is null afterwards.
void VL3StyleUnit3D::releaseTexture(Ogre::TexturePtr& texture) {
  if (!texture) return;
  // The units' compositors leave the viewport before it goes.
  shadowUnit_->setupScene(sceneManager_, nullptr);
  glowUnit_->setupGlow(sceneManager_, nullptr);
  focusUnit_->setupFocusBlur(sceneManager_, nullptr);
  Ogre::RenderTexture* target = texture->getBuffer()->getRenderTarget();
  // Viewport 0 may be asked for only if one was added. Its compositor chain is removed while the
  // viewport it belongs to still exists.
  if (target->getNumViewports() > 0)
    Ogre::CompositorManager::getSingleton().removeCompositorChain(target->getViewport(0));
  target->removeAllViewports();
  // The texture manager holds a reference of its own; both that one and the field's must go before
  // the texture is freed.
  Ogre::TextureManager::getSingleton().remove(texture);
  texture.reset();
}

// Returns a viewport covering the picture's part of the texture, or null without a camera or after
// an Ogre exception. Gesture frames have their own texture, so their smaller size does not disturb
// the one for full pictures.
Ogre::Viewport* VL3StyleUnit3D::liveViewport(int width, int height, bool gesture) {
  Ogre::Camera* camera = cameraUnit_->camera();
  if (!camera) return nullptr;
  Ogre::TexturePtr& texture = gesture ? gestureTexture_ : liveTexture_;
  const int currentWidth = texture ? int(texture->getWidth()) : 0;
  const int currentHeight = texture ? int(texture->getHeight()) : 0;
  const auto [textureWidth, textureHeight] = liveTextureSize(currentWidth, currentHeight, width, height);
  // A picture larger than the texture is drawn from the texture's whole size.
  width = std::min(width, textureWidth);
  height = std::min(height, textureHeight);
  Ogre::Viewport* viewport = nullptr;
  if (texture && textureWidth == currentWidth && textureHeight == currentHeight) {
    viewport = texture->getBuffer()->getRenderTarget()->getViewport(0);
    // The texture outlives single renders, so its viewport may still show a camera that the camera
    // unit has since replaced.
    if (viewport->getCamera() != camera) viewport->setCamera(camera);
  } else {
    // Made on the first render; made again larger when the canvas outgrows it.
    try {
      releaseTexture(texture);
      // A gesture frame is a stand-in for the full picture: no anti-aliasing
      // (on software GL every sample is shaded, in every effect pass too).
      texture = Ogre::TextureManager::getSingleton().createManual(
          (gesture ? kGestureTexturePrefix : kLiveTexturePrefix) + VL3CoreUtils::stringWithUUID(), Ogre::RGN_DEFAULT,
          Ogre::TEX_TYPE_2D, textureWidth, textureHeight, 0, Ogre::PF_BYTE_RGBA, Ogre::TU_RENDERTARGET, nullptr,
          false, gesture ? 0 : VL3Renderer3D::supportedFSAA(kLiveFSAA), "");
      Ogre::RenderTexture* target = texture->getBuffer()->getRenderTarget();
      // The texture is drawn by the explicit update in renderToTextureInRect(), not along with
      // Ogre's own frame updates.
      target->setAutoUpdated(false);
      viewport = target->addViewport(camera);
    } catch (const Ogre::Exception& e) {
      // The field is left null after a failure, so the next render starts over with a new texture.
      VLLog("%s:%u: Ogre exception was caught: %s", __FILE__, unsigned(__LINE__), e.getDescription().c_str());
      if (texture) Ogre::TextureManager::getSingleton().remove(texture);
      texture.reset();
      return nullptr;
    }
    // Cleared to full transparency, so whatever the object does not cover lets the layers below
    // show through.
    viewport->setBackgroundColour(Ogre::ColourValue(0, 0, 0, 0));
    viewport->setOverlaysEnabled(false);
    viewport->setClearEveryFrame(true);
    viewport->setShadowsEnabled(true);
    viewport->setDimensions(0, 0, float(width) / float(textureWidth), float(height) / float(textureHeight));
  }
  // Dimensions are fractions of the texture: a picture of 300 by 200 in a 512 by 256 texture takes
  // about 0.586 by 0.781 of it.
  if (!keepsViewport(viewport->getActualWidth(), viewport->getActualHeight(), width, height))
    viewport->setDimensions(0, 0, float(width) / float(textureWidth), float(height) / float(textureHeight));
  return viewport;
}

bool VL3StyleUnit3D::renderToTextureInRect(const vl::Rect& rect, float scale, uint8_t* pixels, uint8_t* glowPixels,
                                           VLLayerPixels* livePixels, bool gesture) {
  // A pixels buffer selects the tiled export; without one the live texture is drawn and read into
  // livePixels. False means no layer or a layer without size. True does not promise a picture,
  // since several early returns leave livePixels untouched, so callers must test it for emptiness.
  std::shared_ptr<VL3Layer> layer = layer_.lock();
  if (!layer || layer->width() == 0 || layer->height() == 0) return false;
  const bool exporting = pixels != nullptr;
  const float blurScale = scale;
  VLBlurCompositorListener* blur = VLBlurCompositorListener::sharedBlurCompositorListener();
  VLFocusBlurCompositorListener* focus = VLFocusBlurCompositorListener::sharedFocusBlurCompositorListener();
  GlowCompositorListener* glow = GlowCompositorListener::sharedGlowCompositorListener();
  VLTexturePreprocessCompositorListener* texture =
      VLTexturePreprocessCompositorListener::sharedTexturePreprocessCompositorListener();
  // The listeners are shared by all styles, so each render has to set scale and mode afresh or it
  // would draw with another style's values.
  blur->setBlurScale(blurScale);
  focus->setBlurScale(blurScale);
  glow->setBlurScale(blurScale);
  texture->setBlurScale(blurScale);
  focus->setExportMode(exporting ? 1 : 0);
  texture->setExportMode(exporting ? 1 : 0);
  glow->setExportMode(exporting ? 1 : 0);
  // The plain blur takes its export mode only when the chain has no focus blur.
  blur->setExportMode(exporting && !effectChainForLayer(layer.get()).isOn(VLEffectPassKind::FocusBlur) ? 1 : 0);

  const double x = std::round(rect.minX());
  const double y = std::round(rect.minY());
  const int width = static_cast<int>(std::round(rect.width()));
  const int height = static_cast<int>(std::round(rect.height()));
  // Tested after rounding: a width of 0.4 becomes 0 and ends here, before the aspect is computed
  // from the two sides.
  if (width <= 0 || height <= 0) return true;

  QJOgreLocker lock;
  createScene();
  if (!sceneManager_) return true;
  rendering_ = true;
  // Clears the flag on every way out, including the early returns and exceptions. Left on, it
  // would make the style ignore all later unit changes.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{rendering_};
  const double aspect = double(width) / double(height);
  // Prepares the camera without a viewport, because the placement below and the viewport both need
  // it.
  cameraUnit_->beginUpdateViewport(nullptr, sceneManager_);
  const Ogre::Matrix4 placement =
      offCentreProjection(x, y, width, height) * layerPlacement(aspect, scale);
  Ogre::Camera* camera = cameraUnit_->camera();
  if (!camera) return true;
  // The picture's top-left corner on the page, for the mask.
  const Ogre::Matrix4 maskView = VLCompositorMask::viewToPage(x, y + height, width, height, scale);
  if (exporting) {
    renderExportTiles(width, height, placement, maskView, pixels, glowPixels);
    return true;
  }
  Ogre::Viewport* viewport = liveViewport(width, height, gesture);
  if (!viewport) return true;
  beginUpdateViewport(viewport);
  Ogre::RenderSystem* system = Ogre::Root::getSingleton().getRenderSystem();
  // A single flip turns the triangles' winding round, so culling would remove the faces towards
  // the camera. The inverted winding is render-system state and must be undone at the end, or
  // later renders would inherit it.
  const bool mirrored = placement.determinant() < 0;
  if (mirrored) system->setInvertVertexWinding(true);
  // The camera shows this render's view; the stored aspect stays as it is.
  cameraUnit_->showViewAspectRatio(aspect);
  const Ogre::Matrix4 projection = camera->getProjectionMatrixWithRSDepth();
  // The placement stands on the left, so it moves the finished projection across the page without
  // changing the perspective the object is seen in.
  const Ogre::Matrix4 q = placement * projection;
  {
    try {
      camera->setCustomProjectionMatrix(false);
      camera->setCustomProjectionMatrix(true, q);
      blur->setMaskView(maskView);
      texture->setMaskView(maskView);
      updateViewport(viewport);
      Ogre::RenderTarget* target = viewport->getTarget();
      target->update();
      ++renderCount_;
      // A viewport kept within the slack holds the whole picture at its own size.
      if (livePixels) {
        // Uses the viewport's actual size, which may differ from the requested one by the slack.
        // Each pixel takes four bytes, so 300 by 200 needs 240000.
        const int w = viewport->getActualWidth(), h = viewport->getActualHeight();
        livePixels->width = w;
        livePixels->height = h;
        livePixels->rgba.assign(size_t(w) * size_t(h) * 4, 0);
        Ogre::PixelBox box(w, h, 1, Ogre::PF_BYTE_RGBA, livePixels->rgba.data());
        target->copyContentsToMemory(Ogre::Box(0, 0, w, h), box);
      }
    } catch (const Ogre::Exception& e) {
      VLLog("%s:%u: Ogre exception was caught: %s", __FILE__, unsigned(__LINE__), e.getDescription().c_str());
    }
    // Placed after the catch so that it also runs when drawing failed. Left on, the placed
    // projection would enter the next bounds measurement and be applied twice.
    camera->setCustomProjectionMatrix(false);
    // Starts empty and is handed over in any case, so a glow that is off or has no texture clears
    // the pixels of an earlier render.
    VLLayerPixels glowRead;
    if (glowUnit_->showGlowEffect()) {
      Ogre::CompositorChain* chain = Ogre::CompositorManager::getSingleton().getCompositorChain(viewport);
      Ogre::CompositorInstance* instance = chain ? chain->getCompositor(VL3GlowUnit3D::kCompositor) : nullptr;
      Ogre::TexturePtr glowTexture =
          instance ? instance->getTextureInstance(VL3GlowUnit3D::kGlowTexture, 0) : Ogre::TexturePtr();
      if (glowTexture && livePixels) {
        // The compositor's glow texture can be smaller than the viewport, and reading must stay
        // inside both.
        const int w = std::min<int>(viewport->getActualWidth(), int(glowTexture->getWidth()));
        const int h = std::min<int>(viewport->getActualHeight(), int(glowTexture->getHeight()));
        glowRead.width = w;
        glowRead.height = h;
        glowRead.rgba.assign(size_t(w) * size_t(h) * 4, 0);
        Ogre::PixelBox glowBox(w, h, 1, Ogre::PF_BYTE_RGBA, glowRead.rgba.data());
        glowTexture->getBuffer()->blitToMemory(Ogre::Box(0, 0, w, h), glowBox);
      }
    }
    glowUnit_->setRenderPixels(std::move(glowRead));
  }
  endUpdateViewport(viewport);
  if (mirrored) system->setInvertVertexWinding(false);
  return true;
}

// Draws the layer's live picture at its contents scale and passes the pixels to the drawing layer.
// Without a model layer nothing is touched; when no picture results, the main and glow pixels are
// both cleared so that no old image stays on screen.
bool VL3StyleUnit3D::render3dLayer(VLOpenGLLayer& drawing) {
  std::shared_ptr<VL3Layer> model = layer_.lock();
  if (!model) return false;
  // A gesture frame renders fewer pixels, stretched over the layer.
  const double scale = (drawing.contentsScale() > 0 ? drawing.contentsScale() : 1.0) *
                       (drawing.isGestureFrame() ? VLOpenGLLayer::kGestureScale : 1.0);
  const vl::Rect frame = drawing.frame();
  // The sizes are rounded up so that a partly covered last pixel is kept: a width of 100.3 at
  // scale 2 gives 201.
  const vl::Rect rect(frame.minX() * scale, frame.minY() * scale, std::ceil(frame.width() * scale),
                      std::ceil(frame.height() * scale));
  VLLayerPixels pixels;
  if (!renderToTextureInRect(rect, static_cast<float>(scale), nullptr, nullptr, &pixels, drawing.isGestureFrame()) ||
      pixels.isEmpty()) {
    drawing.setTexturePixels(VLLayerPixels{});
    glowUnit_->setRenderPixels(VLLayerPixels{});
    return false;
  }
  drawing.setTexturePixels(std::move(pixels));
  // The pixels were read for the picture's part of the texture alone, so the drawing layer shows
  // the whole of them.
  drawing.setActualRect({0, 0, 1, 1});
  return true;
}

VLEffectChain VL3StyleUnit3D::effectChainForLayer(const VL3Layer* layer) const {
  return VLEffectChain::forStyle(*this, layer);
}

// Applies the effect chain to the existing drawing layer and its dependent glow layer without
// rendering the scene again. False means that the style has no living layer.
bool VL3StyleUnit3D::applyLook(VLOpenGLLayer& drawing) {
  const std::shared_ptr<VL3Layer> layer = layer_.lock();
  if (!layer) return false;
  effectChainForLayer(layer.get()).applyToCompositorLayers(drawing, drawing.dependentLayer().get(), nullptr);
  return true;
}
