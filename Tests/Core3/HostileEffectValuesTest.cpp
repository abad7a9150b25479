// Effect numbers out of every sensible range, read from files and set through
// key-value coding, end up inside the ranges the drawing code can use, and
// the steps after an open (extents, previews) finish with them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "ArchiveKeys.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3GlowUnit.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3InnerShadowUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3MaskUnit.h"
#include "Core3/VL3ShaderUnit.h"
#include "Core3/VL3ShadowUnit.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StrokeUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextureUnit.h"
#include "Core3/VLShape.h"
#include "Platform/Foundation/Log.h"

namespace {

using vl::Value;

constexpr double kInf = std::numeric_limits<double>::infinity();
// This is the largest single-precision number. It is finite, so a plain test for infinity lets it
// through, yet multiplying it as a float overflows.
constexpr double kLargestFloat = 3.4028234663852886e38;
// The version handed to deserialize. At this value the effect scale factor is folded into the
// lengths; a test below passes 600 to read it as a separate number.
constexpr double kBuild = 700;

// The list takes in numbers around the 32-bit integer limits, 2 to the power of 48, doubles near
// the end of their range, both infinities and a value that is not a number. The negative ones try
// the lower bounds.
const double kHostile[] = {4294967296.0, 2147483647.0, 65536.0 * 65536.0 * 65536.0, 1e308, -1e308,
                           std::numeric_limits<double>::quiet_NaN(), kInf, -kInf, kLargestFloat, -kLargestFloat};

// One number of one unit: the stored key, the property set through key-value
// coding, the value the unit answers and the range it must stay in.
struct NumberCase {
  const char* name;
  std::function<std::shared_ptr<VL3Unit2D>()> make;
  const char* key;
  const char* property;
  std::function<double(VL3Unit2D&)> read;
  double lo, hi;
  bool stored = true;  // written by serialize (the shading unit writes nothing without a preset)
};

// Gives a function instead of a unit, so each value starts from a fresh one and no earlier number
// can hide a fault in the next.
template <class Unit>
std::function<std::shared_ptr<VL3Unit2D>()> maker() {
  return [] { return std::make_shared<Unit>(); };
}

template <class Unit>
std::function<double(VL3Unit2D&)> reader(double (Unit::*getter)() const) {
  // The cast is unchecked: a reader must be paired with a maker of the same unit type in the
  // table, otherwise the call has undefined behaviour.
  return [getter](VL3Unit2D& u) { return (static_cast<Unit&>(u).*getter)(); };
}

std::vector<NumberCase> numberCases() {
  const double L = VL3Unit2D::kMaxEffectLength;
  const double S = VL3Unit2D::kMaxTileScale;
  // Angles and brightness have no narrower range to check, so the bounds are the largest doubles.
  // Both infinities fall outside them, and a value that is not a number fails either comparison.
  const double big = std::numeric_limits<double>::max();
  // Blurs, scales and the glow width start at 0, while distances and the inner shadow width may be
  // negative, so their range runs to both sides. Key and property differ in name for several rows,
  // so both must be given.
  return {
      {"glow blur", maker<VL3GlowUnit>(), key_glowBlur, "blur", reader(&VL3GlowUnit::blur), 0, L},
      {"glow width", maker<VL3GlowUnit>(), key_glowWidth, "width", reader(&VL3GlowUnit::width), 0, L},
      {"shadow blur", maker<VL3ShadowUnit>(), key_shadowBlur, "blur", reader(&VL3ShadowUnit::blur), 0, L},
      {"shadow distance", maker<VL3ShadowUnit>(), key_shadowDistance, "offset", reader(&VL3ShadowUnit::offset), -L, L},
      {"shadow angle", maker<VL3ShadowUnit>(), key_shadowAngle, "azimuth", reader(&VL3ShadowUnit::azimuth), -big, big},
      {"inner shadow width", maker<VL3InnerShadowUnit>(), key_width, "width", reader(&VL3InnerShadowUnit::width), -L, L},
      {"inner shadow distance", maker<VL3InnerShadowUnit>(), key_shadowDistance, "offset",
       reader(&VL3InnerShadowUnit::offset), -L, L},
      {"texture scale", maker<VL3TextureUnit>(), key_styleTextureScale, "textureScale",
       reader(&VL3TextureUnit::textureScale), 0, S},
      {"texture angle", maker<VL3TextureUnit>(), key_styleTextureAngle, "textureAngle",
       reader(&VL3TextureUnit::textureAngle), -big, big},
      {"mask scale", maker<VL3MaskUnit>(), key_styleMaskScale, "textureScale", reader(&VL3MaskUnit::textureScale), 0, S},
      {"mask angle", maker<VL3MaskUnit>(), key_styleMaskAngle, "textureAngle", reader(&VL3MaskUnit::textureAngle),
       -big, big},
      {"mask brightness", maker<VL3MaskUnit>(), key_styleMaskBrightness, "brightness",
       reader(&VL3MaskUnit::brightness), -big, big},
      {"gradient angle", maker<VL3GradientUnit>(), key_styleGradientAngle, "angle", reader(&VL3GradientUnit::angle),
       -big, big},
      {"shading radius", maker<VL3ShaderUnit>(), key_styleShaderRadiusHFFM, "radiusHFFM",
       reader(&VL3ShaderUnit::radiusHFFM), 0, L, false},
      {"shading rotation", maker<VL3ShaderUnit>(), key_styleShaderRotate, "rotate", reader(&VL3ShaderUnit::rotate),
       -big, big, false},
  };
}

TEST(HostileEffectValuesTest, NumbersReadOrSetStayInTheirRangesAndOrdinaryOnesRoundTrip) {
  for (const NumberCase& c : numberCases()) {
    for (double v : kHostile) {
      SCOPED_TRACE(testing::Message() << c.name << " " << v);
      std::shared_ptr<VL3Unit2D> read = c.make();
      // First way in: the number is read from a stored dictionary that holds nothing else, so the
      // other members keep their defaults.
      ASSERT_TRUE(read->deserialize(Value(vl::Dictionary{{c.key, Value(v)}}), kBuild));
      const double r = c.read(*read);
      EXPECT_TRUE(std::isfinite(r)) << r;
      EXPECT_GE(r, c.lo);
      EXPECT_LE(r, c.hi);

      std::shared_ptr<VL3Unit2D> set = c.make();
      // Second way in: the same number through key-value coding on a new unit. Both ways need the
      // clamp, since neither has to pass through the other.
      set->setValueForKey(Value(v), c.property);
      const double s = c.read(*set);
      EXPECT_TRUE(std::isfinite(s)) << s;
      EXPECT_GE(s, c.lo);
      EXPECT_LE(s, c.hi);
    }
    // An ordinary value reads, sets and round-trips as it is.
    SCOPED_TRACE(c.name);
    std::shared_ptr<VL3Unit2D> unit = c.make();
    // 7.5 and 3.25 lie inside every range of the table and are exact in binary, so a difference
    // would come from the unit and not from rounding.
    ASSERT_TRUE(unit->deserialize(Value(vl::Dictionary{{c.key, Value(7.5)}}), kBuild));
    EXPECT_DOUBLE_EQ(c.read(*unit), 7.5);
    // Units that write nothing without a preset would come back with their default here, so they
    // are left out of the round trip.
    if (c.stored) {
      std::shared_ptr<VL3Unit2D> again = c.make();
      ASSERT_TRUE(again->deserialize(unit->serialize(), kBuild));
      EXPECT_DOUBLE_EQ(c.read(*again), 7.5);
    }
    unit->setValueForKey(Value(3.25), c.property);
    EXPECT_DOUBLE_EQ(c.read(*unit), 3.25);
  }
}

TEST(HostileEffectValuesTest, PhasesOffsetsAndScaleFactorsStayFinite) {
  // The pairs mix the kinds of trouble: both too large, both not finite, one of each, and one huge
  // number beside an ordinary 2.
  const char* hostilePoints[] = {"{1e308, -1e308}", "{nan, inf}", "{4294967296, -inf}", "{3.4028234663852886e38, 2}"};
  for (const char* text : hostilePoints) {
    SCOPED_TRACE(text);
    VL3TextureUnit texture;
    texture.deserialize(Value(vl::Dictionary{{key_styleTexturePhase, Value(text)}}), kBuild);
    VL3MaskUnit mask;
    mask.deserialize(Value(vl::Dictionary{{key_styleMaskOffset, Value(text)}}), kBuild);
    VL3GradientUnit gradient;
    gradient.deserialize(Value(vl::Dictionary{{key_styleGradientOffset, Value(text)}}), kBuild);
    // The three units name this point differently but share one limit, kMaxPhase, on both
    // coordinates and with either sign.
    for (vl::Point p : {texture.phase(), mask.phase(), gradient.offset()}) {
      EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << p.x << " " << p.y;
      EXPECT_LE(std::fabs(p.x), VL3Unit2D::kMaxPhase);
      EXPECT_LE(std::fabs(p.y), VL3Unit2D::kMaxPhase);
    }
  }
  VL3TextureUnit texture;
  texture.deserialize(Value(vl::Dictionary{{key_styleTexturePhase, Value("{0.25, -0.5}")}}), kBuild);
  EXPECT_EQ(texture.phase(), (vl::Point{0.25, -0.5}));

  // The factor multiplies every shown length: a huge one leaves them finite.
  for (double factor : {1e308, -1e308, kInf, kLargestFloat}) {
    SCOPED_TRACE(factor);
    VL3ShadowUnit shadow;
    // At version 600 the factor stays a number of its own and blur() answers the length with the
    // factor applied, so limiting the stored 5 is not enough; the factor needs its own bound to
    // keep the product finite.
    shadow.deserialize(Value(vl::Dictionary{{key_shadowBlur, Value(5.0)},
                                            {key_shadowDistance, Value(3.0)},
                                            {key_styleEffectScaleFactor, Value(factor)}}),
                       600);  // before the factor is folded into the lengths
    EXPECT_LE(std::fabs(shadow.scaleFactor()), VL3Unit2D::kMaxEffectScaleFactor);
    EXPECT_TRUE(std::isfinite(shadow.blur()));
    // The setter must bound the factor as reading does. The offset is checked this time, so both
    // lengths are covered.
    shadow.setScaleFactor(factor);
    EXPECT_TRUE(std::isfinite(shadow.offset()));
    VL3ShadowUnit folded;
    // At the newer version the factor is multiplied into the blur while reading, so the limit has
    // to hold for the product, 5 times the factor, and not just for the stored 5.
    folded.deserialize(Value(vl::Dictionary{{key_shadowBlur, Value(5.0)}, {key_styleEffectScaleFactor, Value(factor)}}),
                       kBuild);
    EXPECT_LE(folded.blur(), VL3Unit2D::kMaxEffectLength);
  }
}

// A document of the second format whose glow asks for a blur of 2^32 or a
// width of 65536: the glow's extent is measured with a bounded blur.
TEST(HostileEffectValuesTest, HugeGlowOfAnOldDocumentHasABoundedExtent) {
  // The last two columns of the table belong together: a width of 65536 passes beside a blur of 0
  // but is changed beside a blur of 5. In this format the numbers kept thus depend on both values,
  // not on each alone.
  const vl::Rect rect(0, 0, 100, 50);
  const struct {
    double blur, width;
    bool clamped;
  } cases[] = {{4294967296.0, 7, true}, {5, 65536, true}, {4294967296.0, 65536, true}, {0, 65536, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "blur " << c.blur << " width " << c.width);
    VL3StyleUnit2D style;
    // The capture starts before the load, because the clamping and its log line happen while the
    // dictionary is read.
    vl::LogCapture log;
    style.loadDataVersion2(Value(vl::Dictionary{
        {key_glowUnit, Value(vl::Dictionary{
                           {key_isGlow, Value(true)}, {key_glowBlur, Value(c.blur)}, {key_glowWidth, Value(c.width)}})}}));
    const VL3GlowUnit& glow = *style.glowUnit();
    EXPECT_LE(glow.storedBlur(), VL3Unit2D::kMaxEffectLength);
    EXPECT_LE(glow.width(), VL3Unit2D::kMaxEffectLength);
    EXPECT_EQ(!log.lines().empty(), c.clamped) << "a changed value is logged";
    const vl::Rect bound = glow.extentBound(rect);
    // A union equal to the extent itself means that the rectangle adds nothing, so it lies wholly
    // inside.
    EXPECT_EQ(bound.unionWith(rect), bound) << "the extent holds the rectangle";
    // Half the blurred reach of the grown rectangle: at most 3 x the blur and the width.
    const double grow = rect.minX() - bound.minX();
    EXPECT_LE(grow, 3 * VL3Unit2D::kMaxEffectLength + VL3Unit2D::kMaxEffectLength);
  }
}

// Gives a plain rectangle layer with default style, ready to take a style dictionary and be added
// to a document.
std::shared_ptr<VL3Layer> rectangleLayer(const vl::Rect& frame) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  auto source = VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41));
  source->setParam2(0);  // a finite unused parameter: the outline reads it as a count
  layer->setDataSource(source);
  layer->setSize(frame.size);
  layer->setOriginPoint(frame.origin);
  return layer;
}

// A drop shadow 2147483647 points away, read from an older flat style and
// from a unit dictionary: the 64-pixel package preview is made, quickly.
TEST(HostileEffectValuesTest, FarShadowStillGivesTheSmallPreview) {
  for (bool flat : {true, false}) {
    SCOPED_TRACE(flat ? "flat style" : "shadow unit");
    VL3Document document;
    document.setSize({300, 200});
    std::shared_ptr<VL3Layer> layer = rectangleLayer({{50, 50}, {100, 60}});
    // The same three numbers serve both layouts, so a clamp present in only one of the reading
    // paths would show.
    const vl::Dictionary shadow{{key_shadowDistance, Value(2147483647.0)}, {key_shadowBlur, Value(4294967296.0)},
                                {key_shadowAngle, Value(0.125)}};
    vl::Dictionary style{{key_shadowIsShadow, Value(true)}, {key_styleIsFill, Value(true)}};
    // A flat style holds the shadow's keys among its own; the newer form nests them under a key
    // for the unit.
    if (flat) style.insert(shadow.begin(), shadow.end());
    else style[key_shadowUnit] = Value(shadow);
    layer->styleUnit2D()->deserialize(Value(style), kBuild);
    // Without an active shadow the preview would succeed for any distance, so the test stops here
    // if the switch was not read.
    ASSERT_TRUE(layer->styleUnit2D()->isShadow());
    EXPECT_LE(layer->styleUnit2D()->shadowUnit()->storedOffset(), VL3Unit2D::kMaxEffectLength);
    document.addLayer(layer);
    // The document is 300 by 200, so its width is the longer side and fills the 64 pixels.
    std::optional<QImage> preview = document.previewImageWithFitSize(64, 1);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->width(), 64);
  }
}

TEST(HostileEffectValuesTest, StrokeListsAreCutToTheLimitWithALog) {
  vl::Array list;
  // One stroke in the list, index 3, has a huge width and the others have 2. This lets the checks
  // below show that the list is cut at its end and that the width is clamped only where needed.
  for (int i = 0; i < 1000; ++i) {
    list.push_back(Value(VL3StrokeUnit::strokeWithColor(vl::Color::rgb(0, 0, 0, 1), i == 3 ? 1e308 : 2)));
  }
  VL3StrokeUnit unit;
  {
    vl::LogCapture log;
    unit.deserialize(Value(vl::Dictionary{{key_styleIsStroke, Value(true)}, {key_styleStrokeList, Value(list)}}),
                     kBuild);
    EXPECT_TRUE(log.contains("strokes"));
  }
  EXPECT_EQ(unit.countStroke(), VL3StrokeUnit::kMaxStrokeCount);
  EXPECT_EQ(unit.widthStrokeForIndex(3), VL3Unit2D::kMaxEffectLength);
  EXPECT_EQ(unit.widthStrokeForIndex(4), 2);
  {
    vl::LogCapture log;
    // At the limit both adding and inserting are refused, and no older stroke is pushed out to
    // make room. The first stroke is therefore still the one from the list.
    unit.addStroke(VL3StrokeUnit::strokeWithColor(vl::Color::rgb(1, 0, 0, 1), 1));
    unit.insertStroke(VL3StrokeUnit::strokeWithColor(vl::Color::rgb(1, 0, 0, 1), 1), 0);
    EXPECT_EQ(unit.countStroke(), VL3StrokeUnit::kMaxStrokeCount);
    EXPECT_TRUE(log.contains("no stroke is added"));
  }
  // An infinite width is brought to the limit, not refused, so the setter agrees with reading.
  unit.setWidthStroke(kInf, 0);
  EXPECT_EQ(unit.widthStrokeForIndex(0), VL3Unit2D::kMaxEffectLength);
  // Replacing the whole list goes around the reader, so the cut and the width clamp are needed
  // here too; the raw 1e308 at index 3 would otherwise enter the full width.
  unit.setStrokeList(list);
  EXPECT_EQ(unit.countStroke(), VL3StrokeUnit::kMaxStrokeCount);
  EXPECT_TRUE(std::isfinite(unit.fullWidth()));
}

TEST(HostileEffectValuesTest, GradientsKeepAtMostTheStopLimit) {
  std::vector<vl::Gradient::Stop> stops;
  // Dividing by 4999 spreads the 5000 stops evenly from 0 to exactly 1. Neighbours alternate
  // between black and red, so no stop repeats the one before it.
  for (int i = 0; i < 5000; ++i) stops.push_back({vl::Color::rgb(i % 2, 0, 0, 1), i / 4999.0});
  VL3GradientUnit unit;
  vl::LogCapture log;
  unit.setGradient(vl::Gradient(stops));
  EXPECT_EQ(unit.gradient().numberOfColorStops(), VL3GradientUnit::kMaxGradientStops);
  EXPECT_TRUE(log.contains("gradient stops"));
  const vl::Gradient three(
      std::vector<vl::Color>{vl::Color::rgb(1, 0, 0, 1), vl::Color::rgb(0, 1, 0, 1), vl::Color::rgb(0, 0, 1, 1)});
  // A gradient below the limit must come back equal, with colours and places untouched by the
  // thinning.
  unit.setGradient(three);
  EXPECT_EQ(unit.gradient(), three);
}

TEST(HostileEffectValuesTest, LayerOpacityStaysBetweenZeroAndOne) {
  VL3Layer layer;
  // The same layer is used throughout, so each value replaces the last. One that is not a number
  // would fail both comparisons if it were stored, so the setter has to keep it out.
  for (double v : kHostile) {
    layer.setOpacity(v);
    EXPECT_GE(layer.opacity(), 0) << v;
    EXPECT_LE(layer.opacity(), 1) << v;
  }
  layer.setOpacity(0.4);
  EXPECT_DOUBLE_EQ(layer.opacity(), 0.4);
}

}  // namespace
