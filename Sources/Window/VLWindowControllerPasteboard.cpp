// The document window's clipboard commands.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "Canvas/VLView.h"
#include "Canvas/VLViewPasteboard.h"
#include "Platform/Foundation/Log.h"
#include "Window/VLArrangementCommands.h"
#include "Window/VLWindowController.h"

// Does nothing when there is no canvas. Otherwise the canvas goes to VLViewPasteboard with the
// system clipboard, the same one that paste and applyStyle read.
void VLWindowController::copy() {
  if (VLView* view = canvas()) VLViewPasteboard::copy(*view, *QGuiApplication::clipboard());
}

void VLWindowController::paste() {
  if (VLView* view = canvas()) VLViewPasteboard::paste(*view, *QGuiApplication::clipboard());
}

// The style is taken from the copied layers when it is applied.
void VLWindowController::copyStyle() { copy(); }

// Reads back the layer data that copyStyle put on the clipboard through copy. With no clipboard
// data, or none in the layer format, it returns quietly and changes nothing.
void VLWindowController::applyStyle() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  const QString type = VLViewPasteboard::mimeType(VLViewPasteboard::VelloraLayerPboardType);
  if (!data || !data->hasFormat(type)) return;
  const QByteArray bytes = data->data(type);
  // The limit is inclusive: a payload of exactly kMaxPayloadBytes is still applied, and one byte
  // more is logged and dropped before anything parses it.
  if (bytes.size() > VLViewPasteboard::kMaxPayloadBytes) {
    VLLog("The clipboard's layer data (%lld bytes) is too large to read", static_cast<long long>(bytes.size()));
    return;
  }
  VLArrangementCommands::applyStyle({document(), selectedLayersController(), canvas()},
                                    vl::Data(bytes.begin(), bytes.end()));
}
