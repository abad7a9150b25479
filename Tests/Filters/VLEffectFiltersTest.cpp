// Registration of the program's effect filters: made by name like built-in
// filters, as instances of their classes, with their display names,
// categories and input attributes.
#include <gtest/gtest.h>

#include "Filters/TransparentGifFilter.h"
#include "Filters/VLBlendWithMask.h"
#include "Filters/VLCircleCreatorFilter.h"
#include "Filters/VLColorHSBAdjustFilter.h"
#include "Filters/VLEffectFilters.h"
#include "Filters/VLExtentStrokeFilter.h"
#include "Filters/VLGlowFilter.h"
#include "Filters/VLInnerShadowFilter.h"
#include "Filters/VLKeyColorFilter.h"
#include "Filters/VLScreenColorFilter.h"

namespace {

using vl::Filter;
namespace A = vl::FilterAttribute;
namespace C = vl::FilterCategory;

// One expected row per filter. Rows are filled by position in registrations(), so a field added or
// moved here has to be matched in each row there.
struct Registration {
  const char* name;
  const char* displayName;
  // Compared one by one by index, so the order counts as well as the content.
  std::vector<std::string> categories;
  // A reference to the class's own static info, not a copy. It also means that a row has to be
  // given its class when it is built and can't be assigned over later.
  const vl::ClassInfo& cls;
  // Compared as a whole list with inputKeys(): the same names in another order fail.
  std::vector<std::string> inputs;
};

// The name a filter is made by need not match its C++ class: "VLExtentStroke" makes a
// VLExtentStrokeFilter. Two rows have a display name that differs from the name, and the circle
// row has no "inputImage" because its inputs are only "size" and "color".
std::vector<Registration> registrations() {
  return {
      {"VLGlowFilter", "VLGlowFilter", {C::kCompositeOperation}, VLGlowFilter::staticClassInfo(),
       {"inputImage", "inputWidth", "inputBlur", "inputColor", "inputTintColor", "inputIsTint",
        "inputCompositeOperation", "inputGlowCompositeOperation"}},
      {"VLInnerShadowFilter", "VLInnerShadowFilter", {C::kCompositeOperation}, VLInnerShadowFilter::staticClassInfo(),
       {"inputImage", "inputWidth", "inputBlur", "inputOffset", "inputAzimuth", "inputColor"}},
      {"VLColorHSBAdjustFilter", "VLColorHSBAdjustFilter", {C::kNonSquarePixels},
       VLColorHSBAdjustFilter::staticClassInfo(), {"inputImage", "inputHSBVector", "inputRectangle"}},
      {"VLKeyColorFilter", "VLKeyColorFilter", {C::kNonSquarePixels}, VLKeyColorFilter::staticClassInfo(),
       {"inputImage", "inputAppropriateColor", "inputKeyColor"}},
      {"VLCircleCreatorFilter", "Circle Creator Filter",
       {C::kColorAdjustment, C::kStillImage, C::kInterlaced, C::kNonSquarePixels},
       VLCircleCreatorFilter::staticClassInfo(), {"size", "color"}},
      {"VLBlendWithMask", "VLBlendWithMask", {C::kCompositeOperation}, VLBlendWithMask::staticClassInfo(),
       {"inputImage", "inputMaskImage", "inputScale"}},
      {"VLScreenColorFilter", "VLScreenColorFilter", {C::kCompositeOperation}, VLScreenColorFilter::staticClassInfo(),
       {"inputImage", "inputBackgroundImage", "inputMaskImage", "inputScale"}},
      {"VLExtentStroke", "VLExtentStroke", {C::kGeometryAdjustment}, VLExtentStrokeFilter::staticClassInfo(),
       {"inputImage", "inputWidth", "inputColor"}},
      {"TransparentGifFilter", "Transparent GIF Filter", {C::kNonSquarePixels},
       TransparentGifFilter::staticClassInfo(), {"inputImage", "inputTolerance"}},
  };
}

// Runs the whole table through lookup by name. ASSERT leaves the test at once, so a name that
// can't be made also leaves the rows after it unchecked, while a failed EXPECT lets the loop go
// on.
TEST(VLEffectFiltersTest, EveryFilterIsMadeByNameAsItsClass) {
  // Has to come before the first withName(). The tests that look filters up by name each make this
  // call themselves, so any of them can run alone, and repeated calls in one process have to be
  // harmless.
  VLEffectFilters::registerFilters();
  for (const Registration& r : registrations()) {
    SCOPED_TRACE(r.name);
    vl::FilterPtr f = Filter::withName(r.name);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->isKindOfClass(r.cls));
    EXPECT_EQ(f->registeredName(), r.name);
    EXPECT_EQ(Filter::localizedNameForFilterName(r.name), r.displayName);
    EXPECT_EQ(f->inputKeys(), r.inputs);
    vl::Dictionary attributes = f->attributes();
    vl::Array categories = attributes[A::kFilterCategories].arrayValue();
    // Guards the loop below, which takes its bound from the actual list: with more categories than
    // expected, r.categories[i] would read past the end.
    ASSERT_EQ(categories.size(), r.categories.size());
    for (size_t i = 0; i < categories.size(); ++i) EXPECT_EQ(categories[i].stringValue(), r.categories[i]);
    // Program filters are not built-in ones.
    for (const std::string& name : Filter::filterNamesInCategory(C::kBuiltIn)) EXPECT_NE(name, r.name);
    // Two requests give two instances.
    EXPECT_NE(Filter::withName(r.name).get(), f.get());
  }
}

// Here filterWithName() is called on an instance, not looked up through Filter::withName(), and
// the argument has no say in the class. The stroke filter shows it best: asked for "VLGlowFilter",
// a registered name, it still answers a VLExtentStrokeFilter.
TEST(VLEffectFiltersTest, InstanceRequestsAnswerNewInstancesOfTheClassWhateverTheName) {
  VLEffectFilters::registerFilters();
  auto hsb = std::make_shared<VLColorHSBAdjustFilter>();
  auto key = std::make_shared<VLKeyColorFilter>();
  auto blend = std::make_shared<VLBlendWithMask>();
  auto screen = std::make_shared<VLScreenColorFilter>();
  auto stroke = std::make_shared<VLExtentStrokeFilter>();
  auto gif = std::make_shared<TransparentGifFilter>();
  const std::vector<std::pair<vl::FilterPtr, const vl::ClassInfo*>> made{
      {hsb->filterWithName("CIGaussianBlur"), &VLColorHSBAdjustFilter::staticClassInfo()},
      {key->filterWithName(""), &VLKeyColorFilter::staticClassInfo()},
      {blend->filterWithName("anything"), &VLBlendWithMask::staticClassInfo()},
      {screen->filterWithName("x"), &VLScreenColorFilter::staticClassInfo()},
      {stroke->filterWithName("VLGlowFilter"), &VLExtentStrokeFilter::staticClassInfo()},
      {gif->filterWithName("y"), &TransparentGifFilter::staticClassInfo()},
  };
  for (const auto& [f, cls] : made) {
    // Stops before the dereference on the next line if a request answered null.
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->isKindOfClass(*cls)) << cls->name();
  }
}

TEST(VLEffectFiltersTest, InputAttributesAndDefaults) {
  VLEffectFilters::registerFilters();
  struct Case {
    const char* filter;
    const char* key;
    vl::Value def, min, max;
  };
  // The default need not be the lower limit: the tolerance starts at 0 with a minimum of -0.1.
  const std::vector<Case> cases{
      {"VLGlowFilter", "inputWidth", 1.0, 0.0, 100.0},      {"VLGlowFilter", "inputBlur", 0.0, 0.0, 100.0},
      {"VLInnerShadowFilter", "inputWidth", 1.0, 0.0, 100.0}, {"VLInnerShadowFilter", "inputOffset", 0.0, 0.0, 100.0},
      {"VLInnerShadowFilter", "inputAzimuth", 0.0, 0.0, 360.0}, {"VLCircleCreatorFilter", "size", 256.0, 0.0, 1024.0},
      {"TransparentGifFilter", "inputTolerance", 0.0, -0.1, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.filter) + " " + c.key);
    // Each input key in attributes() leads to a nested dictionary that describes that input.
    vl::Dictionary in = Filter::withName(c.filter)->attributes()[c.key].dictionaryValue();
    EXPECT_EQ(in[A::kClass].stringValue(), A::kClassNumber);
    EXPECT_EQ(in[A::kType].stringValue(), "CIAttributeTypeScalar");
    EXPECT_DOUBLE_EQ(in[A::kDefault].doubleValue(), c.def.doubleValue());
    EXPECT_DOUBLE_EQ(in[A::kMin].doubleValue(), c.min.doubleValue());
    EXPECT_DOUBLE_EQ(in[A::kMax].doubleValue(), c.max.doubleValue());
    // The identity is 0 for all these inputs, whatever the default: the glow width defaults to 1
    // and the circle size to 256.
    EXPECT_DOUBLE_EQ(in[A::kIdentity].doubleValue(), 0.0);
  }
  // Colours default to yellow on the glow family, white on the circle.
  for (auto [filter, key] : std::vector<std::pair<const char*, const char*>>{
           {"VLGlowFilter", "inputColor"}, {"VLGlowFilter", "inputTintColor"}, {"VLInnerShadowFilter", "inputColor"}}) {
    auto f = Filter::withName(filter);
    // The default colours are read back as input values, so they have to be set first.
    f->setDefaults();
    auto c = f->colorInput(key);
    ASSERT_TRUE(c) << filter << " " << key;
    EXPECT_TRUE(c->isEqual(vl::FilterColor(1, 1, 0, 1))) << c->stringRepresentation();
  }
  auto glow = Filter::withName("VLGlowFilter");
  glow->setDefaults();
  EXPECT_FALSE(glow->inputValue("inputIsTint").boolValue());
  // Together with the line above, this shows that false is a stored value and not just an unset
  // input.
  EXPECT_FALSE(glow->inputValue("inputIsTint").isNull());

  // The key colours have no default entry: setting defaults leaves them unset.
  auto key = Filter::withName("VLKeyColorFilter");
  key->setDefaults();
  EXPECT_TRUE(key->inputValue("inputKeyColor").isNull());
  EXPECT_TRUE(key->inputValue("inputAppropriateColor").isNull());
}

// There are two sources of defaults and they differ in the second component, the saturation
// factor. The attribute says (0, 0, 0, 0), while setDefaults() stores (0, 1, 0, 0). The difference
// is visible: with factor 0, pure red (1, 0, 0) keeps its brightness of 1 but loses its hue and
// comes out as (1, 1, 1), while factor 1 leaves it red. Code that needs an unchanged image has to
// go through setDefaults() and not copy the attribute.
TEST(VLEffectFiltersTest, HSBDefaultsAreTheNeutralValuesWhileTheClassAttributeIsZero) {
  VLEffectFilters::registerFilters();
  auto f = Filter::withName("VLColorHSBAdjustFilter");
  vl::Dictionary in = f->attributes()["inputHSBVector"].dictionaryValue();
  auto classDefault = in[A::kDefault].objectAs<vl::FilterVector>();
  ASSERT_TRUE(classDefault);
  EXPECT_TRUE(classDefault->isEqual(vl::FilterVector({0, 0, 0, 0})));
  f->setDefaults();
  auto v = f->inputValue("inputHSBVector").objectAs<vl::FilterVector>();
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->isEqual(vl::FilterVector({0, 1, 0, 0})));
  // Unlike the key colours, the rectangle is set by setDefaults(): it holds a vector object that
  // reads as a default rectangle, not null.
  auto r = f->inputValue("inputRectangle").objectAs<vl::FilterVector>();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->rectValue(), vl::Rect());
}

}  // namespace

namespace {

// There is no registerFilters() call here: with it, the name would be registered whatever the
// constructor does.
TEST(VLEffectFiltersTest, FirstInstanceOfAClassRegistersItsName) {
  // Made directly (not by name): the class registers itself on that first use.
  auto direct = std::make_shared<TransparentGifFilter>();
  // Asked before withName(), so the lookup itself can't be what registered the name.
  EXPECT_TRUE(vl::Filter::isRegistered("TransparentGifFilter"));
  auto byName = vl::Filter::withName("TransparentGifFilter");
  ASSERT_TRUE(byName);
  EXPECT_TRUE(byName->isKindOfClass(TransparentGifFilter::staticClassInfo()));
}

}  // namespace
