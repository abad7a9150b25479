#pragma once
// Attributed text: a UTF-8 string with runs of attributes (font, colour,
// kerning, paragraph style). Run ranges count UTF-16 code units, as stored
// attributed strings do.
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Geometry.h"
#include "Platform/Graphics/GraphicsContext.h"

namespace vl {

struct FontDescriptor {
  std::string family;          // family name, e.g. "DejaVu Sans"
  std::string postScriptName;  // e.g. "DejaVuSans-Bold"; preferred over the family when found
  std::string file;            // a font file to register (embedded or downloaded fonts)
  double size = 12.0;          // points
  bool bold = false;
  bool italic = false;
  bool operator==(const FontDescriptor&) const = default;
};

enum class TextAlignment { Left = 0, Right = 1, Center = 2, Justified = 3, Natural = 4 };

struct ParagraphStyle {
  TextAlignment alignment = TextAlignment::Natural;
  double lineSpacing = 0;         // extra points between lines
  double paragraphSpacing = 0;    // extra points after a paragraph
  double lineHeightMultiple = 0;  // 0: the font's natural line height
  bool operator==(const ParagraphStyle&) const = default;
};

struct TextAttributes {
  std::optional<FontDescriptor> font;  // none: the default font (Helvetica-like sans, 12 points)
  std::optional<RGBAColor> color;
  // None: the font's own kerning; 0: kerning off; otherwise extra points between characters.
  std::optional<double> kerning;
  std::optional<ParagraphStyle> paragraphStyle;
  bool operator==(const TextAttributes&) const = default;
};

struct AttributeRun {
  Range range;  // UTF-16 code units
  TextAttributes attributes;
  bool operator==(const AttributeRun&) const = default;
};

class AttributedString {
 public:
  AttributedString() = default;
  explicit AttributedString(std::string text, TextAttributes attributes = {});

  const std::string& string() const { return text_; }
  // Length in UTF-16 code units.
  size_t length() const { return length_; }
  const std::vector<AttributeRun>& runs() const { return runs_; }

  // Replaces the attributes of a range (clamped to the text).
  void setAttributes(const TextAttributes& attributes, Range range);
  // The attributes at a UTF-16 index (the defaults past the end).
  TextAttributes attributesAtIndex(size_t index) const;
  void append(const AttributedString& other);

  bool operator==(const AttributedString&) const = default;

 private:
  std::string text_;
  size_t length_ = 0;
  std::vector<AttributeRun> runs_;  // sorted, non-overlapping, covering the text
};

}  // namespace vl
