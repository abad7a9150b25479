/*
 * Presents the document's layer stack to Qt item views without caching anything: each query
 * resolves its row against the live document, so reload() is the way to tell attached views that
 * the stack or display mode differs. Reads pass through layerForRow(), while changes leave as
 * row-numbered calls on the controller. A drag writes two formats, the archived row numbers and an
 * identity of the source panel, and both drop functions compare that identity before the rows are
 * used.
 */
#include "Window/VLLayersPanelModel.h"

#include <QSet>

#include "Controls/VLSkin.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/Image.h"
#include "Window/VLLayersPanelController.h"
#include "Window/VLLayersPanelRows.h"

namespace {
QString localized(const char* key) { return QString::fromStdString(vl::Bundle::mainBundle().localizedString(key)); }
// Row numbers mean something only to the panel they came from: the drag names it.
const QString kSourcePanelType = QStringLiteral("application/x-vellora-layers-panel");
// The controller's address in hex is the identity, so it tells live panels of one process apart
// and means nothing once the controller is gone.
QByteArray panelIdentity(const VLLayersPanelController& controller) {
  return QByteArray::number(quintptr(&controller), 16);
}
}  // namespace

const char* VLLayersPanelModel::columnIdentifier(int column) {
  switch (column) {
    case VisibilityColumn:
      return "visibility_check";
    case LockedColumn:
      return "locked_check";
    case TitleColumn:
      return "title";
    default:
      return "";
  }
}

VLLayersPanelModel::VLLayersPanelModel(VL3Document* document, VLLayersPanelController& controller, QObject* parent)
    : QAbstractTableModel(parent), document_(document), controller_(controller) {}

// A valid parent asks for the children of a cell, and a table has none. A null document gives an
// empty table, which also makes the bounds check in layerForRow() fail for every row.
int VLLayersPanelModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || !document_) return 0;
  return static_cast<int>(document_->layers().size());
}

int VLLayersPanelModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

std::shared_ptr<VL3Layer> VLLayersPanelModel::layerForRow(int row) const {
  if (!document_ || row < 0 || row >= rowCount()) return nullptr;
  return document_->layerAtReversedIndex(row);
}

QImage VLLayersPanelModel::previewPicture(VL3Layer& layer) {
  const std::shared_ptr<vl::Image> preview = layer.previewImage();
  return preview ? VLSkin::fromImage(*preview) : QImage();
}

QVariant VLLayersPanelModel::data(const QModelIndex& index, int role) const {
  const std::shared_ptr<VL3Layer> layer = index.isValid() ? layerForRow(index.row()) : nullptr;
  // An index left over from a longer stack ends here with an empty QVariant instead of reaching
  // past the layers.
  if (!layer) return {};
  const bool thumbnails = controller_.contentDisplayMode() == 1;
  switch (index.column()) {
    case TitleColumn:
      if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::AccessibleTextRole) {
        // Preview mode withholds only the display text, so the picture stands alone while editors
        // and screen readers still get the title.
        if (thumbnails && role == Qt::DisplayRole) return {};
        return layer->title().empty() ? localized("Layer") : QString::fromStdString(layer->title());
      }
      if (role == Qt::DecorationRole && thumbnails) return previewPicture(*layer);
      return {};
    case VisibilityColumn:
    case LockedColumn: {
      // Both flag columns share this path and differ only in the getter, so a new role for one of
      // them needs its own column test, as the tooltip has.
      const bool on = index.column() == VisibilityColumn ? layer->isVisible() : layer->isLocked();
      if (role == Qt::CheckStateRole) return on ? Qt::Checked : Qt::Unchecked;
      if (role == Qt::ToolTipRole && index.column() == LockedColumn)
        return layer->isLocked() ? localized("Unlock Layer") : localized("Lock Layer");
      if (role == Qt::AccessibleTextRole)
        return index.column() == VisibilityColumn ? localized("Visible") : localized("Locked");
      return {};
    }
    default:
      return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
  }
}

// True means the request was passed to the controller, not that the layer changed, because the
// setters' outcome is not looked at here.
bool VLLayersPanelModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.row() >= rowCount()) return false;
  switch (index.column()) {
    case TitleColumn:
      if (role != Qt::EditRole || !value.canConvert<QString>()) return false;
      controller_.setTitleForRow(value.toString().toStdString(), index.row());
      return true;
    case VisibilityColumn:
    case LockedColumn:
      if (role != Qt::CheckStateRole) return false;
      // Only Qt::Checked (2) counts as on; Qt::PartiallyChecked (1) and Qt::Unchecked (0) both
      // switch the flag off.
      if (index.column() == VisibilityColumn)
        controller_.setVisibleForRow(value.toInt() == Qt::Checked, index.row());
      else
        controller_.setLockedForRow(value.toInt() == Qt::Checked, index.row());
      return true;
    default:
      return false;
  }
}

Qt::ItemFlags VLLayersPanelModel::flags(const QModelIndex& index) const {
  // The invalid index stands for the table itself. Qt asks for its flags when a drop falls between
  // rows or below the last one, so without this flag such drops would be refused.
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
  // Titles can be edited only in display mode 0, since in preview mode the cell shows a picture in
  // their place.
  if (index.column() == TitleColumn && controller_.contentDisplayMode() == 0) f |= Qt::ItemIsEditable;
  return f;
}

QStringList VLLayersPanelModel::mimeTypes() const {
  return {QString::fromLatin1(VLLayersPanelRows::LayerDataStoragePboardType)};
}

QMimeData* VLLayersPanelModel::mimeData(const QModelIndexList& indexes) const {
  // Selecting whole rows delivers one index per column, so rows 1 and 2 arrive as six indexes; the
  // set folds them into {1, 2}.
  VLIndexSet rows;
  for (const QModelIndex& index : indexes)
    if (index.isValid()) rows.insert(static_cast<size_t>(index.row()));
  auto* mime = new QMimeData;
  if (rows.empty()) return mime;
  const vl::Data data = VLLayersPanelRows::archivedRows(rows);
  // This QByteArray constructor copies the bytes, so the mime object does not depend on the local
  // archive.
  mime->setData(QString::fromLatin1(VLLayersPanelRows::LayerDataStoragePboardType),
                QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size())));
  mime->setData(kSourcePanelType, panelIdentity(controller_));
  return mime;
}

Qt::DropActions VLLayersPanelModel::supportedDropActions() const { return Qt::MoveAction | Qt::CopyAction; }
Qt::DropActions VLLayersPanelModel::supportedDragActions() const { return Qt::MoveAction; }

// With five rows, a drop on the empty area arrives as row -1 and becomes 5, which
// dropTargetIndex() turns into layer index 0, the bottom of the stack.
int VLLayersPanelModel::dropRow(int row, const QModelIndex& parent) const {
  if (parent.isValid()) return -1;    // "on" a row
  return row < 0 ? rowCount() : row;  // below the last row: above the end
}

bool VLLayersPanelModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                         const QModelIndex& parent) const {
  return data && data->hasFormat(QString::fromLatin1(VLLayersPanelRows::LayerDataStoragePboardType)) &&
         data->data(kSourcePanelType) == panelIdentity(controller_) && dropRow(row, parent) >= 0;
}

bool VLLayersPanelModel::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int, const QModelIndex& parent) {
  // The checks of canDropMimeData() are made again here, so this function does not depend on that
  // one having been called first.
  const int d = dropRow(row, parent);
  if (!data || d < 0) return false;
  if (data->data(kSourcePanelType) != panelIdentity(controller_)) {
    VLLog("layers panel: rows dragged from another panel are not dropped");
    return false;
  }
  const QByteArray bytes = data->data(QString::fromLatin1(VLLayersPanelRows::LayerDataStoragePboardType));
  if (bytes.isEmpty()) return false;
  // The rows are passed on still archived, and the controller's answer becomes the result of the
  // drop.
  return controller_.acceptDrop(vl::Data(bytes.begin(), bytes.end()), d);
}

void VLLayersPanelModel::reload() {
  // An empty reset is enough because no rows are stored here; attached views discard their indexes
  // and selection and query everything again.
  beginResetModel();
  endResetModel();
}
