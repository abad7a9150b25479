#pragma once
// VLPercentNumberFormatter: shows a fraction as a whole percentage ("45%")
// and reads a typed whole number of percent back as a fraction in 0..1.
#include <string>

#include "Platform/Foundation/Value.h"

class VLPercentNumberFormatter {
 public:
  // The integer part of value x 100 followed by "%".
  std::string stringForObjectValue(const vl::Value& number) const;
  // False only without a place for the value; otherwise stores the string's
  // leading integer / 100 clamped to 0..1 as a real number.
  bool getObjectValue(vl::Value* value, const std::string& string, std::string* errorDescription = nullptr) const;
};
