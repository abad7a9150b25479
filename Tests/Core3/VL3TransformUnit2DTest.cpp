// The 2D warp unit: the cache on input equality, invalidation published
// through "cacheValid", the envelope's life with the type, and the stored form.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "ArchiveKeys.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3TransformUnit2D.h"
#include "VLDot.h"
#include "Geometry/VLTransformConverter.h"

using vl::BezierPath;
using vl::Point;

namespace {

// Each call builds a new array, so two calls with the same offset are equal in content but
// different objects, which the cache tests rely on. Only the rectangle moves with the offset. At
// offset 0 the two shapes span x 20 to 150 and y 10 to 60, a box of 130 by 50.
std::shared_ptr<VLBezierPathArray> sample(double offset = 0) {
  auto a = std::make_shared<VLBezierPathArray>();
  a->addObject(BezierPath::withRect(vl::Rect(20 + offset, 10, 80, 40)));
  BezierPath tri;
  tri.moveTo({110, 10});
  tri.lineTo({150, 10});
  tri.lineTo({130, 60});
  tri.closePath();
  a->addObject(tri);
  return a;
}

// Counts the notifications of "cacheValid" and remembers the last value.
struct CacheWatch {
  int notifications = 0;
  // Starts true so that a false seen later can only have come from a notification.
  bool last = true;
  vl::Observation observation;
  // The callback writes through the captured this, so a copied or moved watch would still update
  // the old object. The two counters are declared before the observation and are therefore
  // initialised before any callback can run.
  explicit CacheWatch(VL3TransformUnit2D& unit)
      : observation(unit.observe("cacheValid", [this](const vl::Value& v) {
          ++notifications;
          last = v.boolValue();
        })) {}
};

}  // namespace

TEST(VL3TransformUnit2D, Defaults) {
  VL3TransformUnit2D unit;
  EXPECT_EQ(unit.transformType(), 301);
  EXPECT_EQ(unit.factor1(), 0);
  EXPECT_EQ(unit.factor2(), 0);
  EXPECT_FALSE(unit.hasSplines());
  EXPECT_FALSE(unit.isCacheValid());
  EXPECT_EQ(unit.segmentCount(), 0);
  EXPECT_TRUE(unit.transformDots().empty());
  EXPECT_FALSE(unit.hasSplines());  // asking for the handles makes no envelope
  // With type 301 and no envelope there is no handle for the drag to move, and the return value
  // says so.
  EXPECT_FALSE(unit.setDot(VLDot::dot(DT_SPLINE, {1, 1}, 0)));
}

TEST(VL3TransformUnit2D, EqualInputIsWarpedOnce) {
  VL3TransformUnit2D unit;
  unit.setTransformType(VLTransformBottomCurved);
  unit.setFactor1(0.2);
  const auto first = unit.transformBezierPathArray(sample());
  ASSERT_TRUE(first);
  EXPECT_TRUE(unit.isCacheValid());
  const auto second = unit.transformBezierPathArray(sample());  // a different but equal array
  // Both sides are shared pointers, so this compares identity: the second call hands back the very
  // array the first one made, and the count stays at 1.
  EXPECT_EQ(second, first);
  EXPECT_EQ(unit.computationCount(), 1u);

  CacheWatch watch(unit);
  unit.setFactor1(0.2);  // same value: nothing
  EXPECT_EQ(watch.notifications, 0);
  EXPECT_EQ(unit.transformBezierPathArray(sample()), first);
  EXPECT_EQ(unit.computationCount(), 1u);

  unit.setFactor1(0.3);
  EXPECT_EQ(watch.notifications, 1);
  EXPECT_FALSE(watch.last);
  const auto third = unit.transformBezierPathArray(sample());
  // The first array is still held here, so a new result cannot reuse its address and pass for the
  // old one.
  EXPECT_NE(third, first);
  EXPECT_EQ(unit.computationCount(), 2u);
  EXPECT_EQ(watch.notifications, 1);  // becoming valid again tells nobody
  EXPECT_TRUE(unit.isCacheValid());

  // A different input is warped again even with a valid cache.
  unit.transformBezierPathArray(sample(5));
  EXPECT_EQ(unit.computationCount(), 3u);
  // A NaN strength always counts as a change.
  unit.setFactor2(std::nan(""));
  // NaN never compares equal to itself, so a test for an unchanged value cannot stop the second
  // call.
  unit.setFactor2(std::nan(""));
  // One from the change to 0.3 and one from each NaN. The last arrives although the cache was
  // already invalid.
  EXPECT_EQ(watch.notifications, 3);
}

TEST(VL3TransformUnit2D, EverySettingChangePublishesInvalidation) {
  VL3TransformUnit2D unit;
  unit.setTransformType(VLTransformSplineCurve);
  unit.splines();
  CacheWatch watch(unit);
  int expected = 0;
  // The order matters. The first edit goes from one spline type to another, the handle edits run
  // while the type still has an envelope, and Wave comes last so that the repeat after the loop
  // really sets the same type.
  const std::function<void()> edits[] = {
      [&] { unit.setTransformType(VLTransformFrame); },
      [&] { unit.setFactor1(0.4); },
      [&] { unit.setFactor2(-0.2); },
      [&] { unit.setSplines(VLSplines::splinesWithTransform(VLTransformFrame, {10, 10})); },
      [&] { unit.setDot(VLDot::dot(DT_SPLINE, {2, 3}, 1)); },
      [&] { unit.transormAllDots(vl::AffineTransform::translation(1, 0)); },
      [&] { unit.setCacheInvalidate(); },
      [&] { unit.setTransformType(VLTransformWave); },
  };
  for (const auto& edit : edits) {
    // Warping makes the cache valid again without a notification, so every edit starts from a
    // valid cache and must account for exactly one step of the counter.
    unit.transformBezierPathArray(sample());
    ASSERT_TRUE(unit.isCacheValid());
    edit();
    ++expected;
    EXPECT_EQ(watch.notifications, expected);
    EXPECT_FALSE(watch.last);
    EXPECT_FALSE(unit.isCacheValid());
  }
  // The same type again does nothing; the no-notification form tells nobody.
  unit.setTransformType(VLTransformWave);
  unit.setCacheInvalidateNoKVO();
  EXPECT_EQ(watch.notifications, expected);
  // Observers through key-value coding see the same property.
  EXPECT_FALSE(unit.valueForKey("cacheValid").boolValue());
}

TEST(VL3TransformUnit2D, EnvelopeFollowsTheTypeAndTheLayerSize) {
  auto layer = std::make_shared<VL3Layer>();
  layer->setSize({120, 40});
  VL3TransformUnit2D unit;
  unit.setLayer(layer);
  unit.setTransformType(VLTransformSplineCurve);
  EXPECT_TRUE(unit.isSplineTransform());
  // The envelope is made by this call and takes the layer's size at that moment, so its upper
  // curve ends at (120, 40).
  const auto envelope = unit.splines();
  ASSERT_TRUE(envelope);
  EXPECT_EQ(envelope->upSpline()->back(), Point(120, 40));
  EXPECT_EQ(unit.segmentCount(), 1);
  unit.setTransformType(VLTransformOneLine);  // both spline types: same envelope
  EXPECT_EQ(unit.splines(), envelope);
  unit.setTransformType(VLTransformBottomCurved);
  // Leaving the spline types drops the envelope, where the switch between two of them above kept
  // the same object.
  EXPECT_FALSE(unit.hasSplines());
  EXPECT_FALSE(unit.isSplineTransform());

  // Types 18 and 22 use an envelope while their outer neighbours 17 and 23 do not. Negative types
  // and 301 do not either.
  const struct {
    int32_t type;
    bool spline;
  } cases[] = {{17, false}, {18, true}, {22, true}, {23, false}, {-1, false}, {301, false}};
  for (const auto& c : cases) {
    VL3TransformUnit2D u;
    u.setTransformType(c.type);
    EXPECT_EQ(u.isSplineTransform(), c.spline) << c.type;
  }

  // Handles come from the envelope and drags reach it with the unit's type.
  unit.setTransformType(VLTransformFrame);
  // The earlier switch to a type without splines removed the envelope, and asking for the handles
  // does not create one, so it has to be made first.
  unit.splines();
  const auto dots = unit.transformDots();
  ASSERT_EQ(dots.size(), 4u);
  EXPECT_EQ(dots[3]->orientation(), DT_SPLINE);
  EXPECT_EQ(dots[3]->point(), Point(120, 40));
  // The index 3 in the dragged handle is the position in the handle list, and numPoint(3) below
  // reads back the same point of the envelope.
  EXPECT_TRUE(unit.setDot(VLDot::dot(DT_SPLINE, {130, 50}, 3)));
  EXPECT_EQ(unit.splines()->numPoint(3), Point(130, 50));
}

TEST(VL3TransformUnit2D, NoWarpStillAnswersANewArrayAtTheOrigin) {
  VL3TransformUnit2D unit;
  const auto input = sample();
  const auto out = unit.transformBezierPathArray(input);
  ASSERT_TRUE(out);
  ASSERT_NE(out, input);
  ASSERT_EQ(out->count(), 2u);
  // The rectangle bound path of the bounds (20, 10, 130, 50) starts at (0, 0).
  EXPECT_EQ(out->boundPath()->bounds(), vl::Rect(0, 0, 130, 50));
  EXPECT_EQ(out->objectAtIndex(0)->bounds(), vl::Rect(0, 0, 80, 40));
  // Element 2 is the second line of the triangle, ending at (130, 60). Taking off the common
  // origin (20, 10) gives (110, 50), so both shapes move together and keep their distance.
  EXPECT_EQ(out->objectAtIndex(1)->elementAt(2).points[0], Point(110, 50));
  EXPECT_EQ(input->objectAtIndex(0)->bounds(), vl::Rect(20, 10, 80, 40));  // input untouched
  // Empty and null input both give a null result, which callers have to check before use.
  EXPECT_FALSE(unit.transformBezierPathArray(std::make_shared<VLBezierPathArray>()));
  EXPECT_FALSE(unit.transformBezierPathArray(nullptr));

  // A single path is moved by its own bounds, here (5, 6), and keeps its size.
  const auto single = unit.transformBezierPath(BezierPath::withRect(vl::Rect(5, 6, 7, 8)));
  ASSERT_TRUE(single);
  EXPECT_EQ(single->bounds(), vl::Rect(0, 0, 7, 8));
}

TEST(VL3TransformUnit2D, SubdividesWhenTheRuleSaysSo) {
  VL3TransformUnit2D unit;
  unit.setTransformType(VLTransformBottomCurved);
  unit.setFactor1(0.01);
  EXPECT_FALSE(unit.mustDividePath());
  // Taken before the factor changes, as the baseline of an undivided path.
  const size_t coarse = unit.transformBezierPathArray(sample())->objectAtIndex(0)->elementCount();
  unit.setFactor1(0.5);
  EXPECT_TRUE(unit.mustDividePath());
  const auto fine = unit.transformBezierPathArray(sample());
  EXPECT_GT(fine->objectAtIndex(0)->elementCount(), coarse);
  // The bottom edge sags: its lowest point lies below the warped frame's corners.
  EXPECT_LT(fine->objectAtIndex(0)->bounds().minY(), fine->boundPath()->elementAt(0).points[0].y);
}

TEST(VL3TransformUnit2D, StoredForm) {
  VL3TransformUnit2D unit;
  unit.setTransformType(VLTransformSlant);
  unit.setFactor1(0.3);
  unit.setFactor2(-0.7);
  const vl::Value plain = unit.serialize();
  // The type and the two factors, with no spline entry while the unit has no envelope.
  EXPECT_EQ(plain.count(), 3u);
  EXPECT_EQ(plain[key_transformType].integerValue(), 0);
  // Factors are stored in single precision, so 0.3 comes back as the float nearest to it, widened
  // to double, and a comparison with 0.3 itself would fail.
  EXPECT_EQ(plain[key_transformFactor1].doubleValue(), static_cast<double>(0.3f));
  EXPECT_FALSE(plain.contains(key_transformSplines));

  unit.transformBezierPathArray(sample());  // the warp makes an envelope without points
  const vl::Value warped = unit.serialize();
  ASSERT_TRUE(warped.contains(key_transformSplines));
  EXPECT_EQ(warped[key_transformSplines][key_transformCountSplines].integerValue(), 0);
  EXPECT_EQ(warped[key_transformSplines][key_tramsformCountPoints].integerValue(), 0);

  // A spline warp with an edited envelope reads back equal.
  auto layer = std::make_shared<VL3Layer>();
  layer->setSize({90, 30});
  VL3TransformUnit2D spline;
  spline.setLayer(layer);
  spline.setTransformType(VLTransformSplineCurve);
  spline.setSplines(VLSplines::splinesWithTransform(VLTransformSplineCurve, {90, 30}, 3));
  // Moving a point makes this envelope differ from one freshly built for the layer size, so the
  // equality below proves that the points were read and not rebuilt.
  ASSERT_TRUE(spline.setDot(VLDot::dot(DT_SPLINEUP, {31, 44}, 3)));
  VL3TransformUnit2D read;
  read.setLayer(layer);
  CacheWatch watch(read);
  // The watch was attached before the read, so a notification sent while reading would be counted.
  ASSERT_TRUE(read.deserialize(spline.serialize(), 691));
  EXPECT_EQ(watch.notifications, 0);  // fields are set directly
  EXPECT_EQ(read.transformType(), VLTransformSplineCurve);
  ASSERT_TRUE(read.hasSplines());
  EXPECT_TRUE(read.splines()->isEqual(*spline.splines()));
  EXPECT_EQ(read.segmentCount(), 3);

  // Missing keys read as type 0 with strength 0; refused and hostile forms are safe.
  VL3TransformUnit2D empty;
  ASSERT_TRUE(empty.deserialize(vl::dict({}), 691));
  EXPECT_EQ(empty.transformType(), 0);
  EXPECT_EQ(empty.factor1(), 0);
  EXPECT_FALSE(empty.deserialize(vl::Value("warp"), 691));
  VL3TransformUnit2D hostile;
  // A type of 1e300 becomes 301, a string factor becomes 0, and a count of 2 to the power 30
  // against arrays of one point leaves zero segments.
  ASSERT_TRUE(hostile.deserialize(
      vl::dict({{key_transformType, 1e300},
                {key_transformFactor1, "x"},
                {key_transformSplines, vl::dict({{key_transformCountSplines, 1u << 30},
                                                 {key_transformUpSpline, vl::array({"{0, 1}"})},
                                                 {key_transformDownSpline, vl::array({"{0, 0}"})}})}}),
      691));
  EXPECT_EQ(hostile.transformType(), 301);
  EXPECT_EQ(hostile.factor1(), 0);
  EXPECT_EQ(hostile.segmentCount(), 0);
  hostile.setTransformType(VLTransformSplineCurve);
  // After such a read the unit must still be able to warp with a spline type.
  EXPECT_TRUE(hostile.transformBezierPathArray(sample()));
}
