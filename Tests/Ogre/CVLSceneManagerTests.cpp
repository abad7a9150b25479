// The program's scene manager and shadow camera in a real engine scene: the
// per-light shadow-texture bookkeeping, the nested compositor chain, the
// "Reflection" rule while a camera renders, and the directional shadow
// camera fitted to the part of the wall the main camera sees.
#include <gtest/gtest.h>

#include <OGRE/OgreCamera.h>
#include <OGRE/OgreCompositorChain.h>
#include <OGRE/OgreCompositorManager.h>
#include <OGRE/OgreEntity.h>
#include <OGRE/OgreHardwarePixelBuffer.h>
#include <OGRE/OgreLight.h>
#include <OGRE/OgreMaterialManager.h>
#include <OGRE/OgreMeshManager.h>
#include <OGRE/OgrePass.h>
#include <OGRE/OgreRenderQueueListener.h>
#include <OGRE/OgreRenderTexture.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreSceneNode.h>
#include <OGRE/OgreTechnique.h>
#include <OGRE/OgreTextureManager.h>
#include <OGRE/OgreTextureUnitState.h>
#include <OGRE/OgreViewport.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Ogre/CShadowCameraSetup.h"
#include "Ogre/CVLSceneManager.h"
#include "Ogre/Core/QJOgreLock.h"
#include "Ogre/Core/VL3CoreUtils.h"
#include "Ogre/VL3Renderer3D.h"

namespace {

// A private scene of the program's type with a camera looking at the origin
// from +z, rendering into a small render texture; torn down in order.
struct Scene {
  Scene() {
    VL3Renderer3D::sharedRenderer3D();
    lock = std::make_unique<QJOgreLocker>();
    id = VL3CoreUtils::stringWithUUID();
    scene = dynamic_cast<CVLSceneManager*>(Ogre::Root::getSingleton().createSceneManager("CVLSceneManager", "Scene_" + id));
    camera = scene->createCamera("Camera_" + id);
    camera->setNearClipDistance(0.1f);
    camera->setFarClipDistance(500.f);
    camera->setFOVy(Ogre::Degree(45));
    camera->setAspectRatio(1.f);
    cameraNode = scene->getRootSceneNode()->createChildSceneNode();
    cameraNode->attachObject(camera);
    cameraNode->setPosition(0, 0, 30);
  }
  ~Scene() {
    if (target) target->removeAllViewports();
    if (texture) Ogre::TextureManager::getSingleton().remove(texture);
    texture.reset();
    scene->destroyAllEntities();
    for (const std::string& mesh : meshes) Ogre::MeshManager::getSingleton().remove(mesh, Ogre::RGN_DEFAULT);
    Ogre::Root::getSingleton().destroySceneManager(scene);
  }

  Ogre::Viewport* viewport() {
    if (!target) {
      texture = Ogre::TextureManager::getSingleton().createManual("Target_" + id, Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D,
                                                                   64, 64, 0, Ogre::PF_BYTE_RGBA, Ogre::TU_RENDERTARGET);
      target = texture->getBuffer()->getRenderTarget();
      target->addViewport(camera)->setOverlaysEnabled(false);
    }
    return target->getViewport(0);
  }
  void render() {
    viewport();
    target->update();
  }

  // A square of the side in the xy plane, facing +z, under the name.
  Ogre::Entity* square(const std::string& name, float side) {
    const std::string mesh = "Plane_" + name + "_" + id;
    // Bounds without the engine's padding: the wall's box is its square.
    Ogre::MeshManager& manager = Ogre::MeshManager::getSingleton();
    const Ogre::Real padding = manager.getBoundsPaddingFactor();
    manager.setBoundsPaddingFactor(0);
    manager.createPlane(mesh, Ogre::RGN_DEFAULT, Ogre::Plane(Ogre::Vector3::UNIT_Z, 0), side, side);
    manager.setBoundsPaddingFactor(padding);
    meshes.push_back(mesh);
    Ogre::Entity* entity = scene->createEntity(name, mesh);
    scene->getRootSceneNode()->createChildSceneNode()->attachObject(entity);
    return entity;
  }
  Ogre::Light* light(const std::string& name, Ogre::Light::LightTypes type, const Ogre::Vector3& position,
                     const Ogre::Vector3& direction) {
    Ogre::Light* l = scene->createLight(name);
    l->setType(type);
    if (type == Ogre::Light::LT_SPOTLIGHT) l->setSpotlightRange(Ogre::Degree(30), Ogre::Degree(60));
    Ogre::SceneNode* node = scene->getRootSceneNode()->createChildSceneNode();
    node->attachObject(l);
    node->setPosition(position);
    node->setDirection(direction.normalisedCopy(), Ogre::Node::TS_WORLD);
    return l;
  }

  std::unique_ptr<QJOgreLocker> lock;
  std::string id;
  CVLSceneManager* scene = nullptr;
  Ogre::Camera* camera = nullptr;
  Ogre::SceneNode* cameraNode = nullptr;
  Ogre::TexturePtr texture;
  Ogre::RenderTexture* target = nullptr;
  std::vector<std::string> meshes;
};

bool validFor(const CVLSceneManager& scene, const Ogre::Light* light) {
  const auto& cache = scene.cachedShadowTextures();
  auto found = cache.find(light);
  return found != cache.end() && found->second.valid;
}

}  // namespace

// A render marks the cache of each shadow-casting light valid (at most five
// lights cast); moving one light invalidates only its entry, moving the
// object or changing the technique drops every entry at the next render.
TEST(CVLSceneManagerTest, ShadowTextureCacheFollowsMovedLightsAndObjects) {
  Scene s;
  s.scene->setShadowTechnique(Ogre::SHADOWTYPE_TEXTURE_ADDITIVE_INTEGRATED);
  EXPECT_TRUE(s.scene->isShadowCacheResetPending()) << "a new technique rebuilds the cache";
  Ogre::Entity* object = s.square("mainObject", 4);
  object->setCastShadows(true);
  s.square("WallEntity", 40)->getParentSceneNode()->setPosition(0, 0, -5);
  std::vector<Ogre::Light*> spots;
  for (int i = 0; i < 6; ++i)
    spots.push_back(s.light("Spot" + std::to_string(i), Ogre::Light::LT_SPOTLIGHT,
                            Ogre::Vector3(-10.f + 4 * i, 5, 20), Ogre::Vector3(10.f - 4 * i, -5, -20)));
  s.render();
  EXPECT_FALSE(s.scene->isShadowCacheResetPending());
  ASSERT_EQ(s.scene->cachedShadowTextures().size(), 5u) << "at most five lights cast shadows";
  const std::vector<Ogre::Light*> casting(spots.begin(), spots.begin() + 5);
  for (Ogre::Light* light : casting) EXPECT_TRUE(validFor(*s.scene, light)) << light->getName();

  s.scene->movableObjectMoved(spots[1]);
  EXPECT_FALSE(validFor(*s.scene, spots[1])) << "the moved light's textures are stale";
  for (Ogre::Light* light : {spots[0], spots[2], spots[3], spots[4]}) EXPECT_TRUE(validFor(*s.scene, light));
  EXPECT_FALSE(s.scene->isShadowCacheResetPending());
  s.render();
  EXPECT_TRUE(validFor(*s.scene, spots[1])) << "and are rebuilt at the next render";

  // A light with no entry gets an empty one.
  s.scene->invalidateShadowMapsForLight(spots[5]);
  ASSERT_EQ(s.scene->cachedShadowTextures().count(spots[5]), 1u);
  EXPECT_FALSE(validFor(*s.scene, spots[5]));
  s.scene->deleteCachedLight(spots[5]);
  EXPECT_EQ(s.scene->cachedShadowTextures().count(spots[5]), 0u);

  // A shadow caster moving drops everything at the next render; an entity
  // that casts no shadow does not.
  Ogre::Entity* quiet = s.square("Other", 2);
  quiet->setCastShadows(false);
  s.scene->movableObjectMoved(quiet);
  EXPECT_FALSE(s.scene->isShadowCacheResetPending());
  s.scene->movableObjectMoved(object);
  EXPECT_TRUE(s.scene->isShadowCacheResetPending());
  s.scene->invalidateShadowMapsForLight(spots[5]);
  s.render();
  EXPECT_FALSE(s.scene->isShadowCacheResetPending());
  EXPECT_EQ(s.scene->cachedShadowTextures().count(spots[5]), 0u) << "the reset emptied the cache first";
  for (Ogre::Light* light : casting) EXPECT_TRUE(validFor(*s.scene, light));

  // Without texture shadows nothing is kept by moves.
  s.scene->setShadowTechnique(Ogre::SHADOWTYPE_NONE);
  s.scene->deleteAllCachedLights();
  s.scene->movableObjectMoved(spots[0]);
  EXPECT_TRUE(s.scene->cachedShadowTextures().empty());
}

// A chain set while another is active replaces it until it is cleared; the
// first then becomes active again. One level is remembered.
TEST(CVLSceneManagerTest, ANestedCompositorChainGivesTheOuterOneBack) {
  Scene s;
  Ogre::Viewport* outerViewport = s.viewport();
  Ogre::TexturePtr second = Ogre::TextureManager::getSingleton().createManual(
      "Second_" + s.id, Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D, 16, 16, 0, Ogre::PF_BYTE_RGBA, Ogre::TU_RENDERTARGET);
  Ogre::RenderTexture* secondTarget = second->getBuffer()->getRenderTarget();
  Ogre::Viewport* innerViewport = secondTarget->addViewport(s.camera);
  auto& compositors = Ogre::CompositorManager::getSingleton();
  Ogre::CompositorChain* outer = compositors.getCompositorChain(outerViewport);
  Ogre::CompositorChain* inner = compositors.getCompositorChain(innerViewport);
  ASSERT_NE(outer, inner);

  s.scene->_setActiveCompositorChain(outer);
  EXPECT_EQ(s.scene->_getActiveCompositorChain(), outer);
  EXPECT_EQ(s.scene->savedCompositorChain(), nullptr) << "nothing was active to remember";
  s.scene->_setActiveCompositorChain(inner);
  EXPECT_EQ(s.scene->_getActiveCompositorChain(), inner);
  EXPECT_EQ(s.scene->savedCompositorChain(), outer);
  s.scene->_setActiveCompositorChain(nullptr);
  EXPECT_EQ(s.scene->_getActiveCompositorChain(), outer) << "clearing the nested chain gives the outer one back";
  EXPECT_EQ(s.scene->savedCompositorChain(), nullptr);
  s.scene->_setActiveCompositorChain(nullptr);
  EXPECT_EQ(s.scene->_getActiveCompositorChain(), nullptr);

  compositors.removeCompositorChain(innerViewport);
  compositors.removeCompositorChain(outerViewport);
  secondTarget->removeAllViewports();
  Ogre::TextureManager::getSingleton().remove(second);
}

namespace {
// Asks the scene manager about the texture units while its camera renders.
struct AskWhileRendering : Ogre::RenderQueueListener {
  AskWhileRendering(CVLSceneManager& s, std::vector<const Ogre::TextureUnitState*> u) : scene(s), units(std::move(u)) {}
  void renderQueueStarted(Ogre::uint8, const Ogre::String&, bool&) override {
    answers.clear();
    for (const Ogre::TextureUnitState* unit : units) answers.push_back(scene._isTextureUnitSuppressed(unit));
  }
  CVLSceneManager& scene;
  std::vector<const Ogre::TextureUnitState*> units;
  std::vector<bool> answers;
};
}  // namespace

// A texture unit named exactly "Reflection" is suppressed while a camera
// renders, and only then; "reflection" and other names never.
TEST(CVLSceneManagerTest, AReflectionUnitIsSuppressedOnlyWhileACameraRenders) {
  Scene s;
  Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().create("Units_" + s.id, Ogre::RGN_DEFAULT);
  Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
  std::vector<const Ogre::TextureUnitState*> units;
  for (const char* name : {"Reflection", "reflection", "Reflection ", "Diffuse"}) {
    Ogre::TextureUnitState* unit = pass->createTextureUnitState();
    unit->setName(name);
    units.push_back(unit);
  }
  for (const Ogre::TextureUnitState* unit : units) EXPECT_FALSE(s.scene->_isTextureUnitSuppressed(unit));
  EXPECT_FALSE(s.scene->_isTextureUnitSuppressed(nullptr));
  s.square("mainObject", 4);
  AskWhileRendering listener(*s.scene, units);
  s.scene->addRenderQueueListener(&listener);
  s.render();
  s.scene->removeRenderQueueListener(&listener);
  EXPECT_EQ(listener.answers, (std::vector<bool>{true, false, false, false}));
  EXPECT_FALSE(s.scene->_isTextureUnitSuppressed(units[0])) << "after the render, nothing is suppressed";
  Ogre::MaterialManager::getSingleton().remove(material);
}

// The directional light's shadow camera is orthographic, looks along the
// light and covers the part of the wall the main camera sees, centred over
// it; with no object in the scene the wall alone decides.
TEST(CVLSceneManagerTest, TheDirectionalShadowCameraFitsTheSeenPartOfTheWall) {
  struct Case {
    const char* name;
    float cameraX;           // the main camera looks straight at the wall from (x, 0, 30)
    float width, height;     // the orthographic window expected
    float centreX;           // where the shadow camera is placed over the wall
  };
  // At 30 from the wall a 45-degree view sees 30 * tan(22.5 degrees) = 12.43 each way.
  const float half = 30.f * std::tan(Ogre::Degree(22.5f).valueRadians());
  const Case cases[] = {
      {"the whole wall seen", 0.f, 20.f, 20.f, 0.f},
      {"the right half seen", half, 10.f, 20.f, 5.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    s.scene->setShadowTechnique(Ogre::SHADOWTYPE_TEXTURE_ADDITIVE_INTEGRATED);
    s.square("WallEntity", 20);
    s.cameraNode->setPosition(c.cameraX, 0, 30);
    Ogre::Light* sun = s.light("ShadowLight", Ogre::Light::LT_DIRECTIONAL, Ogre::Vector3(0, 0, 50), Ogre::Vector3(0, 0, -1));
    Ogre::Camera* shadowCamera = s.scene->createCamera("ShadowCamera_" + s.id);
    s.scene->getRootSceneNode()->createChildSceneNode()->attachObject(shadowCamera);
    CShadowCameraSetup setup;
    setup.getShadowCamera(s.scene, s.camera, nullptr, sun, shadowCamera, 0);
    EXPECT_EQ(shadowCamera->getProjectionType(), Ogre::PT_ORTHOGRAPHIC);
    EXPECT_NEAR(shadowCamera->getOrthoWindowWidth(), c.width, 0.01);
    EXPECT_NEAR(shadowCamera->getOrthoWindowHeight(), c.height, 0.01);
    const Ogre::Vector3 at = shadowCamera->getDerivedPosition();
    EXPECT_NEAR(at.x, c.centreX, 0.01);
    EXPECT_NEAR(at.y, 0, 0.01);
    EXPECT_GT(at.z, 0) << "the camera stands in front of the wall";
    EXPECT_TRUE(shadowCamera->getDerivedDirection().positionEquals(Ogre::Vector3(0, 0, -1), 1e-4f))
        << "it looks along the light";
  }
}

// Looking along world Y the up vector is world Z; otherwise world Y.
TEST(CVLSceneManagerTest, TheShadowCameraTurnsUpToZWhenLookingAlongY) {
  for (const Ogre::Vector3& z : {Ogre::Vector3::UNIT_Y, Ogre::Vector3::NEGATIVE_UNIT_Y}) {
    const Ogre::Quaternion q = CShadowCameraSetup::orientationAlong(z);
    EXPECT_TRUE((q * Ogre::Vector3::UNIT_Z).positionEquals(z, 1e-5f));
    EXPECT_NEAR(std::fabs((q * Ogre::Vector3::UNIT_Y).dotProduct(Ogre::Vector3::UNIT_Z)), 1.f, 1e-5f);
  }
  const Ogre::Vector3 slanted = Ogre::Vector3(1, 0, 1).normalisedCopy();
  const Ogre::Quaternion q = CShadowCameraSetup::orientationAlong(slanted);
  EXPECT_TRUE((q * Ogre::Vector3::UNIT_Z).positionEquals(slanted, 1e-5f));
  EXPECT_TRUE((q * Ogre::Vector3::UNIT_Y).positionEquals(Ogre::Vector3::UNIT_Y, 1e-5f));
}
