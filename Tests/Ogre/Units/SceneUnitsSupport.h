#pragma once
// A private 3D scene for the unit tests: a 3D text layer's provider with the
// object, camera and lighting units, rendered into a render texture.
#include <OGRE/OgreMaterial.h>

#include <QImage>
#include <memory>
#include <string>

#include "Core3/VL3CameraUnit3D.h"
#include "Core3/VL3DataProvider3D.h"
#include "Core3/VL3LightingUnit3D.h"
#include "Core3/VL3ObjectUnit3D.h"
#include "Core3/VL3TextDataSource.h"

namespace Ogre {
class SceneManager;
class Viewport;
class RenderTexture;
}  // namespace Ogre

namespace vltest {

class UnitScene {
 public:
  // A scene of the program's scene manager with a text provider (pinned font).
  explicit UnitScene(const std::string& text, double fontSize = 40, int size = 512);
  ~UnitScene();
  UnitScene(const UnitScene&) = delete;
  UnitScene& operator=(const UnitScene&) = delete;

  // Runs the begin phase of camera, object and lighting units, in that order.
  void begin();
  // Renders one frame (after begin) and reads it back.
  QImage render();
  // Gives the entity a lit material of one colour.
  void useMaterial(float r, float g, float b);

  // The viewport fractions (x right, y down) where a world point is drawn.
  Ogre::Vector2 project(const Ogre::Vector3& world) const;

  Ogre::SceneManager* scene() const { return scene_; }
  const std::string& materialName() const { return materialName_; }

  std::shared_ptr<VL3TextDataSource> source;
  std::shared_ptr<VL3DataProvider3D> provider = std::make_shared<VL3DataProvider3D>();
  std::shared_ptr<VL3ObjectUnit3D> object = std::make_shared<VL3ObjectUnit3D>();
  std::shared_ptr<VL3CameraUnit3D> camera = std::make_shared<VL3CameraUnit3D>();
  std::shared_ptr<VL3LightingUnit3D> lighting = std::make_shared<VL3LightingUnit3D>();

 private:
  int size_;
  Ogre::SceneManager* scene_ = nullptr;
  std::string id_;
  std::string materialName_;
  Ogre::MaterialPtr material_;
};

}  // namespace vltest
