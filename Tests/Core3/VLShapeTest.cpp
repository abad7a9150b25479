/*
 * Checks shapes, which either hold a free outline or build one from a numbered type, and the data
 * source that pairs a shape with two parameters. A typed shape remembers the outline it made last,
 * and the data source hands out the same array until size or parameters change, so many checks
 * compare pointers, not geometry. Stored forms carry the type number without the generated
 * outline, which is why a shape read from an archive has none until a rectangle is asked for.
 */
#include <gtest/gtest.h>

#include <cfloat>

#include "ArchiveKeys.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VLShape.h"
#include "Geometry/BasicShapes.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/PropertyList.h"

namespace {

std::shared_ptr<VLBezierPathArray> rectangleOutline(const vl::Rect& r) {
  vl::BezierPath path;
  path.moveTo({r.minX(), r.minY()});
  path.lineTo({r.maxX(), r.minY()});
  path.lineTo({r.maxX(), r.maxY()});
  path.lineTo({r.minX(), r.maxY()});
  path.closePath();
  return VLBezierPathArray::bezierPathArrayWithPath(path);
}

// Compares with a small tolerance, since stretched coordinates come out of floating-point scaling.
void expectRect(const vl::Rect& actual, const vl::Rect& expected) {
  EXPECT_NEAR(actual.minX(), expected.minX(), 1e-9);
  EXPECT_NEAR(actual.minY(), expected.minY(), 1e-9);
  EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
  EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

TEST(VLShapeTest, FreeShapeStretchesItsOutlineIntoTheRectangle) {
  auto outline = rectangleOutline(vl::Rect(5, 5, 10, 20));
  auto shape = VLShape::shapeWithBezierPathArray(outline);
  EXPECT_FALSE(shape->isSmartShape());
  EXPECT_EQ(shape->bezierPathArray(), outline);  // kept, not copied
  EXPECT_EQ(shape->size(), (vl::Size{10, 20}));
  expectRect(shape->bezierPathArrayWithRect(vl::Rect(0, 0, 100, 100))->bounds(), vl::Rect(0, 0, 100, 100));
  // The 10 by 20 outline at (5, 5) is scaled by 5 across and 0.5 down and moved to (7, -3); the
  // two axes scale independently.
  expectRect(shape->bezierPathArrayWithRect(vl::Rect(7, -3, 50, 10))->bounds(), vl::Rect(7, -3, 50, 10));
  expectRect(outline->bounds(), vl::Rect(5, 5, 10, 20));  // its own outline is untouched
  EXPECT_NE(shape->description().find("\ntype: general\n"), std::string::npos);
  // The copy of a free shape shares the same outline object, as the outline is all that defines
  // it.
  EXPECT_EQ(shape->copy()->bezierPathArray(), outline);
}

TEST(VLShapeTest, SmartShapeMakesAndKeepsItsLatestOutline) {
  auto shape = VLShape::shapeWithName("Rectangle");
  ASSERT_EQ(shape->type(), 41);
  EXPECT_TRUE(shape->isSmartShape());
  // The size a typed shape reports before any outline has been made.
  EXPECT_EQ(shape->size(), (vl::Size{128, 128}));
  auto first = shape->bezierPathArrayWithRect(vl::Rect(0, 0, 40, 30));
  ASSERT_EQ(first->count(), 1u);
  expectRect(first->bounds(), vl::Rect(0, 0, 40, 30));
  EXPECT_EQ(shape->bezierPathArray(), first);
  // A new rectangle gives a new array and leaves the earlier one alone, so callers may hold on to
  // what they were given.
  auto second = shape->bezierPathArrayWithRect(vl::Rect(10, 10, 5, 5));
  EXPECT_NE(second, first);
  expectRect(first->bounds(), vl::Rect(0, 0, 40, 30));  // an array handed out stays as it was
  EXPECT_EQ(shape->cachedRect(), vl::Rect(10, 10, 5, 5));
  EXPECT_NE(shape->description().find("\ntype: Rectangle\nrect: {{10, 10}, {5, 5}}\n"), std::string::npos)
      << shape->description();
  auto copy = shape->copy();
  EXPECT_EQ(copy->type(), 41);
  // The copy takes the type but not the latest outline; it builds its own on the first request.
  EXPECT_EQ(copy->bezierPathArray(), nullptr);
}

TEST(VLShapeTest, KeyedCodingStoresTheTypeOnly) {
  VLShape::registerArchiveClass();
  auto data = vl::KeyedArchive::archivedDataWithRootObject(vl::Value(std::static_pointer_cast<vl::Object>(VLShape::shapeWithType(30))));
  ASSERT_TRUE(data);
  // The archived object holds exactly the class reference and "shape type".
  const vl::Value plist = vl::PropertyList::read(*data);
  bool found = false;
  // The archive's object table mixes several kinds of entry, so the shape is found by its key. A
  // size of 2 proves that nothing beyond the class reference and the type was written.
  for (const vl::Value& object : plist["$objects"].arrayValue())
    if (object.isDictionary() && object.contains("shape type")) {
      found = true;
      EXPECT_EQ(object["shape type"].integerValue(), 30);
      EXPECT_EQ(object.dictionaryValue().size(), 2u);
    }
  EXPECT_TRUE(found);
  auto back = vl::KeyedArchive::unarchiveObjectWithData(*data).objectAs<VLShape>();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->type(), 30);
  EXPECT_EQ(back->bezierPathArray(), nullptr);
}

TEST(VL3ShapeDataSourceTest, ParametersFollowTheShapeType) {
  auto star = VL3ShapeDataSource::initWithShape(VLShape::shapeWithName("5-Point Star"));
  EXPECT_EQ(star->sourceType(), 1);
  EXPECT_EQ(star->param1(), 4);
  EXPECT_EQ(star->param2(), 2);
  EXPECT_TRUE(star->isParam1Enabled());
  EXPECT_TRUE(star->isParam2Enabled());
  star->setParam2(5);
  // Setting a shape normally brings in that type's defaults. Here it must not, or the 5 would fall
  // back to 2.
  star->setShape(star->shape());  // the same shape keeps its parameters
  EXPECT_EQ(star->param2(), 5);

  auto rectangle = VL3ShapeDataSource::initWithShape(VLShape::shapeWithName("Rectangle"));
  // FLT_MAX marks a parameter the type doesn't have. It is widened to double because the
  // parameters are doubles and the comparison is exact.
  EXPECT_EQ(rectangle->param1(), static_cast<double>(FLT_MAX));
  EXPECT_EQ(rectangle->param2(), static_cast<double>(FLT_MAX));
  EXPECT_FALSE(rectangle->isParam1Enabled());
  EXPECT_FALSE(rectangle->isParam2Enabled());
}

TEST(VL3ShapeDataSourceTest, StoredForm) {
  auto star = VL3ShapeDataSource::initWithShape(VLShape::shapeWithName("5-Point Star"));
  star->setParam2(5);
  const vl::Value stored = star->serialize();
  EXPECT_EQ(stored[key_sourceType].integerValue(), 1);
  EXPECT_EQ(stored[key_shape].integerValue(), 30);
  EXPECT_FALSE(stored.contains(key_path));
  auto back = std::dynamic_pointer_cast<VL3ShapeDataSource>(VL3ShapeDataSource().initWithDictionary(stored));
  ASSERT_TRUE(back);
  ASSERT_TRUE(back->shape());
  EXPECT_EQ(back->shape()->type(), 30);
  EXPECT_EQ(back->param1(), 4);
  EXPECT_EQ(back->param2(), 5);

  // Only a number of a known type yields a shape. A missing key, a string, 0, 1 or 1e12, which is
  // too large for a 32-bit integer, leaves the source without a shape and both parameters at
  // FLT_MAX, while reading still succeeds. Type 41 does give a shape, but one without parameters.
  const struct {
    vl::Value shape;
    bool hasShape;
    int type;
    double param1, param2;
  } cases[] = {
      {vl::Value(30), true, 30, 4, 2},
      {vl::Value(1), false, 0, FLT_MAX, FLT_MAX},
      {vl::Value(0), false, 0, FLT_MAX, FLT_MAX},
      {vl::Value(), false, 0, FLT_MAX, FLT_MAX},
      {vl::Value("star"), false, 0, FLT_MAX, FLT_MAX},
      {vl::Value(1e12), false, 0, FLT_MAX, FLT_MAX},
      {vl::Value(41), true, 41, FLT_MAX, FLT_MAX},
  };
  for (const auto& c : cases) {
    vl::Dictionary d{{key_sourceType, vl::Value(1)}};
    // A null in the table means the key is left out altogether, which tests absence, not a stored
    // null.
    if (!c.shape.isNull()) d[key_shape] = c.shape;
    VL3ShapeDataSource source;
    ASSERT_TRUE(source.deserialize(vl::Value(d), 691));
    EXPECT_EQ(static_cast<bool>(source.shape()), c.hasShape);
    // Without a shape there is no type to compare, so the 0 in those rows is never read.
    if (source.shape()) {
      EXPECT_EQ(source.shape()->type(), c.type);
    }
    EXPECT_EQ(source.param1(), c.param1);
    EXPECT_EQ(source.param2(), c.param2);
  }
}

TEST(VL3ShapeDataSourceTest, OutlineFollowsTheSizeAndTheParameters) {
  auto source = VL3ShapeDataSource::initWithShape(VLShape::shapeWithName("5-Point Star"));
  auto a = source->bezierPathArrayForSize({100, 50});
  ASSERT_TRUE(a);
  ASSERT_EQ(a->count(), 1u);
  // The same size and parameters return the very same array, so the outline isn't built again.
  EXPECT_EQ(source->bezierPathArrayForSize({100, 50}), a);
  const vl::Rect bounds = a->bounds();
  // A star need not touch every side of its box, so the bounds are only limited from above; the
  // width check rules out a collapsed outline.
  EXPECT_LE(bounds.maxX(), 100 + 1e-9);
  EXPECT_LE(bounds.maxY(), 50 + 1e-9);
  EXPECT_GT(bounds.width(), 50);
  auto b = source->bezierPathArrayForSize({200, 50});
  EXPECT_NE(b, a);
  EXPECT_GT(b->bounds().width(), bounds.width());
  // The size stays at 200 by 50 from here on, so the new array can only come from the changed
  // parameter.
  source->setParam2(5);  // more points
  auto c = source->bezierPathArrayForSize({200, 50});
  EXPECT_NE(c, b);
  EXPECT_GT(c->objectAtIndex(0)->elementCount(), b->objectAtIndex(0)->elementCount());
}

}  // namespace
