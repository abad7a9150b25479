/*
 * Checks what the gradient, stroke, shadow, inner shadow and glow units share: their stored
 * dictionary, copying, the scale factor and the "cacheValid" notifications. A table of factories
 * supplies a configured and a default unit of each kind, and the round trip writes from the first
 * and reads into the second. The notification tests attach observers and then change a unit
 * directly or by key, counting what is heard. A small subclass calls the base class helpers that
 * record a drawing and fold the factor into lengths. The build number passed to the reader decides
 * whether that folding happens.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "Core3/VL3GlowUnit.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3InnerShadowUnit.h"
#include "Core3/VL3ShadowUnit.h"
#include "Core3/VL3StrokeUnit.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/ImageFilter/Filter.h"

namespace {

using vl::Color;
using vl::Value;

// Units configured away from their defaults, one per kind.
struct UnitCase {
  // Used in failure messages and also compared by the round trip test to pick out the stroke, so
  // renaming that label would skip its factor 2 pass.
  const char* label;
  // Factories instead of finished units, so that no test sees state left behind by another.
  std::function<std::shared_ptr<VL3Unit2D>()> make;
  // Gives an untouched unit of the same kind to read into, so a value the reader misses shows up
  // as a difference.
  std::function<std::shared_ptr<VL3Unit2D>()> makeDefault;
};

template <class U>
std::shared_ptr<VL3Unit2D> fresh() {
  return std::make_shared<U>();
}

std::vector<UnitCase> configuredUnits(double factor) {
  return {
      {"gradient",
       [factor] {
         auto u = std::make_shared<VL3GradientUnit>();
         u->setScaleFactor(factor);
         u->setType(VL3GradientUnit::kOval);
         u->setColor(Color::rgb(0.25, 0.5, 0.75, 0.5));
         u->setAngle(33.5);
         u->setOffset({12.5, -40});
         u->setGradient(vl::Gradient(std::vector<vl::Gradient::Stop>{{Color::rgb(1, 0, 0, 1), 0.2},
                                                                     {Color::rgb(0, 0, 1, 0.5), 0.9}}));
         return u;
       },
       fresh<VL3GradientUnit>},
      {"stroke",
       [factor] {
         auto u = std::make_shared<VL3StrokeUnit>();
         u->setScaleFactor(factor);
         u->setIsStroke(true);
         u->addStroke(VL3StrokeUnit::strokeWithColor(Color::rgb(0, 1, 0, 1), 3));
         // The style goes to index 1 and the width below to index 0, so a reader that mixes up the
         // strokes gives a different dictionary.
         u->setStrokeStyle(VL3StrokeUnit::kDashDot, 1);
         u->setWidthStroke(5, 0);
         return u;
       },
       fresh<VL3StrokeUnit>},
      {"shadow",
       [factor] {
         auto u = std::make_shared<VL3ShadowUnit>();
         // The factor goes in before the lengths because a length setter can depend on it: a
         // shadow with factor 3 keeps a blur of 9 as 3.
         u->setScaleFactor(factor);
         u->setColor(Color::rgb(0.1, 0.2, 0.3, 0.4));
         u->setBlur(7);
         u->setOffset(3);
         u->setAzimuth(0.375);
         return u;
       },
       fresh<VL3ShadowUnit>},
      {"inner shadow",
       [factor] {
         auto u = std::make_shared<VL3InnerShadowUnit>();
         u->setScaleFactor(factor);
         u->setBlur(2.5);
         u->setOffset(1);
         u->setAzimuth(0.75);
         u->setWidth(4.5);
         u->setIsInnerShadow(true);
         u->setCompositeOperationIndex(2);
         return u;
       },
       fresh<VL3InnerShadowUnit>},
      {"glow",
       [factor] {
         auto u = std::make_shared<VL3GlowUnit>();
         u->setScaleFactor(factor);
         u->setIsGlow(true);
         u->setColor(Color::rgb(0, 0.5, 1, 1));
         u->setBlur(6);
         u->setWidth(40);
         u->setIsTint(false);
         u->setTintColor(Color::rgb(1, 1, 0, 0.5));
         u->setCompositeOperationIndex(1);
         return u;
       },
       fresh<VL3GlowUnit>},
  };
}

TEST(VL3Unit2DTest, NewUnitsStoreTheirNameAndFactorOne) {
  const struct {
    std::shared_ptr<VL3Unit2D> unit;
    const char* name;
  } cases[] = {
      {std::make_shared<VL3GradientUnit>(), "gradientUnit"},
      {std::make_shared<VL3StrokeUnit>(), "strokeUnit"},
      {std::make_shared<VL3ShadowUnit>(), "shadowUnit"},
      {std::make_shared<VL3InnerShadowUnit>(), "innerShadowUnit"},
      {std::make_shared<VL3GlowUnit>(), "glowUnit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Value d = c.unit->serialize();
    // The keys are spelled out because they belong to the stored format. Changing either would
    // make existing dictionaries unreadable.
    EXPECT_EQ(d["unit name"], Value(c.name));
    EXPECT_EQ(d["effect scale factor"], Value(1.0));
    EXPECT_FALSE(c.unit->isCacheValid());
    EXPECT_EQ(c.unit->filter(), nullptr);
  }
}

// Writing, reading as the current build and writing again gives the same
// dictionary; a stroke written with a factor other than 1 reads, as the
// other units do, with the factor folded into its widths.
TEST(VL3Unit2DTest, DictionariesRoundTripAtTheCurrentBuild) {
  for (double factor : {1.0, 2.0}) {
    for (const UnitCase& c : configuredUnits(factor)) {
      SCOPED_TRACE(std::string(c.label) + " factor " + std::to_string(factor));
      // At factor 2 only the stroke goes on. The other kinds are covered at that factor by the
      // copy test.
      if (factor != 1.0 && std::string(c.label) != "stroke") continue;
      auto original = c.make();
      Value stored = original->serialize();
      auto read = c.makeDefault();
      ASSERT_TRUE(read->deserialize(stored, 691));
      // Holds for both passes: a factor of 1 stays, and a factor of 2 is folded into the lengths
      // and reset.
      EXPECT_EQ(read->scaleFactor(), 1.0);
      if (factor == 1.0) {
        EXPECT_EQ(read->serialize(), stored);
        continue;
      }
      // Only the stroke reaches this point, since the other kinds were skipped at factor 2 and
      // every factor 1 case has already continued. That is what makes the static casts valid.
      const auto& written = static_cast<const VL3StrokeUnit&>(*original);
      const auto& folded = static_cast<const VL3StrokeUnit&>(*read);
      ASSERT_EQ(folded.countStroke(), written.countStroke());
      // Stored widths and factor differ between the two units, but the widths they answer must be
      // the same.
      for (size_t i = 0; i < written.countStroke(); ++i)
        EXPECT_EQ(folded.widthStrokeForIndex(i), written.widthStrokeForIndex(i)) << i;
      // The dictionary read at factor 2 cannot be compared with the one written, because the
      // factor is now 1. A second round trip shows instead that the folded form no longer changes.
      auto again = c.makeDefault();
      ASSERT_TRUE(again->deserialize(read->serialize(), 691));
      EXPECT_EQ(again->serialize(), read->serialize());
    }
  }
}

// A copy reads the unit's dictionary back and must answer every value of the
// original, whatever the factor.
TEST(VL3Unit2DTest, CopiesEqualTheirOriginals) {
  for (double factor : {1.0, 2.0}) {
    for (const UnitCase& c : configuredUnits(factor)) {
      SCOPED_TRACE(std::string(c.label) + " factor " + std::to_string(factor));
      auto original = c.make();
      // The copy comes back as the base type VL3Unit, hence the downcast for the cache check
      // further down.
      std::shared_ptr<VL3Unit> copy = original->copy();
      ASSERT_NE(copy, nullptr);
      EXPECT_NE(copy.get(), original.get());
      EXPECT_EQ(copy->name(), original->name());
      // At factor 2 this also requires the copy to keep the factor, where an ordinary read at
      // build 691 would fold it and store 1.
      EXPECT_EQ(copy->serialize(), original->serialize());
      // One list serves all five kinds. A key that a kind does not use only has to get the same
      // answer from both objects.
      for (const char* key : {"blur", "offset", "width", "angle", "azimuth", "fullWidth"})
        EXPECT_EQ(copy->valueForKey(key), original->valueForKey(key)) << key;
      EXPECT_FALSE(std::static_pointer_cast<VL3Unit2D>(copy)->isCacheValid());
    }
  }
}

TEST(VL3Unit2DTest, ReaderRefusesNonDictionariesAndReadsTheFactorLeniently) {
  VL3ShadowUnit unit;
  unit.setScaleFactor(3);
  unit.setBlur(9);
  EXPECT_FALSE(unit.deserialize(Value(), 691));
  EXPECT_FALSE(unit.deserialize(Value("shadow"), 691));
  EXPECT_EQ(unit.scaleFactor(), 3);
  // The blur of 9 was set under factor 3 and is held as 9 / 3 = 3. Both refused reads must leave
  // it and the factor as they were.
  EXPECT_EQ(unit.storedBlur(), 3);

  // A missing factor, a string or NaN gives 1. Zero is a number and is kept as 0, even though it
  // cannot be folded later.
  const struct {
    Value factor;
    double expected;
  } cases[] = {{Value(), 1.0}, {Value("2"), 1.0}, {Value(2.5), 2.5}, {Value(0), 0.0}, {Value(std::nan("")), 1.0}};
  for (const auto& c : cases) {
    VL3GradientUnit g;
    vl::Dictionary d{{"unit name", "gradientUnit"}};
    // A null case means that the key is absent, not that a null is stored under it.
    if (!c.factor.isNull()) d["effect scale factor"] = c.factor;
    // Build 600 is too old for folding, so the factor can be seen as it was read. At 691 the 2.5
    // would have been reset to 1.
    ASSERT_TRUE(g.deserialize(Value(d), 600));
    EXPECT_EQ(g.scaleFactor(), c.expected) << c.factor.description();
  }
}

TEST(VL3Unit2DTest, AFactorThatIsNotANumberIsLeftOutOfTheDictionary) {
  VL3GradientUnit unit;
  unit.setScaleFactor(std::numeric_limits<double>::quiet_NaN());
  // The unit's name is still written. A reader that finds no factor falls back to 1, so leaving
  // out the NaN gives a usable value after the round trip.
  Value d = unit.serialize();
  EXPECT_FALSE(d.contains("effect scale factor"));
  EXPECT_EQ(d["unit name"], Value("gradientUnit"));
}

TEST(VL3Unit2DTest, InvalidationNotifiesNoEveryTimeAndTheSilentFormNobody) {
  auto unit = std::make_shared<VL3GradientUnit>();
  std::vector<Value> heard;
  vl::Observation o = unit->observe("cacheValid", [&](const Value& v) { heard.push_back(v); });
  // A new unit is already invalid, so neither of these two calls changes the state, yet each one
  // notifies.
  unit->setCacheInvalidate();
  unit->setCacheInvalidate();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0], Value(false));
  EXPECT_EQ(heard[1], Value(false));
  // This setter announces true as well, unlike markCacheValid, which changes the flag silently.
  unit->setCacheValid(true);
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[2], Value(true));
  unit->setCacheInvalidateNoKVO();
  EXPECT_EQ(heard.size(), 3u);
  EXPECT_FALSE(unit->isCacheValid());
  EXPECT_EQ(unit->valueForKey("cacheValid"), Value(false));
}

// Which setters tell the owner to redraw: the drawing layer observes the
// others directly.
TEST(VL3Unit2DTest, SettersInvalidateExactlyWhereTheOwnerMustRedraw) {
  // Keyed access works with Value, so the colour is converted once and the same form serves for
  // setting and for the comparison when reading back.
  auto colour = vl::ValueConvert<Color>::to(Color::rgb(0, 1, 0, 1));
  const struct {
    std::function<std::shared_ptr<VL3Unit2D>()> make;
    const char* key;
    Value value;
    bool invalidates;
  } cases[] = {
      {[] { return std::make_shared<VL3GradientUnit>(); }, "type", Value(2), true},
      {[] { return std::make_shared<VL3GradientUnit>(); }, "type", Value(0), true},  // unchanged value too
      {[] { return std::make_shared<VL3GradientUnit>(); }, "isGradient", Value(true), true},
      {[] { return std::make_shared<VL3GradientUnit>(); }, "color", colour, true},
      {[] { return std::make_shared<VL3GradientUnit>(); }, "angle", Value(-90.0), true},
      {[] { return std::make_shared<VL3GradientUnit>(); }, "offset", Value(vl::Point{1, 2}), true},
      {[] { return std::make_shared<VL3GradientUnit>(); }, "compositeMode", Value(5), true},
      {[] { return std::make_shared<VL3ShadowUnit>(); }, "color", colour, true},
      {[] { return std::make_shared<VL3ShadowUnit>(); }, "blur", Value(3.0), true},
      {[] { return std::make_shared<VL3ShadowUnit>(); }, "offset", Value(3.0), true},
      {[] { return std::make_shared<VL3ShadowUnit>(); }, "azimuth", Value(0.5), true},
      {[] { return std::make_shared<VL3ShadowUnit>(); }, "scaleFactor", Value(2.0), true},
      {[] { return std::make_shared<VL3InnerShadowUnit>(); }, "width", Value(4.0), false},
      {[] { return std::make_shared<VL3InnerShadowUnit>(); }, "isInnerShadow", Value(true), false},
      {[] { return std::make_shared<VL3InnerShadowUnit>(); }, "compositeOperationIndex", Value(2), false},
      {[] { return std::make_shared<VL3GlowUnit>(); }, "color", colour, true},
      {[] { return std::make_shared<VL3GlowUnit>(); }, "tintColor", colour, true},
      {[] { return std::make_shared<VL3GlowUnit>(); }, "isTint", Value(true), true},
      {[] { return std::make_shared<VL3GlowUnit>(); }, "blur", Value(9.0), false},
      {[] { return std::make_shared<VL3GlowUnit>(); }, "width", Value(9.0), false},
      {[] { return std::make_shared<VL3GlowUnit>(); }, "isGlow", Value(true), false},
      {[] { return std::make_shared<VL3GlowUnit>(); }, "compositeOperationIndex", Value(1), false},
      {[] { return std::make_shared<VL3GlowUnit>(); }, "scaleFactor", Value(2.0), false},
      {[] { return std::make_shared<VL3StrokeUnit>(); }, "isStroke", Value(true), true},
      {[] { return std::make_shared<VL3StrokeUnit>(); }, "isStroke", Value(false), false},  // no change
      {[] { return std::make_shared<VL3StrokeUnit>(); }, "selectedStrokeIndex", Value(1), false},
      {[] { return std::make_shared<VL3StrokeUnit>(); }, "scaleFactor", Value(2.0), false},
  };
  for (const auto& c : cases) {
    auto unit = c.make();
    SCOPED_TRACE(std::string(unit->name()) + "." + c.key + " = " + c.value.description());
    // Done before the observers are attached, so its own notification is not counted. From a valid
    // cache, a false afterwards can only come from the setter under test.
    unit->setCacheValid(true);
    int invalidations = 0, changes = 0;
    // Only false is counted, so a setter that announced a valid cache would not pass as an
    // invalidation.
    vl::Observation cache = unit->observe("cacheValid", [&](const Value& v) { invalidations += v.boolValue() ? 0 : 1; });
    vl::Observation key = unit->observe(c.key, [&](const Value&) { ++changes; });
    // Setting by key must go through the real setter, as otherwise neither the invalidation nor
    // the notification for the key would follow.
    unit->setValueForKey(c.value, c.key);
    EXPECT_EQ(invalidations, c.invalidates ? 1 : 0);
    EXPECT_EQ(unit->isCacheValid(), !c.invalidates);
    EXPECT_EQ(unit->valueForKey(c.key), c.value);
    // Bindings hear every set, except a stroke switch that does not change.
    const bool unchanged = std::string(c.key) == "isStroke" && !c.value.boolValue();
    // The stroke switch starts off, so setting false changes nothing and is silent. Setting the
    // gradient type to the value it already has is still heard once.
    EXPECT_EQ(changes, unchanged ? 0 : 1);
  }
}

// A unit that caches a rendering, as the texture and shading units do.
class CachingUnit : public VL3Unit2D {
 public:
  std::string name() const override { return "cachingUnit"; }
  // Records scale 2 and the drawn rectangle first and then marks the cache valid, so the flag is
  // not raised while the recorded values are still old.
  void rebuild() {
    recordDraw(2, vl::Rect(1, 2, 3, 4));
    markCacheValid();
  }
  // The length is read raw, deserialize then sets the factor, and folding multiplies the one by
  // the other. Folding before deserialize would use the factor of the previous state. When the
  // dictionary is refused, the length has already been overwritten.
  bool readStoredLength(const Value& d, double build) {
    length = d["length"].doubleValue();
    if (!deserialize(d, build)) return false;
    // Takes pointers because it rewrites the caller's fields in place. A length of 4 with factor 2
    // becomes 8 and the factor becomes 1.
    foldScaleFactor(build, {&length});
    return true;
  }
  double length = 0;
};

TEST(VL3Unit2DTest, RebuildingMarksTheCacheValidWithoutTellingAnybody) {
  auto unit = std::make_shared<CachingUnit>();
  int heard = 0;
  vl::Observation o = unit->observe("cacheValid", [&](const Value&) { ++heard; });
  unit->rebuild();
  EXPECT_TRUE(unit->isCacheValid());
  EXPECT_EQ(heard, 0);
  EXPECT_EQ(unit->cacheScale(), 2);
  EXPECT_EQ(unit->cacheRect(), vl::Rect(1, 2, 3, 4));
  // The base class gives the rectangle back unchanged, whatever was recorded for the cache.
  EXPECT_EQ(unit->extentBound(vl::Rect(5, 6, 7, 8)), vl::Rect(5, 6, 7, 8));
}

TEST(VL3Unit2DTest, FoldingTheFactorNeedsBuild690AndAPositiveFactor) {
  // All cases start from a length of 4. Build 691 gives 4 x 2 = 8 and build 690 gives 4 x 0.5 = 2,
  // both leaving factor 1. Build 689 is one too early, and factors of 0 and -1 are not folded, so
  // length and factor stay as stored.
  const struct {
    double build, factor, length, factorAfter;
  } cases[] = {{691, 2, 8, 1}, {690, 0.5, 2, 1}, {689, 2, 4, 2}, {691, 0, 4, 0}, {691, -1, 4, -1}};
  for (const auto& c : cases) {
    CachingUnit unit;
    ASSERT_TRUE(unit.readStoredLength(vl::dict({{"length", 4.0}, {"effect scale factor", c.factor}}), c.build));
    EXPECT_EQ(unit.length, c.length) << c.build << " " << c.factor;
    EXPECT_EQ(unit.scaleFactor(), c.factorAfter) << c.build << " " << c.factor;
  }
}

TEST(VL3Unit2DTest, AssigningAProviderInvalidatesSilentlyExceptForTheStroke) {
  auto gradient = std::make_shared<VL3GradientUnit>();
  auto stroke = std::make_shared<VL3StrokeUnit>();
  int heard = 0;
  vl::Observation a = gradient->observe("cacheValid", [&](const Value&) { ++heard; });
  // Counting in tens keeps the two units apart in one number: a total of 10 means one notification
  // from the stroke and none from the gradient.
  vl::Observation b = stroke->observe("cacheValid", [&](const Value&) { heard += 10; });
  gradient->setCacheValid(true);
  stroke->setCacheValid(true);
  // Both setCacheValid calls above were heard, so the count has to restart before the providers
  // are assigned.
  heard = 0;
  gradient->assignDataProvider(nullptr);
  stroke->assignDataProvider(nullptr);
  EXPECT_EQ(heard, 10);
  EXPECT_FALSE(gradient->isCacheValid());
  EXPECT_FALSE(stroke->isCacheValid());
}

TEST(VL3Unit2DTest, StoredColoursReadNamesDataAndFallBackToWhite) {
  // The channels are checked one by one because this colour then serves as the reference for the
  // bad inputs below.
  const Color white = VL3Unit2D::unarchivedStoredColor(Value());
  EXPECT_EQ(white.red(), 1);
  EXPECT_EQ(white.green(), 1);
  EXPECT_EQ(white.blue(), 1);
  EXPECT_EQ(white.alpha(), 1);
  // Empty data, three bytes that hold no archived colour, and a number all end in the same
  // fallback as a missing value.
  for (const Value& bad : {Value(vl::Data{}), Value(vl::Data{1, 2, 3}), Value(7)})
    EXPECT_EQ(VL3Unit2D::unarchivedStoredColor(bad), white) << bad.description();
  const Color red = VL3Unit2D::unarchivedStoredColor(Value("red"));
  EXPECT_EQ(red.red(), 1);
  EXPECT_EQ(red.green(), 0);
  const Color c = Color::rgb(0.2, 0.4, 0.6, 0.8);
  Value stored = VL3Unit2D::archivedStoredColor(c);
  // Colours are written as data, while a plain name such as "red" is accepted only when reading.
  ASSERT_TRUE(stored.isData());
  EXPECT_EQ(VL3Unit2D::unarchivedStoredColor(stored), c);
}

}  // namespace
