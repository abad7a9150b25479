#pragma once
// VLSourceMatrix: the grid of the Shapes tab, filled with VLSourceCell
// entries (basic shapes, icon files or picture files). A click puts the
// shape into the document through "VLReplaceContentDataNotification"; a
// drag of more than 10 points carries it to the canvas. The grid is a
// flipped view; cell frames sit 10 points right and 15 points down of the
// plain matrix layout, and the grid is 15 points wider and 20 higher than
// its cells.
#include <QPoint>
#include <QRectF>
#include <QSize>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Browsers/VLSourceCell.h"

class QDrag;
class QMimeData;

class VLSourceMatrix : public QWidget {
 public:
  // Grid types.
  static constexpr const char* BasicShapes = "Basic Shapes";
  static constexpr const char* Icons = "Icons";
  static constexpr const char* Finder = "Finder";
  static constexpr double kDragThreshold = 10;

  explicit VLSourceMatrix(QWidget* parent = nullptr);
  ~VLSourceMatrix() override;

  // Fill the grid from a folder (the icon-art folder when none) or a list of
  // files, as one of the grid types.
  void loadImagesForPath(const std::optional<std::string>& folder, const QString& type);
  void loadImageArray(const std::vector<std::string>& paths, const QString& type);
  // Appends the folder's own picture files (no sub-folders, hidden ones
  // skipped) in the order the file system lists them.
  static void loadIconArtToArray(std::vector<std::string>& array, const std::optional<std::string>& folder);

  // Lays the cells out for the width of the grid's parent.
  void rebildingCells();
  void adjustIntercellSpacing();
  void clearMatrix();
  // The cell at the index, counted row by row; none (logged) out of bounds.
  VLSourceCell* cellAtIndex(size_t index) const;
  size_t numberOfCells() const { return cells_.size(); }
  size_t countTrueCell() const { return countTrueCell_; }
  int numberOfRows() const { return rows_; }
  int numberOfColumns() const { return columns_; }
  QSizeF cellSize() const { return cellSize_; }
  void setCellSize(QSizeF size);
  QSizeF intercellSpacing() const { return spacing_; }

  // Row and column of the cell under the point, false between or outside cells.
  bool getRowColumnForPoint(int* row, int* column, QPointF point) const;
  QRectF cellFrameAtRow(int row, int column) const;
  void sizeToCells();

  VLSourceCell* selectedCell() const;
  std::optional<size_t> selectedIndex() const { return selected_; }
  void selectCellAtIndex(std::optional<size_t> index);

  // Called after every click and at the start of every drag.
  void setAction(std::function<void(VLSourceMatrix*)> action) { action_ = std::move(action); }
  void setDoubleAction(std::function<void(VLSourceMatrix*)> action) { doubleAction_ = std::move(action); }

  // The drag data a cell offers when grabbed at the point (flipped grid
  // coordinates); none for a cell that cannot be dragged.
  std::unique_ptr<QMimeData> dragData(size_t index, QPointF grabbed);
  // The picture dragged for a cell: its frame inset by 6.
  QImage dragImage(size_t index, qreal devicePixelRatio);
  // Runs a started drag (tests replace it; the default executes it).
  using DragRunner = std::function<void(QDrag&)>;
  static void setDragRunner(DragRunner runner);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fill(const std::vector<std::string>& entries, const QString& type, bool fromFolder);
  void renewRows(int rows, int columns);
  void postContentDrop(size_t index);
  void startDrag(size_t index);
  std::optional<size_t> indexAt(QPointF point) const;

  std::vector<std::unique_ptr<VLSourceCell>> cells_;
  size_t countTrueCell_ = 0;
  int rows_ = 0;
  int columns_ = 0;
  QSizeF cellSize_{58, 58};
  QSizeF spacing_{0, 0};
  std::optional<size_t> selected_;
  std::optional<size_t> pressed_;
  QPointF pressPoint_;
  bool dragStarted_ = false;
  std::function<void(VLSourceMatrix*)> action_;
  std::function<void(VLSourceMatrix*)> doubleAction_;
};
