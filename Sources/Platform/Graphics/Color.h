#pragma once
// Color: a colour value with its colour space and components in 0..1
// (alpha 1 is opaque). Named colours keep their catalogue and name and, when
// known, the colour they stand for.
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/Object.h"

namespace vl {

class Color {
 public:
  enum class Space : uint8_t {
    DeviceRGB,
    CalibratedRGB,
    SRGB,
    GenericRGB,
    DeviceWhite,
    CalibratedWhite,
    DeviceCMYK,
    Named,
  };
  enum class Model : uint8_t { Gray = 0, RGB = 1, CMYK = 2, Unknown = 3 };

  // Opaque black in device RGB.
  Color() = default;

  static Color rgb(double r, double g, double b, double a = 1, Space space = Space::DeviceRGB);
  static Color white(double w, double a = 1, Space space = Space::DeviceWhite);
  static Color cmyk(double c, double m, double y, double k, double a = 1);
  static Color named(std::string catalog, std::string name, std::optional<Color> resolved = std::nullopt);

  Space space() const { return space_; }
  Model model() const;
  // The component count of the space, alpha not included (0 for named colours).
  int componentCount() const;
  // Component i of the space (red, green, blue / white / cyan, magenta, yellow, black).
  double component(int i) const { return i >= 0 && i < 4 ? c_[static_cast<size_t>(i)] : 0; }

  // RGB access converting grey and CMYK (1 - min(1, c + k)); a named colour
  // answers its resolved colour's values, opaque black when it has none.
  double red() const;
  double green() const;
  double blue() const;
  double alpha() const;
  double whiteComponent() const;

  const std::string& catalogName() const { return catalog_; }
  const std::string& colorName() const { return name_; }
  std::optional<Color> resolvedColor() const;

  // Exact: same space, components, alpha and (for named colours) catalogue,
  // name and resolved colour.
  bool operator==(const Color& other) const;
  bool operator!=(const Color& other) const { return !(*this == other); }

  std::string description() const;

 private:
  Space space_ = Space::DeviceRGB;
  std::array<double, 4> c_{0, 0, 0, 0};
  double alpha_ = 1;
  std::string catalog_;
  std::string name_;
  std::shared_ptr<const Color> resolved_;
};

// A colour boxed as an object, so colours pass through key-value coding.
class ColorObject : public Object {
  VL_OBJECT(ColorObject, Object)

  struct Keys : Object::Keys {
    VL_KEYS(redComponent, greenComponent, blueComponent, alphaComponent)
  };

 public:
  explicit ColorObject(Color c = Color()) : color_(std::move(c)) {}
  const Color& color() const { return color_; }
  double red() const { return color_.red(); }
  double green() const { return color_.green(); }
  double blue() const { return color_.blue(); }
  double alpha() const { return color_.alpha(); }
  bool isEqual(const Object& other) const override;

 private:
  Color color_;
};

template <>
struct ValueConvert<Color> {
  static Value to(const Color& c) { return Value(std::make_shared<ColorObject>(c)); }
  // A value that holds no colour reads as the default colour.
  static Color from(const Value& v) {
    auto o = v.objectAs<ColorObject>();
    return o ? o->color() : Color();
  }
};

}  // namespace vl
