/*
 * Looks up bar items through the maker given at construction, and answers none for the two space
 * identifiers.
 */
#include "Platform/AppKit/TouchBar.h"

namespace vl {

bool TouchBar::isSpace(const std::string& identifier) {
  return identifier == FlexibleSpace || identifier == FixedSpaceLarge;
}

std::optional<TouchBarItem> TouchBar::itemForIdentifier(const std::string& identifier) const {
  if (isSpace(identifier) || !maker_) return std::nullopt;
  return maker_(identifier);
}

}  // namespace vl
