/*
 * Checks text measuring and truncation against real layouts, and two path helpers against real
 * folders on disk. The text tests first measure a short string and then state what they expect as
 * multiples of that size, so no glyph metrics are written down here. Attributed and plain strings
 * get their font from one helper, which lets the overloads be compared for equality. The last test
 * builds its own folder tree under the sandbox root and depends on nothing from the text tests.
 */
#include <gtest/gtest.h>

#include <cfloat>

#include <QDir>
#include <QFile>

#include "Platform/Foundation/Log.h"
#include "Platform/Text/TextLayout.h"
#include "Support/TestEnvironment.h"
#include "VelloraFileManagerAdditions.h"
#include "VelloraTextGeometrics.h"

namespace {

namespace G = VelloraTextGeometrics;

// Names the family explicitly, so measurements do not depend on a default font, and sets nothing
// else, so two results for one string can differ only through the size.
vl::TextAttributes font(double size) {
  vl::TextAttributes a;
  vl::FontDescriptor d;
  d.family = "DejaVu Sans";
  d.size = size;
  a.font = d;
  return a;
}

vl::AttributedString text(const std::string& s, double size = 12) { return vl::AttributedString(s, font(size)); }

TEST(VelloraTextGeometricsTest, MeasuresTextInABox) {
  EXPECT_EQ(G::sizeForWidth(vl::AttributedString(), 100, 100), vl::Size(0, 0));
  const vl::Size one = G::sizeForWidth(text("Word"), 1000, 1000);
  // Everything below is a multiple of this size, so a zero or tiny result has to stop the test
  // here.
  ASSERT_GT(one.width, 10);
  ASSERT_GT(one.height, 10);
  // A narrow box wraps the words onto lines: taller, no wider than the box.
  const vl::Size wrapped = G::sizeForWidth(text("Word Word Word Word"), float(one.width * 2.5), 1000);
  // A box 2.5 words wide holds two words and the space between them but not a third, so four words
  // make two lines.
  EXPECT_LE(wrapped.width, one.width * 2.5);
  EXPECT_NEAR(wrapped.height, 2 * one.height, 0.5);
  EXPECT_DOUBLE_EQ(G::heightForWidth(text("Word Word Word Word"), float(one.width * 2.5)), wrapped.height);
  // Unlimited width: one line, as wide as the words.
  const double wide = G::widthForHeight(text("Word Word Word Word"), 1000);
  // Four words and three spaces come to more than 3.5 words as long as nothing wraps.
  EXPECT_GT(wide, 3.5 * one.width);
  EXPECT_NEAR(G::heightForWidth(text("Word Word Word Word"), FLT_MAX), one.height, 0.01);
  // Lines below the box's height are left out.
  EXPECT_NEAR(G::sizeForWidth(text("Word Word Word Word"), float(one.width * 1.5), float(one.height * 2.2)).height,
              2 * one.height, 0.5);
}

TEST(VelloraTextGeometricsTest, AFinalLineBreakAddsNoHeight) {
  const double plain = G::heightForWidth(text("Title"), 500);
  ASSERT_GT(plain, 0);
  // The layout itself lays out the empty line after the break.
  vl::TextContainer box;
  box.size = {500, 1000};
  // Without padding the text has the full 500 of the box as its line width.
  box.lineFragmentPadding = 0;
  const vl::TextLayoutResult laidOut = vl::layoutGlyphOutlines(text("Title\n"), box);
  EXPECT_GT(laidOut.extraLineFragmentHeight, 5);
  // With a line height of 14, for example, the layout would use 28 for "Title" and the empty line
  // after it, while heightForWidth below must still answer 14.
  EXPECT_NEAR(laidOut.usedRect.height(), plain + laidOut.extraLineFragmentHeight, 0.5);
  EXPECT_NEAR(G::heightForWidth(text("Title\n"), 500), plain, 0.01);
  // A break between lines is no extra line.
  EXPECT_EQ(vl::layoutGlyphOutlines(text("Title\nTwo"), box).extraLineFragmentHeight, 0);
  EXPECT_NEAR(G::heightForWidth(text("Title\nTwo"), 500), 2 * plain, 0.5);
}

TEST(VelloraTextGeometricsTest, PlainStringsWithAttributesOrAFont) {
  const vl::Size attributed = G::sizeForWidth(text("Measure me", 20), 400, 400);
  EXPECT_EQ(G::sizeForWidth("Measure me", 400, 400, font(20)), attributed);
  EXPECT_DOUBLE_EQ(G::heightForWidth("Measure me", 400, font(20)), G::heightForWidth(text("Measure me", 20), 400));
  EXPECT_DOUBLE_EQ(G::widthForHeight("Measure me", 400, font(20)), G::widthForHeight(text("Measure me", 20), 400));
  // A named copy is needed because font(20) is a temporary: the pointer passed below must refer to
  // something that outlives that expression.
  const vl::FontDescriptor descriptor = *font(20).font;
  EXPECT_EQ(G::sizeForWidth("Measure me", 400, 400, &descriptor), attributed);
  EXPECT_DOUBLE_EQ(G::heightForWidth("Measure me", 400, &descriptor), attributed.height);
  // Compares two different sizes, 20 against 10, to show that the descriptor's size really reaches
  // the measurement.
  EXPECT_GT(G::widthForHeight("Measure me", 400, &descriptor), G::widthForHeight("Measure me", 400, font(10)));

  vl::LogCapture log;
  // The cast states which overload is meant, as a bare nullptr carries no font type.
  EXPECT_EQ(G::sizeForWidth("Measure me", 400, 400, static_cast<const vl::FontDescriptor*>(nullptr)), vl::Size(0, 0));
  EXPECT_EQ(G::heightForWidth("Measure me", 400, static_cast<const vl::FontDescriptor*>(nullptr)), 0);
  EXPECT_EQ(G::widthForHeight("Measure me", 400, static_cast<const vl::FontDescriptor*>(nullptr)), 0);
  // One line for each of the three calls with a null font; the capture starts after the valid
  // calls, so it counts just these.
  EXPECT_EQ(log.lines().size(), 3u);
  EXPECT_TRUE(log.contains("Internal Error 561-3810: Nil font"));
}

TEST(VelloraTextGeometricsTest, TruncatesWithAnEllipsisUntilItFits) {
  const vl::AttributedString long_ = text("Typography");
  // The natural size with no limit in either direction; the boxes below are derived from it.
  const vl::Size whole = G::sizeForWidth(long_, FLT_MAX, FLT_MAX);
  // Fits, or too short to shorten: unchanged.
  EXPECT_EQ(G::attributedStringTruncatedToWidth(long_, float(whole.width + 1), float(whole.height + 1)), long_);
  // Two characters are returned as they are even though a box of 1 by 1 cannot hold them: the
  // length rule comes before the fit.
  EXPECT_EQ(G::attributedStringTruncatedToWidth(text("Ty"), 1, 1), text("Ty"));

  const vl::AttributedString half = G::attributedStringTruncatedToWidth(long_, float(whole.width / 2), 100);
  // The single character "…" takes three bytes in UTF-8, so the sizes and substrings below count
  // bytes.
  const std::string ellipsis = "\xE2\x80\xA6";
  // Sizes are unsigned: with a result shorter than the ellipsis the subtraction in the next check
  // would wrap round.
  ASSERT_GE(half.string().size(), ellipsis.size());
  EXPECT_EQ(half.string().substr(half.string().size() - ellipsis.size()), ellipsis);
  // Measured again without limits, so that wrapping cannot hide a line that is too wide.
  EXPECT_LE(G::sizeForWidth(half, FLT_MAX, FLT_MAX).width, whole.width / 2);
  // The start of the text is kept, and one character more would not fit.
  const std::string kept = half.string().substr(0, half.string().size() - ellipsis.size());
  ASSERT_GT(kept.size(), 0u);
  EXPECT_EQ(long_.string().substr(0, kept.size()), kept);
  // The text is ASCII, so one more byte is one more character: had "Typo" been kept, this would
  // measure "Typog…".
  const vl::AttributedString longer = text(long_.string().substr(0, kept.size() + 1) + ellipsis);
  EXPECT_GT(G::sizeForWidth(longer, FLT_MAX, FLT_MAX).width, whole.width / 2);
  // The "…" keeps the font of the text.
  EXPECT_EQ(half.attributesAtIndex(half.length() - 1).font, font(12).font);
  // Nothing fits: the "…" alone is left.
  EXPECT_EQ(G::attributedStringTruncatedToWidth(long_, 1, 100).string(), ellipsis);
  // Too tall is too large as well.
  EXPECT_EQ(G::attributedStringTruncatedToWidth(long_, 1000, float(whole.height / 2)).string(), ellipsis);
}

TEST(VelloraFileManagerAdditionsTest, SubfoldersAndTheFirstExistingPath) {
  namespace F = VelloraFileManagerAdditions;
  const std::string root = vltest::sandboxRoot() + "/file-manager";
  QDir(QString::fromStdString(root)).removeRecursively();
  // Created out of order on purpose, so the sorted list expected below cannot come from creation
  // order. The hidden folder must be listed too.
  for (const char* folder : {"b folder", "a folder", ".hidden folder"})
    QDir().mkpath(QString::fromStdString(root + "/" + folder));
  QFile file(QString::fromStdString(root + "/c file"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  EXPECT_EQ(F::directoryContentsOnlyDirectoriesAtPath(root),
            (std::vector<std::string>{".hidden folder", "a folder", "b folder"}));
  // A missing path and a path that names a file both give an empty list.
  EXPECT_TRUE(F::directoryContentsOnlyDirectoriesAtPath(root + "/missing").empty());
  EXPECT_TRUE(F::directoryContentsOnlyDirectoriesAtPath(root + "/c file").empty());

  // The order of the array decides: the folder exists as well but comes after the file. Files and
  // folders both count as existing.
  EXPECT_EQ(F::fileExistPathFromPathArray({root + "/missing", root + "/c file", root + "/a folder"}), root + "/c file");
  EXPECT_EQ(F::fileExistPathFromPathArray({root + "/missing", root + "/a folder"}), root + "/a folder");
  EXPECT_EQ(F::fileExistPathFromPathArray({root + "/missing", ""}), std::nullopt);
  EXPECT_EQ(F::fileExistPathFromPathArray({}), std::nullopt);
}

}  // namespace
