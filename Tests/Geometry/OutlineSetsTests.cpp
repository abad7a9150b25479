/*
 * Runs an array of three paths (a square, a lone two-point line, and a rectangle with another
 * inside it) through the outline conversions. The line encloses nothing, so it keeps its place as
 * an empty set but drops out of the simplified array.
 */
#include <gtest/gtest.h>

#include "Geometry/VLBezierPathArray.h"
#include "Geometry/VelloraAdditional.h"
#include "Ogre/Procedural/MultiShape.h"

using vl::BezierPath;
using vl::Rect;

TEST(ClipperOutlines, OutlineSetsAndSimplify) {
  VLBezierPathArray a;
  a.addObject(BezierPath::withRect(Rect(0, 0, 10, 10)));
  BezierPath lone;
  lone.moveTo({0, 0});
  lone.lineTo({5, 5});
  a.addObject(lone);
  BezierPath ring = BezierPath::withRect(Rect(20, 0, 10, 10));
  ring.appendRect(Rect(22, 2, 2, 2));
  a.addObject(ring);
  const auto sets = a.multiShapes();
  ASSERT_EQ(sets.size(), 3u);
  EXPECT_EQ(sets[0].getShapeCount(), 1u);
  EXPECT_EQ(sets[1].getShapeCount(), 0u);
  EXPECT_EQ(sets[2].getShapeCount(), 2u);
  EXPECT_EQ(sets[0].getShape(0).getPointCount(), 4u);  // no repeated first point
  const auto simple = a.simplify();
  ASSERT_EQ(simple->count(), 2u);
  EXPECT_EQ(simple->objectAtIndex(0)->elementCount(), 5u);  // duplicates removed: move, 3 lines, close
  // The three paths add 1, 0 and 2 outlines to the one combined shape.
  EXPECT_EQ(a.multiShape().getShapeCount(), 3u);
  EXPECT_EQ(VelloraAdditional::multiShape(ring).getShapeCount(), 2u);
  EXPECT_EQ(VelloraAdditional::multiShape(lone).getShapeCount(), 0u);
}
