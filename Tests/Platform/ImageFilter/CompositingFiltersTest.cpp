/*
 * Checks blend and compositing filters against formulas written out here independently. A fixed
 * list of source and backdrop pairs is laid out as two one-row images, the filter runs once over
 * them, and each resulting pixel is compared with the formula's value. Formulas for blend modes
 * take straight colour and mix in alpha at the end, while the compositing operators work on
 * premultiplied components. Results on both sides are premultiplied when they meet. Further tests
 * cover extents, missing inputs and the names registered for the category.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ImageFilterTestSupport.h"

using namespace vl;
using namespace iftest;

namespace {

// Components may leave 0..1 for a while when luminance is shifted; clip brings them back.
struct C3 {
  double r, g, b;
};

// Reference formulas on straight colour (backdrop b, source s), after the W3C
// Compositing and Blending recommendation.
double lum(C3 c) { return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b; }
// Pulls all components towards the luminance by one common factor, so luminance is kept while the
// extreme lands on the limit. For {1.2, 0.5, 0.2} the luminance is 0.677 and the factor 0.323 /
// 0.523, giving about {1, 0.568, 0.382}. With a luminance within 0..1 neither divisor can be zero
// when its branch is taken.
C3 clip(C3 c) {
  double l = lum(c), n = std::min({c.r, c.g, c.b}), x = std::max({c.r, c.g, c.b});
  auto f = [&](double v) {
    if (n < 0) v = l + (v - l) * l / (l - n);
    if (x > 1) v = l + (v - l) * (1 - l) / (x - l);
    return v;
  };
  return {f(c.r), f(c.g), f(c.b)};
}
C3 withLum(C3 c, double l) {
  // The weights in lum add up to 1, so adding d to every component moves the luminance by exactly
  // d.
  double d = l - lum(c);
  return clip({c.r + d, c.g + d, c.b + d});
}
double sat(C3 c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }
// Maps the smallest component to 0, the largest to s and the middle one in proportion, which needs
// no sorting: {0.2, 0.5, 0.8} with s = 0.3 gives {0, 0.15, 0.3}.
C3 withSat(C3 c, double s) {
  double mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b});
  auto f = [&](double v) {
    // Grey has no spread to scale, and this avoids dividing by zero.
    if (mx == mn) return 0.0;
    return (v - mn) * s / (mx - mn);
  };
  return {f(c.r), f(c.g), f(c.b)};
}

// One channel at a time, backdrop first and source second. The order matters for modes that are
// not symmetric, such as Subtract and Divide.
double sep(const std::string& m, double b, double s) {
  if (m == "Multiply") return b * s;
  if (m == "Screen") return b + s - b * s;
  // HardLight with the two inputs swapped: here the backdrop picks the branch, there the source
  // does.
  if (m == "Overlay") return b <= 0.5 ? 2 * s * b : 1 - 2 * (1 - s) * (1 - b);
  if (m == "Darken") return std::min(b, s);
  if (m == "Lighten") return std::max(b, s);
  // The backdrop test comes first, so black stays black even under a full source; the source test
  // then keeps 1 - s from being zero.
  if (m == "ColorDodge") return b == 0 ? 0 : (s >= 1 ? 1 : std::min(1.0, b / (1 - s)));
  // The mirror case: a white backdrop wins over a black source, and s is never zero when it
  // divides.
  if (m == "ColorBurn") return b == 1 ? 1 : (s <= 0 ? 0 : 1 - std::min(1.0, (1 - b) / s));
  if (m == "HardLight") return s <= 0.5 ? 2 * s * b : 1 - 2 * (1 - s) * (1 - b);
  if (m == "SoftLight") {
    if (s <= 0.5) return b - (1 - 2 * s) * b * (1 - b);
    // Both pieces give 0.5 at b = 0.25, so the curve has no jump there.
    double d = b <= 0.25 ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
    return b + (2 * s - 1) * (d - b);
  }
  if (m == "Difference") return std::fabs(b - s);
  if (m == "Exclusion") return b + s - 2 * b * s;
  if (m == "LinearBurn") return std::max(0.0, b + s - 1);
  if (m == "LinearDodge") return std::min(1.0, b + s);
  if (m == "Subtract") return std::max(0.0, b - s);
  // Dividing by zero counts as full for a positive backdrop and as 0 for a black one.
  if (m == "Divide") return s == 0 ? (b > 0 ? 1 : 0) : std::min(1.0, b / s);
  // A backdrop of 0.1 under a source of 0.75 is lifted to 2 * 0.75 - 1 = 0.5.
  if (m == "PinLight") return s <= 0.5 ? std::min(b, 2 * s) : std::max(b, 2 * s - 1);
  // An unknown mode name fails the test instead of passing as black.
  ADD_FAILURE() << m;
  return 0;
}

C3 nonSep(const std::string& m, C3 b, C3 s) {
  // Saturation is set before luminance because changing it shifts the luminance, and because
  // withLum ends with the clipping.
  if (m == "Hue") return withLum(withSat(s, sat(b)), lum(b));
  if (m == "Saturation") return withLum(withSat(b, sat(s)), lum(b));
  if (m == "Color") return withLum(s, lum(b));
  return withLum(b, lum(s));  // Luminosity
}

// Straight RGBA.
struct RGBA {
  double r, g, b, a;
};

Pixel premul(RGBA c) { return {float(c.r * c.a), float(c.g * c.a), float(c.b * c.a), float(c.a)}; }

// Expected premultiplied result of a blend mode: cs(1 - ab) + cb(1 - as) + as ab B.
RGBA expectedBlend(const std::string& mode, RGBA s, RGBA b) {
  C3 mixed;
  // These four mix the channels with each other, so they need the whole colour at once.
  bool separable = mode != "Hue" && mode != "Saturation" && mode != "Color" && mode != "Luminosity";
  if (separable) {
    mixed = {sep(mode, b.r, s.r), sep(mode, b.g, s.g), sep(mode, b.b, s.b)};
  } else {
    mixed = nonSep(mode, {b.r, b.g, b.b}, {s.r, s.g, s.b});
  }
  // The sum is already premultiplied. Multiply with source 0.9 at alpha 0.5 over 0.1 at alpha 0.8
  // gives 0.09 + 0.04 + 0.4 * 0.09 = 0.166, with alpha 0.9.
  auto c = [&](double cs, double cb, double m) {
    return cs * s.a * (1 - b.a) + cb * b.a * (1 - s.a) + s.a * b.a * std::clamp(m, 0.0, 1.0);
  };
  return {c(s.r, b.r, mixed.r), c(s.g, b.g, mixed.g), c(s.b, b.b, mixed.b), s.a + b.a - s.a * b.a};
}

// Source and backdrop pairs (straight colour): opaque, translucent, transparent, extremes.
const std::vector<std::pair<RGBA, RGBA>> kPairs = {
    {{0.2, 0.5, 0.9, 1}, {0.8, 0.3, 0.1, 1}},   {{1, 1, 1, 1}, {0.25, 0.5, 0.75, 1}},
    {{0, 0, 0, 1}, {0.6, 0.6, 0.2, 1}},         {{0.9, 0.1, 0.4, 0.5}, {0.1, 0.7, 0.3, 0.8}},
    {{0.3, 0.3, 0.3, 0.25}, {1, 0, 0, 0.5}},    {{0.5, 0.5, 0.5, 1}, {0, 0, 0, 0}},
    {{0, 0, 0, 0}, {0.4, 0.2, 0.9, 0.7}},       {{0.75, 0.6, 0.05, 1}, {0.1, 0.95, 0.5, 1}},
    {{0.45, 0.55, 0.65, 0.9}, {0.65, 0.15, 0.35, 0.35}}, {{1, 0, 1, 1}, {0, 1, 0, 1}},
};

// Puts pair i in column i, so one render covers the whole list. The returned values are
// premultiplied, although the struct is otherwise used for straight colour.
std::vector<RGBA> renderPairs(const std::string& filter) {
  const int64_t n = int64_t(kPairs.size());
  auto src = makeImage({0, 0, n, 1}, [](int64_t x, int64_t) { return premul(kPairs[size_t(x)].first); });
  auto dst = makeImage({0, 0, n, 1}, [](int64_t x, int64_t) { return premul(kPairs[size_t(x)].second); });
  auto out = apply(filter, {{"inputImage", Value(src)}, {"inputBackgroundImage", Value(dst)}});
  std::vector<RGBA> got;
  // An empty result fails the size check in expectPixels, so a filter that gives no image is
  // reported there.
  if (!out) return got;
  PixelBuffer b = render(out, {0, 0, n, 1});
  for (int64_t x = 0; x < n; ++x) {
    Pixel p = b.pixel(x, 0);
    got.push_back({p.r, p.g, p.b, p.a});
  }
  return got;
}

void expectPixels(const std::vector<RGBA>& got, const std::function<RGBA(RGBA, RGBA)>& expected) {
  // Stops before the loop, which would otherwise index past the end of a short result.
  ASSERT_EQ(got.size(), kPairs.size());
  for (size_t i = 0; i < kPairs.size(); ++i) {
    SCOPED_TRACE(i);
    // The callback receives the source first and the backdrop second, both straight.
    RGBA e = expected(kPairs[i].first, kPairs[i].second);
    EXPECT_NEAR(got[i].r, e.r, 2e-4);
    EXPECT_NEAR(got[i].g, e.g, 2e-4);
    EXPECT_NEAR(got[i].b, e.b, 2e-4);
    EXPECT_NEAR(got[i].a, e.a, 2e-4);
  }
}

}  // namespace

TEST(CompositingFilters, BlendModesFollowTheStandardFormulas) {
  for (const char* mode : {"Multiply", "Screen", "Overlay", "Darken", "Lighten", "ColorDodge", "ColorBurn",
                           "HardLight", "SoftLight", "Difference", "Exclusion", "LinearBurn", "LinearDodge",
                           "Subtract", "Divide", "PinLight", "Hue", "Saturation", "Color", "Luminosity"}) {
    SCOPED_TRACE(mode);
    std::string m = mode;
    // The mode's short name both builds the filter name and selects the formula, so the two must
    // stay spelled alike.
    expectPixels(renderPairs("CI" + m + "BlendMode"), [&](RGBA s, RGBA b) { return expectedBlend(m, s, b); });
  }
}

TEST(CompositingFilters, PorterDuffAndComponentOperators) {
  using F = std::function<double(double s, double sa, double d, double da)>;
  // Each function works on one premultiplied component s or d, with the alphas sa and da beside
  // it.
  const std::vector<std::pair<std::string, F>> table = {
      {"CISourceOverCompositing", [](double s, double sa, double d, double) { return s + d * (1 - sa); }},
      {"CISourceInCompositing", [](double s, double, double, double da) { return s * da; }},
      {"CISourceOutCompositing", [](double s, double, double, double da) { return s * (1 - da); }},
      {"CISourceAtopCompositing", [](double s, double sa, double d, double da) { return s * da + d * (1 - sa); }},
      {"CIAdditionCompositing", [](double s, double, double d, double) { return std::min(1.0, s + d); }},
      {"CIMaximumCompositing", [](double s, double, double d, double) { return std::max(s, d); }},
      {"CIMinimumCompositing", [](double s, double, double d, double) { return std::min(s, d); }},
      {"CIMultiplyCompositing", [](double s, double, double d, double) { return s * d; }},
  };
  for (const auto& [name, f] : table) {
    SCOPED_TRACE(name);
    expectPixels(renderPairs(name), [&](RGBA s, RGBA b) {
      // Alpha goes through the same function as the colours, with itself as the component:
      // source-over of 0.5 on 0.8 gives 0.5 + 0.8 * 0.5 = 0.9.
      Pixel ps = premul(s), pb = premul(b);
      return RGBA{f(ps.r, ps.a, pb.r, pb.a), f(ps.g, ps.a, pb.g, pb.a), f(ps.b, ps.a, pb.b, pb.a),
                  f(ps.a, ps.a, pb.a, pb.a)};
    });
  }
}

TEST(CompositingFilters, ExtentsFollowWhereTheResultCanBeVisible) {
  auto a = makeImage({0, 0, 10, 10}, [](int64_t, int64_t) { return Pixel{1, 1, 1, 1}; });
  auto b = makeImage({5, 5, 10, 10}, [](int64_t, int64_t) { return Pixel{0.5f, 0.5f, 0.5f, 1}; });
  // The inputs overlap in the 5 x 5 square at (5, 5). Products with the other input vanish outside
  // it, while source-over and screen need the union. Source-out can show anywhere in the source,
  // and source-atop takes the backdrop's extent because its alpha is the backdrop's.
  const std::vector<std::pair<std::string, Rect>> table = {
      {"CISourceOverCompositing", Rect(0, 0, 15, 15)}, {"CIScreenBlendMode", Rect(0, 0, 15, 15)},
      {"CISourceInCompositing", Rect(5, 5, 5, 5)},     {"CISourceOutCompositing", Rect(0, 0, 10, 10)},
      {"CISourceAtopCompositing", Rect(5, 5, 10, 10)}, {"CIMultiplyCompositing", Rect(5, 5, 5, 5)},
  };
  for (const auto& [name, extent] : table) {
    auto out = apply(name, {{"inputImage", Value(a)}, {"inputBackgroundImage", Value(b)}});
    ASSERT_TRUE(out) << name;
    EXPECT_EQ(out->extent(), extent) << name;
  }
  // No source image: no output; no background: the source over nothing.
  EXPECT_EQ(apply("CIMultiplyBlendMode", {{"inputBackgroundImage", Value(b)}}), nullptr);
  auto alone = apply("CIMultiplyBlendMode", {{"inputImage", Value(a)}});
  ASSERT_TRUE(alone);
  // With no backdrop the blend term has zero weight, so the white source comes through
  // unmultiplied.
  EXPECT_EQ(render(alone, {2, 2, 1, 1}).pixel(2, 2), (Pixel{1, 1, 1, 1}));
}

TEST(CompositingFilters, EveryAllowedBlendModeIsACompositeOperation) {
  const std::vector<std::string> allowed = {
      "CISourceAtopCompositing", "CIAdditionCompositing", "CIColorBlendMode", "CIColorBurnBlendMode",
      "CIColorDodgeBlendMode", "CIDarkenBlendMode", "CIDifferenceBlendMode", "CIDivideBlendMode",
      "CIExclusionBlendMode", "CIHardLightBlendMode", "CIHueBlendMode", "CILightenBlendMode",
      "CILinearBurnBlendMode", "CILinearDodgeBlendMode", "CILuminosityBlendMode", "CIMaximumCompositing",
      "CIMultiplyBlendMode", "CIOverlayBlendMode", "CIPinLightBlendMode", "CISaturationBlendMode",
      "CIScreenBlendMode", "CISoftLightBlendMode", "CISubtractBlendMode"};
  auto names = Filter::filterNamesInCategory(FilterCategory::kCompositeOperation);
  for (const auto& n : allowed) {
    EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
  }
  for (const char* n : {"CISourceOverCompositing", "CISourceInCompositing", "CISourceOutCompositing",
                        "CIMinimumCompositing", "CIMultiplyCompositing"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
  }
  // A blur must be absent, which shows that the category really filters the names.
  EXPECT_EQ(std::find(names.begin(), names.end(), "CIGaussianBlur"), names.end());
  // The two multiply filters need different display names: one keeps "Blend Mode", the other drops
  // its "Compositing" ending.
  EXPECT_EQ(Filter::localizedNameForFilterName("CIMultiplyBlendMode"), "Multiply Blend Mode");
  EXPECT_EQ(Filter::localizedNameForFilterName("CIMultiplyCompositing"), "Multiply");
}
