#pragma once
// VLPictCatalog: a grid of picture thumbnails (VLPictCell) with a caption
// under each, two columns by default, in cells of 74 x 90 points spaced 16
// across and 8 down, behind a margin of 20 on the left and 2.5 at the top.
// It is filled from file entries (a folder's pictures) or from media-library
// objects; each cell loads its picture the first time it is drawn.
//
// A click on a picture hands it to the document: the grid posts
// "VLReplaceContentDataNotification" with its window as object and the data
// type "PlainImage". A drag of more than 10 points carries the picture as
// "ContextFileNamesPBoardType". Keyboard: the arrow keys, Home and End move
// the selection; Return or Enter hands the selected picture over as a click
// does. Everything runs on the main thread.
#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/Image.h"

class KWMediaObject;
class VLPictCell;

class VLPictCatalog : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kCellWidth = 74;
  static constexpr double kCellHeight = 90;
  static constexpr double kSpacingX = 16;
  static constexpr double kSpacingY = 8;
  static constexpr double kMarginLeft = 20;
  static constexpr double kMarginTop = 2.5;
  // Pointer travel (points) beyond which a press becomes a drag.
  static constexpr double kDragDistance = 10;
  // The media kind changeBySearch answers for media objects.
  static constexpr int kMediaObjectsKind = 8;
  static constexpr const char* kPrefixFile = "PREFIX_FILE";

  // One entry of a folder's fill.
  struct Entry {
    std::string name;                     // a file name or a path below the folder
    std::optional<vl::Data> bookmark;     // the file's sandbox bookmark
    vl::ImagePtr image;                   // a ready-made picture
    std::optional<std::string> hint;      // the caption ("": the name without extension)
  };

  explicit VLPictCatalog(QWidget* parent = nullptr);
  ~VLPictCatalog() override;

  // Fills the grid from file entries below the folder; entries whose file is
  // gone take no cell.
  void changeBySearch(const std::vector<Entry>& entries, const std::string& folder);
  // Fills the grid from media objects (kind 8); objects that are not
  // pictures take no cell.
  void changeBySearch(const std::vector<std::shared_ptr<KWMediaObject>>& entries, int originalType);
  // Removes every row.
  void clearMatrix();

  // The file of a cell's options: a custom-folder object's identifier, else
  // the media object's "URL" (or "originalURL"); none when not found.
  static std::optional<std::string> securityScopedURLWithOptions(const vl::Value& options);

  int64_t imagesCount() const { return countImages_; }
  int numberOfRows() const { return rows_; }
  int numberOfColumns() const { return columns_; }
  // The cell at a row and column; none outside the grid.
  VLPictCell* cellAtRow(int row, int column) const;
  // The selected cell's linear index (row * columns + column), -1 for none.
  int selectedIndex() const { return selected_; }
  VLPictCell* selectedCell() const;
  void selectCellAtIndex(int index);
  // The file a press on the cell would hand over (its options' file), or none.
  std::optional<std::string> filePathOfCell(const VLPictCell& cell) const;

  // Keeps the grid at two columns when its enclosing view is resized.
  void fitMatrixWithSize(QSizeF size, QSizeF oldSize, bool liveResize);
  // Sizes the widget to its cells (plus the margin).
  void sizeToCells();

  // --- layout (widget coordinates, y down) ---
  static QRectF cellFrame(int row, int column);
  static QSizeF sizeForCells(int rows, int columns);
  // The cell under a point: false in the gaps, the margin or outside the grid.
  static bool cellAtPoint(QPointF point, int rows, int columns, int* row, int* column);
  // The number of columns the grid keeps at a new width.
  static int fittedColumns(double width, double oldWidth, int columns, bool liveResize);
  static int rowsForCount(int64_t count, int columns);

  QFont captionFont() const;

 Q_SIGNALS:
  // After a click (or Return) on a cell, whether or not it has a file.
  void cellClicked(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void renewRows(int rows, int columns);
  void removeRowsFrom(int rows);
  void emptySlotsAfter(int64_t count);
  void beginFill(int64_t entries);
  void endFill(int64_t count);
  void handOver(int index);
  void startDrag(int index);

  int rows_ = 0;
  int columns_ = 2;
  std::vector<std::unique_ptr<VLPictCell>> cells_;  // row by row
  int64_t countImages_ = 0;
  int selected_ = -1;
  // The press being tracked.
  int pressedIndex_ = -1;
  QPointF pressPoint_;
  bool dragging_ = false;
};
