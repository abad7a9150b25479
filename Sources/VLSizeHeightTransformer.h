#pragma once
// The height of a size for a control; back, the size (99999, c) that changes the height alone.
#include "VLSizeValueTransformer.h"

class VLSizeHeightTransformer : public VLSizeValueTransformer {
 public:
  vl::Value transformedValue(const vl::Value& value) const override;
  vl::Value reverseTransformedValue(const vl::Value& value) const override;
};
