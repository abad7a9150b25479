#pragma once
// The width of a size for a control; back, the size (c, 99999) that changes the width alone.
#include "VLSizeValueTransformer.h"

class VLSizeWidthTransformer : public VLSizeValueTransformer {
 public:
  vl::Value transformedValue(const vl::Value& value) const override;
  vl::Value reverseTransformedValue(const vl::Value& value) const override;
};
