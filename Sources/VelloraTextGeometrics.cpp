/*
 * Measures attributed text by laying it out in a container and reading back the used rectangle,
 * and shortens text by measuring it again after each cut. The plain-string overloads wrap their
 * input as attributed text and end in the same layout call, so all variants agree on padding and
 * trailing line breaks. Truncation measures in a practically unlimited box and compares the result
 * with the limits itself. Nothing is cached between calls, so each measurement costs a full
 * layout.
 */
#include "VelloraTextGeometrics.h"

#include <algorithm>
#include <cfloat>

#include <QString>

#include "Platform/Foundation/Log.h"
#include "Platform/Text/TextLayout.h"

namespace VelloraTextGeometrics {

namespace {

const QString kEllipsis = QString(QChar(0x2026));

// The first `units` UTF-16 units of the text with their attributes, never
// ending inside a surrogate pair.
vl::AttributedString prefix(const vl::AttributedString& text, const QString& all, qsizetype units) {
  // A cut between the halves of a surrogate pair moves back one unit: "a" plus an emoji is 3
  // units, and asking for 2 gives just "a".
  if (units > 0 && units < all.size() && all.at(units - 1).isHighSurrogate()) --units;
  vl::AttributedString out;
  for (const vl::AttributeRun& run : text.runs()) {
    const qsizetype begin = qsizetype(run.range.location);
    const qsizetype end = std::min<qsizetype>(qsizetype(run.range.max()), units);
    // Runs past the cut add nothing and the run across it is clipped: runs 0-4 and 4-9 cut at 6
    // give pieces of 4 and 2 units.
    if (begin >= end) continue;
    out.append(vl::AttributedString(all.mid(begin, end - begin).toStdString(), run.attributes));
  }
  return out;
}

// With no width limit lines break only at the text's own breaks, so the width compared is that of
// the longest line.
bool fits(const vl::AttributedString& text, float width, float height) {
  const vl::Size size = sizeForWidth(text, float(kUnlimited), FLT_MAX);
  return size.width <= width && size.height <= height;
}

vl::Size noFont(const char* operation) {
  VLLog("[VelloraTextGeometrics %s]: Internal Error 561-3810: Nil font", operation);
  return {0, 0};
}

}  // namespace

vl::Size sizeForWidth(const vl::AttributedString& text, float width, float height) {
  if (text.length() == 0) return {0, 0};
  vl::TextContainer container;
  // Negative sizes become 0. Only the width has an upper bound, so FLT_MAX passes through as the
  // height.
  container.size = {std::clamp(double(width), 0.0, kUnlimited), std::max(0.0, double(height))};
  container.lineFragmentPadding = 0;
  const vl::TextLayoutResult layout = vl::layoutGlyphOutlines(text, container);
  double used = layout.usedRect.height();
  // With 14-point lines, "a" and a final break use 28, of which the extra line is 14, leaving 14.
  if (layout.extraLineFragmentHeight > 0) used -= layout.extraLineFragmentHeight;
  return {layout.usedRect.width(), std::max(0.0, used)};
}

double heightForWidth(const vl::AttributedString& text, float width) {
  return sizeForWidth(text, width, FLT_MAX).height;
}

double widthForHeight(const vl::AttributedString& text, float height) {
  return sizeForWidth(text, float(kUnlimited), height).width;
}

vl::AttributedString attributedStringTruncatedToWidth(const vl::AttributedString& text, float width, float height) {
  if (text.length() <= 2 || fits(text, width, height)) return text;
  const QString all = QString::fromStdString(text.string());
  // The "…" takes the attributes of the character it replaces.
  qsizetype kept = all.size() - 1;
  // Reads kept by reference, so each call builds the text for the current cut.
  auto shortened = [&] {
    vl::AttributedString out = prefix(text, all, kept);
    const vl::TextAttributes replaced = text.attributesAtIndex(size_t(std::max<qsizetype>(kept, 0)));
    out.append(vl::AttributedString(kEllipsis.toStdString(), replaced));
    return out;
  };
  vl::AttributedString out = shortened();
  // "Hello" becomes "Hell…", then "Hel…", then "He…", with one layout per step. It ends at a lone
  // "…" at the latest, which is returned even when that does not fit.
  while (out.length() > 1 && !fits(out, width, height) && kept > 0) {
    --kept;
    out = shortened();
  }
  return out;
}

vl::Size sizeForWidth(const std::string& text, float width, float height, const vl::TextAttributes& attributes) {
  return sizeForWidth(vl::AttributedString(text, attributes), width, height);
}

double heightForWidth(const std::string& text, float width, const vl::TextAttributes& attributes) {
  return heightForWidth(vl::AttributedString(text, attributes), width);
}

double widthForHeight(const std::string& text, float height, const vl::TextAttributes& attributes) {
  return widthForHeight(vl::AttributedString(text, attributes), height);
}

vl::Size sizeForWidth(const std::string& text, float width, float height, const vl::FontDescriptor* font) {
  if (!font) return noFont("sizeForWidth");
  vl::TextAttributes attributes;
  attributes.font = *font;
  return sizeForWidth(text, width, height, attributes);
}

double heightForWidth(const std::string& text, float width, const vl::FontDescriptor* font) {
  // Tested here as well as in sizeForWidth so that the log names the function that was called.
  if (!font) return noFont("heightForWidth").height;
  return sizeForWidth(text, width, FLT_MAX, font).height;
}

double widthForHeight(const std::string& text, float height, const vl::FontDescriptor* font) {
  if (!font) return noFont("widthForHeight").width;
  return sizeForWidth(text, float(kUnlimited), height, font).width;
}

}  // namespace VelloraTextGeometrics
