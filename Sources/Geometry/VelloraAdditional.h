#pragma once
// Operations the program adds to the path type: rounded rectangles, moving and
// fitting, subdivision before warping, arc length and points along a cubic,
// the stored property-list form, the rectangle hit test and one-page PDF data.
#include <memory>

#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/BezierPath.h"

namespace Procedural {
class MultiShape;
}

namespace VelloraAdditional {

vl::BezierPath bezierPathWithRoundedRect(const vl::Rect& rect, double cornerRadius);
void appendBezierPathWithRoundedRect(vl::BezierPath& path, const vl::Rect& rect, double cornerRadius);
// Open outline turning each corner with a cubic whose controls lie on the corner.
vl::BezierPath bezierPathWithRect(const vl::Rect& rect, double cornerRadius);

void translateToZero(vl::BezierPath& path);
void translateForScale(vl::BezierPath& path, double factor);
void transformToFitInRect(vl::BezierPath& path, const vl::Rect& rect);

// Straight segments cut into pieces about one point long, then flattened at
// 0.02 with round caps. Answers `path` itself when there is nothing to cut.
std::shared_ptr<vl::BezierPath> divide(const std::shared_ptr<vl::BezierPath>& path);
vl::BezierPath divide(const vl::BezierPath& path);

vl::Point pointForPartSpline(double t, vl::Point p0, vl::Point p1, vl::Point p2, vl::Point p3);
vl::Point pointProportionalForPartSpline(double fraction, vl::Point p0, vl::Point p1, vl::Point p2, vl::Point p3);
// Arc length at flatness 0.02; closing segments are not measured.
double length(const vl::BezierPath& path);

bool isEqual(const vl::BezierPath& a, const vl::BezierPath& b);
bool containsCurveElement(const vl::BezierPath& path);

// {"elements": [{"element": "MOVETO", "point": "{x, y}"}, ...]}
vl::Value propertyListRepresentation(const vl::BezierPath& path);
// Appends the stored elements; unusable entries are skipped.
void loadPropertyListRepresentation(vl::BezierPath& path, const vl::Value& plist);

bool intersectsRect(const vl::BezierPath& path, const vl::Rect& rect);

// A complete one-page PDF with the path filled black; empty for an empty path.
vl::Data pdfData(const vl::BezierPath& path);

// The outline set of the path's non-self-intersecting polygons (empty when it
// has none), contour type 0.
Procedural::MultiShape multiShape(const vl::BezierPath& path);

}  // namespace VelloraAdditional
