/*
 * Checks the name registry of value transformers and the behaviour inherited from their base
 * class. The registry is shared by the whole process, so the names registered here are removed
 * again by setting them to null. Two small subclasses supply a forward conversion and a refusal to
 * reverse.
 */
#include <gtest/gtest.h>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/ValueTransformer.h"

namespace {

struct Doubler : vl::ValueTransformer {
  vl::Value transformedValue(const vl::Value& v) const override { return vl::Value(v.doubleValue() * 2); }
};
// Overrides only the permission, so its reverse call reaches the base class check, which logs one
// line and returns null.
struct OneWay : vl::ValueTransformer {
  bool allowsReverseTransformation() const override { return false; }
};

TEST(ValueTransformerTest, RegistryKeepsRegistrationOrder) {
  using vl::ValueTransformer;
  auto a = std::make_shared<Doubler>();
  auto b = std::make_shared<OneWay>();
  auto c = std::make_shared<Doubler>();
  ValueTransformer::setValueTransformer("First", a);
  ValueTransformer::setValueTransformer("Second", b);
  ValueTransformer::setValueTransformer("First", c);  // replaced in place
  EXPECT_EQ(ValueTransformer::registeredNames(), (std::vector<std::string>{"First", "Second"}));
  EXPECT_EQ(ValueTransformer::valueTransformerForName("First"), c);
  EXPECT_EQ(ValueTransformer::valueTransformerForName("Third"), nullptr);
  ValueTransformer::setValueTransformer("First", nullptr);
  EXPECT_EQ(ValueTransformer::registeredNames(), (std::vector<std::string>{"Second"}));
  ValueTransformer::setValueTransformer("Second", nullptr);
}

TEST(ValueTransformerTest, BaseReverseUsesTheForwardConversionUnlessRefused) {
  // The inherited reverse does not invert anything: it runs the forward doubling, so 3 gives 6 and
  // not 1.5.
  EXPECT_EQ(Doubler().reverseTransformedValue(3), vl::Value(6.0));
  EXPECT_EQ(vl::ValueTransformer().transformedValue("x"), vl::Value("x"));
  vl::LogCapture log;
  EXPECT_TRUE(OneWay().reverseTransformedValue(3).isNull());
  EXPECT_EQ(log.lines().size(), 1u);
  double n = -1;
  EXPECT_TRUE(vl::ValueTransformer::numberFromValue("2.5", &n));
  EXPECT_EQ(n, 2.5);
  EXPECT_FALSE(vl::ValueTransformer::numberFromValue(vl::Value(), &n));
  EXPECT_FALSE(vl::ValueTransformer::numberFromValue(vl::array({}), &n));
}

}  // namespace
