#pragma once
// VL3ShadowUnit3D: the drop shadow of a 3D layer. The object casts it onto an
// invisible catcher, the entity "WallEntity" on the plane mesh "wall", behind
// the object (back wall) or under it (floor). The directional light
// "ShadowLight" casts it and adds no light; the scene's texture shadows
// render it and the compositor "ShadowBlur" with the process-wide blur
// listener blurs it, tints it with the shadow colour and mixes it under the
// picture. Stored with the 3D style only while the shadow is on.
#include <OGRE/OgreVector.h>

#include <memory>
#include <string>

#include "ArchiveKeys.h"
#include "Core3/Protocols.h"
#include "Core3/VL3CachedObject.h"
#include "Ogre/VL3ViewportCompositor.h"
#include "Platform/Graphics/Color.h"

class VL3ObjectUnit3D;
namespace Ogre {
class Entity;
class Light;
class Material;
}  // namespace Ogre

class VL3ShadowUnit3D : public VL3CachedObject, public ISerializable, public VL3DDependent {
  VL_OBJECT(VL3ShadowUnit3D, VL3CachedObject)

 public:
  struct Keys : VL3CachedObject::Keys {
    VL_KEYS(showShadow, color, blur, attenuation, lightPosition, type, shading, angle, offset)
  };
  static constexpr const char* kWallMesh = "wall";
  static constexpr const char* kWallEntity = "WallEntity";
  static constexpr const char* kShadowLight = "ShadowLight";
  static constexpr const char* kCompositor = "ShadowBlur";
  static constexpr const char* kWallMaterial = "vlshadow/BasicTemplateMaterial";
  static constexpr const char* kTransparentMaterial = "vlshadow/Transparent";
  static constexpr const char* kShadowScheme = "shadow_only";
  // Catcher types: 1 is the floor, anything else the back wall.
  static constexpr int kFloor = 1;

  VL3ShadowUnit3D();
  ~VL3ShadowUnit3D() override;

  std::string name() const { return "shadowUnit"; }

  bool showShadow() const { return showShadow_; }
  void setShowShadow(bool on);
  const vl::Color& color() const { return color_; }
  void setColor(const vl::Color& c);
  float blur() const { return blur_; }
  void setBlur(float blur);
  float attenuation() const { return attenuation_; }
  void setAttenuation(float attenuation);
  // Offset of the shadow light in percent of the object's size.
  vl::Point lightPosition() const { return lightPosition_; }
  void setLightPosition(vl::Point p);
  int type() const { return type_; }
  void setType(int type);
  // Kept for the inspectors; the rendering reads none of them and they are not stored.
  bool shading() const { return shading_; }
  void setShading(bool on);
  float angle() const { return angle_; }
  void setAngle(float a);
  float offset() const { return offset_; }
  void setOffset(float o);

  // The object unit whose box sizes the catcher (not owned twice: the style owns it too).
  void assignObjectUnit(std::shared_ptr<VL3ObjectUnit3D> unit);
  // The object changed: the next begin places the catcher again.
  void objectUnitChanged();

  // Where the light and the catcher go for an object of the world-box size.
  struct Placement {
    Ogre::Vector3 lightPosition;
    Ogre::Vector3 lightDirection;
    Ogre::Vector3 wallPosition;
    Ogre::Vector3 wallScale;
    // The floor turns the plane by -1.57 radians about its local x axis.
    bool turnedToFloor = false;
  };
  static Placement placement(int type, vl::Point lightPosition, const Ogre::Vector3& objectSize);

  // Copies technique 0 of "vlshadow/Transparent" into a new technique of the
  // material unless one of its techniques has the scheme "shadow_only".
  static void addShadowTechnique(Ogre::Material* material);

  // Makes the catcher and the light in a new scene and moves "ShadowBlur"
  // to the viewport.
  void setupScene(Ogre::SceneManager* scene, Ogre::Viewport* viewport);

  // VL3DDependent, under the engine lock.
  void beginUpdateViewport(Ogre::Viewport* viewport, Ogre::SceneManager* scene) override;
  void updateViewport(Ogre::Viewport* viewport, Ogre::SceneManager* scene) override;
  void endUpdateViewport(Ogre::Viewport* viewport, Ogre::SceneManager* scene) override;

  // The catcher and the light while their scene exists; null otherwise.
  Ogre::Entity* wall() const;
  Ogre::Light* shadowLight() const;
  Ogre::Viewport* viewport() const { return compositor_.viewport(); }

  // Null while the shadow is off.
  vl::Value serialize() const override;
  bool deserialize(const vl::Value& dictionary, double buildVersion) override;

 private:
  bool sceneIsAlive() const;
  void place();

  bool showShadow_ = false;
  vl::Color color_;
  float blur_ = 9.6f;
  float attenuation_ = 3.0f;
  vl::Point lightPosition_{11, 55};
  int type_ = 0;
  bool shading_ = false;
  float angle_ = 0;
  float offset_ = 0;
  Ogre::Light* shadowLight_ = nullptr;
  Ogre::Entity* entWall_ = nullptr;
  Ogre::SceneManager* creator_ = nullptr;
  std::string creatorName_;
  VL3ViewportCompositor compositor_;
  std::shared_ptr<VL3ObjectUnit3D> objectUnit_;
};
