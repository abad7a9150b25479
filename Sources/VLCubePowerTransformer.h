#pragma once
// Logarithm base 3 for the control, 3 to the power back; a value that gives
// no number answers 0.
#include "Platform/Foundation/ValueTransformer.h"

class VLCubePowerTransformer : public vl::ValueTransformer {
 public:
  vl::Value::Type transformedValueClass() const override { return vl::Value::Type::Real; }
  vl::Value transformedValue(const vl::Value& value) const override;
  vl::Value reverseTransformedValue(const vl::Value& value) const override;
};
