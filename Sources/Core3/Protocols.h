#pragma once
// The four contracts shared by the document model: storing to and reading
// from a property-list dictionary, cache invalidation through the observable
// "cacheValid", making a compositor layer, and taking part in a 3D render.
#include <memory>

#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/Value.h"

namespace vl {
class CompositorLayer;  // the layer tree of the canvas (Platform/Compositor)
}
namespace Ogre {
class Viewport;
class SceneManager;
}  // namespace Ogre

class ISerializable {
 public:
  virtual ~ISerializable() = default;
  // The object's dictionary (string keys, property-list values); null when
  // the object cannot be stored.
  virtual vl::Value serialize() const = 0;
  // Reads a dictionary written by the given build; false when it is refused.
  virtual bool deserialize(const vl::Value& dictionary, double buildVersion) = 0;
};

class ICacheValidation {
 public:
  virtual ~ICacheValidation() = default;
  virtual bool isCacheValid() const = 0;
  virtual void setCacheValid(bool valid) = 0;
  // Clears the flag and tells the observers of "cacheValid".
  virtual void setCacheInvalidate() = 0;
  // Clears the flag without telling anyone.
  virtual void setCacheInvalidateNoKVO() = 0;
};

class ICASupport {
 public:
  virtual ~ICASupport() = default;
  // A new compositor layer drawing the object in the rectangle, added to the
  // parent at the z position.
  virtual std::shared_ptr<vl::CompositorLayer> makeCALayer(const vl::Rect& rect, vl::CompositorLayer* parent,
                                                           double position) = 0;
};

class VL3DDependent {
 public:
  virtual ~VL3DDependent() = default;
  virtual void beginUpdateViewport(Ogre::Viewport* viewport, Ogre::SceneManager* scene) = 0;
  virtual void updateViewport(Ogre::Viewport* viewport, Ogre::SceneManager* scene) = 0;
  virtual void endUpdateViewport(Ogre::Viewport* viewport, Ogre::SceneManager* scene) = 0;
};
