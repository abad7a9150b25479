/*
 * Derives new gradients from existing ones without touching the input: an edit copies the stops,
 * alters the copy and builds a new Gradient. The first namespace works on whole gradients, the
 * second on single stops by index. Inverting, fading, recolouring and removing take the colour
 * space from the last stop's colour through spaceOfLastColour, while adding or moving one stop
 * keeps the gradient's own space. Editing with a bad index is logged, not thrown.
 */
#include "VelloraGradientAdditions.h"

#include <algorithm>

#include "Platform/Foundation/Log.h"

namespace {

using vl::Color;
using vl::Gradient;

// The colour with its opacity multiplied by factor, in its own space.
Color withAlphaFactor(const Color& c, double factor) {
  // The product is not clamped here: alpha 0.8 with factor 0.5 gives 0.4, but a factor above 1 can
  // pass 1.
  const double a = c.alpha() * factor;
  switch (c.model()) {
    case Color::Model::RGB: return Color::rgb(c.component(0), c.component(1), c.component(2), a, c.space());
    case Color::Model::Gray: return Color::white(c.component(0), a, c.space());
    case Color::Model::CMYK: return Color::cmyk(c.component(0), c.component(1), c.component(2), c.component(3), a);
    case Color::Model::Unknown: break;
  }
  // Colours of no known model are rebuilt from their red, green and blue, so they do not keep
  // their own space.
  return Color::rgb(c.red(), c.green(), c.blue(), a);
}

// A gradient's space taken from its last colour.
Color::Space spaceOfLastColour(const Gradient& g) {
  // Calling back() on an empty list would be undefined, so a gradient without stops answers its
  // own space.
  if (g.stops().empty()) return g.colorSpace();
  Color::Space s = g.stops().back().color.space();
  // A colour name is no space to blend in, so device RGB stands in for it.
  return s == Color::Space::Named ? Color::Space::DeviceRGB : s;
}

}  // namespace

namespace VelloraGradientAdditions {

vl::Gradient gradientWithArchivedData(const vl::Value& stored) {
  // A missing value is normal and stays silent; a value of another kind, such as a string, is
  // logged before the default is used.
  if (!stored.isData()) {
    if (!stored.isNull())
      vl::logMessage("gradientWithArchivedData: a %s is no stored gradient", vl::Value::typeName(stored.type()));
    return defaultGradient();
  }
  if (auto g = Gradient::gradientWithArchivedData(stored.dataValue())) return *g;
  return defaultGradient();
}

const vl::Gradient& defaultGradient() {
  using Space = Color::Space;
  static const Gradient g({{Color::white(0, 1, Space::DeviceWhite), 0.0},
                           {Color::white(0.5, 1, Space::DeviceWhite), 0.5},
                           {Color::white(1, 1, Space::DeviceWhite), 1.0}},
                          Space::DeviceWhite);
  return g;
}

void drawOvalInRect(const vl::Gradient& gradient, cairo_t* cr, const vl::Rect& rect, vl::Point relativeCenter) {
  // Written as !(x > 0) so that NaN sizes are refused too; a zero side would make a scale of 0,
  // which is divided by below.
  if (!cr || !(rect.width() > 0) || !(rect.height() > 0)) return;
  // For a 200 x 100 rectangle m is 200, sx 1 and sy 0.5, so the 200 x 200 square comes out 100
  // high.
  const double m = std::max(rect.width(), rect.height());
  const double sx = rect.width() / m, sy = rect.height() / m;
  cairo_save(cr);
  // The scale also acts on the origin, which is why the square's corner is divided by it: with sy
  // 0.5, y 30 becomes 60 and lands on 30 again.
  cairo_scale(cr, sx, sy);
  // Circles of the square become ellipses of the rectangle.
  const vl::Rect square(rect.minX() / sx, rect.minY() / sy, m, m);
  gradient.drawInRectRelativeCenter(cr, square, relativeCenter);
  cairo_restore(cr);
}

vl::Gradient inverseGradient(const vl::Gradient& gradient) {
  std::vector<Gradient::Stop> stops;
  // Stops at 0, 0.3 and 1 go to 1, 0.7 and 0. The space is still read from the input's last stop,
  // although that one now lies at the start.
  for (const Gradient::Stop& s : gradient.stops()) stops.push_back({s.color, 1.0 - s.location});
  return Gradient(std::move(stops), spaceOfLastColour(gradient));
}

vl::Gradient gradientWithOpacity(const vl::Gradient& gradient, double opacity) {
  std::vector<Gradient::Stop> stops;
  for (const Gradient::Stop& s : gradient.stops()) stops.push_back({withAlphaFactor(s.color, opacity), s.location});
  return Gradient(std::move(stops), spaceOfLastColour(gradient));
}

}  // namespace VelloraGradientAdditions

namespace GradientControlAdditions {

vl::Gradient gradientWithAddLocation(const vl::Gradient& gradient, double location) {
  std::vector<Gradient::Stop> stops = gradient.stops();
  // The colour is sampled from the gradient as it was, so the new stop matches what was already
  // shown there. It is appended at the end whatever its location.
  stops.push_back({gradient.interpolatedColorAtLocation(location), location});
  return Gradient(std::move(stops), gradient.colorSpace());
}

vl::Gradient gradientWithMoveIndex(const vl::Gradient& gradient, size_t index, double location) {
  std::vector<Gradient::Stop> stops = gradient.stops();
  if (index < stops.size())
    stops[index].location = location;
  else
    vl::logMessage("gradientWithMoveIndex: no stop %zu of %zu", index, stops.size());
  return Gradient(std::move(stops), gradient.colorSpace());
}

vl::Gradient gradientWithMoveIndexes(const vl::Gradient& gradient, size_t first, const std::vector<double>& locations) {
  std::vector<Gradient::Stop> stops = gradient.stops();
  // Indexes mean the stops as they were on entry, since the moves are all made before a Gradient
  // is built. With 4 stops, first 2 and three locations, stops 2 and 3 move and index 4 is logged.
  for (size_t i = 0; i < locations.size(); ++i) {
    if (first + i < stops.size())
      stops[first + i].location = locations[i];
    else
      vl::logMessage("gradientWithMoveIndexes: no stop %zu of %zu", first + i, stops.size());
  }
  return Gradient(std::move(stops), spaceOfLastColour(gradient));
}

vl::Gradient gradientWithChangeColor(const vl::Gradient& gradient, const vl::Color& color, size_t index) {
  std::vector<Gradient::Stop> stops = gradient.stops();
  if (index < stops.size())
    stops[index].color = color;
  else
    vl::logMessage("gradientWithChangeColor: no stop %zu of %zu", index, stops.size());
  // Built in two steps so that the space is read from the edited stops: recolouring the last stop
  // can change the gradient's space.
  Gradient changed(std::move(stops), gradient.colorSpace());
  return Gradient(changed.stops(), spaceOfLastColour(changed));
}

vl::Gradient gradientWithRemoveIndex(const vl::Gradient& gradient, size_t index) {
  const std::vector<Gradient::Stop>& source = gradient.stops();
  // Lets through 2 to size - 3, so 2, 3 and 4 of 7 stops. Whether the index is a colour stop and
  // not a midpoint is up to the caller.
  if (index < 2 || index + 2 >= source.size()) {
    vl::logMessage("gradientWithRemoveIndex: stop %zu of %zu is no inner colour stop", index, source.size());
    return gradient;
  }
  // With stops at 0, 0.25, 0.5, 0.75 and 1 and index 2, the middle is 0.5, the loop keeps 0 and 1,
  // and a new midpoint goes in at 0.5.
  const double middle = (source[index - 2].location + source[index + 2].location) / 2;
  std::vector<Gradient::Stop> stops;
  for (size_t i = 0; i < source.size(); ++i)
    if (i + 1 < index || i > index + 1) stops.push_back(source[i]);
  const Gradient without(std::move(stops), spaceOfLastColour(gradient));
  // Added only after the three stops are gone, so its colour is blended from the remaining
  // neighbours and not from the removed colour.
  return gradientWithAddLocation(without, middle);
}

vl::Gradient gradientWithoutIndex(const vl::Gradient& gradient, size_t index) {
  std::vector<Gradient::Stop> stops = gradient.stops();
  if (index < stops.size())
    stops.erase(stops.begin() + static_cast<std::ptrdiff_t>(index));
  else
    vl::logMessage("gradientWithoutIndex: no stop %zu of %zu", index, stops.size());
  // As in gradientWithChangeColor, the space is read after the edit, so removing the last stop
  // leaves the choice to the one before it.
  Gradient without(std::move(stops), gradient.colorSpace());
  return Gradient(without.stops(), spaceOfLastColour(without));
}

double locationAtIndex(const vl::Gradient& gradient, size_t index) {
  return index < gradient.stops().size() ? gradient.stops()[index].location : 0.0;
}

vl::Color colorAtIndex(const vl::Gradient& gradient, size_t index) {
  return index < gradient.stops().size() ? gradient.stops()[index].color : vl::Color();
}

int indexAtLocation(const vl::Gradient& gradient, double location) {
  const auto& stops = gradient.stops();
  for (size_t i = 0; i < stops.size(); ++i) {
    // The comparison is exact, so pass a location read from the gradient: 0.1 + 0.2 does not find
    // a stop at 0.3.
    if (stops[i].location == location) return static_cast<int>(i);
    if (stops[i].location > location) break;
  }
  return -1;
}

}  // namespace GradientControlAdditions
