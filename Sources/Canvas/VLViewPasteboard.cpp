/*
 * Turns the canvas's selection, or its whole document, into MIME data for the clipboard and for
 * drags, and hands incoming data to the insertion code. The copied property-list bytes are the one
 * source: pictures for other programs are rendered later from those bytes, not from the live
 * document. Cut builds on copy and removes layers only once the copy is on the clipboard. Paste
 * may finish after it returns, because SVG is prepared on a worker first. The Edit menu handlers
 * find the canvas in the window and call these same functions.
 */
#include "Canvas/VLViewPasteboard.h"

#include <QClipboard>
#include <QDrag>
#include <QPixmap>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <map>

#include "ArchiveKeys.h"

#include "Canvas/VLView.h"
#include "Canvas/VLViewHandles.h"
#include "Canvas/VLViewInsertion.h"
#include "Canvas/VLViewPictureReader.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "VLPreferencesController.h"
#include "VLWorkspace.h"
#include "VelloraImageAdditions.h"

namespace VLViewPasteboard {

namespace {

// Makes a deep copy, so the result does not depend on the lifetime of the source data.
QByteArray toByteArray(const vl::Data& data) {
  return QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
}

vl::Data toData(const QByteArray& bytes) { return vl::Data(bytes.begin(), bytes.end()); }

// The copied data, with the bitmap and PDF forms rendered only when a reader
// asks for them, at the pasteboard resolution of that moment, from what was
// copied (a later change of the document does not show).
class CopiedData : public QMimeData {
 public:
  // The type decides how the bytes are read back later: the document type holds a dictionary, the
  // layer type an array that says nothing of the page, which is why the document size is passed
  // along.
  CopiedData(const char* ownType, const vl::Data& data, vl::Size documentSize)
      : ownType_(mimeType(ownType)), isDocument_(std::string(ownType) == VelloraPboardType),
        data_(toByteArray(data)), documentSize_(documentSize) {}

  // Our own type comes first, as readers may take the order of formats as the order of preference.
  // The three picture types are announced before anything is rendered.
  QStringList formats() const override {
    return {ownType_, QStringLiteral("image/png"), QStringLiteral("image/tiff"), QStringLiteral("application/pdf")};
  }
  bool hasFormat(const QString& type) const override { return formats().contains(type); }

 protected:
  QVariant retrieveData(const QString& type, QMetaType) const override {
    if (type == ownType_) return data_;
    if (!formats().contains(type)) return {};
    // Each picture form is rendered once and kept, so its resolution is the one set at the first
    // request for that form. A failed rendering is kept too, as empty data, and is not tried
    // again.
    auto cached = rendered_.find(type);
    if (cached == rendered_.end()) cached = rendered_.emplace(type, render(type)).first;
    return cached->second;
  }

 private:
  // Rebuilds a document from the copied bytes, by one of two routes depending on the type. Null
  // means the bytes could not be read or held no layers, and render() then logs and answers empty
  // data.
  std::shared_ptr<VL3Document> sourceDocument() const {
    if (isDocument_) {
      auto document = std::make_shared<VL3Document>();
      const vl::Value root = vl::PropertyList::read(toData(data_));
      if (!root.isDictionary() || !document->loadDocumentData(root)) return nullptr;
      return document;
    }
    std::optional<VL3Document::LayerList> layers = VL3Document::layersFromDocumentData(toData(data_));
    if (!layers || layers->empty()) return nullptr;
    // A temporary page that only lends its size; the document returned is a separate one.
    VL3Document page;
    page.setSize(documentSize_);
    // A 3D shadow, glow or focus blur reaches past its layer: such a copy
    // shows the whole page, the layers where they were.
    const bool overlay = std::any_of(layers->begin(), layers->end(), [](const std::shared_ptr<VL3Layer>& layer) {
      return layer && layer->is3D() && layer->styleUnit3D() && layer->styleUnit3D()->isOverlayEffect();
    });
    if (!overlay) return page.documentWithLayers(*layers, false);
    // The layers go in bottom first, in the order of the copied array, so they stack as they did
    // in the canvas.
    auto whole = std::make_shared<VL3Document>();
    whole->setSize(page.size(), page.units());
    for (const std::shared_ptr<VL3Layer>& layer : *layers)
      if (layer) whole->addLayer(layer);
    return whole;
  }

  // Both a missing document and a failed rendering end in empty data, so a reader gets nothing
  // rather than a broken picture.
  QByteArray render(const QString& type) const {
    const double dpi = static_cast<double>(VLPreferencesController::pasteboardResolution());
    std::shared_ptr<VL3Document> document = sourceDocument();
    if (type == QLatin1String("application/pdf")) {
      std::optional<vl::Data> pdf = document ? document->PDFDataWithResolution(dpi) : std::nullopt;
      if (!pdf) {
        vl::logMessage("can't provide NSPDFPboardType");
        return {};
      }
      return toByteArray(*pdf);
    }
    std::shared_ptr<vl::BitmapImageRep> bitmap = document ? document->bitmapDocumentDataWithResolution(dpi) : nullptr;
    if (!bitmap) {
      vl::logMessage("can't provide NSTIFFPboardType");
      return {};
    }
    return toByteArray(type == QLatin1String("image/png") ? bitmap->PNGRepresentation() : bitmap->TIFFRepresentation());
  }

  QString ownType_;
  bool isDocument_;
  QByteArray data_;
  vl::Size documentSize_;
  mutable std::map<QString, QByteArray> rendered_;
};

// VLView has no meta-object of its own, so findChild<VLView*> cannot tell it
// from other widgets.
VLView* canvasInWindow(QWidget* window) {
  // Searches all descendants and answers the first canvas met. The window itself is not tested,
  // only its children.
  if (!window) return nullptr;
  for (QWidget* child : window->findChildren<QWidget*>())
    if (auto* view = dynamic_cast<VLView*>(child)) return view;
  return nullptr;
}

// The layers' dictionaries as an XML property list, bottom first.
std::optional<vl::Data> layersData(const VLView::LayerList& layers) {
  // A layer whose serialization is not a dictionary is skipped, so the array can be shorter than
  // the selection.
  vl::Array array;
  for (const auto& layer : layers) {
    vl::Value dictionary = layer->serialize();
    if (dictionary.isDictionary()) array.push_back(std::move(dictionary));
  }
  return VLWorkspace::XMLData(vl::Value(std::move(array)));
}

// Holds the one runner shared by every canvas. It starts empty, which dragLayersOut() takes as the
// request for the normal drag.
DragRunner& dragRunner() {
  static DragRunner runner;
  return runner;
}

}  // namespace

// A MIME type cannot contain spaces, hence the replacement: "My Type" becomes
// "application/x-vellora3-My-Type".
QString mimeType(const char* pboardType) {
  QString type = QString::fromUtf8(pboardType);
  type.replace(QLatin1Char(' '), QLatin1Char('-'));
  return QStringLiteral("application/x-vellora3-") + type;
}

namespace {

std::unique_ptr<QMimeData> documentMimeData(VLView& view) {
  VL3Document* document = view.document();
  if (!document) return nullptr;
  std::optional<vl::Data> data = document->documentDataWithLayers(document->layers());
  // The cache is set before the check, so a failed serialization clears the earlier document data
  // instead of leaving it behind.
  view.setCachedPBoardData(data);
  if (!data) {
    vl::logMessage("Can't copy the document to the pasteboard");
    return nullptr;
  }
  return std::make_unique<CopiedData>(VelloraPboardType, *data, document->size());
}

}  // namespace

std::unique_ptr<QMimeData> copyMimeData(VLView& view) {
  VL3Document* document = view.document();
  if (!document) return nullptr;
  const VLView::LayerList selected = view.selectedLayers();
  if (selected.empty()) return documentMimeData(view);
  // Both caches are emptied before the layers are serialized, so that data from an earlier copy
  // does not outlive a failure here.
  view.setCachedPBoardData(std::nullopt);
  view.setCachedLayerPBoardData(std::nullopt);
  std::optional<vl::Data> data = layersData(selected);
  view.setCachedLayerPBoardData(data);
  view.setCachedDocumentSize(document->size());
  if (!data) return nullptr;
  return std::make_unique<CopiedData>(VelloraLayerPboardType, *data, document->size());
}

bool copy(VLView& view, QClipboard& clipboard) {
  std::unique_ptr<QMimeData> mime = copyMimeData(view);
  if (!mime) return false;
  // The clipboard takes ownership of the MIME data, hence release().
  clipboard.setMimeData(mime.release());
  return true;
}

bool copyDocument(VLView& view, QClipboard& clipboard) {
  std::unique_ptr<QMimeData> mime = documentMimeData(view);
  if (!mime) return false;
  clipboard.setMimeData(mime.release());
  return true;
}

bool cut(VLView& view, QClipboard& clipboard) {
  VL3Document* document = view.document();
  if (!document || view.selectedLayers().empty()) return false;
  // The copy has to succeed before anything is removed; otherwise the layers would be gone from
  // the page without being on the clipboard.
  if (!copy(view, clipboard)) return false;
  // Locked layers go like the others: the lock guards edits, not removal.
  const VLView::LayerList removable = view.selectedLayers();
  vl::UndoManager& undo = document->undoManager();
  undo.beginUndoGrouping();
  view.setSelectedLayerIndexes({});
  // Going from the top layer down leaves the positions of the layers still to be removed
  // unchanged.
  for (auto it = removable.rbegin(); it != removable.rend(); ++it) document->removeLayerWithUndo(*it);
  undo.setActionName(VLViewHandles::actionName("Cut"));
  undo.endUndoGrouping();
  return true;
}

bool paste(VLView& view, const QClipboard& clipboard) {
  const QMimeData* mime = clipboard.mimeData();
  if (!mime) return false;
  // Fixed now, so that scrolling while the pictures are being read does not move the place where
  // they land.
  const vl::Point centre = view.viewingCenter();
  // SVG is read off the main thread first; the paste follows.
  if (VLViewPictureReader::readAhead(view, *mime, [centre](VLView& v, const QMimeData& data) {
        VLViewInsertion::pastePasteboard(v, data, centre);
      }))
    return true;
  return VLViewInsertion::pastePasteboard(view, *mime, centre);
}

std::unique_ptr<QMimeData> layerDragMimeData(VLView& view, vl::Point pressPoint) {
  const VLView::LayerList selected = view.selectedLayers();
  if (!view.document() || selected.empty()) return nullptr;
  std::optional<vl::Data> data = layersData(selected);
  const vl::Rect extent = VL3Document::extentBoundsForLayers(selected);
  // Where the pointer holds the group, measured from its lower left corner. A press at (30, 70) on
  // layers whose extent starts at (10, 20) gives (20, 50).
  const vl::Value item = vl::dict({{VLViewInsertion::ContentItemKeys::ContentOffset, vl::stringFromPoint({pressPoint.x - extent.origin.x,
                                                                          pressPoint.y - extent.origin.y})}});
  std::optional<vl::Data> itemData = VLWorkspace::XMLData(item);
  if (!data || !itemData) {
    vl::logMessage("Can't put the dragged layers on the drag pasteboard");
    return nullptr;
  }
  auto mime = std::make_unique<QMimeData>();
  mime->setData(mimeType(VelloraLayerPboardType), toByteArray(*data));
  mime->setData(mimeType(ContextFilenamesPBoardType), toByteArray(*itemData));
  return mime;
}

Qt::DropAction dragLayersOut(VLView& view, vl::Point pressPoint) {
  // A non-null answer also proves that there is a document and a selection, which the code below
  // relies on.
  std::unique_ptr<QMimeData> mime = layerDragMimeData(view, pressPoint);
  if (!mime) return Qt::IgnoreAction;
  auto* drag = new QDrag(&view);
  // QDrag takes ownership of the MIME data.
  drag->setMimeData(mime.release());
  const VLView::LayerList selected = view.selectedLayers();
  const vl::Rect extent = VL3Document::extentBoundsForLayers(selected);
  // Turns document units into view pixels: a current scale of 0.5 gives 2 pixels per unit. A scale
  // of zero or less falls back to 1, avoiding the division.
  const double z = view.currentScale() > 0 ? 1 / view.currentScale() : 1;
  const vl::Rect pixels{{std::round(extent.origin.x * z), std::round(extent.origin.y * z)},
                        {std::round(extent.size.width * z), std::round(extent.size.height * z)}};
  // A failed rendering is not fatal: the drag then starts without a picture.
  if (std::shared_ptr<vl::Image> picture = view.document()->renderImageWithSize(extent.size, z, pixels, &selected)) {
    if (std::shared_ptr<vl::BitmapImageRep> bitmap = VelloraImageAdditions::bitmap(*picture)) {
      drag->setPixmap(QPixmap::fromImage(bitmap->toQImage()));
      // The picture hangs from the pointer where the press held it.
      drag->setHotSpot(QPoint(static_cast<int>((pressPoint.x - extent.origin.x) * z),
                              static_cast<int>((extent.origin.y + extent.size.height - pressPoint.y) * z)));
    }
  }
  // The call returns when the drag has ended. The drag object is then deleted through the event
  // loop, as it may still be in use by Qt at this point.
  const Qt::DropAction action = dragRunner() ? dragRunner()(*drag) : drag->exec(Qt::CopyAction);
  drag->deleteLater();
  return action;
}

void setDragRunner(DragRunner runner) { dragRunner() = std::move(runner); }

void setEditMenuHandlers(vl::MainMenu::Handlers& handlers) {
  // The result is dropped: a window without a canvas, or a canvas with nothing to cut, makes the
  // command do nothing.
  handlers.cut = [](QWidget* window) {
    if (VLView* view = canvasInWindow(window)) cut(*view, *QGuiApplication::clipboard());
  };
  handlers.copy = [](QWidget* window) {
    if (VLView* view = canvasInWindow(window)) copy(*view, *QGuiApplication::clipboard());
  };
  handlers.paste = [](QWidget* window) {
    if (VLView* view = canvasInWindow(window)) paste(*view, *QGuiApplication::clipboard());
  };
}

}  // namespace VLViewPasteboard
