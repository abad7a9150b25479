/*
 * Holds the lighting of a 3D scene as plain values and turns them into Ogre lights just before a
 * viewport is drawn. The setters store a value and invalidate the cache; beginUpdateViewport then
 * runs placeLights once and marks the cache valid, so later frames cost nothing until the next
 * change. Lights and their nodes are found by name and reused, and their distance follows the
 * bounding box of the object entity. updateCastShadow works on lights already in the scene, so
 * they must have been placed before it can affect them. Stored dictionaries are converted to the
 * current form on loading.
 */
#include "Core3/VL3LightingUnit3D.h"

#include <OGRE/OgreEntity.h>
#include <OGRE/OgreException.h>
#include <OGRE/OgreLight.h>
#include <OGRE/OgreSceneManager.h>
#include <OGRE/OgreSceneNode.h>

#include <cmath>
#include <numbers>

#include "ArchiveKeys.h"
#include "Core3/VL3ObjectUnit3D.h"
#include "Core3/VL3StoredNumbers3D.h"
#include "Ogre/CVLSceneManager.h"
#include "Ogre/Core/QJOgreLock.h"
#include "Platform/Foundation/Log.h"
#include "VelloraColorAdditions.h"

VL_DEFINE_OBJECT(VL3LightingUnit3D, VL3CachedObject)

void VL3LightingUnit3D::registerProperties(vl::ClassInfo& info) {
  // Binding the setters here means that a change made by key also invalidates the cache.
  info.property(Keys::ambientLight, &VL3LightingUnit3D::ambientLight, &VL3LightingUnit3D::setAmbientLight);
  info.property(Keys::lightDictionary, &VL3LightingUnit3D::lightDictionary, &VL3LightingUnit3D::setLightDictionary);
  info.property(Keys::nodeAngle, &VL3LightingUnit3D::nodeAngle, &VL3LightingUnit3D::setNodeAngle);
  info.property(Keys::brightness, &VL3LightingUnit3D::brightness, &VL3LightingUnit3D::setBrightness);
}

namespace {

using VelloraColorAdditions::archiveValueWithColor;
using VelloraColorAdditions::colorWithArchive;

const char* const kSpotNames[] = {"Spot1", "Spot2", "Spot3", "Spot4"};
// Radians, matched to kSpotNames by index. The default dictionary reads four entries from both
// arrays, so they must stay the same length.
const float kSpotAngles[] = {-1.09f, 2.12f, 1.12f, -2.0f};

// Gives the fallback for a missing entry, a non-number, NaN or infinity, so one bad entry cannot
// spoil a light position.
double number(const vl::Value& dict, const char* key, double fallback) {
  const vl::Value& v = dict[key];
  if (!v.isNumber()) return fallback;
  const double d = v.doubleValue();
  return std::isfinite(d) ? d : fallback;
}

vl::Value rearchived(const vl::Value& stored) { return archiveValueWithColor(colorWithArchive(stored)); }

// A stored light with its colours unarchived and archived again.
vl::Dictionary lightWithRearchivedColours(const vl::Dictionary& light) {
  vl::Dictionary out = light;
  // Only colours that are present are converted. A missing one is not added, so spotColour can
  // still apply its default.
  for (const char* key : {key_lightDiffuseColor, key_lightSpecularColor})
    if (auto it = out.find(key); it != out.end()) it->second = rearchived(it->second);
  return out;
}

vl::Dictionary spotFromStored(const vl::Dictionary& stored) {
  // A position counts only when all three coordinates are stored, and then it wins over an angle.
  // Height and angle are dropped from the result in either case.
  const bool hasPosition = stored.count(key_lightX) && stored.count(key_lightY) && stored.count(key_lightZ);
  vl::Dictionary spot;
  for (const auto& [key, value] : lightWithRearchivedColours(stored)) {
    if (key == key_lightHeight || key == key_lightAngle) continue;
    spot[key] = value;
  }
  if (stored.count(key_lightAngle) && !hasPosition) {
    const vl::Value s(stored);
    const double a = number(s, key_lightAngle, 0);
    const double h = number(s, key_lightHeight, 0);
    const double x = std::sin(-a), z = std::cos(a);
    spot[key_lightX] = vl::Value(x);
    spot[key_lightZ] = vl::Value(z);
    // The height is kept only while x and height stay within the unit circle. With angle 0 and
    // height 0.5, x is 0 and y stays 0.5; with angle -1.09, x is about 0.89, the length about
    // 1.02, and y becomes 0.
    spot[key_lightY] = vl::Value(std::hypot(x, h) <= 1 ? h : 0.0);
    spot[key_lightOppositeSide] = vl::Value(z < 0);
  }
  return spot;
}

}  // namespace

VL3LightingUnit3D::VL3LightingUnit3D() : lightDictionary_(defaultLightDictionary()) {}

// Four white spots, all switched off and placed by angle alone, so spotPosition uses its angle
// branch for them. There is no directional entry, and placeLights then skips that light.
vl::Value VL3LightingUnit3D::defaultLightDictionary() {
  const vl::Value white = archiveValueWithColor(vl::Color::rgb(1, 1, 1, 1));
  vl::Dictionary spots;
  for (size_t i = 0; i < 4; ++i) {
    vl::Dictionary spot;
    spot[key_lightState] = vl::Value(false);
    spot[key_lightDiffuseColor] = white;
    spot[key_lightSpecularColor] = white;
    spot[key_lightAngle] = vl::Value(static_cast<double>(kSpotAngles[i]));
    spots[kSpotNames[i]] = vl::Value(std::move(spot));
  }
  vl::Dictionary d;
  d[key_lightSpotlights] = vl::Value(std::move(spots));
  return vl::Value(std::move(d));
}

// Builds a new dictionary from the spots and the directional light; other top-level entries are
// not carried over. If no spots are stored, the result has an empty set rather than the defaults.
vl::Value VL3LightingUnit3D::lightDictionaryFromStored(const vl::Value& stored) {
  vl::Dictionary spots;
  const vl::Value& storedSpots = stored[key_lightSpotlights];
  if (storedSpots.isDictionary())
    for (const auto& [name, spot] : storedSpots.dictionaryValue()) {
      if (!spot.isDictionary()) {
        VLLog("VL3LightingUnit3D: stored spot \"%s\" is not a dictionary, dropped", name.c_str());
        continue;
      }
      spots[name] = vl::Value(spotFromStored(spot.dictionaryValue()));
    }
  vl::Dictionary d;
  d[key_lightSpotlights] = vl::Value(std::move(spots));
  const vl::Value& directional = stored[key_lightDirectionalLight];
  if (directional.isDictionary())
    d[key_lightDirectionalLight] = vl::Value(lightWithRearchivedColours(directional.dictionaryValue()));
  return vl::Value(std::move(d));
}

Ogre::Vector3 VL3LightingUnit3D::spotPosition(const vl::Value& spot, size_t n, float R, float nodeAngle) {
  if (spot.contains(key_lightX) && spot.contains(key_lightY) && spot.contains(key_lightZ)) {
    const Ogre::Vector3 p(static_cast<float>(number(spot, key_lightX, 0)), static_cast<float>(number(spot, key_lightY, 0)),
                          static_cast<float>(number(spot, key_lightZ, 0)));
    // The stored position is in units of R and is not normalised, so its length also sets the
    // distance. The node angle turns it about the vertical axis.
    return R * (Ogre::Quaternion(Ogre::Radian(nodeAngle), Ogre::Vector3::UNIT_Y) * p);
  }
  // A spot without an angle gets a quarter turn per index, so spots 0 to 3 spread around the
  // object: index 1 gives pi / 2, which at height 0 and no node angle is the point (R, 0, 0),
  // apart from rounding.
  const float fallback = static_cast<float>(n) * static_cast<float>(2 * std::numbers::pi * 0.25);
  const double a = number(spot, key_lightAngle, fallback) + nodeAngle;
  const double h = number(spot, key_lightHeight, 0);
  return R * Ogre::Vector3(static_cast<float>(std::sin(a)), static_cast<float>(h), static_cast<float>(-std::cos(a)));
}

Ogre::ColourValue VL3LightingUnit3D::spotColour(const vl::Value& spot, float brightness) {
  // A spot without a stored colour shines mid grey, before brightness is applied.
  const Ogre::ColourValue c = spot.contains(key_lightDiffuseColor)
                                  ? VelloraColorAdditions::OgreColor(colorWithArchive(spot[key_lightDiffuseColor]))
                                  : Ogre::ColourValue(0.5f, 0.5f, 0.5f, 1.f);
  return c * brightness;
}

float VL3LightingUnit3D::lightDistance(const Ogre::AxisAlignedBox& box) {
  // Without a finite box the distance is 0. Positions then collapse to the centre, and placeLights
  // leaves out the directions. Otherwise the box diagonal counts: 3 x 4 x 12 has length 13.
  if (!box.isFinite()) return 0;
  return kLightDistanceFactor * box.getSize().length();
}

void VL3LightingUnit3D::setAmbientLight(const vl::Color& c) {
  ambientLight_ = c;
  setCacheInvalidate();
}

void VL3LightingUnit3D::setBrightness(float b) {
  // A NaN or infinite brightness would carry over into each light colour, so the old value is
  // kept. The cache is invalidated even then.
  if (std::isfinite(b))
    brightness_ = b;
  else
    VLLog("VL3LightingUnit3D: brightness %g is not a finite number, kept %g", static_cast<double>(b),
          static_cast<double>(brightness_));
  setCacheInvalidate();
}

void VL3LightingUnit3D::setNodeAngle(float radians) {
  if (std::isfinite(radians))
    nodeAngle_ = radians;
  else
    VLLog("VL3LightingUnit3D: light turn %g is not a finite number, ignored", static_cast<double>(radians));
  setCacheInvalidate();
}

void VL3LightingUnit3D::setLightDictionary(const vl::Value& dictionary) {
  if (!dictionary.isDictionary())
    VLLog("VL3LightingUnit3D: a light dictionary that is not a dictionary is ignored");
  else if (!(dictionary == lightDictionary_))
    lightDictionary_ = dictionary;
  setCacheInvalidate();
}

void VL3LightingUnit3D::beginUpdateViewport(Ogre::Viewport*, Ogre::SceneManager* scene) {
  // A valid cache means the lights still match the stored values. A change of the object's box
  // alone is not noticed here; the cache must be invalidated for the distance to follow it.
  if (!scene || isCacheValid() || !lightDictionary_.isDictionary()) return;
  QJOgreLocker lock;
  // Engine errors leave the lights as far as they got; the frame goes on.
  try {
    placeLights(scene);
  } catch (const Ogre::Exception&) {
  }
  // Reached after an engine error as well, so a failed placement is not tried again on each frame
  // but only after the next invalidation.
  markCacheValid();
}

void VL3LightingUnit3D::placeLights(Ogre::SceneManager* scene) {
  Ogre::SceneNode* root = scene->getRootSceneNode();
  Ogre::SceneNode* lightNode = nullptr;
  if (scene->hasSceneNode(kLightNodeName))
    lightNode = scene->getSceneNode(kLightNodeName);
  else
    lightNode = root->createChildSceneNode(kLightNodeName, Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY);
  Ogre::AxisAlignedBox box;
  // Without the object entity the box stays null, and lightDistance then returns 0.
  if (scene->hasEntity(VL3ObjectUnit3D::kEntityName)) box = scene->getEntity(VL3ObjectUnit3D::kEntityName)->getBoundingBox();
  scene->setAmbientLight(VelloraColorAdditions::OgreColor(ambientLight_));
  if (!lightNode) {
    VLLog("Light Scene: light node not found.");
    return;
  }
  // Every light hangs on a child node of the light node of its own name.
  auto holderFor = [&](const std::string& lightName) {
    const std::string nodeName = std::string(kLightNodeName) + "/" + lightName;
    if (scene->hasSceneNode(nodeName)) return scene->getSceneNode(nodeName);
    return lightNode->createChildSceneNode(nodeName);
  };
  // All lights are hidden and detached first, so one whose name has left the dictionary stays
  // dark. Hiding must come before detaching, which empties the list. The lights themselves remain
  // in the scene for reuse.
  for (Ogre::MovableObject* object : lightNode->getAttachedObjects()) object->setVisible(false);
  lightNode->detachAllObjects();
  for (auto* child : lightNode->getChildren())
    if (auto* holder = dynamic_cast<Ogre::SceneNode*>(child)) {
      for (Ogre::MovableObject* object : holder->getAttachedObjects()) object->setVisible(false);
      holder->detachAllObjects();
    }
  const float R = lightDistance(box);

  const vl::Value& directional = lightDictionary_[key_lightDirectionalLight];
  if (directional.isDictionary()) {
    Ogre::Light* light = scene->hasLight(kDirectionalLightName) ? scene->getLight(kDirectionalLightName) : nullptr;
    if (!scene->hasLight(kDirectionalLightName)) {
      light = scene->createLight(kDirectionalLightName);
      light->setType(Ogre::Light::LT_DIRECTIONAL);
      light->setCastShadows(false);
    }
    if (light) {
      // A directional light that is switched off stays attached and visible but shines black.
      Ogre::ColourValue diffuse(0, 0, 0, 1), specular(0, 0, 0, 1);
      if (directional[key_lightState].boolValue()) {
        if (directional.contains(key_lightDiffuseColor))
          diffuse = VelloraColorAdditions::OgreColor(colorWithArchive(directional[key_lightDiffuseColor]));
        if (directional.contains(key_lightSpecularColor))
          specular = VelloraColorAdditions::OgreColor(colorWithArchive(directional[key_lightSpecularColor]));
      }
      light->setDiffuseColour(diffuse * brightness_);
      light->setSpecularColour(specular * brightness_);
      Ogre::SceneNode* holder = holderFor(kDirectionalLightName);
      holder->setPosition(Ogre::Vector3::ZERO);
      const Ogre::Vector3 direction(0, static_cast<float>(number(directional, key_lightHeight, 0)) * R, 0.5f * R);
      // With R 0 the direction has no length, and the holder keeps the orientation it had. The
      // node angle is not applied to this light.
      if (!direction.isZeroLength()) holder->setDirection(direction, Ogre::Node::TS_PARENT);
      light->setVisible(true);
      holder->attachObject(light);
    }
  }

  const vl::Value& spots = lightDictionary_[key_lightSpotlights];
  size_t n = 0;
  if (spots.isDictionary())
    for (const auto& [lightName, spot] : spots.dictionaryValue()) {
      // Counted before the type check, so a skipped entry still uses up its index and the fallback
      // angles of the spots after it do not shift.
      const size_t index = n++;
      if (!spot.isDictionary()) continue;
      Ogre::Light* light = scene->hasLight(lightName) ? scene->getLight(lightName) : nullptr;
      if (!light) {
        light = scene->createLight(lightName);
        if (light) light->setType(Ogre::Light::LT_SPOTLIGHT);
      }
      if (!light) continue;
      const Ogre::ColourValue c = spotColour(spot, brightness_);
      light->setDiffuseColour(c);
      light->setSpecularColour(c);
      const Ogre::Vector3 p = spotPosition(spot, index, R, nodeAngle_);
      Ogre::SceneNode* holder = holderFor(lightName);
      holder->setPosition(p);
      // Aims the spot from its place back at the centre of the light node. At the centre itself
      // there is no direction to aim in.
      if (!p.isZeroLength()) holder->setDirection(-p, Ogre::Node::TS_PARENT);
      light->setSpotlightRange(Ogre::Degree(0), Ogre::Degree(kSpotOuterAngle), 1.0f);
      // Without a stored range the attenuation is left untouched, so a reused light keeps the
      // values set earlier.
      if (spot.contains(key_lightAttenuationRange))
        light->setAttenuation(static_cast<float>(number(spot, key_lightAttenuationRange, 0)),
                              static_cast<float>(number(spot, key_lightAttenuationConstant, 0)),
                              static_cast<float>(number(spot, key_lightAttenuationLinear, 0)),
                              static_cast<float>(number(spot, key_lightAttenuationQuadratic, 0)));
      const bool on = spot[key_lightState].boolValue();
      light->setVisible(on);
      holder->attachObject(light);
      // Tells the project's own scene manager that a lit spot has moved. Other scene managers fail
      // the cast and are passed over.
      if (on)
        if (auto* ours = dynamic_cast<CVLSceneManager*>(scene)) ours->movableObjectMoved(light);
    }
}

bool VL3LightingUnit3D::updateCastShadow(bool flag, Ogre::SceneManager* scene) const {
  if (!scene) return false;
  QJOgreLocker lock;
  bool any = false;
  const vl::Value& spots = lightDictionary_[key_lightSpotlights];
  if (!spots.isDictionary()) return false;
  for (const auto& [lightName, spot] : spots.dictionaryValue()) {
    if (!scene->hasLight(lightName)) continue;
    // Setting flag turns shadows off for the spots found in the scene; otherwise a spot casts one
    // only if it is both on and marked for shadow. The result says whether at least one casts. The
    // directional light is not touched.
    const bool cast = spot[key_lightState].boolValue() && spot[key_lightShadow].boolValue() && !flag;
    scene->getLight(lightName)->setCastShadows(cast);
    any = any || cast;
  }
  return any;
}

std::shared_ptr<VL3LightingUnit3D> VL3LightingUnit3D::copy() const {
  auto unit = std::make_shared<VL3LightingUnit3D>();
  unit->ambientLight_ = ambientLight_;
  unit->nodeAngle_ = nodeAngle_;
  unit->brightness_ = brightness_;
  unit->lightDictionary_ = lightDictionary_;
  return unit;
}

// The node angle is not written, so a unit that loads this data keeps the angle it already has.
vl::Value VL3LightingUnit3D::serialize() const {
  vl::Dictionary d;
  d[key_lightingBrightness] = vl::Value(brightness_);
  d[key_lightingAmbientLightColor] = archiveValueWithColor(ambientLight_);
  if (lightDictionary_.isDictionary()) d[key_lightingLightDictionary] = lightDictionary_;
  return vl::Value(std::move(d));
}

// Entries are read independently: a missing one leaves the present value, and a light dictionary
// of the wrong type is logged and skipped. False is returned only when the data as a whole is not
// a dictionary.
bool VL3LightingUnit3D::deserialize(const vl::Value& d, double) {
  if (!d.isDictionary()) {
    VLLog("VL3LightingUnit3D: stored lighting is not a dictionary, ignored");
    return false;
  }
  const vl::Value& stored = d[key_lightingLightDictionary];
  if (stored.isDictionary())
    setLightDictionary(lightDictionaryFromStored(stored));
  else if (!stored.isNull())
    VLLog("VL3LightingUnit3D: stored light dictionary is not a dictionary, ignored");
  if (d.contains(key_lightingAmbientLightColor)) setAmbientLight(colorWithArchive(d[key_lightingAmbientLightColor]));
  // Without a finite stored number the current brightness stays.
  if (auto b = VL3StoredNumbers3D::finiteSingle(d[key_lightingBrightness])) setBrightness(*b);
  setCacheInvalidate();
  return true;
}
