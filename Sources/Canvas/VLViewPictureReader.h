#pragma once
// VLViewPictureReader: the SVG pictures a paste or a drop brings (as data or
// as .svg files) are read and rasterised on a worker thread before the paste
// runs, so that the window goes on handling events during a slow import.
// The paste then runs on the main thread with the pictures prepared
// (VLSVGImageRep::prepare), from a copy of the pasteboard as it was; when the
// canvas is gone by then (its window closed), nothing is pasted.
#include <QMimeData>
#include <functional>

class VLView;

namespace VLViewPictureReader {

using Paste = std::function<void(VLView& view, const QMimeData& data)>;

// Starts reading and answers true when the pasteboard carries SVG to read;
// `paste` runs afterwards on the main thread. False: nothing to read ahead,
// the caller pastes at once.
bool readAhead(VLView& view, const QMimeData& data, Paste paste);

// Reads started and not yet pasted.
int pendingCount();

// Runs on the worker thread before each read (tests hold a read there).
void setWorkerHook(std::function<void()> hook);

}  // namespace VLViewPictureReader
