/*
 * Runs the 3D units in a private Ogre scene and draws them into an image. The constructor wires
 * text source, provider and object together, begin() hands the scene to the units, and render()
 * draws through the camera. Methods that touch Ogre's shared state hold the Ogre lock.
 */
#include "Ogre/Units/SceneUnitsSupport.h"

#include <OGRE/OgreCamera.h>
#include <OGRE/OgreEntity.h>
#include <OGRE/OgreHardwarePixelBuffer.h>
#include <OGRE/OgreMaterialManager.h>
#include <OGRE/OgrePass.h>
#include <OGRE/OgreRenderTexture.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreSceneManager.h>
#include <OGRE/OgreTechnique.h>
#include <OGRE/OgreTextureManager.h>
#include <OGRE/OgreViewport.h>

#include "Ogre/Core/QJOgreLock.h"
#include "Ogre/Core/VL3CoreUtils.h"
#include "Ogre/VL3Renderer3D.h"
#include "Support/TestText.h"

namespace vltest {

UnitScene::UnitScene(const std::string& text, double fontSize, int size) : size_(size) {
  // Comes first because Root::getSingleton() below needs Ogre's root to exist.
  VL3Renderer3D::sharedRenderer3D();
  QJOgreLocker lock;
  // A fresh id keeps scene and material names unique, as Ogre refuses duplicates.
  id_ = VL3CoreUtils::stringWithUUID();
  scene_ = Ogre::Root::getSingleton().createSceneManager("CVLSceneManager", "Scene_" + id_);
  source = VL3TextDataSource::initWithText(dejaVuText(text, fontSize));
  provider->assignDataSource(source.get());
  object->assignDataProvider(provider);
  // render() draws into a square target.
  camera->setAspectRatio(1.0);
}

UnitScene::~UnitScene() {
  QJOgreLocker lock;
  object.reset();  // destroys its entity and mesh in the scene
  camera.reset();
  if (material_) {
    // The manager holds its own reference, so resetting the pointer alone would leave the material
    // registered.
    Ogre::MaterialManager::getSingleton().remove(material_);
    material_.reset();
  }
  Ogre::Root::getSingleton().destroySceneManager(scene_);
}

void UnitScene::begin() {
  QJOgreLocker lock;
  camera->beginUpdateViewport(nullptr, scene_);
  object->beginUpdateViewport(nullptr, scene_);
  lighting->beginUpdateViewport(nullptr, scene_);
}

void UnitScene::useMaterial(float r, float g, float b) {
  QJOgreLocker lock;
  // Created once; later calls only change its colours.
  if (!material_) {
    materialName_ = "Material_" + id_;
    material_ = Ogre::MaterialManager::getSingleton().create(materialName_, Ogre::RGN_DEFAULT);
  }
  Ogre::Pass* pass = material_->getTechnique(0)->getPass(0);
  pass->setLightingEnabled(true);
  pass->setDiffuse(r, g, b, 1.f);
  pass->setAmbient(r * 0.3f, g * 0.3f, b * 0.3f);
  pass->setSpecular(0.5f, 0.5f, 0.5f, 1.f);
  pass->setShininess(30.f);
  // With no entity yet, nothing is assigned here, so call this again once there is one.
  if (object->object()) object->object()->setMaterialName(materialName_);
}

QImage UnitScene::render() {
  QJOgreLocker lock;
  Ogre::TexturePtr texture = Ogre::TextureManager::getSingleton().createManual(
      "LayerTexture_" + VL3CoreUtils::stringWithUUID(), Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D, size_, size_, 0,
      Ogre::PF_BYTE_RGBA, Ogre::TU_RENDERTARGET);
  Ogre::RenderTexture* target = texture->getBuffer()->getRenderTarget();
  Ogre::Viewport* vp = target->addViewport(camera->camera());
  vp->setBackgroundColour(Ogre::ColourValue(1, 1, 1, 1));
  vp->setOverlaysEnabled(false);
  target->update();
  QImage image(size_, size_, QImage::Format_RGBA8888);
  // The box wraps the image's own memory, so the copy fills it directly. Four bytes per pixel
  // leave no row padding.
  Ogre::PixelBox box(size_, size_, 1, Ogre::PF_BYTE_RGBA, image.bits());
  target->copyContentsToMemory(box, box);
  // Detaches the camera's viewport before the texture goes.
  target->removeAllViewports();
  Ogre::TextureManager::getSingleton().remove(texture);
  return image;
}

Ogre::Vector2 UnitScene::project(const Ogre::Vector3& world) const {
  // Ogre's matrix times a Vector3 includes the perspective divide.
  const Ogre::Vector3 ndc = camera->viewProjectionMatrix() * world;
  // Maps -1..1 to fractions of the image with y down: (0, 0.5) becomes (0.5, 0.25).
  return {(ndc.x + 1) / 2, (1 - ndc.y) / 2};
}

}  // namespace vltest
