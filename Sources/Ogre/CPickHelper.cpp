/*
 * Tests a ray against the mesh triangles of a scene's entities. The scene manager makes the ray
 * query, and pickSubEntity runs it to get entities ordered by box distance, has GetMeshInformation
 * copy each candidate's mesh into world space, and intersects those triangles. The caller's
 * closest value is the limit on entry and the hit distance on success, so it must hold the
 * farthest acceptable distance beforehand. The counting and the copying functions pass over the
 * same sub-meshes, because both ask counted first.
 */
#include "Ogre/CPickHelper.h"

#include <OGRE/OgreEntity.h>
#include <OGRE/OgreHardwareBuffer.h>
#include <OGRE/OgreMath.h>
#include <OGRE/OgreSceneManager.h>
#include <OGRE/OgreSceneNode.h>
#include <OGRE/OgreSubMesh.h>

#include "Ogre/Core/QJOgreLock.h"

std::unique_ptr<CPickHelper> CPickHelper::create(Ogre::SceneManager* scene) {
  if (!scene) return nullptr;
  // This ray only fills the parameter; pickSubEntity sets the real one before it executes the
  // query.
  Ogre::RaySceneQuery* query =
      scene->createRayQuery(Ogre::Ray(Ogre::Vector3::ZERO, Ogre::Vector3::UNIT_Z), Ogre::SceneManager::WORLD_GEOMETRY_TYPE_MASK);
  if (!query) return nullptr;
  // A limit of 0 keeps every result. The sorting is required: pickSubEntity stops at the first box
  // beyond the closest hit.
  query->setSortByDistance(true, 0);
  return std::unique_ptr<CPickHelper>(new CPickHelper(scene, query));
}

CPickHelper::~CPickHelper() {
  // The query belongs to the scene manager that made it and must be returned there, so the scene
  // manager has to outlive this helper.
  if (mSceneMgr && mRaySceneQuery) mSceneMgr->destroyQuery(mRaySceneQuery);
}

namespace {

// A list spends three indices on a triangle, while a strip or fan adds one triangle for each index
// after the second: 12 indices make 4 triangles as a list and 10 as a strip. Call it only for
// sub-meshes that counted accepts, since n - 2 is unsigned and would wrap below two.
size_t trianglesOf(const Ogre::SubMesh* sub) {
  const size_t n = sub->indexData->indexCount;
  switch (sub->operationType) {
    case Ogre::RenderOperation::OT_TRIANGLE_LIST:
      return n / 3;
    case Ogre::RenderOperation::OT_TRIANGLE_STRIP:
    case Ogre::RenderOperation::OT_TRIANGLE_FAN:
      return n - 2;
    default:
      return 0;
  }
}

bool counted(const Ogre::SubMesh* sub) { return sub->indexData && sub->indexData->indexCount > 2; }

}  // namespace

void CPickHelper::GetBasicMeshInformation(const Ogre::Mesh* mesh, size_t& vertexCount, size_t& triangleCount) {
  vertexCount = 0;
  triangleCount = 0;
  bool sharedAdded = false;
  for (unsigned short i = 0; i < mesh->getNumSubMeshes(); ++i) {
    const Ogre::SubMesh* sub = mesh->getSubMesh(i);
    if (!counted(sub)) continue;
    if (sub->useSharedVertices) {
      // The shared block is added by the first counted sub-mesh that uses it, so a block used by
      // none adds nothing.
      if (!sharedAdded && mesh->sharedVertexData) {
        vertexCount += mesh->sharedVertexData->vertexCount;
        sharedAdded = true;
      }
    } else if (sub->vertexData) {
      vertexCount += sub->vertexData->vertexCount;
    }
    triangleCount += trianglesOf(sub);
  }
}

CPickHelper::MeshInformation CPickHelper::GetMeshInformation(const Ogre::Mesh* mesh, const Ogre::Vector3& position,
                                                             const Ogre::Quaternion& orientation,
                                                             const Ogre::Vector3& scale) {
  MeshInformation info;
  // The counts serve to reserve memory. A sub-mesh without vertex data or an index buffer is
  // skipped further down, so loops should go by the vectors' sizes.
  GetBasicMeshInformation(mesh, info.vertexCount, info.triangleCount);
  info.vertices.reserve(info.vertexCount);
  info.triangles.reserve(info.triangleCount);
  size_t sharedOffset = 0;
  bool sharedAdded = false;

  // Appends one vertex block to info.vertices. Without a position element it appends nothing,
  // which the index check in pickSubEntity catches.
  auto readVertices = [&](const Ogre::VertexData* data) {
    const Ogre::VertexElement* element = data->vertexDeclaration->findElementBySemantic(Ogre::VES_POSITION);
    if (!element) return;
    Ogre::HardwareVertexBufferSharedPtr vbuf = data->vertexBufferBinding->getBuffer(element->getSource());
    Ogre::HardwareBufferLockGuard guard(vbuf, Ogre::HardwareBuffer::HBL_READ_ONLY);
    // vertexStart counts vertices, so it is turned into bytes; the stride is the whole vertex, as
    // other elements may be interleaved with the position.
    const auto* vertex = static_cast<const unsigned char*>(guard.pData) + data->vertexStart * vbuf->getVertexSize();
    for (size_t j = 0; j < data->vertexCount; ++j, vertex += vbuf->getVertexSize()) {
      float* p = nullptr;
      element->baseVertexPointerToElement(const_cast<unsigned char*>(vertex), &p);
      const Ogre::Vector3 v(p[0], p[1], p[2]);
      // Scale comes first, then rotation, then translation: (1,0,0) with scale 2, a 90 degree turn
      // about Y and position (0,5,0) becomes (0,5,-2).
      info.vertices.push_back(orientation * (v * scale) + position);
    }
  };

  for (unsigned short i = 0; i < mesh->getNumSubMeshes(); ++i) {
    const Ogre::SubMesh* sub = mesh->getSubMesh(i);
    if (!counted(sub)) continue;
    // Indices count from the start of their own vertex block, so they are shifted by the vertices
    // already stored: after a block of 24, index 3 becomes 27.
    size_t offset = info.vertices.size();
    if (sub->useSharedVertices) {
      if (!mesh->sharedVertexData) continue;
      // Later sub-meshes reuse the offset of the single shared copy.
      if (!sharedAdded) {
        sharedOffset = info.vertices.size();
        readVertices(mesh->sharedVertexData);
        sharedAdded = true;
      }
      offset = sharedOffset;
    } else {
      if (!sub->vertexData) continue;
      readVertices(sub->vertexData);
    }

    const Ogre::IndexData* indexData = sub->indexData;
    Ogre::HardwareIndexBufferSharedPtr ibuf = indexData->indexBuffer;
    if (!ibuf) continue;
    const bool use32 = ibuf->getType() == Ogre::HardwareIndexBuffer::IT_32BIT;
    Ogre::HardwareBufferLockGuard guard(ibuf, Ogre::HardwareBuffer::HBL_READ_ONLY);
    const size_t n = indexData->indexCount;
    // indexStart counts indices, not bytes, so it is added after the cast to the right width. The
    // pointer is valid only while guard holds the buffer locked.
    auto index = [&](size_t k) -> uint64_t {
      const size_t at = indexData->indexStart + k;
      return offset + (use32 ? static_cast<const uint32_t*>(guard.pData)[at] : static_cast<const uint16_t*>(guard.pData)[at]);
    };
    const auto subIndex = static_cast<int32_t>(i);
    switch (sub->operationType) {
      case Ogre::RenderOperation::OT_TRIANGLE_LIST:
        // The bound drops an incomplete last triangle: 7 indices give triangles at 0 and 3 only.
        for (size_t k = 0; k + 2 < n; k += 3) info.triangles.push_back({{index(k), index(k + 1), index(k + 2)}, subIndex});
        break;
      case Ogre::RenderOperation::OT_TRIANGLE_STRIP:
        // Indices 0 1 2 3 give (0,1,2) and then (2,1,3).
        for (size_t k = 2; k < n; ++k) {
          // Every other triangle of a strip swaps its first two corners to keep the winding.
          if (k % 2 == 0)
            info.triangles.push_back({{index(k - 2), index(k - 1), index(k)}, subIndex});
          else
            info.triangles.push_back({{index(k - 1), index(k - 2), index(k)}, subIndex});
        }
        break;
      case Ogre::RenderOperation::OT_TRIANGLE_FAN:
        for (size_t k = 2; k < n; ++k) info.triangles.push_back({{index(0), index(k - 1), index(k)}, subIndex});
        break;
      default:
        break;
    }
  }
  return info;
}

bool CPickHelper::pickSubEntity(const Ogre::Ray& ray, float& closest, Ogre::Entity*& entity, int32_t* subMesh,
                                Ogre::Vector3* normal, SideFilter filter, void* user) {
  if (!mRaySceneQuery) {
    QJLogMessage(QJLogTypeDefault, "Cannot raycast without RaySceneQuery instance");
    return false;
  }
  QJOgreLocker lock;
  // Brings derived transforms and bounds up to date, so nodes moved since the last frame are
  // queried where they are now.
  mSceneMgr->getRootSceneNode()->_update(true, false);
  mRaySceneQuery->setRay(ray);
  Ogre::RaySceneQueryResult& results = mRaySceneQuery->execute();
  if (results.empty()) return false;
  bool hit = false;
  for (const Ogre::RaySceneQueryResultEntry& result : results) {
    // No triangle can be nearer than the point where the ray enters its box. With a hit at 12, a
    // box at 15 ends the search, but one at 10 is still tested.
    if (result.distance > closest) break;
    if (!result.movable || result.movable->getMovableType() != "Entity") continue;
    auto* candidate = static_cast<Ogre::Entity*>(result.movable);
    Ogre::Node* parent = candidate->getParentNode();
    if (!parent) continue;
    const MeshInformation info = GetMeshInformation(candidate->getMesh().get(), parent->_getDerivedPosition(),
                                                    parent->_getDerivedOrientation(), parent->_getDerivedScale());
    int32_t lastSub = -1;
    bool front = false, back = false;
    for (const t_triangle& t : info.triangles) {
      // Triangles are stored sub-mesh by sub-mesh, so the filter is asked once per run; -1 matches
      // no index and makes the first triangle ask.
      if (t.subMesh != lastSub) {
        lastSub = t.subMesh;
        const Ogre::Plane::Side side = filter ? filter(candidate, t.subMesh, user) : Ogre::Plane::BOTH_SIDE;
        front = side == Ogre::Plane::POSITIVE_SIDE || side == Ogre::Plane::BOTH_SIDE;
        back = side == Ogre::Plane::NEGATIVE_SIDE || side == Ogre::Plane::BOTH_SIDE;
      }
      if (!front && !back) continue;
      if (t.index[0] >= info.vertices.size() || t.index[1] >= info.vertices.size() ||
          t.index[2] >= info.vertices.size())
        break;
      const Ogre::Vector3& a = info.vertices[t.index[0]];
      const Ogre::Vector3& b = info.vertices[t.index[1]];
      const Ogre::Vector3& c = info.vertices[t.index[2]];
      // The distance is in multiples of the ray direction's length, so it is in world units only
      // for a unit direction.
      const std::pair<bool, Ogre::Real> r = Ogre::Math::intersects(ray, a, b, c, front, back);
      if (r.first && r.second < closest) {
        closest = r.second;
        entity = candidate;
        if (subMesh) *subMesh = t.subMesh;
        // The length is twice the triangle's area: edges (2,0,0) and (0,2,0) give (0,0,4).
        if (normal) *normal = (b - a).crossProduct(c - a);
        hit = true;
        break;
      }
    }
  }
  return hit;
}
