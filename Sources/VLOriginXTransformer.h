#pragma once
// The x of a point for a control; back, the point (c, 99999) that changes x alone.
#include "VLOriginValueTransformer.h"

class VLOriginXTransformer : public VLOriginValueTransformer {
 public:
  vl::Value transformedValue(const vl::Value& value) const override;
  vl::Value reverseTransformedValue(const vl::Value& value) const override;
};
