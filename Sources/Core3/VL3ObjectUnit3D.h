#pragma once
// VL3ObjectUnit3D: puts the layer's extruded mesh into the private scene of
// its 3D style. The data provider's triangle buffer becomes the engine mesh
// "Mesh_<UUID>.mesh" with tangents, carried by the entity "mainObject" on the
// node "ObjectNode_<UUID>". Entity and mesh are kept while the provider's
// cache stays valid and the scene is the same; a rebuild keeps the material
// of the old entity. Not stored: everything follows from the provider.
#include <OGRE/OgreAxisAlignedBox.h>
#include <OGRE/OgreMatrix4.h>
#include <OGRE/OgreQuaternion.h>
#include <OGRE/OgreVector.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "Core3/Protocols.h"
#include "Core3/VL3CachedObject.h"

class VL3DataProvider3D;
namespace Procedural {
class TriangleBuffer;
}  // namespace Procedural
namespace Ogre {
class Entity;
class SceneNode;
}  // namespace Ogre

class VL3ObjectUnit3D : public VL3CachedObject, public VL3DDependent {
  VL_OBJECT(VL3ObjectUnit3D, VL3CachedObject)

 public:
  struct Keys : VL3CachedObject::Keys {
    VL_KEYS(dataProvider)
  };
  static constexpr const char* kEntityName = "mainObject";

  VL3ObjectUnit3D() = default;
  ~VL3ObjectUnit3D() override;

  // Another provider is followed through its "cacheValid" and invalidates.
  void assignDataProvider(std::shared_ptr<VL3DataProvider3D> provider);
  const std::shared_ptr<VL3DataProvider3D>& dataProvider() const { return dataProvider_; }

  const Ogre::Vector3& position() const { return position_; }
  void setPosition(const Ogre::Vector3& p);
  const Ogre::Quaternion& orientation() const { return orientation_; }
  void setOrientation(const Ogre::Quaternion& q);
  const Ogre::Vector3& scale() const { return scale_; }
  void setScale(const Ogre::Vector3& s);

  // The entity and its node while their scene exists; null otherwise.
  Ogre::Entity* object() const;
  Ogre::SceneNode* objectNode() const { return object() ? objectNode_ : nullptr; }
  // The engine name of the current mesh; empty without one.
  const std::string& meshName() const { return meshName_; }

  // VL3DDependent: the begin phase builds or refreshes the engine objects.
  void beginUpdateViewport(Ogre::Viewport* viewport, Ogre::SceneManager* scene) override;
  void updateViewport(Ogre::Viewport*, Ogre::SceneManager*) override {}
  void endUpdateViewport(Ogre::Viewport*, Ogre::SceneManager*) override {}

  // The world box of the node; the null box without one.
  Ogre::AxisAlignedBox getWorldAABB() const;
  double getBoundingRadius() const;
  // The box of the current buffer's positions carried by M x (node
  // transform), divided by w; the null box without an entity or vertices.
  // Only what lies at w >= nearW counts (M's w being the distance in front
  // of a perspective camera, nearW its near clip): a triangle crossing it
  // counts up to where it crosses, as the renderer clips it.
  Ogre::AxisAlignedBox cameraBounds(const Ogre::Matrix4& m,
                                    double nearW = -std::numeric_limits<double>::infinity());

 private:
  void destroyEntity();
  void destroyNode();
  bool sceneIsAlive() const;

  Ogre::Vector3 position_ = Ogre::Vector3::ZERO;
  Ogre::Quaternion orientation_ = Ogre::Quaternion::IDENTITY;
  Ogre::Vector3 scale_ = Ogre::Vector3::UNIT_SCALE;
  struct CameraBoundsCache {
    std::shared_ptr<Procedural::TriangleBuffer> buffer;
    uint64_t rebuild = 0;
    Ogre::Matrix4 transform = Ogre::Matrix4::ZERO;
    double nearW = 0;
    Ogre::AxisAlignedBox box;
  };
  CameraBoundsCache cameraBoundsCache_;
  std::shared_ptr<VL3DataProvider3D> dataProvider_;
  vl::Observation providerObservation_;
  Ogre::Entity* object_ = nullptr;
  Ogre::SceneNode* objectNode_ = nullptr;
  Ogre::SceneManager* scene_ = nullptr;
  std::string sceneName_;
  std::string meshName_;
};
