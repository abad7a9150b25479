// Every warp type against an independent reference (WarpReference.py, written
// from the warp formulas): a glyph outline of DejaVu Sans and a rectangle,
// warped with their bound path, compared point by point.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "Geometry/VLToolBox.h"
#include "Geometry/VLTransformConverter.h"
#include "Support/TestEnvironment.h"

using vl::BezierPath;
using vl::PathElement;
using vl::Point;

namespace {

std::shared_ptr<VLBezierPathArray> glyphAndRectangle() {
  vl::TextAttributes a;
  vl::FontDescriptor f;
  f.file = vltest::dejaVuSansPath();
  f.size = 72;
  a.font = f;
  const vl::AttributedString text("g", a);
  auto glyphs = VLToolBox::bezierPathArrayWithAttributedString(&text);
  if (!glyphs || glyphs->count() != 1) return nullptr;
  auto array = std::make_shared<VLBezierPathArray>();
  array->addObject(glyphs->objectAtIndex(0));
  const vl::Rect g = glyphs->bounds();
  array->addObject(BezierPath::withRect(vl::Rect(g.maxX() + 12, g.minY() + 9, 61, 37)));
  return array;
}

std::string num(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}
std::string pt(Point p) { return "[" + num(p.x) + "," + num(p.y) + "]"; }
std::string rect(const vl::Rect& r) {
  return "[" + num(r.minX()) + "," + num(r.minY()) + "," + num(r.width()) + "," + num(r.height()) + "]";
}
std::string points(const std::vector<Point>& ps) {
  std::string s = "[";
  for (size_t i = 0; i < ps.size(); ++i) s += (i ? "," : "") + pt(ps[i]);
  return s + "]";
}

std::string pathJson(const BezierPath& path) {
  std::string s = "[";
  bool first = true;
  for (const auto& e : path.elements()) {
    s += first ? "" : ",";
    first = false;
    switch (e.type) {
      case PathElement::MoveTo: s += "[\"M\"," + pt(e.points[0]) + "]"; break;
      case PathElement::LineTo: s += "[\"L\"," + pt(e.points[0]) + "]"; break;
      case PathElement::CurveTo:
        s += "[\"C\"," + pt(e.points[0]) + "," + pt(e.points[1]) + "," + pt(e.points[2]) + "]";
        break;
      case PathElement::ClosePath: s += "[\"Z\"]"; break;
    }
  }
  return s + "]";
}

std::string envelopeJson(const VLSplines* s) {
  if (!s) return "null";
  if (s->middleSpline()) return "{\"middle\":" + points(*s->middleSpline()) + "}";
  if (s->upSpline() && s->downSpline())
    return "{\"up\":" + points(*s->upSpline()) + ",\"down\":" + points(*s->downSpline()) +
           ",\"segments\":" + std::to_string(s->countSpline()) + "}";
  return "null";
}

// The test's random source; the reference implements the same generator.
struct Lcg {
  uint64_t state;
  int operator()() {
    state = (state * 1103515245u + 12345u) % 2147483648u;
    return static_cast<int>((state >> 16) & 0x7FFF);
  }
};

std::shared_ptr<VLSplines> envelopeFor(VLTransformType type) {
  auto s = std::make_shared<VLSplines>();
  switch (type) {
    case VLTransformFrame:
      s->setOneSpline({{-10, -5}, {150, 12}, {4, 95}, {140, 122}}, 4);
      return s;
    case VLTransformSplineCurve: {
      vl::Array up, down;
      const Point u[8] = {{0, 90}, {20, 120}, {35, 60}, {50, 95}, {80, 70}, {100, 100}, {120, 130}, {140, 92}};
      const Point d[8] = {{0, 0}, {25, -20}, {40, 15}, {55, 5}, {75, 30}, {95, -5}, {125, -25}, {140, 3}};
      for (int i = 0; i < 8; ++i) {
        up.emplace_back(vl::stringFromPoint(u[i]));
        down.emplace_back(vl::stringFromPoint(d[i]));
      }
      EXPECT_TRUE(s->setUpSpline(up, down));
      return s;
    }
    case VLTransformOneLine:
      s->setOneSpline({{0, -8}, {-6, 45}, {5, 100}, {40, 70}, {110, 20}, {150, 10}, {160, 50}, {145, 90}}, 8);
      return s;
    case VLTransformAlongLine:
      s->setOneSpline({{0, 0}, {60, 80}, {140, -40}, {200, 30}}, 4);
      return s;
    default:
      // The warp unit hands formula types an envelope without points.
      return VLSplines::splinesWithTransform(type, {100, 100});
  }
}

struct Factors {
  double f1, f2;
};

// Strengths per type: each branch of a formula gets a case.
const std::map<VLTransformType, std::vector<Factors>>& factorTable() {
  static const std::map<VLTransformType, std::vector<Factors>> table = {
      {0, {{0.3, 0}, {-0.4, 0}}},   {1, {{0.4, 0}, {-0.3, 0}}},    {2, {{0.5, 0}, {-0.5, 0}}},
      {3, {{0.2, 0}, {-0.6, 0}}},   {4, {{0.2, 0}, {-0.3, 0}}},    {5, {{0.3, 0}, {-0.3, 0}}},
      {6, {{0.3, 0}, {-0.2, 0}}},   {7, {{0.25, 0}, {-0.15, 0}}},  {8, {{0.4, 0}, {-0.4, 0}}},
      {9, {{0.4, 0}, {-0.4, 0}}},   {10, {{0.3, 0}, {-0.3, 0}}},   {11, {{0.3, 0}, {-0.3, 0}}},
      {12, {{0.3, 0}, {-0.2, 0}}},  {13, {{0.4, 0}, {-0.4, 0}}},   {14, {{-0.5, 0}, {0.7, 0.3}, {-2, 0}}},
      {15, {{-0.8, 0}, {0.5, 0}}},  {16, {{0.2, 0.5}, {-0.3, 1}}}, {17, {{0.3, 0}, {-0.3, 0}}},
      {18, {{0.2, 0}}},             {19, {{0.2, 0}}},              {20, {{0.2, 0}}},
      {21, {{0.2, 0}}},             {22, {{0.6, 0}, {-0.2, 0}}},   {23, {{-0.5, 0.2}, {0.4, 0}}},
      {24, {{-0.8, 0}, {0.3, 0}}},
  };
  return table;
}

std::vector<Point> elementPoints(const BezierPath::Element& e) {
  switch (e.type) {
    case PathElement::CurveTo: return {e.points[0], e.points[1], e.points[2]};
    case PathElement::ClosePath: return {};
    default: return {e.points[0]};
  }
}

void expectPathMatches(const BezierPath& got, const QJsonArray& expected, double tolerance, const std::string& what) {
  ASSERT_EQ(got.elementCount(), static_cast<size_t>(expected.size())) << what;
  static const std::map<QString, PathElement> kinds = {{"M", PathElement::MoveTo},
                                                       {"L", PathElement::LineTo},
                                                       {"C", PathElement::CurveTo},
                                                       {"Z", PathElement::ClosePath}};
  for (size_t i = 0; i < got.elementCount(); ++i) {
    const QJsonArray el = expected[static_cast<qsizetype>(i)].toArray();
    const BezierPath::Element& e = got.elementAt(i);
    ASSERT_EQ(e.type, kinds.at(el[0].toString())) << what << " element " << i;
    const std::vector<Point> ps = elementPoints(e);
    ASSERT_EQ(ps.size(), static_cast<size_t>(el.size() - 1)) << what << " element " << i;
    for (size_t k = 0; k < ps.size(); ++k) {
      const QJsonArray q = el[static_cast<qsizetype>(k + 1)].toArray();
      EXPECT_NEAR(ps[k].x, q[0].toDouble(), tolerance) << what << " element " << i << " point " << k;
      EXPECT_NEAR(ps[k].y, q[1].toDouble(), tolerance) << what << " element " << i << " point " << k;
    }
  }
}

class WarpGolden : public ::testing::TestWithParam<VLTransformType> {
 protected:
  void TearDown() override { VLTransformConverter::setRandomSource(nullptr); }
};

TEST_P(WarpGolden, GlyphAndRectangleMatchTheReference) {
  const VLTransformType type = GetParam();
  const auto input = glyphAndRectangle();
  ASSERT_TRUE(input);
  const vl::Rect bounds = input->bounds();
  input->setBoundPath(VLTransformConverter::createBoundPath(bounds, type));
  const auto envelope = envelopeFor(type);
  // Along_Line goes through arc lengths of flattened curves; the reference
  // measures them on a much finer polyline.
  const double tolerance = type == VLTransformAlongLine ? 0.05 : 1e-7;

  for (const Factors& f : factorTable().at(type)) {
    SCOPED_TRACE("type " + std::to_string(type) + " f1 " + num(f.f1) + " f2 " + num(f.f2));
    const uint64_t seed = 20240611;
    VLTransformConverter::setRandomSource(Lcg{seed});
    const auto warped = VLTransformConverter::processArrayPath(input, type, envelope, f.f1, f.f2);
    ASSERT_TRUE(warped);
    ASSERT_EQ(warped->count(), input->count());

    std::string json = "{\"type\":" + std::to_string(type) + ",\"f1\":" + num(f.f1) + ",\"f2\":" + num(f.f2) +
                       ",\"seed\":" + std::to_string(seed) + ",\"bounds\":" + rect(bounds) +
                       ",\"envelope\":" + envelopeJson(envelope.get()) + ",\"pathBounds\":[";
    for (size_t i = 0; i < input->count(); ++i) json += (i ? "," : "") + rect(input->objectAtIndex(i)->bounds());
    json += "],\"paths\":[";
    for (size_t i = 0; i < input->count(); ++i) json += (i ? "," : "") + pathJson(*input->objectAtIndex(i));
    json += "]}";
    const std::string inFile = vltest::sandboxRoot() + "/warp-case.json";
    std::ofstream(inFile) << json;
    std::string out;
    ASSERT_EQ(vltest::runCommand("python3 " VELLORA_TESTS_DIR "/Geometry/WarpReference.py < " + inFile, &out), 0);
    const QJsonObject expected = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
    ASSERT_TRUE(expected.contains("bound")) << out;

    expectPathMatches(*warped->boundPath(), expected["bound"].toArray(), tolerance, "bound path");
    const QJsonArray paths = expected["paths"].toArray();
    ASSERT_EQ(static_cast<size_t>(paths.size()), warped->count());
    for (size_t i = 0; i < warped->count(); ++i)
      expectPathMatches(*warped->objectAtIndex(i), paths[static_cast<qsizetype>(i)].toArray(), tolerance,
                        "path " + std::to_string(i));
  }
}

INSTANTIATE_TEST_SUITE_P(AllTypes, WarpGolden, ::testing::Range<VLTransformType>(0, 25),
                         [](const ::testing::TestParamInfo<VLTransformType>& info) {
                           std::string t = VLTransformTypeTitle(info.param);
                           for (char& c : t)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return std::to_string(info.param) + "_" + t;
                         });

}  // namespace
