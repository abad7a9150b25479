/*
 * Boxes 3D vectors and quaternions as raw floats tagged with a type encoding, and reads them back
 * only when tag and size both match. box and unbox do the copying for both types, and the typed
 * functions fix the component order and the fallback. The remaining functions are stateless
 * helpers that read geometry out of boxed values, negate booleans and mirror index sets.
 */
#include "VelloraValueAdditions.h"

#include <cstring>

#include "Platform/Foundation/Log.h"

VL_DEFINE_OBJECT(VelloraBoxedValue, vl::Object)

void VelloraBoxedValue::registerProperties(vl::ClassInfo& info) {
  info.property(Keys::objCType, &VelloraBoxedValue::objCType);
}

// Compares the encoding and the stored bytes, not the numbers, so vectors holding 0.0 and -0.0 are
// unequal.
bool VelloraBoxedValue::isEqual(const vl::Object& other) const {
  auto* o = dynamic_cast<const VelloraBoxedValue*>(&other);
  return o && o->objCType_ == objCType_ && o->bytes_ == bytes_;
}

namespace VelloraValueAdditions {

namespace {

// The count has to agree with the encoding, since unbox checks both: 3 floats make 12 bytes.
vl::Value box(const char* encoding, const float* values, size_t count) {
  vl::Data bytes(count * sizeof(float));
  std::memcpy(bytes.data(), values, bytes.size());
  return vl::Value(std::make_shared<VelloraBoxedValue>(encoding, std::move(bytes)));
}

// Copies the boxed floats when the encoding and size match.
bool unbox(const vl::Value& boxed, const char* encoding, float* values, size_t count) {
  // On a mismatch the output array stays untouched, which lets callers preload it with their
  // default. The size test also keeps the copy within the stored bytes.
  auto b = boxed.objectAs<VelloraBoxedValue>();
  if (!b || b->objCType() != encoding || b->bytes().size() != count * sizeof(float)) return false;
  std::memcpy(values, b->bytes().data(), count * sizeof(float));
  return true;
}

}  // namespace

vl::Value valuewithVector3(const Ogre::Vector3& v) {
  const float f[3] = {v.x, v.y, v.z};
  return box(kVector3Encoding, f, 3);
}

vl::Value valuewithQuaternion(const Ogre::Quaternion& q) {
  // The order w, x, y, z must match the order in which quaternion() passes the floats to the
  // constructor.
  const float f[4] = {q.w, q.x, q.y, q.z};
  return box(kQuaternionEncoding, f, 4);
}

Ogre::Vector3 vector3(const vl::Value& boxed) {
  float f[3] = {0, 0, 0};
  unbox(boxed, kVector3Encoding, f, 3);
  return Ogre::Vector3(f[0], f[1], f[2]);
}

Ogre::Quaternion quaternion(const vl::Value& boxed) {
  // With w first, 1, 0, 0, 0 is the identity rotation that remains when unboxing fails.
  float f[4] = {1, 0, 0, 0};
  unbox(boxed, kQuaternionEncoding, f, 4);
  return Ogre::Quaternion(f[0], f[1], f[2], f[3]);
}

vl::Point origin(const vl::Value& v) { return v.rectValue().origin; }
vl::Size rectSize(const vl::Value& v) { return v.rectValue().size; }
double minX(const vl::Value& v) { return v.rectValue().minX(); }
double minY(const vl::Value& v) { return v.rectValue().minY(); }
double maxX(const vl::Value& v) { return v.rectValue().maxX(); }
double maxY(const vl::Value& v) { return v.rectValue().maxY(); }
// x and y read the value as a point, width and height as a size; for a boxed rectangle use origin
// and rectSize.
double x(const vl::Value& v) { return v.pointValue().x; }
double y(const vl::Value& v) { return v.pointValue().y; }
double width(const vl::Value& v) { return v.sizeValue().width; }
double height(const vl::Value& v) { return v.sizeValue().height; }

// Adds the two points by component: (10, 20) moved by (-3, 5) gives (7, 25).
vl::Value moveToValuePoint(const vl::Value& point, const vl::Value& by) {
  vl::Point a = point.pointValue(), b = by.pointValue();
  return vl::Value(vl::Point{a.x + b.x, a.y + b.y});
}

vl::Value notBoolNumber(const vl::Value& number) { return vl::Value(!number.boolValue()); }

std::set<uint64_t> reversedIndexSetWithMaxIndex(const std::set<uint64_t>& indexes, uint64_t maxIndex) {
  std::set<uint64_t> out;
  for (uint64_t i : indexes) {
    // Tested before subtracting because the unsigned difference would wrap to a huge index. With
    // maximum 4, the set 0, 1, 4 becomes 0, 3, 4.
    if (i > maxIndex) {
      VLLog("Reversed index %ld out of range [0-%ld]", static_cast<long>(i), static_cast<long>(maxIndex));
      continue;
    }
    out.insert(maxIndex - i);
  }
  return out;
}

// The result is ascending, the iteration order of the set.
std::vector<uint64_t> getAllIndexes(const std::set<uint64_t>& indexes) {
  return std::vector<uint64_t>(indexes.begin(), indexes.end());
}

}  // namespace VelloraValueAdditions
