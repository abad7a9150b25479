/*
 * Renders a lit 3D text with a material unit into an off-screen texture and reads the pixels back
 * for tests. The constructor sets lights and camera and ties a viewport to the render texture; a
 * frame is then the scene's begin step, the material's begin step, a target update and the
 * material's end step. Engine access runs under a lock that nested calls take again. The log is
 * tracked by remembering its length at construction.
 */
#include "Ogre/Materials/MaterialScene.h"

#include <OGRE/OgreCamera.h>
#include <OGRE/OgreCompositorChain.h>
#include <OGRE/OgreCompositorInstance.h>
#include <OGRE/OgreCompositorManager.h>
#include <OGRE/OgreHardwarePixelBuffer.h>
#include <OGRE/OgreRenderTexture.h>
#include <OGRE/OgreTextureManager.h>
#include <OGRE/OgreViewport.h>

#include <fstream>
#include <sstream>

#include "Core3/VL3LightingUnit3D.h"
#include "Ogre/Core/QJOgreLock.h"
#include "Ogre/Core/VL3CoreUtils.h"
#include "Ogre/VL3Renderer3D.h"
#include "VelloraColorAdditions.h"

namespace vltest {

namespace {

// Reads the whole log on each call; a file that cannot be opened gives an empty string.
std::string readLog() {
  std::ifstream in(VL3Renderer3D::logFilePath());
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

vl::Value entries(std::initializer_list<std::pair<const char*, vl::Value>> items) {
  vl::Dictionary d;
  for (const auto& [k, v] : items) d[k] = v;
  return vl::Value(std::move(d));
}

vl::Value colour(double r, double g, double b) {
  return VelloraColorAdditions::archiveValueWithColor(vl::Color::rgb(r, g, b, 1));
}

}  // namespace

vl::Value frontLights() {
  const vl::Value off = entries({{"state", vl::Value(false)}, {"angle", vl::Value(0.0)}});
  return entries(
      {{"Spotlights",
        entries({{"Spot1", entries({{"state", vl::Value(true)}, {"X", vl::Value(-0.6)}, {"Y", vl::Value(0.5)},
                                    {"Z", vl::Value(0.8)}, {"DiffuseColor", colour(1, 1, 1)}})},
                 {"Spot2", entries({{"state", vl::Value(true)}, {"X", vl::Value(0.8)}, {"Y", vl::Value(0.1)},
                                    {"Z", vl::Value(0.6)}, {"DiffuseColor", colour(0.5, 0.5, 0.55)}})},
                 {"Spot3", off},
                 {"Spot4", off}})},
       {"DirectionalLight", entries({{"state", vl::Value(true)}, {"height", vl::Value(-1.0)},
                                     {"DiffuseColor", colour(0.2, 0.2, 0.2)}})}});
}

MaterialScene::MaterialScene(const std::string& text, int size) : scene(text), size_(size) {
  // The scene and material members are already built here, so what their constructors log is left
  // out, while the setup below counts as new.
  logStart_ = readLog().size();
  scene.lighting->setLightDictionary(frontLights());
  scene.lighting->setAmbientLight(vl::Color::rgb(0.4, 0.4, 0.4));
  material.setLightingUnit(scene.lighting);
  scene.begin();
  scene.camera->setPosition({0, 4, 30});
  scene.camera->setLookAt(Ogre::Vector3::ZERO);
  // Repeated so that the scene's units take their begin step with the camera in its final place.
  scene.begin();
  QJOgreLocker lock;
  texture_ = Ogre::TextureManager::getSingleton().createManual(
      "MaterialTexture_" + VL3CoreUtils::stringWithUUID(), Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D, size_, size_, 0,
      Ogre::PF_BYTE_RGBA, Ogre::TU_RENDERTARGET);
  target_ = texture_->getBuffer()->getRenderTarget();
  // The engine's own frame loop must not draw this target; it is drawn only by the explicit
  // update() calls below.
  target_->setAutoUpdated(false);
  viewport_ = target_->addViewport(scene.camera->camera());
  viewport_->setBackgroundColour(Ogre::ColourValue(0.15f, 0.17f, 0.2f, 1));
  viewport_->setOverlaysEnabled(false);
}

MaterialScene::~MaterialScene() {
  QJOgreLocker lock;
  // The chain is looked up by viewport, so it goes before the viewports do. The texture goes last
  // because it owns the render target.
  Ogre::CompositorManager::getSingleton().removeCompositorChain(viewport_);
  target_->removeAllViewports();
  Ogre::TextureManager::getSingleton().remove(texture_);
  texture_.reset();
}

void MaterialScene::begin() {
  QJOgreLocker lock;
  scene.begin();
  material.beginUpdateViewport(viewport_, scene.scene());
}

void MaterialScene::end() { material.endUpdateViewport(viewport_, scene.scene()); }

QImage MaterialScene::render() {
  QJOgreLocker lock;
  begin();
  target_->update();
  end();
  QImage image(size_, size_, QImage::Format_RGBA8888);
  // Four bytes per pixel leave the QImage rows without padding (256 x 4 = 1024 bytes), so the
  // tightly packed box can write straight into the image.
  Ogre::PixelBox box(size_, size_, 1, Ogre::PF_BYTE_RGBA, image.bits());
  target_->copyContentsToMemory(box, box);
  return image;
}

// Leaves out the end step; a caller that needs it calls end() after reading the targets.
void MaterialScene::renderFrame() {
  QJOgreLocker lock;
  begin();
  target_->update();
}

QImage MaterialScene::targetImage(const char* compositor, const char* name) const {
  QJOgreLocker lock;
  Ogre::CompositorChain* chain = Ogre::CompositorManager::getSingleton().getCompositorChain(viewport_);
  Ogre::CompositorInstance* instance = chain ? chain->getCompositor(compositor) : nullptr;
  // A missing or disabled compositor, like an unknown texture below, gives a null image, so
  // callers should test isNull().
  if (!instance || !instance->getEnabled()) return QImage();
  Ogre::TexturePtr texture = instance->getTextureInstance(name, 0);
  if (!texture) return QImage();
  QImage image(int(texture->getWidth()), int(texture->getHeight()), QImage::Format_RGBA8888);
  Ogre::PixelBox box(texture->getWidth(), texture->getHeight(), 1, Ogre::PF_BYTE_RGBA, image.bits());
  texture->getBuffer()->blitToMemory(box);
  return image;
}

std::string MaterialScene::newLogLines() const {
  const std::string log = readLog();
  // The check also covers a log that has become shorter, where substr would throw for a start
  // beyond the end.
  return log.size() > logStart_ ? log.substr(logStart_) : std::string();
}

void loadPreset(MaterialScene& s, const std::string& templatePath) {
  s.material.loadFromFile(templatePath);
  // Lights are set after the load, so the test's own lighting applies whatever the preset brought
  // with it.
  s.material.setLightingUnit(s.scene.lighting);
  s.scene.lighting->setLightDictionary(frontLights());
}

}  // namespace vltest
