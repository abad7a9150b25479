#pragma once
// VLShaderMatrix: the grid of shader-ball presets, two columns of 88 x 90
// point cells spaced 22 across and 1 down, radio selection that may be
// empty, no background. It shows a folder's entries (names not starting
// with "."); a cell without a file (the one beside an odd last entry)
// ignores clicks.
//
// A click on a titled cell selects it and sends the action (actionTriggered);
// a double click sends the double action; a right click on a titled cell
// marks it until its context menu closes. Keyboard: the arrow keys, Home and
// End move the selection and send the action; Return sends the double action.
// Miniatures are made off the main thread (VLShaderCell).
#include <QPointF>
#include <QSizeF>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class VLBackgroundJobs;
class VLShaderCell;

class VLShaderMatrix : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kCellWidth = 88;
  static constexpr double kCellHeight = 90;
  static constexpr double kSpacingX = 22;
  static constexpr double kSpacingY = 1;
  static constexpr int kColumns = 2;
  static constexpr const char* kShadersTable = "LocalizableShaders";

  explicit VLShaderMatrix(QWidget* parent = nullptr);
  ~VLShaderMatrix() override;

  // Shows the folder's entries; false (grid unchanged) for an empty path or
  // a folder that cannot be listed.
  bool setActiveFolderAndRead(const std::string& folder);
  void removeAll();
  const std::string& activeFolder() const { return activeFolder_; }
  const std::vector<std::string>& listOfFiles() const { return listOfFiles_; }
  int countCells() const { return countCells_; }
  int numberOfRows() const { return rows_; }
  int numberOfColumns() const { return kColumns; }
  VLShaderCell* cellAtRow(int row, int column) const;

  // The first cell whose title without extension is the name.
  bool fromTitle(const std::string& title, int* row, int* column) const;
  VLShaderCell* cellWithFullPath(const std::string& path) const;

  VLShaderCell* selectedCell() const;
  int selectedIndex() const { return selected_; }
  // -1 (or an index past the cells) selects nothing.
  void selectCellAtIndex(int index);
  VLShaderCell* rightClickedCell() const { return rightClicked_; }
  // The right-clicked cell, else the selected one.
  VLShaderCell* activeCell() const;
  void dropRightClickedCell();
  void redrawCell(VLShaderCell* cell);

  // Sizes to the cells, at least as wide as the enclosing view and, when it
  // is taller, as tall.
  void sizeToCells();
  void setContextMenu(QMenu* menu) { contextMenu_ = menu; }
  // Makes a cell's miniature on the environment's background queue and
  // hands it to the cells that still show that file (generation) on the
  // main thread. A closing grid waits for the jobs already running.
  void requestMiniImage(const std::string& path, unsigned generation);

  // --- layout ---
  static QRectF cellFrame(int row, int column);
  static QSizeF sizeForCells(int rows, int columns);
  static int rowsForCount(int count) { return (count - 1) / 2 + 1; }
  static bool cellAtPoint(QPointF point, int rows, int* row, int* column);

 Q_SIGNALS:
  // The selection changed by a click or key (the controller's shaderSelectCell).
  void actionTriggered();
  // A double click or Return on a titled cell.
  void doubleActionTriggered();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  int titledCellAt(QPointF point) const;

  std::string activeFolder_;
  std::vector<std::string> listOfFiles_;
  int countCells_ = 0;
  int rows_ = 0;
  std::vector<std::unique_ptr<VLShaderCell>> cells_;
  int selected_ = -1;
  VLShaderCell* rightClicked_ = nullptr;
  QMenu* contextMenu_ = nullptr;
  std::unique_ptr<VLBackgroundJobs> jobs_;
};
