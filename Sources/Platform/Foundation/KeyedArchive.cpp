/*
 * Turns a tree of values into a keyed archive and back. An archive is a property list whose
 * "$objects" table is flat: objects point to each other by index, and each instance points to an
 * entry describing its class. A registry maps class names to encode and decode functions; each
 * call gets an Encoder or Decoder bound to one object's dictionary, and nested objects lead back
 * into the shared State. The State also keeps the first error, after which further references
 * yield index 0 or null until the entry point reports it. A class has to be registered before a
 * value or archive needs it.
 */
#include "Platform/Foundation/KeyedArchive.h"

#include <QUrl>

#include <charconv>
#include <cmath>
#include <mutex>
#include <utility>
#include <unordered_map>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"

namespace vl::KeyedArchive {
namespace {

// Bounds the recursion in both directions. The root is at depth 0 and each reference adds one, so
// an instance at depth 256 passes and one at 257 fails.
constexpr int kMaxDepth = 256;
constexpr int64_t kArchiveVersion = 100000;

// ---- class registry ----

struct Registry {
  // Guards both maps. Lookups hand out copies of the description, so the class functions run
  // without the lock; they look up further classes while they run, and this mutex is not
  // recursive.
  std::mutex mutex;
  std::unordered_map<std::string, ClassDescription> byName;
  std::unordered_map<const ClassInfo*, std::string> byObjectClass;
};

void registerBuiltIns(Registry& r);

Registry& registry() {
  // The static is initialised once even with several threads, and is deliberately not destroyed,
  // so it stays usable during program exit. The built-ins go in through addClass directly, because
  // registerClass would call registry() again while this static is still being initialised.
  static Registry* r = [] {
    auto* reg = new Registry;
    registerBuiltIns(*reg);
    return reg;
  }();
  return *r;
}

void addClass(Registry& r, ClassDescription d) {
  // Normalises the class chain to start with the class itself and end with NSObject: "NSArray"
  // with an empty list becomes NSArray, NSObject. Registering a name again replaces its
  // description. Apart from the first set-up, the caller holds the mutex.
  if (d.classes.empty() || d.classes.front() != d.name) d.classes.insert(d.classes.begin(), d.name);
  if (d.classes.back() != "NSObject") d.classes.push_back("NSObject");
  // Has to come before the move below, which empties the description.
  if (d.objectClass) r.byObjectClass[d.objectClass] = d.name;
  r.byName[d.name] = std::move(d);
}

std::optional<ClassDescription> findClass(const std::string& name) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.byName.find(name);
  if (it == r.byName.end()) return std::nullopt;
  return it->second;
}

std::optional<ClassDescription> findClassForObject(const Object& o) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Climbs from the object's own class to its superclasses, so an object of an unregistered
  // subclass is archived as its nearest registered ancestor. at() finds its entry because addClass
  // fills both maps together.
  for (const ClassInfo* c = &o.classInfo(); c; c = c->superclass()) {
    auto it = r.byObjectClass.find(c);
    if (it != r.byObjectClass.end()) return r.byName.at(it->second);
  }
  return std::nullopt;
}

// ---- colour components as ASCII text ----

Data componentText(std::initializer_list<double> values, double alpha) {
  // Builds space-separated numbers with a closing NUL. Alpha is added only when it is not 1: red
  // at half opacity gives "1 0 0 0.5", opaque red "1 0 0".
  std::string s;
  for (double v : values) {
    if (!s.empty()) s += ' ';
    s += formatNumber(v);
  }
  if (alpha != 1) s += ' ' + formatNumber(alpha);
  Data d(s.begin(), s.end());
  d.push_back(0);
  return d;
}

// The numbers of a component text (up to a NUL); false on anything else.
bool parseComponents(const Data& d, std::vector<double>* out) {
  out->clear();
  size_t i = 0;
  const size_t n = d.size();
  while (i < n && d[i] != 0) {
    while (i < n && (d[i] == ' ' || d[i] == '\t' || d[i] == '\n')) ++i;
    if (i >= n || d[i] == 0) break;
    size_t start = i;
    while (i < n && d[i] != 0 && d[i] != ' ' && d[i] != '\t' && d[i] != '\n') ++i;
    const char* b = reinterpret_cast<const char*>(d.data()) + start;
    const char* e = reinterpret_cast<const char*>(d.data()) + i;
    // from_chars does not accept a leading plus sign, so it is stepped over here.
    if (*b == '+') ++b;
    double v;
    auto res = std::from_chars(b, e, v);
    // The number has to fill the whole word, so "0.5x" is refused. from_chars also accepts "inf"
    // and "nan", which the finite test turns away.
    if (res.ec != std::errc() || res.ptr != e || !std::isfinite(v)) return false;
    out->push_back(v);
    // Stops early on overlong text; the longest form used here is CMYK with alpha, five numbers.
    if (out->size() > 8) return false;
  }
  return true;
}

constexpr int64_t kSRGBSpaceID = 7;
constexpr int64_t kGenericRGBSpaceID = 9;

void encodeColor(const Value& v, Encoder& e) {
  auto box = v.objectAs<ColorObject>();
  if (!box) {
    e.failWithError("NSColor: the value is not a colour");
    return;
  }
  const Color& c = box->color();
  using S = Color::Space;
  // Relies on componentText to leave out an alpha of 1; decodeColor puts it back.
  auto rgbText = [&] { return componentText({c.component(0), c.component(1), c.component(2)}, c.alpha()); };
  switch (c.space()) {
    case S::DeviceRGB:
    case S::CalibratedRGB:
      e.encodeInt(c.space() == S::CalibratedRGB ? 1 : 2, "NSColorSpace");
      e.encodeBytes(rgbText(), "NSRGB");
      return;
    case S::SRGB:
    case S::GenericRGB: {
      // sRGB shares code 2 with device RGB, and generic RGB shares code 1 with calibrated RGB.
      // What tells them apart on reading is the "NSCustomColorSpace" entry.
      e.encodeInt(c.space() == S::GenericRGB ? 1 : 2, "NSColorSpace");
      e.encodeBytes(rgbText(), "NSRGB");
      // Alpha is passed as a fourth value here, with 1 as the separate alpha, so it is written
      // even when opaque: "1 0 0 1".
      Data all = componentText({c.component(0), c.component(1), c.component(2), c.alpha()}, 1);
      e.encodeBytes(all, "NSComponents");
      // The identifier is a plain integer, which encodeObject would store as a bare number. Naming
      // the class wraps it in an NSColorSpace instance holding "NSID".
      e.encodeObjectOfClass(Value(static_cast<long long>(c.space() == S::SRGB ? kSRGBSpaceID : kGenericRGBSpaceID)),
                            "NSColorSpace", "NSCustomColorSpace");
      return;
    }
    case S::DeviceWhite:
    case S::CalibratedWhite:
      e.encodeInt(c.space() == S::CalibratedWhite ? 3 : 4, "NSColorSpace");
      e.encodeBytes(componentText({c.component(0)}, c.alpha()), "NSWhite");
      return;
    case S::DeviceCMYK:
      e.encodeInt(5, "NSColorSpace");
      e.encodeBytes(componentText({c.component(0), c.component(1), c.component(2), c.component(3)}, c.alpha()),
                    "NSCMYK");
      return;
    case S::Named:
      e.encodeInt(6, "NSColorSpace");
      e.encodeString(c.catalogName(), "NSCatalogName");
      e.encodeString(c.colorName(), "NSColorName");
      // Recurses through the registry to store the resolved colour as a nested NSColor. Without
      // one the key is left out, and decodeColor then passes an empty optional.
      if (auto resolved = c.resolvedColor()) e.encodeObject(ValueConvert<Color>::to(*resolved), "NSColor");
      return;
  }
}

Value decodeColor(Decoder& d) {
  // decodeInt answers 0 for a missing key, so absence is checked first to give its own error
  // message.
  if (!d.containsValueForKey("NSColorSpace")) {
    d.failWithError("NSColor without \"NSColorSpace\"");
    return Value();
  }
  const int64_t code = d.decodeInt("NSColorSpace");
  std::vector<double> comps;
  // Accepts exactly the wanted count, or one more for alpha, and leaves want + 1 numbers in comps
  // on success. That is why the callers may index the alpha without checking: white "0.5" becomes
  // 0.5 and 1.
  auto components = [&](const char* key, size_t want) {
    if (!parseComponents(d.decodeBytes(key), &comps) || comps.size() < want || comps.size() > want + 1) {
      d.failWithError(std::string("NSColor: bad \"") + key + "\" components");
      return false;
    }
    if (comps.size() == want) comps.push_back(1);  // missing alpha: opaque
    return true;
  };
  using S = Color::Space;
  Color c;
  switch (code) {
    case 1:
    case 2: {
      S space = code == 1 ? S::CalibratedRGB : S::DeviceRGB;
      // Without a custom space "NSRGB" is preferred; with one, "NSComponents" replaces it when
      // present, since those numbers belong to that space.
      const char* key = d.containsValueForKey("NSRGB") ? "NSRGB" : "NSComponents";
      if (d.containsValueForKey("NSCustomColorSpace")) {
        Value id = d.decodeObject("NSCustomColorSpace");
        // A failed decode gives null, which must not be taken for a space without a known
        // identifier.
        if (d.failed()) return Value();
        // The sRGB identifier wins over the code. Any other identifier, including 0, falls back on
        // the code: 1 gives generic RGB, 2 gives device RGB.
        space = id.integerValue() == kSRGBSpaceID ? S::SRGB : code == 1 ? S::GenericRGB : S::DeviceRGB;
        if (d.containsValueForKey("NSComponents")) key = "NSComponents";
      }
      if (!components(key, 3)) return Value();
      c = Color::rgb(comps[0], comps[1], comps[2], comps[3], space);
      break;
    }
    case 3:
    case 4:
      if (!components("NSWhite", 1)) return Value();
      c = Color::white(comps[0], comps[1], code == 3 ? S::CalibratedWhite : S::DeviceWhite);
      break;
    case 5:
      if (!components("NSCMYK", 4)) return Value();
      c = Color::cmyk(comps[0], comps[1], comps[2], comps[3], comps[4]);
      break;
    case 6: {
      std::string catalog = d.decodeString("NSCatalogName");
      std::string name = d.decodeString("NSColorName");
      std::optional<Color> resolved;
      if (d.containsValueForKey("NSColor")) {
        Value fallback = d.decodeObject("NSColor");
        if (d.failed()) return Value();
        auto box = fallback.objectAs<ColorObject>();
        if (!box) {
          d.failWithError("NSColor: the colour of a named colour is not a colour");
          return Value();
        }
        resolved = box->color();
      }
      // Errors from the two strings above are caught here, since decodeString answers an empty
      // string on failure and does not stop the function.
      if (d.failed()) return Value();
      c = Color::named(catalog, name, resolved);
      break;
    }
    default:
      d.failWithError("NSColor: unsupported colour space " + std::to_string(code));
      return Value();
  }
  if (d.failed()) return Value();
  return ValueConvert<Color>::to(c);
}

void registerBuiltIns(Registry& r) {
  auto arrayDecode = [](Decoder& d) -> Value {
    Array items = d.decodeArrayOfObjects("NS.objects");
    // A failed decode returns an empty array, so failed() is asked before the result is wrapped;
    // otherwise an error would look like an empty list.
    return d.failed() ? Value() : Value(std::move(items));
  };
  auto arrayEncode = [](const Value& v, Encoder& e) { e.encodeArrayOfObjects(v.arrayValue(), "NS.objects"); };
  addClass(r, {"NSArray", {}, arrayDecode, arrayEncode});
  addClass(r, {"NSMutableArray", {"NSMutableArray", "NSArray"}, arrayDecode, arrayEncode});

  auto dictDecode = [](Decoder& d) -> Value {
    Array keys = d.decodeArrayOfObjects("NS.keys");
    Array values = d.decodeArrayOfObjects("NS.objects");
    if (d.failed()) return Value();
    // Keys and values are parallel lists paired by index, so their lengths have to agree before
    // the loop reads values[i].
    if (keys.size() != values.size()) {
      d.failWithError(d.className() + ": key and value counts differ");
      return Value();
    }
    Dictionary out;
    for (size_t i = 0; i < keys.size(); ++i) {
      if (!keys[i].isString()) {
        d.failWithError(d.className() + ": a key is not a string");
        return Value();
      }
      // When a key occurs twice, the later value replaces the earlier one.
      out[keys[i].stringValue()] = values[i];
    }
    return Value(std::move(out));
  };
  auto dictEncode = [](const Value& v, Encoder& e) {
    Array keys, values;
    // One pass fills both lists, which keeps each key at the same index as its value.
    for (const auto& [k, val] : v.dictionaryValue()) {
      keys.push_back(Value(k));
      values.push_back(val);
    }
    e.encodeArrayOfObjects(keys, "NS.keys");
    e.encodeArrayOfObjects(values, "NS.objects");
  };
  addClass(r, {"NSDictionary", {}, dictDecode, dictEncode});
  addClass(r, {"NSMutableDictionary", {"NSMutableDictionary", "NSDictionary"}, dictDecode, dictEncode});

  addClass(r, {"NSDate", {},
               [](Decoder& d) -> Value {
                 // The time is stored inline, not as a reference. A missing "NS.time" reads as 0,
                 // the reference date itself.
                 double t = d.decodeDouble("NS.time");
                 return d.failed() ? Value() : Value(Date{t});
               },
               [](const Value& v, Encoder& e) { e.encodeDouble(v.dateValue().secondsSinceReferenceDate, "NS.time"); }});
  // Nil stands for the null object; an archive holding one decodes to null.
  addClass(r, {"NSNull", {}, [](Decoder&) { return Value(); }, [](const Value&, Encoder&) {}});

  // Strings, numbers and data stand in "$objects" as themselves; these read
  // the object forms some writers use for their mutable kinds.
  auto stringDecode = [](Decoder& d) -> Value {
    // The text sits directly in the object's dictionary, so it is read raw; decodeString would
    // expect a reference.
    Value s = d.rawValueForKey("NS.string");
    if (!s.isString()) {
      d.failWithError(d.className() + " without a string");
      return Value();
    }
    return s;
  };
  // There is no encoder, as State::encode puts strings straight into the table. Asking for this
  // class by name when archiving therefore fails in encodeAs.
  addClass(r, {"NSString", {}, stringDecode, nullptr});
  addClass(r, {"NSMutableString", {"NSMutableString", "NSString"}, stringDecode, nullptr});
  auto dataDecode = [](Decoder& d) -> Value {
    Value s = d.rawValueForKey("NS.data");
    if (!s.isData()) {
      d.failWithError(d.className() + " without data");
      return Value();
    }
    return s;
  };
  addClass(r, {"NSData", {}, dataDecode, nullptr});
  addClass(r, {"NSMutableData", {"NSMutableData", "NSData"}, dataDecode, nullptr});
  addClass(r, {"NSNumber", {"NSNumber", "NSValue"},
               [](Decoder& d) -> Value {
                 // The first key that holds a number wins, in this order.
                 for (const char* key : {"NS.intval", "NS.dblval", "NS.boolval"}) {
                   Value v = d.rawValueForKey(key);
                   if (v.isNumber()) return v;
                 }
                 d.failWithError("NSNumber without a number");
                 return Value();
               },
               nullptr});

  // URLs read as their absolute string; a path string is archived as a file URL.
  addClass(r, {"NSURL", {},
               [](Decoder& d) -> Value {
                 std::string relative = d.decodeString("NS.relative");
                 Value base = d.decodeObject("NS.base");
                 if (d.failed()) return Value();
                 // A base is itself an NSURL, which this same function has already turned into a
                 // string, so a string or null is what a good archive gives here.
                 if (!base.isNull() && !base.isString()) {
                   d.failWithError("NSURL: the base is not a URL");
                   return Value();
                 }
                 if (base.isString() && !base.stringValue().empty()) {
                   // Resolves by the usual URL rules: a relative part replaces the last path
                   // segment of the base, while one that is already absolute stands alone.
                   QUrl resolved = QUrl(QString::fromStdString(base.stringValue()))
                                       .resolved(QUrl(QString::fromStdString(relative)));
                   return Value(resolved.toString().toStdString());
                 }
                 return Value(relative);
               },
               [](const Value& v, Encoder& e) {
                 std::string s = v.stringValue();
                 if (!s.empty() && s[0] == '/') s = QUrl::fromLocalFile(QString::fromStdString(s)).toString().toStdString();
                 // Null is written as reference 0. The reader then finds no base and takes
                 // "NS.relative" as the whole URL.
                 e.encodeObject(Value(), "NS.base");
                 e.encodeString(s, "NS.relative");
               }});

  // Colour spaces inside colours: their identifier (NSID); 0 for one given only by a profile.
  addClass(r, {"NSColorSpace", {},
               [](Decoder& d) -> Value {
                 int64_t id = d.decodeInt("NSID");
                 return d.failed() ? Value() : Value(static_cast<long long>(id));
               },
               [](const Value& v, Encoder& e) { e.encodeInt(v.integerValue(), "NSID"); }});
  // The last argument ties the C++ class to this name, which is how findClassForObject picks
  // NSColor for a colour value.
  addClass(r, {"NSColor", {}, decodeColor, encodeColor, &ColorObject::staticClassInfo()});
}

void report(const char* what, const std::string& message, std::string* error) {
  logMessage("KeyedArchive: %s: %s", what, message.c_str());
  if (error) *error = message;
}

}  // namespace

// ======================= encoding =======================

struct Encoder::State {
  // Slot 0 is taken by the "$null" marker, so real objects start at 1 and index 0 can stand for
  // null. The encode functions also answer 0 after a failure, so failed() has to be checked before
  // the result is used.
  Array objects{Value("$null")};
  std::unordered_map<std::string, uint64_t> classUIDs;
  std::unordered_map<std::string, uint64_t> stringUIDs;
  // Empty means no failure, so an error message must not be empty. The first one is kept, because
  // later ones tend to follow from it.
  std::string error;

  bool failed() const { return !error.empty(); }
  void fail(const std::string& message) {
    if (error.empty()) error = message;
  }

  uint64_t classUID(const ClassDescription& d) {
    // Each class gets one table entry, shared by all its instances in this archive.
    auto it = classUIDs.find(d.name);
    if (it != classUIDs.end()) return it->second;
    Array chain;
    for (const std::string& c : d.classes) chain.push_back(Value(c));
    objects.push_back(dict({{"$classname", d.name}, {"$classes", Value(std::move(chain))}}));
    classUIDs[d.name] = objects.size() - 1;
    return objects.size() - 1;
  }

  uint64_t encodeAs(const Value& v, const ClassDescription& d, int depth) {
    if (!d.encode) {
      fail("the class " + d.name + " cannot be archived");
      return 0;
    }
    if (depth > kMaxDepth) {
      fail("objects nested too deeply");
      return 0;
    }
    // The slot is reserved before the children are encoded, since they append to the same table.
    // An array holding the string "a" takes index 1, the string 2 and the class entry 3. The slot
    // is filled by index, as a reference into the table could dangle when it grows.
    const uint64_t index = objects.size();
    objects.push_back(Value());
    Dictionary body;
    Encoder e(this, &body, depth);
    d.encode(v, e);
    // Set after the class function has run, so a "$class" key written by that function is
    // overwritten.
    body["$class"] = PlistUID::make(classUID(d));
    objects[index] = Value(std::move(body));
    return index;
  }

  uint64_t encodeNamed(const Value& v, const std::string& className, int depth) {
    auto d = findClass(className);
    if (!d) {
      fail("unknown class \"" + className + "\"");
      return 0;
    }
    return encodeAs(v, *d, depth);
  }

  uint64_t encode(const Value& v, int depth) {
    // After a failure nothing more is added, which ends a deep tree quickly.
    if (failed()) return 0;
    const Value::Type t = v.type();
    switch (t) {
      case Value::Type::Null: return 0;
      case Value::Type::String:
      case Value::Type::Point:
      case Value::Type::Size:
      case Value::Type::Rect:
      case Value::Type::Range: {
        // Points, sizes, rectangles and ranges are archived as text and therefore decode as
        // strings. They share entries with equal strings: the point 1, 2 and the string "{1, 2}"
        // use one slot.
        std::string s = t == Value::Type::String ? v.stringValue()
                        : t == Value::Type::Point ? stringFromPoint(v.pointValue())
                        : t == Value::Type::Size  ? stringFromSize(v.sizeValue())
                        : t == Value::Type::Rect  ? stringFromRect(v.rectValue())
                                                  : stringFromRange(v.rangeValue());
        auto it = stringUIDs.find(s);
        if (it != stringUIDs.end()) return it->second;
        objects.push_back(Value(s));
        stringUIDs[s] = objects.size() - 1;
        return objects.size() - 1;
      }
      case Value::Type::Boolean:
      case Value::Type::Integer:
      case Value::Type::Real:
      // Not shared: equal numbers or data each get a slot of their own.
      case Value::Type::Data: objects.push_back(v); return objects.size() - 1;
      case Value::Type::Date: return encodeNamed(v, "NSDate", depth);
      case Value::Type::Array: return encodeNamed(v, "NSArray", depth);
      case Value::Type::Dictionary: return encodeNamed(v, "NSDictionary", depth);
      case Value::Type::Object: {
        // Objects are not tracked by identity, so one that is met twice is written twice, and a
        // cycle ends in the depth error.
        auto d = findClassForObject(*v.objectValue());
        if (!d) {
          fail(std::string("no archivable class for an object of class ") + v.objectValue()->className());
          return 0;
        }
        return encodeAs(v, *d, depth);
      }
    }
    return 0;
  }
};

// Stores a reference and puts the value itself in the table; decodeObject, decodeString and
// decodeData are the readers for this form.
void Encoder::encodeObject(const Value& value, const std::string& key) {
  (*object_)[key] = PlistUID::make(state_->encode(value, depth_ + 1));
}

void Encoder::encodeObjectOfClass(const Value& value, const std::string& className, const std::string& key) {
  (*object_)[key] = PlistUID::make(state_->encodeNamed(value, className, depth_ + 1));
}

// This and the next three store the value inline in the object's dictionary, without a table
// entry, so it is read back with the matching decodeDouble, decodeInt, decodeBool or decodeBytes.
void Encoder::encodeDouble(double v, const std::string& key) { (*object_)[key] = Value(v); }
void Encoder::encodeInt(int64_t v, const std::string& key) { (*object_)[key] = Value(static_cast<long long>(v)); }
void Encoder::encodeBool(bool v, const std::string& key) { (*object_)[key] = Value(v); }
void Encoder::encodeBytes(const Data& bytes, const std::string& key) { (*object_)[key] = Value(bytes); }

void Encoder::encodeArrayOfObjects(const Array& items, const std::string& key) {
  Array refs;
  refs.reserve(items.size());
  for (const Value& item : items) refs.push_back(PlistUID::make(state_->encode(item, depth_ + 1)));
  (*object_)[key] = Value(std::move(refs));
}

void Encoder::failWithError(const std::string& message) { state_->fail(message); }

// ======================= decoding =======================

struct Decoder::State {
  // Borrowed from the property list being read, which has to outlive this state unchanged. The
  // three vectors below are indexed like it and need the same length.
  const Array* objects = nullptr;
  std::vector<uint8_t> status;  // 0 not decoded, 1 being decoded, 2 decoded
  std::vector<Value> cache;
  // Per decoded object: the objects it stands for, itself included, each
  // shared one once per reference (an archive that references one array many
  // times stays small as data but not as what it describes).
  std::vector<uint64_t> sizes;
  // Points to the local size counter of the innermost decodeFresh call that is decoding an
  // instance; null for the root, which has nobody to report to.
  uint64_t* holder = nullptr;  // the size of the object being decoded
  std::string error;

  bool failed() const { return !error.empty(); }
  void fail(const std::string& message) {
    if (error.empty()) error = message;
  }

  Value decodeUID(uint64_t uid, int depth) {
    if (failed()) return Value();
    if (uid >= objects->size()) {
      fail("reference " + std::to_string(uid) + " past the " + std::to_string(objects->size()) + " archived objects");
      return Value();
    }
    // Reference 0 is null by convention, so the "$null" marker is never returned as a string.
    if (uid == 0) return Value();
    // Status 1 means the object is still being decoded further up the call stack, so the cycle may
    // run through several objects. Without this test it would recurse until the depth limit.
    if (status[uid] == 1) {
      fail("object " + std::to_string(uid) + " refers to itself");
      return Value();
    }
    if (status[uid] == 0 && !decodeFresh(uid, depth)) return Value();
    // Added on cache hits too. Ten strings in an array make a size of 11; an outer array referring
    // to it twice counts 1 + 11 + 11 = 23, although the inner one is decoded once.
    if (holder) {
      *holder += sizes[uid];  // both at most the cap: no overflow
      if (*holder > PropertyList::kMaxObjects) {
        fail("the archive expands to more than " + std::to_string(PropertyList::kMaxObjects) + " objects");
        return Value();
      }
    }
    return cache[uid];
  }

  bool decodeFresh(uint64_t uid, int depth) {
    if (depth > kMaxDepth) {
      fail("objects nested too deeply");
      return false;
    }
    const Value& raw = (*objects)[uid];
    Value result;
    uint64_t size = 1;
    switch (raw.type()) {
      case Value::Type::String:
      case Value::Type::Boolean:
      case Value::Type::Integer:
      case Value::Type::Real:
      case Value::Type::Data: result = raw; break;
      case Value::Type::Dictionary: {
        // Marked before the recursion so that a reference back to this object is noticed.
        status[uid] = 1;
        // Children add to this object's own counter while it is decoded. The outer counter is put
        // back before decodeUID adds the finished total to it, so the order matters.
        uint64_t* outer = std::exchange(holder, &size);
        result = decodeInstance(raw.dictionaryValue(), depth);
        holder = outer;
        // The status stays 1 here, which has no effect, as decodeUID answers null after a failure
        // before it looks at the status.
        if (failed()) return false;
        break;
      }
      default: fail("archived object " + std::to_string(uid) + " is a " + Value::typeName(raw.type())); return false;
    }
    status[uid] = 2;
    cache[uid] = std::move(result);
    sizes[uid] = size;
    return true;
  }

  Value decodeInstance(const Dictionary& body, int depth) {
    auto it = body.find("$class");
    auto classRef = it == body.end() ? std::nullopt : PlistUID::from(it->second);
    // The reference, its range and the type of its target are checked before the table is indexed
    // for the class entry.
    if (!classRef || *classRef >= objects->size() || !(*objects)[*classRef].isDictionary()) {
      fail("an archived object has no valid \"$class\"");
      return Value();
    }
    const Value& cls = (*objects)[*classRef];
    if (!cls["$classname"].isString()) {
      fail("a class entry has no \"$classname\"");
      return Value();
    }
    const std::string& name = cls["$classname"].stringValue();
    std::optional<ClassDescription> d = findClass(name);
    // A subclass the reader does not know decodes as its nearest known superclass.
    for (const Value& super : cls["$classes"].arrayValue()) {
      if (d) break;
      // NSObject is skipped because it ends practically every chain and says nothing about how to
      // decode the object.
      if (super.isString() && super.stringValue() != "NSObject") d = findClass(super.stringValue());
    }
    // A class that is registered without a decoder is refused here; the search above stops at the
    // first registered name and does not go on to its superclasses.
    if (!d || !d->decode) {
      fail("unknown class \"" + name + "\"");
      return Value();
    }
    // Passes the name of the class found, so className() and error messages show the known
    // superclass when that was used.
    Decoder decoder(this, &body, d->name, depth);
    return d->decode(decoder);
  }
};

const std::string& Decoder::className() const { return className_; }

bool Decoder::containsValueForKey(const std::string& key) const { return object_->count(key) > 0; }

Value Decoder::rawValueForKey(const std::string& key) const {
  auto it = object_->find(key);
  return it == object_->end() ? Value() : it->second;
}

void Decoder::failWithError(const std::string& message) { state_->fail(message); }
bool Decoder::failed() const { return state_->failed(); }

Value Decoder::decodeObject(const std::string& key) {
  Value raw = rawValueForKey(key);
  // A missing key gives null without an error, just as a reference to slot 0 does. A caller that
  // must tell them apart asks containsValueForKey first.
  if (raw.isNull()) return Value();
  auto uid = PlistUID::from(raw);
  if (!uid) {
    failWithError(className_ + ": \"" + key + "\" is not an object reference");
    return Value();
  }
  return state_->decodeUID(*uid, depth_ + 1);
}

std::string Decoder::decodeString(const std::string& key) {
  // Goes through a reference, so it accepts a plain string and also any instance whose decoder
  // yields one, such as NSMutableString. Null or a missing key gives an empty string without an
  // error.
  Value v = decodeObject(key);
  if (v.isNull()) return {};
  if (!v.isString()) {
    failWithError(className_ + ": \"" + key + "\" is not a string");
    return {};
  }
  return v.stringValue();
}

Data Decoder::decodeData(const std::string& key) {
  // For data kept in the table behind a reference; decodeBytes is the counterpart for data stored
  // inline.
  Value v = decodeObject(key);
  if (v.isNull()) return {};
  if (!v.isData()) {
    failWithError(className_ + ": \"" + key + "\" is not data");
    return {};
  }
  return v.dataValue();
}

double Decoder::decodeDouble(const std::string& key) {
  Value v = rawValueForKey(key);
  // Absent counts as 0 and is no error, while a value of the wrong type fails the whole decode.
  if (v.isNull()) return 0;
  if (!v.isNumber()) {
    failWithError(className_ + ": \"" + key + "\" is not a number");
    return 0;
  }
  return v.doubleValue();
}

int64_t Decoder::decodeInt(const std::string& key) {
  Value v = rawValueForKey(key);
  if (v.isNull()) return 0;
  if (!v.isNumber()) {
    failWithError(className_ + ": \"" + key + "\" is not a number");
    return 0;
  }
  return v.integerValue();
}

bool Decoder::decodeBool(const std::string& key) {
  Value v = rawValueForKey(key);
  if (v.isNull()) return false;
  if (!v.isNumber()) {
    failWithError(className_ + ": \"" + key + "\" is not a boolean");
    return false;
  }
  return v.boolValue();
}

Data Decoder::decodeBytes(const std::string& key) {
  Value v = rawValueForKey(key);
  if (v.isNull()) return {};
  if (!v.isData()) {
    failWithError(className_ + ": \"" + key + "\" is not bytes");
    return {};
  }
  return v.dataValue();
}

Array Decoder::decodeArrayOfObjects(const std::string& key) {
  Value v = rawValueForKey(key);
  // A missing list reads as empty. Inside a list, a reference to slot 0 keeps its place as a null
  // element, so parallel lists stay aligned.
  if (v.isNull()) return {};
  if (!v.isArray()) {
    failWithError(className_ + ": \"" + key + "\" is not an array");
    return {};
  }
  Array out;
  out.reserve(v.count());
  for (const Value& ref : v.arrayValue()) {
    auto uid = PlistUID::from(ref);
    if (!uid) {
      failWithError(className_ + ": \"" + key + "\" holds something other than references");
      return {};
    }
    out.push_back(state_->decodeUID(*uid, depth_ + 1));
    // Gives up at the first failure and drops the partial list, so callers do not see a shortened
    // array.
    if (state_->failed()) return {};
  }
  return out;
}

// ======================= entry points =======================

void registerClass(ClassDescription description) {
  Registry& r = registry();
  // A replacement affects later lookups only; a decode or encode already running works on its own
  // copy of the old description.
  std::lock_guard<std::mutex> lock(r.mutex);
  addClass(r, std::move(description));
}

void registerClass(const std::string& name, std::vector<std::string> classes, DecodeFunction decode,
                   EncodeFunction encode, const ClassInfo* objectClass) {
  registerClass(ClassDescription{name, std::move(classes), std::move(decode), std::move(encode), objectClass});
}

bool isRegisteredClass(const std::string& name) { return findClass(name).has_value(); }

namespace {
std::optional<Data> archive(const Value& root, const std::string* className, std::string* error) {
  Encoder::State state;
  // Without a class name the type of the value decides the class. With one, that class's encoder
  // is forced, which lets a string be archived as an NSURL.
  uint64_t top = className ? state.encodeNamed(root, *className, 0) : state.encode(root, 0);
  if (state.failed()) {
    report("cannot archive", state.error, error);
    return std::nullopt;
  }
  Value plist = dict({{"$archiver", "NSKeyedArchiver"},
                      {"$version", Value(static_cast<long long>(kArchiveVersion))},
                      {"$top", dict({{"root", PlistUID::make(top)}})},
                      {"$objects", Value(std::move(state.objects))}});
  std::string message;
  auto bytes = PropertyList::write(plist, PropertyList::Format::Binary, &message);
  if (!bytes) {
    report("cannot archive", message, error);
    return std::nullopt;
  }
  // Cleared on success, so a string reused from an earlier call does not keep its old message.
  if (error) error->clear();
  return bytes;
}
}  // namespace

std::optional<Data> archivedDataWithRootObject(const Value& root, std::string* error) {
  return archive(root, nullptr, error);
}

std::optional<Data> archivedDataWithRootObjectOfClass(const Value& root, const std::string& className,
                                                      std::string* error) {
  return archive(root, &className, error);
}

// Null is returned both on failure and for an archive whose root is null; an empty error text
// afterwards marks the second case.
Value unarchiveObjectWithData(const Data& data, std::string* error) {
  std::string message;
  Value plist = PropertyList::read(data, nullptr, &message);
  auto refuse = [&](const std::string& why) {
    report("cannot unarchive", why, error);
    return Value();
  };
  // The checks run from the outside in, each relying on the one before. After them the table is
  // known to be a non-empty array that starts with the marker, as decodeUID expects.
  if (plist.isNull()) return refuse("not a property list (" + message + ")");
  if (!plist.isDictionary()) return refuse("the archive is not a dictionary");
  if (plist["$archiver"] != Value("NSKeyedArchiver")) return refuse("not a keyed archive (\"$archiver\")");
  if (plist["$version"].type() != Value::Type::Integer) return refuse("no \"$version\"");
  const Value& objects = plist["$objects"];
  if (!objects.isArray() || objects.count() == 0) return refuse("no \"$objects\"");
  if (objects.at(0) != Value("$null")) return refuse("\"$objects\" does not start with \"$null\"");
  if (!plist["$top"].isDictionary()) return refuse("no \"$top\"");
  auto root = PlistUID::from(plist["$top"]["root"]);
  if (!root) return refuse("\"$top\" has no \"root\" reference");

  Decoder::State state;
  state.objects = &objects.arrayValue();
  // decodeUID checks an index against the object table alone, so these vectors must have exactly
  // its length.
  state.status.assign(objects.count(), 0);
  state.cache.resize(objects.count());
  state.sizes.assign(objects.count(), 0);
  Value result = state.decodeUID(*root, 0);
  if (state.failed()) return refuse(state.error);
  if (error) error->clear();
  return result;
}

Data archivedColor(const Color& c) {
  auto bytes = archivedDataWithRootObject(ValueConvert<Color>::to(c));
  // A failure has already been logged by then and shows up as empty data.
  return bytes ? *bytes : Data();
}

std::optional<Color> unarchivedColor(const Data& d) {
  std::string error;
  Value v = unarchiveObjectWithData(d, &error);
  // Covers a failed read, already logged, as well as an archive that holds null.
  if (v.isNull()) return std::nullopt;
  auto box = v.objectAs<ColorObject>();
  if (!box) {
    logMessage("KeyedArchive: the archive holds a %s, not a colour", Value::typeName(v.type()));
    return std::nullopt;
  }
  return box->color();
}

}  // namespace vl::KeyedArchive
