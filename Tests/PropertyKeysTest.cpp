// Every class's named keys against the keys the class answers: a Keys member
// that drifts from its registration, or a registration that bypasses Keys,
// fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "Core3/VL3DataProvider2D.h"
#include "Core3/VL3DataSource.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3GlowUnit.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3ImageDataSource.h"
#include "Core3/VL3InnerShadowUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3MaskUnit.h"
#include "Core3/VL3Shader.h"
#include "Core3/VL3ShaderUnit.h"
#include "Core3/VL3ShadowUnit.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StrokeUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VL3TextureUnit.h"
#include "Core3/VL3TransformUnit2D.h"
#include "Core3/VL3Unit.h"
#include "Core3/VL3Unit2D.h"
#include "Core3/VLCALayer.h"
#include "Core3/VL3CachedObject.h"
#include "Core3/VL3CameraUnit3D.h"
#include "Core3/VL3DataProvider3D.h"
#include "Core3/VL3LightingUnit3D.h"
// 3D material and gradient units
#include "Core3/VL3GradientUnit3D.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Core3/VL3ObjectUnit3D.h"
#include "Core3/VL3TransformUnit3D.h"
#include "Core3/VL3FocusUnit3D.h"
#include "Core3/VL3GlowUnit3D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Core3/VL3ShadowUnit3D.h"
#include "Core3/VLLayersController.h"
#include "Core3/VLShape.h"
#include "Geometry/VLSplines.h"
#include "Platform/AppKit/Core/Document.h"
#include "Platform/Compositor/CompositorLayer.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Image.h"
#include "Platform/ImageFilter/Filter.h"
#include "Platform/ImageFilter/FilterImage.h"
#include "Platform/ImageFilter/FilterValues.h"
#include "TextureMaterialItem.h"
#include "VLDot.h"
#include "VelloraValueAdditions.h"

namespace {

// One row of the table the tests walk. It sets two accounts of a class side by side: the constants
// written in its Keys lists, and what its class info has registered at run time. The tests compare
// the two in both directions.
struct KeyedClass {
  std::string name;
  const vl::ClassInfo* info;
  std::vector<std::string> keys;                          // the members of its Keys lists
  std::function<bool(const std::string&)> answers;        // definesKey of an instance
};

// Gathers the constants from both lists, names first and then storedNames. A key present in both
// is kept twice, which does no harm because the tests only loop over the result or search it. A
// class with neither list gives an empty vector.
template <class T>
std::vector<std::string> namedKeys() {
  std::vector<std::string> keys;
  // The requires test turns a missing list into a false condition, and if constexpr then drops the
  // loop. Without it a class that has only one of the two lists would not compile.
  if constexpr (requires { T::Keys::names; })
    for (const char* key : T::Keys::names) keys.push_back(key);
  if constexpr (requires { T::Keys::storedNames; })
    for (const char* key : T::Keys::storedNames) keys.push_back(key);
  return keys;
}

// An instance answers definesKey; a class that cannot be made plainly is
// given a factory.
template <class T>
KeyedClass keyed(const char* name, std::function<std::shared_ptr<vl::Object>()> make = nullptr) {
  // A factory passed in wins over the default one. Otherwise make stays null for a class that is
  // abstract or has no default constructor.
  if (!make) {
    // This has to be decided at compile time, since make_shared<T>() would not compile for a type
    // that cannot be made without arguments.
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
      make = [] { return std::make_shared<T>(); };
  }
  KeyedClass c{name, &T::staticClassInfo(), namedKeys<T>(), nullptr};
  if (make) {
    // The lambda holds its own copy of make, so it outlives this call. It makes a fresh instance
    // for each key asked, so no key's answer depends on one asked before.
    c.answers = [make](const std::string& key) { return make()->definesKey(key); };
  } else {
    // Without an instance the question goes to the class info instead. The pointer is copied into
    // a local so that the lambda does not refer to c, which is local to this function.
    const vl::ClassInfo* info = c.info;
    c.answers = [info](const std::string& key) { return info->find(key) != nullptr; };
  }
  return c;
}

// A class is checked only if it has a row here, so a new keyed class needs one. The string must
// equal the name its class info reports, or the first test stops at that row. Rows with a second
// argument supply an instance through a factory function.
std::vector<KeyedClass> keyedClasses() {
  return {
      keyed<vl::ColorObject>("ColorObject"),
      keyed<vl::Image>("Image"),
      keyed<vl::PlistUID>("PlistUID"),
      keyed<vl::CompositorLayer>("CompositorLayer"),
      keyed<vl::FilterImage>("FilterImage"),
      keyed<vl::FilterColor>("FilterColor", [] { return vl::FilterColor::make(0, 0, 0); }),
      keyed<vl::FilterVector>("FilterVector", [] { return vl::FilterVector::make({1, 2}); }),
      keyed<vl::Filter>("Filter", [] { return vl::Filter::withName("CIGaussianBlur"); }),
      keyed<vl::Document>("Document"),
      keyed<VelloraBoxedValue>("VelloraBoxedValue"),
      keyed<TextureMaterialItem>("TextureMaterialItem"),
      keyed<VLDot>("VLDot"),
      keyed<VLSplines>("VLSplines"),
      keyed<VLShape>("VLShape"),
      keyed<VL3Unit>("VL3Unit"),
      keyed<VL3Unit2D>("VL3Unit2D"),
      keyed<VL3GlowUnit>("VL3GlowUnit"),
      keyed<VL3ShadowUnit>("VL3ShadowUnit"),
      keyed<VL3InnerShadowUnit>("VL3InnerShadowUnit"),
      keyed<VL3GradientUnit>("VL3GradientUnit"),
      keyed<VL3TextureUnit>("VL3TextureUnit"),
      keyed<VL3MaskUnit>("VL3MaskUnit"),
      keyed<VL3ShaderUnit>("VL3ShaderUnit"),
      keyed<VL3StrokeUnit>("VL3StrokeUnit"),
      keyed<VL3Shader>("VL3Shader"),
      keyed<VL3StyleUnit2D>("VL3StyleUnit2D"),
      keyed<VL3TransformUnit2D>("VL3TransformUnit2D"),
      keyed<VL3DataProvider2D>("VL3DataProvider2D"),
      keyed<VL3DataSource>("VL3DataSource"),
      keyed<VL3TextDataSource>("VL3TextDataSource"),
      keyed<VL3ImageDataSource>("VL3ImageDataSource"),
      keyed<VL3ShapeDataSource>("VL3ShapeDataSource"),
      keyed<VL3Layer>("VL3Layer"),
      keyed<VL3Document>("VL3Document"),
      keyed<VLLayersController>("VLLayersController"),
      keyed<VLCALayer>("VLCALayer"),
      keyed<VL3CachedObject>("VL3CachedObject"),
      keyed<VL3TransformUnit3D>("VL3TransformUnit3D"),
      keyed<VL3DataProvider3D>("VL3DataProvider3D"),
      keyed<VL3ObjectUnit3D>("VL3ObjectUnit3D"),
      keyed<VL3CameraUnit3D>("VL3CameraUnit3D"),
      keyed<VL3LightingUnit3D>("VL3LightingUnit3D"),
      // 3D shadow, focus and glow units
      keyed<VL3ShadowUnit3D>("VL3ShadowUnit3D"),
      keyed<VL3FocusUnit3D>("VL3FocusUnit3D"),
      keyed<VL3GlowUnit3D>("VL3GlowUnit3D"),
      keyed<VL3StyleUnit3D>("VL3StyleUnit3D"),
      // 3D material and gradient units
      keyed<VL3GradientUnit3D>("VL3GradientUnit3D"),
      keyed<VL3MaterialUnit3D>("VL3MaterialUnit3D"),
  };
}

TEST(PropertyKeys, EveryNamedKeyIsAKeyOfItsClass) {
  for (const KeyedClass& c : keyedClasses()) {
    // A wrong name ends the whole test here, leaving the later rows unchecked, whereas the key
    // checks below report and go on.
    ASSERT_STREQ(c.info->name(), c.name.c_str());
    // An empty list would pass the loop below without checking anything, so it counts as a failure
    // of its own.
    EXPECT_FALSE(c.keys.empty()) << c.name;
    for (const std::string& key : c.keys) EXPECT_TRUE(c.answers(key)) << c.name << " does not answer " << key;
  }
}

// The reverse of the test above, which cannot notice a registered key that has no constant. Here
// such a key is searched for in the class's list, find returns end(), and the failure names both
// class and key.
TEST(PropertyKeys, EveryRegisteredKeyIsNamed) {
  for (const KeyedClass& c : keyedClasses()) {
    for (const std::string& key : c.info->ownKeys())
      EXPECT_NE(std::find(c.keys.begin(), c.keys.end(), key), c.keys.end())
          << c.name << " registers " << key << " without a Keys member";
  }
}

TEST(PropertyKeys, SubclassKeysHoldTheInheritedOnes) {
  // The constants reach the superclass's keys through the subclass.
  EXPECT_STREQ(VL3GlowUnit::Keys::cacheValid, "cacheValid");
  EXPECT_STREQ(VL3InnerShadowUnit::Keys::azimuth, "azimuth");
  EXPECT_STREQ(VLCALayer::Keys::contentsScale, "contentsScale");
  // The checks above read only the constants. From here an instance is asked, so the keys named
  // through the subclass must also be answered by it at run time.
  VL3InnerShadowUnit inner;
  for (const char* key : {VL3InnerShadowUnit::Keys::name, VL3InnerShadowUnit::Keys::scaleFactor,
                          VL3InnerShadowUnit::Keys::blur, VL3InnerShadowUnit::Keys::isInnerShadow})
    EXPECT_TRUE(inner.definesKey(key)) << key;
}

TEST(PropertyKeys, StoredKeyReadsTheStoredField) {
  // Where a property key is also a field of the unit's dictionary, the field
  // holds the property's value.
  VL3GlowUnit glow;
  glow.setIsGlow(true);
  // The serialized field is compared with the live property, not with a literal, so the two
  // readings have to agree in value and in kind.
  EXPECT_EQ(glow.serialize()[VL3GlowUnit::Keys::isGlow], glow.valueForKey(VL3GlowUnit::Keys::isGlow));
  VL3MaskUnit mask;
  mask.setValueForKey(vl::Value(true), VL3MaskUnit::Keys::isMask);
  EXPECT_TRUE(mask.serialize()[VL3MaskUnit::Keys::isMask].boolValue());
  VL3InnerShadowUnit inner;
  // The value has a fraction, so a field that kept only whole numbers would hold 3 and differ from
  // the property's 3.5.
  inner.setValueForKey(vl::Value(3.5), VL3InnerShadowUnit::Keys::width);
  EXPECT_EQ(inner.serialize()[VL3InnerShadowUnit::Keys::width], inner.valueForKey(VL3InnerShadowUnit::Keys::width));
}

TEST(PropertyKeys, KeyPathJoinsKeys) {
  const std::string path = vl::keyPath(VL3Layer::Keys::dataProvider2D, VL3DataProvider2D::Keys::transformUnit,
                                       VL3TransformUnit2D::Keys::factor1);
  EXPECT_EQ(path, "dataProvider2D.transformUnit.factor1");
  // A single key comes back as it is, with no dot before or after it.
  EXPECT_EQ(vl::keyPath(VL3Layer::Keys::styleUnit2D), "styleUnit2D");
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  // The joined path is then used for real: writing and reading both pass through dataProvider2D
  // and transformUnit to reach factor1. The value 0.25 is exact in binary, so the round trip adds
  // no rounding of its own.
  layer->setValueForKeyPath(vl::Value(0.25), path);
  EXPECT_DOUBLE_EQ(layer->valueForKeyPath(path).doubleValue(), 0.25);
}

}  // namespace
