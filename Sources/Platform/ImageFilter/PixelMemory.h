#pragma once
// The memory of the pixel buffers alive in the process (their blocks, pooled
// ones not counted), and the most of it since the peak was last reset.
#include <cstddef>

namespace vl::PixelMemory {

size_t bytesInUse();
size_t peakBytesInUse();
// The peak becomes the bytes in use now.
void resetPeak();

}  // namespace vl::PixelMemory
