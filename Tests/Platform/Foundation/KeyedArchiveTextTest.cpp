/*
 * These tests check how attributed text is written to a keyed archive and read back. Some send
 * text through archivedAttributedString and the matching reader and compare the results, and one
 * hands the written bytes to a Python script as a second reader. The rest build object tables by
 * hand, where entries refer to each other by position, to present forms the writer may not
 * produce: mutable classes, numbers at the limits of their range and malformed data. A malformed
 * archive must give an empty result and a log message naming the fault.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <limits>
#include <QTemporaryDir>

#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/KeyedArchiveText.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "Support/TestEnvironment.h"

using vl::Array;
using vl::ArchivedFont;
using vl::ArchivedParagraphStyle;
using vl::ArchivedText;
using vl::ArchivedTextAttributes;
using vl::Color;
using vl::Data;
using vl::PlistUID;
using vl::Range;
using vl::TextAlignment;
using vl::Value;
namespace KA = vl::KeyedArchive;
namespace PL = vl::PropertyList;

namespace {

Value uid(uint64_t n) { return PlistUID::make(n); }

// Object 1 is the root, because "$top" points at uid(1). Callers therefore put "$null" at index 0
// and the attributed string at index 1. The result of the write is dereferenced unchecked, so the
// objects must be ones the binary format can hold.
Data archiveOf(Array objects) {
  return *PL::write(vl::dict({{"$archiver", "NSKeyedArchiver"},
                              {"$version", 100000},
                              {"$top", vl::dict({{"root", uid(1)}})},
                              {"$objects", Value(std::move(objects))}}),
                    PL::Format::Binary);
}

// The chain runs from the class itself up to its base, and its first element also becomes
// "$classname". It must not be empty, because begin() is dereferenced.
Value classEntry(std::initializer_list<Value> chain) {
  return vl::dict({{"$classname", *chain.begin()}, {"$classes", vl::array(chain)}});
}

// "Hé 😀 two\tfonts" with two fonts, a colour run, a paragraph style with
// tabs, kerning and the other attributes the archive carries.
ArchivedText richSample() {
  // The runs are contiguous and cover the whole text: 3 + 2 + 5 + 5 = 15 UTF-16 units. The UTF-8
  // string is 18 bytes long, so ranges counted in bytes would not match.
  ArchivedText t;
  // The spaces after \xa9 and \x80 also end the hex escapes. A hex digit placed directly after one
  // would be read as part of it.
  t.string = "H\xc3\xa9 \xf0\x9f\x98\x80 two\tfonts";  // the emoji is two UTF-16 units
  ArchivedParagraphStyle para;
  para.alignment = TextAlignment::Center;
  para.lineSpacing = 2.5;
  para.paragraphSpacing = 4;
  para.paragraphSpacingBefore = 1;
  para.lineHeightMultiple = 1.2;
  para.minimumLineHeight = 10;
  para.maximumLineHeight = 40;
  para.headIndent = 3;
  para.firstLineHeadIndent = 6;
  para.tailIndent = -5;
  para.tabStops = {{TextAlignment::Left, 28}, {TextAlignment::Right, 56.5}, {TextAlignment::Center, 84}};
  para.baseWritingDirection = vl::WritingDirection::RightToLeft;
  ArchivedTextAttributes first;
  first.font = ArchivedFont{"DejaVuSans-Bold", 36, 16};
  first.paragraphStyle = para;
  first.kerning = 1.5;
  // Copying first keeps the font, paragraph style and kerning the same, so the emoji run differs
  // only by colour, underline and link. It still needs an attribute set of its own.
  ArchivedTextAttributes coloured = first;
  coloured.color = Color::rgb(1, 0.25, 0, 0.5);
  coloured.underlineStyle = 1;
  coloured.link = "https://example.org/a";
  ArchivedTextAttributes second;
  second.font = ArchivedFont{"DejaVuSerif", 12.5, 20};
  second.paragraphStyle = para;
  // Kerning and ligature are set to zero on purpose. An explicit zero has to survive as a value
  // and must not turn into an absent attribute, which is how the first run leaves its ligature.
  second.kerning = 0;
  second.ligature = 0;
  second.baselineOffset = -3;
  second.strikethroughStyle = 2;
  // Runs: "Hé " (3), emoji (2), " two\t" (5), "fonts" (5).
  t.runs = {{Range{0, 3}, first}, {Range{3, 2}, coloured}, {Range{5, 5}, first}, {Range{10, 5}, second}};
  return t;
}

TEST(TextArchive, AttributedTextRoundTripsWithEveryAttribute) {
  struct Case {
    const char* name;
    ArchivedText text;
  };
  ArchivedText single;
  single.string = "one run";
  // The range is the full length of "one run", 7 units. The attributes are those of the last
  // sample run, so the zero kerning and zero ligature are also tried without neighbouring runs.
  single.runs = {{Range{0, 7}, richSample().runs[3].attributes}};
  ArchivedText sameNeighbours;  // neighbouring runs with equal attributes are merged
  sameNeighbours.string = "abcd";
  sameNeighbours.runs = {{Range{0, 2}, {}}, {Range{2, 2}, {}}};
  ArchivedText named;
  named.string = "x";
  ArchivedTextAttributes withNamedColour;
  withNamedColour.color = Color::named("System", "textColor", Color::white(0));
  named.runs = {{Range{0, 1}, withNamedColour}};
  const Case cases[] = {
      {"two fonts, colour run, tabs, kerning", richSample()},
      {"one run", single},
      {"empty text", ArchivedText{}},
      {"named colour", named},
  };
  // The whole value is compared, so a lost attribute or a shifted range fails the case. The two
  // ASSERTs guard the dereferences that follow them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto data = KA::archivedAttributedString(c.text);
    ASSERT_TRUE(data);
    auto back = KA::unarchivedText(*data);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c.text);
  }
  // This text stays out of the table because it does not come back equal: the runs {0, 2} and {2,
  // 2} return as the single run {0, 4}.
  auto merged = KA::unarchivedText(*KA::archivedAttributedString(sameNeighbours));
  ASSERT_TRUE(merged);
  ASSERT_EQ(merged->runs.size(), 1u);
  EXPECT_EQ(merged->runs[0].range, (Range{0, 4}));
}

TEST(TextArchive, OurAttributedStringRoundTripsThroughTheArchive) {
  vl::FontDescriptor sans;
  sans.postScriptName = "DejaVuSans";
  sans.size = 24;
  vl::FontDescriptor serif;
  serif.postScriptName = "DejaVuSerif-Italic";
  serif.size = 9;
  vl::ParagraphStyle para{TextAlignment::Justified, 1, 2, 1.5};
  vl::TextAttributes a{sans, vl::RGBAColor{0, 0, 1, 1}, 2.0, para};
  // The second set has no colour and no kerning. Both must come back absent, not as a default
  // colour or a kerning of 0.
  vl::TextAttributes b{serif, std::nullopt, std::nullopt, para};
  vl::AttributedString text("sans serif", a);
  // Units 5 to 9 are "serif", so the first set keeps "sans " with its space and the text has two
  // runs.
  text.setAttributes(b, Range{5, 5});
  auto data = KA::archivedAttributedString(text);
  ASSERT_TRUE(data);
  auto back = KA::unarchivedAttributedString(*data);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, text);
}

TEST(TextArchive, PlistlibSeesTheAttributedStringStructure) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string path = dir.path().toStdString() + "/text.archive";
  Data data = *KA::archivedAttributedString(richSample());
  {
    // The inner scope destroys the QFile, which flushes and closes it, before the script opens the
    // same path.
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(reinterpret_cast<const char*>(data.data()), qint64(data.size())), qint64(data.size()));
  }
  std::string out;
  ASSERT_EQ(vltest::runCommand("python3 '" + vltest::fixturePath("plist/attributed_text.py") + "' '" + path + "'", &out), 0);
  // The archive stores enums as numbers: centre alignment is 2, and the left, right and centre tab
  // stops are 0, 1 and 2. Each set that carries this paragraph style prints the same line, so the
  // text is shared.
  const std::string para =
      "NSParagraphStyle alignment 2 tabs 28/NSTextTab/0,56.5/NSTextTab/1,84/NSTextTab/2 NSLineSpacing 2.5 NSHeadIndent 3 "
      "NSMinLineHeight 10";
  // Each entry in the runs line is a length and an attribute set index. The sample has four runs
  // but three sets: the third run has the same attributes as the first and refers to set 0 again,
  // which gives 3:0 2:1 5:0 5:2. The script's output is matched in full, so a change to what it
  // prints must be made here too.
  const std::string expected =
      "root NSAttributedString NSAttributedString/NSObject\n"
      "string 'Hé 😀 two\\tfonts'\n"
      "runs 3:0 2:1 5:0 5:2\n"
      "runs cover the text: True\n"
      "set 0 NSFont = NSFont DejaVuSans-Bold 36 flags 16\n"
      "set 0 NSKern = 1.5\n"
      "set 0 NSParagraphStyle = " + para + "\n"
      "set 1 NSColor = NSColor space 2 1 0.25 0 0.5\n"
      "set 1 NSFont = NSFont DejaVuSans-Bold 36 flags 16\n"
      "set 1 NSKern = 1.5\n"
      "set 1 NSLink = 'https://example.org/a'\n"
      "set 1 NSParagraphStyle = " + para + "\n"
      "set 1 NSUnderline = 1\n"
      "set 2 NSBaselineOffset = -3.0\n"
      "set 2 NSFont = NSFont DejaVuSerif 12.5 flags 20\n"
      "set 2 NSKern = 0.0\n"
      "set 2 NSLigature = 0\n"
      "set 2 NSParagraphStyle = " + para + "\n"
      "set 2 NSStrikethrough = 2\n"
      "END\n";
  EXPECT_EQ(out, expected);
}

// An archive in the form other writers use: mutable classes, the string as
// an NSMutableString object, a tab stop with the older type key.
TEST(TextArchive, ReadsMutableFormsOfOtherWriters) {
  // Each uid is an index into this array, so inserting or removing an entry shifts the references
  // to everything after it. From the root, 3 is the string and 6 the attributes. Those pair key 7
  // with the paragraph style at 9, and key 8 with the font at 11. The style leads on to the tab
  // array at 12 and its one stop at 13.
  const Array objects = {
      "$null",
      // 1: the attributed string
      vl::dict({{"$class", uid(2)}, {"NSString", uid(3)}, {"NSAttributes", uid(6)}}),
      classEntry({"NSMutableAttributedString", "NSAttributedString", "NSObject"}),
      vl::dict({{"$class", uid(4)}, {"NS.string", "tab\there"}}),
      classEntry({"NSMutableString", "NSString", "NSObject"}),
      classEntry({"NSDictionary", "NSObject"}),
      // 6: the attributes
      vl::dict({{"$class", uid(5)}, {"NS.keys", vl::array({uid(7), uid(8)})}, {"NS.objects", vl::array({uid(9), uid(11)})}}),
      "NSParagraphStyle",
      "NSFont",
      vl::dict({{"$class", uid(10)}, {"NSAlignment", 1}, {"NSTabStops", uid(12)}, {"NSWritingDirection", 1}}),
      classEntry({"NSMutableParagraphStyle", "NSParagraphStyle", "NSObject"}),
      vl::dict({{"$class", uid(14)}, {"NSName", uid(15)}, {"NSSize", 0.0}, {"NSfFlags", 16}}),
      // 12: the tab stops
      vl::dict({{"$class", uid(16)}, {"NS.objects", vl::array({uid(13)})}}),
      vl::dict({{"$class", uid(17)}, {"NSLocation", 72.0}, {"NSType", 2}}),
      classEntry({"NSFont", "NSObject"}),
      "Helvetica",
      classEntry({"NSArray", "NSObject"}),
      classEntry({"NSTextTab", "NSObject"}),
  };
  auto text = KA::unarchivedText(archiveOf(objects));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->string, "tab\there");
  ASSERT_EQ(text->runs.size(), 1u);
  // The root has no "NSAttributeInfo", and its "NSAttributes" is one dictionary instead of an
  // array of sets. That dictionary then applies to the whole string, the 8 units of "tab\there".
  EXPECT_EQ(text->runs[0].range, (Range{0, 8}));
  const ArchivedTextAttributes& a = text->runs[0].attributes;
  ASSERT_TRUE(a.font && a.paragraphStyle);
  EXPECT_EQ(a.font->name, "Helvetica");
  EXPECT_EQ(a.font->size, 12);  // size 0 is the default size
  // The stored 1 reads as right alignment. In the same way the writing direction 1 reads as left
  // to right, and the tab type 2 as a centred stop.
  EXPECT_EQ(a.paragraphStyle->alignment, TextAlignment::Right);
  EXPECT_EQ(a.paragraphStyle->baseWritingDirection, vl::WritingDirection::LeftToRight);
  ASSERT_EQ(a.paragraphStyle->tabStops.size(), 1u);
  EXPECT_EQ(a.paragraphStyle->tabStops[0], (vl::TextTab{TextAlignment::Center, 72}));
}

TEST(TextArchive, RefusesHostileArchives) {
  // Builds an archive of "abcd" whose attribute sets and run data are given.
  auto archive = [](Value attributes, Value info, Array extra = {}) {
    Array objects = {"$null",
                     vl::dict({{"$class", uid(2)}, {"NSString", uid(3)}, {"NSAttributes", uid(4)}, {"NSAttributeInfo", uid(5)}}),
                     classEntry({"NSAttributedString", "NSObject"}), "abcd", attributes, info,
                     classEntry({"NSDictionary", "NSObject"}), classEntry({"NSArray", "NSObject"})};
    for (Value& v : extra) objects.push_back(std::move(v));
    return archiveOf(std::move(objects));
  };
  // Objects 8 on: an empty attribute set and the array of two of them.
  auto emptySet = vl::dict({{"$class", uid(6)}, {"NS.keys", vl::array({})}, {"NS.objects", vl::array({})}});
  // One key and one value make up the set. The cases place the set at 8, its key at 9 and its
  // value at 10, so a class entry that the value needs comes at 11.
  auto setWith = [](uint64_t keyUID, uint64_t valueUID) {
    return vl::dict({{"$class", uid(6)}, {"NS.keys", vl::array({uid(keyUID)})}, {"NS.objects", vl::array({uid(valueUID)})}});
  };
  // Both elements refer to object 8, so the one empty set passed as extra serves as set 0 and set
  // 1.
  auto twoSets = vl::dict({{"$class", uid(7)}, {"NS.objects", vl::array({uid(8), uid(8)})}});
  auto oneSetOf = [](uint64_t setUID) { return vl::dict({{"$class", uid(7)}, {"NS.objects", vl::array({uid(setUID)})}}); };
  struct Case {
    const char* name;
    Data data;
    const char* message;
  };
  // Run data is a series of length and set index pairs. With the 4 units of "abcd", {5, 0} is too
  // long, {2, 0, 1, 1} covers only 2 + 1 = 3, and {2, 0, 2, 7} asks for set 7 when there are two.
  // In {2, 0, 0x82} the high bit of the last byte announces another byte that never comes. The
  // later cases use the valid run data {4, 0}, so the fault lies in the attributes alone.
  const Case cases[] = {
      {"run longer than the text", archive(twoSets, Data{5, 0}, {emptySet}), "longer than the 4 characters"},
      {"runs shorter than the text", archive(twoSets, Data{2, 0, 1, 1}, {emptySet}), "the runs cover 3 of 4"},
      {"attribute set index out of range", archive(twoSets, Data{2, 0, 2, 7}, {emptySet}), "refers to attribute set 7 of 2"},
      {"varint cut short", archive(twoSets, Data{2, 0, 0x82}, {emptySet}), "ends inside a run"},
      {"run data of the wrong type", archive(twoSets, Value("2 0 2 1"), {emptySet}), "\"NSAttributeInfo\" is not data"},
      {"attributes neither dictionary nor array", archive(Value(12), Data{4, 0}), "neither a dictionary nor an array"},
      {"font that is a number", archive(oneSetOf(8), Data{4, 0}, {setWith(9, 10), "NSFont", 3}), "\"NSFont\" is not a font"},
      {"kerning that is a string", archive(oneSetOf(8), Data{4, 0}, {setWith(9, 10), "NSKern", "wide"}),
       "\"NSKern\" is not a number"},
      {"colour that is a string", archive(oneSetOf(8), Data{4, 0}, {setWith(9, 10), "NSColor", "red"}),
       "\"NSColor\" is not a colour"},
      {"unknown class among the attributes",
       archive(oneSetOf(8), Data{4, 0}, {setWith(9, 10), "NSShadow", vl::dict({{"$class", uid(11)}}), classEntry({"NSShadow", "NSObject"})}),
       "unknown class \"NSShadow\""},
      {"font without a name",
       archive(oneSetOf(8), Data{4, 0}, {setWith(9, 10), "NSFont", vl::dict({{"$class", uid(11)}, {"NSSize", 12.0}}), classEntry({"NSFont", "NSObject"})}),
       "NSFont without a name"},
      {"alignment out of range",
       archive(oneSetOf(8), Data{4, 0},
               {setWith(9, 10), "NSParagraphStyle", vl::dict({{"$class", uid(11)}, {"NSAlignment", 9}}),
                classEntry({"NSParagraphStyle", "NSObject"})}),
       "\"NSAlignment\" 9 is out of range"},
      {"tab stops holding a number",
       archive(oneSetOf(8), Data{4, 0},
               {setWith(9, 10), "NSParagraphStyle", vl::dict({{"$class", uid(11)}, {"NSTabStops", uid(12)}}),
                classEntry({"NSParagraphStyle", "NSObject"}), vl::dict({{"$class", uid(7)}, {"NS.objects", vl::array({uid(13)})}}), 5}),
       "holds something other than tab stops"},
      // Style numbers beyond a 64-bit integer, as real or as unsigned integer.
      {"ligature of 1e300", archive(oneSetOf(8), Data{4, 0}, {setWith(9, 10), "NSLigature", 1e300}),
       "\"NSLigature\" is out of range"},
      {"underline of 2^63 as a real", archive(oneSetOf(8), Data{4, 0}, {setWith(9, 10), "NSUnderline", 0x1p63}),
       "\"NSUnderline\" is out of range"},
      {"strikethrough above the signed range",
       archive(oneSetOf(8), Data{4, 0}, {setWith(9, 10), "NSStrikethrough", Value(~0ull)}),
       "\"NSStrikethrough\" is out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case keeps a message logged by one case from satisfying the next.
    vl::LogCapture log;
    EXPECT_FALSE(KA::unarchivedText(c.data));
    // Checking the message as well as the refusal shows that the archive was turned down for the
    // intended fault and not for a slip in the hand-built table.
    EXPECT_TRUE(log.contains(c.message)) << (log.lines().empty() ? "(no log)" : log.lines().back());
  }
  // The well-formed neighbour of these cases decodes, so the refusals come from the faults.
  auto good = KA::unarchivedText(archive(twoSets, Data{2, 0, 2, 1}, {emptySet}));
  ASSERT_TRUE(good);
  EXPECT_EQ(good->runs.size(), 2u);
}

TEST(TextArchive, KeepsStyleNumbersAtTheEndsOfTheRange) {
  // The single attribute dictionary is object 4, and it takes its key from object 6 and its number
  // from object 7. As there is no run data, it covers all of "ab" as run 0.
  auto archive = [](const char* key, Value number) {
    return archiveOf({"$null",
                      vl::dict({{"$class", uid(2)}, {"NSString", uid(3)}, {"NSAttributes", uid(4)}}),
                      classEntry({"NSAttributedString", "NSObject"}), "ab",
                      vl::dict({{"$class", uid(5)}, {"NS.keys", vl::array({uid(6)})}, {"NS.objects", vl::array({uid(7)})}}),
                      classEntry({"NSDictionary", "NSObject"}), key, number});
  };
  const int64_t largest = std::numeric_limits<int64_t>::max();
  const int64_t smallest = std::numeric_limits<int64_t>::min();
  // The largest value goes in as an integer. Passing through a double would round it up to 2^63,
  // which is out of range.
  auto ligature = KA::unarchivedText(archive("NSLigature", Value(static_cast<long long>(largest))));
  ASSERT_TRUE(ligature);
  EXPECT_EQ(ligature->runs.at(0).attributes.ligature, largest);
  // -2^63 is exactly representable as a double and equals the smallest int64_t, so it is accepted,
  // while +2^63 is one past the largest and is refused in the test above. The lower bound is
  // therefore inclusive and the upper one exclusive for reals.
  auto underline = KA::unarchivedText(archive("NSUnderline", Value(-0x1p63)));
  ASSERT_TRUE(underline);
  EXPECT_EQ(underline->runs.at(0).attributes.underlineStyle, smallest);
  // A real with a whole value is accepted for an integer style, so 2.0 reads as 2.
  auto strike = KA::unarchivedText(archive("NSStrikethrough", Value(2.0)));
  ASSERT_TRUE(strike);
  EXPECT_EQ(strike->runs.at(0).attributes.strikethroughStyle, 2);
}

}  // namespace
