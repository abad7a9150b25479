/*
 * Wraps each vertex around the bending line by turning its radial part about the axis by arc
 * length over radius.
 */
#include "Ogre/Transformers/VL3CylinderTransformer.h"

#include <OGRE/OgreQuaternion.h>

void VL3CylinderTransformer::transform(Procedural::TriangleBuffer& buffer) const {
  auto& vertices = buffer.getVertices();
  if (vertices.empty()) return;
  const Ogre::Vector3& a = _axis;
  const Ogre::Vector3 centre = boundingBox(buffer).getCenter();
  const Ogre::Vector3 q = _offset - _offset.dotProduct(a) * a;
  const Ogre::Vector3 origin = centre + q;
  const float radius = q.length();
  // An offset along the axis leaves no radius to bend around, so the mesh stays as it is.
  if (radius == 0.f) return;
  Ogre::Vector3 w = q.crossProduct(a);
  if (w.length() > 0.f) w.normalise();
  for (auto& v : vertices) {
    const Ogre::Vector3 d = v.mPosition - origin;
    const float t = d.dotProduct(a);
    const Ogre::Vector3 r = d - t * a;
    const float s = r.dotProduct(w);
    const Ogre::Vector3 across = s * w;
    const Ogre::Vector3 u = r - across;
    // With radius 2, a vertex 1 unit across turns by 0.5 radians.
    double theta = static_cast<double>(across.length()) / static_cast<double>(radius);
    // The sign keeps the vertex on the side it came from.
    if (!(a.dotProduct(across.crossProduct(u)) < 0.f)) theta = -theta;
    const Ogre::Quaternion rotation(Ogre::Radian(static_cast<float>(theta)), a);
    v.mPosition = origin + t * a + rotation * u;
    v.mNormal = rotation * v.mNormal;
  }
}
