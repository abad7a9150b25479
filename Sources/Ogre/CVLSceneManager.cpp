/*
 * Adds shadow bookkeeping and a few scene-specific rules to the engine's scene manager. A texture
 * technique installs the shadow camera setup and loads the caster materials, which that setup then
 * selects by light type. prepareShadowTextures carries out a pending reset, limits the casting
 * lights, lets the engine render and marks the casting lights' entries valid. movableObjectMoved
 * feeds back into this: a light invalidates its own entry, while a casting entity requests a full
 * reset for the next preparation.
 */
#include "Ogre/CVLSceneManager.h"

#include <OGRE/OgreCamera.h>
#include <OGRE/OgreEntity.h>
#include <OGRE/OgreMaterialManager.h>
#include <OGRE/OgreTextureUnitState.h>
#include <OGRE/OgreViewport.h>

#include "Ogre/CShadowCameraSetup.h"
#include "Ogre/CVLSceneManagerFactory.h"

void CVLSceneManager::CShadowTextureInfo::invalidateShadowsTexturesInformation(
    std::map<const Ogre::Camera*, const Ogre::Light*>& camLights, const Ogre::Light* light) {
  valid = false;
  // The camera keys stay in the engine's mapping; only their light is cleared.
  for (auto& [cam, l] : camLights)
    if (l == light) l = nullptr;
}

CVLSceneManager::CVLSceneManager(const Ogre::String& instanceName) : Ogre::SceneManager(instanceName) {
  setShadowDirectionalLightExtrusionDistance(1000);
  setShowDebugShadows(false);
}

CVLSceneManager::~CVLSceneManager() = default;

const Ogre::String& CVLSceneManager::getTypeName() const { return CVLSceneManagerFactory::FACTORY_TYPE_NAME; }

void CVLSceneManager::setShadowTechnique(Ogre::ShadowTechnique technique) {
  Ogre::SceneManager::setShadowTechnique(technique);
  // Whatever was cached belongs to the previous technique.
  mResetShadowCache = true;
  // The technique is a set of flags, so this test matches additive and modulative texture shadows
  // alike.
  if (technique & Ogre::SHADOWDETAILTYPE_TEXTURE) {
    setShadowCameraSetup(Ogre::ShadowCameraSetupPtr(new CShadowCameraSetup()));
    // Ten square textures of 1024 texels with one 32-bit float channel, which covers the default
    // limit of five casting lights at two textures each.
    setShadowTextureSettings(1024, 10, Ogre::PF_FLOAT32_R, 0, 1);
    auto& materials = Ogre::MaterialManager::getSingleton();
    mCasterMaterialSpot = materials.getByName("vlshadow/Caster_spot", Ogre::RGN_AUTODETECT);
    mCasterMaterialDirectional = materials.getByName("vlshadow/Caster", Ogre::RGN_AUTODETECT);
    if (mCasterMaterialSpot) mCasterMaterialSpot->load();
    if (mCasterMaterialDirectional) mCasterMaterialDirectional->load();
  } else {
    initShadowVolumeMaterials();
  }
}

void CVLSceneManager::prepareShadowTextures(Ogre::Camera* cam, Ogre::Viewport* vp, const Ogre::LightList* lightList) {
  // A dirty configuration means that the engine is about to rebuild its shadow textures, so
  // entries tied to the old ones go first.
  if (mResetShadowCache || mShadowRenderer.mShadowTextureConfigDirty) {
    deleteAllCachedLights();
    mResetShadowCache = false;
  }
  // At most this many lights cast shadows in one frame.
  const Ogre::LightList& all = lightList ? *lightList : _getLightsAffectingFrustum();
  Ogre::LightList limited;
  for (Ogre::Light* l : all) {
    // The size counts every light already taken, casting or not. With a limit of 5, a casting
    // light in sixth place is dropped, while a non-casting one there still lights the scene.
    if (l->getCastShadows() && limited.size() >= _getShadowCasterLightsLimit()) continue;
    limited.push_back(l);
  }
  Ogre::SceneManager::prepareShadowTextures(cam, vp, &limited);
  // Runs after the engine's pass, so an exception there leaves the entries unmarked. The lookup
  // creates an entry for a light seen for the first time.
  for (Ogre::Light* l : limited)
    if (l->getCastShadows()) mCachedShadowTextures[l].valid = true;
}

void CVLSceneManager::fireShadowTexturesPreCaster(Ogre::Light* light, Ogre::Camera* camera, size_t iteration) {
  Ogre::SceneManager::fireShadowTexturesPreCaster(light, camera, iteration);
  Ogre::Viewport* viewport = camera ? camera->getViewport() : nullptr;
  if (!viewport) return;
  // The casters write their coverage: the texture starts uncovered (the
  // engine clears shadow textures to white, which hid every caster).
  viewport->setBackgroundColour(Ogre::ColourValue::Black);
  // With depth cleared to 0, an ordinary less-than test would reject the casters, so the
  // directional caster material has to work with a different depth setup.
  if (light && light->getType() == Ogre::Light::LT_DIRECTIONAL) viewport->setDepthClear(0);
}

// Overriding only one overload would hide the other one from callers of this class.
void CVLSceneManager::destroyCamera(Ogre::Camera* cam) { Ogre::SceneManager::destroyCamera(cam); }

void CVLSceneManager::destroyCamera(const Ogre::String& name) {
  // getCamera throws for an unknown name, hence the check.
  if (hasCamera(name)) {
    Ogre::Camera* cam = getCamera(name);
    if (auto* culling = dynamic_cast<Ogre::Camera*>(cam->getCullingFrustum())) {
      cam->setCullingFrustum(nullptr);
      // The name is copied because the original string dies with the camera. Detaching first keeps
      // cam from referring to a destroyed frustum.
      const Ogre::String cullingName = culling->getName();
      if (hasCamera(cullingName)) Ogre::SceneManager::destroyCamera(cullingName);
    }
  }
  Ogre::SceneManager::destroyCamera(name);
}

void CVLSceneManager::_findVisibleObjects(Ogre::Camera* cam, Ogre::VisibleObjectsBoundsInfo* visibleBounds,
                                          bool onlyShadowCasters) {
  // CShadowCameraSetup gives point lights and spotlights perspective cameras and directional
  // lights orthographic ones, so the projection tells them apart. Without a main object nothing is
  // queued.
  if (onlyShadowCasters && cam->getProjectionType() == Ogre::PT_PERSPECTIVE) {
    // A point light's or spotlight's shadow camera sees only the main object.
    cam->setFarClipDistance(100);
    if (hasEntity("mainObject")) {
      Ogre::SceneNode* node = getEntity("mainObject")->getParentSceneNode();
      if (node) {
        node->_findVisibleObjects(cam, getRenderQueue(), visibleBounds, true, getDisplaySceneNodes(), true);
      }
    }
    return;
  }
  Ogre::SceneManager::_findVisibleObjects(cam, visibleBounds, onlyShadowCasters);
}

// Remembers a single chain. With A active, setting B saves A, and a following null brings A back;
// a second null then clears the chain. Setting C while B is active overwrites the saved A with B.
void CVLSceneManager::_setActiveCompositorChain(Ogre::CompositorChain* chain) {
  Ogre::CompositorChain* active = Ogre::SceneManager::_getActiveCompositorChain();
  if (chain && active) {
    mSavedCompositorChain = active;
    Ogre::SceneManager::_setActiveCompositorChain(chain);
  } else if (!chain && mSavedCompositorChain) {
    Ogre::SceneManager::_setActiveCompositorChain(mSavedCompositorChain);
    mSavedCompositorChain = nullptr;
  } else {
    Ogre::SceneManager::_setActiveCompositorChain(chain);
  }
}

void CVLSceneManager::_renderScene(Ogre::Camera* camera, Ogre::Viewport* vp, bool includeOverlays) {
  // A counter rather than a flag, because shadow textures are rendered inside the main render; the
  // catch keeps it balanced when the engine throws.
  ++mRendering;
  try {
    Ogre::SceneManager::_renderScene(camera, vp, includeOverlays);
  } catch (...) {
    --mRendering;
    throw;
  }
  --mRendering;
}

bool CVLSceneManager::_isTextureUnitSuppressed(const Ogre::TextureUnitState* unit) const {
  if (!mRendering || !mCameraInProgress || !unit) return false;
  return unit->getName() == "Reflection";
}

bool CVLSceneManager::hasVisibleLights() const {
  auto* self = const_cast<CVLSceneManager*>(this);
  // A scene whose only visible light is named ShadowLight counts as unlit.
  for (const auto& [name, obj] : self->getMovableObjects(Ogre::LightFactory::FACTORY_TYPE_NAME))
    if (obj->isVisible() && name != "ShadowLight") return true;
  return false;
}

void CVLSceneManager::deleteAllCachedLights() {
  mCachedShadowTextures.clear();
  for (auto& [cam, light] : mShadowRenderer.mShadowCamLightMapping) light = nullptr;
}

// Call this before the light is destroyed: the map is keyed by address, and a new light at the
// same address would otherwise inherit the entry.
void CVLSceneManager::deleteCachedLight(const Ogre::Light* light) {
  auto it = mCachedShadowTextures.find(light);
  if (it == mCachedShadowTextures.end()) return;
  it->second.invalidateShadowsTexturesInformation(mShadowRenderer.mShadowCamLightMapping, light);
  mCachedShadowTextures.erase(it);
}

// Unlike deletion, this keeps the entry and its textures. An unknown light gets a fresh entry,
// which starts out invalid.
void CVLSceneManager::invalidateShadowMapsForLight(const Ogre::Light* light) {
  auto it = mCachedShadowTextures.find(light);
  if (it != mCachedShadowTextures.end())
    it->second.invalidateShadowsTexturesInformation(mShadowRenderer.mShadowCamLightMapping, light);
  else
    mCachedShadowTextures[light] = CShadowTextureInfo{};
}

void CVLSceneManager::movableObjectMoved(Ogre::MovableObject* object) {
  if (!object || !isShadowTechniqueTextureBased()) return;
  if (auto* light = dynamic_cast<Ogre::Light*>(object)) {
    invalidateShadowMapsForLight(light);
  } else if (dynamic_cast<Ogre::Entity*>(object) && object->getCastShadows()) {
    // A moved caster can change the shadows of every light, so the whole cache is dropped. Setting
    // a flag makes many moves before the next preparation cost one reset.
    mResetShadowCache = true;
  }
}

void CVLSceneManager::setShadowTextureCasterMaterialByLight(Ogre::Light::LightTypes type) {
  // Every type except directional shares the spot material. If the wanted material was not found,
  // the caster material set earlier stays in use.
  const auto& material = type == Ogre::Light::LT_DIRECTIONAL ? mCasterMaterialDirectional : mCasterMaterialSpot;
  if (material) setShadowTextureCasterMaterial(material);
}
