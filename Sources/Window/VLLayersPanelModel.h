#pragma once
// VLLayersPanelModel: the rows of the layers panel over a document, top of
// the stack first. Columns "visibility_check" and "locked_check" answer their
// flag as a check state; "title" answers the layer's title (the localized
// "Layer" when it has none), or in the preview mode its preview picture.
// Edits and drops are handed to the panel controller.
#include <QAbstractTableModel>
#include <QImage>
#include <QMimeData>

class VL3Document;
class VL3Layer;
class VLLayersPanelController;

class VLLayersPanelModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { VisibilityColumn = 0, LockedColumn = 1, TitleColumn = 2, ColumnCount = 3 };
  static const char* columnIdentifier(int column);

  VLLayersPanelModel(VL3Document* document, VLLayersPanelController& controller, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDropActions() const override;
  Qt::DropActions supportedDragActions() const override;
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;

  // The layer shown in the row (null outside the stack).
  std::shared_ptr<VL3Layer> layerForRow(int row) const;
  // Rebuilds every row (the stack or the display mode changed).
  void reload();
  // Rows of the preview mode draw this picture of the layer.
  static QImage previewPicture(VL3Layer& layer);

 private:
  // The drop row d of a drop "above" a row; -1 for a drop "on" a row.
  int dropRow(int row, const QModelIndex& parent) const;

  VL3Document* document_;
  VLLayersPanelController& controller_;
};
