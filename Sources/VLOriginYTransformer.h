#pragma once
// The y of a point for a control; back, the point (99999, c) that changes y alone.
#include "VLOriginValueTransformer.h"

class VLOriginYTransformer : public VLOriginValueTransformer {
 public:
  vl::Value transformedValue(const vl::Value& value) const override;
  vl::Value reverseTransformedValue(const vl::Value& value) const override;
};
