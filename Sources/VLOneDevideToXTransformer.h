#pragma once
// The reciprocal both ways (1 / 0 is infinite); a value that gives no number answers 0.
#include "Platform/Foundation/ValueTransformer.h"

class VLOneDevideToXTransformer : public vl::ValueTransformer {
 public:
  vl::Value::Type transformedValueClass() const override { return vl::Value::Type::Real; }
  vl::Value transformedValue(const vl::Value& value) const override;
  vl::Value reverseTransformedValue(const vl::Value& value) const override;
};
