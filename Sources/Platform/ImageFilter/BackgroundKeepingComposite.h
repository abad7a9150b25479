#pragma once
// A composite of a source (input 0) over a background (input 1) whose pixel
// is exactly the background's wherever the source's is clear (source over
// and the blend modes). The renderer may make it in the background's own
// buffer, compositing the source's pixels only.
#include "Platform/ImageFilter/FilterImage.h"

namespace vl {

class BackgroundKeepingComposite : public RowCompositeOperator {};

}  // namespace vl
