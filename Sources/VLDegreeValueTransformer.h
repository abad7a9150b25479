#pragma once
// Degrees to radians for the circular controls, offset so that 270 degrees
// gives 0; a value that gives no number answers 0.
#include "Platform/Foundation/ValueTransformer.h"

class VLDegreeValueTransformer : public vl::ValueTransformer {
 public:
  vl::Value::Type transformedValueClass() const override { return vl::Value::Type::Real; }
  vl::Value transformedValue(const vl::Value& value) const override;
  vl::Value reverseTransformedValue(const vl::Value& value) const override;
};
