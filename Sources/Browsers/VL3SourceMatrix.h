#pragma once
// VL3SourceMatrix: the grid of 3D material presets of the material
// inspector: preview pictures with titles in one or two columns, radio
// selection (empty allowed). The inspector hands it three parallel arrays
// (pictures, titles, template paths) and reacts to what it reports: a click
// on a cell calls the delegate's changeMaterialAction with the cell; an
// in-place rename posts "VLSourceMatrixCellDidEndEditingNotification" with
// the grid as object and {"templatePath", "title"}.
//
// Cells are 180 / n wide and 180 / n + 20 high for n columns, 6 apart across
// and 8 down, inside a margin of 12 on the left and 10 at the top; the grid
// is always sized to its cells.
//
// Renaming (only while editableTitles is on) starts with a double click on a
// cell, or Return or F2 on the selected one, and ends with Return, Tab, focus
// loss or a click on a cell (the typed title is reported) or with Escape
// (cancelled: nothing is reported). Keyboard: the arrow keys, Home and End
// move the selection and apply the preset; Space applies the selected one.
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Browsers/VL3SourceCell.h"

class VLRenameTextView;

class VL3SourceMatrix : public QWidget {
 public:
  // The user information of "VLSourceMatrixCellDidEndEditingNotification".
  struct DidEndEditingKeys {
    static constexpr const char* templatePath = "templatePath";
    static constexpr const char* title = "title";
  };
  static constexpr double kPictureWidth = 180;
  static constexpr double kTitleHeight = 20;
  static constexpr QSizeF kIntercellSpacing{6, 8};
  static constexpr QPointF kMargin{12, 10};

  // The cell size for n columns (integer division): 180 x 200, 90 x 110.
  static QSizeF cellSizeForColumns(unsigned long columns);
  // The rows that hold count cells in the columns: none without columns.
  static int rowsForCount(size_t count, unsigned long columns);

  explicit VL3SourceMatrix(QWidget* parent = nullptr);
  ~VL3SourceMatrix() override;

  // The delegate's operation, called on a click with the clicked cell.
  using ChangeMaterialAction = std::function<void(VL3SourceCell*)>;
  void setDelegate(ChangeMaterialAction changeMaterialAction) { delegate_ = std::move(changeMaterialAction); }
  bool hasDelegate() const { return static_cast<bool>(delegate_); }

  unsigned long columnsCount() const { return columnsCount_; }
  // Stores the count (1 or 2), sets the cell size from it and rebuilds the cells.
  void setColumnsCount(unsigned long count);
  // Fills the grid; arrays of unequal length are cut to the shortest (logged).
  void loadImageArray(const std::vector<QImage>& images, const std::vector<std::string>& titles,
                      const std::vector<std::string>& paths);
  // Re-lays the rows for the cells and the column count; scrolls the selected cell into view.
  void rebildingCells();
  // The first cell with the title, or none.
  VL3SourceCell* cellByTitle(const std::string& title) const;

  // Ends a rename: with a title it is reported; with none the editor is hidden and nothing reported.
  void endEditingTitleWithString(const std::optional<QString>& title);
  bool editableTitles() const { return editableTitles_; }
  void setEditableTitles(bool editable) { editableTitles_ = editable; }
  // Posts "VLSourceMatrixCellDidEndEditingNotification" for the cell when a title is given.
  void cellDidEndEditingText(const VL3SourceCell* cell, const std::optional<QString>& title);
  // Starts an in-place rename of the cell at the index (when titles are editable and it has a path).
  bool beginRenamingCellAtIndex(size_t index);

  int64_t countTrueCell() const { return countTrueCell_; }
  VL3SourceCell* activeRenamingCell() const { return activeRenamingCell_; }
  VLRenameTextView* editTitleTextView() const { return editTitleTextView_; }

  int numberOfRows() const { return rows_; }
  int numberOfColumns() const { return columns_; }
  size_t numberOfCells() const { return cells_.size(); }
  QSizeF cellSize() const { return cellSize_; }
  QSizeF intercellSpacing() const { return spacing_; }
  VL3SourceCell* cellAtRow(int row, int column) const;
  VL3SourceCell* cellAtIndex(size_t index) const;
  std::optional<size_t> indexOfCell(const VL3SourceCell* cell) const;

  bool getRowColumnForPoint(int* row, int* column, QPointF point) const;
  QRectF cellFrameAtRow(int row, int column) const;
  QRectF cellFrameAtIndex(size_t index) const;
  void sizeToCells();

  VL3SourceCell* selectedCell() const;
  std::optional<size_t> selectedIndex() const { return selected_; }
  void deselectAllCells();
  void selectCellAtRow(int row, int column);
  void selectCellAtIndex(std::optional<size_t> index);
  void scrollCellToVisible(size_t index);

  // The editor's question before a change: Return, Tab and Escape end the rename.
  bool textViewShouldChangeText(VLRenameTextView* view, int location, int length, const QString& replacement);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void awakeFromNib();
  void renewRows(int rows, int columns);
  void makeRoomForEditor();
  void click(size_t index);
  std::optional<size_t> indexAt(QPointF point) const;

  std::vector<std::unique_ptr<VL3SourceCell>> cells_;
  int64_t countTrueCell_ = 0;
  unsigned long columnsCount_ = 0;
  int rows_ = 0;
  int columns_ = 0;
  QSizeF cellSize_ = cellSizeForColumns(1);
  QSizeF spacing_ = kIntercellSpacing;
  std::optional<size_t> selected_;
  VL3SourceCell* activeRenamingCell_ = nullptr;
  VLRenameTextView* editTitleTextView_ = nullptr;
  bool editableTitles_ = false;
  // The cell under the last press and whether that press was a double click.
  std::optional<size_t> pressed_;
  bool pressedTwice_ = false;
  ChangeMaterialAction delegate_;
};
