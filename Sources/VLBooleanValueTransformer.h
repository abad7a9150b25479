#pragma once
// YES when the integer value is not 0; it does not convert back.
#include "Platform/Foundation/ValueTransformer.h"

class VLBooleanValueTransformer : public vl::ValueTransformer {
 public:
  vl::Value::Type transformedValueClass() const override { return vl::Value::Type::Boolean; }
  bool allowsReverseTransformation() const override { return false; }
  vl::Value transformedValue(const vl::Value& value) const override;
};
