#include "Geometry/SVG/KZSVGDocument.h"

#include <algorithm>
#include <cmath>

#include "Geometry/SVG/KZSVGParser.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "VelloraColorAdditions.h"

namespace {

void setSource(cairo_t* cr, const vl::Color& c) {
  const vl::RGBAColor rgba = VelloraColorAdditions::toRGBAColor(c);
  cairo_set_source_rgba(cr, rgba.red, rgba.green, rgba.blue, rgba.alpha);
}

}  // namespace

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
  shape->path_.setLineWidth(strokeWeight);
  shape->path_.setMiterLimit(miterLimit);
  shape->path_.setLineCapStyle(lineCap);
  shape->path_.setLineJoinStyle(lineJoin);
  if (dashArray) shape->path_.setLineDash(*dashArray, 0);
  shape->fillColor_ = std::move(fillColor);
  shape->fillColorURL_ = std::move(fillColorURL);
  shape->strokeColor_ = std::move(strokeColor);
  shape->identifier_ = std::move(identifier);
  return shape;
}

void KZStyledPath::drawStyledPath(cairo_t* cr) const {
  const std::optional<vl::Color>& fill = changedFillColor_ ? changedFillColor_ : fillColor_;
  if (fill && !path_.isEmpty()) {
    vl::setCairoPath(cr, path_);
    setSource(cr, *fill);
    cairo_fill(cr);
  }
  stroke(cr);
}

void KZStyledPath::drawStyledPathWithGradient(cairo_t* cr, const KZGradient& gradient) const {
  if (!path_.isEmpty()) {
    cairo_save(cr);
    vl::setCairoPath(cr, path_);
    cairo_clip(cr);
    const vl::Rect box = path_.bounds();
    if (gradient.gradientType() == "radialGradient")
      gradient.nsGradient().drawInRectRelativeCenter(cr, box, {0, 0});
    else
      gradient.nsGradient().drawInRect(cr, box, 0);
    cairo_restore(cr);
  }
  stroke(cr);
}

void KZStyledPath::stroke(cairo_t* cr) const {
  const std::optional<vl::Color>& color = changedFillColor_ ? changedFillColor_ : strokeColor_;
  if (!color || path_.lineWidth() <= 0 || path_.isEmpty()) return;
  // A recoloured shape strokes in its new fill only where it had a stroke.
  if (changedFillColor_ && !strokeColor_) return;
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

void KZGradient::addStop(vl::Dictionary stop) {
  stops_.push_back(vl::Value(std::move(stop)));
  gradient_.reset();
}

void KZGradient::changeColorsWithDeltaHue(double dH, double dS, double dB) {
  for (vl::Value& v : stops_) {
    vl::Dictionary stop = v.dictionaryValue();
    const vl::Color color = vl::ValueConvert<vl::Color>::from(stop["stop-color"]);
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

const vl::Gradient& KZGradient::nsGradient() const {
  if (gradient_) return *gradient_;
  const bool changed = !stops_.empty() && stops_.front().dictionaryValue().count("changed stop-color");
  std::vector<vl::Gradient::Stop> stops;
  for (const vl::Value& v : stops_) {
    const vl::Dictionary& stop = v.dictionaryValue();
    const auto color = stop.find(changed ? "changed stop-color" : "stop-color");
    const auto offset = stop.find("offset");
    stops.push_back({color != stop.end() ? vl::ValueConvert<vl::Color>::from(color->second) : vl::Color::rgb(1, 1, 1),
                     offset != stop.end() ? offset->second.doubleValue() : 0.0});
  }
  if (stops.empty()) stops = {{vl::Color::rgb(0, 0, 0), 0}, {vl::Color::rgb(0, 0, 0), 1}};
  if (stops.size() == 1) stops.push_back({stops.front().color, 1});
  gradient_ = vl::Gradient(std::move(stops));
  return *gradient_;
}

// --- KZSVGDocument -------------------------------------------------------------------

std::shared_ptr<KZSVGDocument> KZSVGDocument::documentWithSVGData(const vl::Data& data) {
  KZSVGParser parser(data);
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
    if (std::find(doc->colors_.begin(), doc->colors_.end(), *shape->fillColor()) == doc->colors_.end())
      doc->colors_.push_back(*shape->fillColor());
  }
  return doc;
}

std::shared_ptr<KZSVGDocument> KZSVGDocument::clone() const {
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
    all = first ? b : all.unionWith(b);
    first = false;
  }
  return all;
}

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
  cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
  cairo_clip(cr);
  for (const auto& shape : shapes_) {
    if (const auto& url = shape->fillColorURL()) {
      if (const std::shared_ptr<KZGradient> gradient = gradientAtURL(*url)) shape->drawStyledPathWithGradient(cr, *gradient);
      continue;
    }
    shape->drawStyledPath(cr);
  }
  cairo_restore(cr);
}

void KZSVGDocument::setTheNewKeyColor(std::optional<vl::Color> color) {
  theNewKeyColor_ = color;
  if (!color || !keyColor_) {
    changeFillWithDeltaHue(-100, 0, 0);
    return;
  }
  using namespace VelloraColorAdditions;
  changeFillWithDeltaHue(hue(*color) - hue(*keyColor_), saturation(*color) - saturation(*keyColor_),
                         brightness(*color) - brightness(*keyColor_));
}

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
  for (const auto& shape : shapes_) shape->applyTransform(t);
}
