/*
 * Checks that rangeFromString parses range text and clamps numbers that uint64_t cannot hold.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "Platform/Foundation/Geometry.h"

using vl::rangeFromString;

TEST(GeometryStrings, RangesAreClampedToCounts) {
  struct Case {
    std::string text;
    uint64_t location, length;
  };
  // This is 2^64 - 2048, the largest double below 2^64; 1e30, the infinite 1e999 and 2^64 itself
  // all clamp to it.
  constexpr uint64_t kMax = 18446744073709549568ull;
  const Case cases[] = {
      {"{3, 7}", 3, 7},
      {"{-5, 2}", 0, 2},
      {"{1e30, 1e999}", kMax, kMax},
      {"{18446744073709551616, 4}", kMax, 4},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    const vl::Range r = rangeFromString(c.text);
    EXPECT_EQ(r.location, c.location) << c.text;
    EXPECT_EQ(r.length, c.length) << c.text;
  }
}
