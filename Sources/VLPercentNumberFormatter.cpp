#include "VLPercentNumberFormatter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// The leading decimal integer of a string (blanks, then an optional sign and
// digits), as a typed field's text reads; 0 when there is none. Saturates.
long long leadingInteger(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long v = 0;
  constexpr long long kMax = std::numeric_limits<int>::max();
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) v = std::min(kMax, v * 10 + (s[i] - '0'));
  return negative ? -v : v;
}

}  // namespace

std::string VLPercentNumberFormatter::stringForObjectValue(const vl::Value& number) const {
  const double scaled = number.doubleValue() * 100;
  // Out-of-range values (and NaN) are limited instead of overflowing.
  int whole = 0;
  if (std::isfinite(scaled))
    whole = static_cast<int>(std::clamp(std::trunc(scaled), double(std::numeric_limits<int>::min()),
                                        double(std::numeric_limits<int>::max())));
  char text[32];
  std::snprintf(text, sizeof text, "%i%%", whole);
  return text;
}

bool VLPercentNumberFormatter::getObjectValue(vl::Value* value, const std::string& string,
                                              std::string* errorDescription) const {
  if (!value) return false;
  if (errorDescription) errorDescription->clear();
  *value = vl::Value(std::clamp(static_cast<double>(leadingInteger(string)) / 100.0, 0.0, 1.0));
  return true;
}
