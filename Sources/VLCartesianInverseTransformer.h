#pragma once
// A point mirrored through the origin, both ways.
#include "Platform/Foundation/ValueTransformer.h"

class VLCartesianInverseTransformer : public vl::ValueTransformer {
 public:
  vl::Value::Type transformedValueClass() const override { return vl::Value::Type::Point; }
  vl::Value transformedValue(const vl::Value& value) const override;
  vl::Value reverseTransformedValue(const vl::Value& value) const override;
};
