/*
 * Holds an ordered list of outlines and an optional bound path, and measures, transforms, divides,
 * compares and stores them together. Moves and scalings go through transformUsingAffineTransform,
 * which changes the listed paths in place and carries the bound path along. Paths added by pointer
 * stay shared with the caller, while copy and divide fill a new array. The loops allow for null
 * entries, although addObject refuses them.
 */
#include "Geometry/VLBezierPathArray.h"

#include <cmath>
#include <cstdio>
#include <functional>

#include "Geometry/VelloraAdditional.h"
#include "Platform/Foundation/Log.h"

VL_DEFINE_OBJECT(VLBezierPathArray, vl::Object)

void VLBezierPathArray::registerProperties(vl::ClassInfo&) {}

std::shared_ptr<VLBezierPathArray> VLBezierPathArray::bezierPathArrayWithPath(const PathPtr& path) {
  auto a = std::make_shared<VLBezierPathArray>();
  if (path) a->addObject(path);
  return a;
}

// Wraps a copy, unlike the pointer version, so later transforms leave the caller's path untouched.
std::shared_ptr<VLBezierPathArray> VLBezierPathArray::bezierPathArrayWithPath(const vl::BezierPath& path) {
  return bezierPathArrayWithPath(std::make_shared<vl::BezierPath>(path));
}

std::shared_ptr<VLBezierPathArray> VLBezierPathArray::emptyBezierArray() {
  return std::make_shared<VLBezierPathArray>();
}

void VLBezierPathArray::addObject(const PathPtr& path) {
  if (!path) {
    VLLog("BezierPathArray: attempt to insert nil path");
    return;
  }
  mainArray_.push_back(path);
}

std::shared_ptr<VLBezierPathArray> VLBezierPathArray::copy() const {
  auto a = std::make_shared<VLBezierPathArray>(mainArray_.size());
  for (const PathPtr& p : mainArray_) a->mainArray_.push_back(p ? std::make_shared<vl::BezierPath>(*p) : nullptr);
  if (boundPath_) a->boundPath_ = std::make_shared<vl::BezierPath>(*boundPath_);
  return a;
}

vl::Rect VLBezierPathArray::bounds() const {
  vl::Rect r;
  for (const PathPtr& p : mainArray_)
    if (p) r = r.unionWith(p->bounds());
  return r;
}

// Appends the outlines one after another without a boolean union, so overlaps remain. An empty
// list gives null, a list of nulls an empty path.
VLBezierPathArray::PathPtr VLBezierPathArray::unionPath() const {
  if (mainArray_.empty()) return nullptr;
  auto u = std::make_shared<vl::BezierPath>();
  for (const PathPtr& p : mainArray_)
    if (p) u->appendPath(*p);
  return u;
}

void VLBezierPathArray::restructureInOneElement() {
  PathPtr u = unionPath();
  mainArray_.clear();
  if (u) mainArray_.push_back(u);
}

// Made from the bounds on first request and then kept; a later transform moves it along with the
// outlines.
const VLBezierPathArray::PathPtr& VLBezierPathArray::boundPath() {
  if (!boundPath_) boundPath_ = std::make_shared<vl::BezierPath>(vl::BezierPath::withRect(bounds()));
  return boundPath_;
}

// Copied because transforms change the bound path in place; null makes boundPath derive it afresh.
void VLBezierPathArray::setBoundPath(const PathPtr& path) {
  boundPath_ = path ? std::make_shared<vl::BezierPath>(*path) : nullptr;
}

// The same pointer must not be listed twice, or its path would be transformed twice.
void VLBezierPathArray::transformUsingAffineTransform(const vl::AffineTransform& t) {
  for (const PathPtr& p : mainArray_)
    if (p) p->transform(t);
  if (boundPath_) boundPath_->transform(t);
}

void VLBezierPathArray::translateToZero() {
  const vl::Rect b = bounds();
  transformUsingAffineTransform(vl::AffineTransform::translation(-b.minX(), -b.minY()));
}

void VLBezierPathArray::translateForScale(double factor) {
  transformUsingAffineTransform(vl::AffineTransform::scaling(factor, factor));
}

void VLBezierPathArray::transformToFitInRect(const vl::Rect& r) {
  if (r.width() * r.height() <= 0) {
    VLLog("empty fitting rect");
    return;
  }
  const vl::Rect b = bounds();
  // The smaller ratio keeps the proportions: bounds of 50 x 20 in 100 x 100 give min(2, 5) = 2. A
  // flat outline has one infinite ratio and uses the other; without extent either way the result
  // is not finite and nothing is changed.
  const double s = std::min(r.width() / b.width(), r.height() / b.height());
  if (!std::isfinite(s)) {
    VLLog("transformToFitInRect: the outlines have no extent to fit");
    return;
  }
  transformUsingAffineTransform(vl::AffineTransform::scaling(s, s));
  // Scaling about the origin also shifts the outlines, so the bounds are measured again before
  // centring.
  const vl::Rect nb = bounds();
  transformUsingAffineTransform(vl::AffineTransform::translation(r.midX() - nb.midX(), r.midY() - nb.midY()));
}

void VLBezierPathArray::divideSelf() {
  for (PathPtr& p : mainArray_) p = VelloraAdditional::divide(p);
}

// The bound path is not taken over; the new array derives one from its own bounds when asked.
std::shared_ptr<VLBezierPathArray> VLBezierPathArray::divide() const {
  auto a = std::make_shared<VLBezierPathArray>(mainArray_.size());
  for (const PathPtr& p : mainArray_) {
    PathPtr d = VelloraAdditional::divide(p);
    // The unchanged path comes back as itself: the new array gets its own copy.
    a->mainArray_.push_back(d == p && p ? std::make_shared<vl::BezierPath>(*p) : d);
  }
  return a;
}

// The order of the outlines counts, the bound path does not.
bool VLBezierPathArray::isEqualTo(const VLBezierPathArray& other) const {
  if (&other == this) return true;
  if (mainArray_.size() != other.mainArray_.size()) return false;
  for (size_t i = 0; i < mainArray_.size(); ++i) {
    const PathPtr& a = mainArray_[i];
    const PathPtr& b = other.mainArray_[i];
    if (a == b) continue;
    if (!a || !b || !a->isEqualElements(*b)) return false;
  }
  return true;
}

bool VLBezierPathArray::isEqual(const vl::Object& other) const {
  if (&other == this) return true;
  // The classes must match exactly, which makes the cast below valid.
  if (&other.classInfo() != &staticClassInfo()) return false;
  return isEqualTo(static_cast<const VLBezierPathArray&>(other));
}

size_t VLBezierPathArray::hash() const {
  size_t h = 0;
  for (const PathPtr& p : mainArray_) h ^= std::hash<const void*>()(p.get());
  return h;
}

std::string VLBezierPathArray::description() const {
  char head[64];
  std::snprintf(head, sizeof head, "<VLBezierPathArray: %p>", static_cast<const void*>(this));
  std::string s = head;
  for (size_t i = 0; i < mainArray_.size(); ++i) {
    s += "\n element " + std::to_string(i) + ": ";
    const PathPtr& p = mainArray_[i];
    if (!p) {
      s += "(null)";
      continue;
    }
    s += "Path <" + std::to_string(p->elementCount()) + " elements, bounds " + vl::stringFromRect(p->bounds()) + ">";
  }
  return s;
}

size_t VLBezierPathArray::countElementsTotal() const {
  size_t n = 0;
  for (const PathPtr& p : mainArray_)
    if (p) n += p->elementCount();
  return n;
}

// A null entry is stored as an empty path, so count and positions survive, though it is loaded as
// an empty path and not as null.
vl::Value VLBezierPathArray::saveData() const {
  vl::Array out;
  out.reserve(mainArray_.size());
  for (const PathPtr& p : mainArray_)
    out.push_back(p ? VelloraAdditional::propertyListRepresentation(*p) : VelloraAdditional::propertyListRepresentation({}));
  return vl::Value(std::move(out));
}

void VLBezierPathArray::loadData(const vl::Value& data) {
  // Cleared before the type check, so unusable data leaves an empty array and not the old
  // outlines. The bound path is not among the saved data and is derived again.
  mainArray_.clear();
  boundPath_.reset();
  if (data.type() != vl::Value::Type::Array) {
    if (!data.isNull()) VLLog("BezierPathArray: stored outlines are not a list");
    return;
  }
  for (const vl::Value& entry : data.arrayValue()) {
    auto p = std::make_shared<vl::BezierPath>();
    VelloraAdditional::loadPropertyListRepresentation(*p, entry);
    mainArray_.push_back(std::move(p));
  }
}
