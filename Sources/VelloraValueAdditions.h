#pragma once
// Operations on boxed values, numbers and index sets, with the boxed forms of
// the 3D engine's Vector3 ("{Vector3=fff}": x, y, z) and Quaternion
// ("{Quaternion=ffff}": w, x, y, z) as 32-bit floats.
#include <OGRE/OgreQuaternion.h>
#include <OGRE/OgreVector.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Platform/Foundation/Object.h"

// A value boxed with its type encoding and raw bytes.
class VelloraBoxedValue : public vl::Object {
  VL_OBJECT(VelloraBoxedValue, vl::Object)

  struct Keys : vl::Object::Keys {
    VL_KEYS(objCType)
  };

 public:
  VelloraBoxedValue(std::string objCType, vl::Data bytes) : objCType_(std::move(objCType)), bytes_(std::move(bytes)) {}
  const std::string& objCType() const { return objCType_; }
  const vl::Data& bytes() const { return bytes_; }
  bool isEqual(const vl::Object& other) const override;

 private:
  std::string objCType_;
  vl::Data bytes_;
};

namespace VelloraValueAdditions {

inline constexpr const char* kVector3Encoding = "{Vector3=fff}";
inline constexpr const char* kQuaternionEncoding = "{Quaternion=ffff}";

vl::Value valuewithVector3(const Ogre::Vector3& v);
vl::Value valuewithQuaternion(const Ogre::Quaternion& q);
// The boxed bytes copied into the engine value; zero (Vector3) or identity
// (Quaternion) for a value of another encoding.
Ogre::Vector3 vector3(const vl::Value& boxed);
Ogre::Quaternion quaternion(const vl::Value& boxed);

// Boxed rectangles, points and sizes.
vl::Point origin(const vl::Value& v);
vl::Size rectSize(const vl::Value& v);
double minX(const vl::Value& v);
double minY(const vl::Value& v);
double maxX(const vl::Value& v);
double maxY(const vl::Value& v);
double x(const vl::Value& v);
double y(const vl::Value& v);
double width(const vl::Value& v);
double height(const vl::Value& v);
vl::Value moveToValuePoint(const vl::Value& point, const vl::Value& by);

// A boolean holding the opposite of the number's boolean value.
vl::Value notBoolNumber(const vl::Value& number);

// Index sets: maximum - i for each index; indexes above the maximum are
// skipped and logged as "Reversed index %ld out of range [0-%ld]".
std::set<uint64_t> reversedIndexSetWithMaxIndex(const std::set<uint64_t>& indexes, uint64_t maxIndex);
std::vector<uint64_t> getAllIndexes(const std::set<uint64_t>& indexes);

}  // namespace VelloraValueAdditions
