/*
 * Checks the rules for a list of extra lights held as dictionaries: defaults, reordering and
 * removal, which lights are applied, the round trip through a ball file, and the layout and number
 * text of the editor's rows. The lights get distinct azimuths where order matters, so a list can
 * be compared as plain numbers. The on/off flag may be absent from a dictionary, and several tests
 * turn on how that is read. The file test chains writer, edits, reader and lightsForEditor, so its
 * expectations hold for the chain as a whole, not for one step.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/Log.h"
#include "VLShaderBallFile.h"
#include "Window/VLExtraLightRules.h"

namespace L = VLExtraLightRules;
using K = VLExtraLightRules::Keys;

namespace {

// Leaves the flag out unless one is given. The test is on the optional and not on its value, so
// light(1, 0) stores an explicit 0 while light(1) has no flag at all.
vl::Dictionary light(double azimuth, std::optional<int> enabled = std::nullopt) {
  vl::Dictionary d = L::newLightValues(azimuth);
  if (enabled) d[K::enabled] = vl::Value(*enabled);
  return d;
}

// Reduces a list to its azimuths, which act as the lights' identities: {1, 0, 2} means the first
// two have changed places.
std::vector<double> azimuths(const std::vector<vl::Dictionary>& lights) {
  std::vector<double> out;
  for (const vl::Dictionary& l : lights) out.push_back(L::lightNumber(l, K::azimuth));
  return out;
}

}  // namespace

TEST(VLExtraLightRules, NewLightValues) {
  const vl::Dictionary d = L::newLightValues(0.25);
  EXPECT_DOUBLE_EQ(L::lightNumber(d, K::azimuth), 0.25);
  EXPECT_DOUBLE_EQ(L::lightNumber(d, K::elevation), 1.7);
  EXPECT_DOUBLE_EQ(L::lightNumber(d, K::shine), 20);
  EXPECT_DOUBLE_EQ(L::lightNumber(d, K::spot), 0.5);
  EXPECT_DOUBLE_EQ(L::lightNumber(d, K::border), 0);
  EXPECT_EQ(L::lightColor(d), vl::Color::rgb(1, 1, 1));
  EXPECT_TRUE(L::isLightEnabled(d));
  // A new light carries no flag and still counts as enabled, so a missing key has to be read as
  // on.
  EXPECT_EQ(d.count(K::enabled), 0u);
}

TEST(VLExtraLightRules, ReorderAndDeleteAtTheEnds) {
  struct Case {
    const char* what;
    int index, direction;
    bool changes;
    std::vector<double> after;
  };
  // A step is -1 for up or 1 for down. Steps off either end, indexes outside the list and a
  // direction of 2 must return false and leave the order alone.
  const Case cases[] = {
      {"first up", 0, -1, false, {0, 1, 2}},
      {"last down", 2, 1, false, {0, 1, 2}},
      {"first down", 0, 1, true, {1, 0, 2}},
      {"last up", 2, -1, true, {0, 2, 1}},
      {"middle up", 1, -1, true, {1, 0, 2}},
      {"middle down", 1, 1, true, {0, 2, 1}},
      {"outside", 3, -1, false, {0, 1, 2}},
      {"negative", -1, 1, false, {0, 1, 2}},
      {"not a step", 0, 2, false, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    // Built anew for each case, because exchangeLights changes the list in place.
    std::vector<vl::Dictionary> lights = {light(0), light(1, 0), light(2)};
    EXPECT_EQ(L::exchangeLights(lights, c.index, c.direction), c.changes) << c.what;
    EXPECT_EQ(azimuths(lights), c.after) << c.what;
  }
  // The switch travels with its light.
  std::vector<vl::Dictionary> lights = {light(0), light(1, 0), light(2)};
  ASSERT_TRUE(L::exchangeLights(lights, 1, -1));
  EXPECT_FALSE(L::isLightEnabled(lights[0]));
  EXPECT_TRUE(L::isLightEnabled(lights[1]));

  struct Removal {
    int index;
    bool removes;
    std::vector<double> after;
  };
  // Index 3 equals the list's size and is the first one past the end; like -1 it removes nothing.
  const Removal removals[] = {{0, true, {1, 2}}, {2, true, {0, 1}}, {1, true, {0, 2}}, {3, false, {0, 1, 2}},
                              {-1, false, {0, 1, 2}}};
  for (const Removal& r : removals) {
    std::vector<vl::Dictionary> list = {light(0), light(1), light(2)};
    EXPECT_EQ(L::removeLight(list, r.index), r.removes) << r.index;
    EXPECT_EQ(azimuths(list), r.after) << r.index;
  }
}

TEST(VLExtraLightRules, SwitchesDecideWhatIsApplied) {
  const std::vector<vl::Dictionary> lights = {light(0), light(1, 0), light(2, 1)};
  // The result holds positions in the full list, not copies: light 0 has no flag and counts as on,
  // light 1 is switched off, light 2 is switched on, which gives {0, 2}. With the second argument
  // false the lights' own flags no longer matter.
  EXPECT_EQ(L::appliedLights(lights, true), (std::vector<size_t>{0, 2}));
  EXPECT_TRUE(L::appliedLights(lights, false).empty());
  // -1 is visible although it is no position in the list; -2 and 3, the list's size, are not.
  EXPECT_TRUE(L::isVisibleForNum(lights, -1));
  EXPECT_TRUE(L::isVisibleForNum(lights, 0));
  EXPECT_FALSE(L::isVisibleForNum(lights, 1));
  EXPECT_TRUE(L::isVisibleForNum(lights, 2));
  EXPECT_FALSE(L::isVisibleForNum(lights, 3));
  EXPECT_FALSE(L::isVisibleForNum(lights, -2));

  struct Master {
    const char* what;
    std::vector<vl::Dictionary> lights;
    bool on;
  };
  // Without any flag the master is on, even for an empty list. Once a flag is present an explicit
  // 1 is needed: in the last case the unflagged light does not outweigh the one that is off,
  // though isLightEnabled would call it on.
  const Master masters[] = {
      {"empty", {}, true},
      {"no flags", {light(0), light(1)}, true},
      {"all off", {light(0, 0), light(1, 0)}, false},
      {"one on", {light(0, 0), light(1, 1)}, true},
      {"off and unflagged", {light(0, 0), light(1)}, false},
  };
  for (const Master& m : masters) EXPECT_EQ(L::masterSwitchForLights(m.lights), m.on) << m.what;
}

// A ball file's lights through the file's writer and reader and back into
// the editor: colours, switches and unknown keys survive, numbers are kept in
// their ranges, elements that are not lights are left out.
TEST(VLExtraLightRules, LightsThroughTheBallFile) {
  std::vector<vl::Dictionary> lights = {light(0.5), light(1.5, 0)};
  // 7.5 differs from the default of 20, so a value lost on the way would show up as 20.
  lights[0][K::shine] = vl::Value(7.5);
  lights[1][K::color] = vl::Value(std::make_shared<vl::ColorObject>(vl::Color::rgb(1, 0, 0)));
  lights[1]["futureKey"] = vl::Value("kept");
  VLShaderBallFile::LitBall ball;
  ball.miniSpecular = lights;
  vl::Dictionary stored = VLShaderBallFile::litBallDictionary(ball);
  const vl::Array& list = stored.at(K::miniSpecular).arrayValue();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].dictionaryValue().at(K::enabled).intValue(), 1);  // always written
  EXPECT_EQ(list[1].dictionaryValue().at(K::enabled).intValue(), 0);

  // Hand-edited values and an element that is no light.
  vl::Array edited = list;
  vl::Dictionary wild = list[1].dictionaryValue();
  wild[K::shine] = vl::Value(500.0);
  wild[K::spot] = vl::Value(-3.0);
  wild[K::border] = vl::Value("wide");
  wild[K::azimuth] = vl::Value(std::nan(""));
  edited[1] = vl::Value(wild);
  edited.push_back(vl::Value("not a light"));
  stored[K::miniSpecular] = vl::Value(edited);
  // Has to exist before the file is read, since the message about the string element is logged
  // during that step.
  vl::LogCapture log;
  const std::vector<vl::Dictionary> read =
      L::lightsForEditor(VLShaderBallFile::litBallFromDictionary(stored).miniSpecular);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_DOUBLE_EQ(L::lightNumber(read[0], K::shine), 7.5);
  EXPECT_DOUBLE_EQ(L::lightNumber(read[0], K::azimuth), 0.5);
  EXPECT_TRUE(L::isLightEnabled(read[0]));
  EXPECT_EQ(L::lightColor(read[1]), vl::Color::rgb(1, 0, 0));
  EXPECT_DOUBLE_EQ(L::lightNumber(read[1], K::shine), 20);
  // -3 comes back as 0 and not as the default 0.5, so a number below its range is moved to the
  // limit rather than reset. The text given for the border and the NaN given for the azimuth also
  // end as 0.
  EXPECT_DOUBLE_EQ(L::lightNumber(read[1], K::spot), 0);
  EXPECT_DOUBLE_EQ(L::lightNumber(read[1], K::border), 0);
  EXPECT_DOUBLE_EQ(L::lightNumber(read[1], K::azimuth), 0);
  EXPECT_FALSE(L::isLightEnabled(read[1]));
  EXPECT_EQ(read[1].at("futureKey").stringValue(), "kept");
  EXPECT_TRUE(log.contains("not a dictionary"));

  // A colour that is not a colour object yet is decoded; one that does not
  // decode is white.
  vl::Dictionary raw = L::newLightValues(0);
  raw[K::color] = vl::Value(vl::KeyedArchive::archivedColor(vl::Color::rgb(0, 0, 1)));
  vl::Dictionary broken = L::newLightValues(0);
  broken[K::color] = vl::Value(vl::Data{1, 2, 3});
  const std::vector<vl::Dictionary> colours = L::lightsForEditor({raw, broken});
  EXPECT_EQ(L::lightColor(colours[0]), vl::Color::rgb(0, 0, 1));
  EXPECT_EQ(L::lightColor(colours[1]), vl::Color::rgb(1, 1, 1));

  // Five lights more than the limit; the surplus is dropped and the list is still accepted.
  std::vector<vl::Dictionary> many(VLShaderBallFile::kMaxExtraLights + 5, light(0));
  EXPECT_EQ(L::lightsForEditor(many).size(), VLShaderBallFile::kMaxExtraLights);
}

TEST(VLExtraLightRules, RowGeometry) {
  // A row is 73 high and the view never gets lower than 300 - 5 = 295. Four rows need 4 * 73 = 292
  // and still fit; five need 365 and make the view grow.
  EXPECT_EQ(L::rowsViewHeight(300, 0), 295);
  EXPECT_EQ(L::rowsViewHeight(300, 4), 295);
  EXPECT_EQ(L::rowsViewHeight(300, 5), 365);
  EXPECT_EQ(L::rowFrame(0), QRect(2, 0, 336, 73));
  EXPECT_EQ(L::rowFrame(3), QRect(2, 219, 336, 73));
  // Elements are given from the row's bottom-left corner.
  EXPECT_EQ(L::rowElementFrame(81, 42, 88, 17), QRect(81, 14, 88, 17));
  // The top edge is 73 less the given bottom and the height: 73 - 42 - 17 = 14 for the element
  // above, 73 - 70 - 5 = -2 here. The negative result is kept, not cut to 0.
  EXPECT_EQ(L::rowElementFrame(0, 70, 333, 5), QRect(0, -2, 333, 5));
  EXPECT_EQ(L::rowElementFrame(315, 0, 33, 73), QRect(315, 0, 33, 73));
}

TEST(VLExtraLightRules, RowNumbers) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  // Trailing zeros are dropped, so 1.999 rounds to 2.00 and reads "2". The tie 0.125 goes up to
  // 0.13, negatives stand in parentheses, and NaN is shown as "0".
  const Case cases[] = {{0, 2, "0"},     {20, 2, "20"},      {0.5, 2, "0.5"},   {0.125, 2, "0.13"},
                        {1.999, 2, "2"}, {-0.25, 2, "(0.25)"}, {0.001, 2, "0"}, {0.36, 1, "0.4"},
                        {1, 1, "1"},     {NAN, 2, "0"}};
  for (const Case& c : cases) EXPECT_EQ(L::formatRowNumber(c.value, c.decimals), c.text) << c.value;
  // Parsing accepts the parentheses that formatting writes and ignores spaces around the number.
  // "inf" is refused although the C library's strtod would take it.
  EXPECT_EQ(L::parseRowNumber("0.75"), 0.75);
  EXPECT_EQ(L::parseRowNumber(" 12 "), 12);
  EXPECT_EQ(L::parseRowNumber("(0.5)"), -0.5);
  EXPECT_FALSE(L::parseRowNumber("abc").has_value());
  EXPECT_FALSE(L::parseRowNumber("").has_value());
  EXPECT_FALSE(L::parseRowNumber("inf").has_value());
}
