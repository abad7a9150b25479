// The shading filters: lights on a ball (specular and custom shader), the
// height maps of the ball profiles, and the shading of a height field with a ball.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "Filters/ConusFilter.h"
#include "Filters/CustomShaderFilter.h"
#include "Filters/VLShadingFilter.h"
#include "Filters/VLSpecularFilterNew.h"
#include "FilterTestImages.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/Image.h"

namespace {

using filtertest::color;
using filtertest::makeFilter;
using filtertest::render;
using vl::Pixel;
using vl::PixelBuffer;
using vl::PixelRect;

// The disc size, the light's "size" input, the rendered area and the centre used for angles all
// rest on this one value, so they must change together.
constexpr int kBall = 128;

// A disc of one colour, kBall pixels wide.
vl::FilterImagePtr disc(double r, double g, double b, int size = kBall) {
  auto c = makeFilter("VLCircleCreatorFilter");
  c->setInput("size", double(size));
  c->setInput("color", vl::Value(color(r, g, b, 1)));
  return c->outputImage();
}

// Angles are in radians. By default the light stands to the right, halfway up, with no spot; a
// test changes only the fields it is about. The profile is a kernel number from 0 to 2.
struct LightSettings {
  double azimuth = 0, elevation = M_PI / 4, shine = 20, spot = 0, border = 0;
  long profile = 0;
  vl::FilterColorPtr colour = color(1, 1, 1, 1);
};

// Makes the filter by name, as the program does, then casts it, because the kernel number is set
// through a method of the class and not as a named input. The check is an EXPECT because a fatal
// assertion cannot be used in a function that returns a value.
std::shared_ptr<VLSpecularFilterNew> specular(const vl::FilterImagePtr& in, const LightSettings& s) {
  auto f = std::dynamic_pointer_cast<VLSpecularFilterNew>(makeFilter("VLSpecularFilterNew"));
  EXPECT_TRUE(f);
  if (!f) return nullptr;
  f->setInputImage(in);
  f->setInput("size", double(kBall));
  f->setInput("specColor", vl::Value(s.colour));
  f->setInput("azimuth", s.azimuth);
  f->setInput("elevation", s.elevation);
  f->setInput("specShine", s.shine);
  f->setInput("spot", s.spot);
  f->setInput("border", s.border);
  f->setKernelNumber(s.profile);
  return f;
}

PixelBuffer renderBall(const vl::FilterImagePtr& image) { return render(image, {0, 0, kBall, kBall}); }

// Alpha is left out, so a transparent pixel and an opaque black one both count as 0. A ball of (0,
// 0, 0.5) has a brightness of about 0.167.
float brightness(const Pixel& p) { return (p.r + p.g + p.b) / 3; }

// Angle (radians, 0..2pi) from the ball's centre to its brightest pixel.
double brightestDirection(const PixelBuffer& b) {
  // Starting below zero means a wholly black image still picks a pixel. On a tie the first one in
  // row order stays, because the comparison is strict.
  float best = -1;
  double bx = 0, by = 0;
  for (int y = 0; y < kBall; ++y)
    for (int x = 0; x < kBall; ++x)
      if (brightness(b.pixel(x, y)) > best) best = brightness(b.pixel(x, y)), bx = x + 0.5, by = y + 0.5;
  // Pixel centres are measured from the middle of the ball. atan2 answers from -pi to pi, so
  // negative angles are shifted up: -pi/2 becomes 3pi/2, which matches the azimuths the tests use.
  double a = std::atan2(by - kBall / 2.0, bx - kBall / 2.0);
  return a < 0 ? a + 2 * M_PI : a;
}

int countAbove(const PixelBuffer& b, float level) {
  int n = 0;
  for (int y = 0; y < kBall; ++y)
    for (int x = 0; x < kBall; ++x) n += brightness(b.pixel(x, y)) > level;
  return n;
}

// Takes the short way round the circle. For 0.1 and 2pi - 0.1 the plain difference is 2pi - 0.2,
// and the result is 0.2.
double angleDistance(double a, double b) {
  double d = std::fmod(std::fabs(a - b), 2 * M_PI);
  return std::min(d, 2 * M_PI - d);
}

// ---- registration ----

TEST(ShadingFiltersTest, RegisteredWithNamesCategoriesAndAttributes) {
  struct Case {
    const char* name;
    const char* displayName;
    std::vector<std::string> categories;
    const vl::ClassInfo& cls;
  };
  using namespace vl::FilterCategory;
  const std::vector<std::string> colourCats{kColorAdjustment, kStillImage, kInterlaced, kNonSquarePixels};
  const Case cases[] = {
      {"VLSpecularFilterNew", "Specular Filter New", colourCats, VLSpecularFilterNew::staticClassInfo()},
      {"CustomShaderFilter", "Custom Shader Filter", colourCats, CustomShaderFilter::staticClassInfo()},
      {"ConusFilter", "Conus Filter", {kStillImage, kInterlaced, kNonSquarePixels}, ConusFilter::staticClassInfo()},
      {"VLShadingFilter", "VLShadingFilter", {kCompositeOperation}, VLShadingFilter::staticClassInfo()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = makeFilter(c.name);
    ASSERT_TRUE(f);
    // Compares addresses, so the filter made by name must be of exactly this class and not merely
    // have a similar description.
    EXPECT_EQ(&f->classInfo(), &c.cls);
    EXPECT_EQ(vl::Filter::localizedNameForFilterName(c.name), c.displayName);
    EXPECT_EQ(f->description().categories, c.categories);
  }

  struct Attr {
    const char* filter;
    const char* key;
    double def, min, max, identity;
  };
  const Attr attrs[] = {
      {"VLSpecularFilterNew", "size", 256, 0, 1024, 0},       {"VLSpecularFilterNew", "azimuth", 0.2, 0, 1, 0},
      {"VLSpecularFilterNew", "elevation", 0.2, 1, 2.25, 0},  {"VLSpecularFilterNew", "specShine", 100, 10, 1000, 0},
      {"VLSpecularFilterNew", "spot", 0.5, 0, 10, 0},         {"VLSpecularFilterNew", "border", 1, 0.1, 3, 0},
      {"CustomShaderFilter", "specShine", 100, 10, 1000, 0},  {"CustomShaderFilter", "azimuth", 0.2, 0, 1, 0},
      {"ConusFilter", "inputNumberShape", 0, 0, 9, 1},        {"VLShadingFilter", "inputScale", 5, 0, 100, 0},
  };
  for (const Attr& a : attrs) {
    SCOPED_TRACE(std::string(a.filter) + " " + a.key);
    auto f = makeFilter(a.filter);
    ASSERT_TRUE(f);
    vl::Value entry = f->attributes()[a.key];
    ASSERT_TRUE(entry.isDictionary());
    // This refers into the local entry, which has to stay alive while the four values are read.
    const vl::Dictionary& d = entry.dictionaryValue();
    EXPECT_DOUBLE_EQ(d.at(vl::FilterAttribute::kDefault).doubleValue(), a.def);
    EXPECT_DOUBLE_EQ(d.at(vl::FilterAttribute::kMin).doubleValue(), a.min);
    EXPECT_DOUBLE_EQ(d.at(vl::FilterAttribute::kMax).doubleValue(), a.max);
    EXPECT_DOUBLE_EQ(d.at(vl::FilterAttribute::kIdentity).doubleValue(), a.identity);
  }
  // The colour inputs default to opaque white.
  EXPECT_TRUE(makeFilter("VLSpecularFilterNew")->attributes()["specColor"].isDictionary());
  EXPECT_TRUE(makeFilter("CustomShaderFilter")->attributes()["inputColor"].isDictionary());
  // Only the scale of the shading filter has an entry.
  EXPECT_TRUE(makeFilter("VLShadingFilter")->attributes()["inputAngle"].isNull());
}

// ---- specular light ----

TEST(VLSpecularFilterNewTest, TheHighlightFacesTheLightOnEveryProfile) {
  // The four axis directions plus one oblique angle, which would show sine and cosine being
  // swapped or mirrored.
  const double azimuths[] = {0, M_PI / 2, M_PI, 3 * M_PI / 2, 0.7};
  for (long profile = 0; profile < 3; ++profile) {
    for (double az : azimuths) {
      SCOPED_TRACE("profile " + std::to_string(profile) + " azimuth " + std::to_string(az));
      LightSettings s;
      s.azimuth = az;
      s.profile = profile;
      auto f = specular(disc(0, 0, 0), s);
      PixelBuffer b = renderBall(f->outputImage());
      // The limit is about 8.6 degrees. The wrapped distance matters at azimuth 0, where a
      // brightest pixel just below the axis gives an angle near 2pi.
      EXPECT_LT(angleDistance(brightestDirection(b), az), 0.15);
      // The side turned away from the light stays as it was (black), opaque.
      const double ox = kBall / 2.0 - std::cos(az) * kBall * 0.4, oy = kBall / 2.0 - std::sin(az) * kBall * 0.4;
      // The point lies 0.4 of the ball's width from the centre, opposite the light. For azimuth 0
      // that is x = 64 - 51.2 = 12.8, so pixel (12, 64), still well inside the disc.
      Pixel away = b.pixel(int64_t(ox), int64_t(oy));
      EXPECT_LT(brightness(away), 0.02f);
      EXPECT_FLOAT_EQ(away.a, 1.0f);
      // Outside the disc nothing is added.
      EXPECT_EQ(b.pixel(0, 0), Pixel{});
      // The corners are about 90 pixels from the centre while the radius is 64, so they must stay
      // fully transparent.
      EXPECT_EQ(b.pixel(kBall - 1, kBall - 1), Pixel{});
    }
  }
}

TEST(VLSpecularFilterNewTest, ShineSpotBorderAndColourShapeTheLight) {
  LightSettings s;
  s.elevation = M_PI / 2;  // straight at the viewer: highlight in the centre
  s.shine = 10;
  const int broad = countAbove(renderBall(specular(disc(0, 0, 0), s)->outputImage()), 0.5f);
  s.shine = 200;
  const int sharp = countAbove(renderBall(specular(disc(0, 0, 0), s)->outputImage()), 0.5f);
  // A higher shine narrows the highlight. The next check rules out a sharp highlight that has
  // vanished, which would satisfy this one trivially.
  EXPECT_GT(broad, 3 * sharp);
  EXPECT_GT(sharp, 0);

  // A hard spot: full light inside, almost no soft edge; a soft border widens the edge.
  s.shine = 1000;
  s.spot = 0.4;
  s.border = 0;
  PixelBuffer hard = renderBall(specular(disc(0, 0, 0), s)->outputImage());
  s.border = 1;
  PixelBuffer soft = renderBall(specular(disc(0, 0, 0), s)->outputImage());
  // Counts the pixels brighter than 0.05 but not above 0.95, which is the ring where the light
  // fades out.
  auto partial = [](const PixelBuffer& b) { return countAbove(b, 0.05f) - countAbove(b, 0.95f); };
  EXPECT_FLOAT_EQ(hard.pixel(kBall / 2, kBall / 2).r, 1.0f);
  // A filled circle of 500 pixels has a radius of about 12.6, so this asks for a real plateau of
  // full light and not just a bright point.
  EXPECT_GT(countAbove(hard, 0.95f), 500);
  EXPECT_LT(partial(hard), partial(soft) / 4);
  // A bigger spot lights more of the ball.
  s.border = 0;
  s.spot = 0.8;
  EXPECT_GT(countAbove(renderBall(specular(disc(0, 0, 0), s)->outputImage()), 0.95f), 2 * countAbove(hard, 0.95f));

  // A low light with a broad lobe reaches no part of the ball turned away from it.
  s = LightSettings{};
  s.elevation = 0.1;
  s.shine = 1;
  PixelBuffer low = renderBall(specular(disc(0, 0, 0), s)->outputImage());
  EXPECT_GT(brightness(low.pixel(kBall * 3 / 4, kBall / 2)), 0.3f);
  float farSide = 0;
  // Stops 8 pixels short of the centre, because a light slightly above the horizon can still graze
  // the ball just past its middle.
  for (int y = 0; y < kBall; ++y)
    for (int x = 0; x < kBall / 2 - 8; ++x) farSide = std::max(farSide, brightness(low.pixel(x, y)));
  // Exactly zero is wanted: with a shine of 1 the lobe is so broad that light not cut off behind
  // the ball would leave a visible trace.
  EXPECT_FLOAT_EQ(farSide, 0.0f);

  // The light's colour is added to the ball's own colour.
  s = LightSettings{};
  s.elevation = M_PI / 2;
  s.colour = color(1, 0, 0, 1);
  Pixel c = renderBall(specular(disc(0, 0, 0.5), s)->outputImage()).pixel(kBall / 2, kBall / 2);
  // Red comes from the light, blue from the ball, and green from neither, so a highlight that
  // replaced the ball's colour would lose the blue.
  EXPECT_GT(c.r, 0.9f);
  EXPECT_FLOAT_EQ(c.g, 0.0f);
  EXPECT_NEAR(c.b, 0.5f, 1e-3);
  EXPECT_FLOAT_EQ(c.a, 1.0f);
}

TEST(VLSpecularFilterNewTest, ProfilesGiveDifferentBallsAndUnknownNumbersKeepTheKernel) {
  LightSettings s;
  s.shine = 10;
  s.profile = 0;
  PixelBuffer sphere = renderBall(specular(disc(0, 0, 0), s)->outputImage());
  s.profile = 1;
  PixelBuffer cone = renderBall(specular(disc(0, 0, 0), s)->outputImage());
  s.profile = 2;
  PixelBuffer cosine = renderBall(specular(disc(0, 0, 0), s)->outputImage());
  // The three profiles are compared in pairs, under the same light, so two kernel numbers leading
  // to the same shape would be noticed.
  EXPECT_GT(filtertest::maxAbsDifference(sphere, cone), 0.2f);
  EXPECT_GT(filtertest::maxAbsDifference(cone, cosine), 0.2f);
  EXPECT_GT(filtertest::maxAbsDifference(sphere, cosine), 0.2f);

  EXPECT_EQ(VLSpecularFilterNew::kernelCount(), 3u);
  auto f = specular(disc(0, 0, 0), s);
  EXPECT_EQ(f->activeKernel(), 2);
  // 3 is the first number past the last kernel and -1 lies below the first. Each must leave kernel
  // 2, chosen by the settings above, in place.
  for (long bad : {3L, 5L, 100L, -1L}) {
    f->setKernelNumber(bad);
    EXPECT_EQ(f->activeKernel(), 2) << bad;
  }
  // The picture must be unchanged too, not only the reported number.
  EXPECT_FLOAT_EQ(filtertest::maxAbsDifference(renderBall(f->outputImage()), cosine), 0.0f);
  f->setKernelNumber(1);
  EXPECT_EQ(f->activeKernel(), 1);
  EXPECT_EQ(std::make_shared<VLSpecularFilterNew>()->activeKernel(), 0);

  // Without a ball there is nothing to light.
  auto empty = makeFilter("VLSpecularFilterNew");
  // All inputs with defaults are set, so the missing image alone is what leaves the filter without
  // output.
  empty->setDefaults();
  EXPECT_EQ(empty->outputImage(), nullptr);
}

// ---- custom shader ----

TEST(CustomShaderFilterTest, PassesTheLightInTheSpecularFiltersUnits) {
  // The last two fields are what the inner specular filter should receive: pi/2 minus the azimuth,
  // and ten times the shine. Elevation, spot and border pass through unchanged.
  struct Case {
    double azimuth, shine, elevation, spot, border;
    double wantAzimuth, wantShine;
  };
  // In the last case azimuth 2.0 becomes about -0.43, which is not wrapped into 0..2pi, and shine
  // 7.5 becomes 75.
  const Case cases[] = {
      {0, 20, 1.2, 0.3, 0.5, M_PI / 2, 200},
      {M_PI / 2, 0, M_PI / 2, 0, 0, 0, 0},
      {2.0, 7.5, 0.4, 1, 1, M_PI / 2 - 2.0, 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.azimuth);
    auto f = std::dynamic_pointer_cast<CustomShaderFilter>(makeFilter("CustomShaderFilter"));
    ASSERT_TRUE(f);
    // The ball is 96 wide, not kBall, and no size is set on this filter. The 96 expected of the
    // inner filter must therefore come from the image.
    f->setInputImage(disc(0.2, 0.2, 0.2, 96));
    f->setInput("inputColor", vl::Value(color(0, 1, 0, 1)));
    f->setInput("azimuth", c.azimuth);
    f->setInput("elevation", c.elevation);
    f->setInput("specShine", c.shine);
    f->setInput("spot", c.spot);
    f->setInput("border", c.border);
    // The output is asked for before the inner filter is examined, so the checks below see the
    // values used for this image.
    auto out = f->outputImage();
    ASSERT_TRUE(out);
    const auto& specular = f->specularFilter();
    EXPECT_NEAR(specular->numberInput("azimuth"), c.wantAzimuth, 1e-6);
    EXPECT_NEAR(specular->numberInput("specShine"), c.wantShine, 1e-4);
    EXPECT_NEAR(specular->numberInput("elevation"), c.elevation, 1e-12);
    EXPECT_NEAR(specular->numberInput("spot"), c.spot, 1e-12);
    EXPECT_NEAR(specular->numberInput("border"), c.border, 1e-12);
    EXPECT_DOUBLE_EQ(specular->numberInput("size"), 96.0);
    auto light = specular->colorInput("specColor");
    ASSERT_TRUE(light);
    EXPECT_DOUBLE_EQ(light->green(), 1.0);
    EXPECT_DOUBLE_EQ(light->red(), 0.0);

    // The same as a specular filter given those values directly.
    auto direct = makeFilter("VLSpecularFilterNew");
    direct->setInputImage(disc(0.2, 0.2, 0.2, 96));
    direct->setInput("size", 96.0);
    direct->setInput("specColor", vl::Value(color(0, 1, 0, 1)));
    direct->setInput("azimuth", c.wantAzimuth);
    direct->setInput("elevation", c.elevation);
    direct->setInput("specShine", c.wantShine);
    direct->setInput("spot", c.spot);
    direct->setInput("border", c.border);
    // A small tolerance rather than equality, as the converted azimuth and shine may differ from
    // the expected ones by rounding.
    EXPECT_LT(filtertest::maxAbsDifference(render(out, {0, 0, 96, 96}), render(direct->outputImage(), {0, 0, 96, 96})),
              1e-5f);
  }
}

TEST(CustomShaderFilterTest, AzimuthZeroLightsTheTopAndSampleImageChangesNothing) {
  auto f = std::dynamic_pointer_cast<CustomShaderFilter>(makeFilter("CustomShaderFilter"));
  ASSERT_TRUE(f);
  f->setInputImage(disc(0, 0, 0));
  f->setInput("azimuth", 0.0);
  f->setInput("elevation", M_PI / 4);
  f->setInput("specShine", 2.0);
  f->setInput("spot", 0.0);
  f->setInput("border", 0.0);
  PixelBuffer before = renderBall(f->outputImage());
  // Azimuth 0 reaches the inner filter as pi/2, so the light comes from the top and not from the
  // right as in the specular filter.
  EXPECT_LT(angleDistance(brightestDirection(before), M_PI / 2), 0.15);
  f->setInput("smpImage", vl::Value(disc(1, 0, 0, 40)));
  // A red sample image of another size must not alter a single pixel.
  EXPECT_FLOAT_EQ(filtertest::maxAbsDifference(renderBall(f->outputImage()), before), 0.0f);

  // The shape number goes to the specular filter; numbers beyond its kernels keep the active one.
  EXPECT_EQ(f->specularFilter()->activeKernel(), 0);
  f->setShapeNumber(2);
  EXPECT_EQ(f->specularFilter()->activeKernel(), 2);
  f->setShapeNumber(5);
  EXPECT_EQ(f->specularFilter()->activeKernel(), 2);
  // The same filter object is rendered again after the shape change, so an output kept from the
  // earlier kernel would fail here.
  EXPECT_GT(filtertest::maxAbsDifference(renderBall(f->outputImage()), before), 0.1f);

  // Without a ball: nothing, and no crash.
  auto none = makeFilter("CustomShaderFilter");
  none->setDefaults();
  EXPECT_EQ(none->outputImage(), nullptr);
}

// Balls are also made on a background queue while the main thread makes
// them: the filters' shared kernels and cached maps are used from many threads.
TEST(CustomShaderFilterTest, BallsMadeOnManyThreadsAtOnceAreAlike) {
  // Every call makes its own filters, so threads meet only in what the filters share behind them,
  // including the registration that makeFilter performs.
  auto ball = [](long profile) {
    auto f = std::dynamic_pointer_cast<CustomShaderFilter>(makeFilter("CustomShaderFilter"));
    f->setShapeNumber(profile);
    f->setInputImage(disc(0.3, 0.1, 0.1));
    f->setInput("azimuth", 0.5);
    f->setInput("elevation", 1.0);
    f->setInput("specShine", 3.0);
    f->setInput("spot", 0.2);
    f->setInput("border", 0.5);
    auto conus = makeFilter("ConusFilter");
    conus->setInput("inputNumberShape", double(profile));
    auto map = conus->outputImage();
    // A missing map becomes an empty buffer, which the main thread reports after the join.
    return std::make_pair(renderBall(f->outputImage()), map ? render(map, {0, 0, 256, 256}) : PixelBuffer());
  };
  // Sized before the threads start and not resized afterwards. Each thread writes only its own
  // slot, so the results need no lock.
  std::vector<std::pair<PixelBuffer, PixelBuffer>> results(12);
  std::vector<std::thread> threads;
  // The index is captured by value because the loop goes on changing it. Twelve threads over three
  // profiles let four of them ask for each profile at about the same time.
  for (size_t i = 0; i < results.size(); ++i) threads.emplace_back([&, i] { results[i] = ball(long(i % 3)); });
  for (auto& t : threads) t.join();
  for (size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(i);
    // The reference is made on the main thread after the joins, without competition.
    auto want = ball(long(i % 3));
    EXPECT_FLOAT_EQ(filtertest::maxAbsDifference(results[i].first, want.first), 0.0f);
    // Two empty buffers would compare as equal, so a map that failed on both sides has to be
    // caught first.
    ASSERT_FALSE(results[i].second.isEmpty());
    EXPECT_FLOAT_EQ(filtertest::maxAbsDifference(results[i].second, want.second), 0.0f);
  }
}

// ---- cone height maps ----

TEST(ConusFilterTest, HeightMapsOfTheProfilesAreMadeOnceAndShared) {
  // Makes a new filter on each call, so equal pointers below prove that the map is shared between
  // filters and not just kept inside one.
  auto map = [](double n) {
    auto f = makeFilter("ConusFilter");
    f->setInput("inputNumberShape", n);
    return f->outputImage();
  };
  auto sphere = map(0), cone = map(1), cosine = map(2);
  ASSERT_TRUE(sphere);
  ASSERT_TRUE(cone);
  // Profiles 1 and 2 use the very same height map.
  EXPECT_EQ(cone, cosine);
  EXPECT_EQ(sphere, map(0));
  EXPECT_NE(sphere, cone);
  EXPECT_EQ(map(1.7), cone);  // taken as an integer
  EXPECT_EQ(sphere->extent(), vl::Rect(0, 0, 256, 256));

  PixelBuffer s = render(sphere, {0, 0, 256, 256}), c = render(cone, {0, 0, 256, 256});
  // The expected heights are sqrt(1 - d * d) for the sphere and 1 - d for the cone. At d = 0.8
  // that gives 0.6 and 0.2.
  struct Probe {
    double d;  // distance from the centre, as a fraction of the radius
    float sphere, cone;
  };
  for (Probe p : {Probe{0.0, 1.0f, 1.0f}, Probe{0.5, 0.866f, 0.5f}, Probe{0.8, 0.6f, 0.2f}}) {
    SCOPED_TRACE(p.d);
    // Steps right from the centre of the 256-wide map: d = 0.5 gives x = 192, and d = 0.8 gives
    // 230.4, cut to 230. The tolerance below covers this rounding.
    const int64_t x = int64_t(128 + p.d * 128);
    EXPECT_NEAR(s.pixel(x, 128).r, p.sphere, 0.02);
    EXPECT_NEAR(c.pixel(x, 128).r, p.cone, 0.02);
    EXPECT_FLOAT_EQ(s.pixel(x, 128).a, 1.0f);
  }
  EXPECT_EQ(s.pixel(1, 1), Pixel{});  // outside the disc
  EXPECT_TRUE(vl::Image::imageNamed("circle"));
}

TEST(ConusFilterTest, UnknownProfileLogsAndAnswersNothing) {
  // 3 is the first number without a map, while 9 is still within the input's declared range. NaN
  // has no integer value and needs a refusal of its own.
  for (double n : {3.0, 9.0, -1.0, std::nan("")}) {
    vl::LogCapture log;
    auto f = makeFilter("ConusFilter");
    f->setInput("inputNumberShape", n);
    EXPECT_EQ(f->outputImage(), nullptr) << n;
    EXPECT_TRUE(log.contains("error num in ConusFilter")) << n;
  }
}

TEST(ConusFilterDeathTest, BrokenCircleImageLogsAndAnswersNothing) {
  // This style runs the test binary again for the child instead of only forking, so maps made by
  // earlier tests are not carried over. The broken image is registered in the child alone and does
  // not reach the other tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In a fresh process, so the cached maps are not yet made.
  EXPECT_EXIT(
      {
        vl::Image::registerImage("circle", std::make_shared<vl::Image>(vl::Size(10, 10)));
        vl::LogCapture log;
        auto f = makeFilter("ConusFilter");
        f->setInput("inputNumberShape", 1.0);
        const bool ok = f->outputImage() == nullptr && log.contains("circle");
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// ---- shading ----

// A ball whose straight colour at (x, y) is (x / w, y / w, 1): it tells where it was read.
vl::FilterImagePtr directionBall(int w) {
  // Red gives the horizontal and green the vertical position that was read. With w = 64, pixel 32
  // has the value 32.5 / 64, about 0.51, so the centre reads as roughly 0.5 in both.
  return filtertest::opaqueImage(w, w, [w](int x, int y) {
    return std::array<float, 3>{(x + 0.5f) / float(w), (y + 0.5f) / float(w), 1.0f};
  });
}

// An opaque grey height field h(x, y).
template <class F>
vl::FilterImagePtr field(int w, int h, F height) {
  // Capturing the height function by reference is enough here, because opaqueImage calls it for
  // all pixels before it returns.
  return filtertest::opaqueImage(w, h, [&](int x, int y) {
    const float v = height(x, y);
    return std::array<float, 3>{v, v, v};
  });
}

// Runs the filter on a height field and a ball. The ball may be null, which one test uses to see
// what is drawn without it.
vl::FilterImagePtr shade(const vl::FilterImagePtr& heightField, const vl::FilterImagePtr& ball, double scale,
                         double angle) {
  auto f = makeFilter("VLShadingFilter");
  f->setInputImage(heightField);
  f->setInput("inputShadingImage", vl::Value(ball));
  f->setInput("inputScale", scale);
  f->setInput("inputAngle", angle);
  return f->outputImage();
}

TEST(VLShadingFilterTest, EachPixelTakesTheBallColourFacingItsSlope) {
  struct Case {
    const char* what;
    float gx, gy;  // slope of the field per pixel
    double angle;
    int wantX, wantY;  // side of the ball read: -1 left/below, 0 centre, 1 right/above
  };
  // A surface rising to the right faces left, so the ball's left side is read. The angle turns
  // that direction counter-clockwise: a quarter turn takes left to below and below to right, and a
  // half turn takes left to right.
  const Case cases[] = {
      {"flat", 0, 0, 0, 0, 0},
      {"rising right", 0.02f, 0, 0, -1, 0},
      {"rising up", 0, 0.02f, 0, 0, -1},
      {"rising right, turned half", 0.02f, 0, M_PI, 1, 0},
      {"rising right, turned quarter", 0.02f, 0, M_PI / 2, 0, -1},
      {"rising up, turned quarter", 0, 0.02f, M_PI / 2, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto hf = field(40, 40, [&](int x, int y) { return 0.3f + c.gx * x + c.gy * y; });
    auto out = shade(hf, directionBall(64), 50, c.angle);
    ASSERT_TRUE(out);
    // The middle pixel is read because it is far enough from the borders for its slope to be that
    // of the ramp alone.
    Pixel p = render(out, {0, 0, 40, 40}).pixel(20, 20);
    EXPECT_FLOAT_EQ(p.a, 1.0f);
    // Sorts a colour into three bands: 0.3 is left or below, 0.5 the centre and 0.7 right or
    // above.
    auto side = [](float v) { return v < 0.4f ? -1 : v > 0.6f ? 1 : 0; };
    EXPECT_EQ(side(p.r), c.wantX) << p.r;
    EXPECT_EQ(side(p.g), c.wantY) << p.g;
  }

  // A steeper scale reads farther from the ball's centre; scale 0 reads the centre.
  auto ramp = field(40, 40, [](int x, int) { return 0.01f * x; });
  // The ramp rises to the right, so a growing scale moves the reading left from the centre and the
  // red value falls at each step.
  const float flat = render(shade(ramp, directionBall(64), 0, 0), {0, 0, 40, 40}).pixel(20, 20).r;
  const float gentle = render(shade(ramp, directionBall(64), 20, 0), {0, 0, 40, 40}).pixel(20, 20).r;
  const float steep = render(shade(ramp, directionBall(64), 100, 0), {0, 0, 40, 40}).pixel(20, 20).r;
  EXPECT_NEAR(flat, 0.5f, 0.02f);
  EXPECT_LT(gentle, flat - 0.05f);
  EXPECT_LT(steep, gentle - 0.05f);
}

// A one-pixel spike in a flat field: its normals are smoothed over a few
// pixels around it, and weakened; pixels farther away keep the flat colour.
TEST(VLShadingFilterTest, NormalsAreSmoothedAroundASpike) {
  // Only the centre pixel is raised, so colour differences elsewhere come from the normals
  // spreading outwards.
  auto hf = field(41, 41, [](int x, int y) { return x == 20 && y == 20 ? 1.0f : 0.0f; });
  PixelBuffer b = render(shade(hf, directionBall(64), 1, 0), {0, 0, 41, 41});
  // A pixel far from the spike provides the reference for flat ground.
  const Pixel flat = b.pixel(2, 2);
  EXPECT_NEAR(flat.r, 0.5f, 0.02f);
  EXPECT_NEAR(flat.g, 0.5f, 0.02f);
  // Adds the red and green differences, so a shift on the ball counts whichever way it goes.
  auto deviation = [&](int x, int y) { return std::fabs(b.pixel(x, y).r - flat.r) + std::fabs(b.pixel(x, y).g - flat.g); };
  // Unsmoothed, the spike's neighbour would read 0.22 from the centre.
  EXPECT_GT(deviation(21, 20), 0.01f);
  // Staying below the 0.22 of an unsmoothed normal shows that the neighbour's slope has been
  // weakened.
  EXPECT_LT(deviation(21, 20), 0.15f);
  EXPECT_GT(deviation(24, 20), 0.0005f);  // reached through the smoothing
  // The spread is finite: it reaches 4 pixels to the right, but 7 to the right or 6 below there
  // must be no change at all.
  EXPECT_FLOAT_EQ(deviation(27, 20), 0.0f);
  EXPECT_FLOAT_EQ(deviation(20, 14), 0.0f);
}

TEST(VLShadingFilterTest, OutputCoversTheHeightFieldWhateverTheBall) {
  struct Case {
    int fieldW, fieldH, ball;  // ball 0: none
  };
  // Covers no ball, balls smaller and larger than the field, a very narrow field and a single
  // pixel.
  for (Case c : {Case{30, 20, 0}, Case{30, 20, 8}, Case{30, 20, 64}, Case{5, 90, 300}, Case{1, 1, 16}}) {
    SCOPED_TRACE(std::to_string(c.fieldW) + "x" + std::to_string(c.fieldH) + " ball " + std::to_string(c.ball));
    auto hf = field(c.fieldW, c.fieldH, [](int x, int y) { return 0.1f * float((x + y) % 7); });
    auto out = shade(hf, c.ball ? directionBall(c.ball) : nullptr, 5, 0.3);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->extent(), vl::Rect(0, 0, c.fieldW, c.fieldH));
    // Renders a margin of 3 pixels on each side, so that colour leaking past the field would be
    // seen.
    PixelBuffer b = render(out, {-3, -3, c.fieldW + 6, c.fieldH + 6});
    EXPECT_EQ(b.pixel(-1, -1), Pixel{});
    EXPECT_EQ(b.pixel(c.fieldW, c.fieldH), Pixel{});
    // Without a ball there is still an image with the field's extent, but it is fully transparent.
    // Only a missing height field gives null, as checked at the end.
    if (c.ball == 0) EXPECT_EQ(filtertest::alphaSum(b, b.rect()), 0.0) << "no ball, nothing drawn";
    else EXPECT_GT(b.pixel(0, 0).a, 0.99f);
  }
  // Without a height field there is nothing.
  auto f = makeFilter("VLShadingFilter");
  f->setInput("inputShadingImage", vl::Value(directionBall(16)));
  EXPECT_EQ(f->outputImage(), nullptr);
}

TEST(VLShadingFilterTest, RegionsOfInterestOfThePasses) {
  const vl::Rect dest(10, 20, 30, 40), ball(0, 0, 256, 256);
  // The first pass needs one more pixel on each side: x and y go down by 1, width and height up by
  // 2. The second pass widens this to two pixels on each side.
  EXPECT_EQ(VLShadingFilter::regionOfInset1(0, dest, ball), vl::Rect(9, 19, 32, 42));
  EXPECT_EQ(VLShadingFilter::regionOfInset2(0, dest, ball), vl::Rect(8, 18, 34, 44));
  EXPECT_EQ(VLShadingFilter::regionOfShader(0, dest, ball), dest);
  // Input 0 is the height field and needs only the destination area. Input 1 is the ball, and all
  // of it is needed because a slope may point to any part; an empty ball stays empty.
  EXPECT_EQ(VLShadingFilter::regionOfShader(1, dest, ball), ball);
  EXPECT_EQ(VLShadingFilter::regionOfShader(1, dest, vl::Rect()), vl::Rect());
}

// A rectangle's height field from its mask, shaded with a lit ball: the flat
// top takes the ball's centre, the rising left edge the ball's left side.
TEST(VLShadingFilterTest, ShadesAMaskHeightFieldWithARenderedBall) {
  // The mask covers x from 10 to 69 and y from 10 to 49, which leaves a transparent margin of 10
  // pixels all round.
  auto mask = filtertest::rectShape(80, 60, {10, 10, 60, 40});
  auto hff = vl::Filter::withName("CIHeightFieldFromMask");
  ASSERT_TRUE(hff);
  hff->setInputImage(mask);
  hff->setInput("inputRadius", 8.0);
  auto hf = hff->outputImage();

  LightSettings s;
  s.azimuth = M_PI;  // light from the left
  s.elevation = M_PI / 4;
  s.shine = 10;
  auto ball = specular(disc(0.1, 0.1, 0.6), s)->outputImage();
  // Rendered separately so that its centre pixel can serve as the expected colour of the flat top.
  PixelBuffer ballPx = renderBall(ball);
  auto out = shade(hf, ball, 8, 0);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->extent(), hf->extent());
  PixelBuffer b = render(out, {0, 0, 80, 60});
  // The middle of the rectangle is 20 pixels or more from each edge, beyond the radius of 8 given
  // to the height field, so it lies on the flat top.
  const Pixel top = b.pixel(40, 30), centre = ballPx.pixel(kBall / 2, kBall / 2);
  EXPECT_NEAR(top.r, centre.r, 0.03);
  EXPECT_NEAR(top.b, centre.b, 0.03);
  // Left edge faces the light: brighter than the top; the right edge faces away: darker.
  EXPECT_GT(brightness(b.pixel(13, 30)), brightness(top) + 0.05f);
  // Pixels 13 and 66 mirror each other, 3 pixels in from the left and right edge. The ball's own
  // colour averages about 0.27, and the light only adds to it, so the top must hold some highlight
  // for this side to be darker.
  EXPECT_LT(brightness(b.pixel(66, 30)), brightness(top) - 0.02f);
}

}  // namespace
