#include "Platform/Text/TextLayout.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <sstream>
#include <thread>

#include "Support/TestEnvironment.h"

namespace {

struct LayoutCase {
  const char* name;
  std::string file;    // a font file, or none for the family
  std::string family;  // resolved by the font database
  bool bold;
  double size;
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

vl::AttributedString textIn(const LayoutCase& c) {
  vl::FontDescriptor font;
  font.file = c.file;
  font.family = c.family;
  font.bold = c.bold;
  font.size = c.size;
  vl::TextAttributes attributes;
  attributes.font = font;
  return vl::AttributedString("SALE Vellora 3D", attributes);
}

// Draws the text's letters the way a window does: antialiased at fractional
// positions, so that the font's glyph images are made for sub-pixel offsets.
void paintLikeAWindow(const LayoutCase& c) {
  QImage image(600, 80, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::TextAntialiasing);
  for (const double pixelSize : {11.0, 13.0, c.size}) {
    QFont font = vl::fontForDescriptor(*textIn(c).runs().front().attributes.font);
    font.setPixelSize(int(pixelSize));
    painter.setFont(font);
    for (const double offset : {0.0, 0.25, 0.5, 0.75, 0.3})
      painter.drawText(QPointF(3 + offset, 40 + offset), QStringLiteral("SALE Vellora 3D"));
  }
}

// The first element where two layouts differ, or empty.
std::string firstDifference(const vl::TextLayoutResult& a, const vl::TextLayoutResult& b) {
  std::ostringstream out;
  out.precision(10);
  if (!(a.usedRect == b.usedRect)) {
    out << "used width " << a.usedRect.width() << " against " << b.usedRect.width();
    return out.str();
  }
  if (a.glyphs.size() != b.glyphs.size()) return "the glyph counts differ";
  for (size_t g = 0; g < a.glyphs.size(); ++g) {
    const vl::BezierPath& p = a.glyphs[g].path;
    const vl::BezierPath& q = b.glyphs[g].path;
    if (!(a.glyphs[g].origin == b.glyphs[g].origin)) return "glyph " + std::to_string(g) + ": the origins differ";
    if (p.elementCount() != q.elementCount()) return "glyph " + std::to_string(g) + ": the element counts differ";
    for (size_t e = 0; e < p.elementCount(); ++e)
      for (int k = 0; k < 3; ++k) {
        const vl::Point u = p.elementAt(e).points[k], v = q.elementAt(e).points[k];
        if (u.x != v.x || u.y != v.y) {
          out << "glyph " << g << ", element " << e << ": (" << u.x << ", " << u.y << ") against (" << v.x << ", "
              << v.y << ")";
          return out.str();
        }
      }
  }
  return {};
}

class TextLayoutAgain : public testing::TestWithParam<LayoutCase> {};

// A layout depends on the text and its fonts only, not on what the program
// drew with the same font before nor on the thread that asks.
TEST_P(TextLayoutAgain, GivesTheFirstLayoutWhateverRanBefore) {
  const LayoutCase& c = GetParam();
  const vl::AttributedString text = textIn(c);
  const vl::TextLayoutResult first = vl::layoutGlyphOutlines(text);
  ASSERT_FALSE(first.glyphs.empty());
  ASSERT_GT(first.usedRect.width(), 0);

  paintLikeAWindow(c);
  EXPECT_EQ(firstDifference(first, vl::layoutGlyphOutlines(text)), "") << "after the window drew the letters";

  vl::TextLayoutResult elsewhere;
  std::thread([&] { elsewhere = vl::layoutGlyphOutlines(text); }).join();
  EXPECT_EQ(firstDifference(first, elsewhere), "") << "laid out on another thread";
}

INSTANTIATE_TEST_SUITE_P(Fonts, TextLayoutAgain,
                         testing::Values(LayoutCase{"DejaVuFile", vltest::dejaVuSansPath(), "", false, 22},
                                         LayoutCase{"DefaultFamily", "", "Helvetica", false, 22},
                                         LayoutCase{"DefaultFamilyBold", "", "Helvetica", true, 36.5},
                                         LayoutCase{"DejaVuSansFamily", "", "DejaVu Sans", false, 60}),
                         [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

}  // namespace
