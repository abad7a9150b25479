#pragma once
// VLRichTextConvertor: between the model's attributed text and the rich text
// of a Qt text document, with the attributes the model knows: font, colour,
// kerning, and per paragraph alignment, line spacing, paragraph spacing and
// line-height multiple.
//
// A paragraph of the model (its text up to and including its '\n') is one
// block of the document; the block takes the paragraph style of the
// paragraph's first character. Every model value travels exactly in user
// properties of the formats, beside what Qt shows: the shown font, letter
// spacing, alignment and line height follow the model's values, while the
// shown colour is a display colour of the caller's. The model colour is kept
// apart from it, so reading the document back answers the model's colours
// (none where the model had none), whatever the view shows.
#include <QColor>
#include <QFont>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <optional>

#include "Platform/Text/AttributedString.h"

class QTextCursor;
class QTextDocument;

namespace VLRichTextConvertor {

// The user properties of the formats.
enum Property : int {
  ModelRun = QTextFormat::UserProperty + 0x5600,  // bool: the format holds a model run's attributes
  FontFamily,
  FontPostScriptName,
  FontFile,
  FontSize,
  FontBold,
  FontItalic,
  ModelColor,  // QColor; absent: the text has no colour of its own
  Kerning,     // double; absent: the font's own kerning
  HasParagraphStyle,
  Alignment,
  LineSpacing,
  ParagraphSpacing,
  LineHeightMultiple,
};

// The character format of a run; the shown colour is the display colour.
QTextCharFormat charFormat(const vl::TextAttributes& attributes, const QColor& displayColor);
// The block format of a paragraph style (none: a plain block).
QTextBlockFormat blockFormat(const std::optional<vl::ParagraphStyle>& style);

// The model's attributes of a character format inside a block of that
// format. A format that carries no model font (text pasted from elsewhere)
// answers the font Qt shows, when it names one.
vl::TextAttributes attributes(const QTextCharFormat& character, const QTextBlockFormat& block);
std::optional<vl::ParagraphStyle> paragraphStyle(const QTextBlockFormat& block);

// The alignment Qt shows for the model's alignment; natural is leading.
Qt::Alignment qtAlignment(vl::TextAlignment alignment);

// The alignment of a menu item's tag: 0 left, 1 centre, 2 right; none for another tag.
std::optional<vl::TextAlignment> alignmentForMenuTag(int tag);

// Replaces the whole document with the text.
void setText(QTextDocument& document, const vl::AttributedString& text, const QColor& displayColor);
// Inserts the text at the cursor (replacing its selection); the first
// paragraph joins the cursor's block, the others bring their styles.
void insertText(QTextCursor& cursor, const vl::AttributedString& text, const QColor& displayColor);
// The text of the cursor's selection.
vl::AttributedString selectedText(const QTextCursor& cursor);
// The document's text; block separators become '\n'.
vl::AttributedString text(const QTextDocument& document);

// The range grown to whole paragraphs, each with its '\n'; a bare caret
// gives its paragraph.
vl::Range paragraphRange(const vl::AttributedString& text, vl::Range range);

// The descriptor of a font chosen in the font panel for text that had the
// previous font: its family, face and size; a web or carried font keeps its
// file, so the text finds it again.
vl::FontDescriptor fontDescriptor(const QFont& chosen, const vl::FontDescriptor& previous);

// Sets the shown colour of every character to the display colour, keeping
// the model colours.
void setDisplayColor(QTextDocument& document, const QColor& displayColor);

}  // namespace VLRichTextConvertor

// --- the kerning and line-spacing fields ---------------------------------------------------------
namespace VLRichTextConvertor {

// The characters whose values the fields show: the selection, or for a bare
// caret the character after it (the last one at the end); none for empty text.
std::optional<vl::Range> displayedRange(vl::Range selection, size_t length);

// What a field and its stepper show for a value read from each character of
// the range: the value at the range's start, and whether every run of the
// range has it (the field is empty otherwise; the stepper holds the value).
struct FieldDisplay {
  double value = 0;
  bool uniform = true;
};
FieldDisplay fieldDisplay(const vl::AttributedString& text, vl::Range range,
                          double (*valueOf)(const vl::TextAttributes& attributes));

// A field's number: at most `decimals` decimals, trailing zeros dropped down
// to `minimumDecimals`.
QString fieldString(double value, int minimumDecimals, int decimals);
// A typed number (C or the user's locale), clamped to the range; none (and
// logged) for text that is not a finite number.
std::optional<double> fieldValue(const QString& text, double minimum, double maximum, const char* what);

}  // namespace VLRichTextConvertor
