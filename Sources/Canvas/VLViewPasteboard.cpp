#include "Canvas/VLViewPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "Canvas/VLView.h"
#include "Canvas/VLViewHandles.h"
#include "Canvas/VLViewInsertion.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UndoManager.h"
#include "VLWorkspace.h"

namespace VLViewPasteboard {

namespace {

QByteArray toByteArray(const vl::Data& data) {
  return QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
}

// VLView has no meta-object of its own, so findChild<VLView*> cannot tell it
// from other widgets.
VLView* canvasInWindow(QWidget* window) {
  if (!window) return nullptr;
  for (QWidget* child : window->findChildren<QWidget*>())
    if (auto* view = dynamic_cast<VLView*>(child)) return view;
  return nullptr;
}

}  // namespace

QString mimeType(const char* pboardType) {
  QString type = QString::fromUtf8(pboardType);
  type.replace(QLatin1Char(' '), QLatin1Char('-'));
  return QStringLiteral("application/x-vellora3-") + type;
}

std::unique_ptr<QMimeData> copyMimeData(VLView& view) {
  VL3Document* document = view.document();
  if (!document) return nullptr;
  auto mime = std::make_unique<QMimeData>();
  const VLView::LayerList selected = view.selectedLayers();
  if (selected.empty()) {
    std::optional<vl::Data> data = document->documentDataWithLayers(document->layers());
    view.setCachedPBoardData(data);
    if (!data) {
      vl::logMessage("Can't copy the document to the pasteboard");
      return nullptr;
    }
    mime->setData(mimeType(VelloraPboardType), toByteArray(*data));
    return mime;
  }
  view.setCachedPBoardData(std::nullopt);
  view.setCachedLayerPBoardData(std::nullopt);
  vl::Array array;
  for (const auto& layer : selected) {
    vl::Value dictionary = layer->serialize();
    if (dictionary.isDictionary()) array.push_back(std::move(dictionary));
  }
  std::optional<vl::Data> data = VLWorkspace::XMLData(vl::Value(std::move(array)));
  view.setCachedLayerPBoardData(data);
  view.setCachedDocumentSize(document->size());
  if (!data) return nullptr;
  mime->setData(mimeType(VelloraLayerPboardType), toByteArray(*data));
  return mime;
}

bool copy(VLView& view, QClipboard& clipboard) {
  std::unique_ptr<QMimeData> mime = copyMimeData(view);
  if (!mime) return false;
  clipboard.setMimeData(mime.release());
  return true;
}

bool cut(VLView& view, QClipboard& clipboard) {
  VL3Document* document = view.document();
  if (!document || view.selectedLayers().empty()) return false;
  if (!copy(view, clipboard)) return false;
  const VLView::LayerList removable = view.selectedUnlockedLayers();
  if (removable.empty()) return true;
  vl::UndoManager& undo = document->undoManager();
  undo.beginUndoGrouping();
  view.setSelectedLayerIndexes({});
  for (auto it = removable.rbegin(); it != removable.rend(); ++it) document->removeLayerWithUndo(*it);
  undo.setActionName(VLViewHandles::actionName("Cut"));
  undo.endUndoGrouping();
  return true;
}

bool paste(VLView& view, const QClipboard& clipboard) {
  const QMimeData* mime = clipboard.mimeData();
  return mime && VLViewInsertion::pastePasteboard(view, *mime, view.viewingCenter());
}

void setEditMenuHandlers(vl::MainMenu::Handlers& handlers) {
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
