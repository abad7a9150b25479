/*
 * Pins down how a unit travels through its dictionary: serializing, reading back, making a new
 * unit from a dictionary, and copying. SampleUnit adds one stored number plus state that is not
 * stored, which lets the tests see what survives a round trip. Copying goes through serialize and
 * a new instance, so whatever the dictionary lacks is lost.
 */
#include <gtest/gtest.h>

#include "ArchiveKeys.h"
#include "Core3/VL3Unit.h"

namespace {

// A unit with one stored number, a cache flag and the build it was last read as.
class SampleUnit : public VL3Unit, public ICacheValidation {
 public:
  std::string name() const override { return "sampleUnit"; }
  vl::Value serialize() const override {
    // A null value stands for a failed serialization. The base reader refuses it, which is how a
    // copy of such a unit comes out as nullptr.
    if (refuseToSerialize) return vl::Value();
    vl::Value d = VL3Unit::serialize();
    d.mutableDictionary()["sample width"] = width;
    return d;
  }
  bool deserialize(const vl::Value& dictionary, double buildVersion) override {
    // The base decides first whether the input is a dictionary, so a refused input leaves the
    // fields below unchanged.
    if (!VL3Unit::deserialize(dictionary, buildVersion)) return false;
    readAsBuild = buildVersion;
    // A dictionary without the key keeps the present width, 4 for a new unit.
    if (dictionary.contains("sample width")) width = dictionary["sample width"].doubleValue();
    return true;
  }
  bool isCacheValid() const override { return cacheValid; }
  void setCacheValid(bool valid) override { cacheValid = valid; }
  void setCacheInvalidate() override {
    cacheValid = false;
    ++invalidations;
  }
  void setCacheInvalidateNoKVO() override { cacheValid = false; }

  double width = 4;
  // The value -1 means the unit has not been read from a dictionary yet.
  double readAsBuild = -1;
  bool cacheValid = true;
  int invalidations = 0;
  bool refuseToSerialize = false;

 protected:
  // The casts to SampleUnit in the tests rely on this override to give new units the receiver's
  // class.
  std::shared_ptr<VL3Unit> makeInstance() const override { return std::make_shared<SampleUnit>(); }
};

TEST(VL3UnitTest, BaseSerializesToExactlyTheEmptyUnitName) {
  VL3Unit unit;
  EXPECT_EQ(unit.name(), "");
  EXPECT_EQ(unit.serialize(), vl::dict({{"unit name", ""}}));
  EXPECT_EQ(unit.valueForKey("name"), vl::Value(""));
}

TEST(VL3UnitTest, BaseReaderAcceptsDictionariesOnly) {
  VL3Unit unit;
  const struct {
    vl::Value input;
    bool accepted;
  } cases[] = {
      {vl::Value(vl::Dictionary{}), true},
      {vl::dict({{"unit name", "gradientUnit"}, {"extra", 1}}), true},
      {vl::Value(), false},
      {vl::array({vl::Value(1)}), false},
      {vl::Value("unit name"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(unit.deserialize(c.input, 691), c.accepted) << c.input.description();
}

TEST(VL3UnitTest, InitWithDictionaryReadsAsBuild527AndInvalidatesTheCache) {
  SampleUnit prototype;
  auto made = prototype.initWithDictionary(vl::dict({{"unit name", "sampleUnit"}, {"sample width", 9.5}}));
  auto unit = std::dynamic_pointer_cast<SampleUnit>(made);
  ASSERT_TRUE(unit) << "the new unit is of the receiver's class";
  EXPECT_EQ(unit->readAsBuild, 527);
  EXPECT_EQ(unit->width, 9.5);
  EXPECT_FALSE(unit->isCacheValid());
  EXPECT_EQ(unit->invalidations, 1);
  EXPECT_EQ(prototype.invalidations, 0) << "the receiver is untouched";

  EXPECT_EQ(prototype.initWithDictionary(vl::Value()), nullptr);
  EXPECT_EQ(prototype.initWithDictionary(vl::array({})), nullptr);
}

TEST(VL3UnitTest, CopyIsWhatItsDictionaryMakes) {
  SampleUnit original;
  original.width = 12.25;
  original.readAsBuild = 691;
  auto copy = std::dynamic_pointer_cast<SampleUnit>(original.copy());
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.get(), &original);
  EXPECT_EQ(copy->width, 12.25);
  // The original's 691 is not in the dictionary, so the copy carries 527, the build that
  // initWithDictionary reads as. The width of 12.25 is stored and survives.
  EXPECT_EQ(copy->readAsBuild, 527);
  EXPECT_FALSE(copy->isCacheValid());
  EXPECT_EQ(copy->serialize(), original.serialize());

  original.refuseToSerialize = true;
  EXPECT_EQ(original.copy(), nullptr);

  auto baseCopy = VL3Unit().copy();
  ASSERT_TRUE(baseCopy);
  EXPECT_EQ(baseCopy->serialize(), vl::dict({{"unit name", ""}}));
}

}  // namespace
