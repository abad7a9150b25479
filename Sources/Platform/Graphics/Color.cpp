/*
 * Builds colour values, converts them to RGB on request and boxes them as objects. A colour keeps
 * the components of its own space; model() sorts the space into a family, and that family decides
 * how many components count and how red(), green() and blue() read them. Named colours carry no
 * components and pass these requests on to their resolved colour.
 */
#include "Platform/Graphics/Color.h"

#include <algorithm>

namespace vl {

Color Color::rgb(double r, double g, double b, double a, Space space) {
  Color c;
  c.space_ = space;
  // Values are stored as given, without clamping. Unused slots are zero because operator==
  // compares all four.
  c.c_ = {r, g, b, 0};
  c.alpha_ = a;
  return c;
}

Color Color::white(double w, double a, Space space) {
  Color c;
  c.space_ = space;
  c.c_ = {w, 0, 0, 0};
  c.alpha_ = a;
  return c;
}

Color Color::cmyk(double cy, double m, double y, double k, double a) {
  Color c;
  c.space_ = Space::DeviceCMYK;
  c.c_ = {cy, m, y, k};
  c.alpha_ = a;
  return c;
}

Color Color::named(std::string catalog, std::string name, std::optional<Color> resolved) {
  Color c;
  c.space_ = Space::Named;
  c.catalog_ = std::move(catalog);
  c.name_ = std::move(name);
  if (resolved) {
    // Held by pointer since a colour cannot contain itself; copies share it, which is harmless as
    // it is const.
    c.resolved_ = std::make_shared<const Color>(*resolved);
    // The alpha is copied from the resolved colour; without one it stays 1.
    c.alpha_ = resolved->alpha();
  }
  return c;
}

Color::Model Color::model() const {
  switch (space_) {
    case Space::DeviceRGB:
    case Space::CalibratedRGB:
    case Space::SRGB:
    case Space::GenericRGB: return Model::RGB;
    case Space::DeviceWhite:
    case Space::CalibratedWhite: return Model::Gray;
    case Space::DeviceCMYK: return Model::CMYK;
    case Space::Named: return Model::Unknown;
  }
  return Model::Unknown;
}

int Color::componentCount() const {
  switch (model()) {
    case Model::RGB: return 3;
    case Model::Gray: return 1;
    case Model::CMYK: return 4;
    case Model::Unknown: return 0;
  }
  return 0;
}

namespace {
// Black adds to each ink and the sum is capped at full cover: ink 0.3 with black 0.2 gives 0.5,
// ink 0.8 with black 0.5 gives 0.
double fromCMYK(double ink, double k) { return 1 - std::min(1.0, ink + k); }
}  // namespace

double Color::red() const {
  switch (model()) {
    case Model::RGB: return c_[0];
    case Model::Gray: return c_[0];
    case Model::CMYK: return fromCMYK(c_[0], c_[3]);
    case Model::Unknown: return resolved_ ? resolved_->red() : 0;
  }
  return 0;
}

double Color::green() const {
  switch (model()) {
    case Model::RGB: return c_[1];
    case Model::Gray: return c_[0];
    case Model::CMYK: return fromCMYK(c_[1], c_[3]);
    case Model::Unknown: return resolved_ ? resolved_->green() : 0;
  }
  return 0;
}

double Color::blue() const {
  switch (model()) {
    case Model::RGB: return c_[2];
    case Model::Gray: return c_[0];
    case Model::CMYK: return fromCMYK(c_[2], c_[3]);
    case Model::Unknown: return resolved_ ? resolved_->blue() : 0;
  }
  return 0;
}

double Color::alpha() const { return alpha_; }

double Color::whiteComponent() const {
  if (model() == Model::Gray) return c_[0];
  // A plain mean without luminance weights: pure red gives 1/3.
  return (red() + green() + blue()) / 3;
}

std::optional<Color> Color::resolvedColor() const {
  if (!resolved_) return std::nullopt;
  return *resolved_;
}

// No conversion takes place, so black in DeviceWhite and black in DeviceRGB differ.
bool Color::operator==(const Color& other) const {
  if (space_ != other.space_ || c_ != other.c_ || alpha_ != other.alpha_) return false;
  if (space_ != Space::Named) return true;
  if (catalog_ != other.catalog_ || name_ != other.name_) return false;
  // Two unresolved colours match; one resolved and one unresolved do not.
  if (!resolved_ || !other.resolved_) return !resolved_ && !other.resolved_;
  return *resolved_ == *other.resolved_;
}

std::string Color::description() const {
  // Indexed by the enum value, so the order must follow Color::Space.
  static const char* names[] = {"DeviceRGB",   "CalibratedRGB",   "sRGB",       "GenericRGB",
                                "DeviceWhite", "CalibratedWhite", "DeviceCMYK", "Named"};
  std::string s = names[static_cast<int>(space_)];
  if (space_ == Space::Named) {
    s += " " + catalog_ + " " + name_;
    if (resolved_) s += " (" + resolved_->description() + ")";
    return s;
  }
  for (int i = 0; i < componentCount(); ++i) s += " " + formatNumber(c_[static_cast<size_t>(i)]);
  return s + " " + formatNumber(alpha_);
}

VL_DEFINE_OBJECT(ColorObject, Object)
void ColorObject::registerProperties(ClassInfo& info) {
  // The keys read through the converting getters, so a grey or CMYK colour also answers RGB values
  // here.
  info.property(Keys::redComponent, &ColorObject::red);
  info.property(Keys::greenComponent, &ColorObject::green);
  info.property(Keys::blueComponent, &ColorObject::blue);
  info.property(Keys::alphaComponent, &ColorObject::alpha);
}

// Compares the boxed values, so separate boxes of equal colours are equal; an object of another
// class is not.
bool ColorObject::isEqual(const Object& other) const {
  auto* o = dynamic_cast<const ColorObject*>(&other);
  return o && o->color_ == color_;
}

}  // namespace vl
