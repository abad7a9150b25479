#pragma once
// The canvas's own pasteboard formats and its copy and cut commands.
//
// Our types travel as private MIME types (mimeType()) whose payload is XML
// property-list data:
//   "VelloraLayerPboardType"  an array of layer dictionaries, bottom layer first
//   "VelloraPboardType"       a document dictionary of all the document's layers
// Copy writes the layer type for a selection, the document type with nothing
// selected, and keeps the data on the canvas (cachedLayerPBoardData,
// cachedPBoardData, cachedDocumentSize). It also offers PNG, TIFF and PDF
// forms, rendered only when a reader asks, at the pasteboard resolution
// ("WZPasteboardResolution"): for a selection the copied layers on a page
// of their extent (the whole page when a 3D overlay effect needs it), else
// the whole page.
//
// Not on Linux: the live-link item (no LinkBack service exists here) and
// promised files (X11 and Wayland drags carry no file promises).
#include <QString>
#include <Qt>
#include <functional>
#include <memory>

#include "Platform/AppKit/MainMenu.h"
#include "Platform/Foundation/Geometry.h"

class QClipboard;
class QDrag;
class QMimeData;
class VLView;

namespace VLViewPasteboard {

inline constexpr const char* VelloraLayerPboardType = "VelloraLayerPboardType";
inline constexpr const char* VelloraPboardType = "VelloraPboardType";

// Payloads above this size are refused unread (logged).
inline constexpr qsizetype kMaxPayloadBytes = 64 * 1024 * 1024;

// The MIME type that carries a pasteboard type: "application/x-vellora3-"
// followed by the type with spaces as '-'.
QString mimeType(const char* pboardType);

// The canvas's copy as MIME data (and its caches updated); null without a
// document, or when nothing could be serialized (logged).
std::unique_ptr<QMimeData> copyMimeData(VLView& view);

// Copy onto the clipboard; false when nothing was put there.
bool copy(VLView& view, QClipboard& clipboard);
// The whole page (every layer, as with nothing selected) onto the clipboard,
// whatever is selected; false when nothing was put there.
bool copyDocument(VLView& view, QClipboard& clipboard);
// Copy, then remove every selected layer, locked ones included, in one undo
// step named "Cut". False with nothing selected (no undo registered).
bool cut(VLView& view, QClipboard& clipboard);
// Pastes the clipboard at the canvas's viewing centre.
bool paste(VLView& view, const QClipboard& clipboard);

// The drag of the selected layers out of the canvas, pressed at a document
// point: "VelloraLayerPboardType" (the selected layers' dictionaries, bottom
// first) and "ContextFileNamesPBoardType" {"ContentOffset": the press point
// less the layers' extent origin}, so a drop keeps the pointer's place
// inside the group. Null with nothing selected.
std::unique_ptr<QMimeData> layerDragMimeData(VLView& view, vl::Point pressPoint);
// Starts the platform's drag of that data with the layers' picture (at the
// canvas's scale) and answers the action the drop target took. The canvas
// itself does not change.
Qt::DropAction dragLayersOut(VLView& view, vl::Point pressPoint);
// Runs a prepared drag; by default QDrag::exec with the copy action. Tests
// set their own to deliver the drag to a target; an empty one restores the
// default.
using DragRunner = std::function<Qt::DropAction(QDrag& drag)>;
void setDragRunner(DragRunner runner);

// Sets the Edit menu's Cut, Copy and Paste handlers: each acts on the canvas
// inside the window whose menu was used, with the application's clipboard.
void setEditMenuHandlers(vl::MainMenu::Handlers& handlers);

}  // namespace VLViewPasteboard
