#pragma once
// Points in the model to the display units of the current document (its
// cardUnits: 0 mm, 1 in, 2 px, 3 pt, 4 cm; points without a document), and
// back. Null answers null; a value that gives no number is refused (logged)
// with null.
#include <cstdint>

#include "Platform/Foundation/ValueTransformer.h"

class VLMeasurementValueTransformer : public vl::ValueTransformer {
 public:
  vl::Value::Type transformedValueClass() const override { return vl::Value::Type::Real; }
  vl::Value transformedValue(const vl::Value& value) const override;
  vl::Value reverseTransformedValue(const vl::Value& value) const override;

  // The units of the main window's document when it is a VL3Document, else 3 (points).
  static int64_t currentUnits();
};
