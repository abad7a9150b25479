#pragma once
// VLSphericalLocatorItem: one spotlight's dot on the light locator: its name
// ("Spot1" .. "Spot4", the key under "Spotlights" in the light dictionary)
// and its spot dictionary, of which the locator reads "state", "DiffuseColor",
// "X", "Y" and "OppositeSide" and writes "X", "Y", "Z" and "OppositeSide".
#include <QString>

#include <memory>
#include <optional>

#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/Value.h"

class VLSphericalLocatorItem {
 public:
  struct Keys {
    static constexpr const char* name = "name";
    static constexpr const char* state = "state";
    static constexpr const char* DiffuseColor = "DiffuseColor";
    static constexpr const char* SpecularColor = "SpecularColor";
    static constexpr const char* X = "X";
    static constexpr const char* Y = "Y";
    static constexpr const char* Z = "Z";
    static constexpr const char* OppositeSide = "OppositeSide";
    static constexpr const char* angle = "angle";
    static constexpr const char* Spotlights = "Spotlights";
  };

  // A lit spot with white diffuse and specular colours, 6 by 6 points.
  static std::shared_ptr<VLSphericalLocatorItem> locatorItemWithName(const std::string& name);
  explicit VLSphericalLocatorItem(std::string name);

  const std::string& name() const { return name_; }
  vl::Size size() const { return {6, 6}; }
  vl::Value objectForKey(const std::string& key) const;
  void setObjectForKey(const vl::Value& value, const std::string& key);
  // None when the item has no dictionary (its name was missing from the
  // light dictionary it was given).
  const std::optional<vl::Dictionary>& dictionary() const { return dict_; }
  void setDictionary(const std::optional<vl::Dictionary>& dictionary) { dict_ = dictionary; }
  // ("X", "Y") as single-precision numbers, each kept within -1..1; values
  // that are not numbers read as 0.
  vl::Point position() const;
  void setPosition(vl::Point p);
  bool isOppositeSide() const;
  bool isLit() const;
  double angle() const;
  void setAngle(double angle);

 private:
  std::string name_;
  std::optional<vl::Dictionary> dict_;
};
