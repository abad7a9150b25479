#pragma once
// The canvas as a drop target: which drags it accepts and with which
// operation, the image placeholder highlight under the pointer, and the hand
// over of a drop to the paste at the drop point.
//
// The program's own pasteboard types travel as private MIME types
// (VLViewPasteboard::mimeType). Two kinds of drag have no counterpart on this platform and
// are not accepted: promised files (the source writes files only once the
// drop is done) and LinkBack data.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "Platform/Foundation/Geometry.h"

class QMimeData;
class VLView;

namespace VLViewDragDestination {

// Drag operations the canvas answers.
enum class Operation : uint32_t { None = 0, Copy = 1, Generic = 4 };

// The operation for a drag offering the data; anyAllowed is false when the
// source allows no operation.
Operation draggingEntered(const QMimeData& data, bool anyAllowed);

// Whether the drag carries an image or a URL (a placeholder may be filled).
bool hasImageOrURL(const QMimeData& data);

// Local files named by the drag's file URLs, in order: only file URLs count,
// and only regular files that exist; at most kMaxDroppedFiles.
inline constexpr int kMaxDroppedFiles = 1000;
QStringList droppedFilePaths(const QMimeData& data);
// The candidates that name existing regular files, as absolute paths; the
// others logged; at most kMaxDroppedFiles.
QStringList regularFilePaths(const QStringList& candidates);

// The paste of a drop at a point in document coordinates; answers whether
// anything was pasted. Without a handler set, the canvas's own insertion
// (VLViewInsertion::pastePasteboard) pastes it.
using PasteHandler = std::function<bool(VLView& view, const QMimeData& data, vl::Point location)>;
void setPasteHandler(PasteHandler handler);
bool pastePasteboard(VLView& view, const QMimeData& data, vl::Point location);

}  // namespace VLViewDragDestination
