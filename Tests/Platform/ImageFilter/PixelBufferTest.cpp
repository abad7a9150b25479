#include "Platform/ImageFilter/PixelBuffer.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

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

// Pixel blocks from a quarter megabyte up to the large ones are mapped for
// themselves and go back to the system when freed, also after the program
// has freed large blocks of its own (which raises the allocator's mapping
// threshold, so that its heaps would hand them out and keep them resident
// after a many-layer render freed them).
TEST(PixelBufferMemory, MidSizedBlocksGoBackToTheSystemWhenFreed) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's heap keeps these blocks, to check them";
#endif
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  for (const size_t freedFirst : {size_t(3) << 20, size_t(12) << 20}) {
    void* other = std::malloc(freedFirst);
    ASSERT_NE(other, nullptr);
    std::memset(other, 1, freedFirst);
    std::free(other);
    for (const int side : {300, 480}) {  // 1.4 and 3.7 MB of four floats a pixel
      uintptr_t address = 0;
      // A thread of its own: the blocks it keeps for reuse go when it ends.
      std::thread([&] {
        vl::PixelBuffer block(vl::PixelRect{0, 0, side, side});
        address = reinterpret_cast<uintptr_t>(block.data());
      }).join();
      const size_t bytes = size_t(side) * size_t(side) * 16;
      const uintptr_t first = (address + page - 1) / page * page;
      std::vector<unsigned char> resident((bytes + page - 1) / page);
      errno = 0;
      EXPECT_EQ(mincore(reinterpret_cast<void*>(first), bytes - (first - address) - page, resident.data()), -1)
          << side << " after a free of " << freedFirst;
      EXPECT_EQ(errno, ENOMEM) << "the block's pages are no longer mapped";
    }
  }
}
