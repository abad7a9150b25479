/*
 * Keeps an SVG drawing as styled paths and gradients, recolours it and paints it through cairo. A
 * parser supplies the shapes, gradients, view box and key colour; drawInContext sets up the
 * coordinate system and lets each shape draw itself, looking up gradients in the document by
 * identifier. Recolouring stores changed colours beside the original ones, so it can be repeated
 * or undone without loss. Each gradient caches its converted stops and drops that cache whenever
 * its stops or their colours change. Shapes and gradients are held by shared pointer, so a
 * separate copy needs clone.
 */
#include "Geometry/SVG/KZSVGDocument.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Geometry/SVG/KZSVGParser.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "VelloraColorAdditions.h"

namespace {

void setSource(cairo_t* cr, const vl::Color& c) {
  const vl::RGBAColor rgba = VelloraColorAdditions::toRGBAColor(c);
  cairo_set_source_rgba(cr, rgba.red, rgba.green, rgba.blue, rgba.alpha);
}

}  // namespace

// Shifts hue, saturation and brightness and keeps the original alpha. Hue is cyclic and wraps
// once, so 0.9 + 0.3 becomes 0.2 and 0.1 - 0.3 becomes 0.8; dH must therefore lie within -1 to 1.
// Saturation and brightness stop at 0 and 1.
vl::Color svgRecoloured(const vl::Color& c, double dH, double dS, double dB) {
  double h = VelloraColorAdditions::hue(c) + dH;
  if (h < 0) h += 1;
  if (h > 1) h -= 1;
  const double s = std::clamp(VelloraColorAdditions::saturation(c) + dS, 0.0, 1.0);
  const double b = std::clamp(VelloraColorAdditions::brightness(c) + dB, 0.0, 1.0);
  vl::Color out = VelloraColorAdditions::colorFromHSB(static_cast<float>(h), static_cast<float>(s),
                                                      static_cast<float>(b));
  const vl::RGBAColor rgba = VelloraColorAdditions::toRGBAColor(out);
  return vl::Color::rgb(rgba.red, rgba.green, rgba.blue, c.alpha());
}

// --- KZStyledPath ----------------------------------------------------------------

std::shared_ptr<KZStyledPath> KZStyledPath::styledPathWithBezierPath(
    vl::BezierPath path, std::optional<vl::Color> fillColor, std::optional<std::string> fillColorURL,
    std::optional<vl::Color> strokeColor, double strokeWeight, std::optional<std::vector<double>> dashArray,
    double miterLimit, vl::LineCapStyle lineCap, vl::LineJoinStyle lineJoin, std::string identifier) {
  auto shape = std::make_shared<KZStyledPath>();
  shape->path_ = std::move(path);
  // The stroke settings live in the path itself, so they can be written only after the path has
  // been moved in.
  shape->path_.setLineWidth(strokeWeight);
  shape->path_.setMiterLimit(miterLimit);
  shape->path_.setLineCapStyle(lineCap);
  shape->path_.setLineJoinStyle(lineJoin);
  // The phase starts at 0, and setDashPhase can change it later. Without a dash array the path
  // keeps the dashes it came with.
  if (dashArray) shape->path_.setLineDash(*dashArray, 0);
  shape->fillColor_ = std::move(fillColor);
  shape->fillColorURL_ = std::move(fillColorURL);
  shape->strokeColor_ = std::move(strokeColor);
  shape->identifier_ = std::move(identifier);
  return shape;
}

void KZStyledPath::setDashPhase(double phase) {
  vl::StrokeStyle style = path_.strokeStyle();
  // A phase has no meaning without a pattern, so the pattern must be set first; otherwise the call
  // has no effect.
  if (style.dashPattern.empty() || !std::isfinite(phase)) return;
  path_.setLineDash(style.dashPattern, phase);
}

// Makes the gradient cairo's current source and returns false when nothing should be painted. The
// source must be set before the caller fills or strokes, and the current path is left alone.
bool KZStyledPath::setGradientSource(cairo_t* cr, const KZGradient& gradient) const {
  // Has to be tested here, because nsGradient replaces an empty list with black stops.
  if (gradient.stopsArray().empty()) return false;  // paints nothing
  vl::AffineTransform m = paintTransform_;
  if (gradient.gradientUnits() != "userSpaceOnUse") {
    // Gradient coordinates are fractions of the shape's box, which a box without width or height
    // cannot define. The negated comparison also rejects NaN.
    if (!(userBounds_.size.width > 0) || !(userBounds_.size.height > 0)) return false;
    // Maps the unit square onto the box: with origin (10, 20) and size 100 by 50, the gradient
    // point (0.5, 0.5) lands on (60, 45).
    m.prepend({userBounds_.size.width, 0, 0, userBounds_.size.height, userBounds_.origin.x, userBounds_.origin.y});
  }
  // Prepended last and so applied first: gradient points pass through the gradient's own
  // transform, then the box, then paintTransform_.
  m.prepend(gradient.gradientTransform());
  // Cairo's pattern matrix maps from user space to pattern space, the opposite direction to m. A
  // transform that cannot be inverted paints nothing.
  const std::optional<vl::AffineTransform> inverse = m.inverted();
  if (!inverse) return false;
  const std::vector<vl::Gradient::Stop>& stops = gradient.nsGradient().stops();
  const vl::Point p1 = gradient.point1(), p2 = gradient.point2();
  const bool radial = gradient.gradientType() == "radialGradient";
  // A gradient without extent paints its last colour.
  if ((!radial && p1.x == p2.x && p1.y == p2.y) || (radial && !(gradient.radius() > 0))) {
    const vl::RGBAColor c = VelloraColorAdditions::toRGBAColor(stops.back().color);
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
    return true;
  }
  cairo_pattern_t* pattern;
  if (radial) {
    // The focus inside the circle (SVG 1.1 moves it onto the edge).
    vl::Point f = p1;
    const double r = gradient.radius(), d = std::hypot(f.x - p2.x, f.y - p2.y);
    // With centre (0, 0), radius 10 and focus (20, 0), the distance 20 exceeds 9.99 and the focus
    // moves to (9.99, 0). The division is sound because d is above a positive radius times 0.999.
    if (d > r * 0.999) f = {p2.x + (f.x - p2.x) * r * 0.999 / d, p2.y + (f.y - p2.y) * r * 0.999 / d};
    pattern = cairo_pattern_create_radial(f.x, f.y, 0, p2.x, p2.y, r);
  } else {
    pattern = cairo_pattern_create_linear(p1.x, p1.y, p2.x, p2.y);
  }
  for (const vl::Gradient::Stop& stop : stops) {
    const vl::RGBAColor c = VelloraColorAdditions::toRGBAColor(stop.color);
    cairo_pattern_add_color_stop_rgba(pattern, stop.location, c.red, c.green, c.blue, c.alpha);
  }
  const std::string& spread = gradient.spreadMethod();
  // Unknown spread names, like an empty one, continue the end colours.
  cairo_pattern_set_extend(pattern, spread == "reflect"  ? CAIRO_EXTEND_REFLECT
                                    : spread == "repeat" ? CAIRO_EXTEND_REPEAT
                                                         : CAIRO_EXTEND_PAD);
  cairo_matrix_t matrix;
  cairo_matrix_init(&matrix, inverse->m11, inverse->m12, inverse->m21, inverse->m22, inverse->tX, inverse->tY);
  cairo_pattern_set_matrix(pattern, &matrix);
  cairo_set_source(cr, pattern);
  // The context holds its own reference to the pattern, so this releases only the one obtained at
  // creation.
  cairo_pattern_destroy(pattern);
  return true;
}

// Narrows the clip to the painted extents plus one unit on each side, so 10 to 20 becomes 9 to 21.
// It consumes the current path, so callers must set theirs again, and the clip lasts until their
// cairo_restore.
void KZStyledPath::clipToExtents(cairo_t* cr, bool stroked) const {
  vl::setCairoPath(cr, path_);
  // Must precede the extents query, since line width, joins and caps determine how far a stroke
  // reaches.
  vl::setCairoStrokeStyle(cr, path_.strokeStyle());
  double x1, y1, x2, y2;
  if (stroked)
    cairo_stroke_extents(cr, &x1, &y1, &x2, &y2);
  else
    cairo_fill_extents(cr, &x1, &y1, &x2, &y2);
  // Without this the rectangle would be added to the shape's outline and both would form the clip.
  cairo_new_path(cr);
  cairo_rectangle(cr, x1 - 1, y1 - 1, x2 - x1 + 2, y2 - y1 + 2);
  cairo_clip(cr);
}

// Paints with clips, gradients and opacity. The early returns come before cairo_save, so saves and
// restores stay balanced. A missing stroke gradient, unlike a missing fill gradient, costs only
// the stroke.
void KZStyledPath::draw(cairo_t* cr, const KZSVGDocument& document) const {
  if (path_.isEmpty()) return;
  const std::shared_ptr<KZGradient> fillGradient = fillColorURL_ ? document.gradientAtURL(*fillColorURL_) : nullptr;
  // A shape whose gradient is missing draws nothing at all.
  if (fillColorURL_ && !fillGradient) return;
  const std::shared_ptr<KZGradient> strokeGradient =
      strokeColorURL_ ? document.gradientAtURL(*strokeColorURL_) : nullptr;
  cairo_save(cr);
  for (const vl::BezierPath& clip : clips_) {
    vl::setCairoPath(cr, clip);
    // Cairo intersects each new clip with the current one, so only the area common to all clips
    // remains.
    cairo_clip(cr);
  }
  // Fading fill and stroke separately would let the fill show through the inner half of the
  // stroke.
  const bool group = opacity_ < 1;
  if (group) {
    // Faded as one: drawn into a group no larger than the shape and its stroke.
    clipToExtents(cr, true);
    cairo_push_group(cr);
  }
  fill(cr, fillGradient.get());
  stroke(cr, strokeGradient.get());
  if (group) {
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, std::clamp(opacity_, 0.0, 1.0));
  }
  cairo_restore(cr);
}

// Works without a document, so gradient references cannot be resolved: the fill uses its solid
// colour, if there is one, and a gradient stroke is left out. Clips and opacity_ are not applied.
void KZStyledPath::drawStyledPath(cairo_t* cr) const {
  fill(cr, nullptr);
  stroke(cr);
}

// Fills with the gradient passed in, whatever the shape itself refers to.
void KZStyledPath::drawStyledPathWithGradient(cairo_t* cr, const KZGradient& gradient) const {
  fill(cr, &gradient);
  stroke(cr);
}

// Without a gradient, a changed colour takes precedence over the original. With one, the changed
// colour plays no part, because recolouring reaches gradients through their stops. fillOpacity_
// acts only on the gradient; a solid colour brings its own alpha.
void KZStyledPath::fill(cairo_t* cr, const KZGradient* gradient) const {
  if (path_.isEmpty()) return;
  if (!gradient) {
    const std::optional<vl::Color>& color = changedFillColor_ ? changedFillColor_ : fillColor_;
    if (!color) return;
    vl::setCairoPath(cr, path_);
    setSource(cr, *color);
    cairo_fill(cr);
    return;
  }
  paintGradient(cr, *gradient, fillOpacity_, false);
}

void KZStyledPath::paintGradient(cairo_t* cr, const KZGradient& gradient, double opacity, bool stroking) const {
  cairo_save(cr);
  vl::setCairoPath(cr, path_);
  if (stroking) vl::setCairoStrokeStyle(cr, path_.strokeStyle());
  const bool faded = opacity < 1;
  if (faded) {
    // Faded through a group no larger than what is painted.
    clipToExtents(cr, stroking);
    cairo_push_group(cr);
    // clipToExtents has consumed the path, so it is set again for painting inside the group.
    vl::setCairoPath(cr, path_);
  }
  if (setGradientSource(cr, gradient)) {
    if (stroking)
      cairo_stroke(cr);
    else
      cairo_fill(cr);
  }
  // When no source was set the path is still pending, and cairo_restore does not remove it, so it
  // would leak into later drawing.
  cairo_new_path(cr);
  if (faded) {
    // The group must be popped even when nothing was painted into it, to match the push.
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, std::clamp(opacity, 0.0, 1.0));
  }
  cairo_restore(cr);
}

void KZStyledPath::stroke(cairo_t* cr, const KZGradient* gradient) const {
  if (path_.lineWidth() <= 0 || path_.isEmpty()) return;
  const bool hasStroke = strokeColor_ || strokeColorURL_;
  // A recoloured shape strokes in its new fill only where it had a stroke.
  if (changedFillColor_ && !hasStroke) return;
  // An unrecoloured gradient stroke never falls back to the solid colour: without a gradient
  // object it paints nothing. Once recoloured, the same shape strokes in the plain new fill
  // colour.
  if (!changedFillColor_ && strokeColorURL_) {
    if (gradient) paintGradient(cr, *gradient, strokeOpacity_, true);
    return;
  }
  const std::optional<vl::Color>& color = changedFillColor_ ? changedFillColor_ : strokeColor_;
  if (!color) return;
  vl::setCairoPath(cr, path_);
  vl::setCairoStrokeStyle(cr, path_.strokeStyle());
  setSource(cr, *color);
  cairo_stroke(cr);
}

void KZStyledPath::applyTransform(const vl::AffineTransform& t) {
  const vl::StrokeStyle style = path_.strokeStyle();
  path_ = path_.transformed(t);
  path_.setStrokeStyle(style);
}

// --- KZGradient --------------------------------------------------------------------

std::shared_ptr<KZGradient> KZGradient::gradientLinearWithPoint1(vl::Point p1, vl::Point p2, std::string identifier,
                                                                 std::string gradientUnits) {
  auto g = std::make_shared<KZGradient>();
  g->gradientType_ = "linearGradient";
  g->point1_ = p1;
  g->point2_ = p2;
  g->identifier_ = std::move(identifier);
  g->gradientUnits_ = std::move(gradientUnits);
  return g;
}

// Radial gradients reuse the two points of the linear kind: point1 is the focus and point2 the
// centre. setGradientSource depends on this order.
std::shared_ptr<KZGradient> KZGradient::gradientRadialWithPointF(vl::Point focus, vl::Point centre, double radius,
                                                                 std::string identifier, std::string gradientUnits) {
  auto g = std::make_shared<KZGradient>();
  g->gradientType_ = "radialGradient";
  g->point1_ = focus;
  g->point2_ = centre;
  g->radius_ = radius;
  g->identifier_ = std::move(identifier);
  g->gradientUnits_ = std::move(gradientUnits);
  return g;
}

// Keeps offsets from decreasing: 0.6 after 0.8 is stored as 0.8, and a missing offset repeats the
// previous one. The first stop must bring an offset, because the next call reads it with at().
void KZGradient::addStop(vl::Dictionary stop) {
  if (!stops_.empty()) {
    const double previous = stops_.back().dictionaryValue().at("offset").doubleValue();
    const auto offset = stop.find("offset");
    if (offset == stop.end() || offset->second.doubleValue() < previous) stop["offset"] = vl::Value(previous);
  }
  stops_.push_back(vl::Value(std::move(stop)));
  gradient_.reset();
}

void KZGradient::changeColorsWithDeltaHue(double dH, double dS, double dB) {
  for (vl::Value& v : stops_) {
    vl::Dictionary stop = v.dictionaryValue();
    const vl::Color color = vl::ValueConvert<vl::Color>::from(stop["stop-color"]);
    // Computed from the original colour each time, so repeated calls replace one another and do
    // not add up.
    stop["changed stop-color"] = vl::ValueConvert<vl::Color>::to(svgRecoloured(color, dH, dS, dB));
    v = vl::Value(std::move(stop));
  }
  gradient_.reset();
}

void KZGradient::resetChangedColors() {
  for (vl::Value& v : stops_) {
    vl::Dictionary stop = v.dictionaryValue();
    stop.erase("changed stop-color");
    v = vl::Value(std::move(stop));
  }
  gradient_.reset();
}

// Builds the converted gradient on first use and caches it. The returned reference is valid only
// until a stop is added or colours change, since both discard the cache.
const vl::Gradient& KZGradient::nsGradient() const {
  if (gradient_) return *gradient_;
  // The first stop can speak for all, because recolouring and resetting each go through the whole
  // list.
  const bool changed = !stops_.empty() && stops_.front().dictionaryValue().count("changed stop-color");
  std::vector<vl::Gradient::Stop> stops;
  for (const vl::Value& v : stops_) {
    const vl::Dictionary& stop = v.dictionaryValue();
    const auto color = stop.find(changed ? "changed stop-color" : "stop-color");
    const auto offset = stop.find("offset");
    // A stop without a colour becomes white, one without an offset sits at 0.
    stops.push_back({color != stop.end() ? vl::ValueConvert<vl::Color>::from(color->second) : vl::Color::rgb(1, 1, 1),
                     offset != stop.end() ? offset->second.doubleValue() : 0.0});
  }
  if (stops.empty()) stops = {{vl::Color::rgb(0, 0, 0), 0}, {vl::Color::rgb(0, 0, 0), 1}};
  // A single stop is repeated at offset 1, so the gradient has two ends of one colour.
  if (stops.size() == 1) stops.push_back({stops.front().color, 1});
  gradient_ = vl::Gradient(std::move(stops));
  return *gradient_;
}

// --- KZSVGDocument -------------------------------------------------------------------

std::shared_ptr<KZSVGDocument> KZSVGDocument::documentWithSVGData(const vl::Data& data) {
  KZSVGParser parser(data);
  // Data that cannot be parsed gives null, so callers must check the result.
  if (!parser.parse()) return nullptr;
  return documentWithParser(parser);
}

std::shared_ptr<KZSVGDocument> KZSVGDocument::documentWithParser(const KZSVGParser& parser) {
  auto doc = std::make_shared<KZSVGDocument>();
  doc->shapes_ = parser.paths();
  doc->gradients_ = parser.gradients();
  doc->viewBox_ = parser.viewBox();
  doc->size_ = parser.viewBox().size;
  doc->keyColor_ = parser.keyColor();
  for (const auto& shape : doc->shapes_) {
    if (!shape->fillColor()) continue;
    // Collects distinct solid fills in order of first appearance; shapes filled only by a gradient
    // add nothing.
    if (std::find(doc->colors_.begin(), doc->colors_.end(), *shape->fillColor()) == doc->colors_.end())
      doc->colors_.push_back(*shape->fillColor());
  }
  return doc;
}

std::shared_ptr<KZSVGDocument> KZSVGDocument::clone() const {
  // The copied document at first shares its shapes and gradients with this one. The two loops
  // replace them with copies, without which recolouring the clone would also recolour the
  // original.
  auto doc = std::make_shared<KZSVGDocument>(*this);
  for (auto& shape : doc->shapes_) shape = std::make_shared<KZStyledPath>(*shape);
  for (auto& gradient : doc->gradients_) gradient = std::make_shared<KZGradient>(*gradient);
  return doc;
}

vl::Rect KZSVGDocument::bounds() const {
  vl::Rect all;
  bool first = true;
  for (const auto& shape : shapes_) {
    const vl::Rect b = shape->bounds();
    // The first box replaces the default rectangle instead of joining it, so the origin is not
    // drawn into the result. A document without shapes returns the default rectangle.
    all = first ? b : all.unionWith(b);
    first = false;
  }
  return all;
}

// Estimates drawing effort from the outlines without painting. Pieces of outline are clipped to
// the pixel area for their length and counted in a coarse grid, where crowded cells stand for many
// edges close together. An invalid scale or size returns the default cost.
KZSVGDocument::DrawingCost KZSVGDocument::drawingCost(double scale, int pixelsWide, int pixelsHigh) const {
  DrawingCost cost;
  if (!(scale > 0) || pixelsWide <= 0 || pixelsHigh <= 0) return cost;
  const vl::Rect r = viewBox_.size.width > 0 && viewBox_.size.height > 0 ? viewBox_ : bounds();
  const double w = pixelsWide, h = pixelsHigh;
  // At most 128 x 128 cells of at least 8 pixels.
  const double cell = std::max(8.0, std::max(w, h) / 128);
  // An area of 2048 by 1024 gives cells of 16 pixels in a 128 by 64 grid; 400 by 300 stays at 8
  // pixels and gives 50 by 38.
  const int cellsX = static_cast<int>(std::ceil(w / cell)), cellsY = static_cast<int>(std::ceil(h / cell));
  std::vector<double> cells(static_cast<size_t>(cellsX) * static_cast<size_t>(cellsY), 0);
  size_t pieces = 0;
  constexpr size_t kMaxPieces = 4000000;
  const auto toPixels = [&](vl::Point p) { return vl::Point{(p.x - r.origin.x) * scale, (p.y - r.origin.y) * scale}; };
  const double diagonal = std::hypot(w, h);
  // A stroked piece also has its ends, as long as the stroke is wide (within the area).
  const auto piece = [&](vl::Point a, vl::Point b, double weight, double ends) {
    // Counted before clipping, so pieces outside the area also use up the limit and bound the
    // total work.
    ++pieces;
    a = toPixels(a);
    b = toPixels(b);
    // The part inside the pixel area (Liang-Barsky).
    double t0 = 0, t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy}, q[4] = {a.x, w - a.x, a.y, h - a.y};
    for (int i = 0; i < 4; ++i) {
      if (p[i] == 0) {
        // The piece runs parallel to this edge and lies outside it, so no part can be visible.
        if (q[i] < 0) return;
        continue;
      }
      // A negative p enters across the edge and raises t0, a positive one leaves and lowers t1.
      // From x = -50 to 150 in a width of 100, t runs from 50 / 200 = 0.25 to 150 / 200 = 0.75,
      // leaving 100 pixels.
      const double t = q[i] / p[i];
      if (p[i] < 0) t0 = std::max(t0, t);
      else t1 = std::min(t1, t);
    }
    if (!(t0 <= t1)) return;
    const vl::Point c{a.x + t0 * dx, a.y + t0 * dy}, d{a.x + t1 * dx, a.y + t1 * dy};
    const double length = std::hypot(d.x - c.x, d.y - c.y);
    if (!std::isfinite(length) || !std::isfinite(c.x) || !std::isfinite(c.y)) return;
    cost.outlinePixels += (length + ends) * weight;
    // Wide strokes on short pieces crowd their cells more. With cell 8, length 4, ends 16 and
    // weight 2 the result is 2 * (1 + 16 / 8) = 6. Using at least one cell as divisor covers
    // pieces of no length. The pixel sum above must use the unraised weight.
    weight *= 1 + ends / std::max(length, cell);
    // Samples lie less than a cell apart: length 40 with cell 8 gives 6 steps. Adding 1 also keeps
    // the division by steps valid for a piece of no length.
    const int steps = static_cast<int>(length / cell) + 1;
    int lastCell = -1;
    for (int i = 0; i <= steps; ++i) {
      const double t = static_cast<double>(i) / steps;
      // A point exactly on the right or bottom edge can compute an index one past the grid, and
      // the clamp puts it in the last cell.
      const int cx = std::clamp(static_cast<int>((c.x + t * (d.x - c.x)) / cell), 0, cellsX - 1);
      const int cy = std::clamp(static_cast<int>((c.y + t * (d.y - c.y)) / cell), 0, cellsY - 1);
      const int index = cy * cellsX + cx;
      // Successive samples in the same cell count once, so the weight does not depend on how
      // densely a piece is sampled.
      if (index != lastCell) cells[static_cast<size_t>(index)] += weight;
      lastCell = index;
    }
  };
  const auto outline = [&](const vl::BezierPath& path, double weight, double strokeWidth) {
    // A stroke 3 wide at scale 2 has two ends of 6 pixels, so 12. The diagonal caps each end for
    // huge widths.
    const double ends = 2 * std::min(strokeWidth * scale, diagonal);
    vl::Point current{0, 0}, start{0, 0};
    for (const vl::BezierPath::Element& e : path.elements()) {
      if (pieces > kMaxPieces) return;
      switch (e.type) {
        case vl::PathElement::MoveTo: current = start = e.points[0]; break;
        case vl::PathElement::LineTo:
          piece(current, e.points[0], weight, ends);
          current = e.points[0];
          break;
        case vl::PathElement::CurveTo:
          // A curve is measured along its control polygon, which is never shorter than the curve,
          // so no flattening is needed.
          piece(current, e.points[0], weight, ends);
          piece(e.points[0], e.points[1], weight, ends);
          piece(e.points[1], e.points[2], weight, ends);
          current = e.points[2];
          break;
        case vl::PathElement::ClosePath:
          piece(current, start, weight, ends);
          // Drawing that continues after a close without a move starts from this point.
          current = start;
          break;
      }
    }
  };
  for (const auto& shape : shapes_) {
    const bool filled = shape->fillColor() || shape->fillColorURL();
    const bool stroked = (shape->strokeColor() || shape->strokeColorURL()) && shape->path().lineWidth() > 0;
    if (!filled && !stroked) continue;
    if (filled) outline(shape->path(), 1, 0);
    // A stroke has an edge on either side of the path, hence weight 2.
    if (stroked) outline(shape->path(), 2, shape->path().lineWidth());
    for (const vl::BezierPath& clip : shape->clips()) outline(clip, 1, 0);
    if (pieces > kMaxPieces) {
      // Infinity tells the caller that the drawing went over the limit, which a partial sum would
      // hide.
      cost.outlinePixels = cost.pairsPerCell = std::numeric_limits<double>::infinity();
      return cost;
    }
  }
  // Edges sharing a cell are counted in pairs: a weight of 5 gives 5 * 4 / 2 = 10. Occupied cells
  // weigh at least 1 and empty ones 0, so no term is negative.
  for (const double c : cells) cost.pairsPerCell += c * (c - 1) / 2;
  return cost;
}

// The string must equal the identifier exactly; no prefix is removed here. With duplicate
// identifiers the first gradient wins, and an unknown one gives null.
std::shared_ptr<KZGradient> KZSVGDocument::gradientAtURL(const std::string& identifier) const {
  for (const auto& g : gradients_)
    if (g->identifier() == identifier) return g;
  return nullptr;
}

void KZSVGDocument::drawInContext(cairo_t* cr) const {
  const vl::Rect r = viewBox_.size.width > 0 && viewBox_.size.height > 0 ? viewBox_ : bounds();
  cairo_save(cr);
  // SVG's y axis points down: (x, y) -> (x - o.x, h - y - o.y) with R's origin o and height h.
  cairo_matrix_t flip;
  cairo_matrix_init(&flip, 1, 0, 0, -1, -r.origin.x, r.size.height + r.origin.y);
  cairo_transform(cr, &flip);
  // Set after the transform, so the rectangle is given in the drawing's own coordinates. It keeps
  // shapes from painting outside the view box.
  cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
  cairo_clip(cr);
  // Shapes paint in list order, later ones over earlier ones.
  for (const auto& shape : shapes_) shape->draw(cr, *this);
  cairo_restore(cr);
}

void KZSVGDocument::setTheNewKeyColor(std::optional<vl::Color> color) {
  theNewKeyColor_ = color;
  if (!color || !keyColor_) {
    // Without a new or an original key colour there is no difference to apply, so the original
    // colours return. Hue differences stay within -1 to 1 and cannot be mistaken for -100.
    changeFillWithDeltaHue(-100, 0, 0);
    return;
  }
  using namespace VelloraColorAdditions;
  // The key colour's shift is applied to the whole drawing: a key hue going from 0.1 to 0.6 moves
  // every recoloured hue by 0.5.
  changeFillWithDeltaHue(hue(*color) - hue(*keyColor_), saturation(*color) - saturation(*keyColor_),
                         brightness(*color) - brightness(*keyColor_));
}

// A dH of exactly -100 means reset, and dS and dB are then ignored. Otherwise the new fill derives
// from the original one, so a second call replaces the first. Shapes without a solid fill get no
// changed colour and follow their gradient's stops.
void KZSVGDocument::changeFillWithDeltaHue(double dH, double dS, double dB) {
  for (const auto& shape : shapes_) {
    if (dH == -100 || !shape->fillColor())
      shape->setChangedFillColor(std::nullopt);
    else
      shape->setChangedFillColor(svgRecoloured(*shape->fillColor(), dH, dS, dB));
  }
  for (const auto& g : gradients_) {
    if (dH == -100)
      g->resetChangedColors();
    else
      g->changeColorsWithDeltaHue(dH, dS, dB);
  }
}

void KZSVGDocument::applyTransform(const vl::AffineTransform& t) {
  // Alters the shape objects in place, so any other holder of the same pointers sees the change.
  // The view box and the gradients stay as they are.
  for (const auto& shape : shapes_) shape->applyTransform(t);
}
