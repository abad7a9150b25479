// Boolean results checked against Shapely's exact polygon areas.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

#include "Geometry/PathClipper.h"
#include "Geometry/VLToolBox.h"
#include "Support/TestEnvironment.h"

using vl::BezierPath;
namespace PC = PathClipper;

namespace {

// Reads one case per line as "op|a|b", where an operand is "rule:x,y x,y;x,y ..." with rule 1 for
// even-odd and semicolons between rings. It prints one area per case in input order, which is how
// the test pairs them up. Rings need not repeat their first point, since LinearRing closes them. A
// ring counts +1 or -1 by its direction, so two nested rings of opposite direction sum to 0 and
// leave a hole under either rule.
const char* kScript = R"PY(
import sys
from shapely.geometry import LinearRing, Polygon
from shapely.ops import polygonize, unary_union

def region(rings, evenodd):
    # Split the plane into faces by all ring edges, then keep each face by the
    # winding number of the rings around one of its inner points.
    polys = [(Polygon(r), 1 if LinearRing(r).is_ccw else -1) for r in rings]
    faces = polygonize(unary_union([LinearRing(r) for r in rings]))
    keep = []
    for f in faces:
        pt = f.representative_point()
        w = sum(sign for poly, sign in polys if poly.contains(pt))
        if (w % 2 != 0) if evenodd else (w != 0):
            keep.append(f)
    return unary_union(keep) if keep else Polygon()

ops = {0: "intersection", 1: "union", 2: "difference", 3: "symmetric_difference"}
for line in open(sys.argv[1]):
    op, a, b = line.strip().split("|")
    def parse(s):
        rule, body = s.split(":")
        rings = [[tuple(map(float, p.split(","))) for p in r.split(" ")] for r in body.split(";")]
        return region(rings, rule == "1")
    print(repr(getattr(parse(a), ops[int(op)])(parse(b)).area))
)PY";

// The operand as the polygons the clipper sees, in points, with its fill rule.
std::string operand(const BezierPath& p) {
  std::ostringstream s;
  // 17 significant digits let Python read back exactly the same doubles.
  s.precision(17);
  s << (p.windingRule() == vl::WindingRule::EvenOdd ? 1 : 0) << ":";
  // Taking the polygons after conversion keeps curve flattening and coordinate rounding out of the
  // comparison, because both sides start from the same points.
  const auto polys = PC::clipperPolygons(p);
  bool firstRing = true;
  for (const auto& poly : *polys) {
    if (!firstRing) s << ";";
    firstRing = false;
    for (size_t i = 0; i < poly.size(); ++i) s << (i ? " " : "") << PC::toPoints(poly[i].X) << "," << PC::toPoints(poly[i].Y);
  }
  return s.str();
}

// A random star-shaped (so simple) counter-clockwise polygon.
BezierPath randomPolygon(std::mt19937& rng, double cx, double cy) {
  std::uniform_real_distribution<double> radius(20, 100);
  std::uniform_int_distribution<int> count(3, 14);
  const int n = count(rng);
  BezierPath p;
  for (int i = 0; i < n; ++i) {
    // Each vertex stays within the middle 80% of its own slice, so the angles rise steadily and
    // neighbours never coincide. With n = 4, vertex 1 falls between 99 and 171 degrees.
    const double a = 2 * M_PI * (i + std::uniform_real_distribution<double>(0.1, 0.9)(rng)) / n;
    const double r = radius(rng);
    const vl::Point q{cx + r * std::cos(a), cy + r * std::sin(a)};
    if (i == 0)
      p.moveTo(q);
    else
      p.lineTo(q);
  }
  p.closePath();
  return p;
}

BezierPath glyph(const char* text, double size) {
  vl::TextAttributes a;
  vl::FontDescriptor f;
  f.file = vltest::dejaVuSansPath();
  f.size = size;
  a.font = f;
  const vl::AttributedString s(text, a);
  return *VLToolBox::bezierFromAttributedString(&s);
}

}  // namespace

TEST(BooleanCrossCheck, AreasMatchShapely) {
  // The fixed seed repeats the same shapes on every run with a given standard library. Adding or
  // reordering draws changes all later cases.
  std::mt19937 rng(20240611);
  std::vector<std::pair<BezierPath, BezierPath>> pairs;
  for (int i = 0; i < 40; ++i) {
    BezierPath a = randomPolygon(rng, 0, 0);
    BezierPath b = randomPolygon(rng, 40, 20);
    if (i % 2) a.appendPath(randomPolygon(rng, 50, -30));  // two overlapping contours: the fill rule matters
    if (i % 3 == 0) b.appendPath(randomPolygon(rng, -20, 40));
    // For odd i, when a has two contours, the rule alternates: i = 1 is even-odd and i = 3 is
    // non-zero. The cycles of 3 and 5 mix b's contours and rules in the same way.
    a.setWindingRule(i % 4 < 2 ? vl::WindingRule::EvenOdd : vl::WindingRule::NonZero);
    b.setWindingRule(i % 5 < 2 ? vl::WindingRule::NonZero : vl::WindingRule::EvenOdd);
    pairs.emplace_back(std::move(a), std::move(b));
  }
  // glyph outlines with holes
  const BezierPath o = glyph("O", 200), b = glyph("B", 200), eight = glyph("8", 200);
  pairs.emplace_back(o, b);
  pairs.emplace_back(eight, o);
  BezierPath shifted = b;
  shifted.transform(vl::AffineTransform::translation(30, 10));
  pairs.emplace_back(b, shifted);

  const std::string input = vltest::sandboxRoot() + "/cases.txt";
  const std::string script = vltest::sandboxRoot() + "/areas.py";
  std::ofstream(script) << kScript;
  std::vector<double> ours;
  {
    // The inner block closes the stream, so the whole file is on disk before the script opens it.
    std::ofstream out(input);
    for (const auto& [a, bb] : pairs) {
      // The numbers 0 to 3 must mean the same here as in the script's ops table.
      for (int op = 0; op < 4; ++op) {
        out << op << "|" << operand(a) << "|" << operand(bb) << "\n";
        const auto result = PC::clipperPolygons(PC::pathFromPath(a, bb, op));
        // No result counts as area 0. The area is signed, so outer contours must come out positive
        // and holes negative to match Shapely's figure.
        ours.push_back(result ? PC::signedArea(*result) : 0);
      }
    }
  }
  std::string output;
  // Debian's interpreter, where python3-shapely is installed.
  ASSERT_EQ(vltest::runCommand("/usr/bin/python3 " + script + " " + input, &output), 0) << output;
  std::istringstream lines(output);
  size_t i = 0, nonTrivial = 0;
  for (double shapely; lines >> shapely; ++i) {
    // Stops before reading past the end if the script prints more numbers than there are cases;
    // the count check after the loop catches too few.
    ASSERT_LT(i, ours.size());
    // The tolerance is relative, 0.01 for an area of 10,000, with a floor so that an area of 0
    // does not demand exact equality.
    const double tol = std::max(1e-6 * std::abs(shapely), 1e-6);
    EXPECT_NEAR(ours[i], shapely, tol) << "case " << i / 4 << " op " << i % 4;
    if (shapely > 1) ++nonTrivial;
  }
  EXPECT_EQ(i, ours.size());
  // Two empty results agree trivially. With 43 pairs and 4 operations, more than 129 of the 172
  // areas must exceed 1.
  EXPECT_GT(nonTrivial, ours.size() * 3 / 4);
}
