/*
 * Pins how huge, infinite and NaN numbers are brought into range before they serve as integers,
 * coordinates, angles or shape parameters. Values past a limit land on that limit, while NaN
 * becomes a fallback or the low limit, except in the float conversion, which keeps it.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include "Geometry/VLGeometryLimits.h"
#include "Platform/Foundation/Log.h"

namespace GL = VLGeometryLimits;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
}  // namespace

TEST(GeometryLimits, IntegerPartNeverConvertsAnOutOfRangeValue) {
  struct Case { double value; int64_t low, high, want; };
  // The fraction is cut towards zero, so -2.5 gives -2. Converting a double outside the int64_t
  // range is undefined in C++, so the limits must apply before the cast: 9.3e18 lies above
  // INT64_MAX, 9.2e18 still fits.
  for (const Case& c : {Case{7.9, 0, 10, 7}, Case{-2.5, -10, 10, -2}, Case{1e300, 0, 1003, 1003},
                        Case{-1e300, -1003, 1003, -1003}, Case{kNaN, -5, 5, -5}, Case{kInf, 0, 9, 9},
                        Case{-kInf, 0, 9, 0}, Case{9.3e18, 0, INT64_MAX, INT64_MAX},
                        Case{-9.3e18, INT64_MIN, 0, INT64_MIN}, Case{9.2e18, 0, INT64_MAX, 9200000000000000000}})
    EXPECT_EQ(GL::integerPart(c.value, c.low, c.high), c.want) << c.value;
}

TEST(GeometryLimits, ClampingLogsOnlyChangedValues) {
  struct Case { double value, want; bool logged; };
  for (const Case& c : {Case{12.5, 12.5, false}, Case{-1e6, -1e6, false}, Case{1e6 + 1, 1e6, true},
                        Case{-kInf, -1e6, true}, Case{kNaN, 3, true}}) {
    // A new capture for each case keeps an earlier message from satisfying a later check.
    vl::LogCapture log;
    EXPECT_EQ(GL::coordinate(c.value, 3, "test value"), c.want) << c.value;
    EXPECT_EQ(log.contains("test value"), c.logged) << c.value;
  }
  vl::LogCapture log;
  EXPECT_EQ(GL::finite(kInf, 2, "angle"), 2);
  EXPECT_EQ(GL::finite(-720.5, 2, "angle"), -720.5);
  // Only the infinite value was replaced and logged; finite() sets no limit on ordinary numbers.
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST(GeometryLimits, ShapeParametersKeepTheMissingMarker) {
  // FLT_MAX stands for a missing parameter. Values at or just below it become the marker, 3.3e38
  // is cut to the largest real parameter, and the negative counterpart is no marker.
  const double marker = static_cast<double>(FLT_MAX);
  struct Case { double value, want; };
  for (const Case& c : {Case{marker, marker}, Case{kInf, marker}, Case{3.4028234e38, marker}, Case{1e300, marker},
                        Case{3.3e38, GL::kMaxShapeParameter}, Case{-marker, -GL::kMaxShapeParameter},
                        Case{6.4000000953674316, 6.4000000953674316}, Case{kNaN, 4}})
    EXPECT_EQ(GL::shapeParameter(c.value, 4, "param"), c.want) << c.value;
  EXPECT_EQ(GL::shapeParameterAsFloat(1e300), FLT_MAX);
  EXPECT_EQ(GL::shapeParameterAsFloat(-1e300), -FLT_MAX);
  EXPECT_EQ(GL::shapeParameterAsFloat(2.5), 2.5f);
  EXPECT_TRUE(std::isnan(GL::shapeParameterAsFloat(kNaN)));
}
