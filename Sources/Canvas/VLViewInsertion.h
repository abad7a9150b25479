#pragma once
// Paste and drop insertion: turns what MIME data holds into layers of the
// canvas's document at a location in document coordinates (points, y up),
// in one undo step named "PASTE".
//
// Types are tried in this order, the first that applies deciding:
//   1. "VelloraPboardType": the document's layers, bottom first, on top, in place.
//   2. "VelloraLayerPboardType": an array root as layers of version 527, a
//      dictionary root as one layer of version 162; the group is centred on
//      the location (or keeps the pointer's place given by "ContentOffset" of
//      "ContextFileNamesPBoardType"); titles are made unique for a copy.
//   3. Image data (PDF, TIFF, PNG and other images): a rectangle filled with
//      the picture (kept in the sandbox), tag 102, the picture's size fitted
//      into the page, centred on the location, just above the highest
//      selected layer (at the bottom with nothing selected).
//   4. Plain text: a text layer of the default 30-point text, centred on the
//      location.
//   5. A colour: the fill colour of the selected layers (a gradient fill
//      becomes solid), or a texture fill's key colour; a shading fill stays.
// Data from other programs is untrusted: payloads above
// VLViewPasteboard::kMaxPayloadBytes and unreadable ones are logged and
// skipped, so the next type is tried.
#include "Platform/Foundation/Geometry.h"

class QMimeData;
class VLView;

namespace VLViewInsertion {

// True when one of the types took the content.
bool pastePasteboard(VLView& view, const QMimeData& pasteboard, vl::Point location);

}  // namespace VLViewInsertion
