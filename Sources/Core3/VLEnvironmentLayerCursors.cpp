// Cursor choice for a handle of a layer.
#include "Core3/VL3Layer.h"
#include "VLDot.h"
#include "VLEnvironment.h"

// Both overloads end in the general cursor choice: the first supplies the layer's own angle, the
// second unpacks the dot and the layer's size and flips.
int64_t VLEnvironment::cursorTypeForDot(const VLDot& dot, const VL3Layer& layer, int64_t groupIndex) {
  return cursorTypeForDot(dot, layer, groupIndex, layer.angle());
}

int64_t VLEnvironment::cursorTypeForDot(const VLDot& dot, const VL3Layer& layer, int64_t groupIndex, double angle) {
  return cursorTypeForDot(dot.orientation(), dot.point(), layer.size(), layer.isFlipX(), layer.isFlipY(), groupIndex,
                          angle);
}
