#pragma once
// A fraction of a turn to degrees; a value that gives no number answers 0.
#include "Platform/Foundation/ValueTransformer.h"

class VLUnitRadianValueTransformer : public vl::ValueTransformer {
 public:
  vl::Value::Type transformedValueClass() const override { return vl::Value::Type::Real; }
  vl::Value transformedValue(const vl::Value& value) const override;
  vl::Value reverseTransformedValue(const vl::Value& value) const override;
};
