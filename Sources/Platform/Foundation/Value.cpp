/*
 * Stores each value in a variant whose index doubles as its Type, so the enumerators and the
 * variant's alternatives must stay in the same order. Readers switch on that type and convert, or
 * fall back to zero or a shared empty constant, instead of failing. Arrays, dictionaries and data
 * sit behind shared pointers: copies share them until a mutable accessor detaches its own.
 * Equality, deep copy and description call themselves for nested values.
 */
#include "Platform/Foundation/Value.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <ostream>

#include "Platform/Foundation/Object.h"

namespace vl {

Date Date::now() {
  using namespace std::chrono;
  // The system clock counts from the Unix epoch; fromUnixTime() shifts it, so Unix time 978307200
  // becomes 0.
  double unix = duration<double>(system_clock::now().time_since_epoch()).count();
  return fromUnixTime(unix);
}

// The flag is set only above INT64_MAX: 5 is stored like a signed 5 and equals it, while 2^63
// keeps its bits and is flagged. operator== relies on this rule.
Value::Value(unsigned long long i) {
  if (i > static_cast<unsigned long long>(std::numeric_limits<int64_t>::max()))
    v_ = Int{static_cast<int64_t>(i), true};
  else
    v_ = Int{static_cast<int64_t>(i), false};
}

Value::Value(std::shared_ptr<Object> o) {
  // A null pointer leaves the value Null, so no Object value is built around nothing.
  if (o) v_ = std::move(o);
}

bool Value::isUnsignedInteger() const {
  auto* i = std::get_if<Int>(&v_);
  return i && i->isUnsigned;
}

namespace {
// The accessors return references to these when the type does not match, so they need static
// lifetime and must stay constant.
const std::string kEmptyString;
const Data kEmptyData;
const Array kEmptyArray;
const Dictionary kEmptyDictionary;
const std::shared_ptr<Object> kNullObject;
const Value kNullValue;
}  // namespace

bool Value::boolValue() const {
  switch (type()) {
    case Type::Boolean: return std::get<bool>(v_);
    case Type::Integer: return std::get<Int>(v_).value != 0;
    case Type::Real: return std::get<double>(v_) != 0;
    case Type::String: {
      // The platform's string reading: YES/yes/true/Y or a non-zero number.
      const std::string& s = std::get<std::string>(v_);
      size_t i = s.find_first_not_of(" \t\n");
      // Covers empty and blank strings, and keeps s[i] below within bounds.
      if (i == std::string::npos) return false;
      char c = s[i];
      if (c == 'Y' || c == 'y' || c == 'T' || c == 't') return true;
      // "0.5" is true here although integerValue() reads it as 0; "no" has no leading number, so
      // it gives 0 and false.
      return std::strtod(s.c_str(), nullptr) != 0;
    }
    default: return false;
  }
}

int64_t Value::integerValue() const {
  switch (type()) {
    case Type::Boolean: return std::get<bool>(v_) ? 1 : 0;
    // Returns the raw bits, so a flagged value comes out negative: 2^64-1 reads as -1. Test
    // isUnsignedInteger() first where that matters.
    case Type::Integer: return std::get<Int>(v_).value;
    case Type::Real: {
      double d = std::get<double>(v_);
      // Converting NaN or an out-of-range double to an integer is undefined in C++, so these three
      // tests must come before the cast. The bound is 2^63, the first double too large for
      // int64_t.
      if (std::isnan(d)) return 0;
      if (d >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
      if (d <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
      // Truncates toward zero: -2.7 gives -2.
      return static_cast<int64_t>(d);
    }
    // Reads leading digits only: "12abc" gives 12, "3.9" gives 3 and "yes" gives 0. Out-of-range
    // text is clamped by strtoll.
    case Type::String: return static_cast<int64_t>(std::strtoll(std::get<std::string>(v_).c_str(), nullptr, 10));
    default: return 0;
  }
}

uint64_t Value::unsignedValue() const {
  // A negative integer wraps, so -1 reads as 2^64-1. Other types go through the signed read, where
  // a real of 1e19 is clamped to INT64_MAX.
  if (auto* i = std::get_if<Int>(&v_)) return static_cast<uint64_t>(i->value);
  return static_cast<uint64_t>(integerValue());
}

double Value::doubleValue() const {
  switch (type()) {
    case Type::Boolean: return std::get<bool>(v_) ? 1 : 0;
    case Type::Integer: {
      const Int& i = std::get<Int>(v_);
      // Without the unsigned branch, 2^63 would read as about -9.22e18.
      return i.isUnsigned ? static_cast<double>(static_cast<uint64_t>(i.value)) : static_cast<double>(i.value);
    }
    case Type::Real: return std::get<double>(v_);
    case Type::String: return std::strtod(std::get<std::string>(v_).c_str(), nullptr);
    default: return 0;
  }
}

const std::string& Value::stringValue() const {
  // No conversion takes place: a number gives the empty string, not its digits.
  if (auto* s = std::get_if<std::string>(&v_)) return *s;
  return kEmptyString;
}

const Data& Value::dataValue() const {
  if (auto* d = std::get_if<std::shared_ptr<Data>>(&v_)) return **d;
  return kEmptyData;
}

Date Value::dateValue() const {
  if (auto* d = std::get_if<Date>(&v_)) return *d;
  return Date{};
}

const Array& Value::arrayValue() const {
  if (auto* a = std::get_if<std::shared_ptr<Array>>(&v_)) return **a;
  return kEmptyArray;
}

const Dictionary& Value::dictionaryValue() const {
  if (auto* d = std::get_if<std::shared_ptr<Dictionary>>(&v_)) return **d;
  return kEmptyDictionary;
}

const std::shared_ptr<Object>& Value::objectValue() const {
  if (auto* o = std::get_if<std::shared_ptr<Object>>(&v_)) return *o;
  return kNullObject;
}

Point Value::pointValue() const {
  if (auto* p = std::get_if<Point>(&v_)) return *p;
  // Text is parsed so that geometry saved as a string, as UserDefaults does, reads back through
  // the same accessor.
  if (auto* s = std::get_if<std::string>(&v_)) return pointFromString(*s);
  return Point{};
}

Size Value::sizeValue() const {
  if (auto* p = std::get_if<Size>(&v_)) return *p;
  if (auto* s = std::get_if<std::string>(&v_)) return sizeFromString(*s);
  return Size{};
}

Rect Value::rectValue() const {
  if (auto* p = std::get_if<Rect>(&v_)) return *p;
  if (auto* s = std::get_if<std::string>(&v_)) return rectFromString(*s);
  return Rect{};
}

Range Value::rangeValue() const {
  if (auto* p = std::get_if<Range>(&v_)) return *p;
  if (auto* s = std::get_if<std::string>(&v_)) return rangeFromString(*s);
  return Range{};
}

// Copies the array first if another Value shares it, so a change made here stays out of the other.
// The copy is one level deep: nested containers stay shared until their own mutable call. Fetch a
// new reference after copying the Value, because an old one would write into the array both now
// share.
Array& Value::mutableArray() {
  auto* a = std::get_if<std::shared_ptr<Array>>(&v_);
  // Any value that is not an array is replaced by an empty one, and its former content is lost.
  if (!a) {
    v_ = std::make_shared<Array>();
    a = std::get_if<std::shared_ptr<Array>>(&v_);
  } else if (a->use_count() > 1) {
    *a = std::make_shared<Array>(**a);
  }
  return **a;
}

// After b = a, the count is 2, so b.mutableDictionary() gives b its own map and a keeps the old
// one; the next call finds a count of 1 and edits in place.
Dictionary& Value::mutableDictionary() {
  auto* d = std::get_if<std::shared_ptr<Dictionary>>(&v_);
  if (!d) {
    v_ = std::make_shared<Dictionary>();
    d = std::get_if<std::shared_ptr<Dictionary>>(&v_);
  } else if (d->use_count() > 1) {
    *d = std::make_shared<Dictionary>(**d);
  }
  return **d;
}

Data& Value::mutableData() {
  auto* d = std::get_if<std::shared_ptr<Data>>(&v_);
  if (!d) {
    v_ = std::make_shared<Data>();
    d = std::get_if<std::shared_ptr<Data>>(&v_);
  } else if (d->use_count() > 1) {
    *d = std::make_shared<Data>(**d);
  }
  return **d;
}

// Unlike std::map, a lookup never inserts. The null result can be indexed again, so v["a"]["b"]
// works when "a" is absent. A key that holds null looks the same as a missing one; contains()
// tells them apart.
const Value& Value::operator[](const std::string& key) const {
  if (auto* d = std::get_if<std::shared_ptr<Dictionary>>(&v_)) {
    auto it = (*d)->find(key);
    if (it != (*d)->end()) return it->second;
  }
  return kNullValue;
}

bool Value::contains(const std::string& key) const {
  if (auto* d = std::get_if<std::shared_ptr<Dictionary>>(&v_)) return (*d)->count(key) > 0;
  return false;
}

const Value& Value::at(size_t index) const {
  if (auto* a = std::get_if<std::shared_ptr<Array>>(&v_)) {
    // An index equal to the size is already out of range, and a negative one converted to size_t
    // becomes huge and gives null too.
    if (index < (*a)->size()) return (**a)[index];
  }
  return kNullValue;
}

size_t Value::count() const {
  switch (type()) {
    case Type::Array: return arrayValue().size();
    case Type::Dictionary: return dictionaryValue().size();
    case Type::Data: return dataValue().size();
    // Counts bytes, not characters.
    case Type::String: return stringValue().size();
    default: return 0;
  }
}

bool Value::operator==(const Value& o) const {
  if (isNumber() && o.isNumber()) {
    // With a real on either side both are compared as doubles, so integer 1 equals 1.0, and
    // integers beyond 2^53 are compared after rounding.
    if (type() == Type::Real || o.type() == Type::Real) return doubleValue() == o.doubleValue();
    // 2^63 and INT64_MIN have identical bits; only the flag tells them apart.
    if (isUnsignedInteger() != o.isUnsignedInteger()) return false;
    return integerValue() == o.integerValue();
  }
  if (type() != o.type()) return false;
  switch (type()) {
    case Type::Null: return true;
    case Type::String: return stringValue() == o.stringValue();
    case Type::Data: return dataValue() == o.dataValue();
    case Type::Date: return dateValue() == o.dateValue();
    // The vector comparison calls this operator for each pair of elements, so the numeric rules
    // above apply at every depth.
    case Type::Array: return arrayValue() == o.arrayValue();
    case Type::Dictionary: return dictionaryValue() == o.dictionaryValue();
    case Type::Object: {
      const auto& a = objectValue();
      const auto& b = o.objectValue();
      // The same object is equal without asking isEqual(), and two nulls match here; the next line
      // calls isEqual() only when both exist.
      if (a == b) return true;
      return a && b && a->isEqual(*b);
    }
    case Type::Point: return pointValue() == o.pointValue();
    case Type::Size: return sizeValue() == o.sizeValue();
    case Type::Rect: return rectValue() == o.rectValue();
    case Type::Range: return rangeValue() == o.rangeValue();
    default: return false;
  }
}

Value Value::deepCopy() const {
  switch (type()) {
    // The explicit copy gives the result its own buffer; returning *this would share the pointer.
    case Type::Data: return Value(Data(dataValue()));
    case Type::Array: {
      Array out;
      out.reserve(arrayValue().size());
      for (const Value& v : arrayValue()) out.push_back(v.deepCopy());
      return Value(std::move(out));
    }
    case Type::Dictionary: {
      Dictionary out;
      for (const auto& [k, v] : dictionaryValue()) out.emplace(k, v.deepCopy());
      return Value(std::move(out));
    }
    // Scalars, strings and geometry are held directly in the variant, so a plain copy is already
    // independent.
    default: return *this;
  }
}

const char* Value::typeName(Type t) {
  switch (t) {
    case Type::Null: return "null";
    case Type::Boolean: return "boolean";
    case Type::Integer: return "integer";
    case Type::Real: return "real";
    case Type::String: return "string";
    case Type::Data: return "data";
    case Type::Date: return "date";
    case Type::Array: return "array";
    case Type::Dictionary: return "dictionary";
    case Type::Object: return "object";
    case Type::Point: return "point";
    case Type::Size: return "size";
    case Type::Rect: return "rect";
    case Type::Range: return "range";
  }
  return "?";
}

std::string Value::description() const {
  switch (type()) {
    case Type::Null: return "null";
    case Type::Boolean: return boolValue() ? "true" : "false";
    case Type::Integer:
      // Prints flagged integers as unsigned, for otherwise 2^64-1 would appear as -1.
      return isUnsignedInteger() ? std::to_string(unsignedValue()) : std::to_string(integerValue());
    case Type::Real: return formatNumber(doubleValue());
    case Type::String: return "\"" + stringValue() + "\"";
    case Type::Data: return "<" + std::to_string(dataValue().size()) + " bytes>";
    case Type::Date: return "@" + formatNumber(dateValue().secondsSinceReferenceDate);
    case Type::Array: {
      std::string s = "(";
      bool first = true;
      for (const Value& v : arrayValue()) {
        if (!first) s += ", ";
        first = false;
        s += v.description();
      }
      return s + ")";
    }
    case Type::Dictionary: {
      // Keys come out in the map's sorted order, so equal dictionaries with the same value types
      // print alike: {"a" = 1; "b" = "x"}. Quotes inside strings are not escaped.
      std::string s = "{";
      bool first = true;
      for (const auto& [k, v] : dictionaryValue()) {
        if (!first) s += "; ";
        first = false;
        s += "\"" + k + "\" = " + v.description();
      }
      return s + "}";
    }
    case Type::Object: {
      const auto& o = objectValue();
      return o ? "<" + std::string(o->className()) + ">" : "<nil>";
    }
    case Type::Point: return stringFromPoint(pointValue());
    case Type::Size: return stringFromSize(sizeValue());
    case Type::Rect: return stringFromRect(rectValue());
    case Type::Range: return stringFromRange(rangeValue());
  }
  return "?";
}

// GoogleTest finds this function by argument-dependent lookup and uses it to print a Value in a
// failed assertion.
void PrintTo(const Value& v, std::ostream* os) { *os << v.description(); }

}  // namespace vl
