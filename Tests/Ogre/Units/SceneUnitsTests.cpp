// The object, camera and lighting units in a real engine scene, picking, and
// the golden image of a bent, bevelled 3D text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <OGRE/OgreCamera.h>
#include <OGRE/OgreEntity.h>
#include <OGRE/OgreHardwareBufferManager.h>
#include <OGRE/OgreSubMesh.h>
#include <OGRE/OgreLight.h>
#include <OGRE/OgreMeshManager.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreSceneManager.h>
#include <OGRE/OgreSceneNode.h>
#include <OGRE/OgreSubEntity.h>

#include <QImage>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "Core3/VL3Picking.h"
#include "Core3/VL3TransformUnit3D.h"
#include "Ogre/CPickHelper.h"
#include "Ogre/Core/QJOgreLock.h"
#include "Ogre/Core/VL3CoreUtils.h"
#include "Ogre/VL3Renderer3D.h"
#include "Ogre/Procedural/TriangleBuffer.h"
#include "Ogre/Transformers/VL3Transformer.h"
#include "Ogre/Units/SceneUnitsSupport.h"
#include "Platform/Foundation/Log.h"
#include "Support/GoldenImage.h"
#include "Support/TestEnvironment.h"
#include "VelloraColorAdditions.h"

using vltest::UnitScene;

namespace {

vl::Value dict(std::initializer_list<std::pair<const std::string, vl::Value>> entries) {
  return vl::Value(vl::Dictionary(entries));
}

vl::Value archived(double r, double g, double b) {
  return VelloraColorAdditions::archiveValueWithColor(vl::Color::rgb(r, g, b, 1));
}

// Two spots in front (upper left and right), one behind, and a dim directional light from above.
vl::Value stageLights() {
  return dict({{"Spotlights",
                dict({{"Spot1", dict({{"state", vl::Value(true)}, {"X", vl::Value(-0.5)}, {"Y", vl::Value(0.6)},
                                      {"Z", vl::Value(0.8)}, {"DiffuseColor", archived(1, 0.95, 0.85)}})},
                      {"Spot2", dict({{"state", vl::Value(true)}, {"X", vl::Value(0.7)}, {"Y", vl::Value(-0.2)},
                                      {"Z", vl::Value(0.6)}, {"DiffuseColor", archived(0.45, 0.55, 0.9)}})},
                      {"Spot3", dict({{"state", vl::Value(false)}, {"angle", vl::Value(0)}})},
                      {"Spot4", dict({{"state", vl::Value(false)}, {"angle", vl::Value(1)}})}})},
               {"DirectionalLight", dict({{"state", vl::Value(true)}, {"height", vl::Value(-1)},
                                          {"DiffuseColor", archived(0.2, 0.2, 0.2)}})}});
}

bool pick(UnitScene& s, CPickHelper* helper, const Ogre::Vector2& at) {
  return VL3Picking::pickPoint(helper, s.object.get(), s.camera.get(), at.x, at.y, Ogre::Matrix4::IDENTITY);
}

}  // namespace

TEST(VL3ObjectUnit3DTest, BuildsTheEntityOnceAndRebuildsOnlyWhenInvalid) {
  UnitScene s("Vella");
  s.begin();
  QJOgreLocker lock;
  Ogre::Entity* entity = s.object->object();
  ASSERT_NE(entity, nullptr);
  EXPECT_EQ(entity->getName(), "mainObject");
  EXPECT_TRUE(entity->getCastShadows());
  const std::string mesh = s.object->meshName();
  EXPECT_EQ(mesh.rfind("Mesh_", 0), 0u);
  EXPECT_EQ(mesh.size(), 5 + 36 + 5u);
  EXPECT_EQ(mesh.substr(mesh.size() - 5), ".mesh");
  EXPECT_TRUE(Ogre::MeshManager::getSingleton().resourceExists(mesh, Ogre::RGN_DEFAULT));
  ASSERT_NE(s.object->objectNode(), nullptr);
  EXPECT_EQ(s.object->objectNode()->getName().rfind("ObjectNode_", 0), 0u);
  EXPECT_EQ(entity->getParentSceneNode(), s.object->objectNode());
  // Tangents were built for the tangent semantic.
  const Ogre::VertexData* vd = entity->getMesh()->getSubMesh(0)->vertexData;
  EXPECT_NE(vd->vertexDeclaration->findElementBySemantic(Ogre::VES_TANGENT), nullptr);
  EXPECT_TRUE(s.object->isCacheValid());

  // Nothing changed: the same entity and node, with the node transform reapplied.
  s.useMaterial(0.8f, 0.3f, 0.2f);
  s.object->setPosition({1, 2, 3});
  s.begin();
  EXPECT_EQ(s.object->object(), entity);
  EXPECT_EQ(s.object->meshName(), mesh);
  EXPECT_EQ(s.object->objectNode()->getPosition(), Ogre::Vector3(1, 2, 3));
  s.object->setPosition(Ogre::Vector3::ZERO);

  // A new bevel profile: provider and unit turn invalid, the next begin
  // builds a new mesh (new name), drops the old one and keeps the material.
  int told = 0;
  vl::Observation o = s.object->observe(VL3ObjectUnit3D::Keys::cacheValid, [&](const vl::Value& v) {
    EXPECT_FALSE(v.boolValue());
    ++told;
  });
  s.provider->setChamferShape(2);
  EXPECT_EQ(told, 1);
  EXPECT_FALSE(s.object->isCacheValid());
  s.begin();
  ASSERT_NE(s.object->object(), nullptr);
  EXPECT_NE(s.object->meshName(), mesh);
  EXPECT_FALSE(Ogre::MeshManager::getSingleton().resourceExists(mesh, Ogre::RGN_DEFAULT));
  EXPECT_EQ(s.object->object()->getSubEntity(0)->getMaterialName(), s.materialName());
  EXPECT_TRUE(s.object->isCacheValid());
}

TEST(VL3ObjectUnit3DTest, AnotherSceneMovesTheObjectAndNoOutlineGivesNoEntity) {
  UnitScene s("Vella");
  s.begin();
  UnitScene other("x");
  QJOgreLocker lock;
  ASSERT_TRUE(s.scene()->hasEntity("mainObject"));
  s.object->beginUpdateViewport(nullptr, other.scene());
  EXPECT_FALSE(s.scene()->hasEntity("mainObject")) << "destroyed in the old scene";
  ASSERT_NE(s.object->object(), nullptr);
  EXPECT_EQ(s.object->object()->_getManager(), other.scene());

  // Text without outlines: valid, no entity, null boxes.
  UnitScene empty(" ");
  empty.begin();
  EXPECT_EQ(empty.object->object(), nullptr);
  EXPECT_TRUE(empty.object->isCacheValid());
  EXPECT_TRUE(empty.object->cameraBounds(Ogre::Matrix4::IDENTITY).isNull());
  EXPECT_TRUE(empty.object->getWorldAABB().isNull());
  // With an entity the camera bounds hold the projected mesh.
  const Ogre::AxisAlignedBox screen = s.object->cameraBounds(Ogre::Matrix4::IDENTITY);
  const Ogre::AxisAlignedBox local = VL3Transformer::boundingBox(*s.provider->triangleBuffer());
  EXPECT_EQ(screen.getMinimum(), local.getMinimum());
  EXPECT_EQ(screen.getMaximum(), local.getMaximum());

  // Seen with w = d - x, the part of the mesh at w < 1 lies before the near
  // clip: it is left out, and the triangles crossing w = 1 count up to x = d - 1.
  const Ogre::Vector3 lo = local.getMinimum(), hi = local.getMaximum();
  const double reach = std::max({std::abs(lo.x), std::abs(lo.y), std::abs(hi.x), std::abs(hi.y)});
  for (const double d : {double(hi.x) + 1, double(lo.x + hi.x) / 2 + 1, double(lo.x + hi.x) / 2 + 1.0001}) {
    SCOPED_TRACE(d);
    Ogre::Matrix4 m = Ogre::Matrix4::IDENTITY;
    m[2][2] = 0;
    m[3][0] = -1;
    m[3][3] = Ogre::Real(d);
    const Ogre::AxisAlignedBox seen = s.object->cameraBounds(m, 1.0);
    ASSERT_FALSE(seen.isNull());
    // x / (d - x) grows with x: the largest is at the mesh's edge or at the clip.
    const double largest = hi.x <= d - 1 ? hi.x / (d - hi.x) : d - 1;
    EXPECT_NEAR(seen.getMaximum().x, largest, 1e-3);
    EXPECT_LE(seen.getMaximum().y, reach + 1e-3);
    EXPECT_GE(seen.getMinimum().y, -reach - 1e-3);
    EXPECT_GE(seen.getMinimum().x, -reach - 1e-3);
  }
}

TEST(VL3CameraUnit3DEngineTest, CameraFollowsTheUnitAndSwitchesProjection) {
  UnitScene s("Vella");
  s.camera->setParallelProjection(true);  // stored only, applied at the first begin
  s.begin();
  QJOgreLocker lock;
  Ogre::Camera* camera = s.camera->camera();
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->getName().rfind("Camera_", 0), 0u);
  EXPECT_EQ(camera->getProjectionType(), Ogre::PT_ORTHOGRAPHIC);
  // Aspect ratio set by the scene to 1: the window is 39.2699 square.
  EXPECT_NEAR(camera->getOrthoWindowHeight(), 39.2699f, 1e-3);
  s.camera->setAspectRatio(1.037);
  s.camera->setParallelProjection(true);
  EXPECT_NEAR(camera->getOrthoWindowWidth(), 40.7229f, 1e-3);
  EXPECT_NEAR(camera->getOrthoWindowHeight(), 39.2699f, 1e-3);
  s.camera->setParallelProjection(false);
  EXPECT_EQ(camera->getProjectionType(), Ogre::PT_PERSPECTIVE);
  s.camera->setAspectRatio(1.0);

  s.camera->setPosition({0, 10, 40});
  s.camera->setLookAt(Ogre::Vector3::ZERO);
  s.begin();
  EXPECT_EQ(camera->getDerivedPosition(), Ogre::Vector3(0, 10, 40));
  const Ogre::Vector3 towards = camera->getDerivedDirection();
  EXPECT_NEAR(towards.dotProduct(Ogre::Vector3(0, -10, -40).normalisedCopy()), 1, 1e-5);
  // The pick ray through the centre goes from the camera to the origin, and
  // the custom projection is gone afterwards.
  const Ogre::Ray ray = s.camera->pickRay(Ogre::Matrix4::IDENTITY, 0.5, 0.5);
  EXPECT_NEAR(ray.getDirection().dotProduct(Ogre::Vector3(0, -10, -40).normalisedCopy()), 1, 1e-5);
  EXPECT_FALSE(camera->isCustomProjectionMatrixEnabled());
  // An off-centre transform shifts the ray.
  Ogre::Matrix4 shift = Ogre::Matrix4::IDENTITY;
  shift.setTrans({0.5f, 0, 0});
  const Ogre::Ray shifted = s.camera->pickRay(shift, 0.5, 0.5);
  EXPECT_LT(shifted.getDirection().x, -0.01f);
}

TEST(VL3CameraUnit3DEngineTest, TheWireframeSwitchTurnsEveryCameraToWireframesAndBack) {
  UnitScene s("Wire");
  s.begin();
  QJOgreLocker lock;
  Ogre::Camera* camera = s.camera->camera();
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->getPolygonMode(), Ogre::PM_SOLID);
  VL3Renderer3D::setWireframeModeOn(true);
  s.begin();
  EXPECT_EQ(camera->getPolygonMode(), Ogre::PM_WIREFRAME);
  VL3Renderer3D::setWireframeModeOn(false);
  s.begin();
  EXPECT_EQ(camera->getPolygonMode(), Ogre::PM_SOLID);
}

TEST(VL3LightingUnit3DEngineTest, PlacesFourSpotsAndTheDirectionalLight) {
  UnitScene s("Vella");
  s.begin();
  QJOgreLocker lock;
  ASSERT_TRUE(s.scene()->hasSceneNode("LightNode"));
  for (const char* name : {"Spot1", "Spot2", "Spot3", "Spot4"}) {
    ASSERT_TRUE(s.scene()->hasLight(name)) << name;
    EXPECT_FALSE(s.scene()->getLight(name)->isVisible()) << name;
    EXPECT_EQ(s.scene()->getLight(name)->getType(), Ogre::Light::LT_SPOTLIGHT);
  }
  EXPECT_FALSE(s.scene()->hasLight("DirectionalLight"));
  EXPECT_EQ(s.scene()->getAmbientLight(), Ogre::ColourValue::White);

  s.lighting->setLightDictionary(dict({{"Spotlights", dict({{"Spot1", dict({{"state", vl::Value(true)},
                                                                           {"Shadow", vl::Value(true)},
                                                                           {"X", vl::Value(0)},
                                                                           {"Y", vl::Value(0)},
                                                                           {"Z", vl::Value(1)}})}})},
                                       {"DirectionalLight", dict({{"state", vl::Value(false)}})}}));
  s.lighting->setBrightness(0.5f);
  s.begin();
  const float R = 1.75f * s.object->object()->getBoundingBox().getSize().length();
  Ogre::Light* spot = s.scene()->getLight("Spot1");
  EXPECT_TRUE(spot->isVisible());
  const Ogre::Vector3 p = spot->getParentSceneNode()->_getDerivedPosition();
  EXPECT_NEAR(p.x, 0, 1e-4);
  EXPECT_NEAR(p.z, R, 1e-3) << "on the viewer's side, 1.75 boxes away";
  EXPECT_NEAR(spot->getDerivedDirection().z, -1, 1e-5) << "pointing at the centre";
  EXPECT_FLOAT_EQ(spot->getSpotlightOuterAngle().valueDegrees(), 120.f);
  EXPECT_FLOAT_EQ(spot->getSpotlightInnerAngle().valueDegrees(), 0.f);
  EXPECT_FLOAT_EQ(spot->getDiffuseColour().r, 0.25f) << "grey times the brightness";
  EXPECT_FLOAT_EQ(spot->getDiffuseColour().a, 0.5f);
  // Spots that left the dictionary stay hidden.
  EXPECT_FALSE(s.scene()->getLight("Spot2")->isVisible());
  ASSERT_TRUE(s.scene()->hasLight("DirectionalLight"));
  EXPECT_EQ(s.scene()->getLight("DirectionalLight")->getDiffuseColour(), Ogre::ColourValue(0, 0, 0, 0.5f))
      << "off: black, times the brightness";
  // Shadows: only the spot that is on and has "Shadow", and not while the flag is set.
  EXPECT_TRUE(s.lighting->updateCastShadow(false, s.scene()));
  EXPECT_TRUE(spot->getCastShadows());
  EXPECT_FALSE(s.lighting->updateCastShadow(true, s.scene()));
  EXPECT_FALSE(spot->getCastShadows());
  // A quarter turn of all lights carries the spot to +x.
  s.lighting->setNodeAngle(static_cast<float>(std::numbers::pi / 2));
  s.begin();
  const Ogre::Vector3 turned = spot->getParentSceneNode()->_getDerivedPosition();
  EXPECT_NEAR(turned.x, R, 1e-3);
  EXPECT_NEAR(turned.z, 0, 1e-3);
}

// Five picks on two scenes: a hit on the ring of an "O" and a miss through its
// hole (inside the bounding box), a miss beside the letters, a hit on the
// front of the bent "Vella", and a layer without a mesh that is never hit.
TEST(VL3PickingTest, HitsTheMeshAndMissesHolesAndEmptyLayers) {
  UnitScene o("O", 60);
  o.begin();
  UnitScene vella("Vella");
  vella.provider->transformUnit()->setTransformType(100);
  vella.provider->transformUnit()->setFactor1(0.5);
  vella.begin();
  UnitScene none(" ");
  none.begin();
  QJOgreLocker lock;
  std::unique_ptr<CPickHelper> oHelper = CPickHelper::create(o.scene());
  std::unique_ptr<CPickHelper> vellaHelper = CPickHelper::create(vella.scene());
  std::unique_ptr<CPickHelper> noneHelper = CPickHelper::create(none.scene());
  ASSERT_TRUE(oHelper && vellaHelper && noneHelper);

  const Ogre::AxisAlignedBox box = o.object->getWorldAABB();
  const Ogre::Vector3 c = box.getCenter();
  const float front = box.getMaximum().z;
  const Ogre::Vector3 ring(box.getMinimum().x + 0.06f * box.getSize().x, c.y, front);

  // A front triangle's centre of the bent text.
  const auto& buffer = *vella.provider->triangleBuffer();
  const auto& V = buffer.getVertices();
  const auto& I = buffer.getIndices();
  Ogre::Vector3 onVella = Ogre::Vector3::ZERO;
  for (size_t t = 0; t + 2 < I.size(); t += 3) {
    const Ogre::Vector3 a = V[static_cast<size_t>(I[t])].mPosition, b = V[static_cast<size_t>(I[t + 1])].mPosition,
                        d = V[static_cast<size_t>(I[t + 2])].mPosition;
    const Ogre::Vector3 n = (b - a).crossProduct(d - a);
    if (n.z > 0 && n.length() > 0.05f) {
      onVella = (a + b + d) / 3;
      break;
    }
  }
  ASSERT_NE(onVella, Ogre::Vector3::ZERO);

  struct Case {
    const char* what;
    UnitScene* scene;
    CPickHelper* helper;
    Ogre::Vector2 at;
    bool hit;
  };
  const Case cases[] = {
      {"ring of the O", &o, oHelper.get(), o.project(ring), true},
      {"hole of the O", &o, oHelper.get(), o.project({c.x, c.y, front}), false},
      {"beside the letters", &o, oHelper.get(), {0.05f, 0.05f}, false},
      {"front of the bent text", &vella, vellaHelper.get(), vella.project(onVella), true},
      {"layer without a mesh", &none, noneHelper.get(), {0.5f, 0.5f}, false},
  };
  for (const Case& k : cases) EXPECT_EQ(pick(*k.scene, k.helper, k.at), k.hit) << k.what;

  // The hole is inside the box: the ray query reports the entity, the triangles miss.
  const Ogre::Ray throughHole = o.camera->pickRay(Ogre::Matrix4::IDENTITY, o.project({c.x, c.y, front}).x,
                                                  o.project({c.x, c.y, front}).y);
  EXPECT_TRUE(throughHole.intersects(box).first);
  // Back faces count: a ray from behind the ring hits it too.
  float closest = 1000;
  Ogre::Entity* hit = nullptr;
  Ogre::Vector3 normal;
  const Ogre::Ray fromBehind(Ogre::Vector3(ring.x, ring.y, -50), Ogre::Vector3::UNIT_Z);
  EXPECT_TRUE(oHelper->pickSubEntity(fromBehind, closest, hit, nullptr, &normal, &CPickHelper::alwaysCanFromBothSides, nullptr));
  EXPECT_EQ(hit, o.object->object());
  // The first triangle hit in the mesh's order counts (the front cap, built
  // first), not the nearest; the slab runs from z -0.5 to 0.5.
  EXPECT_NEAR(closest, 50.5f, 0.01f);
  // Faces seen from their own side only: the back cap, which faces this ray.
  float facing = 1000;
  hit = nullptr;
  auto facingFilter = [](const Ogre::Entity*, int32_t, void*) { return Ogre::Plane::POSITIVE_SIDE; };
  EXPECT_TRUE(oHelper->pickSubEntity(fromBehind, facing, hit, nullptr, nullptr, facingFilter, nullptr));
  EXPECT_NEAR(facing, 49.5f, 0.01f);
  // No side allowed: nothing is hit.
  float none1 = 1000;
  auto noSide = [](const Ogre::Entity*, int32_t, void*) { return Ogre::Plane::NO_SIDE; };
  EXPECT_FALSE(oHelper->pickSubEntity(fromBehind, none1, hit, nullptr, nullptr, noSide, nullptr));
  // A hit beyond the distance passed in is ignored.
  float tooNear = 1.f;
  hit = nullptr;
  EXPECT_FALSE(oHelper->pickSubEntity(fromBehind, tooNear, hit, nullptr, nullptr, &CPickHelper::alwaysCanFromBothSides, nullptr));
  EXPECT_EQ(hit, nullptr);
}

TEST(VL3PickingTest, StripsAndFansExpandWithTheirWinding) {
  VL3Renderer3D::sharedRenderer3D();
  QJOgreLocker lock;
  // Six vertices in the plane z = 0; one strip and one fan sub-mesh on shared data.
  Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().createManual("Mesh_" + VL3CoreUtils::stringWithUUID(), Ogre::RGN_DEFAULT);
  mesh->sharedVertexData = new Ogre::VertexData();
  Ogre::VertexData* vd = mesh->sharedVertexData;
  vd->vertexDeclaration->addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
  const float positions[] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 2, 0, 0, 2, 1, 0};
  vd->vertexCount = 6;
  auto vbuf = Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(12, 6, Ogre::HardwareBuffer::HBU_STATIC);
  vbuf->writeData(0, sizeof(positions), positions, true);
  vd->vertexBufferBinding->setBinding(0, vbuf);
  auto addSub = [&](Ogre::RenderOperation::OperationType type, std::vector<uint16_t> indices) {
    Ogre::SubMesh* sub = mesh->createSubMesh();
    sub->useSharedVertices = true;
    sub->operationType = type;
    auto ibuf = Ogre::HardwareBufferManager::getSingleton().createIndexBuffer(Ogre::HardwareIndexBuffer::IT_16BIT,
                                                                             indices.size(), Ogre::HardwareBuffer::HBU_STATIC);
    ibuf->writeData(0, indices.size() * 2, indices.data(), true);
    sub->indexData->indexBuffer = ibuf;
    sub->indexData->indexCount = indices.size();
  };
  addSub(Ogre::RenderOperation::OT_TRIANGLE_STRIP, {0, 1, 2, 3, 4, 5});
  addSub(Ogre::RenderOperation::OT_TRIANGLE_FAN, {0, 1, 3, 2});
  addSub(Ogre::RenderOperation::OT_LINE_LIST, {0, 1, 2, 3});
  mesh->_setBounds(Ogre::AxisAlignedBox(0, 0, -1, 2, 1, 1));

  size_t vertices = 0, triangles = 0;
  CPickHelper::GetBasicMeshInformation(mesh.get(), vertices, triangles);
  EXPECT_EQ(vertices, 6u) << "shared data counted once";
  EXPECT_EQ(triangles, 4u + 2u) << "strip n - 2, fan n - 2, lines none";
  const CPickHelper::MeshInformation info =
      CPickHelper::GetMeshInformation(mesh.get(), {10, 0, 0}, Ogre::Quaternion::IDENTITY, {2, 2, 2});
  ASSERT_EQ(info.triangles.size(), triangles);
  EXPECT_EQ(info.vertices[5], Ogre::Vector3(14, 2, 0)) << "scaled, then moved";
  const uint64_t expected[][3] = {{0, 1, 2}, {2, 1, 3}, {2, 3, 4}, {4, 3, 5}, {0, 1, 3}, {0, 3, 2}};
  for (size_t t = 0; t < 6; ++t) {
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(info.triangles[t].index[k], expected[t][k]) << "triangle " << t;
    EXPECT_EQ(info.triangles[t].subMesh, t < 4 ? 0 : 1);
    // Every triangle of the plane keeps one winding: all normals point the same way.
    const Ogre::Vector3& a = info.vertices[info.triangles[t].index[0]];
    const Ogre::Vector3& b = info.vertices[info.triangles[t].index[1]];
    const Ogre::Vector3& c = info.vertices[info.triangles[t].index[2]];
    EXPECT_LT((b - a).crossProduct(c - a).z, 0.f) << "triangle " << t;
  }
  Ogre::MeshManager::getSingleton().remove(mesh);
}

TEST(VL3SceneUnitsGoldenTest, BentBevelledTextMatchesTheGoldenImage) {
  UnitScene s("Vella");
  s.provider->setChamferShape(2);
  s.provider->transformUnit()->setTransformType(100);
  s.provider->transformUnit()->setFactor1(0.8);
  s.lighting->setLightDictionary(stageLights());
  s.lighting->setAmbientLight(vl::Color::rgb(0.35, 0.35, 0.4));
  // From above and in front, looking at the centre: the bend shows as an arc.
  s.begin();
  s.camera->setPosition({0, 9, 24});
  s.camera->setLookAt(Ogre::Vector3::ZERO);
  s.begin();
  s.useMaterial(0.85f, 0.6f, 0.25f);
  const QImage image = s.render();
  // VELLORA_WRITE_GOLDEN_VELLA names a file to save the rendering to (a new reference, looked at before use).
  const vltest::GoldenComparison golden = vltest::compareWithGolden(image, "ogre/vella-cylinder.png", "VELLORA_WRITE_GOLDEN_VELLA");
  ASSERT_TRUE(golden.loaded) << "missing or resized ogre/vella-cylinder.png";
  EXPECT_LE(golden.differing, image.width() * image.height() / 1000) << "worst channel difference " << golden.worst;
  const int inked = golden.inked;
  EXPECT_GT(inked, image.width() * image.height() / 20) << "the text covers part of the picture";
}

// The style's scene may go before its units: they forget its objects and
// build new ones in the next scene they are given.
TEST(VL3ObjectUnit3DTest, UnitsOutliveTheirScene) {
  UnitScene s("Vella");
  QJOgreLocker lock;
  Ogre::SceneManager* doomed =
      Ogre::Root::getSingleton().createSceneManager("CVLSceneManager", "Scene_" + VL3CoreUtils::stringWithUUID());
  s.camera->beginUpdateViewport(nullptr, doomed);
  s.object->beginUpdateViewport(nullptr, doomed);
  ASSERT_NE(s.object->object(), nullptr);
  ASSERT_NE(s.camera->camera(), nullptr);
  const std::string mesh = s.object->meshName();
  Ogre::Root::getSingleton().destroySceneManager(doomed);
  EXPECT_EQ(s.object->object(), nullptr);
  EXPECT_EQ(s.object->objectNode(), nullptr);
  EXPECT_TRUE(s.object->getWorldAABB().isNull());
  EXPECT_EQ(s.camera->camera(), nullptr);
  EXPECT_EQ(s.camera->position(), Ogre::Vector3(0, 0, 50));
  EXPECT_EQ(s.camera->viewProjectionMatrix(), Ogre::Matrix4::ZERO);
  s.begin();
  ASSERT_NE(s.object->object(), nullptr);
  EXPECT_EQ(s.object->object()->_getManager(), s.scene());
  EXPECT_NE(s.object->meshName(), mesh);
  EXPECT_FALSE(Ogre::MeshManager::getSingleton().resourceExists(mesh, Ogre::RGN_DEFAULT));
  EXPECT_EQ(s.camera->camera()->getSceneManager(), s.scene());
}
