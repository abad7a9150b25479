#pragma once
#include <string>

#include "Platform/Text/AttributedString.h"

namespace vltest {

// Text in the pinned DejaVuSans font file (registered with the text system) at the given size.
vl::AttributedString dejaVuText(const std::string& text, double size = 40);

}  // namespace vltest
