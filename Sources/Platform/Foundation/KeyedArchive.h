#pragma once
// KeyedArchive: the platform's keyed archive form, a binary property list
//
//   {"$archiver": "NSKeyedArchiver", "$version": 100000,
//    "$top": {"root": UID}, "$objects": ["$null", ...]}
//
// where every reference is a PlistUID (see PropertyList.h) into "$objects",
// UID 0 ("$null") is nil, strings, numbers and data stand in "$objects" as
// themselves, and every other object is a dictionary whose "$class" refers to
// {"$classname": name, "$classes": [name, superclasses..., "NSObject"]}.
//
// Only registered classes are decoded. Built in: NSString, NSNumber, NSData
// (plain values), NSArray/NSMutableArray, NSDictionary/NSMutableDictionary,
// NSDate, NSNull, NSURL (read as its absolute string), NSColor (vl::Color,
// boxed as a ColorObject) and NSColorSpace (inside colours). An archive of an
// unknown class, a dangling or cyclic reference, a missing "$top" or a value
// of the wrong type is refused: logged error and null result.
//
// Values encode as: strings, numbers, data as themselves; arrays as NSArray;
// dictionaries as NSDictionary; dates as NSDate; null as nil; geometry as its
// string form; objects through the registered class whose objectClass they
// are (ColorObject as NSColor).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/Color.h"

namespace vl {

class ClassInfo;

namespace KeyedArchive {

class Decoder;

// Writes one object's keys while a class's encode function runs.
class Encoder {
 public:
  // An object: stored in "$objects", its reference under key.
  void encodeObject(const Value& value, const std::string& key);
  // An object archived as the named registered class (a string as "NSURL").
  void encodeObjectOfClass(const Value& value, const std::string& className, const std::string& key);
  void encodeString(const std::string& s, const std::string& key) { encodeObject(Value(s), key); }
  void encodeData(const Data& d, const std::string& key) { encodeObject(Value(d), key); }
  // Plain values stored in the object's own dictionary.
  void encodeDouble(double v, const std::string& key);
  void encodeInt(int64_t v, const std::string& key);
  void encodeBool(bool v, const std::string& key);
  void encodeBytes(const Data& bytes, const std::string& key);
  // An array of references to the items, each stored in "$objects".
  void encodeArrayOfObjects(const Array& items, const std::string& key);

  // Marks the archive as failed (the class cannot encode the value).
  void failWithError(const std::string& message);

  struct State;
  Encoder(State* state, Dictionary* object, int depth) : state_(state), object_(object), depth_(depth) {}

 private:
  State* state_;
  Dictionary* object_;
  int depth_;
};

// Reads one object's keys while a class's decode function runs.
class Decoder {
 public:
  const std::string& className() const;
  bool containsValueForKey(const std::string& key) const;
  // The referenced object decoded (null for nil or a missing key).
  Value decodeObject(const std::string& key);
  std::string decodeString(const std::string& key);  // "" when missing; not a string fails
  Data decodeData(const std::string& key);           // empty when missing; not data fails
  // Plain values: 0 / false / empty when missing; a value of another kind fails.
  double decodeDouble(const std::string& key);
  int64_t decodeInt(const std::string& key);
  bool decodeBool(const std::string& key);
  Data decodeBytes(const std::string& key);
  // An array of references, each decoded; empty when missing.
  Array decodeArrayOfObjects(const std::string& key);
  // The stored value under key as it stands in the object's dictionary.
  Value rawValueForKey(const std::string& key) const;

  // Marks the whole decoding as failed; the archive answers null.
  void failWithError(const std::string& message);
  bool failed() const;

  struct State;
  Decoder(State* state, const Dictionary* object, std::string className, int depth)
      : state_(state), object_(object), className_(std::move(className)), depth_(depth) {}

 private:
  State* state_;
  const Dictionary* object_;
  std::string className_;
  int depth_;
};

using DecodeFunction = std::function<Value(Decoder&)>;
using EncodeFunction = std::function<void(const Value&, Encoder&)>;

struct ClassDescription {
  std::string name;                  // "$classname"
  std::vector<std::string> classes;  // "$classes": name first, then its superclasses ("NSObject" added when missing)
  DecodeFunction decode;             // answers the decoded value (null: failure unless it called failWithError)
  EncodeFunction encode;             // writes the object's keys; empty for read-only classes
  const ClassInfo* objectClass = nullptr;  // objects of this class (and subclasses) encode with it
};

// Adds or replaces a class. Thread-safe.
void registerClass(ClassDescription description);
void registerClass(const std::string& name, std::vector<std::string> classes, DecodeFunction decode,
                   EncodeFunction encode = nullptr, const ClassInfo* objectClass = nullptr);
bool isRegisteredClass(const std::string& name);

std::optional<Data> archivedDataWithRootObject(const Value& root, std::string* error = nullptr);  // binary plist
// The root archived as a named registered class (e.g. a path string as "NSURL").
std::optional<Data> archivedDataWithRootObjectOfClass(const Value& root, const std::string& className,
                                                      std::string* error = nullptr);
// Null with a logged error on failure. A nil root also answers null (without an error).
Value unarchiveObjectWithData(const Data& data, std::string* error = nullptr);

Data archivedColor(const Color& c);
std::optional<Color> unarchivedColor(const Data& d);

}  // namespace KeyedArchive
}  // namespace vl
