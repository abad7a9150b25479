/*
 * These tests drive the shared Ogre renderer through its start, its lock, its stored programs and
 * one full picture compared with a golden file. The engine lives for the whole process, so each
 * test asks for the shared renderer first and cleans up what it registers there: scenes, meshes,
 * materials and the delegate provider. Ogre calls are made under the Ogre lock, which makes the GL
 * context current on the calling thread and releases it on the outermost exit. The golden test
 * renders into an off-screen texture and compares the bytes it reads back.
 */
#include <gtest/gtest.h>

#include <OGRE/OgreCamera.h>
#include <OGRE/OgreEntity.h>
#include <OGRE/OgreHardwarePixelBuffer.h>
#include <OGRE/OgreLight.h>
#include <OGRE/OgreMaterialManager.h>
#include <OGRE/OgreMeshManager.h>
#include <OGRE/OgrePass.h>
#include <OGRE/OgreRenderTexture.h>
#include <OGRE/OgreRenderWindow.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreSceneNode.h>
#include <OGRE/OgreTechnique.h>
#include <OGRE/OgreTextureManager.h>
#include <OGRE/OgreViewport.h>

#include <QFile>
#include <QImage>

// After Qt: the X headers define names Qt uses.
#include <GL/glx.h>

#include <cstdlib>
#include <thread>
#include <fstream>
#include <sstream>

#include "Core3/VL3DocumentController.h"
#include "Ogre/CVLSceneManager.h"
#include "Ogre/Core/QJOgreLock.h"
#include "Ogre/Core/VL3CoreUtils.h"
#include "Ogre/Generators/VL3ChamferGenerator.h"
#include "Ogre/Support/GlyphOutline.h"
#include "Ogre/VL3Renderer3D.h"
#include "Ogre/VLOgreLoading.h"
#include "Support/TestEnvironment.h"

namespace {

// A file that cannot be opened gives an empty string. A search for text that must be absent then
// succeeds, while a search for text that must be present fails.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Renders the chamfered letter into a 512 x 512 render texture and reads it back.
QImage renderChamferedO() {
  // Declared first, so it is destroyed last: the context stays current while the locals below drop
  // their Ogre references.
  QJOgreLocker lock;
  Ogre::Root& root = Ogre::Root::getSingleton();
  // Ogre throws on a duplicate name within a manager, so one fresh id goes into the scene, mesh,
  // material and texture names and the function can run again in the same process.
  const std::string id = VL3CoreUtils::stringWithUUID();
  auto* scene = root.createSceneManager("CVLSceneManager", "Scene_" + id);
  scene->setAmbientLight(Ogre::ColourValue(0.25f, 0.25f, 0.25f));

  const ClipperLib::Paths glyph = vltest::glyphPolygons(vltest::dejaVuSansPath(), 12.0, U'O');
  Procedural::MultiShape shapes;
  VL3CoreUtils::addPolygonsToMultiShape(&glyph, &shapes, ContourByOrientation);
  VL3ChamferGenerator gen;
  // The generator keeps a plain pointer, so the shapes have to outlive addToTriangleBuffer().
  gen._multiShape = &shapes;
  gen._chamferShape = 2;
  gen._chamferSize = 0.8;
  gen._wallDepth = 2.0;
  Procedural::TriangleBuffer buffer;
  gen.addToTriangleBuffer(buffer);
  Ogre::MeshPtr mesh = buffer.transformToMesh("Mesh_" + id);

  Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().create("Material_" + id, Ogre::RGN_DEFAULT);
  Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
  pass->setLightingEnabled(true);
  pass->setDiffuse(0.85f, 0.6f, 0.25f, 1.f);
  pass->setAmbient(0.85f, 0.6f, 0.25f);
  pass->setSpecular(0.6f, 0.6f, 0.6f, 1.f);
  pass->setShininess(40.f);

  Ogre::Entity* entity = scene->createEntity("mainObject", mesh);
  entity->setMaterial(material);
  Ogre::SceneNode* node = scene->getRootSceneNode()->createChildSceneNode("ObjectNode_" + id);
  node->attachObject(entity);
  node->pitch(Ogre::Degree(-25));
  node->yaw(Ogre::Degree(20));

  Ogre::Light* light = scene->createLight("Spot1");
  light->setType(Ogre::Light::LT_DIRECTIONAL);
  light->setDiffuseColour(1, 1, 1);
  light->setSpecularColour(1, 1, 1);
  Ogre::SceneNode* lightNode = scene->getRootSceneNode()->createChildSceneNode();
  lightNode->attachObject(light);
  // The light travels left, down and away from the camera, which stands on the positive z axis, so
  // it falls on the faces turned towards the viewer.
  lightNode->setDirection(Ogre::Vector3(-0.4f, -0.5f, -1.f).normalisedCopy(), Ogre::Node::TS_WORLD);

  Ogre::Camera* camera = scene->createCamera("Camera_" + id);
  camera->setNearClipDistance(0.1f);
  camera->setFarClipDistance(200.f);
  camera->setFOVy(Ogre::Degree(45));
  Ogre::SceneNode* camNode = scene->getRootSceneNode()->createChildSceneNode();
  camNode->attachObject(camera);
  // At distance 24 with a 45 degree field of view, the picture spans 2 * 24 * tan(22.5°), about
  // 19.9 units, at the origin. Changing the distance or the angle rescales the letter and
  // invalidates the golden image.
  camNode->setPosition(0, 0, 24);
  camNode->lookAt(Ogre::Vector3::ZERO, Ogre::Node::TS_WORLD);

  Ogre::TexturePtr texture = Ogre::TextureManager::getSingleton().createManual(
      "LayerTexture_" + id, Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D, 512, 512, 0, Ogre::PF_BYTE_RGBA,
      Ogre::TU_RENDERTARGET);
  Ogre::RenderTexture* target = texture->getBuffer()->getRenderTarget();
  Ogre::Viewport* vp = target->addViewport(camera);
  vp->setBackgroundColour(Ogre::ColourValue(0.1f, 0.1f, 0.15f, 1.f));
  vp->setOverlaysEnabled(false);
  // The target is square. Ogre's default camera ratio of 4:3 would squeeze the letter
  // horizontally.
  camera->setAspectRatio(1.f);
  target->update();

  QImage image(512, 512, QImage::Format_RGBA8888);
  // The box wraps the image's own memory, so the read-back writes straight into it. Both sides
  // hold R, G, B, A bytes, and 512 * 4 bytes a row leaves no padding.
  Ogre::PixelBox box(512, 512, 1, Ogre::PF_BYTE_RGBA, image.bits());
  target->copyContentsToMemory(box, box);

  // Teardown runs from user to used: the viewport goes before its texture and camera, the entities
  // before their mesh and material. Each manager's remove() drops only the manager's reference;
  // the reset() after it drops the local one.
  target->removeAllViewports();
  Ogre::TextureManager::getSingleton().remove(texture);
  texture.reset();
  scene->destroyAllEntities();
  Ogre::MeshManager::getSingleton().remove(mesh);
  mesh.reset();
  Ogre::MaterialManager::getSingleton().remove(material);
  material.reset();
  root.destroySceneManager(scene);
  return image;
}

}  // namespace

TEST(VL3Renderer3DTest, StartsOnceWithItsLogAndFactory) {
  VL3Renderer3D* renderer = VL3Renderer3D::sharedRenderer3D();
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(VL3Renderer3D::sharedRenderer3D(), renderer);
  EXPECT_NE(renderer->mainContext(), nullptr);
  ASSERT_NE(renderer->renderWindow(), nullptr);
  EXPECT_EQ(renderer->renderWindow()->getName().rfind("Render3DWindow", 0), 0u);

  // A delegate's renderer is answered instead, without a second engine.
  VL3Renderer3D::setDelegateRendererProvider([renderer] { return renderer; });
  EXPECT_EQ(VL3Renderer3D::sharedRenderer3D(), renderer);
  // The provider is global to the process, so it is cleared before later tests ask for the
  // renderer.
  VL3Renderer3D::setDelegateRendererProvider(nullptr);

  const std::string log = readFile(VL3Renderer3D::logFilePath());
  EXPECT_NE(log.find("OpenGL Rendering Subsystem"), std::string::npos);
  EXPECT_EQ(log.find("OGRE EXCEPTION"), std::string::npos) << log;

  QJOgreLocker lock;
  auto* scene = Ogre::Root::getSingleton().createSceneManager("CVLSceneManager", "Scene_" + VL3CoreUtils::stringWithUUID());
  ASSERT_NE(dynamic_cast<CVLSceneManager*>(scene), nullptr);
  EXPECT_EQ(scene->getTypeName(), "CVLSceneManager");
  Ogre::Root::getSingleton().destroySceneManager(scene);
}

// The application answers the document controller's renderer as the
// delegate's; the controller connects it on the first 3D use.
TEST(VL3Renderer3DTest, TheDocumentControllersRendererStartsOnFirstUse) {
  VL3DocumentController controller;
  EXPECT_EQ(controller.renderer3D(), nullptr);
  VL3Renderer3D::setDelegateRendererProvider([&controller] { return controller.startRenderer3D(); });
  VL3Renderer3D* renderer = VL3Renderer3D::sharedRenderer3D();
  // The lambda refers to the local controller, so it is removed before the assertion below, which
  // can leave the test early.
  VL3Renderer3D::setDelegateRendererProvider(nullptr);
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(controller.renderer3D(), renderer);
  EXPECT_EQ(controller.startRenderer3D(), renderer);
  EXPECT_EQ(VL3Renderer3D::processRenderer3D(), renderer);
  EXPECT_NE(renderer->renderWindow(), nullptr);
}

// The nesting depth runs 1, 2, 1, 0 here, and the current context may change only on the first and
// last of these steps.
TEST(VL3Renderer3DTest, LockSwitchesTheContextOnOutermostEntryAndExit) {
  VL3Renderer3D::sharedRenderer3D();
  EXPECT_EQ(glXGetCurrentContext(), nullptr) << "the context is released outside the lock";
  QJOgreLock::lock();
  GLXContext engine = glXGetCurrentContext();
  EXPECT_NE(engine, nullptr);
  QJOgreLock::lock();
  EXPECT_EQ(glXGetCurrentContext(), engine);
  QJOgreLock::unlock();
  EXPECT_EQ(glXGetCurrentContext(), engine) << "an inner exit keeps the context";
  // The holder on another thread gets the same context current there.
  QJOgreLock::unlock();
  EXPECT_EQ(glXGetCurrentContext(), nullptr);
  GLXContext seen = nullptr;
  // A GLX context can be current on only one thread at a time, so this thread starts after the
  // outermost unlock. join() also makes its write to seen visible to the check below.
  std::thread([&] {
    QJOgreLock::lock();
    seen = glXGetCurrentContext();
    QJOgreLock::unlock();
  }).join();
  EXPECT_EQ(seen, engine);
}

TEST(VL3Renderer3DTest, StoredProgramsAreServedByExactName) {
  VL3Renderer3D::sharedRenderer3D();
  VLOgreLoading loading;
  for (const char* name : {"somefilter_ps.glsl", "Mixup_ps.glsl", "GlowMask.fs"}) {
    Ogre::DataStreamPtr s = loading.resourceLoading(name, Ogre::RGN_DEFAULT, nullptr);
    ASSERT_TRUE(s) << name;
    EXPECT_NE(s->getAsString().find("void main()"), std::string::npos) << name;
  }
  // Wrong case, a trailing space, a cut-off name and an unknown one: each must give a null stream,
  // with no near match.
  for (const char* name : {"glowmask.fs", "GlowMask.fs ", "GlowMask.f", "Other.fs"})
    EXPECT_FALSE(loading.resourceLoading(name, Ogre::RGN_DEFAULT, nullptr)) << name;
  EXPECT_FALSE(loading.resourceCollision(nullptr, nullptr));
  // The shadow casters the scene manager needs were parsed from the scripts.
  QJOgreLocker lock;
  EXPECT_TRUE(Ogre::MaterialManager::getSingleton().resourceExists("vlshadow/Caster", Ogre::RGN_DEFAULT));
  EXPECT_TRUE(Ogre::MaterialManager::getSingleton().resourceExists("vlshadow/Caster_spot", Ogre::RGN_DEFAULT));
}

TEST(VL3Renderer3DTest, ChamferedLetterMatchesTheGoldenImage) {
  VL3Renderer3D::sharedRenderer3D();
  const QImage image = renderChamferedO();
  const QString golden = QString::fromStdString(vltest::fixturePath("ogre/chamfered-O.png"));
  // With the variable set, the new picture replaces the golden file and the test ends as skipped,
  // so nothing is compared in that run.
  if (std::getenv("VELLORA_WRITE_GOLDEN")) {
    ASSERT_TRUE(image.save(golden));
    GTEST_SKIP() << "golden image written";
  }
  QImage expected(golden);
  ASSERT_FALSE(expected.isNull()) << "missing " << golden.toStdString();
  // The loaded file may have another pixel layout, and the loop below compares raw bytes.
  expected = expected.convertToFormat(QImage::Format_RGBA8888);
  ASSERT_EQ(expected.size(), image.size());
  int differing = 0, worst = 0;
  for (int y = 0; y < 512; ++y) {
    const uchar* a = image.constScanLine(y);
    const uchar* b = expected.constScanLine(y);
    for (int x = 0; x < 512 * 4; ++x) {
      const int d = std::abs(int(a[x]) - int(b[x]));
      worst = std::max(worst, d);
      if (d > 3) ++differing;
    }
  }
  // The count is of channels, not pixels: 1048 of the 1048576 bytes may be more than 3 levels off,
  // and a pixel wrong in all four channels counts four times.
  EXPECT_LE(differing, 512 * 512 * 4 / 1000) << "worst channel difference " << worst;
  // The letter covers a good part of the picture and is lit.
  int letter = 0;
  // The background's red is about 26 (0.1 * 255), and ambient light alone gives the letter about
  // 54 (0.25 * 0.85 * 255). A red above 60 therefore needs the directional light, and more than
  // 13107 such pixels are required.
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x)
      if (qRed(image.pixel(x, y)) > 60) ++letter;
  EXPECT_GT(letter, 512 * 512 / 20);
  EXPECT_EQ(readFile(VL3Renderer3D::logFilePath()).find("OGRE EXCEPTION"), std::string::npos);
}
