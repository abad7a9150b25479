/*
 * Turns a list of colour stops into a ramp that can be sampled, painted through cairo or archived.
 * Both filling constructors leave the stops in ascending order within 0..1, and
 * interpolatedColorAtLocation relies on that order. Sampling mixes in the gradient's own space,
 * while the two drawing methods share addStops and leave the blending to cairo, in RGBA. For
 * archiving, the gradient travels inside a GradientObject, and both archive calls first make sure
 * that decodeGradient and encodeGradient are registered.
 */
#include "Platform/Graphics/Gradient.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/Log.h"

namespace vl {

namespace {

// A colour's components interpolated in the model of space, answered in space.
Color mix(const Color& a, const Color& b, double t, Color::Space space) {
  // t = 0 answers x exactly; halfway between 0.2 and 0.6 it gives 0.4. Alpha is mixed apart from
  // the colour, without premultiplying.
  auto lerp = [t](double x, double y) { return x + (y - x) * t; };
  const double alpha = lerp(a.alpha(), b.alpha());
  switch (space) {
    case Color::Space::DeviceWhite:
    case Color::Space::CalibratedWhite:
      return Color::white(lerp(a.whiteComponent(), b.whiteComponent()), alpha, space);
    case Color::Space::DeviceRGB:
    case Color::Space::CalibratedRGB:
    case Color::Space::SRGB:
    case Color::Space::GenericRGB:
      return Color::rgb(lerp(a.red(), b.red()), lerp(a.green(), b.green()), lerp(a.blue(), b.blue()), alpha, space);
    default:
      break;
  }
  // CMYK and the rest are mixed in device RGB.
  return Color::rgb(lerp(a.red(), b.red()), lerp(a.green(), b.green()), lerp(a.blue(), b.blue()), alpha);
}

}  // namespace

Gradient::Gradient(const std::vector<Color>& colors, Space colorSpace) : space_(colorSpace) {
  // Three colours land at 0, 0.5 and 1. A single colour is put at 0 because the division would
  // otherwise be 0 / 0; an empty list leaves no stops.
  for (size_t i = 0; i < colors.size(); ++i)
    stops_.push_back({colors[i], colors.size() == 1 ? 0.0 : double(i) / double(colors.size() - 1)});
}

Gradient::Gradient(std::vector<Stop> stops, Space colorSpace) : stops_(std::move(stops)), space_(colorSpace) {
  // NaN has to go before the sort, since it would break the ordering the comparison must provide.
  // Infinities of either sign also become 0, whereas a finite 1.5 is clamped to 1.
  for (Stop& s : stops_) s.location = std::isfinite(s.location) ? std::clamp(s.location, 0.0, 1.0) : 0.0;
  // The stable sort keeps stops at the same location in the order given, and that order decides
  // which side of a hard colour edge each one is on.
  std::stable_sort(stops_.begin(), stops_.end(), [](const Stop& a, const Stop& b) { return a.location < b.location; });
}

std::string Gradient::colorSpaceName() const {
  switch (space_) {
    case Space::DeviceRGB: return "NSDeviceRGBColorSpace";
    // Two spaces share this name, so the space cannot be recovered from the name alone.
    case Space::CalibratedRGB:
    case Space::GenericRGB: return "NSCalibratedRGBColorSpace";
    case Space::DeviceWhite: return "NSDeviceWhiteColorSpace";
    case Space::CalibratedWhite: return "NSCalibratedWhiteColorSpace";
    case Space::DeviceCMYK: return "NSDeviceCMYKColorSpace";
    case Space::SRGB: return "NSCustomColorSpace";
    case Space::Named: return "NSNamedColorSpace";
  }
  return "NSDeviceRGBColorSpace";
}

Color Gradient::interpolatedColorAtLocation(double location) const {
  if (stops_.empty()) return Color::rgb(0, 0, 0, 0);
  // Written as a negated comparison so that a NaN location also ends here and gets the first
  // colour.
  if (!(location > stops_.front().location)) return stops_.front().color;
  if (location >= stops_.back().location) return stops_.back().color;
  for (size_t i = 1; i < stops_.size(); ++i) {
    const Stop& a = stops_[i - 1];
    const Stop& b = stops_[i];
    // The scan takes the first pair whose upper stop reaches the location. With stops at 0, 0.5
    // and 1, location 0.75 uses the last pair and t = 0.25 / 0.5 = 0.5. On two stops that share a
    // location, the earlier one's colour is answered.
    if (location <= b.location) {
      double span = b.location - a.location;
      double t = span > 0 ? (location - a.location) / span : 1.0;
      return mix(a.color, b.color, t, space_);
    }
  }
  return stops_.back().color;
}

// Cairo receives only RGBA values, so space_ has no influence on how a drawn gradient is blended.
// Stops with equal offsets keep the order in which they are added here.
void Gradient::addStops(cairo_pattern_t* pattern) const {
  for (const Stop& s : stops_)
    cairo_pattern_add_color_stop_rgba(pattern, s.location, s.color.red(), s.color.green(), s.color.blue(),
                                      s.color.alpha());
}

void Gradient::drawInRect(cairo_t* cr, const Rect& rect, double angle) const {
  if (!cr || rect.isEmpty() || stops_.empty()) return;
  const double rad = angle * M_PI / 180.0, dx = std::cos(rad), dy = std::sin(rad);
  // Project the corners onto the direction so the ramp spans the rectangle.
  const double cx = rect.midX(), cy = rect.midY();
  // Half the length of the rectangle's shadow on the direction. For 100 x 50 it is 50 at 0
  // degrees, 25 at 90 and about 53 at 45, so the end colours fall exactly on the outermost edges
  // or corners.
  const double half = std::fabs(rect.width() / 2 * dx) + std::fabs(rect.height() / 2 * dy);
  cairo_pattern_t* p = cairo_pattern_create_linear(cx - dx * half, cy - dy * half, cx + dx * half, cy + dy * half);
  addStops(p);
  cairo_save(cr);
  cairo_rectangle(cr, rect.minX(), rect.minY(), rect.width(), rect.height());
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_restore(cr);
  // The context held its own reference to the pattern while it was the source; this drops the one
  // from creation.
  cairo_pattern_destroy(p);
}

void Gradient::drawInRectRelativeCenter(cairo_t* cr, const Rect& rect, Point rc) const {
  if (!cr || rect.isEmpty() || stops_.empty()) return;
  // An offset of 1 is half the side, so for a 100 x 50 rectangle at the origin the relative centre
  // (1, 0) becomes (100, 25).
  const double cx = rect.midX() + rc.x * rect.width() / 2, cy = rect.midY() + rc.y * rect.height() / 2;
  double radius = 0;
  // The farthest corner sets the radius, so the ramp covers the whole rectangle even when the
  // centre is off the middle. In the example above that is hypot(100, 25), about 103.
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

// ---- keyed archive ----

int Gradient::archiveIDForSpace(Space space) {
  switch (space) {
    case Space::CalibratedRGB:
    // Generic RGB shares its identifier with calibrated RGB and therefore comes back from an
    // archive as CalibratedRGB.
    case Space::GenericRGB: return 1;
    case Space::CalibratedWhite: return 2;
    case Space::DeviceRGB: return 4;
    case Space::DeviceWhite: return 5;
    case Space::DeviceCMYK: return 6;
    case Space::SRGB: return 7;
    case Space::Named: return 0;
  }
  return 0;
}

// Not an exact inverse of archiveIDForSpace: 3 and 6 both give CMYK, and 0 or an unknown number
// gives none, which lets decodeGradient keep its fallback space.
std::optional<Color::Space> Gradient::spaceForArchiveID(int64_t id) {
  switch (id) {
    case 1: return Space::CalibratedRGB;
    case 2: return Space::CalibratedWhite;
    case 3:  // generic CMYK
    case 6: return Space::DeviceCMYK;
    case 4: return Space::DeviceRGB;
    case 5: return Space::DeviceWhite;
    case 7: return Space::SRGB;
    default: return std::nullopt;
  }
}

namespace {

Value decodeGradient(KeyedArchive::Decoder& d) {
  Value colors = d.decodeObject("NSColors");
  if (d.failed()) return Value();
  // At least one colour is required because the fallback space below is read from list.back().
  if (!colors.isArray() || colors.count() == 0) {
    d.failWithError("NSGradient: \"NSColors\" is not an array of colours");
    return Value();
  }
  std::vector<Color> list;
  for (const Value& c : colors.arrayValue()) {
    auto box = c.objectAs<ColorObject>();
    if (!box) {
      d.failWithError("NSGradient: an entry of \"NSColors\" is not a colour");
      return Value();
    }
    list.push_back(box->color());
  }
  // The colour space: the archived one, else that of the last colour.
  Color::Space space = list.back().space() == Color::Space::Named ? Color::Space::DeviceRGB : list.back().space();
  if (d.containsValueForKey("NSColorSpace")) {
    Value id = d.decodeObject("NSColorSpace");
    if (d.failed()) return Value();
    // An identifier that is not recognised is no error; the space taken from the last colour stays
    // in force.
    if (auto s = Gradient::spaceForArchiveID(id.integerValue())) space = *s;
  }
  // Without locations the constructor for plain colours spreads them evenly.
  if (!d.containsValueForKey("NSLocations")) return Value(std::make_shared<GradientObject>(Gradient(list, space)));
  Value locations = d.decodeObject("NSLocations");
  if (d.failed()) return Value();
  // Colours and locations are paired by index, so the two arrays must be equally long.
  if (!locations.isArray() || locations.count() != list.size()) {
    d.failWithError("NSGradient: \"NSLocations\" does not match \"NSColors\"");
    return Value();
  }
  std::vector<Gradient::Stop> stops;
  for (size_t i = 0; i < list.size(); ++i) {
    const Value& l = locations.at(i);
    // Non-finite locations are refused here, before the constructor could turn them into 0. Finite
    // ones outside 0..1 are accepted and clamped there.
    if (!l.isNumber() || !std::isfinite(l.doubleValue())) {
      d.failWithError("NSGradient: a location is not a number");
      return Value();
    }
    stops.push_back({list[i], l.doubleValue()});
  }
  return Value(std::make_shared<GradientObject>(Gradient(std::move(stops), space)));
}

void encodeGradient(const Value& v, KeyedArchive::Encoder& e) {
  auto box = v.objectAs<GradientObject>();
  if (!box) {
    e.failWithError("NSGradient: the value is not a gradient");
    return;
  }
  // Two parallel arrays in stop order, which decodeGradient joins again by index.
  Array colors, locations;
  for (const Gradient::Stop& s : box->gradient().stops()) {
    colors.push_back(ValueConvert<Color>::to(s.color));
    locations.push_back(Value(s.location));
  }
  e.encodeObject(Value(std::move(colors)), "NSColors");
  e.encodeObject(Value(std::move(locations)), "NSLocations");
  e.encodeObjectOfClass(Value(static_cast<long long>(Gradient::archiveIDForSpace(box->gradient().colorSpace()))),
                        "NSColorSpace", "NSColorSpace");
}

}  // namespace

void Gradient::registerArchiveClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    KeyedArchive::registerClass("NSGradient", {}, decodeGradient, encodeGradient, &GradientObject::staticClassInfo());
  });
}

Data Gradient::archivedData() const {
  registerArchiveClass();
  auto bytes = KeyedArchive::archivedDataWithRootObject(Value(std::make_shared<GradientObject>(*this)));
  // A failed archiving shows up as empty Data.
  return bytes ? *bytes : Data();
}

std::optional<Gradient> Gradient::gradientWithArchivedData(const Data& data) {
  registerArchiveClass();
  Value v = KeyedArchive::unarchiveObjectWithData(data);
  if (v.isNull()) return std::nullopt;
  auto box = v.objectAs<GradientObject>();
  if (!box) {
    logMessage("Gradient: the archive holds a %s, not a gradient", Value::typeName(v.type()));
    return std::nullopt;
  }
  return box->gradient();
}

VL_DEFINE_OBJECT(GradientObject, Object)
void GradientObject::registerProperties(ClassInfo&) {}

// An object of another class makes the cast null and compares unequal. Otherwise stops, locations
// and space must all match exactly, with no tolerance.
bool GradientObject::isEqual(const Object& other) const {
  auto* o = dynamic_cast<const GradientObject*>(&other);
  return o && o->gradient_ == gradient_;
}

}  // namespace vl
