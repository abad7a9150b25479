#pragma once
// Numbers read from documents and presets, or set through the model, kept
// inside the ranges the drawing code can work with, so that no later step
// overflows or sizes a buffer or a loop without bound. A value that has to
// change is logged with the name given (no name: no log line).
#include <cstddef>

namespace VLNumberRange {

// v limited to [lo, hi]; fallback for NaN.
double clamped(double v, double lo, double hi, double fallback, const char* what = nullptr);
// v when finite, else fallback.
double finite(double v, double fallback, const char* what = nullptr);
// count limited to max.
size_t count(size_t count, size_t max, const char* what = nullptr);

}  // namespace VLNumberRange
