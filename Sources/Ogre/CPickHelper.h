#pragma once
// CPickHelper: exact picking in one scene. A ray query narrows the candidate
// entities by their bounding boxes (nearest first); the triangles of each
// candidate's mesh are then tested against the ray, with the sides a filter
// allows per sub-mesh. Triangle strips and fans are expanded into triangles
// of the same winding. Call inside the engine lock.
#include <OGRE/OgreMatrix4.h>
#include <OGRE/OgreMesh.h>
#include <OGRE/OgrePlane.h>
#include <OGRE/OgreRay.h>
#include <OGRE/OgreSceneQuery.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Ogre {
class Entity;
class SceneManager;
}  // namespace Ogre

class CPickHelper {
 public:
  struct t_triangle {
    uint64_t index[3];
    int32_t subMesh;
  };
  struct MeshInformation {
    size_t vertexCount = 0;
    size_t triangleCount = 0;
    std::vector<Ogre::Vector3> vertices;
    std::vector<t_triangle> triangles;
  };
  // Which faces of a sub-mesh may be hit: Ogre::Plane::NO_SIDE (skip),
  // POSITIVE_SIDE (front), NEGATIVE_SIDE (back) or BOTH_SIDE.
  using SideFilter = Ogre::Plane::Side (*)(const Ogre::Entity* entity, int32_t subMesh, void* user);
  static Ogre::Plane::Side alwaysCanFromBothSides(const Ogre::Entity*, int32_t, void*) { return Ogre::Plane::BOTH_SIDE; }

  // A helper with a distance-sorted ray query of the scene; null when the
  // scene gives no query.
  static std::unique_ptr<CPickHelper> create(Ogre::SceneManager* scene);
  ~CPickHelper();
  CPickHelper(const CPickHelper&) = delete;
  CPickHelper& operator=(const CPickHelper&) = delete;

  // True when a triangle was hit closer than `closest`; then `closest`, the
  // entity and, when asked, the sub-mesh index and the (unnormalised) face
  // normal are set.
  bool pickSubEntity(const Ogre::Ray& ray, float& closest, Ogre::Entity*& entity, int32_t* subMesh,
                     Ogre::Vector3* normal, SideFilter filter, void* user);

  // Vertex and triangle counts of the sub-meshes with more than two indices
  // (shared vertex data counted once).
  static void GetBasicMeshInformation(const Ogre::Mesh* mesh, size_t& vertexCount, size_t& triangleCount);
  // The world positions (q x (s * v) + p) and the triangles of the mesh.
  static MeshInformation GetMeshInformation(const Ogre::Mesh* mesh, const Ogre::Vector3& position,
                                            const Ogre::Quaternion& orientation, const Ogre::Vector3& scale);

 private:
  CPickHelper(Ogre::SceneManager* scene, Ogre::RaySceneQuery* query) : mSceneMgr(scene), mRaySceneQuery(query) {}

  Ogre::SceneManager* mSceneMgr;
  Ogre::RaySceneQuery* mRaySceneQuery;
};
