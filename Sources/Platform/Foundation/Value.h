#pragma once
// Value: the property-list value types (null, boolean, integer, real, string,
// data, date, array, dictionary) plus object references and the geometry
// records. Containers are shared copy-on-write, so copying a Value is cheap and
// still has value semantics.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Platform/Foundation/Geometry.h"

namespace vl {

class Object;
class Value;

using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value>;
using Data = std::vector<uint8_t>;

// A moment in time: seconds since 2001-01-01 00:00:00 UTC (the property-list epoch).
struct Date {
  double secondsSinceReferenceDate = 0;
  bool operator==(const Date&) const = default;
  static Date now();
  static Date fromUnixTime(double seconds) { return Date{seconds - 978307200.0}; }
  double unixTime() const { return secondsSinceReferenceDate + 978307200.0; }
};

class Value {
 public:
  enum class Type : uint8_t {
    Null,
    Boolean,
    Integer,
    Real,
    String,
    Data,
    Date,
    Array,
    Dictionary,
    Object,
    Point,
    Size,
    Rect,
    Range
  };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  Value(int i) : v_(Int{i, false}) {}
  Value(long i) : v_(Int{static_cast<int64_t>(i), false}) {}
  Value(long long i) : v_(Int{static_cast<int64_t>(i), false}) {}
  Value(unsigned i) : v_(Int{static_cast<int64_t>(i), false}) {}
  Value(unsigned long i) : Value(static_cast<unsigned long long>(i)) {}
  Value(unsigned long long i);
  Value(float d) : v_(static_cast<double>(d)) {}
  Value(double d) : v_(d) {}
  Value(const char* s) : v_(std::string(s ? s : "")) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(Data d) : v_(std::make_shared<vl::Data>(std::move(d))) {}
  Value(Date d) : v_(d) {}
  Value(Array a) : v_(std::make_shared<vl::Array>(std::move(a))) {}
  Value(Dictionary d) : v_(std::make_shared<vl::Dictionary>(std::move(d))) {}
  Value(std::shared_ptr<Object> o);
  template <class T, class = std::enable_if_t<std::is_base_of_v<Object, T> && !std::is_same_v<T, Object>>>
  Value(std::shared_ptr<T> o) : Value(std::static_pointer_cast<Object>(std::move(o))) {}
  Value(Point p) : v_(p) {}
  Value(Size s) : v_(s) {}
  Value(Rect r) : v_(r) {}
  Value(Range r) : v_(r) {}

  Type type() const { return static_cast<Type>(v_.index()); }
  bool isNull() const { return type() == Type::Null; }
  bool isNumber() const { return type() == Type::Boolean || type() == Type::Integer || type() == Type::Real; }
  bool isString() const { return type() == Type::String; }
  bool isArray() const { return type() == Type::Array; }
  bool isDictionary() const { return type() == Type::Dictionary; }
  bool isData() const { return type() == Type::Data; }
  bool isObject() const { return type() == Type::Object; }
  // An integer stored above INT64_MAX (property lists allow unsigned 64-bit).
  bool isUnsignedInteger() const;
  explicit operator bool() const = delete;

  // Numeric reads convert between booleans, integers, reals and numeric
  // strings the way the platform's number objects do; others read as 0.
  bool boolValue() const;
  int64_t integerValue() const;
  int intValue() const { return static_cast<int>(integerValue()); }
  uint64_t unsignedValue() const;
  double doubleValue() const;
  float floatValue() const { return static_cast<float>(doubleValue()); }

  // Typed accessors: the stored value, or an empty one of that type.
  const std::string& stringValue() const;
  const vl::Data& dataValue() const;
  Date dateValue() const;
  const vl::Array& arrayValue() const;
  const vl::Dictionary& dictionaryValue() const;
  const std::shared_ptr<Object>& objectValue() const;
  template <class T>
  std::shared_ptr<T> objectAs() const {
    return std::dynamic_pointer_cast<T>(objectValue());
  }
  // Geometry reads also accept their string forms.
  Point pointValue() const;
  Size sizeValue() const;
  Rect rectValue() const;
  Range rangeValue() const;

  // Mutable access to a container; turns a null value into an empty container
  // of that kind and detaches a shared one first.
  vl::Array& mutableArray();
  vl::Dictionary& mutableDictionary();
  vl::Data& mutableData();

  // Dictionary lookup: the value for a key, null when absent or not a dictionary.
  const Value& operator[](const std::string& key) const;
  bool contains(const std::string& key) const;
  // Array element, null when out of range or not an array.
  const Value& at(size_t index) const;
  size_t count() const;

  // Deep equality; numbers compare by value (true equals 1), objects by
  // Object::isEqual.
  bool operator==(const Value& other) const;
  bool operator!=(const Value& other) const { return !(*this == other); }

  // A copy whose containers share nothing with this one; object references
  // are kept (objects copy themselves through their own operations).
  Value deepCopy() const;

  // Readable one-line form for logs and test failures.
  std::string description() const;

  static const char* typeName(Type t);

 private:
  struct Int {
    int64_t value;
    bool isUnsigned;  // value holds the bits of a uint64 above INT64_MAX
  };
  using Storage = std::variant<std::monostate, bool, Int, double, std::string, std::shared_ptr<vl::Data>, Date,
                               std::shared_ptr<vl::Array>, std::shared_ptr<vl::Dictionary>,
                               std::shared_ptr<Object>, Point, Size, Rect, Range>;
  Storage v_;
};

// Builds a dictionary from pairs: dict({{"a", 1}, {"b", "x"}}).
inline Value dict(std::initializer_list<std::pair<const std::string, Value>> items) { return Value(Dictionary(items)); }
inline Value array(std::initializer_list<Value> items) { return Value(Array(items)); }

void PrintTo(const Value& v, std::ostream* os);

}  // namespace vl
