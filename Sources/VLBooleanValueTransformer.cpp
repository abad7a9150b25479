/*
 * Reduces a value to a boolean through its integer reading, so negative numbers count as true too.
 */
#include "VLBooleanValueTransformer.h"

vl::Value VLBooleanValueTransformer::transformedValue(const vl::Value& value) const {
  return vl::Value(value.integerValue() != 0);
}
