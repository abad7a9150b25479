/*
 * Builds a bevelled solid from glyph outlines by sweeping them along a profile contour. The
 * contour is made first and cached; each of its points then gives one ring of side vertices, at
 * that point's height and lateral offset. Offsets are taken from the base outline, not from the
 * previous ring, so errors do not add up. While the side is built, ring holds the current outline,
 * and prevBase, prevCount and prevShapes describe the ring before it; they must be updated
 * together at the end of a step.
 */
#include "Ogre/Generators/VL3ChamferGenerator.h"

#include <clipper.hpp>

#include <algorithm>
#include <cmath>

#include "Ogre/Core/VL3CoreUtils.h"
#include "Ogre/Procedural/CubicHermiteSpline2.h"
#include "Ogre/Procedural/Triangulator.h"

using Procedural::MultiShape;
using Procedural::Shape;
using Procedural::TriangleBuffer;
using Ogre::Vector2;
using Ogre::Vector3;

namespace {

constexpr int64_t kDivideStep = 10000000;
constexpr double kDivideAngle = 2.0943951023931953;

Vector2 pt(double x, double y) { return Vector2(static_cast<float>(x), static_cast<float>(y)); }

Vector2 unitOrSame(const Vector2& v) {
  const float len = v.length();
  return len > 0.f ? v / len : v;
}

Vector2 leftPerp(const Vector2& v) { return Vector2(-v.y, v.x); }

// Appends the points of a straight line from a to b in `segments` equal
// pieces; the last point is dropped when dropLast is set.
void appendLine(Shape& out, const Vector2& a, const Vector2& b, unsigned segments, bool dropLast) {
  Procedural::CubicHermiteSpline2 spline;
  spline.addPoint(a, Procedural::AT_STRAIGHT).addPoint(b, Procedural::AT_STRAIGHT).setNumSeg(segments);
  const Shape line = spline.realizeShape();
  // The last point is dropped when the next stretch begins with the same point, as the bevel does
  // at (t, 0).
  const size_t count = line.getPointCount() - (dropLast ? 1 : 0);
  for (size_t k = 0; k < count; ++k) out.addPoint(line.getPoints()[k]);
}

// The outline offset by x geometry units, subdivided, added to r.
void addRingOutline(const ClipperLib::Paths& base, double x, MultiShape& r, int contourType) {
  // The high miter limit keeps sharp corners pointed instead of squared off. Execute expects
  // Clipper units, so an offset of 0.2 becomes 2,000,000. The result is added to r, which may
  // still hold the previous outline.
  ClipperLib::ClipperOffset offsetter(1000, 0.25);
  offsetter.AddPaths(base, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
  ClipperLib::Paths result;
  offsetter.Execute(result, x / 0.0000001);
  VL3CoreUtils::divide(&result, kDivideStep, kDivideAngle);
  VL3CoreUtils::addPolygonsToMultiShape(&result, &r, contourType);
}

// Whether the side vertex at point i of a shape gets the concavity mark.
bool concavityMark(const Shape& s, Procedural::Side outSide, size_t i) {
  if (outSide == Procedural::SIDE_LEFT) return true;
  const size_t n = s.getPointCount();
  if (i + 1 >= n) return false;
  bool rightTurn = false;
  for (size_t q = i + 1; q < n; ++q) {
    const long lq = static_cast<long>(q);
    if ((s.getPoint(lq + 1) - s.getPoint(lq)).length() < 0.01f) return rightTurn;
    const float cross = s.getDirectionBefore(lq).crossProduct(s.getDirectionAfter(lq));
    if (cross > 0.f) return false;
    if (cross < 0.f) rightTurn = true;
  }
  return rightTurn;
}

// Adds the triangulator's combined points as vertices interpolated from their
// sources; map translates point indices to vertex indices (relative to the
// buffer's offset) and is extended for the new points.
void addCombinedVertices(TriangleBuffer& tb, const Procedural::Triangulator& tri, std::vector<int>& map) {
  for (const auto& cp : tri.combinedPoints()) {
    TriangleBuffer::Vertex v;
    v.mPosition = Vector3::ZERO;
    v.mNormal = Vector3::ZERO;
    v.mUV = Vector2::ZERO;
    v.mColour = Ogre::ColourValue(0, 0, 0, 0);
    for (size_t s = 0; s < 4; ++s) {
      // A negative source marks an unused slot; the others are blended by weight from vertices
      // already in the buffer.
      if (cp.source[s] < 0) continue;
      const auto& src = tb.getVertices()[static_cast<size_t>(tb.getVertexOffset() + map[static_cast<size_t>(cp.source[s])])];
      const float w = cp.weight[s];
      v.mPosition += w * src.mPosition;
      v.mNormal += w * src.mNormal;
      v.mUV += w * src.mUV;
      v.mColour += src.mColour * w;
    }
    v.mNormal.normalise();
    // New points take the next map slots in order, so the map must already hold exactly one entry
    // for each input point of the triangulation.
    map.push_back(static_cast<int>(tb.getVertices().size()) - tb.getVertexOffset());
    tb.getVertices().push_back(v);
  }
}

}  // namespace

// Lays the profile out from the back of the wall, (t, -w), up to the bevel's foot at (t, 0) and on
// over the bevel, then reverses it so that index 0 is the bevel's inner end. An existing contour
// is kept, so size, inset, depth, shape and thickness must be set before the first call or the
// contour cleared.
void VL3ChamferGenerator::_generateChamferContour() const {
  if (_chamferContour) return;
  auto contour = std::make_shared<Shape>();
  const double c = _chamferSize, i = _chamferInset, w = _wallDepth, t = _thickness;
  Shape& s = *contour;

  appendLine(s, pt(t, -w), pt(t, 0), 4, true);

  switch (_chamferShape) {
    case 0: {
      const double a = 0.12083038461538462;
      for (int n = 0; n <= 13; ++n) s.addPoint(pt(t - c + c * std::cos(n * a), c * std::sin(n * a)));
      // Runs the top further inwards at nearly the same height: for a size of 0.25, e is -(0.75 *
      // 0.75) / 5 = -0.1125.
      const float e = static_cast<float>(-(c - 1) * (c - 1) / 5);
      s.addPoint(pt(t - c + e, c * 0.9999999999991198));
      break;
    }
    case 1:
      appendLine(s, pt(t, 0), pt(t - i, c), 15, false);
      break;
    case 2: {
      const double r = c / 2, b = 0.24166076923076923;
      for (int n = 0; n <= 13; ++n) s.addPoint(pt(t - r + r * std::cos(n * b), r * std::sin(n * b)));
      const float e = static_cast<float>(-(r - 1) * (r - 1) / 5);
      s.addPoint(pt(t - r + e, r * 0.0000026535897933527304));
      break;
    }
    case 3: {
      // An arc slightly longer than a half circle dips below height 0, then a second arc rises
      // from there to the inner end.
      const double r = c / 3, g = 0.39269875, d = 0.314159;
      for (int n = 0; n <= 9; ++n) s.addPoint(pt(t - r + r * std::cos(n * g), r * std::sin(n * g)));
      for (int j = 0; j <= 4; ++j) s.addPoint(pt(t - c + r * std::cos(j * d), r * std::sin(j * d)));
      const float e = static_cast<float>(-(c - 1) * (c - 1) / 5);
      s.addPoint(pt(t - c + e * std::cos(5 * d), r * std::sin(5 * d)));
      break;
    }
    case 4: {
      const double r = c / 5, f = 0.26179916666666664, z = 0.31415899999999997;
      for (int n = 0; n <= 6; ++n) s.addPoint(pt(t - r + r * std::cos(n * f), r * std::sin(n * f)));
      // The inner corner of the step is added twice so that its two copies can carry different
      // normals and the edge stays hard.
      s.addPoint(pt(t - 2 * r, r));
      s.addPoint(pt(t - 2 * r, r));
      for (int j = 0; j <= 5; ++j) s.addPoint(pt(t - 3 * r + r * std::cos(j * z), 2 * r + r * std::sin(j * z)));
      break;
    }
    default:
      break;
  }
  s.reverse();
  s.setOutSide(Procedural::SIDE_LEFT);
  _chamferContour = std::move(contour);
}

void VL3ChamferGenerator::addToTriangleBuffer(TriangleBuffer& tb) const {
  std::unique_ptr<MultiShape> wrapped;
  const MultiShape* input = _multiShape;
  // A single shape takes precedence over _multiShape. With neither set, the buffer is left
  // untouched.
  if (_shape) {
    wrapped = std::make_unique<MultiShape>(*_shape);
    input = wrapped.get();
  }
  if (!input) return;
  _generateChamferContour();
  const auto& Q = _chamferContour->getPoints();
  const size_t m = Q.size();
  if (m == 0) return;

  const size_t n = input->getPointCount();
  // Counts m rings and two caps of n points each; this is an estimate, since subdividing the
  // outlines adds points.
  tb.estimateVertexCount(n * (m + 2));
  tb.estimateIndexCount(3 * n * (m + 2));

  // Arc length along the contour.
  std::vector<double> arc(m, 0.0);
  for (size_t k = 1; k < m; ++k) arc[k] = arc[k - 1] + (Q[k] - Q[k - 1]).length();
  const double totalLength = arc[m - 1];

  ClipperLib::Paths base;
  VL3CoreUtils::addMultiShapeToPolygons(input, &base);

  Procedural::Triangulator triangulator;
  std::vector<int> indices;
  Procedural::PointList points;
  std::vector<int> map;

  // Front cap.
  MultiShape ring;
  // This outline stays in ring for contour point 0, whose x equals prevX, so the first side ring
  // reuses it with vertices of its own.
  addRingOutline(base, Q[0].x, ring, ContourByOrientation);
  triangulator.setMultiShape(&ring).triangulate(indices, points);
  for (const Vector2& p : points)
    addPoint(tb, Vector3(p.x, p.y, Q[0].y), Vector3::UNIT_Z, p);
  for (int idx : indices) tb.index(idx);
  tb.closePart();

  // Side.
  auto relCount = [&tb]() { return static_cast<int>(tb.getVertices().size()) - tb.getVertexOffset(); };
  int prevBase = 0;        // first vertex of the previous ring, relative to the part
  int prevCount = 0;       // its vertex count
  size_t prevShapes = 0;   // its shape count
  double accumulated = 0;  // accumulated depth from contour point 13 on
  float prevX = Q[0].x;
  const size_t i13 = std::min<size_t>(13, m - 1), i14 = std::min<size_t>(14, m - 1);
  const bool fixedNormals4 = _chamferShape == 4;

  for (size_t k = 0; k < m; ++k) {
    const float d = std::fabs(Q[k].x - prevX);
    // A lateral shift below 0.001 keeps the outline and saves an offset and a triangulation, as
    // along the straight wall. A larger one needs a new outline, whose point count may differ from
    // the old one.
    const bool newOutline = d >= 0.001f;
    const bool inward = Q[k].x < prevX;
    if (newOutline) {
      if (inward) {
        // Both outlines now sit in ring, the old one first, and the inner one must act as the hole
        // of the band between them. Going inwards that is the new outline. In shape 3 with size
        // 0.25, contour point 7 lies about 0.0063 further in than point 6.
        addRingOutline(base, Q[k].x, ring, ContourAgainstOrientation);
      } else {
        // Going outwards the old outline is the inner one, so its side is switched before the
        // larger outline joins it.
        ring.switchSide();
        addRingOutline(base, Q[k].x, ring, ContourByOrientation);
      }
    }
    prevX = Q[k].x;

    // Profile normal.
    Vector2 g;
    // The first two rings share the direction of the first segment, which keeps the start of the
    // bevel evenly shaded.
    if (k <= 1) {
      g = _chamferShape == 0 ? Vector2(0, 1) : leftPerp(unitOrSame(Q[1 % m] - Q[0]));
    } else if (k == m - 1) {
      g = leftPerp(unitOrSame(Q[m - 1] - Q[m - 2]));
    } else if (fixedNormals4 && k == 6) {
      // Points 6 and 7 are the doubled corner of shape 4: the first copy faces outwards for the
      // riser above it, the second faces up for the flat tread below.
      g = Vector2(1, 0);
    } else if (fixedNormals4 && k == 7) {
      g = Vector2(0, 1);
    } else {
      // Unit directions are summed so that a long segment does not outweigh a short one.
      g = leftPerp(unitOrSame(unitOrSame(Q[k] - Q[k - 1]) + unitOrSame(Q[k + 1] - Q[k])));
    }
    // The profile normal splits into an outward share ct and an upward share st. On the wall g is
    // (1, 0), which gives ct = 1 and st = 0, so the normal is purely lateral.
    const float theta = std::atan2(g.y, g.x);
    const float ct = std::cos(theta), st = std::sin(theta);

    // After a new outline, the old shapes still lead the list and already have their vertices.
    const size_t firstShape = newOutline ? prevShapes : 0;
    const int curBase = relCount();
    const float yk = Q[k].y;
    const float yPrev = k == 0 ? Q[0].y : Q[k - 1].y;
    // Falls from 1 at the front to 0 at the back, in proportion to the contour length covered.
    const float green = totalLength > 0 ? static_cast<float>(1.0 - arc[k] / totalLength) : 1.f;
    // The new shapes of an inward step carry the opposite side while the band
    // is triangulated; their vertices face the way the outline does.
    const bool flipped = newOutline && inward;
    for (size_t si = firstShape; si < ring.getShapeCount(); ++si) {
      const Shape& s = ring.getShape(si);
      const Procedural::Side side = flipped ? (s.getOutSide() == Procedural::SIDE_LEFT ? Procedural::SIDE_RIGHT
                                                                                       : Procedural::SIDE_LEFT)
                                            : s.getOutSide();
      for (size_t pi = 0; pi < s.getPointCount(); ++pi) {
        const Vector2& p = s.getPoints()[pi];
        const Vector2 m2 = flipped ? -s.getAvgNormal(static_cast<long>(pi)) : s.getAvgNormal(static_cast<long>(pi));
        const float phi = std::atan2(m2.y, m2.x);
        const bool mark = k >= 14 && concavityMark(s, side, pi);
        // Moves the texture coordinate along the outline normal so that the side does not collapse
        // onto the outline. Up to point 13 only the last height step counts; later the accumulated
        // depth is added, or subtracted for marked points. With shape 0 and a wall depth of 1,
        // marked points at k = 14, 15 and 18 shift by 0, -0.25 and -1.
        Vector2 uv;
        if (k <= 13)
          uv = p + std::fabs(yk - yPrev) * m2;
        else
          uv = p + static_cast<float>(std::fabs(Q[i14].y - Q[i13].y) + (mark ? -1.0 : 1.0) * accumulated) * m2;
        addPoint(tb, Vector3(p.x, p.y, yk), Vector3(std::cos(phi) * ct, std::sin(phi) * ct, st), uv);
        // Has to follow addPoint, because it edits the vertex just added.
        tb.currentVertex().mColour = Ogre::ColourValue(mark ? 0.5f : 1.0f, green, 1.f, 1.f);
      }
    }
    if (k >= 13) accumulated += std::fabs(Q[std::min(k + 1, m - 1)].y - Q[k].y);

    // Connect to the previous ring.
    if (!newOutline && k > 0) {
      // With an unchanged outline both rings hold the same points in the same order, so point j
      // joins point j and each pair of neighbours gives two triangles. The out side decides their
      // winding, and o skips the points of earlier shapes.
      int o = 0;
      for (size_t si = 0; si < ring.getShapeCount(); ++si) {
        const Shape& s = ring.getShape(si);
        const int q = static_cast<int>(s.getPointCount());
        const bool right = s.getOutSide() == Procedural::SIDE_RIGHT;
        for (int j = 0; q >= 2 && j < q; ++j) {
          const int j1 = j + 1 < q ? j + 1 : 0;
          const int p0 = prevBase + o + j, p1 = prevBase + o + j1, c0 = curBase + o + j, c1 = curBase + o + j1;
          if (right) {
            tb.triangle(p0, c0, p1);
            tb.triangle(p1, c0, c1);
          } else {
            tb.triangle(p0, p1, c0);
            tb.triangle(p1, c1, c0);
          }
        }
        o += q;
      }
      prevBase = curBase;
    } else if (newOutline) {
      triangulator.setMultiShape(&ring).triangulate(indices, points);
      const int curCount = relCount() - curBase;
      map.clear();
      // The map repeats the order of the shapes in ring, previous outline first and then the new
      // one, so that triangulation indices find the vertices of both heights.
      for (int a = 0; a < prevCount; ++a) map.push_back(prevBase + a);
      for (int a = 0; a < curCount; ++a) map.push_back(curBase + a);
      addCombinedVertices(tb, triangulator, map);
      // An inward step folds the surface back under the previous ring: its
      // band faces the other way, or the solid would not be closed.
      if (inward)
        for (auto it = indices.rbegin(); it != indices.rend(); ++it) tb.index(map[static_cast<size_t>(*it)]);
      else
        for (int idx : indices) tb.index(map[static_cast<size_t>(idx)]);
      // From here ring holds just the current outline. After an inward step its side is switched
      // back, since it was added with the opposite one.
      ring.eraseShapes(0, prevShapes);
      if (inward) ring.switchSide();
      // Must be stored, not worked out from counts: combined vertices may follow this ring, so the
      // next one need not start right after it.
      prevBase = curBase;
    }
    prevCount = static_cast<int>(ring.getPointCount());
    prevShapes = ring.getShapeCount();
  }
  tb.closePart();

  // Back cap: the last ring's triangulation, reversed.
  triangulator.setMultiShape(&ring).triangulate(indices, points);
  const float yBack = Q[m - 1].y;
  for (const Vector2& p : points) addPoint(tb, Vector3(p.x, p.y, yBack), Vector3::NEGATIVE_UNIT_Z, p);
  // Reversing the indices turns the winding, so the cap faces backwards like its normals.
  for (auto it = indices.rbegin(); it != indices.rend(); ++it) tb.index(*it);
}
