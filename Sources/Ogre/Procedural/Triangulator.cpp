/*
 * Feeds the outlines to a GLU tessellator and collects its triangles as indices into one point
 * list. Each vertex travels through GLU as its encoded index, which the callbacks decode and write
 * through the TessState given to gluTessBeginPolygon. Points made at crossings join the list and
 * mCombined during the run. Because triangulate is const but rewrites mCombined, two threads must
 * not share one Triangulator.
 */
#include "Ogre/Procedural/Triangulator.h"

#include <GL/glu.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>

namespace Procedural {

namespace {

struct TessState {
  std::vector<int>* indices = nullptr;
  PointList* points = nullptr;
  std::vector<Triangulator::CombinedPoint>* combined = nullptr;
  std::deque<std::array<GLdouble, 3>> extraCoords;  // stable addresses
  GLenum error = 0;
};

// Vertex data carries index + 1 so that index 0 is not a null pointer.
void* encode(size_t i) { return reinterpret_cast<void*>(static_cast<uintptr_t>(i) + 1); }
// Null marks an unused source slot in onCombine and gives -1; index 0 travels as 1 and comes back
// as 0.
int decode(void* p) { return p ? static_cast<int>(reinterpret_cast<uintptr_t>(p) - 1) : -1; }

void GLAPIENTRY onBegin(GLenum, void*) {}
void GLAPIENTRY onEdgeFlag(GLboolean, void*) {}  // present so that only triangles come out
void GLAPIENTRY onVertex(void* vertex, void* data) {
  static_cast<TessState*>(data)->indices->push_back(decode(vertex));
}
// The new point takes the next free index, and mCombined grows in step: with 8 outline points the
// first combined point is index 8 and entry 0. A source can itself be an earlier combined point.
void GLAPIENTRY onCombine(GLdouble coords[3], void* sources[4], GLfloat weights[4], void** out, void* data) {
  auto* st = static_cast<TessState*>(data);
  Triangulator::CombinedPoint cp;
  for (int i = 0; i < 4; ++i) {
    cp.source[static_cast<size_t>(i)] = decode(sources[i]);
    cp.weight[static_cast<size_t>(i)] = sources[i] ? weights[i] : 0.f;
  }
  st->combined->push_back(cp);
  st->points->emplace_back(static_cast<float>(coords[0]), static_cast<float>(coords[1]));
  st->extraCoords.push_back({coords[0], coords[1], 0.0});
  *out = encode(st->points->size() - 1);
}
// Only keeps the code; triangulate throws once GLU's C code has returned, because an exception
// must not pass through it.
void GLAPIENTRY onError(GLenum err, void* data) { static_cast<TessState*>(data)->error = err; }

struct TessDeleter {
  void operator()(GLUtesselator* t) const { gluDeleteTess(t); }
};

}  // namespace

void Triangulator::triangulate(std::vector<int>& indices, PointList& points) const {
  indices.clear();
  points.clear();
  mCombined.clear();
  if (!mMultiShape) return;
  points = mMultiShape->getPoints();
  if (points.size() < 3) return;

  // A copy in doubles apart from points, which onCombine enlarges and may move in memory while GLU
  // runs.
  std::vector<std::array<GLdouble, 3>> coords(points.size());
  for (size_t i = 0; i < points.size(); ++i) coords[i] = {points[i].x, points[i].y, 0.0};

  std::unique_ptr<GLUtesselator, TessDeleter> tess(gluNewTess());
  if (!tess) throw std::runtime_error("cannot create a GLU tessellator");
  using Callback = void(GLAPIENTRY*)();
  gluTessCallback(tess.get(), GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(&onBegin));
  gluTessCallback(tess.get(), GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(&onEdgeFlag));
  gluTessCallback(tess.get(), GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(&onVertex));
  gluTessCallback(tess.get(), GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(&onCombine));
  gluTessCallback(tess.get(), GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(&onError));
  // Fills regions with a winding number above zero. A hole counts -1, so inside it 1 - 1 = 0 stays
  // empty, while two overlapping solids count 2 and are filled once.
  gluTessProperty(tess.get(), GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_POSITIVE);
  gluTessNormal(tess.get(), 0.0, 0.0, 1.0);

  TessState st;
  st.indices = &indices;
  st.points = &points;
  st.combined = &mCombined;
  gluTessBeginPolygon(tess.get(), &st);
  size_t base = 0;
  for (const Shape& s : mMultiShape->getShapes()) {
    const size_t n = s.getPointCount();
    if (n >= 2) {
      // Feed each outline with its inner side on the left, so that the solid
      // has a winding number of one.
      gluTessBeginContour(tess.get());
      for (size_t j = 0; j < n; ++j) {
        // With 4 points and the out side on the left the order is 3, 2, 1, 0; the encoded indices
        // still name the original points.
        const size_t k = s.getOutSide() == SIDE_RIGHT ? j : n - 1 - j;
        gluTessVertex(tess.get(), coords[base + k].data(), encode(base + k));
      }
      gluTessEndContour(tess.get());
    }
    base += n;
  }
  gluTessEndPolygon(tess.get());
  if (st.error != 0) {
    indices.clear();
    const GLubyte* msg = gluErrorString(st.error);
    throw std::runtime_error(std::string("triangulation failed: ") +
                             (msg ? reinterpret_cast<const char*>(msg) : "unknown error"));
  }
  // Make every triangle counter-clockwise seen from +z.
  for (size_t t = 0; t + 2 < indices.size(); t += 3) {
    const Ogre::Vector2& a = points[static_cast<size_t>(indices[t])];
    const Ogre::Vector2& b = points[static_cast<size_t>(indices[t + 1])];
    const Ogre::Vector2& c = points[static_cast<size_t>(indices[t + 2])];
    if ((b - a).crossProduct(c - a) < 0.f) std::swap(indices[t + 1], indices[t + 2]);
  }
}

}  // namespace Procedural
