/*
 * Gathers a mesh in plain vectors and copies it into hardware buffers at the end. Stored indices
 * are absolute: index() adds the vertex offset when an index goes in, and append shifts the other
 * buffer's indices by the vertex count held before. closePart and append both finish by rebasing,
 * so triangles added next count from the next new vertex. transformToMesh only reads the vectors,
 * so the buffer can go on growing afterwards.
 */
#include "Ogre/Procedural/TriangleBuffer.h"

#include <OGRE/OgreHardwareBufferManager.h>
#include <OGRE/OgreMeshManager.h>
#include <OGRE/OgreSubMesh.h>

#include <algorithm>
#include <limits>

namespace Procedural {

void TriangleBuffer::closePart() {
  mPartIndexStarts.push_back(static_cast<int32_t>(mIndices.size()));
  mPartVertexStarts.push_back(static_cast<int32_t>(mVertices.size()));
  rebaseOffset();
}

// Estimates add up over calls: 100 and then 50 reserves room for 150 vertices in all.
void TriangleBuffer::estimateVertexCount(size_t n) {
  mEstimatedVertexCount += n;
  mVertices.reserve(mEstimatedVertexCount);
}

void TriangleBuffer::estimateIndexCount(size_t n) {
  mEstimatedIndexCount += n;
  mIndices.reserve(mEstimatedIndexCount);
}

TriangleBuffer& TriangleBuffer::append(const TriangleBuffer& other, bool keepParts) {
  const int base = static_cast<int>(mVertices.size());
  const int32_t indexBase = static_cast<int32_t>(mIndices.size());
  if (keepParts) {
    if (!mVertices.empty() || !mIndices.empty()) {
      mPartIndexStarts.push_back(indexBase);
      mPartVertexStarts.push_back(base);
    }
    // Starts at 1 because the other buffer's first part begins at the boundary recorded above, or
    // at this buffer's own 0 when it was empty. With 4 vertices and 6 indices here, a second part
    // at index 3 and vertex 3 is recorded at 9 and 7.
    for (size_t i = 1; i < other.mPartIndexStarts.size(); ++i) {
      mPartIndexStarts.push_back(indexBase + other.mPartIndexStarts[i]);
      mPartVertexStarts.push_back(base + other.mPartVertexStarts[i]);
    }
  }
  mVertices.insert(mVertices.end(), other.mVertices.begin(), other.mVertices.end());
  mIndices.reserve(mIndices.size() + other.mIndices.size());
  for (int i : other.mIndices) mIndices.push_back(base + i);
  rebaseOffset();
  return *this;
}

TriangleBuffer& TriangleBuffer::scaleTextureCoords(float factor) {
  for (auto& v : mVertices) v.mUV *= factor;
  return *this;
}

Ogre::MeshPtr TriangleBuffer::transformToMesh(const std::string& name, const std::string& group) const {
  auto& meshes = Ogre::MeshManager::getSingleton();
  if (auto existing = meshes.getByName(name, group)) return existing;
  Ogre::MeshPtr mesh = meshes.createManual(name, group);
  Ogre::SubMesh* sub = mesh->createSubMesh();
  sub->useSharedVertices = false;
  sub->operationType = Ogre::RenderOperation::OT_TRIANGLE_LIST;

  auto* vd = new Ogre::VertexData();
  sub->vertexData = vd;
  vd->vertexCount = mVertices.size();
  Ogre::VertexDeclaration* decl = vd->vertexDeclaration;
  size_t offset = 0;
  // Offsets run 0, 12, 24 and 32 and end at 48 bytes, the vertex size; the 12 floats written per
  // vertex below must keep this order.
  offset += decl->addElement(0, offset, Ogre::VET_FLOAT3, Ogre::VES_POSITION).getSize();
  offset += decl->addElement(0, offset, Ogre::VET_FLOAT3, Ogre::VES_NORMAL).getSize();
  offset += decl->addElement(0, offset, Ogre::VET_FLOAT2, Ogre::VES_TEXTURE_COORDINATES, 0).getSize();
  offset += decl->addElement(0, offset, Ogre::VET_FLOAT4, Ogre::VES_TEXTURE_COORDINATES, 1).getSize();

  Ogre::AxisAlignedBox box;
  float radius2 = 0.f;
  if (!mVertices.empty()) {
    auto vbuf = Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
        offset, mVertices.size(), Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
    std::vector<float> data;
    data.reserve(mVertices.size() * 12);
    for (const auto& v : mVertices) {
      data.insert(data.end(), {v.mPosition.x, v.mPosition.y, v.mPosition.z, v.mNormal.x, v.mNormal.y, v.mNormal.z,
                               v.mUV.x, v.mUV.y, v.mColour.r, v.mColour.g, v.mColour.b, v.mColour.a});
      box.merge(v.mPosition);
      // The radius is measured from the mesh origin, not from the box centre; comparing squares
      // leaves a single root for the end.
      radius2 = std::max(radius2, v.mPosition.squaredLength());
    }
    vbuf->writeData(0, data.size() * sizeof(float), data.data(), true);
    vd->vertexBufferBinding->setBinding(0, vbuf);
  }

  auto* id = sub->indexData;
  id->indexCount = mIndices.size();
  id->indexStart = 0;
  if (!mIndices.empty()) {
    // 65535 vertices still get 16-bit indices; one more switches to 32-bit.
    const bool wide = mVertices.size() > std::numeric_limits<uint16_t>::max();
    auto ibuf = Ogre::HardwareBufferManager::getSingleton().createIndexBuffer(
        wide ? Ogre::HardwareIndexBuffer::IT_32BIT : Ogre::HardwareIndexBuffer::IT_16BIT, mIndices.size(),
        Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
    if (wide) {
      std::vector<uint32_t> idx(mIndices.begin(), mIndices.end());
      ibuf->writeData(0, idx.size() * sizeof(uint32_t), idx.data(), true);
    } else {
      std::vector<uint16_t> idx(mIndices.begin(), mIndices.end());
      ibuf->writeData(0, idx.size() * sizeof(uint16_t), idx.data(), true);
    }
    id->indexBuffer = ibuf;
  }
  // Without vertices the box is still null, so it becomes a point at the origin.
  if (box.isNull()) box.setExtents(Ogre::Vector3::ZERO, Ogre::Vector3::ZERO);
  mesh->_setBounds(box, false);
  mesh->_setBoundingSphereRadius(std::sqrt(radius2));
  mesh->load();
  return mesh;
}

}  // namespace Procedural
