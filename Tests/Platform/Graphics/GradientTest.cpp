/*
 * Checks how a gradient orders and interpolates its colour stops, paints them, and survives a
 * keyed archive. Painting is tested by drawing into small bitmap contexts and sampling pixels far
 * from and at the middle of the ramp. Archives are tested from three sides: written and read back
 * for equality, built by hand with one defect each to be refused, and parsed by Python's plistlib
 * to confirm the object layout. The last test writes its archive and script to the sandbox
 * directory before it runs Python.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <fstream>

#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Graphics/Gradient.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Support/TestEnvironment.h"

namespace {

using vl::Color;
using vl::Gradient;

struct RGBA {
  double red, green, blue, alpha;
};

// The stops are passed in the order 1.0, 0.0, 0.5, and the gradient must sort them itself.
TEST(GradientTest, InterpolatesBetweenSortedStops) {
  Gradient g({{Color::rgb(1, 1, 1, 1), 1.0}, {Color::rgb(0, 0, 0, 1), 0.0}, {Color::rgb(1, 0, 0, 0.5), 0.5}});
  ASSERT_EQ(g.numberOfColorStops(), 3u);
  EXPECT_EQ(g.stops()[1].location, 0.5);
  struct Case {
    double at;
    RGBA expected;
  };
  // Locations outside 0 to 1 take the nearest end colour. 0.25 is halfway from opaque black to red
  // at alpha 0.5 and gives red 0.5, alpha 0.75: the channels are interpolated as straight values,
  // since premultiplied mixing would give red 0.33.
  for (const Case& c : {Case{-1, {0, 0, 0, 1}}, Case{0, {0, 0, 0, 1}}, Case{0.25, {0.5, 0, 0, 0.75}},
                        Case{0.5, {1, 0, 0, 0.5}}, Case{0.75, {1, 0.5, 0.5, 0.75}}, Case{2, {1, 1, 1, 1}}}) {
    Color got = g.interpolatedColorAtLocation(c.at);
    EXPECT_NEAR(got.red(), c.expected.red, 1e-12) << c.at;
    EXPECT_NEAR(got.green(), c.expected.green, 1e-12) << c.at;
    EXPECT_NEAR(got.alpha(), c.expected.alpha, 1e-12) << c.at;
  }
  // A gradient without stops answers transparent black instead of failing.
  EXPECT_EQ(Gradient().interpolatedColorAtLocation(0.3), Color::rgb(0, 0, 0, 0));
  // Colours given without locations are spread evenly, so the middle one of three lands at 0.5.
  Gradient even(std::vector<Color>{Color::rgb(0, 0, 0, 1), Color::rgb(0.5, 0.5, 0.5, 1), Color::rgb(1, 1, 1, 1)});
  EXPECT_EQ(even.stops()[1].location, 0.5);
}

TEST(GradientTest, DrawsLinearAndRadialRamps) {
  Gradient g(std::vector<Color>{Color::rgb(0, 0, 0, 1), Color::rgb(1, 1, 1, 1)});
  auto ctx = vl::GraphicsContext::bitmap(100, 10);
  ASSERT_TRUE(ctx);
  // Angle 0 runs from left to right. Samples are taken a few pixels inside the ends and allow a
  // margin, because a pixel shows the ramp at its own position and not the pure end colour.
  g.drawInRect(ctx->cairo(), vl::Rect(0, 0, 100, 10), 0);
  QImage img = ctx->image();
  EXPECT_LT(qRed(img.pixel(2, 5)), 10);
  EXPECT_GT(qRed(img.pixel(97, 5)), 245);
  EXPECT_NEAR(qRed(img.pixel(50, 5)), 128, 4);

  auto up = vl::GraphicsContext::bitmap(10, 100);
  g.drawInRect(up->cairo(), vl::Rect(0, 0, 10, 100), 90);  // black at the bottom, white at the top
  // Image rows count from the top, so row 2 is near the white end and row 97 near the black one.
  EXPECT_GT(qRed(up->image().pixel(5, 2)), 245);
  EXPECT_LT(qRed(up->image().pixel(5, 97)), 10);

  auto radial = vl::GraphicsContext::bitmap(100, 100);
  // A relative centre of {0, 0} is the middle of the rectangle: the first colour appears at (50,
  // 50) and the last towards the corners.
  g.drawInRectRelativeCenter(radial->cairo(), vl::Rect(0, 0, 100, 100), {0, 0});
  EXPECT_LT(qRed(radial->image().pixel(50, 50)), 10);
  EXPECT_GT(qRed(radial->image().pixel(1, 1)), 240);
}

TEST(GradientTest, KeyedArchiveRoundTrips) {
  using Space = Color::Space;
  // The cases differ in what an archive could lose: uneven locations and alpha, grey colours,
  // stops that do not reach 0 or 1, and a grey colour inside an RGB gradient.
  const Gradient gradients[] = {
      Gradient({{Color::rgb(0, 0, 0, 1), 0}, {Color::rgb(1, 0.5, 0.25, 0.5), 0.3}, {Color::rgb(1, 1, 1, 1), 1}}),
      Gradient(std::vector<Color>{Color::white(0), Color::white(0.5), Color::white(1)}, Space::DeviceWhite),
      Gradient({{Color::rgb(0.2, 0.4, 0.6, 1, Space::SRGB), 0.1}, {Color::rgb(0.9, 0.1, 0.1, 1, Space::SRGB), 0.85}},
               Space::SRGB),
      Gradient({{Color::rgb(1, 0, 0, 1, Space::CalibratedRGB), 0}, {Color::white(1, 1, Space::CalibratedWhite), 1}},
               Space::CalibratedRGB),
  };
  for (const Gradient& g : gradients) {
    SCOPED_TRACE(g.colorSpaceName());
    vl::Data data = g.archivedData();
    ASSERT_FALSE(data.empty());
    auto back = Gradient::gradientWithArchivedData(data);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, g);
  }
}

TEST(GradientTest, RefusesArchivesThatAreNoGradient) {
  Gradient::registerArchiveClass();
  using vl::PlistUID;
  // Wraps an object list in the keyed archive envelope. References are indexes into $objects and
  // the root is fixed at 1, so the gradient must be the second entry, after $null.
  auto archive = [](vl::Array objects) {
    vl::Value plist = vl::dict({{"$archiver", "NSKeyedArchiver"},
                                {"$version", vl::Value(100000LL)},
                                {"$top", vl::dict({{"root", PlistUID::make(1)}})},
                                {"$objects", vl::Value(std::move(objects))}});
    return *vl::PropertyList::write(plist, vl::PropertyList::Format::Binary);
  };
  auto cls = [](const char* name) {
    return vl::dict({{"$classname", name}, {"$classes", vl::array({name, "NSObject"})}});
  };
  // objects: 1 the gradient, 2 its colours, 3 its locations, 4 its class, then the rest
  auto gradient = [&](vl::Value colors, vl::Value locations) {
    return vl::Array{vl::Value("$null"),
                     vl::dict({{"$class", PlistUID::make(4)}, {"NSColors", PlistUID::make(2)},
                               {"NSLocations", PlistUID::make(3)}}),
                     colors, locations, cls("NSGradient")};
  };
  // Builds an archived array from object indexes; the same index may occur twice, as in {6, 6},
  // where two elements share one object.
  auto nsarray = [](std::initializer_list<uint64_t> refs, uint64_t classRef) {
    vl::Array items;
    for (uint64_t r : refs) items.push_back(PlistUID::make(r));
    return vl::dict({{"NS.objects", vl::Value(items)}, {"$class", PlistUID::make(classRef)}});
  };
  struct Case {
    const char* what;
    vl::Array objects;
  };
  std::vector<Case> cases;
  {
    // Counts and locations are valid, so the only defect is that both colours refer to a string.
    vl::Array o = gradient(nsarray({6, 6}, 5), nsarray({7, 8}, 5));
    o.push_back(cls("NSArray"));    // 5
    o.push_back(vl::Value("red"));  // 6
    o.push_back(vl::Value(0.0));    // 7
    o.push_back(vl::Value(1.0));    // 8
    cases.push_back({"strings for colours", o});
  }
  {
    // Both colours are a well-formed red, which leaves the mismatch of two colours and one
    // location as the reason to refuse.
    vl::Array o = gradient(nsarray({6, 6}, 5), nsarray({7}, 5));
    o.push_back(cls("NSArray"));  // 5
    o.push_back(vl::dict({{"$class", PlistUID::make(8)}, {"NSColorSpace", vl::Value(1LL)},
                          {"NSRGB", vl::Value(vl::Data{'1', ' ', '0', ' ', '0', 0})}}));  // 6
    o.push_back(vl::Value(0.5));   // 7
    o.push_back(cls("NSColor"));   // 8
    cases.push_back({"one location for two colours", o});
  }
  {
    // Both arrays are empty, so their counts agree and the absence of colours alone must cause the
    // refusal.
    vl::Array o = gradient(nsarray({}, 5), nsarray({}, 5));
    o.push_back(cls("NSArray"));
    cases.push_back({"no colours", o});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(Gradient::gradientWithArchivedData(archive(c.objects)).has_value());
  }
  // not an archive, and an archive of something else
  EXPECT_FALSE(Gradient::gradientWithArchivedData(vl::Data{1, 2, 3}).has_value());
  // This archive is readable, but its root is a colour, so the type of the root must be checked
  // too.
  EXPECT_FALSE(Gradient::gradientWithArchivedData(vl::KeyedArchive::archivedColor(Color::white(1))).has_value());
}

TEST(GradientTest, ArchiveHasThePlatformStructure) {
  // Only the middle colour is translucent. The expected text shows the effect: its components are
  // written with a fourth number, 0.5, while opaque colours have three.
  Gradient g({{Color::rgb(1, 0, 0, 1), 0}, {Color::rgb(0, 0, 1, 0.5), 0.25}, {Color::rgb(0, 1, 0, 1), 1}});
  vl::Data data = g.archivedData();
  const std::string path = vltest::sandboxRoot() + "/gradient.archive";
  {
    // The inner block closes the stream, so the archive is complete on disk before Python loads
    // it.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  }
  // The script follows the references from $top through $objects by index and prints class names,
  // locations and raw colour bytes. The comparison is with exact text, so number formatting and
  // the closing zero byte of each colour string are checked too.
  const std::string script =
      "import plistlib,sys\n"
      "a = plistlib.load(open(sys.argv[1], 'rb'))\n"
      "o = a['$objects']\n"
      "r = o[a['$top']['root'].data]\n"
      "cls = lambda x: o[x['$class'].data]['$classname']\n"
      "cols = o[r['NSColors'].data]\n"
      "locs = o[r['NSLocations'].data]\n"
      "space = o[r['NSColorSpace'].data]\n"
      "print(a['$archiver'], cls(r), cls(cols), cls(locs), cls(space), space['NSID'])\n"
      "print([cls(o[c.data]) for c in cols['NS.objects']], [o[l.data] for l in locs['NS.objects']])\n"
      "print([o[c.data]['NSRGB'] for c in cols['NS.objects']])\n";
  const std::string scriptPath = vltest::sandboxRoot() + "/gradient_check.py";
  std::ofstream(scriptPath) << script;
  std::string output;
  ASSERT_EQ(vltest::runCommand("python3 '" + scriptPath + "' '" + path + "'", &output), 0) << output;
  EXPECT_EQ(output,
            "NSKeyedArchiver NSGradient NSArray NSArray NSColorSpace 4\n"
            "['NSColor', 'NSColor', 'NSColor'] [0.0, 0.25, 1.0]\n"
            "[b'1 0 0\\x00', b'0 0 1 0.5\\x00', b'0 1 0\\x00']\n");
}

}  // namespace
