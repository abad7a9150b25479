/*
 * Checks how colours are built, changed, stored and converted between colour spaces. Nearly all
 * tests end in expectColor, which compares four components within a tolerance, so where the colour
 * space matters it is checked separately. Input that cannot be read leads to a fixed fallback:
 * white for names and stored values, black for hex strings. A named colour that stands for nothing
 * gives an empty optional instead.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Platform/Foundation/KeyedArchive.h"
#include "VelloraColorAdditions.h"

namespace C = VelloraColorAdditions;

namespace {

// Looks at the components only, not at the colour space. A tolerance of 0 asks for exact equality.
void expectColor(const vl::Color& got, const vl::RGBAColor& want, double tol = 1e-6) {
  EXPECT_NEAR(got.red(), want.red, tol);
  EXPECT_NEAR(got.green(), want.green, tol);
  EXPECT_NEAR(got.blue(), want.blue, tol);
  EXPECT_NEAR(got.alpha(), want.alpha, tol);
}

void expectColor(const std::optional<vl::Color>& got, const vl::RGBAColor& want, double tol = 1e-6) {
  // A fatal check, so that an empty optional ends the function before it is dereferenced below.
  ASSERT_TRUE(got.has_value());
  expectColor(*got, want, tol);
}

// A device-RGB colour.
vl::Color dev(const vl::RGBAColor& c) { return C::colorFromRGBA(c); }

TEST(VelloraColorAdditionsTest, HSBOfKnownColours) {
  struct Case {
    vl::RGBAColor rgb;
    float h, s, b;
  };
  // For {0.5, 0.25, 0} the largest component is 0.5 and the spread is 0.5, so brightness is 0.5,
  // saturation 0.5 / 0.5 = 1 and hue (0.25 / 0.5) / 6 = 1/12. Greys have no spread and answer hue
  // 0, and black answers saturation 0 where the formula would divide by zero.
  const Case cases[] = {
      {{1, 0, 0, 1}, 0, 1, 1},          {{0, 1, 0, 1}, 1 / 3.f, 1, 1},   {{0, 0, 1, 1}, 2 / 3.f, 1, 1},
      {{1, 0, 1, 1}, 5 / 6.f, 1, 1},    {{0.5, 0.25, 0, 1}, 1 / 12.f, 1, 0.5f},
      {{0.4, 0.4, 0.4, 1}, 0, 0, 0.4f}, {{0, 0, 0, 1}, 0, 0, 0},       {{1, 0.5, 0.5, 0.2}, 0, 0.5f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rgb.red << " " << c.rgb.green << " " << c.rgb.blue);
    EXPECT_NEAR(C::hue(dev(c.rgb)), c.h, 1e-6);
    EXPECT_NEAR(C::saturation(dev(c.rgb)), c.s, 1e-6);
    EXPECT_NEAR(C::brightness(dev(c.rgb)), c.b, 1e-6);
    // and back: the same colour, opaque
    expectColor(C::colorFromHSB(c.h, c.s, c.b), {c.rgb.red, c.rgb.green, c.rgb.blue, 1});
  }
}

TEST(VelloraColorAdditionsTest, SetHSBWrapsHueAndClampsTheRest) {
  // Hue is a circle, so whole turns drop out: 1.25 and -0.75 both mean 0.25, and 1.0 is red like
  // 0.
  expectColor(C::colorFromHSB(1.25f, 1, 1), C::toRGBAColor(C::colorFromHSB(0.25f, 1, 1)));
  expectColor(C::colorFromHSB(-0.75f, 1, 1), C::toRGBAColor(C::colorFromHSB(0.25f, 1, 1)));
  expectColor(C::colorFromHSB(1.0f, 1, 1), {1, 0, 0, 1});
  // Saturation and brightness are limited and not wrapped: 2.0 and 1.5 both count as 1, which
  // gives full cyan at hue 0.5. Below, saturation -1 counts as 0 and leaves a grey.
  expectColor(C::colorFromHSB(0.5f, 2.0f, 1.5f), {0, 1, 1, 1});
  expectColor(C::colorFromHSB(0.5f, -1.0f, 0.3f), {0.3, 0.3, 0.3, 1});
  // every sector of the hue circle round-trips
  for (int i = 0; i < 36; ++i) {
    // Steps of 10 degrees put six hues into each 60 degree sector, its starting border included.
    // The loop stops short of 1.0, which would read back as 0.
    float h = i / 36.0f;
    // Saturation and brightness stay above 0, because a grey or black would lose its hue and could
    // not make the round trip.
    vl::Color c = C::colorFromHSB(h, 0.7f, 0.9f);
    EXPECT_NEAR(C::hue(c), h, 1e-5) << i;
    EXPECT_NEAR(C::saturation(c), 0.7f, 1e-5) << i;
    EXPECT_NEAR(C::brightness(c), 0.9f, 1e-5) << i;
  }
}

// The edits go through HSB, which carries no alpha here, so the 0.3 of the input becomes 1.
TEST(VelloraColorAdditionsTest, HSBEditsAreOpaque) {
  vl::Color translucentRed = dev({1, 0, 0, 0.3});
  expectColor(C::changeToHue(translucentRed, 2 / 3.f), {0, 0, 1, 1});
  expectColor(C::changeToSaturation(translucentRed, 0), {1, 1, 1, 1});
  expectColor(C::changeToBrightness(translucentRed, 0.5f), {0.5, 0, 0, 1});
}

TEST(VelloraColorAdditionsTest, NamedAndHexColours) {
  struct Case {
    const char* name;
    vl::RGBAColor expected;
  };
  // A bare colour name is found in any case, but the form ending in "Color" is matched more
  // strictly: "redColor" is red while "RedColor" falls back to white. An unknown or empty name
  // gives white as well.
  const Case cases[] = {{"red", {1, 0, 0, 1}},         {"redColor", {1, 0, 0, 1}},   {"Purple", {0.5, 0, 0.5, 1}},
                        {"DARKGRAY", {1 / 3., 1 / 3., 1 / 3., 1}}, {"darkgray", {1 / 3., 1 / 3., 1 / 3., 1}},
                        {"clear", {0, 0, 0, 0}},       {"teal", {1, 1, 1, 1}},      {"", {1, 1, 1, 1}},
                        {"RedColor", {1, 1, 1, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectColor(C::colorWithString(c.name), c.expected);
  }
  // The prefixes "#" and "0x" are optional. Reading stops at the first character that is not a hex
  // digit, so "#12zz" is the number 0x12, which lands in the lowest byte, blue. Without a digit
  // the number is 0, black.
  const Case hex[] = {{"#FF8000", {1, 128 / 255., 0, 1}}, {"ff8000", {1, 128 / 255., 0, 1}},
                      {"0x0000ff", {0, 0, 1, 1}},         {"", {0, 0, 0, 1}},
                      {"zz", {0, 0, 0, 1}},               {"#12zz", {0, 0, 0x12 / 255., 1}}};
  for (const Case& c : hex) {
    SCOPED_TRACE(c.name);
    expectColor(C::colorWithHexColorString(c.name), c.expected);
  }
}

TEST(VelloraColorAdditionsTest, Variants) {
  // Each component moves by 0.1 and stays within 0 to 1, so 0.95 ends at 1.0 and not at 1.05.
  // Alpha is kept, unlike in the HSB edits.
  expectColor(C::lighterColor(dev({0.95, 0.5, 0.0, 0.4})), {1.0, 0.6, 0.1, 0.4});
  expectColor(C::darkerColor(dev({0.05, 0.5, 1.0, 1})), {0.0, 0.4, 0.9, 1});
  // A very dark colour is lightened by 0.1, since darkening would hardly show. With green at 0.5
  // the colour is darkened instead.
  expectColor(C::highlightedColor(dev({0.05, 0.05, 0.05, 1})), {0.15, 0.15, 0.15, 1});
  expectColor(C::highlightedColor(dev({0.05, 0.5, 0.05, 1})), {0, 0.4, 0, 1});
  struct Case {
    vl::RGBAColor in;
    double out;
  };
  // Exactly 0.5 already counts as bright and gets a black label, while 0.49 gets white. A NaN
  // component must end on the white side too.
  for (const Case& c : {Case{{0.5, 0.5, 0.5, 1}, 0}, Case{{0.49, 0.49, 0.49, 1}, 1}, Case{{1, 0.5, 0, 1}, 0},
                        Case{{NAN, 0, 0, 1}, 1}})
    expectColor(C::contrastingLabelColor(dev(c.in)), {c.out, c.out, c.out, 1});
  vl::Color r = C::randomColor();
  EXPECT_EQ(r.alpha(), 1.0);
  // The value is random, so what can be checked is its form: red has to be a whole number of
  // 255ths.
  EXPECT_NEAR(r.red() * 255, std::round(r.red() * 255), 1e-9);
}

TEST(VelloraColorAdditionsTest, ThemeColours) {
  struct Case {
    const char* name;
    vl::Color (*fn)();
    vl::RGBAColor expected;
  };
  auto g = [](double w, double a = 1) { return vl::RGBAColor{w, w, w, a}; };
  const Case cases[] = {
      {"contentPanelBackground", C::contentPanelBackgroundColor, g(0.24)},
      {"highlightContentPanelBackground", C::highlightContentPanelBackgroundColor, g(0.3)},
      {"comboPanelBackground", C::comboPanelBackgroundColor, g(0.24)},
      {"comboPanelHighlight", C::comboPanelHighlightColor, g(0.32)},
      {"sharpContentView", C::sharpContentViewColor, g(0.24)},
      {"sharpBackgroundView", C::sharpBackgroundViewColor, g(0.2)},
      {"sharpSelection", C::sharpSelectionColor, g(0.45)},
      {"sharpTableText", C::sharpTableTextColor, g(0.6)},
      {"sharpText", C::sharpTextColor, g(0.79)},
      {"sharpSelectionText", C::sharpSelectionTextColor, g(0.81)},
      {"sharpBlue", C::sharpBlueColor, {0.29, 0.62, 0.95, 1}},
      {"sharpHighlight", C::sharpHighlightColor, {0.245, 0.527, 0.81, 1}},
      {"sharpHighlightTint", C::sharpHighlightTintColor, g(0.3, 0.5)},
      {"warmHighlight", C::warmHighlightColor, {1, 0.75, 0.18, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With no tolerance, a constant that passed through float on its way would fail, as 0.24 would
    // come back slightly smaller.
    expectColor(c.fn(), c.expected, 0);
  }
}

TEST(VelloraColorAdditionsTest, StoredFormReadsNamesAndFallsBackToWhite) {
  using Space = vl::Color::Space;
  const vl::Data garbage{'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'r', 'c', 'h', 'i', 'v', 'e'};
  // a keyed archive of something that is not a colour
  const vl::Data notAColour = *vl::KeyedArchive::archivedDataWithRootObject(vl::Value("red"));
  struct Case {
    const char* what;
    vl::Value stored;
    vl::RGBAColor expected;
  };
  // Names are read from plain strings only. The archive holding the string "red" is a valid one
  // and still gives white, because what it contains is not a colour.
  const Case cases[] = {
      {"nil", vl::Value(), {1, 1, 1, 1}},
      {"empty data", vl::Value(vl::Data()), {1, 1, 1, 1}},
      {"garbage data", vl::Value(garbage), {1, 1, 1, 1}},
      {"archive of a string", vl::Value(notAColour), {1, 1, 1, 1}},
      {"a number", vl::Value(3.5), {1, 1, 1, 1}},
      {"name", vl::Value("red"), {1, 0, 0, 1}},
      {"selector", vl::Value("redColor"), {1, 0, 0, 1}},
      {"any case", vl::Value("Purple"), {0.5, 0, 0.5, 1}},
      {"unknown name", vl::Value("teal"), {1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vl::Color got = C::colorWithArchive(c.stored);
    expectColor(got, c.expected, 0);
  }
  // the fallback is the platform's white, a grey
  EXPECT_EQ(C::colorWithArchive(vl::Value()).space(), Space::CalibratedWhite);
}

TEST(VelloraColorAdditionsTest, StoredFormRoundTrips) {
  using Space = vl::Color::Space;
  // The list mixes RGB and grey colours from several colour spaces, some of them translucent,
  // because the stored form has to keep the space as well as the numbers.
  const vl::Color colours[] = {
      vl::Color::rgb(0.1, 0.2, 0.3, 0.4),
      vl::Color::rgb(1, 0.5, 0.25, 1, Space::CalibratedRGB),
      vl::Color::rgb(0.9, 0.8, 0.7, 0.6, Space::SRGB),
      vl::Color::rgb(0.3, 0.6, 0.9, 1, Space::GenericRGB),
      vl::Color::white(0.42, 0.5),
      vl::Color::white(0.0, 1, Space::CalibratedWhite),
      C::sharpHighlightColor(),
      C::colorFromHSB(0.3f, 0.6f, 0.7f),
  };
  for (const vl::Color& c : colours) {
    SCOPED_TRACE(c.description());
    vl::Value stored = C::archiveValueWithColor(c);
    ASSERT_TRUE(stored.isData());
    // Empty data would read back as the white fallback, so this stops the case before that could
    // blur the cause.
    ASSERT_FALSE(stored.dataValue().empty());
    vl::Color back = C::colorWithArchive(stored);
    EXPECT_EQ(back.space(), c.space());
    // The tolerance is tighter than float precision: 0.1 narrowed to float would be about 1.5e-9
    // off.
    expectColor(back, C::toRGBAColor(c), 1e-9);
  }
}

TEST(VelloraColorAdditionsTest, ConversionsToTheNormalModel) {
  using Space = vl::Color::Space;
  // RGB colours stay as they are
  vl::Color calibrated = vl::Color::rgb(0.2, 0.4, 0.6, 0.8, Space::CalibratedRGB);
  EXPECT_EQ(C::convertToNormalModel(calibrated), calibrated);
  // greys and named colours become sRGB
  vl::Color grey = C::convertToNormalModel(vl::Color::white(0.25, 0.5));
  EXPECT_EQ(grey.space(), Space::SRGB);
  expectColor(grey, {0.25, 0.25, 0.25, 0.5});
  // The last argument is the colour that the name stands for, and the conversion has to return its
  // components.
  vl::Color named = vl::Color::named("System", "controlColor", vl::Color::rgb(0.1, 0.2, 0.3));
  EXPECT_EQ(C::convertToNormalModel(named).space(), Space::SRGB);
  expectColor(C::convertToNormalModel(named), {0.1, 0.2, 0.3, 1});

  // deviceColor: sRGB always, none for a named colour that stands for nothing
  vl::Color unresolved = vl::Color::named("Custom", "nothing");
  // A name without a colour behind it cannot be converted, and the variants below have to pass
  // that on instead of inventing a colour.
  EXPECT_FALSE(C::deviceColor(unresolved).has_value());
  EXPECT_FALSE(C::darkerColor(unresolved).has_value());
  EXPECT_FALSE(C::lighterColor(unresolved).has_value());
  EXPECT_FALSE(C::highlightedColor(unresolved).has_value());
  ASSERT_TRUE(C::deviceColor(calibrated).has_value());
  // Here the calibrated colour does change its space, whereas convertToNormalModel left the same
  // colour untouched.
  EXPECT_EQ(C::deviceColor(calibrated)->space(), Space::SRGB);
  expectColor(C::deviceColor(vl::Color::cmyk(0, 1, 1, 0)), {1, 0, 0, 1});

  // the engine colours
  vl::FilterColorPtr f = C::ciColor(vl::Color::white(0.5, 0.25));
  EXPECT_DOUBLE_EQ(f->red(), 0.5);
  EXPECT_DOUBLE_EQ(f->blue(), 0.5);
  EXPECT_DOUBLE_EQ(f->alpha(), 0.25);
  Ogre::ColourValue o = C::OgreColor(vl::Color::white(0.3, 0.7, Space::CalibratedWhite));
  EXPECT_FLOAT_EQ(o.r, 0.3f);
  EXPECT_FLOAT_EQ(o.g, 0.3f);
  EXPECT_FLOAT_EQ(o.b, 0.3f);
  EXPECT_FLOAT_EQ(o.a, 0.7f);
  // HSB of a grey works through the same conversion
  EXPECT_NEAR(C::brightness(vl::Color::white(0.6)), 0.6f, 1e-6);
  // Exact equality holds because the three components of a grey are equal, so their spread is
  // exactly 0.
  EXPECT_EQ(C::saturation(vl::Color::white(0.6)), 0.0f);
}

}  // namespace
