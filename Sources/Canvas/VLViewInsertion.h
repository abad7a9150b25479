#pragma once
// Paste and drop insertion: turns what MIME data holds into layers of the
// canvas's document at a location in document coordinates (points, y up),
// each insertion one undo step named "PASTE".
//
// Types are tried in this order, the first that applies deciding:
//   1. "VelloraPboardType": the document's layers, bottom first, on top, in place.
//   2. "VelloraLayerPboardType": an array root as layers of version 527, a
//      dictionary root as one layer of version 162; the group is centred on
//      the location (or keeps the pointer's place given by "ContentOffset" of
//      "ContextFileNamesPBoardType"); titles are made unique for a copy.
//   3. "Style Template URL Pasteboard Type": a keyed archive of the file URL
//      of a style package; its layers, scaled to a quarter of the page's
//      area, centred on the location, tag 103 (a 3D template: a 3D layer).
//   4. "StyleUnitPBoardType": a gradient or texture unit dictionary; a
//      page-covering layer (tag 100) waits for step 9 above the background.
//   5. Files, images, URLs and shapes: image files named by the drag's file
//      URLs (else the content item's "Filenames"), each a picture layer at
//      the location; else image data (PDF, TIFF, PNG, SVG and other images): a
//      rectangle filled with the picture, tag 102, fitted into the page,
//      centred on the location, just above the highest selected layer; else
//      a local file URL of a PDF file: its outline as a layer; else "Shape
//      Pasteboard Type" (a keyed archive of a shape type number): a shape
//      layer waits for step 9.
//   6. Text: styled text ("text/html") or plain text with the default
//      30-point attributes, centred on the location.
//   7. A colour: the fill colour of the selected layers (a gradient fill
//      becomes solid), or a texture fill's key colour; a shading fill stays.
//   8. (The 3D material template is not read yet.)
//   9. The waiting layer, inserted and selected alone.
// Data from other programs is untrusted: payloads above
// VLViewPasteboard::kMaxPayloadBytes and unreadable ones are logged and
// skipped, so the next type is tried; archives decode only known classes;
// files are read only when named by local file URLs or absolute paths of
// existing regular files (a style package: an existing folder), never
// through a name found inside a pasted document; styled text loads no
// resources.
#include <QString>
#include <cstddef>

#include "Platform/Foundation/Geometry.h"
#include "Platform/Text/AttributedString.h"

class QMimeData;
class VLView;

namespace VLViewInsertion {

// Keys of the content-item dictionary ("ContextFileNamesPBoardType"), which
// the content browsers and the canvas's layer drag write.
struct ContentItemKeys {
  static constexpr const char* ContextObject = "ContextObject";
  static constexpr const char* Filenames = "Filenames";
  static constexpr const char* Title = "Title";
  static constexpr const char* ContentDimensions = "ContentDimensions";
  static constexpr const char* ContentOffset = "ContentOffset";
  static constexpr const char* dragOffset = "dragOffset";
};

// The most layers one paste of "VelloraLayerPboardType" takes; a pasteboard
// holding more is refused whole with a message.
inline constexpr size_t kMaxPastedLayers = 1000;

// True when one of the types took the content.
bool pastePasteboard(VLView& view, const QMimeData& pasteboard, vl::Point location);

// The HTML's text and character styles (font family, size, bold, italic,
// colour, paragraph alignment); attributes it leaves open are the default
// text attributes. Images and other resources it names are never loaded.
vl::AttributedString attributedStringFromHTML(const QString& html);

}  // namespace VLViewInsertion
