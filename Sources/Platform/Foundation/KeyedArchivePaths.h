#pragma once
// The keyed-archive form of our path type: class "NSBezierPath" with
//
//   "NSWindingRule", "NSLineCapStyle", "NSLineJoinStyle"   integers
//   "NSLineWidth", "NSMiterLimit", "NSFlatness"            reals
//   "NSSegments"      bytes: one 9-byte entry per point, a type byte (0 move,
//                     1 line, 2 curve, 3 close) and x, y as big-endian 32-bit
//                     floats; a curve is three entries (control 1, control 2,
//                     end point), a close two (the sub-path's start point)
//   "VLSegmentPoints" bytes: the same points as big-endian 64-bit floats, so
//                     our own archives keep full precision (other readers
//                     ignore the key)
//   "NSDashPattern", "NSDashPhase"  the dash, only for dashed paths
//
// Decoding checks every count and byte: a segment stream whose length is not
// a whole number of entries, an unknown element type, a curve with missing
// entries, a non-finite number or an out-of-range style is refused.
#include <optional>

#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/BezierPath.h"

namespace vl {

// A path boxed as an object, so paths pass through archives and key-value coding.
class BezierPathObject : public Object {
  VL_OBJECT(BezierPathObject, Object)
 public:
  explicit BezierPathObject(BezierPath path = {}) : path_(std::move(path)) {}
  const BezierPath& path() const { return path_; }
  // Same elements and attributes.
  bool isEqual(const Object& other) const override;

 private:
  BezierPath path_;
};

template <>
struct ValueConvert<BezierPath> {
  static Value to(const BezierPath& p) { return Value(std::make_shared<BezierPathObject>(p)); }
  static BezierPath from(const Value& v) {
    auto o = v.objectAs<BezierPathObject>();
    return o ? o->path() : BezierPath();
  }
};

// Registers "NSBezierPath" with the keyed-archive registry (once; thread-safe).
void registerPathArchiveClasses();

namespace KeyedArchive {

// Null with a logged error when the path cannot be archived.
std::optional<Data> archivedPath(const BezierPath& path);
// Nothing, with a logged error, for data that is not an archived path.
std::optional<BezierPath> unarchivedPath(const Data& data);

}  // namespace KeyedArchive
}  // namespace vl
