/*
 * Scales a length by a factor that depends on the current document's units, looked up anew for
 * each conversion. Both directions must therefore run under the same units for a value to come
 * back unchanged.
 */
#include "VLMeasurementValueTransformer.h"

#include "Platform/AppKit/Core/Document.h"
#include "Platform/AppKit/Core/DocumentController.h"
#include "Platform/Foundation/Log.h"
#include "VLWorkspace.h"

namespace {

// Shared by both directions, so a refusal is logged in one place; callers handle null beforehand
// to keep it out of the log.
bool readNumber(const vl::Value& value, double* number) {
  if (vl::ValueTransformer::numberFromValue(value, number)) return true;
  VLLog("Value (%s) does not respond to -floatValue.", vl::Value::typeName(value.type()));
  return false;
}

}  // namespace

// Falls back to points when there is no controller, no current document, or no numeric value under
// the key.
int64_t VLMeasurementValueTransformer::currentUnits() {
  // Read by key so that this layer needs nothing of the document model.
  if (vl::DocumentController* controller = vl::DocumentController::sharedDocumentController())
    if (vl::Document* document = controller->currentDocument()) {
      const vl::Value units = document->valueForKey("units");
      if (units.isNumber()) return units.integerValue();
    }
  return VLWorkspace::Points;
}

vl::Value VLMeasurementValueTransformer::transformedValue(const vl::Value& value) const {
  if (value.isNull()) return vl::Value();
  double v = 0;
  if (!readNumber(value, &v)) return vl::Value();
  return vl::Value(v * VLWorkspace::convertDotToMeasurementUnits(currentUnits()));
}

vl::Value VLMeasurementValueTransformer::reverseTransformedValue(const vl::Value& value) const {
  if (value.isNull()) return vl::Value();
  double c = 0;
  if (!readNumber(value, &c)) return vl::Value();
  // The typed number is in display units and goes back to points before it reaches the model.
  return vl::Value(VLWorkspace::convertToDotValue(c, currentUnits()));
}
