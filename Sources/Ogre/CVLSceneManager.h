#pragma once
// The scene manager of a 3D style's private scene: texture shadows for one
// object, a wall and a few lights, with per-light bookkeeping of the shadow
// textures, caster materials by light type and at most five shadow-casting
// lights.
#include <OGRE/OgreSceneManager.h>

#include <map>

class CVLSceneManager : public Ogre::SceneManager {
 public:
  // One light's shadow textures: valid while neither the light nor a caster moved.
  struct CShadowTextureInfo {
    bool valid = false;
    Ogre::TexturePtr textures[2];
    // Marks the entry invalid and makes every shadow camera that rendered
    // for the light forget it.
    void invalidateShadowsTexturesInformation(std::map<const Ogre::Camera*, const Ogre::Light*>& camLights,
                                              const Ogre::Light* light);
  };

  explicit CVLSceneManager(const Ogre::String& instanceName);
  ~CVLSceneManager() override;

  const Ogre::String& getTypeName() const override;

  void prepareShadowTextures(Ogre::Camera* cam, Ogre::Viewport* vp, const Ogre::LightList* lightList = nullptr) override;
  void fireShadowTexturesPreCaster(Ogre::Light* light, Ogre::Camera* camera, size_t iteration) override;
  void destroyCamera(Ogre::Camera* cam) override;
  void destroyCamera(const Ogre::String& name) override;
  void _findVisibleObjects(Ogre::Camera* cam, Ogre::VisibleObjectsBoundsInfo* visibleBounds,
                           bool onlyShadowCasters) override;
  // Notes that a camera renders: the engine keeps its last camera "in
  // progress" after the render has ended.
  void _renderScene(Ogre::Camera* camera, Ogre::Viewport* vp, bool includeOverlays) override;

  // Not virtual in the engine: these take effect when called on this class.
  void setShadowTechnique(Ogre::ShadowTechnique technique);
  void _setActiveCompositorChain(Ogre::CompositorChain* chain);

  virtual bool _isTextureUnitSuppressed(const Ogre::TextureUnitState* unit) const;
  virtual size_t _getShadowCasterLightsLimit() const { return 5; }

  bool hasVisibleLights() const;
  void deleteAllCachedLights();
  void deleteCachedLight(const Ogre::Light* light);
  void invalidateShadowMapsForLight(const Ogre::Light* light);
  void movableObjectMoved(Ogre::MovableObject* object);
  void setShadowTextureCasterMaterialByLight(Ogre::Light::LightTypes type);

  bool isShadowCacheResetPending() const { return mResetShadowCache; }
  const std::map<const Ogre::Light*, CShadowTextureInfo>& cachedShadowTextures() const {
    return mCachedShadowTextures;
  }
  Ogre::CompositorChain* savedCompositorChain() const { return mSavedCompositorChain; }

 private:
  bool mResetShadowCache = true;
  Ogre::MaterialPtr mCasterMaterialSpot;
  Ogre::MaterialPtr mCasterMaterialDirectional;
  Ogre::CompositorChain* mSavedCompositorChain = nullptr;
  int mRendering = 0;
  std::map<const Ogre::Light*, CShadowTextureInfo> mCachedShadowTextures;
};
