#pragma once
// Values that filter inputs take besides numbers and images: colours, vectors
// and affine transforms, as objects so that they travel inside vl::Value.
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/Object.h"
#include "Platform/Graphics/AffineTransform.h"

namespace vl {

class FilterColor;
class FilterVector;
class FilterTransform;
using FilterColorPtr = std::shared_ptr<FilterColor>;
using FilterVectorPtr = std::shared_ptr<FilterVector>;
using FilterTransformPtr = std::shared_ptr<FilterTransform>;

// A colour of the engine: device RGB components, not premultiplied, 0 to 1.
class FilterColor : public Object {
  VL_OBJECT(FilterColor, Object)

  struct Keys : Object::Keys {
    VL_KEYS(red, green, blue, alpha, stringRepresentation)
  };

 public:
  FilterColor(double r, double g, double b, double a) : r_(r), g_(g), b_(b), a_(a) {}
  static FilterColorPtr make(double r, double g, double b, double a = 1.0) {
    return std::make_shared<FilterColor>(r, g, b, a);
  }
  double red() const { return r_; }
  double green() const { return g_; }
  double blue() const { return b_; }
  double alpha() const { return a_; }
  bool isEqual(const Object& other) const override;
  std::string stringRepresentation() const;  // "r g b a"

 private:
  double r_, g_, b_, a_;
};

// A vector of any length (points, rectangles as x, y, width, height, colour
// vectors of the colour matrix).
class FilterVector : public Object {
  VL_OBJECT(FilterVector, Object)

  struct Keys : Object::Keys {
    VL_KEYS(count, X, Y, Z, W)
  };

 public:
  explicit FilterVector(std::vector<double> values) : v_(std::move(values)) {}
  static FilterVectorPtr make(std::initializer_list<double> values) {
    return std::make_shared<FilterVector>(std::vector<double>(values));
  }
  static FilterVectorPtr withRect(const Rect& r) {
    return make({r.origin.x, r.origin.y, r.size.width, r.size.height});
  }
  static FilterVectorPtr withPoint(Point p) { return make({p.x, p.y}); }
  size_t count() const { return v_.size(); }
  // Component i, 0 past the end.
  double valueAtIndex(size_t i) const { return i < v_.size() ? v_[i] : 0.0; }
  double x() const { return valueAtIndex(0); }
  double y() const { return valueAtIndex(1); }
  double z() const { return valueAtIndex(2); }
  double w() const { return valueAtIndex(3); }
  Rect rectValue() const { return Rect(x(), y(), z(), w()); }
  Point pointValue() const { return {x(), y()}; }
  bool isEqual(const Object& other) const override;

 private:
  std::vector<double> v_;
};

// An affine transform as an input value.
class FilterTransform : public Object {
  VL_OBJECT(FilterTransform, Object)
 public:
  explicit FilterTransform(const AffineTransform& t) : t_(t) {}
  static FilterTransformPtr make(const AffineTransform& t) { return std::make_shared<FilterTransform>(t); }
  const AffineTransform& transform() const { return t_; }
  bool isEqual(const Object& other) const override;

 private:
  AffineTransform t_;
};

// Readers used by filters: they accept the value forms callers hand in
// (a FilterVector, a rectangle or point value, a string "[x y w h]" / "{{x, y}, {w, h}}").
std::shared_ptr<FilterColor> colorFromValue(const Value& v);
Rect rectFromValue(const Value& v, const Rect& fallback);
Point pointFromValue(const Value& v, Point fallback);
std::vector<double> vectorFromValue(const Value& v);
AffineTransform transformFromValue(const Value& v);

}  // namespace vl
