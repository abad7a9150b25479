#pragma once
// A number back into a size with both dimensions equal to it.
#include "VLNumberValueTransformer.h"

class VLSizeValueTransformer : public VLNumberValueTransformer {
 public:
  vl::Value reverseTransformedValue(const vl::Value& value) const override;
};
