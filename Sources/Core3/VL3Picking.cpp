/*
 * Casts a camera ray into the object's scene under the engine lock and accepts the hit only if the
 * helper reports the extruded object.
 */
#include "Core3/VL3Picking.h"

#include <OGRE/OgreEntity.h>

#include "Core3/VL3CameraUnit3D.h"
#include "Core3/VL3ObjectUnit3D.h"
#include "Ogre/CPickHelper.h"
#include "Ogre/Core/QJOgreLock.h"

bool VL3Picking::pickPoint(CPickHelper* helper, const VL3ObjectUnit3D* objectUnit, const VL3CameraUnit3D* cameraUnit,
                           double x, double y, const Ogre::Matrix4& transform) {
  // Locked before object() is asked, so the entity cannot go between this check and the pick.
  QJOgreLocker lock;
  if (!objectUnit || !objectUnit->object()) return false;
  const Ogre::Ray ray = cameraUnit ? cameraUnit->pickRay(transform, x, y) : Ogre::Ray(Ogre::Vector3::ZERO, Ogre::Vector3::ZERO);
  float closest = kPickDistance;
  Ogre::Entity* entity = nullptr;
  int32_t subMesh = -1;
  if (!helper) return false;
  const bool hit =
      helper->pickSubEntity(ray, closest, entity, &subMesh, nullptr, &CPickHelper::alwaysCanFromBothSides, nullptr);
  return hit && entity && entity->getName() == VL3ObjectUnit3D::kEntityName;
}
