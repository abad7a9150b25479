// The text inspector's pure rules: the rich-text conversion between the
// model's attributed text and a Qt text document, the kerning and
// line-spacing convertors and their field values, and the alignment tags.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "Support/TestText.h"
#include "Window/VLKerningConvertor.h"
#include "Window/VLLinespacingConvertor.h"
#include "Window/VLRichTextConvertor.h"

namespace {

using vl::AttributedString;
using vl::TextAttributes;
namespace conv = VLRichTextConvertor;

// A grey that no model colour in these tests uses, so a display colour that leaked into the text
// read back would make the comparisons fail.
const QColor kDisplay = QColor::fromRgbF(0.79f, 0.79f, 0.79f);

// Takes the attributes of the first run of a one-letter text; the text must not be empty, since
// front() needs a run. The tests below count on these attributes holding a font and no colour.
TextAttributes dejaVu(double size = 40) { return vltest::dejaVuText("x", size).runs().front().attributes; }

vl::ParagraphStyle paragraph(vl::TextAlignment alignment, double multiple = 0, double lineSpacing = 0,
                             double paragraphSpacing = 0) {
  vl::ParagraphStyle p;
  p.alignment = alignment;
  p.lineHeightMultiple = multiple;
  p.lineSpacing = lineSpacing;
  p.paragraphSpacing = paragraphSpacing;
  return p;
}

// Text from pieces, each with its attributes.
AttributedString pieces(std::initializer_list<std::pair<const char*, TextAttributes>> parts) {
  AttributedString out;
  for (const auto& [text, attributes] : parts) out.append(AttributedString(text, attributes));
  return out;
}

// One text that must come back from the document unchanged; the name only labels failures.
struct RoundTrip {
  const char* name;
  AttributedString text;
};

// Each case holds something a QTextDocument could lose or merge: unset values, empty paragraphs,
// trailing newlines, surrogate pairs and a line separator.
std::vector<RoundTrip> roundTrips() {
  TextAttributes red = dejaVu();
  // 0.123456789 falls between the steps of QColor's 16-bit components (about 8090.7 of 65535), so
  // it comes back equal only if the model's own doubles are kept beside the Qt format.
  red.color = vl::RGBAColor{0.9, 0.1, 0.123456789, 0.5};
  red.kerning = 2.25;
  TextAttributes plainKernOff;
  // Kerning 0 is a set value and differs from no kerning at all. The case that puts the two side
  // by side checks that they stay separate runs.
  plainKernOff.kerning = 0;
  TextAttributes filed;
  // The whole descriptor must come back equal, including the file path, which a QFont has no place
  // for. Reading the font back from the QFont alone would not be enough.
  filed.font = vl::FontDescriptor{"Some Family", "Some-BoldItalic", "/fonts/some.ttf", 33.5, true, true};
  TextAttributes centred = dejaVu(20), right = dejaVu(30);
  centred.paragraphStyle = paragraph(vl::TextAlignment::Center, 1.5);
  // The multiple stays 0 here and must return as 0, although the line-spacing field shows such a
  // style as 1.
  right.paragraphStyle = paragraph(vl::TextAlignment::Right, 0, 3, 4);
  TextAttributes justified = dejaVu();
  justified.paragraphStyle = paragraph(vl::TextAlignment::Justified);
  TextAttributes natural = dejaVu();
  natural.paragraphStyle = paragraph(vl::TextAlignment::Natural, 2);
  return {
      {"empty", AttributedString()},
      {"no attributes", AttributedString("Hello")},
      {"font, colour and kerning", AttributedString("Vellora", red)},
      {"kerning off is not the font's kerning", pieces({{"ab", plainKernOff}, {"cd", TextAttributes{}}})},
      {"a carried font", AttributedString("Ab", filed)},
      {"runs inside a line", pieces({{"Ve", red}, {"llo", dejaVu()}, {"ra", red}})},
      {"paragraphs with their styles", pieces({{"One\n", centred}, {"Two", right}, {"\n", right}})},
      {"empty paragraphs", pieces({{"\n\n", centred}, {"x", centred}})},
      {"justified and natural", pieces({{"J\n", justified}, {"N", natural}})},
      {"a character outside the basic plane", pieces({{"A\xF0\x9F\x98\x80", red}, {"B", dejaVu()}})},
      {"a line break inside a paragraph", AttributedString("a\xE2\x80\xA8" "b", red)},
  };
}

// characterCount() includes the final block separator that Qt always keeps, hence the minus one:
// "A", an emoji and "B" are 1 + 2 + 1 = 4 UTF-16 units, and the document counts 5. An empty text
// gives 1 - 1 = 0.
TEST(VLRichTextConvertorTest, ModelTextSurvivesTheDocument) {
  for (const RoundTrip& c : roundTrips()) {
    QTextDocument document;
    conv::setText(document, c.text, kDisplay);
    // Positions in the document are the model's UTF-16 positions.
    EXPECT_EQ(static_cast<size_t>(document.characterCount() - 1), c.text.length()) << c.name;
    const AttributedString back = conv::text(document);
    // The characters and the runs are compared separately, so a failure tells whether text or
    // attributes were lost.
    EXPECT_EQ(back.string(), c.text.string()) << c.name;
    EXPECT_EQ(back.runs(), c.text.runs()) << c.name;
  }
}

// Copying and pasting inside the view go through the selection's model text.
TEST(VLRichTextConvertorTest, SelectionsAndInsertionsKeepTheModelText) {
  TextAttributes red = dejaVu(), centred = dejaVu(20);
  red.color = vl::RGBAColor{1, 0, 0, 1};
  centred.paragraphStyle = paragraph(vl::TextAlignment::Center, 1.5);
  // The positions used below are a 0, b 1, newline 2, c 3, d 4. The newline belongs to the red run
  // and has no paragraph style, while the second paragraph is centred.
  const AttributedString model = pieces({{"ab", red}, {"\n", red}, {"cd", centred}});
  QTextDocument document;
  conv::setText(document, model, kDisplay);
  // Both ends are cursor positions between characters, so the end is exclusive: 1 to 4 is "b", the
  // newline and "c". The selection 2 to 3 holds only the paragraph break, which must still bring
  // its attributes.
  struct Selection {
    int from, to;
    AttributedString expected;
  } selections[] = {{1, 4, pieces({{"b\n", red}, {"c", centred}})},
                    {0, 2, pieces({{"ab", red}})},
                    {2, 3, pieces({{"\n", red}})},
                    {3, 5, pieces({{"cd", centred}})},
                    {2, 2, AttributedString()}};
  for (const Selection& c : selections) {
    QTextCursor cursor(&document);
    cursor.setPosition(c.from);
    cursor.setPosition(c.to, QTextCursor::KeepAnchor);
    EXPECT_EQ(conv::selectedText(cursor), c.expected) << c.from << "-" << c.to;
  }
  // Pasting "b\nc" over "d".
  QTextCursor cursor(&document);
  cursor.setPosition(4);
  cursor.setPosition(5, QTextCursor::KeepAnchor);
  // The selected "d" is replaced, so "ab\ncd" becomes "ab\ncb\nc". The old "c" before the
  // selection keeps its own attributes.
  conv::insertText(cursor, pieces({{"b\n", red}, {"c", centred}}), kDisplay);
  // The first pasted paragraph joins the centred one and takes its style.
  TextAttributes redCentred = red;
  // Only the paragraph style is taken over; the font and colour stay those of the pasted red text.
  redCentred.paragraphStyle = centred.paragraphStyle;
  EXPECT_EQ(conv::text(document), pieces({{"ab\n", red}, {"c", centred}, {"b\n", redCentred}, {"c", centred}}));
}

TEST(VLRichTextConvertorTest, TheDocumentShowsTheModelValues) {
  TextAttributes a = dejaVu(30);
  a.kerning = 3;
  a.color = vl::RGBAColor{1, 0, 0, 1};
  // The multiple 1.5 becomes a proportional height of 150, because Qt counts that height in
  // percent. The paragraph spacing of 6 becomes the block's bottom margin.
  a.paragraphStyle = paragraph(vl::TextAlignment::Center, 1.5, 0, 6);
  QTextDocument document;
  conv::setText(document, AttributedString("Ab", a), kDisplay);
  const QTextBlock block = document.begin();
  EXPECT_EQ(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  EXPECT_EQ(block.blockFormat().lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
  EXPECT_DOUBLE_EQ(block.blockFormat().lineHeight(), 150);
  EXPECT_DOUBLE_EQ(block.blockFormat().bottomMargin(), 6);
  // "Ab" has one set of attributes, so the first fragment speaks for the whole text.
  const QTextCharFormat shown = block.begin().fragment().charFormat();
  EXPECT_EQ(shown.foreground().color(), kDisplay) << "the view's colour, not the model's red";
  EXPECT_DOUBLE_EQ(shown.fontLetterSpacing(), 3);
  EXPECT_EQ(shown.fontLetterSpacingType(), QFont::AbsoluteSpacing);
  EXPECT_DOUBLE_EQ(shown.font().pointSizeF(), 30);
  EXPECT_EQ(shown.font().family().toStdString(), a.font->family);

  struct Alignment {
    vl::TextAlignment model;
    // AlignAbsolute stops Qt from swapping left and right in right-to-left paragraphs. Natural
    // leaves it out, so that text follows its own direction.
    Qt::Alignment shown;
  } alignments[] = {{vl::TextAlignment::Left, Qt::AlignLeft | Qt::AlignAbsolute},
                    {vl::TextAlignment::Right, Qt::AlignRight | Qt::AlignAbsolute},
                    {vl::TextAlignment::Center, Qt::AlignHCenter},
                    {vl::TextAlignment::Justified, Qt::AlignJustify},
                    {vl::TextAlignment::Natural, Qt::AlignLeading}};
  for (const Alignment& c : alignments) EXPECT_EQ(conv::qtAlignment(c.model), c.shown) << int(c.model);
}

// The view's display colour never becomes the text's colour: neither for
// text typed into it nor for text pasted with colours of its own.
TEST(VLRichTextConvertorTest, TheDisplayColourStaysOutOfTheModel) {
  TextAttributes blue = dejaVu();
  blue.color = vl::RGBAColor{0, 0, 1, 1};
  const AttributedString model = pieces({{"Plain", dejaVu()}, {"Blue", blue}});
  QTextDocument document;
  conv::setText(document, model, kDisplay);
  // Typing continues the format at the caret: in the plain run and in the blue run.
  QTextCursor cursor(&document);
  // Position 2 lies between "l" and "a" of "Plain", so the typed letters take the format of a run
  // that has no colour.
  cursor.setPosition(2);
  cursor.insertText(QStringLiteral("xx"));
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(QStringLiteral("yy"));
  // Rich text from elsewhere brings its own colour.
  cursor.insertHtml(QStringLiteral("<span style=\"color:#00ff00\">zz</span>"));
  // The pasted fragment brings its green foreground into the document; this call puts the display
  // colour over all fragments, and the text read afterwards must show no trace of the green.
  conv::setDisplayColor(document, kDisplay);
  for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) EXPECT_EQ(it.fragment().charFormat().foreground().color(), kDisplay);
  const AttributedString back = conv::text(document);
  // The indexes below depend on this exact string, so the test stops if it differs: "xx" is at 2
  // and 3, "Blue" at 7 to 10, "yy" at 11 and 12, "zz" at 13 and 14.
  ASSERT_EQ(back.string(), "PlxxainBlueyyzz");
  EXPECT_FALSE(back.attributesAtIndex(0).color);
  EXPECT_FALSE(back.attributesAtIndex(2).color) << "typed into the plain run";
  EXPECT_EQ(back.attributesAtIndex(7).color, blue.color);
  EXPECT_EQ(back.attributesAtIndex(11).color, blue.color) << "typed after the blue run";
  EXPECT_FALSE(back.attributesAtIndex(13).color) << "the pasted colour is the view's, not the text's";
}

TEST(VLRichTextConvertorTest, FieldRangesAndParagraphs) {
  // A caret shows the character after it, or the last one when it stands at or past the end: 5 and
  // 9 in a text of 5 both give {4, 1}. A selection is cut to the text, so {3, 9} gives {3, 2}.
  // Empty text has nothing to show.
  struct Displayed {
    vl::Range selection;
    size_t length;
    std::optional<vl::Range> shown;
  } displayed[] = {{{0, 0}, 0, std::nullopt},  {{0, 0}, 5, vl::Range{0, 1}}, {{3, 0}, 5, vl::Range{3, 1}},
                   {{5, 0}, 5, vl::Range{4, 1}}, {{9, 0}, 5, vl::Range{4, 1}}, {{1, 3}, 5, vl::Range{1, 3}},
                   {{3, 9}, 5, vl::Range{3, 2}}};
  for (const Displayed& c : displayed)
    EXPECT_EQ(conv::displayedRange(c.selection, c.length), c.shown) << c.selection.location << "+" << c.selection.length;

  // The newlines are at 2, 5 and 6 and the length is 9, so the paragraphs are {0, 3}, {3, 3}, the
  // empty {6, 1} and {7, 2}.
  const AttributedString text("ab\ncd\n\nef");
  // A range grows to whole paragraphs, each with its closing newline. A caret at 2, before the
  // newline, still belongs to the first paragraph; {1, 3} reaches "c" at 3 and so covers two
  // paragraphs, {0, 6}. A caret at the very end takes the last one.
  struct Paragraph {
    vl::Range range, paragraphs;
  } paragraphs[] = {{{0, 0}, {0, 3}}, {{1, 1}, {0, 3}}, {{2, 0}, {0, 3}}, {{3, 0}, {3, 3}}, {{1, 3}, {0, 6}},
                    {{6, 0}, {6, 1}}, {{8, 0}, {7, 2}}, {{9, 0}, {7, 2}}, {{0, 9}, {0, 9}}};
  for (const Paragraph& c : paragraphs)
    EXPECT_EQ(conv::paragraphRange(text, c.range), c.paragraphs) << c.range.location << "+" << c.range.length;
}

TEST(VLRichTextConvertorTest, FieldsShowTheValueAtTheStartAndEmptyWhenMixed) {
  TextAttributes k0, k2, none;
  k0.kerning = 0;
  k2.kerning = 2;
  TextAttributes spaced, zero;
  spaced.paragraphStyle = paragraph(vl::TextAlignment::Left, 1.5);
  zero.paragraphStyle = paragraph(vl::TextAlignment::Left, 0);
  const AttributedString kerned = pieces({{"ab", k0}, {"c", k2}, {"d", none}});
  const AttributedString spacing = pieces({{"a\n", spaced}, {"b\n", zero}, {"c", none}});
  // The value comes from the first character of the range, and uniform tells whether the rest
  // agree. Agreement is judged on what valueOf returns, so unset attributes count with the default
  // that function gives them.
  struct Case {
    const char* name;
    const AttributedString& text;
    vl::Range range;
    // The convertor supplies the rule for reading a run, which lets one fieldDisplay serve both
    // kerning and line spacing.
    double (*valueOf)(const TextAttributes&);
    double value;
    bool uniform;
  } cases[] = {{"kerning 0, 0 and 2", kerned, {0, 3}, &VLKerningConvertor::kerningOf, 0, false},
               {"kerning 0 and 0", kerned, {0, 2}, &VLKerningConvertor::kerningOf, 0, true},
               {"kerning 2", kerned, {2, 1}, &VLKerningConvertor::kerningOf, 2, true},
               {"no kerning is 0", kerned, {3, 1}, &VLKerningConvertor::kerningOf, 0, true},
               {"no kerning beside kerning 0", kerned, {1, 1}, &VLKerningConvertor::kerningOf, 0, true},
               {"multiple 1.5", spacing, {0, 2}, &VLLinespacingConvertor::linespacingOf, 1.5, true},
               {"multiple 0 is 1", spacing, {2, 2}, &VLLinespacingConvertor::linespacingOf, 1, true},
               {"no style is 1", spacing, {4, 1}, &VLLinespacingConvertor::linespacingOf, 1, true},
               {"1.5 then 1", spacing, {0, 3}, &VLLinespacingConvertor::linespacingOf, 1.5, false}};
  for (const Case& c : cases) {
    const conv::FieldDisplay d = conv::fieldDisplay(c.text, c.range, c.valueOf);
    EXPECT_DOUBLE_EQ(d.value, c.value) << c.name;
    EXPECT_EQ(d.uniform, c.uniform) << c.name;
  }
}

TEST(VLRichTextConvertorTest, FieldNumbers) {
  // Values are rounded to two decimals and trailing zeros dropped, but line spacing keeps at least
  // one decimal. A tiny negative such as -0.001 must show as zero without a minus sign.
  struct Shown {
    double value;
    const char* kerning;
    const char* linespacing;
  } shown[] = {{0, "0", "0.0"},     {1, "1", "1.0"},     {2.5, "2.5", "2.5"},      {1.25, "1.25", "1.25"},
               {-1.5, "-1.5", "-1.5"}, {-0.001, "0", "0.0"}, {1.0000001, "1", "1.0"}, {12.349, "12.35", "12.35"}};
  for (const Shown& c : shown) {
    EXPECT_EQ(VLKerningConvertor::stringForValue(c.value).toStdString(), c.kerning) << c.value;
    EXPECT_EQ(VLLinespacingConvertor::stringForValue(c.value).toStdString(), c.linespacing) << c.value;
  }
  // Numbers out of range are moved to the nearest limit: kerning to -50 or 200, line spacing to
  // 0.1 or 10. Qt's number parsing accepts "nan" and "inf", so these need their own refusal; they
  // give no value, like text that is not a number.
  struct Typed {
    const char* text;
    std::optional<double> kerning, linespacing;
  } typed[] = {{"3", 3, 3},           {" 2.5 ", 2.5, 2.5},     {"-100", -50, 0.1},  {"1e9", 200, 10},
               {"abc", std::nullopt, std::nullopt}, {"", std::nullopt, std::nullopt},
               {"nan", std::nullopt, std::nullopt}, {"inf", std::nullopt, std::nullopt}, {"0", 0, 0.1}};
  for (const Typed& c : typed) {
    EXPECT_EQ(VLKerningConvertor::valueForString(QString::fromUtf8(c.text)), c.kerning) << c.text;
    EXPECT_EQ(VLLinespacingConvertor::valueForString(QString::fromUtf8(c.text)), c.linespacing) << c.text;
  }
}

TEST(VLRichTextConvertorTest, ConvertorsChangeOnlyTheirAttribute) {
  QLineEdit kerningField, linespacingField;
  // The convertor is made once and reads its field at each conversion, so the text set later is
  // what counts.
  const VLKerningConvertor kerning(&kerningField);
  const VLLinespacingConvertor linespacing(&linespacingField);
  TextAttributes a = dejaVu();
  a.color = vl::RGBAColor{1, 0, 0, 1};
  TextAttributes styled = a;
  styled.paragraphStyle = paragraph(vl::TextAlignment::Center, 0, 2, 3);

  kerningField.setText(QStringLiteral("4.5"));
  TextAttributes expected = a;
  expected.kerning = 4.5;
  EXPECT_EQ(kerning.convertAttributes(a), expected);
  // valueForString gives no value for such text, but a conversion has to write something, and that
  // is a kerning of 0 rather than an unset one.
  kerningField.setText(QStringLiteral("x"));
  EXPECT_EQ(kerning.convertAttributes(a).kerning, 0.0) << "a field without a number is 0";

  linespacingField.setText(QStringLiteral("1.75"));
  expected = a;
  // Without a paragraph style there is nothing to hold the multiple, so a default style is created
  // first.
  expected.paragraphStyle = vl::ParagraphStyle{};
  expected.paragraphStyle->lineHeightMultiple = 1.75;
  EXPECT_EQ(linespacing.convertAttributes(a), expected) << "the default paragraph style";
  // The centre alignment and the spacings 2 and 3 must survive; replacing the style with a default
  // one would lose them.
  expected = styled;
  expected.paragraphStyle->lineHeightMultiple = 1.75;
  EXPECT_EQ(linespacing.convertAttributes(styled), expected) << "the run's own style keeps its other values";
}

TEST(VLRichTextConvertorTest, AlignmentTags) {
  // The inspector's cells use the model's values: 0 left, 1 right, 2 centre.
  EXPECT_EQ(static_cast<int>(vl::TextAlignment::Left), 0);
  EXPECT_EQ(static_cast<int>(vl::TextAlignment::Right), 1);
  EXPECT_EQ(static_cast<int>(vl::TextAlignment::Center), 2);
  // The menu's tags are left, centre, right.
  const std::pair<int, std::optional<vl::TextAlignment>> menu[] = {{0, vl::TextAlignment::Left},
                                                                   {1, vl::TextAlignment::Center},
                                                                   {2, vl::TextAlignment::Right},
                                                                   {3, std::nullopt},
                                                                   {-1, std::nullopt}};
  // The menu's order differs from the model's values: tag 1 is centre, which the model numbers 2,
  // and tag 2 is right, which it numbers 1. Casting a tag straight to the enum would swap the two.
  // Tags outside 0 to 2 give no alignment.
  for (const auto& [tag, alignment] : menu) EXPECT_EQ(conv::alignmentForMenuTag(tag), alignment) << tag;
}

}  // namespace
