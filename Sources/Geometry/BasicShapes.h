#pragma once
// Basic shapes: parametric outlines chosen by type number (compType) and drawn
// into a rectangle with up to two parameters. FLT_MAX marks a parameter that a
// shape does not have.
#include <cfloat>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Graphics/BezierPath.h"

using PathPtr = std::shared_ptr<vl::BezierPath>;

constexpr float kMissingShapeParameter = FLT_MAX;

int typeFromString(const std::string& name);
std::string stringFromType(int type);
void defaultParamForPathType(int type, const vl::Rect& rect, float* param1, float* param2);
// None for types without an outline.
PathPtr pathByTypeRect(int type, const vl::Rect& rect, float param1, float param2);
PathPtr pathByTypeRect(int type, const vl::Rect& rect);
// Mirrored vertically into the rectangle, for the y-up space of layers.
PathPtr pathFlippedByTypeRect(int type, const vl::Rect& rect, float param1, float param2);
PathPtr pathFlippedByTypeRect(int type, const vl::Rect& rect);
const std::vector<std::string>& shapes();

vl::BezierPath PathTriangle(double x, double y, double w, double h, int type);
vl::BezierPath PathPolygon(double x, double y, double w, double h, int corners);
vl::BezierPath PathCircle(double x, double y, double w, double h, double e);
vl::BezierPath PathRoundedRectangle(double x, double y, double w, double h, double e);
vl::BezierPath PathHexagon(double x, double y, double w, double h);
vl::BezierPath PathOctagon(double x, double y, double w, double h);
vl::BezierPath PathCross(double x, double y, double w, double h);
vl::BezierPath PathArrow(double x, double y, double w, double h);
vl::BezierPath PathTwoWayArrow(double x, double y, double w, double h);
vl::BezierPath PathTrapezoid(double x, double y, double w, double h, double e);
vl::BezierPath PathMoon(double x, double y, double w, double h, double e);
vl::BezierPath PathStar(double x, double y, double w, double h, double e, int points);
vl::BezierPath PathCloud(double x, double y, double w, double h);
vl::BezierPath PathCallout(double x, double y, double w, double h);
vl::BezierPath PathWave(double x, double y, double w, double h);
vl::BezierPath PathLine(double x, double y, double w, double h);
vl::BezierPath PathRect(double x, double y, double w, double h);

vl::Rect getFitRect(vl::Size s, vl::Size c);
void rotatePoint(double* x, double* y, double angle, vl::Point center);
bool pointInCircle(vl::Point p, vl::Point center, double radius);
