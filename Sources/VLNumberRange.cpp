/*
 * Each function returns an acceptable value unchanged and unlogged; otherwise it picks a
 * substitute and, given a name, logs the old and new values.
 */
#include "VLNumberRange.h"

#include <cmath>

#include "Platform/Foundation/Log.h"

namespace VLNumberRange {

double clamped(double v, double lo, double hi, double fallback, const char* what) {
  double out = v;
  // NaN is tested first because both comparisons below are false for it, so it would be returned
  // unchanged.
  if (std::isnan(v)) out = fallback;
  else if (v < lo) out = lo;
  else if (v > hi) out = hi;
  else return v;
  if (what) VLLog("%s %g is outside %g to %g; %g is used", what, v, lo, hi, out);
  return out;
}

double finite(double v, double fallback, const char* what) {
  if (std::isfinite(v)) return v;
  if (what) VLLog("%s %g is not a finite number; %g is used", what, v, fallback);
  return fallback;
}

size_t count(size_t count, size_t max, const char* what) {
  if (count <= max) return count;
  if (what) VLLog("%zu %s are more than the %zu used; the rest are left out", count, what, max);
  return max;
}

}  // namespace VLNumberRange
