#pragma once
// VLStyleTemplateMatrix: the grid of the Styles tab, one cell per style
// package ("vlstyle") of a folder, names sorted. A click applies the style
// through "VLReplaceContentDataNotification" ("DataType" "Template"); a drag
// of more than 10 points carries the package's file URL under
// "Style Template URL Pasteboard Type". Cells sit 8 points right of the
// plain matrix layout.
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QDrag;
class QMimeData;

class VLStyleTemplateCell {
 public:
  static std::unique_ptr<VLStyleTemplateCell> cellWithFullPath(const std::string& path);
  const std::optional<std::string>& fullPath() const { return pathToXMLFile_; }
  // A new path rebuilds the title; the preview is dropped on every call.
  void setFullPath(std::optional<std::string> path);
  const QString& name() const { return name_; }
  // The package's first preview that loads, fitted into the size (never
  // enlarged); null without one or for a path that is no style package.
  QImage previewImageForFittingInSize(QSizeF size) const;
  void makePreviewForFittingInSize(QSizeF size);
  const QImage& preview() const { return preview_; }
  void drawInteriorWithFrame(class QPainter& painter, const QRectF& frame, bool highlighted);
  // Where the preview (made first when missing), else the title, is drawn
  // in the frame; empty for a cell without a package.
  QRectF pictureFrame(const QRectF& frame);

 private:
  std::optional<std::string> pathToXMLFile_;
  QString name_;
  QImage preview_;
};

class VLStyleTemplateMatrix : public QWidget {
 public:
  static constexpr double kDragThreshold = 10;
  static constexpr double kCellShift = 8;

  explicit VLStyleTemplateMatrix(QWidget* parent = nullptr);
  ~VLStyleTemplateMatrix() override;

  // Lists the folder's style packages into the cells.
  void setFolder(const std::string& folder);
  size_t countImages() const { return countImages_; }
  bool editableCells() const { return editableCells_; }
  void setEditableCells(bool editable) { editableCells_ = editable; }

  int numberOfRows() const { return rows_; }
  int numberOfColumns() const { return columns_; }
  // The cell size asked for; cells wider than the grid's width (less the
  // 8-point shift) are drawn scaled down to it, keeping their proportions.
  QSizeF cellSize() const { return designCellSize_; }
  void setCellSize(QSizeF size);
  // The size the cells are laid out and drawn at.
  QSizeF fittedCellSize() const { return cellSize_; }
  // Where the cell's picture (its preview, else its title) is drawn.
  QRectF pictureFrameAtRow(int row, int column);
  QSizeF intercellSpacing() const { return spacing_; }
  VLStyleTemplateCell* cellAtRow(int row, int column) const;

  // Fits the columns to the width: answers the width.
  double fitMatrixWithSize(double width, double oldWidth, bool liveResize);
  void adjustIntercellSpacing();
  // After the parent's resize: fit, then space the cells.
  void resizeWithOldSuperviewSize(double oldWidth);
  bool getRowColumnForPoint(int* row, int* column, QPointF point) const;
  QRectF cellFrameAtRow(int row, int column) const;
  void sizeToCells();

  // The selected cell (one at most) and whether it is highlighted.
  std::optional<std::pair<int, int>> selectedCell() const { return selected_; }
  bool isSelectedCellHighlighted() const { return selected_ && highlighted_ == selected_; }
  void deselectAllCells();
  // Removes the row and sizes the grid to its cells.
  void removeRow(int row);

  void setSelectionDidChange(std::function<void(VLStyleTemplateMatrix*)> handler) { selectionDidChange_ = std::move(handler); }
  // The drag data of the cell; none for an empty cell.
  std::unique_ptr<QMimeData> dragData(int row, int column) const;
  using DragRunner = std::function<void(QDrag&)>;
  static void setDragRunner(DragRunner runner);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void renew(int rows, int columns);
  void fitCellSizeToWidth(double width);
  VLStyleTemplateCell* cellAt(std::pair<int, int> rc) const { return cellAtRow(rc.first, rc.second); }

  std::vector<std::unique_ptr<VLStyleTemplateCell>> cells_;
  int rows_ = 0;
  int columns_ = 0;
  size_t countImages_ = 0;
  bool editableCells_ = false;
  QSizeF designCellSize_{200, 90};
  QSizeF cellSize_{200, 90};
  QSizeF spacing_{4, 4};
  std::optional<std::pair<int, int>> selected_;
  std::optional<std::pair<int, int>> highlighted_;
  std::optional<std::pair<int, int>> pressed_;
  QPointF pressPoint_;
  bool dragStarted_ = false;
  std::function<void(VLStyleTemplateMatrix*)> selectionDidChange_;
};
