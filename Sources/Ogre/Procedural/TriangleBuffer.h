#pragma once
// Vertices and triangle indices of a mesh under construction. Each vertex has
// a position, a normal, one texture coordinate and a colour of four floats
// (starting at 1, 1, 1, 1). The buffer also keeps the index start and the
// vertex start of each part it holds (a new buffer has one part at 0).
#include <OGRE/OgreColourValue.h>
#include <OGRE/OgreMesh.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <OGRE/OgreVector.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Procedural {

class TriangleBuffer {
 public:
  struct Vertex {
    Ogre::Vector3 mPosition = Ogre::Vector3::ZERO;
    Ogre::Vector3 mNormal = Ogre::Vector3::ZERO;
    Ogre::Vector2 mUV = Ogre::Vector2::ZERO;
    Ogre::ColourValue mColour = Ogre::ColourValue(1.f, 1.f, 1.f, 1.f);
  };

  TriangleBuffer() = default;

  const std::vector<int>& getIndices() const { return mIndices; }
  std::vector<int>& getIndices() { return mIndices; }
  const std::vector<Vertex>& getVertices() const { return mVertices; }
  std::vector<Vertex>& getVertices() { return mVertices; }

  // Adds a vertex; later calls to normal() and textureCoord() set its fields.
  TriangleBuffer& position(const Ogre::Vector3& p) {
    mVertices.emplace_back();
    mVertices.back().mPosition = p;
    return *this;
  }
  TriangleBuffer& position(float x, float y, float z) { return position(Ogre::Vector3(x, y, z)); }
  TriangleBuffer& normal(const Ogre::Vector3& n) {
    mVertices.back().mNormal = n;
    return *this;
  }
  TriangleBuffer& textureCoord(float u, float v) {
    mVertices.back().mUV = Ogre::Vector2(u, v);
    return *this;
  }
  TriangleBuffer& textureCoord(const Ogre::Vector2& uv) {
    mVertices.back().mUV = uv;
    return *this;
  }
  // The vertex added last (the buffer must not be empty).
  Vertex& currentVertex() { return mVertices.back(); }

  // An index relative to the vertex offset.
  TriangleBuffer& index(int i) {
    mIndices.push_back(mGlobalOffset + i);
    return *this;
  }
  TriangleBuffer& triangle(int a, int b, int c) { return index(a).index(b).index(c); }

  // Later indices count from the current vertex count.
  void rebaseOffset() { mGlobalOffset = static_cast<int>(mVertices.size()); }
  int getVertexOffset() const { return mGlobalOffset; }

  // Ends the current part: records where the next one starts and rebases.
  void closePart();
  const std::vector<int32_t>& partIndexStarts() const { return mPartIndexStarts; }
  const std::vector<int32_t>& partVertexStarts() const { return mPartVertexStarts; }

  // Reservation hints: raise the estimate and reserve storage for it.
  void estimateVertexCount(size_t n);
  void estimateIndexCount(size_t n);
  size_t estimatedVertexCount() const { return mEstimatedVertexCount; }
  size_t estimatedIndexCount() const { return mEstimatedIndexCount; }

  // Appends the vertices and triangles of another buffer after this one's;
  // its triangles keep referring to its own vertices. With keepParts the other
  // buffer's parts become parts of this buffer (a part boundary is recorded
  // where it begins and at each of its own part starts); otherwise the part
  // lists are left as they are. The vertex offset becomes the vertex count.
  TriangleBuffer& append(const TriangleBuffer& other, bool keepParts);

  // Multiplies every texture coordinate by the factor.
  TriangleBuffer& scaleTextureCoords(float factor);

  // Makes an engine mesh with one sub-mesh holding the vertices (position,
  // normal, texture coordinate set 0, the colour as a four-float texture
  // coordinate set 1) and the triangles. Needs a running engine root. A mesh
  // of that name that already exists is answered unchanged.
  Ogre::MeshPtr transformToMesh(const std::string& name,
                                const std::string& group = Ogre::RGN_DEFAULT) const;

 private:
  std::vector<int> mIndices;
  std::vector<Vertex> mVertices;
  std::vector<int32_t> mPartIndexStarts{0};
  std::vector<int32_t> mPartVertexStarts{0};
  int mGlobalOffset = 0;
  size_t mEstimatedVertexCount = 0;
  size_t mEstimatedIndexCount = 0;
};

}  // namespace Procedural
