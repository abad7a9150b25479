#include "Platform/ImageFilter/PixelBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

// Small blocks are not rounded up to huge pages (an icon would take 2 MB);
// large ones are, and are aligned to them.
TEST(PixelBufferMemory, OnlyLargeBlocksTakeHugePages) {
  struct Case {
    size_t asked, rounded, alignment;
  };
  const Case cases[] = {
      {1, 64, 64},
      {100 * 4 * 10, 4032, 64},
      {(size_t(4) << 20) - 1, size_t(4) << 20, 64},
      {size_t(4) << 20, size_t(4) << 20, size_t(2) << 20},
      {(size_t(4) << 20) + 1, size_t(6) << 20, size_t(2) << 20},
  };
  for (const Case& c : cases) {
    size_t bytes = c.asked;
    void* p = vl::allocateHugePages(bytes);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(bytes, c.rounded) << c.asked;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.alignment, 0u) << c.asked;
    static_cast<unsigned char*>(p)[bytes - 1] = 1;
    std::free(p);
  }
}
