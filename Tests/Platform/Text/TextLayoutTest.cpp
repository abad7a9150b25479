#include "Platform/Text/TextLayout.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "Platform/Text/FontLookup.h"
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

double widthIn(const std::string& family) {
  vl::FontDescriptor font;
  font.family = family;
  font.size = 40;
  vl::TextAttributes attributes;
  attributes.font = font;
  return vl::measureText(vl::AttributedString("Wavy Serif", attributes)).width;
}

// A font the program registers later is used by the layouts after it, even
// for a family that earlier layouts had to replace.
TEST(TextLayoutFonts, AFontRegisteredLaterIsUsedByTheNextLayouts) {
  std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(bytes.empty());
  // DejaVu Serif renamed in its name table: "Relayo Serif".
  const auto replaceAll = [&](const std::string& from, const std::string& to) {
    for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
      bytes.replace(at, from.size(), to);
  };
  replaceAll("DejaVu", "Relayo");
  replaceAll(std::string("\0D\0e\0j\0a\0V\0u", 12), std::string("\0R\0e\0l\0a\0y\0o", 12));
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/relayo-serif.ttf";
  std::ofstream(path, std::ios::binary) << bytes;

  const double serif = widthIn("DejaVu Serif");
  const double replaced = widthIn("Relayo Serif");
  ASSERT_GT(serif, 0);
  ASSERT_NE(replaced, serif) << "the family is not installed yet";
  const int id = vl::registerApplicationFont(path);
  ASSERT_GE(id, 0);
  EXPECT_EQ(widthIn("Relayo Serif"), serif);
  vl::unregisterApplicationFont(id);
  EXPECT_EQ(widthIn("Relayo Serif"), replaced) << "after the font is gone again";
}

}  // namespace
