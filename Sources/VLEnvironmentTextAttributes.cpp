// Default text attributes of interface titles and captions.
#include <QFontInfo>

#include "VLEnvironment.h"

namespace {

// Shared by normal titles and captions; the highlighted variants pass 1.0 instead.
constexpr double kTitleGrey = 0.76;

vl::RGBAColor grey(double white) { return vl::RGBAColor{white, white, white, 1.0}; }

// Common builder for titles and captions. Without an alignment the paragraph style stays unset,
// which is how titles differ from captions.
vl::TextAttributes attributes(const QFont& font, double white, std::optional<vl::TextAlignment> alignment) {
  vl::TextAttributes a;
  a.font = VLEnvironment::fontDescriptorForFont(font);
  a.color = grey(white);
  if (alignment) {
    vl::ParagraphStyle style;
    style.alignment = *alignment;
    a.paragraphStyle = style;
  }
  return a;
}

}  // namespace

vl::FontDescriptor VLEnvironment::fontDescriptorForFont(const QFont& font) {
  vl::FontDescriptor d;
  // The family the font database resolved, so the text layout finds it again.
  d.family = QFontInfo(font).family().toStdString();
  // Falls back to the family that was asked for when the resolved name is empty.
  if (d.family.empty()) d.family = font.family().toStdString();
  // Qt reports -1 as the point size of a font sized in pixels, so such a font is described as 11
  // points.
  d.size = font.pointSizeF() > 0 ? font.pointSizeF() : 11.0;
  d.bold = font.bold();
  d.italic = font.italic();
  return d;
}

vl::TextAttributes VLEnvironment::defaultTitleAttributesWithFontSize(double points) {
  return attributes(defaultFontWithSize(points), kTitleGrey, std::nullopt);
}

vl::TextAttributes VLEnvironment::defaultTitleAttributes() { return defaultTitleAttributesWithFontSize(11); }

vl::TextAttributes VLEnvironment::defaultHighlightedTitleAttributesWithSize(double points) {
  return attributes(defaultFontWithSize(points), 1.0, std::nullopt);
}

vl::TextAttributes VLEnvironment::defaultHighlightedTitleAttributes() {
  // Uses the cached default font, whereas the variant with a size builds a new one on each call.
  return attributes(defaultFont(), 1.0, std::nullopt);
}

vl::TextAttributes VLEnvironment::defaultCaptionAttributesWithSize(double points, vl::TextAlignment alignment) {
  return attributes(defaultFontWithSize(points), kTitleGrey, alignment);
}

// Supplies the centred alignment and passes on to the two-argument form, which
// defaultCaptionAttributes also reaches through here.
vl::TextAttributes VLEnvironment::defaultCaptionAttributesWithSize(double points) {
  return defaultCaptionAttributesWithSize(points, vl::TextAlignment::Center);
}

// Captions default to 13 points, titles to 11.
vl::TextAttributes VLEnvironment::defaultCaptionAttributes() { return defaultCaptionAttributesWithSize(13); }

vl::TextAttributes VLEnvironment::defaultCaptionAttributesWithFont(const QFont& font) {
  // Takes the caller's font as it is, including bold and italic, which the variants with a size do
  // not offer.
  return attributes(font, kTitleGrey, vl::TextAlignment::Left);
}
