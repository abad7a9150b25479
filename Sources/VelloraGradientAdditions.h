#pragma once
// Operations on gradients: reading the stored (keyed-archive) form, the cached
// default grey ramp, the inverse and opacity variants and oval drawing; and
// the two stop edits of the gradient editor.
#include <cairo.h>

#include <cstddef>
#include <vector>

#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/Gradient.h"

namespace VelloraGradientAdditions {

// The gradient of stored data: the default gradient when the value holds no
// data (null, missing); data that is no gradient archive is logged and also
// answers the default gradient.
vl::Gradient gradientWithArchivedData(const vl::Value& stored);
// Made once: device black at 0, the grey half-way at 0.5, device white at 1.
const vl::Gradient& defaultGradient();

// The radial gradient drawn into the rectangle with elliptical rings: drawn
// into the square of the larger side, scaled to the rectangle, at the relative
// centre. Nothing for an empty rectangle.
void drawOvalInRect(const vl::Gradient& gradient, cairo_t* cr, const vl::Rect& rect, vl::Point relativeCenter);
// The same colours with each location l moved to 1 - l, in the colour space of
// the last colour.
vl::Gradient inverseGradient(const vl::Gradient& gradient);
// The same locations with each colour's opacity multiplied by the factor, in
// the colour space of the last colour.
vl::Gradient gradientWithOpacity(const vl::Gradient& gradient, double opacity);

}  // namespace VelloraGradientAdditions

namespace GradientControlAdditions {

// A new gradient with one more stop at the location, coloured as the
// receiver is there.
vl::Gradient gradientWithAddLocation(const vl::Gradient& gradient, double location);
// A new gradient whose stop at the index (in stop order) is moved to the
// location; an index out of range is logged and the stops are kept.
vl::Gradient gradientWithMoveIndex(const vl::Gradient& gradient, size_t index, double location);
// The stops first, first + 1, ... get the locations in order; indexes beyond
// the stops are logged and left out.
vl::Gradient gradientWithMoveIndexes(const vl::Gradient& gradient, size_t first, const std::vector<double>& locations);
// The stop at the index gets the colour (an index out of range is logged).
vl::Gradient gradientWithChangeColor(const vl::Gradient& gradient, const vl::Color& color, size_t index);
// Removes the colour stop at the index with its two midpoints and puts a new
// midpoint halfway between the colour stops on either side. Only inner colour
// stops (index - 2 and index + 2 exist) are removed; otherwise logged, unchanged.
vl::Gradient gradientWithRemoveIndex(const vl::Gradient& gradient, size_t index);
// The stop at the index removed.
vl::Gradient gradientWithoutIndex(const vl::Gradient& gradient, size_t index);
// The stop's location and colour; 0 and the default colour out of range.
double locationAtIndex(const vl::Gradient& gradient, size_t index);
vl::Color colorAtIndex(const vl::Gradient& gradient, size_t index);
// The first stop exactly at the location, scanning until a stop lies beyond
// it; -1 when none.
int indexAtLocation(const vl::Gradient& gradient, double location);

}  // namespace GradientControlAdditions
