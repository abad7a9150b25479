// The value transformers: formulas, round trips and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

#include "Core3/VL3Document.h"
#include "Platform/AppKit/Core/DocumentController.h"
#include "Platform/Foundation/Log.h"
#include "VL3FOVValueTranformer.h"
#include "VLBooleanValueTransformer.h"
#include "VLCartesianInverseTransformer.h"
#include "VLCubePowerTransformer.h"
#include "VLDegreeValueTransformer.h"
#include "VLForthPowerTransformer.h"
#include "VLMeasurementValueTransformer.h"
#include "VLOneDevideToXTransformer.h"
#include "VLOriginValueTransformer.h"
#include "VLOriginXTransformer.h"
#include "VLOriginYTransformer.h"
#include "VLSizeHeightTransformer.h"
#include "VLSizeValueTransformer.h"
#include "VLSizeWidthTransformer.h"
#include "VLUnitRadianValueTransformer.h"

namespace {

constexpr double pi = std::numbers::pi;

// One row drives both directions: model goes into transformedValue and must give control, and
// control goes into reverseTransformedValue and must give model. The tolerance is absolute and
// shared by both directions.
struct NumberCase {
  const char* name;
  std::shared_ptr<vl::ValueTransformer> transformer;
  double model;
  double control;
  double tolerance;
};

TEST(ValueTransformersTest, NumberFormulasBothWays) {
  // The degree rows fit (model - 270) * pi / 180, so 360 gives 90 * pi / 180 = pi/2 and 90 gives
  // -pi. The cube power rows fit a logarithm to base 3, since 3^3 = 27 and 3^-2 = 1/9. The fov
  // rows lie on one line from pi/8 at 0 to 7pi/8 at 10, which puts the midpoint pi/2 at 5.
  const NumberCase cases[] = {
      {"degree 270", std::make_shared<VLDegreeValueTransformer>(), 270, 0, 1e-12},
      {"degree 360", std::make_shared<VLDegreeValueTransformer>(), 360, pi / 2, 1e-12},
      {"degree 90", std::make_shared<VLDegreeValueTransformer>(), 90, -pi, 1e-12},
      {"unit radian", std::make_shared<VLUnitRadianValueTransformer>(), 0.25, 90, 1e-12},
      {"cube power 27", std::make_shared<VLCubePowerTransformer>(), 27, 3, 1e-12},
      {"cube power 1/9", std::make_shared<VLCubePowerTransformer>(), 1.0 / 9, -2, 1e-12},
      {"forth power", std::make_shared<VLForthPowerTransformer>(), 2, 1024, 1e-9},
      {"one over x", std::make_shared<VLOneDevideToXTransformer>(), 4, 0.25, 1e-15},
      {"fov pi/8", std::make_shared<VL3FOVValueTranformer>(), pi / 8, 0, 1e-6},
      {"fov 7pi/8", std::make_shared<VL3FOVValueTranformer>(), 7 * pi / 8, 10, 1e-5},
      {"fov pi/2", std::make_shared<VL3FOVValueTranformer>(), pi / 2, 5, 1e-5},
  };
  // The string check in this loop needs formatNumber to keep nearly full precision: 1/9 cut to
  // 0.111 would give about -2.0009, far outside 1e-12.
  for (const NumberCase& c : cases) {
    EXPECT_TRUE(c.transformer->allowsReverseTransformation()) << c.name;
    EXPECT_EQ(c.transformer->transformedValueClass(), vl::Value::Type::Real) << c.name;
    EXPECT_NEAR(c.transformer->transformedValue(c.model).doubleValue(), c.control, c.tolerance) << c.name;
    EXPECT_NEAR(c.transformer->reverseTransformedValue(c.control).doubleValue(), c.model, c.tolerance) << c.name;
    // Numeric strings give numbers as well.
    EXPECT_NEAR(c.transformer->transformedValue(vl::formatNumber(c.model)).doubleValue(), c.control, c.tolerance)
        << c.name;
  }
}

// Zero is a separate answer for null, an array or a point, not the formula applied to 0. The
// degree formula would turn 0 into -3pi/2, so a transformer has to notice the missing number
// before it calculates.
TEST(ValueTransformersTest, ValuesWithoutANumberAnswerZero) {
  const std::shared_ptr<vl::ValueTransformer> transformers[] = {
      std::make_shared<VLDegreeValueTransformer>(), std::make_shared<VLUnitRadianValueTransformer>(),
      std::make_shared<VLCubePowerTransformer>(), std::make_shared<VLForthPowerTransformer>(),
      std::make_shared<VLOneDevideToXTransformer>()};
  for (const auto& t : transformers) {
    for (const vl::Value& v : {vl::Value(), vl::array({vl::Value(1)}), vl::Value(vl::Point{1, 2})}) {
      EXPECT_EQ(t->transformedValue(v), vl::Value(0.0)) << v.description();
      EXPECT_EQ(t->reverseTransformedValue(v), vl::Value(0.0)) << v.description();
    }
  }
  // A real number 0 is not a missing one: it does go through the division, and 1 / 0.0 is infinity
  // in IEEE arithmetic.
  EXPECT_EQ(VLOneDevideToXTransformer().transformedValue(0.0).doubleValue(), std::numeric_limits<double>::infinity());
}

TEST(ValueTransformersTest, OriginAndSizeComponentsMarkTheOtherOneUnset) {
  // The 99999 literals below are this flag, so a change of its value shows up here first.
  EXPECT_EQ(VLNumberValueTransformer::flagValue(), 99999);
  const vl::Point p{12.5, -3};
  const vl::Size s{40, 30};
  EXPECT_EQ(VLOriginXTransformer().transformedValue(p), vl::Value(12.5));
  EXPECT_EQ(VLOriginYTransformer().transformedValue(p), vl::Value(-3.0));
  EXPECT_EQ(VLSizeWidthTransformer().transformedValue(s), vl::Value(40.0));
  EXPECT_EQ(VLSizeHeightTransformer().transformedValue(s), vl::Value(30.0));
  // One number cannot tell what the other component is, so the reverse direction fills that one
  // with the flag: 12 becomes {12, 99999} for x and {99999, 12} for y.
  EXPECT_EQ(VLOriginXTransformer().reverseTransformedValue(12), vl::Value(vl::Point{12, 99999}));
  EXPECT_EQ(VLOriginYTransformer().reverseTransformedValue(12), vl::Value(vl::Point{99999, 12}));
  EXPECT_EQ(VLSizeWidthTransformer().reverseTransformedValue(7), vl::Value(vl::Size{7, 99999}));
  EXPECT_EQ(VLSizeHeightTransformer().reverseTransformedValue(7), vl::Value(vl::Size{99999, 7}));
  // The transformers for a whole origin or size put the number into both components, so no flag
  // appears.
  EXPECT_EQ(VLOriginValueTransformer().reverseTransformedValue(5), vl::Value(vl::Point{5, 5}));
  EXPECT_EQ(VLSizeValueTransformer().reverseTransformedValue(5), vl::Value(vl::Size{5, 5}));
}

TEST(ValueTransformersTest, CartesianInverseAndBoolean) {
  VLCartesianInverseTransformer inverse;
  EXPECT_EQ(inverse.transformedValueClass(), vl::Value::Type::Point);
  EXPECT_EQ(inverse.transformedValue(vl::Point{3, -4}), vl::Value(vl::Point{-3, 4}));
  // Negating twice restores the point: {3, -4} becomes {-3, 4} and then {3, -4} again.
  EXPECT_EQ(inverse.reverseTransformedValue(inverse.transformedValue(vl::Point{3, -4})), vl::Value(vl::Point{3, -4}));

  VLBooleanValueTransformer boolean;
  EXPECT_FALSE(boolean.allowsReverseTransformation());
  EXPECT_EQ(boolean.transformedValue(2), vl::Value(true));
  EXPECT_EQ(boolean.transformedValue(0), vl::Value(false));
  EXPECT_EQ(boolean.transformedValue(0.4), vl::Value(false)) << "the integer value counts";
  // The capture starts after the forward calls, so the single line counted below belongs to the
  // refused reverse call.
  vl::LogCapture log;
  EXPECT_TRUE(boolean.reverseTransformedValue(true).isNull());
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST(ValueTransformersTest, FovAndMeasurementRefuseValuesWithoutANumber) {
  VL3FOVValueTranformer fov;
  VLMeasurementValueTransformer measurement;
  EXPECT_TRUE(fov.transformedValue(vl::Value()).isNull());
  EXPECT_TRUE(measurement.transformedValue(vl::Value()).isNull());
  EXPECT_TRUE(measurement.reverseTransformedValue(vl::Value()).isNull());
  // Null was tried before the capture starts. The three values below are present but of the wrong
  // kind, and each must give null and log one line.
  vl::LogCapture log;
  EXPECT_TRUE(fov.transformedValue(vl::array({})).isNull());
  EXPECT_TRUE(measurement.transformedValue(vl::Value(vl::Dictionary{})).isNull());
  EXPECT_TRUE(measurement.reverseTransformedValue(vl::Value(vl::Point{})).isNull());
  ASSERT_EQ(log.lines().size(), 3u);
  EXPECT_TRUE(log.contains("does not respond to -floatValue."));
}

TEST(ValueTransformersTest, MeasurementFollowsTheCurrentDocumentsUnits) {
  VLMeasurementValueTransformer t;
  EXPECT_EQ(VLMeasurementValueTransformer::currentUnits(), 3) << "points without a document";
  EXPECT_NEAR(t.transformedValue(72.0).doubleValue(), 72.0, 1e-12);

  // The transformer is handed neither this controller nor the document, so it has to look up the
  // current document by itself.
  vl::DocumentController controller;
  auto document = std::make_shared<VL3Document>();
  controller.addDocument(document);
  controller.setCurrentDocument(document.get());
  // 72 points are one inch, which is 25.4 millimetres or 2.54 centimetres. Units 2 and 3 both
  // leave the number as it is.
  const struct {
    int32_t units;
    double control;  // 72 points in those units
  } cases[] = {{0, 25.4}, {1, 1.0}, {2, 72.0}, {3, 72.0}, {4, 2.54}};
  // The same transformer serves every row, so the units must be read at each call. A value
  // remembered from the first row would fail the second.
  for (const auto& c : cases) {
    document->setUnits(c.units);
    EXPECT_NEAR(t.transformedValue(72.0).doubleValue(), c.control, 1e-9) << c.units;
    EXPECT_NEAR(t.reverseTransformedValue(c.control).doubleValue(), 72.0, 1e-9) << c.units;
  }
  // Removing the document is enough to fall back to 3, without clearing the current document
  // first.
  controller.removeDocument(document.get());
  EXPECT_EQ(VLMeasurementValueTransformer::currentUnits(), 3);
}

}  // namespace
