/*
 * Carries styled text between vl::AttributedString and QTextDocument without losing what Qt's
 * formats can't express. charFormat and blockFormat write the model's values as custom properties
 * beside the visible formatting, and attributes and paragraphStyle read those properties back.
 * Paragraph separators in the string become block boundaries in setText and insertText, and text
 * and selectedText turn each boundary back into a newline with its attributes. The remaining
 * functions find paragraph ranges, adopt a chosen font, recolour the display, and convert the
 * values of number fields.
 */
#include "Window/VLRichTextConvertor.h"

#include <QFontInfo>
#include <QList>
#include <QLocale>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <algorithm>
#include <cmath>

#include "Platform/Foundation/Log.h"
#include "Platform/Text/FontLookup.h"
#include "Platform/Text/TextLayout.h"

namespace VLRichTextConvertor {

namespace {

// Each of these characters ends a paragraph by itself, so "\r\n" makes two breaks. On the way back
// every break is written as "\n".
bool isParagraphSeparator(QChar c) {
  return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator;
}

QVariant colorValue(const vl::RGBAColor& c) { return QVariant::fromValue(QList<double>{c.red, c.green, c.blue, c.alpha}); }

// Expects the four components in the order colorValue writes them; a value of any other length
// gives no colour.
std::optional<vl::RGBAColor> colorOf(const QVariant& value) {
  const QList<double> parts = value.value<QList<double>>();
  if (parts.size() != 4) return std::nullopt;
  return vl::RGBAColor{parts[0], parts[1], parts[2], parts[3]};
}

// The font Qt shows, for formats without a model font.
std::optional<vl::FontDescriptor> shownFont(const QTextCharFormat& format) {
  // With neither a family nor a size set, the format says nothing about its font, so none is
  // reported.
  if (!format.hasProperty(QTextFormat::FontFamilies) && !format.hasProperty(QTextFormat::FontPointSize))
    return std::nullopt;
  const QFont font = format.font();
  vl::FontDescriptor d;
  d.family = font.family().toStdString();
  d.postScriptName = vl::postScriptNameOfFont(font);
  // pointSizeF is -1 for a font sized in pixels; the descriptor then keeps its default size.
  if (font.pointSizeF() > 0) d.size = font.pointSizeF();
  d.bold = font.bold();
  d.italic = font.italic();
  return d;
}

void append(vl::AttributedString& out, const QString& text, const vl::TextAttributes& attributes) {
  if (!text.isEmpty()) out.append(vl::AttributedString(text.toStdString(), attributes));
}

}  // namespace

Qt::Alignment qtAlignment(vl::TextAlignment alignment) {
  switch (alignment) {
    // AlignAbsolute stops Qt from swapping left and right in right-to-left paragraphs. Natural
    // falls through to AlignLeading, which does follow the text direction.
    case vl::TextAlignment::Left: return Qt::AlignLeft | Qt::AlignAbsolute;
    case vl::TextAlignment::Right: return Qt::AlignRight | Qt::AlignAbsolute;
    case vl::TextAlignment::Center: return Qt::AlignHCenter;
    case vl::TextAlignment::Justified: return Qt::AlignJustify;
    case vl::TextAlignment::Natural: break;
  }
  return Qt::AlignLeading;
}

std::optional<vl::TextAlignment> alignmentForMenuTag(int tag) {
  switch (tag) {
    case 0: return vl::TextAlignment::Left;
    case 1: return vl::TextAlignment::Center;
    case 2: return vl::TextAlignment::Right;
    default: return std::nullopt;
  }
}

QTextCharFormat charFormat(const vl::TextAttributes& attributes, const QColor& displayColor) {
  QTextCharFormat format;
  QFont font = vl::fontForDescriptor(attributes.font ? *attributes.font : vl::defaultFontDescriptor());
  // A kerning of exactly 0 switches off the font's pair kerning, while no kerning value at all
  // leaves it on.
  if (attributes.kerning && *attributes.kerning == 0) font.setKerning(false);
  format.setFont(font, QTextCharFormat::FontPropertiesAll);
  // Marks text that came from the model. It lets attributes tell a model run without a font, which
  // stays without one, from foreign text, whose shown font is taken instead.
  format.setProperty(ModelRun, true);
  if (const std::optional<vl::FontDescriptor>& f = attributes.font) {
    format.setProperty(FontFamily, QString::fromStdString(f->family));
    format.setProperty(FontPostScriptName, QString::fromStdString(f->postScriptName));
    format.setProperty(FontFile, QString::fromStdString(f->file));
    format.setProperty(FontSize, f->size);
    format.setProperty(FontBold, f->bold);
    format.setProperty(FontItalic, f->italic);
  }
  // The text is drawn in the display colour, which may differ from the model's. The model colour
  // travels only as a property and is the only one read back.
  format.setForeground(displayColor);
  if (attributes.color) format.setProperty(ModelColor, colorValue(*attributes.color));
  if (attributes.kerning) {
    format.setProperty(Kerning, *attributes.kerning);
    format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    format.setFontLetterSpacing(*attributes.kerning);
  }
  return format;
}

QTextBlockFormat blockFormat(const std::optional<vl::ParagraphStyle>& style) {
  QTextBlockFormat format;
  // Without HasParagraphStyle the block reads back as having no style, which differs from a style
  // full of default values.
  if (!style) return format;
  format.setProperty(HasParagraphStyle, true);
  format.setProperty(Alignment, static_cast<int>(style->alignment));
  format.setProperty(LineSpacing, style->lineSpacing);
  format.setProperty(ParagraphSpacing, style->paragraphSpacing);
  format.setProperty(LineHeightMultiple, style->lineHeightMultiple);
  format.setAlignment(qtAlignment(style->alignment));
  // Qt takes a percentage: a multiple of 1.5 becomes 150. A multiple of 0 leaves the normal line
  // height.
  if (style->lineHeightMultiple > 0)
    format.setLineHeight(style->lineHeightMultiple * 100, QTextBlockFormat::ProportionalHeight);
  if (style->paragraphSpacing > 0) format.setBottomMargin(style->paragraphSpacing);
  return format;
}

std::optional<vl::ParagraphStyle> paragraphStyle(const QTextBlockFormat& block) {
  if (!block.boolProperty(HasParagraphStyle)) return std::nullopt;
  vl::ParagraphStyle style;
  const int alignment = block.intProperty(Alignment);
  // The stored number is checked before the cast, and anything outside the range reads as Natural.
  // The test relies on Natural being the last enumerator.
  style.alignment = alignment >= 0 && alignment <= static_cast<int>(vl::TextAlignment::Natural)
                        ? static_cast<vl::TextAlignment>(alignment)
                        : vl::TextAlignment::Natural;
  style.lineSpacing = block.doubleProperty(LineSpacing);
  style.paragraphSpacing = block.doubleProperty(ParagraphSpacing);
  style.lineHeightMultiple = block.doubleProperty(LineHeightMultiple);
  return style;
}

vl::TextAttributes attributes(const QTextCharFormat& character, const QTextBlockFormat& block) {
  vl::TextAttributes a;
  // charFormat writes FontSize together with the other font properties, so its presence shows that
  // a whole model font was stored.
  if (character.hasProperty(FontSize)) {
    vl::FontDescriptor font;
    font.family = character.stringProperty(FontFamily).toStdString();
    font.postScriptName = character.stringProperty(FontPostScriptName).toStdString();
    font.file = character.stringProperty(FontFile).toStdString();
    font.size = character.doubleProperty(FontSize);
    font.bold = character.boolProperty(FontBold);
    font.italic = character.boolProperty(FontItalic);
    a.font = font;
  } else if (!character.boolProperty(ModelRun)) {
    a.font = shownFont(character);
  }
  if (character.hasProperty(ModelColor)) a.color = colorOf(character.property(ModelColor));
  if (character.hasProperty(Kerning)) a.kerning = character.doubleProperty(Kerning);
  a.paragraphStyle = paragraphStyle(block);
  return a;
}

void setText(QTextDocument& document, const vl::AttributedString& text, const QColor& displayColor) {
  document.clear();
  QTextCursor cursor(&document);
  const vl::TextAttributes first = text.attributesAtIndex(0);
  // insertText styles only the blocks it adds, so the block that is left after clear gets its
  // paragraph style here.
  cursor.setBlockFormat(blockFormat(first.paragraphStyle));
  cursor.setBlockCharFormat(charFormat(first, displayColor));
  insertText(cursor, text, displayColor);
}

void insertText(QTextCursor& cursor, const vl::AttributedString& text, const QColor& displayColor) {
  // The edit block joins the removal and all insertions into one undo step of the document.
  cursor.beginEditBlock();
  cursor.removeSelectedText();
  const QString all = QString::fromStdString(text.string());
  for (const vl::AttributeRun& run : text.runs()) {
    const QTextCharFormat format = charFormat(run.attributes, displayColor);
    const int begin = static_cast<int>(run.range.location), end = static_cast<int>(run.range.max());
    // start is the first character not yet inserted. For a run "ab\ncd", the separator at 2
    // inserts "ab" and opens a block, start becomes 3, and the line after the loop inserts "cd".
    int start = begin;
    for (int i = begin; i < end && i < all.size(); ++i) {
      if (!isParagraphSeparator(all.at(i))) continue;
      if (i > start) cursor.insertText(all.mid(start, i - start), format);
      // The separator keeps its own attributes; the new block takes the
      // paragraph style of its first character (or of the separator when
      // the text ends here).
      const size_t next = static_cast<size_t>(i) + 1;
      const vl::TextAttributes following = next < text.length() ? text.attributesAtIndex(next) : run.attributes;
      // The separator's format becomes the new block's character format, which is where text and
      // selectedText look for the newline's attributes.
      cursor.insertBlock(blockFormat(following.paragraphStyle), format);
      start = i + 1;
    }
    if (end > start) cursor.insertText(all.mid(start, end - start), format);
  }
  cursor.endEditBlock();
}

vl::AttributedString selectedText(const QTextCursor& cursor) {
  vl::AttributedString out;
  if (!cursor.hasSelection() || !cursor.document()) return out;
  const int from = cursor.selectionStart(), to = cursor.selectionEnd();
  QTextBlock previous;
  // A block that begins exactly at the end of the selection is still visited, because the
  // separator before it is selected. With "ab\ncd" and the selection 1 to 3, the second block
  // starts at 3: it adds the newline at 2 and no letters, giving "b\n".
  for (QTextBlock block = cursor.document()->findBlock(from); block.isValid() && block.position() <= to;
       block = block.next()) {
    if (previous.isValid() && block.position() - 1 >= from)
      append(out, QStringLiteral("\n"), attributes(block.charFormat(), previous.blockFormat()));
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      // Cuts the fragment to the selection; the test below drops fragments that lie wholly
      // outside.
      const int begin = std::max(from, fragment.position()), end = std::min(to, fragment.position() + fragment.length());
      if (begin < end)
        append(out, fragment.text().mid(begin - fragment.position(), end - begin),
               attributes(fragment.charFormat(), block.blockFormat()));
    }
    previous = block;
  }
  return out;
}

vl::AttributedString text(const QTextDocument& document) {
  vl::AttributedString out;
  QTextBlock previous;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    // The newline belongs to the paragraph it ends, so it takes the previous block's paragraph
    // style. It is written before each block but the first, so the last paragraph gains no
    // newline.
    if (previous.isValid()) append(out, QStringLiteral("\n"), attributes(block.charFormat(), previous.blockFormat()));
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (fragment.isValid()) append(out, fragment.text(), attributes(fragment.charFormat(), block.blockFormat()));
    }
    previous = block;
  }
  return out;
}

vl::Range paragraphRange(const vl::AttributedString& text, vl::Range range) {
  const QString s = QString::fromStdString(text.string());
  const qsizetype size = s.size();
  // Clamped to the text, then moved back to just behind the preceding separator or to the start.
  qsizetype begin = std::min<qsizetype>(static_cast<qsizetype>(range.location), size);
  while (begin > 0 && !isParagraphSeparator(s.at(begin - 1))) --begin;
  // The search for the end starts at the last selected character, not behind it. In "ab\ncd\nef"
  // the range {3, 3} covers "cd\n" and stays {3, 3}; starting at 6 would take in "ef" too.
  qsizetype end = range.length > 0 ? static_cast<qsizetype>(range.max()) - 1 : static_cast<qsizetype>(range.location);
  end = std::min(end, size);
  while (end < size && !isParagraphSeparator(s.at(end))) ++end;
  // The closing separator is part of the paragraph; the last paragraph may have none.
  if (end < size) ++end;
  return vl::Range{static_cast<uint64_t>(begin), static_cast<uint64_t>(std::max(begin, end) - begin)};
}

vl::FontDescriptor fontDescriptor(const QFont& chosen, const vl::FontDescriptor& previous) {
  vl::FontDescriptor out = previous;
  // QFontInfo gives the family actually in use, which can differ from the one asked for.
  out.family = QFontInfo(chosen).family().toStdString();
  out.postScriptName = vl::postScriptNameOfFont(chosen);
  out.size = chosen.pointSizeF() > 0 ? chosen.pointSizeF() : previous.size;
  const std::optional<vl::FontFace> registered = vl::registeredFontWithPostScriptName(out.postScriptName);
  // Emptied for a font that isn't registered, so the previous font's file doesn't stay with the
  // new name.
  out.file = registered ? registered->file : std::string();
  // The chosen face is carried by the PostScript name alone, so the previous font's flags mustn't
  // linger.
  out.bold = out.italic = false;
  return out;
}

void setDisplayColor(QTextDocument& document, const QColor& displayColor) {
  bool differs = false;
  for (QTextBlock block = document.begin(); block.isValid() && !differs; block = block.next()) {
    differs = block.charFormat().foreground().color() != displayColor;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd() && !differs; ++it)
      differs = it.fragment().charFormat().foreground().color() != displayColor;
  }
  // Leaves a document that already has the colour untouched, since merging formats would count as
  // an edit.
  if (!differs) return;
  QTextCursor cursor(&document);
  cursor.select(QTextCursor::Document);
  QTextCharFormat shown;
  shown.setForeground(displayColor);
  // Merging changes the foreground alone, so the model's properties survive. The block formats are
  // merged as well, because empty paragraphs have no fragments to carry the colour.
  cursor.mergeCharFormat(shown);
  cursor.mergeBlockCharFormat(shown);
}

}  // namespace VLRichTextConvertor

// --- the kerning and line-spacing fields ---------------------------------------------------------

std::optional<vl::Range> VLRichTextConvertor::displayedRange(vl::Range selection, size_t length) {
  // Also keeps length - 1 below from wrapping round. A caret shows the character behind it, or the
  // last one at the end of the text: with length 5, a caret at 5 gives {4, 1}. The selection {3,
  // 4} is cut to {3, 2}.
  if (length == 0) return std::nullopt;
  if (selection.length > 0) {
    const uint64_t begin = std::min<uint64_t>(selection.location, length - 1);
    return vl::Range{begin, std::min<uint64_t>(selection.max(), length) - begin};
  }
  return vl::Range{std::min<uint64_t>(selection.location, length - 1), 1};
}

VLRichTextConvertor::FieldDisplay VLRichTextConvertor::fieldDisplay(
    const vl::AttributedString& text, vl::Range range, double (*valueOf)(const vl::TextAttributes& attributes)) {
  FieldDisplay display;
  // The value at the start of the range is the one shown, and a single differing run that overlaps
  // the range makes it non-uniform. The range must lie within the text, as displayedRange ensures.
  display.value = valueOf(text.attributesAtIndex(range.location));
  for (const vl::AttributeRun& run : text.runs()) {
    if (run.range.max() <= range.location || run.range.location >= range.max()) continue;
    if (valueOf(run.attributes) != display.value) display.uniform = false;
  }
  return display;
}

QString VLRichTextConvertor::fieldString(double value, int minimumDecimals, int decimals) {
  if (!std::isfinite(value)) value = 0;
  QString s = QString::number(value, 'f', decimals);
  // A small negative value can round to "-0.00"; the sign is dropped so that it reads as zero.
  if (s.startsWith(QLatin1Char('-')) && s.toDouble() == 0) s.remove(0, 1);
  const int point = s.indexOf(QLatin1Char('.'));
  if (point < 0) return s;
  // Trailing zeros go, but minimumDecimals digits stay: 1.5 with 1 and 3 goes from "1.500" to
  // "1.5". With a minimum of 0, "2.00" shrinks to "2.", and the next step removes the bare point.
  int keep = s.size();
  while (keep > point + 1 + minimumDecimals && s.at(keep - 1) == QLatin1Char('0')) --keep;
  if (keep == point + 1) --keep;
  return s.left(keep);
}

std::optional<double> VLRichTextConvertor::fieldValue(const QString& text, double minimum, double maximum,
                                                      const char* what) {
  bool ok = false;
  // The C locale comes first, so "1.5" reads the same on every system. Only text it refuses goes
  // to the user's locale, such as "1,5" where the comma is the decimal mark.
  double value = QLocale::c().toDouble(text.trimmed(), &ok);
  if (!ok) value = QLocale().toDouble(text.trimmed(), &ok);
  // The parser also accepts "inf" and "nan", so the result has to be checked for being finite.
  if (!ok || !std::isfinite(value)) {
    VLLog("The %s field holds '%s', which is not a number", what, text.toUtf8().constData());
    return std::nullopt;
  }
  // A number out of range is moved to the nearer limit, not refused; minimum must not exceed
  // maximum.
  return std::clamp(value, minimum, maximum);
}
