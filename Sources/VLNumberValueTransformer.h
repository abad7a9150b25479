#pragma once
// Base of the origin and size transformers: numbers in and out, and the
// marker 99999 for a component that is not being set.
#include "Platform/Foundation/ValueTransformer.h"

class VLNumberValueTransformer : public vl::ValueTransformer {
 public:
  vl::Value::Type transformedValueClass() const override { return vl::Value::Type::Real; }
  // Marks a point or size component that the change leaves alone.
  static double flagValue() { return 99999; }
};
