/*
 * Builds an attributed string in a font taken from a fixed file; registering the file yields the
 * family name, so that step comes before the attributes are put together.
 */
#include "Support/TestText.h"

#include "Platform/Text/TextLayout.h"
#include "Support/TestEnvironment.h"

namespace vltest {

vl::AttributedString dejaVuText(const std::string& text, double size) {
  vl::FontDescriptor font;
  font.file = dejaVuSansPath();
  font.family = vl::registerFontFile(font.file);
  font.postScriptName = "DejaVuSans";
  font.size = size;
  vl::TextAttributes attributes;
  attributes.font = font;
  return vl::AttributedString(text, attributes);
}

}  // namespace vltest
