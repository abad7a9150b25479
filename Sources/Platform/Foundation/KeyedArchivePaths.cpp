/*
 * Boxes a bezier path as an object and translates it to and from a keyed-archive dictionary under
 * the class name "NSBezierPath". When encoding, the path is flattened into entries of one point
 * each, and the points are written twice, as 32-bit floats and as 64-bit doubles. When decoding,
 * sizes, types, numbers and styles are checked as the path is rebuilt, and the first problem fails
 * the decoder and yields null. The encode and decode functions run as callbacks of the archive
 * registry, so the class has to be registered first; archivedPath and unarchivedPath see to that
 * themselves.
 */
#include "Platform/Foundation/KeyedArchivePaths.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>

#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/Log.h"

namespace vl {

VL_DEFINE_OBJECT(BezierPathObject, Object)
void BezierPathObject::registerProperties(ClassInfo&) {}

// An object of another class gives a null cast and so compares unequal. Winding rule, stroke style
// and flatness count as well as the elements, so two paths of the same shape but different
// flatness differ.
bool BezierPathObject::isEqual(const Object& other) const {
  auto* o = dynamic_cast<const BezierPathObject*>(&other);
  if (!o) return false;
  const BezierPath& a = path_;
  const BezierPath& b = o->path_;
  return a.isEqualElements(b) && a.windingRule() == b.windingRule() && a.strokeStyle() == b.strokeStyle() &&
         a.flatness() == b.flatness();
}

namespace {

constexpr size_t kEntrySize = 9;       // type byte + two 32-bit floats
constexpr size_t kPreciseEntrySize = 16;  // two 64-bit floats

// Appends the bits of a float or double, highest byte first, whatever the machine's own byte
// order. The size of T picks the width: four bytes or eight. The float 1.0 has the bits 0x3F800000
// and goes out as 3F 80 00 00.
template <class T>
void putBigEndian(Data& out, T value) {
  using U = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
  const U bits = std::bit_cast<U>(value);
  for (int shift = int(sizeof(U) * 8) - 8; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(bits >> shift));
}

// The inverse of putBigEndian. It reads sizeof(T) bytes from p without a bound of its own, so the
// caller must have checked the length; decodePath does this for both streams before its loop.
template <class T>
T getBigEndian(const uint8_t* p) {
  using U = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
  U bits = 0;
  for (size_t i = 0; i < sizeof(U); ++i) bits = bits << 8 | p[i];
  return std::bit_cast<T>(bits);
}

struct Entry {
  uint8_t type;
  Point point;
};

// Remembers the last MoveTo point because the entries of a close need it. Move (0,0), line (4,0),
// close becomes four entries: (0,0), (4,0), then (0,0) twice.
std::vector<Entry> entriesOf(const BezierPath& path) {
  std::vector<Entry> out;
  // Two per element is only an estimate: a curve needs three, so a path made mostly of curves
  // makes the vector grow.
  out.reserve(path.elementCount() * 2);
  Point subpathStart;
  for (const auto& e : path.elements()) {
    const auto type = static_cast<uint8_t>(e.type);
    switch (e.type) {
      case PathElement::MoveTo:
        subpathStart = e.points[0];
        out.push_back({type, e.points[0]});
        break;
      case PathElement::LineTo: out.push_back({type, e.points[0]}); break;
      case PathElement::CurveTo:
        for (int i = 0; i < 3; ++i) out.push_back({type, e.points[i]});
        break;
      case PathElement::ClosePath:
        out.push_back({type, subpathStart});
        out.push_back({type, subpathStart});
        break;
    }
  }
  return out;
}

void encodePath(const Value& v, KeyedArchive::Encoder& e) {
  auto box = v.objectAs<BezierPathObject>();
  if (!box) {
    e.failWithError("NSBezierPath: the value is not a path");
    return;
  }
  const BezierPath& path = box->path();
  e.encodeDouble(path.flatness(), "NSFlatness");
  e.encodeDouble(path.lineWidth(), "NSLineWidth");
  e.encodeInt(static_cast<int64_t>(path.lineCapStyle()), "NSLineCapStyle");
  e.encodeInt(static_cast<int64_t>(path.lineJoinStyle()), "NSLineJoinStyle");
  e.encodeInt(static_cast<int64_t>(path.windingRule()), "NSWindingRule");
  e.encodeDouble(path.miterLimit(), "NSMiterLimit");
  // Both streams are filled from the same entries in the same loop, so entry n starts at byte 9n
  // in one and at 16n in the other. decodePath relies on this pairing.
  Data segments, precise;
  const std::vector<Entry> entries = entriesOf(path);
  segments.reserve(entries.size() * kEntrySize);
  precise.reserve(entries.size() * kPreciseEntrySize);
  for (const Entry& entry : entries) {
    segments.push_back(entry.type);
    putBigEndian(segments, static_cast<float>(entry.point.x));
    putBigEndian(segments, static_cast<float>(entry.point.y));
    putBigEndian(precise, entry.point.x);
    putBigEndian(precise, entry.point.y);
  }
  e.encodeBytes(segments, "NSSegments");
  e.encodeBytes(precise, "VLSegmentPoints");
  const StrokeStyle& stroke = path.strokeStyle();
  // A solid line writes neither dash key, and decodePath then leaves the dash of the new path
  // unset.
  if (!stroke.dashPattern.empty()) {
    Array pattern;
    for (double d : stroke.dashPattern) pattern.push_back(Value(d));
    e.encodeObject(Value(std::move(pattern)), "NSDashPattern");
    e.encodeDouble(stroke.dashPhase, "NSDashPhase");
  }
}

// Reads a real that must be finite (and at least `minimum`), or the default when absent.
bool readReal(KeyedArchive::Decoder& d, const char* key, double fallback, double minimum, double* out) {
  *out = fallback;
  if (!d.containsValueForKey(key)) return true;
  const double v = d.decodeDouble(key);
  if (d.failed()) return false;
  // The finiteness test can't be dropped in favour of the comparison: NaN < minimum is false, so
  // NaN would pass.
  if (!std::isfinite(v) || v < minimum) {
    d.failWithError(std::string("NSBezierPath: \"") + key + "\" is out of range");
    return false;
  }
  *out = v;
  return true;
}

// Reads an enum stored as an integer: 0 when absent, otherwise 0 to maximum inclusive. The range
// is enforced here because decodePath casts the result straight to the enum type.
bool readStyle(KeyedArchive::Decoder& d, const char* key, int64_t maximum, int64_t* out) {
  *out = 0;
  if (!d.containsValueForKey(key)) return true;
  const int64_t v = d.decodeInt(key);
  if (d.failed()) return false;
  if (v < 0 || v > maximum) {
    d.failWithError(std::string("NSBezierPath: \"") + key + "\" " + std::to_string(v) + " is out of range");
    return false;
  }
  *out = v;
  return true;
}

Value decodePath(KeyedArchive::Decoder& d) {
  double flatness = 0, lineWidth = 0, miterLimit = 0;
  int64_t cap = 0, join = 0, winding = 0;
  // Kept so that a missing key leaves the new path's own flatness alone.
  const bool hasFlatness = d.containsValueForKey("NSFlatness");
  if (!readReal(d, "NSFlatness", BezierPath::defaultFlatness(), 0, &flatness) ||
      !readReal(d, "NSLineWidth", 1.0, 0, &lineWidth) ||
      !readReal(d, "NSMiterLimit", 10.0, 0, &miterLimit) || !readStyle(d, "NSLineCapStyle", 2, &cap) ||
      !readStyle(d, "NSLineJoinStyle", 2, &join) || !readStyle(d, "NSWindingRule", 1, &winding))
    return Value();

  const Data segments = d.decodeBytes("NSSegments");
  if (d.failed()) return Value();
  if (segments.size() % kEntrySize != 0) {
    d.failWithError("NSBezierPath: \"NSSegments\" holds " + std::to_string(segments.size()) +
                    " bytes, not a whole number of entries");
    return Value();
  }
  const size_t count = segments.size() / kEntrySize;
  const bool hasPrecise = d.containsValueForKey("VLSegmentPoints");
  const Data precise = hasPrecise ? d.decodeBytes("VLSegmentPoints") : Data();
  if (d.failed()) return Value();
  // The loop below indexes both streams with the same i, so the sizes must agree exactly: 27
  // segment bytes are 3 entries and call for 48 precise bytes.
  if (hasPrecise && precise.size() != count * kPreciseEntrySize) {
    d.failWithError("NSBezierPath: \"VLSegmentPoints\" does not match the " + std::to_string(count) + " segment entries");
    return Value();
  }

  std::vector<Entry> entries(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = segments.data() + i * kEntrySize;
    if (p[0] > 3) {
      d.failWithError("NSBezierPath: unknown element type " + std::to_string(p[0]) + " in entry " + std::to_string(i));
      return Value();
    }
    // The doubles win when they are present, while the type byte still comes from the segment
    // stream. Without them the floats at offsets 1 and 5 of the entry are widened.
    Point pt = hasPrecise ? Point{getBigEndian<double>(precise.data() + i * kPreciseEntrySize),
                                  getBigEndian<double>(precise.data() + i * kPreciseEntrySize + 8)}
                          : Point{getBigEndian<float>(p + 1), getBigEndian<float>(p + 5)};
    if (!std::isfinite(pt.x) || !std::isfinite(pt.y)) {
      d.failWithError("NSBezierPath: entry " + std::to_string(i) + " has a non-finite point");
      return Value();
    }
    entries[i] = {p[0], pt};
  }

  BezierPath path;
  for (size_t i = 0; i < count;) {
    const Entry& entry = entries[i];
    switch (static_cast<PathElement>(entry.type)) {
      case PathElement::MoveTo: path.moveTo(entry.point); ++i; break;
      case PathElement::LineTo:
        if (path.isEmpty()) {
          d.failWithError("NSBezierPath: a line without a current point");
          return Value();
        }
        path.lineTo(entry.point);
        ++i;
        break;
      case PathElement::CurveTo:
        // The count is tested before the two lookups, which would otherwise read past the end.
        // With 5 entries, a curve starting at entry 3 gives 3 + 3 > 5 and is refused.
        if (path.isEmpty() || i + 3 > count || entries[i + 1].type != 2 || entries[i + 2].type != 2) {
          d.failWithError("NSBezierPath: a curve without its three points in entry " + std::to_string(i));
          return Value();
        }
        // The stream order is control 1, control 2, end point, but curveTo takes the end point
        // first.
        path.curveTo(entries[i + 2].point, entries[i].point, entries[i + 1].point);
        i += 3;
        break;
      case PathElement::ClosePath:
        path.closePath();
        // The close carries its point twice; other writers may give it once.
        i += (i + 1 < count && entries[i + 1].type == 3) ? 2 : 1;
        break;
    }
  }

  if (hasFlatness) path.setFlatness(flatness);
  path.setLineWidth(lineWidth);
  path.setMiterLimit(miterLimit);
  // These casts rest on the limits given to readStyle above: 2 for cap and join, 1 for the winding
  // rule.
  path.setLineCapStyle(static_cast<LineCapStyle>(cap));
  path.setLineJoinStyle(static_cast<LineJoinStyle>(join));
  path.setWindingRule(static_cast<WindingRule>(winding));

  if (d.containsValueForKey("NSDashPattern")) {
    const Value pattern = d.decodeObject("NSDashPattern");
    double phase = 0;
    // A minimum of -INFINITY leaves only the finiteness check, so a negative phase is accepted.
    if (d.failed() || !readReal(d, "NSDashPhase", 0, -INFINITY, &phase)) return Value();
    if (!pattern.isArray()) {
      d.failWithError("NSBezierPath: \"NSDashPattern\" is not an array");
      return Value();
    }
    std::vector<double> lengths;
    for (const Value& item : pattern.arrayValue()) {
      if (!item.isNumber() || !std::isfinite(item.doubleValue()) || item.doubleValue() < 0) {
        d.failWithError("NSBezierPath: \"NSDashPattern\" holds something other than lengths");
        return Value();
      }
      lengths.push_back(item.doubleValue());
    }
    path.setLineDash(std::move(lengths), phase);
  }
  return ValueConvert<BezierPath>::to(path);
}

}  // namespace

// Passing BezierPathObject's class info is what lets a boxed path be encoded without naming its
// archive class. Text registration calls this too, and the once flag makes repeated calls do
// nothing.
void registerPathArchiveClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    KeyedArchive::registerClass("NSBezierPath", {"NSBezierPath", "NSObject"}, decodePath, encodePath,
                                &BezierPathObject::staticClassInfo());
  });
}

namespace KeyedArchive {

std::optional<Data> archivedPath(const BezierPath& path) {
  registerPathArchiveClasses();
  return archivedDataWithRootObject(ValueConvert<BezierPath>::to(path));
}

std::optional<BezierPath> unarchivedPath(const Data& data) {
  registerPathArchiveClasses();
  Value v = unarchiveObjectWithData(data);
  // A failed decode has already logged its error, so no second message is written here.
  if (v.isNull()) return std::nullopt;
  auto box = v.objectAs<BezierPathObject>();
  // The data may be a valid archive of some other registered class, such as a plain string, so the
  // type is checked before unboxing.
  if (!box) {
    logMessage("KeyedArchive: the archive holds a %s, not a path", Value::typeName(v.type()));
    return std::nullopt;
  }
  return box->path();
}

}  // namespace KeyedArchive
}  // namespace vl
