#pragma once
// Text measuring: the size text takes when laid out in a box of a given
// width and height (no hyphenation, no padding at the line ends), and
// shortening text with "…" until it fits. Needs a QGuiApplication.
#include <string>

#include "Platform/Foundation/Geometry.h"
#include "Platform/Text/AttributedString.h"

namespace VelloraTextGeometrics {

// The used size of the text laid out in a width x height box; the empty
// line after a final line break does not count. The zero size for empty
// text. Widths beyond kUnlimited are taken as kUnlimited.
vl::Size sizeForWidth(const vl::AttributedString& text, float width, float height);
// Its height for the width with no height limit, its width for the height
// with no width limit.
double heightForWidth(const vl::AttributedString& text, float width);
double widthForHeight(const vl::AttributedString& text, float height);

// The text itself unless it is longer than 2 characters (UTF-16 units) and
// wider or taller than allowed on unlimited lines; then its last character
// becomes "…", and while it is still too large and longer than 1 character
// the character before the "…" goes.
vl::AttributedString attributedStringTruncatedToWidth(const vl::AttributedString& text, float width, float height);

// Plain strings measured with attributes.
vl::Size sizeForWidth(const std::string& text, float width, float height, const vl::TextAttributes& attributes);
double heightForWidth(const std::string& text, float width, const vl::TextAttributes& attributes);
double widthForHeight(const std::string& text, float height, const vl::TextAttributes& attributes);
// Plain strings measured with a font only; without a font (null) the zero
// size, logged as an internal error.
vl::Size sizeForWidth(const std::string& text, float width, float height, const vl::FontDescriptor* font);
double heightForWidth(const std::string& text, float width, const vl::FontDescriptor* font);
double widthForHeight(const std::string& text, float height, const vl::FontDescriptor* font);

// The widest box the layout takes (its line widths are fixed-point).
inline constexpr double kUnlimited = 1e7;

}  // namespace VelloraTextGeometrics
