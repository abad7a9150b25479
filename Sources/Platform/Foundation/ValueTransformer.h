#pragma once
// ValueTransformer: converts a model value into the form a control shows and,
// when allowed, back. Transformers are registered by name; bindings name the
// transformer they use.
#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"

namespace vl {

class ValueTransformer {
 public:
  virtual ~ValueTransformer() = default;

  // The kind of value transformedValue answers.
  virtual Value::Type transformedValueClass() const { return Value::Type::Object; }
  virtual bool allowsReverseTransformation() const { return true; }
  // Model to control; the base answers the value unchanged.
  virtual Value transformedValue(const Value& value) const { return value; }
  // Control to model; the base answers transformedValue of the value, or
  // null (logged) when the transformer does not convert back.
  virtual Value reverseTransformedValue(const Value& value) const;

  // The value as a number when it can give one (numbers, booleans and
  // strings, like the platform's floatValue); false for anything else.
  static bool numberFromValue(const Value& value, double* number);

  // Registry by name. Registering under a name already used replaces the
  // transformer and keeps its place; a null transformer removes the name.
  static void setValueTransformer(const std::string& name, std::shared_ptr<ValueTransformer> transformer);
  static std::shared_ptr<ValueTransformer> valueTransformerForName(const std::string& name);
  // The registered names in registration order.
  static std::vector<std::string> registeredNames();
};

}  // namespace vl
