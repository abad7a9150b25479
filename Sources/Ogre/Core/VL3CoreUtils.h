#pragma once
// Conversions between Clipper's integer polygons (10,000,000 units per
// geometry unit) and the procedural library's shapes, duplicate removal,
// point counts, subdivision before offsetting, and unique engine names.
#include <clipper.hpp>

#include <cstdint>
#include <string>

#include "Ogre/Procedural/MultiShape.h"

// How a converted shape's out side is chosen.
enum ContourType {
  ContourByOrientation = 0,       // right for a counter-clockwise polygon, left otherwise
  ContourOutsideRight = 1,        // always right
  ContourOutsideLeft = 2,         // always left
  ContourAgainstOrientation = 3,  // left for a counter-clockwise polygon, right otherwise
};

class VL3CoreUtils {
 public:
  static constexpr double kUnitsPerPoint = 10000000.0;

  static void polygonToShape(const ClipperLib::Path* polygon, Procedural::Shape* shape, int contourType);
  static void shapeToPolygon(const Procedural::Shape* shape, ClipperLib::Path* polygon);
  static void addMultiShapeToPolygons(const Procedural::MultiShape* multiShape, ClipperLib::Paths* polygons);
  static void addPolygonsToMultiShape(const ClipperLib::Paths* polygons, Procedural::MultiShape* multiShape,
                                      int contourType);
  static uint32_t countPoints(const ClipperLib::Paths* polygons);
  static int32_t countPoints(const Procedural::MultiShape* multiShape);
  static void removeDuplicatePoints(ClipperLib::Paths* polygons);
  static void divide(ClipperLib::Path* polygon, int64_t step, double angle);
  static void divide(ClipperLib::Paths* polygons, int64_t step, double angle);
  // A new random UUID, 36 lower-case characters with hyphens.
  static std::string stringWithUUID();
};
