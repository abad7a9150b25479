#pragma once
// Base of the mesh generators: the common settings, and the conversion of a
// generator's triangle buffer into an engine mesh. T adds its geometry in
// addToTriangleBuffer(TriangleBuffer&) const.
#include "Ogre/Procedural/TriangleBuffer.h"

#include <OGRE/OgreQuaternion.h>

#include <string>

namespace Procedural {

template <typename T>
class MeshGenerator {
 public:
  virtual ~MeshGenerator() = default;

  TriangleBuffer buildTriangleBuffer() const {
    TriangleBuffer tb;
    static_cast<const T*>(this)->addToTriangleBuffer(tb);
    return tb;
  }
  Ogre::MeshPtr realizeMesh(const std::string& name, const std::string& group = Ogre::RGN_DEFAULT) const {
    return buildTriangleBuffer().transformToMesh(name, group);
  }

  T& setUTile(float u) { mUTile = u; return self(); }
  T& setVTile(float v) { mVTile = v; return self(); }
  T& setEnableNormals(bool on) { mEnableNormals = on; return self(); }
  T& setNumTexCoordSet(unsigned n) { mNumTexCoordSet = n; return self(); }
  T& setSwitchUV(bool on) { mSwitchUV = on; return self(); }
  T& setOrientation(const Ogre::Quaternion& q) { mOrientation = q; mTransform = true; return self(); }
  T& setPosition(const Ogre::Vector3& p) { mPosition = p; mTransform = true; return self(); }
  T& setScale(const Ogre::Vector3& s) { mScale = s; mTransform = true; return self(); }
  T& resetTransforms() {
    mOrientation = Ogre::Quaternion::IDENTITY;
    mPosition = Ogre::Vector3::ZERO;
    mScale = Ogre::Vector3::UNIT_SCALE;
    mTransform = false;
    return self();
  }

 protected:
  // Adds a vertex with the generator's settings applied (tiling, swapped
  // coordinates, transform); with the defaults it is stored unchanged.
  void addPoint(TriangleBuffer& buffer, const Ogre::Vector3& position, const Ogre::Vector3& normal,
                const Ogre::Vector2& uv) const {
    Ogre::Vector3 p = position, n = normal;
    if (mTransform) {
      p = mPosition + mOrientation * (mScale * p);
      n = mOrientation * n;
    }
    buffer.position(p);
    if (mEnableNormals) buffer.normal(n);
    Ogre::Vector2 t(uv.x * mUTile, uv.y * mVTile);
    if (mSwitchUV) std::swap(t.x, t.y);
    if (mNumTexCoordSet > 0) buffer.textureCoord(t + mUVOrigin);
  }

  float mUTile = 1.f;
  float mVTile = 1.f;
  bool mEnableNormals = true;
  unsigned mNumTexCoordSet = 1;
  Ogre::Vector2 mUVOrigin = Ogre::Vector2::ZERO;
  bool mSwitchUV = false;
  Ogre::Quaternion mOrientation = Ogre::Quaternion::IDENTITY;
  Ogre::Vector3 mScale = Ogre::Vector3::UNIT_SCALE;
  Ogre::Vector3 mPosition = Ogre::Vector3::ZERO;
  bool mTransform = false;

 private:
  T& self() { return *static_cast<T*>(this); }
};

}  // namespace Procedural
