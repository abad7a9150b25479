#include "Platform/Graphics/Gradient.h"

#include <algorithm>
#include <cmath>

namespace vl {

Gradient::Gradient(const std::vector<RGBAColor>& colors, std::string colorSpaceName)
    : colorSpaceName_(std::move(colorSpaceName)) {
  for (size_t i = 0; i < colors.size(); ++i)
    stops_.push_back({colors[i], colors.size() == 1 ? 0.0 : double(i) / double(colors.size() - 1)});
}

Gradient::Gradient(std::vector<Stop> stops, std::string colorSpaceName)
    : stops_(std::move(stops)), colorSpaceName_(std::move(colorSpaceName)) {
  for (Stop& s : stops_) s.location = std::isfinite(s.location) ? std::clamp(s.location, 0.0, 1.0) : 0.0;
  std::stable_sort(stops_.begin(), stops_.end(), [](const Stop& a, const Stop& b) { return a.location < b.location; });
}

RGBAColor Gradient::interpolatedColorAtLocation(double location) const {
  if (stops_.empty()) return {0, 0, 0, 0};
  if (!(location > stops_.front().location)) return stops_.front().color;
  if (location >= stops_.back().location) return stops_.back().color;
  for (size_t i = 1; i < stops_.size(); ++i) {
    const Stop& a = stops_[i - 1];
    const Stop& b = stops_[i];
    if (location <= b.location) {
      double span = b.location - a.location;
      double t = span > 0 ? (location - a.location) / span : 1.0;
      return {a.color.red + (b.color.red - a.color.red) * t, a.color.green + (b.color.green - a.color.green) * t,
              a.color.blue + (b.color.blue - a.color.blue) * t, a.color.alpha + (b.color.alpha - a.color.alpha) * t};
    }
  }
  return stops_.back().color;
}

void Gradient::addStops(cairo_pattern_t* pattern) const {
  for (const Stop& s : stops_)
    cairo_pattern_add_color_stop_rgba(pattern, s.location, s.color.red, s.color.green, s.color.blue, s.color.alpha);
}

void Gradient::drawInRect(cairo_t* cr, const Rect& rect, double angle) const {
  if (!cr || rect.isEmpty() || stops_.empty()) return;
  const double rad = angle * M_PI / 180.0, dx = std::cos(rad), dy = std::sin(rad);
  // Project the corners onto the direction so the ramp spans the rectangle.
  const double cx = rect.midX(), cy = rect.midY();
  const double half = std::fabs(rect.width() / 2 * dx) + std::fabs(rect.height() / 2 * dy);
  cairo_pattern_t* p = cairo_pattern_create_linear(cx - dx * half, cy - dy * half, cx + dx * half, cy + dy * half);
  addStops(p);
  cairo_save(cr);
  cairo_rectangle(cr, rect.minX(), rect.minY(), rect.width(), rect.height());
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_pattern_destroy(p);
}

void Gradient::drawInRectRelativeCenter(cairo_t* cr, const Rect& rect, Point rc) const {
  if (!cr || rect.isEmpty() || stops_.empty()) return;
  const double cx = rect.midX() + rc.x * rect.width() / 2, cy = rect.midY() + rc.y * rect.height() / 2;
  double radius = 0;
  for (double x : {rect.minX(), rect.maxX()})
    for (double y : {rect.minY(), rect.maxY()}) radius = std::max(radius, std::hypot(x - cx, y - cy));
  cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, radius);
  addStops(p);
  cairo_save(cr);
  cairo_rectangle(cr, rect.minX(), rect.minY(), rect.width(), rect.height());
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_pattern_destroy(p);
}

}  // namespace vl
