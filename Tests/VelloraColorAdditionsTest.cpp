#include <gtest/gtest.h>

#include <cmath>

#include "VelloraColorAdditions.h"

namespace C = VelloraColorAdditions;

namespace {

void expectColor(const vl::RGBAColor& got, const vl::RGBAColor& want, double tol = 1e-6) {
  EXPECT_NEAR(got.red, want.red, tol);
  EXPECT_NEAR(got.green, want.green, tol);
  EXPECT_NEAR(got.blue, want.blue, tol);
  EXPECT_NEAR(got.alpha, want.alpha, tol);
}

TEST(VelloraColorAdditionsTest, HSBOfKnownColours) {
  struct Case {
    vl::RGBAColor rgb;
    float h, s, b;
  };
  const Case cases[] = {
      {{1, 0, 0, 1}, 0, 1, 1},          {{0, 1, 0, 1}, 1 / 3.f, 1, 1},   {{0, 0, 1, 1}, 2 / 3.f, 1, 1},
      {{1, 0, 1, 1}, 5 / 6.f, 1, 1},    {{0.5, 0.25, 0, 1}, 1 / 12.f, 1, 0.5f},
      {{0.4, 0.4, 0.4, 1}, 0, 0, 0.4f}, {{0, 0, 0, 1}, 0, 0, 0},       {{1, 0.5, 0.5, 0.2}, 0, 0.5f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rgb.red << " " << c.rgb.green << " " << c.rgb.blue);
    EXPECT_NEAR(C::hue(c.rgb), c.h, 1e-6);
    EXPECT_NEAR(C::saturation(c.rgb), c.s, 1e-6);
    EXPECT_NEAR(C::brightness(c.rgb), c.b, 1e-6);
    // and back: the same colour, opaque
    expectColor(C::colorFromHSB(c.h, c.s, c.b), {c.rgb.red, c.rgb.green, c.rgb.blue, 1});
  }
}

TEST(VelloraColorAdditionsTest, SetHSBWrapsHueAndClampsTheRest) {
  expectColor(C::colorFromHSB(1.25f, 1, 1), C::colorFromHSB(0.25f, 1, 1));
  expectColor(C::colorFromHSB(-0.75f, 1, 1), C::colorFromHSB(0.25f, 1, 1));
  expectColor(C::colorFromHSB(1.0f, 1, 1), {1, 0, 0, 1});
  expectColor(C::colorFromHSB(0.5f, 2.0f, 1.5f), {0, 1, 1, 1});
  expectColor(C::colorFromHSB(0.5f, -1.0f, 0.3f), {0.3, 0.3, 0.3, 1});
  // every sector of the hue circle round-trips
  for (int i = 0; i < 36; ++i) {
    float h = i / 36.0f;
    vl::RGBAColor c = C::colorFromHSB(h, 0.7f, 0.9f);
    EXPECT_NEAR(C::hue(c), h, 1e-5) << i;
    EXPECT_NEAR(C::saturation(c), 0.7f, 1e-5) << i;
    EXPECT_NEAR(C::brightness(c), 0.9f, 1e-5) << i;
  }
}

TEST(VelloraColorAdditionsTest, HSBEditsAreOpaque) {
  vl::RGBAColor translucentRed{1, 0, 0, 0.3};
  expectColor(C::changeToHue(translucentRed, 2 / 3.f), {0, 0, 1, 1});
  expectColor(C::changeToSaturation(translucentRed, 0), {1, 1, 1, 1});
  expectColor(C::changeToBrightness(translucentRed, 0.5f), {0.5, 0, 0, 1});
}

TEST(VelloraColorAdditionsTest, NamedAndHexColours) {
  struct Case {
    const char* name;
    vl::RGBAColor expected;
  };
  const Case cases[] = {{"red", {1, 0, 0, 1}},         {"redColor", {1, 0, 0, 1}},   {"Purple", {0.5, 0, 0.5, 1}},
                        {"DARKGRAY", {1 / 3., 1 / 3., 1 / 3., 1}}, {"darkgray", {1 / 3., 1 / 3., 1 / 3., 1}},
                        {"clear", {0, 0, 0, 0}},       {"teal", {1, 1, 1, 1}},      {"", {1, 1, 1, 1}},
                        {"RedColor", {1, 1, 1, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectColor(C::colorWithString(c.name), c.expected);
  }
  const Case hex[] = {{"#FF8000", {1, 128 / 255., 0, 1}}, {"ff8000", {1, 128 / 255., 0, 1}},
                      {"0x0000ff", {0, 0, 1, 1}},         {"", {0, 0, 0, 1}},
                      {"zz", {0, 0, 0, 1}},               {"#12zz", {0, 0, 0x12 / 255., 1}}};
  for (const Case& c : hex) {
    SCOPED_TRACE(c.name);
    expectColor(C::colorWithHexColorString(c.name), c.expected);
  }
}

TEST(VelloraColorAdditionsTest, Variants) {
  expectColor(C::lighterColor({0.95, 0.5, 0.0, 0.4}), {1.0, 0.6, 0.1, 0.4});
  expectColor(C::darkerColor({0.05, 0.5, 1.0, 1}), {0.0, 0.4, 0.9, 1});
  expectColor(C::highlightedColor({0.05, 0.05, 0.05, 1}), {0.15, 0.15, 0.15, 1});
  expectColor(C::highlightedColor({0.05, 0.5, 0.05, 1}), {0, 0.4, 0, 1});
  struct Case {
    vl::RGBAColor in;
    double out;
  };
  for (const Case& c : {Case{{0.5, 0.5, 0.5, 1}, 0}, Case{{0.49, 0.49, 0.49, 1}, 1}, Case{{1, 0.5, 0, 1}, 0},
                        Case{{NAN, 0, 0, 1}, 1}})
    expectColor(C::contrastingLabelColor(c.in), {c.out, c.out, c.out, 1});
  vl::RGBAColor r = C::randomColor();
  EXPECT_EQ(r.alpha, 1.0);
  EXPECT_NEAR(r.red * 255, std::round(r.red * 255), 1e-9);
}

TEST(VelloraColorAdditionsTest, ThemeColours) {
  struct Case {
    const char* name;
    vl::RGBAColor (*fn)();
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
    expectColor(c.fn(), c.expected, 0);
  }
}

}  // namespace
