/*
 * Checks the conversion of attributed text into glyph outlines against numbers read straight from
 * the font through QRawFont. The text goes through vl::layoutGlyphOutlines, which answers glyph
 * origins and paths, and through the VLToolBox calls, which answer a path array or a measured
 * rectangle. Expected positions are sums of raw advances inside a box 1000 points wide with 5
 * points of padding at either side, so full lines run from 5 to 995. Heights count upwards, so
 * later lines have smaller y values.
 */
#include <gtest/gtest.h>

#include <QPainterPath>
#include <QRawFont>
#include <cmath>

#include "Geometry/VLToolBox.h"
#include "Platform/Text/TextLayout.h"
#include "Support/TestEnvironment.h"

using vl::AttributedString;
using vl::BezierPath;
using vl::PathElement;
using vl::Point;

namespace {

// The font is named by file, so the layout and rawDejaVu read the same face and their metrics can
// be compared closely.
vl::TextAttributes dejaVu(double size) {
  vl::TextAttributes a;
  vl::FontDescriptor f;
  f.file = vltest::dejaVuSansPath();
  f.size = size;
  a.font = f;
  return a;
}

// Hinting is turned off because it can round advances and pull outline points onto the pixel grid,
// which would break comparisons as tight as 1e-6.
QRawFont rawDejaVu(double size) {
  return QRawFont(QString::fromStdString(vltest::dejaVuSansPath()), size, QFont::PreferNoHinting);
}

// Only the first glyph is used, and front() needs at least one, so the string must not be empty.
quint32 glyphFor(const QRawFont& raw, const char* s) { return raw.glyphIndexesForString(QString::fromUtf8(s)).front(); }

// The advance is asked for one glyph alone, so no pair kerning enters the sum.
double advance(const QRawFont& raw, const char* s) {
  return raw.advancesForGlyphIndexes(QList<quint32>{glyphFor(raw, s)}).front().x();
}

}  // namespace

TEST(TextOutlines, OneOutlinePerShownGlyphEqualToTheFontsOwn) {
  const AttributedString text("A B", dejaVu(24));
  const auto array = VLToolBox::bezierPathArrayWithAttributedString(&text);
  ASSERT_TRUE(array);
  ASSERT_EQ(array->count(), 2u);  // the blank has no outline

  // The layout keeps the blank as a glyph of its own, so B is glyph 2 here but object 1 in the
  // path array.
  const vl::TextLayoutResult layout = vl::layoutGlyphOutlines(text);
  ASSERT_EQ(layout.glyphs.size(), 3u);
  const QRawFont raw = rawDejaVu(24);
  ASSERT_TRUE(raw.isValid());
  // Glyph origins: the line starts after the 5-point padding, the baseline one ascent below the top.
  const vl::GlyphOutline& a = layout.glyphs[0];
  const vl::GlyphOutline& b = layout.glyphs[2];
  EXPECT_EQ(a.glyphIndex, glyphFor(raw, "A"));
  EXPECT_EQ(b.glyphIndex, glyphFor(raw, "B"));
  EXPECT_NEAR(a.origin.x, 5, 1e-6);
  EXPECT_NEAR(b.origin.x, 5 + advance(raw, "A") + advance(raw, " "), 0.01);
  // Origins count upwards from the bottom of the used rectangle, hence its height minus the
  // ascent.
  EXPECT_NEAR(a.origin.y, layout.usedRect.height() - raw.ascent(), 0.01);
  EXPECT_NEAR(a.origin.y, b.origin.y, 1e-9);

  // Each outline is the font's outline, flipped to y up and moved to its origin.
  for (const vl::GlyphOutline* g : {&a, &b}) {
    const QPainterPath own = raw.pathForGlyph(g->glyphIndex);
    std::vector<Point> expected;
    for (int i = 0; i < own.elementCount(); ++i)
      expected.push_back({g->origin.x + own.elementAt(i).x, g->origin.y - own.elementAt(i).y});
    // QPainterPath stores a cubic as three elements in a row and has no close element, while a
    // CurveTo here holds three points at once. Flattening both sides to plain point lists makes
    // them comparable.
    std::vector<Point> got;
    for (const auto& e : g->path.elements()) {
      if (e.type == PathElement::CurveTo)
        got.insert(got.end(), {e.points[0], e.points[1], e.points[2]});
      else if (e.type != PathElement::ClosePath)
        got.push_back(e.points[0]);
    }
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].x, expected[i].x, 1e-6);
      EXPECT_NEAR(got[i].y, expected[i].y, 1e-6);
    }
  }
  // the paths in the array are those outlines
  EXPECT_TRUE(*array->objectAtIndex(1) == b.path);
  EXPECT_TRUE(VLToolBox::bezierFromAttributedString(&text));

  // Text without a visible glyph answers no array at all instead of an empty one, and so does a
  // null pointer.
  const AttributedString blanks("   ", dejaVu(24));
  EXPECT_FALSE(VLToolBox::bezierPathArrayWithAttributedString(&blanks));
  EXPECT_FALSE(VLToolBox::bezierPathArrayWithAttributedString(nullptr));
  const AttributedString empty;
  EXPECT_FALSE(VLToolBox::bezierPathArrayWithAttributedString(&empty));
}

TEST(TextOutlines, LongLinesWrapInsideTheBox) {
  std::string s;
  // 200 characters at 36 points need far more than the 990 points between the paddings, so several
  // lines must result.
  for (int i = 0; i < 40; ++i) s += "word ";
  const AttributedString text(s, dejaVu(36));
  const vl::TextLayoutResult layout = vl::layoutGlyphOutlines(text);
  ASSERT_FALSE(layout.glyphs.empty());
  const double firstY = layout.glyphs.front().origin.y;
  const double lastY = layout.glyphs.back().origin.y;
  EXPECT_GT(firstY, lastY);  // the first line lies above the later ones
  for (const auto& g : layout.glyphs) {
    // Blanks have no outline and therefore no bounds worth comparing with the right edge.
    if (g.path.isEmpty()) continue;
    EXPECT_LE(g.path.bounds().maxX(), 995.0 + 1e-6);
  }
  // The box is 1000 high: text that would need more lines is cut.
  std::string tall;
  for (int i = 0; i < 60; ++i) tall += "line\n";
  const AttributedString many(tall, dejaVu(36));
  const auto cut = VLToolBox::bezierPathArrayWithAttributedString(&many);
  ASSERT_TRUE(cut);
  const double lineHeight = rawDejaVu(36).ascent() + rawDejaVu(36).descent();
  // Each whole line that fits shows four outlines, and line breaks show none. With a line height
  // of 42, for example, floor(1000 / 42) = 23 lines would give 92 outlines.
  EXPECT_EQ(cut->count(), 4u * static_cast<size_t>(std::floor(1000 / lineHeight)));
  EXPECT_LE(cut->bounds().height(), 1000);
}

TEST(TextOutlines, AlignmentLineSpacingAndKerning) {
  auto originsOf = [](const AttributedString& t) {
    std::vector<Point> o;
    for (const auto& g : vl::layoutGlyphOutlines(t).glyphs) o.push_back(g.origin);
    return o;
  };
  const QRawFont raw = rawDejaVu(20);
  struct Case { vl::TextAlignment alignment; double expectedRight; };
  // The line HH is two advances wide. Centred on 500, it ends one advance to the right of the
  // middle; right-aligned, it ends at the padding, 995.
  for (const Case& c : {Case{vl::TextAlignment::Right, 995}, Case{vl::TextAlignment::Center, 500 + advance(raw, "H")}}) {
    vl::TextAttributes a = dejaVu(20);
    vl::ParagraphStyle style;
    style.alignment = c.alignment;
    a.paragraphStyle = style;
    const auto o = originsOf(AttributedString("HH", a));
    ASSERT_EQ(o.size(), 2u);
    EXPECT_NEAR(o[1].x + advance(raw, "H"), c.expectedRight, 0.02);
  }
  vl::TextAttributes spaced = dejaVu(20);
  vl::ParagraphStyle style;
  style.lineSpacing = 10;
  spaced.paragraphStyle = style;
  // The line break yields no glyph, so index 1 is the H of the second line. Subtracting the tight
  // distance from the loose one cancels the line height and leaves only the extra 10.
  const auto tight = originsOf(AttributedString("H\nH", dejaVu(20)));
  const auto loose = originsOf(AttributedString("H\nH", spaced));
  EXPECT_NEAR((loose[0].y - loose[1].y) - (tight[0].y - tight[1].y), 10, 1e-6);

  // An unset kerning uses the font's own pairs, an explicit 0 switches them off, and any other
  // value is added on top of them. The three layouts below differ in this alone.
  vl::TextAttributes off = dejaVu(40);
  off.kerning = 0.0;
  vl::TextAttributes extra = dejaVu(40);
  extra.kerning = 5.0;
  const auto kerned = originsOf(AttributedString("AV", dejaVu(40)));
  const auto plain = originsOf(AttributedString("AV", off));
  const auto wide = originsOf(AttributedString("AV", extra));
  EXPECT_NEAR(plain[1].x - plain[0].x, rawDejaVu(40).advancesForGlyphIndexes({glyphFor(rawDejaVu(40), "A")}).front().x(), 0.01);
  EXPECT_LT(kerned[1].x, plain[1].x - 0.5);  // the pair is kerned
  EXPECT_NEAR(wide[1].x - kerned[1].x, 5, 0.01);  // added to the font's kerning

  // runs: a larger second word moves the baseline of the whole line down equally
  AttributedString mixed("ab", dejaVu(10));
  // The range covers only the b, which splits the text into one run of 10 points and one of 30.
  mixed.setAttributes(dejaVu(30), vl::Range{1, 1});
  ASSERT_EQ(mixed.runs().size(), 2u);
  const auto m = vl::layoutGlyphOutlines(mixed);
  ASSERT_EQ(m.glyphs.size(), 2u);
  EXPECT_NEAR(m.glyphs[0].origin.y, m.glyphs[1].origin.y, 1e-9);
  // The size ratio is 3 and a b is taller than an a, so a factor of 2.5 leaves room.
  EXPECT_GT(m.glyphs[1].path.bounds().height(), 2.5 * m.glyphs[0].path.bounds().height());

  // The measured width is that of the text alone, without the padding. The height may exceed
  // ascent plus descent by up to one point.
  const vl::Rect measured = VLToolBox::boundingRectForAttributedString(AttributedString("HH", dejaVu(20)));
  EXPECT_NEAR(measured.width(), 2 * advance(raw, "H"), 0.02);
  EXPECT_GE(measured.height(), raw.ascent() + raw.descent());
  EXPECT_LE(measured.height(), raw.ascent() + raw.descent() + 1);
}

// Letter spacing widens each line by (n - 1) steps: a centred line stays
// centred in the box and a right-aligned one keeps its right edge.
TEST(TextOutlines, SpacingKeepsCentredAndRightAlignedLinesInPlace) {
  const QRawFont raw = rawDejaVu(20);
  const double h = advance(raw, "H");
  // With h = 15 and a kerning of 6, HHH is 3 * 15 + 2 * 6 = 57 wide, so centred it starts at 500 -
  // 28.5 = 471.5. With -2 it shrinks to 41 and starts at 954 when right-aligned.
  struct Case {
    vl::TextAlignment alignment;
    double kerning;
    double expectedLeft;  // of the first glyph's origin, for "HHH" in the 1000-point box
  } cases[] = {{vl::TextAlignment::Left, 6, 5},
               {vl::TextAlignment::Center, 6, 500 - (3 * h + 2 * 6) / 2},
               {vl::TextAlignment::Right, 6, 995 - (3 * h + 2 * 6)},
               {vl::TextAlignment::Center, 0, 500 - 3 * h / 2},
               {vl::TextAlignment::Right, -2, 995 - (3 * h - 2 * 2)}};
  for (const Case& c : cases) {
    vl::TextAttributes a = dejaVu(20);
    vl::ParagraphStyle style;
    style.alignment = c.alignment;
    a.paragraphStyle = style;
    a.kerning = c.kerning;
    const vl::TextLayoutResult layout = vl::layoutGlyphOutlines(AttributedString("HHH", a));
    ASSERT_EQ(layout.glyphs.size(), 3u);
    EXPECT_NEAR(layout.glyphs[0].origin.x, c.expectedLeft, 0.05) << int(c.alignment) << " " << c.kerning;
    // Two steps lie between the first and the third glyph, which shows that the spacing is applied
    // evenly and not only used for placing the line.
    EXPECT_NEAR(layout.glyphs[2].origin.x - layout.glyphs[0].origin.x, 2 * (h + c.kerning), 0.05);
  }
}
