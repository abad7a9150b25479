/*
 * Decides which drags the canvas accepts, highlights the placeholder under the pointer and passes
 * a drop on to the paste. Enter and move events classify the data with draggingEntered and turn
 * the result into a Qt drop action in answer. Moves also keep the view's placeholder layer
 * current, and the drop relies on it: the paste runs while it is still set, and it is cleared
 * afterwards. A drag that leaves clears it too.
 */
#include "Canvas/VLViewDragDestination.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <utility>

#include "ArchiveKeys.h"
#include "Canvas/VLView.h"
#include "Canvas/VLViewHitTesting.h"
#include "Canvas/VLViewInsertion.h"
#include "Canvas/VLViewPictureReader.h"
#include "Canvas/VLViewPasteboard.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Platform/Foundation/Log.h"
#include "VelloraStringAdditions.h"

namespace VLViewDragDestination {
namespace {

// The last entry is the format name under which Qt offers an image held in memory.
const QStringList& imageMimeTypes() {
  static const QStringList types = {
      QStringLiteral("image/png"),     QStringLiteral("image/tiff"),    QStringLiteral("image/jpeg"),
      QStringLiteral("image/gif"),     QStringLiteral("image/bmp"),     QStringLiteral("image/svg+xml"),
      QStringLiteral("application/pdf"), QStringLiteral("application/postscript"),
      QStringLiteral("application/x-qt-image")};
  return types;
}

bool hasImage(const QMimeData& data) {
  for (const QString& type : imageMimeTypes())
    if (data.hasFormat(type)) return true;
  return false;
}

bool hasLocalFileURL(const QMimeData& data) {
  if (!data.hasUrls()) return false;
  for (const QUrl& url : data.urls())
    if (url.isLocalFile()) return true;
  return false;
}

PasteHandler& handler() {
  static PasteHandler paste;
  return paste;
}

// For Generic, a source that allows copy and move and proposes move gets move. If the proposed
// action is not among the possible ones the result is copy, which answer still checks against the
// source.
Qt::DropAction dropActionFor(Operation operation, const QDropEvent& event) {
  switch (operation) {
    case Operation::Copy:
      return Qt::CopyAction;
    case Operation::Generic:
      // Any operation the source allows; the one it proposes first.
      return event.possibleActions() & event.proposedAction() ? event.proposedAction() : Qt::CopyAction;
    case Operation::None:
      break;
  }
  return Qt::IgnoreAction;
}

// Accepts or ignores a drag event for the operation; Copy is answered only
// when the source allows copying.
void answer(QDropEvent& event, Operation operation) {
  const Qt::DropAction action = dropActionFor(operation, event);
  // The second test covers a source that allows only move while the canvas wants copy: the drag is
  // ignored instead of being answered with an action the source did not offer.
  if (action == Qt::IgnoreAction || !(event.possibleActions() & action)) {
    event.ignore();
    return;
  }
  event.setDropAction(action);
  event.accept();
}

}  // namespace

bool hasImageOrURL(const QMimeData& data) { return hasImage(data) || data.hasUrls(); }

// The order of the tests decides. Colour comes first, and local files are settled completely
// before the other formats are looked at.
Operation draggingEntered(const QMimeData& data, bool anyAllowed) {
  const Operation allowedCopy = anyAllowed ? Operation::Copy : Operation::None;
  if (data.hasColor()) return anyAllowed ? Operation::Generic : Operation::None;
  // With local files present only their types count, so a dragged text file is refused even if the
  // drag also offers plain text. One image file among them is enough to accept.
  if (hasLocalFileURL(data)) {
    if (!anyAllowed) return Operation::None;
    for (const QString& path : droppedFilePaths(data))
      if (VelloraStringAdditions::isImageFileType(path.toStdString())) return Operation::Copy;
    return Operation::None;
  }
  if (hasImage(data) || data.hasUrls()) return allowedCopy;
  for (const char* type : {ContextFilenamesPBoardType, ShapePBoardType, StyleTemplateURLPBoardType,
                           MaterialTemplatePBoardType, StyleUnitPBoardType})
    if (data.hasFormat(VLViewPasteboard::mimeType(type))) return allowedCopy;
  // Styled text comes as HTML on this desktop.
  if (data.hasText() || data.hasHtml()) return allowedCopy;
  return Operation::None;
}

QStringList regularFilePaths(const QStringList& candidates) {
  QStringList paths;
  for (const QString& candidate : candidates) {
    const QFileInfo info(candidate);
    // This test precedes the limit, so names that are not files use up no place.
    if (!info.isFile()) {
      VLLog("The dropped file %s is not a readable file", candidate.toUtf8().constData());
      continue;
    }
    // Reached only by a further regular file: exactly kMaxDroppedFiles files pass without a
    // message, and the next one logs it and ends the loop.
    if (paths.size() == kMaxDroppedFiles) {
      VLLog("The drop names more than %d files; the rest are ignored", kMaxDroppedFiles);
      break;
    }
    paths.append(info.absoluteFilePath());
  }
  return paths;
}

QStringList droppedFilePaths(const QMimeData& data) {
  if (!data.hasUrls()) return {};
  QStringList candidates;
  for (const QUrl& url : data.urls())
    if (url.isLocalFile()) candidates.append(url.toLocalFile());
  return regularFilePaths(candidates);
}

// Setting an empty function brings back the canvas's own insertion.
void setPasteHandler(PasteHandler paste) { handler() = std::move(paste); }

// A set handler takes over completely. Otherwise readAhead may take the data, and true then means
// the drop was taken on, not that its layers already exist; if it declines, the paste happens at
// once.
bool pastePasteboard(VLView& view, const QMimeData& data, vl::Point location) {
  if (handler()) return handler()(view, data, location);
  // SVG is read off the main thread first; the drop lands afterwards, on the
  // placeholder it was dropped on.
  const std::weak_ptr<VL3Layer> placeholder = view.placeholderLayer();
  // dropEvent clears the placeholder as soon as this returns, so the callback sets it again just
  // for its own paste. The weak pointer does not keep the layer alive during the read; if it is
  // gone by then, the paste goes ahead without a placeholder.
  if (VLViewPictureReader::readAhead(view, data, [location, placeholder](VLView& v, const QMimeData& copy) {
        const std::shared_ptr<VL3Layer> target = placeholder.lock();
        if (target) v.setPlaceholderLayer(target);
        VLViewInsertion::pastePasteboard(v, copy, location);
        if (target) v.setPlaceholderLayer(nullptr);
      }))
    return true;
  return VLViewInsertion::pastePasteboard(view, data, location);
}

}  // namespace VLViewDragDestination

void VLView::dragEnterEvent(QDragEnterEvent* event) {
  const QMimeData* data = event->mimeData();
  if (!data) return event->ignore();
  VLViewDragDestination::answer(*event, VLViewDragDestination::draggingEntered(*data, event->possibleActions() != Qt::IgnoreAction));
}

void VLView::dragMoveEvent(QDragMoveEvent* event) {
  const QMimeData* data = event->mimeData();
  if (!data) return event->ignore();
  std::shared_ptr<VL3Layer> candidate;
  // Only an image or a URL can fill a placeholder, so other drags skip the hit test and leave the
  // candidate null.
  if (document_ && VLViewDragDestination::hasImageOrURL(*data)) {
    const vl::Point point = convertPointFromView(event->position());
    const int64_t index = VLViewHitTesting::pickLayer(*document_, point, currentScale(), visibleRect());
    if (index >= 0) {
      std::shared_ptr<VL3Layer> layer = document_->layerAtIndex(index);
      // Only the layer the hit test returns is considered, and only if it carries the placeholder
      // tag.
      if (layer && layer->tag() == VL3LayerTagPlaceholder) candidate = std::move(layer);
    }
  }
  // Acts on a change only: moving within one placeholder sets nothing again, and leaving it passes
  // null, which removes the highlight.
  if (candidate != placeholderLayer()) setPlaceholderLayer(candidate);
  VLViewDragDestination::answer(*event, VLViewDragDestination::draggingEntered(*data, event->possibleActions() != Qt::IgnoreAction));
}

void VLView::dragLeaveEvent(QDragLeaveEvent* event) {
  // The drag ends elsewhere or is cancelled: nothing tells the canvas later.
  if (placeholderLayer()) setPlaceholderLayer(nullptr);
  event->accept();
}

void VLView::dropEvent(QDropEvent* event) {
  const QMimeData* data = event->mimeData();
  bool pasted = false;
  if (data && event->possibleActions() != Qt::IgnoreAction) {
    const vl::Point point = convertPointFromView(event->position());
    pasted = VLViewDragDestination::pastePasteboard(*this, *data, point);
  }
  // Must follow the paste, because pastePasteboard reads the placeholder from the view.
  if (placeholderLayer()) setPlaceholderLayer(nullptr);
  if (pasted) {
    event->setDropAction(event->proposedAction());
    event->accept();
  } else {
    event->ignore();
  }
}
