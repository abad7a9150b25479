/*
 * Stores a unit as a dictionary and reads it back; a copy is that round trip, made through the
 * virtual serialize, makeInstance and deserialize, so subclasses take part in each step.
 */
#include "Core3/VL3Unit.h"

#include "ArchiveKeys.h"

VL_DEFINE_OBJECT(VL3Unit, vl::Object)

void VL3Unit::registerProperties(vl::ClassInfo& info) { info.property(Keys::name, &VL3Unit::name); }

vl::Value VL3Unit::serialize() const {
  vl::Dictionary d;
  d[key_unitName] = name();
  return vl::Value(std::move(d));
}

bool VL3Unit::deserialize(const vl::Value& dictionary, double) { return dictionary.isDictionary(); }

std::shared_ptr<VL3Unit> VL3Unit::initWithDictionary(const vl::Value& dictionary) const {
  std::shared_ptr<VL3Unit> unit = makeInstance();
  if (!unit || !unit->deserialize(dictionary, documentVersion_3_0)) return nullptr;
  // Units without ICacheValidation have no flag, so the cast gives null and this step is left out.
  if (auto* cache = dynamic_cast<ICacheValidation*>(unit.get())) cache->setCacheInvalidate();
  return unit;
}

std::shared_ptr<VL3Unit> VL3Unit::copy() const {
  vl::Value dictionary = serialize();
  if (dictionary.isNull()) return nullptr;
  return initWithDictionary(dictionary);
}
