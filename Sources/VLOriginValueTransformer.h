#pragma once
// A number back into a point with both coordinates equal to it.
#include "VLNumberValueTransformer.h"

class VLOriginValueTransformer : public VLNumberValueTransformer {
 public:
  vl::Value reverseTransformedValue(const vl::Value& value) const override;
};
