/*
 * Wraps a name and an optional spot dictionary behind typed reads and writes. The accessors go
 * through objectForKey and setObjectForKey, so an item without a dictionary reads as empty and
 * drops writes.
 */
#include "Controls/VLSphericalLocatorItem.h"

#include <algorithm>
#include <cmath>

#include "VelloraColorAdditions.h"

std::shared_ptr<VLSphericalLocatorItem> VLSphericalLocatorItem::locatorItemWithName(const std::string& name) {
  return std::make_shared<VLSphericalLocatorItem>(name);
}

// X, Y and OppositeSide are left out; until they are set, the dot reads as a near one at the
// centre.
VLSphericalLocatorItem::VLSphericalLocatorItem(std::string name) : name_(std::move(name)) {
  const vl::Value white = VelloraColorAdditions::archiveValueWithColor(vl::Color::rgb(1, 1, 1));
  dict_ = vl::Dictionary{{Keys::name, vl::Value(name_)},
                         {Keys::state, vl::Value(true)},
                         {Keys::DiffuseColor, white},
                         {Keys::SpecularColor, white}};
}

vl::Value VLSphericalLocatorItem::objectForKey(const std::string& key) const {
  if (!dict_) return {};
  auto it = dict_->find(key);
  return it == dict_->end() ? vl::Value() : it->second;
}

// Writing never creates a dictionary, so an item left out of the light dictionary stays out.
void VLSphericalLocatorItem::setObjectForKey(const vl::Value& value, const std::string& key) {
  if (dict_) (*dict_)[key] = value;
}

vl::Point VLSphericalLocatorItem::position() const {
  auto read = [this](const char* key) {
    const vl::Value v = objectForKey(key);
    const float f = v.isNumber() ? v.floatValue() : 0.0f;
    // A place on the ball's disc: each coordinate within -1..1.
    return std::isfinite(f) ? std::clamp(static_cast<double>(f), -1.0, 1.0) : 0.0;
  };
  return {read(Keys::X), read(Keys::Y)};
}

// Stores the point unclamped: an x of 1.5 is kept as it is and position() reads it as 1.
void VLSphericalLocatorItem::setPosition(vl::Point p) {
  setObjectForKey(vl::Value(p.x), Keys::X);
  setObjectForKey(vl::Value(p.y), Keys::Y);
}

bool VLSphericalLocatorItem::isOppositeSide() const {
  const vl::Value v = objectForKey(Keys::OppositeSide);
  return v.isNumber() && v.boolValue();
}

bool VLSphericalLocatorItem::isLit() const {
  const vl::Value v = objectForKey(Keys::state);
  return v.isNumber() && v.boolValue();
}

double VLSphericalLocatorItem::angle() const { return objectForKey(Keys::angle).doubleValue(); }
void VLSphericalLocatorItem::setAngle(double angle) { setObjectForKey(vl::Value(angle), Keys::angle); }
