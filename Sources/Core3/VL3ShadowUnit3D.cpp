/*
 * Lets a 3D object cast a shadow on a plane, by means of an additional directional light and a
 * blur compositor. A render pass calls beginUpdateViewport, updateViewport and endUpdateViewport
 * in that order: the first creates or finds the engine objects, passes on the blur settings and
 * places light and plane if something changed, and the last turns the compositor off again. The
 * setters only change fields and mark the cache invalid, so they need no scene. The engine
 * pointers belong to the scene manager and are used after a check that it still exists.
 */
#include "Core3/VL3ShadowUnit3D.h"

#include <OGRE/OgreEntity.h>
#include <OGRE/OgreException.h>
#include <OGRE/OgreLight.h>
#include <OGRE/OgreMaterialManager.h>
#include <OGRE/OgreMeshManager.h>
#include <OGRE/OgrePass.h>
#include <OGRE/OgreSceneManager.h>
#include <OGRE/OgreSceneNode.h>
#include <OGRE/OgreSubEntity.h>
#include <OGRE/OgreTechnique.h>

#include <cmath>

#include "Core3/VL3MaterialUnit3D.h"
#include "Core3/VL3ObjectUnit3D.h"
#include "Ogre/CVLSceneManager.h"
#include "Ogre/Listeners/VLBlurCompositorListener.h"
#include "Ogre/VL3SceneManagerLookup.h"
#include "Platform/Foundation/Log.h"
#include "VLNumberRange.h"
#include "VelloraColorAdditions.h"
#include "VelloraStringAdditions.h"

VL_DEFINE_OBJECT(VL3ShadowUnit3D, VL3CachedObject)

void VL3ShadowUnit3D::registerProperties(vl::ClassInfo& info) {
  info.property(Keys::showShadow, &VL3ShadowUnit3D::showShadow, &VL3ShadowUnit3D::setShowShadow);
  info.property(Keys::color, &VL3ShadowUnit3D::color, &VL3ShadowUnit3D::setColor);
  info.property(Keys::blur, &VL3ShadowUnit3D::blur, &VL3ShadowUnit3D::setBlur);
  info.property(Keys::attenuation, &VL3ShadowUnit3D::attenuation, &VL3ShadowUnit3D::setAttenuation);
  info.property(Keys::lightPosition, &VL3ShadowUnit3D::lightPosition, &VL3ShadowUnit3D::setLightPosition);
  info.property(Keys::type, &VL3ShadowUnit3D::type, &VL3ShadowUnit3D::setType);
  info.property(Keys::shading, &VL3ShadowUnit3D::shading, &VL3ShadowUnit3D::setShading);
  info.property(Keys::angle, &VL3ShadowUnit3D::angle, &VL3ShadowUnit3D::setAngle);
  info.property(Keys::offset, &VL3ShadowUnit3D::offset, &VL3ShadowUnit3D::setOffset);
}

// The compositor works through the same shared listener that beginUpdateViewport configures.
VL3ShadowUnit3D::VL3ShadowUnit3D()
    : color_(vl::Color::rgb(0, 0, 0, 0.6)),
      compositor_(kCompositor, VLBlurCompositorListener::sharedBlurCompositorListener()) {}

VL3ShadowUnit3D::~VL3ShadowUnit3D() = default;

// --- parameters ----------------------------------------------------------------

void VL3ShadowUnit3D::setShowShadow(bool on) {
  showShadow_ = on;
  setCacheInvalidate();
  didChangeValueForKey(Keys::showShadow);
}

void VL3ShadowUnit3D::setColor(const vl::Color& c) {
  color_ = c;
  setCacheInvalidate();
  didChangeValueForKey(Keys::color);
}

void VL3ShadowUnit3D::setBlur(float blur) {
  // The current blur is passed along as the fallback for a number that is not finite. Attenuation
  // and light position are handled in the same way.
  blur_ = static_cast<float>(VLNumberRange::finite(blur, blur_, "3D shadow blur"));
  setCacheInvalidate();
  didChangeValueForKey(Keys::blur);
}

void VL3ShadowUnit3D::setAttenuation(float attenuation) {
  attenuation_ = static_cast<float>(VLNumberRange::finite(attenuation, attenuation_, "3D shadow attenuation"));
  setCacheInvalidate();
  didChangeValueForKey(Keys::attenuation);
}

void VL3ShadowUnit3D::setLightPosition(vl::Point p) {
  lightPosition_ = {VLNumberRange::finite(p.x, lightPosition_.x, "3D shadow light x"),
                    VLNumberRange::finite(p.y, lightPosition_.y, "3D shadow light y")};
  setCacheInvalidate();
  didChangeValueForKey(Keys::lightPosition);
}

void VL3ShadowUnit3D::setType(int type) {
  type_ = type;
  setCacheInvalidate();
  didChangeValueForKey(Keys::type);
}

void VL3ShadowUnit3D::setShading(bool on) {
  // Notifies without invalidating, since neither place nor the compositor settings read this
  // value. The same holds for angle and offset.
  shading_ = on;
  didChangeValueForKey(Keys::shading);
}

void VL3ShadowUnit3D::setAngle(float a) {
  angle_ = a;
  didChangeValueForKey(Keys::angle);
}

void VL3ShadowUnit3D::setOffset(float o) {
  offset_ = o;
  didChangeValueForKey(Keys::offset);
}

void VL3ShadowUnit3D::assignObjectUnit(std::shared_ptr<VL3ObjectUnit3D> unit) {
  if (unit != objectUnit_) objectUnit_ = std::move(unit);
}

void VL3ShadowUnit3D::objectUnitChanged() {
  // The object's box decides where light and plane go, so the next beginUpdateViewport has to
  // place them again. Before the plane exists there is nothing to move.
  if (objectUnit_ && wall()) setCacheInvalidateNoKVO();
}

// --- placement -------------------------------------------------------------------

VL3ShadowUnit3D::Placement VL3ShadowUnit3D::placement(int type, vl::Point p, const Ogre::Vector3& size) {
  // Computed in double precision from the single-precision box size.
  const double sx = size.x, sy = size.y, sz = size.z, px = p.x, py = p.y;
  // Narrows to the engine's single precision after the arithmetic is done.
  auto v = [](double x, double y, double z) {
    return Ogre::Vector3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
  };
  Placement out;
  // The light stands 100 above the origin and leans by p, so over the height sy the shadow drifts
  // p x sy / 100. The plane is shifted by half of that and enlarged by all of it. For p = (50, 20)
  // and a box of 10 x 20 x 30 the plane lies at (-5, -10, 2) with the scale (30, 54, 20).
  if (type == kFloor) {
    out.lightPosition = v(px, 100, -py);
    out.lightDirection = v(-px, -100, py);
    out.wallPosition = v(-px * sy / 200, -sy / 2, py * sy / 200);
    out.wallScale = v(std::abs(px) * sy / 100 + 2 * sx, std::abs(py) * sy / 100 + sz + sy, sy);
    out.turnedToFloor = true;
  } else {
    // The same reckoning for a plane behind the object, with the depth sz in place of the height.
    // p = (50, 20) and a box of 10 x 20 x 30 put the plane at (-7.5, -3, -15) with the scale (35,
    // 46, 20).
    out.lightPosition = v(px, py, 100);
    out.lightDirection = v(-px, -py, -100);
    out.wallPosition = v(-px * sz / 200, -py * sz / 200, -sz / 2);
    out.wallScale = v(std::abs(px) * sz / 100 + 2 * sx, std::abs(py) * sz / 100 + 2 * sy, sy);
  }
  return out;
}

// --- engine ------------------------------------------------------------------------

bool VL3ShadowUnit3D::sceneIsAlive() const { return VL3SceneManagerIsAlive(creator_, creatorName_); }

// The scene manager destroys its entities with itself, so the bare pointer is handed out only
// while that manager is alive. shadowLight follows the same rule, and callers have to expect null.
Ogre::Entity* VL3ShadowUnit3D::wall() const { return entWall_ && sceneIsAlive() ? entWall_ : nullptr; }

Ogre::Light* VL3ShadowUnit3D::shadowLight() const { return shadowLight_ && sceneIsAlive() ? shadowLight_ : nullptr; }

void VL3ShadowUnit3D::addShadowTechnique(Ogre::Material* material) {
  if (!material) return;
  // A material that already has a technique for the shadow scheme is left as it is, so repeated
  // set-ups do not pile up copies.
  for (unsigned short i = 0; i < material->getNumTechniques(); ++i)
    if (material->getTechnique(i)->getSchemeName() == kShadowScheme) return;
  Ogre::MaterialPtr transparent =
      Ogre::MaterialManager::getSingleton().getByName(kTransparentMaterial, Ogre::RGN_AUTODETECT);
  if (!transparent || transparent->getNumTechniques() == 0) return;
  *material->createTechnique() = *transparent->getTechnique(0);
  // A technique added to a material has to be compiled before the engine can choose it.
  material->compile();
}

void VL3ShadowUnit3D::setupScene(Ogre::SceneManager* scene, Ogre::Viewport* viewport) {
  // Runs for the first scene, for a different one and after the old one has gone. Otherwise only
  // the compositor is moved to the viewport.
  if (scene && (!wall() || scene != creator_)) {
    try {
      // The plane mesh is shared by every scene: made once, looked up after
      // (the engine answers null for a name it holds already).
      auto& meshes = Ogre::MeshManager::getSingleton();
      if (!meshes.resourceExists(kWallMesh, Ogre::RGN_DEFAULT))
        meshes.createPlane(kWallMesh, Ogre::RGN_DEFAULT, Ogre::Plane(Ogre::Vector3::UNIT_Z, 0), 1, 1, 20, 20, true,
                           1, 50, 50, Ogre::Vector3::UNIT_Y, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY,
                           Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true, true);
      // The engine throws when a name is created twice in one scene, so an entity that is already
      // there is taken over. The light below is handled likewise.
      Ogre::Entity* wall = scene->hasEntity(kWallEntity) ? scene->getEntity(kWallEntity) : nullptr;
      if (!wall) {
        wall = scene->createEntity(kWallEntity, kWallMesh, Ogre::RGN_AUTODETECT);
        scene->getRootSceneNode()->createChildSceneNode()->attachObject(wall);
      }
      entWall_ = wall;
      wall->getParentSceneNode()->setPosition(0, 0, -7);
      wall->setMaterialName(kWallMaterial, Ogre::RGN_AUTODETECT);
      // The plane receives the shadow and must not cast one of its own.
      wall->setCastShadows(false);
      Ogre::Light* light = scene->hasLight(kShadowLight) ? scene->getLight(kShadowLight) : nullptr;
      if (!light) {
        light = scene->createLight(kShadowLight);
        scene->getRootSceneNode()->createChildSceneNode()->attachObject(light);
      }
      shadowLight_ = light;
      light->getParentSceneNode()->setPosition(0, 0, 10);
      light->getParentSceneNode()->setDirection(0, 0, -1, Ogre::Node::TS_WORLD);
      light->setType(Ogre::Light::LT_DIRECTIONAL);
      light->setCastShadows(true);
      // From here on wall and shadowLight check this scene's pointer and name. An exception
      // further up skips these two lines.
      creator_ = scene;
      creatorName_ = scene->getName();
      // The object may not be in the scene yet. If it is, the material of its first sub-entity
      // gets the shadow technique.
      if (scene->hasEntity(VL3ObjectUnit3D::kEntityName)) {
        Ogre::Entity* object = scene->getEntity(VL3ObjectUnit3D::kEntityName);
        if (object->getNumSubEntities() > 0) addShadowTechnique(object->getSubEntity(0)->getMaterial().get());
      }
    } catch (const Ogre::Exception& e) {
      VLLog("3D shadow: the scene set-up stopped: %s", e.getDescription().c_str());
    }
  }
  // Done on every call, also when the scene is unchanged, because the viewport can differ from one
  // call to the next.
  compositor_.moveTo(viewport);
}

void VL3ShadowUnit3D::place() {
  Ogre::Light* light = shadowLight();
  Ogre::Entity* catcher = wall();
  if (!light || !catcher) return;
  // A hidden shadow only switches off the light and the plane. Both stay in the scene for the next
  // time.
  if (!showShadow_) {
    light->setCastShadows(false);
    light->setDiffuseColour(Ogre::ColourValue::Black);
    light->setVisible(false);
    catcher->setVisible(false);
    return;
  }
  light->setCastShadows(true);
  // A black light adds no brightness to the scene, yet it still casts the shadow.
  light->setDiffuseColour(Ogre::ColourValue::Black);
  light->setVisible(true);
  catcher->setVisible(true);
  if (!objectUnit_) return;
  try {
    Ogre::SceneNode* wallNode = catcher->getParentSceneNode();
    Ogre::SceneNode* lightNode = light->getParentSceneNode();
    // The turn to the floor further down is relative to the current orientation. Without this
    // reset, each further placement would tip the plane by another quarter turn.
    wallNode->resetOrientation();
    lightNode->resetOrientation();
    lightNode->setPosition(0, 0, 100);
    const Ogre::AxisAlignedBox box = objectUnit_->getWorldAABB();
    // An empty or infinite box counts as size zero, so that no infinite position or scale reaches
    // the nodes.
    const Ogre::Vector3 size = box.isFinite() ? box.getSize() : Ogre::Vector3::ZERO;
    const Placement at = placement(type_, lightPosition_, size);
    lightNode->setPosition(at.lightPosition);
    lightNode->setDirection(at.lightDirection, Ogre::Node::TS_WORLD);
    wallNode->setPosition(at.wallPosition);
    // About a quarter turn around x makes the plane face upwards. Its local y then runs along the
    // scene's z, which is why the floor's y scale is made from the depth sz.
    if (at.turnedToFloor) wallNode->pitch(Ogre::Radian(-1.57f), Ogre::Node::TS_LOCAL);
    wallNode->setScale(at.wallScale);
  } catch (const Ogre::Exception& e) {
    VLLog("3D shadow: the placement stopped: %s", e.getDescription().c_str());
  }
}

void VL3ShadowUnit3D::beginUpdateViewport(Ogre::Viewport* viewport, Ogre::SceneManager* scene) {
  // Has to come first, since the placement below needs the light and the plane.
  setupScene(scene, viewport);
  if (showShadow_) {
    compositor_.setEnabled(true);
    // The listener is shared, so this unit's values are written again on every update instead of
    // just after a change.
    VLBlurCompositorListener* listener = VLBlurCompositorListener::sharedBlurCompositorListener();
    listener->setBlurEffectWidth(blur_);
    listener->setAttenuation(attenuation_);
    const Ogre::ColourValue c = VelloraColorAdditions::OgreColor(color_);
    listener->setShadowColor(Ogre::Vector4(c.r, c.g, c.b, c.a));
  }
  // The object's lighting skips the shadow light, which comes first.
  if (auto* ours = dynamic_cast<CVLSceneManager*>(scene))
    VL3MaterialUnit3D::setFirstLitLight(showShadow_ && ours->hasVisibleLights() ? 1 : 0);
  // The setters that affect the placement and objectUnitChanged clear the flag, so an unchanged
  // shadow is not placed again on each update.
  if (!isCacheValid()) {
    place();
    markCacheValid();
  }
}

void VL3ShadowUnit3D::updateViewport(Ogre::Viewport*, Ogre::SceneManager* scene) {
  // With the shadow on, its light is reported as moved on every update, provided the scene manager
  // is of the program's own class.
  if (!showShadow_) return;
  if (auto* ours = dynamic_cast<CVLSceneManager*>(scene))
    if (Ogre::Light* light = shadowLight()) ours->movableObjectMoved(light);
}

void VL3ShadowUnit3D::endUpdateViewport(Ogre::Viewport* viewport, Ogre::SceneManager*) {
  try {
    // The compositor may have no viewport or be off already, and then there is nothing to do. An
    // engine exception is swallowed here, so that it does not break off the end of the update.
    if (compositor_.viewport() && compositor_.isOn(compositor_.viewport())) compositor_.setEnabled(viewport, false);
  } catch (const Ogre::Exception&) {
  }
}

// --- stored form ---------------------------------------------------------------------

vl::Value VL3ShadowUnit3D::serialize() const {
  // A hidden shadow is stored as an empty value, so its colour, blur and position are not kept.
  if (!showShadow_) return vl::Value();
  vl::Dictionary d;
  d[key_shadow3DShow] = true;
  d[key_shadow3DColor] = VelloraColorAdditions::archiveValueWithColor(color_);
  d[key_shadow3DBlur] = static_cast<double>(blur_);
  d[key_shadow3DAttenuation] = static_cast<double>(attenuation_);
  d[key_shadow3DPosition] = vl::stringFromPoint(lightPosition_);
  d[key_shadow3DType] = static_cast<long long>(type_);
  return vl::Value(d);
}

bool VL3ShadowUnit3D::deserialize(const vl::Value& dictionary, double) {
  // Each key is optional and an absent one leaves its value alone. Stored values go through the
  // setters, so they get the same number checks and notifications as edits.
  const vl::Value& show = dictionary[key_shadow3DShow];
  if (!show.isNull()) setShowShadow(show.boolValue());
  const vl::Value& color = dictionary[key_shadow3DColor];
  if (!color.isNull()) setColor(VelloraColorAdditions::colorWithArchive(color));
  const vl::Value& blur = dictionary[key_shadow3DBlur];
  if (!blur.isNull()) setBlur(static_cast<float>(blur.doubleValue()));
  const vl::Value& attenuation = dictionary[key_shadow3DAttenuation];
  if (!attenuation.isNull()) setAttenuation(static_cast<float>(attenuation.doubleValue()));
  const vl::Value& position = dictionary[key_shadow3DPosition];
  if (!position.isNull()) setLightPosition(VelloraStringAdditions::pointValue(position.stringValue()));
  const vl::Value& type = dictionary[key_shadow3DType];
  if (!type.isNull()) setType(static_cast<int>(type.integerValue()));
  // Invalidates even if no key was found, so the next update places light and plane in any case.
  setCacheInvalidate();
  return true;
}
