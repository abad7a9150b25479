#pragma once
// VLTransformConverter: the envelope warps. Every point of every path element
// (curve control points included) is moved by the formula of the warp type;
// straight lines stay straight, so callers subdivide first when
// mustDividePath() says so. Class operations only, no state apart from the
// random source of Free-Points.
#include <functional>
#include <memory>

#include "Geometry/VLBezierPathArray.h"
#include "Geometry/VLSplines.h"
#include "Geometry/VLTransformType.h"

class VLTransformConverter {
 public:
  VLTransformConverter() = delete;

  // The warped bound path and the warped paths, in the same order; null for
  // a missing or empty array. Formula types and envelopes without points come
  // out moved so that the warped bound path starts at (0, 0).
  static std::shared_ptr<VLBezierPathArray> processArrayPath(const std::shared_ptr<VLBezierPathArray>& array,
                                                            VLTransformType type,
                                                            const std::shared_ptr<VLSplines>& splines,
                                                            double factor1, double factor2);
  static std::shared_ptr<VLBezierPathArray> processArrayPath(const VLBezierPathArray* array, VLTransformType type,
                                                            const VLSplines* splines, double factor1, double factor2);

  // The frame that travels with the outlines for the type.
  static std::shared_ptr<vl::BezierPath> createBoundPath(const vl::Rect& rect, VLTransformType type);

  // Whether the outlines must be subdivided before warping with these strengths.
  static bool mustDividePath(VLTransformType type, double factor1, double factor2);

  // The warp of one point inside the warp bounds.
  static vl::Point f_proc(VLTransformType type, const VLSplines* splines, const vl::Rect& bounds, vl::Point point,
                          double factor1, double factor2);

  // A four-corner envelope placing path `numLetter` of the array along the
  // curve of the along-line envelope; null without an envelope.
  static std::shared_ptr<VLSplines> splinesForAlongLine(const VLBezierPathArray& array, const vl::Rect& fullBounds,
                                                        size_t numLetter, const VLSplines* splines);

  // Curved envelope: the two four-point polygons blended by height, the cubic
  // of the blend evaluated at the relative x.
  static vl::Point newPoint(vl::Point point, const vl::Rect& bounds, const vl::Point upSpline[4],
                            const vl::Point downSpline[4]);
  // Four-corner (bilinear) envelope: up and down edges of two points each.
  static vl::Point newFramePoint(vl::Point point, const vl::Rect& bounds, const vl::Point upSpline[2],
                                 const vl::Point downSpline[2]);
  static vl::Point empty(vl::Point point, const vl::Rect& bounds, double factor1, double factor2);

  // Free-Points draws its offsets from this source (std::rand unless set);
  // an empty function restores std::rand.
  using RandomSource = std::function<int()>;
  static void setRandomSource(RandomSource source);

  // The routines of the types.
  static vl::Point diagSzhat(vl::Point p, const vl::Rect& b, double f1, double f2);
  static vl::Point rightLeft(vl::Point p, const vl::Rect& b, double f1, double f2);
  static vl::Point starWars(vl::Point p, const vl::Rect& b, double f1, double f2);
  static vl::Point szhatie(vl::Point p, const vl::Rect& b, double f1, double f2);
  static vl::Point vipukl(vl::Point p, const vl::Rect& b, double f1, double f2);
  static vl::Point provis(vl::Point p, const vl::Rect& b, double f1, double f2);
  static vl::Point arka(vl::Point p, const vl::Rect& b, double f1, double f2);
  static vl::Point izgib(vl::Point p, const vl::Rect& b, double f1, double f2);
  static vl::Point antiZabor(vl::Point p, const vl::Rect& b, double f1, double f2);
  static vl::Point zabor(vl::Point p, const vl::Rect& b, double f1, double f2);
  static vl::Point domik(vl::Point p, const vl::Rect& b, double f1, double f2);
  static vl::Point antiDomik(vl::Point p, const vl::Rect& b, double f1, double f2);
  static vl::Point ugolok(vl::Point p, const vl::Rect& b, double f1, double f2);
  static vl::Point fade(vl::Point p, const vl::Rect& b, double f1, double f2);
  static vl::Point circle(vl::Point p, const vl::Rect& b, double f1, double f2);
  static vl::Point semiCircle(vl::Point p, const vl::Rect& b, double f1, double f2);
  static vl::Point sinus(vl::Point p, const vl::Rect& b, double f1, double f2);
  static vl::Point stopSignum(vl::Point p, const vl::Rect& b, double f1, double f2);
  static vl::Point frame(vl::Point p, const vl::Rect& b, const VLSplines* splines);
  static vl::Point hvCurve(vl::Point p, const vl::Rect& b, const VLSplines* splines);
  static vl::Point oneLine(vl::Point p, const vl::Rect& b, const VLSplines* splines);
  static vl::Point alongLine(vl::Point p, const vl::Rect& b, const VLSplines* splines);
  static vl::Point freePoints(vl::Point p, const vl::Rect& b, double f1, double f2);
  static vl::Point circleFlipped(vl::Point p, const vl::Rect& b, double f1, double f2);
  static vl::Point semiCircleFlipped(vl::Point p, const vl::Rect& b, double f1, double f2);
};
