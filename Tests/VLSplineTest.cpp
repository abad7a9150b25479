#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "VLSpline.h"

namespace {

struct SplineCase {
  const char* name;
  std::vector<double> x;
  std::vector<double> y;
  double t;
  double expected;
};

class SplineBValTest : public testing::TestWithParam<SplineCase> {};

TEST_P(SplineBValTest, Evaluates) {
  const SplineCase& c = GetParam();
  ASSERT_EQ(c.x.size(), c.y.size());
  EXPECT_NEAR(spline_b_val(static_cast<int>(c.x.size()), c.x.data(), c.y.data(), c.t), c.expected, 1e-12) << c.name;
}

// Expected values worked by hand from the cubic B-spline basis.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplineBValTest,
    testing::Values(
        SplineCase{"line inside", {0, 1}, {0, 10}, 0.25, 2.5},
        SplineCase{"line right of data", {0, 1}, {0, 10}, 1.5, 15},
        SplineCase{"line left of data", {0, 1}, {0, 10}, -2, -20},
        SplineCase{"peak is smoothed", {0, 1, 2}, {0, 1, 0}, 1, 2.0 / 3.0},
        // k = 1, u = 0.5: phantom -1, values 0, 1, 0.
        SplineCase{"first interval middle", {0, 1, 2}, {0, 1, 0}, 0.5, (-1.0 + 23.0 * 1.0) / 48.0},
        // u = -1 on the first interval: w = (8, -5, 4, -1) / 6 over (-1, 0, 1, 0).
        SplineCase{"left extrapolation", {0, 1, 2}, {0, 1, 0}, -1, (-8.0 + 4.0) / 6.0},
        // Last interval [1, 2], u = 2: w = (-1, 4, -5, 8) / 6 over (0, 1, 0, -1).
        SplineCase{"right extrapolation", {0, 1, 2}, {0, 1, 0}, 3, (4.0 - 8.0) / 6.0},
        SplineCase{"line over even steps", {0, 2, 4, 6}, {1, 5, 9, 13}, 5, 11},
        // The weights act on neighbouring values, not on distances: uneven
        // steps bend a line (last interval, u = 0.5, phantom 23).
        SplineCase{"uneven steps", {0, 1, 3, 7}, {1, 3, 7, 15}, 5, (3.0 + 23.0 * 7 + 23.0 * 15 + 23.0) / 48.0},
        SplineCase{"single point", {4}, {9}, 100, 9}),
    [](const testing::TestParamInfo<SplineCase>& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(VLSplineTest, FunctorMatchesDoubleEvaluationNarrowedToFloat) {
  const float x[] = {0.f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.f};
  const float y[] = {0.f, 0.f, 0.f, 0.1f, 0.285f, 0.55f, 0.8f, 0.925f, 1.f, 1.f, 1.f};
  VLSpline curve(x, y, 11);
  std::vector<double> xd(x, x + 11), yd(y, y + 11);
  for (float t : {-0.3f, 0.f, 0.05f, 0.35f, 0.5f, 0.77f, 1.f, 1.4f}) {
    const float expected = static_cast<float>(spline_b_val(11, xd.data(), yd.data(), static_cast<double>(t)));
    EXPECT_EQ(curve(t), expected) << t;
  }
  // Flat data stays flat: the middle of three equal values.
  EXPECT_FLOAT_EQ(curve(0.1f), 0.0f);
  EXPECT_EQ(curve.count(), 11);
}

TEST(VLSplineTest, CopiesItsTables) {
  float x[] = {0.f, 1.f};
  float y[] = {0.f, 10.f};
  VLSpline curve(x, y, 2);
  x[1] = 100.f;
  y[1] = -5.f;
  EXPECT_FLOAT_EQ(curve(0.5f), 5.0f);
}

}  // namespace
