// Geometric numbers read from layer dictionaries or handed to the setters are
// brought into the ranges the model can draw: nothing later overflows or
// builds an outline without bound, and ordinary values pass unchanged.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "ArchiveKeys.h"
#include "Core3/VL3DataProvider2D.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VL3TransformUnit2D.h"
#include "Core3/VLShape.h"
#include "Geometry/VLBezierPathArray.h"
#include "Geometry/VLGeometryLimits.h"
#include "Platform/Foundation/Log.h"
#include "Support/TestText.h"

using VLGeometryLimits::kMaxCoordinate;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

vl::Value basicShape(const char* name) {
  return vl::Value(vl::Dictionary{
      {key_sourceElement, vl::Value(vl::Dictionary{{"header", vl::Value("Basic Shapes")}, {"object", vl::Value(name)}})}});
}

// An older-format layer holding a basic shape and a warp.
vl::Dictionary olderWarpedLayer(const char* size, const char* shape, int warp) {
  // The size is passed as text, so a number that fits no 64-bit integer reaches the reader as it
  // would from a file.
  return vl::Dictionary{{key_layerOrigin, vl::Value("{10, 20}")},
                        {key_layerSize, vl::Value(size)},
                        {key_layerVisible, vl::Value(true)},
                        {key_dataSource, basicShape(shape)},
                        {key_transformUnit, vl::Value(vl::Dictionary{{key_transformType, vl::Value(warp)},
                                                                     {key_transformFactor1, vl::Value(0.5)},
                                                                     {key_transformFactor2, vl::Value(0.0)}})}};
}

// An empty path also counts as finite, which is why the caller checks the element count as well.
bool allFinite(const vl::BezierPath& path) {
  for (const auto& e : path.elements())
    for (const vl::Point& p : e.points)
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  return true;
}

std::shared_ptr<VL3ShapeDataSource> readShapeSource(int type, const vl::Value& param1, const vl::Value& param2) {
  vl::Dictionary d{{key_sourceType, vl::Value(static_cast<long long>(VL3DataSource::Shape))},
                   {key_shape, vl::Value(type)}};
  // A null parameter leaves its key out of the dictionary, which makes the source fall back to the
  // default of the shape type. The cast gives null if no shape source comes back, so callers must
  // assert the result before using it.
  if (!param1.isNull()) d[key_shapeParam1] = param1;
  if (!param2.isNull()) d[key_shapeParam2] = param2;
  return std::dynamic_pointer_cast<VL3ShapeDataSource>(VL3ShapeDataSource().initWithDictionary(vl::Value(d)));
}

}  // namespace

// The older layer with a size beyond a long and a convex warp: the size is
// clamped when read and the warped outline is cut into a bounded number of
// pieces.
TEST(GeometricValueRanges, OlderLayerWithAHugeNegativeSizeAndAWarp) {
  // The three shapes give straight edges, slanted edges and curves, so the cut into pieces is
  // tried on different kinds of outline at the clamped width.
  for (const char* shape : {"Rectangle", "Hexagon", "Circle"}) {
    vl::LogCapture log;
    auto layer = std::make_shared<VL3Layer>();
    ASSERT_TRUE(layer->loadDataVersion2(vl::Value(olderWarpedLayer("{-9223372036854775809, 90}", shape, 4))));
    EXPECT_EQ(layer->size().width, -kMaxCoordinate) << shape;
    EXPECT_EQ(layer->size().height, 90) << shape;
    EXPECT_TRUE(log.contains("layer size")) << shape;
    EXPECT_EQ(layer->transformUnit2D()->transformType(), 4);
    const std::shared_ptr<vl::BezierPath> warped = layer->dataProvider2D()->bezierPathForSize(layer->size());
    ASSERT_TRUE(warped) << shape;
    // More than 100 elements show that the warp really divided the outline; an unwarped rectangle
    // needs only a handful. The upper bound below guards the other side, where the number of
    // pieces would grow with the huge width.
    EXPECT_GT(warped->elementCount(), 100u) << shape;
    EXPECT_LE(warped->elementCount(), VLGeometryLimits::kMaxDivisionCuts + 300000) << shape;
    EXPECT_TRUE(allFinite(*warped)) << shape;
  }
}

// Layer sizes and origins: ordinary values (and the 99999 "leave alone"
// marker) as before; beyond the range clamped; not a number refused.
TEST(GeometricValueRanges, LayerPlacementIsClampedWhenReadAndWhenSet) {
  // Here want is the size expected after starting from 50 by 30, so 50 or 30 in it means that the
  // old value was kept. The flag logged says whether a message about the range or about a number
  // that is not finite must appear.
  struct Case { vl::Size size; vl::Size want; bool logged; };
  const Case cases[] = {
      {{120.25, 60}, {120.25, 60}, false},
      {{-35, 0.5}, {-35, 0.5}, false},
      {{99999, 40}, {50, 40}, false},  // the marker keeps the old width
      {{-9223372036854775809.0, 90}, {-kMaxCoordinate, 90}, true},
      {{-kInf, 90}, {-kMaxCoordinate, 90}, true},
      {{kNaN, kNaN}, {50, 30}, true},
      {{-1e300, -2e6}, {-kMaxCoordinate, -kMaxCoordinate}, true},
  };
  for (const Case& c : cases) {
    auto layer = std::make_shared<VL3Layer>();
    layer->init2D();
    // Known starting values make a refused number visible. They are set before the log capture
    // begins, so only the two calls under test can log.
    layer->setSize({50, 30});
    layer->setOriginPoint({5, 6});
    vl::LogCapture log;
    layer->setSize(c.size);
    layer->setOriginPoint({c.size.width, c.size.height});
    EXPECT_EQ(layer->size().width, c.want.width) << c.size.width;
    EXPECT_EQ(layer->size().height, c.want.height) << c.size.height;
    // The same pair is used as size and as origin, and the expected origin is derived from want:
    // 50 and 30 stand for kept, which for the origin means 5 and 6. A new row must therefore not
    // use a width of 50 or a height of 30 as a real new value.
    const vl::Point wantOrigin{c.want.width == 50 ? 5 : c.want.width, c.want.height == 30 ? 6 : c.want.height};
    EXPECT_EQ(layer->originPoint().x, wantOrigin.x) << c.size.width;
    EXPECT_EQ(layer->originPoint().y, wantOrigin.y) << c.size.height;
    EXPECT_EQ(log.contains("is outside") || log.contains("not a finite number"), c.logged) << c.size.width;
  }

  // Reading a current-format dictionary goes through the same rule; bounds set
  // directly too.
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  vl::LogCapture log;
  // One dictionary mixes the outcomes: an origin below the range is clamped, a width above the
  // marker is left alone, a height below the range is clamped, and an infinite angle reads as 0.
  ASSERT_TRUE(layer->deserialize(vl::Value(vl::Dictionary{{key_layerVersion, vl::Value(691.0)},
                                                          {key_layerOrigin, vl::Value("{-4e18, 7}")},
                                                          {key_layerSize, vl::Value("{1e300, -3e9}")},
                                                          {key_layerAngle, vl::Value(kInf)}})));
  EXPECT_EQ(layer->originPoint(), (vl::Point{-kMaxCoordinate, 7}));
  EXPECT_EQ(layer->size().height, -kMaxCoordinate);
  EXPECT_EQ(layer->size().width, 0) << "1e300 is above the 99999 marker: the stored width stays";
  EXPECT_EQ(layer->angle(), 0);
  // The x that is not a number leaves the origin's x from the dictionary in place, while 3e7 is
  // clamped. Each coordinate is judged by itself.
  layer->setBounds(vl::Rect(kNaN, 3e7, 10, 10));
  EXPECT_EQ(layer->originPoint(), (vl::Point{-kMaxCoordinate, kMaxCoordinate}));
  layer->setAngle(kNaN);
  EXPECT_EQ(layer->angle(), 0);
  // Whole turns are taken off and the sign is kept: -390 + 360 = -30, not 330.
  layer->setAngle(-390);
  EXPECT_EQ(layer->angle(), -30);

  // An ordinary layer round-trips unchanged.
  auto plain = std::make_shared<VL3Layer>();
  plain->init2D();
  plain->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(30)));
  plain->setSize({123.456, 78.9});
  plain->setOriginPoint({-40.5, 1e4});
  plain->setAngle(33.3);
  // The stored forms are compared as a whole, so any field changed by reading would show, not just
  // size, origin and angle.
  const vl::Value stored = plain->serialize();
  auto back = std::make_shared<VL3Layer>();
  ASSERT_TRUE(back->deserialize(stored));
  EXPECT_EQ(back->serialize(), stored);
}

// Shape parameters: the star with a count of 3.6e8 and every number that is
// no number, read from a file and set through the model.
TEST(GeometricValueRanges, ShapeParametersAreClampedWhenReadAndWhenSet) {
  // FLT_MAX is a marker value for a shape parameter, so it must pass unclamped and without a log
  // line, although it lies far beyond the ordinary limit. Positive infinity is turned into the
  // marker and logged.
  struct Case { int type; vl::Value param2; double want; bool logged; };
  const Case cases[] = {
      {30, vl::Value(5.0), 5, false},
      {30, vl::Value(3.6e8), VLGeometryLimits::kMaxShapeParameter, true},
      {31, vl::Value(-1e30), -VLGeometryLimits::kMaxShapeParameter, true},
      {30, vl::Value(kNaN), 2, true},  // the type's default
      {30, vl::Value(kInf), FLT_MAX, true},
      {32, vl::Value(static_cast<double>(FLT_MAX)), FLT_MAX, false},
      {41, vl::Value(static_cast<double>(FLT_MAX)), FLT_MAX, false},
      {16, vl::Value(3.4028234e38), FLT_MAX, true},  // rounds to the marker in single precision
  };
  for (const Case& c : cases) {
    vl::LogCapture log;
    // The first parameter is an ordinary 4 throughout, so a log line or a change can only come
    // from the second.
    auto source = readShapeSource(c.type, vl::Value(4.0), c.param2);
    ASSERT_TRUE(source) << c.type;
    EXPECT_EQ(log.contains(key_shapeParam2), c.logged) << c.type << " " << c.param2.doubleValue();
    EXPECT_EQ(source->param2(), c.want) << c.type << " " << c.param2.doubleValue();
    EXPECT_EQ(source->param1(), 4);
    // The outline is built with the value just read, since the clamp matters most here: the
    // element count must depend on the corner limit, not on a parameter such as 3.6e8.
    const auto outline = source->bezierPathArrayForSize({100, 100});
    ASSERT_TRUE(outline);
    size_t elements = 0;
    for (size_t i = 0; i < outline->count(); ++i) elements += outline->objectAtIndex(i)->elementCount();
    EXPECT_LE(elements, 2u * VLGeometryLimits::kMaxShapeCorners + 4) << c.type;
    // the stored value is what the source holds, and reads back the same
    auto again = VL3ShapeDataSource().initWithDictionary(source->serialize());
    EXPECT_EQ(again->param2(), source->param2()) << c.type;
  }

  // Both keys are left out, so the defaults of type 30 appear: 4 and 2.
  auto star = readShapeSource(30, vl::Value(), vl::Value());
  ASSERT_TRUE(star);
  EXPECT_EQ(star->param1(), 4);
  EXPECT_EQ(star->param2(), 2);
  vl::LogCapture log;
  star->setParam2(3.6e8);
  EXPECT_EQ(star->param2(), VLGeometryLimits::kMaxShapeParameter);
  // Setting and reading treat a number that is not one differently: the setter keeps the present
  // value, while reading has none to keep and takes the default.
  star->setParam2(kNaN);
  EXPECT_EQ(star->param2(), VLGeometryLimits::kMaxShapeParameter) << "refused: the value stays";
  // Negative infinity goes to the lower limit; the marker has no negative counterpart.
  star->setParam1(-kInf);
  EXPECT_EQ(star->param1(), -VLGeometryLimits::kMaxShapeParameter);
  star->setParam1(6.5);
  EXPECT_EQ(star->param1(), 6.5);
  // Key-value coding has to reach the same member as the setter, so an ordinary 12 replaces the
  // clamped value.
  star->setValueForKey(vl::Value(12.0), "param2");
  EXPECT_EQ(star->param2(), 12);
  EXPECT_TRUE(log.contains("shape param 2"));
}

// Warp strengths and envelope points read from a file or set on the unit.
TEST(GeometricValueRanges, WarpNumbersAreClampedWhenReadAndWhenSet) {
  vl::LogCapture log;
  VL3TransformUnit2D unit;
  // On reading, a factor that is not a number becomes 0, while one that is merely too large goes
  // to the limit.
  ASSERT_TRUE(unit.deserialize(vl::Value(vl::Dictionary{{key_transformType, vl::Value(4)},
                                                        {key_transformFactor1, vl::Value(1e300)},
                                                        {key_transformFactor2, vl::Value(kNaN)}}),
                               documentVersion_3_0));
  EXPECT_EQ(unit.factor1(), VLGeometryLimits::kMaxWarpFactor);
  EXPECT_EQ(unit.factor2(), 0);
  EXPECT_TRUE(log.contains("transform factor 1"));
  unit.setFactor1(-0.8);
  // The value must come back as the same double; a detour through single precision would change
  // -0.8 and break the equality.
  EXPECT_EQ(unit.factor1(), static_cast<double>(-0.8));
  unit.setFactor2(-kInf);
  EXPECT_EQ(unit.factor2(), -VLGeometryLimits::kMaxWarpFactor);
  bool invalidated = false;
  // The flag turns true only when a notification arrives with cacheValid false, so it shows that
  // the cache was dropped even though the factor stayed as it was.
  const vl::Observation watch = unit.observe("cacheValid", [&](const vl::Value& v) { invalidated = !v.boolValue(); });
  unit.setFactor2(kNaN);
  EXPECT_EQ(unit.factor2(), -VLGeometryLimits::kMaxWarpFactor) << "not stored";
  EXPECT_TRUE(invalidated) << "but counts as a change";

  // Envelope points beyond the range are clamped with one log line per chain.
  VLSplines splines(VLTransformSplineCurve, {100, 50}, 1);
  // The points come in both forms a list may hold, text and point values. Three of the numbers are
  // bad, spread over two points. The one that is not a number becomes 0, since there is no earlier
  // point to keep.
  vl::Array middle{vl::Value("{1e300, 5}"), vl::Value(vl::Point{kNaN, -3e9}), vl::Value("{10, 20}")};
  // The factor checks above have already logged, so the log is emptied to let the count at the end
  // cover this chain alone.
  log.clear();
  splines.loadData(vl::Value(vl::Dictionary{{key_transformMiddleSpline, vl::Value(middle)}}));
  ASSERT_TRUE(splines.middleSpline());
  const std::vector<vl::Point>& points = *splines.middleSpline();
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0], (vl::Point{kMaxCoordinate, 5}));
  EXPECT_EQ(points[1], (vl::Point{0, -kMaxCoordinate}));
  EXPECT_EQ(points[2], (vl::Point{10, 20}));
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST(GeometricValueRanges, TextSizesAreClamped) {
  vl::AttributedString huge = vltest::dejaVuText("Hi", 1e30);
  vl::TextAttributes attributes = huge.runs().front().attributes;
  // Kerning shares the limit of the font size, but with either sign, so a large negative value
  // goes to the negative limit.
  attributes.kerning = -1e20;
  // The range covers both letters, so the text remains one run and the checks can look at run 0.
  huge.setAttributes(attributes, vl::Range{0, 2});
  vl::LogCapture log;
  VL3TextDataSource source(huge);
  ASSERT_EQ(source.text().runs().size(), 1u);
  EXPECT_EQ(source.text().runs()[0].attributes.font->size, VLGeometryLimits::kMaxFontSize);
  EXPECT_EQ(*source.text().runs()[0].attributes.kerning, -VLGeometryLimits::kMaxFontSize);
  EXPECT_TRUE(log.contains("font size"));

  const vl::AttributedString ordinary = vltest::dejaVuText("Hi", 36);
  // Comparing the whole attributed string shows that an ordinary text passes the clamping with no
  // attribute touched.
  source.setText(ordinary);
  EXPECT_EQ(source.text(), ordinary);
  // read back from its stored form with the same sizes
  auto read = VL3TextDataSource().initWithDictionary(source.serialize());
  auto text = std::dynamic_pointer_cast<VL3TextDataSource>(read);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text().runs()[0].attributes.font->size, 36);
}
