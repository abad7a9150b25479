#pragma once
// Text layout to glyph outlines through Qt's text layout and raw fonts, and
// font lookup (families, PostScript names, font files registered as
// application fonts). Needs a QGuiApplication. Calls may come from several
// threads: each lays out on one layout thread of its own that draws nothing,
// so that a layout depends only on its text and container.
#include <string>
#include <vector>

#include <QFont>

#include "Platform/Graphics/BezierPath.h"
#include "Platform/Text/AttributedString.h"

namespace vl {

// The family registered for a font file (registered once per path); empty
// and logged when the file is not a usable font.
std::string registerFontFile(const std::string& path);
// A font for the descriptor, sized in points (1 point = 1 layout unit).
QFont fontForDescriptor(const FontDescriptor& descriptor);
FontDescriptor defaultFontDescriptor();

struct GlyphOutline {
  BezierPath path;   // y up, in the layout box measured from the bottom of the laid-out text
  Point origin;      // the glyph's baseline origin in the same space
  uint32_t glyphIndex = 0;
};

struct TextLayoutResult {
  std::vector<GlyphOutline> glyphs;
  Rect usedRect;  // bounding rectangle of the laid-out lines (y down from the top of the box)
  // The height of the empty line after a final line break (0 without one);
  // usedRect includes it.
  double extraLineFragmentHeight = 0;
};

struct TextContainer {
  Size size{1000, 1000};
  double lineFragmentPadding = 5.0;  // kept free at both ends of every line
};

// Lays the text out in the container (lines wrap at its width; lines below
// its height are left out) and answers one outline per shown glyph.
TextLayoutResult layoutGlyphOutlines(const AttributedString& text, const TextContainer& container = {});

// Width and height of the text laid out without a width limit.
Size measureText(const AttributedString& text);

}  // namespace vl
