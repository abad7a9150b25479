/*
 * Turns the triangle buffer of a data provider into an engine mesh, an entity and a scene node.
 * Setters and provider changes only invalidate the unit; the engine work waits for
 * beginUpdateViewport, which drops a stale entity, builds a new one and writes the placement to
 * the node. Entity and node belong to the scene and die with it, so their pointers are used only
 * after sceneIsAlive. The mesh belongs to the engine's mesh manager and is removed by name.
 */
#include "Core3/VL3ObjectUnit3D.h"

#include <OGRE/OgreEntity.h>
#include <OGRE/OgreException.h>
#include <OGRE/OgreMeshManager.h>
#include <OGRE/OgreSceneManager.h>
#include <OGRE/OgreSceneNode.h>
#include <OGRE/OgreSubEntity.h>

#include "Core3/VL3DataProvider3D.h"
#include "Ogre/Core/QJOgreLock.h"
#include "Ogre/Core/VL3CoreUtils.h"
#include "Ogre/Procedural/TriangleBuffer.h"
#include "Ogre/VL3SceneManagerLookup.h"
#include "Platform/Foundation/Log.h"

VL_DEFINE_OBJECT(VL3ObjectUnit3D, VL3CachedObject)

void VL3ObjectUnit3D::registerProperties(vl::ClassInfo& info) {
  info.property(Keys::dataProvider, &VL3ObjectUnit3D::dataProvider);
}

VL3ObjectUnit3D::~VL3ObjectUnit3D() {
  // The observer captures this object, so it is dropped before anything else is torn down.
  providerObservation_.reset();
  if (!object_ && !objectNode_) return;
  QJOgreLocker lock;
  destroyEntity();
  destroyNode();
}

void VL3ObjectUnit3D::assignDataProvider(std::shared_ptr<VL3DataProvider3D> provider) {
  if (provider == dataProvider_) return;
  providerObservation_.reset();
  dataProvider_ = std::move(provider);
  if (dataProvider_)
    providerObservation_ = dataProvider_->observe(VL3DataProvider3D::Keys::cacheValid, [this](const vl::Value& valid) {
      // Only the provider's turn to invalid is passed on; its becoming valid says nothing about
      // the entity built here.
      if (!valid.boolValue()) setCacheInvalidate();
    });
  setCacheInvalidate();
}

void VL3ObjectUnit3D::setPosition(const Ogre::Vector3& p) {
  if (!p.isNaN()) position_ = p;
  setCacheInvalidate();
}

void VL3ObjectUnit3D::setOrientation(const Ogre::Quaternion& q) {
  // A quaternion of length zero describes no rotation, so it is refused like NaN and the former
  // orientation stays.
  if (!q.isNaN() && q.Norm() > 0) orientation_ = q;
  setCacheInvalidate();
}

void VL3ObjectUnit3D::setScale(const Ogre::Vector3& s) {
  if (!s.isNaN()) scale_ = s;
  setCacheInvalidate();
}

// The name goes along with the pointer because a new scene may be created at the address of a
// destroyed one.
bool VL3ObjectUnit3D::sceneIsAlive() const { return VL3SceneManagerIsAlive(scene_, sceneName_); }

void VL3ObjectUnit3D::destroyEntity() {
  if (object_ && sceneIsAlive()) {
    if (object_->isAttached()) object_->detachFromParent();
    scene_->destroyEntity(object_);
  }
  object_ = nullptr;
  // The mesh outlives its scene, so it is removed even when the entity went away with a dead
  // scene.
  if (!meshName_.empty() && Ogre::MeshManager::getSingletonPtr())
    Ogre::MeshManager::getSingleton().remove(meshName_, Ogre::RGN_DEFAULT);
  meshName_.clear();
}

void VL3ObjectUnit3D::destroyNode() {
  if (objectNode_ && sceneIsAlive()) scene_->destroySceneNode(objectNode_);
  objectNode_ = nullptr;
}

void VL3ObjectUnit3D::beginUpdateViewport(Ogre::Viewport*, Ogre::SceneManager* scene) {
  QJOgreLocker lock;
  std::string material;
  // A scene that went away counts as another one: its objects went with it.
  const bool otherScene = scene_ != scene || !sceneIsAlive();
  if (object_ && (!dataProvider_ || !dataProvider_->isCacheValid() || otherScene)) {
    // The material name is saved before the entity goes and is put on the rebuilt one at the end;
    // otherwise new geometry would lose its look.
    if (sceneIsAlive() && object_->getNumSubEntities() > 0) material = object_->getSubEntity(0)->getMaterialName();
    destroyEntity();
  }
  if (objectNode_ && otherScene) destroyNode();
  if (!scene || !dataProvider_) return;
  // Set only after the destroy calls above, which still need the old scene to free its objects.
  scene_ = scene;
  sceneName_ = scene->getName();

  if (!object_) {
    std::shared_ptr<Procedural::TriangleBuffer> buffer = dataProvider_->triangleBuffer();
    if (buffer && !buffer->getVertices().empty()) {
      try {
        QJOgreLocker meshLock;
        const std::string name = "Mesh_" + VL3CoreUtils::stringWithUUID() + ".mesh";
        Ogre::MeshPtr mesh = buffer->transformToMesh(name, Ogre::RGN_DEFAULT);
        // Recorded once the mesh exists, so the catch below can remove it if the tangents or the
        // entity fail.
        meshName_ = name;
        unsigned short source = 0, index = 0;
        // True means the mesh already has tangents; building them again is skipped.
        if (!mesh->suggestTangentVectorBuildParams(Ogre::VES_TANGENT, source, index))
          mesh->buildTangentVectors(Ogre::VES_TANGENT, source, index, false, false, false);
        // The name is fixed so that others can find the object in the scene. A scene refuses a
        // second entity of the same name, so the old one must be destroyed first.
        object_ = scene->createEntity(kEntityName, name);
        object_->setCastShadows(true);
      } catch (const Ogre::Exception&) {
        if (!meshName_.empty()) Ogre::MeshManager::getSingleton().remove(meshName_, Ogre::RGN_DEFAULT);
        meshName_.clear();
        object_ = nullptr;
      }
    }
  }
  if (!object_) {
    markCacheValid();
    return;
  }
  if (!objectNode_)
    objectNode_ = scene->getRootSceneNode()->createChildSceneNode("ObjectNode_" + VL3CoreUtils::stringWithUUID(),
                                                                  Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY);
  if (!object_->isAttached()) objectNode_->attachObject(object_);
  objectNode_->setPosition(position_);
  objectNode_->setOrientation(orientation_);
  objectNode_->setScale(scale_);
  // Updates the node at once, so its world box is right before the next frame is rendered.
  objectNode_->_update(true, false);
  if (!material.empty()) object_->setMaterialName(material);
  markCacheValid();
}

Ogre::Entity* VL3ObjectUnit3D::object() const { return object_ && sceneIsAlive() ? object_ : nullptr; }

Ogre::AxisAlignedBox VL3ObjectUnit3D::getWorldAABB() const {
  if (!objectNode_ || !sceneIsAlive()) return Ogre::AxisAlignedBox::BOX_NULL;
  QJOgreLocker lock;
  objectNode_->_update(true, false);
  return objectNode_->_getWorldAABB();
}

double VL3ObjectUnit3D::getBoundingRadius() const {
  if (!objectNode_ || !object()) return 0;
  QJOgreLocker lock;
  return object_->getBoundingRadius();
}

// The box of all vertices after m and the perspective divide, limited to the part with w of at
// least nearW. Points with a smaller w are not divided, since near zero they would run off to
// infinity; cut edges stand in for them.
Ogre::AxisAlignedBox VL3ObjectUnit3D::cameraBounds(const Ogre::Matrix4& m, double nearW) {
  Ogre::AxisAlignedBox box;
  if (!object() || !dataProvider_) return box;
  QJOgreLocker lock;
  std::shared_ptr<Procedural::TriangleBuffer> buffer = dataProvider_->triangleBuffer();
  if (!buffer) return box;
  Ogre::Matrix4 node;
  node.makeTransform(position_, scale_, orientation_);
  const Ogre::Matrix4 full = m * node;
  // The layer asks for its size often; the same buffer seen the same way has the same box.
  CameraBoundsCache& cache = cameraBoundsCache_;
  // The rebuild count is compared too, because the provider may refill the same buffer object.
  if (cache.buffer == buffer && cache.rebuild == dataProvider_->rebuildCount() && cache.transform == full &&
      cache.nearW == nearW)
    return cache.box;
  const std::vector<Procedural::TriangleBuffer::Vertex>& vertices = buffer->getVertices();
  std::vector<Ogre::Vector4> carried;
  carried.reserve(vertices.size());
  bool behind = false;
  const auto merge = [&](const Ogre::Vector4& p) { box.merge(Ogre::Vector3(p.x, p.y, p.z) / p.w); };
  for (const auto& v : vertices) {
    carried.push_back(full * Ogre::Vector4(v.mPosition));
    if (carried.back().w >= nearW)
      merge(carried.back());
    else
      behind = true;
  }
  if (behind) {
    const std::vector<int>& indices = buffer->getIndices();
    const auto at = [&](size_t i) -> const Ogre::Vector4* {
      const int k = indices[i];
      return k >= 0 && size_t(k) < carried.size() ? &carried[size_t(k)] : nullptr;
    };
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
      for (size_t e = 0; e < 3; ++e) {
        const Ogre::Vector4 *a = at(i + e), *b = at(i + (e + 1) % 3);
        // Only an edge with exactly one end in front crosses the limit. This also keeps the
        // divisor below from being zero.
        if (!a || !b || (a->w >= nearW) == (b->w >= nearW)) continue;
        // With a.w = 3, b.w = -1 and nearW = 1, t is -2 / -4 = 0.5, and the point halfway has w =
        // 1, exactly on the limit.
        const double t = (nearW - a->w) / (b->w - a->w);
        merge(*a + (*b - *a) * Ogre::Real(t));
      }
  }
  cache = {buffer, dataProvider_->rebuildCount(), full, nearW, box};
  return box;
}

