#pragma once
// VL3Unit: the base of every style and effect unit. A unit stores itself as a
// dictionary that always carries "unit name"; a copy is a new unit of the
// same class read back from that dictionary.
//
// Subclasses override name(), serialize() and deserialize() (calling the base
// first) and makeInstance(), which answers a new unit of their own class with
// its defaults.
#include <memory>
#include <string>

#include "Core3/Protocols.h"
#include "Platform/Foundation/Object.h"

class VL3Unit : public vl::Object, public ISerializable {
  VL_OBJECT(VL3Unit, vl::Object)

  struct Keys : vl::Object::Keys {
    VL_KEYS(name)
  };

 public:
  VL3Unit() = default;
  ~VL3Unit() override = default;

  // The fixed unit name of the class; "" for the base.
  virtual std::string name() const { return ""; }

  // {"unit name": name()}.
  vl::Value serialize() const override;
  // True for a dictionary, false for anything else; the base reads nothing.
  bool deserialize(const vl::Value& dictionary, double buildVersion) override;

  // A new unit of the receiver's class read from the dictionary as build 527,
  // its cache marked invalid; null when the dictionary is refused.
  std::shared_ptr<VL3Unit> initWithDictionary(const vl::Value& dictionary) const;
  // initWithDictionary(serialize()); null when serialize() answers null.
  // A unit whose reading at build 527 would change its current values
  // overrides it.
  virtual std::shared_ptr<VL3Unit> copy() const;

 protected:
  // A new unit of the concrete class with its defaults.
  virtual std::shared_ptr<VL3Unit> makeInstance() const { return std::make_shared<VL3Unit>(); }
};
