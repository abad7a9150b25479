/*
 * Pins down the order in which affine operations combine, along with inversion and exact quarter
 * turns. Points with easily traced images show which operation acts first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Platform/Graphics/AffineTransform.h"

using vl::AffineTransform;
using vl::Point;

namespace {

void expectNear(Point a, Point b, double tol = 1e-12) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
}

}  // namespace

TEST(AffineTransform, LaterOperationsApplyToPointsFirst) {
  AffineTransform t;
  t.translate(10, 0);
  t.scale(2);
  // scaled first, then moved
  expectNear(t.transformPoint({1, 1}), {12, 2});

  AffineTransform r;
  r.translate(5, 5);
  r.rotateByDegrees(90);  // counter-clockwise, y up
  // The turn takes (1, 0) to (0, 1), and the move then adds (5, 5).
  expectNear(r.transformPoint({1, 0}), {5, 6});
}

TEST(AffineTransform, AppendAndPrependOrder) {
  const AffineTransform s = AffineTransform::scaling(2, 3);
  const AffineTransform m = AffineTransform::translation(1, -1);
  AffineTransform a = s;
  a.append(m);  // s then m
  // (1, 1) scales to (2, 3), then moves to (3, 2).
  expectNear(a.transformPoint({1, 1}), {3, 2});
  AffineTransform p = s;
  p.prepend(m);  // m then s
  // (1, 1) moves to (2, 0), then scales to (4, 0).
  expectNear(p.transformPoint({1, 1}), {4, 0});
}

TEST(AffineTransform, InverseUndoesAndSingularIsRefused) {
  AffineTransform t;
  t.translate(3, -7);
  t.rotateByDegrees(33);
  t.scale(2.5, -0.5);
  auto inv = t.inverted();
  ASSERT_TRUE(inv.has_value());
  for (Point p : {Point{0, 0}, Point{1, 2}, Point{-40, 13.5}}) expectNear(inv->transformPoint(t.transformPoint(p)), p, 1e-9);

  AffineTransform singular = AffineTransform::scaling(0, 1);
  EXPECT_FALSE(singular.inverted().has_value());
  EXPECT_FALSE(singular.invert());
  // A refused invert leaves the transform as it was.
  EXPECT_EQ(singular, AffineTransform::scaling(0, 1));
}

TEST(AffineTransform, QuarterTurnsAreExact) {
  for (double deg : {90.0, 180.0, 270.0, -90.0, 450.0}) {
    const auto t = AffineTransform::rotationByDegrees(deg);
    const Point p = t.transformPoint({3, 0});
    const double rad = deg * M_PI / 180;
    // cos and sin of a quarter turn in radians miss zero by a tiny amount; rounding gives the
    // exact 0, 3 or -3 to compare with.
    EXPECT_DOUBLE_EQ(p.x, std::round(3 * std::cos(rad))) << deg;
    EXPECT_DOUBLE_EQ(p.y, std::round(3 * std::sin(rad))) << deg;
  }
}
