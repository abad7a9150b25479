#pragma once
// A field of view in radians (pi/8 to 7pi/8) to a slider value 0 to 10, in
// single precision. Null answers null; a value that gives no number is
// refused (logged) with null.
#include "Platform/Foundation/ValueTransformer.h"

class VL3FOVValueTranformer : public vl::ValueTransformer {
 public:
  vl::Value::Type transformedValueClass() const override { return vl::Value::Type::Real; }
  vl::Value transformedValue(const vl::Value& value) const override;
  vl::Value reverseTransformedValue(const vl::Value& value) const override;
};
