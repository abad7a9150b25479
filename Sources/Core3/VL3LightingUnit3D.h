#pragma once
// VL3LightingUnit3D: the lights of a 3D layer: ambient colour, a brightness
// factor on every light colour, a turn of all lights about the vertical axis
// and the light dictionary, placed as engine lights under the node
// "LightNode" of the scene, at 1.75 times the size of the object's box from
// its centre.
//
// The light dictionary is {"Spotlights": {name: spot}, "DirectionalLight":
// light (optional)}. A spot stands at R x (X, Y, Z) when it has all three,
// otherwise at R x (sin a, height, -cos a) for its "angle" a. Reading a
// stored unit converts spots that carry an "angle" into the X, Y, Z form;
// a spot that already has all of X, Y and Z keeps them (they are where the
// light was shown) and loses the angle. The directional light is kept.
#include <OGRE/OgreAxisAlignedBox.h>
#include <OGRE/OgreColourValue.h>
#include <OGRE/OgreVector.h>

#include <memory>
#include <string>

#include "Core3/Protocols.h"
#include "Core3/VL3CachedObject.h"
#include "Platform/Graphics/Color.h"

class VL3LightingUnit3D : public VL3CachedObject, public ISerializable, public VL3DDependent {
  VL_OBJECT(VL3LightingUnit3D, VL3CachedObject)

 public:
  struct Keys : VL3CachedObject::Keys {
    VL_KEYS(ambientLight, lightDictionary, nodeAngle, brightness)
  };
  static constexpr const char* kLightNodeName = "LightNode";
  static constexpr const char* kDirectionalLightName = "DirectionalLight";
  // Distance of the lights from the centre, in sizes of the object's box.
  static constexpr float kLightDistanceFactor = 1.75f;
  // Outer cone angle of the spotlights, degrees.
  static constexpr float kSpotOuterAngle = 120.f;

  VL3LightingUnit3D();
  ~VL3LightingUnit3D() override = default;

  std::string name() const { return "lightingUnit"; }

  const vl::Color& ambientLight() const { return ambientLight_; }
  void setAmbientLight(const vl::Color& c);
  // A brightness or angle that is not a finite number keeps the current one.
  float brightness() const { return brightness_; }
  void setBrightness(float b);
  float nodeAngle() const { return nodeAngle_; }
  void setNodeAngle(float radians);
  const vl::Value& lightDictionary() const { return lightDictionary_; }
  // Takes the dictionary as given (not a dictionary: refused, logged);
  // always invalidates.
  void setLightDictionary(const vl::Value& dictionary);

  // Four spots "Spot1" to "Spot4", off, white, at the angles -1.09, 2.12,
  // 1.12 and -2.0; no directional light.
  static vl::Value defaultLightDictionary();
  // The stored light dictionary in the current form (see above).
  static vl::Value lightDictionaryFromStored(const vl::Value& stored);
  // Where a spot stands: n is its place among the spots, R the light
  // distance, nodeAngle the turn of all lights.
  static Ogre::Vector3 spotPosition(const vl::Value& spot, size_t n, float R, float nodeAngle);
  // The spot's colour ("DiffuseColor", grey when missing) times the brightness.
  static Ogre::ColourValue spotColour(const vl::Value& spot, float brightness);
  // R for an object's local box: 1.75 x the length of its size; 0 for the null box.
  static float lightDistance(const Ogre::AxisAlignedBox& box);

  // VL3DDependent: places the lights while the unit is not valid.
  void beginUpdateViewport(Ogre::Viewport* viewport, Ogre::SceneManager* scene) override;
  void updateViewport(Ogre::Viewport*, Ogre::SceneManager*) override {}
  void endUpdateViewport(Ogre::Viewport*, Ogre::SceneManager*) override {}
  // Spots cast shadows exactly when on, with "Shadow", and the flag is off;
  // answers whether any does.
  bool updateCastShadow(bool flag, Ogre::SceneManager* scene) const;

  std::shared_ptr<VL3LightingUnit3D> copy() const;

  // "Brightness", "AmbientLightColor", "LightDictionary".
  vl::Value serialize() const override;
  bool deserialize(const vl::Value& dictionary, double buildVersion) override;

 private:
  void placeLights(Ogre::SceneManager* scene);

  vl::Color ambientLight_ = vl::Color::rgb(1, 1, 1, 1);
  vl::Value lightDictionary_;
  float nodeAngle_ = 0;
  float brightness_ = 1.0f;
};
