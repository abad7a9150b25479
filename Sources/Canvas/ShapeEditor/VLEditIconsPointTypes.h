#pragma once
// VLEditIconsPointTypes: the shape editor's point-type conversions of the
// two segments on either side of one main point: straight lines with a
// corner, curves with a sharp point (handles along the chords) or with a
// smooth point (the handles turned into one straight, opposite pair). Each
// answers the converted copy, or nothing when the point has no segment to
// convert.
#include <optional>

#include "Canvas/ShapeEditor/VLEditIconsPath.h"

class VLEditIconsPointTypes {
 public:
  VLEditIconsPointTypes() = delete;

  // One side of the point: the element that draws it (a close for the
  // straight closing stroke of a subpath) and its two end points.
  struct Segment {
    long index = -1;
    bool isClosingStroke = false;
    VLEditIconsPath::Kind kind = VLEditIconsPath::Kind::LineTo;
    vl::Point from, to;
  };
  struct Sides {
    std::optional<Segment> incoming, outgoing;
  };
  static Sides segmentsAtElement(const VLEditIconsPath& path, long element);

  static std::optional<VLEditIconsPath> makeCornerPoint(const VLEditIconsPath& path, long element);
  static std::optional<VLEditIconsPath> makeSharpPoint(const VLEditIconsPath& path, long element);
  static std::optional<VLEditIconsPath> makeSmoothPoint(const VLEditIconsPath& path, long element);

  // Angle in degrees at the centre between the directions to a and b; 0 when
  // either is at the centre.
  static double angleAtPoint(vl::Point center, vl::Point a, vl::Point b);
};
