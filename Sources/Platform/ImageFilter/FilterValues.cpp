/*
 * Compares and describes the colour, vector and transform objects, and turns loosely typed values
 * back into the forms that filters use. vectorFromValue is the common step: it flattens a value
 * into a list of numbers, from which the rectangle, point and transform readers build their
 * results when the list is long enough. Colours take a separate path and accept objects only. No
 * reader reports an error; an unsuitable value ends in the caller's fallback, the identity, an
 * empty list or null.
 */
#include "Platform/ImageFilter/FilterValues.h"

#include <cstdio>
#include <sstream>

namespace vl {

VL_DEFINE_OBJECT(FilterColor, Object)
VL_DEFINE_OBJECT(FilterVector, Object)
VL_DEFINE_OBJECT(FilterTransform, Object)

void FilterColor::registerProperties(ClassInfo& info) {
  info.property(Keys::red, &FilterColor::red);
  info.property(Keys::green, &FilterColor::green);
  info.property(Keys::blue, &FilterColor::blue);
  info.property(Keys::alpha, &FilterColor::alpha);
  info.property(Keys::stringRepresentation, &FilterColor::stringRepresentation);
}

bool FilterColor::isEqual(const Object& other) const {
  auto* o = dynamic_cast<const FilterColor*>(&other);
  return o && o->r_ == r_ && o->g_ == g_ && o->b_ == b_ && o->a_ == a_;
}

std::string FilterColor::stringRepresentation() const {
  std::ostringstream s;
  s << formatNumber(r_) << ' ' << formatNumber(g_) << ' ' << formatNumber(b_) << ' ' << formatNumber(a_);
  return s.str();
}

void FilterVector::registerProperties(ClassInfo& info) {
  info.property(Keys::count, &FilterVector::count);
  info.property(Keys::X, &FilterVector::x);
  info.property(Keys::Y, &FilterVector::y);
  info.property(Keys::Z, &FilterVector::z);
  info.property(Keys::W, &FilterVector::w);
}

// Lengths count too: (1, 2) and (1, 2, 0) differ, although z() reads 0 from both.
bool FilterVector::isEqual(const Object& other) const {
  auto* o = dynamic_cast<const FilterVector*>(&other);
  return o && o->v_ == v_;
}

void FilterTransform::registerProperties(ClassInfo&) {}

bool FilterTransform::isEqual(const Object& other) const {
  auto* o = dynamic_cast<const FilterTransform*>(&other);
  return o && o->t_ == t_;
}

std::shared_ptr<FilterColor> colorFromValue(const Value& v) {
  if (auto c = v.objectAs<FilterColor>()) return c;
  if (auto vec = v.objectAs<FilterVector>()) {
    // Missing colour components read as 0 but a missing alpha as 1, so (0.5, 0.2) becomes 0.5,
    // 0.2, 0, opaque.
    return FilterColor::make(vec->x(), vec->y(), vec->z(), vec->count() > 3 ? vec->w() : 1.0);
  }
  // Strings and arrays also end here, so callers must expect null.
  return nullptr;
}

std::vector<double> vectorFromValue(const Value& v) {
  if (auto vec = v.objectAs<FilterVector>()) {
    std::vector<double> out;
    for (size_t i = 0; i < vec->count(); ++i) out.push_back(vec->valueAtIndex(i));
    return out;
  }
  switch (v.type()) {
    case Value::Type::Rect: {
      Rect r = v.rectValue();
      return {r.origin.x, r.origin.y, r.size.width, r.size.height};
    }
    case Value::Type::Point: return {v.pointValue().x, v.pointValue().y};
    case Value::Type::Size: return {v.sizeValue().width, v.sizeValue().height};
    case Value::Type::Array: {
      std::vector<double> out;
      for (const Value& e : v.arrayValue()) out.push_back(e.doubleValue());
      return out;
    }
    case Value::Type::String: {
      // "[1 2 3]" or any text of numbers separated by blanks, commas or braces.
      std::vector<double> out;
      std::string s = v.stringValue();
      // Blanking the punctuation lets "{{1, 2}, {3, 4}}" read as 1, 2, 3, 4; nesting is lost.
      for (char& c : s) {
        if (c == '[' || c == ']' || c == '{' || c == '}' || c == ',') c = ' ';
      }
      std::istringstream in(s);
      // Reading ends at the first text that is no number: "1 2 x 3" gives 1, 2.
      double d;
      while (in >> d) out.push_back(d);
      return out;
    }
    default:
      if (v.isNumber()) return {v.doubleValue()};
      return {};
  }
}

Rect rectFromValue(const Value& v, const Rect& fallback) {
  std::vector<double> c = vectorFromValue(v);
  // Components past the fourth are ignored.
  if (c.size() < 4) return fallback;
  return Rect(c[0], c[1], c[2], c[3]);
}

Point pointFromValue(const Value& v, Point fallback) {
  std::vector<double> c = vectorFromValue(v);
  if (c.size() < 2) return fallback;
  return {c[0], c[1]};
}

AffineTransform transformFromValue(const Value& v) {
  if (auto t = v.objectAs<FilterTransform>()) return t->transform();
  std::vector<double> c = vectorFromValue(v);
  // Needs exactly six numbers, unlike the rectangle and point readers, which accept longer lists.
  if (c.size() == 6) return AffineTransform{c[0], c[1], c[2], c[3], c[4], c[5]};
  return AffineTransform::identity();
}

}  // namespace vl
