#pragma once
// The keyed-archive form of attributed text, with the attribute values the
// platform archives inside it:
//
//   NSAttributedString / NSMutableAttributedString
//     "NSString"         the characters
//     "NSAttributes"     one attribute dictionary (a single run) or an array
//                        of the distinct dictionaries
//     "NSAttributeInfo"  data: for each run, its length in UTF-16 units and
//                        its index into "NSAttributes", both as base-128
//                        varints (low group first)
//   NSFont               "NSName" (PostScript name), "NSSize", "NSfFlags"
//   NSParagraphStyle / NSMutableParagraphStyle
//                        "NSAlignment" (0 left, 1 right, 2 centre,
//                        3 justified, 4 natural), "NSTabStops" (NSTextTab
//                        array), the spacing, indent and line-height reals
//                        (written when not 0), "NSWritingDirection" (1 left
//                        to right, 2 right to left; absent: natural),
//                        "NSLineBreakMode"
//   NSTextTab            "NSLocation", "NSTextAlignment" (older archives:
//                        "NSType")
//   attribute keys       "NSFont", "NSColor", "NSParagraphStyle", "NSKern",
//                        "NSLigature", "NSBaselineOffset", "NSUnderline",
//                        "NSStrikethrough", "NSLink" (a URL or string)
//
// ArchivedText carries all of that; it converts to and from our
// AttributedString, which keeps the font, colour, kerning and the main
// paragraph values. Decoding checks every run length and index against the
// text and every value's kind; other attribute keys are skipped.
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/Color.h"
#include "Platform/Text/AttributedString.h"

namespace vl {

struct TextTab {
  TextAlignment alignment = TextAlignment::Left;
  double location = 0;
  bool operator==(const TextTab&) const = default;
};

enum class WritingDirection : int { Natural = -1, LeftToRight = 0, RightToLeft = 1 };

struct ArchivedParagraphStyle {
  TextAlignment alignment = TextAlignment::Natural;
  double lineSpacing = 0;
  double paragraphSpacing = 0;
  double paragraphSpacingBefore = 0;
  double lineHeightMultiple = 0;
  double minimumLineHeight = 0;
  double maximumLineHeight = 0;
  double headIndent = 0;
  double firstLineHeadIndent = 0;
  double tailIndent = 0;
  double defaultTabInterval = 0;
  std::vector<TextTab> tabStops;
  WritingDirection baseWritingDirection = WritingDirection::Natural;
  int64_t lineBreakMode = 0;  // 0 word wrapping
  bool operator==(const ArchivedParagraphStyle&) const = default;

  static ArchivedParagraphStyle from(const ParagraphStyle& style);
  ParagraphStyle paragraphStyle() const;
};

struct ArchivedFont {
  std::string name;  // PostScript name
  double size = 12;
  int64_t flags = 16;  // "NSfFlags" as the platform writes it
  bool operator==(const ArchivedFont&) const = default;
};

struct ArchivedTextAttributes {
  std::optional<ArchivedFont> font;
  std::optional<Color> color;
  std::optional<double> kerning;
  std::optional<ArchivedParagraphStyle> paragraphStyle;
  std::optional<int64_t> ligature;
  std::optional<double> baselineOffset;
  std::optional<int64_t> underlineStyle;
  std::optional<int64_t> strikethroughStyle;
  std::optional<std::string> link;
  bool operator==(const ArchivedTextAttributes&) const = default;

  static ArchivedTextAttributes from(const TextAttributes& attributes);
  TextAttributes textAttributes() const;
};

struct ArchivedTextRun {
  Range range;  // UTF-16 code units
  ArchivedTextAttributes attributes;
  bool operator==(const ArchivedTextRun&) const = default;
};

struct ArchivedText {
  std::string string;
  std::vector<ArchivedTextRun> runs;  // sorted, covering the text
  bool operator==(const ArchivedText&) const = default;

  static ArchivedText from(const AttributedString& text);
  AttributedString attributedString() const;
};

// Length of UTF-8 text in UTF-16 code units.
size_t utf16Length(const std::string& utf8);

// Boxes through which the values pass the archive registry.
class FontObject : public Object {
  VL_OBJECT(FontObject, Object)
 public:
  explicit FontObject(ArchivedFont font = {}) : font_(std::move(font)) {}
  const ArchivedFont& font() const { return font_; }
  bool isEqual(const Object& other) const override;

 private:
  ArchivedFont font_;
};

class ParagraphStyleObject : public Object {
  VL_OBJECT(ParagraphStyleObject, Object)
 public:
  explicit ParagraphStyleObject(ArchivedParagraphStyle style = {}) : style_(std::move(style)) {}
  const ArchivedParagraphStyle& style() const { return style_; }
  bool isEqual(const Object& other) const override;

 private:
  ArchivedParagraphStyle style_;
};

class TextTabObject : public Object {
  VL_OBJECT(TextTabObject, Object)
 public:
  explicit TextTabObject(TextTab tab = {}) : tab_(tab) {}
  const TextTab& tab() const { return tab_; }
  bool isEqual(const Object& other) const override;

 private:
  TextTab tab_;
};

class AttributedStringObject : public Object {
  VL_OBJECT(AttributedStringObject, Object)
 public:
  explicit AttributedStringObject(ArchivedText text = {}) : text_(std::move(text)) {}
  const ArchivedText& text() const { return text_; }
  bool isEqual(const Object& other) const override;

 private:
  ArchivedText text_;
};

// Registers the text classes (and the path class) with the keyed-archive
// registry, once; thread-safe. The functions below call it themselves.
void registerTextArchiveClasses();

namespace KeyedArchive {

std::optional<Data> archivedAttributedString(const ArchivedText& text);
std::optional<Data> archivedAttributedString(const AttributedString& text);
// Nothing, with a logged error, for data that is not an archived attributed string.
std::optional<ArchivedText> unarchivedText(const Data& data);
std::optional<AttributedString> unarchivedAttributedString(const Data& data);

}  // namespace KeyedArchive
}  // namespace vl
