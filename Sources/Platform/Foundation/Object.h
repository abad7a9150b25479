#pragma once
// Object: the root of the model classes, with key-value coding over per-class
// property tables and key-value observing per object and key.
//
// A class declares itself with VL_OBJECT(Class, Super) in its body and defines
// VL_DEFINE_OBJECT(Class, Super) plus Class::registerProperties(ClassInfo&) in
// its .cpp, where it adds its properties by name:
//
//   void VL3Layer::registerProperties(vl::ClassInfo& info) {
//     info.property(Keys::opacity, &VL3Layer::opacity, &VL3Layer::setOpacity);
//   }
//
// The keys are named in the class's nested `struct Keys` (ObjectKeys.h).
//
// Observing: setters that change an observable property call
// didChangeValueForKey(Keys::key) once; observers are called synchronously with
// the new value. Setting through key-value coding calls the setter only, so an
// observer fires exactly once per set. didChangeValueForKey is also how a class
// publishes a change that has no setter.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "Platform/Foundation/ObjectKeys.h"
#include "Platform/Foundation/Value.h"

namespace vl {

class Object;

// Conversion of property types to and from Value.
template <class T, class = void>
struct ValueConvert;

template <class T>
struct ValueConvert<T, std::enable_if_t<std::is_same_v<T, bool>>> {
  static Value to(bool b) { return Value(b); }
  static bool from(const Value& v) { return v.boolValue(); }
};
template <class T>
struct ValueConvert<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static Value to(T i) { return Value(static_cast<long long>(i)); }
  static T from(const Value& v) { return static_cast<T>(v.integerValue()); }
};
template <class T>
struct ValueConvert<T, std::enable_if_t<std::is_enum_v<T>>> {
  static Value to(T e) { return Value(static_cast<long long>(e)); }
  static T from(const Value& v) { return static_cast<T>(v.integerValue()); }
};
template <class T>
struct ValueConvert<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static Value to(T d) { return Value(static_cast<double>(d)); }
  static T from(const Value& v) { return static_cast<T>(v.doubleValue()); }
};
template <>
struct ValueConvert<std::string> {
  static Value to(const std::string& s) { return Value(s); }
  static std::string from(const Value& v) { return v.stringValue(); }
};
template <>
struct ValueConvert<Value> {
  static Value to(const Value& v) { return v; }
  static Value from(const Value& v) { return v; }
};
template <>
struct ValueConvert<Point> {
  static Value to(Point p) { return Value(p); }
  static Point from(const Value& v) { return v.pointValue(); }
};
template <>
struct ValueConvert<Size> {
  static Value to(Size s) { return Value(s); }
  static Size from(const Value& v) { return v.sizeValue(); }
};
template <>
struct ValueConvert<Rect> {
  static Value to(const Rect& r) { return Value(r); }
  static Rect from(const Value& v) { return v.rectValue(); }
};
template <>
struct ValueConvert<Range> {
  static Value to(Range r) { return Value(r); }
  static Range from(const Value& v) { return v.rangeValue(); }
};
template <>
struct ValueConvert<Date> {
  static Value to(Date d) { return Value(d); }
  static Date from(const Value& v) { return v.dateValue(); }
};
template <>
struct ValueConvert<Data> {
  static Value to(const Data& d) { return Value(d); }
  static Data from(const Value& v) { return v.dataValue(); }
};
template <>
struct ValueConvert<Array> {
  static Value to(const Array& a) { return Value(a); }
  static Array from(const Value& v) { return v.arrayValue(); }
};
template <>
struct ValueConvert<Dictionary> {
  static Value to(const Dictionary& d) { return Value(d); }
  static Dictionary from(const Value& v) { return v.dictionaryValue(); }
};
template <class T>
struct ValueConvert<std::shared_ptr<T>, std::enable_if_t<std::is_base_of_v<Object, T>>> {
  static Value to(const std::shared_ptr<T>& o) { return Value(std::static_pointer_cast<Object>(o)); }
  static std::shared_ptr<T> from(const Value& v) { return v.objectAs<T>(); }
};
template <class T>
struct ValueConvert<std::vector<T>, std::enable_if_t<!std::is_same_v<T, Value>>> {
  static Value to(const std::vector<T>& items) {
    Array a;
    a.reserve(items.size());
    for (const auto& i : items) a.push_back(ValueConvert<T>::to(i));
    return Value(std::move(a));
  }
  static std::vector<T> from(const Value& v) {
    std::vector<T> out;
    for (const Value& e : v.arrayValue()) out.push_back(ValueConvert<T>::from(e));
    return out;
  }
};

// The property table of one class; lookups walk up to the superclass.
class ClassInfo {
 public:
  using Getter = std::function<Value(const Object&)>;
  using Setter = std::function<void(Object&, const Value&)>;
  struct Property {
    Getter get;
    Setter set;
  };

  ClassInfo(const char* name, const ClassInfo* superclass, void (*registerFn)(ClassInfo&));

  const char* name() const { return name_; }
  const ClassInfo* superclass() const { return super_; }
  bool isSubclassOf(const ClassInfo& other) const;

  const Property* find(std::string_view key) const;
  void add(std::string key, Getter get, Setter set = nullptr);

  // A property read and written through member functions.
  template <class T, class G, class S>
  void property(std::string key, G (T::*getter)() const, void (T::*setter)(S)) {
    using VT = std::decay_t<G>;
    add(std::move(key), [getter](const Object& o) { return ValueConvert<VT>::to((static_cast<const T&>(o).*getter)()); },
        [setter](Object& o, const Value& v) {
          (static_cast<T&>(o).*setter)(ValueConvert<std::decay_t<S>>::from(v));
        });
  }
  // A read-only property.
  template <class T, class G>
  void property(std::string key, G (T::*getter)() const) {
    using VT = std::decay_t<G>;
    add(std::move(key), [getter](const Object& o) { return ValueConvert<VT>::to((static_cast<const T&>(o).*getter)()); });
  }
  // The keys this class adds (not its superclass's), in no particular order.
  std::vector<std::string> ownKeys() const;

 private:
  const char* name_;
  const ClassInfo* super_;
  std::unordered_map<std::string, Property> props_;
};

namespace detail {
struct ObserverTable;
}

// Keeps one observation alive; removing it (reset or destruction) stops the
// callbacks. Safe to outlive the observed object.
class Observation {
 public:
  Observation() = default;
  Observation(std::weak_ptr<detail::ObserverTable> table, uint64_t token) : table_(std::move(table)), token_(token) {}
  Observation(Observation&& o) noexcept;
  Observation& operator=(Observation&& o) noexcept;
  Observation(const Observation&) = delete;
  Observation& operator=(const Observation&) = delete;
  ~Observation() { reset(); }
  void reset();
  bool isActive() const;

 private:
  std::weak_ptr<detail::ObserverTable> table_;
  uint64_t token_ = 0;
};

#define VL_OBJECT(Class, Super)                                                              \
 public:                                                                                     \
  static const ::vl::ClassInfo& staticClassInfo();                                           \
  const ::vl::ClassInfo& classInfo() const override { return Class::staticClassInfo(); }      \
                                                                                             \
 private:                                                                                    \
  static void registerProperties(::vl::ClassInfo& info);                                     \
                                                                                             \
 public:

#define VL_DEFINE_OBJECT(Class, Super)                                                       \
  const ::vl::ClassInfo& Class::staticClassInfo() {                                          \
    static const ::vl::ClassInfo info(#Class, &Super::staticClassInfo(), &Class::registerProperties); \
    return info;                                                                             \
  }

class Object : public std::enable_shared_from_this<Object> {
 public:
  using ObserverCallback = std::function<void(const Value& newValue)>;
  // The root of every class's Keys: Object has no keys of its own.
  struct Keys {};

  Object() = default;
  Object(const Object&) : std::enable_shared_from_this<Object>() {}  // observers are not copied
  Object& operator=(const Object&) { return *this; }
  virtual ~Object();

  static const ClassInfo& staticClassInfo();
  virtual const ClassInfo& classInfo() const { return staticClassInfo(); }
  const char* className() const { return classInfo().name(); }
  bool isKindOfClass(const ClassInfo& c) const { return classInfo().isSubclassOf(c); }

  // Identity unless a class defines its own equality.
  virtual bool isEqual(const Object& other) const { return this == &other; }

  // Key-value coding. Unknown keys answer valueForUndefinedKey (null) and
  // setting one goes to setValueForUndefinedKey (ignored).
  virtual Value valueForKey(const std::string& key) const;
  virtual void setValueForKey(const Value& value, const std::string& key);
  virtual Value valueForUndefinedKey(const std::string& key) const;
  virtual void setValueForUndefinedKey(const Value& value, const std::string& key);
  virtual Value valueForKeyPath(std::string_view keyPath) const;
  virtual void setValueForKeyPath(const Value& value, std::string_view keyPath);

  // Reporting of keys a class does not have (a mistyped binding or key path):
  // when on, the first use of each such key of each class through key-value
  // coding or observing is logged. On in debug builds and in the tests.
  static void setReportsUndefinedKeys(bool reports);
  static bool reportsUndefinedKeys();
  // Whether the key is one of the class's keys (its registered properties;
  // classes with keys of their own, such as filters' inputs, answer more).
  virtual bool definesKey(const std::string& key) const { return classInfo().find(key) != nullptr; }

  // Key-value observing. Observing a key the class does not register is
  // allowed (a key announced only through didChangeValueForKey) but reported.
  [[nodiscard]] Observation observe(const std::string& key, ObserverCallback callback);
  bool hasObservers(const std::string& key) const;
  // Tells the observers of a key its current value.
  void didChangeValueForKey(const std::string& key);

 private:
  std::shared_ptr<detail::ObserverTable> observers_;
  std::mutex observersMutex_;
};

using ObjectPtr = std::shared_ptr<Object>;

// Key paths over values: an object answers through its key-value coding, a
// dictionary by its entries, an array fans out (each element asked in turn,
// the answers collected into an array); "@count" answers an array's length.
Value valueForKeyPath(const Value& root, std::string_view keyPath);
void setValueForKeyPath(const Value& root, const Value& value, std::string_view keyPath);

// Observes a whole key path from a root object: re-attaches itself to the
// intermediate objects when they change and calls back with the value at the
// end of the path each time any part of it changes.
class KeyPathObservation {
 public:
  KeyPathObservation(std::shared_ptr<Object> root, std::string keyPath, Object::ObserverCallback callback);
  ~KeyPathObservation();
  KeyPathObservation(const KeyPathObservation&) = delete;
  KeyPathObservation& operator=(const KeyPathObservation&) = delete;
  Value currentValue() const;

 private:
  void attach(size_t fromLevel);
  void changed(size_t level);

  std::weak_ptr<Object> root_;
  std::vector<std::string> keys_;
  Object::ObserverCallback callback_;
  // One list of observations per level (several objects when an array fans out).
  std::vector<std::vector<Observation>> levels_;
};

}  // namespace vl
