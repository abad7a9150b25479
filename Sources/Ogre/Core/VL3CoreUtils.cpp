/*
 * Converts between Clipper polygons and procedural shapes and prepares polygons for offsetting. A
 * polygon's orientation travels as the order of its points in Clipper and as the out side in a
 * shape, and the two single-polygon converters translate one into the other. The functions for
 * whole sets mostly loop over them, and null arguments make the calls do nothing or count zero.
 */
#include "Ogre/Core/VL3CoreUtils.h"

#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_generators.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace {

constexpr double kScale = 0.0000001;

using Key = std::pair<float, float>;

// Single precision holds whole numbers exactly only up to 16,777,216, about 1.68 geometry units;
// beyond that, neighbouring integer points can share a key and count as one.
Key keyOf(const ClipperLib::IntPoint& p) { return {static_cast<float>(p.X), static_cast<float>(p.Y)}; }

Ogre::Vector2 toShapePoint(const ClipperLib::IntPoint& p) {
  return Ogre::Vector2(static_cast<float>(static_cast<double>(p.X) * kScale),
                       static_cast<float>(static_cast<double>(p.Y) * kScale));
}

void applyContourType(Procedural::Shape& shape, bool counterClockwise, int contourType) {
  switch (contourType) {
    case ContourByOrientation:
      shape.setOutSide(counterClockwise ? Procedural::SIDE_RIGHT : Procedural::SIDE_LEFT);
      break;
    case ContourOutsideRight:
      shape.setOutSide(Procedural::SIDE_RIGHT);
      break;
    case ContourOutsideLeft:
      shape.setOutSide(Procedural::SIDE_LEFT);
      break;
    case ContourAgainstOrientation:
      shape.setOutSide(counterClockwise ? Procedural::SIDE_LEFT : Procedural::SIDE_RIGHT);
      break;
    default:
      break;
  }
}

// Single-precision difference b - a in geometry units.
Ogre::Vector2 delta(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b) {
  return Ogre::Vector2(static_cast<float>(b.X - a.X) * static_cast<float>(kScale),
                       static_cast<float>(b.Y - a.Y) * static_cast<float>(kScale));
}

int64_t toUnits(float geometryLength) { return static_cast<int64_t>(static_cast<double>(geometryLength) / kScale); }

// c + s * dir, formed in single precision and truncated toward zero.
ClipperLib::IntPoint offsetPoint(const ClipperLib::IntPoint& c, const Ogre::Vector2& dir, float s) {
  const float x = static_cast<float>(c.X) + s * dir.x;
  const float y = static_cast<float>(c.Y) + s * dir.y;
  return ClipperLib::IntPoint(static_cast<ClipperLib::cInt>(x), static_cast<ClipperLib::cInt>(y));
}

}  // namespace

// Walks a clockwise polygon backwards, so the shape's points run counter-clockwise either way and
// only the out side can record the original orientation. The set drops each repeated point,
// adjacent or not, compared after conversion to float. A closing point equal to the first is left
// out because the shape is closed explicitly.
void VL3CoreUtils::polygonToShape(const ClipperLib::Path* polygon, Procedural::Shape* shape, int contourType) {
  if (!polygon || !shape) return;
  const ClipperLib::Path& p = *polygon;
  const bool ccw = ClipperLib::Orientation(p);
  std::set<Key> seen;
  auto consider = [&](const ClipperLib::IntPoint& ip) {
    const Ogre::Vector2 v = toShapePoint(ip);
    if (seen.insert({v.x, v.y}).second) shape->addPoint(v);
  };
  const size_t n = p.size();
  if (n > 0) {
    if (ccw) {
      for (size_t i = 0; i + 1 < n; ++i) consider(p[i]);
      if (p[n - 1] != p[0]) consider(p[n - 1]);
    } else {
      for (size_t i = n - 1; i >= 1; --i) consider(p[i]);
      if (p[0] != p[n - 1]) consider(p[0]);
    }
  }
  applyContourType(*shape, ccw, contourType);
  shape->close();
}

// Undoes polygonToShape for ContourByOrientation: a right-sided shape is read forwards and any
// other backwards, which restores the clockwise order of a left-sided one. Points are appended, so
// the polygon should start empty.
void VL3CoreUtils::shapeToPolygon(const Procedural::Shape* shape, ClipperLib::Path* polygon) {
  if (!shape || !polygon) return;
  const auto& pts = shape->getPoints();
  auto add = [&](const Ogre::Vector2& v) {
    polygon->emplace_back(static_cast<ClipperLib::cInt>(static_cast<double>(v.x) / kScale),
                          static_cast<ClipperLib::cInt>(static_cast<double>(v.y) / kScale));
  };
  if (shape->getOutSide() == Procedural::SIDE_RIGHT)
    std::for_each(pts.begin(), pts.end(), add);
  else
    std::for_each(pts.rbegin(), pts.rend(), add);
}

void VL3CoreUtils::addMultiShapeToPolygons(const Procedural::MultiShape* multiShape, ClipperLib::Paths* polygons) {
  if (!multiShape || !polygons) return;
  for (const auto& s : multiShape->getShapes()) {
    polygons->emplace_back();
    shapeToPolygon(&s, &polygons->back());
  }
}

void VL3CoreUtils::addPolygonsToMultiShape(const ClipperLib::Paths* polygons, Procedural::MultiShape* multiShape,
                                           int contourType) {
  if (!polygons || !multiShape) return;
  for (const auto& p : *polygons) {
    if (p.empty()) continue;
    Procedural::Shape& s = multiShape->addNewShape();
    polygonToShape(&p, &s, contourType);
  }
}

uint32_t VL3CoreUtils::countPoints(const ClipperLib::Paths* polygons) {
  if (!polygons) return 0;
  uint32_t n = 0;
  for (const auto& p : *polygons) n += static_cast<uint32_t>(p.size());
  return n;
}

int32_t VL3CoreUtils::countPoints(const Procedural::MultiShape* multiShape) {
  return multiShape ? static_cast<int32_t>(multiShape->getPointCount()) : 0;
}

void VL3CoreUtils::removeDuplicatePoints(ClipperLib::Paths* polygons) {
  if (!polygons) return;
  for (auto& p : *polygons) {
    if (p.size() < 2) continue;
    ClipperLib::Path out;
    out.reserve(p.size());
    out.push_back(p.front());
    for (size_t i = 1; i + 1 < p.size(); ++i)
      if (p[i] != p[i - 1]) out.push_back(p[i]);
    // The last point is compared with the first, which removes an explicit closure: A, A, B, A
    // becomes A, B.
    if (p.back() != p.front()) out.push_back(p.back());
    p = std::move(out);
  }
}

// Adds points beside sharp corners and along long edges. A corner is sharp when the angle between
// the directions to its two neighbours is below angle, in radians: a square's corner measures
// about 1.571, a straight run about 3.142. With a limit of 2.094 and a step of 10,000,000, a
// square of that side length grows from 4 points to 12.
void VL3CoreUtils::divide(ClipperLib::Path* polygon, int64_t step, double angle) {
  if (!polygon || polygon->empty()) return;
  const ClipperLib::Path& in = *polygon;
  const size_t n = in.size();
  ClipperLib::Path out;
  out.reserve(n * 2);
  std::set<Key> emitted;
  auto emit = [&](const ClipperLib::IntPoint& p) {
    if (emitted.insert(keyOf(p)).second) out.push_back(p);
  };
  auto unit = [](const Ogre::Vector2& d) {
    const float len = d.length();
    return len > 0.f ? d / len : d;
  };

  ClipperLib::IntPoint c = in[0];
  const Ogre::Vector2 back = delta(in[0], in[n - 1]);
  Ogre::Vector2 b = unit(back);
  int64_t lb = toUnits(back.length());
  for (size_t i = 0; i < n; ++i) {
    const ClipperLib::IntPoint next = in[(i + 1) % n];
    const Ogre::Vector2 d = delta(c, next);
    int64_t l = toUnits(d.length());
    const Ogre::Vector2 f = unit(d);
    // Leaves c, b and lb untouched, so the next edge is measured from the same corner and the
    // vertex too close to it disappears. If no vertex lies at least 1001 units from the first, the
    // result is empty.
    if (l < 1001) continue;
    double cosine = static_cast<double>(b.dotProduct(f)) /
                    std::max(0.000001, static_cast<double>(b.length()) * static_cast<double>(f.length()));
    // Rounding can push the quotient just past 1, where acos would return NaN.
    cosine = std::clamp(cosine, -1.0, 1.0);
    if (std::acos(cosine) < angle) {
      if (lb >= 10001) emit(offsetPoint(c, b, 10000.f));
      emit(c);
      if (l >= 10001) {
        emit(offsetPoint(c, f, 10000.f));
        // The edge now starts at the inserted point, so the steps below are counted from there
        // over the shortened length.
        c = out.back();
        l -= 10000;
      }
    } else {
      emit(c);
    }
    // Stops more than 10000 units before the next corner, leaving room for that corner's own extra
    // point. With a length of 25,000,000 and a step of 10,000,000, points go in at 10 and 20
    // million.
    if (step > 0 && l - step >= 10001)
      for (int64_t k = 1; l - k * step > 10000; ++k) emit(offsetPoint(c, f, static_cast<float>(k * step)));
    c = next;
    b = -f;
    lb = l;
  }
  *polygon = std::move(out);
}

void VL3CoreUtils::divide(ClipperLib::Paths* polygons, int64_t step, double angle) {
  if (!polygons) return;
  for (auto& p : *polygons) divide(&p, step, angle);
}

std::string VL3CoreUtils::stringWithUUID() {
  // The generator is not safe to share between threads, so each thread has its own.
  thread_local boost::uuids::random_generator generator;
  return boost::uuids::to_string(generator());
}
